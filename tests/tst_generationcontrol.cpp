#include "mergefixture.h"
#include "outputgrid.h"

#include "merge/ComparisonTable.h"
#include "merge/GenerationChecks.h"
#include "merge/MergedTable.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"
#include "source/WorkbookConnection.h"
#include "source/platform/Platform.h"

#include <QtTest>
#include <atomic>

namespace {

const QString kFirst = QStringLiteral("表一$");
const QString kSecond = QStringLiteral("表二$");

// 张三, 李四 in both; 赵六 only in the first; 孙八, 周九 only in the second.
const QStringList kStaff = {"姓名|工资", "张三|n:5000", "赵六|n:3000", "李四|n:4000"};
const QStringList kOther = {"姓名|奖金", "孙八|n:100", "张三|n:500", "李四|n:300", "周九|n:200"};

// Asks to stop after the given data row of the generation (1 = the first data row written),
// and keeps what it was told about the rows written.
class StoppingObserver : public ProgressObserver
{
public:
    explicit StoppingObserver(int stopAfter) : m_stopAfter(stopAfter) {}
    void rowsWritten(int written, int total) override { reports << qMakePair(written, total); }
    bool cancelRequested() override { return ++m_asked == m_stopAfter; }
    QList<QPair<int, int>> reports;

private:
    int m_stopAfter;
    int m_asked = 0;
};

// The two sheets as a workbook a connection reads, counting how often a sheet is read.
struct TwoSheetFile : WorkbookFile
{
    int* reads;
    QStringList first, second;
    explicit TwoSheetFile(int* readCount, const QStringList& firstRows = kStaff,
                          const QStringList& secondRows = kOther)
        : reads(readCount), first(firstRows), second(secondRows)
    {
    }
    std::vector<QString> worksheetNames() const override { return {"表一", "表二"}; }
    RawSheet readSheet(int index) const override
    {
        ++*reads;
        return sheetOf(index == 0 ? first : second);
    }
};

// The same sheets read by a reader that may read both at once: it counts its reads, and
// each read waits a moment for the other to begin, so that two reads that may run at once do.
struct SharedReadsFile : WorkbookFile
{
    mutable std::atomic<int> reads{0}, inside{0}, mostInside{0};
    std::vector<QString> worksheetNames() const override { return {"表一", "表二"}; }
    bool readsSheetsAtOnce() const override { return true; }
    RawSheet readSheet(int index) const override
    {
        ++reads;
        const int now = ++inside;
        for (int seen = mostInside; seen < now && !mostInside.compare_exchange_weak(seen, now);)
            ;
        QElapsedTimer waited;
        waited.start();
        while (mostInside < 2 && waited.elapsed() < 300)
            QThread::msleep(1);
        --inside;
        return sheetOf(index == 0 ? kStaff : kOther);
    }
};

// The same sheets read at once, one of them damaged.
struct DamagedSheetFile : WorkbookFile
{
    int damaged;
    explicit DamagedSheetFile(int damagedSheet) : damaged(damagedSheet) {}
    std::vector<QString> worksheetNames() const override { return {"表一", "表二"}; }
    bool readsSheetsAtOnce() const override { return true; }
    RawSheet readSheet(int index) const override
    {
        if (index == damaged)
            throw EngineError::damaged("book.xls",
                                       QStringLiteral("第 %1 个工作表坏了").arg(index + 1));
        return sheetOf(index == 0 ? kStaff : kOther);
    }
};

// The same sheets, of which the first cannot be read while the second is being read (as when
// the other read holds the room of the budget): read in turn, both read.
struct ContendedFile : WorkbookFile
{
    mutable std::atomic<int> reads{0}, inside{0};
    std::vector<QString> worksheetNames() const override { return {"表一", "表二"}; }
    bool readsSheetsAtOnce() const override { return true; }
    RawSheet readSheet(int index) const override
    {
        ++reads;
        ++inside;
        QElapsedTimer waited;
        waited.start();
        while (inside < 2 && waited.elapsed() < 300)
            QThread::msleep(1);
        const bool together = inside == 2;
        if (index == 1) // stays inside until the first has looked
            while (together && inside == 2 && waited.elapsed() < 600)
                QThread::msleep(1);
        --inside;
        if (index == 0 && together)
            throw EngineError::damaged("book.xls", QStringLiteral("另一个工作表占着内存"));
        return sheetOf(index == 0 ? kStaff : kOther);
    }
};

// The two generators write to different sheets, the comparison to Sheet1 and the merged table to
// Sheet2; callers that read the result must pick the matching one.
GenerationSummary generate(bool comparisonTable, const MergeInput& input, OutputLink& link,
                           ProgressObserver& progress)
{
    return comparisonTable ? GenerateComparisonTable(input, link, progress)
                           : GenerateMergedTable(input, link, progress);
}

} // namespace

