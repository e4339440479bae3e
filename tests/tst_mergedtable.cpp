#include "mergefixture.h"
#include "outputgrid.h"

#include "merge/MergedTable.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"

#include <QtTest>

namespace {

const QString kFirst = QStringLiteral("表一$");
const QString kSecond = QStringLiteral("表二$");
const QString kFirstTitle = QStringLiteral("以下是表一有而表二无的记录");
const QString kSecondTitle = QStringLiteral("以下是表二有而表一无的记录");

// 张三, 李四, 王五 in both; 赵六, 钱七 only in the first; 孙八, 周九, 吴十, 郑一 only in the
// second.
const QStringList kStaff = {
    "姓名|工资|部门", "张三|n:5000|办公室", "李四|n:4000|财务",
    "王五|0012|后勤", "赵六|n:3000|办公室", "钱七|110101199001011234|财务",
};
const QStringList kOther = {
    "姓名|奖金",  "孙八|n:100", "张三|n:500", "周九|n:200",
    "李四|n:300", "吴十|n:400", "王五|n:600", "郑一|n:700",
};

} // namespace

class TestMergedTable : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void keys_data();
    void keys();
    void namesHoldingCaret();
    void refusals_data();
    void refusals();
    void errors_data();
    void errors();
    void secondGenerationGoesBelow();
    void progress();
};

