#include "app/OutputWindow.h"

#include "app/HandlerErrors.h"
#include "app/OutputSheetModel.h"
#include "app/RememberedFolders.h"
#include "app/SpreadsheetProgram.h"
#include "app/UiSeams.h"
#include "controls/RowNumberHeader.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"
#include "output/WriteTarget.h"
#include "output/XlsxWriter.h"
#include "source/platform/Platform.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QUrl>
#include <algorithm>

namespace {
// Pixels of one character unit of a column width, and the default width of an untouched
// column, as a spreadsheet grid shows them.
int characterPixels(const QWidget* view)
{
    return view->fontMetrics().horizontalAdvance(QLatin1Char('0'));
}
constexpr int DefaultColumnPixels = 72;
constexpr int CellPadding = 8;
// Narrower than this, a window beside the main one would show too little of its sheet.
constexpr int MinimumBesideWidth = 600;
constexpr QSize DefaultSize(900, 600);

// Workbooks by their file names alone, as titles and questions name them.
QString fileNames(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    return names.join(QStringLiteral("、"));
}
} // namespace

OutputWindow::OutputWindow(int number)
    : QMainWindow(nullptr), m_workbook(std::make_unique<OutputWorkbook>()),
      m_link(std::make_unique<OutputWorkbookLink>(*m_workbook)),
      m_name(QStringLiteral("输出工作簿%1").arg(number))
{
    setObjectName(QStringLiteral("OutputWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(DefaultSize);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("sheetTabs"));
    m_tabs->setTabPosition(QTabWidget::South);
    m_tabs->setDocumentMode(true);
    for (int sheet = 0; sheet < m_workbook->sheetCount(); ++sheet) {
        auto* view = new QTableView(m_tabs);
        view->setObjectName(QStringLiteral("sheetView%1").arg(sheet));
        view->setVerticalHeader(new RowNumberHeader(view));
        auto* model = new OutputSheetModel(*m_workbook, sheet, view);
        view->setModel(model);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setWordWrap(false);
        view->verticalHeader()->setDefaultSectionSize(20);
        view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->horizontalHeader()->setDefaultSectionSize(DefaultColumnPixels);
        view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
        connect(model, &OutputSheetModel::refreshed, this, [this, sheet] {
            applyColumnWidths(sheet);
            applyMergedRanges(sheet);
            updateTitle();
        });
        m_tabs->addTab(view, m_workbook->sheetName(sheet));
        m_views.append(view);
        m_models.append(model);
    }
    setCentralWidget(m_tabs);

    auto* toolBar = addToolBar(QStringLiteral("文件"));
    toolBar->setObjectName(QStringLiteral("fileToolBar"));
    toolBar->setMovable(false);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each command stands in the tool bar under its plain caption and in a menu with its
    // mnemonic, for the keyboard: Alt+F or Alt+V, then the underlined letter.
    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("查看(&V)"));
    viewMenu->setObjectName(QStringLiteral("viewMenu"));
    const auto command = [this, toolBar](QMenu* menu, const char* name, const QString& caption,
                                         const QString& mnemonic, const QKeySequence& shortcut,
                                         const QString& toolTip, auto handler) {
        QAction* action = toolBar->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setText(caption + mnemonic);
        action->setIconText(caption);
        action->setShortcut(shortcut);
        action->setToolTip(toolTip);
        connect(action, &QAction::triggered, this, handler);
        menu->addAction(action);
        return action;
    };
    m_saveAction = command(
        fileMenu, "actionSave", QStringLiteral("保存"), QStringLiteral("(&S)"), QKeySequence::Save,
        QStringLiteral("把输出工作簿保存为 .xlsx 文件 (Ctrl+S)"), [this] { Save(); });
    // In the menu only: the tool bar keeps to the commands of every result.
    m_saveAsAction = fileMenu->addAction(QStringLiteral("另存为(&A)…"));
    m_saveAsAction->setObjectName(QStringLiteral("actionSaveAs"));
    m_saveAsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    connect(m_saveAsAction, &QAction::triggered, this, [this] { SaveAs(); });
    m_openAction = command(fileMenu, "actionOpenInSpreadsheet",
                           QStringLiteral("用电子表格程序打开"), QStringLiteral("(&O)"), {},
                           QStringLiteral("用系统的电子表格程序打开保存的文件（未保存的先保存）"),
                           [this] { OpenInSpreadsheetProgram(); });
    toolBar->addSeparator();
    QMenu* generateMenu = menuBar()->addMenu(QStringLiteral("生成(&G)"));
    generateMenu->setObjectName(QStringLiteral("generateMenu"));
    m_generateComparisonAction =
        command(generateMenu, "actionGenerateComparison", QStringLiteral("生成并列对比表"),
                QStringLiteral("(&C)"), {}, QStringLiteral("把两个表并列对比，写入 Sheet1"),
                [this] { emit generateComparisonRequested(); });
    m_generateMergedAction =
        command(generateMenu, "actionGenerateMerged", QStringLiteral("生成合并表"),
                QStringLiteral("(&M)"), {}, QStringLiteral("按关联字段合并两个表，写入 Sheet2"),
                [this] { emit generateMergedRequested(); });
    // Usable only when the main window says so.
    m_generateComparisonAction->setEnabled(false);
    m_generateMergedAction->setEnabled(false);
    toolBar->addSeparator();
    m_previousDifferenceAction =
        command(viewMenu, "actionPreviousDifference", QStringLiteral("上一处差异"),
                QStringLiteral("(&P)"), QKeySequence(Qt::SHIFT | Qt::Key_F3),
                QStringLiteral("转到上面一个两表的值不同的行 (Shift+F3)"),
                [this] { goToDifference(false); });
    m_nextDifferenceAction = command(viewMenu, "actionNextDifference", QStringLiteral("下一处差异"),
                                     QStringLiteral("(&N)"), QKeySequence(Qt::Key_F3),
                                     QStringLiteral("转到下面一个两表的值不同的行 (F3)"),
                                     [this] { goToDifference(true); });
    fileMenu->addSeparator();
    QAction* closeAction = fileMenu->addAction(QStringLiteral("关闭(&C)"));
    closeAction->setObjectName(QStringLiteral("actionClose"));
    closeAction->setShortcut(QKeySequence::Close);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);

    statusBar()->showMessage(QStringLiteral("生成的表格写入 Sheet1(并列对比表) 和 Sheet2(合并表)"));
    updateTitle();
}

