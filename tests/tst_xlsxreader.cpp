#include "output/OutputWorkbook.h"
#include "output/XlsxWriter.h"
#include "source/CellBudget.h"
#include "source/EngineError.h"
#include "source/HeaderRow.h"
#include "source/RawSheet.h"
#include "source/SheetTable.h"
#include "source/TextForm.h"
#include "source/WorkbookConnection.h"
#include "testsupport.h"
#include "xlsbuilder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

// Lets CellValue travel through QVariant, which addColumn<CellValue> and QFETCH need for the
// expected column.
Q_DECLARE_METATYPE(CellValue)

namespace {

QString fixture(const QString& name)
{
    // The macro has to expand to a string literal, because it is joined to "/xlsx/" at compile
    // time.
    return QStringLiteral(QINGHE_TEST_DATA "/xlsx/") + name;
}

using Grid = std::map<std::pair<quint32, quint32>, CellValue>;

// The map sorts by row and then by column, whatever order the reader delivers, and
// onlyCellsWithValues relies on that order. If a sheet held two cells at one position, the later
// one would win and the size would count them once.
Grid gridOf(const RawSheet& sheet)
{
    Grid grid;
    for (const RawCell& cell : sheet.cells)
        grid[{cell.row, cell.column}] = cell.value;
    return grid;
}

QString describe(const CellValue& v)
{
    static const char* const kinds[] = {"absent",  "text",  "number",  "date",
                                        "boolean", "error", "duration"};
    return QStringLiteral("%1(%2)").arg(QLatin1String(kinds[int(v.kind)]),
                                        v.kind == ValueKind::Text || v.kind == ValueKind::Error
                                            ? v.text
                                            : QString::number(v.number, 'g', 17));
}

// "B12" → (11, 1)
std::pair<quint32, quint32> at(const char* ref)
{
    // Column letters count in base 26 without a zero digit: B is 2, Z is 26, and AA is 1 * 26 + 1
    // = 27, which becomes index 26. The reference must be upper-case letters followed by a row
    // number from 1 up, as nothing here checks it.
    quint32 column = 0, row = 0;
    const char* p = ref;
    for (; *p >= 'A' && *p <= 'Z'; ++p)
        column = column * 26 + quint32(*p - 'A' + 1);
    for (; *p; ++p)
        row = row * 10 + quint32(*p - '0');
    return {row - 1, column - 1};
}

// The cells of edges.xlsx built as .xls: the two readers must agree on every one of them.
QByteArray edgesAsXls(bool date1904)
{
    using namespace xls;
    const QByteArray globals =
        (date1904 ? rec(0x0022, u16(1)) : QByteArray()) + format8(164, "[h]:mm") +
        format8(165, "[h]:mm:ss") + format8(166, "[mm]:ss") + xf(0) + xf(14) + xf(164) + xf(165) +
        xf(46) + xf(166) +
        sst({QString(QChar(0xFEFF)) + "A", QString(2, QChar(0xFEFF)) + "B", QChar(0xFEFF),
             QString(QChar(0xFEFF)) + "C", QString("x") + QChar(0xFEFF)});
    QByteArray body;
    for (quint16 c = 0; c < 5; ++c)
        body += labelSst(0, c, c);
    const std::pair<quint16, double> dates[] = {
        {0, -18262}, {1, -1.5}, {2, 2958466}, {3, 2958465}, {5, 2957003}};
    for (const auto& [c, serial] : dates)
        body += number(1, c, serial, 1);
    const std::pair<double, quint16> times[] = {
        {1.5208333333333333, 2}, {10.632060185185185, 3}, {7, 2}, {0.5, 4}, {-0.5, 2},
        {0.04513888888888889, 5}};
    for (quint16 c = 0; c < 6; ++c)
        body += number(2, c, times[c].first, times[c].second);
    return compoundFile(workbook(globals, {sheet8("边界", body)}));
}

RawSheet readFirst(const QString& path)
{
    // The workbook is a temporary that dies at the end of this statement; the sheet is returned by
    // value and outlives it.
    return openWorkbookFile(path)->readSheet(0);
}

} // namespace

class TestXlsxReader : public QObject
{
    Q_OBJECT

private slots:
    void cellValues_data();
    void cellValues();
    void onlyCellsWithValues();
    void worksheetsInWorkbookOrder_data();
    void worksheetsInWorkbookOrder();
    void prefixedStoredPackage();
    void macroEnabledWithoutPartLinks();
    void refusesBrokenOrHostileFiles_data();
    void refusesBrokenOrHostileFiles();
    void refusesEncryptedPackage();
    void cellBudget_data();
    void cellBudget();
    void memoryBudget_data();
    void memoryBudget();
    void tableThroughConnection();
    void outlineGivesTheSameFields_data();
    void outlineGivesTheSameFields();
    void outlineChecksStructure_data();
    void outlineChecksStructure();
    void commandLineReadsFields();
    void sameTablesAsXls_data();
    void sameTablesAsXls();
    void sameEdgeValuesAsXls_data();
    void sameEdgeValuesAsXls();
};

