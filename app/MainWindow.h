#pragma once

#include "app/MainWindowState.h"
#include "merge/MatchReport.h"
#include "merge/MergeInput.h"
#include "source/SheetTable.h"
#include "source/WorkbookConnection.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class QCheckBox;
class QGridLayout;
struct ReviewSheet;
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
class GenerationRun;
class GradientPanel;
class OutputWindow;
struct GenerationSummary;
class PreviewDelegate;
class SheetTableModel;
class PictureButton;

// The one window of the program: step ① (workbook), ② (fields per sheet) and ③ (key field,
// review, output workbook, generation). Every control carries its member name as its object name.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The file dialog's filter: the one place that says which workbooks can be chosen.
    static QString workbookFilter();
    static QString workbookDialogTitle();

    // The key (association) field, read afresh at every use: one name, or several joined by
    // " + ".
    QString KeyField() const;
    // 表二's key fields in the same form; empty when they have 表一's names.
    QString SecondKeyField() const;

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
    // A generation runs (on its worker thread) and the window is locked for it.
    bool isGenerating() const { return m_generating; }
    // The longest time the last generation kept the GUI thread busy at one time, in ms.
    qint64 longestGenerationStepMs() const { return m_longestGenerationStepMs; }

    // Shared state of the workflow.
    QString WorkbookPath;
    QStringList MergeSheets;
    bool GenerateSecondOnly = true;
    WorkbookConnection workbook;
    SheetTable previewTable{&workbook};
    // The output window the generators write into (app/MainWindowGeneration.cpp); null once closed.
    QPointer<OutputWindow> OutputWorkbookWindow;

    // Header band.
    GradientPanel* headerBand = nullptr; // header band, gradient
    QLabel* logoPicture = nullptr;       // logo; click → about box
    QLabel* titleLabel = nullptr;   // " 通用电子表格数据合并工具v2.0--青禾软件  "
    QLabel* contactLabel = nullptr; // "维护：…    电子邮件：…"
    QProgressBar* progressBar = nullptr;  // generation progress, hidden at rest
    GradientPanel* headerStrip = nullptr; // 4-pixel band under the header
    QSplitter* columnSplitter = nullptr;  // left column | right area
    // Left column.
    QSplitter* leftSplitter = nullptr;           // workbook button above, sheets and fields below
    QWidget* workbookPanel = nullptr;            // holds chooseWorkbookButton
    QToolButton* chooseWorkbookButton = nullptr; // "①选择EXCEL [&S]" → onChooseWorkbookClicked
    QToolButton* addWorkbookButton = nullptr;    // "添加工作簿…" → onAddWorkbookClicked
    QToolButton* removeWorkbookButton =
        nullptr; // "移除" (the added workbook) → onRemoveWorkbookClicked
    GradientPanel* sheetPanel = nullptr;   // sheet list, "②指定表头" and the pages
    QListWidget* sheetList = nullptr;      // sheet list → onSheetListClicked
    QLabel* stepTwoLabel = nullptr;        // "②指定表头"
    QToolButton* tickAllButton = nullptr;  // "全选" → onTickAllClicked
    QToolButton* clearAllButton = nullptr; // "全清" → onClearAllClicked
    QSpinBox* headerRowBox = nullptr;      // the current sheet's header row → onHeaderRowChanged
    QTabWidget* fieldPages = nullptr;      // one page per sheet → onFieldPageChanged
    // Right area: grid above, command area below.
    QSplitter* previewSplitter = nullptr;    // grid above, command area below
    QLabel* previewCaption = nullptr;        // "预览：" and the name of the sheet the grid shows
    QTableView* previewGrid = nullptr;       // preview grid of the current sheet
    QWidget* commandArea = nullptr;          // step ③
    QLabel* stepThreeLabel = nullptr;        // "③"
    QLabel* mergeSetLabel = nullptr;         // the merge set, red, set by the header review
    PictureButton* aboutButton = nullptr;    // "?" picture → about box
    QLabel* keyFieldLabel = nullptr;         // "关联字段名:"
    QLineEdit* keyFieldEdit = nullptr;       // the key field, "姓名" at start
    QToolButton* chooseKeyButton = nullptr;  // "选择…" → onChooseKeyClicked (several fields)
    QLabel* secondKeyFieldLabel = nullptr;   // "表二关联字段:"
    QLineEdit* secondKeyFieldEdit = nullptr; // 表二's key fields, empty for the same names
    QToolButton* chooseSecondKeyButton = nullptr; // "选择…" → onChooseSecondKeyClicked
    QPushButton* reviewHeadersButton = nullptr;   // "查看表头设置" → onReviewHeadersClicked
    QPushButton* openOutputButton = nullptr; // "打开Excel" → onOpenOutputClicked (output window)
    QPushButton* generateComparisonButton =
        nullptr; // "生成并列对比表" → onGenerateComparisonClicked (Sheet1)
    QPushButton* generateMergedButton = nullptr; // "生成合并表" → onGenerateMergedClicked (Sheet2)
    QLabel* matchModeLabel = nullptr;            // "匹配方式:"
    QCheckBox* exactMatchBox = nullptr;          // "精确匹配"
    QCheckBox* normalizeBox = nullptr;           // "忽略空格和全半角"
    QCheckBox* markDifferencesBox = nullptr;       // "标出差异"
    QCheckBox* numbersBox = nullptr;               // "数值列写成数字"
    QCheckBox* sideTitlesBox = nullptr;            // "写出两表名称"
    QPushButton* matchReportButton = nullptr;      // "匹配报告" → onMatchReportClicked
    QPushButton* cancelGenerationButton = nullptr; // "取消" (also Esc) while a generation runs
    QStatusBar* statusBar = nullptr;               // two panels
    QLabel* statusSummaryPanel = nullptr; // "您本次选择的文件是:…" or the report summary
    QLabel* statusMakerPanel = nullptr;   // the maker and its web address

