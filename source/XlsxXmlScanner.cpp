#include "source/XlsxXmlScanner.h"

#include "source/CellBudget.h"
#include "source/EngineError.h"

#include <QStringDecoder>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

// The least that refill() asks for in one read; an unfinished token longer than this raises the
// request to its own length.
constexpr qsizetype kChunkBytes = 1 << 20;

// What a byte is to the tag readers, one load per byte on their paths through every cell.
enum ByteClass : quint8
{
    Space = 1,          // ' ', '\t', '\n', '\r'
    NameEnd = 2,        // a blank, '>', '/', '='
    DecodedInValue = 4, // '&', '\t', '\n', '\r': an attribute value holding one is decoded
    LessThan = 8,
    DecodedInText = 16, // '&', '\r': a text holding one is decoded
    NotBlank = 32       // any byte but a blank
};

constexpr std::array<quint8, 256> kByteClasses = [] {
    std::array<quint8, 256> classes{};
    for (const char c : {' ', '\t', '\n', '\r'})
        classes[uchar(c)] |= Space | NameEnd;
    for (const char c : {'>', '/', '='})
        classes[uchar(c)] |= NameEnd;
    for (const char c : {'&', '\t', '\n', '\r'})
        classes[uchar(c)] |= DecodedInValue;
    classes[uchar('<')] |= LessThan;
    for (const char c : {'&', '\r'})
        classes[uchar(c)] |= DecodedInText;
    for (std::size_t c = 0; c < classes.size(); ++c)
        if (!(classes[c] & Space))
            classes[c] |= NotBlank;
    return classes;
}();

bool isSpace(char c)
{
    return kByteClasses[uchar(c)] & Space;
}

bool isNameEnd(char c)
{
    return kByteClasses[uchar(c)] & NameEnd;
}

// Null when c does not occur, also for an empty range. `from` must not lie past `end`: the
// difference becomes an unsigned length.
const char* find(const char* from, const char* end, char c)
{
    return static_cast<const char*>(std::memchr(from, c, size_t(end - from)));
}

// Cuts after the last colon: "x:row" gives "row", and a name without a colon comes back whole. The
// result points into the same bytes, so it lives only as long as they do.
QByteArrayView localName(QByteArrayView qualified)
{
    const char* begin = qualified.data();
    for (const char* p = begin + qualified.size(); p > begin; --p)
        if (p[-1] == ':')
            return QByteArrayView(p, begin + qualified.size() - p);
    return qualified;
}

// Advances the line and column of a position past the bytes [begin, end).
void advancePosition(const char* begin, const char* end, qint64& line, qint64& column)
{
    const char* lastNewline = nullptr;
    for (const char* p = begin; (p = find(p, end, '\n')) != nullptr; ++p) {
        ++line;
        lastNewline = p;
    }
    if (lastNewline) {
        column = 0;
        begin = lastNewline + 1;
    }
    // Columns count characters: every byte but UTF-8 continuation bytes (10xxxxxx), eight
    // bytes at a time, since a sheet is often one line of a gigabyte.
    qint64 characters = end - begin;
    const char* p = begin;
#if defined(__SSE2__) && defined(__x86_64__)
    // Sixteen at a time where the processor has SSE2 (every x86-64 one): as a signed byte a
    // continuation byte is below -64. The byte counters are summed before they can overflow.
    while (end - p >= 16) {
        const char* stop = p + std::min<qint64>((end - p) / 16, 255) * 16;
        __m128i counts = _mm_setzero_si128();
        for (; p < stop; p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            counts = _mm_sub_epi8(counts, _mm_cmplt_epi8(bytes, _mm_set1_epi8(-64)));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        characters -= _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    }
#endif
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        // One bit per continuation byte, summed by a multiplication into the top byte: the
        // baseline x86-64 target has no popcount instruction, and a call per word costs more
        // than the rest of the loop.
        const quint64 continuation = (word & ~(word << 1) & 0x8080808080808080ull) >> 7;
        characters -= qint64((continuation * 0x0101010101010101ull) >> 56);
    }
    for (; p < end; ++p)
        characters -= (uchar(*p) & 0xC0) == 0x80;
    column += characters;
}

// Jumps from one occurrence of the first character to the next and compares the rest there. Null
// may also mean that the match is cut off by `end`, so callers read more before they give up.
const char* findText(const char* from, const char* end, const char* what)
{
    const size_t n = std::strlen(what);
    for (const char* p = from; p && end - p >= qsizetype(n); ++p) {
        p = find(p, end, what[0]);
        if (!p || end - p < qsizetype(n))
            return nullptr;
        if (std::memcmp(p, what, n) == 0)
            return p;
    }
    return nullptr;
}

// False as well when fewer bytes are left than `what` has, so a cut-off prefix looks like a
// mismatch.
bool startsWith(const char* p, const char* end, const char* what)
{
    const size_t n = std::strlen(what);
    return end - p >= qsizetype(n) && std::memcmp(p, what, n) == 0;
}

