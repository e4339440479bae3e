#include "mergefixture.h"
#include "outputgrid.h"

#include "merge/ComparisonTable.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"

#include <QtTest>

namespace {

// These names serve both as the keys of fixture.sheets and in the list of sheets to merge; a sheet
// is found only if the two agree, "$" included.
const QString kFirst = QStringLiteral("表一$");
const QString kSecond = QStringLiteral("表二$");

// 张三, 李四, 王五 in both; 赵六, 钱七 only in the first; 孙八, 周九, 吴十, 郑一 only in the
// second.
const QStringList kStaff = {
    "姓名|工资|部门",   "张三|n:5000|办公室", "李四|n:4000|财务",
    "王五|n:4500|后勤", "赵六|n:3000|办公室", "钱七|n:2000|",
};
// The four names missing from kStaff stand between the shared ones, so the tests see that matches
// are found by key and that the unmatched records keep their sheet order.
const QStringList kOther = {
    "姓名|奖金",  "孙八|n:100", "张三|n:500", "周九|n:200",
    "李四|n:300", "吴十|n:400", "王五|n:600", "郑一|n:700",
};

} // namespace

class TestComparisonTable : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void errors_data();
    void errors();
    void keys_data();
    void keys();
    void keyFieldMissing_data();
    void keyFieldMissing();
    void secondGenerationGoesBelow();
    void progress();
    void sideTitles_data();
    void sideTitles();
};

