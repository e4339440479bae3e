// The header row of a sheet: the title rule on built workbooks and on real titled reports,
// two-row grouped headers, a chosen header row, repeated names, and both generators on
// tables whose header is not row 1, across two workbooks.
#include "headerfixture.h"
#include "mergefixture.h"
#include "outputgrid.h"
#include "testsupport.h"

#include "merge/ComparisonTable.h"
#include "merge/MergedTable.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"
#include "output/XlsxWriter.h"
#include "source/EngineError.h"
#include "source/HeaderRow.h"
#include "source/SheetTable.h"
#include "source/WorkbookConnection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// FieldCount sets the length of the list, so a missing or surplus field fails the comparison just
// as a wrong name does.
QStringList fieldsOf(const SheetTable& table)
{
    QStringList names;
    for (int f = 0; f < table.FieldCount(); ++f)
        names << table.FieldName(f);
    return names;
}

// Records count from 0, the first one under the header. Cells are joined with the separator of the
// built rows but as plain text: a cell given as n:5000 is expected as 5000.
QString recordText(const SheetTable& table, int record)
{
    QStringList cells;
    for (int f = 0; f < table.FieldCount(); ++f)
        cells << textForm(table.ValueOf(record, f));
    return cells.join(QLatin1Char('|'));
}

// An empty argument gives the test data folder itself, which othersKeepTheirFirstRow_data relies
// on.
QString testData(const QString& relative)
{
    return QStringLiteral(QINGHE_TEST_DATA) + QLatin1Char('/') + relative;
}

// Heading rows expected in the merged table before the records found in one sheet alone; in the
// expected grid an empty row follows each.
const QString kFirstTitle = QStringLiteral("以下是表一有而表二无的记录");
const QString kSecondTitle = QStringLiteral("以下是表二有而表一无的记录");

} // namespace

// Qt Test runs a slot once per row of the table its _data partner fills. QFETCH reads the columns
// by name and type, so both must agree on them. The class has no data members: a slot builds the
// files, connection and tables it needs.
class TestHeaderRow : public QObject
{
    Q_OBJECT

private slots:
    void detection_data();
    void detection();
    void titledReports_data();
    void titledReports();
    void othersKeepTheirFirstRow_data();
    void othersKeepTheirFirstRow();
    void chosenHeaderRow_data();
    void chosenHeaderRow();
    void chosenRowOutsideTheSheet();
    void repeatedNames_data();
    void repeatedNames();
    void generatorsAcrossTwoWorkbooks();
    void addedWorkbook();
};

