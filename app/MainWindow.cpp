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
#include <QGridLayout>
#include <QHBoxLayout>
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
// The heading with the merge set, then three rows: the chain of step ③, 表二's key field, and
// the matching options with the report. Narrower than these rows need, the chain breaks after
// "打开Excel" and the area grows by a row.
const int CommandAreaHeight = 108;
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

// A 1-pixel black line of the chain of step ③: as long as the design has it where there is
// room, shorter where there is not.
class ChainLine : public QWidget
{
public:
    ChainLine(QWidget* parent, int length) : QWidget(parent), m_length(length)
    {
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Qt::black);
        setPalette(palette);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {m_length, 1}; }
    QSize minimumSizeHint() const override { return {6, 1}; }

private:
    int m_length;
};

QWidget* makeLine(QWidget* parent, const char* name, int length)
{
    return named<QWidget>(new ChainLine(parent, length), name);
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
    // One line high: a merge set too long for it shows its first line only, and a long one
    // does not widen the window.
    mergeSetLabel->setFixedHeight(mergeSetLabel->fontMetrics().lineSpacing());
    mergeSetLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    mergeSetLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mergeSetLabel->setStyleSheet(QStringLiteral("color: red;"));

    aboutButton = named(new PictureButton(commandArea), "aboutButton");
    aboutButton->setAutoSize(true);
    aboutButton->setPicture(QPixmap(QStringLiteral(":/images/about.jpg")));
    connect(aboutButton, &PictureButton::clicked, this, &MainWindow::onAboutButtonClicked);

    keyFieldLabel = makeLabel(commandArea, "keyFieldLabel", QStringLiteral("关联字段名(&K):"),
                              QRect(11, 27, 78, 13));
    keyFieldEdit = named(new QLineEdit(QStringLiteral("姓名"), commandArea), "keyFieldEdit");
    keyFieldEdit->setFixedSize(65, 21);
    keyFieldLabel->setBuddy(keyFieldEdit);
    keyFieldEdit->setToolTip(QStringLiteral("指合并的多个表用哪一项数据进行对比关联!"));
    // A tool button: as narrow as its caption, where a push button would take 80 pixels.
    chooseKeyButton = named(new QToolButton(commandArea), "chooseKeyButton");
    chooseKeyButton->setText(QStringLiteral("选择…"));
    chooseKeyButton->setFocusPolicy(Qt::StrongFocus);
    chooseKeyButton->setFixedHeight(23);
    chooseKeyButton->setToolTip(QStringLiteral("按次序勾选表一中的几个字段作关联字段"));
    connect(chooseKeyButton, &QToolButton::clicked, this, &MainWindow::onChooseKeyClicked);
    secondKeyFieldLabel = makeLabel(commandArea, "secondKeyFieldLabel",
                                    QStringLiteral("表二关联字段(&L):"), QRect(11, 55, 76, 13));
    secondKeyFieldEdit = named(new QLineEdit(commandArea), "secondKeyFieldEdit");
    secondKeyFieldLabel->setBuddy(secondKeyFieldEdit);
    chooseSecondKeyButton = named(new QToolButton(commandArea), "chooseSecondKeyButton");
    chooseSecondKeyButton->setText(QStringLiteral("选择…"));
    chooseSecondKeyButton->setFocusPolicy(Qt::StrongFocus);
    chooseSecondKeyButton->setFixedHeight(23);
    chooseSecondKeyButton->setToolTip(QStringLiteral("按次序勾选表二中与关联字段对应的字段"));
    connect(chooseSecondKeyButton, &QToolButton::clicked, this,
            &MainWindow::onChooseSecondKeyClicked);
    secondKeyFieldEdit->setPlaceholderText(QStringLiteral("与表一相同"));
    secondKeyFieldEdit->setToolTip(QStringLiteral("表二中与关联字段对应的字段，空着表示与表一同名；"
                                                  "关联字段有几个时，按同样的次序用“ + ”隔开。"));
    // A label keeps a few pixels between its text and the box it names.
    for (QLabel* label : {keyFieldLabel, secondKeyFieldLabel})
        label->setContentsMargins(0, 0, 4, 0);
    // After its label, which is longer than the key field's, up to its own "选择…" under the
    // key field's.
    secondKeyFieldEdit->setFixedSize(std::max(40, keyFieldLabel->sizeHint().width() + 65 -
                                                      secondKeyFieldLabel->sizeHint().width()),
                                     21);

    // The design's lengths where there is room; the first starts after "选择…", and the last
    // gives up some of its length, so that the chain keeps within the design's width.
    makeLine(commandArea, "keyToReviewLine", 19);
    makeLine(commandArea, "reviewToOpenLine", 33);
    makeLine(commandArea, "openToComparisonLine", 26);
    makeLine(commandArea, "comparisonToMergedLine", 21);

    auto button = [this](const char* name, const QString& caption, const QSize& design) {
        auto* b = named(new QPushButton(caption, commandArea), name);
        // Never smaller than the design, nor than its caption needs.
        b->setMinimumSize(design.expandedTo(b->sizeHint()));
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        return b;
    };
    reviewHeadersButton =
        button("reviewHeadersButton", QStringLiteral("查看表头设置(&V)"), QSize(106, 25));
    openOutputButton = button("openOutputButton", QStringLiteral("打开Excel(&O)"), QSize(89, 25));
    // 打开Excel also reads 显示输出工作簿 (while an output window is open): as wide as the longer
    // caption, so that the chain does not move when it changes.
    {
        const QString caption = openOutputButton->text();
        openOutputButton->setText(QStringLiteral("显示输出工作簿(&O)"));
        openOutputButton->setMinimumWidth(
            std::max(openOutputButton->minimumWidth(), openOutputButton->sizeHint().width()));
        openOutputButton->setText(caption);
    }
    generateComparisonButton =
        button("generateComparisonButton", QStringLiteral("生成并列对比表(&B)"), QSize(119, 25));
    generateMergedButton =
        button("generateMergedButton", QStringLiteral("生成合并表(&M)"), QSize(85, 25));
    // Under it, in the narrow arrangement, stands the wider "生成并列对比表": it takes the
    // column's width, so that the line after it still joins it.
    reviewHeadersButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(reviewHeadersButton, &QPushButton::clicked, this, &MainWindow::onReviewHeadersClicked);
    connect(openOutputButton, &QPushButton::clicked, this, &MainWindow::onOpenOutputClicked);
    connect(generateComparisonButton, &QPushButton::clicked, this,
            &MainWindow::onGenerateComparisonClicked);
    connect(generateMergedButton, &QPushButton::clicked, this,
            &MainWindow::onGenerateMergedClicked);

    // Below the key field: how keys are compared, and the report of the last generation.
    matchModeLabel = makeLabel(commandArea, "matchModeLabel", QStringLiteral("匹配方式:"),
                               QRect(11, 85, 70, 13));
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
    sideTitlesBox =
        named(new QCheckBox(QStringLiteral("写出两表名称(&I)"), commandArea), "sideTitlesBox");
    sideTitlesBox->setChecked(true);
    sideTitlesBox->setToolTip(
        QStringLiteral("并列对比表的表头上面加一行，写出表一、表二的工作表名，"
                       "各自跨其各列。"));
    for (QCheckBox* box :
         {exactMatchBox, normalizeBox, markDifferencesBox, numbersBox, sideTitlesBox})
        box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    matchReportButton = button("matchReportButton", QStringLiteral("匹配报告(&R)"), QSize(85, 25));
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
    auto* area = new QVBoxLayout(commandArea);
    // The area's size is set here, by its arrangement, not by the layout's own minimum.
    area->setSizeConstraint(QLayout::SetNoConstraint);
    area->setContentsMargins(11, 2, 8, 4);
    area->setSpacing(1);
    // The heading row: "③", the merge set taking what "?" leaves of the width.
    auto* heading = new QHBoxLayout;
    heading->setSpacing(0);
    heading->addSpacing(2);
    stepThreeLabel->setFixedWidth(23);
    heading->addWidget(stepThreeLabel, 0, Qt::AlignVCenter);
    heading->addWidget(mergeSetLabel, 1, Qt::AlignVCenter);
    heading->addSpacing(8);
    heading->addWidget(aboutButton, 0, Qt::AlignVCenter);
    area->addLayout(heading);
    m_commandGrid = new QGridLayout;
    m_commandGrid->setHorizontalSpacing(0);
    m_commandGrid->setVerticalSpacing(3);
    area->addLayout(m_commandGrid);
    area->addStretch(1);

    arrangeCommandArea(false);
    m_commandWideWidth = area->totalMinimumSize().width();
    m_commandWideHeight = std::max(CommandAreaHeight, area->totalMinimumSize().height());
    arrangeCommandArea(true);
    m_commandNarrowWidth = area->totalMinimumSize().width();
    m_commandNarrowHeight = area->totalMinimumSize().height();
    commandArea->setMinimumWidth(m_commandNarrowWidth);
    arrangeCommandArea(false);
    commandArea->installEventFilter(this);
}

