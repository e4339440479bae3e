#include "app/MainWindow.h"

#include "app/FormLabel.h"

#include "app/AboutDialog.h"
#include "app/GenerationRun.h"
#include "app/GradientPanel.h"
#include "app/MatchReportDialog.h"
#include "app/OutputWindow.h"
#include "app/PreviewDelegate.h"
#include "app/SheetTableModel.h"
#include "app/UiSeams.h"
#include "controls/PictureButton.h"
#include "output/OutputWorkbook.h"
#include "source/platform/Platform.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTranslator>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

MainWindow* runningMainWindow = nullptr;

// The pictures live in the GUI library, a static one: its resources must be registered by
// hand or the linker drops them.
static void registerPictures()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(qinghe);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {
const QColor BandStart(249, 238, 193);
const QColor BandEnd(249, 219, 170);
// Three rows: the merge set, the chain of step ③, and the matching options with the report.
// Narrower than its wide arrangement needs, the chain breaks after "打开Excel" into a fourth row.
const int CommandAreaHeight = 108;
// "选择…" beside the key field moves the chain of buttons right, and the row of 表二's key
// fields under it moves the options down.
const int KeyChooserWidth = 30;
const int SecondKeyRowHeight = 28;
const int NarrowRowStep = 28;
// The left column: as wide as its controls at least (the design width).
const int LeftColumnWidth = 196;

// The first local workbook file among dropped URLs, or an empty text.
QString droppedWorkbook(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo file(url.toLocalFile());
        const QString suffix = file.suffix().toLower();
        // The suffixes the file dialog offers; the reader itself goes by the content.
        if (file.isFile() && (suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx") ||
                              suffix == QLatin1String("xlsm")))
            return file.absoluteFilePath();
    }
    return {};
}

QFont uiFont(int pixelSize, bool bold = false)
{
    QFont font;
    font.setFamilies(platform::interfaceFontFamilies());
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The sheet list tells its owner when the keyboard moved the current item or the selection,
// which counts as picking a sheet just like a click.
class SheetListBox : public QListWidget
{
public:
    using QListWidget::QListWidget;
    std::function<void()> onKeyboardPick;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const int before = currentRow();
        const auto selectedBefore = selectionModel()->selectedIndexes();
        QListWidget::keyPressEvent(event);
        if (onKeyboardPick &&
            (currentRow() != before || selectionModel()->selectedIndexes() != selectedBefore))
            onKeyboardPick();
    }
};

// A status panel: a text too long for the panel is cut in the middle (a path keeps its file
// name, a summary its end), and its tooltip shows it whole.
class StatusPanel : public QLabel
{
public:
    explicit StatusPanel(const QString& text = QString())
    {
        setMinimumWidth(1);
        setFullText(text);
    }
    void setFullText(const QString& text)
    {
        m_fullText = text;
        setToolTip(text);
        showElided();
    }
    const QString& fullText() const { return m_fullText; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        showElided();
    }

private:
    void showElided()
    {
        setText(fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, std::max(1, width())));
    }
    QString m_fullText;
};

template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                  bool wordWrap = false)
{
    QLabel* label = makeFormLabel(parent, name, text, geometry, wordWrap);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

QWidget* makeLine(QWidget* parent, const char* name, int left, int width)
{
    auto* line = named(new QWidget(parent), name);
    line->setGeometry(left, 35, width, 1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Qt::black);
    line->setPalette(palette);
    return line;
}

} // namespace

void initApplicationLook()
{
    registerPictures();
    QCoreApplication::setApplicationName(UiSeams::applicationTitle());
    // The toolkit's own texts (file dialog, edit menus, standard buttons) in Chinese too,
    // whatever the user's locale: the whole interface is Chinese.
    static QTranslator toolkitTexts;
    if (toolkitTexts.load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&toolkitTexts);
    // The glyphs must not depend on the locale's font choice: the whole interface is Chinese.
    QApplication::setFont(uiFont(12));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/icon.png")));
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    registerPictures();
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("青禾通用电子表格合并工具软件 V3.0 "));
    setFont(uiFont(11));
    if (!runningMainWindow)
        runningMainWindow = this;
    setAcceptDrops(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeaderBand();
    layout->addWidget(headerBand);
    layout->addWidget(headerStrip);

    columnSplitter = named(new QSplitter(Qt::Horizontal, this), "columnSplitter");
    columnSplitter->setHandleWidth(3);
    columnSplitter->setChildrenCollapsible(false);
    buildLeftColumn();
    buildRightArea();
    columnSplitter->addWidget(leftSplitter);
    columnSplitter->addWidget(previewSplitter);
    // The left column keeps its width; the grid takes up every change of the window's size.
    columnSplitter->setStretchFactor(0, 0);
    columnSplitter->setStretchFactor(1, 1);
    columnSplitter->setSizes({LeftColumnWidth, 910 - LeftColumnWidth - 3});
    layout->addWidget(columnSplitter, 1);

    buildStatusBar();
    layout->addWidget(statusBar);

    const QString handleStyle =
        QStringLiteral("QSplitter::handle { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                       "stop:0 rgb(252,246,222), stop:1 rgb(224,200,150)); }");
    columnSplitter->setStyleSheet(handleStyle);

    // The picture button takes no focus: the about box also opens with F1.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, &MainWindow::showAboutBox);
    aboutButton->setToolTip(QStringLiteral("关于我们 (F1)"));
    applyTabChain();
    applyState();
    placeOnScreen();
}

