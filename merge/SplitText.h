#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// Cuts a text at every occurrence of a one-character separator: "a^^b" gives a, "", b;
// "a^" gives a, ""; an empty text gives no pieces at all.
QStringList SplitText(const QString& text, QChar separator);