void TestMergedTable::layout_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QStringList>("tickedFirst");
    QTest::addColumn<QStringList>("tickedSecond");
    QTest::addColumn<bool>("secondOnly");
    QTest::addColumn<QStringList>("expected");

    // Titles in rows 5 and 9, rows 6 and 10 empty; the key column of second-only rows comes
    // from the second sheet; long digit strings and leading zeros stay text.
    QTest::addRow("3 matched, 2 first-only, 4 second-only")
        << kStaff << kOther << QStringList{"姓名", "工资"} << QStringList{"奖金"} << true
        << QStringList{"姓名|工资|奖金",   "@张三|@5000|@500",
                       "@李四|@4000|@300", "@王五|@0012|@600",
                       kFirstTitle,        "",
                       "@赵六|@3000|@",    "@钱七|@110101199001011234|@",
                       kSecondTitle,       "",
                       "@孙八|@|@100",     "@周九|@|@200",
                       "@吴十|@|@400",     "@郑一|@|@700"};
    QTest::addRow("second-only records off: title stays, no records")
        << kStaff << kOther << QStringList{"工资", "姓名"} << QStringList{"奖金"} << false
        << QStringList{"工资|姓名|奖金",   "@5000|@张三|@500",
                       "@4000|@李四|@300", "@0012|@王五|@600",
                       kFirstTitle,        "",
                       "@3000|@赵六|@",    "@110101199001011234|@钱七|@",
                       kSecondTitle};
    QTest::addRow("no first-only records: titles one row apart")
        << QStringList{"姓名|工资", "张三|n:1"} << QStringList{"姓名|奖金", "张三|n:2", "李四|n:3"}
        << QStringList{"姓名", "工资"} << QStringList{"奖金"} << true
        << QStringList{"姓名|工资|奖金", "@张三|@1|@2", kFirstTitle, "", kSecondTitle, "",
                       "@李四|@|@3"};
    QTest::addRow("header-only sheets")
        << QStringList{"姓名|工资"} << QStringList{"姓名|奖金"} << QStringList{"姓名"}
        << QStringList{"奖金"} << true << QStringList{"姓名|奖金", kFirstTitle, "", kSecondTitle};
    QTest::addRow("fields of the second sheet only")
        << kStaff << kOther << QStringList{} << QStringList{"奖金"} << true
        << QStringList{"奖金", "@500",       "@300", "@600", kFirstTitle, "",     "@",
                       "@",    kSecondTitle, "",     "@100", "@200",      "@400", "@700"};
    QTest::addRow("partial key AB takes ABC, ABC also second-only")
        << QStringList{"姓名|工资", "AB|n:1"} << QStringList{"姓名|奖金", "ABC|n:2"}
        << QStringList{"姓名", "工资"} << QStringList{"奖金"} << true
        << QStringList{"姓名|工资|奖金", "@AB|@1|@2", kFirstTitle, "",
                       kSecondTitle,     "",          "@ABC|@|@2"};
    QTest::addRow("partial key AB prefers AB to ABC")
        << QStringList{"姓名|工资", "AB|n:1"} << QStringList{"姓名|奖金", "ABC|n:3", "AB|n:2"}
        << QStringList{"姓名", "工资"} << QStringList{"奖金"} << true
        << QStringList{"姓名|工资|奖金", "@AB|@1|@2", kFirstTitle, "",
                       kSecondTitle,     "",          "@ABC|@|@3"};
    QTest::addRow("shared key: two rows, same second values")
        << QStringList{"姓名|工资", "张三|n:1", "张三|n:2"} << QStringList{"姓名|奖金", "张三|n:9"}
        << QStringList{"姓名", "工资"} << QStringList{"奖金"} << true
        << QStringList{"姓名|工资|奖金", "@张三|@1|@9", "@张三|@2|@9", kFirstTitle, "",
                       kSecondTitle};
    QTest::addRow("empty keys are never unmatched")
        << QStringList{"姓名|工资", "|n:1", "张三|n:2"}
        << QStringList{"姓名|奖金", "|n:8", "张三|n:9", "|n:7"} << QStringList{"姓名", "工资"}
        << QStringList{"奖金"} << true
        << QStringList{"姓名|工资|奖金", "@张三|@2|@9", kFirstTitle, "", kSecondTitle};
    // Each unmatched record shows its own values, also when another record has the same key.
    QTest::addRow("unmatched records sharing a key each show their own values")
        << QStringList{"姓名|工资", "郑一|n:1", "张三|n:5", "郑一|n:2"}
        << QStringList{"姓名|奖金", "张三|n:9", "周九|n:3", "周九|n:4"}
        << QStringList{"姓名", "工资"} << QStringList{"奖金"} << true
        << QStringList{"姓名|工资|奖金", "@张三|@5|@9", kFirstTitle, "",           "@郑一|@1|@",
                       "@郑一|@2|@",     kSecondTitle,  "",          "@周九|@|@3", "@周九|@|@4"};
    // A common field shown in a second-sheet column is not copied to the left; first-only rows
    // leave second-sheet columns empty even where the names agree.
    QTest::addRow("common fields fill first-sheet columns only")
        << QStringList{"姓名|部门|工资", "张三|办公室|n:1", "赵六|财务|n:2"}
        << QStringList{"姓名|部门|奖金", "张三|后勤|n:9", "孙八|仓库|n:3"}
        << QStringList{"姓名", "工资"} << QStringList{"部门", "奖金"} << true
        << QStringList{"姓名|工资|部门|奖金", "@张三|@1|@后勤|@9", kFirstTitle, "",
                       "@赵六|@2|@|@",        kSecondTitle,        "",          "@孙八|@|@仓库|@3"};
    // Names that differ in letter case are neither duplicates nor common fields.
    QTest::addRow("fields differing only in letter case")
        << QStringList{"姓名|Dept|工资", "赵六|A|n:2"}
        << QStringList{"姓名|dept|奖金", "孙八|B|n:3"} << QStringList{"姓名", "Dept"}
        << QStringList{"dept", "奖金"} << true
        << QStringList{"姓名|Dept|dept|奖金", kFirstTitle, "", "@赵六|@A|@|@", kSecondTitle, "",
                       "@孙八|@|@B|@3"};
    // Records whose first two fields are empty are records like any other.
    QTest::addRow("records with two empty leading fields get their own lookup")
        << QStringList{"备注|编号|姓名|工资", "||张三|n:1", "||李四|n:2"}
        << QStringList{"姓名|奖金", "李四|n:8", "张三|n:9"} << QStringList{"姓名", "工资"}
        << QStringList{"奖金"} << true
        << QStringList{"姓名|工资|奖金", "@张三|@1|@9", "@李四|@2|@8", kFirstTitle, "",
                       kSecondTitle};
}

