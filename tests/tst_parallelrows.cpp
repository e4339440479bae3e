// The comparison and the merged table written by worker threads in blocks of rows come out as
// the one-thread run writes them: every cell, format, fill and width, the report, the progress
// and a stop.
#include "mergefixture.h"
#include "outputgrid.h"
#include "roundtrip.h"

#include "merge/ComparisonTable.h"
#include "merge/MergedTable.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"

#include <QtTest>
#include <numeric>
#include <random>

namespace {

const QString kFirst = QStringLiteral("表一$");
const QString kSecond = QStringLiteral("表二$");
constexpr int Records = 6000; // a dozen blocks of rows

// Two sheets that share all but `unshared` names each, in another order, with values that
// differ now and then: texts, amounts with cents, other numbers, dates, truth values and empty
// cells.
MergeFixture fixture(int unshared = Records / 10)
{
    std::mt19937 random(20270102);
    const auto row = [&](const QString& name) {
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        return QStringList{name,
                           pick(9) ? QStringLiteral("部门%1").arg(pick(12)) : QString(),
                           QStringLiteral("n:%1.%2").arg(3000 + pick(9000)).arg(pick(100)),
                           QStringLiteral("n:%1").arg(pick(7) ? double(pick(500)) / 7 : 1e20),
                           QStringLiteral("d:%1").arg(40000 + pick(5000) + (pick(4) ? 0.0 : 0.5)),
                           QStringLiteral("b:%1").arg(pick(2)),
                           pick(5) ? QStringLiteral("备注%1").arg(pick(3)) : QString()}
            .join(QLatin1Char('|'));
    };
    const QString header = QStringLiteral("姓名|部门|工资|系数|日期|在职|备注");
    QStringList first{header}, second{header};
    std::vector<int> names(size_t(Records + unshared));
    std::iota(names.begin(), names.end(), 0);
    for (int i = 0; i < Records; ++i)
        first << row(QStringLiteral("员工%1").arg(names[size_t(i)]));
    std::shuffle(names.begin(), names.begin() + Records, random);
    std::vector<int> others(names.begin() + unshared, names.end());
    std::shuffle(others.begin(), others.end(), random);
    for (const int name : others)
        second << row(QStringLiteral("员工%1").arg(name));
    MergeFixture f;
    f.sheets = {{kFirst, sheetOf(first)}, {kSecond, sheetOf(second)}};
    return f;
}

struct Run
{
    std::unique_ptr<OutputWorkbook> workbook = std::make_unique<OutputWorkbook>();
    QList<GenerationSummary> summaries;
    QStringList progress;
};

Run generate(int threads, bool mark, bool numbers, int generations, bool merged = false,
             int unshared = Records / 10)
{
    SetGenerationThreads(threads);
    const auto restore = qScopeGuard([] { SetGenerationThreads(0); });
    MergeFixture f = fixture(unshared);
    Run run;
    OutputWorkbookLink link(*run.workbook);
    for (int g = 0; g < generations; ++g) {
        MergeInput input =
            f.input({kFirst, kSecond}, {{kFirst, {"姓名", "部门", "工资"}},
                                        {kSecond, {"系数", "日期", "在职", "备注"}}});
        input.markDifferences = mark;
        input.numbersAsNumbers = numbers;
        ProgressLog log;
        run.summaries << (merged ? GenerateMergedTable(input, link, log)
                                 : GenerateComparisonTable(input, link, log));
        run.progress << log.calls;
    }
    return run;
}

// The first difference between the two workbooks' sheet, or nothing.
QString difference(const OutputWorkbook& a, const OutputWorkbook& b,
                   const QString& sheetName = QStringLiteral("Sheet1"))
{
    const int sheet = a.sheetIndex(sheetName);
    if (a.lastRow(sheet) != b.lastRow(sheet) || a.lastColumn(sheet) != b.lastColumn(sheet))
        return QStringLiteral("used range %1×%2 against %3×%4")
            .arg(a.lastRow(sheet))
            .arg(a.lastColumn(sheet))
            .arg(b.lastRow(sheet))
            .arg(b.lastColumn(sheet));
    for (int column = 1; column <= a.lastColumn(sheet); ++column)
        if (a.columnWidth(sheet, column) != b.columnWidth(sheet, column))
            return QStringLiteral("width of column %1").arg(column);
    for (int row = 1; row <= a.lastRow(sheet); ++row)
        for (int column = 1; column <= a.lastColumn(sheet); ++column) {
            const auto x = a.cell(sheet, row, column), y = b.cell(sheet, row, column);
            const bool same = x.has_value() == y.has_value() &&
                              (!x || (x->value == y->value && x->textFormat == y->textFormat &&
                                      x->numberForm == y->numberForm));
            if (!same || a.cellFill(sheet, row, column) != b.cellFill(sheet, row, column))
                return QStringLiteral("cell %1").arg(cellName(row, column));
        }
    return {};
}

} // namespace