// The members, m_workbook among them, are destroyed before QMainWindow's own destructor deletes
// the child widgets. Without the explicit delete, the views and models would be left holding a
// reference to a workbook already gone.
OutputWindow::~OutputWindow()
{
    // The views read the workbook until they are gone; take them down first.
    delete takeCentralWidget();
}

QTableView* OutputWindow::sheetView(int sheet) const
{
    // value() gives nullptr for an index out of range, so callers can test the result.
    return m_views.value(sheet);
}

OutputSheetModel* OutputWindow::sheetModel(int sheet) const
{
    return m_models.value(sheet);
}

void OutputWindow::showSheet(const QString& name)
{
    const int sheet = m_workbook->sheetIndex(name);
    // An unknown name leaves the current tab as it is.
    if (sheet >= 0)
        m_tabs->setCurrentIndex(sheet);
}

void OutputWindow::goToDifference(bool forward)
{
    const int sheet = m_tabs->currentIndex();
    QTableView* view = m_views.value(sheet);
    if (!view)
        return;
    const QModelIndex current = view->currentIndex();
    // The workbook counts rows from 1, so the view's row 4 is passed as 5. 0 stands for no current
    // cell on the way in and for no further row on the way out.
    const int row =
        m_workbook->nextFilledRow(sheet, current.isValid() ? current.row() + 1 : 0, forward);
    if (row == 0) {
        statusBar()->showMessage(forward ? QStringLiteral("下面没有标出的差异了")
                                         : QStringLiteral("上面没有标出的差异了"));
        return;
    }
    // Finds the first filled cell of the row, so the cursor lands on the marked value. The scan
    // stops at the last used column at the latest, which keeps the index within the sheet.
    int column = 1;
    while (column < m_workbook->lastColumn(sheet) &&
           m_workbook->cellFill(sheet, row, column) == OutputWorkbook::NoFill)
        ++column;
    const QModelIndex target = view->model()->index(row - 1, column - 1);
    view->setCurrentIndex(target);
    view->scrollTo(target);
    statusBar()->showMessage(QStringLiteral("第 %1 行有差异").arg(row));
}

void OutputWindow::applyMergedRanges(int sheet)
{
    // A title merged across its block is drawn across it, as the spreadsheet shows it.
    QTableView* view = m_views.value(sheet);
    if (!view)
        return;
    view->clearSpans();
    for (const OutputMergedRange& range : m_workbook->mergedRanges(sheet))
        view->setSpan(range.firstRow - 1, range.firstColumn - 1, range.lastRow - range.firstRow + 1,
                      range.lastColumn - range.firstColumn + 1);
}

