#pragma once

#include <QLabel>
#include <QRect>
#include <QString>
#include <algorithm>

// A label placed at its form position. Positions and sizes are those of the original 11-pixel
// Latin font; a CJK font needs a little more room, which the label takes rather than cutting
// its text off.
inline QLabel* makeFormLabel(QWidget* parent, const char* name, const QString& text,
                             const QRect& geometry, bool wordWrap = false)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(wordWrap);
    label->setGeometry(geometry);
    if (wordWrap)
        label->resize(label->width(),
                      std::max(label->height(), label->heightForWidth(label->width())));
    else
        label->resize(label->size().expandedTo(label->sizeHint()));
    return label;
}
