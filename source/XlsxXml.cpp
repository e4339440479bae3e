/*
 * Feeds one zipped XML part to a QXmlStreamReader chunk by chunk and hands its tokens to the
 * caller, with helpers that read or pass over whole elements. Tokens are pulled through next(),
 * which refills the reader from the device when it runs dry, so errors surface at that one point.
 * Failures end in fail(), which throws with the file and part name. A separate function decodes
 * the character escapes in spreadsheet text.
 */
#include "source/XlsxXml.h"

#include "source/EngineError.h"

#include <algorithm>

// The archive is held by reference and fail() asks it for its path, so it must outlive this
// object. Nothing is parsed until the first next().
XlsxXmlPart::XlsxXmlPart(const XlsxArchive& archive, const QString& partName)
    : m_archive(archive), m_partName(partName), m_device(archive.open(partName))
{
    // Fed in large chunks rather than through setDevice(): the reader then tokenises long
    // runs of buffered text, which is a good part faster on big sheets.
    // No part of a workbook declares entities; this only bounds what a DTD could do if one
    // slipped past the refusal in next().
    m_xml.setEntityExpansionLimit(1024);
}

QXmlStreamReader::TokenType XlsxXmlPart::next()
{
    auto token = m_xml.readNext();
    // Running out of buffered data is reported as a premature end, which the reader recovers from
    // once more data is added. m_drained ends the loop at the real end of the stream, where the
    // same error would otherwise repeat forever.
    while (token == QXmlStreamReader::Invalid &&
           m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_drained) {
        m_chunk.resize(kChunkBytes);
        const qint64 count = m_device->read(m_chunk.data(), kChunkBytes);
        if (count <= 0) {
            m_drained = true;
            throwXlsxPartFailure(*m_device);
        } else {
            // Cut to the bytes actually read, or the unused tail of the buffer would be parsed
            // too.
            m_chunk.resize(count);
            m_xml.addData(m_chunk);
        }
        token = m_xml.readNext();
    }
    if (token == QXmlStreamReader::DTD)
        fail(QStringLiteral("含有文档类型定义（DTD），为安全起见拒绝读取"));
    if (token == QXmlStreamReader::Invalid)
        failXml();
    return token;
}

void XlsxXmlPart::readText(QString& into)
{
    into.resize(0); // keeps the capacity, unlike clear(): one buffer serves every cell
    consumeElement(&into);
}

void XlsxXmlPart::skip()
{
    consumeElement(nullptr);
}

// The current token must be the element's StartElement; on return it is the matching EndElement.
// For <a>x<b>y</b>z</a> the collected text is "xz", since y arrives at depth 2.
void XlsxXmlPart::consumeElement(QString* text)
{
    int depth = 1;
    for (;;) {
        switch (next()) {
        case QXmlStreamReader::Characters:
            if (text && depth == 1)
                *text += m_xml.text();
            break;
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            if (--depth == 0)
                return;
            break;
        case QXmlStreamReader::EndDocument:
            // Does not return, so control never falls into the default case.
            failXml();
        default:
            break;
        }
    }
}

void XlsxXmlPart::finish()
{
    // These bytes bypass m_xml, so no more tokens should be read afterwards.
    drainXlsxPart(*m_device);
}

void XlsxXmlPart::fail(const QString& reason) const
{
    throw EngineError(
        ErrorKind::Damaged,
        QStringLiteral("文件“%1”中的“%2”%3。").arg(m_archive.path(), m_partName, reason));
}

namespace {

// What the XML reader found wrong, in Chinese: its own texts are English.
QString xmlProblem(const QXmlStreamReader& xml)
{
    if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
        return QStringLiteral("内容意外结束");
    struct Known
    {
        const char* start;
        const char* meaning;
    };
    // The first matching prefix wins, so "Expected character data" must stay ahead of the shorter
    // "Expected ".
    static const Known known[] = {
        {"Opening and ending tag mismatch", "开始标记与结束标记不匹配"},
        {"Extra content at end of document", "文档结束之后还有多余的内容"},
        {"Start tag expected", "缺少开始标记"},
        {"Expected character data", "缺少文本内容"},
        {"Expected ", "缺少应有的标记或字符"},
        {"Unexpected ", "出现了不应有的字符或标记"},
        {"Attribute ", "同一属性出现了两次"},
        {"Entity ", "使用了未声明或超出限度的实体"},
        {"Reference to ", "引用了外部或未解析的实体"},
        {"Namespace prefix ", "使用了未声明的命名空间前缀"},
        {"Illegal namespace declaration", "命名空间声明无效"},
        {"Encountered incorrectly encoded content", "含有编码不正确的内容"},
        {"Invalid XML character", "含有 XML 不允许的字符"},
        {"Invalid character reference", "字符引用无效"},
        {"Invalid entity value", "实体值无效"},
        {"Invalid XML name", "含有无效的元素或属性名"},
        {"Invalid XML version", "XML 版本无效"},
        {"Unsupported XML version", "XML 版本不受支持"},
        {"Invalid attribute in XML declaration", "XML 声明中有无效的属性"},
        {"Standalone accepts only", "XML 声明中的 standalone 值无效"},
        {"XML declaration not at start", "XML 声明不在文档开头"},
        {"Invalid processing instruction", "处理指令无效"},
        {"Sequence ']]>' not allowed", "正文中出现了不允许的“]]>”"},
        {"NDATA", "参数实体声明无效"},
    };
    const QString text = xml.errorString();
    for (const Known& k : known)
        if (text.startsWith(QLatin1String(k.start)))
            return QString::fromUtf8(k.meaning);
    return QStringLiteral("结构不正确");
}

} // namespace

void XlsxXmlPart::failXml() const
{
    // A damaged zip stream shows up as an XML error; say what really went wrong.
    throwXlsxPartFailure(*m_device);
    // Reached when consumeElement() meets EndDocument with an element still open.
    if (!m_xml.hasError())
        fail(QStringLiteral("意外结束"));
    fail(QStringLiteral("不是有效的 XML（第 %1 行第 %2 列：%3）")
             .arg(m_xml.lineNumber())
             .arg(m_xml.columnNumber())
             .arg(xmlProblem(m_xml)));
}

QString unescapeXlsxText(const QString& text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        // An escape takes seven characters, so its closing "_" at i + 6 must still lie inside the
        // text.
        if (text[i] == QLatin1Char('_') && i + 6 < n && text[i + 1] == QLatin1Char('x') &&
            text[i + 6] == QLatin1Char('_')) {
            const QStringView digits = QStringView(text).mid(i + 2, 4);
            // Checked beforehand because toUInt() gives 0 on failure: "_xname_" has to stay as it
            // is, not become a null character.
            const bool hex = std::all_of(digits.begin(), digits.end(), [](QChar c) {
                const char16_t u = c.unicode();
                return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
            });
            if (hex) {
                const uint code = digits.toUInt(nullptr, 16);
                out += QChar(char16_t(code));
                // With the loop's own increment this passes the whole escape, and decoded output
                // is never scanned again: "_x005F_x0041_" becomes the literal "_x0041_", not "A".
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}
