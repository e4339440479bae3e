// Tables large enough that the generators write their rows in blocks on worker threads: the
// window's sheets must come out as the engine's, and a cancel must leave nothing behind.

#include "app/MainWindow.h"
#include "app/OutputWindow.h"
#include "app/UiSeams.h"
#include "guitestsupport.h"
#include "headerfixture.h"
#include "merge/ComparisonTable.h"
#include "merge/MergedTable.h"
#include "output/OutputWorkbookLink.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTableView>
#include <QtTest>

namespace {

constexpr int Records = 3000; // blocks of 512 rows, several of them

// Two salary sheets (Sheet1 and Sheet2) sharing most names in another order, a few amounts
// different, each with records of its own.
void writeSalaryWorkbook(const QString& path)
{
    QStringList first{"姓名|工号|部门|基本工资|补贴"};
    for (int i = 0; i < Records; ++i)
        first << QString("员工%1|%2|部门%3|n:%4|n:%5")
                     .arg(i)
                     .arg(i, 5, 10, QChar('0'))
                     .arg(i % 17)
                     .arg(3000 + i % 701)
                     .arg((i % 13) * 10.5);
    QStringList second{"姓名|工号|基本工资|奖金"};
    for (int k = 0; k < Records; ++k) {
        const int i = (k * 7919) % Records;
        if (i % 10 == 3)
            continue;
        second << QString("员工%1|%2|n:%3|n:%4")
                      .arg(i)
                      .arg(i, 5, 10, QChar('0'))
                      .arg(3000 + i % 701 + (i % 9 == 0 ? 1 : 0))
                      .arg(i % 29);
    }
    for (int i = 0; i < 300; ++i)
        second << QString("新人%1|9%2|n:2500|n:0").arg(i).arg(i, 4, 10, QChar('0'));
    // Written by the output writer: the .xls builder keeps its strings in one record.
    OutputWorkbook workbook;
    for (const auto& [sheet, rows] : {std::pair{0, first}, std::pair{1, second}})
        for (int r = 0; r < rows.size(); ++r) {
            const QStringList cells = rows[r].split(QLatin1Char('|'));
            for (int c = 0; c < cells.size(); ++c)
                workbook.setCellValue(sheet, r + 1, c + 1, cellOf(cells[c]));
        }
    SaveWorkbookAsXlsx(workbook, path);
}

// The first way the two sheets differ, cell by cell with formats, fills, bold cells, merged
// ranges and column widths; empty when they are the same.
QString sheetDifference(const OutputWorkbook& got, const OutputWorkbook& expected,
                        const QString& name)
{
    const int g = got.sheetIndex(name), e = expected.sheetIndex(name);
    if (got.lastRow(g) != expected.lastRow(e) || got.lastColumn(g) != expected.lastColumn(e))
        return QString("%1 rows × %2 columns instead of %3 × %4")
            .arg(got.lastRow(g))
            .arg(got.lastColumn(g))
            .arg(expected.lastRow(e))
            .arg(expected.lastColumn(e));
    for (int r = 1; r <= got.lastRow(g); ++r)
        for (int c = 1; c <= got.lastColumn(g); ++c) {
            const std::optional<OutputCell> a = got.cell(g, r, c), b = expected.cell(e, r, c);
            const bool same = a.has_value() == b.has_value() &&
                              (!a || (a->value == b->value && a->textFormat == b->textFormat &&
                                      a->numberForm == b->numberForm));
            if (!same)
                return QString("row %1, column %2: \"%3\" instead of \"%4\"")
                    .arg(r)
                    .arg(c)
                    .arg(a ? DisplayText(*a) : "(none)", b ? DisplayText(*b) : "(none)");
            if (got.cellFill(g, r, c) != expected.cellFill(e, r, c))
                return QString("row %1, column %2: fill %3 instead of %4")
                    .arg(r)
                    .arg(c)
                    .arg(got.cellFill(g, r, c), 0, 16)
                    .arg(expected.cellFill(e, r, c), 0, 16);
            if (got.cellBold(g, r, c) != expected.cellBold(e, r, c))
                return QString("row %1, column %2: bold differs").arg(r).arg(c);
        }
    if (got.mergedRanges(g) != expected.mergedRanges(e))
        return QString("merged ranges differ");
    for (int c = 1; c <= got.lastColumn(g); ++c)
        if (got.columnWidth(g, c) != expected.columnWidth(e, c))
            return QString("column %1: width %2 instead of %3")
                .arg(c)
                .arg(got.columnWidth(g, c))
                .arg(expected.columnWidth(e, c));
    return {};
}

} // namespace

class TestLargeTables : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void windowSheetsAreTheEngines_data();
    void windowSheetsAreTheEngines();
    void cancelInTheBlocksLeavesTheSheet();

private:
    void tickAll(int sheet);
    void tick(int sheet, const QString& field);
    MergeInput engineInput() const;
    OutputWindow* openOutput();

    std::unique_ptr<MainWindow> m_form;
    QTemporaryDir m_dir;
};

void TestLargeTables::initTestCase()
{
    initApplicationLook();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("settings"));
    // Threads for the rows whatever the machine: the blocks are what these tests are about.
    SetGenerationThreads(4);
    writeSalaryWorkbook(m_dir.filePath("salaries.xlsx"));
}