void TestXlsxReader::cellValues_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("ref");
    QTest::addColumn<CellValue>("expected");

    struct Row
    {
        const char* name;
        const char* ref;
        CellValue in1900;
        CellValue in1904;
    };
    const Row rows[] = {
        {"shared string", "A1", T("姓名"), T("姓名")},
        {"inline string", "C1", T("备注"), T("备注")},
        {"rich runs joined", "A2", T("张三 "), T("张三 ")},
        {"inline rich runs, phonetic run dropped", "C2", T("富文本"), T("富文本")},
        {"phonetic run dropped from shared string", "A3", T("東京"), T("東京")},
        {"number", "B2", N(5000.5), N(5000.5)},
        {"cached formula number", "B3", N(10001), N(10001)},
        {"cached formula string", "C3", T("東京!"), T("東京!")},
        {"boolean true", "A4", B(true), B(true)},
        {"boolean false", "B4", B(false), B(false)},
        {"error constant", "C4", E("#N/A"), E("#N/A")},
        {"cached formula error", "D4", E("#DIV/0!"), E("#DIV/0!")},
        {"built-in date format", "A5", D(45292), D(45292 + 1462)},
        {"custom date-time format", "B5", D(45292.75), D(45292.75 + 1462)},
        {"[Red] number is no date", "C5", N(-1.25), N(-1.25)},
        {"quoted letters are no date", "D5", N(3), N(3)},
        {"elapsed hours do not move with the date system", "A6", Dur(1.5), Dur(1.5)},
        {"CJK built-in date format", "B6", D(36526), D(36526 + 1462)},
        {"ISO date-time cell", "C6", D(45351.5), D(45351.5)},
        {"ISO date before March 1900", "D6", D(1), D(1)},
        {"escaped carriage return", "C7", T("line1\r\nline2"), T("line1\r\nline2")},
        {"empty shared string", "A8", T(""), T("")},
        {"row and cells without r", "B8", N(1e20), N(1e20)},
        {"entities decoded", "C8", T("<a&b>"), T("<a&b>")},
        {"text format keeps the number", "D8", N(0.000001), N(0.000001)},
        {"row without r follows the last row", "C9", N(9), N(9)},
        {"cell without r follows the last cell", "D9", N(10), N(10)},
        {"cached empty formula string", "A12", T(""), T("")},
        {"number with blanks around", "B12", N(42), N(42)},
        {"time of day stays in the 1904 system", "A13", D(0.5), D(0.5)},
        {"elapsed time past a day stays in the 1904 system", "B13", Dur(30.25), Dur(30.25)},
    };
    for (const Row& r : rows) {
        QTest::addRow("1900 %s", r.name) << "types.xlsx" << r.ref << r.in1900;
        QTest::addRow("1904 %s", r.name) << "types-1904.xlsx" << r.ref << r.in1904;
    }
}

void TestXlsxReader::cellValues()
{
    QFETCH(QString, file);
    QFETCH(QString, ref);
    QFETCH(CellValue, expected);
    const Grid grid = gridOf(readFirst(fixture(file)));
    // The Latin-1 buffer lives until the end of this statement, long enough because the result of
    // at() holds no pointer into it.
    const auto found = grid.find(at(ref.toLatin1().constData()));
    // Has to come before found is dereferenced: a missing cell ends the test here.
    QVERIFY2(found != grid.end(), qPrintable(ref + QStringLiteral(" missing")));
    QCOMPARE(describe(found->second), describe(expected));
}

void TestXlsxReader::onlyCellsWithValues()
{
    // A7 has only a style, B7 a formula never calculated, D7 an empty <v>: no cells at all.
    const Grid grid = gridOf(readFirst(fixture("types.xlsx")));
    // Comparing the full list catches surplus cells as well as missing ones, which cellValues
    // cannot do since it looks up one reference at a time. Empty text still counts as a value, so
    // A8 and A12 are in the list.
    QStringList refs;
    // A single letter is enough for columns A to Z; a fixture with wider sheets would need the
    // reverse of at(). Position (11, 1) gives B12.
    for (const auto& [position, value] : grid)
        refs << QStringLiteral("%1%2").arg(QChar('A' + position.second)).arg(position.first + 1);
    QCOMPARE(refs.join(' '), QStringLiteral("A1 B1 C1 A2 B2 C2 A3 B3 C3 A4 B4 C4 D4 A5 B5 C5 D5 "
                                            "A6 B6 C6 D6 C7 A8 B8 C8 D8 C9 D9 A12 B12 A13 B13"));
}

void TestXlsxReader::worksheetsInWorkbookOrder_data()
{
    // The names are expected in the order of the workbook, not sorted.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("names");
    // The chart sheet between them is not a table; hidden and very hidden sheets are.
    QTest::addRow("chart left out, hidden kept")
        << "types.xlsx" << QStringList{"数据", "隐藏", "深藏"};
    QTest::addRow("relocated workbook part") << "prefixed.xlsx" << QStringList{"Sheet A"};
    QTest::addRow("main part named by the package relationships only")
        << "lenient/no-main-override.xlsx" << QStringList{"Sheet A"};
}

void TestXlsxReader::worksheetsInWorkbookOrder()
{
    QFETCH(QString, file);
    QFETCH(QStringList, names);
    const auto workbook = openWorkbookFile(fixture(file));
    // Kept in a variable because begin() and end() below must come from the same container.
    const auto listed = workbook->worksheetNames();
    QCOMPARE(QStringList(listed.begin(), listed.end()), names);
}

void TestXlsxReader::prefixedStoredPackage()
{
    // Prefixed element names, stored (uncompressed) parts, a "../" relationship target and
    // neither shared strings nor styles.
    const Grid grid = gridOf(readFirst(fixture("prefixed.xlsx")));
    // The size shows that no further cells appear; the two lookups after it throw if their
    // position is absent.
    QCOMPARE(grid.size(), size_t(4));
    QCOMPARE(describe(grid.at(at("A2"))), describe(T("x")));
    QCOMPARE(describe(grid.at(at("B2"))), describe(N(7)));
}