void TestHeaderRow::detection_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("merges");
    QTest::addColumn<int>("headerRow");
    QTest::addColumn<int>("headerRows");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("firstRecord");
    QTest::addColumn<int>("records");

    const QStringList staff{"姓名|部门|工资", "张三|办公室|n:5000", "李四|财务|n:4000"};
    QTest::addRow("merged title") << QStringList{"工资表"} + staff << QStringList{"A1:C1"} << 2 << 1
                                  << QStringList{"姓名", "部门", "工资"} << "张三|办公室|5000" << 2;
    QTest::addRow("title, merged subtitle, unit line, blank row")
        << QStringList{"工资表", "2024年5月", "编制单位：财务科||单位：元", ""} + staff
        << QStringList{"A1:C1", "A2:C2"} << 5 << 1 << QStringList{"姓名", "部门", "工资"}
        << "张三|办公室|5000" << 2;
    QTest::addRow("title over three rows, form number")
        << QStringList{"资产负债表", "", "", "||会企01表"} + staff << QStringList{"A1:C3"} << 5 << 1
        << QStringList{"姓名", "部门", "工资"} << "张三|办公室|5000" << 2;
    QTest::addRow("title, two-row grouped header")
        << QStringList{"工资表", "姓名|应发工资||扣款|", "|基本工资|奖金|社保|奖金",
                       "张三|n:3000|n:500|n:300|n:50"}
        << QStringList{"A1:E1", "A2:A3", "B2:C2", "D2:E2"} << 2 << 2
        << QStringList{"姓名", "基本工资", "应发工资-奖金", "社保", "扣款-奖金"}
        << "张三|3000|500|300|50" << 1;
    QTest::addRow("grouped header in the first row")
        << QStringList{"姓名|应发工资||实发", "|基本工资|奖金|", "张三|n:3000|n:500|n:3500"}
        << QStringList{"A1:A2", "B1:C1", "D1:D2"} << 1 << 2
        << QStringList{"姓名", "基本工资", "奖金", "实发"} << "张三|3000|500|3500" << 1;
    QTest::addRow("more sub-columns than groups: the header starts at the group row")
        << QStringList{"工资表", "姓名|应发工资|||", "|基本工资|奖金|补贴|加班",
                       "张三|n:1|n:2|n:3|n:4"}
        << QStringList{"A1:E1", "A2:A3", "B2:E2"} << 2 << 2
        << QStringList{"姓名", "基本工资", "奖金", "补贴", "加班"} << "张三|1|2|3|4" << 1;
    QTest::addRow("one-column sheet keeps its first row")
        << QStringList{"名单", "姓名", "张三"} << QStringList{"A1:B1"} << 1 << 1
        << QStringList{"名单"} << "姓名" << 2;
    QTest::addRow("blank header cells stay F n")
        << QStringList{"姓名||工资", "张三|办公室|n:5000"} << QStringList{} << 1 << 1
        << QStringList{"姓名", "F2", "工资"} << "张三|办公室|5000" << 1;
    QTest::addRow("header with a merged name and a blank cell stays")
        << QStringList{"姓名|联系方式||", "张三|n:138|a@b|x"} << QStringList{"B1:C1"} << 1 << 1
        << QStringList{"姓名", "联系方式", "F3", "F4"} << "张三|138|a@b|x" << 1;
    QTest::addRow("title narrower than half the table stays")
        << QStringList{"说明||||"} + QStringList{"姓名|部门|工资|奖金|补贴", "张三|a|n:1|n:2|n:3"}
        << QStringList{"A1:B1"} << 1 << 1 << QStringList{"说明", "F2", "F3", "F4", "F5"}
        << "姓名|部门|工资|奖金|补贴" << 2;
    QTest::addRow("title over data rows only stays")
        << QStringList{"合并单元格", "n:1|n:2"} << QStringList{"A1:B1"} << 1 << 1
        << QStringList{"合并单元格", "F2"} << "1|2" << 1;
    QTest::addRow("report line with a date beside its name stays")
        << QStringList{"月报|日期:2024-05", "指标|数值", "用户|n:5"} << QStringList{"B1:C1"} << 1
        << 1 << QStringList{"月报", "日期:2024-05"} << "指标|数值" << 2;
    QTest::addRow("empty merged range beside the title")
        << QStringList{"工资表"} + staff << QStringList{"A1:C1", "E1:L1"} << 2 << 1
        << QStringList{"姓名", "部门", "工资"} << "张三|办公室|5000" << 2;
    QTest::addRow("merged name repeated in the records stays one row")
        << QStringList{"序号|五金名称||数量|单位", "1|铰链||8|个", "2|拉手||20|个"}
        << QStringList{"B1:C1", "B2:C2", "B3:C3"} << 1 << 1
        << QStringList{"序号", "五金名称", "F3", "数量", "单位"} << "1|铰链||8|个" << 2;
    QTest::addRow("numbers as text under a merged name stay records")
        << QStringList{"序号|五金名称||数量|单位", "1|铰链|铜|8|个", "2|拉手|铝|20|个"}
        << QStringList{"B1:C1"} << 1 << 1 << QStringList{"序号", "五金名称", "F3", "数量", "单位"}
        << "1|铰链|铜|8|个" << 2;
    QTest::addRow("title over an order form whose records repeat a merged name")
        << QStringList{"橱柜五金", "序号|五金名称||数量|单位", "1|铰链||8|个", "2|拉手||20|个"}
        << QStringList{"A1:E1", "B2:C2", "B3:C3", "B4:C4"} << 2 << 1
        << QStringList{"序号", "五金名称", "F3", "数量", "单位"} << "1|铰链||8|个" << 2;
    QTest::addRow("sub-name with a colon under a group")
        << QStringList{"姓名|应发||实发", "|基本工资|其中：奖金|", "张三|n:3000|n:500|n:3500"}
        << QStringList{"A1:A2", "B1:C1", "D1:D2"} << 1 << 2
        << QStringList{"姓名", "基本工资", "其中：奖金", "实发"} << "张三|3000|500|3500" << 1;
    QTest::addRow("title, label line, grouped header with a colon in a sub-name")
        << QStringList{"工资表", "编制单位：财务科||单位：元", "姓名|应发||实发",
                       "|基本工资|其中：奖金|", "张三|n:3000|n:500|n:3500"}
        << QStringList{"A1:D1", "A3:A4", "B3:C3", "D3:D4"} << 3 << 2
        << QStringList{"姓名", "基本工资", "其中：奖金", "实发"} << "张三|3000|500|3500" << 1;
    QStringList orderForm{"订货单"};
    for (const char* label :
         {"设计师|王工", "订货分店|城东店", "客户|李女士", "电话|一三八", "地址|东路", "安装|上门",
          "送货|自提", "付款|全款", "折扣|九折", "柜体|白色", "台面|石英石"})
        orderForm << QString::fromUtf8(label);
    orderForm << "备注|加急|送货|上门|安装|是"
              << ""
              << "序号|名称|数量|单位|金额"
              << "1|吊柜|n:2|个|n:1800"
              << "2|地柜|n:3|个|n:2400";
    QTest::addRow("header far below a title, under label lines")
        << orderForm << QStringList{"A1:F1"} << 15 << 1
        << QStringList{"序号", "名称", "数量", "单位", "金额"} << "1|吊柜|2|个|1800" << 2;
    QTest::addRow("header cells of blanks stay F n")
        << QStringList{"姓名|  |工资|\u3000", "张三|办公室|n:5000|x"} << QStringList{} << 1 << 1
        << QStringList{"姓名", "F2", "工资", "F4"} << "张三|办公室|5000|x" << 1;
}

