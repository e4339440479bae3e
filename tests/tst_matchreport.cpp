// The matching options through both generators, and the match report they return.
#include "mergefixture.h"
#include "outputgrid.h"

#include "merge/ComparisonTable.h"
#include "merge/MatchReport.h"
#include "merge/MergedTable.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// The expected report lines and the expected JSON spell these sheet names out, so a change here
// has to be made there too.
const QString kFirst = QStringLiteral("工资$");
const QString kSecond = QStringLiteral("奖金$");

// The workbook ends with generateBoth, so the comparison sheet is copied out as a grid. Each
// summary carries the match report of its own table.
struct Generated
{
    GenerationSummary merged;
    GenerationSummary comparison;
    Grid comparisonGrid;
};

// Runs both generators on one input and into one workbook, so that their reports can be held
// against each other. The fixture's sheets need the fields ticked here: 姓名 and 工资 in the first, 奖金
// in the second. With generateSecondOnly false the merged table leaves the second-only records
// out, but they are still counted.
Generated generateBoth(MergeFixture& fixture, const MatchOptions& options,
                       bool generateSecondOnly = true)
{
    MergeInput input = fixture.input(
        {kFirst, kSecond}, {{kFirst, {"姓名", "工资"}}, {kSecond, {"奖金"}}}, generateSecondOnly);
    // The fixture's input call takes no matching options, so they are set here, before either
    // generator reads the input.
    input.matchOptions = options;
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressObserver progress;
    Generated result;
    result.comparison = GenerateComparisonTable(input, link, progress);
    result.merged = GenerateMergedTable(input, link, progress);
    result.comparisonGrid = renderSheet(workbook, "Sheet1");
    return result;
}

// One key in each sheet; what every combination of the options makes of the pair.
// Row 2 of the first sheet and row 3 of the second (the second table starts in row 2).
//
// 张三|n:100   row 2  matched with the first of two 张三
// 李|n:200     row 3  a prefix of 李四
// |n:50        row 4  empty key
// 孙八 |n:10   row 5  trailing blank: unmatched unless normalized
// 赵六|n:5     row 6  nowhere in the second sheet
// 王五|n:7     row 7  the second sheet has only 王, which finds 王五 in turn
const QStringList kReportFirst = {"姓名|工资",  "张三|n:100", "李|n:200", "|n:50",
                                  "孙八 |n:10", "赵六|n:5",   "王五|n:7"};
// The empty string leaves row 1 blank, so equal positions have different row numbers in the two
// sheets and a mix-up of the sheets would show in the report. 张三 is in rows 3 and 5, 李四 in 4, 孙八
// in 6, the empty key in 7 and 王 in 8.
const QStringList kReportSecond = {"",         "姓名|奖金", "张三|n:1", "李四|n:2",
                                   "张三|n:3", "孙八|n:4",  "|n:5",     "王|n:6"};

} // namespace

class TestMatchReport : public QObject
{
    Q_OBJECT

private slots:
    void keyPairs_data();
    void keyPairs();
    void report_data();
    void report();
    void findings_data();
    void findings();
    void json();
    void severalKeyFields();
    void cleanSummary();
    void doubleListed_data();
    void doubleListed();
    void severalKeyFieldsHints_data();
    void severalKeyFieldsHints();
    void blankRowsAndLongLists_data();
    void blankRowsAndLongLists();
    void builtAlongside();
};

// Unless the match is exact, a first key takes a second key that equals it or begins with it.
// Second-only is decided the other way round: a second key is second-only when no first key equals
// it or begins with it. The two questions are separate, so one record can be matched and
// second-only at once, or neither.
void TestMatchReport::keyPairs_data()
{
    QTest::addColumn<QString>("firstKey");
    QTest::addColumn<QString>("secondKey");
    // Per option set (none, exact, normalize, both): matched, first-only and second-only
    // records, as three digits.
    QTest::addColumn<QStringList>("expected");

    QTest::addRow("equal keys") << "张三"
                                << "张三" << QStringList{"100", "100", "100", "100"};
    // 张 takes 张三, which stays second-only: 张三 finds no key that begins with it.
    QTest::addRow("prefix") << "张"
                            << "张三" << QStringList{"101", "011", "101", "011"};
    // 张 finds 张三 from the second sheet, so it is not second-only either.
    QTest::addRow("first key longer") << "张三"
                                      << "张" << QStringList{"010", "011", "010", "011"};
    // 孙八 is a prefix of the key with the blank, so the second record finds the first in turn and
    // is not second-only, yet the first takes nothing: 010. Exact matching leaves both alone, 011,
    // and normalizing makes them equal, 100.
    QTest::addRow("trailing blank in the first")
        << "孙八 "
        << "孙八" << QStringList{"010", "011", "100", "100"};
    // The reverse of the case before: the first key takes the longer one by its prefix, and the
    // longer one finds nothing in turn, so the record counts twice, 101.
    QTest::addRow("trailing blank in the second")
        << "孙八"
        << "孙八 " << QStringList{"101", "011", "100", "100"};
    // The wide blank at the end behaves like the ordinary one: the shorter key is still a prefix
    // until normalizing makes the two equal.
    QTest::addRow("ideographic space") << "张三\u3000"
                                       << "张三" << QStringList{"010", "011", "100", "100"};
    // With the blank in front neither key is a prefix of the other, so prefix matching finds as
    // little as exact matching does.
    QTest::addRow("leading blank") << " 张三"
                                   << "张三" << QStringList{"011", "011", "100", "100"};
    QTest::addRow("tab, no-break and zero-width")
        << "\u00A0张三\u200B\t"
        << "张三" << QStringList{"011", "011", "100", "100"};
    // Full-width digits are other characters than 001, so nothing matches until normalizing folds
    // them.
    QTest::addRow("full-width digits") << "００１"
                                       << "001" << QStringList{"011", "011", "100", "100"};
    QTest::addRow("full-width letters and punctuation")
        << "ＡＢ－１"
        << "AB-1" << QStringList{"011", "011", "100", "100"};
    // Normalizing does not fold letter case, so the result is the same under the four option sets.
    QTest::addRow("letter case stays") << "ab"
                                       << "AB" << QStringList{"011", "011", "011", "011"};
    // A number and a text with the same digits are one key, whether normalized or not.
    QTest::addRow("number key, text key") << "n:5"
                                          << "5" << QStringList{"100", "100", "100", "100"};
    QTest::addRow("text key, number key") << "5"
                                          << "n:5" << QStringList{"100", "100", "100", "100"};
    // The number key reads as 5, which the full-width digit equals after folding.
    QTest::addRow("full-width digit, number key")
        << "５"
        << "n:5" << QStringList{"011", "011", "100", "100"};
    // 5 takes 50 by its prefix; 50 does not find the number 5 in turn.
    QTest::addRow("number key as prefix of a text")
        << "n:5"
        << "50" << QStringList{"101", "011", "101", "011"};
    // Under normalize blanks alone are an empty key: no match, and in no block.
    QTest::addRow("keys of blanks alone") << "  "
                                          << "  " << QStringList{"100", "100", "000", "000"};
}