// In the expected rows a lone "@" stands where a record has an empty field, and nothing at all
// where that half of the row was left alone. Cells without a kind such as "n:" are text.
void TestComparisonTable::layout_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QStringList>("expected");
    // The summary's last row counts both empty rows even when nothing follows them: header +
    // matched + 1 + first-only + 1 + second-only. The first case gives 1 + 3 + 1 + 2 + 1 + 4 = 12.
    QTest::addColumn<int>("lastRow");

    // Matched rows 2-4 as text, row 5 empty, first-only rows 6-7 and, after row 8, the
    // second-only rows 9-12 with their own kinds; each half untouched in the other's rows.
    QTest::addRow("3 matched, 2 first-only, 4 second-only")
        << kStaff << kOther
        << QStringList{"姓名|工资|部门|姓名|奖金",
                       "@张三|@5000|@办公室|@张三|@500",
                       "@李四|@4000|@财务|@李四|@300",
                       "@王五|@4500|@后勤|@王五|@600",
                       "",
                       "@赵六|@n:3000|@办公室",
                       "@钱七|@n:2000|@",
                       "",
                       "|||@孙八|@n:100",
                       "|||@周九|@n:200",
                       "|||@吴十|@n:400",
                       "|||@郑一|@n:700"}
        << 12;
    QTest::addRow("no first-only records: two empty rows")
        << QStringList{"姓名|工资", "张三|n:1"} << QStringList{"姓名|奖金", "张三|n:2", "李四|n:3"}
        << QStringList{"姓名|工资|姓名|奖金", "@张三|@1|@张三|@2", "", "", "||@李四|@n:3"} << 5;
    // The expected grid ends at row 2 while lastRow is 1 + 1 + 1 + 0 + 1 + 0 = 4, so the two
    // checks differ on purpose.
    QTest::addRow("nothing unmatched: two empty rows after the matched")
        << QStringList{"姓名|工资", "张三|n:1"} << QStringList{"姓名|奖金", "张三|n:2"}
        << QStringList{"姓名|工资|姓名|奖金", "@张三|@1|@张三|@2"} << 4;
    QTest::addRow("header-only sheets")
        << QStringList{"姓名|工资"} << QStringList{"姓名"} << QStringList{"姓名|工资|姓名"} << 3;
    // Date 45000 becomes the text 2023/3/15 in a matched row, while 45001 stays a date in an
    // unmatched one. The error value is the exception: it turns into the text #N/A even there. 007
    // must keep its zeros.
    QTest::addRow("kinds kept in unmatched rows, text in matched")
        << QStringList{"姓名|日期|在职|编号", "张三|d:45000|b:1|007", "赵六|d:45001|b:0|",
                       "钱七|d:45001.5|b:1|e:#N/A"}
        << QStringList{"姓名|日期|在职", "张三|d:44000|b:0", "孙八||b:1"}
        << QStringList{"姓名|日期|在职|编号|姓名|日期|在职",
                       "@张三|@2023/3/15|@True|@007|@张三|@2020/6/18|@False",
                       "",
                       "@赵六|@d:45001|@b:0|@",
                       "@钱七|@d:45001.5|@b:1|@#N/A",
                       "",
                       "||||@孙八|@|@b:1"}
        << 7;
    // AB finds ABC by prefix and so counts as matched. ABC equals no key of the first sheet, so it
    // is listed a second time among the second-only records.
    QTest::addRow("partial key AB takes ABC, ABC also second-only")
        << QStringList{"姓名|工资", "AB|n:1"} << QStringList{"姓名|奖金", "ABC|n:2"}
        << QStringList{"姓名|工资|姓名|奖金", "@AB|@1|@ABC|@2", "", "", "||@ABC|@n:2"} << 5;
    // ABC comes first in the second sheet, so taking the first prefix hit would give 3; the exact
    // key must win and give 2.
    QTest::addRow("partial key AB prefers AB to ABC")
        << QStringList{"姓名|工资", "AB|n:1"} << QStringList{"姓名|奖金", "ABC|n:3", "AB|n:2"}
        << QStringList{"姓名|工资|姓名|奖金", "@AB|@1|@AB|@2", "", "", "||@ABC|@n:3"} << 5;
    // Each record of the first sheet does its own lookup, so one record of the second can appear
    // in several rows.
    QTest::addRow("shared key: two rows, same right half")
        << QStringList{"姓名|工资", "张三|n:1", "张三|n:2"} << QStringList{"姓名|奖金", "张三|n:9"}
        << QStringList{"姓名|工资|姓名|奖金", "@张三|@1|@张三|@9", "@张三|@2|@张三|@9"} << 5;
    // The records with 1 and 8 appear in no block: two empty keys do not match each other, and
    // neither is listed as unmatched.
    QTest::addRow("empty keys are never unmatched")
        << QStringList{"姓名|工资", "|n:1", "张三|n:2"}
        << QStringList{"姓名|奖金", "|n:8", "张三|n:9"}
        << QStringList{"姓名|工资|姓名|奖金", "@张三|@2|@张三|@9"} << 4;
    // Fetching unmatched records again by key would show 1 twice and 3 twice.
    QTest::addRow("unmatched records sharing a key each show their own values")
        << QStringList{"姓名|工资", "郑一|n:1", "郑一|n:2"}
        << QStringList{"姓名|奖金", "周九|n:3", "周九|n:4"}
        << QStringList{"姓名|工资|姓名|奖金", "", "@郑一|@n:1", "@郑一|@n:2", "", "||@周九|@n:3",
                       "||@周九|@n:4"}
        << 7;
    // The key is the third column here, and the second sheet lists the names in reverse: 张三 must
    // get 9 and 李四 8, whatever the empty fields before the key.
    QTest::addRow("records with two empty leading fields get their own lookup")
        << QStringList{"备注|编号|姓名", "||张三", "||李四"}
        << QStringList{"姓名|奖金", "李四|n:8", "张三|n:9"}
        << QStringList{"备注|编号|姓名|姓名|奖金", "@|@|@张三|@张三|@9", "@|@|@李四|@李四|@8"} << 5;
}

void TestComparisonTable::layout()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, expected);
    QFETCH(int, lastRow);

    // No key field is set, so these cases rest on the fixture's default.
    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf(first)}, {kSecond, sheetOf(second)}};
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressObserver progress;
    const GenerationSummary summary =
        GenerateComparisonTable(fixture.input({kFirst, kSecond}), link, progress);
    COMPARE_GRID(renderSheet(workbook, "Sheet1"), gridOf(expected));
    QCOMPARE(summary.lastRow, lastRow);
    // The table belongs on Sheet1 alone; Sheet2 must stay empty.
    QCOMPARE(workbook.lastRow(workbook.sheetIndex("Sheet2")), 0);
}