void TestHeaderRow::detection()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, merges);
    QFETCH(int, headerRow);
    QFETCH(int, headerRows);
    QFETCH(QStringList, fields);
    QFETCH(QString, firstRecord);
    QFETCH(int, records);

    // Locals are destroyed in reverse order, so the folder outlives the connection to the file in
    // it, and the connection outlives the table that points to it.
    QTemporaryDir dir;
    WorkbookConnection connection;
    connection.Connect(writeFile(dir, "t.xls", xlsOf(rows, merges)));
    SheetTable table(&connection);
    table.Open(QStringLiteral("表$"));
    QCOMPARE(table.HeaderRow(), headerRow);
    QCOMPARE(table.HeaderRowCount(), headerRows);
    QCOMPARE(fieldsOf(table), fields);
    QCOMPARE(table.RecordCount(), records);
    QCOMPARE(recordText(table, 0), firstRecord);
    // Records stand right under the names, as the report counts rows.
    QCOMPARE(table.FirstSheetRow(), headerRow + headerRows - 1);
    // Counted from the table's first row: with the table starting in row 1 and the header in row
    // 5, four rows stand above.
    QCOMPARE(table.RowsAboveHeader(), headerRow - table.TableFirstRow());
}

void TestHeaderRow::titledReports_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("headerRow");
    QTest::addColumn<QStringList>("firstFields");

    const struct
    {
        const char* file;
        const char* sheet;
        int row;
        QStringList fields;
    } reports[] = {
        {"poi__19599-2", "汇总$", 3, {"指标代码", "指     标     名     称", "单   位"}},
        {"poi__19599-2", "订阅上行列表$", 3, {"CP代码", "单位", "次数"}},
        {"poi__44235", "Sheet1$", 6, {"代码", "项目名称", "科目号"}},
        {"poi__61287", "第一页$", 6, {"资   产", "行次", "年初数"}},
        {"poi__47251", "AuctionSummary$", 9, {"Security Name", "F2", "F3"}},
        {"poi__WORKBOOK_in_capitals", "Sheet1$", 18, {"WP-Name", "ISIN", "Whg."}},
    };
    for (const auto& report : reports) {
        for (const char* kind : {"xls", "xlsx"}) {
            const QString path = QString::fromLatin1(kind) == "xls"
                                     ? testData("titled/%1.xls").arg(report.file)
                                     : testData("xlsx/converted/%1.xlsx").arg(report.file);
            QTest::addRow("%s %s (%s)", report.file, report.sheet, kind)
                << path << QString::fromUtf8(report.sheet) << report.row << report.fields;
        }
    }
}

