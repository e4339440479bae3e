// Step ③ of the main window: the header review, the output workbook and the two generators.
#include "app/MainWindow.h"

#include "app/GenerationRun.h"
#include "app/HandlerErrors.h"
#include "app/OutputWindow.h"
#include "app/UiSeams.h"
#include "headers/HeaderReviewDialog.h"
#include "headers/KeyFieldsDialog.h"
#include "merge/ComparisonTable.h"
#include "merge/GenerationChecks.h"
#include "merge/MergedTable.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace {

QList<ReviewSheet> reviewSheets(const MainWindow& form)
{
    QList<ReviewSheet> sheets;
    const QList<QListWidget*>& checkLists = form.fieldCheckLists();
    for (int i = 0; i < checkLists.size() && i < form.sheetList->count(); ++i) {
        ReviewSheet sheet{form.sheetList->item(i)->text(), {}};
        for (int row = 0; row < checkLists[i]->count(); ++row) {
            const QListWidgetItem* item = checkLists[i]->item(row);
            sheet.fields.append({item->text(), item->checkState() == Qt::Checked});
        }
        sheets.append(sheet);
    }
    return sheets;
}

QString outputWindowClosedMessage()
{
    return QStringLiteral("输出工作簿已经关闭。请用“打开Excel”打开一个新的输出工作簿。");
}

QString cancelQuestion()
{
    return QStringLiteral(
        "正在生成表格。要取消这次生成并关闭窗口吗？\n取消后这次已写的行会被删除。");
}

} // namespace

QString RowsWrittenText(int written, int total)
{
    const QLocale digits(QLocale::Chinese, QLocale::China);
    return QStringLiteral("已写 %1 / %2 行").arg(digits.toString(written), digits.toString(total));
}

void MainWindow::onReviewHeadersClicked()
{
    const QString keyField = KeyField();
    if (keyField.isEmpty()) {
        UiSeams::information(this, QStringLiteral("您没有指定关联字段!"));
        return;
    }
    reportingErrors(this, [this, &keyField] {
        HeaderReviewDialog review(reviewSheets(*this), keyField, MergeSheets, GenerateSecondOnly,
                                  mergeSetLabel, this, SecondKeyField());
        UiSeams::execOver(review);
    });
    // After the order dialog: the line shows the order the generators will use.
    showMergeSet();
    applyState();
}

void MainWindow::showMergeSet()
{
    mergeSetLabel->setText(HeaderReviewDialog::mergeSetText(MergeSheets));
    mergeSetLabel->setToolTip(mergeSetLabel->text());
}

void MainWindow::resetStepThree()
{
    MergeSheets.clear();
    mergeSetLabel->clear();
    mergeSetLabel->setToolTip(QString());
    // The report of another workbook's tables would be read as this one's.
    m_matchReport.reset();
    applyState();
}

MainWindowState MainWindow::state() const
{
    MainWindowState state;
    state.workbookOpen = workbook.Connected();
    state.addedWorkbook = workbook.HasAddedWorkbook();
    state.currentSheetHasPage =
        sheetList->currentRow() >= 0 && sheetList->currentRow() < fieldCheckLists().size();
    state.mergeSetMade = !MergeSheets.isEmpty();
    state.outputWindowOpen = !OutputWorkbookWindow.isNull();
    state.generating = m_generating;
    state.reportReady = m_matchReport.has_value();
    return state;
}

