#include "merge/SplitText.h"

QStringList SplitText(const QString& text, QChar separator)
{
    QStringList pieces;
    // An empty text is "no pieces", where QString::split would give one empty piece.
    if (text.isEmpty())
        return pieces;
    qsizetype start = 0;
    for (qsizetype at = text.indexOf(separator); at >= 0; at = text.indexOf(separator, start)) {
        pieces << text.mid(start, at - start);
        start = at + 1;
    }
    pieces << text.mid(start);
    return pieces;
}
