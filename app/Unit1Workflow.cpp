// Step ③ of the main window: the header review, the output workbook and the two generators.
#include "app/Unit1.h"

#include "app/HandlerErrors.h"
#include "app/OutputWindow.h"
#include "app/UiSeams.h"
#include "headers/UnitShowFieldSet.h"
#include "merge/ComparisonTable.h"
#include "merge/MergedTable.h"
#include "output/OutputWorkbookLink.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

namespace {

// The main window's progress bar, and the one place where a generation lets the window
// process what is pending: once per output row.
class ProgressBarObserver : public ProgressObserver
{
public:
    explicit ProgressBarObserver(QProgressBar* bar) : m_bar(bar) {}
    void setVisible(bool visible) override { m_bar->setVisible(visible); }
    void setRange(int minimum, int maximum) override { m_bar->setRange(minimum, maximum); }
    void setPosition(int position) override { m_bar->setValue(position); }
    void processEvents() override { QCoreApplication::processEvents(); }

private:
    QProgressBar* m_bar;
};

QList<ReviewSheet> reviewSheets(const TMainForm& form)
{
    QList<ReviewSheet> sheets;
    const QList<QListWidget*>& checkLists = form.fieldCheckLists();
    for (int i = 0; i < checkLists.size() && i < form.sheetList()->count(); ++i) {
        ReviewSheet sheet{form.sheetList()->item(i)->text(), {}};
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
    return QStringLiteral("输出工作簿已经关闭。请重新“查看表头设置”，再用“打开Excel”打开一个新的"
                          "输出工作簿。");
}

// Both sheets must have the key field before anything is written: otherwise the generation
// stops at the first record and leaves a stray header row in the output workbook. The field
// check lists hold every field of their sheet, and fields are found ignoring letter case,
// as the tables find them.
void requireKeyField(const QList<ReviewSheet>& sheets, const QStringList& mergeSheets,
                     const QString& keyField)
{
    for (int side = 0; side < 2 && side < mergeSheets.size(); ++side) {
        for (const ReviewSheet& sheet : sheets) {
            if (sheet.sheetName != mergeSheets[side])
                continue;
            const bool found =
                std::any_of(sheet.fields.begin(), sheet.fields.end(),
                            [&keyField](const ReviewSheet::Field& field) {
                                return field.text.compare(keyField, Qt::CaseInsensitive) == 0;
                            });
            if (!found)
                throw EngineError::keyFieldMissing(sheet.sheetName, keyField);
        }
    }
}

// The output window's link, with the key-field check run when a generator chooses its target
// sheet: after the merged table's own refusal, before the first cell is written.
class KeyCheckedLink : public OutputLink
{
public:
    KeyCheckedLink(OutputLink& target, std::function<void()> check)
        : m_target(target), m_check(std::move(check))
    {
    }
    void SelectTargetSheet(const QString& name) override
    {
        m_check();
        m_target.SelectTargetSheet(name);
    }
    int UsedRowCount() override { return m_target.UsedRowCount(); }
    int LastUsedRow() override { return m_target.LastUsedRow(); }
    void SetCellTextFormat(int row, int column) override
    {
        m_target.SetCellTextFormat(row, column);
    }
    void SetCellNumberForm(int row, int column) override
    {
        m_target.SetCellNumberForm(row, column);
    }
    void WriteCell(int row, int column, const CellValue& value) override
    {
        m_target.WriteCell(row, column, value);
    }
    using OutputLink::WriteCell;
    void AutoFitColumns() override { m_target.AutoFitColumns(); }
    void SetCellFill(int row, int column, quint32 rgb) override
    {
        m_target.SetCellFill(row, column, rgb);
    }
    void RemoveRowsFrom(int row) override { m_target.RemoveRowsFrom(row); }

private:
    OutputLink& m_target;
    std::function<void()> m_check;
};

} // namespace

void TMainForm::SpeedButton4Click()
{
    const QString keyField = KeyField();
    if (keyField.isEmpty()) {
        UiSeams::information(this, QStringLiteral("您没有指定关联字段!"));
        return;
    }
    reportingErrors(this, [this, &keyField] {
        TfmFieldShow review(reviewSheets(*this), keyField, MergeSheets, GenerateSecondOnly, Label6,
                            this);
        review.exec();
    });
    if (RzListBox1->count() > 0 && !MergeSheets.isEmpty())
        Button1->setEnabled(true);
}

void TMainForm::Button1Click()
{
    static int outputWindowCount = 0;
    // The earlier window stays open as it is; only the new one is written to from now on.
    auto* window = new OutputWindow(++outputWindowCount);
    window->placeBeside(this, outputWindowCount - 1);
    // The next step is a generate button of this window: the output window comes up beside
    // it without taking the keyboard away.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
    OutputWorkbookWindow = window;
    SpeedButton5->setEnabled(true);
    SpeedButton7->setEnabled(true);
    Button1->setEnabled(false);
}

void TMainForm::SpeedButton5Click()
{
    runGeneration(true);
}

void TMainForm::SpeedButton7Click()
{
    runGeneration(false);
}

void TMainForm::setGenerationLock(bool locked)
{
    // What the generation has read must hold still until it ends: the workbook, the sheets,
    // the ticks, the merge set and the key field.
    SpeedButton1->setEnabled(!locked);
    RzListBox1->setEnabled(!locked);
    for (QListWidget* checkList : fieldCheckLists())
        checkList->setEnabled(!locked);
    SpeedButton4->setEnabled(!locked);
    edGL->setEnabled(!locked);
    cbExact->setEnabled(!locked);
    cbNormalize->setEnabled(!locked);
    cbMarkDifferences->setEnabled(!locked);
    // Its dialog would hold the generation up until closed.
    btnMatchReport->setEnabled(!locked && lastMatchReport().has_value());
    m_generating = locked;
}

void TMainForm::runGeneration(bool comparisonTable)
{
    SpeedButton5->setEnabled(false);
    SpeedButton7->setEnabled(false);
    ProgressBarObserver progress(ProgressBar1);

    const QPointer<OutputWindow> window = OutputWorkbookWindow;
    if (!window) {
        UiSeams::error(this, outputWindowClosedMessage());
        return;
    }

    // The key field is read once: a change typed into edGL meanwhile must not match half the
    // table on one field and half on another.
    const QString keyField = KeyField();
    const QList<ReviewSheet> sheets = reviewSheets(*this);
    MergeInput input;
    input.connection = &ADOCExcel;
    input.mergeSheets = MergeSheets;
    for (int i = 0; i < RzListBox1->count(); ++i)
        input.sheetList.append(RzListBox1->item(i)->text());
    for (const ReviewSheet& sheet : sheets) {
        QStringList ticked;
        for (const ReviewSheet::Field& field : sheet.fields)
            if (field.ticked)
                ticked.append(field.text);
        input.tickedFields.append(ticked);
    }
    input.keyField = [keyField] { return keyField; };
    input.generateSecondOnly = GenerateSecondOnly;
    input.matchOptions = matchOptions();
    input.markDifferences = cbMarkDifferences->isChecked();

    setGenerationLock(true);
    window->setBusy(true);
    window->showSheet(comparisonTable ? QStringLiteral("Sheet1") : QStringLiteral("Sheet2"));
    GenerationSummary summary;
    const bool completed = reportingErrors(this, [&] {
        KeyCheckedLink link(window->link(),
                            [&] { requireKeyField(sheets, input.mergeSheets, keyField); });
        if (comparisonTable)
            summary = GenerateComparisonTable(input, link, progress);
        else
            summary = GenerateMergedTable(input, link, progress);
    });
    if (window)
        window->setBusy(false);
    setGenerationLock(false);
    if (completed)
        ShowMatchReport(summary.report);

    if (completed && comparisonTable) {
        SpeedButton7->setEnabled(true);
        ProgressBar1->hide();
        SpeedButton5->setEnabled(true);
    }
    if (m_closeWhenGenerated) {
        m_closeWhenGenerated = false;
        close();
    }
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (m_generating) {
        // The tables are being read and written from inside this window's handler; close
        // once it has ended.
        m_closeWhenGenerated = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