void TestComparisonTable::errors_data()
{
    QTest::addColumn<QStringList>("mergeSheets");
    QTest::addColumn<QString>("keyField");
    QTest::addColumn<QString>("message");
    // Rows left on Sheet1 after the error: 0 if it stopped before writing, 1 if the header was
    // already out when the key field was looked up.
    QTest::addColumn<int>("rowsWritten");
    QTest::addRow("one merge sheet") << QStringList{kFirst} << "姓名"
                                     << "参与合并的工作表只有 1 个" << 0;
    QTest::addRow("sheet that cannot be opened") << QStringList{kFirst, "别的$"} << "姓名"
                                                 << "工作簿中没有工作表“别的$”" << 0;
    QTest::addRow("key field missing: header already written")
        << QStringList{kFirst, kSecond} << "编号"
        << "Field '编号' not found" << 1;
    QTest::addRow("empty key field") << QStringList{kFirst, kSecond} << ""
                                     << "Field '' not found" << 1;
}

void TestComparisonTable::errors()
{
    QFETCH(QStringList, mergeSheets);
    QFETCH(QString, keyField);
    QFETCH(QString, message);
    QFETCH(int, rowsWritten);

    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf(kStaff)}, {kSecond, sheetOf(kOther)}};
    fixture.keyField = keyField;
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressLog progress;
    try {
        GenerateComparisonTable(fixture.input(mergeSheets), link, progress);
        QFAIL("no error");
    } catch (const EngineError& error) {
        QVERIFY2(error.message().startsWith(message), qPrintable(error.message()));
    }
    QCOMPARE(workbook.lastRow(workbook.sheetIndex("Sheet1")), rowsWritten);
}