// Cancelling a generation, the rows it reports, and the checks the review runs before any
// generation.
class TestGenerationControl : public QObject
{
    Q_OBJECT

private slots:
    void cancelRestoresTheSheet_data();
    void cancelRestoresTheSheet();
    void rowsWrittenReachTheTotal_data();
    void rowsWrittenReachTheTotal();
    void reviewChecks_data();
    void reviewChecks();
    void keyFieldNamesSplit_data();
    void keyFieldNamesSplit();
    void requestBecomesInput_data();
    void requestBecomesInput();
    void laterGenerationMatchesAsAFreshOne_data();
    void laterGenerationMatchesAsAFreshOne();
    void sheetsReadOnceAndAtOnce_data();
    void sheetsReadOnceAndAtOnce();
    void faultsInTheOrderOfTheSides_data();
    void faultsInTheOrderOfTheSides();
    void sheetFailingBesideTheOtherIsReadInTurn();
};

void TestGenerationControl::cancelRestoresTheSheet_data()
{
    QTest::addColumn<bool>("comparisonTable");
    QTest::addColumn<int>("stopAfter");
    // Merged: 2 matched, 1 first-only, 2 second-only data rows; comparison the same.
    for (bool comparison : {false, true}) {
        // The stops fall in different blocks of the 2 + 1 + 2 data rows: 1 is the first match, 3
        // is 赵六, and 5 is the last row, where the table is already complete and must still be
        // taken back.
        const char* table = comparison ? "comparison" : "merged";
        QTest::addRow("%s, after the first matched row", table) << comparison << 1;
        QTest::addRow("%s, in the first-only block", table) << comparison << 3;
        QTest::addRow("%s, after the last row", table) << comparison << 5;
    }
}

void TestGenerationControl::cancelRestoresTheSheet()
{
    QFETCH(bool, comparisonTable);
    QFETCH(int, stopAfter);

    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf(kStaff)}, {kSecond, sheetOf(kOther)}};
    const MergeInput input =
        fixture.input({kFirst, kSecond}, {{kFirst, {"姓名", "工资"}}, {kSecond, {"奖金"}}});
    const QString target = comparisonTable ? QStringLiteral("Sheet1") : QStringLiteral("Sheet2");
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressObserver complete;
    // One complete table is written first, so the cancelled run starts below existing content.
    // Restoring then means keeping that table, not just emptying the sheet.
    generate(comparisonTable, input, link, complete);
    const Grid once = renderSheet(workbook, target);
    const int sheet = workbook.sheetIndex(target);
    // Column width is saved as well, because a cancelled run must leave neither cells nor layout
    // changed.
    const double widthBefore = workbook.columnWidth(sheet, 1);

    StoppingObserver stopping(stopAfter);
    // Cancelling is signalled by an exception of its own type, which tells it apart from an
    // EngineError.
    QVERIFY_THROWS_EXCEPTION(GenerationCancelled, generate(comparisonTable, input, link, stopping));
    COMPARE_GRID(renderSheet(workbook, target), once);
    // A stale last row would not show in the rendered grid but would push the next table down.
    QCOMPARE(workbook.lastRow(sheet), int(once.size()));
    QCOMPARE(workbook.columnWidth(sheet, 1), widthBefore);
    // A row is reported before the question whether to stop, so stopping at row 3 leaves exactly 3
    // reports.
    QCOMPARE(stopping.reports.size(), stopAfter);

    // The next complete generation goes where the cancelled one started.
    const GenerationSummary next = generate(comparisonTable, input, link, complete);
    // Tables follow each other without a gap: if the first takes n rows, the next header is in row
    // n + 1.
    QCOMPARE(next.headerRow, int(once.size()) + 1);
    COMPARE_GRID(renderSheet(workbook, target), once + once);
}