void OutputWindow::applyColumnWidths(int sheet)
{
    QTableView* view = m_views.value(sheet);
    if (!view)
        return;
    const int unit = characterPixels(view);
    const int columns = m_workbook->lastColumn(sheet);
    for (int column = 1; column <= columns; ++column) {
        const double width = m_workbook->columnWidth(sheet, column);
        // With a unit of 7 pixels, a width of 10 gives 10 * 7 + 8 = 78 pixels; a width of 0 or
        // less means none was set and gives the default 72.
        const int pixels = width > 0 ? int(width * unit) + CellPadding : DefaultColumnPixels;
        // This runs after each refresh, so only widths that differ are set, sparing the view
        // needless layout work.
        if (view->columnWidth(column - 1) != pixels)
            view->setColumnWidth(column - 1, pixels);
    }
}

QString OutputWindow::displayName() const
{
    return m_savedPath.isEmpty() ? m_name : QFileInfo(m_savedPath).fileName();
}

void OutputWindow::updateTitle()
{
    QString title = displayName() + QStringLiteral("[*] — 输出");
    if (!m_workbook->inputs().isEmpty())
        title += QStringLiteral("（来自 %1）").arg(fileNames(m_workbook->inputs()));
    setWindowTitle(title);
    setWindowModified(m_workbook->isModified());
    // "已保存" stays true only as long as nothing has changed since.
    if (m_workbook->isModified() &&
        statusBar()->currentMessage().startsWith(QStringLiteral("已保存")))
        statusBar()->clearMessage();
}

bool OutputWindow::saveTo(const QString& path)
{
    const bool saved = reportingErrors(this, [this, &path] {
        // The tables never replace a workbook they were read from, by any of its names.
        // Resolved once, and checked again right before the rename.
        SaveWorkbookAsXlsx(*m_workbook, ResolveWriteTarget(path, QStringLiteral("输出文件"),
                                                           m_workbook->inputs()));
    });
    if (!saved)
        return false;
    RememberedFolders::rememberSaveFolder(path);
    m_savedPath = path;
    platform::status(path, m_savedStatus);
    m_workbook->setModified(false);
    updateTitle();
    statusBar()->showMessage(QStringLiteral("已保存到 ") + QDir::toNativeSeparators(path));
    return true;
}

bool OutputWindow::savedFileChanged() const
{
    platform::FileStatus now;
    // Gone since: nothing of anyone's is lost by writing it again.
    if (platform::status(m_savedPath, now) != 0)
        return false;
    // A spreadsheet program saves by writing a new file and renaming it over the old one, or
    // by writing into it: one changes the identity, the other the time (and mostly the size).
    return now.identity != m_savedStatus.identity || now.size != m_savedStatus.size ||
           now.modified != m_savedStatus.modified;
}

QString OutputWindow::proposedSaveName() const
{
    const QString first = m_workbook->inputs().value(0);
    const QString base = first.isEmpty() ? m_name : QFileInfo(first).completeBaseName();
    const bool comparison =
        m_workbook->lastRow(m_workbook->sheetIndex(QStringLiteral("Sheet1"))) > 0;
    const bool merged = m_workbook->lastRow(m_workbook->sheetIndex(QStringLiteral("Sheet2"))) > 0;
    QString tables = QStringLiteral("输出");
    if (comparison && merged)
        tables = QStringLiteral("对比与合并");
    else if (comparison)
        tables = QStringLiteral("对比");
    else if (merged)
        tables = QStringLiteral("合并");
    return base + QLatin1Char('-') + tables + QStringLiteral(".xlsx");
}

bool OutputWindow::Save()
{
    if (m_savedPath.isEmpty())
        return SaveAs();
    if (savedFileChanged()) {
        const int answer = UiSeams::choose(
            this, changedOutsideQuestion(m_savedPath),
            {QStringLiteral("覆盖"), QStringLiteral("另存为"), QStringLiteral("取消")}, 1);
        if (answer == 1)
            return SaveAs();
        if (answer != 0)
            return false;
    }
    return saveTo(m_savedPath);
}