void TestHeaderRow::titledReports()
{
    QFETCH(QString, path);
    QFETCH(QString, sheet);
    QFETCH(int, headerRow);
    QFETCH(QStringList, firstFields);

    WorkbookConnection connection;
    connection.Connect(path);
    SheetTable table(&connection);
    table.Open(sheet);
    QCOMPARE(table.HeaderRow(), headerRow);
    QCOMPARE(table.HeaderRowCount(), 1);
    QCOMPARE(fieldsOf(table).mid(0, int(firstFields.size())), firstFields);
    QVERIFY(HeaderMoved(table));
}

void TestHeaderRow::othersKeepTheirFirstRow_data()
{
    QTest::addColumn<QString>("path");
    const QStringList titled{"poi__19599-2", "poi__44235", "poi__61287", "poi__47251",
                             "poi__WORKBOOK_in_capitals"};
    QStringList folders{testData(QStringLiteral("xlsx/converted")), testData(QString())};
    for (const char* folder : {"xls", "xls-generated"})
        if (QDir dir(QStringLiteral(QINGHE_SHARED_CORPUS) + "/" + folder); dir.exists())
            folders << dir.path();
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({"*.xls", "*.xlsx"}, QDir::Files, QDir::Name))
            if (!titled.contains(QFileInfo(name).completeBaseName()))
                QTest::newRow(qPrintable(dir.dirName() + "/" + name)) << dir.filePath(name);
    }
}

// Every other workbook of the tests and of the corpus keeps the header in its first row.
void TestHeaderRow::othersKeepTheirFirstRow()
{
    QFETCH(QString, path);
    WorkbookConnection connection;
    try {
        connection.Connect(path);
    } catch (const EngineError&) {
        // QSKIP ends the current data row, so one unreadable file does not stop the others.
        QSKIP("not a readable workbook (its refusal is tested by the reader tests)");
    }
    for (const QString& sheet : connection.SheetNames()) {
        SheetTable table(&connection);
        try {
            table.Open(sheet);
        } catch (const EngineError&) {
            continue; // damaged on purpose; the reader tests expect its error
        }
        QVERIFY2(!HeaderMoved(table), qPrintable(sheet));
    }
}

// chosen counts sheet rows from 1, and 0 means no choice. The records are the rows left under the
// header: row 2 leaves 3, row 5 leaves 0. firstAbove joins two cells of the topmost row; the
// title's second cell is empty, hence the trailing |.
void TestHeaderRow::chosenHeaderRow_data()
{
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("firstAbove");

    // The rows: a title, a unit line, the header, two records.
    QTest::addRow("proposed") << 0 << QStringList{"姓名", "工资"} << 2 << "工资表|";
    QTest::addRow("the title row") << 1 << QStringList{"工资表", "F2"} << 4 << "";
    QTest::addRow("the unit line") << 2 << QStringList{"单位：元", "F2"} << 3 << "工资表|";
    QTest::addRow("a record") << 4 << QStringList{"张三", "5000"} << 1 << "工资表|";
    QTest::addRow("the last row") << 5 << QStringList{"李四", "4000"} << 0 << "工资表|";
}

void TestHeaderRow::chosenHeaderRow()
{
    QFETCH(int, chosen);
    QFETCH(QStringList, fields);
    QFETCH(int, records);
    QFETCH(QString, firstAbove);

    QTemporaryDir dir;
    WorkbookConnection connection;
    connection.Connect(writeFile(
        dir, "t.xls",
        xlsOf({"工资表", "单位：元", "姓名|工资", "张三|n:5000", "李四|n:4000"}, {"A1:B1"})));
    connection.SetHeaderRow(QStringLiteral("表$"), chosen);
    SheetTable table(&connection);
    table.Open(QStringLiteral("表$"));
    QCOMPARE(table.HeaderRow(), chosen == 0 ? 3 : chosen);
    QCOMPARE(fieldsOf(table), fields);
    QCOMPARE(table.RecordCount(), records);
    QCOMPARE(table.RowsAboveHeader(), table.HeaderRow() - 1);
    if (table.RowsAboveHeader() > 0)
        QCOMPARE(textForm(table.ValueAbove(0, 0)) + "|" + textForm(table.ValueAbove(0, 1)),
                 firstAbove);
}

