// Saved workbooks read back as they were written, through our reader (every value and its kind)
// and through openpyxl, an independent reader (kind, number format, fill, and the value where
// openpyxl does not leave a _xHHHH_ escape as it stands), on every test fixture's cells and on
// values at the edges of what a cell holds.
#include "merge/ComparisonTable.h"
#include "merge/MergedTable.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"
#include "output/XlsxWriter.h"
#include "source/RawSheet.h"
#include "source/TextForm.h"
#include "source/WorkbookConnection.h"
#include "testsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {

// The sheets of each file as openpyxl reads them, in one run of the reader for all.
QList<QJsonArray> dumpSheets(const QStringList& paths)
{
    QProcess reader;
    reader.start(QStringLiteral(QINGHE_PYTHON),
                 QStringList{QStringLiteral(QINGHE_SCRIPTS "/xlsx_dump.py")} + paths);
    if (!reader.waitForFinished(900000) || reader.exitCode() != 0) {
        qWarning("%s", reader.readAllStandardError().constData());
        return {};
    }
    QList<QJsonArray> dumps;
    for (const QByteArray& line : reader.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            dumps << QJsonDocument::fromJson(line).object()[u"sheets"].toArray();
    return dumps;
}

// What a cell of the workbook must read back as, or nullopt for one the file leaves out.
struct Expected
{
    CellValue value; // as our reader gives it
    QString type;    // openpyxl's data type
    QString format;  // its number format
    quint32 fill = OutputWorkbook::NoFill;
    bool checkText = true; // whether openpyxl shows the text as it is
};

QString dateFormatOf(double serial)
{
    const double seconds = std::round(serial * 86400.0);
    if (serial >= 0 && seconds < 86400.0)
        return QStringLiteral("h:mm:ss");
    return std::fmod(seconds, 86400.0) == 0 ? QStringLiteral("yyyy/m/d")
                                            : QStringLiteral("yyyy/m/d h:mm:ss");
}

// The number format that shows the number as its text form does.
QString numberFormOf(double number)
{
    const QString shown = numberText(number);
    if (shown.contains(QLatin1Char('E')))
        return QStringLiteral("General");
    const qsizetype point = shown.indexOf(QLatin1Char('.'));
    return point < 0 ? QStringLiteral("0")
                     : QStringLiteral("0.") + QString(shown.size() - point - 1, QLatin1Char('0'));
}

std::optional<Expected> expectedCell(const OutputWorkbook& wb, int sheet, int row, int column)
{
    const auto cell = wb.cell(sheet, row, column); // empty for an untouched cell
    if (!cell)
        return std::nullopt;
    Expected e;
    e.fill = wb.cellFill(sheet, row, column);
    e.format = cell->textFormat ? QStringLiteral("@") : QStringLiteral("General");
    const CellValue& v = cell->value;
    const bool formatted = cell->textFormat || e.fill != OutputWorkbook::NoFill;
    const auto asText = [&](const QString& text) {
        if (text.isEmpty()) {
            if (!formatted)
                return false;
            e.type = QStringLiteral("n"); // a blank cell that keeps its format
            return true;
        }
        e.value = T(text);
        e.type = QStringLiteral("s");
        e.checkText = std::none_of(text.begin(), text.end(),
                                   [](QChar c) {
                                       return (c.unicode() < 0x20 && c != u'\t' && c != u'\n') ||
                                              c.unicode() >= 0xFFFE || c.isSurrogate();
                                   }) &&
                      !text.contains(QLatin1String("_x"));
        return true;
    };
    switch (v.kind) {
    case ValueKind::Absent:
        if (!formatted)
            return std::nullopt;
        e.type = QStringLiteral("n");
        break;
    case ValueKind::Text:
    case ValueKind::Error:
        if (!asText(v.text))
            return std::nullopt;
        break;
    case ValueKind::Number:
        if (!std::isfinite(v.number)) {
            asText(QStringLiteral("#NUM!"));
            break;
        }
        e.value = v;
        e.type = QStringLiteral("n");
        if (cell->numberForm)
            e.format = numberFormOf(v.number);
        break;
    case ValueKind::DateTime:
        if (!std::isfinite(v.number)) {
            asText(QStringLiteral("#NUM!"));
            break;
        }
        e.value = v;
        e.type = QStringLiteral("d");
        e.format = dateFormatOf(v.number);
        break;
    case ValueKind::Boolean:
        e.value = v;
        e.type = QStringLiteral("b");
        break;
    }
    return e;
}

QString cellName(int row, int column)
{
    QString letters;
    for (; column > 0; column = (column - 1) / 26)
        letters.prepend(QChar(u'A' + (column - 1) % 26));
    return letters + QString::number(row);
}

// Empty when both readers read the workbook back as it is; otherwise the first difference.
QString roundTripDifference(const OutputWorkbook& wb, const QString& path, const QJsonArray& dump)
{
    const std::unique_ptr<WorkbookFile> file = openWorkbookFile(path);
    if (int(file->worksheetNames().size()) != wb.sheetCount() || dump.size() != wb.sheetCount())
        return QStringLiteral("sheet count");
    for (int s = 0; s < wb.sheetCount(); ++s) {
        const QString name = wb.sheetName(s);
        const QJsonObject sheet = dump[s].toObject();
        if (file->worksheetNames()[size_t(s)] != name || sheet[u"name"].toString() != name)
            return QStringLiteral("sheet %1 is not named %2").arg(s).arg(name);
        // Ours: exactly the expected values, nothing more.
        std::map<std::pair<int, int>, CellValue> ours;
        for (const RawCell& c : file->readSheet(s).cells)
            ours[{int(c.row) + 1, int(c.column) + 1}] = c.value;
        const QJsonObject theirs = sheet[u"cells"].toObject();
        qsizetype expectedCount = 0, valueCount = 0;
        for (int row = 1; row <= wb.lastRow(s); ++row)
            for (int column = 1; column <= wb.lastColumn(s); ++column) {
                const std::optional<Expected> e = expectedCell(wb, s, row, column);
                if (!e)
                    continue;
                const QString at = name + QLatin1Char('!') + cellName(row, column);
                ++expectedCount;
                if (!e->value.isAbsent()) {
                    ++valueCount;
                    const auto found = ours.find({row, column});
                    if (found == ours.end() || !(found->second == e->value))
                        return at + QStringLiteral(": our reader differs");
                }
                const QJsonArray got = theirs[cellName(row, column)].toArray();
                if (got.size() < 3 || got[1].toString() != e->type ||
                    got[2].toString() != e->format)
                    return at + QStringLiteral(": openpyxl reads ") +
                           QString::fromUtf8(QJsonDocument(got).toJson(QJsonDocument::Compact));
                const bool filled = got.size() > 3;
                if (filled != (e->fill != OutputWorkbook::NoFill) ||
                    (filled &&
                     got[3].toArray()[1].toString() !=
                         QStringLiteral("FF%1").arg(e->fill, 6, 16, QLatin1Char('0')).toUpper()))
                    return at + QStringLiteral(": fill");
                const CellValue& v = e->value;
                const bool sameValue =
                    v.kind == ValueKind::Text      ? !e->checkText || got[0].toString() == v.text
                    : v.kind == ValueKind::Number  ? got[0].toDouble() == v.number
                    : v.kind == ValueKind::Boolean ? got[0].toBool() == v.boolean()
                    : v.kind == ValueKind::Absent  ? got[0].isNull()
                                                   : true; // dates: our reader checked the serial
                if (!sameValue)
                    return at + QStringLiteral(": openpyxl's value ") +
                           QString::fromUtf8(QJsonDocument(got).toJson(QJsonDocument::Compact));
            }
        if (qsizetype(ours.size()) != valueCount || theirs.size() != expectedCount)
            return QStringLiteral("%1: cells beyond the workbook's").arg(name);
        const QJsonObject widths = sheet[u"widths"].toObject();
        for (int column = 1; column <= wb.lastColumn(s); ++column) {
            const double want = wb.columnWidth(s, column);
            const QJsonValue got = widths[cellName(1, column).chopped(1)];
            // The file stores the width with the grid's cell padding added (under one unit).
            if (want > 0 ? !(got.toDouble() >= want && got.toDouble() < want + 1)
                         : !got.isUndefined())
                return QStringLiteral("%1: width of column %2").arg(name).arg(column);
        }
    }
    return {};
}

// Every cell of every sheet of the fixture, stacked into the output's three sheets, with the
// text format on every other cell, then fitted: what the generators can write, from real files.
void fillFromWorkbook(OutputWorkbook& out, const QString& path)
{
    const std::unique_ptr<WorkbookFile> file = openWorkbookFile(path);
    const std::vector<QString> names = file->worksheetNames();
    std::vector<int> nextRow(size_t(out.sheetCount()), 1);
    for (size_t i = 0; i < names.size(); ++i) {
        const int target = int(i) % out.sheetCount();
        const RawSheet sheet = file->readSheet(int(i));
        int rows = 0;
        for (const RawCell& cell : sheet.cells) {
            if (cell.column >= 200 || cell.row >= 20000)
                continue; // a fixture's stray far cell says nothing more about the writer
            const int row = nextRow[size_t(target)] + int(cell.row);
            const int column = int(cell.column) + 1;
            if ((row + column) % 2 == 0)
                out.setCellTextFormat(target, row, column);
            out.setCellValue(target, row, column, cell.value);
            rows = std::max(rows, int(cell.row) + 1);
        }
        nextRow[size_t(target)] += rows + 1;
    }
    for (int s = 0; s < out.sheetCount(); ++s)
        out.autoFitColumns(s);
}

// The `both` job on the workbook's first two sheets, by 姓名, every field of the first ticked.
void fillFromBoth(OutputWorkbook& out, const QString& path)
{
    WorkbookConnection connection;
    connection.Connect(path);
    MergeInput input;
    input.connection = &connection;
    input.sheetList = connection.SheetNames();
    input.mergeSheets = {input.sheetList.value(0), input.sheetList.value(1)};
    for (const QString& sheet : input.sheetList) {
        SheetTable table(&connection);
        table.Open(sheet);
        QStringList fields;
        for (int f = 0; sheet == input.mergeSheets[0] && f < table.FieldCount(); ++f)
            fields << table.FieldName(f);
        input.tickedFields << fields;
    }
    input.key = KeyFields::Of({QStringLiteral("姓名")});
    OutputWorkbookLink link(out);
    ProgressObserver progress;
    GenerateComparisonTable(input, link, progress);
    GenerateMergedTable(input, link, progress);
}

// Values at the edges of what a cell holds.
void fillEdges(OutputWorkbook& out)
{
    const QList<CellValue> values{T(QStringLiteral("张三")),
                                  T(QStringLiteral("007")),
                                  T(QStringLiteral("1E5")),
                                  T(QString()),
                                  T(QStringLiteral(" lead")),
                                  T(QStringLiteral("trail\t")),
                                  T(QStringLiteral("a&b<c>d\"e'f")),
                                  T(QStringLiteral("line\nbreak\r\nend")),
                                  T(QString::fromUtf16(u"ctl\x01\x1F\x7F")),
                                  T(QString::fromUtf16(u"_x0041_ and _x12_")),
                                  T(QString::fromUtf16(u"\U0001F600 \uFFFF \uFFFE")),
                                  T(QStringLiteral("前") + QChar(0) + QStringLiteral("后")),
                                  T(QString(32767, QLatin1Char('w'))),
                                  N(0),
                                  N(-0.0),
                                  N(0.1 + 0.2),
                                  N(1e300),
                                  N(-5e-324),
                                  N(123456789012345678.0),
                                  N(std::nan("")),
                                  N(INFINITY),
                                  D(0.5),
                                  D(45123),
                                  D(45123.75),
                                  D(1),
                                  D(60),
                                  D(2958465.99999),
                                  D(-INFINITY),
                                  B(true),
                                  B(false),
                                  E(QStringLiteral("#N/A")),
                                  E(QStringLiteral("#DIV/0!")),
                                  X};
    for (int c = 0; c < values.size(); ++c) {
        for (int r = 1; r <= 2; ++r) {
            if (r == 2)
                out.setCellTextFormat(1, r, c + 1);
            out.setCellValue(1, r, c + 1, values[c]);
        }
        out.setCellValue(2, 5 + c, 3 + c % 5, values[c]);
    }
    // Number forms and fills, alone and together, as the comparison and --numbers write them.
    for (int c = 0; c < values.size(); ++c) {
        out.setCellNumberForm(0, 10, c + 1);
        out.setCellValue(0, 10, c + 1, values[c]);
        out.setCellNumberForm(0, 11, c + 1);
        out.setCellValue(0, 11, c + 1, values[c]);
        out.setCellFill(0, 11, c + 1, 0xFFC7CE);
        out.setCellFill(0, 12, c + 1, c % 2 ? 0x00FF00 : 0xFFC7CE);
        if (c % 3 == 0)
            out.setCellTextFormat(0, 12, c + 1);
        out.setCellValue(0, 12, c + 1, values[c]);
    }
    const QList<double> numbers{1470.75, 3, 0.5, -12.125, 1e-7, 1e20, 123456.789012345, 0.1 + 0.2};
    for (int c = 0; c < numbers.size(); ++c) {
        out.setCellNumberForm(0, 14, c + 1);
        out.setCellValue(0, 14, c + 1, N(numbers[c]));
    }
    out.setCellFill(0, 15, 1, 0x123456); // a fill alone does not make a cell
    out.setCellTextFormat(0, 3000, 60);
    out.autoFitColumns(1);
    out.autoFitColumns(2);
}

// The rows of a CSV text: fields split at commas, quoted fields (with "" for a quote, and line
// breaks inside) taken whole.
QList<QStringList> parseCsv(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\n') {
            row << field;
            field.clear();
            rows << row;
            row.clear();
        } else if (c != u'\r') {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty())
        rows << (row << field);
    return rows;
}

} // namespace