void TestComparisonTable::keys_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QStringList>("keyFields");
    // An empty list means that the second sheet uses the names in keyFields.
    QTest::addColumn<QStringList>("secondKeyFields");
    QTest::addColumn<QStringList>("expected");

    // The second sheet has 002 before 001, so a lookup by name alone would give both 张三 records
    // 20; with the number they get 10 and 20.
    QTest::addRow("shared name told apart by the second field")
        << QStringList{"姓名|工号|工资", "张三|001|n:1", "张三|002|n:2", "李四|003|n:3"}
        << QStringList{"姓名|工号|奖金", "张三|002|n:20", "张三|001|n:10", "王五|004|n:40"}
        << QStringList{"姓名", "工号"} << QStringList{}
        << QStringList{"姓名|工号|工资|姓名|工号|奖金",
                       "@张三|@001|@1|@张三|@001|@10",
                       "@张三|@002|@2|@张三|@002|@20",
                       "",
                       "@李四|@003|@n:3",
                       "",
                       "|||@王五|@004|@n:40"};
    // One field alone would match 张 with 张三 by its prefix.
    QTest::addRow("several fields are compared exactly")
        << QStringList{"姓名|工号", "张|001"} << QStringList{"姓名|工号", "张三|001"}
        << QStringList{"姓名", "工号"} << QStringList{}
        << QStringList{"姓名|工号|姓名|工号", "", "@张|@001", "", "||@张三|@001"};
    // The number 7 and the text "7" have to count as equal parts of a key.
    QTest::addRow("one part a number column, the other text")
        << QStringList{"姓名|工号|工资", "张三|n:7|n:1", "张三|n:8|n:2"}
        << QStringList{"姓名|工号|奖金", "张三|8|n:20", "张三|7|n:10"}
        << QStringList{"姓名", "工号"} << QStringList{}
        << QStringList{"姓名|工号|工资|姓名|工号|奖金", "@张三|@7|@1|@张三|@7|@10",
                       "@张三|@8|@2|@张三|@8|@20"};
    // A single field keeps its prefix search under another name.
    QTest::addRow("differently named key")
        << QStringList{"姓名|工资", "张|n:1", "赵六|n:2"}
        << QStringList{"职工姓名|奖金", "张三|n:9", "孙八|n:3"} << QStringList{"姓名"}
        << QStringList{"职工姓名"} << QStringList{"姓名|工资|职工姓名|奖金",
                                                  "@张|@1|@张三|@9",
                                                  "",
                                                  "@赵六|@n:2",
                                                  "",
                                                  "||@张三|@n:9",
                                                  "||@孙八|@n:3"};
    // Key names are paired by their place in the two lists, 姓名 with 职工姓名 and 工号 with 员工编号, not by
    // column position. The right half still shows the second sheet's own column order.
    QTest::addRow("differently named composite key, other column order")
        << QStringList{"姓名|工号|工资", "张三|001|n:1", "张三|002|n:2"}
        << QStringList{"员工编号|职工姓名|奖金", "002|张三|n:20", "001|张三|n:10"}
        << QStringList{"姓名", "工号"} << QStringList{"职工姓名", "员工编号"}
        << QStringList{"姓名|工号|工资|员工编号|职工姓名|奖金", "@张三|@001|@1|@001|@张三|@10",
                       "@张三|@002|@2|@002|@张三|@20"};
    // All parts empty: an empty key, in no block. Some parts empty: compared as they are.
    QTest::addRow("empty parts") << QStringList{"姓名|工号|工资", "张三||n:1", "||n:2", "|001|n:3",
                                                "李四||n:4"}
                                 << QStringList{"姓名|工号|奖金", "||n:8", "|001|n:9", "张三||n:7",
                                                "李四|004|n:6"}
                                 << QStringList{"姓名", "工号"} << QStringList{}
                                 << QStringList{"姓名|工号|工资|姓名|工号|奖金",
                                                "@张三|@|@1|@张三|@|@7",
                                                "@|@001|@3|@|@001|@9",
                                                "",
                                                "@李四|@|@n:4",
                                                "",
                                                "|||@李四|@004|@n:6"};
}

void TestComparisonTable::keys()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, keyFields);
    QFETCH(QStringList, secondKeyFields);
    QFETCH(QStringList, expected);

    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf(first)}, {kSecond, sheetOf(second)}};
    fixture.keyFields = keyFields;
    fixture.secondKeyFields = secondKeyFields;
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressObserver progress;
    GenerateComparisonTable(fixture.input({kFirst, kSecond}), link, progress);
    COMPARE_GRID(renderSheet(workbook, "Sheet1"), gridOf(expected));
}

void TestComparisonTable::keyFieldMissing_data()
{
    QTest::addColumn<QStringList>("keyFields");
    QTest::addColumn<QStringList>("secondKeyFields");
    QTest::addColumn<QString>("message");
    // A mismatch in the number of key fields is found before the header is written (0); a missing
    // field only after it (1).
    QTest::addColumn<int>("rowsWritten");
    // 表二 calls its number 编号.
    QTest::addRow("second sheet lacks the name, none given")
        << QStringList{"姓名", "工号"} << QStringList{} << "Field '工号' not found" << 1;
    // An empty message means that the generation must succeed. The 4 rows are the header, 张三, an
    // empty row and 李四; the workbook does not count the empty row after them, as nothing is
    // written below it.
    QTest::addRow("second sheet's own name given")
        << QStringList{"姓名", "工号"} << QStringList{"姓名", "编号"} << "" << 4;
    // 编号 exists in the second sheet only, which does not help: the first list is looked up in the
    // first sheet.
    QTest::addRow("first sheet lacks a key field")
        << QStringList{"姓名", "编号"} << QStringList{"姓名", "编号"} << "Field '编号' not found"
        << 1;
    QTest::addRow("second names fewer than first")
        << QStringList{"姓名", "工号"} << QStringList{"编号"}
        << "表二关联字段有 1 个，表一关联字段有 2 个" << 0;
}