void TestMatchReport::keyPairs()
{
    QFETCH(QString, firstKey);
    QFETCH(QString, secondKey);
    QFETCH(QStringList, expected);

    const MatchOptions optionSets[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (int i = 0; i < 4; ++i) {
        const MatchOptions options = optionSets[i];
        MergeFixture fixture;
        fixture.sheets = {{kFirst, sheetOf({"姓名|工资", firstKey + "|n:1"})},
                          {kSecond, sheetOf({"", "姓名|奖金", secondKey + "|n:2"})}};
        const Generated run = generateBoth(fixture, options);
        for (const GenerationSummary* summary : {&run.merged, &run.comparison}) {
            const MatchReport& report = summary->report;
            const QString counts = QStringLiteral("%1%2%3")
                                       .arg(report.matched)
                                       .arg(report.firstOnly)
                                       .arg(report.secondOnly);
            QVERIFY2(
                counts == expected[i],
                qPrintable(
                    QStringLiteral("options %1: %2, expected %3").arg(i).arg(counts, expected[i])));
            QCOMPARE(summary->matchedRows, report.matched);
            QCOMPARE(summary->firstOnlyRows, report.firstOnly);
            QCOMPARE(summary->secondOnlyRows, report.secondOnly);
            // Every first-sheet record is matched, first-only or left out for its empty key.
            QCOMPARE(report.matched + report.firstOnly + report.firstEmptyKeyRows.size(), 1);
            if (expected[i] == QLatin1String("000")) {
                QCOMPARE(report.firstEmptyKeyRows.items(), QList<int>{2});
                QCOMPARE(report.secondEmptyKeyRows.items(), QList<int>{3});
            }
        }
        // The written values are the keys as they stand, whatever made them match.
        if (run.comparison.report->matched == 1)
            QCOMPARE(run.comparisonGrid.value(1).join('|'),
                     "@" + textForm(cellOf(firstKey)) + "|@1|@" + textForm(cellOf(secondKey)) +
                         "|@2");
    }
}

void TestMatchReport::report_data()
{
    QTest::addColumn<bool>("comparison");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("normalize");
    QTest::addColumn<bool>("secondOnly");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("summary");

    const QString sheets =
        QStringLiteral("表一：工资$（6 条记录）；表二：奖金$（6 条记录）；关联字段：姓名");
    // 李四, taken by 李's prefix, is listed again as second-only: its 奖金 2 is counted twice.
    const QString plainVerdict =
        "需要留意 7 处：关联字段为空 2 条，表二关联字段重复 1 个，前缀匹配 1 条（其中 1 条同时"
        "列为表二独有，合计多算 2），空格或全半角不同 1 处，表二未写出 2 条。";
    const QStringList plain = {
        plainVerdict,
        sheets,
        "匹配方式：前缀匹配；不忽略空格和全半角",
        "匹配 2 条；表一独有 3 条；表二独有 1 条",
        "表一关联字段为空、未参与匹配的记录 1 条：第 4 行",
        "表二关联字段为空、未参与匹配的记录 1 条：第 7 行",
        "表二第 3、5 行的关联字段都是“张三”，匹配只用了第 3 行",
        "前缀匹配：“李”（表一第 3 行）→“李四”（表二第 4 行），“李四”另列为表二独有",
        "提示：“孙八 ”（表一第 5 行）与“孙八”（表二第 6 行）勾选“忽略空格和全半角”后会匹配",
        "表二有 2 条记录未写入任何部分（其关联字段在表一中能找到，表一却没有记录匹配到它们）："
        "第 6、8 行",
        "表一“工资”：全表 372 = 匹配 300 + 表一独有 22 + 未写出 50；"
        "输出列合计 322 = 匹配 + 重复写出 0 + 表一独有",
        // 李四 stands in a matched row and again among the second-only records.
        "表二“奖金”：全表 21 = 匹配 3 + 表二独有 0 + 未写出 18；"
        "输出列合计 5 = 匹配 + 重复写出 2 + 表二独有（其中 1 条同时列为表二独有，合计多算 2）",
    };
    const QString plainSummary =
        "需要留意 7 处（关联字段为空 2 条，表二关联字段重复 1 个，前缀匹配 1 条（其中 1 条同时"
        "列为表二独有，合计多算 2），空格或全半角不同 1 处，表二未写出 2 条）；匹配 2 条，表一独有 "
        "3 条，表二独有 1 条（详见“匹配报告”）";
    QTest::addRow("merged table, options off")
        << false << false << false << true << QStringList{"合并表匹配报告（写入 Sheet2）"} + plain
        << "合并表：" + plainSummary;
    QTest::addRow("comparison table, options off")
        << true << false << false << true
        << QStringList{"并列对比表匹配报告（写入 Sheet1）"} + plain
        << "并列对比表：" + plainSummary;

    QStringList withoutSecondOnly = plain;
    withoutSecondOnly[0] =
        "需要留意 7 处：关联字段为空 2 条，表二关联字段重复 1 个，前缀匹配 1 条，"
        "空格或全半角不同 1 处，表二未写出 2 条。";
    withoutSecondOnly[3] = "匹配 2 条；表一独有 3 条；表二独有 1 条（未写出）";
    // 李四 is written once now: no trap, no extra copy.
    withoutSecondOnly[7] = "前缀匹配：“李”（表一第 3 行）→“李四”（表二第 4 行）";
    withoutSecondOnly[11] = "表二“奖金”：全表 21 = 匹配 3 + 表二独有 0 + 未写出 18；"
                            "输出列合计 3 = 匹配 + 重复写出 0 + 表二独有";
    QTest::addRow("merged table without second-only records")
        << false << false << false << false
        << QStringList{"合并表匹配报告（写入 Sheet2）"} + withoutSecondOnly
        << "合并表：需要留意 7 处（关联字段为空 2 条，表二关联字段重复 1 个，前缀匹配 1 条，"
           "空格或全半角不同 1 处，表二未写出 2 条）；匹配 2 条，表一独有 3 条，表二独有 1 条"
           "（详见“匹配报告”）";

    // 孙八 now matches, 李 no longer takes 李四, 王 is second-only.
    QTest::addRow("merged table, exact and normalized")
        << false << true << true << true
        << QStringList{"合并表匹配报告（写入 Sheet2）",
                       "需要留意 3 处：关联字段为空 2 条，表二关联字段重复 1 个。",
                       sheets,
                       "匹配方式：精确匹配；忽略空格和全半角",
                       "匹配 2 条；表一独有 3 条；表二独有 2 条",
                       "表一关联字段为空、未参与匹配的记录 1 条：第 4 行",
                       "表二关联字段为空、未参与匹配的记录 1 条：第 7 行",
                       "表二第 3、5 行的关联字段都是“张三”，匹配只用了第 3 行",
                       "表一“工资”：全表 372 = 匹配 110 + 表一独有 212 + 未写出 50；"
                       "输出列合计 322 = 匹配 + 重复写出 0 + 表一独有",
                       "表二“奖金”：全表 21 = 匹配 5 + 表二独有 8 + 未写出 8；"
                       "输出列合计 13 = 匹配 + 重复写出 0 + 表二独有"}
        << "合并表：需要留意 3 处（关联字段为空 2 条，表二关联字段重复 1 个）；匹配 2 条，"
           "表一独有 3 条，表二独有 2 条（详见“匹配报告”）";
}

void TestMatchReport::report()
{
    QFETCH(bool, comparison);
    QFETCH(bool, exact);
    QFETCH(bool, normalize);
    QFETCH(bool, secondOnly);
    QFETCH(QStringList, lines);
    QFETCH(QString, summary);

    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf(kReportFirst)}, {kSecond, sheetOf(kReportSecond)}};
    // Both tables are generated for every case, and the comparison flag picks the report to check.
    const Generated run = generateBoth(fixture, {exact, normalize}, secondOnly);
    const MatchReport& report = comparison ? run.comparison.report : run.merged.report;
    const QStringList got = MatchReportText(report).split('\n');
    QCOMPARE(got.last(), QString()); // the text ends with a line feed
    // The loop runs to the longer list, leaving out the empty piece after the last line feed. A
    // line missing on either side then shows as "(no line)" and the other side's text is printed
    // with it.
    for (qsizetype i = 0; i < std::max(got.size() - 1, lines.size()); ++i)
        QCOMPARE(got.value(i, "(no line)"), lines.value(i, "(no line)"));
    QCOMPARE(MatchReportSummary(report), summary);
}