void TestGenerationControl::rowsWrittenReachTheTotal_data()
{
    QTest::addColumn<bool>("comparisonTable");
    QTest::addColumn<bool>("secondOnly");
    QTest::addRow("merged") << false << true;
    QTest::addRow("merged, second-only records off") << false << false;
    QTest::addRow("comparison") << true << true;
}

void TestGenerationControl::rowsWrittenReachTheTotal()
{
    QFETCH(bool, comparisonTable);
    QFETCH(bool, secondOnly);

    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf(kStaff)}, {kSecond, sheetOf(kOther)}};
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    // Used here only as a recorder, since 0 means that it does not ask to stop.
    StoppingObserver never(0);
    const GenerationSummary summary = generate(
        comparisonTable,
        fixture.input({kFirst, kSecond}, {{kFirst, {"姓名"}}, {kSecond, {"奖金"}}}, secondOnly),
        link, never);
    verifySavedWorkbook(workbook);
    // The total includes the header row, hence the +1.
    const int total = summary.lastRow - summary.headerRow + 1;
    // Without any report the loops below would check nothing, and last() needs an element.
    QVERIFY(!never.reports.isEmpty());
    // One report per data row, each counting every row from the header on.
    for (qsizetype i = 1; i < never.reports.size(); ++i)
        QVERIFY(never.reports[i].first > never.reports[i - 1].first);
    // The total must be right from the first report on, not only at the end.
    for (const auto& [written, reportedTotal] : never.reports)
        QCOMPARE(reportedTotal, total);
    // Reports are counted against the data rows alone, while the row numbers in them also take in
    // the header. That is why the loop above asks for growing numbers and not for steps of one.
    QCOMPARE(never.reports.size(),
             summary.matchedRows + summary.firstOnlyRows + summary.secondOnlyRows);
    // The last data row is the table's last row unless second-only records are left out.
    QCOMPARE(never.reports.last().first, secondOnly ? total : total - 2);
}

