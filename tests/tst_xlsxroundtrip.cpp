// Saved workbooks read back as they were written, through our reader (every value and its kind)
// and through openpyxl, an independent reader (kind, number format, fill, and the value where
// openpyxl does not leave a _xHHHH_ escape as it stands), on every test fixture's cells and on
// values at the edges of what a cell holds.
#include "merge/ComparisonTable.h"
#include "merge/MergedTable.h"
#include "output/BlockDeflate.h"
#include "output/OutputWorkbookLink.h"
#include "output/ZipFile.h"
#include "roundtrip.h"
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
// With `titlesAndNumbers` the comparison has its side titles and numbers as numbers.
void fillFromBoth(OutputWorkbook& out, const QString& path, bool titlesAndNumbers = false)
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
    input.sideTitles = input.numbersAsNumbers = titlesAndNumbers;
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
                                  Dur(1.5208333333333333),
                                  Dur(10.632060185185185),
                                  Dur(65.0 / 1440, "[mm]:ss"),
                                  Dur(1.5208333333333333, "[h]:mm:ss"),
                                  Dur(5.0 / 24, "[hh]:mm"),
                                  Dur(-1.5208333333333333, "[h]:mm"),
                                  Dur(1.5 / 86400, "[s].00"),
                                  Dur(0.5, "[h]"),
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

// Rows of every kind of value the generators write, under a header row: texts that differ
// from row to row (so that the blocks do not compress to nothing), numbers, number forms,
// dates, truth values, errors, the text format and fills.
void fillRows(OutputWorkbook& out, int sheet, int rows)
{
    const QStringList header{"姓名", "工资", "入职日期", "在职", "备注",
                             "工号", "实发", "标记",     "错误", "摘要"};
    for (int c = 0; c < header.size(); ++c)
        out.setCellValue(sheet, 1, c + 1, T(header[c]));
    for (int r = 2; r <= rows + 1; ++r) {
        const quint32 mixed = quint32(r) * 2654435761u;
        out.setCellValue(sheet, r, 1, T(QStringLiteral("职工%1").arg(r)));
        out.setCellValue(sheet, r, 2, N(r * 1.25));
        out.setCellValue(sheet, r, 3, D(40000 + r % 5000 + (r % 3) * 0.25));
        out.setCellValue(sheet, r, 4, B(r % 2 == 0));
        out.setCellValue(sheet, r, 5, T(QStringLiteral("a&b<c> \"%1\" ").arg(mixed % 977)));
        out.setCellTextFormat(sheet, r, 6);
        out.setCellValue(sheet, r, 6, T(QStringLiteral("%1").arg(r, 6, 10, QLatin1Char('0'))));
        out.setCellNumberForm(sheet, r, 7);
        out.setCellValue(sheet, r, 7, N(1470.75 + r));
        if (r % 5 == 0)
            out.setCellFill(sheet, r, 8, 0xFFC7CE);
        out.setCellValue(sheet, r, 8,
                         T(r % 5 == 0 ? QStringLiteral("不同") : QStringLiteral("同")));
        if (r % 7 == 0)
            out.setCellValue(sheet, r, 9, E(QStringLiteral("#N/A")));
        out.setCellValue(sheet, r, 10, T(QString::number(mixed, 36) + QString::number(r, 7)));
    }
    out.autoFitColumns(sheet);
}

// The Zip64 form takes a sheet of 4 GiB of XML; with the limit lowered, the large first sheet
// of a small file gets it, and only that sheet.
void saveWithZip64Member(OutputWorkbook& wb, const QString& path, int rows = 400)
{
    fillRows(wb, 0, rows);
    fillRows(wb, 1, 3);
    struct LowZip64Limit
    {
        LowZip64Limit() { ZipFile::setZip64LimitForTests(64 * 1024); }
        ~LowZip64Limit() { ZipFile::setZip64LimitForTests(0); }
    } lowLimit;
    SaveWorkbookAsXlsx(wb, path);
}