void TestXlsxReader::macroEnabledWithoutPartLinks()
{
    // The .xlsm main content type, and shared strings and styles found beside the workbook
    // part although its relationships do not name them: the same cells as types.xlsx.
    const auto render = [](const Grid& grid) {
        // One string per cell, in map order, lets QCOMPARE point at the first entry that differs.
        // Positions stay zero-based here, so B12 starts with "11,1=".
        QStringList out;
        for (const auto& [position, value] : grid)
            out << QStringLiteral("%1,%2=%3")
                       .arg(position.first)
                       .arg(position.second)
                       .arg(describe(value));
        return out;
    };
    QCOMPARE(render(gridOf(readFirst(fixture("macro-enabled.xlsm")))),
             render(gridOf(readFirst(fixture("types.xlsx")))));
}

void TestXlsxReader::refusesBrokenOrHostileFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::addRow("entity expansion in a DTD") << "hostile/dtd-entities.xlsx"
                                               << "DTD";
    QTest::addRow("external entity") << "hostile/external-entity.xlsx"
                                     << "DTD";
    QTest::addRow("truncated zip") << "hostile/truncated.xlsx"
                                   << "已损坏或不完整";
    QTest::addRow("bad XML") << "hostile/bad-xml.xlsx"
                             << "开始标记与结束标记不匹配";
    QTest::addRow("encrypted entries") << "hostile/encrypted-entries.xlsx"
                                       << "已加密";
    QTest::addRow("checksum mismatch") << "hostile/crc-mismatch.xlsx"
                                       << "已损坏，无法解压";
    QTest::addRow("row beyond 1048576") << "hostile/row-out-of-range.xlsx"
                                        << "超出 Excel 的范围";
    QTest::addRow("column beyond XFD") << "hostile/column-out-of-range.xlsx"
                                       << "超出 Excel 的范围";
    QTest::addRow("shared string index") << "hostile/shared-index.xlsx"
                                         << "不存在的共享字符串";
    QTest::addRow("not a number") << "hostile/bad-number.xlsx"
                                  << "数值“12abc”无效";
    QTest::addRow("sheet part missing") << "hostile/missing-sheet-part.xlsx"
                                        << "数据缺失";
    QTest::addRow("Word document") << "hostile/word-document.docx"
                                   << "Word 文档";
    QTest::addRow("zip of something else") << "hostile/plain.zip"
                                           << "不是 Excel 工作簿";
}

void TestXlsxReader::refusesBrokenOrHostileFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    const QString path = fixture(file);
    // Tells a missing fixture apart from a refused one, since opening a file that is not there
    // could also end in an error.
    QVERIFY(QFile::exists(path));
    try {
        const auto workbook = openWorkbookFile(path);
        // Some faults may show only when a sheet is read, so each worksheet is read as well; the
        // test accepts the error from either step.
        for (int i = 0; i < int(workbook->worksheetNames().size()); ++i)
            workbook->readSheet(i);
        // Reached when nothing was thrown. QFAIL records the failure and returns, so it does not
        // land in the catch block.
        QFAIL("no error");
    } catch (const EngineError& e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
}

void TestXlsxReader::cellBudget_data()
{
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<int>("sheetReads"); // the same sheet read this many times
    QTest::addColumn<bool>("refused");
    // 200,000 cells in a 20 KiB file. Its seven short shared strings take their share of the
    // budget too, the room of a few cells.
    QTest::addRow("within the budget") << qint64(200010) << 1 << false;
    QTest::addRow("one cell beyond") << qint64(199999) << 1 << true;
    QTest::addRow("a sheet read again counts once") << qint64(200010) << 3 << false;
    QTest::addRow("budget from the memory") << qint64(0) << 1 << false;
}

void TestXlsxReader::cellBudget()
{
    QFETCH(qint64, budget);
    QFETCH(int, sheetReads);
    QFETCH(bool, refused);
    // Set before the workbook is opened, so that opening and reading both run under this budget.
    SetWorkbookCellBudget(budget);
    // Runs on every way out, including the early return of a failed check; otherwise a small
    // budget would carry over into later tests. The guard needs a name, as an unnamed one would
    // reset the budget at once.
    const auto restore = qScopeGuard([] { SetWorkbookCellBudget(0); });
    const QString path = fixture("hostile/cell-bomb.xlsx");
    const auto workbook = openWorkbookFile(path);
    try {
        for (int i = 0; i < sheetReads; ++i)
            QCOMPARE(workbook->readSheet(0).cells.size(), size_t(200000));
        // A row that expects refusal fails here if all reads went through.
        QVERIFY(!refused);
    } catch (const EngineError& e) {
        QVERIFY2(refused, qPrintable(e.message()));
        // Besides its kind, the error has to name the file and the sheet, 数据.
        QCOMPARE(e.kind(), ErrorKind::TooLarge);
        QVERIFY2(e.message().contains(path) && e.message().contains("单元格太多") &&
                     e.message().contains("数据"),
                 qPrintable(e.message()));
    }
}