// An empty refusal means that the generator can run. The key field text may hold several names
// joined by " + ".
void TestGenerationControl::reviewChecks_data()
{
    QTest::addColumn<QStringList>("mergeSheets");
    QTest::addColumn<QString>("keyField");
    QTest::addColumn<QStringList>("tickedFirst");
    QTest::addColumn<QStringList>("tickedSecond");
    QTest::addColumn<QString>("comparisonRefusal");
    QTest::addColumn<QString>("mergedRefusal");

    const QString one = QStringLiteral("参与合并的工作表只有 1 个，至少需要两个才能生成。请先审核"
                                       "表头，选定两个工作表的字段。");
    QTest::addRow("both can run") << QStringList{kFirst, kSecond} << "姓名"
                                  << QStringList{"姓名", "工资"} << QStringList{"奖金"} << ""
                                  << "";
    QTest::addRow("one merge sheet")
        << QStringList{kFirst} << "姓名" << QStringList{"姓名"} << QStringList{} << one << one;
    // The comparison table does not depend on ticked fields, so the same input is accepted for one
    // table and refused for the other.
    QTest::addRow("no ticked field: only the merged table refuses")
        << QStringList{kFirst, kSecond} << "姓名" << QStringList{} << QStringList{} << ""
        << "表一【表一$】和表二【表二$】都没有勾选字段，合并表没有可写的列。请在“②指定表头”中勾选"
           "要合并的字段后再试。";
    // A field ticked on both sides stops only the merged table. The line breaks in the message are
    // compared character by character.
    QTest::addRow("field ticked in both")
        << QStringList{kFirst, kSecond} << "姓名" << QStringList{"姓名"} << QStringList{"姓名"}
        << ""
        << "系统分析出有以下字段(表头)同时被选,请重新处理后再试!\n\r\n\r【姓名】";
    QTest::addRow("key field missing in the second sheet")
        << QStringList{kFirst, kSecond} << "工资" << QStringList{"姓名"} << QStringList{"奖金"}
        << "工作表“表二$”中没有关联字段“工资”，请检查关联字段名。"
        << "工作表“表二$”中没有关联字段“工资”，请检查关联字段名。";
    // 奖金 exists only in 表二, so the message has to name 表一, even though mergeSheets lists 表二 ahead
    // of it here.
    QTest::addRow("key field missing in the first sheet")
        << QStringList{kSecond, kFirst} << "奖金" << QStringList{"姓名"} << QStringList{"奖金"}
        << "工作表“表一$”中没有关联字段“奖金”，请检查关联字段名。"
        << "工作表“表一$”中没有关联字段“奖金”，请检查关联字段名。";
    // Several key fields, and after "｜" the second sheet's own names for them.
    QTest::addRow("second of two key fields missing in the second sheet")
        << QStringList{kFirst, kSecond} << "姓名 + 工资" << QStringList{"姓名"}
        << QStringList{"奖金"} << "工作表“表二$”中没有关联字段“工资”，请检查关联字段名。"
        << "工作表“表二$”中没有关联字段“工资”，请检查关联字段名。";
    // 工资 is matched with 奖金, so neither sheet lacks a key field and both generators run.
    QTest::addRow("two key fields under the second sheet's own names")
        << QStringList{kFirst, kSecond} << "姓名 + 工资｜姓名 + 奖金" << QStringList{"姓名"}
        << QStringList{"奖金"} << ""
        << "";
    // The two tables word this refusal differently: the merged one adds that it cannot be
    // generated.
    QTest::addRow("sheet not in the sheet list")
        << QStringList{kFirst, "别的$"} << "姓名" << QStringList{"姓名"} << QStringList{}
        << "工作表“别的$”不在工作簿的工作表列表中。"
        << "工作表“别的$”不在工作簿的工作表列表中，无法生成合并表。";
}

void TestGenerationControl::reviewChecks()
{
    QFETCH(QStringList, mergeSheets);
    QFETCH(QString, keyField);
    QFETCH(QStringList, tickedFirst);
    QFETCH(QStringList, tickedSecond);
    QFETCH(QString, comparisonRefusal);
    QFETCH(QString, mergedRefusal);

    MergeFixture fixture;
    fixture.sheets = {{kFirst, sheetOf(kStaff)}, {kSecond, sheetOf(kOther)}};
    // The part before "｜" names the key fields and the part after it the second sheet's names: "姓名
    // + 工资｜姓名 + 奖金" gives 姓名, 工资 and 姓名, 奖金.
    fixture.keyFields = SplitKeyFieldNames(keyField.section(QStringLiteral("｜"), 0, 0));
    fixture.secondKeyFields = SplitKeyFieldNames(keyField.section(QStringLiteral("｜"), 1, 1));
    // Without the separator there are no names for the second sheet, and the list is made empty
    // whatever splitting the missing part has returned.
    if (!keyField.contains(QStringLiteral("｜")))
        fixture.secondKeyFields.clear();
    const MergeInput input =
        fixture.input(mergeSheets, {{kFirst, tickedFirst}, {kSecond, tickedSecond}});
    // These field lists go by position with input.sheetList, which is why its order is checked on
    // the next line.
    const QList<QStringList> sheetFields = {{"姓名", "工资"}, {"姓名", "奖金"}};
    QCOMPARE(input.sheetList, (QStringList{kFirst, kSecond}));

    const GenerationChecks checks = CheckGenerations(input, sheetFields);
    QCOMPARE(checks.comparisonTable, comparisonRefusal);
    QCOMPARE(checks.mergedTable, mergedRefusal);
    // The checks must work from the field names alone, without opening a table. This is tested
    // before the loop below, which runs the generators on the same input.
    QCOMPARE(fixture.tablesOpened, 0);

    // What the review says is what the generators do: the refused ones stop with an error.
    for (bool comparison : {true, false}) {
        // Each generator gets a workbook of its own, so neither sees what the other has written.
        OutputWorkbook workbook;
        OutputWorkbookLink link(workbook);
        ProgressObserver progress;
        // For a refused table only the exception type is checked; the wording was compared above.
        if ((comparison ? comparisonRefusal : mergedRefusal).isEmpty()) {
            generate(comparison, input, link, progress);
            verifySavedWorkbook(workbook);
        } else
            QVERIFY_THROWS_EXCEPTION(EngineError, generate(comparison, input, link, progress));
    }
}