public slots:
    // Steps ① and ②, in app/MainWindowSheets.cpp.
    void onChooseWorkbookClicked();
    void onSheetListClicked();
    void onTickAllClicked();
    void onClearAllClicked();
    void onFieldPageChanged(int index);
    // The second workbook and the header row of a sheet, in app/MainWindowSheets.cpp.
    void onAddWorkbookClicked();
    void onRemoveWorkbookClicked();
    void onHeaderRowChanged(int row);
    // The about box and the match report.
    void onLogoClicked();
    void onAboutButtonClicked();
    void onMatchReportClicked();
    // Step ③, in app/MainWindowGeneration.cpp.
    void onReviewHeadersClicked();
    void onOpenOutputClicked();
    void onGenerateComparisonClicked();
    void onGenerateMergedClicked();
    // Ticks 表一's key fields in order in a dialog and puts them into keyFieldEdit.
    void onChooseKeyClicked();
    // The same for 表二's key fields, into secondKeyFieldEdit.
    void onChooseSecondKeyClicked();
    // The key-field dialog over `sheet`, named as `side` of the merge set, for `box`.
    void chooseKeyFields(const QString& side, const ReviewSheet& sheet, QLineEdit* box);
    // Asks the running generation to stop after its current row; it then takes back its rows.
    void cancelGeneration();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Defers closing while a generation runs (app/MainWindowGeneration.cpp).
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
    // window is too narrow for them; the area's height follows the arrangement.
    void planCommandArea();
    void arrangeCommandArea(bool narrow);
    void fitCommandArea();
    QGridLayout* m_commandGrid = nullptr;
    bool m_commandNarrow = false;
    int m_commandWideWidth = 0;
    int m_commandWideHeight = 0;
    int m_commandNarrowWidth = 0;
    int m_commandNarrowHeight = 0;
    // Steps ① and ② (app/MainWindowSheets.cpp).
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
    // Step ③ (app/MainWindowGeneration.cpp). A generation is running; the window closes once it has
    // ended if asked to meanwhile.
    void runGeneration(bool comparisonTable);
    // Puts the window back once the generation's worker has ended, whatever the outcome.
    void finishGeneration();
    void setGenerationLock(bool locked);
    // The state every control follows, read off the window, and the one place that applies it
    // to the controls of this window and of the output window written into.
    MainWindowState state() const;
    void applyState();
    // Step ③ forgets the merge set of an earlier workbook: review again before generating.
    void resetStepThree();

    // "此次要进行合并的表格:" with 表一, 表二 and the sheets that take no part.
    void showMergeSet();
    // A new output window beside this one, the one generations write into from now on.
    OutputWindow* openOutputWindow();
    // The output windows (app/MainWindowOutput.cpp). The input workbooks of a generation.
    QStringList generationInputs() const;
    // Before a generation into `sheetName` of `window`: asks about other inputs and a table the
    // sheet holds; the window to write into (a new one when the user wants it), null when
    // the user cancelled.
    OutputWindow* chooseOutputFor(OutputWindow* window, const QString& sheetName, bool& replace);
    // After a complete generation: the output window records and shows the table.
    void tableWritten(OutputWindow& window, const GenerationSummary& summary);
    // Closes every output window, asking once about unsaved results; false when the user
    // keeps them open.
    bool closeOutputWindows();
    // Where the running generation's table goes.
    struct RunTarget
    {
        QString sheet;
        QString caption; // "合并表", "并列对比表"
        QStringList inputs;
        bool replace = false;
    };
    RunTarget m_runTarget;
    bool m_generating = false;
    // A review with a merge set came after the latest output window was opened.
    QList<QPointer<OutputWindow>> m_outputWindows;
    std::unique_ptr<GenerationRun> m_run;
    // The merge sheets as the generations read them, kept for the next generation while the
    // workbook stays as it was (workbook.Revision()); only a run's worker touches the tables.
    std::shared_ptr<OpenTables> m_openTables;
    quint64 m_openTablesRevision = 0;
    // What the running generation needs when it ends.
    QPointer<OutputWindow> m_runWindow;
    bool m_runWasModified = false;
    QShortcut* m_cancelShortcut = nullptr;
    bool m_closeWhenGenerated = false;
    qint64 m_longestGenerationStepMs = 0;
    std::optional<MatchReport> m_matchReport;
    QStringList m_matchReportInputs; // the input workbooks of its tables
};

// Application title (the caption of every message box), font and icon; before any window.
void initApplicationLook();

// The program's arguments (the program first): a workbook named there opens at start.
void OpenStartWorkbook(MainWindow& form, const QStringList& arguments);

// Closing the main window with unsaved results in output windows `names`: one question.
QString UnsavedOutputsQuestion(const QStringList& names);

// The progress bar's text while a generation runs: "已写 12,000 / 60,000 行".
QString RowsWrittenText(int written, int total);

// The main window of the running program (null before it exists and after it is gone).
extern MainWindow* runningMainWindow;