namespace {

// A workbook by its sheet's cells: `rows` rows of one text in column A, saved by our writer;
// `sheetXml`, when given, then takes the place of the sheet's XML and `sharedStrings` is
// added as its shared strings (zip members rewritten by Python's zipfile).
QString makeWorkbook(const QString& path, int rows, const QString& text,
                     const QByteArray& sheetXml = {}, const QByteArray& sharedStrings = {})
{
    OutputWorkbook workbook;
    for (int r = 1; r <= rows; ++r)
        workbook.setCellValue(0, r, 1, T(text));
    SaveWorkbookAsXlsx(workbook, path);
    if (sheetXml.isEmpty())
        return path;
    QProcess python;
    python.start(QStringLiteral(QINGHE_PYTHON),
                 {"-c",
                  "import sys, zipfile\n"
                  "src = zipfile.ZipFile(sys.argv[1])\n"
                  "parts = {n: src.read(n) for n in src.namelist()}\n"
                  "parts['xl/worksheets/sheet1.xml'] = sys.stdin.buffer.read()\n"
                  "if sys.argv[2]:\n"
                  "    parts['xl/sharedStrings.xml'] = open(sys.argv[2], 'rb').read()\n"
                  "    rels = parts['xl/_rels/workbook.xml.rels'].decode()\n"
                  "    parts['xl/_rels/workbook.xml.rels'] = rels.replace('</Relationships>',"
                  " '<Relationship Id=\"rS\" Type=\"http://schemas.openxmlformats.org/"
                  "officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                  "</Relationships>').encode()\n"
                  "out = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                  "for n, b in parts.items():\n"
                  "    out.writestr(n, b)\n",
                  path, sharedStrings.isEmpty() ? QString() : path + ".sst"});
    if (!sharedStrings.isEmpty()) {
        QFile sst(path + ".sst");
        if (!sst.open(QIODevice::WriteOnly) || sst.write(sharedStrings) != sharedStrings.size())
            qFatal("cannot write %s", qPrintable(sst.fileName()));
    }
    python.waitForStarted();
    python.write(sheetXml);
    python.closeWriteChannel();
    if (!python.waitForFinished(120000) || python.exitCode() != 0)
        qFatal("%s", python.readAllStandardError().constData());
    return path;
}

// A worksheet part: `after` follows the sheet data, `namespaces` are declared beside the
// default one.
QByteArray sheetOf(const QByteArray& sheetData, const QByteArray& after = {},
                   const QByteArray& namespaces = {})
{
    return "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
           "spreadsheetml/2006/main\"" +
           namespaces + "><sheetData>" + sheetData + "</sheetData>" + after + "</worksheet>";
}

} // namespace

void TestXlsxReader::memoryBudget_data()
{
    QTest::addColumn<QString>("kind");    // how the workbook is made
    QTest::addColumn<qint64>("budget");   // cells, 0: from the memory
    QTest::addColumn<QString>("refusal"); // empty: read whole
    // Our own output, a text of the longest a cell holds in every row: its sheet shrinks
    // about 1,500 times, as much as any zip bomb, and must read back.
    QTest::addRow("our output of long texts") << "long texts" << qint64(0) << "";
    // What the texts need is what counts: the same output within too little memory.
    QTest::addRow("long texts beyond the memory") << "long texts" << qint64(1000000) << "文字太多";
    QTest::addRow("cells within the memory, a text too long to hold")
        << "one huge text" << qint64(100000) << "连续的内容长达";
    QTest::addRow("shared strings beyond the memory")
        << "huge shared strings" << qint64(1000000) << "共享文字太多";
    // Blanks and unread parts cost time to inflate, not memory.
    QTest::addRow("300 MB of blanks") << "fixture:hostile/zip-bomb.xlsx" << qint64(0) << "";
    QTest::addRow("over 2 GiB declared in all")
        << "fixture:hostile/declared-too-large.xlsx" << qint64(0) << "";
}

void TestXlsxReader::memoryBudget()
{
    QFETCH(QString, kind);
    QFETCH(qint64, budget);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    const QString longest(32767, QLatin1Char('x'));
    constexpr int Rows = 600;
    if (kind == "long texts") {
        makeWorkbook(path, Rows, longest);
    } else if (kind == "one huge text") {
        makeWorkbook(path, 1, "x",
                     sheetOf("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>" + QByteArray(4 << 20, 'x') +
                             "</v></c></row>"));
    } else if (kind == "huge shared strings") {
        QByteArray sst = "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/"
                         "spreadsheetml/2006/main\">";
        for (int i = 0; i < 200; ++i)
            sst += "<si><t>" + QByteArray(100000, char('a' + i % 26)) + "</t></si>";
        makeWorkbook(path, 1, "x", sheetOf("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"),
                     sst + "</sst>");
    }
    const QString file = kind.startsWith("fixture:") ? fixture(kind.mid(8)) : path;
    SetWorkbookCellBudget(budget);
    const auto restore = qScopeGuard([] { SetWorkbookCellBudget(0); });
    try {
        const auto workbook = openWorkbookFile(file);
        const RawSheet sheet = workbook->readSheet(0);
        QVERIFY2(refusal.isEmpty(), "read whole");
        if (kind == "long texts") {
            QCOMPARE(sheet.cells.size(), size_t(Rows));
            for (const RawCell& cell : sheet.cells)
                QVERIFY(cell.value.text == longest);
        }
    } catch (const EngineError& e) {
        QVERIFY2(!refusal.isEmpty(), qPrintable(e.message()));
        QCOMPARE(e.kind(), ErrorKind::TooLarge);
        QVERIFY2(e.message().contains(file) && e.message().contains(refusal),
                 qPrintable(e.message()));
    }
}

void TestXlsxReader::refusesEncryptedPackage()
{
    // What a password gives an .xlsx: a compound file with the zip encrypted in one stream.
    xls::Container container;
    container.streamName = QStringLiteral("EncryptedPackage");
    // Declared before the file object, so the file is destroyed before the directory is removed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("加密.xlsx"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(xls::compoundFile(QByteArray(5000, '\x5A'), container));
    // Closing writes out what QFile still buffers; without it the reader could see an incomplete
    // file.
    file.close();
    try {
        // No sheet is read here, so the refusal has to come from opening alone.
        openWorkbookFile(path);
        QFAIL("no error");
    } catch (const EngineError& e) {
        QVERIFY2(e.message().contains(path) && e.message().contains("加密的 .xlsx"),
                 qPrintable(e.message()));
    }
}

