#include "app/OutputWindow.h"

#include "app/HandlerErrors.h"
#include "app/OutputSheetModel.h"
#include "app/RememberedFolders.h"
#include "app/UiSeams.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"
#include "output/WriteTarget.h"
#include "output/XlsxWriter.h"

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
#include <QTemporaryDir>
#include <QToolBar>
#include <QUrl>
#include <algorithm>

namespace {
QTemporaryDir* temporaryCopies = nullptr;

void removeTemporaryCopies()
{
    delete temporaryCopies;
    temporaryCopies = nullptr;
}
} // namespace

QString TemporaryCopyFolder()
{
    if (!temporaryCopies) {
        temporaryCopies =
            new QTemporaryDir(QDir::tempPath() + QStringLiteral("/qinghe-output-XXXXXX"));
        // The spreadsheet program may still read a copy when a window has gone: the copies
        // stay until the program ends, then go with their folder.
        qAddPostRoutine(removeTemporaryCopies);
    }
    return temporaryCopies->isValid() ? temporaryCopies->path() : QString();
}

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
constexpr int MinimumBesideWidth = 400;
} // namespace

OutputWindow::OutputWindow(int number)
    : QMainWindow(nullptr), m_workbook(std::make_unique<OutputWorkbook>()),
      m_link(std::make_unique<OutputWorkbookLink>(*m_workbook)),
      m_name(QStringLiteral("输出工作簿%1").arg(number))
{
    setObjectName(QStringLiteral("OutputWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 600);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("sheetTabs"));
    m_tabs->setTabPosition(QTabWidget::South);
    m_tabs->setDocumentMode(true);
    for (int sheet = 0; sheet < m_workbook->sheetCount(); ++sheet) {
        auto* view = new QTableView(m_tabs);
        view->setObjectName(QStringLiteral("sheetView%1").arg(sheet));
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
    m_openAction = command(fileMenu, "actionOpenInSpreadsheet",
                           QStringLiteral("用电子表格程序打开"), QStringLiteral("(&O)"), {},
                           QStringLiteral("保存一份临时副本，用系统默认的电子表格程序打开"),
                           [this] { OpenInSpreadsheetProgram(); });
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

OutputWindow::~OutputWindow()
{
    // The views read the workbook until they are gone; take them down first.
    delete takeCentralWidget();
}

QTableView* OutputWindow::sheetView(int sheet) const
{
    return m_views.value(sheet);
}

OutputSheetModel* OutputWindow::sheetModel(int sheet) const
{
    return m_models.value(sheet);
}

void OutputWindow::showSheet(const QString& name)
{
    const int sheet = m_workbook->sheetIndex(name);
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
    const int row =
        m_workbook->nextFilledRow(sheet, current.isValid() ? current.row() + 1 : 0, forward);
    if (row == 0) {
        statusBar()->showMessage(forward ? QStringLiteral("下面没有标出的差异了")
                                         : QStringLiteral("上面没有标出的差异了"));
        return;
    }
    int column = 1;
    while (column < m_workbook->lastColumn(sheet) &&
           m_workbook->cellFill(sheet, row, column) == OutputWorkbook::NoFill)
        ++column;
    const QModelIndex target = view->model()->index(row - 1, column - 1);
    view->setCurrentIndex(target);
    view->scrollTo(target);
    statusBar()->showMessage(QStringLiteral("第 %1 行有差异").arg(row));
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
        const int pixels = width > 0 ? int(width * unit) + CellPadding : DefaultColumnPixels;
        if (view->columnWidth(column - 1) != pixels)
            view->setColumnWidth(column - 1, pixels);
    }
}

void OutputWindow::updateTitle()
{
    setWindowTitle(m_name + QStringLiteral("[*] - ") + UiSeams::applicationTitle());
    setWindowModified(m_workbook->isModified());
}

bool OutputWindow::saveCopyTo(const QString& path)
{
    return reportingErrors(this, [this, &path] {
        // The tables never replace the workbook they were read from, by any of its names.
        // Resolved once, and checked again right before the rename.
        QStringList inputs;
        if (!m_sourceWorkbook.isEmpty())
            inputs << m_sourceWorkbook;
        SaveWorkbookAsXlsx(*m_workbook,
                           ResolveWriteTarget(path, QStringLiteral("输出文件"), inputs));
    });
}

QString OutputWindow::proposedSaveName() const
{
    const QString base =
        m_sourceWorkbook.isEmpty() ? m_name : QFileInfo(m_sourceWorkbook).completeBaseName();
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
    QString path = m_savedPath;
    if (path.isEmpty()) {
        const QString start =
            QDir(RememberedFolders::saveFolder(m_sourceWorkbook)).filePath(proposedSaveName());
        path = UiSeams::getSaveFileName(this, QStringLiteral("保存输出工作簿"),
                                        QStringLiteral("Excel 工作簿(*.xlsx) (*.xlsx)"), start);
        if (path.isEmpty())
            return false;
        if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
            path += QStringLiteral(".xlsx");
    }
    if (!saveCopyTo(path))
        return false;
    RememberedFolders::rememberSaveFolder(path);
    m_savedPath = path;
    m_workbook->setModified(false);
    updateTitle();
    statusBar()->showMessage(QStringLiteral("已保存到 ") + QDir::toNativeSeparators(path));
    return true;
}

bool OutputWindow::OpenInSpreadsheetProgram()
{
    QString path = m_savedPath;
    if (path.isEmpty() || m_workbook->isModified()) {
        // Unsaved results go to a copy of their own; it lives as long as the program.
        const QString folder = TemporaryCopyFolder();
        if (folder.isEmpty()) {
            UiSeams::error(this, QStringLiteral("无法在临时文件夹中建立副本。"));
            return false;
        }
        path = QDir(folder).filePath(m_name + QStringLiteral(".xlsx"));
        if (!saveCopyTo(path))
            return false;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        UiSeams::information(this, noProgramMessage(path));
        return false;
    }
    return true;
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
    return QStringLiteral("没有找到可以打开 .xlsx 文件的电子表格程序。\n副本已保存在：%1")
        .arg(QDir::toNativeSeparators(path));
}

void OutputWindow::closeEvent(QCloseEvent* event)
{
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
            if (!Save()) {
                event->ignore();
                return;
            }
        } else if (answer != QMessageBox::Discard) {
            event->ignore();
            return;
        }
    }
    event->accept();
}

void OutputWindow::placeBeside(const QWidget* mainWindow, int cascade)
{
    const QScreen* screen = mainWindow ? mainWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect main = mainWindow ? mainWindow->frameGeometry() : QRect();
    const QPoint step(24 * (cascade % 8), 24 * (cascade % 8));
    // The frame the window manager adds, as far as it is known yet; the main window's own is
    // the best guess for a window not shown so far.
    const QSize frame = mainWindow ? main.size() - mainWindow->size() : QSize();
    QSize size = QSize(900, 600).boundedTo(area.size() - frame);
    QPoint topLeft = area.topLeft() + step;
    const int rightRoom = area.right() - main.right();
    const int leftRoom = main.left() - area.left();
    if (mainWindow && std::max(rightRoom, leftRoom) >= MinimumBesideWidth) {
        // Beside the main window, on the side with more room, sized to that room.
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