// The only caller passes code points that isXmlChar() accepted, so no surrogate and nothing above
// 0x10FFFF arrives. U+20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The characters XML 1.0 allows; a reference such as &#0; or &#xFFFE; is refused by this test.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool isValidUtf8(const uchar* p, const uchar* end)
{
    while (p < end) {
        const uchar c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        // `least` is the smallest code point that needs a sequence of this length; a smaller
        // result means an overlong form.
        char32_t code = 0, least = 0;
        if ((c & 0xE0) == 0xC0) {
            more = 1, code = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, code = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, code = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // The sequence needs `more` bytes behind the first one; checking here keeps the loop below
        // from reading past the end.
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            // Each byte adds six bits: E4 B8 AD starts with 4, becomes 0x138 and ends as 0x4E2D.
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Turns away overlong forms (C0 80 would be 0), values beyond Unicode and the surrogates,
        // such as ED A0 80 for 0xD800.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

} // namespace

XlsxXmlScanner::XlsxXmlScanner(const XlsxArchive& archive, const QString& partName)
    : XlsxXmlScanner(archive.open(partName), archive.path(), partName)
{
}

// Takes ownership of the device. Nothing is read yet; the first next() does that, so errors in the
// content appear there and not here.
XlsxXmlScanner::XlsxXmlScanner(std::unique_ptr<QIODevice> device, const QString& path,
                               const QString& partName)
    : m_path(path), m_partName(partName), m_device(std::move(device))
{
    m_attributes.reserve(8);
    // Equal pointers mean an empty buffer, which makes the first next() call refill(). They must
    // point into m_buffer because refill() measures offsets from its start.
    m_pos = m_end = m_buffer.constData();
}

void XlsxXmlScanner::fail(const QString& reason) const
{
    // `reason` follows the part name directly and a full stop is added, so it must be the rest of
    // a sentence without its own end mark. All three values are filled in at once, so a '%1'
    // within a path is left alone.
    throw EngineError(ErrorKind::Damaged,
                      QStringLiteral("文件“%1”中的“%2”%3。").arg(m_path, m_partName, reason));
}

void XlsxXmlScanner::failAt(const char* where, const QString& reason) const
{
    // A damaged zip stream shows up as broken XML; say what really went wrong.
    throwXlsxPartFailure(*m_device);
    qint64 line = m_line, column = m_columnBase;
    advancePosition(m_buffer.constData(), where, line, column);
    fail(QStringLiteral("不是有效的 XML（第 %1 行第 %2 列：%3）")
             .arg(line)
             .arg(column + 1)
             .arg(reason));
}

// What the scanner holds at once stays within a quarter of the workbook's memory budget: the
// token being read, whose room doubles as it grows, or a part in another encoding, converted
// whole and held with its UTF-16 and UTF-8 forms.
qint64 XlsxXmlScanner::mostHeldAtOnce()
{
    return WorkbookMemoryBudget() / 4;
}

void XlsxXmlScanner::refuseTooLarge(qint64 bytes) const
{
    throw EngineError(ErrorKind::TooLarge,
                      QStringLiteral("文件“%1”中的“%2”有一段连续的内容长达 %3 MB，超出了本机可用"
                                     "内存能够处理的范围，已停止读取。")
                          .arg(m_path, m_partName)
                          .arg(bytes >> 20));
}

bool XlsxXmlScanner::refill()
{
    // Keeps [m_pos, m_end), the token being read, and appends at least as much again, so a
    // token of any length costs linear time.
    if (m_drained)
        return false;
    const char* begin = m_buffer.constData();
    advancePosition(begin, m_pos, m_line, m_columnBase);
    const qsizetype keep = m_end - m_pos;
    const qsizetype offset = m_pos - begin;
    if (keep > 0 && offset > 0)
        std::memmove(m_buffer.data(), m_buffer.constData() + offset, size_t(keep));
    // Only a token longer than a chunk needs the look at the memory.
    if (keep > kChunkBytes && keep > mostHeldAtOnce())
        refuseTooLarge(keep);
    const qsizetype want = std::max(kChunkBytes, keep);
    m_buffer.resize(keep + want);
    // One read is enough, except at the start: the byte-order mark and the XML declaration
    // must be seen whole to know the encoding.
    constexpr qsizetype kHeadBytes = 256;
    qsizetype got = 0;
    do {
        const qint64 count = m_device->read(m_buffer.data() + keep + got, want - got);
        if (count <= 0) {
            m_drained = true;
            throwXlsxPartFailure(*m_device);
            break;
        }
        got += qsizetype(count);
    } while (!m_started && keep + got < kHeadBytes);
    m_buffer.resize(keep + got);
    m_pos = m_buffer.constData();
    m_end = m_pos + m_buffer.size();
    if (!m_started)
        prepare();
    return got > 0;
}

void XlsxXmlScanner::prepare()
{
    // Runs once, on the first bytes of the part: a byte-order mark, or a declared encoding
    // other than UTF-8, has the whole part converted to UTF-8 before it is scanned.
    m_started = true;
    QByteArray head(m_pos, qMin<qsizetype>(m_end - m_pos, 256));
    const bool utf16 = head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF") ||
                       head.startsWith(QByteArrayView("<\0?\0", 4)) ||
                       head.startsWith(QByteArrayView("\0<\0?", 4));
    QByteArray encoding;
    if (!utf16 && head.startsWith("<?xml")) {
        const qsizetype at = head.indexOf("encoding");
        const qsizetype close = head.indexOf("?>");
        if (at > 0 && (close < 0 || at < close)) {
            qsizetype q = head.indexOf('"', at);
            const qsizetype q2 = head.indexOf('\'', at);
            if (q < 0 || (q2 >= 0 && q2 < q))
                q = q2;
            const qsizetype qEnd = q < 0 ? -1 : head.indexOf(head[q], q + 1);
            if (qEnd > q)
                encoding = head.mid(q + 1, qEnd - q - 1).toLower();
        }
    }
    if (head.startsWith("\xEF\xBB\xBF")) {
        m_pos += 3;
        return;
    }
    if (!utf16 && (encoding.isEmpty() || encoding == "utf-8" || encoding == "utf8"))
        return;
    QByteArray whole(m_pos, m_end - m_pos);
    char buffer[65536];
    // Held with its UTF-16 and UTF-8 forms, together about four times its size.
    const qint64 most = mostHeldAtOnce();
    for (;;) {
        const qint64 count = m_device->read(buffer, sizeof buffer);
        if (count <= 0)
            break;
        whole.append(buffer, qsizetype(count));
        if (whole.size() > most)
            refuseTooLarge(whole.size());
    }
    throwXlsxPartFailure(*m_device);
    m_drained = true;
    const bool bigEndian = head.startsWith("\xFE\xFF") || head.startsWith('\0');
    QStringDecoder decoder = !utf16      ? QStringDecoder(encoding.constData())
                             : bigEndian ? QStringDecoder(QStringDecoder::Utf16BE)
                                         : QStringDecoder(QStringDecoder::Utf16LE);
    if (!decoder.isValid())
        fail(QStringLiteral("使用了不支持的字符编码“%1”").arg(QString::fromLatin1(encoding)));
    const QString text = decoder.decode(whole);
    if (decoder.hasError())
        fail(QStringLiteral("含有编码不正确的内容"));
    m_buffer = text.toUtf8();
    m_pos = m_buffer.constData();
    m_end = m_pos + m_buffer.size();
    m_line = 1;
    m_columnBase = 0;
}

XlsxXmlScanner::Token XlsxXmlScanner::next()
{
    // The tag <x/> was reported as a start; its end comes from here without reading a byte.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        const qsizetype start = m_openStarts.back();
        // Copied because the name is about to be cut off the stack. With "a\0b\0" and starts 0 and
        // 2, the start is 2 and the length 4 - 2 - 1 = 1, which gives "b".
        m_endName = QByteArray(m_open.data() + start, qsizetype(m_open.size()) - start - 1);
        m_open.resize(size_t(start));
        m_openStarts.pop_back();
        m_name = localName(m_endName);
        return Token::EndElement;
    }
    for (;;) {
        if (m_pos == m_end) {
            if (refill())
                continue;
            // The end is good only when a root was seen and every element is closed. Further calls
            // then keep returning EndDocument.
            if (!m_openStarts.empty() || !m_rootSeen)
                failAt(m_end, QStringLiteral("内容意外结束"));
            return Token::EndDocument;
        }
        if (*m_pos != '<') {
            // Text is held back until its '<' is in the buffer, so a reference or a CR LF pair is
            // never split between two tokens.
            const char* lt = find(m_pos, m_end, '<');
            if (!lt) {
                if (refill())
                    continue;
                lt = m_end;
            }
            const char* begin = m_pos;
            m_pos = lt;
            if (m_openStarts.empty()) {
                // Outside the root only blanks may stand.
                for (const char* p = begin; p < lt; ++p)
                    if (!isSpace(*p))
                        failAt(p, m_rootSeen ? QStringLiteral("文档结束之后还有多余的内容")
                                             : QStringLiteral("缺少开始标记"));
                continue;
            }
            m_text = decode(begin, lt, m_textDecoded, false);
            return Token::Text;
        }
        if (m_end - m_pos < 2 && refill())
            continue;
        if (m_end - m_pos < 2)
            failAt(m_pos, QStringLiteral("内容意外结束"));
        const char kind = m_pos[1];
        if (kind == '/') {
            if (scanEndTag())
                return Token::EndElement;
        } else if (kind == '?') {
            const char* close = findText(m_pos + 2, m_end, "?>");
            if (close) {
                m_pos = close + 2;
                continue;
            }
        } else if (kind == '!') {
            if (startsWith(m_pos, m_end, "<!--")) {
                // The search starts behind the opening "<!--", so its own dashes cannot serve as
                // the closing ones in "<!-->".
                if (const char* close = findText(m_pos + 4, m_end, "-->")) {
                    m_pos = close + 3;
                    continue;
                }
            } else if (startsWith(m_pos, m_end, "<![CDATA[")) {
                if (const char* close = findText(m_pos + 9, m_end, "]]>")) {
                    if (m_openStarts.empty())
                        failAt(m_pos, QStringLiteral("出现了不应有的字符或标记"));
                    const char* begin = m_pos + 9;
                    m_pos = close + 3;
                    // CDATA holds no references, but its line ends are normalised too.
                    m_textDecoded.resize(0);
                    for (const char* p = begin; p < close; ++p) {
                        if (*p == '\r') {
                            m_textDecoded += '\n';
                            if (p + 1 < close && p[1] == '\n')
                                ++p;
                        } else {
                            m_textDecoded += *p;
                        }
                    }
                    m_text = m_textDecoded;
                    return Token::Text;
                }
            } else if (startsWith(m_pos, m_end, "<!DOCTYPE") ||
                       startsWith(m_pos, m_end, "<!ENTITY")) {
                fail(QStringLiteral("含有文档类型定义（DTD），为安全起见拒绝读取"));
            } else if (m_end - m_pos >= 9) {
                // The longest openings tested above have nine bytes. With fewer in hand this may
                // still be the cut-off start of one, so the code goes on to read more.
                failAt(m_pos, QStringLiteral("出现了不应有的字符或标记"));
            }
        } else {
            if (scanStartTag())
                return Token::StartElement;
        }
        // The markup runs past the buffer: read more and try again.
        if (!refill())
            failAt(m_end, QStringLiteral("内容意外结束"));
    }
}

bool XlsxXmlScanner::scanEndTag()
{
    // An end tag is a few bytes: a plain loop finds its end sooner than memchr.
    const char* close = m_pos + 2;
    while (close < m_end && *close != '>')
        ++close;
    if (close == m_end)
        return false;
    const char* nameEnd = m_pos + 2;
    while (nameEnd < close && !isSpace(*nameEnd))
        ++nameEnd;
    for (const char* p = nameEnd; p < close; ++p)
        if (!isSpace(*p))
            failAt(p, QStringLiteral("出现了不应有的字符或标记"));
    const QByteArrayView qualified(m_pos + 2, nameEnd - m_pos - 2);
    if (m_openStarts.empty())
        failAt(m_pos, QStringLiteral("文档结束之后还有多余的内容"));
    const qsizetype start = m_openStarts.back();
    if (!sameBytes(QByteArrayView(m_open.data() + start, qsizetype(m_open.size()) - start - 1),
                   qualified))
        failAt(m_pos, QStringLiteral("开始标记与结束标记不匹配"));
    m_open.resize(size_t(start));
    m_openStarts.pop_back();
    m_name = localName(qualified);
    m_pos = close + 1;
    return true;
}

void XlsxXmlScanner::pushName(QByteArrayView qualified)
{
    // The start offset and the closing zero byte belong together: both places that pop a name
    // subtract 1 for that byte.
    m_openStarts.push_back(qsizetype(m_open.size()));
    m_open.append(qualified.data(), size_t(qualified.size()));
    m_open.push_back('\0');
}

bool XlsxXmlScanner::scanStartTag()
{
    const char* p = m_pos + 1;
    const char* nameBegin = p;
    while (p < m_end && !isNameEnd(*p))
        ++p;
    if (p == m_end)
        return false;
    if (p == nameBegin)
        failAt(p, QStringLiteral("含有无效的元素或属性名"));
    const QByteArrayView qualified(nameBegin, p - nameBegin);
    if (m_openStarts.empty() && m_rootSeen)
        failAt(m_pos, QStringLiteral("文档结束之后还有多余的内容"));
    m_attributes.clear();
    m_attributeValues.resize(0);
    bool empty = false;
    for (;;) {
        while (p < m_end && isSpace(*p))
            ++p;
        if (p == m_end)
            return false;
        if (*p == '>') {
            ++p;
            break;
        }
        if (*p == '/') {
            if (p + 1 == m_end)
                return false;
            if (p[1] != '>')
                failAt(p, QStringLiteral("出现了不应有的字符或标记"));
            empty = true;
            p += 2;
            break;
        }
        if (p > m_pos + 1 && !isSpace(p[-1]))
            failAt(p, QStringLiteral("出现了不应有的字符或标记"));
        const char* attributeBegin = p;
        while (p < m_end && !isNameEnd(*p))
            ++p;
        if (p == m_end)
            return false;
        if (p == attributeBegin)
            failAt(p, QStringLiteral("含有无效的元素或属性名"));
        const QByteArrayView attributeName(attributeBegin, p - attributeBegin);
        while (p < m_end && isSpace(*p))
            ++p;
        if (p == m_end)
            return false;
        if (*p != '=')
            failAt(p, QStringLiteral("缺少应有的标记或字符"));
        ++p;
        while (p < m_end && isSpace(*p))
            ++p;
        if (p == m_end)
            return false;
        if (*p != '"' && *p != '\'')
            failAt(p, QStringLiteral("缺少应有的标记或字符"));
        // Values are short: one pass finds the end and what the value holds.
        const char quote = *p;
        const char* valueBegin = p + 1;
        const char* valueEnd = valueBegin;
        quint8 classes = 0;
        for (; valueEnd < m_end && *valueEnd != quote; ++valueEnd)
            classes |= kByteClasses[uchar(*valueEnd)];
        if (valueEnd == m_end)
            return false;
        const bool plain = !(classes & DecodedInValue);
        if (classes & LessThan)
            failAt(valueBegin, QStringLiteral("出现了不应有的字符或标记"));
        for (const Attribute& other : m_attributes)
            if (sameBytes(other.qualified, attributeName))
                failAt(attributeBegin, QStringLiteral("同一属性出现了两次"));
        // Filled in place: a copy made on the stack and pushed costs a stalled load per
        // attribute, a cost that shows over millions of cells.
        Attribute& attribute = m_attributes.emplace_back();
        attribute.qualified = attributeName;
        attribute.name = localName(attributeName);
        if (plain) {
            attribute.offset = valueBegin - m_buffer.constData();
            attribute.length = valueEnd - valueBegin;
        } else {
            QByteArray scratch;
            const QByteArrayView decoded = decode(valueBegin, valueEnd, scratch, true);
            attribute.decoded = true;
            attribute.offset = m_attributeValues.size();
            attribute.length = decoded.size();
            m_attributeValues += decoded;
        }
        p = valueEnd + 1;
    }
    pushName(qualified);
    m_rootSeen = true;
    m_name = localName(qualified);
    m_pendingEnd = empty;
    m_pos = p;
    return true;
}

QByteArrayView XlsxXmlScanner::decode(const char* begin, const char* end, QByteArray& out,
                                      bool attribute)
{
    // The common case, nothing to decode, hands out the bytes where they are.
    const char* p = begin;
    while (p < end && *p != '&' && *p != '\r' && !(attribute && (*p == '\t' || *p == '\n')))
        ++p;
    if (p == end)
        return QByteArrayView(begin, end - begin);
    out.resize(0);
    out.append(begin, p - begin);
    while (p < end) {
        const char c = *p;
        if (c == '\r') {
            // CR LF counts as one line end: the LF is skipped here, and "a\r\nb" becomes "a\nb" in
            // text and "a b" in an attribute. A line feed written as &#10; takes the reference
            // branch and stays a line feed.
            out += attribute ? ' ' : '\n';
            if (p + 1 < end && p[1] == '\n')
                ++p;
            ++p;
        } else if (attribute && (c == '\t' || c == '\n')) {
            out += ' ';
            ++p;
        } else if (c == '&') {
            // At most ten bytes may stand between '&' and ';', enough for #x10FFFF. The limit
            // keeps a stray '&' from searching the rest of a long text.
            const char* semicolon = find(p + 1, std::min(end, p + 12), ';');
            if (!semicolon)
                failAt(p, QStringLiteral("实体引用不完整"));
            const QByteArrayView entity(p + 1, semicolon - p - 1);
            if (entity == "lt")
                out += '<';
            else if (entity == "gt")
                out += '>';
            else if (entity == "amp")
                out += '&';
            else if (entity == "quot")
                out += '"';
            else if (entity == "apos")
                out += '\'';
            else if (entity.size() >= 2 && entity[0] == '#') {
                const bool hex = entity[1] == 'x';
                const QByteArrayView digits = entity.sliced(hex ? 2 : 1);
                char32_t code = 0;
                bool ok = !digits.isEmpty();
                for (char d : digits) {
                    int v = -1;
                    if (d >= '0' && d <= '9')
                        v = d - '0';
                    else if (hex && d >= 'a' && d <= 'f')
                        v = d - 'a' + 10;
                    else if (hex && d >= 'A' && d <= 'F')
                        v = d - 'A' + 10;
                    // Tested before multiplying, so `code` cannot overflow: at most 0x10FFFF * 16
                    // + 15 still fits in 32 bits. For &#x41; the steps are 4, then 4 * 16 + 1 =
                    // 65, which is 'A'.
                    if (v < 0 || code > 0x10FFFF) {
                        ok = false;
                        break;
                    }
                    code = code * (hex ? 16 : 10) + char32_t(v);
                }
                if (!ok || !isXmlChar(code))
                    failAt(p, QStringLiteral("字符引用无效"));
                appendUtf8(out, code);
            } else {
                failAt(p, QStringLiteral("使用了未声明的实体“&%1;”")
                              .arg(QString::fromUtf8(entity.data(), entity.size())));
            }
            p = semicolon + 1;
        } else {
            // The byte at p is an ordinary one here, so the run has at least one byte and the loop
            // moves on.
            const char* next = p;
            while (next < end && *next != '&' && *next != '\r' &&
                   !(attribute && (*next == '\t' || *next == '\n')))
                ++next;
            out.append(p, next - p);
            p = next;
        }
    }
    return out;
}

void XlsxXmlScanner::readText(std::string& into)
{
    into.clear();
    consumeElement(&into);
}

void XlsxXmlScanner::skip()
{
    consumeElement(nullptr);
}

void XlsxXmlScanner::consumeElement(std::string* text)
{
    // The start tag of the current element has already been taken, so its own end brings the depth
    // to 0. An empty element ends at once through the pending end.
    int depth = 1;
    for (;;) {
        switch (next()) {
        case Token::Text:
            // Comments and CDATA split text into several tokens, hence the append. Depth 1 leaves
            // out children: <v>1<x>2</x>3</v> gives "13".
            if (text && depth == 1)
                text->append(m_text.data(), size_t(m_text.size()));
            break;
        case Token::StartElement:
            ++depth;
            break;
        case Token::EndElement:
            if (--depth == 0)
                return;
            break;
        case Token::EndDocument:
            failAt(m_end, QStringLiteral("内容意外结束"));
        }
    }
}

void XlsxXmlScanner::popName()
{
    m_open.resize(size_t(m_openStarts.back()));
    m_openStarts.pop_back();
}

void XlsxXmlScanner::readMore()
{
    if (refill())
        return;
    // A lone "<" at the end is reported where it stands, as next() reports it: the whole read
    // and the skimming one name the same place.
    failAt(m_end - m_pos == 1 && *m_pos == '<' ? m_pos : m_end, QStringLiteral("内容意外结束"));
}

bool XlsxXmlScanner::skimOther(bool& blank)
{
    const auto allBlank = [](const char* begin, const char* end) {
        for (const char* p = begin; p < end; ++p)
            if (!isSpace(*p))
                return false;
        return true;
    };
    if (*m_pos != '<') {
        // Texts between tags are short: a plain loop finds their end sooner than memchr.
        const char* p = m_pos;
        bool plain = true, spaces = true;
        for (; p < m_end && *p != '<'; ++p) {
            plain = plain && *p != '&' && *p != '\r';
            spaces = spaces && isSpace(*p);
        }
        if (p == m_end)
            return false;
        if (!plain) {
            // Decoded for its checks, and because a reference may stand for a blank or not.
            const QByteArrayView decoded = decode(m_pos, p, m_textDecoded, false);
            spaces = allBlank(decoded.data(), decoded.data() + decoded.size());
        }
        blank = blank && spaces;
        m_pos = p;
        return true;
    }
    if (m_end - m_pos < 2)
        return false;
    struct Markup
    {
        const char* open;
        const char* close;
        bool text;
    };
    for (const Markup markup : {Markup{"<?", "?>", false}, Markup{"<!--", "-->", false},
                                Markup{"<![CDATA[", "]]>", true}}) {
        if (!startsWith(m_pos, m_end, markup.open))
            continue;
        const char* begin = m_pos + std::strlen(markup.open);
        const char* close = findText(begin, m_end, markup.close);
        if (!close)
            return false;
        blank = blank && (!markup.text || allBlank(begin, close));
        m_pos = close + std::strlen(markup.close);
        return true;
    }
    if (startsWith(m_pos, m_end, "<!DOCTYPE") || startsWith(m_pos, m_end, "<!ENTITY"))
        fail(QStringLiteral("含有文档类型定义（DTD），为安全起见拒绝读取"));
    if (m_end - m_pos >= 9)
        failAt(m_pos, QStringLiteral("出现了不应有的字符或标记"));
    return false;
}

// The walk of the skimming readers over the markup from m_pos: an end tag is read and `onEnd`
// called, a start tag is left to `onStart` to read, anything else is checked and passed over,
// `onOther` told whether it was blanks. `onEnd` returns true, or `onStart` Stop, to end the
// walk; `onStart` returns More when the tag runs past the buffer.
template <typename OnEnd, typename OnStart, typename OnOther>
void XlsxXmlScanner::skimWalk(const OnEnd& onEnd, const OnStart& onStart, const OnOther& onOther)
{
    for (;;) {
        if (m_end - m_pos >= 2 && m_pos[0] == '<' && m_pos[1] == '/') {
            if (!scanEndTag())
                readMore();
            else if (onEnd())
                return;
        } else if (m_end - m_pos >= 2 && m_pos[0] == '<' && m_pos[1] != '?' && m_pos[1] != '!') {
            const SkimStep step = onStart();
            if (step == SkimStep::Stop)
                return;
            if (step == SkimStep::More)
                readMore();
        } else {
            bool blank = true;
            if (m_pos < m_end && skimOther(blank))
                onOther(blank);
            else
                readMore();
        }
    }
}

bool XlsxXmlScanner::skimElement()
{
    bool blank = true;
    int depth = 1;
    skimWalk([&] { return --depth == 0; },
             [&] {
                 if (!scanStartTag())
                     return SkimStep::More;
                 if (m_pendingEnd) {
                     m_pendingEnd = false;
                     popName();
                 } else {
                     ++depth;
                 }
                 return SkimStep::On;
             },
             [&](bool own) { blank = blank && (depth > 1 || own); });
    return blank;
}

bool XlsxXmlScanner::skimOpened()
{
    if (!m_pendingEnd)
        return skimElement();
    m_pendingEnd = false;
    popName();
    return true;
}

XlsxXmlScanner::Skimmed XlsxXmlScanner::skimToRowOrCell()
{
    if (m_pendingEnd) {
        m_pendingEnd = false;
        const qsizetype start = m_openStarts.back();
        const bool sheetData =
            localName(QByteArrayView(m_open.data() + start,
                                     qsizetype(m_open.size()) - start - 1)) == "sheetData";
        popName();
        if (sheetData)
            return Skimmed::End;
    }
    Skimmed skimmed = Skimmed::End;
    skimWalk([&] { return sameBytes(m_name, "sheetData"); },
             [&] {
                 m_skimmedTag = m_pos;
                 m_skimmedEnd = nullptr;
                 if (m_pos[1] == 'c' && skimPlainCell()) {
                     skimmed = Skimmed::Cell;
                     return SkimStep::Stop;
                 }
                 if (!scanStartTag())
                     return SkimStep::More;
                 if (sameBytes(m_name, "row") || sameBytes(m_name, "c")) {
                     skimmed = sameBytes(m_name, "c") ? Skimmed::Cell : Skimmed::Row;
                     return SkimStep::Stop;
                 }
                 skimOpened();
                 return SkimStep::On;
             },
             [](bool) {});
    return skimmed;
}

void XlsxXmlScanner::backUp()
{
    if (!m_skimmedEnd) {
        popName();
        m_pendingEnd = false;
    }
    m_pos = m_skimmedTag;
}

// Most cells are one of a few shapes: a start tag "<c" with attributes name="value" that
// hold nothing to decode, then "/>", or ">" and "<v>text</v></c>", "<is><t>text</t></is></c>"
// or "</c>" (without prefixes). Bytes that are exactly one of those are well formed, with their
// tags matched, so such a cell is taken here whole, without the general tag readers, as long
// as it lies in the buffer; anything else is left to them. Its attributes are read as for a
// start tag; m_skimmedEnd is where it ends, and m_skimmedCell what it holds.
bool XlsxXmlScanner::skimPlainCell()
{
    // Compared byte by byte: a call to memcmp costs more than these few bytes.
    const auto literal = [this](const char* p, const char* what, qsizetype n) {
        if (m_end - p < n)
            return false;
        for (qsizetype i = 0; i < n; ++i)
            if (p[i] != what[i])
                return false;
        return true;
    };
    // Text up to the next '<' with nothing to decode: its end, or nullptr. The classes of its
    // bytes are gathered and judged once at the end, so the loop has a single exit test.
    const auto plainText = [this](const char* p, bool& blank) -> const char* {
#if defined(__SSE2__) && defined(__x86_64__)
        // Most texts of a cell end within sixteen bytes: judged by one load and a few compares.
        if (m_end - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const auto bytesOf = [&bytes](char c) {
                return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c));
            };
            const unsigned lessThan = unsigned(_mm_movemask_epi8(bytesOf('<')));
            if (lessThan) {
                const unsigned before = (lessThan & (0u - lessThan)) - 1;
                if (unsigned(_mm_movemask_epi8(_mm_or_si128(bytesOf('&'), bytesOf('\r')))) & before)
                    return nullptr;
                const unsigned blanks = unsigned(_mm_movemask_epi8(
                    _mm_or_si128(_mm_or_si128(bytesOf(' '), bytesOf('\t')), bytesOf('\n'))));
                blank = blank && (blanks & before) == before;
                return p + std::countr_zero(lessThan);
            }
        }
#endif
        quint8 classes = 0;
        for (; p < m_end; ++p) {
            const quint8 byteClasses = kByteClasses[uchar(*p)];
            if (byteClasses & LessThan)
                break;
            classes |= byteClasses;
        }
        if (p == m_end || (classes & DecodedInText))
            return nullptr;
        blank = blank && !(classes & NotBlank);
        return p;
    };
    const char* p = m_pos + 2;
    m_attributes.clear();
    bool empty = false;
    if (p == m_end || !isSpace(*p)) // "<c>", "<cx…", or the buffer ends
        return false;
    for (;;) {
        while (p < m_end && isSpace(*p))
            ++p;
        if (p == m_end)
            return false;
        if (*p == '>') {
            ++p;
            break;
        }
        if (*p == '/') {
            if (!literal(p, "/>", 2))
                return false;
            p += 2;
            empty = true;
            break;
        }
        if (!isSpace(p[-1]) || m_attributes.size() == 4)
            return false;
        const char* nameBegin = p;
        while (p < m_end && !isNameEnd(*p))
            ++p;
        if (p == nameBegin || m_end - p < 2 || *p != '=' || (p[1] != '"' && p[1] != '\''))
            return false;
        const QByteArrayView name(nameBegin, p - nameBegin);
        const char quote = p[1];
        const char* valueBegin = p + 2;
        const char* valueEnd = nullptr;
#if defined(__SSE2__) && defined(__x86_64__)
        // The values of a cell's attributes are short: one load and a few compares judge them.
        if (m_end - valueBegin >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(valueBegin));
            const auto bytesOf = [&bytes](char c) {
                return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c));
            };
            const unsigned quotes = unsigned(_mm_movemask_epi8(bytesOf(quote)));
            if (quotes) {
                const unsigned before = (quotes & (0u - quotes)) - 1;
                const __m128i refused = _mm_or_si128(
                    _mm_or_si128(_mm_or_si128(bytesOf('<'), bytesOf('&')), bytesOf('\t')),
                    _mm_or_si128(bytesOf('\n'), bytesOf('\r')));
                if (unsigned(_mm_movemask_epi8(refused)) & before)
                    return false;
                valueEnd = valueBegin + std::countr_zero(quotes);
            }
        }
