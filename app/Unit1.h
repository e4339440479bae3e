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
class QShortcut;
class QPushButton;
class QSpinBox;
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

    // The key (association) field, read afresh at every use: one name, or several joined by
    // " + ".
    QString KeyField() const;
    // 表二's key fields in the same form; empty when they have 表一's names.
    QString SecondKeyField() const;

    QListWidget* sheetList() const { return RzListBox1; }
    // One page and one field check list per sheet, in sheet-list order (and creation order).
    // A build stopped by a damaged sheet leaves them shorter than the sheet list.
    const QList<QWidget*>& sheetPages() const { return m_sheetPages; }
    const QList<QListWidget*>& fieldCheckLists() const { return m_fieldCheckLists; }
    // The keyboard's way through the window, Tab by Tab, in the order of the steps.
    QList<QWidget*> tabChain() const;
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
    GradientPanel* RzPanel1 = nullptr; // header band, gradient
    QLabel* Image2 = nullptr;          // logo; click → about box
    QLabel* Label1 = nullptr; // " 通用电子表格数据合并工具v2.0--青禾软件  "
    QLabel* Label2 = nullptr; // "维护：…    电子邮件：…"
    QProgressBar* ProgressBar1 = nullptr; // generation progress, hidden at rest
    GradientPanel* RzPanel2 = nullptr;    // 4-pixel band under the header
    QSplitter* RzSplitter1 = nullptr;     // left column | right area
    // Left column.
    QSplitter* Splitter1 = nullptr;        // workbook button above, sheets and fields below
    QWidget* Panel1 = nullptr;             // holds SpeedButton1
    QToolButton* SpeedButton1 = nullptr;   // "①选择EXCEL [&S]" → SpeedButton1Click
    QToolButton* btnAddWorkbook = nullptr; // "添加工作簿…" → btnAddWorkbookClick
    QToolButton* btnRemoveWorkbook =
        nullptr;                         // "移除" (the added workbook) → btnRemoveWorkbookClick
    GradientPanel* RzPanel3 = nullptr;   // sheet list, "②指定表头" and the pages
    QListWidget* RzListBox1 = nullptr;   // sheet list → RzListBox1Click
    QLabel* Label3 = nullptr;            // "②指定表头"
    QToolButton* SpeedButton2 = nullptr; // "全选" → SpeedButton2Click
    QToolButton* SpeedButton3 = nullptr; // "全清" → SpeedButton3Click
    QSpinBox* seHeaderRow = nullptr;     // the current sheet's header row → seHeaderRowChange
    QTabWidget* PageControl1 = nullptr;  // one page per sheet → PageControl1Change
    // Right area: grid above, command area below.
    QSplitter* RzSplitter2 = nullptr; // grid above, command area below
    QLabel* PreviewCaption = nullptr; // "预览：" and the name of the sheet the grid shows
    QTableView* DBGridEh1 = nullptr;  // preview grid of the current sheet
    QWidget* CommandArea = nullptr;   // step ③
    QLabel* Label5 = nullptr;         // "③"
    QLabel* Label6 = nullptr;         // the merge set, red, set by the header review
    TASActiveButton* ASActiveButton1 = nullptr; // "?" picture → about box
    QLabel* Label4 = nullptr;                   // "关联字段名:"
    QLineEdit* edGL = nullptr;                  // the key field, "姓名" at start
    QToolButton* btnChooseKey = nullptr; // "选择…" → btnChooseKeyClick (several fields)
    QLabel* Label8 = nullptr;            // "表二关联字段:"
    QLineEdit* edGL2 = nullptr;          // 表二's key fields, empty for the same names
    QPushButton* SpeedButton4 = nullptr; // "查看表头设置" → SpeedButton4Click
    QPushButton* Button1 = nullptr;      // "打开Excel" → Button1Click (output window)
    QPushButton* SpeedButton5 = nullptr; // "生成并列对比表" → SpeedButton5Click (Sheet1)
    QPushButton* SpeedButton7 = nullptr; // "生成合并表" → SpeedButton7Click (Sheet2)
    QLabel* Label7 = nullptr;            // "匹配方式:"
    QCheckBox* cbExact = nullptr;        // "精确匹配"
    QCheckBox* cbNormalize = nullptr;    // "忽略空格和全半角"
    QCheckBox* cbMarkDifferences = nullptr;     // "标出差异"
    QCheckBox* cbNumbers = nullptr;             // "数值列写成数字"
    QPushButton* btnMatchReport = nullptr;      // "匹配报告" → btnMatchReportClick
    QPushButton* btnCancelGeneration = nullptr; // "取消" (also Esc) while a generation runs
    QStatusBar* StatusBar1 = nullptr;           // two panels
    QLabel* StatusPanel0 = nullptr; // "您本次选择的文件是:…" or the report summary
    QLabel* StatusPanel1 = nullptr; // the maker and its web address