// The keys stand from row 2 on in both sheets, as neither starts with a blank row here. An empty
// mergedLines means that the merged table is expected to have the same lines as the comparison
// table.
void TestMatchReport::findings_data()
{
    QTest::addColumn<QStringList>("firstKeys");
    QTest::addColumn<QStringList>("secondKeys");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("normalize");
    QTest::addColumn<QStringList>("lines"); // the report's lines after the counts
    // The merged table's lines where they differ: it shows the second sheet's key of a
    // second-only record in the first sheet's key column.
    QTest::addColumn<QStringList>("mergedLines");
    // Occurs when the second key is a prefix of a first key that did not take it: the record is
    // not second-only and not matched, so it is written nowhere.
    const QString unmatched = "表二有 1 条记录未写入任何部分（其关联字段在表一中能找到，"
                              "表一却没有记录匹配到它们）：第 2 行";
    // Two findings come from one pair: the keys would match when normalized, and 孙八 finds the
    // longer key in turn, which keeps it out of the second-only block.
    QTest::addRow("blank in the first")
        << QStringList{"孙八 "} << QStringList{"孙八"} << false << false
        << QStringList{"提示：“孙八 ”（表一第 2 行）与“孙八”（表二第 2 行）勾选“忽略空格和全半角”"
                       "后会匹配",
                       unmatched}
        << QStringList();
    // The pair does match here, so the report tells of the prefix and gives no hint to normalize.
    QTest::addRow("blank in the second, taken by its prefix")
        << QStringList{"孙八"} << QStringList{"孙八 "} << false << false
        << QStringList{"前缀匹配：“孙八”（表一第 2 行）→“孙八 ”（表二第 2 行），“孙八 "
                       "”另列为表二独有"}
        << QStringList();
    // Exact matching leaves the record second-only, so it is written and the line about unwritten
    // records does not appear.
    QTest::addRow("blank in the second, exact")
        << QStringList{"孙八"} << QStringList{"孙八 "} << true << false
        << QStringList{"提示：“孙八”（表一第 2 行）与“孙八 ”（表二第 2 行）勾选“忽略空格和全半角”"
                       "后会匹配"}
        << QStringList();
    // The hint has to normalize both keys: comparing one normalized key with the other as it
    // stands would miss this pair.
    QTest::addRow("neither side in normal form")
        << QStringList{"ＡＢ"} << QStringList{"AB "} << false << false
        << QStringList{"提示：“ＡＢ”（表一第 2 行）与“AB ”（表二第 2 行）勾选“忽略空格和全半角”"
                       "后会匹配"}
        << QStringList();
    // Two first records hold the same text. The hint names the first of them, row 2, and is not
    // repeated for row 3; the line before it lists both rows.
    QTest::addRow("one hint per pair of texts")
        << QStringList{"张三 ", "张三 "} << QStringList{"张三"} << false << false
        << QStringList{"表一第 2、3 行的关联字段都是“张三 ”，表二没有与之匹配的记录",
                       "提示：“张三 ”（表一第 2 行）与“张三”（表二第 2 行）勾选“忽略空格和全半角”"
                       "后会匹配",
                       unmatched}
        << QStringList();
    // The number makes 姓名 a number field of the second sheet, so a total follows: 5 = 0 matched +
    // 5 second-only + 0 not written. The merged table has no column for it and adds where the
    // value went.
    QTest::addRow("full-width digit against a number key")
        << QStringList{"５"} << QStringList{"n:5"} << false << false
        << QStringList{"提示：“５”（表一第 2 行）与“5”（表二第 2 行）勾选“忽略空格和全半角”"
                       "后会匹配",
                       "表二“姓名”：全表 5 = 匹配 0 + 表二独有 5 + 未写出 0；"
                       "输出列合计 5 = 匹配 + 重复写出 0 + 表二独有"}
        << QStringList{
               "提示：“５”（表一第 2 行）与“5”（表二第 2 行）勾选“忽略空格和全半角”"
               "后会匹配",
               "表二“姓名”：全表 5 = 匹配 0 + 表二独有 5 + 未写出 0；"
               "输出列合计 5 = 匹配 + 重复写出 0 + 表二独有（表二独有的行写在表一“姓名”列中）"};
    // What would not show, or would break the line, is written as an escape.
    QTest::addRow("invisible and line-breaking characters shown")
        << QStringList{"张三\u200B", "李四\n"} << QStringList{"张三", "李四"} << true << false
        << QStringList{"提示：“张三\\u200B”（表一第 2 行）与“张三”（表二第 2 "
                       "行）勾选“忽略空格和全半角”"
                       "后会匹配",
                       "提示：“李四\\n”（表一第 3 行）与“李四”（表二第 3 行）勾选“忽略空格和全半角”"
                       "后会匹配"}
        << QStringList();
    // Normalized, the two are one key: the first record is used, no hint is given.
    QTest::addRow("normalized: a key shared across blanks")
        << QStringList{"张三"} << QStringList{"张三 ", "张三"} << false << true
        << QStringList{"表二第 2、3 行的关联字段都是“张三 ”，匹配只用了第 2 行"} << QStringList();
}