#endif
        if (!valueEnd) {
            quint8 classes = 0;
            for (valueEnd = valueBegin; valueEnd < m_end && *valueEnd != quote; ++valueEnd)
                classes |= kByteClasses[uchar(*valueEnd)];
            if (valueEnd == m_end || (classes & (LessThan | DecodedInValue)))
                return false;
        }
        for (const Attribute& other : m_attributes)
            if (sameBytes(other.qualified, name))
                return false;
        Attribute& attribute = m_attributes.emplace_back();
        attribute.qualified = name;
        attribute.name = localName(name);
        attribute.offset = valueBegin - m_buffer.constData();
        attribute.length = valueEnd - valueBegin;
        p = valueEnd + 1;
    }
    SkimmedCell cell;
    if (!empty) {
        bool blank = true;
        if (literal(p, "<v>", 3)) {
            p = plainText(p + 3, blank);
            if (!p || !literal(p, "</v>", 4))
                return false;
            p += 4;
            cell.bits = SkimmedCell::Value | (blank ? SkimmedCell::ValueBlank : 0);
        } else if (literal(p, "<is><t>", 7)) {
            p = plainText(p + 7, blank);
            if (!p || !literal(p, "</t></is>", 9))
                return false;
            p += 9;
            cell.bits = SkimmedCell::Inline;
        }
        if (!literal(p, "</c>", 4))
            return false;
        p += 4;
    }
    m_name = QByteArrayView("c", 1);
    m_skimmedEnd = p;
    m_skimmedCell = cell;
    return true;
}