void TestLargeTables::init()
{
    UiSeams::reset();
    m_form = std::make_unique<MainWindow>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    UiSeams::setNextFileName(m_dir.filePath("salaries.xlsx"));
    QTest::mouseClick(m_form->chooseWorkbookButton, Qt::LeftButton);
    QCOMPARE(m_form->sheetList->count(), 3); // Sheet3, empty, as the writer leaves it
    QCOMPARE(m_form->sheetList->item(0)->text(), QString("Sheet1$"));
    m_form->keyFieldEdit->setText("姓名");
    m_form->MergeSheets = {"Sheet1$", "Sheet2$"};
}

void TestLargeTables::cleanup()
{
    closeOutputWindows();
    m_form.reset();
    QCoreApplication::processEvents();
}

void TestLargeTables::tickAll(int sheet)
{
    QListWidget* list = m_form->fieldCheckLists().value(sheet);
    QVERIFY(list);
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setCheckState(Qt::Checked);
}

void TestLargeTables::tick(int sheet, const QString& field)
{
    QListWidget* list = m_form->fieldCheckLists().value(sheet);
    QVERIFY(list);
    const QList<QListWidgetItem*> items = list->findItems(field, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    items.first()->setCheckState(Qt::Checked);
}

MergeInput TestLargeTables::engineInput() const
{
    return engineInputOf(*m_form, m_form->keyFieldEdit->text());
}

OutputWindow* TestLargeTables::openOutput()
{
    // The merge set is given, not reviewed: the handler, as a review's 打开Excel would.
    m_form->onOpenOutputClicked();
    return m_form->OutputWorkbookWindow;
}

void TestLargeTables::windowSheetsAreTheEngines_data()
{
    QTest::addColumn<bool>("markDifferences");
    QTest::addColumn<bool>("sideTitles");
    QTest::addRow("marked, side titles") << true << true;
    QTest::addRow("unmarked, no titles") << false << false;
}

void TestLargeTables::windowSheetsAreTheEngines()
{
    QFETCH(bool, markDifferences);
    QFETCH(bool, sideTitles);
    // Every field of the first sheet, of the second the one the first lacks: both tables.
    tickAll(0);
    tick(1, "奖金");
    m_form->markDifferencesBox->setChecked(markDifferences);
    m_form->sideTitlesBox->setChecked(sideTitles);
    OutputWindow* window = openOutput();
    QVERIFY(window);

    // Both tables from one workbook read once, as the window does for its generations.
    m_form->onGenerateComparisonClicked();
    QVERIFY(generationEnds(*m_form));
    m_form->onGenerateMergedClicked();
    QVERIFY(generationEnds(*m_form));
    QCOMPARE(UiSeams::messageCount(), 0);

    OutputWorkbook engine;
    OutputWorkbookLink link(engine);
    ProgressObserver silent;
    const MergeInput input = engineInput();
    GenerateComparisonTable(input, link, silent);
    GenerateMergedTable(input, link, silent);
    QVERIFY(engine.lastRow(0) > Records);
    QCOMPARE(engine.hasFills(0), markDifferences);
    QCOMPARE(sheetDifference(window->workbook(), engine, "Sheet1"), QString());
    QCOMPARE(sheetDifference(window->workbook(), engine, "Sheet2"), QString());
    QCOMPARE(window->workbook().tables(0).size(), size_t(1));
    // The titles are drawn across their blocks, as the spreadsheet shows them.
    const QTableView* view = window->sheetView(0);
    QTRY_COMPARE(int(window->workbook().mergedRanges(0).size()), sideTitles ? 2 : 0);
    for (const OutputMergedRange& range : window->workbook().mergedRanges(0))
        QTRY_COMPARE(view->columnSpan(range.firstRow - 1, range.firstColumn - 1),
                     range.lastColumn - range.firstColumn + 1);
}

void TestLargeTables::cancelInTheBlocksLeavesTheSheet()
{
    tickAll(1);
    tickAll(0);
    OutputWindow* window = openOutput();
    QVERIFY(window);
    const OutputWorkbook empty;
    {
        // Past the first blocks, with others written meanwhile.
        GenerationHold hold(Records / 2);
        m_form->onGenerateComparisonClicked();
        // With events: the blocks are made on this thread when the generator asks for them.
        QVERIFY(QTest::qWaitFor([&] { return hold.reached(0); }, 30000));
        QTest::mouseClick(m_form->cancelGenerationButton, Qt::LeftButton);
    }
    QVERIFY(generationEnds(*m_form));
    QCOMPARE(m_form->statusText(0), GenerationCancelled().message());
    QCOMPARE(sheetDifference(window->workbook(), empty, "Sheet1"), QString());
    QVERIFY(!window->workbook().hasFills(0));
    QVERIFY(window->workbook().tables(0).empty());

    // The next one runs to its end as if the cancelled one had never been.
    UiSeams::reset();
    m_form->onGenerateComparisonClicked();
    QVERIFY(generationEnds(*m_form));
    OutputWorkbook engine;
    OutputWorkbookLink link(engine);
    ProgressObserver silent;
    GenerateComparisonTable(engineInput(), link, silent);
    QCOMPARE(sheetDifference(window->workbook(), engine, "Sheet1"), QString());
}

QTEST_MAIN(TestLargeTables)
#include "tst_gui_largetables.moc"