void MainWindow::placeOnScreen()
{
    const QSize design(910, 644);
    const QScreen* desktop = screen();
    if (!desktop) {
        resize(design);
        return;
    }
    const QRect area = desktop->availableGeometry();
    // The window manager's frame is not known before the window is first shown; leave room
    // for a usual one, so that the title bar is on the screen too.
    const QSize frame(2 * 4, 30 + 4);
    const QSize size = design.boundedTo(area.size() - frame).expandedTo(minimumSizeHint());
    resize(size);
    const QSize outer = size + frame;
    // Top-level windows are moved by their frame's corner.
    move(area.x() + std::max(0, (area.width() - outer.width()) / 2),
         area.y() + std::max(0, (area.height() - outer.height()) / 2));
}

QList<QWidget*> MainWindow::tabChain() const
{
    // The order of the steps: ① the workbook, ② the sheets and their fields, ③ from the key
    // field to the report. The preview grid keeps Tab for moving between its cells, so it is
    // left out: a click gives it the focus. A control added to a step goes in here.
    QList<QWidget*> chain{
        chooseWorkbookButton, addWorkbookButton, removeWorkbookButton, sheetList,
        tickAllButton,        clearAllButton,    headerRowBox,         fieldPages};
    for (QListWidget* checkList : m_fieldCheckLists)
        chain << checkList; // only the one on the page shown is visible, so only it is a stop
    chain << keyFieldEdit << chooseKeyButton << secondKeyFieldEdit << chooseSecondKeyButton
          << reviewHeadersButton << openOutputButton << generateComparisonButton
          << generateMergedButton << exactMatchBox << normalizeBox << markDifferencesBox
          << numbersBox << sideTitlesBox << matchReportButton;
    return chain;
}