void TestMergedTable::layout()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, tickedFirst);
    QFETCH(QStringList, tickedSecond);
    QFETCH(bool, secondOnly);
    QFETCH(QStringList, expected);

    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf(first)}, {kSecond, sheetOf(second)}};
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressObserver progress;
    GenerateMergedTable(fixture.input({kFirst, kSecond},
                                      {{kFirst, tickedFirst}, {kSecond, tickedSecond}}, secondOnly),
                        link, progress);
    COMPARE_GRID(renderSheet(workbook, "Sheet2"), gridOf(expected));
    QCOMPARE(workbook.lastRow(workbook.sheetIndex("Sheet1")), 0);
}

void TestMergedTable::keys_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QStringList>("keyFields");
    QTest::addColumn<QStringList>("secondKeyFields");
    QTest::addColumn<QStringList>("tickedFirst");
    QTest::addColumn<QStringList>("expected");

    // The second sheet ticks 奖金 in every row.
    QTest::addRow("shared name told apart by the second field")
        << QStringList{"姓名|工号|工资", "张三|001|n:1", "张三|002|n:2", "李四|003|n:3"}
        << QStringList{"姓名|工号|奖金", "张三|002|n:20", "张三|001|n:10", "张三|004|n:40"}
        << QStringList{"姓名", "工号"} << QStringList{} << QStringList{"姓名", "工号", "工资"}
        << QStringList{"姓名|工号|工资|奖金",
                       "@张三|@001|@1|@10",
                       "@张三|@002|@2|@20",
                       kFirstTitle,
                       "",
                       "@李四|@003|@3|@",
                       kSecondTitle,
                       "",
                       "@张三|@004|@|@40"};
    QTest::addRow("one part a number column, the other text")
        << QStringList{"姓名|工号|工资", "张三|n:7|n:1", "张三|n:8|n:2"}
        << QStringList{"姓名|工号|奖金", "张三|8|n:20", "张三|9|n:90"}
        << QStringList{"姓名", "工号"} << QStringList{} << QStringList{"工号", "工资"}
        << QStringList{"工号|工资|奖金", "@8|@2|@20",  kFirstTitle, "",
                       "@7|@1|@",        kSecondTitle, "",          "@9|@|@90"};
    // The first sheet's key column of a second-only row comes from the second sheet's key.
    QTest::addRow("differently named key")
        << QStringList{"姓名|工资", "张三|n:1", "赵六|n:2"}
        << QStringList{"职工姓名|奖金", "张三|n:9", "孙八|n:3"} << QStringList{"姓名"}
        << QStringList{"职工姓名"} << QStringList{"姓名", "工资"}
        << QStringList{"姓名|工资|奖金", "@张三|@1|@9", kFirstTitle, "",
                       "@赵六|@2|@",     kSecondTitle,  "",          "@孙八|@|@3"};
    QTest::addRow("differently named composite key")
        << QStringList{"姓名|工号|工资", "张三|001|n:1", "张三|002|n:2"}
        << QStringList{"员工编号|职工姓名|奖金", "002|张三|n:20", "003|张三|n:30"}
        << QStringList{"姓名", "工号"} << QStringList{"职工姓名", "员工编号"}
        << QStringList{"姓名", "工号", "工资"}
        << QStringList{"姓名|工号|工资|奖金", "@张三|@002|@2|@20", kFirstTitle, "",
                       "@张三|@001|@1|@",     kSecondTitle,        "",          "@张三|@003|@|@30"};
    // The second sheet also has a 姓名, but the key pairs 姓名 with 职工姓名.
    QTest::addRow("key counterpart before an equal name")
        << QStringList{"姓名|工资", "张三|n:1"}
        << QStringList{"姓名|职工姓名|奖金", "甲|张三|n:9", "乙|孙八|n:3"} << QStringList{"姓名"}
        << QStringList{"职工姓名"} << QStringList{"姓名", "工资"}
        << QStringList{"姓名|工资|奖金", "@张三|@1|@9", kFirstTitle, "", kSecondTitle, "",
                       "@孙八|@|@3"};
    // All parts empty: an empty key, in no block. Some parts empty: compared as they are.
    QTest::addRow("empty parts")
        << QStringList{"姓名|工号|工资", "张三||n:1", "||n:2", "李四||n:4"}
        << QStringList{"姓名|工号|奖金", "||n:8", "张三||n:7", "李四|004|n:6"}
        << QStringList{"姓名", "工号"} << QStringList{} << QStringList{"姓名", "工号", "工资"}
        << QStringList{"姓名|工号|工资|奖金", "@张三|@|@1|@7", kFirstTitle, "",
                       "@李四|@|@4|@",        kSecondTitle,    "",          "@李四|@004|@|@6"};
}