// Each file as Python's zipfile sees it (tests/zip_members.py), in one run for all.
QList<QJsonObject> zipMembers(const QStringList& paths)
{
    QProcess python;
    python.start(QStringLiteral(QINGHE_PYTHON),
                 QStringList{QStringLiteral(QINGHE_TESTS "/zip_members.py")} + paths);
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        qWarning("%s", python.readAllStandardError().constData());
        return {};
    }
    QList<QJsonObject> files;
    for (const QByteArray& line : python.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            files << QJsonDocument::fromJson(line).object();
    return files;
}

// The members of a zip that zipfile opens and whose every CRC holds; empty otherwise.
QJsonObject checkedMembers(const QJsonObject& zip)
{
    if (zip.contains(u"error") || !zip[u"bad"].isNull()) {
        qWarning("zipfile: %s", QJsonDocument(zip).toJson(QJsonDocument::Compact).constData());
        return {};
    }
    return zip[u"members"].toObject();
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

// Each case's workbook saved and read back at the start, by one openpyxl run for all.
class TestXlsxRoundTrip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readsBack_data();
    void readsBack();
    void libreOfficeShowsTheCells();
    void libreOfficeKeepsSideTitlesAndNumbers();
    void zlibFallbackReadsBack();
    void zip64MembersReadBack_data();
    void zip64MembersReadBack();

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
    for (int i = 0; i < m_cases.size(); ++i)
        m_differences[m_cases[i]] = fileDifference(*workbooks[size_t(i)], files[i]);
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
    OutputWorkbook both;
    fillFromBoth(both, QStringLiteral(QINGHE_TEST_DATA "/sample.xls"));
    const QStringList texts{QStringLiteral("  两端空格  "), QStringLiteral("a&b<c>\"d\""),
                            QStringLiteral("_x0041_ stays"), QStringLiteral("行一\n行二"),
                            QStringLiteral("=1+1")};
    for (int c = 0; c < texts.size(); ++c) {
        both.setCellTextFormat(2, 2, c + 2);
        both.setCellValue(2, 2, c + 2, T(texts[c]));
    }
    both.setCellValue(2, 3, 2, B(true));
    both.setCellValue(2, 3, 3, N(-12.125));
    both.setCellValue(2, 3, 4, D(45123.75));
    QTemporaryDir folder;
    SaveWorkbookAsXlsx(both, folder.filePath(QStringLiteral("both.xlsx")));
    // And a sheet in the Zip64 form.
    OutputWorkbook zip64;
    saveWithZip64Member(zip64, folder.filePath(QStringLiteral("zip64.xlsx")));

    const QList<QPair<QString, const OutputWorkbook*>> files{{QStringLiteral("both"), &both},
                                                             {QStringLiteral("zip64"), &zip64}};
    QStringList arguments{
        QStringLiteral("-env:UserInstallation=file://") + folder.filePath("profile"),
        QStringLiteral("--headless"),
        QStringLiteral("--convert-to"),
        QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,"
                       "false,-1"),
        QStringLiteral("--outdir"),
        folder.path()};
    for (const auto& [name, workbook] : files)
        arguments << folder.filePath(name + QStringLiteral(".xlsx"));
    QProcess convert;
    convert.start(soffice, arguments);
    QVERIFY(convert.waitForFinished(180000));
    for (const auto& [name, workbook] : files) {
        const OutputWorkbook& wb = *workbook;
        for (int s = 0; s < wb.sheetCount(); ++s) {
            QFile csv(folder.filePath(QStringLiteral("%1-%2.csv").arg(name, wb.sheetName(s))));
            QVERIFY2(csv.open(QIODevice::ReadOnly), qPrintable(convert.readAllStandardError()));
            const QList<QStringList> rows = parseCsv(QString::fromUtf8(csv.readAll()));
            QVERIFY(wb.lastRow(s) > 0 ? rows.size() == wb.lastRow(s) : rows.size() <= 1);
            for (int row = 1; row <= wb.lastRow(s); ++row)
                for (int column = 1; column <= wb.lastColumn(s); ++column) {
                    const auto cell = wb.cell(s, row, column);
                    const QString want = cell ? DisplayText(*cell) : QString();
                    const QString got = rows[row - 1].value(column - 1);
                    QVERIFY2(got == want,
                             qPrintable(QStringLiteral("%1 %2!%3: \"%4\" shown as \"%5\"")
                                            .arg(name, wb.sheetName(s), cellName(row, column), want,
                                                 got)));
                }
        }
    }
}