void MainWindow::arrangeCommandArea(bool narrow)
{
    if (m_commandGrid->count() > 0 && narrow == m_commandNarrow)
        return;
    m_commandNarrow = narrow;
    while (QLayoutItem* item = m_commandGrid->takeAt(0))
        delete item; // a row's own layout goes with it; the widgets stay
    auto* openToComparison =
        commandArea->findChild<QWidget*>(QStringLiteral("openToComparisonLine"));
    auto* comparisonToMerged =
        commandArea->findChild<QWidget*>(QStringLiteral("comparisonToMergedLine"));
    const Qt::Alignment middle = Qt::AlignVCenter;
    auto row = [](const QList<QWidget*>& widgets, int spacing) {
        auto* rowLayout = new QHBoxLayout;
        rowLayout->setSpacing(spacing);
        for (QWidget* widget : widgets)
            rowLayout->addWidget(widget, 0, Qt::AlignVCenter);
        return rowLayout;
    };

    // Columns: the labels, the key fields, their "选择…", then the chain of step ③ from
    // "查看表头设置" on, joined by its lines; what is left of the width stays empty at the end.
    const QList<QWidget*> chain{
        commandArea->findChild<QWidget*>(QStringLiteral("keyToReviewLine")),
        reviewHeadersButton,
        commandArea->findChild<QWidget*>(QStringLiteral("reviewToOpenLine")),
        openOutputButton,
        openToComparison,
        generateComparisonButton,
        comparisonToMerged,
        generateMergedButton};
    m_commandGrid->addWidget(keyFieldLabel, 0, 0, middle);
    m_commandGrid->addWidget(keyFieldEdit, 0, 1, middle);
    m_commandGrid->addWidget(chooseKeyButton, 0, 2, middle);
    const int chainLength = narrow ? 4 : chain.size();
    for (int i = 0; i < chainLength; ++i)
        m_commandGrid->addWidget(chain[i], 0, 3 + i, middle);
    // Rows of their own stand at the left of their columns: the room left over goes to the
    // end of the area, not between the controls.
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    m_commandGrid->addLayout(row({secondKeyFieldLabel, secondKeyFieldEdit}, 0), 1, 0, 1, 2, left);
    m_commandGrid->addWidget(chooseSecondKeyButton, 1, 2, middle);
    m_commandGrid->addWidget(matchModeLabel, 2, 0, middle);
    openToComparison->setVisible(!narrow);
    const QList<QWidget*> options{exactMatchBox, normalizeBox,  markDifferencesBox,
                                  numbersBox,    sideTitlesBox, matchReportButton};
    int rows = 3;
    if (!narrow) {
        // The option for the comparison stands under its button, the report under the last
        // button of the chain.
        m_commandGrid->addWidget(sideTitlesBox, 1, 8, 1, 3, left);
        m_commandGrid->addLayout(
            row({exactMatchBox, normalizeBox, markDifferencesBox, numbersBox}, 16), 2, 1, 1, 9,
            left);
        m_commandGrid->addWidget(matchReportButton, 2, 10, left);
    } else {
        // The second half of the chain goes under the first half's buttons, joined as before,
        // and the options with the report flow, in their order, into rows as wide as the
        // chain's first row. An option added to step ③ goes in the list above.
        m_commandGrid->addWidget(generateComparisonButton, 1, 4, middle);
        m_commandGrid->addWidget(comparisonToMerged, 1, 5, middle);
        m_commandGrid->addWidget(generateMergedButton, 1, 6, middle);
        int flowWidth = 0;
        for (QWidget* widget :
             {static_cast<QWidget*>(keyFieldEdit), static_cast<QWidget*>(chooseKeyButton), chain[0],
              chain[1], chain[2], chain[3]})
            flowWidth += widget->sizeHint().expandedTo(widget->minimumSize()).width();
        QList<QWidget*> flowRow;
        int used = 0;
        rows = 2;
        for (QWidget* widget : options) {
            const int width = widget->sizeHint().expandedTo(widget->minimumSize()).width();
            if (!flowRow.isEmpty() && used + 16 + width > flowWidth) {
                m_commandGrid->addLayout(row(flowRow, 16), rows++, 1, 1, 6, left);
                flowRow.clear();
                used = 0;
            }
            used += (flowRow.isEmpty() ? 0 : 16) + width;
            flowRow << widget;
        }
        m_commandGrid->addLayout(row(flowRow, 16), rows++, 1, 1, 6, left);
    }
    for (int r = 0; r < m_commandGrid->rowCount(); ++r)
        m_commandGrid->setRowMinimumHeight(r, r < rows ? 25 : 0);
    m_commandGrid->setColumnStretch(11, 1);
    m_commandGrid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding), 0, 11);
}

void MainWindow::fitCommandArea()
{
    const bool narrow = commandArea->width() < m_commandWideWidth;
    arrangeCommandArea(narrow);
    const int height = narrow ? m_commandNarrowHeight : m_commandWideHeight;
    if (commandArea->minimumHeight() != height || commandArea->maximumHeight() != height)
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
        fitCommandArea();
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
