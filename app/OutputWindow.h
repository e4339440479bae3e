#pragma once

#include <QMainWindow>
#include <memory>

class OutputSheetModel;
class OutputWorkbook;
class OutputWorkbookLink;
class QAction;
class QTabWidget;
class QTableView;

// An output workbook in a window of its own, in the place of the spreadsheet application: the
// generators write into its workbook through link(), the user watches the sheets fill, and
// keeps the result (saves it as .xlsx, or opens a copy in the desktop's spreadsheet program)
// or discards it. Each window is a top-level window of its own that deletes itself on close,
// so it outlives the main window if the user wants it to.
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
    QAction* openInSpreadsheetAction() const { return m_openAction; }
    QAction* nextDifferenceAction() const { return m_nextDifferenceAction; }
    QAction* previousDifferenceAction() const { return m_previousDifferenceAction; }
    QString savedPath() const { return m_savedPath; }
    // "输出工作簿1", "输出工作簿2" …: what the title and the messages call this workbook.
    QString name() const { return m_name; }

    // Places the window on the main window's screen, beside it when there is room (so that
    // both can be seen at once), cascading by `cascade` steps so that several stay apart.
    void placeBeside(const QWidget* mainWindow, int cascade);
    // Shows the named sheet's tab (the one a generation writes into).
    void showSheet(const QString& name);
    // The input workbook of the tables written here: the save dialog starts in its folder the
    // first time and proposes a name made from it.
    void setSourceWorkbook(const QString& path) { m_sourceWorkbook = path; }
    // "十二月工资-合并.xlsx": the input workbook's name and the tables the sheets hold.
    QString proposedSaveName() const;
    // While a generation writes into this window it cannot be closed.
    void setBusy(bool busy) { m_busy = busy; }
    bool isBusy() const { return m_busy; }

    // Saves as .xlsx: to the file chosen the first time, asked for once. False when the user
    // cancelled or saving failed (the error has been shown).
    bool Save();
    // Hands the saved file to the desktop's default program when nothing has changed since
    // the save; otherwise a temporary copy, which is deleted when the program ends.
    bool OpenInSpreadsheetProgram();

    // Texts of the window, shown to the user and answered by tests.
    static QString unsavedQuestion(const QString& title);
    static QString busyMessage();
    static QString noProgramMessage(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Writes the workbook as .xlsx to path; false when that failed (the error has been shown).
    bool saveCopyTo(const QString& path);
    void applyColumnWidths(int sheet);
    // Moves the current sheet's cursor to the next (or previous) row with marked differences.
    void goToDifference(bool forward);
    void updateTitle();

    std::unique_ptr<OutputWorkbook> m_workbook;
    std::unique_ptr<OutputWorkbookLink> m_link;
    QTabWidget* m_tabs = nullptr;
    QList<QTableView*> m_views;
    QList<OutputSheetModel*> m_models;
    QAction* m_saveAction = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_nextDifferenceAction = nullptr;
    QAction* m_previousDifferenceAction = nullptr;
    QString m_name;
    QString m_savedPath;
    QString m_sourceWorkbook;
    bool m_busy = false;
};

// The folder of the temporary copies handed to the spreadsheet program; removed with them
// when the program ends. Empty when it cannot be made.
QString TemporaryCopyFolder();
