#include "app/MainWindow.h"
#include "app/OutputSheetModel.h"
#include "app/OutputWindow.h"
#include "app/UiSeams.h"
#include "guitestsupport.h"
#include "headers/HeaderReviewDialog.h"
#include "headers/SheetOrderDialog.h"
#include "merge/ComparisonTable.h"
#include "merge/MergedTable.h"
#include "output/OutputWorkbookLink.h"
#include "outputgrid.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>
#include <chrono>
#include <thread>

// Enabled states of "打开Excel" (as such: while it reads "显示输出工作簿" it opens nothing),
// "生成并列对比表", "生成合并表" and the progress bar's visibility.
struct States
{
    bool button1, compare, merge, progress;
    bool operator==(const States&) const = default;
};

// The whole of step ③ on the sample workbook (sheets 其他工资$ and 工资$), driven through the
// main window's buttons as a user would.
class TestWorkflow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void emptyKeyFieldIsRefused();
    void reviewTwiceRebuildsTheMergeSet();
    void wholeSession();
    void clicksDuringAGenerationChangeNothing();
    void windowGoneDuringAGeneration();
    void stoppedGenerations_data();
    void stoppedGenerations();
    void closingTheMainWindowDuringAGeneration_data();
    void closingTheMainWindowDuringAGeneration();
    void newWorkbookResetsStepThree();
    void rowsWrittenText();
    void cancelRemovesTheRows_data();
    void cancelRemovesTheRows();
    void anotherInputAsksForANewOutput_data();
    void anotherInputAsksForANewOutput();
    void savingOverTheAddedWorkbookIsRefused();
    void closingTheMainWindowClosesTheOutputs_data();
    void closingTheMainWindowClosesTheOutputs();

private:
    void chooseSampleWorkbook();
    void tick(int sheet, const QStringList& fields);
    // Runs the review; with moveUp >= 0 "确定" is pressed and that row moved up in the order
    // dialog, otherwise the review is left by its close box.
    void review(int moveUp = -1, bool generateSecondOnly = true, QString* report = nullptr);
    OutputWindow* openOutput();
    States states() const;
    // The same inputs run straight through the engine, into a workbook of its own.
    Grid engineResult(bool comparisonTable, const QString& keyField = QStringLiteral("姓名"));

    std::unique_ptr<MainWindow> m_form;
    QTemporaryDir m_dir;
};

namespace QTest {
template <> char* toString(const States& s)
{
    return qstrdup(QString("openOutputButton %1, compare %2, merge %3, progress %4")
                       .arg(s.button1)
                       .arg(s.compare)
                       .arg(s.merge)
                       .arg(s.progress)
                       .toUtf8());
}
} // namespace QTest

namespace {
QString firstDifference(const Grid& got, const Grid& expected)
{
    for (int r = 0; r < std::max(got.size(), expected.size()); ++r) {
        const QStringList a = got.value(r), b = expected.value(r);
        for (int c = 0; c < std::max(a.size(), b.size()); ++c)
            if (a.value(c) != b.value(c))
                return QString("row %1, column %2: \"%3\" instead of \"%4\"")
                    .arg(r + 1)
                    .arg(c + 1)
                    .arg(a.value(c), b.value(c));
    }
    return {};
}

} // namespace

void TestWorkflow::initTestCase()
{
    initApplicationLook();
    // The remembered folders go to this test's own place, not the user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("settings"));
}

void TestWorkflow::init()
{
    UiSeams::reset();
    m_form = std::make_unique<MainWindow>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    chooseSampleWorkbook();
}

void TestWorkflow::cleanup()
{
    closeOutputWindows();
    m_form.reset();
    QCoreApplication::processEvents();
}

void TestWorkflow::chooseSampleWorkbook()
{
    UiSeams::setNextFileName(QStringLiteral(QINGHE_TEST_DATA "/sample.xls"));
    QTest::mouseClick(m_form->chooseWorkbookButton, Qt::LeftButton);
    QCOMPARE(m_form->sheetList->count(), 2);
    QCOMPARE(m_form->sheetList->item(0)->text(), QString("其他工资$"));
    QCOMPARE(m_form->sheetList->item(1)->text(), QString("工资$"));
}

void TestWorkflow::tick(int sheet, const QStringList& fields)
{
    QListWidget* list = m_form->findChild<QListWidget*>(QString("fieldCheckList%1").arg(sheet));
    QVERIFY(list);
    for (const QString& field : fields) {
        const QList<QListWidgetItem*> items = list->findItems(field, Qt::MatchExactly);
        QVERIFY2(items.size() == 1, qPrintable(field));
        items.first()->setCheckState(Qt::Checked);
    }
}