void TestComparisonTable::keyFieldMissing()
{
    QFETCH(QStringList, keyFields);
    QFETCH(QStringList, secondKeyFields);
    QFETCH(QString, message);
    QFETCH(int, rowsWritten);

    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf({"姓名|工号", "张三|001", "李四|002"})},
                      {kSecond, sheetOf({"编号|姓名", "001|张三"})}};
    fixture.keyFields = keyFields;
    fixture.secondKeyFields = secondKeyFields;
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressObserver progress;
    try {
        GenerateComparisonTable(fixture.input({kFirst, kSecond}), link, progress);
        QVERIFY2(message.isEmpty(), "no error");
    } catch (const EngineError& error) {
        // The isEmpty check is needed because every string starts with the empty one; without it
        // an error in the case that should succeed would pass.
        QVERIFY2(!message.isEmpty() && error.message().startsWith(message),
                 qPrintable(error.message()));
    }
    QCOMPARE(workbook.lastRow(workbook.sheetIndex("Sheet1")), rowsWritten);
}

void TestComparisonTable::secondGenerationGoesBelow()
{
    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf({"姓名|工资", "张三|n:1", "赵六|n:2"})},
                      {kSecond, sheetOf({"姓名|奖金", "张三|n:9", "孙八|n:3"})}};
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressObserver progress;
    // Six rows ending in a filled one, so the second table's header is due at row 7, directly
    // below with no gap.
    const QStringList once = {"姓名|工资|姓名|奖金", "@张三|@1|@张三|@9", "", "@赵六|@n:2", "",
                              "||@孙八|@n:3"};
    GenerateComparisonTable(fixture.input({kFirst, kSecond}), link, progress);
    const GenerationSummary second =
        GenerateComparisonTable(fixture.input({kFirst, kSecond}), link, progress);
    QCOMPARE(second.headerRow, once.size() + 1);
    COMPARE_GRID(renderSheet(workbook, "Sheet1"), gridOf(once + once));
}

void TestComparisonTable::progress()
{
    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf(kStaff)}, {kSecond, sheetOf(kOther)}};
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressLog progress;
    GenerateComparisonTable(fixture.input({kFirst, kSecond}), link, progress);
    // Once per data row, the empty rows between the blocks counted but not reported.
    QCOMPARE(progress.calls.join(';'),
             QStringLiteral("2/12;3/12;4/12;6/12;7/12;9/12;10/12;11/12;12/12"));
}