void TestMatchReport::findings()
{
    QFETCH(QStringList, firstKeys);
    QFETCH(QStringList, secondKeys);
    QFETCH(bool, exact);
    QFETCH(bool, normalize);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, mergedLines);
    // Text in the other fields, so that no total follows the findings.
    auto sheet = [](const QString& header, const QStringList& keys) {
        // The header is row 1, so the first key is in row 2. The x in the second field keeps 工资
        // and 奖金 from being number fields.
        QStringList rows = {header};
        for (const QString& key : keys)
            rows << key + "|x";
        return sheetOf(rows);
    };
    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheet("姓名|工资", firstKeys)},
                      {kSecond, sheet("姓名|奖金", secondKeys)}};
    const Generated run = generateBoth(fixture, {exact, normalize});
    // The order of the two does not matter, as each report is paired with the lines expected of
    // it.
    const std::pair<const MatchReport*, QStringList> expected[] = {
        {&run.merged.report.get(), mergedLines.isEmpty() ? lines : mergedLines},
        {&run.comparison.report.get(), lines}};
    for (const auto& [report, want] : expected) {
        // The first five lines are the heading, the verdict, the sheets, the way of matching and
        // the counts. What remains are the findings and any total.
        QStringList got = MatchReportText(*report).split('\n').mid(5);
        // The text ends with a line feed, so split leaves an empty last piece.
        got.removeLast();
        QCOMPARE(got, want);
    }
}

