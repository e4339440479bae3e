// The match report's totals against the saved tables: every record of a number field counted
// once, and the output columns' sums explained, for generated workbooks under every option.
#include "mergefixture.h"
#include "roundtrip.h"

#include "merge/ComparisonTable.h"
#include "merge/MatchReport.h"
#include "merge/MergedTable.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"
#include "output/XlsxWriter.h"
#include "source/TextForm.h"

#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <cstring>

namespace {

const QString kFirst = QStringLiteral("职工工资$");
const QString kSecond = QStringLiteral("其他工资$");
// 表一 姓名|编号|工资, 表二 姓名|编号|奖金|工资. The merged table ticks 表一's 姓名, 编号 and
// 工资 and 表二's 奖金: 表二's 工资 then shows in 表一's 工资 column of the second-only rows.
const QMap<QString, QStringList> kTicked = {{kFirst, {"姓名", "编号", "工资"}},
                                            {kSecond, {"奖金"}}};

// One saved sheet read back with our own reader, by 1-based row and column.
using ReadSheet = QMap<QPair<int, int>, CellValue>;

QMap<QString, ReadSheet> readBack(const QString& path)
{
    QMap<QString, ReadSheet> sheets;
    const std::unique_ptr<WorkbookFile> file = openWorkbookFile(path);
    const std::vector<QString> names = file->worksheetNames();
    for (int i = 0; i < int(names.size()); ++i)
        for (const RawCell& cell : file->readSheet(i).cells)
            sheets[names[size_t(i)]][{int(cell.row) + 1, int(cell.column) + 1}] = cell.value;
    return sheets;
}

// What a clerk's =SUM() adds: numbers only. Without numbers as numbers every data cell is text,
// and a text is then taken at its number, as the clerk would retype it.
double sumOf(const ReadSheet& sheet, int column, int fromRow, int toRow, bool numbersOnly)
{
    long double sum = 0;
    for (int row = fromRow; row <= toRow; ++row) {
        const CellValue value = sheet.value({row, column});
        if (value.kind == ValueKind::Number)
            sum += value.number;
        else if (!numbersOnly && value.kind == ValueKind::Text)
            sum += value.text.toDouble();
    }
    return double(sum);
}

bool near(double a, double b)
{
    return std::fabs(a - b) < 1e-6 * std::max(1.0, std::fabs(a));
}

const MatchReport::FieldTotal* totalOf(const MatchReport& report, Side side, const QString& field)
{
    for (const MatchReport::FieldTotal& total : report.totals)
        if (total.side == side && total.field == field)
            return &total;
    return nullptr;
}

// Keys with prefixes of each other, blanks, full-width forms and empty ones.
const QStringList kKeys = {"张",     "张三", "张三丰", "李", "李四", "王五", "王五 ",
                           "　王五", "ＡＢ", "AB",     "",   "  ",   "赵六", "孙八"};

QString someCents(QRandomGenerator& random)
{
    return "n:" + QString::number(random.bounded(1, 200000) / 100.0, 'f', 2);
}

RawSheet generatedSheet(QRandomGenerator& random, const QString& header, const QString& idPrefix,
                        int numberFields)
{
    QStringList rows = {header};
    const int count = random.bounded(0, 14);
    for (int r = 0; r < count; ++r) {
        QString row = kKeys[random.bounded(kKeys.size())] + "|" + idPrefix + QString::number(r);
        for (int f = 0; f < numberFields; ++f)
            row += "|" + (random.bounded(8) == 0 ? QString() : someCents(random));
        rows << row;
    }
    return sheetOf(rows);
}

struct Run
{
    GenerationSummary comparison;
    GenerationSummary merged;
    QMap<QString, ReadSheet> saved;
};

Run generateAndSave(MergeFixture& fixture, const MatchOptions& options, bool secondOnly,
                    bool numbers, const QString& path)
{
    MergeInput input = fixture.input({kFirst, kSecond}, kTicked, secondOnly);
    input.matchOptions = options;
    input.numbersAsNumbers = numbers;
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressObserver progress;
    Run run;
    run.comparison = GenerateComparisonTable(input, link, progress);
    run.merged = GenerateMergedTable(input, link, progress);
    SaveWorkbookAsXlsx(workbook, path);
    verifySavedWorkbook(workbook, path);
    run.saved = readBack(path);
    return run;
}

} // namespace