void TestWorkflow::review(int moveUp, bool generateSecondOnly, QString* report)
{
    QObject scope;
    whenModal<HeaderReviewDialog>(&scope, [moveUp, report](HeaderReviewDialog* window) {
        if (report)
            *report = window->reportView->toHtml();
        if (moveUp >= 0)
            QTest::mouseClick(window->okButton, Qt::LeftButton);
        else
            window->close();
    });
    if (moveUp >= 0)
        whenModal<SheetOrderDialog>(&scope, [moveUp, generateSecondOnly](SheetOrderDialog* order) {
            order->sheetList->setCurrentRow(moveUp, QItemSelectionModel::ClearAndSelect);
            QTest::mouseClick(order->moveUpButton, Qt::LeftButton);
            if (!generateSecondOnly)
                QTest::mouseClick(order->skipSecondOnlyButton, Qt::LeftButton);
            QTest::mouseClick(order->okButton, Qt::LeftButton);
        });
    QTest::mouseClick(m_form->reviewHeadersButton, Qt::LeftButton);
}

OutputWindow* TestWorkflow::openOutput()
{
    QTest::mouseClick(m_form->openOutputButton, Qt::LeftButton);
    OutputWindow* window = m_form->OutputWorkbookWindow;
    return window;
}

States TestWorkflow::states() const
{
    return {m_form->openOutputButton->isEnabled() &&
                m_form->openOutputButton->text() == QStringLiteral("打开Excel(&O)"),
            m_form->generateComparisonButton->isEnabled(),
            m_form->generateMergedButton->isEnabled(), m_form->progressBar->isVisible()};
}

Grid TestWorkflow::engineResult(bool comparisonTable, const QString& keyField)
{
    const MergeInput input = engineInputOf(*m_form, keyField);
    OutputWorkbook workbook;
    OutputWorkbookLink link(workbook);
    ProgressObserver silent;
    if (comparisonTable)
        GenerateComparisonTable(input, link, silent);
    else
        GenerateMergedTable(input, link, silent);
    return renderSheet(workbook, comparisonTable ? "Sheet1" : "Sheet2");
}

void TestWorkflow::emptyKeyFieldIsRefused()
{
    tick(0, {"补贴"});
    m_form->keyFieldEdit->clear();
    bool reviewOpened = false;
    QObject scope;
    whenModal<HeaderReviewDialog>(
        &scope,
        [&](HeaderReviewDialog* window) {
            reviewOpened = true;
            window->close();
        },
        300);
    UiSeams::setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(m_form->reviewHeadersButton, Qt::LeftButton);
    QCOMPARE(UiSeams::lastMessage(), QString("您没有指定关联字段!"));
    QTest::qWait(350);
    QVERIFY(!reviewOpened);
    QVERIFY(m_form->MergeSheets.isEmpty());
    QCOMPARE(m_form->mergeSetLabel->text(), QString());
    QCOMPARE(states(), (States{false, false, false, false}));
    // The report told of the other workbook's tables: gone with it.
    QVERIFY(!m_form->lastMatchReport().has_value());
    QVERIFY(!m_form->matchReportButton->isEnabled());

    // Blanks are a key field all the same.
    m_form->keyFieldEdit->setText(" ");
    review();
    QCOMPARE(m_form->MergeSheets, QStringList{"其他工资$"});
    QCOMPARE(states(), (States{true, false, false, false}));
}

void TestWorkflow::reviewTwiceRebuildsTheMergeSet()
{
    // Nothing ticked: the review enables nothing.
    review(0);
    QVERIFY(m_form->MergeSheets.isEmpty());
    QCOMPARE(m_form->mergeSetLabel->text(), QString("此次要进行合并的表格:"));
    QCOMPARE(states(), (States{false, false, false, false}));

    tick(0, {"补贴"});
    tick(1, {"工号"});
    review(1, false);
    QCOMPARE(m_form->MergeSheets, (QStringList{"工资$", "其他工资$"}));
    QVERIFY(!m_form->GenerateSecondOnly);
    // The line shows the order the generators use, the one chosen in the order dialog.
    QCOMPARE(m_form->mergeSetLabel->text(),
             QString("此次要进行合并的表格:表一【工资$】 表二【其他工资$】"));
    QCOMPARE(states(), (States{true, false, false, false}));

    // The second review drops the order and shows the same report; leaving by the close box
    // keeps the answer.
    QString firstReport, secondReport;
    review(-1, true, &firstReport);
    QCOMPARE(m_form->MergeSheets, (QStringList{"其他工资$", "工资$"}));
    review(1, false);
    review(-1, true, &secondReport);
    QVERIFY(firstReport.contains("√工号"));
    QCOMPARE(secondReport, firstReport);
    QCOMPARE(m_form->MergeSheets, (QStringList{"其他工资$", "工资$"}));
    QVERIFY(!m_form->GenerateSecondOnly);
    QCOMPARE(states(), (States{true, false, false, false}));
}