void TestHeaderRow::chosenRowOutsideTheSheet()
{
    SheetTable table;
    // The sheet has three rows, so 4 is the first row past its end. OpenRaw gets the cells
    // directly, and no connection is needed.
    for (int row : {-1, 4}) {
        try {
            table.OpenRaw(QStringLiteral("表$"), sheetOf({"姓名", "张三", "李四"}), row);
            QFAIL("a header row outside the sheet must be refused");
        } catch (const EngineError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("没有第 %1 行").arg(row)),
                     qPrintable(e.message()));
        }
        // The same table serves both rounds; a refused row must leave it closed.
        QVERIFY(!table.IsOpen());
    }
}

void TestHeaderRow::repeatedNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("unique");
    QTest::addRow("numbered in turn") << QStringList{"a", "a", "a"} << QStringList{"a", "a1", "a2"};
    // A repeated name keeps its own letters and takes the first free number. A1 clashes with a1,
    // so A becomes A2; the given a1 comes after the second a took that name, so it becomes a11.
    QTest::addRow("letter case counts as the same")
        << QStringList{"a", "a", "A", "a1"} << QStringList{"a", "a1", "A2", "a11"};
    QTest::addRow("a given name is skipped")
        << QStringList{"a1", "a", "a"} << QStringList{"a1", "a", "a2"};
    // A blank name becomes F and its position. F2 is taken, so the second name gets a 1 appended,
    // F21; the third is F3.
    QTest::addRow("blank names and their clash")
        << QStringList{"F2", "", ""} << QStringList{"F2", "F21", "F3"};
    // The last name ends in 16383. Counting from 1 again for each repeated name would take about
    // 134 million steps here (16383 × 16384 / 2).
    QStringList many(16384, QStringLiteral("金额")), numbered{QStringLiteral("金额")};
    for (int n = 1; n < 16384; ++n)
        numbered << QStringLiteral("金额%1").arg(n);
    QTest::addRow("16384 equal names") << many << numbered;
}

void TestHeaderRow::repeatedNames()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, unique);
    const std::vector<QString> result =
        UniqueFieldNames(std::vector<QString>(names.begin(), names.end()));
    QCOMPARE(QStringList(result.begin(), result.end()), unique);
}

// A titled .xls sheet merged with a sheet of an added .xlsx workbook whose header the user
// put in row 2: both tables compared whole, and the report's rows are the sheets' own.
void TestHeaderRow::generatorsAcrossTwoWorkbooks()
{
    QTemporaryDir dir;
    const QString first =
        writeFile(dir, "工资.xls",
                  xlsOf({"工资表", "编制单位：财务科||单位：元", "姓名|部门|工资",
                         "张三|办公室|n:5000", "李四|财务|n:4000", "王五|后勤|n:3000", "|后勤|n:1"},
                        {"A1:C1"}));
    const QString second = writeXlsx(
        dir, "补贴.xlsx", {"五月补贴|", "姓名|补贴", "李四|n:300", "张三|n:200", "赵六|n:100"});

    WorkbookConnection connection;
    connection.Connect(first);
    connection.AddWorkbook(second);
    const QString secondSheet = QStringLiteral("补贴.xlsx｜Sheet1$");
    connection.SetHeaderRow(secondSheet, 2);
    QVERIFY(connection.SheetNames().contains(secondSheet));

    MergeInput input;
    input.connection = &connection;
    input.mergeSheets = {QStringLiteral("表$"), secondSheet};
    input.sheetList = connection.SheetNames();
    for (const QString& name : input.sheetList)
        input.tickedFields << (name == QStringLiteral("表$") ? QStringList{"姓名", "工资"}
                               : name == secondSheet         ? QStringList{"补贴"}
                                                             : QStringList{});
    input.key = KeyFields::Of({QStringLiteral("姓名")});

    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressObserver progress;
    const GenerationSummary merged = GenerateMergedTable(input, link, progress);
    COMPARE_GRID(renderSheet(workbook, "Sheet2"),
                 gridOf({"姓名|工资|补贴", "@张三|@5000|@200", "@李四|@4000|@300", kFirstTitle, "",
                         "@王五|@3000|@", kSecondTitle, "", "@赵六|@|@100"}));
    QCOMPARE(merged.report->firstHeaderRow, 3);
    QCOMPARE(merged.report->secondHeaderRow, 2);
    QCOMPARE(merged.report->firstEmptyKeyRows.items(), QList<int>{7});
    QVERIFY(MatchReportText(merged.report)
                .contains(QStringLiteral("表一的表头在第3行；表二的表头在第2行")));

    const GenerationSummary compared = GenerateComparisonTable(input, link, progress);
    COMPARE_GRID(
        renderSheet(workbook, "Sheet1"),
        gridOf({"姓名|部门|工资|姓名|补贴", "@张三|@办公室|@5000|@张三|@200",
                "@李四|@财务|@4000|@李四|@300", "", "@王五|@后勤|@n:3000", "", "|||@赵六|@n:100"}));
    QCOMPARE(compared.matchedRows, 2);
}