void TestXlsxReader::tableThroughConnection()
{
    WorkbookConnection connection;
    connection.Connect(fixture("types.xlsx"));
    QCOMPARE(connection.SheetNames(), (QStringList{"数据$", "深藏$", "隐藏$"}));
    SheetTable table(&connection);
    table.Open(QStringLiteral("数据$"));
    QCOMPARE(table.FieldCount(), 4);
    QCOMPARE(table.FieldName(0), QStringLiteral("姓名"));
    QCOMPARE(table.FieldName(3), QStringLiteral("F4"));
    QCOMPARE(table.RecordCount(), 12); // rows 2 to 13
    QVERIFY(table.LocateKey(QStringLiteral("姓名"), QStringLiteral("東")));
    QCOMPARE(table.TextOf(table.CurrentRecord(), table.RequireField(QStringLiteral("备注"))),
             QStringLiteral("東京!"));
}

namespace {

// Rows `from` to `to` of a table: an inline text, a number and a date-formatted number in
// columns `first` onwards, as most sheets hold them.
QByteArray dataRows(int from, int to, char first = 'A')
{
    QByteArray rows;
    for (int r = from; r <= to; ++r) {
        const QByteArray n = QByteArray::number(r);
        rows += "<row r=\"" + n + "\"><c r=\"" + first + n + "\" t=\"inlineStr\"><is><t>员工" + n +
                "</t></is></c><c r=\"" + char(first + 1) + n + "\"><v>" + n + ".5</v></c><c r=\"" +
                char(first + 2) + n + "\" s=\"1\"><v>4500" + n + "</v></c></row>";
    }
    return rows;
}

QByteArray headerRow(int r, char first = 'A')
{
    const QByteArray n = QByteArray::number(r);
    return "<row r=\"" + n + "\"><c r=\"" + first + n +
           "\" t=\"inlineStr\"><is><t>姓名</t></is></c>" + "<c r=\"" + char(first + 1) + n +
           "\" t=\"inlineStr\"><is><t>工资</t></is></c><c r=\"" + char(first + 2) + n +
           "\" t=\"inlineStr\"><is><t>日期</t></is></c></row>";
}

} // namespace