void TestWorkflow::wholeSession()
{
    tick(0, {"补贴", "备注"});
    tick(1, {"姓名", "工号", "基本工资"});
    QCOMPARE(states(), (States{false, false, false, false}));
    review(1);
    QCOMPARE(m_form->MergeSheets, (QStringList{"工资$", "其他工资$"}));
    QVERIFY(m_form->GenerateSecondOnly);
    QCOMPARE(states(), (States{true, false, false, false}));

    QPointer<OutputWindow> first = openOutput();
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QVERIFY(!first->parentWidget());
    QVERIFY(!m_form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(states(), (States{false, true, true, false}));

    // While the comparison runs: generate buttons off, progress shown, inputs locked. A key
    // field typed meanwhile changes nothing.
    States during{};
    bool locked = false, busy = false;
    UiSeams::setNextAnswer(QMessageBox::Ok); // so that an error box shows without blocking
    {
        GenerationHold hold;
        QTest::mouseClick(m_form->generateComparisonButton, Qt::LeftButton);
        QVERIFY(hold.reached());
        during = states();
        locked = !m_form->keyFieldEdit->isEnabled() && !m_form->reviewHeadersButton->isEnabled() &&
                 !m_form->chooseWorkbookButton->isEnabled() && !m_form->sheetList->isEnabled() &&
                 !m_form->fieldCheckLists().first()->isEnabled();
        busy = first->isBusy();
        m_form->keyFieldEdit->setText("补贴");
    }
    QVERIFY(generationEnds(*m_form));
    QCOMPARE(UiSeams::lastMessage(), QString());
    UiSeams::reset();
    QCOMPARE(during, (States{false, false, false, true}));
    QVERIFY(locked);
    QVERIFY(busy);
    QCOMPARE(states(), (States{false, true, true, false}));
    QVERIFY(m_form->keyFieldEdit->isEnabled() && m_form->reviewHeadersButton->isEnabled() &&
            m_form->chooseWorkbookButton->isEnabled() && m_form->sheetList->isEnabled() &&
            m_form->fieldCheckLists().first()->isEnabled());
    QVERIFY(!first->isBusy());
    QCOMPARE(first->sheetTabs()->currentIndex(), 0);
    m_form->keyFieldEdit->setText("姓名");

    const Grid comparison = renderSheet(first->workbook(), "Sheet1");
    QCOMPARE(firstDifference(comparison, engineResult(true)), QString());
    // Under the sheets' names, matched 张三 and 李四, first-only 王五, second-only 赵六: a
    // real table, not an empty one; numbers as numbers, the ID "007" as text.
    QCOMPARE(comparison.size(), 8);
    QCOMPARE(comparison[0].value(0), QString("表一：工资$"));
    QCOMPARE(comparison[1].mid(0, 2), (QStringList{"姓名", "工号"}));
    QCOMPARE(comparison[2].mid(0, 2), (QStringList{"@张三", "@007"}));
    QCOMPARE(comparison[7].value(6), QString("@赵六"));
    QTRY_COMPARE(first->sheetModel(0)->data(first->sheetModel(0)->index(2, 1)).toString(),
                 QString("007"));

    QTest::mouseClick(m_form->generateMergedButton, Qt::LeftButton);
    QVERIFY(generationEnds(*m_form));
    QCOMPARE(states(), (States{false, true, true, false}));
    QCOMPARE(first->sheetTabs()->currentIndex(), 1);
    const Grid merged = renderSheet(first->workbook(), "Sheet2");
    QCOMPARE(firstDifference(merged, engineResult(false)), QString());
    QCOMPARE(merged.value(0), (QStringList{"姓名", "工号", "基本工资", "补贴", "备注"}));
    QCOMPARE(merged.value(1), (QStringList{"@张三", "@007", "#n:5000", "#n:200", "@"}));
    QCOMPARE(first->statusBar()->currentMessage(),
             QString("合并表写在 Sheet2 第1–%1行").arg(merged.size()));
    // After a merged table both buttons still work. The sheet holds a table: asked, the next
    // one goes below it, or takes its place.
    UiSeams::reset();
    UiSeams::setNextChoice("写在下面");
    QTest::mouseClick(m_form->generateMergedButton, Qt::LeftButton);
    QVERIFY(generationEnds(*m_form));
    QCOMPARE(UiSeams::lastMessage(),
             QString("Sheet2 已有合并表（第1–%1行）：替换 / 写在下面 / 取消").arg(merged.size()));
    QCOMPARE(renderSheet(first->workbook(), "Sheet2"), merged + merged);
    QCOMPARE(renderSheet(first->workbook(), "Sheet1"), comparison);
    QCOMPARE(states(), (States{false, true, true, false}));
    QCOMPARE(first->statusBar()->currentMessage(),
             QString("合并表写在 Sheet2 第%1–%2行").arg(merged.size() + 1).arg(2 * merged.size()));
    QCOMPARE(first->sheetView(1)->currentIndex().row(), merged.size());
    UiSeams::setNextChoice("替换");
    QTest::mouseClick(m_form->generateMergedButton, Qt::LeftButton);
    QVERIFY(generationEnds(*m_form));
    QVERIFY(UiSeams::lastMessage().contains(
        QString("合并表（第%1–%2行）：替换").arg(merged.size() + 1).arg(2 * merged.size())));
    QCOMPARE(renderSheet(first->workbook(), "Sheet2"), merged);
    QCOMPARE(first->statusBar()->currentMessage(),
             QString("合并表写在 Sheet2 第1–%1行").arg(merged.size()));
    QCOMPARE(first->sheetView(1)->currentIndex().row(), 0);
    UiSeams::setNextChoice("写在下面");
    QTest::mouseClick(m_form->generateMergedButton, Qt::LeftButton);
    QVERIFY(generationEnds(*m_form));
    QCOMPARE(renderSheet(first->workbook(), "Sheet2"), merged + merged);
    UiSeams::reset();

    // Review again with the window open: 打开Excel reads 显示输出工作簿 and brings it forward
    // instead of opening another window behind which it would hide.
    review(1);
    QCOMPARE(states(), (States{false, true, true, false}));
    QVERIFY(m_form->openOutputButton->isEnabled());
    QCOMPARE(m_form->openOutputButton->text(), QString("显示输出工作簿(&O)"));
    QCOMPARE(openOutput(), first.data());
    QCOMPARE(m_form->OutputWorkbookWindow, first);

    // Closing it: the unsaved one asks; "取消" keeps it.
    UiSeams::reset();
    UiSeams::setNextAnswer(QMessageBox::Cancel);
    first->close();
    QCOMPARE(UiSeams::lastMessage(), OutputWindow::unsavedQuestion(first->name()));
    QCoreApplication::processEvents();
    QVERIFY(first && first->isVisible());
    // Closed, the merge set still there: 打开Excel opens a new one, nothing to generate into.
    UiSeams::setNextAnswer(QMessageBox::Discard);
    first->close();
    QTRY_VERIFY(first.isNull());
    QTRY_COMPARE(states(), (States{true, false, false, false}));
    QPointer<OutputWindow> second = openOutput();
    QVERIFY(second);
    QCOMPARE(states(), (States{false, true, true, false}));
    QTest::mouseClick(m_form->generateComparisonButton, Qt::LeftButton);
    QVERIFY(generationEnds(*m_form));
    QCOMPARE(states(), (States{false, true, true, false}));
    QCOMPARE(renderSheet(second->workbook(), "Sheet1"), comparison);

    // Keep the second one: save it and read it back with an independent reader. The dialog
    // proposes a name from the input workbook, in its folder.
    const QString path = m_dir.filePath("session.xlsx");
    UiSeams::setNextFileName(path);
    QTest::keyClick(second.data(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(UiSeams::lastFileDialogStart(), QStringLiteral(QINGHE_TEST_DATA "/sample-对比.xlsx"));
    QVERIFY(!second->workbook().isModified());
    const QJsonObject cells = xlsxSheetCells(path, "Sheet1");
    QCOMPARE(cells["A1"].toArray()[0].toString(), QString("表一：工资$"));
    QCOMPARE(cells["A2"].toArray()[0].toString(), QString("姓名"));
    QCOMPARE(cells["B3"].toArray()[0].toString(), QString("007"));
    QCOMPARE(cells["B3"].toArray()[2].toString(), QString("@"));
    QCOMPARE(cells["C3"].toArray()[0].toString(), QString("110101199003071234"));
    QCOMPARE(second->windowTitle(), QString("session.xlsx[*] — 输出（来自 sample.xls）"));

    // The saved one goes without a question.
    UiSeams::reset();
    second->close();
    QTRY_VERIFY(second.isNull());
    QCOMPARE(UiSeams::messageCount(), 0);
    QTRY_COMPARE(states(), (States{true, false, false, false}));
}

void TestWorkflow::stoppedGenerations_data()
{
    QTest::addColumn<bool>("comparisonTable");
    QTest::addColumn<QString>("keyField");
    QTest::addColumn<QStringList>("secondSheetTicks");
    QTest::addColumn<bool>("fullSheet");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("refusal");

    const QString noKey = "工作表“其他工资$”中没有关联字段“编号”，请检查关联字段名。";
    const QString twice = "系统分析出有以下字段(表头)同时被选,请重新处理后再试!\n\r\n\r【姓名】";
    QTest::addRow("comparison, key field missing")
        << true << "编号" << QStringList{"工号"} << false << noKey << true;
    QTest::addRow("merged, key field missing")
        << false << "编号" << QStringList{"工号"} << false << noKey << true;
    QTest::addRow("merged, field ticked in both sheets")
        << false << "姓名" << QStringList{"姓名", "工号"} << false << twice << true;
    // The merged table's own refusal comes first, as the generator raises it first.
    QTest::addRow("merged, ticked in both sheets and key field missing")
        << false << "编号" << QStringList{"姓名"} << false << twice << true;
    // A sheet filled to its last row: the header row has no room below it.
    QTest::addRow("comparison, error while writing")
        << true << "姓名" << QStringList{"工号"} << true
        << "单元格位置超出工作表范围：第 1048577 行第 1 列" << false;
}

void TestWorkflow::stoppedGenerations()
{
    QFETCH(bool, comparisonTable);
    QFETCH(QString, keyField);
    QFETCH(QStringList, secondSheetTicks);
    QFETCH(bool, fullSheet);
    QFETCH(QString, message);
    QFETCH(bool, refusal);

    tick(0, {"姓名", "补贴"});
    tick(1, secondSheetTicks);
    m_form->keyFieldEdit->setText(keyField);
    review(0);
    OutputWindow* window = openOutput();
    QVERIFY(window);
    OutputWorkbook& workbook = window->workbook();
    if (fullSheet)
        workbook.setCellValue(0, OutputWorkbook::MaxRows, 1, CellValue::fromText("末行"));
    const Grid before = renderSheet(workbook, "Sheet1");
    workbook.setModified(false);
    UiSeams::setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(comparisonTable ? m_form->generateComparisonButton
                                      : m_form->generateMergedButton,
                      Qt::LeftButton);
    QVERIFY(generationEnds(*m_form));
    QCOMPARE(UiSeams::messageCount(), 1);
    QCOMPARE(UiSeams::lastMessage(), refusal ? message : UiSeams::errorText(message));
    // No dead end: both buttons are there for the next try, the progress bar has gone.
    QCOMPARE(states(), (States{false, true, true, false}));
    // Nothing reaches the output workbook, not even a header row.
    QCOMPARE(renderSheet(workbook, "Sheet1"), before);
    QCOMPARE(workbook.lastRow(1), 0);
    QVERIFY(!workbook.isModified());
    QVERIFY(m_form->keyFieldEdit->isEnabled() && m_form->reviewHeadersButton->isEnabled());
    QVERIFY(!window->isBusy());
}

void TestWorkflow::closingTheMainWindowDuringAGeneration_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addRow("yes: cancel and close") << true;
    QTest::addRow("no: go on, stay open") << false;
}

void TestWorkflow::closingTheMainWindowDuringAGeneration()
{
    QFETCH(bool, cancel);
    tick(0, {"补贴"});
    tick(1, {"姓名"});
    review(1);
    QPointer<OutputWindow> window = openOutput();
    {
        GenerationHold hold;
        QTest::mouseClick(m_form->generateComparisonButton, Qt::LeftButton);
        QVERIFY(hold.reached());
        UiSeams::setNextAnswer(cancel ? QMessageBox::Yes : QMessageBox::No);
        m_form->close();
        QVERIFY(m_form->isVisible());
        QVERIFY(m_form->isGenerating());
    }
    QVERIFY(generationEnds(*m_form));
    QCOMPARE(UiSeams::lastMessage(),
             QString("正在生成表格。要取消这次生成并关闭窗口吗？\n取消后这次已写的行会被删除。"));
    QCOMPARE(m_form->isVisible(), !cancel);
    if (cancel) {
        // Without the cancelled table there was nothing to save: the output window went
        // with the main window, unasked.
        QTRY_VERIFY(window.isNull());
        QCOMPARE(UiSeams::messageCount(), 1);
        return;
    }
    QVERIFY(window && window->isVisible());
    QCOMPARE(firstDifference(renderSheet(window->workbook(), "Sheet1"), engineResult(true)),
             QString());
}

void TestWorkflow::newWorkbookResetsStepThree()
{
    tick(0, {"补贴"});
    tick(1, {"姓名"});
    review(1);
    openOutput();
    QCOMPARE(states(), (States{false, true, true, false}));
    QTest::mouseClick(m_form->generateComparisonButton, Qt::LeftButton);
    QVERIFY(generationEnds(*m_form));
    QVERIFY(m_form->matchReportButton->isEnabled());
    // The open dialog starts where the last workbook came from.
    UiSeams::setNextFileName(QStringLiteral(QINGHE_TEST_DATA "/sample.xls"));
    QTest::mouseClick(m_form->chooseWorkbookButton, Qt::LeftButton);
    QCOMPARE(UiSeams::lastFileDialogStart(), QStringLiteral(QINGHE_TEST_DATA));
    QVERIFY(m_form->MergeSheets.isEmpty());
    QCOMPARE(m_form->mergeSetLabel->text(), QString());
    QCOMPARE(states(), (States{false, false, false, false}));
    // The report told of the other workbook's tables: gone with it.
    QVERIFY(!m_form->lastMatchReport().has_value());
    QVERIFY(!m_form->matchReportButton->isEnabled());

    // The next review makes a merge set for this workbook; the output window is still open.
    tick(0, {"补贴"});
    tick(1, {"姓名"});
    tick(0, {"备注"});
    review(0);
    QCOMPARE(m_form->mergeSetLabel->text(),
             QString("此次要进行合并的表格:表一【其他工资$】 表二【工资$】"));
    // 打开Excel shows the open output window.
    QCOMPARE(states(), (States{false, true, true, false}));
    QCOMPARE(m_form->openOutputButton->text(), QString("显示输出工作簿(&O)"));
}

void TestWorkflow::rowsWrittenText()
{
    // Thousands grouped, whatever the locale the program runs in.
    QCOMPARE(RowsWrittenText(12000, 60000), QString("已写 12,000 / 60,000 行"));
    QCOMPARE(RowsWrittenText(7, 7), QString("已写 7 / 7 行"));
}

void TestWorkflow::cancelRemovesTheRows_data()
{
    QTest::addColumn<bool>("comparisonTable");
    QTest::addColumn<bool>("byEscape");
    QTest::addRow("comparison, 取消") << true << false;
    QTest::addRow("merged, Esc") << false << true;
}

void TestWorkflow::cancelRemovesTheRows()
{
    QFETCH(bool, comparisonTable);
    QFETCH(bool, byEscape);
    tick(0, {"补贴"});
    tick(1, {"姓名", "工号"});
    review(1);
    OutputWindow* window = openOutput();
    QPushButton* generate =
        comparisonTable ? m_form->generateComparisonButton : m_form->generateMergedButton;
    const QString sheet = comparisonTable ? "Sheet1" : "Sheet2";
    QTest::mouseClick(generate, Qt::LeftButton);
    QVERIFY(generationEnds(*m_form));
    const Grid once = renderSheet(window->workbook(), sheet);
    QVERIFY(once.size() > 3);

    // While it runs: the rows written so far on the bar, and 取消 at hand. The table goes
    // below the first one (asked before it starts).
    UiSeams::reset();
    UiSeams::setNextChoice("写在下面");
    {
        GenerationHold hold(2);
        QTest::mouseClick(generate, Qt::LeftButton);
        QVERIFY(hold.reached());
        QVERIFY(m_form->cancelGenerationButton->isVisible());
        const QRegularExpression written(QString("^已写 [1-9]\\d* / %1 行$").arg(once.size()));
        QTRY_VERIFY2(written.match(m_form->progressBar->text()).hasMatch(),
                     qPrintable(m_form->progressBar->text()));
        // Esc works from the output window too, where the user watches the rows come.
        if (byEscape)
            QTest::keyClick(QApplication::activeWindow(), Qt::Key_Escape);
        else
            QTest::mouseClick(m_form->cancelGenerationButton, Qt::LeftButton);
    }
    QVERIFY(generationEnds(*m_form));
    QCOMPARE(renderSheet(window->workbook(), sheet), once);
    QCOMPARE(m_form->statusText(0), GenerationCancelled().message());
    QCOMPARE(UiSeams::messageCount(), 1);
    QCOMPARE(states(), (States{false, true, true, false}));
    QVERIFY(!m_form->cancelGenerationButton->isVisible());

    // The next one runs to its end and goes below the first: the cancelled one left no table.
    UiSeams::setNextChoice("写在下面");
    QTest::mouseClick(generate, Qt::LeftButton);
    QVERIFY(generationEnds(*m_form));
    QCOMPARE(renderSheet(window->workbook(), sheet), once + once);
}

namespace {
void copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    QVERIFY(QFile::copy(from, to));
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}
} // namespace

void TestWorkflow::anotherInputAsksForANewOutput_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addRow("new output workbook") << "新建输出工作簿";
    QTest::addRow("still write here") << "仍写入这里";
    QTest::addRow("cancel") << "取消";
}