void TestXlsxRoundTrip::libreOfficeKeepsSideTitlesAndNumbers()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    OutputWorkbook workbook;
    fillFromBoth(workbook, QStringLiteral(QINGHE_TEST_DATA "/sample.xls"), true);
    const int sheet = workbook.sheetIndex(QStringLiteral("Sheet1"));
    QCOMPARE(workbook.mergedRanges(sheet).size(), size_t(2));
    QTemporaryDir folder;
    const QString saved = folder.filePath(QStringLiteral("titles.xlsx"));
    SaveWorkbookAsXlsx(workbook, saved);
    // Ours and openpyxl's: the values, the merged ranges and the bold titles.
    const QString difference = fileDifference(workbook, saved);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // LibreOffice opens it and saves it again as .xlsx: what it kept is what it read.
    QDir(folder.path()).mkdir(QStringLiteral("again"));
    QProcess convert;
    convert.start(soffice,
                  {QStringLiteral("-env:UserInstallation=file://") +
                       folder.filePath(QStringLiteral("profile")),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                   QStringLiteral("xlsx:Calc MS Excel 2007 XML"), QStringLiteral("--outdir"),
                   folder.filePath(QStringLiteral("again")), saved});
    QVERIFY(convert.waitForFinished(180000));
    const QString again = folder.filePath(QStringLiteral("again/titles.xlsx"));
    QVERIFY2(QFile::exists(again), qPrintable(convert.readAllStandardError()));
    const std::unique_ptr<WorkbookFile> file = openWorkbookFile(again);
    const RawSheet read = file->readSheet(sheet);
    QStringList wantMerged, gotMerged;
    for (const OutputMergedRange& range : workbook.mergedRanges(sheet))
        wantMerged << cellName(range.firstRow, range.firstColumn) + ":" +
                          cellName(range.lastRow, range.lastColumn);
    for (const MergedRange& range : read.merges)
        gotMerged << cellName(int(range.firstRow) + 1, int(range.firstColumn) + 1) + ":" +
                         cellName(int(range.lastRow) + 1, int(range.lastColumn) + 1);
    std::sort(gotMerged.begin(), gotMerged.end());
    QCOMPARE(gotMerged, wantMerged);
    std::map<std::pair<int, int>, CellValue> cells;
    for (const RawCell& cell : read.cells)
        cells[{int(cell.row) + 1, int(cell.column) + 1}] = cell.value;
    int numbers = 0;
    for (int row = 1; row <= workbook.lastRow(sheet); ++row)
        for (int column = 1; column <= workbook.lastColumn(sheet); ++column) {
            const auto cell = workbook.cell(sheet, row, column);
            if (!cell || cell->value.isAbsent())
                continue;
            const QString at = cellName(row, column);
            const CellValue got = cells[{row, column}];
            if (cell->numberForm) {
                ++numbers;
                QVERIFY2(got.kind == ValueKind::Number && got.number == cell->value.number,
                         qPrintable(at));
            } else if (cell->value.kind == ValueKind::Text && !cell->value.text.isEmpty()) {
                QVERIFY2(got.kind == ValueKind::Text && got.text == cell->value.text,
                         qPrintable(at));
            }
        }
    QVERIFY(numbers > 0);
}

