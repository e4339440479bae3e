// libFuzzer target: any bytes as the XML of a worksheet part, read in small pieces. Every
// token, attribute and text is taken; bad XML must end in EngineError, never in a crash, a
// hang or a sanitizer report.
#include "source/EngineError.h"
#include "source/XlsxXmlScanner.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>

namespace {

// Hands out at most 7 bytes a read, so that tokens are cut by refills.
class SmallReads : public QBuffer
{
public:
    explicit SmallReads(const QByteArray& bytes)
    {
        setData(bytes);
        open(QIODevice::ReadOnly);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        return QBuffer::readData(data, std::min<qint64>(maxSize, 7));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        XlsxXmlScanner scanner(std::make_unique<SmallReads>(bytes), QStringLiteral("fuzz.xlsx"),
                               QStringLiteral("sheet.xml"));
        std::string text;
        for (bool done = false; !done;) {
            switch (scanner.next()) {
            case XlsxXmlScanner::Token::StartElement:
                (void)scanner.toString(scanner.attribute("r"));
                if (sameBytes(scanner.name(), "v"))
                    scanner.readText(text);
                else if (sameBytes(scanner.name(), "f"))
                    scanner.skip();
                break;
            case XlsxXmlScanner::Token::Text:
                (void)scanner.toString(scanner.text());
                break;
            case XlsxXmlScanner::Token::EndElement:
                break;
            case XlsxXmlScanner::Token::EndDocument:
                done = true;
                break;
            }
        }
    } catch (const EngineError&) {
    }
    return 0;
}