void TestWorkflow::anotherInputAsksForANewOutput()
{
    QFETCH(QString, answer);
    tick(0, {"补贴"});
    tick(1, {"姓名"});
    review(1);
    QPointer<OutputWindow> first = openOutput();
    QTest::mouseClick(m_form->generateComparisonButton, Qt::LeftButton);
    QVERIFY(generationEnds(*m_form));
    const Grid comparison = renderSheet(first->workbook(), "Sheet1");
    QVERIFY(first->windowTitle().endsWith("（来自 sample.xls）"));

    // The same sheets from another workbook file: its results are not this output's.
    const QString other = m_dir.filePath("核对.xls");
    copyFile(QStringLiteral(QINGHE_TEST_DATA "/sample.xls"), other);
    UiSeams::setNextFileName(other);
    QTest::mouseClick(m_form->chooseWorkbookButton, Qt::LeftButton);
    tick(0, {"补贴"});
    tick(1, {"姓名"});
    review(1);
    UiSeams::reset();
    UiSeams::setNextChoice(answer);
    if (answer == "仍写入这里")
        UiSeams::setNextChoice("写在下面");
    QTest::mouseClick(m_form->generateComparisonButton, Qt::LeftButton);
    QVERIFY(generationEnds(*m_form));
    QCOMPARE(UiSeams::messageCount(), answer == "仍写入这里" ? 2 : 1);
    if (answer == "仍写入这里")
        QVERIFY(UiSeams::lastMessage().startsWith("Sheet1 已有并列对比表"));
    else
        QCOMPARE(UiSeams::lastMessage(),
                 QString("这个输出工作簿中的表格来自 sample.xls，这次的表格来自 核对.xls。\n"
                         "新建输出工作簿 / 仍写入这里 / 取消"));
    QPointer<OutputWindow> written = m_form->OutputWorkbookWindow;
    if (answer == "新建输出工作簿") {
        QVERIFY(written && written != first);
        QCOMPARE(renderSheet(written->workbook(), "Sheet1"), comparison);
        QCOMPARE(renderSheet(first->workbook(), "Sheet1"), comparison);
        QVERIFY(written->windowTitle().endsWith("（来自 核对.xls）"));
    } else if (answer == "仍写入这里") {
        QCOMPARE(written, first);
        QCOMPARE(renderSheet(first->workbook(), "Sheet1"), comparison + comparison);
        QVERIFY(first->windowTitle().endsWith("（来自 sample.xls、核对.xls）"));
    } else {
        QCOMPARE(written, first);
        QCOMPARE(renderSheet(first->workbook(), "Sheet1"), comparison);
        QVERIFY(first->windowTitle().endsWith("（来自 sample.xls）"));
    }
}