bool OutputWindow::SaveAs()
{
    const QString start = m_savedPath.isEmpty()
                              ? QDir(RememberedFolders::saveFolder(m_workbook->inputs().value(0)))
                                    .filePath(proposedSaveName())
                              : m_savedPath;
    QString path = UiSeams::getSaveFileName(this, QStringLiteral("保存输出工作簿"),
                                            QStringLiteral("Excel 工作簿(*.xlsx) (*.xlsx)"), start);
    if (path.isEmpty())
        return false;
    if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    return saveTo(path);
}

bool OutputWindow::OpenInSpreadsheetProgram()
{
    // The spreadsheet program gets the real file, never a copy that would vanish with edits
    // made in it.
    if (m_savedPath.isEmpty() || m_workbook->isModified()) {
        if (UiSeams::question(this, openNeedsSaveQuestion(displayName()),
                              QMessageBox::Save | QMessageBox::Cancel) != QMessageBox::Save)
            return false;
        if (!Save())
            return false;
    }
    const QString path = m_savedPath;
    if (platform::systemOpensFiles()) {
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            return true;
    } else if (const std::optional<SpreadsheetProgram::Handler> handler =
                   SpreadsheetProgram::Find(SpreadsheetProgram::xlsxType())) {
        if (SpreadsheetProgram::Launch(*handler, path))
            return true;
    }
    if (UiSeams::choose(this, noProgramMessage(path),
                        {QStringLiteral("打开所在文件夹"), QStringLiteral("确定")}, 1) == 0)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    return false;
}

OutputWindow::Placement OutputWindow::askPlacement(const QString& sheetName)
{
    const std::vector<OutputTable>& tables = m_workbook->tables(m_workbook->sheetIndex(sheetName));
    if (tables.empty())
        return Placement::Below;
    switch (UiSeams::choose(
        this, placementQuestion(sheetName, tables),
        {QStringLiteral("替换"), QStringLiteral("写在下面"), QStringLiteral("取消")}, 0)) {
    case 0:
        return Placement::Replace;
    case 1:
        return Placement::Below;
    default:
        return Placement::Cancel;
    }
}

OutputWindow::InputChoice OutputWindow::askAboutInputs(const QStringList& inputs)
{
    const QStringList& here = m_workbook->inputs();
    const bool foreign =
        !here.isEmpty() && std::any_of(inputs.begin(), inputs.end(), [&here](const QString& input) {
            return !here.contains(input);
        });
    if (!foreign)
        return InputChoice::WriteHere;
    switch (UiSeams::choose(
        this, inputsQuestion(inputs, here),
        {QStringLiteral("新建输出工作簿"), QStringLiteral("仍写入这里"), QStringLiteral("取消")},
        0)) {
    case 0:
        return InputChoice::NewOutput;
    case 1:
        return InputChoice::WriteHere;
    default:
        return InputChoice::Cancel;
    }
}

void OutputWindow::tableWritten(const QString& sheetName, const QString& caption, int firstRow,
                                int lastRow, const QStringList& inputs, bool replace)
{
    const int sheet = m_workbook->sheetIndex(sheetName);
    if (sheet < 0)
        return;
    m_workbook->addInputs(inputs);
    m_workbook->addTable(sheet, {caption, firstRow, lastRow});
    if (replace && firstRow > 1) {
        m_workbook->removeRowsAbove(sheet, firstRow);
        lastRow -= firstRow - 1;
        firstRow = 1;
    }
    showSheet(sheetName);
    if (QTableView* view = m_views.value(sheet)) {
        // The model learns of the rows with the workbook's next change signal; it must know
        // them before the view can go there.
        m_models.value(sheet)->refreshNow();
        const QModelIndex first = view->model()->index(firstRow - 1, 0);
        view->setCurrentIndex(first);
        view->scrollTo(first, QAbstractItemView::PositionAtTop);
    }
    updateTitle();
    statusBar()->showMessage(tableWrittenText(caption, sheetName, firstRow, lastRow));
    // Offset in front of the main window, it must not stay behind it after the generation.
    raise();
}

QString OutputWindow::openNeedsSaveQuestion(const QString& title)
{
    return QStringLiteral("“%1”中的表格还没有保存。\n电子表格程序打开的是保存的文件：现在保存吗？")
        .arg(title);
}

QString OutputWindow::changedOutsideQuestion(const QString& path)
{
    return QStringLiteral("“%1”已被其他程序修改：覆盖 / 另存为 / 取消")
        .arg(QDir::toNativeSeparators(path));
}