// Each case's workbook saved; every file read back by openpyxl in one run at the start.
class TestXlsxRoundTrip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readsBack_data();
    void readsBack();
    void libreOfficeShowsTheCells();

private:
    QTemporaryDir m_folder;
    QStringList m_cases;
    QMap<QString, QString> m_differences;
};

void TestXlsxRoundTrip::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QStringList fixtures{QString()}; // "" for the edge values
    for (const QString& folder : QStringList{"", "xlsx", "xlsx/converted", "xlsx/lenient"}) {
        const QDir dir(QStringLiteral(QINGHE_TEST_DATA "/") + folder);
        for (const QString& name :
             dir.entryList({"*.xls", "*.xlsx", "*.xlsm"}, QDir::Files, QDir::Name))
            if (!name.startsWith(QLatin1String("crash-")))
                fixtures << dir.filePath(name);
    }
    // A large workbook's `both` job, when its path is given (a slow run: openpyxl reads
    // millions of cells).
    const QString bench = qEnvironmentVariable("QINGHE_ROUND_TRIP_WORKBOOK");
    const int benchCase = bench.isEmpty() ? -1 : int(fixtures.size());
    if (!bench.isEmpty())
        fixtures << bench;
    std::vector<std::unique_ptr<OutputWorkbook>> workbooks;
    QStringList files;
    for (int i = 0; i < fixtures.size(); ++i) {
        workbooks.push_back(std::make_unique<OutputWorkbook>());
        OutputWorkbook& workbook = *workbooks.back();
        if (fixtures[i].isEmpty())
            fillEdges(workbook);
        else if (i == benchCase)
            fillFromBoth(workbook, fixtures[i]);
        else
            fillFromWorkbook(workbook, fixtures[i]);
        files << m_folder.filePath(QStringLiteral("case%1.xlsx").arg(i));
        SaveWorkbookAsXlsx(workbook, files.back());
        m_cases << (fixtures[i].isEmpty()
                        ? QStringLiteral("edge values")
                        : QDir(QStringLiteral(QINGHE_TEST_DATA)).relativeFilePath(fixtures[i]));
    }
    const QList<QJsonArray> dumps = dumpSheets(files);
    QCOMPARE(dumps.size(), files.size());
    for (int i = 0; i < m_cases.size(); ++i)
        m_differences[m_cases[i]] = roundTripDifference(*workbooks[size_t(i)], files[i], dumps[i]);
}

