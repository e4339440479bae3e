#pragma once

#include "merge/MatchReport.h"
#include "source/SheetTable.h"
#include "source/WorkbookConnection.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTableView;
class QToolButton;
class GradientPanel;
class OutputWindow;
class PreviewDelegate;
class SheetTableModel;
class TASActiveButton;

// The one window of the program: step ① (workbook), ② (fields per sheet) and ③ (key field,
// review, output workbook, generation). Components carry their form names as object names.
class TMainForm : public QWidget
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The file dialog's filter: the one place that says which workbooks can be chosen.
    static QString workbookFilter();
    static QString workbookDialogTitle();

    // The key (association) field, read afresh at every use.
    QString KeyField() const;

    QListWidget* sheetList() const { return RzListBox1; }
    // One page and one field check list per sheet, in sheet-list order (and creation order).
    // A build stopped by a damaged sheet leaves them shorter than the sheet list.
    const QList<QWidget*>& sheetPages() const { return m_sheetPages; }
    const QList<QListWidget*>& fieldCheckLists() const { return m_fieldCheckLists; }
    QString statusText(int panel) const;
    void setStatusText(int panel, const QString& text);

    // The workbook choice as after the file dialog, also for a workbook named on the command
    // line or dropped on the window; an empty `chosen` is a cancelled dialog.
    void OpenWorkbook(const QString& chosen);

    // The matching options as ticked now: both off at start, nothing kept between runs.
    MatchOptions matchOptions() const;
    // After a complete generation: keeps its report for "匹配报告" and shows its summary in
    // status panel 0.
    void ShowMatchReport(const MatchReport& report);
    const std::optional<MatchReport>& lastMatchReport() const { return m_matchReport; }

    // Shared state of the workflow.
    QString WorkbookPath;
    QStringList MergeSheets;
    bool GenerateSecondOnly = true;
    WorkbookConnection ADOCExcel;
    SheetTable ADOTableExcel{&ADOCExcel};
    // The output window the generators write into (app/Unit1Workflow.cpp); null once closed.
    QPointer<OutputWindow> OutputWorkbookWindow;

    // Header band.
    GradientPanel* RzPanel1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    GradientPanel* RzPanel2 = nullptr;
    QSplitter* RzSplitter1 = nullptr;
    // Left column.
    QSplitter* Splitter1 = nullptr;
    QWidget* Panel1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    GradientPanel* RzPanel3 = nullptr;
    QListWidget* RzListBox1 = nullptr;
    QLabel* Label3 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    // Right area: grid above, command area below.
    QSplitter* RzSplitter2 = nullptr;
    QTableView* DBGridEh1 = nullptr;
    QWidget* CommandArea = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    TASActiveButton* ASActiveButton1 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edGL = nullptr;
    QPushButton* SpeedButton4 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* SpeedButton5 = nullptr;
    QPushButton* SpeedButton7 = nullptr;
    QLabel* Label7 = nullptr; // "匹配方式:"
    QCheckBox* cbExact = nullptr;
    QCheckBox* cbNormalize = nullptr;
    QPushButton* btnMatchReport = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;

public slots:
    void SpeedButton1Click();
    void RzListBox1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void PageControl1Change(int index);
    void Image2Click();
    void ASActiveButton1Click();
    void btnMatchReportClick();
    // Step ③, in app/Unit1Workflow.cpp.
    void SpeedButton4Click();
    void Button1Click();
    void SpeedButton5Click();
    void SpeedButton7Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Defers closing while a generation runs (app/Unit1Workflow.cpp).
    void closeEvent(QCloseEvent* event) override;
    // A workbook file dropped on the window opens as if chosen in the file dialog.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildHeaderBand();
    void buildLeftColumn();
    void buildRightArea();
    void buildStatusBar();
    void buildSheetPages();
    void openPreview(const QString& sheetName);
    void showPage(int index);
    void setCurrentSheetTicks(bool ticked);
    void showAboutBox();

    SheetTableModel* m_previewModel = nullptr;
    PreviewDelegate* m_previewDelegate = nullptr;
    QList<QWidget*> m_sheetPages;
    QList<QListWidget*> m_fieldCheckLists;
    // Set while the window itself changes the shown page, which is no user page change.
    bool m_settingPage = false;
    // Step ③ (app/Unit1Workflow.cpp). A generation is running; the window closes once it has
    // ended if asked to meanwhile.
    void runGeneration(bool comparisonTable);
    void setGenerationLock(bool locked);
    bool m_generating = false;
    bool m_closeWhenGenerated = false;
    std::optional<MatchReport> m_matchReport;
};

// Application title (the caption of every message box), font and icon; before any window.
void initApplicationLook();

// The program's arguments (the program first): a workbook named there opens at start.
void OpenStartWorkbook(TMainForm& form, const QStringList& arguments);

// The main window of the running program (null before it exists and after it is gone).
extern TMainForm* MainForm;