XlsxXmlScanner::SkimmedCell XlsxXmlScanner::takeCell()
{
    if (m_skimmedEnd) {
        m_pos = m_skimmedEnd;
        return m_skimmedCell;
    }
    SkimmedCell cell;
    if (m_pendingEnd) {
        m_pendingEnd = false;
        popName();
        return cell;
    }
    skimWalk([] { return true; },
             [&] {
                 if (!scanStartTag())
                     return SkimStep::More;
                 const bool value = sameBytes(m_name, "v");
                 if (sameBytes(m_name, "is"))
                     cell.bits |= SkimmedCell::Inline;
                 const bool blank = skimOpened();
                 if (value)
                     cell.bits = (cell.bits & SkimmedCell::Inline) | SkimmedCell::Value |
                                 (blank ? SkimmedCell::ValueBlank : 0);
                 return SkimStep::On;
             },
             [](bool) {});
    return cell;
}

void XlsxXmlScanner::finish()
{
    // Goes straight to the device: bytes still in m_buffer are not scanned, so broken XML behind
    // the current position goes unreported.
    drainXlsxPart(*m_device);
}

QString XlsxXmlScanner::toString(QByteArrayView utf8) const
{
    const auto* begin = reinterpret_cast<const uchar*>(utf8.data());
    const auto* end = begin + utf8.size();
    const uchar* p = begin;
    while (p < end && *p < 0x80)
        ++p;
    if (p == end)
        return QString::fromLatin1(utf8.data(), utf8.size());
    if (!isValidUtf8(p, end))
        fail(QStringLiteral("含有编码不正确的内容"));
    // fromUtf8 takes a leading U+FEFF for a byte-order mark and drops it; in a cell it is
    // one of the text's characters.
    if (p == begin && utf8.size() >= 3 && begin[0] == 0xEF && begin[1] == 0xBB &&
        begin[2] == 0xBF) {
        QStringDecoder keepingMarks(QStringConverter::Utf8,
                                    QStringConverter::Flag::Stateless |
                                        QStringConverter::Flag::ConvertInitialBom);
        return keepingMarks(utf8);
    }
    return QString::fromUtf8(utf8.data(), utf8.size());
}
