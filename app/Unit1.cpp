#include "app/Unit1.h"

#include "app/FormLabel.h"

#include "app/GradientPanel.h"
#include "app/PreviewDelegate.h"
#include "app/SheetTableModel.h"
#include "app/UiSeams.h"
#include "app/uAbout.h"
#include "app/uMatchReport.h"
#include "controls/UnitASButtons.h"

#include <QApplication>
#include <QCheckBox>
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

TMainForm* MainForm = nullptr;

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
const QString UiFontFamily = QStringLiteral("WenQuanYi Micro Hei");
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
    QFont font(UiFontFamily);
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

TMainForm::TMainForm(QWidget* parent) : QWidget(parent)
{
    registerPictures();
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("青禾通用电子表格合并工具软件 V3.0 "));
    setFont(uiFont(11));
    if (!MainForm)
        MainForm = this;
    setAcceptDrops(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeaderBand();
    layout->addWidget(RzPanel1);
    layout->addWidget(RzPanel2);

    RzSplitter1 = named(new QSplitter(Qt::Horizontal, this), "RzSplitter1");
    RzSplitter1->setHandleWidth(3);
    RzSplitter1->setChildrenCollapsible(false);
    buildLeftColumn();
    buildRightArea();
    RzSplitter1->addWidget(Splitter1);
    RzSplitter1->addWidget(RzSplitter2);
    // The left column keeps its width; the grid takes up every change of the window's size.
    RzSplitter1->setStretchFactor(0, 0);
    RzSplitter1->setStretchFactor(1, 1);
    RzSplitter1->setSizes({LeftColumnWidth, 910 - LeftColumnWidth - 3});
    layout->addWidget(RzSplitter1, 1);

    buildStatusBar();
    layout->addWidget(StatusBar1);

    const QString handleStyle =
        QStringLiteral("QSplitter::handle { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                       "stop:0 rgb(252,246,222), stop:1 rgb(224,200,150)); }");
    RzSplitter1->setStyleSheet(handleStyle);

    // The picture button takes no focus: the about box also opens with F1.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, &TMainForm::showAboutBox);
    ASActiveButton1->setToolTip(QStringLiteral("关于我们 (F1)"));
    applyTabChain();
    placeOnScreen();
}

void TMainForm::placeOnScreen()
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

QList<QWidget*> TMainForm::tabChain() const
{
    // The order of the steps: ① the workbook, ② the sheets and their fields, ③ from the key
    // field to the report. The preview grid keeps Tab for moving between its cells, so it is
    // left out: a click gives it the focus. A control added to a step goes in here.
    QList<QWidget*> chain{SpeedButton1, btnAddWorkbook, btnRemoveWorkbook, RzListBox1,
                          SpeedButton2, SpeedButton3,   seHeaderRow,       PageControl1};
    for (QListWidget* checkList : m_fieldCheckLists)
        chain << checkList; // only the one on the page shown is visible, so only it is a stop
    chain << edGL << btnChooseKey << edGL2 << SpeedButton4 << Button1 << SpeedButton5
          << SpeedButton7 << cbExact << cbNormalize << cbMarkDifferences << cbNumbers
          << btnMatchReport;
    return chain;
}