void MainWindow::applyState()
{
    const ControlStates c = ControlStatesFor(state());
    chooseWorkbookButton->setEnabled(c.chooseWorkbook);
    addWorkbookButton->setEnabled(c.addWorkbook);
    removeWorkbookButton->setEnabled(c.removeWorkbook);
    sheetList->setEnabled(c.sheetList);
    for (QListWidget* checkList : fieldCheckLists())
        checkList->setEnabled(c.fieldCheckLists);
    fieldPages->tabBar()->setEnabled(c.fieldTabs);
    tickAllButton->setEnabled(c.tickAllAndClearAll);
    clearAllButton->setEnabled(c.tickAllAndClearAll);
    headerRowBox->setEnabled(c.headerRow);
    reviewHeadersButton->setEnabled(c.reviewHeaders);
    for (QWidget* key :
         {static_cast<QWidget*>(keyFieldEdit), static_cast<QWidget*>(chooseKeyButton),
          static_cast<QWidget*>(secondKeyFieldEdit), static_cast<QWidget*>(chooseSecondKeyButton)})
        key->setEnabled(c.keyFields);
    for (QCheckBox* option :
         {exactMatchBox, normalizeBox, markDifferencesBox, numbersBox, sideTitlesBox})
        option->setEnabled(c.matchOptions);
    openOutputButton->setEnabled(c.openOutput);
    openOutputButton->setText(c.showOutput ? QStringLiteral("显示输出工作簿(&O)")
                                           : QStringLiteral("打开Excel(&O)"));
    generateComparisonButton->setEnabled(c.generate);
    generateMergedButton->setEnabled(c.generate);
    matchReportButton->setEnabled(c.matchReport);
    cancelGenerationButton->setVisible(c.cancelShown);
    progressBar->setVisible(c.cancelShown);
    m_cancelShortcut->setEnabled(c.cancelShown);
    // An earlier output window keeps its workbook to save; only the latest is generated into.
    m_outputWindows.removeAll(nullptr);
    for (OutputWindow* window : std::as_const(m_outputWindows)) {
        const bool current = window == OutputWorkbookWindow;
        for (QAction* command :
             {window->saveAction(), window->saveAsAction(), window->openInSpreadsheetAction(),
              window->nextDifferenceAction(), window->previousDifferenceAction()})
            command->setEnabled(!current || c.outputCommands);
        window->generateComparisonAction()->setEnabled(current && c.generate);
        window->generateMergedAction()->setEnabled(current && c.generate);
    }
}

namespace {

// The sheet that stands at `side` (0 for 表一, 1 for 表二) of the merge set once a review has
// made one; before that the sheet with a ticked field that the review will put there.
const ReviewSheet* MergeSheetAt(const QList<ReviewSheet>& sheets, const QStringList& mergeSheets,
                                int side)
{
    int ticked = 0;
    for (const ReviewSheet& sheet : sheets) {
        const bool found =
            mergeSheets.size() > side
                ? sheet.sheetName == mergeSheets[side]
                : std::any_of(sheet.fields.begin(), sheet.fields.end(),
                              [](const ReviewSheet::Field& field) { return field.ticked; }) &&
                      ticked++ == side;
        if (found)
            return &sheet;
    }
    return nullptr;
}

} // namespace

void MainWindow::chooseKeyFields(const QString& side, const ReviewSheet& sheet, QLineEdit* box)
{
    QStringList fields;
    for (const ReviewSheet::Field& field : sheet.fields)
        fields << field.text;
    KeyFieldsDialog dialog(side, sheet.sheetName, fields, SplitKeyFieldNames(box->text(), fields),
                           this);
    if (UiSeams::execOver(dialog) == QDialog::Accepted)
        box->setText(JoinKeyFieldNames(dialog.keyFields()));
}

void MainWindow::onChooseKeyClicked()
{
    // Without a ticked field, the sheet shown.
    const QList<ReviewSheet> sheets = reviewSheets(*this);
    const ReviewSheet* first = MergeSheetAt(sheets, MergeSheets, 0);
    if (!first && fieldPages->currentIndex() >= 0 && fieldPages->currentIndex() < sheets.size())
        first = &sheets[fieldPages->currentIndex()];
    if (!first) {
        UiSeams::information(this, QStringLiteral("请先选择电子表格文件，再选择关联字段。"));
        return;
    }
    chooseKeyFields(QStringLiteral("表一"), *first, keyFieldEdit);
}