void TestMatchReport::json()
{
    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf(kReportFirst)}, {kSecond, sheetOf(kReportSecond)}};
    const Generated run = generateBoth(fixture, {});
    const QByteArray expected = R"({"reports": [{
        "table": "merged", "targetSheet": "Sheet2", "firstSheet": "工资$",
        "verdict": "需要留意 7 处：关联字段为空 2 条，表二关联字段重复 1 个，前缀匹配 1 条（其中 1 条同时列为表二独有，合计多算 2），空格或全半角不同 1 处，表二未写出 2 条。",
        "secondSheet": "奖金$", "keyField": "姓名", "exact": false, "normalize": false,
        "firstRecords": 6, "secondRecords": 6, "matched": 2, "firstOnly": 3, "secondOnly": 1,
        "secondOnlyWritten": true, "firstBlankRows": 0, "secondBlankRows": 0,
        "firstEmptyKeyRowsCount": 1, "secondEmptyKeyRowsCount": 1, "sharedKeysCount": 1,
        "reusedSecondRowsCount": 0, "sharedFirstKeysCount": 0, "prefixMatchesCount": 1,
        "secondUnmatchedRowsCount": 2, "doubleListedRowsCount": 1,
        "firstEmptyKeyRows": [4], "secondEmptyKeyRows": [7],
        "sharedKeys": [{"key": "张三", "rows": [3, 5], "rowCount": 2, "usedRow": 3}],
        "reusedSecondRows": [], "sharedFirstKeys": [],
        "prefixMatches": [{"firstKey": "李", "firstRow": 3, "secondKey": "李四", "secondRow": 4,
                           "alsoSecondOnly": true, "equalFirstRows": [],
                           "equalFirstRowCount": 0}],
        "normalizeHints": [{"firstKey": "孙八 ", "firstRow": 5, "secondKey": "孙八",
                            "secondRow": 6}],
        "normalizeHintCount": 1,
        "secondUnmatchedRows": [6, 8], "doubleListedRows": [4],
        "totals": [
            {"sheet": "first", "field": "工资", "total": 372, "matched": 300, "only": 22,
             "notWritten": 50, "writtenAgain": 0, "output": 322, "doubleListed": 0},
            {"sheet": "second", "field": "奖金", "total": 21, "matched": 3, "only": 0,
             "notWritten": 18, "writtenAgain": 2, "output": 5, "doubleListed": 2}]}]})";
    QJsonParseError error;
    const QJsonDocument want = QJsonDocument::fromJson(expected, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonDocument got = QJsonDocument::fromJson(MatchReportsJson({run.merged.report}));
    QCOMPARE(got, want);

    // Two reports: both in order, texts one empty line apart.
    const QJsonDocument both =
        QJsonDocument::fromJson(MatchReportsJson({run.comparison.report, run.merged.report}));
    QCOMPARE(both["reports"][0]["table"].toString(), "comparison");
    QCOMPARE(both["reports"][1]["table"].toString(), "merged");
    QCOMPARE(MatchReportsText({run.comparison.report, run.merged.report}),
             MatchReportText(run.comparison.report) + "\n" + MatchReportText(run.merged.report));
}

// The whole key stands in each line, parts joined by " / "; the key fields are named for both
// sheets, and the key is compared exactly.
void TestMatchReport::severalKeyFields()
{
    MergeFixture fixture;
    // The records are in rows 2 to 5, and row 4 has both key parts empty.
    fixture.sheets = {{kFirst, sheetOf({"姓名|工号|工资", "张三|001|n:1", "张三|002|n:2", "||n:3",
                                        "李四|003|n:4"})},
                      {kSecond, sheetOf({"职工姓名|员工编号|奖金", "张三|001|n:10", "张三|001|n:11",
                                         "张三|002|n:20", "|  |n:30", "王五|004|n:40"})}};
    // The two lists pair up by position: 姓名 with 职工姓名 and 工号 with 员工编号. The names need not agree
    // between the sheets.
    fixture.keyFields = {"姓名", "工号"};
    fixture.secondKeyFields = {"职工姓名", "员工编号"};
    // exact is passed as false, yet the report must say that the match is exact, as a key of
    // several fields is not matched by prefix. normalize still counts: the second sheet's row 5
    // has an empty part and a part of blanks, and becomes an empty key.
    const Generated run = generateBoth(fixture, {false, true});
    const MatchReport& report = run.comparison.report;
    const QStringList lines = MatchReportText(report).split('\n');
    // Looked up with contains, so their order and the total lines are not checked here. 001 takes
    // row 2 and 002 takes row 4, which makes two matches; 李四 and 王五 are left over, one on each
    // side.
    for (const QString& line : QStringList{
             "表一：工资$（4 条记录）；表二：奖金$（5 条记录）；"
             "关联字段：姓名 + 工号（表二：职工姓名 + 员工编号）",
             "匹配方式：精确匹配；忽略空格和全半角", "匹配 2 条；表一独有 1 条；表二独有 1 条",
             "表一关联字段为空、未参与匹配的记录 1 条：第 4 行",
             "表二关联字段为空、未参与匹配的记录 1 条：第 5 行",
             "表二第 2、3 行的关联字段都是“张三 / 001”，匹配只用了第 2 行"})
        QVERIFY2(lines.contains(line), qPrintable(line));
    const QJsonObject json = MatchReportJson(report);
    QCOMPARE(json["keyField"].toString(), "姓名 + 工号");
    QCOMPARE(json["secondKeyField"].toString(), "职工姓名 + 员工编号");
    QCOMPARE(json["exact"].toBool(), true);
    // Lines are counted from 0, so this skips the heading and the verdict and compares the six
    // lines from the sheets to the shared key.
    QCOMPARE(MatchReportText(run.merged.report).section('\n', 2, 7),
             MatchReportText(report).section('\n', 2, 7));
}

