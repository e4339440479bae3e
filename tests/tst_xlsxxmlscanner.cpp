// The XML scanner of the large workbook parts: tokens, decoding and every refusal.

#include "source/EngineError.h"
#include "source/XlsxXmlScanner.h"

#include <QBuffer>
#include <QTest>

namespace {

// Serves its bytes a few at a time, so that every token is cut somewhere by a refill.
class TrickleDevice : public QBuffer
{
public:
    TrickleDevice(const QByteArray& bytes, qint64 step) : m_step(step)
    {
        // The bytes go in before open(), because QBuffer ignores setData() once it is open.
        setData(bytes);
        open(QIODevice::ReadOnly);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // A short read is legal for a QIODevice and does not mean the end of the data. With a step
        // of 3, ten bytes arrive as 3, 3, 3 and 1.
        return QBuffer::readData(data, std::min(maxSize, m_step));
    }

private:
    qint64 m_step;
};

// Start tags as <name a=value> (with the value of the attribute asked for, where present),
// end tags as </name>, texts in brackets; or "error:" and the message.
QString scan(const QByteArray& xml, const QByteArray& attribute, qint64 step)
{
    XlsxXmlScanner scanner(std::make_unique<TrickleDevice>(xml, step), QStringLiteral("t.xlsx"),
                           QStringLiteral("sheet.xml"));
    QString out;
    try {
        for (;;) {
            switch (scanner.next()) {
            case XlsxXmlScanner::Token::StartElement: {
                out += QLatin1Char('<') + scanner.toString(scanner.name());
                const QByteArrayView value = scanner.attribute(attribute);
                // A null view means the element lacks the attribute, while an empty value would
                // still print its name and an equals sign, so the expected strings keep the two
                // cases apart.
                if (!value.isNull())
                    out += QLatin1Char(' ') + QString::fromLatin1(attribute) + QLatin1Char('=') +
                           scanner.toString(value);
                out += QLatin1Char('>');
                break;
            }
            case XlsxXmlScanner::Token::EndElement:
                out += QStringLiteral("</") + scanner.toString(scanner.name()) + QLatin1Char('>');
                break;
            case XlsxXmlScanner::Token::Text:
                // Each token gets its own brackets, so the output also shows where a text is
                // split, as it is around a comment or at a CDATA section.
                out += QLatin1Char('[') + scanner.toString(scanner.text()) + QLatin1Char(']');
                break;
            case XlsxXmlScanner::Token::EndDocument:
                return out;
            }
        }
    } catch (const EngineError& e) {
        // Every refusal of the scanner is a damaged workbook part.
        return (e.kind() == ErrorKind::Damaged ? QStringLiteral("error:")
                                               : QStringLiteral("error of another kind:")) +
               e.message();
    }
}

} // namespace

// tokens() is driven by the table in tokens_data(), where a row holds the XML, the attribute to
// report and the expected outcome of scan(). An expected string that starts with "error:" makes
// the row a refusal test.
class TestXlsxXmlScanner : public QObject
{
    Q_OBJECT
private slots:
    void tokens_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QByteArray>("attribute");
        QTest::addColumn<QString>("expected");
        QTest::addRow("cells") << QByteArray("<?xml version=\"1.0\"?>\n<row r=\"1\"><c r=\"A1\" "
                                             "t='s'><v>0</v></c><c r=\"B1\"/></row>")
                               << QByteArray("r")
                               << "<row r=1><c r=A1><v>[0]</v></c><c r=B1></c></row>";
        QTest::addRow("prefixes dropped, attribute by local name")
            << QByteArray("<x:c xmlns:x=\"u\" x:r=\"C3\"><x:v>1</x:v></x:c>") << QByteArray("r")
            << "<c r=C3><v>[1]</v></c>";
        QTest::addRow("predefined entities and character references")
            << QByteArray("<t>&lt;a&amp;b&gt; &quot;&apos; &#20013;&#x6587; &#x1F600;</t>")
            << QByteArray() << "<t>[<a&b> \"' 中文 😀]</t>";
        // Tab, line feed and the pair CR LF each turn into one space, but the line feed written as
        // a character reference has to stay. Normalising the value after decoding its references
        // would lose that difference.
        QTest::addRow("attribute value decoded and its blanks normalised")
            << QByteArray("<f ref=\"a&amp;b\tc\nd\r\ne&#10;\"/>") << QByteArray("ref")
            << "<f ref=a&b c d e\n></f>";
        // CDATA comes as a text of its own, with its ampersand sequence left undecoded but its CR
        // LF still turned into one line feed.
        QTest::addRow("line ends normalised in text and CDATA")
            << QByteArray("<t>a\r\nb\rc<![CDATA[<x>&amp;\r\n]]></t>") << QByteArray()
            << "<t>[a\nb\nc][<x>&amp;\n]</t>";
        QTest::addRow("comments and processing instructions skipped")
            << QByteArray("<!-- head --><a><?pi x?>1<!-- <b> -->2</a>\n") << QByteArray()
            << "<a>[1][2]</a>";
        QTest::addRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBF<a>é</a>") << QByteArray() << "<a>[é]</a>";
        // The length 18 is given because the literal holds zero bytes, which would otherwise end
        // it. The bytes 2D 4E, written as a hyphen and N, are U+4E2D in little-endian order.
        QTest::addRow("UTF-16 part")
            << QByteArray("\xFF\xFE<\0a\0>\0-N<\0/\0a\0>\0", 18) << QByteArray() << "<a>[中]</a>";
        // High byte first, so the part opens with 00 3C. The declaration names no encoding, which
        // leaves the bytes themselves to tell it.
        QTest::addRow("UTF-16 big-endian part without a mark") << [] {
            QByteArray bytes;
            for (QChar c : QStringLiteral("<?xml version=\"1.0\"?><a>中</a>"))
                bytes += char(c.unicode() >> 8), bytes += char(c.unicode() & 0xFF);
            return bytes;
        }() << QByteArray() << "<a>[中]</a>";
        QTest::addRow("declared single-byte encoding")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>")
            << QByteArray() << "<a>[café]</a>";
        QTest::addRow("absent attribute")
            << QByteArray("<c t=\"s\"/>") << QByteArray("r") << "<c></c>";

