// Step ③'s output windows as the main window sees them: which one a generation writes into
// and where in its sheet, and closing them all with the main window.
#include "app/MainWindow.h"

#include "app/OutputWindow.h"
#include "app/UiSeams.h"
#include "merge/MergeInput.h"
#include "output/OutputWorkbook.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>

QStringList MainWindow::generationInputs() const
{
    QStringList inputs{WorkbookPath};
    if (workbook.HasAddedWorkbook())
        inputs << workbook.AddedWorkbookPath();
    return inputs;
}

OutputWindow* MainWindow::chooseOutputFor(OutputWindow* window, const QString& sheetName,
                                          bool& replace)
{
    replace = false;
    switch (window->askAboutInputs(generationInputs())) {
    case OutputWindow::InputChoice::Cancel:
        return nullptr;
    case OutputWindow::InputChoice::NewOutput:
        // A new workbook has no table to ask about.
        return openOutputWindow();
    case OutputWindow::InputChoice::WriteHere:
        break;
    }
    switch (window->askPlacement(sheetName)) {
    case OutputWindow::Placement::Cancel:
        return nullptr;
    case OutputWindow::Placement::Replace:
        replace = true;
        break;
    case OutputWindow::Placement::Below:
        break;
    }
    return window;
}

void MainWindow::tableWritten(OutputWindow& window, const GenerationSummary& summary)
{
    const int sheet = window.workbook().sheetIndex(m_runTarget.sheet);
    const int first = summary.titleRow > 0 ? summary.titleRow : summary.headerRow;
    window.tableWritten(m_runTarget.sheet, m_runTarget.caption, first,
                        window.workbook().lastRow(sheet), m_runTarget.inputs, m_runTarget.replace);
}

namespace {
QList<OutputWindow*> openOutputWindows()
{
    QList<OutputWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<OutputWindow*>(widget); window && window->isVisible())
            windows << window;
    std::sort(windows.begin(), windows.end(),
              [](const OutputWindow* a, const OutputWindow* b) { return a->name() < b->name(); });
    return windows;
}
} // namespace

QString UnsavedOutputsQuestion(const QStringList& names)
{
    return QStringLiteral("输出工作簿“%1”中生成的表格还没有保存。\n退出之前要保存吗？")
        .arg(names.join(QStringLiteral("”、“")));
}

bool MainWindow::closeOutputWindows()
{
    const QList<OutputWindow*> windows = openOutputWindows();
    QList<QPointer<OutputWindow>> unsaved;
    QStringList names;
    for (OutputWindow* window : windows)
        if (window->workbook().isModified()) {
            unsaved << window;
            names << window->displayName();
        }
    if (!unsaved.isEmpty()) {
        // One question for all of them, not one per window.
        const QMessageBox::StandardButton answer =
            UiSeams::question(this, UnsavedOutputsQuestion(names),
                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return false;
        for (const QPointer<OutputWindow>& window : unsaved) {
            if (!window)
                continue;
            if (answer == QMessageBox::Save) {
                // A save cancelled or failed keeps everything open: nothing is lost.
                if (!window->Save())
                    return false;
            } else {
                window->workbook().setModified(false);
            }
        }
    }
    for (OutputWindow* window : windows)
        window->close();
    return true;
}