void TestMatchReport::doubleListed_data()
{
    QTest::addColumn<QStringList>("firstRows");
    QTest::addColumn<QStringList>("secondRows");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("secondOnly");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QStringList>("secondTotals"); // the comparison's second-sheet total lines
    QTest::addColumn<QList<int>>("rows");          // doubleListedRows

    const QStringList first = {"姓名|养老保险", "邹华|n:800", "张三|n:400"};
    QTest::addRow("a trailing blank taken by its prefix")
        << first << QStringList{"姓名|养老保险", "邹华 |n:800", "张三|n:400"} << false << true
        << "需要留意 1 处：前缀匹配 1 条（其中 1 条同时列为表二独有，合计多算 800）。"
        << QStringList{"表二“养老保险”：全表 1200 = 匹配 1200 + 表二独有 0 + 未写出 0；"
                       "输出列合计 2000 = 匹配 + 重复写出 800 + 表二独有（其中 1 条同时列为表二"
                       "独有，合计多算 800）"}
        << QList<int>{2};
    QTest::addRow("by field when several number fields show it")
        << first << QStringList{"姓名|基本工资|养老保险", "邹华 |n:5000|n:800", "张三|n:3000|n:400"}
        << false << true
        << "需要留意 1 处：前缀匹配 1 条（其中 1 条同时列为表二独有，合计多算 基本工资 5000、"
           "养老保险 800）。"
        << QStringList{"表二“基本工资”：全表 8000 = 匹配 8000 + 表二独有 0 + 未写出 0；"
                       "输出列合计 13000 = 匹配 + 重复写出 5000 + 表二独有（其中 1 条同时列为"
                       "表二独有，合计多算 5000）",
                       "表二“养老保险”：全表 1200 = 匹配 1200 + 表二独有 0 + 未写出 0；"
                       "输出列合计 2000 = 匹配 + 重复写出 800 + 表二独有（其中 1 条同时列为表二"
                       "独有，合计多算 800）"}
        << QList<int>{2};
    QTest::addRow("no number field to count twice")
        << QStringList{"姓名|部门", "邹华|财务"} << QStringList{"姓名|部门", "邹华 |财务"} << false
        << true << "需要留意 1 处：前缀匹配 1 条（其中 1 条同时列为表二独有）。" << QStringList{}
        << QList<int>{2};
    // 张三 finds 张三丰, and 张三丰 is listed again: there the listing is what tells the clerk.
    QTest::addRow("two first keys on one longer second key")
        << QStringList{"姓名|养老保险", "张|n:1", "张三|n:2"}
        << QStringList{"姓名|养老保险", "张三丰|n:30"} << false << true
        << "需要留意 3 处：表二记录被多行使用 1 条，前缀匹配 2 条（其中 1 条同时列为表二独有，"
           "合计多算 30）。"
        << QStringList{"表二“养老保险”：全表 30 = 匹配 30 + 表二独有 0 + 未写出 0；"
                       "输出列合计 90 = 匹配 + 重复写出 60 + 表二独有（其中 1 条同时列为表二"
                       "独有，合计多算 30）"}
        << QList<int>{2};
    QTest::addRow("exact matching pairs nothing twice")
        << first << QStringList{"姓名|养老保险", "邹华 |n:800", "张三|n:400"} << true << true
        << "需要留意 1 处：空格或全半角不同 1 处。"
        << QStringList{"表二“养老保险”：全表 1200 = 匹配 400 + 表二独有 800 + 未写出 0；"
                       "输出列合计 1200 = 匹配 + 重复写出 0 + 表二独有"}
        << QList<int>{};
    QTest::addRow("second-only records not written")
        << first << QStringList{"姓名|养老保险", "邹华 |n:800", "张三|n:400"} << false << false
        << "需要留意 1 处：前缀匹配 1 条。" << QStringList{} << QList<int>{};
}

// The merged table's report, which ticks every field of both sheets but the second key.
void TestMatchReport::doubleListed()
{
    QFETCH(QStringList, firstRows);
    QFETCH(QStringList, secondRows);
    QFETCH(bool, exact);
    QFETCH(bool, secondOnly);
    QFETCH(QString, verdict);
    QFETCH(QStringList, secondTotals);
    QFETCH(QList<int>, rows);
    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf(firstRows)}, {kSecond, sheetOf(secondRows)}};
    QStringList firstFields = firstRows.first().split('|');
    QStringList secondFields = secondRows.first().split('|').mid(1);
    // Names both sheets have go to the first sheet's columns only.
    for (const QString& name : firstFields)
        secondFields.removeAll(name);
    firstFields.removeAll("姓名");
    MergeInput input = fixture.input({kFirst, kSecond},
                                     {{kFirst, firstFields}, {kSecond, secondFields}}, secondOnly);
    input.matchOptions.exact = exact;
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressObserver progress;
    const GenerationSummary comparison = GenerateComparisonTable(input, link, progress);
    const MatchReport& report = comparison.report;
    if (!secondOnly) {
        // Only the merged table leaves the second-only records out.
        input.tickedFields = {firstRows.first().split('|'), secondRows.first().split('|').mid(1)};
        for (const QString& name : firstRows.first().split('|'))
            input.tickedFields[1].removeAll(name);
        const GenerationSummary merged = GenerateMergedTable(input, link, progress);
        QCOMPARE(MatchReportVerdict(merged.report), verdict);
        QCOMPARE(merged.report->doubleListedRows.items(), rows);
        return;
    }
    QCOMPARE(MatchReportVerdict(report), verdict);
    QCOMPARE(report.doubleListedRows.items(), rows);
    QStringList got;
    for (const QString& line : MatchReportText(report).split('\n'))
        if (line.startsWith("表二“"))
            got << line;
    QCOMPARE(got, secondTotals);
    // The status bar's line says it too.
    QVERIFY(MatchReportSummary(report).contains(verdict.section("：", 1).chopped(1)));
}