        const auto error = [](const char* what) { return QStringLiteral("error:") + what; };
        QTest::addRow("tag mismatch")
            << QByteArray("<a><b></a></b>") << QByteArray() << error("开始标记与结束标记不匹配");
        QTest::addRow("document type definition")
            << QByteArray("<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>") << QByteArray()
            << error("DTD");
        QTest::addRow("undeclared entity")
            << QByteArray("<a>&x;</a>") << QByteArray() << error("未声明的实体“&x;”");
        QTest::addRow("entity without its semicolon")
            << QByteArray("<a>&amp</a>") << QByteArray() << error("实体引用不完整");
        QTest::addRow("reference to a character XML forbids")
            << QByteArray("<a>&#0;</a>") << QByteArray() << error("字符引用无效");
        // One past U+10FFFF, the last code point.
        QTest::addRow("reference beyond Unicode")
            << QByteArray("<a>&#x110000;</a>") << QByteArray() << error("字符引用无效");
        QTest::addRow("cut short inside an element")
            << QByteArray("<a><b>1</b>") << QByteArray() << error("内容意外结束");
        QTest::addRow("cut short inside a tag")
            << QByteArray("<a><b x=\"1") << QByteArray() << error("内容意外结束");
        QTest::addRow("empty part") << QByteArray() << QByteArray() << error("内容意外结束");
        QTest::addRow("second root")
            << QByteArray("<a/><b/>") << QByteArray() << error("文档结束之后还有多余的内容");
        QTest::addRow("text after the root")
            << QByteArray("<a/>x") << QByteArray() << error("文档结束之后还有多余的内容");
        QTest::addRow("attribute twice")
            << QByteArray("<a x=\"1\" x=\"2\"/>") << QByteArray() << error("同一属性出现了两次");
        QTest::addRow("unquoted attribute")
            << QByteArray("<a x=1/>") << QByteArray() << error("缺少应有的标记或字符");
        // C3 opens a two-byte sequence, but 28 is an opening bracket and no continuation byte.
        QTest::addRow("bytes that are no UTF-8")
            << QByteArray("<a>\xC3\x28</a>") << QByteArray() << error("编码不正确");
        QTest::addRow("unknown encoding")
            << QByteArray("<?xml version=\"1.0\" encoding=\"x-none\"?><a/>") << QByteArray()
            << error("不支持的字符编码");
        // The column counts characters: in the second line the start tag takes columns 1 to 3 and
        // the Chinese characters 4 and 5, so the wrong end tag begins at 6. Counted in UTF-8 bytes
        // it would be 10.
        QTest::addRow("error position")
            << QByteArray("<a>\n<b>中文</c>") << QByteArray() << error("第 2 行第 6 列");
    }

    void tokens()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QByteArray, attribute);
        QFETCH(QString, expected);
        // Whole, and three bytes at a time: the result must not depend on where reads end.
        for (qint64 step : {qint64(1) << 30, qint64(3)}) {
            const QString result = scan(xml, attribute, step);
            // A refusal of another kind than Damaged fails here, because its prefix has a space
            // where the colon is expected. mid(6) cuts off "error:", and the rest need only be a
            // fragment of the message, which must also name the part.
            if (expected.startsWith(QLatin1String("error:")))
                QVERIFY2(result.startsWith(QLatin1String("error:")) &&
                             result.contains(expected.mid(6)) && result.contains("sheet.xml"),
                         qPrintable(QString::number(step) + ": " + result));
            else
                QCOMPARE(result, expected);
        }
    }

    // readText() is called right after the start token of its element. It must gather the
    // element's own text across the child and the comment, giving 123, and use up the matching end
    // tag, so that the end of the document comes next.
    void readTextJoinsAndSkipsChildren()
    {
        XlsxXmlScanner scanner(
            std::make_unique<TrickleDevice>(QByteArray("<v>1<x>skip</x>2<!--c-->3</v>"), 2),
            QStringLiteral("t.xlsx"), QStringLiteral("sheet.xml"));
        QCOMPARE(scanner.next(), XlsxXmlScanner::Token::StartElement);
        std::string text;
        scanner.readText(text);
        QCOMPARE(QByteArray::fromStdString(text), QByteArray("123"));
        QCOMPARE(scanner.next(), XlsxXmlScanner::Token::EndDocument);
    }
};

// No application object is created. The moc output is included below because the Q_OBJECT class is
// declared in a .cpp file.
QTEST_APPLESS_MAIN(TestXlsxXmlScanner)
#include "tst_xlsxxmlscanner.moc"
