#include "source/MatchOptions.h"

#include <algorithm>

namespace {

bool isBlank(char16_t u)
{
    switch (u) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\r':
    case 0x00A0: // no-break space
    case 0x3000: // ideographic space
    case 0x200B: // zero-width space
    case 0x200C:
    case 0x200D:
    case 0x2060: // word joiner
    case 0xFEFF: // byte-order mark used as zero-width no-break space
        return true;
    default:
        return false;
    }
}

bool isFullWidthAscii(char16_t u)
{
    // U+FF01..U+FF5E are the full-width forms of "!".."~".
    return u >= 0xFF01 && u <= 0xFF5E;
}

} // namespace

QString NormalizeKey(const QString& key)
{
    qsizetype begin = 0, end = key.size();
    while (begin < end && isBlank(key[begin].unicode()))
        ++begin;
    while (end > begin && isBlank(key[end - 1].unicode()))
        --end;
    QString out = key.mid(begin, end - begin);
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (isFullWidthAscii(u))
            c = QChar(char16_t(u - 0xFF01 + 0x21));
    }
    return out;
}

bool IsNormalizedKey(QStringView key)
{
    if (key.isEmpty())
        return true;
    if (isBlank(key.front().unicode()) || isBlank(key.back().unicode()))
        return false;
    return std::none_of(key.begin(), key.end(),
                        [](QChar c) { return isFullWidthAscii(c.unicode()); });
}