QString OutputWindow::placementQuestion(const QString& sheetName,
                                        const std::vector<OutputTable>& tables)
{
    QStringList held;
    for (const OutputTable& table : tables)
        held << QStringLiteral("%1（第%2–%3行）")
                    .arg(table.caption)
                    .arg(table.firstRow)
                    .arg(table.lastRow);
    return QStringLiteral("%1 已有%2：替换 / 写在下面 / 取消")
        .arg(sheetName, held.join(QStringLiteral("、")));
}

QString OutputWindow::inputsQuestion(const QStringList& inputs, const QStringList& here)
{
    return QStringLiteral("这个输出工作簿中的表格来自 %1，这次的表格来自 %2。\n"
                          "新建输出工作簿 / 仍写入这里 / 取消")
        .arg(fileNames(here), fileNames(inputs));
}

QString OutputWindow::tableWrittenText(const QString& caption, const QString& sheetName,
                                       int firstRow, int lastRow)
{
    return QStringLiteral("%1写在 %2 第%3–%4行").arg(caption, sheetName).arg(firstRow).arg(lastRow);
}

QString OutputWindow::unsavedQuestion(const QString& title)
{
    return QStringLiteral("“%1”中生成的表格还没有保存。\n关闭之前要保存吗？").arg(title);
}

QString OutputWindow::busyMessage()
{
    return QStringLiteral("正在向这个输出工作簿生成表格，请等生成结束后再关闭它。");
}

QString OutputWindow::noProgramMessage(const QString& path)
{
    return QStringLiteral("没有找到可以打开 .xlsx 的电子表格程序。\n文件已保存在：%1")
        .arg(QDir::toNativeSeparators(path));
}

void OutputWindow::closeEvent(QCloseEvent* event)
{
    // Checked before anything else: accepting the close deletes the window and its workbook while
    // the generation is still writing into it.
    if (m_busy) {
        UiSeams::information(this, busyMessage());
        event->ignore();
        return;
    }
    if (m_workbook->isModified()) {
        const QMessageBox::StandardButton answer =
            UiSeams::question(this, unsavedQuestion(m_name),
                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        if (answer == QMessageBox::Save) {
            // A cancelled file dialog or a failed write keeps the window open, so the results are
            // not lost.
            if (!Save()) {
                event->ignore();
                return;
            }
        } else if (answer != QMessageBox::Discard) {
            // Cancel, or any answer other than Save and Discard, keeps the window open.
            event->ignore();
            return;
        }
    }
    event->accept();
}

void OutputWindow::placeBeside(QWidget* mainWindow, int cascade)
{
    const QScreen* screen = mainWindow ? mainWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect main = mainWindow ? mainWindow->frameGeometry() : QRect();
    const QPoint step(24 * (cascade % 8), 24 * (cascade % 8));
    // The frame the window manager adds, as far as it is known yet; the main window's own is
    // the best guess for a window not shown so far.
    const QSize frame = mainWindow ? main.size() - mainWindow->size() : QSize();
    QSize size = DefaultSize.boundedTo(area.size() - frame);
    QPoint topLeft = area.topLeft() + step;
    const int besideWidth = MinimumBesideWidth + frame.width();
    if (mainWindow && area.width() >= main.width() + besideWidth) {
        // Side by side. The main window moves only when neither side has the room: to the
        // screen's left edge, which leaves the most room on the right.
        if (std::max(area.right() - main.right(), main.left() - area.left()) < besideWidth) {
            mainWindow->move(area.left(), std::max(area.top(), main.top()));
            main.moveLeft(area.left());
        }
        const int rightRoom = area.right() - main.right();
        const int leftRoom = main.left() - area.left();
        const int room = std::max(rightRoom, leftRoom) - frame.width();
        size.setWidth(std::min(size.width(), room - step.x()));
        const int left = rightRoom >= leftRoom ? main.right() + 1 : area.left();
        topLeft = QPoint(left, main.top()) + step;
    } else if (mainWindow) {
        // No room beside it: offset from its top-left corner, in front of it, so that the
        // main window's title and its step ③ buttons stay in sight below and to the left.
        topLeft = main.topLeft() + QPoint(48, 48) + step;
    }
    resize(size);
    // Never past the screen's edge.
    topLeft.setX(
        std::clamp(topLeft.x(), area.left(),
                   std::max(area.left(), area.right() + 1 - size.width() - frame.width())));
    topLeft.setY(
        std::clamp(topLeft.y(), area.top(),
                   std::max(area.top(), area.bottom() + 1 - size.height() - frame.height())));
    move(topLeft);
}