void TestGenerationControl::keyFieldNamesSplit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("known"); // the sheets' field names
    QTest::addColumn<QStringList>("names");
    const QStringList known = {"姓名", "员工编号", "C++", "甲 + 乙"};
    const QStringList both = {"姓名", "员工编号"};
    QTest::addRow("as the key box joins them") << "姓名 + 员工编号" << known << both;
    QTest::addRow("plus without blanks") << "姓名+员工编号" << known << both;
    QTest::addRow("full-width plus") << "姓名＋员工编号" << known << both;
    QTest::addRow("full-width plus and blanks") << "姓名　＋　员工编号" << known << both;
    QTest::addRow("blank on one side only") << "姓名 +员工编号" << known << both;
    QTest::addRow("three fields") << "姓名+员工编号 ＋ 部门" << known
                                  << QStringList{"姓名", "员工编号", "部门"};
    QTest::addRow("one name") << "姓名" << known << QStringList{"姓名"};
    QTest::addRow("a field named with pluses") << "C++" << known << QStringList{"C++"};
    QTest::addRow("a field named with the joining text")
        << "甲 + 乙" << known << QStringList{"甲 + 乙"};
    QTest::addRow("unknown to the sheets") << "C++" << QStringList{} << QStringList{"C", "", ""};
    QTest::addRow("empty") << "" << known << QStringList{""};
    QTest::addRow("a plus at the end") << "姓名+" << known << QStringList{"姓名", ""};
}

void TestGenerationControl::keyFieldNamesSplit()
{
    QFETCH(QString, text);
    QFETCH(QStringList, known);
    QFETCH(QStringList, names);
    QCOMPARE(SplitKeyFieldNames(text, known), names);
    // What is split joins again to the form the key box shows.
    if (names.size() > 1 && !names.contains(QString()))
        QCOMPARE(SplitKeyFieldNames(JoinKeyFieldNames(names), known), names);
}

void TestGenerationControl::requestBecomesInput_data()
{
    QTest::addColumn<QStringList>("keyFields");
    QTest::addColumn<QStringList>("tickedFirst");
    QTest::addColumn<QStringList>("tickedSecond");
    QTest::addColumn<QStringList>("firstInInput");
    QTest::addColumn<QString>("error");

    QTest::addRow("ticks in field order, once each")
        << QStringList{"姓名"} << QStringList{"工资", "姓名", "工资"} << QStringList{"奖金"}
        << QStringList{"姓名", "工资"} << "";
    QTest::addRow("key field missing in the second sheet")
        << QStringList{"工资"} << QStringList{"姓名"} << QStringList{} << QStringList{}
        << "工作表“表二$”中没有关联字段“工资”，请检查关联字段名。";
    QTest::addRow("ticked field missing")
        << QStringList{"姓名"} << QStringList{"津贴"} << QStringList{} << QStringList{}
        << "工作表“表一$”中没有字段“津贴”";
}