void TestXlsxRoundTrip::readsBack_data()
{
    QTest::addColumn<QString>("name");
    for (const QString& name : m_cases)
        QTest::addRow("%s", qPrintable(name)) << name;
}

void TestXlsxRoundTrip::readsBack()
{
    QFETCH(QString, name);
    QVERIFY(m_differences.contains(name));
    const QString difference = m_differences.value(name);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestXlsxRoundTrip::libreOfficeShowsTheCells()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    // The `both` job on the sample workbook, and texts that need escapes or preserved spaces.
    OutputWorkbook wb;
    fillFromBoth(wb, QStringLiteral(QINGHE_TEST_DATA "/sample.xls"));
    const QStringList texts{QStringLiteral("  两端空格  "), QStringLiteral("a&b<c>\"d\""),
                            QStringLiteral("_x0041_ stays"), QStringLiteral("行一\n行二"),
                            QStringLiteral("=1+1")};
    for (int c = 0; c < texts.size(); ++c) {
        wb.setCellTextFormat(2, 2, c + 2);
        wb.setCellValue(2, 2, c + 2, T(texts[c]));
    }
    wb.setCellValue(2, 3, 2, B(true));
    wb.setCellValue(2, 3, 3, N(-12.125));
    wb.setCellValue(2, 3, 4, D(45123.75));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lo.xlsx"));
    SaveWorkbookAsXlsx(wb, path);
    QProcess convert;
    convert.start(soffice,
                  {QStringLiteral("-env:UserInstallation=file://") + folder.filePath("profile"),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                   QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,"
                                  "true,true,false,false,-1"),
                   QStringLiteral("--outdir"), folder.path(), path});
    QVERIFY(convert.waitForFinished(180000));
    for (int s = 0; s < wb.sheetCount(); ++s) {
        QFile csv(folder.filePath(QStringLiteral("lo-%1.csv").arg(wb.sheetName(s))));
        QVERIFY2(csv.open(QIODevice::ReadOnly), qPrintable(convert.readAllStandardError()));
        const QList<QStringList> rows = parseCsv(QString::fromUtf8(csv.readAll()));
        QVERIFY(wb.lastRow(s) > 0 ? rows.size() == wb.lastRow(s) : rows.size() <= 1);
        for (int row = 1; row <= wb.lastRow(s); ++row)
            for (int column = 1; column <= wb.lastColumn(s); ++column) {
                const auto cell = wb.cell(s, row, column);
                const QString want = cell ? DisplayText(*cell) : QString();
                const QString got = rows[row - 1].value(column - 1);
                QVERIFY2(got == want,
                         qPrintable(QStringLiteral("%1!%2: \"%3\" shown as \"%4\"")
                                        .arg(wb.sheetName(s), cellName(row, column), want, got)));
            }
    }
}

QTEST_GUILESS_MAIN(TestXlsxRoundTrip)
#include "tst_xlsxroundtrip.moc"