class TestMatchTotals : public QObject
{
    Q_OBJECT

private slots:
    void generatedWorkbooks();
    void namedCases_data();
    void namedCases();
    void amountsAddUpToTheirDecimalSum();
};

// Checks one generated table: the identities for every number field, the counts, and the
// records written more than once, against what the saved file holds.
static void checkTable(const MatchReport& report, const GenerationSummary& summary,
                       const ReadSheet& sheet, const SheetTable* tables[2], bool merged,
                       bool numbers, const QString& context)
{
    const int header = summary.headerRow;
    const int firstMatched = header + 1, lastMatched = header + summary.matchedRows;
    // Merged: a title and an empty row before each block; comparison: one empty row.
    const int gap = merged ? 2 : 1;
    const int firstOnlyFrom = lastMatched + gap + 1;
    const int firstOnlyTo = firstOnlyFrom + summary.firstOnlyRows - 1;
    const int secondOnlyFrom = firstOnlyTo + gap + 1;
    const int secondOnlyTo = summary.lastRow;
    QCOMPARE(secondOnlyTo - secondOnlyFrom + 1, summary.secondOnlyRows);

    // Counts: every first-sheet record is matched, first-only or left out for its empty key.
    QVERIFY2(report.matched + report.firstOnly + report.firstEmptyKeyRows.size() ==
                 tables[FirstSide]->RecordCount(),
             qPrintable(context));
    QCOMPARE(summary.matchedRows, report.matched);
    QCOMPARE(summary.firstOnlyRows, report.firstOnly);
    QCOMPARE(summary.secondOnlyRows, report.secondOnlyWritten ? report.secondOnly : 0);

    // Which columns show what: by header name, 表一's columns first.
    QMap<QString, int> firstColumn, secondColumn;
    const int n1 = merged ? int(kTicked[kFirst].size()) : tables[FirstSide]->FieldCount();
    for (int c = 1; sheet.contains({header, c}); ++c)
        (c <= n1 ? firstColumn : secondColumn)[textForm(sheet.value({header, c}))] = c;

    // Copies of each record by its id, in the matched rows and the only-rows: the comparison
    // table shows both ids in every row.
    QMap<QString, int> copies;
    auto countIds = [&](int column, int from, int to) {
        for (int row = from; row <= to; ++row)
            if (const QString id = textForm(sheet.value({row, column})); !id.isEmpty())
                ++copies[id];
    };
    QSet<QString> inMatched, inSecondOnly; // the second sheet's ids by block
    if (!merged) {
        for (int row = firstMatched; row <= secondOnlyTo; ++row)
            if (const QString id = textForm(sheet.value({row, secondColumn.value("编号")}));
                !id.isEmpty())
                (row <= lastMatched ? inMatched : inSecondOnly).insert(id);
        QList<int> doubleListed;
        const SheetTable& second = *tables[SecondSide];
        for (int r = 0; r < second.RecordCount(); ++r)
            if (const QString id = textForm(second.ValueOf(r, second.FieldIndex("编号")));
                inMatched.contains(id) && inSecondOnly.contains(id))
                doubleListed << second.FirstSheetRow() + 1 + r;
        QCOMPARE(report.doubleListedRows.items(), doubleListed);
        countIds(firstColumn.value("编号"), firstMatched, firstOnlyTo);
        countIds(secondColumn.value("编号"), firstMatched, lastMatched);
        countIds(secondColumn.value("编号"), secondOnlyFrom, secondOnlyTo);
        // A second-sheet record in several matched rows is reported with the rows using it.
        QMap<QString, int> rowOfId;
        for (int r = 0; r < second.RecordCount(); ++r)
            rowOfId[textForm(second.ValueOf(r, second.FieldIndex("编号")))] =
                second.FirstSheetRow() + 1 + r;
        QMap<int, int> usesByRow;
        for (int row = firstMatched; row <= lastMatched; ++row)
            ++usesByRow[rowOfId.value(textForm(sheet.value({row, secondColumn.value("编号")})))];
        QList<int> reused;
        for (auto it = usesByRow.begin(); it != usesByRow.end(); ++it)
            if (it.value() > 1)
                reused << it.key();
        QList<int> reportedReused;
        for (const MatchReport::ReusedRecord& record : report.reusedSecondRows) {
            reportedReused << record.row;
            QCOMPARE(record.firstRows.size(), usesByRow.value(record.row));
        }
        QVERIFY2(reportedReused == reused, qPrintable(context));
    }

    for (Side side : {FirstSide, SecondSide}) {
        const SheetTable& table = *tables[side];
        for (int f = 0; f < table.FieldCount(); ++f) {
            if (table.KindOf(f) != FieldKind::Number)
                continue;
            const QString field = table.FieldName(f);
            const QString where = context + " " + (side == FirstSide ? "表一" : "表二") + field;
            // The output cells that hold this field, by the table's layout.
            double output = 0;
            bool shown = true;
            if (!merged) {
                const int column = (side == FirstSide ? firstColumn : secondColumn).value(field);
                output = sumOf(sheet, column, firstMatched, secondOnlyTo, numbers);
            } else if (side == FirstSide) {
                output = sumOf(sheet, firstColumn.value(field), firstMatched, firstOnlyTo, numbers);
            } else if (secondColumn.contains(field)) {
                output =
                    sumOf(sheet, secondColumn.value(field), firstMatched, secondOnlyTo, numbers);
            } else if (firstColumn.contains(field) && report.secondOnlyWritten) {
                output =
                    sumOf(sheet, firstColumn.value(field), secondOnlyFrom, secondOnlyTo, numbers);
            } else {
                shown = false;
            }
            const MatchReport::FieldTotal* total = totalOf(report, side, field);
            QVERIFY2((total != nullptr) == shown, qPrintable(where));
            if (!total)
                continue;
            long double whole = 0, again = 0, twice = 0;
            for (int r = 0; r < table.RecordCount(); ++r) {
                const CellValue& value = table.ValueOf(r, f);
                const double number = value.kind == ValueKind::Number ? value.number : 0;
                whole += number;
                if (!merged) {
                    const QString id = textForm(table.ValueOf(r, table.FieldIndex("编号")));
                    again += number * std::max(0, copies.value(id) - 1);
                    if (side == SecondSide && inMatched.contains(id) && inSecondOnly.contains(id))
                        twice += number;
                }
            }
            // A record in a matched row and in the second-only block is reported as such.
            if (!merged)
                QVERIFY2(near(total->doubleListed, double(twice)), qPrintable(where));
            QVERIFY2(near(total->sheet, double(whole)), qPrintable(where));
            QVERIFY2(near(total->sheet, total->matched + total->only + total->notWritten),
                     qPrintable(where));
            QVERIFY2(
                near(output, total->matched + total->writtenAgain + total->only),
                qPrintable(
                    where +
                    QStringLiteral(": output %1, report %2").arg(output).arg(total->output())));
            if (!merged)
                QVERIFY2(near(total->writtenAgain, double(again)), qPrintable(where));
        }
    }

    // Matched rows: with numbers as numbers, a number field's values come back as numbers
    // (the sums above took numbers only); without, every value is text.
    for (Side side : {FirstSide, SecondSide})
        for (auto it = (side == FirstSide ? firstColumn : secondColumn).begin();
             it != (side == FirstSide ? firstColumn : secondColumn).end(); ++it) {
            const SheetTable& table = *tables[side];
            const bool numberField = table.KindOf(table.FieldIndex(it.key())) == FieldKind::Number;
            for (int row = firstMatched; row <= lastMatched; ++row) {
                const CellValue value = sheet.value({row, it.value()});
                if (value.isAbsent() || (value.kind == ValueKind::Text && value.text.isEmpty()))
                    continue;
                const ValueKind expected =
                    numbers && numberField ? ValueKind::Number : ValueKind::Text;
                QVERIFY2(
                    value.kind == expected,
                    qPrintable(context +
                               QStringLiteral(": row %1, column %2").arg(row).arg(it.value())));
            }
        }
}

