// The worksheet XML of a workbook read three ways, doing the same work in each: for every
// <c>, its r, t and s attributes taken apart and its <v> text parsed as a number where it is
// one. The ways: the reader's own scanner (XlsxXmlScanner), libexpat, and QXmlStreamReader
// (XlsxXmlPart, the reader of the small parts). All three inflate the part from the zip as
// they go, in chunks of 1 MiB.
//
//   bench_xml_parsers FILE [PART] [--runs N]   PART defaults to xl/worksheets/sheet1.xml
//
// Prints the best time of N runs (default 1) of each, the cells seen and a checksum that
// must be equal in all three; first the time of inflating alone. See bench/README.md.
#include "source/EngineError.h"
#include "source/XlsxArchive.h"
#include "source/XlsxXml.h"
#include "source/XlsxXmlScanner.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <expat.h>

#include <charconv>
#include <cstring>
#include <functional>

namespace {

struct Tally
{
    qint64 cells = 0;
    double sum = 0; // of every number and of the column and style numbers: a checksum

    void cell(std::string_view ref, std::string_view type, std::string_view style,
              std::string_view value)
    {
        ++cells;
        qint64 column = 0, row = 0;
        for (char c : ref) {
            if (c >= 'A' && c <= 'Z')
                column = column * 26 + (c - 'A' + 1);
            else if (c >= '0' && c <= '9')
                row = row * 10 + (c - '0');
        }
        sum += double(column + row % 7);
        int styleIndex = 0;
        std::from_chars(style.data(), style.data() + style.size(), styleIndex);
        sum += styleIndex;
        if (type.empty() || type == "n") {
            double v = 0;
            std::from_chars(value.data(), value.data() + value.size(), v);
            sum += v;
        } else {
            sum += double(value.size());
        }
    }
};

std::string_view view(QByteArrayView v)
{
    return {v.data(), size_t(v.size())};
}

// The floor: inflating the part and nothing else.
Tally inflateOnly(const XlsxArchive& archive, const QString& part)
{
    Tally tally;
    auto device = archive.open(part);
    QByteArray chunk(1 << 20, '\0');
    for (qint64 count; (count = device->read(chunk.data(), chunk.size())) > 0;)
        tally.sum += double(count);
    return tally;
}

Tally withScanner(const XlsxArchive& archive, const QString& part)
{
    Tally tally;
    XlsxXmlScanner xml(archive, part);
    std::string value;
    for (;;) {
        const auto token = xml.next();
        if (token == XlsxXmlScanner::Token::EndDocument)
            break;
        if (token != XlsxXmlScanner::Token::StartElement || xml.name() != "c")
            continue;
        const std::string ref(view(xml.attribute("r"))), type(view(xml.attribute("t"))),
            style(view(xml.attribute("s")));
        value.clear();
        for (;;) {
            const auto inner = xml.next();
            if (inner == XlsxXmlScanner::Token::EndElement)
                break;
            if (inner != XlsxXmlScanner::Token::StartElement)
                continue;
            if (xml.name() == "v")
                xml.readText(value);
            else
                xml.skip();
        }
        tally.cell(ref, type, style, value);
    }
    return tally;
}

Tally withQXmlStreamReader(const XlsxArchive& archive, const QString& part)
{
    Tally tally;
    XlsxXmlPart xml(archive, part);
    QString value;
    for (;;) {
        const auto token = xml.next();
        if (token == QXmlStreamReader::EndDocument)
            break;
        if (token != QXmlStreamReader::StartElement || xml.xml().name() != QLatin1String("c"))
            continue;
        const auto attributes = xml.xml().attributes();
        const std::string ref = attributes.value(QLatin1String("r")).toString().toStdString();
        const std::string type = attributes.value(QLatin1String("t")).toString().toStdString();
        const std::string style = attributes.value(QLatin1String("s")).toString().toStdString();
        value.resize(0);
        for (;;) {
            const auto inner = xml.next();
            if (inner == QXmlStreamReader::EndElement)
                break;
            if (inner != QXmlStreamReader::StartElement)
                continue;
            if (xml.xml().name() == QLatin1String("v"))
                xml.readText(value);
            else
                xml.skip();
        }
        const QByteArray bytes = value.toUtf8();
        tally.cell(ref, type, style, view(bytes));
    }
    return tally;
}

struct ExpatState
{
    Tally tally;
    std::string ref, type, style, value;
    int depthInCell = 0; // 0: outside a <c>; 1: directly inside; 2: inside its <v>
    bool refused = false;
    XML_Parser parser = nullptr;
};

void XMLCALL expatStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* s = static_cast<ExpatState*>(data);
    if (s->depthInCell == 0 && std::strcmp(name, "c") == 0) {
        s->ref.clear(), s->type.clear(), s->style.clear(), s->value.clear();
        for (const XML_Char** a = attributes; *a; a += 2) {
            if (std::strcmp(a[0], "r") == 0)
                s->ref = a[1];
            else if (std::strcmp(a[0], "t") == 0)
                s->type = a[1];
            else if (std::strcmp(a[0], "s") == 0)
                s->style = a[1];
        }
        s->depthInCell = 1;
    } else if (s->depthInCell >= 1) {
        s->depthInCell = s->depthInCell == 1 && std::strcmp(name, "v") == 0 ? 2 : 3;
    }
}