void TMainForm::applyTabChain()
{
    const QList<QWidget*> chain = tabChain();
    for (int i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

TMainForm::~TMainForm()
{
    // The children go first: the grid and its model read the preview table, a member that
    // would be gone by the time the base class deleted them.
    qDeleteAll(findChildren<QObject*>(Qt::FindDirectChildrenOnly));
    if (MainForm == this)
        MainForm = nullptr;
}

QString TMainForm::workbookFilter()
{
    // .xlsx and .xlsm open too: the reader goes by the file's content, not its name.
    return QStringLiteral("所有电子表格文件(*.XLS *.XLSX) (*.xls *.xlsx *.xlsm)");
}

QString TMainForm::workbookDialogTitle()
{
    return QStringLiteral("请选择电子表格文件-【临溪青禾软件】");
}

QString TMainForm::KeyField() const
{
    return edGL->text();
}

QString TMainForm::SecondKeyField() const
{
    return edGL2->text();
}

QString TMainForm::statusText(int panel) const
{
    return static_cast<const StatusPanel*>(panel == 0 ? StatusPanel0 : StatusPanel1)->fullText();
}

void TMainForm::setStatusText(int panel, const QString& text)
{
    static_cast<StatusPanel*>(panel == 0 ? StatusPanel0 : StatusPanel1)->setFullText(text);
}

void TMainForm::buildHeaderBand()
{
    RzPanel1 = named(new GradientPanel(BandStart, BandEnd, Qt::Vertical, this), "RzPanel1");
    RzPanel1->setFixedHeight(75);
    RzPanel1->setDesignSize({910, 75});

    Image2 = makeLabel(RzPanel1, "Image2", QString(), QRect(0, 0, 78, 75));
    Image2->setPixmap(QPixmap(QStringLiteral(":/images/logo.jpg")));
    Image2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image2->setCursor(Qt::PointingHandCursor);
    Image2->installEventFilter(this);

    Label1 =
        makeLabel(RzPanel1, "Label1", QStringLiteral(" 通用电子表格数据合并工具v2.0--青禾软件  "),
                  QRect(92, 20, 601, 16));
    Label1->setFont(uiFont(15, true));
    Label1->setStyleSheet(QStringLiteral("color: rgb(191,63,0);"));

    Label2 =
        makeLabel(RzPanel1, "Label2",
                  QStringLiteral("维护：青禾软件工作室    电子邮件：support@qinghe.example.org"),
                  QRect(95, 43, 386, 13));
    Label2->setFont(uiFont(12));
    Label2->setStyleSheet(QStringLiteral("color: rgb(255,89,0);"));

    ProgressBar1 = named(new QProgressBar(RzPanel1), "ProgressBar1");
    ProgressBar1->setGeometry(0, 75 - 14, 910, 14);
    // The rows written so far, as text on the bar ("已写 12,000 / 60,000 行").
    ProgressBar1->setTextVisible(true);
    ProgressBar1->setAlignment(Qt::AlignCenter);
    ProgressBar1->setFont(uiFont(11));
    ProgressBar1->hide();
    RzPanel1->anchor(ProgressBar1, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    btnCancelGeneration =
        named(new QPushButton(QStringLiteral("取消"), RzPanel1), "btnCancelGeneration");
    btnCancelGeneration->setGeometry(910 - 72, 75 - 14 - 24, 66, 22);
    btnCancelGeneration->setToolTip(QStringLiteral("停止生成，删除这次已写的行 (Esc)"));
    btnCancelGeneration->setFocusPolicy(Qt::NoFocus);
    btnCancelGeneration->hide();
    RzPanel1->anchor(btnCancelGeneration, Qt::RightEdge | Qt::BottomEdge);
    connect(btnCancelGeneration, &QPushButton::clicked, this, &TMainForm::CancelGeneration);
    // Esc stops a generation from the main window and from the output window the user is
    // watching; it is live only while a generation runs.
    m_cancelShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_cancelShortcut->setContext(Qt::ApplicationShortcut);
    m_cancelShortcut->setEnabled(false);
    connect(m_cancelShortcut, &QShortcut::activated, this, &TMainForm::CancelGeneration);

    RzPanel2 =
        named(new GradientPanel(BandEnd, QColor(226, 176, 110), Qt::Vertical, this), "RzPanel2");
    RzPanel2->setFixedHeight(4);
}

void TMainForm::buildLeftColumn()
{
    Splitter1 = named(new QSplitter(Qt::Vertical), "Splitter1");
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);

    Panel1 = named(new QWidget, "Panel1");
    Panel1->setAutoFillBackground(true);
    QPalette panelPalette = Panel1->palette();
    panelPalette.setColor(QPalette::Window, BandStart);
    Panel1->setPalette(panelPalette);
    SpeedButton1 = named(new QToolButton(Panel1), "SpeedButton1");
    SpeedButton1->setText(QStringLiteral("①选择EXCEL [&S]"));
    SpeedButton1->setIcon(QIcon(QStringLiteral(":/images/workbook.png")));
    SpeedButton1->setIconSize({20, 21});
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setGeometry(2, 0, 143, 28);
    connect(SpeedButton1, &QToolButton::clicked, this, &TMainForm::SpeedButton1Click);
    // A second workbook's sheets join the list, beside the first one's.
    btnAddWorkbook = named(new QToolButton(Panel1), "btnAddWorkbook");
    btnAddWorkbook->setText(QStringLiteral("添加工作簿(&W)…"));
    btnAddWorkbook->setGeometry(6, 28, std::max(96, btnAddWorkbook->sizeHint().width()), 22);
    btnRemoveWorkbook = named(new QToolButton(Panel1), "btnRemoveWorkbook");
    btnRemoveWorkbook->setText(QStringLiteral("移除(&X)"));
    btnRemoveWorkbook->setToolTip(QStringLiteral("移除添加的工作簿，工作表列表恢复原样"));
    btnRemoveWorkbook->setGeometry(btnAddWorkbook->geometry().right() + 3, 28,
                                   std::max(40, btnRemoveWorkbook->sizeHint().width()), 22);
    btnRemoveWorkbook->setEnabled(false);
    for (QToolButton* button : {btnAddWorkbook, btnRemoveWorkbook})
        button->setAutoRaise(true);
    connect(btnAddWorkbook, &QToolButton::clicked, this, &TMainForm::btnAddWorkbookClick);
    connect(btnRemoveWorkbook, &QToolButton::clicked, this, &TMainForm::btnRemoveWorkbookClick);

    RzPanel3 = named(new GradientPanel(QColor(252, 246, 222), QColor(244, 230, 196), Qt::Vertical),
                     "RzPanel3");
    RzPanel3->setDesignSize({196, 513});

    auto* sheetList = new SheetListBox(RzPanel3);
    RzListBox1 = named<QListWidget>(sheetList, "RzListBox1");
    RzListBox1->setGeometry(3, 5, 187, 107);
    RzListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    RzListBox1->setUniformItemSizes(true);
    RzListBox1->setStyleSheet(QStringLiteral(
        "QListWidget#RzListBox1 { border: 2px groove rgb(77,165,230); background: white; }"));
    RzPanel3->anchor(RzListBox1, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    connect(RzListBox1, &QListWidget::itemClicked, this, &TMainForm::RzListBox1Click);
    sheetList->onKeyboardPick = [this] { RzListBox1Click(); };

    Label3 =
        makeLabel(RzPanel3, "Label3", QStringLiteral("②指定表头") + QString(14, QLatin1Char(' ')),
                  QRect(4, 120, 84, 13));

    const QString maroonFlat =
        QStringLiteral("QToolButton { color: rgb(128,0,0); padding: 0px; margin: 0px; }");
    SpeedButton2 = named(new QToolButton(RzPanel3), "SpeedButton2");
    SpeedButton2->setText(QStringLiteral("全选(&A)"));
    SpeedButton3 = named(new QToolButton(RzPanel3), "SpeedButton3");
    SpeedButton3->setText(QStringLiteral("全清(&C)"));
    // As wide as their captions with the mnemonics need, side by side right after the
    // heading's text, the header row's box after them.
    int left =
        Label3->x() + Label3->fontMetrics().horizontalAdvance(QStringLiteral("②指定表头")) + 4;
    for (QToolButton* button : {SpeedButton2, SpeedButton3}) {
        button->setAutoRaise(true);
        button->setStyleSheet(maroonFlat);
        button->setGeometry(left, 116, std::max(32, button->sizeHint().width()), 19);
        left = button->geometry().right() + 2;
    }
    connect(SpeedButton2, &QToolButton::clicked, this, &TMainForm::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TMainForm::SpeedButton3Click);
    seHeaderRow = named(new QSpinBox(RzPanel3), "seHeaderRow");
    seHeaderRow->setGeometry(left, 116, std::min(34, LeftColumnWidth - 1 - left), 19);
    seHeaderRow->setToolTip(QStringLiteral("表头所在的行：上面的行不属于表格"));
    seHeaderRow->setButtonSymbols(QAbstractSpinBox::NoButtons);
    seHeaderRow->setRange(1, 1);
    seHeaderRow->setEnabled(false);
    // Only a finished entry (Enter, focus leaving, arrow keys, the wheel) re-reads the sheet.
    seHeaderRow->setKeyboardTracking(false);
    connect(seHeaderRow, &QSpinBox::valueChanged, this, &TMainForm::seHeaderRowChange);

    PageControl1 = named(new QTabWidget(RzPanel3), "PageControl1");
    PageControl1->setGeometry(5, 136, 187, 377);
    PageControl1->setUsesScrollButtons(true);
    PageControl1->setElideMode(Qt::ElideNone);
    PageControl1->tabBar()->setAttribute(Qt::WA_Hover);
    RzPanel3->anchor(PageControl1, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TMainForm::PageControl1Change);

    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(RzPanel3);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({52, 491});
    Splitter1->setMinimumWidth(LeftColumnWidth);
    Panel1->setMinimumHeight(Panel1->childrenRect().bottom() + 1);
    // The list, the heading with its buttons, and a few lines of the pages.
    RzPanel3->setMinimumHeight(PageControl1->y() + 100);
}

void TMainForm::buildRightArea()
{
    RzSplitter2 = named(new QSplitter(Qt::Vertical), "RzSplitter2");
    RzSplitter2->setHandleWidth(3);
    RzSplitter2->setChildrenCollapsible(false);

    DBGridEh1 = named(new QTableView, "DBGridEh1");
    m_previewModel = new SheetTableModel(&ADOTableExcel, this);
    m_previewDelegate = new PreviewDelegate(this);
    DBGridEh1->setModel(m_previewModel);
    DBGridEh1->setItemDelegate(m_previewDelegate);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setTabKeyNavigation(true);
    DBGridEh1->setFocusPolicy(Qt::ClickFocus);
    DBGridEh1->setShowGrid(true);
    DBGridEh1->setFrameShape(QFrame::NoFrame);
    DBGridEh1->setWordWrap(false);
    DBGridEh1->verticalHeader()->hide();
    DBGridEh1->verticalHeader()->setMinimumSectionSize(17);
    DBGridEh1->verticalHeader()->setDefaultSectionSize(17);
    DBGridEh1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGridEh1->horizontalHeader()->setFixedHeight(18);
    DBGridEh1->horizontalHeader()->setDefaultSectionSize(100);
    DBGridEh1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGridEh1->horizontalHeader()->setHighlightSections(false);
    DBGridEh1->setStyleSheet(QStringLiteral("QTableView { gridline-color: rgb(227,227,208); }"));

    CommandArea = named(new QWidget, "CommandArea");
    CommandArea->setFixedHeight(CommandAreaHeight);
    Label5 = makeLabel(CommandArea, "Label5", QStringLiteral("③"), QRect(13, 7, 20, 14));
    Label6 = makeLabel(CommandArea, "Label6", QString(), QRect(36, 5, 596, 13), true);
    // One line high: a merge set too long for it shows its first line only.
    Label6->resize(596, Label6->fontMetrics().lineSpacing());
    Label6->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label6->setStyleSheet(QStringLiteral("color: red;"));

    ASActiveButton1 = named(new TASActiveButton(CommandArea), "ASActiveButton1");
    // Raised a little: "生成合并表", moved right by "选择…", reaches below it.
    ASActiveButton1->move(673, 2);
    ASActiveButton1->setAutoSize(true);
    ASActiveButton1->setPicture(QPixmap(QStringLiteral(":/images/about.jpg")));
    connect(ASActiveButton1, &TASActiveButton::clicked, this, &TMainForm::ASActiveButton1Click);

    Label4 =
        makeLabel(CommandArea, "Label4", QStringLiteral("关联字段名(&K):"), QRect(11, 27, 78, 13));
    edGL = named(new QLineEdit(QStringLiteral("姓名"), CommandArea), "edGL");
    edGL->setGeometry(87, 25, 65, 21);
    Label4->setBuddy(edGL);
    // With its buddy the label shows the mnemonic underlined, no longer the "&".
    Label4->resize(Label4->sizeHint().width(), Label4->height());
    edGL->setToolTip(QStringLiteral("指合并的多个表用哪一项数据进行对比关联!"));
    // A tool button: as narrow as its caption, where a push button would take 80 pixels.
    btnChooseKey = named(new QToolButton(CommandArea), "btnChooseKey");
    btnChooseKey->setText(QStringLiteral("选择…"));
    btnChooseKey->setFocusPolicy(Qt::StrongFocus);
    btnChooseKey->setGeometry(153, 24, btnChooseKey->sizeHint().width(), 23);
    // The chain of buttons moves right by what "选择…" takes beyond the design's gap, keeping
    // a short line between it and "查看表头设置".
    const int shift = std::max(KeyChooserWidth, btnChooseKey->geometry().right() + 5 - 171);
    btnChooseKey->setToolTip(QStringLiteral("按次序勾选表一中的几个字段作关联字段"));
    connect(btnChooseKey, &QToolButton::clicked, this, &TMainForm::btnChooseKeyClick);
    Label8 = makeLabel(CommandArea, "Label8", QStringLiteral("表二关联字段(&L):"),
                       QRect(11, 55, 76, 13));
    edGL2 = named(new QLineEdit(CommandArea), "edGL2");
    Label8->setBuddy(edGL2);
    Label8->resize(Label8->sizeHint().width(), Label8->height());
    // After its label, which is longer than the key field's, and as far as "选择…" reaches.
    const int secondKeyLeft = std::max(87, Label8->geometry().right() + 4);
    edGL2->setGeometry(secondKeyLeft, 52, btnChooseKey->geometry().right() + 1 - secondKeyLeft, 21);
    edGL2->setPlaceholderText(QStringLiteral("与表一相同"));
    edGL2->setToolTip(QStringLiteral("表二中与关联字段对应的字段，空着表示与表一同名；"
                                     "关联字段有几个时，按同样的次序用“ + ”隔开。"));

    const int chooserRight = btnChooseKey->geometry().right() + 1;
    makeLine(CommandArea, "Shape1", chooserRight, 171 + shift - chooserRight);
    makeLine(CommandArea, "Shape2", 277 + shift, 33);
    makeLine(CommandArea, "Shape4", 398 + shift, 26);
    // The last line gives up some of its length, so that the chain keeps within the design's
    // width.
    const int lastLineCut = 12;
    makeLine(CommandArea, "Shape3", 544 + shift, 33 - lastLineCut);

    auto button = [this](const char* name, const QString& caption, const QRect& geometry) {
        auto* b = named(new QPushButton(caption, CommandArea), name);
        b->setGeometry(geometry);
        return b;
    };
    SpeedButton4 =
        button("SpeedButton4", QStringLiteral("查看表头设置(&V)"), QRect(171 + shift, 23, 106, 25));
    Button1 = button("Button1", QStringLiteral("打开Excel(&O)"), QRect(310 + shift, 24, 89, 25));
    Button1->setEnabled(false);
    SpeedButton5 = button("SpeedButton5", QStringLiteral("生成并列对比表(&B)"),
                          QRect(425 + shift, 23, 119, 25));
    SpeedButton5->setEnabled(false);
    SpeedButton7 = button("SpeedButton7", QStringLiteral("生成合并表(&M)"),
                          QRect(578 + shift - lastLineCut, 23, 85, 25));
    SpeedButton7->setEnabled(false);
    connect(SpeedButton4, &QPushButton::clicked, this, &TMainForm::SpeedButton4Click);
    connect(Button1, &QPushButton::clicked, this, &TMainForm::Button1Click);
    connect(SpeedButton5, &QPushButton::clicked, this, &TMainForm::SpeedButton5Click);
    connect(SpeedButton7, &QPushButton::clicked, this, &TMainForm::SpeedButton7Click);

    // Below the key field: how keys are compared, and the report of the last generation.
    const int down = SecondKeyRowHeight;
    Label7 =
        makeLabel(CommandArea, "Label7", QStringLiteral("匹配方式:"), QRect(11, 57 + down, 70, 13));
    cbExact = named(new QCheckBox(QStringLiteral("精确匹配(&E)"), CommandArea), "cbExact");
    cbExact->setToolTip(QStringLiteral("勾选后关联字段相等才算匹配；不勾选时，表一的值是表二某个值"
                                       "的开头即算匹配。关联字段有几个时总是精确匹配。"));
    cbNormalize =
        named(new QCheckBox(QStringLiteral("忽略空格和全半角(&N)"), CommandArea), "cbNormalize");
    cbNormalize->setToolTip(QStringLiteral("比较关联字段时去掉两端的空格（含全角空格），并把全角"
                                           "字母、数字和标点当作半角；写出的值不变。"));
    // On by default: seeing where two lists disagree is what the comparison is for.
    cbMarkDifferences =
        named(new QCheckBox(QStringLiteral("标出差异(&D)"), CommandArea), "cbMarkDifferences");
    cbMarkDifferences->setChecked(true);
    cbMarkDifferences->setToolTip(
        QStringLiteral("并列对比表中，匹配行里两表同名字段的值不同时标成浅红色，"
                       "并在最后一列“差异”写出不同的字段数。"));
    // Off by default: every data cell then keeps its text as it was read.
    cbNumbers =
        named(new QCheckBox(QStringLiteral("数值列写成数字(&T)"), CommandArea), "cbNumbers");
    cbNumbers->setToolTip(QStringLiteral("勾选后数值字段的值写成数字（显示与原来的文字相同），"
                                         "可以用公式求和；不勾选时所有值都写成文字。"));
    cbExact->move(87, 54 + down);
    cbNormalize->move(87 + cbExact->sizeHint().width() + 16, 54 + down);
    cbMarkDifferences->move(cbNormalize->x() + cbNormalize->sizeHint().width() + 16, 54 + down);
    cbNumbers->move(cbMarkDifferences->x() + cbMarkDifferences->sizeHint().width() + 16, 54 + down);
    for (QCheckBox* box : {cbExact, cbNormalize, cbMarkDifferences, cbNumbers}) {
        box->resize(box->sizeHint());
    }
    btnMatchReport = button("btnMatchReport", QStringLiteral("匹配报告(&R)"),
                            QRect(578 + shift - lastLineCut, 51 + down, 85, 25));
    btnMatchReport->setToolTip(QStringLiteral("查看最近一次生成的匹配报告"));
    btnMatchReport->setEnabled(false);
    connect(btnMatchReport, &QPushButton::clicked, this, &TMainForm::btnMatchReportClick);
    planCommandArea();

    // The grid with the name of the sheet it previews above it.
    auto* previewPane = named(new QWidget, "PreviewPane");
    auto* previewLayout = new QVBoxLayout(previewPane);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(0);
    PreviewCaption = named(new QLabel, "PreviewCaption");
    PreviewCaption->setContentsMargins(4, 1, 4, 1);
    PreviewCaption->setTextFormat(Qt::PlainText);
    previewLayout->addWidget(PreviewCaption);
    previewLayout->addWidget(DBGridEh1, 1);
    RzSplitter2->addWidget(previewPane);
    RzSplitter2->addWidget(CommandArea);
    // The command area keeps its height; the grid takes up the change.
    RzSplitter2->setStretchFactor(0, 1);
    RzSplitter2->setStretchFactor(1, 0);
    RzSplitter2->setSizes({489 + 54 - CommandAreaHeight, CommandAreaHeight});
}

void TMainForm::planCommandArea()
{
    // A button never narrower than its caption needs.
    for (QPushButton* button : CommandArea->findChildren<QPushButton*>())
        button->resize(std::max(button->width(), button->sizeHint().width()),
                       std::max(button->height(), button->sizeHint().height()));
    // In the design's rows the report button keeps clear of the options before it.
    btnMatchReport->move(std::max(btnMatchReport->x(), cbNumbers->geometry().right() + 9),
                         btnMatchReport->y());
    QWidget* shape3 = CommandArea->findChild<QWidget*>(QStringLiteral("Shape3"));
    QWidget* shape4 = CommandArea->findChild<QWidget*>(QStringLiteral("Shape4"));
    const QList<QWidget*> chainRow{Label4,
                                   edGL,
                                   btnChooseKey,
                                   Label8,
                                   edGL2,
                                   SpeedButton4,
                                   Button1,
                                   CommandArea->findChild<QWidget*>(QStringLiteral("Shape1")),
                                   CommandArea->findChild<QWidget*>(QStringLiteral("Shape2"))};
    // The matching and output options with the report button: they flow, in their order, into
    // as many rows as the chain's first row is wide. An option added to step ③ goes in here.
    const QList<QWidget*> options{cbExact, cbNormalize, cbMarkDifferences, cbNumbers,
                                  btnMatchReport};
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
    const QPoint secondHalf(SpeedButton4->x(), SpeedButton4->y() + NarrowRowStep);
    place(SpeedButton5, secondHalf);
    place(SpeedButton7, QPoint(Button1->x(), secondHalf.y()));
    place(shape3, QPoint(secondHalf.x() + SpeedButton5->width(), shape3->y() + NarrowRowStep));
    shape3->setProperty("narrowWidth", Button1->x() - (secondHalf.x() + SpeedButton5->width()));
    place(shape4, shape4->pos());
    place(Label7, Label7->pos() + QPoint(0, NarrowRowStep));
    const int flowLeft = cbExact->x();
    const int flowRight = Button1->geometry().right();
    QPoint next(flowLeft, btnMatchReport->y() + NarrowRowStep);
    for (QWidget* widget : options) {
        if (next.x() > flowLeft && next.x() + widget->width() - 1 > flowRight)
            next = QPoint(flowLeft, next.y() + NarrowRowStep);
        // Check boxes sit a little lower in the row than buttons, as in the design.
        const int drop =
            qobject_cast<QPushButton*>(widget) ? 0 : cbExact->y() - btnMatchReport->y();
        place(widget, QPoint(next.x(), next.y() + drop));
        next.rx() += widget->width() + 16;
    }
    // The heading row: the merge set takes what "?" leaves of the width.
    wideRight = std::max(wideRight, ASActiveButton1->geometry().right());
    m_commandWideWidth = wideRight + 1 + 8;
    m_commandNarrowWidth = narrowRight + 1 + 8;
    m_commandNarrowHeight = narrowBottom + 1 + 4;
    CommandArea->setMinimumWidth(m_commandNarrowWidth);
    CommandArea->installEventFilter(this);
    arrangeCommandArea();
}

void TMainForm::arrangeCommandArea()
{
    const int width = CommandArea->width();
    const bool narrow = width < m_commandWideWidth;
    for (const CommandPlace& place : m_commandPlaces) {
        QRect geometry = narrow ? place.narrow : place.wide;
        if (narrow && place.widget->property("narrowWidth").isValid())
            geometry.setWidth(place.widget->property("narrowWidth").toInt());
        place.widget->setGeometry(geometry);
    }
    if (QWidget* shape4 = CommandArea->findChild<QWidget*>(QStringLiteral("Shape4")))
        shape4->setVisible(!narrow);
    if (narrow) {
        ASActiveButton1->move(width - 8 - ASActiveButton1->width(), 7);
        Label6->resize(ASActiveButton1->x() - 8 - Label6->x(), Label6->height());
    } else {
        ASActiveButton1->move(673, 2);
        Label6->resize(596, Label6->height());
    }
    const int height = narrow ? m_commandNarrowHeight : CommandAreaHeight;
    if (CommandArea->minimumHeight() != height)
        CommandArea->setFixedHeight(height);
}

void TMainForm::buildStatusBar()
{
    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setFixedHeight(19);
    StatusBar1->setSizeGripEnabled(true);
    StatusPanel0 = named<QLabel>(new StatusPanel, "StatusPanel0");
    StatusPanel0->setFixedWidth(540);
    StatusPanel1 =
        named<QLabel>(new StatusPanel(QStringLiteral("青禾软件工作室  https://qinghe.example.org")),
                      "StatusPanel1");
    StatusBar1->addWidget(StatusPanel0);
    StatusBar1->addWidget(StatusPanel1, 1);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == CommandArea && event->type() == QEvent::Resize)
        arrangeCommandArea();
    if (watched == Image2 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        Image2->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        Image2Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::showAboutBox()
{
    TAboutBox aboutBox(this);
    UiSeams::execOver(aboutBox);
}

void TMainForm::Image2Click()
{
    showAboutBox();
}

void TMainForm::ASActiveButton1Click()
{
    showAboutBox();
}

MatchOptions TMainForm::matchOptions() const
{
    return {cbExact->isChecked(), cbNormalize->isChecked()};
}

void TMainForm::ShowMatchReport(const MatchReport& report)
{
    m_matchReport = report;
    setStatusText(0, MatchReportSummary(report));
    btnMatchReport->setEnabled(true);
}

void TMainForm::btnMatchReportClick()
{
    if (!m_matchReport)
        return;
    TfmMatchReport dialog(MatchReportVerdict(*m_matchReport), MatchReportText(*m_matchReport),
                          this);
    UiSeams::execOver(dialog);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    // While a generation reads the workbook, another one must not replace it.
    if (!m_generating && !droppedWorkbook(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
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

void OpenStartWorkbook(TMainForm& form, const QStringList& arguments)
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