void TestMatchReport::severalKeyFieldsHints_data()
{
    QTest::addColumn<QStringList>("firstRows");  // 姓名|工号
    QTest::addColumn<QStringList>("secondRows"); // 姓名|员工编号
    QTest::addColumn<bool>("normalize");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QStringList>("hints"); // the report's lines that start with "提示"
    const auto hint = [](const QString& first, int firstRow, const QString& second, int secondRow) {
        return QStringLiteral("提示：“%1”（表一第 %2 行）与“%3”（表二第 %4 行）勾选“忽略空格和"
                              "全半角”后会匹配")
            .arg(first)
            .arg(firstRow)
            .arg(second)
            .arg(secondRow);
    };
    QTest::addRow("a trailing blank in one part")
        << QStringList{"张三|001", "李四|002"} << QStringList{"张三 |001", "李四|002"} << false
        << "需要留意 1 处：空格或全半角不同 1 处。"
        << QStringList{hint("张三 / 001", 2, "张三  / 001", 2)};
    QTest::addRow("a full-width id") << QStringList{"李四|002"} << QStringList{"李四|００２"}
                                     << false << "需要留意 1 处：空格或全半角不同 1 处。"
                                     << QStringList{hint("李四 / 002", 2, "李四 / ００２", 2)};
    QTest::addRow("blanks in both parts, on either side")
        << QStringList{"王五 |003"} << QStringList{"王五|　003"} << false
        << "需要留意 1 处：空格或全半角不同 1 处。"
        << QStringList{hint("王五  / 003", 2, "王五 / 　003", 2)};
    QTest::addRow("parts that differ otherwise")
        << QStringList{"王五|003", "赵六|005"} << QStringList{"王五|004", "赵 六|005"} << false
        << "没有需要留意的关联字段。" << QStringList{};
    QTest::addRow("a blank moved from one part to the next")
        << QStringList{"孙八|0 07"} << QStringList{"孙八 0|07"} << false
        << "没有需要留意的关联字段。" << QStringList{};
    QTest::addRow("normalized, they match")
        << QStringList{"张三|001", "李四|002"} << QStringList{"张三 |001", "李四|００２"} << true
        << "没有需要留意的关联字段。" << QStringList{};
    // Grouped as for one field: the first 20, and the count of them all.
    QStringList first, second, hints;
    for (int n = 1; n <= 25; ++n) {
        const QString id = QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        first << "员工" + QString::number(n) + "|" + id;
        second << "员工" + QString::number(n) + " |" + id;
        if (n <= 20)
            hints << hint("员工" + QString::number(n) + " / " + id, n + 1,
                          "员工" + QString::number(n) + "  / " + id, n + 1);
    }
    hints << "提示：只差空格或全半角的关联字段共 25 处，以上只列出前 20 处";
    QTest::addRow("more than the examples")
        << first << second << false << "需要留意 25 处：空格或全半角不同 25 处。" << hints;
}

void TestMatchReport::severalKeyFieldsHints()
{
    QFETCH(QStringList, firstRows);
    QFETCH(QStringList, secondRows);
    QFETCH(bool, normalize);
    QFETCH(QString, verdict);
    QFETCH(QStringList, hints);
    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf(QStringList{"姓名|工号"} + firstRows)},
                      {kSecond, sheetOf(QStringList{"姓名|员工编号"} + secondRows)}};
    fixture.keyFields = {"姓名", "工号"};
    fixture.secondKeyFields = {"姓名", "员工编号"};
    MergeInput input = fixture.input({kFirst, kSecond});
    input.matchOptions.normalize = normalize;
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressObserver progress;
    const GenerationSummary summary = GenerateComparisonTable(input, link, progress);
    QCOMPARE(MatchReportVerdict(summary.report), verdict);
    QStringList got;
    for (const QString& line : MatchReportText(summary.report).split('\n'))
        if (line.startsWith("提示"))
            got << line;
    QCOMPARE(got, hints);
}

void TestMatchReport::blankRowsAndLongLists_data()
{
    QTest::addColumn<QStringList>("firstRows");  // 姓名|工资
    QTest::addColumn<QStringList>("secondRows"); // 姓名|奖金
    QTest::addColumn<int>("strayRow");           // 0-based row of a stray 工资 far below, or 0
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QStringList>("lines"); // lines of the report that must be there
    QTest::addColumn<qint64>("maxTextSize");

    const QStringList three = {"张三|n:1", "李四|n:2", "王五|n:3"};
    // 3 records and one stray cell at row 200,000: the rows between are no records.
    QTest::addRow("a stray cell far below the records")
        << three << three << 199999 << "需要留意 1 处：关联字段为空 1 条。"
        << QStringList{"表一：工资$（4 条记录）；表二：奖金$（3 条记录）；关联字段：姓名",
                       "没有任何值的行不算记录，已跳过：表一 199995 行",
                       "表一关联字段为空、未参与匹配的记录 1 条：第 200000 行"}
        << qint64(2000);
    QTest::addRow("blank rows between records, in both sheets")
        << QStringList{"张三|n:1", "|", "", "李四|n:2"} << QStringList{"", "张三|n:1", "李四|n:2"}
        << 0 << "没有需要留意的关联字段。"
        << QStringList{"表一：工资$（2 条记录）；表二：奖金$（2 条记录）；关联字段：姓名",
                       "没有任何值的行不算记录，已跳过：表一 2 行；表二 1 行"}
        << qint64(2000);
    // Records with values but no key are records: listed, 20 of them, and counted.
    QStringList noKeys, rows;
    for (int n = 0; n < 30; ++n)
        noKeys << "|n:" + QString::number(n + 1);
    for (int n = 2; n <= 21; ++n)
        rows << QString::number(n);
    QTest::addRow("thirty empty keys")
        << noKeys << three << 0 << "需要留意 30 处：关联字段为空 30 条。"
        << QStringList{"表一关联字段为空、未参与匹配的记录 30 条：第 " + rows.join("、") +
                       "……（共 30 行，只列出前 20 行）"}
        << qint64(3000);
    // 25 keys, each twice in the second sheet: 20 lines and the count.
    QStringList keys, twice;
    for (int n = 1; n <= 25; ++n) {
        keys << QStringLiteral("员工%1|n:1").arg(n);
        twice << QStringLiteral("员工%1|n:1").arg(n) << QStringLiteral("员工%1|n:2").arg(n);
    }
    // One key in 30 second-sheet records: its line lists 20 rows and says how many.
    QStringList thirty;
    for (int n = 0; n < 30; ++n)
        thirty << QStringLiteral("员工1|n:%1").arg(n);
    QTest::addRow("one key in thirty records")
        << QStringList{"员工1|n:1"} << thirty << 0 << "需要留意 1 处：表二关联字段重复 1 个。"
        << QStringList{"表二第 " + rows.join("、") +
                       "……（共 30 行，只列出前 20 行）的关联字段都是“员工1”，匹配只用了第 2 行"}
        << qint64(2000);
    QTest::addRow("twenty-five shared keys")
        << keys << twice << 0 << "需要留意 25 处：表二关联字段重复 25 个。"
        << QStringList{"表二第 2、3 行的关联字段都是“员工1”，匹配只用了第 2 行",
                       "表二关联字段重复共 25 个，以上只列出前 20 个"}
        << qint64(4000);
}