void TestGenerationControl::requestBecomesInput()
{
    QFETCH(QStringList, keyFields);
    QFETCH(QStringList, tickedFirst);
    QFETCH(QStringList, tickedSecond);
    QFETCH(QStringList, firstInInput);
    QFETCH(QString, error);

    int reads = 0;
    WorkbookConnection connection;
    connection.Attach(std::make_unique<TwoSheetFile>(&reads), "book.xls");
    GenerationRequest request;
    request.mergeSheets = {kFirst, kSecond};
    request.sheetList = connection.SheetNames();
    request.tickedFields = {tickedFirst, tickedSecond};
    request.key = KeyFields::Of(keyFields);
    if (!error.isEmpty()) {
        try {
            MakeMergeInput(request, connection);
            QFAIL("no error");
        } catch (const EngineError& e) {
            QVERIFY2(e.message().startsWith(error), qPrintable(e.message()));
        }
        return;
    }
    MergeInput input = MakeMergeInput(request, connection);
    QCOMPARE(reads, 2);
    QCOMPARE(input.tickedFields.value(0), firstInInput);
    QCOMPARE(input.tickedFields.value(1), tickedSecond);
    // The tables went with the input: the generation reads nothing more from the workbook.
    connection.Close();
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressObserver progress;
    const GenerationSummary summary = GenerateComparisonTable(input, link, progress);
    QCOMPARE(summary.matchedRows, 2);
    QCOMPARE(reads, 2);
}

void TestGenerationControl::laterGenerationMatchesAsAFreshOne_data()
{
    QTest::addColumn<bool>("exactLater");
    QTest::addColumn<int>("matched");
    QTest::addRow("same options") << false << 2;
    QTest::addRow("exact keys asked for after the comparison") << true << 1;
}

void TestGenerationControl::laterGenerationMatchesAsAFreshOne()
{
    QFETCH(bool, exactLater);
    QFETCH(int, matched);
    // 张 finds 张三 as the beginning of its key, and only then.
    const QStringList first = {"姓名|工资", "张|n:5000", "李四|n:4000"};
    const QStringList second = {"姓名|奖金", "张三|n:500", "李四|n:300"};
    const auto makeInput = [&](WorkbookConnection& connection, bool exact) {
        int reads = 0;
        connection.Attach(std::make_unique<TwoSheetFile>(&reads, first, second), "book.xls");
        GenerationRequest request;
        request.mergeSheets = {kFirst, kSecond};
        request.sheetList = connection.SheetNames();
        request.tickedFields = {{"姓名", "工资"}, {"奖金"}};
        request.key = KeyFields::Of({"姓名"});
        request.matchOptions.exact = exact;
        return MakeMergeInput(request, connection);
    };
    ProgressObserver progress;

    WorkbookConnection connection;
    MergeInput input = makeInput(connection, false);
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    QCOMPARE(GenerateComparisonTable(input, link, progress).matchedRows, 2);
    input.matchOptions.exact = exactLater;
    const GenerationSummary later = GenerateMergedTable(input, link, progress);

    WorkbookConnection freshConnection;
    const MergeInput fresh = makeInput(freshConnection, exactLater);
    OutputWorkbook freshWorkbook;
    OutputWorkbookLink freshLink(freshWorkbook);
    const GenerationSummary alone = GenerateMergedTable(fresh, freshLink, progress);
    QCOMPARE(later.matchedRows, matched);
    QCOMPARE(later.firstOnlyRows, alone.firstOnlyRows);
    QCOMPARE(later.secondOnlyRows, alone.secondOnlyRows);
    QCOMPARE(gridDifference(renderSheet(workbook, "Sheet2"), renderSheet(freshWorkbook, "Sheet2")),
             QString());
    QCOMPARE(MatchReportText(later.report), MatchReportText(alone.report));
}

void TestGenerationControl::sheetsReadOnceAndAtOnce_data()
{
    QTest::addColumn<QStringList>("mergeSheets");
    QTest::addColumn<int>("threads"); // as SetGenerationThreads takes it
    QTest::addColumn<int>("reads");
    QTest::addColumn<int>("atOnce"); // the most reads under way together
    QTest::addColumn<int>("matched");

    QTest::addRow("two sheets at once") << QStringList{kFirst, kSecond} << 0 << 2 << 2 << 2;
    QTest::addRow("two sheets on one thread") << QStringList{kFirst, kSecond} << 1 << 2 << 1 << 2;
    QTest::addRow("a sheet merged with itself")
        << QStringList{kSecond, kSecond} << 0 << 1 << 1 << 4;
}