void TestXlsxRoundTrip::zlibFallbackReadsBack()
{
    // Enough cells for several blocks, made on worker threads, each deflated on its own and
    // joined by sync flushes: the fallback's pieces must join into one stream as ISA-L's do.
    OutputWorkbook wb;
    fillRows(wb, 0, 12000);
    fillRows(wb, 1, 40);
    QTemporaryDir folder;
    const QString fastest = folder.filePath(QStringLiteral("fastest.xlsx"));
    const QString zlib = folder.filePath(QStringLiteral("zlib.xlsx"));
    SaveWorkbookAsXlsx(wb, fastest);
    {
        struct ZlibOnly
        {
            ZlibOnly() { BlockDeflater::setFastestIsZlib(true); }
            ~ZlibOnly() { BlockDeflater::setFastestIsZlib(false); }
        } zlibOnly;
        SaveWorkbookAsXlsx(wb, zlib);
    }
    const QList<QJsonObject> zips = zipMembers({fastest, zlib});
    QCOMPARE(zips.size(), 2);
    const QJsonObject ours = checkedMembers(zips[0]), fallback = checkedMembers(zips[1]);
    QVERIFY(ours.contains(u"xl/worksheets/sheet1.xml"));
    QCOMPARE(fallback.keys(), ours.keys());
    // The same parts, byte for byte, whichever deflater packed them; only the document's
    // properties carry the time of the save.
    for (const QString& name : ours.keys())
        if (name != QLatin1String("docProps/core.xml"))
            QVERIFY2(fallback[name][u"digest"] == ours[name][u"digest"], qPrintable(name));
#ifdef QINGHE_HAVE_ISAL
    // And the fallback did pack them: its stream is not ISA-L's.
    QVERIFY(fallback[u"xl/worksheets/sheet1.xml"][u"compressed"] !=
            ours[u"xl/worksheets/sheet1.xml"][u"compressed"]);
#endif
    const QString difference = roundTripDifference(wb, zlib, nullptr);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestXlsxRoundTrip::zip64MembersReadBack_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<qint64>("leastCompressed");
    // The local header's sizes are filled in after the member: in the writer's buffer while
    // the member is short, in the file once more than the buffer (1 MiB) came after it.
    QTest::addRow("member within the write buffer") << 400 << qint64(0);
    QTest::addRow("member past the write buffer") << 15000 << (qint64(1) << 20);
}

void TestXlsxRoundTrip::zip64MembersReadBack()
{
    QFETCH(int, rows);
    QFETCH(qint64, leastCompressed);
    OutputWorkbook wb;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("zip64.xlsx"));
    saveWithZip64Member(wb, path, rows);
    const QList<QJsonObject> zips = zipMembers({path});
    QCOMPARE(zips.size(), 1);
    const QJsonObject members = checkedMembers(zips[0]);
    QVERIFY(members.contains(u"xl/worksheets/sheet2.xml"));
    QVERIFY(members[u"xl/worksheets/sheet1.xml"].toObject()[u"compressed"].toInteger() >=
            leastCompressed);
    for (const QString& name : members.keys()) {
        const QJsonObject member = members[name].toObject();
        QVERIFY2(member[u"zip64"].toBool() == (name == QLatin1String("xl/worksheets/sheet1.xml")),
                 qPrintable(name));
        // What a reader going by the local headers takes, as the central directory says.
        QVERIFY2(member[u"local"] == QJsonArray({member[u"size"], member[u"compressed"]}),
                 qPrintable(name));
    }
    const QString difference = fileDifference(wb, path);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // Back at the zip format's own limit: a member the 32-bit fields can hold keeps them.
    QVERIFY(!ZipFile::needsZip64(0xFFFFFFFEull));
    QVERIFY(ZipFile::needsZip64(0xFFFFFFFFull));
}

QTEST_GUILESS_MAIN(TestXlsxRoundTrip)
#include "tst_xlsxroundtrip.moc"