// A table opened for its fields alone reads the rows under its header without their values;
// it must name the same fields and header rows as the whole sheet, whatever stands below.
void TestXlsxReader::outlineGivesTheSameFields_data()
{
    QTest::addColumn<QByteArray>("worksheet");
    QTest::addColumn<int>("headerRow"); // given, or 0 to propose one
    QTest::addColumn<QStringList>("fields");

    const QStringList three{"姓名", "工资", "日期"};
    QTest::addRow("plain table") << sheetOf(headerRow(1) + dataRows(2, 300)) << 0 << three;
    QTest::addRow("a wider row far below")
        << sheetOf(headerRow(1) + dataRows(2, 150) +
                   "<row r=\"151\"><c r=\"F151\"><v>1</v></c></row>" + dataRows(152, 300))
        << 0 << QStringList{"姓名", "工资", "日期", "F4", "F5", "F6"};
    QTest::addRow("a cell further left far below")
        << sheetOf(headerRow(1, 'C') + dataRows(2, 150, 'C') +
                   "<row r=\"151\"><c r=\"A151\" t=\"b\"><v>1</v></c></row>" +
                   dataRows(152, 300, 'C'))
        << 0 << QStringList{"F1", "F2", "姓名", "工资", "日期"};
    QTest::addRow("cells without a value far below widen nothing")
        << sheetOf(headerRow(1) + dataRows(2, 150) +
                   "<row r=\"151\"><c r=\"D151\" s=\"1\"/><c r=\"E151\"><v> \n</v></c>"
                   "<c r=\"F151\" t=\"d\"><v></v></c><c r=\"G151\"><f>1+1</f></c>"
                   "<c r=\"H151\" t=\"s\"/><c r=\"I151\"><v>&#32;</v></c>"
                   "<c r=\"J151\"><v><![CDATA[ ]]></v></c></row>" +
                   dataRows(152, 300))
        << 0 << three;
    QTest::addRow("an empty formula text far below widens")
        << sheetOf(headerRow(1) + dataRows(2, 150) +
                   "<row r=\"151\"><c r=\"D151\" t=\"str\"><v></v></c></row>" + dataRows(152, 300))
        << 0 << QStringList{"姓名", "工资", "日期", "F4"};
    QTest::addRow("values in CDATA and references far below widen")
        << sheetOf(headerRow(1) + dataRows(2, 150) +
                   "<row r=\"151\"><c r=\"D151\"><v><![CDATA[5]]></v></c>"
                   "<c r=\"E151\"><v>&#53;</v></c><!-- a note --></row>" +
                   dataRows(152, 300))
        << 0 << QStringList{"姓名", "工资", "日期", "F4", "F5"};
    QTest::addRow("a reference and blanks that need decoding far below")
        << sheetOf(headerRow(1) + dataRows(2, 150) +
                   "<row r=\"151\"><c r=\"&#69;151\"><v>1</v></c>"
                   "<c r=\"H151\"><v>\t\n </v></c><c r=\"I151\"><v>\r\n</v></c></row>" +
                   dataRows(152, 300))
        << 0 << QStringList{"姓名", "工资", "日期", "F4", "F5"};
    QTest::addRow("rows and cells without references")
        << sheetOf(headerRow(1) + dataRows(2, 150) +
                   "<row><c><v>1</v></c><c/><c><v>2</v></c><c t=\"inlineStr\"><is><t>x</t>"
                   "</is></c></row>" +
                   dataRows(152, 300))
        << 0 << QStringList{"姓名", "工资", "日期", "F4"};
    QTest::addRow("prefixed elements")
        << sheetOf("<x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>甲</x:t></x:is>"
                   "</x:c></x:row>" +
                       dataRows(2, 150) +
                       "<x:row r=\"151\"><x:c r=\"E151\"><x:v>1</x:v></x:c></x:row>",
                   {}, " xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"")
        << 0 << QStringList{"甲", "F2", "F3", "F4", "F5"};
    QTest::addRow("a title merged across, the ranges after every row")
        << sheetOf("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>十二月工资</t></is></c>"
                   "</row>" +
                       headerRow(3) + dataRows(4, 300),
                   "<mergeCells count=\"1\"><mergeCell ref=\"A1:C1\"/></mergeCells>")
        << 0 << three;
    QTest::addRow("a header given far down, grouping columns")
        << sheetOf(dataRows(1, 119) +
                       "<row r=\"120\"><c r=\"A120\" t=\"inlineStr\"><is><t>人员</t></is></c>"
                       "<c r=\"C120\" t=\"inlineStr\"><is><t>应发</t></is></c></row>"
                       "<row r=\"121\"><c r=\"A121\" t=\"inlineStr\"><is><t>姓名</t></is></c>"
                       "<c r=\"C121\" t=\"inlineStr\"><is><t>工资</t></is></c>"
                       "<c r=\"D121\" t=\"inlineStr\"><is><t>奖金</t></is></c></row>" +
                       dataRows(122, 300) + "<row r=\"301\"><c r=\"E301\"><v>1</v></c></row>",
                   "<mergeCells><mergeCell ref=\"A120:B120\"/><mergeCell ref=\"C120:D120\"/>"
                   "</mergeCells>")
        << 120 << QStringList{"姓名", "人员", "工资", "奖金", "F5"};
    QTest::addRow("a header given far down over a wider row above it")
        << sheetOf(dataRows(1, 99) + "<row r=\"100\"><c r=\"H100\"><v>1</v></c></row>" +
                   headerRow(120) + dataRows(121, 300))
        << 120 << three;
    QTest::addRow("the last row given as the header")
        << sheetOf(headerRow(1) + dataRows(2, 150) +
                   "<row r=\"151\"><c r=\"H151\"><v>1</v></c></row>" + dataRows(152, 299) +
                   headerRow(300))
        << 300 << three;
    QTest::addRow("rows out of order")
        << sheetOf("<row r=\"400\"><c r=\"E400\"><v>1</v></c></row>" + dataRows(200, 300) +
                   headerRow(1) + dataRows(2, 199))
        << 0 << QStringList{"姓名", "工资", "日期", "F4", "F5"};
    QTest::addRow("a cell naming another row")
        << sheetOf(dataRows(100, 300) +
                   "<row r=\"301\"><c r=\"A1\" t=\"inlineStr\"><is><t>甲</t></is></c>"
                   "<c r=\"G301\"><v>1</v></c></row>")
        << 0 << QStringList{"甲", "F2", "F3", "F4", "F5", "F6", "F7"};
}

void TestXlsxReader::outlineGivesTheSameFields()
{
    QFETCH(QByteArray, worksheet);
    QFETCH(int, headerRow);
    QFETCH(QStringList, fields);
    QTemporaryDir dir;
    WorkbookConnection connection;
    connection.Connect(makeWorkbook(dir.filePath(QStringLiteral("book.xlsx")), 1, "x", worksheet));
    const QString sheet = QStringLiteral("Sheet1$");
    connection.SetHeaderRow(sheet, headerRow);
    SheetTable whole(&connection), outline(&connection);
    whole.Open(sheet);
    outline.Open(sheet, SheetTable::Reading::FieldsOnly);
    const auto namesOf = [](const SheetTable& table) {
        QStringList names;
        for (int f = 0; f < table.FieldCount(); ++f)
            names << table.FieldName(f);
        return names;
    };
    QCOMPARE(namesOf(whole), fields);
    QCOMPARE(namesOf(outline), fields);
    QCOMPARE(outline.HeaderRow(), whole.HeaderRow());
    QCOMPARE(outline.HeaderRowCount(), whole.HeaderRowCount());
    QCOMPARE(outline.TableFirstRow(), whole.TableFirstRow());
    QCOMPARE(outline.LastSheetRow(), whole.LastSheetRow());
    // The rows far below were skimmed, not decoded.
    FullRows rows{RowsThatProposeAHeader()};
    QVERIFY(connection.ReadSheet(sheet, &rows).cells.size() * 2 <
            connection.ReadSheet(sheet).cells.size());
}

// Skimmed rows still have their markup checked: broken XML far below fails as the whole
// reading fails. A value the whole reading refuses there may go unnoticed.
void TestXlsxReader::outlineChecksStructure_data()
{
    QTest::addColumn<QByteArray>("badRow");
    QTest::addColumn<bool>("outlineFails");
    QTest::addColumn<bool>("partEndsThere"); // the sheet's part cut right after the row

    QTest::addRow("mismatched tags")
        << QByteArray("<row r=\"200\"><c r=\"A200\"><v>1</x></c></row>") << true << false;
    QTest::addRow("a row left open")
        << QByteArray("<row r=\"200\"><c r=\"A200\"><v>1</v></c>") << true << false;
    QTest::addRow("an attribute twice")
        << QByteArray("<row r=\"200\"><c r=\"A200\" r=\"B200\"><v>1</v></c></row>") << true
        << false;
    QTest::addRow("a column past the last")
        << QByteArray("<row r=\"200\"><c r=\"XFE200\"><v>1</v></c></row>") << true << false;
    QTest::addRow("a row past the last")
        << QByteArray("<row r=\"1048577\"><c><v>1</v></c></row>") << true << false;
    QTest::addRow("a '<' in an attribute value")
        << QByteArray("<row r=\"200\"><c r=\"A200\" s=\"<\"><v>1</v></c></row>") << true << false;
    QTest::addRow("an undeclared entity")
        << QByteArray("<row r=\"200\"><c r=\"A200\"><v>&nbsp;</v></c></row>") << true << false;
    QTest::addRow("a number that is none")
        << QByteArray("<row r=\"200\"><c r=\"A200\"><v>1,5</v></c></row>") << false << false;
    QTest::addRow("a shared string that is not there")
        << QByteArray("<row r=\"200\"><c r=\"A200\" t=\"s\"><v>7</v></c></row>") << false << false;
    QTest::addRow("the part cut after a '<'")
        << QByteArray("<row r=\"200\"><c r=\"A200\"><v>1</v></c></row><") << true << true;
    QTest::addRow("the part cut in a reference")
        << QByteArray("<row r=\"200\"><c r=\"A2") << true << true;
}

void TestXlsxReader::outlineChecksStructure()
{
    QFETCH(QByteArray, badRow);
    QFETCH(bool, outlineFails);
    QFETCH(bool, partEndsThere);
    QTemporaryDir dir;
    WorkbookConnection connection;
    QByteArray part = sheetOf(headerRow(1) + dataRows(2, 199) + badRow);
    if (partEndsThere)
        part.truncate(part.indexOf(badRow) + badRow.size());
    connection.Connect(makeWorkbook(dir.filePath(QStringLiteral("book.xlsx")), 1, "x", part));
    const QString sheet = QStringLiteral("Sheet1$");
    const auto failureOf = [&](SheetTable::Reading reading) {
        try {
            SheetTable(&connection).Open(sheet, reading);
        } catch (const EngineError& e) {
            return e.message();
        }
        return QString();
    };
    const QString whole = failureOf(SheetTable::Reading::Whole);
    QVERIFY(!whole.isEmpty());
    QCOMPARE(failureOf(SheetTable::Reading::FieldsOnly), outlineFails ? whole : QString());
}

void TestXlsxReader::commandLineReadsFields()
{
    QProcess cli;
    // The arguments go to the program as a list without a shell, so the $ in the sheet name needs
    // no quoting.
    cli.start(QStringLiteral(QINGHE_CLI), {"fields", fixture("types.xlsx"), "数据$"});
    // Also false when the program cannot start or takes longer than 30 seconds; the exit code
    // means something only after this succeeds.
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()),
             QStringLiteral("姓名\n工资\n备注\nF4\n"));
}