void TestGenerationControl::sheetsReadOnceAndAtOnce()
{
    // The merge sheets are each read once, both at the same time where the processors allow;
    // a sheet merged with itself once for both sides. Tables kept for a later input over the
    // same workbook are not read again.
    QFETCH(QStringList, mergeSheets);
    QFETCH(int, threads);
    QFETCH(int, reads);
    QFETCH(int, atOnce);
    QFETCH(int, matched);
    if (atOnce > 1 && platform::usableProcessors() < 2)
        QSKIP("one processor: the sheets are read in turn");
    SetGenerationThreads(threads);
    const auto restore = qScopeGuard([] { SetGenerationThreads(0); });
    auto file = std::make_unique<SharedReadsFile>();
    const SharedReadsFile& counts = *file;
    WorkbookConnection connection;
    connection.Attach(std::move(file), "book.xls");
    GenerationRequest request;
    request.mergeSheets = mergeSheets;
    request.sheetList = connection.SheetNames();
    request.tickedFields = {{"姓名"}, {"姓名"}};
    request.key = KeyFields::Of({"姓名"});
    const auto kept = std::make_shared<OpenTables>();
    for (int input = 0; input < 2; ++input) {
        const MergeInput made = MakeMergeInput(request, connection, kept);
        OutputWorkbook workbook;
        OutputWorkbookLink link(workbook);
        ProgressObserver progress;
        QCOMPARE(GenerateComparisonTable(made, link, progress).matchedRows, matched);
        QCOMPARE(counts.reads.load(), reads);
        QCOMPARE(counts.mostInside.load(), atOnce);
    }
    QCOMPARE(int(kept->size()), reads);
}

void TestGenerationControl::faultsInTheOrderOfTheSides_data()
{
    QTest::addColumn<int>("damaged"); // the sheet that cannot be read, by position
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("error");

    QTest::addRow("first sheet damaged") << 0 << "姓名"
                                         << "第 1 个工作表坏了";
    QTest::addRow("second sheet damaged") << 1 << "姓名"
                                          << "第 2 个工作表坏了";
    QTest::addRow("second sheet damaged, the first without the key")
        << 1 << "工号"
        << "工作表“表一$”中没有关联字段“工号”";
}

void TestGenerationControl::faultsInTheOrderOfTheSides()
{
    // Read at once, the sides still fail as they would in turn: the first side's fault,
    // whether in reading or in its fields, before anything of the second.
    QFETCH(int, damaged);
    QFETCH(QString, key);
    QFETCH(QString, error);
    WorkbookConnection connection;
    connection.Attach(std::make_unique<DamagedSheetFile>(damaged), "book.xls");
    GenerationRequest request;
    request.mergeSheets = {kFirst, kSecond};
    request.sheetList = connection.SheetNames();
    request.key = KeyFields::Of({key});
    try {
        MakeMergeInput(request, connection);
        QFAIL("no error");
    } catch (const EngineError& e) {
        QVERIFY2(e.message().contains(error), qPrintable(e.message()));
    }
}

void TestGenerationControl::sheetFailingBesideTheOtherIsReadInTurn()
{
    // What fails only because the other sheet was read at the same moment does not fail: a
    // read at once gives what a read in turn gives, in every run.
    if (platform::usableProcessors() < 2)
        QSKIP("one processor: the sheets are read in turn anyway");
    WorkbookConnection connection;
    auto file = std::make_unique<ContendedFile>();
    const ContendedFile& counted = *file;
    connection.Attach(std::move(file), "book.xls");
    GenerationRequest request;
    request.mergeSheets = {kFirst, kSecond};
    request.sheetList = connection.SheetNames();
    request.key = KeyFields::Of({"姓名"});
    const MergeInput input = MakeMergeInput(request, connection);
    QCOMPARE(input.openTable(kFirst).RecordCount(), int(kStaff.size()) - 1);
    QCOMPARE(input.openTable(kSecond).RecordCount(), int(kOther.size()) - 1);
    QCOMPARE(counted.reads.load(), 4); // at once, then in turn
}

// A QCoreApplication is enough for these tests, as no window is opened.
QTEST_GUILESS_MAIN(TestGenerationControl)
#include "tst_generationcontrol.moc"
