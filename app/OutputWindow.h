#pragma once

#include "output/OutputWorkbook.h"
#include "source/platform/Platform.h"

#include <QMainWindow>
#include <memory>
#include <vector>

class OutputSheetModel;
class OutputWorkbookLink;
class QAction;
class QTabWidget;
class QTableView;

// An output workbook in a window of its own, in the place of the spreadsheet application: the
// generators write into its workbook through link(), the user watches the sheets fill, and
// keeps the result (saves it as .xlsx and opens the saved file in the desktop's spreadsheet
// program) or discards it. Each window is a top-level window of its own that deletes itself
// on close.
class OutputWindow : public QMainWindow
{
    Q_OBJECT
public:
    // number: shown in the title, so that several output windows can be told apart.
    explicit OutputWindow(int number);
    ~OutputWindow() override;

    OutputWorkbook& workbook() const { return *m_workbook; }
    OutputWorkbookLink& link() const { return *m_link; }
    QTabWidget* sheetTabs() const { return m_tabs; }
    QTableView* sheetView(int sheet) const;
    OutputSheetModel* sheetModel(int sheet) const;
    QAction* saveAction() const { return m_saveAction; }
    QAction* saveAsAction() const { return m_saveAsAction; }
    QAction* openInSpreadsheetAction() const { return m_openAction; }
    // The main window's two generate commands, in this window's tool bar too: they only
    // signal, the main window runs them (and says when they are usable).
    QAction* generateComparisonAction() const { return m_generateComparisonAction; }
    QAction* generateMergedAction() const { return m_generateMergedAction; }
    QAction* nextDifferenceAction() const { return m_nextDifferenceAction; }
    QAction* previousDifferenceAction() const { return m_previousDifferenceAction; }
    QString savedPath() const { return m_savedPath; }
    // "输出工作簿1", "输出工作簿2" …: what the title and the messages call this workbook until
    // it is saved.
    QString name() const { return m_name; }
    // The saved file's name once there is one, the workbook's name before.
    QString displayName() const;

    // Places the window on the main window's screen. Where the screen is wide enough for both
    // they stand side by side (the main window moves to make room); otherwise this one is
    // offset from the main window's corner, in front of it. `cascade` steps keep several
    // output windows apart.
    void placeBeside(QWidget* mainWindow, int cascade);
    // Shows the named sheet's tab (the one a generation writes into).
    void showSheet(const QString& name);
    // "十二月工资-合并.xlsx": the first input workbook's name and the tables the sheets hold.
    QString proposedSaveName() const;

    // Where a new table goes in a sheet that holds tables already.
    enum class Placement
    {
        Replace, // the new table takes the place of the ones there
        Below,   // under them, which stay
        Cancel,
    };
    // Asks, when the sheet holds a table; Below without asking on an empty sheet.
    Placement askPlacement(const QString& sheetName);
    // Whether results of other input workbooks may join the ones here.
    enum class InputChoice
    {
        NewOutput, // a new output workbook for them
        WriteHere,
        Cancel,
    };
    // Asks when `inputs` holds a workbook that none of the results here came from.
    InputChoice askAboutInputs(const QStringList& inputs);
    // After a complete generation into the sheet: the table (rows firstRow to lastRow, its
    // caption "合并表" or "并列对比表") is recorded with its inputs, replaces the older tables
    // when `replace`, and is shown from its first row with a status text naming its rows.
    void tableWritten(const QString& sheetName, const QString& caption, int firstRow, int lastRow,
                      const QStringList& inputs, bool replace);

    // While a generation writes into this window it cannot be closed.
    void setBusy(bool busy) { m_busy = busy; }
    bool isBusy() const { return m_busy; }

    // Saves as .xlsx: to the file saved before, asking first when another program has changed
    // it since; the first time to a file asked for. False when the user cancelled or saving
    // failed (the error has been shown).
    bool Save();
    // Saves to a file asked for, proposed as the last one or by proposedSaveName().
    bool SaveAs();
    // Hands the saved file to the desktop's spreadsheet program; unsaved results are saved
    // first, when the user agrees. Never starts this program.
    bool OpenInSpreadsheetProgram();

    // Texts of the window, shown to the user and answered by tests.
    static QString unsavedQuestion(const QString& title);
    static QString busyMessage();
    static QString noProgramMessage(const QString& path);
    static QString openNeedsSaveQuestion(const QString& title);
    static QString changedOutsideQuestion(const QString& path);
    static QString placementQuestion(const QString& sheetName,
                                     const std::vector<OutputTable>& tables);
    static QString inputsQuestion(const QStringList& inputs, const QStringList& here);
    static QString tableWrittenText(const QString& caption, const QString& sheetName, int firstRow,
                                    int lastRow);

signals:
    void generateComparisonRequested();
    void generateMergedRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Writes the workbook as .xlsx to path and makes it the saved file; false when that
    // failed (the error has been shown).
    bool saveTo(const QString& path);
    // Whether the saved file is no longer the one this window wrote.
    bool savedFileChanged() const;
    void applyColumnWidths(int sheet);
    void applyMergedRanges(int sheet);
    // Moves the current sheet's cursor to the next (or previous) row with marked differences.
    void goToDifference(bool forward);
    void updateTitle();

    std::unique_ptr<OutputWorkbook> m_workbook;
    std::unique_ptr<OutputWorkbookLink> m_link;
    QTabWidget* m_tabs = nullptr;
    QList<QTableView*> m_views;
    QList<OutputSheetModel*> m_models;
    QAction* m_saveAction = nullptr;
    QAction* m_saveAsAction = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_generateComparisonAction = nullptr;
    QAction* m_generateMergedAction = nullptr;
    QAction* m_nextDifferenceAction = nullptr;
    QAction* m_previousDifferenceAction = nullptr;
    QString m_name;
    QString m_savedPath;
    // What the saved file was when this window last wrote it: size, time, identity.
    platform::FileStatus m_savedStatus;
    bool m_busy = false;
};