void TestWorkflow::savingOverTheAddedWorkbookIsRefused()
{
    // The second office's workbook, added to the first one's sheets.
    const QString second = m_dir.filePath("社保.xlsx");
    copyFile(QStringLiteral(QINGHE_TEST_DATA "/xlsx/converted/sample.xlsx"), second);
    const QByteArray before = [&] {
        QFile f(second);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    UiSeams::setNextFileName(second);
    QTest::mouseClick(m_form->addWorkbookButton, Qt::LeftButton);
    QCOMPARE(m_form->sheetList->count(), 4);
    tick(1, {"姓名", "工号"});
    tick(2, {"补贴"});
    review(0);
    QCOMPARE(m_form->MergeSheets.size(), 2);
    QPointer<OutputWindow> window = openOutput();
    QTest::mouseClick(m_form->generateComparisonButton, Qt::LeftButton);
    QVERIFY(generationEnds(*m_form));
    QVERIFY(window->windowTitle().endsWith("（来自 sample.xls、社保.xlsx）"));

    // Under its own name and by a link: refused, the workbook as it was.
    const QString link = m_dir.filePath("link.xlsx");
    QFile::remove(link);
    QVERIFY(QFile::link(second, link));
    for (const QString& target : {second, link}) {
        UiSeams::reset();
        UiSeams::setNextFileName(target);
        UiSeams::setNextAnswer(QMessageBox::Ok);
        QVERIFY(!window->Save());
        QCOMPARE(UiSeams::messageCount(), 1);
        QVERIFY2(UiSeams::lastMessage().contains("输出文件"), qPrintable(UiSeams::lastMessage()));
        QFile f(second);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }
    QVERIFY(window->workbook().isModified());
}

void TestWorkflow::closingTheMainWindowClosesTheOutputs_data()
{
    QTest::addColumn<int>("answer");
    QTest::addRow("save both") << int(QMessageBox::Save);
    QTest::addRow("discard both") << int(QMessageBox::Discard);
    QTest::addRow("cancel: everything stays") << int(QMessageBox::Cancel);
}

void TestWorkflow::closingTheMainWindowClosesTheOutputs()
{
    QFETCH(int, answer);
    tick(0, {"补贴"});
    tick(1, {"姓名"});
    review(1);
    // Three output windows (the one opened here, two of earlier inputs), two with unsaved
    // results.
    QPointer<OutputWindow> saved = openOutput();
    saved->link().SelectTargetSheet("Sheet1");
    saved->link().WriteCell(1, 1, QString("已存"));
    UiSeams::setNextFileName(m_dir.filePath("已存.xlsx"));
    QVERIFY(saved->Save());
    QPointer<OutputWindow> first = new OutputWindow(91);
    first->show();
    first->link().SelectTargetSheet("Sheet1");
    first->link().WriteCell(1, 1, QString("一"));
    QPointer<OutputWindow> second = new OutputWindow(92);
    second->show();
    second->link().SelectTargetSheet("Sheet1");
    second->link().WriteCell(1, 1, QString("二"));

    const QString question = UnsavedOutputsQuestion({first->name(), second->name()});
    UiSeams::reset();
    UiSeams::setNextAnswer(QMessageBox::StandardButton(answer));
    if (answer == QMessageBox::Save) {
        UiSeams::setNextFileName(m_dir.filePath("一.xlsx"));
        UiSeams::setNextFileName(m_dir.filePath("二.xlsx"));
    }
    m_form->close();
    // One question for both unsaved ones; the saved one is not named.
    QCOMPARE(UiSeams::messageCount(), 1);
    QCOMPARE(UiSeams::lastMessage(), question);
    QVERIFY(UiSeams::lastMessage().contains("输出工作簿“输出工作簿"));
    if (answer == QMessageBox::Cancel) {
        QVERIFY(m_form->isVisible());
        QVERIFY(saved && first && second && first->isVisible() && second->isVisible());
        return;
    }
    // Everything gone: the program ends with its last window.
    QVERIFY(!m_form->isVisible());
    QTRY_VERIFY(saved.isNull() && first.isNull() && second.isNull());
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY2(!widget->isVisible(), qPrintable(widget->objectName()));
    QVERIFY(QGuiApplication::quitOnLastWindowClosed());
    if (answer == QMessageBox::Save) {
        QCOMPARE(xlsxSheetCells(m_dir.filePath("一.xlsx"), "Sheet1")["A1"].toArray()[0].toString(),
                 "一");
        QCOMPARE(xlsxSheetCells(m_dir.filePath("二.xlsx"), "Sheet1")["A1"].toArray()[0].toString(),
                 "二");
    }
}

// While a generation runs, nothing the user clicks reaches its inputs or its output: the
// ticks, the page shown, the header row, the saved file and the sheet stay as they were.
void TestWorkflow::clicksDuringAGenerationChangeNothing()
{
    tick(0, {"补贴"});
    tick(1, {"姓名"});
    review(1);
    QPointer<OutputWindow> window = openOutput();
    QVERIFY(window);
    const QString saved = m_dir.filePath("之前.xlsx");
    UiSeams::setNextFileName(saved);
    window->saveAction()->trigger();
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray savedBytes = file.readAll();
    file.close();
    UiSeams::reset();

    const auto ticks = [&] {
        QList<Qt::CheckState> states;
        for (const QListWidget* list : m_form->fieldCheckLists())
            for (int row = 0; row < list->count(); ++row)
                states << list->item(row)->checkState();
        return states;
    };
    const QList<Qt::CheckState> ticksBefore = ticks();
    const int pageBefore = m_form->fieldPages->currentIndex();
    const int headerRowBefore = m_form->headerRowBox->value();
    {
        GenerationHold hold;
        QTest::mouseClick(m_form->generateComparisonButton, Qt::LeftButton);
        QVERIFY(hold.reached());
        QVERIFY(m_form->isGenerating());
        QTest::mouseClick(m_form->tickAllButton, Qt::LeftButton);
        QTabBar* tabs = m_form->fieldPages->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1 - pageBefore).center());
        m_form->headerRowBox->setFocus();
        QTest::keyClick(m_form->headerRowBox, Qt::Key_Up);
        for (QAction* command :
             {window->saveAction(), window->saveAsAction(), window->openInSpreadsheetAction()}) {
            QVERIFY2(!command->isEnabled(), qPrintable(command->text()));
            command->trigger();
        }
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ticks(), ticksBefore);
        QCOMPARE(m_form->fieldPages->currentIndex(), pageBefore);
        QCOMPARE(m_form->headerRowBox->value(), headerRowBefore);
    }
    QVERIFY(generationEnds(*m_form));
    QCOMPARE(ticks(), ticksBefore);
    QCOMPARE(m_form->fieldPages->currentIndex(), pageBefore);
    QCOMPARE(m_form->headerRowBox->value(), headerRowBefore);
    QCOMPARE(UiSeams::messageCount(), 0);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), savedBytes);
    QCOMPARE(window->savedPath(), saved);
    QCOMPARE(firstDifference(renderSheet(window->workbook(), "Sheet1"), engineResult(true)),
             QString());
    // Afterwards the commands are there again, and the generation left the window modified.
    QVERIFY(window->saveAction()->isEnabled());
    QVERIFY(window->workbook().isModified());
}

// The main window destroyed while a generation runs (never by the user, who is asked first):
// the generation stops, and the output window keeps what it held before.
void TestWorkflow::windowGoneDuringAGeneration()
{
    tick(0, {"补贴"});
    tick(1, {"姓名"});
    review(1);
    QPointer<OutputWindow> window = openOutput();
    QVERIFY(window);
    const Grid before = renderSheet(window->workbook(), "Sheet1");
    GenerationHold hold(2);
    QTest::mouseClick(m_form->generateComparisonButton, Qt::LeftButton);
    QVERIFY(hold.reached());
    // Some of its rows reach the output window first.
    QTRY_VERIFY(window->workbook().lastRow(0) > int(before.size()));
    // Released only once the window's end has asked it to stop: released before, the few
    // rows left could all be written first, and a generation that completed keeps its table.
    std::thread releaser([&hold] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        hold.release();
    });
    m_form.reset();
    releaser.join();
    QVERIFY(window);
    COMPARE_GRID(renderSheet(window->workbook(), "Sheet1"), before);
    window->workbook().setModified(false);
    window->close();
}

QTEST_MAIN(TestWorkflow)
#include "tst_gui_workflow.moc"