void MainWindow::onChooseSecondKeyClicked()
{
    const QList<ReviewSheet> sheets = reviewSheets(*this);
    const ReviewSheet* second = MergeSheetAt(sheets, MergeSheets, 1);
    if (!second) {
        UiSeams::information(this, QStringLiteral("请先在两个工作表中勾选要合并的字段（或查看"
                                                  "表头设置），再选择表二关联字段。"));
        return;
    }
    chooseKeyFields(QStringLiteral("表二"), *second, secondKeyFieldEdit);
}

void MainWindow::onOpenOutputClicked()
{
    if (OutputWindow* window = OutputWorkbookWindow) {
        window->showNormal();
        window->raise();
        window->activateWindow();
        return;
    }
    openOutputWindow();
}

OutputWindow* MainWindow::openOutputWindow()
{
    static int outputWindowCount = 0;
    // The earlier window stays open as it is; only the new one is written to from now on.
    auto* window = new OutputWindow(++outputWindowCount);
    window->placeBeside(this, outputWindowCount - 1);
    // The next step is a generate button of this window: the output window comes up beside
    // it without taking the keyboard away.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
    // A window manager stacks a window that is not activated below the active one; where there
    // was no room beside the main window it would open hidden under it.
    window->raise();
    OutputWorkbookWindow = window;
    m_outputWindows << window;
    // Closing the output window leaves nothing to generate into.
    connect(window, &QObject::destroyed, this, &MainWindow::applyState, Qt::QueuedConnection);
    // The same commands from the output window's tool bar.
    connect(window, &OutputWindow::generateComparisonRequested, this,
            &MainWindow::onGenerateComparisonClicked);
    connect(window, &OutputWindow::generateMergedRequested, this,
            &MainWindow::onGenerateMergedClicked);
    applyState();
    return window;
}

void MainWindow::onGenerateComparisonClicked()
{
    runGeneration(true);
}

void MainWindow::onGenerateMergedClicked()
{
    runGeneration(false);
}

void MainWindow::cancelGeneration()
{
    if (m_run)
        m_run->requestCancel();
}

void MainWindow::setGenerationLock(bool locked)
{
    m_generating = locked;
    applyState();
}

// Reads the window into the generators' input, refuses what the review would refuse, runs
// the generator with the progress bar and 取消, and puts the window back in every outcome.
void MainWindow::runGeneration(bool comparisonTable)
{
    // One generation at a time, however the command arrives.
    if (m_generating)
        return;
    QPointer<OutputWindow> window = OutputWorkbookWindow;
    if (!window) {
        UiSeams::error(this, outputWindowClosedMessage());
        applyState();
        return;
    }

    // The key field is read once: a change typed into keyFieldEdit meanwhile must not match half
    // the table on one field and half on another.
    const QString keyField = KeyField();
    const QList<ReviewSheet> sheets = reviewSheets(*this);
    KeyFields key;
    if (!reportingErrors(this, [&] { key = ReviewKeyFields(sheets, keyField, SecondKeyField()); }))
        return;
    const ReviewInput review = MakeReviewInput(sheets, MergeSheets, key);
    GenerationRequest request = review.input;
    request.generateSecondOnly = GenerateSecondOnly;
    request.matchOptions = matchOptions();
    request.markDifferences = markDifferencesBox->isChecked();
    request.numbersAsNumbers = numbersBox->isChecked();
    request.sideTitles = sideTitlesBox->isChecked();
    // The status line tells the report's verdict as the run ends.
    request.reportAlongside = true;

    // Refused before anything is written: the output sheet gets no stray header row.
    QStringList headerNotes;
    for (const QListWidget* checkList : fieldCheckLists())
        headerNotes << checkList->property("headerNote").toString();
    const GenerationChecks checks = CheckGenerations(request, review.sheetFields, headerNotes);
    const QString refusal = comparisonTable ? checks.comparisonTable : checks.mergedTable;
    if (!refusal.isEmpty()) {
        UiSeams::information(this, refusal);
        return;
    }
    // Where the table goes, asked before anything is written.
    m_runTarget = {comparisonTable ? QStringLiteral("Sheet1") : QStringLiteral("Sheet2"),
                   comparisonTable ? QStringLiteral("并列对比表") : QStringLiteral("合并表"),
                   generationInputs(), false};
    window = chooseOutputFor(window, m_runTarget.sheet, m_runTarget.replace);
    if (!window)
        return;

    m_runWasModified = window->workbook().isModified();
    m_runWindow = window;
    // The generator runs on its own thread against the request read just now; the cells reach
    // the output workbook through this thread, a few milliseconds of them at a time. It starts
    // first, so that the windows follow (which takes a while) while it matches.
    GenerationRun::Generator generator = comparisonTable
                                             ? GenerationRun::Generator(GenerateComparisonTable)
                                             : GenerationRun::Generator(GenerateMergedTable);
    if (!m_openTables || m_openTablesRevision != workbook.Revision()) {
        m_openTables = std::make_shared<OpenTables>();
        m_openTablesRevision = workbook.Revision();
    }
    m_run = std::make_unique<GenerationRun>(
        std::move(generator),
        // Read on the worker: the workbook holds still meanwhile, since every control that
        // could change it is locked below, before any event comes, until the run has ended.
        [request, this, tables = m_openTables] {
            return MakeMergeInput(request, workbook, tables);
        },
        window->workbook());
    connect(m_run.get(), &GenerationRun::rowsWritten, this, [this](int written, int total) {
        if (progressBar->maximum() != total)
            progressBar->setRange(0, total);
        progressBar->setValue(written);
        progressBar->setFormat(RowsWrittenText(written, total));
    });
    // At once, not behind the repaints that the last rows asked for.
    connect(m_run.get(), &GenerationRun::finished, this, &MainWindow::finishGeneration,
            Qt::DirectConnection);
    progressBar->setRange(0, 0);
    progressBar->setFormat(QStringLiteral("正在匹配…"));
    setGenerationLock(true);
    window->setBusy(true);
    // Known before the first row: a save meanwhile must not replace any of them.
    window->workbook().addInputs(m_runTarget.inputs);
    window->showSheet(m_runTarget.sheet);
}