void TestHeaderRow::addedWorkbook()
{
    QTemporaryDir dir;
    const QString first = writeFile(dir, "a.xls", xlsOf({"姓名", "张三"}, {}));
    const QString second = writeFile(dir, "b.xls", xlsOf({"姓名|补贴", "张三|n:1"}, {}));
    WorkbookConnection connection;
    connection.Connect(first);
    connection.AddWorkbook(second);
    QCOMPARE(connection.SheetNames(), QStringList({"表$", "b.xls｜表$"}));
    QVERIFY(connection.IsAddedSheet("b.xls｜表$"));
    QVERIFY(!connection.IsAddedSheet("表$"));
    SheetTable table(&connection);
    table.Open("b.xls｜表$");
    QCOMPARE(fieldsOf(table), QStringList({"姓名", "补贴"}));
    table.Open("表$");
    QCOMPARE(fieldsOf(table), QStringList({"姓名"}));

    // A failing workbook names its file and leaves the added one in place.
    const QString broken = writeFile(dir, "c.xls", "not a workbook");
    try {
        connection.AddWorkbook(broken);
        QFAIL("a broken workbook must be refused");
    } catch (const EngineError& e) {
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(broken)), qPrintable(e.message()));
    }
    QCOMPARE(connection.AddedWorkbookPath(), second);

    connection.RemoveAddedWorkbook();
    QCOMPARE(connection.SheetNames(), QStringList({"表$"}));
    QVERIFY_THROWS_EXCEPTION(EngineError, table.Open("b.xls｜表$"));

    connection.AddWorkbook(second);
    connection.Connect(first); // a new first workbook removes the added one
    QVERIFY(!connection.HasAddedWorkbook());
    QCOMPARE(connection.SheetNames(), QStringList({"表$"}));

    // A sheet of the first workbook named as an added sheet would be listed: the added
    // workbook's sheets are listed apart, each read from its own workbook.
    const QString lookalike =
        writeFile(dir, "l.xls",
                  xlsOfSheets({{"b.xls｜表", {"仿", "n:1"}}, {"b.xls（2）｜表", {"又", "n:2"}}}));
    connection.Connect(lookalike);
    connection.AddWorkbook(second);
    QCOMPARE(connection.SheetNames(),
             QStringList({"b.xls（2）｜表$", "b.xls｜表$", "b.xls（3）｜表$"}));
    QCOMPARE(connection.AddedSheetName("表$"), QStringLiteral("b.xls（3）｜表$"));
    QVERIFY(!connection.IsAddedSheet("b.xls｜表$"));
    QVERIFY(!connection.IsAddedSheet("b.xls（2）｜表$"));
    QVERIFY(connection.IsAddedSheet("b.xls（3）｜表$"));
    QCOMPARE(connection.AddedWorkbookSheetNames(), QStringList({"表$"}));
    table.Open("b.xls｜表$");
    QCOMPARE(fieldsOf(table), QStringList({"仿"}));
    table.Open("b.xls（3）｜表$");
    QCOMPARE(fieldsOf(table), QStringList({"姓名", "补贴"}));
}

QTEST_GUILESS_MAIN(TestHeaderRow)
#include "tst_headerrow.moc"