// The same workbook as .xls and as LibreOffice's .xlsx conversion of it must give the same
// tables: field names, kinds and every text form.
void TestXlsxReader::sameTablesAsXls_data()
{
    QTest::addColumn<QString>("xls");
    QTest::addColumn<QString>("xlsx");
    // Searched in this order, and the first folder that holds the .xls wins.
    const QStringList folders = {QStringLiteral(QINGHE_TEST_DATA),
                                 QStringLiteral(QINGHE_SHARED_CORPUS "/xls"),
                                 QStringLiteral(QINGHE_SHARED_CORPUS "/xls-generated")};
    const QDir converted(fixture("converted"));
    for (const QString& name : converted.entryList({"*.xlsx"}, QDir::Files, QDir::Name)) {
        // Drops the five characters of ".xlsx", so kinds.xlsx is looked for as kinds.xls.
        const QString base = name.chopped(5);
        for (const QString& folder : folders) {
            const QString xls = folder + '/' + base + QStringLiteral(".xls");
            // A conversion without an .xls in any of the folders gets no row.
            if (QFile::exists(xls)) {
                QTest::addRow("%s", qPrintable(base)) << xls << converted.filePath(name);
                // Stops at the first match, so one name does not yield two rows.
                break;
            }
        }
    }
}

void TestXlsxReader::sameTablesAsXls()
{
    QFETCH(QString, xls);
    QFETCH(QString, xlsx);
    // Where LibreOffice's conversion itself changes the content, the two files no longer hold
    // the same workbook. Each of these was checked cell by cell against the .xlsx markup.
    static const QHash<QString, const char*> changedByConversion = {
        {"biff5_cp936_badbyte", "undecodable bytes become one replacement character"},
        {"calamine__empty-string", "the empty string cell is dropped"},
        {"kinds", "a boolean formula result is written as the number 1"},
        {"feat_plain", "formulas are recalculated (text results where the .xls cached 0)"},
        {"features_biff8", "formulas are recalculated (text results where the .xls cached 0)"},
        {"poi__46368", "a 32770-character text is cut to 32767"},
        {"sheetjs__BlankSheetTypes", "macro and dialog sheets become worksheets"},
        {"sheetjs__ErrorTypes", "ERROR.TYPE formulas are recalculated"},
        {"sheetjs__biff5_ErrorTypes", "ERROR.TYPE formulas are recalculated"},
        {"sheetjs__biff5_number_format_vietnamese", "CELL() formulas become #NAME?"},
        {"xlrd__formula_test_sjmachin", "a boolean formula result is written as the number 1"},
    };
    // Strips only the last suffix, which leaves the same base name that the data function built,
    // even if it contains dots.
    const QString base = QFileInfo(xlsx).completeBaseName();
    if (changedByConversion.contains(base))
        QSKIP(changedByConversion.value(base));
    // Only the .xls is opened inside the try block. If that reader refuses the file there is
    // nothing to compare with and the row is skipped, while an error from the .xlsx reader below
    // goes uncaught and fails the test.
    std::unique_ptr<WorkbookFile> old;
    try {
        old = openWorkbookFile(xls);
    } catch (const EngineError& e) {
        QSKIP(qPrintable(QStringLiteral("the .xls reader refuses it: ") + e.message()));
    }
    const auto fresh = openWorkbookFile(xlsx);
    const auto names = old->worksheetNames();
    const auto freshNames = fresh->worksheetNames();
    // Once the lists are equal, one index s addresses the same sheet in both workbooks, and one
    // name serves for both tables.
    QCOMPARE(QStringList(freshNames.begin(), freshNames.end()),
             QStringList(names.begin(), names.end()));
    for (int s = 0; s < int(names.size()); ++s) {
        SheetTable a, b;
        a.OpenRaw(names[size_t(s)], old->readSheet(s));
        b.OpenRaw(names[size_t(s)], fresh->readSheet(s));
        // Both counts are checked before the loops, because the bounds come from a and are used to
        // index b as well.
        QCOMPARE(b.FieldCount(), a.FieldCount());
        QCOMPARE(b.RecordCount(), a.RecordCount());
        for (int f = 0; f < a.FieldCount(); ++f) {
            QCOMPARE(b.FieldName(f), a.FieldName(f));
            // Compared in addition to the text forms, since fields of different kinds could still
            // print alike.
            QCOMPARE(int(b.KindOf(f)), int(a.KindOf(f)));
            for (int r = 0; r < a.RecordCount(); ++r)
                QVERIFY2(textForm(b.ValueOf(r, f)) == textForm(a.ValueOf(r, f)),
                         qPrintable(QStringLiteral("%1 record %2 field %3: %4 vs %5")
                                        .arg(names[size_t(s)])
                                        .arg(r)
                                        .arg(a.FieldName(f), textForm(b.ValueOf(r, f)),
                                             textForm(a.ValueOf(r, f)))));
        }
    }
}