void TestMatchTotals::generatedWorkbooks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (quint32 seed = 1; seed <= 20; ++seed) {
        QRandomGenerator random(seed);
        MergeFixture fixture;
        fixture.sheets = {
            {kFirst, generatedSheet(random, "姓名|编号|工资", "A", 1)},
            {kSecond, generatedSheet(random, "姓名|编号|奖金|工资", "B", 2)},
        };
        SheetTable first, second;
        first.OpenRaw(kFirst, fixture.sheets[kFirst]);
        second.OpenRaw(kSecond, fixture.sheets[kSecond]);
        const SheetTable* tables[2] = {&first, &second};
        for (int combination = 0; combination < 16; ++combination) {
            const MatchOptions options{bool(combination & 1), bool(combination & 2)};
            const bool secondOnly = combination & 4, numbers = combination & 8;
            const QString context =
                QStringLiteral("seed %1, options %2").arg(seed).arg(combination);
            const Run run = generateAndSave(fixture, options, secondOnly, numbers,
                                            dir.filePath(QStringLiteral("t%1.xlsx").arg(seed)));
            checkTable(run.comparison.report, run.comparison, run.saved["Sheet1"], tables, false,
                       numbers, context + " comparison");
            if (QTest::currentTestFailed())
                return;
            checkTable(run.merged.report, run.merged, run.saved["Sheet2"], tables, true, numbers,
                       context + " merged");
            if (QTest::currentTestFailed())
                return;
        }
    }
}