void XMLCALL expatEnd(void* data, const XML_Char* name)
{
    auto* s = static_cast<ExpatState*>(data);
    if (s->depthInCell == 1 && std::strcmp(name, "c") == 0) {
        s->tally.cell(s->ref, s->type, s->style, s->value);
        s->depthInCell = 0;
    } else if (s->depthInCell > 1) {
        s->depthInCell = 1; // cells nest one level deep in this benchmark's files
    }
}

void XMLCALL expatText(void* data, const XML_Char* text, int length)
{
    auto* s = static_cast<ExpatState*>(data);
    if (s->depthInCell == 2)
        s->value.append(text, size_t(length));
}

void XMLCALL expatDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    // The same refusal as the reader's: no document type definitions at all.
    auto* s = static_cast<ExpatState*>(data);
    s->refused = true;
    XML_StopParser(s->parser, XML_FALSE);
}

Tally withExpat(const XlsxArchive& archive, const QString& part)
{
    ExpatState state;
    state.parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(state.parser, &state);
    XML_SetElementHandler(state.parser, expatStart, expatEnd);
    XML_SetCharacterDataHandler(state.parser, expatText);
    XML_SetStartDoctypeDeclHandler(state.parser, expatDoctype);
    auto device = archive.open(part);
    QByteArray chunk(1 << 20, '\0');
    for (;;) {
        const qint64 count = device->read(chunk.data(), chunk.size());
        const bool last = count <= 0;
        if (XML_Parse(state.parser, chunk.constData(), int(std::max<qint64>(count, 0)), last) !=
                XML_STATUS_OK ||
            state.refused) {
            const QString why = QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(state.parser)));
            XML_ParserFree(state.parser);
            throw EngineError(ErrorKind::Damaged, QStringLiteral("expat: %1").arg(why));
        }
        if (last)
            break;
    }
    XML_ParserFree(state.parser);
    return state.tally;
}

} // namespace

int main(int argc, char** argv)
{
    QTextStream out(stdout);
    if (argc < 2) {
        out << "usage: bench_xml_parsers FILE [PART] [--runs N]" << Qt::endl;
        return 2;
    }
    QString part = QStringLiteral("xl/worksheets/sheet1.xml");
    int runs = 1;
    for (int i = 2; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
        else
            part = QString::fromLocal8Bit(argv[i]);
    }
    try {
        // Read from the file as the workbook reader does, piece by piece.
        const XlsxArchive archive(openFileSource(QString::fromLocal8Bit(argv[1])));
        const qint64 bytes = archive.partSize(part);
        const std::pair<const char*, std::function<Tally()>> ways[] = {
            {"inflating alone", [&] { return inflateOnly(archive, part); }},
            {"own scanner", [&] { return withScanner(archive, part); }},
            {"libexpat", [&] { return withExpat(archive, part); }},
            {"QXmlStreamReader", [&] { return withQXmlStreamReader(archive, part); }},
        };
        out << part << ": " << bytes / (1 << 20) << " MiB of XML (" << XML_ExpatVersion() << ")"
            << Qt::endl;
        for (const auto& [name, run] : ways) {
            qint64 best = -1;
            Tally tally;
            for (int r = 0; r < runs; ++r) {
                QElapsedTimer timer;
                timer.start();
                tally = run();
                const qint64 ms = timer.elapsed();
                best = best < 0 ? ms : std::min(best, ms);
            }
            out << "  " << name << ": " << best << " ms, " << (best > 0 ? bytes / 1000 / best : 0)
                << " MB/s, " << tally.cells << " cells, checksum "
                << QString::number(tally.sum, 'g', 15) << Qt::endl;
        }
    } catch (const EngineError& e) {
        out << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