void TestMergedTable::keys()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, keyFields);
    QFETCH(QStringList, secondKeyFields);
    QFETCH(QStringList, tickedFirst);
    QFETCH(QStringList, expected);

    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf(first)}, {kSecond, sheetOf(second)}};
    fixture.keyFields = keyFields;
    fixture.secondKeyFields = secondKeyFields;
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressObserver progress;
    GenerateMergedTable(
        fixture.input({kFirst, kSecond}, {{kFirst, tickedFirst}, {kSecond, {"奖金"}}}), link,
        progress);
    COMPARE_GRID(renderSheet(workbook, "Sheet2"), gridOf(expected));
}

void TestMergedTable::namesHoldingCaret()
{
    MergeFixture fixture;
    const QString first = QStringLiteral("工^资$"), second = QStringLiteral("奖^金$");
    fixture.sheets = {{first, sheetOf({"姓名|部^门|基本^工资", "张三|A|n:1", "赵六|B|n:2"})},
                      {second, sheetOf({"姓名|部^门|奖^金", "张三|C|n:9", "孙八|D|n:3"})}};
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressObserver progress;
    GenerateMergedTable(
        fixture.input({first, second}, {{first, {"部^门", "基本^工资"}}, {second, {"奖^金"}}}),
        link, progress);
    COMPARE_GRID(renderSheet(workbook, "Sheet2"),
                 gridOf({"部^门|基本^工资|奖^金", "@A|@1|@9", kFirstTitle, "", "@B|@2|@",
                         kSecondTitle, "", "@D|@|@3"}));
}

void TestMergedTable::refusals_data()
{
    QTest::addColumn<QStringList>("tickedFirst");
    QTest::addColumn<QStringList>("tickedSecond");
    QTest::addColumn<QString>("message");
    const QString duplicates =
        QStringLiteral("系统分析出有以下字段(表头)同时被选,请重新处理后再试!\n\r\n\r");
    QTest::addRow("key ticked in both")
        << QStringList{"姓名", "工资"} << QStringList{"姓名", "奖金"} << duplicates + "【姓名】";
    QTest::addRow("two fields, first sheet's order")
        << QStringList{"姓名", "工资", "部门"} << QStringList{"部门", "奖金", "姓名"}
        << duplicates + "【姓名,部门】";
    // Two titles in an otherwise empty sheet would be no table at all.
    QTest::addRow("no field ticked in either sheet")
        << QStringList{} << QStringList{}
        << "表一【表一$】和表二【表二$】都没有勾选字段，合并表没有"
           "可写的列。请在“②指定表头”中勾选要合并的字段后再试。";
}

void TestMergedTable::refusals()
{
    QFETCH(QStringList, tickedFirst);
    QFETCH(QStringList, tickedSecond);
    QFETCH(QString, message);

    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf({"姓名|工资|部门", "张三|n:1|A"})},
                      {kSecond, sheetOf({"姓名|奖金|部门", "张三|n:2|B"})}};
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressLog progress;
    try {
        GenerateMergedTable(
            fixture.input({kFirst, kSecond}, {{kFirst, tickedFirst}, {kSecond, tickedSecond}}),
            link, progress);
        QFAIL("no refusal");
    } catch (const MergeRefusal& refusal) {
        QCOMPARE(refusal.message(), message);
    }
    QCOMPARE(fixture.tablesOpened, 0);
    QCOMPARE(workbook.lastRow(workbook.sheetIndex("Sheet2")), 0);
    QVERIFY(progress.calls.isEmpty());
}