// A text keeps a leading U+FEFF; a date-formatted serial outside 0 .. 2,958,465 stays a
// number; an elapsed-time format gives a length of time, shown in hours, that no date system
// moves. Each cell is read from the .xlsx fixture and from the same cells built as .xls.
void TestXlsxReader::sameEdgeValuesAsXls_data()
{
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("ref");
    QTest::addColumn<CellValue>("expected");
    QTest::addColumn<QString>("shown");

    const QChar bom(0xFEFF);
    struct Row
    {
        const char* name;
        const char* ref;
        CellValue in1900, in1904;
        const char *shown1900, *shown1904;
    };
    const Row rows[] = {
        {"leading U+FEFF kept", "A1", T(QString(bom) + "A"), T(QString(bom) + "A"), nullptr,
         nullptr},
        {"two leading U+FEFF kept", "B1", T(QString(2, bom) + "B"), T(QString(2, bom) + "B"),
         nullptr, nullptr},
        {"U+FEFF alone kept", "C1", T(QString(bom)), T(QString(bom)), nullptr, nullptr},
        {"inline text keeps U+FEFF", "D1", T(QString(bom) + "C"), T(QString(bom) + "C"), nullptr,
         nullptr},
        {"trailing U+FEFF kept", "E1", T(QString("x") + bom), T(QString("x") + bom), nullptr,
         nullptr},
        {"date before 1900 stays a number", "A2", N(-18262), N(-18262), "-18262", "-18262"},
        {"negative fraction stays a number", "B2", N(-1.5), D(1460.5), "-1.5",
         "1903/12/30 12:00:00"},
        {"day after 9999-12-31 stays a number", "C2", N(2958466), N(2958466), "2958466", "2958466"},
        {"9999-12-31 is a date, unless 1904 moves it past", "D2", D(2958465), N(2958465),
         "9999/12/31", "2958465"},
        {"last day the 1904 system reaches", "F2", D(2957003), D(2958465), "9995/12/30",
         "9999/12/31"},
        {"[h]:mm past a day", "A3", Dur(1.5208333333333333), Dur(1.5208333333333333), "36:30",
         "36:30"},
        {"[h]:mm:ss past ten days", "B3", Dur(10.632060185185185), Dur(10.632060185185185),
         "255:10:10", "255:10:10"},
        {"whole days in hours", "C3", Dur(7), Dur(7), "168:00", "168:00"},
        {"built-in 46", "D3", Dur(0.5), Dur(0.5), "12:00:00", "12:00:00"},
        {"negative length with a sign", "E3", Dur(-0.5), Dur(-0.5), "-12:00", "-12:00"},
        {"[mm]:ss counts every minute", "F3", Dur(0.04513888888888889), Dur(0.04513888888888889),
         "65:00", "65:00"},
    };
    for (const Row& r : rows) {
        const auto shown = [&](const char* text, const CellValue& v) {
            return text ? QString::fromUtf8(text) : v.text;
        };
        QTest::addRow("1900 %s", r.name)
            << false << r.ref << r.in1900 << shown(r.shown1900, r.in1900);
        QTest::addRow("1904 %s", r.name)
            << true << r.ref << r.in1904 << shown(r.shown1904, r.in1904);
    }
}

void TestXlsxReader::sameEdgeValuesAsXls()
{
    QFETCH(bool, date1904);
    QFETCH(QString, ref);
    QFETCH(CellValue, expected);
    QFETCH(QString, shown);
    const Grid xlsx = gridOf(readFirst(fixture(date1904 ? "edges-1904.xlsx" : "edges.xlsx")));
    const Grid xls =
        gridOf(openXlsWorkbook(edgesAsXls(date1904), QStringLiteral("edges.xls"))->readSheet(0));
    for (const Grid* grid : {&xlsx, &xls}) {
        const auto found = grid->find(at(ref.toLatin1().constData()));
        QVERIFY2(found != grid->end(), qPrintable(ref + QStringLiteral(" missing")));
        QCOMPARE(describe(found->second), describe(expected));
        QCOMPARE(textForm(found->second), shown);
    }
    // Only a blank header cell makes a name of its own: U+FEFF is a character of the name.
    if (ref == QLatin1String("C1")) {
        SheetTable table;
        table.OpenRaw(QStringLiteral("边界$"), readFirst(fixture("edges.xlsx")));
        QCOMPARE(table.FieldName(2), QString(QChar(0xFEFF)));
    }
}

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include below belongs
// in this source because the Q_OBJECT class is defined here and not in a header.
QTEST_GUILESS_MAIN(TestXlsxReader)
#include "tst_xlsxreader.moc"