void MainWindow::finishGeneration()
{
    if (!m_run || !m_run->isFinished())
        return;
    // Called from the run's own step, which it must outlive: it goes once that has returned.
    struct DeleteLater
    {
        void operator()(QObject* object) const { object->deleteLater(); }
    };
    const std::unique_ptr<GenerationRun, DeleteLater> run(m_run.release());
    m_longestGenerationStepMs = run->longestStepMs();
    const QPointer<OutputWindow> window = m_runWindow;
    m_runWindow = nullptr;
    const bool cancelled = !run->error() && run->cancelled();
    const bool completed = reportingErrors(this, [&] {
        if (run->error())
            std::rethrow_exception(run->error());
    });
    if (cancelled)
        setStatusText(0, GenerationCancelled().message());
    if (window) {
        window->setBusy(false);
        // The sheet holds what it held before: it is no more changed than it was.
        if (cancelled)
            window->workbook().setModified(m_runWasModified);
    }
    setGenerationLock(false);
    if (completed && !cancelled && window)
        tableWritten(*window, run->summary());
    // The report is built here, at its first use: what stops it is shown like a failure of
    // the generation, with the table already written.
    if (completed && !cancelled)
        reportingErrors(this, [&] { ShowMatchReport(run->summary().report); });
    if (m_closeWhenGenerated) {
        m_closeWhenGenerated = false;
        close();
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_generating) {
        // The generation writes into the output window's workbook: the window closes only
        // once it has ended, cancelled if the user wants it so.
        event->ignore();
        if (m_closeWhenGenerated)
            return;
        // Esc answers the question here, it does not cancel behind its back.
        m_cancelShortcut->setEnabled(false);
        const bool cancel =
            UiSeams::question(this, cancelQuestion(), QMessageBox::Yes | QMessageBox::No) ==
            QMessageBox::Yes;
        m_cancelShortcut->setEnabled(m_generating);
        if (cancel && m_generating) {
            m_closeWhenGenerated = true;
            cancelGeneration();
        }
        return;
    }
    // The output windows go with it, and with them the program.
    if (!closeOutputWindows()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