void TestMergedTable::errors_data()
{
    QTest::addColumn<QStringList>("mergeSheets");
    QTest::addColumn<QString>("keyField");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("rowsWritten");
    QTest::addRow("one merge sheet") << QStringList{kFirst} << "姓名"
                                     << "参与合并的工作表只有 1 个" << 0;
    QTest::addRow("sheet not in the sheet list") << QStringList{kFirst, "别的$"} << "姓名"
                                                 << "工作表“别的$”不在工作簿的工作表列表中" << 0;
    QTest::addRow("key field missing: header already written")
        << QStringList{kFirst, kSecond} << "编号"
        << "Field '编号' not found" << 1;
    // Of a key of several fields, the one missing is named.
    QTest::addRow("second field of the key missing in the second sheet")
        << QStringList{kFirst, kSecond} << "姓名 + 部门"
        << "Field '部门' not found" << 1;
}

void TestMergedTable::errors()
{
    QFETCH(QStringList, mergeSheets);
    QFETCH(QString, keyField);
    QFETCH(QString, message);
    QFETCH(int, rowsWritten);

    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf(kStaff)}, {kSecond, sheetOf(kOther)}};
    fixture.keyFields = SplitKeyFieldNames(keyField);
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressObserver progress;
    try {
        GenerateMergedTable(fixture.input(mergeSheets, {{kFirst, {"姓名"}}, {kSecond, {"奖金"}}}),
                            link, progress);
        QFAIL("no error");
    } catch (const MergeRefusal&) {
        QFAIL("an error reported as a refusal");
    } catch (const EngineError& error) {
        QVERIFY2(error.message().startsWith(message), qPrintable(error.message()));
    }
    QCOMPARE(workbook.lastRow(workbook.sheetIndex("Sheet2")), rowsWritten);
}

void TestMergedTable::secondGenerationGoesBelow()
{
    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf({"姓名|工资", "张三|n:1", "赵六|n:2"})},
                      {kSecond, sheetOf({"姓名|奖金", "张三|n:9", "孙八|n:3"})}};
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressObserver progress;
    const MergeInput input =
        fixture.input({kFirst, kSecond}, {{kFirst, {"姓名", "工资"}}, {kSecond, {"奖金"}}});
    const QStringList once = {"姓名|工资|奖金", "@张三|@1|@9", kFirstTitle, "",
                              "@赵六|@2|@",     kSecondTitle,  "",          "@孙八|@|@3"};
    const GenerationSummary first = GenerateMergedTable(input, link, progress);
    const GenerationSummary second = GenerateMergedTable(input, link, progress);
    QCOMPARE(first.headerRow, 1);
    QCOMPARE(second.headerRow, once.size() + 1);
    COMPARE_GRID(renderSheet(workbook, "Sheet2"), gridOf(once + once));
}

void TestMergedTable::progress()
{
    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf(kStaff)}, {kSecond, sheetOf(kOther)}};
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressLog progress;
    const GenerationSummary summary = GenerateMergedTable(
        fixture.input({kFirst, kSecond}, {{kFirst, {"姓名"}}, {kSecond, {"奖金"}}}), link,
        progress);
    // Once per data row, the titles and the empty rows counted but not reported.
    QCOMPARE(progress.calls.join(';'),
             QStringLiteral("2/14;3/14;4/14;7/14;8/14;11/14;12/14;13/14;14/14"));
    QCOMPARE(summary.matchedRows, 3);
    QCOMPARE(summary.firstOnlyRows, 2);
    QCOMPARE(summary.secondOnlyRows, 4);
    QCOMPARE(summary.lastRow, 14);
}

QTEST_GUILESS_MAIN(TestMergedTable)
#include "tst_mergedtable.moc"