void TestMatchTotals::namedCases_data()
{
    QTest::addColumn<QStringList>("firstRows");
    QTest::addColumn<QStringList>("secondRows");
    QTest::addColumn<bool>("secondOnly");
    QTest::addColumn<bool>("comparison");   // whose report: the comparison or the merged table
    QTest::addColumn<QStringList>("lines"); // that report after its head lines

    // 张三 twice in the first sheet, once in the second: its 300 is written twice.
    QTest::addRow("payroll: one record in two rows")
        << QStringList{"姓名|编号|工资", "张三|A1|n:1000", "李四|A2|n:2000", "张三|A3|n:1500",
                       "王五|A4|n:800"}
        << QStringList{"姓名|编号|奖金|工资", "张三|B1|n:1|n:300", "李四|B2|n:2|n:870.75",
                       "赵六|B3|n:4|n:490"}
        << true << true
        << QStringList{"表二第2行（张三）被表一第2、4行使用",
                       "表一第 2、4 行的关联字段都是“张三”，都写入了表二第 2 行的值",
                       "表一“工资”：全表 5300 = 匹配 4500 + 表一独有 800 + 未写出 0；"
                       "输出列合计 5300 = 匹配 + 重复写出 0 + 表一独有",
                       "表二“奖金”：全表 7 = 匹配 3 + 表二独有 4 + 未写出 0；"
                       "输出列合计 8 = 匹配 + 重复写出 1 + 表二独有",
                       "表二“工资”：全表 1660.75 = 匹配 1170.75 + 表二独有 490 + 未写出 0；"
                       "输出列合计 1960.75 = 匹配 + 重复写出 300 + 表二独有"};
    // The merged table shows 表二's 工资 only in 表一's 工资 column of the second-only rows.
    QTest::addRow("payroll, merged table")
        << QStringList{"姓名|编号|工资", "张三|A1|n:1000", "李四|A2|n:2000", "张三|A3|n:1500",
                       "王五|A4|n:800"}
        << QStringList{"姓名|编号|奖金|工资", "张三|B1|n:1|n:300", "李四|B2|n:2|n:870.75",
                       "赵六|B3|n:4|n:490"}
        << true << false
        << QStringList{"表二第2行（张三）被表一第2、4行使用",
                       "表一第 2、4 行的关联字段都是“张三”，都写入了表二第 2 行的值",
                       "表一“工资”：全表 5300 = 匹配 4500 + 表一独有 800 + 未写出 0；"
                       "输出列合计 5300 = 匹配 + 重复写出 0 + 表一独有"
                       "（只算表一的值；该列在表二独有的行中写的是表二“工资”的值）",
                       "表二“奖金”：全表 7 = 匹配 3 + 表二独有 4 + 未写出 0；"
                       "输出列合计 8 = 匹配 + 重复写出 1 + 表二独有",
                       "表二“工资”：全表 1660.75 = 匹配 0 + 表二独有 490 + 未写出 1170.75；"
                       "输出列合计 490 = 匹配 + 重复写出 0 + 表二独有"
                       "（表二独有的行写在表一“工资”列中）"};
    QTest::addRow("a second-sheet record in three rows")
        << QStringList{"姓名|编号|工资", "张|A1|n:1", "张三|A2|n:2", "张三|A3|n:4"}
        << QStringList{"姓名|编号|奖金", "张三|B1|n:10.5"} << true << false
        << QStringList{"表二第2行（张三）被表一第2、3、4行使用",
                       "表一第 3、4 行的关联字段都是“张三”，都写入了表二第 2 行的值",
                       "前缀匹配：“张”（表一第 2 行）→“张三”（表二第 2 行），"
                       "“张三”又与表一第 3、4 行的关联字段相等",
                       "表一“工资”：全表 7 = 匹配 7 + 表一独有 0 + 未写出 0；"
                       "输出列合计 7 = 匹配 + 重复写出 0 + 表一独有",
                       "表二“奖金”：全表 10.5 = 匹配 10.5 + 表二独有 0 + 未写出 0；"
                       "输出列合计 31.5 = 匹配 + 重复写出 21 + 表二独有"};
    QTest::addRow("a first-only key of two records")
        << QStringList{"姓名|编号|工资", "赵六|A1|n:1", "赵六|A2|n:2"}
        << QStringList{"姓名|编号|奖金", "李四|B1|n:5"} << true << false
        << QStringList{"表一第 2、3 行的关联字段都是“赵六”，表二没有与之匹配的记录",
                       "表一“工资”：全表 3 = 匹配 0 + 表一独有 3 + 未写出 0；"
                       "输出列合计 3 = 匹配 + 重复写出 0 + 表一独有",
                       "表二“奖金”：全表 5 = 匹配 0 + 表二独有 5 + 未写出 0；"
                       "输出列合计 5 = 匹配 + 重复写出 0 + 表二独有"};
    // 张三 takes 张三丰, which 张三丰 of the first sheet also matches, and 张三丰 (second row)
    // finds nothing in the first sheet that begins with it but itself.
    QTest::addRow("prefix traps")
        << QStringList{"姓名|编号|工资", "张三|A1|n:1", "李|A2|n:2", "张三丰|A3|n:4"}
        << QStringList{"姓名|编号|奖金", "张三丰|B1|n:10", "李四|B2|n:20"} << true << false
        << QStringList{"表二第2行（张三丰）被表一第2、4行使用",
                       "前缀匹配：“张三”（表一第 2 行）→“张三丰”（表二第 2 行），"
                       "“张三丰”又与表一第 4 行的关联字段相等",
                       "前缀匹配：“李”（表一第 3 行）→“李四”（表二第 3 行），“李四”另列为表二独有",
                       "表一“工资”：全表 7 = 匹配 7 + 表一独有 0 + 未写出 0；"
                       "输出列合计 7 = 匹配 + 重复写出 0 + 表一独有",
                       "表二“奖金”：全表 30 = 匹配 30 + 表二独有 0 + 未写出 0；"
                       "输出列合计 60 = 匹配 + 重复写出 30 + 表二独有（其中 1 条同时列为表二独有，"
                       "合计多算 20）"};
    // Not generated, 李四 stands in its matched row only and 赵六 nowhere.
    QTest::addRow("without the second-only records")
        << QStringList{"姓名|编号|工资", "李|A1|n:2"}
        << QStringList{"姓名|编号|奖金", "李四|B1|n:20", "赵六|B2|n:7"} << false << false
        << QStringList{"前缀匹配：“李”（表一第 2 行）→“李四”（表二第 2 行）",
                       "表一“工资”：全表 2 = 匹配 2 + 表一独有 0 + 未写出 0；"
                       "输出列合计 2 = 匹配 + 重复写出 0 + 表一独有",
                       "表二“奖金”：全表 27 = 匹配 20 + 表二独有 0 + 未写出 7；"
                       "输出列合计 20 = 匹配 + 重复写出 0 + 表二独有"};
}