void TestComparisonTable::sideTitles_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<bool>("titles");
    QTest::addColumn<bool>("numbers");
    QTest::addColumn<bool>("marks");
    QTest::addColumn<int>("times"); // generations into the sheet, one below the other
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("merged"); // and bold: the first cell of each
    const QStringList first = {"姓名|工号|基本工资", "张三|007|n:5000", "赵六|012|n:3000.5"};
    const QStringList second = {"姓名|基本工资", "张三|n:5100", "孙八|n:100"};
    QTest::addRow("a title over each block") << first << second << true << false << false << 1
                                             << QStringList{"表一：表一$|||表二：表二$",
                                                            "姓名|工号|基本工资|姓名|基本工资",
                                                            "@张三|@007|@5000|@张三|@5100",
                                                            "",
                                                            "@赵六|@012|@n:3000.5",
                                                            "",
                                                            "|||@孙八|@n:100"}
                                             << QStringList{"A1:C1", "D1:E1"};
    QTest::addRow("off: the header heads the table")
        << first << second << false << false << false << 1
        << QStringList{"姓名|工号|基本工资|姓名|基本工资",
                       "@张三|@007|@5000|@张三|@5100",
                       "",
                       "@赵六|@012|@n:3000.5",
                       "",
                       "|||@孙八|@n:100"}
        << QStringList{};
    // Every row of a number field a number, matched or not; 工号 "007" stays text.
    QTest::addRow("with numbers as numbers") << first << second << true << true << false << 1
                                             << QStringList{"表一：表一$|||表二：表二$",
                                                            "姓名|工号|基本工资|姓名|基本工资",
                                                            "@张三|@007|#n:5000|@张三|#n:5100",
                                                            "",
                                                            "@赵六|@012|#n:3000.5",
                                                            "",
                                                            "|||@孙八|#n:100"}
                                             << QStringList{"A1:C1", "D1:E1"};
    QTest::addRow("the difference count stands outside both blocks")
        << first << second << true << false << true << 1
        << QStringList{"表一：表一$|||表二：表二$",
                       "姓名|工号|基本工资|姓名|基本工资|差异",
                       "@张三|@007|@5000|@张三|@5100|n:1",
                       "",
                       "@赵六|@012|@n:3000.5",
                       "",
                       "|||@孙八|@n:100"}
        << QStringList{"A1:C1", "D1:E1"};
    QTest::addRow("a block of one column is not merged")
        << QStringList{"姓名", "张三"} << QStringList{"姓名|奖金", "张三|n:9"} << true << false
        << false << 1 << QStringList{"表一：表一$|表二：表二$", "姓名|姓名|奖金", "@张三|@张三|@9"}
        << QStringList{"B1:C1"};
    QTest::addRow("a second generation titles its own table")
        << QStringList{"姓名|工资", "张三|n:1"} << QStringList{"姓名|奖金", "张三|n:9"} << true
        << false << false << 2
        << QStringList{"表一：表一$||表二：表二$", "姓名|工资|姓名|奖金", "@张三|@1|@张三|@9",
                       "表一：表一$||表二：表二$", "姓名|工资|姓名|奖金", "@张三|@1|@张三|@9"}
        << QStringList{"A1:B1", "C1:D1", "A4:B4", "C4:D4"};
}

void TestComparisonTable::sideTitles()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(bool, titles);
    QFETCH(bool, numbers);
    QFETCH(bool, marks);
    QFETCH(int, times);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, merged);

    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf(first)}, {kSecond, sheetOf(second)}};
    MergeInput input = fixture.input({kFirst, kSecond});
    input.sideTitles = titles;
    input.numbersAsNumbers = numbers;
    input.markDifferences = marks;
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressObserver progress;
    GenerationSummary summary;
    for (int n = 0; n < times; ++n)
        summary = GenerateComparisonTable(input, link, progress);
    QCOMPARE(summary.titleRow, titles ? summary.headerRow - 1 : 0);
    // renderSheet also saves the workbook and reads it back, merged ranges and bold included.
    COMPARE_GRID(renderSheet(workbook, "Sheet1"), gridOf(expected));
    const int sheet = workbook.sheetIndex("Sheet1");
    QStringList gotMerged, gotBold, wantBold;
    for (const OutputMergedRange& range : workbook.mergedRanges(sheet))
        gotMerged << cellName(range.firstRow, range.firstColumn) + ":" +
                         cellName(range.lastRow, range.lastColumn);
    QCOMPARE(gotMerged, merged);
    for (int row = 1; row <= workbook.lastRow(sheet); ++row)
        for (int column = 1; column <= workbook.lastColumn(sheet); ++column) {
            if (workbook.cellBold(sheet, row, column))
                gotBold << cellName(row, column);
            const auto cell = workbook.cell(sheet, row, column);
            if (cell && cell->value.text.startsWith(QStringLiteral("表")) &&
                cell->value.text.contains(QStringLiteral("：")))
                wantBold << cellName(row, column);
        }
    QCOMPARE(gotBold, wantBold);
    // The titles are not what the columns are fitted to.
    if (titles)
        QVERIFY(workbook.columnWidth(sheet, 1) < DisplayWidth(QStringView(u"表一：表一$")));
}

// Starts only a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestComparisonTable)
#include "tst_comparisontable.moc"