public slots:
    // Steps ① and ②, in app/Unit1Sheets.cpp.
    void SpeedButton1Click();
    void RzListBox1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void PageControl1Change(int index);
    // The second workbook and the header row of a sheet, in app/Unit1Sheets.cpp.
    void btnAddWorkbookClick();
    void btnRemoveWorkbookClick();
    void seHeaderRowChange(int row);
    // The about box and the match report.
    void Image2Click();
    void ASActiveButton1Click();
    void btnMatchReportClick();
    // Step ③, in app/Unit1Workflow.cpp.
    void SpeedButton4Click();
    void Button1Click();
    void SpeedButton5Click();
    void SpeedButton7Click();
    // Ticks 表一's key fields in order in a dialog and puts them into edGL.
    void btnChooseKeyClick();
    // Asks the running generation to stop after its current row; it then takes back its rows.
    void CancelGeneration();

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
    void showAboutBox();
    void applyTabChain();
    // At start: the design size, or less when the screen is smaller, centred on the screen.
    void placeOnScreen();
    // The command area's two arrangements: the design's rows, and one row more when the
    // window is too narrow for them.
    void planCommandArea();
    void arrangeCommandArea();
    struct CommandPlace
    {
        QWidget* widget;
        QRect wide, narrow;
    };
    QList<CommandPlace> m_commandPlaces;
    int m_commandWideWidth = 0;
    int m_commandNarrowWidth = 0;
    int m_commandNarrowHeight = 0;
    // Steps ① and ② (app/Unit1Sheets.cpp).
    void buildSheetPages();
    void openPreview(const QString& sheetName);
    void showPage(int index);
    void setCurrentSheetTicks(bool ticked);
    // Pages and check lists for sheets [from, end) of the sheet list, appended in order.
    void addSheetPages(int from);
    void removeSheetPagesFrom(int from);
    // Sheet-list items [from, end) with their pages and check lists.
    void dropSheetsFrom(int from);
    // The check list's fields and the page's header line, from the preview table just opened.
    void fillSheetPage(int index);
    // The header-row box shows the current sheet's header row.
    void showHeaderRow();
    // Position in the sheet list of the added workbook's first sheet (the list's length when
    // there is none).
    int firstAddedSheet() const;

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
    // Step ③ forgets the merge set of an earlier workbook: review again before generating.
    void resetStepThree();
    // The generate buttons: usable while an output workbook is open, a review has made a
    // merge set for this workbook and no generation runs.
    void updateGenerateButtons();
    // "此次要进行合并的表格:" with 表一, 表二 and the sheets that take no part.
    void showMergeSet();
    bool m_generating = false;
    bool m_cancelRequested = false;
    QShortcut* m_cancelShortcut = nullptr;
    bool m_closeWhenGenerated = false;
    std::optional<MatchReport> m_matchReport;
};

// Application title (the caption of every message box), font and icon; before any window.
void initApplicationLook();

// The program's arguments (the program first): a workbook named there opens at start.
void OpenStartWorkbook(TMainForm& form, const QStringList& arguments);

// The progress bar's text while a generation runs: "已写 12,000 / 60,000 行".
QString RowsWrittenText(int written, int total);

// The main window of the running program (null before it exists and after it is gone).
extern TMainForm* MainForm;