void MainWindow::applyTabChain()
{
    const QList<QWidget*> chain = tabChain();
    for (int i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

MainWindow::~MainWindow()
{
    // A generation still running is stopped and waited for, its rows taken back; the output
    // window it wrote into is its own again.
    if (m_run) {
        m_run.reset();
        if (m_runWindow) {
            m_runWindow->setBusy(false);
            m_runWindow->workbook().setModified(m_runWasModified);
        }
    }
    // The children go first: the grid and its model read the preview table, a member that
    // would be gone by the time the base class deleted them.
    qDeleteAll(findChildren<QObject*>(Qt::FindDirectChildrenOnly));
    if (runningMainWindow == this)
        runningMainWindow = nullptr;
}

QString MainWindow::workbookFilter()
{
    // .xlsx and .xlsm open too: the reader goes by the file's content, not its name.
    return QStringLiteral("所有电子表格文件(*.XLS *.XLSX) (*.xls *.xlsx *.xlsm)");
}

QString MainWindow::workbookDialogTitle()
{
    return QStringLiteral("请选择电子表格文件-【临溪青禾软件】");
}

QString MainWindow::KeyField() const
{
    return keyFieldEdit->text();
}

QString MainWindow::SecondKeyField() const
{
    return secondKeyFieldEdit->text();
}

QString MainWindow::statusText(int panel) const
{
    return static_cast<const StatusPanel*>(panel == 0 ? statusSummaryPanel : statusMakerPanel)
        ->fullText();
}

void MainWindow::setStatusText(int panel, const QString& text)
{
    static_cast<StatusPanel*>(panel == 0 ? statusSummaryPanel : statusMakerPanel)
        ->setFullText(text);
}

void MainWindow::buildHeaderBand()
{
    headerBand = named(new GradientPanel(BandStart, BandEnd, Qt::Vertical, this), "headerBand");
    headerBand->setFixedHeight(75);
    headerBand->setDesignSize({910, 75});

    logoPicture = makeLabel(headerBand, "logoPicture", QString(), QRect(0, 0, 78, 75));
    logoPicture->setPixmap(QPixmap(QStringLiteral(":/images/logo.jpg")));
    logoPicture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    logoPicture->setCursor(Qt::PointingHandCursor);
    logoPicture->installEventFilter(this);

    titleLabel = makeLabel(headerBand, "titleLabel",
                           QStringLiteral(" 通用电子表格数据合并工具v2.0--青禾软件  "),
                           QRect(92, 20, 601, 16));
    titleLabel->setFont(uiFont(15, true));
    titleLabel->setStyleSheet(QStringLiteral("color: rgb(191,63,0);"));

    contactLabel =
        makeLabel(headerBand, "contactLabel",
                  QStringLiteral("维护：青禾软件工作室    电子邮件：support@qinghe.example.org"),
                  QRect(95, 43, 386, 13));
    contactLabel->setFont(uiFont(12));
    contactLabel->setStyleSheet(QStringLiteral("color: rgb(255,89,0);"));

    progressBar = named(new QProgressBar(headerBand), "progressBar");
    progressBar->setGeometry(0, 75 - 14, 910, 14);
    // The rows written so far, as text on the bar ("已写 12,000 / 60,000 行").
    progressBar->setTextVisible(true);
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setFont(uiFont(11));
    headerBand->anchor(progressBar, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    cancelGenerationButton =
        named(new QPushButton(QStringLiteral("取消"), headerBand), "cancelGenerationButton");
    cancelGenerationButton->setGeometry(910 - 72, 75 - 14 - 24, 66, 22);
    cancelGenerationButton->setToolTip(QStringLiteral("停止生成，删除这次已写的行 (Esc)"));
    cancelGenerationButton->setFocusPolicy(Qt::NoFocus);
    headerBand->anchor(cancelGenerationButton, Qt::RightEdge | Qt::BottomEdge);
    connect(cancelGenerationButton, &QPushButton::clicked, this, &MainWindow::cancelGeneration);
    // Esc stops a generation from the main window and from the output window the user is
    // watching; it is live only while a generation runs.
    m_cancelShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_cancelShortcut->setContext(Qt::ApplicationShortcut);
    connect(m_cancelShortcut, &QShortcut::activated, this, &MainWindow::cancelGeneration);

    headerStrip =
        named(new GradientPanel(BandEnd, QColor(226, 176, 110), Qt::Vertical, this), "headerStrip");
    headerStrip->setFixedHeight(4);
}

void MainWindow::buildLeftColumn()
{
    leftSplitter = named(new QSplitter(Qt::Vertical), "leftSplitter");
    leftSplitter->setHandleWidth(3);
    leftSplitter->setChildrenCollapsible(false);

    workbookPanel = named(new QWidget, "workbookPanel");
    workbookPanel->setAutoFillBackground(true);
    QPalette panelPalette = workbookPanel->palette();
    panelPalette.setColor(QPalette::Window, BandStart);
    workbookPanel->setPalette(panelPalette);
    chooseWorkbookButton = named(new QToolButton(workbookPanel), "chooseWorkbookButton");
    chooseWorkbookButton->setText(QStringLiteral("①选择EXCEL [&S]"));
    chooseWorkbookButton->setIcon(QIcon(QStringLiteral(":/images/workbook.png")));
    chooseWorkbookButton->setIconSize({20, 21});
    chooseWorkbookButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    chooseWorkbookButton->setAutoRaise(true);
    chooseWorkbookButton->setGeometry(2, 0, 143, 28);
    connect(chooseWorkbookButton, &QToolButton::clicked, this,
            &MainWindow::onChooseWorkbookClicked);
    // A second workbook's sheets join the list, beside the first one's.
    addWorkbookButton = named(new QToolButton(workbookPanel), "addWorkbookButton");
    addWorkbookButton->setText(QStringLiteral("添加工作簿(&W)…"));
    addWorkbookButton->setGeometry(6, 28, std::max(96, addWorkbookButton->sizeHint().width()), 22);
    removeWorkbookButton = named(new QToolButton(workbookPanel), "removeWorkbookButton");
    removeWorkbookButton->setText(QStringLiteral("移除(&X)"));
    removeWorkbookButton->setToolTip(QStringLiteral("移除添加的工作簿，工作表列表恢复原样"));
    removeWorkbookButton->setGeometry(addWorkbookButton->geometry().right() + 3, 28,
                                      std::max(40, removeWorkbookButton->sizeHint().width()), 22);
    for (QToolButton* button : {addWorkbookButton, removeWorkbookButton})
        button->setAutoRaise(true);
    connect(addWorkbookButton, &QToolButton::clicked, this, &MainWindow::onAddWorkbookClicked);
    connect(removeWorkbookButton, &QToolButton::clicked, this,
            &MainWindow::onRemoveWorkbookClicked);

    sheetPanel =
        named(new GradientPanel(QColor(252, 246, 222), QColor(244, 230, 196), Qt::Vertical),
              "sheetPanel");
    sheetPanel->setDesignSize({196, 513});

    auto* listBox = new SheetListBox(sheetPanel);
    sheetList = named<QListWidget>(listBox, "sheetList");
    sheetList->setGeometry(3, 5, 187, 107);
    sheetList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    sheetList->setUniformItemSizes(true);
    sheetList->setStyleSheet(QStringLiteral(
        "QListWidget#sheetList { border: 2px groove rgb(77,165,230); background: white; }"));
    sheetPanel->anchor(sheetList, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    connect(sheetList, &QListWidget::itemClicked, this, &MainWindow::onSheetListClicked);
    listBox->onKeyboardPick = [this] { onSheetListClicked(); };

    stepTwoLabel = makeLabel(sheetPanel, "stepTwoLabel",
                             QStringLiteral("②指定表头") + QString(14, QLatin1Char(' ')),
                             QRect(4, 120, 84, 13));

    const QString maroonFlat =
        QStringLiteral("QToolButton { color: rgb(128,0,0); padding: 0px; margin: 0px; }");
    tickAllButton = named(new QToolButton(sheetPanel), "tickAllButton");
    tickAllButton->setText(QStringLiteral("全选(&A)"));
    clearAllButton = named(new QToolButton(sheetPanel), "clearAllButton");
    clearAllButton->setText(QStringLiteral("全清(&C)"));
    // As wide as their captions with the mnemonics need, side by side right after the
    // heading's text, the header row's box after them.
    int left = stepTwoLabel->x() +
               stepTwoLabel->fontMetrics().horizontalAdvance(QStringLiteral("②指定表头")) + 4;
    for (QToolButton* button : {tickAllButton, clearAllButton}) {
        button->setAutoRaise(true);
        button->setStyleSheet(maroonFlat);
        button->setGeometry(left, 116, std::max(32, button->sizeHint().width()), 19);
        left = button->geometry().right() + 2;
    }
    connect(tickAllButton, &QToolButton::clicked, this, &MainWindow::onTickAllClicked);
    connect(clearAllButton, &QToolButton::clicked, this, &MainWindow::onClearAllClicked);
    headerRowBox = named(new QSpinBox(sheetPanel), "headerRowBox");
    headerRowBox->setGeometry(left, 116, std::min(34, LeftColumnWidth - 1 - left), 19);
    headerRowBox->setToolTip(QStringLiteral("表头所在的行：上面的行不属于表格"));
    headerRowBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    headerRowBox->setRange(1, 1);
    // Only a finished entry (Enter, focus leaving, arrow keys, the wheel) re-reads the sheet.
    headerRowBox->setKeyboardTracking(false);
    connect(headerRowBox, &QSpinBox::valueChanged, this, &MainWindow::onHeaderRowChanged);

    fieldPages = named(new QTabWidget(sheetPanel), "fieldPages");
    fieldPages->setGeometry(5, 136, 187, 377);
    fieldPages->setUsesScrollButtons(true);
    fieldPages->setElideMode(Qt::ElideNone);
    fieldPages->tabBar()->setAttribute(Qt::WA_Hover);
    sheetPanel->anchor(fieldPages, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    connect(fieldPages, &QTabWidget::currentChanged, this, &MainWindow::onFieldPageChanged);

    leftSplitter->addWidget(workbookPanel);
    leftSplitter->addWidget(sheetPanel);
    leftSplitter->setStretchFactor(0, 0);
    leftSplitter->setStretchFactor(1, 1);
    leftSplitter->setSizes({52, 491});
    leftSplitter->setMinimumWidth(LeftColumnWidth);
    workbookPanel->setMinimumHeight(workbookPanel->childrenRect().bottom() + 1);
    // The list, the heading with its buttons, and a few lines of the pages.
    sheetPanel->setMinimumHeight(fieldPages->y() + 100);
}

void MainWindow::buildRightArea()
{
    previewSplitter = named(new QSplitter(Qt::Vertical), "previewSplitter");
    previewSplitter->setHandleWidth(3);
    previewSplitter->setChildrenCollapsible(false);

    previewGrid = named(new QTableView, "previewGrid");
    m_previewModel = new SheetTableModel(&previewTable, this);
    m_previewDelegate = new PreviewDelegate(this);
    previewGrid->setModel(m_previewModel);
    previewGrid->setItemDelegate(m_previewDelegate);
    previewGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    previewGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    previewGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    previewGrid->setTabKeyNavigation(true);
    previewGrid->setFocusPolicy(Qt::ClickFocus);
    previewGrid->setShowGrid(true);
    previewGrid->setFrameShape(QFrame::NoFrame);
    previewGrid->setWordWrap(false);
    previewGrid->verticalHeader()->hide();
    previewGrid->verticalHeader()->setMinimumSectionSize(17);
    previewGrid->verticalHeader()->setDefaultSectionSize(17);
    previewGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    previewGrid->horizontalHeader()->setFixedHeight(18);
    previewGrid->horizontalHeader()->setDefaultSectionSize(100);
    previewGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    previewGrid->horizontalHeader()->setHighlightSections(false);
    previewGrid->setStyleSheet(QStringLiteral("QTableView { gridline-color: rgb(227,227,208); }"));

    commandArea = named(new QWidget, "commandArea");
    commandArea->setFixedHeight(CommandAreaHeight);
    stepThreeLabel =
        makeLabel(commandArea, "stepThreeLabel", QStringLiteral("③"), QRect(13, 7, 20, 14));
    mergeSetLabel = makeLabel(commandArea, "mergeSetLabel", QString(), QRect(36, 5, 596, 13), true);
    // One line high: a merge set too long for it shows its first line only.
    mergeSetLabel->resize(596, mergeSetLabel->fontMetrics().lineSpacing());
    mergeSetLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mergeSetLabel->setStyleSheet(QStringLiteral("color: red;"));

    aboutButton = named(new PictureButton(commandArea), "aboutButton");
    // Raised a little: "生成合并表", moved right by "选择…", reaches below it.
    aboutButton->move(673, 2);
    aboutButton->setAutoSize(true);
    aboutButton->setPicture(QPixmap(QStringLiteral(":/images/about.jpg")));
    connect(aboutButton, &PictureButton::clicked, this, &MainWindow::onAboutButtonClicked);

    keyFieldLabel = makeLabel(commandArea, "keyFieldLabel", QStringLiteral("关联字段名(&K):"),
                              QRect(11, 27, 78, 13));
    keyFieldEdit = named(new QLineEdit(QStringLiteral("姓名"), commandArea), "keyFieldEdit");
    keyFieldEdit->setGeometry(87, 25, 65, 21);
    keyFieldLabel->setBuddy(keyFieldEdit);
    // With its buddy the label shows the mnemonic underlined, no longer the "&".
    keyFieldLabel->resize(keyFieldLabel->sizeHint().width(), keyFieldLabel->height());
    keyFieldEdit->setToolTip(QStringLiteral("指合并的多个表用哪一项数据进行对比关联!"));
    // A tool button: as narrow as its caption, where a push button would take 80 pixels.
    chooseKeyButton = named(new QToolButton(commandArea), "chooseKeyButton");
    chooseKeyButton->setText(QStringLiteral("选择…"));
    chooseKeyButton->setFocusPolicy(Qt::StrongFocus);
    chooseKeyButton->setGeometry(153, 24, chooseKeyButton->sizeHint().width(), 23);
    // The chain of buttons moves right by what "选择…" takes beyond the design's gap, keeping
    // a short line between it and "查看表头设置".
    const int shift = std::max(KeyChooserWidth, chooseKeyButton->geometry().right() + 5 - 171);
    chooseKeyButton->setToolTip(QStringLiteral("按次序勾选表一中的几个字段作关联字段"));
    connect(chooseKeyButton, &QToolButton::clicked, this, &MainWindow::onChooseKeyClicked);
    secondKeyFieldLabel = makeLabel(commandArea, "secondKeyFieldLabel",
                                    QStringLiteral("表二关联字段(&L):"), QRect(11, 55, 76, 13));
    secondKeyFieldEdit = named(new QLineEdit(commandArea), "secondKeyFieldEdit");
    secondKeyFieldLabel->setBuddy(secondKeyFieldEdit);
    secondKeyFieldLabel->resize(secondKeyFieldLabel->sizeHint().width(),
                                secondKeyFieldLabel->height());
    // After its label, which is longer than the key field's, up to its own "选择…" under the
    // key field's.
    const int secondKeyLeft = std::max(87, secondKeyFieldLabel->geometry().right() + 4);
    secondKeyFieldEdit->setGeometry(secondKeyLeft, 52, chooseKeyButton->x() - 1 - secondKeyLeft,
                                    21);
    chooseSecondKeyButton = named(new QToolButton(commandArea), "chooseSecondKeyButton");
    chooseSecondKeyButton->setText(QStringLiteral("选择…"));
    chooseSecondKeyButton->setFocusPolicy(Qt::StrongFocus);
    chooseSecondKeyButton->setGeometry(chooseKeyButton->x(), 51, chooseKeyButton->width(), 23);
    chooseSecondKeyButton->setToolTip(QStringLiteral("按次序勾选表二中与关联字段对应的字段"));
    connect(chooseSecondKeyButton, &QToolButton::clicked, this,
            &MainWindow::onChooseSecondKeyClicked);
    secondKeyFieldEdit->setPlaceholderText(QStringLiteral("与表一相同"));
    secondKeyFieldEdit->setToolTip(QStringLiteral("表二中与关联字段对应的字段，空着表示与表一同名；"
                                                  "关联字段有几个时，按同样的次序用“ + ”隔开。"));

    const int chooserRight = chooseKeyButton->geometry().right() + 1;
    makeLine(commandArea, "keyToReviewLine", chooserRight, 171 + shift - chooserRight);
    makeLine(commandArea, "reviewToOpenLine", 277 + shift, 33);
    makeLine(commandArea, "openToComparisonLine", 398 + shift, 26);
    // The last line gives up some of its length, so that the chain keeps within the design's
    // width.
    const int lastLineCut = 12;
    makeLine(commandArea, "comparisonToMergedLine", 544 + shift, 33 - lastLineCut);

    auto button = [this](const char* name, const QString& caption, const QRect& geometry) {
        auto* b = named(new QPushButton(caption, commandArea), name);
        b->setGeometry(geometry);
        return b;
    };
    reviewHeadersButton = button("reviewHeadersButton", QStringLiteral("查看表头设置(&V)"),
                                 QRect(171 + shift, 23, 106, 25));
    openOutputButton =
        button("openOutputButton", QStringLiteral("打开Excel(&O)"), QRect(310 + shift, 24, 89, 25));
    generateComparisonButton =
        button("generateComparisonButton", QStringLiteral("生成并列对比表(&B)"),
               QRect(425 + shift, 23, 119, 25));
    generateMergedButton = button("generateMergedButton", QStringLiteral("生成合并表(&M)"),
                                  QRect(578 + shift - lastLineCut, 23, 85, 25));
    connect(reviewHeadersButton, &QPushButton::clicked, this, &MainWindow::onReviewHeadersClicked);
    connect(openOutputButton, &QPushButton::clicked, this, &MainWindow::onOpenOutputClicked);
    connect(generateComparisonButton, &QPushButton::clicked, this,
            &MainWindow::onGenerateComparisonClicked);
    connect(generateMergedButton, &QPushButton::clicked, this,
            &MainWindow::onGenerateMergedClicked);

    // Below the key field: how keys are compared, and the report of the last generation.
    const int down = SecondKeyRowHeight;
    matchModeLabel = makeLabel(commandArea, "matchModeLabel", QStringLiteral("匹配方式:"),
                               QRect(11, 57 + down, 70, 13));
    exactMatchBox =
        named(new QCheckBox(QStringLiteral("精确匹配(&E)"), commandArea), "exactMatchBox");
    // On by default: a clerk meets exact pairs and the hints about blanks, not silent pairs
    // by a key's beginning.
    exactMatchBox->setChecked(true);
    exactMatchBox->setToolTip(
        QStringLiteral("勾选后关联字段相等才算匹配；不勾选时，表一的值是表二某个值"
                       "的开头即算匹配。关联字段有几个时总是精确匹配。"));
    normalizeBox =
        named(new QCheckBox(QStringLiteral("忽略空格和全半角(&N)"), commandArea), "normalizeBox");
    normalizeBox->setToolTip(QStringLiteral("比较关联字段时去掉两端的空格（含全角空格），并把全角"
                                            "字母、数字和标点当作半角；写出的值不变。"));
    // On by default: seeing where two lists disagree is what the comparison is for.
    markDifferencesBox =
        named(new QCheckBox(QStringLiteral("标出差异(&D)"), commandArea), "markDifferencesBox");
    markDifferencesBox->setChecked(true);
    markDifferencesBox->setToolTip(
        QStringLiteral("并列对比表中，匹配行里两表同名字段的值不同时标成浅红色，"
                       "并在最后一列“差异”写出不同的字段数。"));
    // On by default: a column of numbers then adds up in the spreadsheet program; fields with
    // any text (an ID "007") stay text.
    numbersBox =
        named(new QCheckBox(QStringLiteral("数值列写成数字(&T)"), commandArea), "numbersBox");
    numbersBox->setChecked(true);
    numbersBox->setToolTip(QStringLiteral("勾选后数值字段的值写成数字（显示与原来的文字相同），"
                                          "可以用公式求和；不勾选时所有值都写成文字。"));
    exactMatchBox->move(87, 54 + down);
    normalizeBox->move(87 + exactMatchBox->sizeHint().width() + 16, 54 + down);
    markDifferencesBox->move(normalizeBox->x() + normalizeBox->sizeHint().width() + 16, 54 + down);
    numbersBox->move(markDifferencesBox->x() + markDifferencesBox->sizeHint().width() + 16,
                     54 + down);
    sideTitlesBox =
        named(new QCheckBox(QStringLiteral("写出两表名称(&I)"), commandArea), "sideTitlesBox");
    sideTitlesBox->setChecked(true);
    sideTitlesBox->setToolTip(
        QStringLiteral("并列对比表的表头上面加一行，写出表一、表二的工作表名，"
                       "各自跨其各列。"));
    // The options' row has no room left: it stands in the second key field's row, under the
    // button of the table it is for (in the narrow arrangement it flows after the options).
    sideTitlesBox->move(generateComparisonButton->x(), 54);
    for (QCheckBox* box :
         {exactMatchBox, normalizeBox, markDifferencesBox, numbersBox, sideTitlesBox}) {
        box->resize(box->sizeHint());
    }
    matchReportButton = button("matchReportButton", QStringLiteral("匹配报告(&R)"),
                               QRect(578 + shift - lastLineCut, 51 + down, 85, 25));
    matchReportButton->setToolTip(QStringLiteral("查看最近一次生成的匹配报告"));
    connect(matchReportButton, &QPushButton::clicked, this, &MainWindow::onMatchReportClicked);
    planCommandArea();

    // The grid with the name of the sheet it previews above it.
    auto* previewPane = named(new QWidget, "PreviewPane");
    auto* previewLayout = new QVBoxLayout(previewPane);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(0);
    previewCaption = named(new QLabel, "previewCaption");
    previewCaption->setContentsMargins(4, 1, 4, 1);
    previewCaption->setTextFormat(Qt::PlainText);
    previewLayout->addWidget(previewCaption);
    previewLayout->addWidget(previewGrid, 1);
    previewSplitter->addWidget(previewPane);
    previewSplitter->addWidget(commandArea);
    // The command area keeps its height; the grid takes up the change.
    previewSplitter->setStretchFactor(0, 1);
    previewSplitter->setStretchFactor(1, 0);
    previewSplitter->setSizes({489 + 54 - CommandAreaHeight, CommandAreaHeight});
}

void MainWindow::planCommandArea()
{
    // A button never narrower than its caption needs.
    for (QPushButton* button : commandArea->findChildren<QPushButton*>())
        button->resize(std::max(button->width(), button->sizeHint().width()),
                       std::max(button->height(), button->sizeHint().height()));
    // 打开Excel also reads 显示输出工作簿 (while an output window is open): it takes the room
    // of the line after it for the longer caption, the line keeping a short stub.
    {
        const QString caption = openOutputButton->text();
        openOutputButton->setText(QStringLiteral("显示输出工作簿(&O)"));
        const int wanted = openOutputButton->sizeHint().width();
        openOutputButton->setText(caption);
        QWidget* line = commandArea->findChild<QWidget*>(QStringLiteral("openToComparisonLine"));
        const int room = generateComparisonButton->x() - 6 - openOutputButton->x();
        const int width = std::clamp(wanted, openOutputButton->width(), room);
        openOutputButton->resize(width, openOutputButton->height());
        const int lineLeft = openOutputButton->geometry().right() + 1;
        line->setGeometry(lineLeft, line->y(), generateComparisonButton->x() - lineLeft,
                          line->height());
    }
    // In the design's rows the report button keeps clear of the options before it.
    matchReportButton->move(std::max(matchReportButton->x(), numbersBox->geometry().right() + 9),
                            matchReportButton->y());
    QWidget* shape3 = commandArea->findChild<QWidget*>(QStringLiteral("comparisonToMergedLine"));
    QWidget* shape4 = commandArea->findChild<QWidget*>(QStringLiteral("openToComparisonLine"));
    const QList<QWidget*> chainRow{
        keyFieldLabel,
        keyFieldEdit,
        chooseKeyButton,
        secondKeyFieldLabel,
        secondKeyFieldEdit,
        chooseSecondKeyButton,
        reviewHeadersButton,
        openOutputButton,
        commandArea->findChild<QWidget*>(QStringLiteral("keyToReviewLine")),
        commandArea->findChild<QWidget*>(QStringLiteral("reviewToOpenLine"))};
    // The matching and output options with the report button: they flow, in their order, into
    // as many rows as the chain's first row is wide. An option added to step ③ goes in here.
    const QList<QWidget*> options{exactMatchBox, normalizeBox,  markDifferencesBox,
                                  numbersBox,    sideTitlesBox, matchReportButton};
    m_commandPlaces.clear();
    int wideRight = 0, narrowRight = 0, narrowBottom = 0;
    auto place = [&](QWidget* widget, QPoint narrow) {
        m_commandPlaces.append({widget, widget->geometry(), QRect(narrow, widget->size())});
        wideRight = std::max(wideRight, widget->geometry().right());
        narrowRight = std::max(narrowRight, narrow.x() + widget->width() - 1);
        narrowBottom = std::max(narrowBottom, narrow.y() + widget->height() - 1);
    };
    for (QWidget* widget : chainRow)
        place(widget, widget->pos());
    // The second half of the chain goes under the first half's buttons, joined as before.
    const QPoint secondHalf(reviewHeadersButton->x(), reviewHeadersButton->y() + NarrowRowStep);
    place(generateComparisonButton, secondHalf);
    place(generateMergedButton, QPoint(openOutputButton->x(), secondHalf.y()));
    place(shape3,
          QPoint(secondHalf.x() + generateComparisonButton->width(), shape3->y() + NarrowRowStep));
    shape3->setProperty("narrowWidth", openOutputButton->x() -
                                           (secondHalf.x() + generateComparisonButton->width()));
    place(shape4, shape4->pos());
    place(matchModeLabel, matchModeLabel->pos() + QPoint(0, NarrowRowStep));
    const int flowLeft = exactMatchBox->x();
    const int flowRight = openOutputButton->geometry().right();
    QPoint next(flowLeft, matchReportButton->y() + NarrowRowStep);
    for (QWidget* widget : options) {
        if (next.x() > flowLeft && next.x() + widget->width() - 1 > flowRight)
            next = QPoint(flowLeft, next.y() + NarrowRowStep);
        // Check boxes sit a little lower in the row than buttons, as in the design.
        const int drop =
            qobject_cast<QPushButton*>(widget) ? 0 : exactMatchBox->y() - matchReportButton->y();
        place(widget, QPoint(next.x(), next.y() + drop));
        next.rx() += widget->width() + 16;
    }
    // The heading row: the merge set takes what "?" leaves of the width.
    wideRight = std::max(wideRight, aboutButton->geometry().right());
    m_commandWideWidth = wideRight + 1 + 8;
    m_commandNarrowWidth = narrowRight + 1 + 8;
    m_commandNarrowHeight = narrowBottom + 1 + 4;
    commandArea->setMinimumWidth(m_commandNarrowWidth);
    commandArea->installEventFilter(this);
    arrangeCommandArea();
}

void MainWindow::arrangeCommandArea()
{
    const int width = commandArea->width();
    const bool narrow = width < m_commandWideWidth;
    for (const CommandPlace& place : m_commandPlaces) {
        QRect geometry = narrow ? place.narrow : place.wide;
        if (narrow && place.widget->property("narrowWidth").isValid())
            geometry.setWidth(place.widget->property("narrowWidth").toInt());
        place.widget->setGeometry(geometry);
    }
    if (QWidget* shape4 = commandArea->findChild<QWidget*>(QStringLiteral("openToComparisonLine")))
        shape4->setVisible(!narrow);
    if (narrow) {
        aboutButton->move(width - 8 - aboutButton->width(), 7);
        mergeSetLabel->resize(aboutButton->x() - 8 - mergeSetLabel->x(), mergeSetLabel->height());
    } else {
        aboutButton->move(673, 2);
        mergeSetLabel->resize(596, mergeSetLabel->height());
    }
    const int height = narrow ? m_commandNarrowHeight : CommandAreaHeight;
    if (commandArea->minimumHeight() != height)
        commandArea->setFixedHeight(height);
}

void MainWindow::buildStatusBar()
{
    statusBar = named(new QStatusBar(this), "statusBar");
    statusBar->setFixedHeight(19);
    statusBar->setSizeGripEnabled(true);
    statusSummaryPanel = named<QLabel>(new StatusPanel, "statusSummaryPanel");
    statusSummaryPanel->setFixedWidth(540);
    statusMakerPanel =
        named<QLabel>(new StatusPanel(QStringLiteral("青禾软件工作室  https://qinghe.example.org")),
                      "statusMakerPanel");
    statusBar->addWidget(statusSummaryPanel);
    statusBar->addWidget(statusMakerPanel, 1);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == commandArea && event->type() == QEvent::Resize)
        arrangeCommandArea();
    if (watched == logoPicture && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        logoPicture->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        onLogoClicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::showAboutBox()
{
    AboutDialog aboutBox(this);
    UiSeams::execOver(aboutBox);
}

void MainWindow::onLogoClicked()
{
    showAboutBox();
}

void MainWindow::onAboutButtonClicked()
{
    showAboutBox();
}

MatchOptions MainWindow::matchOptions() const
{
    return {exactMatchBox->isChecked(), normalizeBox->isChecked()};
}

void MainWindow::ShowMatchReport(const MatchReport& report)
{
    m_matchReport = report;
    m_matchReportInputs = m_runTarget.inputs;
    setStatusText(0, MatchReportSummary(report));
    applyState();
}

void MainWindow::onMatchReportClicked()
{
    if (!m_matchReport)
        return;
    // The report names sheets; which files they came from is said first.
    QStringList files;
    for (const QString& input : m_matchReportInputs)
        files << QDir::toNativeSeparators(input);
    const QString named =
        files.isEmpty() ? QString()
                        : QStringLiteral("输入工作簿：%1\n").arg(files.join(QStringLiteral("、")));
    MatchReportDialog dialog(MatchReportVerdict(*m_matchReport),
                             named + MatchReportText(*m_matchReport), this);
    UiSeams::execOver(dialog);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // While a generation reads the workbook, another one must not replace it.
    if (!m_generating && !droppedWorkbook(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QString path = droppedWorkbook(event->mimeData());
    if (m_generating || path.isEmpty())
        return;
    event->acceptProposedAction();
    // After the drop has finished: the file manager is not kept waiting by an error box.
    QMetaObject::invokeMethod(
        this,
        [this, path] {
            if (!m_generating)
                OpenWorkbook(path);
        },
        Qt::QueuedConnection);
}

void OpenStartWorkbook(MainWindow& form, const QStringList& arguments)
{
    // The first argument after the program; Qt has taken its own options out already. A file
    // manager may hand over a file:// address instead of a path.
    QStringList rest = arguments.mid(1);
    rest.removeOne(QStringLiteral("--"));
    if (rest.isEmpty() || rest[0].isEmpty())
        return;
    const QUrl url(rest[0]);
    form.OpenWorkbook(url.isLocalFile() ? url.toLocalFile() : rest[0]);
}