void TestMatchReport::blankRowsAndLongLists()
{
    QFETCH(QStringList, firstRows);
    QFETCH(QStringList, secondRows);
    QFETCH(int, strayRow);
    QFETCH(QString, verdict);
    QFETCH(QStringList, lines);
    QFETCH(qint64, maxTextSize);
    MergeFixture fixture;
    RawSheet first = sheetOf(QStringList{"姓名|工资"} + firstRows);
    if (strayRow > 0)
        first.cells.push_back({quint32(strayRow), 1, CellValue::fromNumber(5)});
    fixture.sheets = {{kFirst, first}, {kSecond, sheetOf(QStringList{"姓名|奖金"} + secondRows)}};
    const Generated run = generateBoth(fixture, {});
    for (const MatchReport* report : {&run.comparison.report.get(), &run.merged.report.get()}) {
        QCOMPARE(MatchReportVerdict(*report), verdict);
        const QString text = MatchReportText(*report);
        const QStringList got = text.split('\n');
        for (const QString& line : lines)
            QVERIFY2(got.contains(line), qPrintable(line + "\n---\n" + text));
        QVERIFY2(text.size() < maxTextSize, qPrintable(QString::number(text.size())));
        // The JSON lists are as short, and count all.
        const QByteArray json = MatchReportsJson({*report});
        QVERIFY2(json.size() < 4 * maxTextSize, qPrintable(QString::number(json.size())));
        const QJsonObject object = MatchReportJson(*report);
        QCOMPARE(object["firstEmptyKeyRowsCount"].toInteger(), report->firstEmptyKeyRows.size());
        QVERIFY(object["firstEmptyKeyRows"].toArray().size() <= 20);
        // A line's rows are cut as the lists are; the count stays whole ("共 30 行" above).
        for (const QJsonValue shared : object["sharedKeys"].toArray())
            QVERIFY(shared["rows"].toArray().size() ==
                    std::min<qint64>(20, shared["rowCount"].toInteger()));
    }
}

void TestMatchReport::cleanSummary()
{
    MergeFixture fixture;
    // 张三 equals the first record's key and is used, not 张三丰, which merely begins with it. 张三丰 and
    // 李四 are left over, and records found in one sheet alone are nothing to look at, so the report
    // has no findings.
    fixture.sheets = {{kFirst, sheetOf({"姓名|工资|日期", "张三|n:1|d:45000", "李四|n:2|d:45001"})},
                      {kSecond, sheetOf({"姓名|奖金", "张三|n:0.1", "张三丰|n:0.2"})}};
    const Generated run = generateBoth(fixture, {});
    const MatchReport& report = run.merged.report;
    // With no findings the summary leaves out the pointer to the report.
    QCOMPARE(MatchReportSummary(report),
             "合并表：没有需要留意的关联字段；匹配 1 条，表一独有 1 条，表二独有 1 条");
    QCOMPARE(MatchReportText(report).split('\n').value(1), "没有需要留意的关联字段。");
    // A date field is no number field; sums keep their decimals.
    QCOMPARE(MatchReportText(report).split('\n').mid(5),
             (QStringList{"表一“工资”：全表 3 = 匹配 1 + 表一独有 2 + 未写出 0；"
                          "输出列合计 3 = 匹配 + 重复写出 0 + 表一独有",
                          "表二“奖金”：全表 0.3 = 匹配 0.1 + 表二独有 0.2 + 未写出 0；"
                          "输出列合计 0.3 = 匹配 + 重复写出 0 + 表二独有",
                          ""}));
}

// Built while the rows are written, the report is the one built at its first use: the same
// lists, totals and marked differences, whatever the keys and options.
void TestMatchReport::builtAlongside()
{
    QRandomGenerator random(20270102);
    const QStringList keys{"张三", "张三 ", "张", "李四", "ａ", "a", "", " "};
    for (int round = 0; round < 40; ++round) {
        QStringList first{"姓名|工资|部门"}, second{"部门|姓名|奖金|工资"};
        for (int r = 0; r < 16; ++r) {
            const QString pay =
                random.bounded(4) ? QStringLiteral("n:%1").arg(random.bounded(5)) : QString();
            first << QStringLiteral("%1|%2|%3")
                         .arg(keys[int(random.bounded(keys.size()))], pay,
                              random.bounded(2) ? "甲" : "乙");
            second << QStringLiteral("%1|%2|n:%3|%4")
                          .arg(random.bounded(2) ? "甲" : "乙",
                               keys[int(random.bounded(keys.size()))])
                          .arg(random.bounded(7))
                          .arg(pay);
        }
        MergeFixture fixture;
        fixture.sheets = {{kFirst, sheetOf(first)}, {kSecond, sheetOf(second)}};
        MergeInput input = fixture.input(
            {kFirst, kSecond}, {{kFirst, {"姓名", "工资"}}, {kSecond, {"奖金"}}}, round % 3 != 0);
        input.matchOptions = {round % 2 == 0, round % 4 >= 2};
        input.markDifferences = round % 5 != 0;
        QByteArray reports[2];
        for (const bool alongside : {false, true}) {
            input.reportAlongside = alongside;
            OutputWorkbook workbook;
            OutputWorkbookLink link(workbook);
            ProgressObserver progress;
            const GenerationSummary comparison = GenerateComparisonTable(input, link, progress);
            const GenerationSummary merged = GenerateMergedTable(input, link, progress);
            reports[alongside] = MatchReportsJson({comparison.report, merged.report});
        }
        QCOMPARE(reports[true], reports[false]);
    }
}

QTEST_GUILESS_MAIN(TestMatchReport)
#include "tst_matchreport.moc"