class TestParallelRows : public QObject
{
    Q_OBJECT

private slots:
    void sameAsOneThread_data();
    void sameAsOneThread();
    void stopTakesEveryRowBack();
};

void TestParallelRows::sameAsOneThread_data()
{
    QTest::addColumn<bool>("mark");
    QTest::addColumn<bool>("numbers");
    QTest::addColumn<int>("generations");
    QTest::addColumn<bool>("merged");
    // Names only one sheet has: enough of them, and the rows of each sheet's own records go
    // in blocks too.
    QTest::addColumn<int>("unshared");
    QTest::addRow("texts") << false << false << 1 << false << Records / 10;
    QTest::addRow("differences marked") << true << false << 1 << false << Records / 10;
    QTest::addRow("numbers as numbers, marked") << true << true << 1 << false << Records / 10;
    QTest::addRow("twice into one sheet") << true << false << 2 << false << Records / 10;
    QTest::addRow("half the names in one sheet only") << true << false << 1 << false << Records / 2;
    QTest::addRow("merged table") << false << false << 1 << true << Records / 10;
    QTest::addRow("merged table, numbers as numbers, twice")
        << false << true << 2 << true << Records / 10;
    QTest::addRow("merged table, half the names in one sheet only")
        << false << false << 1 << true << Records / 2;
}

void TestParallelRows::sameAsOneThread()
{
    QFETCH(bool, mark);
    QFETCH(bool, numbers);
    QFETCH(int, generations);
    QFETCH(bool, merged);
    QFETCH(int, unshared);
    const Run one = generate(1, mark, numbers, generations, merged, unshared);
    const Run four = generate(4, mark, numbers, generations, merged, unshared);
    // enough rows for several blocks
    QVERIFY(one.summaries.first().matchedRows > 4 * 512);
    if (unshared > 4 * 512)
        QVERIFY(std::min(one.summaries.first().firstOnlyRows,
                         one.summaries.first().secondOnlyRows) > 4 * 512);
    const QString sheet = merged ? QStringLiteral("Sheet2") : QStringLiteral("Sheet1");
    QVERIFY(one.workbook->lastRow(one.workbook->sheetIndex(sheet)) > 0);
    QCOMPARE(difference(*four.workbook, *one.workbook, sheet), QString());
    QCOMPARE(four.progress, one.progress);
    for (int g = 0; g < generations; ++g) {
        QCOMPARE(four.summaries[g].lastRow, one.summaries[g].lastRow);
        QCOMPARE(MatchReportText(four.summaries[g].report),
                 MatchReportText(one.summaries[g].report));
    }
    if (mark)
        QVERIFY(one.workbook->hasFills(0));
    if (generations == 1 && !numbers) // read back by an independent reader
        verifySavedWorkbook(*four.workbook);
}

void TestParallelRows::stopTakesEveryRowBack()
{
    // Stopped in the middle of a block, after some blocks are in the sheet and while others
    // are still being written.
    class StopAt : public ProgressObserver
    {
    public:
        void rowsWritten(int, int) override { ++reports; }
        bool cancelRequested() override { return reports == 1700; }
        int reports = 0;
    } stopAt;
    SetGenerationThreads(4);
    const auto restore = qScopeGuard([] { SetGenerationThreads(0); });
    MergeFixture f = fixture();
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    MergeInput input = f.input({kFirst, kSecond});
    input.markDifferences = true;
    QVERIFY_THROWS_EXCEPTION(GenerationCancelled, GenerateComparisonTable(input, link, stopAt));
    QCOMPARE(stopAt.reports, 1700);
    QCOMPARE(workbook.lastRow(0), 0);
    QVERIFY(!workbook.hasFills(0));
    QCOMPARE(workbook.valueChunkCount(), size_t(1));
    // The sheet takes the whole table afterwards as if nothing had been written.
    ProgressObserver quiet;
    GenerateComparisonTable(input, link, quiet);
    const Run one = generate(1, true, false, 1);
    QCOMPARE(difference(workbook, *one.workbook), QString());
}

QTEST_GUILESS_MAIN(TestParallelRows)
#include "tst_parallelrows.moc"