void TestMatchTotals::namedCases()
{
    QFETCH(QStringList, firstRows);
    QFETCH(QStringList, secondRows);
    QFETCH(bool, secondOnly);
    QFETCH(bool, comparison);
    QFETCH(QStringList, lines);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf(firstRows)}, {kSecond, sheetOf(secondRows)}};
    SheetTable first, second;
    first.OpenRaw(kFirst, fixture.sheets[kFirst]);
    second.OpenRaw(kSecond, fixture.sheets[kSecond]);
    const SheetTable* tables[2] = {&first, &second};
    for (bool numbers : {false, true}) {
        const Run run = generateAndSave(fixture, {}, secondOnly, numbers, dir.filePath("t.xlsx"));
        const QStringList text =
            MatchReportText(comparison ? run.comparison.report : run.merged.report).split('\n');
        QCOMPARE(text.mid(5, text.size() - 6), lines);
        QVERIFY(text.value(1).startsWith("需要留意"));
        checkTable(run.comparison.report, run.comparison, run.saved["Sheet1"], tables, false,
                   numbers, "comparison");
        checkTable(run.merged.report, run.merged, run.saved["Sheet2"], tables, true, numbers,
                   "merged");
    }
}

void TestMatchTotals::amountsAddUpToTheirDecimalSum()
{
    // 0.1 + 0.2 added as the numbers that hold them ends a last bit above 0.3, and a report in
    // JSON shows 0.30000000000000004; amounts of whole cents add up to 0.3 itself. 0.125 is no
    // whole number of cents: its column is added up as numbers, as before.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MergeFixture fixture;
    fixture.sheets = {
        {kFirst, sheetOf({"姓名|编号|工资", "张三|A1|n:0.1", "李四|A2|n:0.2", "王五|A3|n:0.7"})},
        {kSecond,
         sheetOf({"姓名|编号|奖金", "张三|B1|n:0.1", "李四|B2|n:0.2", "赵六|B3|n:0.125"})}};
    const Run run = generateAndSave(fixture, {}, true, true, dir.filePath("t.xlsx"));
    for (const GenerationSummary* summary : {&run.comparison, &run.merged}) {
        QMap<QString, MatchReport::FieldTotal> totals;
        for (const MatchReport::FieldTotal& total : summary->report.get().totals)
            totals[total.field] = total;
        const auto exactly = [](double total, double expected) {
            return std::memcmp(&total, &expected, sizeof total) == 0;
        };
        QVERIFY(exactly(totals["工资"].matched, 0.3));
        QVERIFY(exactly(totals["工资"].only, 0.7));
        QVERIFY(exactly(totals["工资"].sheet, 1.0));
        QVERIFY(exactly(totals["奖金"].only, 0.125));
        QVERIFY(std::fabs(totals["奖金"].sheet - 0.425) < 1e-15);
        QVERIFY(MatchReportsJson({summary->report.get()}).contains("\"matched\": 0.3,"));
    }
}

QTEST_GUILESS_MAIN(TestMatchTotals)
#include "tst_matchtotals.moc"
