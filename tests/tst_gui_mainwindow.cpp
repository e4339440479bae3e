#include "app/GradientPanel.h"
#include "app/MainWindow.h"
#include "app/PreviewDelegate.h"
#include "app/SheetTableModel.h"
#include "app/UiSeams.h"
#include "xlsbuilder.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

namespace {
// A worksheet for a fixture: rows of cells, a QString is a text cell, a double a number, an
// invalid QVariant no cell at all.
struct FixtureSheet
{
    QString name;
    QList<QVariantList> rows;
    bool damaged = false; // refers to a shared string that does not exist
};

QByteArray xlsWorkbook(const QList<FixtureSheet>& sheets)
{
    std::vector<QString> strings;
    std::vector<xls::Sheet> built;
    for (const FixtureSheet& fixture : sheets) {
        QByteArray body;
        for (int r = 0; r < fixture.rows.size(); ++r)
            for (int c = 0; c < fixture.rows[r].size(); ++c) {
                const QVariant& cell = fixture.rows[r][c];
                if (cell.typeId() == QMetaType::QString) {
                    strings.push_back(cell.toString());
                    body += xls::labelSst(quint16(r), quint16(c), quint32(strings.size() - 1));
                } else if (cell.isValid()) {
                    body += xls::number(quint16(r), quint16(c), cell.toDouble());
                }
            }
        if (fixture.damaged)
            body += xls::labelSst(0, 0, 100000);
        built.push_back(xls::sheet8(fixture.name, body));
    }
    return xls::compoundFile(xls::workbook(xls::sst(strings), built));
}

QVariantList texts(const QStringList& cells)
{
    QVariantList row;
    for (const QString& cell : cells)
        row << (cell.isEmpty() ? QVariant() : QVariant(cell));
    return row;
}

QStringList itemTexts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QList<bool> ticks(const QListWidget* list)
{
    QList<bool> out;
    for (int i = 0; i < list->count(); ++i)
        out << (list->item(i)->checkState() == Qt::Checked);
    return out;
}

QStringList gridHeaders(const QTableView* grid)
{
    QStringList out;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        out << grid->model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

const QString BadSheetMessage = QStringLiteral("\n\n【数据表名称错误或已经损坏!】");
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startState();
    void choosingWorkbookBuildsPages();
    void blankHeaderIsNamedByColumn();
    void xlsxWorkbookOpensLikeXls();
    void cancellingTheDialog();
    void secondWorkbookWithFewerSheets();
    void clickPreviewsSheetAndShowsPage();
    void keyboardPicksSheet();
    void pageChangeMovesListAndGrid();
    void tickAllAndClearAll();
    void failedConnectKeepsOldPages();
    void damagedSheetStopsTheBuild();
    void resizeKeepsFixedPanes();

    void gridCellDrawing_data();
    void gridCellDrawing();
    void currentRowStaysGreenWithoutFocus();
    void tooltipOnlyForCutText();

    void errorTextFullStop_data();
    void errorTextFullStop();
    void messageBoxCaption();
    void realFileDialog();

private:
    QString writeWorkbook(const QString& fileName, const QList<FixtureSheet>& sheets);
    void choose(const QString& path);
    void clickSheet(int row, Qt::KeyboardModifiers modifiers = {});

    QTemporaryDir m_dir;
    QString m_threeSheets;
    MainWindow* m_form = nullptr;
};

QString TestMainWindow::writeWorkbook(const QString& fileName, const QList<FixtureSheet>& sheets)
{
    const QString path = m_dir.filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(xlsWorkbook(sheets)) < 0)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestMainWindow::initTestCase()
{
    initApplicationLook();
    QVERIFY(m_dir.isValid());
    // Names out of order on purpose: the list shows them sorted, ignoring letter case.
    m_threeSheets = writeWorkbook(
        "three.xls",
        {{"工资",
          {texts({"姓名", "基本工资", "奖金"}), {"张三", 5000.0, 300.0}, {"李四", 6200.0, 0.0}}},
         {"beta", {texts({"姓名", "补贴"}), {"李四", 12.5}}},
         {"Alpha",
          {texts({"编号", "姓名", "部门", "备注"}),
           {1.0, "王五", "财务", "x"},
           {2.0, "赵六", "人事"},
           {3.0, "孙七"}}}});
}

void TestMainWindow::init()
{
    UiSeams::reset();
    m_form = new MainWindow;
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form));
}

void TestMainWindow::cleanup()
{
    delete m_form;
    m_form = nullptr;
}

void TestMainWindow::choose(const QString& path)
{
    UiSeams::setNextFileName(path);
    QTest::mouseClick(m_form->chooseWorkbookButton, Qt::LeftButton);
}

void TestMainWindow::clickSheet(int row, Qt::KeyboardModifiers modifiers)
{
    QListWidget* list = m_form->sheetList;
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, r.center());
}

void TestMainWindow::startState()
{
    MainWindow& f = *m_form;
    QCOMPARE(f.windowTitle(), QStringLiteral("青禾通用电子表格合并工具软件 V3.0 "));
    QCOMPARE(f.size(), QSize(910, 644));
    QCOMPARE(f.keyFieldEdit->text(), QStringLiteral("姓名"));
    QCOMPARE(f.KeyField(), QStringLiteral("姓名"));
    QCOMPARE(f.keyFieldEdit->toolTip(), QStringLiteral("指合并的多个表用哪一项数据进行对比关联!"));
    QVERIFY(f.mergeSetLabel->text().isEmpty());
    QVERIFY(f.statusText(0).isEmpty());
    QVERIFY(!f.statusText(1).isEmpty());
    QVERIFY(!f.progressBar->isVisible());
    QVERIFY(!f.openOutputButton->isEnabled());
    QVERIFY(!f.generateComparisonButton->isEnabled());
    QVERIFY(!f.generateMergedButton->isEnabled());
    QVERIFY(f.WorkbookPath.isEmpty());
    QVERIFY(f.MergeSheets.isEmpty());
    QVERIFY(f.GenerateSecondOnly);
    QCOMPARE(f.sheetList->count(), 0);
    QCOMPARE(f.fieldPages->count(), 0);
    QCOMPARE(f.sheetList->selectionMode(), QAbstractItemView::ExtendedSelection);

    // Every caption shows its Alt mnemonic.
    const QList<QPair<const char*, QString>> captions{
        {"chooseWorkbookButton", "①选择EXCEL [&S]"},
        {"tickAllButton", "全选(&A)"},
        {"clearAllButton", "全清(&C)"},
        {"reviewHeadersButton", "查看表头设置(&V)"},
        {"openOutputButton", "打开Excel(&O)"},
        {"generateComparisonButton", "生成并列对比表(&B)"},
        {"generateMergedButton", "生成合并表(&M)"}};
    for (const auto& [name, caption] : captions) {
        auto* button = f.findChild<QAbstractButton*>(QLatin1String(name));
        QVERIFY2(button, name);
        QCOMPARE(button->text(), caption);
    }
    for (const char* name :
         {"headerBand",          "logoPicture",     "titleLabel",       "contactLabel",
          "progressBar",         "headerStrip",     "columnSplitter",   "workbookPanel",
          "leftSplitter",        "sheetPanel",      "sheetList",        "stepTwoLabel",
          "fieldPages",          "previewSplitter", "previewGrid",      "keyFieldLabel",
          "stepThreeLabel",      "mergeSetLabel",   "aboutButton",      "keyFieldEdit",
          "statusBar",           "keyToReviewLine", "reviewToOpenLine", "comparisonToMergedLine",
          "openToComparisonLine"})
        QVERIFY2(f.findChild<QWidget*>(QLatin1String(name)), name);
    QCOMPARE(f.findChild<QLabel*>("stepTwoLabel")->text(),
             QStringLiteral("②指定表头") + QString(14, ' '));
    QCOMPARE(f.findChild<QLabel*>("keyFieldLabel")->text(), QStringLiteral("关联字段名(&K):"));
    QCOMPARE(f.findChild<QLabel*>("keyFieldLabel")->buddy(), f.keyFieldEdit);

    // Every command of the command area takes the keyboard focus.
    for (QWidget* w : f.commandArea->findChildren<QAbstractButton*>())
        QVERIFY2(w->focusPolicy() & Qt::TabFocus, qPrintable(w->objectName()));

    QCOMPARE(f.previewGrid->horizontalHeader()->height(), 18);
    QCOMPARE(f.previewGrid->verticalHeader()->defaultSectionSize(), 17);
    QVERIFY(f.previewGrid->verticalHeader()->isHidden());
    QCOMPARE(f.previewGrid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(f.previewGrid->selectionBehavior(), QAbstractItemView::SelectRows);

    // Pressing 全选 or 全清 before any workbook does nothing and raises nothing.
    QTest::mouseClick(f.tickAllButton, Qt::LeftButton);
    QTest::mouseClick(f.clearAllButton, Qt::LeftButton);
    QCOMPARE(UiSeams::messageCount(), 0);
}

void TestMainWindow::choosingWorkbookBuildsPages()
{
    MainWindow& f = *m_form;
    // Alt+S presses "①选择EXCEL [&S]".
    QApplication::setActiveWindow(&f);
    QVERIFY(QTest::qWaitForWindowActive(&f));
    UiSeams::setNextFileName(m_threeSheets);
    QTest::keyClick(f.windowHandle(), Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(f.WorkbookPath, m_threeSheets); // the button animates its press first
    QCOMPARE(UiSeams::messageCount(), 0);
    QCOMPARE(f.statusText(0), QStringLiteral("您本次选择的文件是:") + m_threeSheets);
    const QStringList sheets{"Alpha$", "beta$", "工资$"};
    QCOMPARE(itemTexts(f.sheetList), sheets);
    QCOMPARE(f.sheetList->currentRow(), 0);
    QCOMPARE(f.sheetList->selectedItems(), QList<QListWidgetItem*>{f.sheetList->item(0)});

    const QList<QStringList> fields{
        {"编号", "姓名", "部门", "备注"}, {"姓名", "补贴"}, {"姓名", "基本工资", "奖金"}};
    QCOMPARE(f.fieldPages->count(), 3);
    QCOMPARE(f.sheetPages().size(), 3);
    QCOMPARE(f.fieldCheckLists().size(), 3);
    for (int i = 0; i < 3; ++i) {
        QListWidget* list = f.fieldCheckLists()[i];
        QCOMPARE(f.fieldPages->tabText(i), sheets[i]);
        QCOMPARE(f.fieldPages->widget(i), f.sheetPages()[i]);
        QCOMPARE(list->objectName(), QStringLiteral("fieldCheckList%1").arg(i));
        QCOMPARE(list->property("tag").toInt(), i);
        QVERIFY(f.sheetPages()[i]->isAncestorOf(list));
        QCOMPARE(f.findChild<QListWidget*>(QStringLiteral("fieldCheckList%1").arg(i)), list);
        QCOMPARE(itemTexts(list), fields[i]);
        QCOMPARE(ticks(list), QList<bool>(fields[i].size(), false));
        for (int item = 0; item < list->count(); ++item) {
            QCOMPARE(list->item(item)->checkState(), Qt::Unchecked);
            QVERIFY(list->item(item)->flags() & Qt::ItemIsUserCheckable);
            QVERIFY(!(list->item(item)->flags() & Qt::ItemIsUserTristate));
        }
    }
    QCOMPARE(f.fieldPages->currentIndex(), 0);
    QTRY_COMPARE(f.fieldCheckLists()[0]->geometry(), f.sheetPages()[0]->rect());

    // The grid previews the current sheet, the first, and says so; every column 100 wide and
    // left-aligned, even the number columns.
    QCOMPARE(f.previewCaption->text(), QStringLiteral("预览：Alpha$"));
    QCOMPARE(gridHeaders(f.previewGrid), fields[0]);
    QCOMPARE(f.previewGrid->model()->rowCount(), 3);
    QCOMPARE(f.previewGrid->model()->index(0, 0).data().toString(), QStringLiteral("1"));
    QCOMPARE(f.previewGrid->model()->index(0, 1).data().toString(), QStringLiteral("王五"));
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(f.previewGrid->columnWidth(c), 100);
        const auto alignment =
            Qt::Alignment(f.previewGrid->model()->index(0, c).data(Qt::TextAlignmentRole).toInt());
        QCOMPARE(alignment & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    }
    QCOMPARE(f.previewGrid->rowHeight(0), 17);
}

void TestMainWindow::blankHeaderIsNamedByColumn()
{
    QVariantList header;
    for (int c = 1; c <= 16; ++c)
        header << (c == 15 ? QVariant() : QVariant(QStringLiteral("列%1").arg(c)));
    const QString path = writeWorkbook("wide.xls", {{"宽表", {header, texts({"a"})}}});
    choose(path);
    const QStringList items = itemTexts(m_form->fieldCheckLists().value(0));
    QCOMPARE(items.size(), 16);
    QCOMPARE(items[13], QStringLiteral("列14"));
    QCOMPARE(items[14], QStringLiteral("F15"));
    QCOMPARE(items[15], QStringLiteral("列16"));
}

void TestMainWindow::xlsxWorkbookOpensLikeXls()
{
    // Chosen by content: the chart sheet is no table, hidden sheets are.
    choose(QStringLiteral(QINGHE_TEST_DATA "/xlsx/types.xlsx"));
    QStringList sheets;
    for (int i = 0; i < m_form->sheetList->count(); ++i)
        sheets << m_form->sheetList->item(i)->text();
    QCOMPARE(sheets, (QStringList{"数据$", "深藏$", "隐藏$"}));
    QCOMPARE(itemTexts(m_form->fieldCheckLists().value(0)),
             (QStringList{"姓名", "工资", "备注", "F4"}));
    QCOMPARE(UiSeams::messageCount(), 0);
}

void TestMainWindow::cancellingTheDialog()
{
    MainWindow& f = *m_form;
    // Before any choice a cancel changes nothing.
    choose(QString());
    QCOMPARE(UiSeams::messageCount(), 0);
    QVERIFY(f.statusText(0).isEmpty());
    QCOMPARE(f.fieldPages->count(), 0);
    QCOMPARE(f.sheetList->count(), 0);

    // After a choice it changes nothing either: the same pages, the ticks, the page shown.
    choose(m_threeSheets);
    f.fieldCheckLists()[1]->item(0)->setCheckState(Qt::Checked);
    clickSheet(2);
    QCOMPARE(f.fieldPages->currentIndex(), 2);
    const QListWidget* oldList = f.fieldCheckLists()[1];
    choose(QString());
    QCOMPARE(UiSeams::messageCount(), 0);
    QCOMPARE(f.WorkbookPath, m_threeSheets);
    QCOMPARE(f.statusText(0), QStringLiteral("您本次选择的文件是:") + m_threeSheets);
    QCOMPARE(f.fieldCheckLists().size(), 3);
    QCOMPARE(f.fieldCheckLists()[1], oldList);
    QCOMPARE(ticks(f.fieldCheckLists()[1]).value(0), true);
    QCOMPARE(f.fieldPages->currentIndex(), 2);
    QCOMPARE(f.sheetList->currentRow(), 2);
    QCOMPARE(f.sheetList->selectedItems(), QList<QListWidgetItem*>{f.sheetList->item(2)});
}

void TestMainWindow::secondWorkbookWithFewerSheets()
{
    MainWindow& f = *m_form;
    choose(m_threeSheets);
    const QString single = writeWorkbook("single.xls", {{"名单", {texts({"姓名", "年龄"})}}});
    choose(single);
    QCOMPARE(UiSeams::messageCount(), 0);
    QCOMPARE(itemTexts(f.sheetList), QStringList{"名单$"});
    QCOMPARE(f.fieldPages->count(), 1);
    QCOMPARE(f.fieldCheckLists().size(), 1);
    QCOMPARE(f.findChildren<QListWidget*>(QStringLiteral("fieldCheckList0")).size(), 1);
    QVERIFY(!f.findChild<QListWidget*>(QStringLiteral("fieldCheckList1")));
    QVERIFY(!f.findChild<QListWidget*>(QStringLiteral("fieldCheckList2")));
    QCOMPARE(itemTexts(f.fieldCheckLists()[0]), (QStringList{"姓名", "年龄"}));
    QCOMPARE(gridHeaders(f.previewGrid), (QStringList{"姓名", "年龄"}));
    QCOMPARE(f.previewGrid->model()->rowCount(), 0);
}

void TestMainWindow::clickPreviewsSheetAndShowsPage()
{
    MainWindow& f = *m_form;
    choose(m_threeSheets);
    clickSheet(1);
    QCOMPARE(UiSeams::messageCount(), 0);
    QCOMPARE(gridHeaders(f.previewGrid), (QStringList{"姓名", "补贴"}));
    QCOMPARE(f.previewGrid->model()->index(0, 1).data().toString(), QStringLiteral("12.5"));
    QCOMPARE(f.previewGrid->columnWidth(1), 100);
    QCOMPARE(f.fieldPages->currentIndex(), 1);

    QCOMPARE(f.previewCaption->text(), QStringLiteral("预览：beta$"));

    // A control-click on the only selected item keeps it selected: the grid keeps showing
    // it, and there is no error.
    clickSheet(1, Qt::ControlModifier);
    QCOMPARE(f.sheetList->selectedItems(), QList<QListWidgetItem*>{f.sheetList->item(1)});
    QCOMPARE(UiSeams::messageCount(), 0);
    QCOMPARE(gridHeaders(f.previewGrid), (QStringList{"姓名", "补贴"}));
    QCOMPARE(f.fieldPages->currentIndex(), 1);

    // Control-clicking another item selects it and previews it.
    clickSheet(0, Qt::ControlModifier);
    QCOMPARE(UiSeams::messageCount(), 0);
    QCOMPARE(gridHeaders(f.previewGrid).value(0), QStringLiteral("编号"));
    QCOMPARE(f.fieldPages->currentIndex(), 0);
}

void TestMainWindow::keyboardPicksSheet()
{
    MainWindow& f = *m_form;
    choose(m_threeSheets);
    clickSheet(0);
    QTest::keyClick(f.sheetList, Qt::Key_Down);
    QCOMPARE(f.sheetList->currentRow(), 1);
    QCOMPARE(gridHeaders(f.previewGrid), (QStringList{"姓名", "补贴"}));
    QCOMPARE(f.fieldPages->currentIndex(), 1);
    QCOMPARE(UiSeams::messageCount(), 0);
}

void TestMainWindow::pageChangeMovesListAndGrid()
{
    MainWindow& f = *m_form;
    choose(m_threeSheets);
    clickSheet(0);
    QTabBar* tabs = f.fieldPages->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    QCOMPARE(f.fieldPages->currentIndex(), 2);
    QCOMPARE(f.sheetList->currentRow(), 2);
    QCOMPARE(f.sheetList->selectedItems(), QList<QListWidgetItem*>{f.sheetList->item(2)});
    QCOMPARE(gridHeaders(f.previewGrid), (QStringList{"姓名", "基本工资", "奖金"}));
    QCOMPARE(f.previewCaption->text(), QStringLiteral("预览：工资$"));
    QCOMPARE(UiSeams::messageCount(), 0);
}

void TestMainWindow::tickAllAndClearAll()
{
    MainWindow& f = *m_form;
    choose(m_threeSheets);
    clickSheet(1); // the grid previews the second sheet
    f.fieldCheckLists()[0]->item(1)->setCheckState(Qt::Checked);
    QTabBar* tabs = f.fieldPages->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());

    QTest::mouseClick(f.tickAllButton, Qt::LeftButton);
    QCOMPARE(ticks(f.fieldCheckLists()[2]), (QList<bool>{true, true, true}));
    QCOMPARE(ticks(f.fieldCheckLists()[1]), (QList<bool>{false, false}));
    QCOMPARE(ticks(f.fieldCheckLists()[0]), (QList<bool>{false, true, false, false}));
    QCOMPARE(gridHeaders(f.previewGrid), (QStringList{"姓名", "基本工资", "奖金"}));
    QCOMPARE(f.sheetList->selectedItems(), QList<QListWidgetItem*>{f.sheetList->item(2)});

    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QTest::mouseClick(f.clearAllButton, Qt::LeftButton);
    QCOMPARE(ticks(f.fieldCheckLists()[0]), (QList<bool>{false, false, false, false}));
    QCOMPARE(ticks(f.fieldCheckLists()[2]), (QList<bool>{true, true, true}));
}

void TestMainWindow::failedConnectKeepsOldPages()
{
    MainWindow& f = *m_form;
    choose(m_threeSheets);
    f.fieldCheckLists()[2]->item(0)->setCheckState(Qt::Checked);
    const QString junk = m_dir.filePath("junk.xls");
    const QString relative = QDir::current().relativeFilePath(junk);
    {
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is no workbook at all");
    }
    UiSeams::setNextAnswer(QMessageBox::Ok);
    choose(relative); // the path kept is the full one
    QVERIFY(QFileInfo(relative).isRelative());
    QCOMPARE(UiSeams::messageCount(), 1);
    QVERIFY(UiSeams::lastMessage().contains(QStringLiteral("junk.xls")));
    // The workbook in use stays in use, and the status bar names it.
    QCOMPARE(f.WorkbookPath, m_threeSheets);
    QCOMPARE(f.statusText(0), QStringLiteral("您本次选择的文件是:") + m_threeSheets);
    QVERIFY(f.workbook.Connected());
    QCOMPARE(f.workbook.WorkbookPath(), m_threeSheets);
    QCOMPARE(itemTexts(f.sheetList), (QStringList{"Alpha$", "beta$", "工资$"}));
    QCOMPARE(f.fieldCheckLists().size(), 3);
    QCOMPARE(ticks(f.fieldCheckLists()[2]), (QList<bool>{true, false, false}));
}

void TestMainWindow::damagedSheetStopsTheBuild()
{
    MainWindow& f = *m_form;
    const QString path = writeWorkbook(
        "damaged.xls",
        {{"a", {texts({"甲", "乙"})}}, {"b", {texts({"丙"})}, true}, {"c", {texts({"丁"})}}});
    UiSeams::setNextAnswer(QMessageBox::Ok);
    choose(path);
    QCOMPARE(UiSeams::messageCount(), 1);
    QVERIFY2(UiSeams::lastMessage().contains(QStringLiteral("“b”")),
             qPrintable(UiSeams::lastMessage()));
    QCOMPARE(f.sheetList->count(), 3);
    QCOMPARE(f.fieldPages->count(), 2);
    QCOMPARE(f.fieldCheckLists().size(), 2);
    QCOMPARE(itemTexts(f.fieldCheckLists()[0]), (QStringList{"甲", "乙"}));
    QCOMPARE(f.fieldCheckLists()[1]->count(), 0);
    QCOMPARE(f.previewGrid->model()->columnCount(), 0);

    // Picking the damaged sheet: its preview fails with the error and the sheet-name note,
    // the grid is empty and says no sheet, and its page is shown.
    UiSeams::setNextAnswer(QMessageBox::Ok);
    clickSheet(1);
    QCOMPARE(UiSeams::messageCount(), 2);
    QVERIFY(UiSeams::lastMessage().endsWith(BadSheetMessage));
    QVERIFY(UiSeams::lastMessage().size() > BadSheetMessage.size());
    QCOMPARE(f.previewGrid->model()->columnCount(), 0);
    QVERIFY(f.previewCaption->text().isEmpty());
    QCOMPARE(f.fieldPages->currentIndex(), 1);

    // The sheet without a page: 全选 there has nothing to tick and fails quietly.
    f.sheetList->setCurrentRow(2, QItemSelectionModel::NoUpdate);
    QTest::mouseClick(f.tickAllButton, Qt::LeftButton);
    QCOMPARE(UiSeams::messageCount(), 2);
    QCOMPARE(ticks(f.fieldCheckLists()[0]), (QList<bool>{false, false}));
}

void TestMainWindow::resizeKeepsFixedPanes()
{
    MainWindow& f = *m_form;
    auto* commandArea = f.previewSplitter->widget(1);
    QCOMPARE(f.columnSplitter->widget(0)->width(), 196);
    QCOMPARE(commandArea->height(), 108);
    QCOMPARE(f.columnSplitter->handleWidth(), 3);
    QCOMPARE(f.headerBand->height(), 75);
    QCOMPARE(f.statusBar->height(), 19);
    const int gridWidth = f.previewGrid->width();
    const int gridHeight = f.previewGrid->height();
    // Down to the width that the command area's rows need (narrower, they rearrange).
    for (const QSize size : {QSize(1200, 800), QSize(920, 500), QSize(910, 644)}) {
        f.resize(size);
        QTRY_COMPARE(f.size(), size);
        QCOMPARE(f.columnSplitter->widget(0)->width(), 196);
        QCOMPARE(commandArea->height(), 108);
        QCOMPARE(f.previewGrid->width() - gridWidth, size.width() - 910);
        QCOMPARE(f.previewGrid->height() - gridHeight, size.height() - 644);
        // The tab control follows the column on all sides, the sheet list its width.
        QCOMPARE(f.fieldPages->geometry().bottom(), f.sheetPanel->height() - 1);
        QCOMPARE(f.sheetList->width(), 187);
        QCOMPARE(f.progressBar->width(), size.width());
    }
}

void TestMainWindow::gridCellDrawing_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QColor>("fill");
    QTest::addRow("first row") << 0 << false << QColor(Qt::white);
    QTest::addRow("second row tinted") << 1 << false << QColor(240, 240, 230);
    QTest::addRow("selected row") << 1 << true << QColor(200, 240, 180);
    QTest::addRow("selected first row") << 0 << true << QColor(200, 240, 180);
}

void TestMainWindow::gridCellDrawing()
{
    QFETCH(int, row);
    QFETCH(bool, selected);
    QFETCH(QColor, fill);

    SheetTable table;
    table.OpenRaw("s$", [] {
        RawSheet sheet;
        sheet.cells.push_back({0, 0, CellValue::fromText("姓名")});
        sheet.cells.push_back({1, 0, CellValue::fromText("张")});
        sheet.cells.push_back({2, 0, CellValue::fromText("李")});
        return sheet;
    }());
    SheetTableModel model(&table);
    model.beginTableChange();
    model.endTableChange();
    PreviewDelegate delegate;

    const QColor outside(255, 0, 255);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(outside);
    QStyleOptionViewItem option;
    option.rect = QRect(5, 5, 20, 15); // right and bottom lie at x = 25, y = 20
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    option.palette.setColor(QPalette::Base, Qt::white);
    option.palette.setColor(QPalette::Text, Qt::darkBlue);
    option.palette.setColor(QPalette::HighlightedText, Qt::white);
    option.font = QApplication::font();
    option.font.setStyleStrategy(QFont::NoAntialias); // glyph pixels in the text colour itself
    {
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(row, 0));
    }
    const QColor line(227, 227, 208);
    QCOMPARE(image.pixelColor(5, 5), fill);
    QCOMPARE(image.pixelColor(24, 19), fill);
    for (int x = 5; x <= 24; ++x)
        QCOMPARE(image.pixelColor(x, 20), line);
    for (int y = 5; y <= 19; ++y)
        QCOMPARE(image.pixelColor(25, y), line);
    QCOMPARE(image.pixelColor(25, 20), outside); // the corner is left alone
    QCOMPARE(image.pixelColor(4, 5), outside);
    QCOMPARE(image.pixelColor(5, 4), outside);
    QCOMPARE(image.pixelColor(26, 10), outside);

    // The text is drawn: black on the selected row, the palette's text colour elsewhere.
    const QColor expectedText = selected ? QColor(Qt::black) : QColor(Qt::darkBlue);
    int darkest = 255 * 3;
    QColor darkestColour;
    for (int y = 5; y < 20; ++y)
        for (int x = 5; x < 25; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() < darkest) {
                darkest = c.red() + c.green() + c.blue();
                darkestColour = c;
            }
        }
    QCOMPARE(darkestColour, expectedText);
}

void TestMainWindow::currentRowStaysGreenWithoutFocus()
{
    MainWindow& f = *m_form;
    choose(m_threeSheets);
    clickSheet(0); // Alpha$: three records
    QTableView* grid = f.previewGrid;
    QCOMPARE(grid->selectionModel()->selectedRows(), QModelIndexList{grid->model()->index(0, 0)});
    grid->setFocus();
    f.keyFieldEdit->setFocus();
    QTRY_VERIFY(!grid->hasFocus());
    const QImage image = grid->viewport()->grab().toImage();
    // Column 3 of row 0 holds "x" at its left; sample the cell's right part, free of text.
    const int rowY = grid->rowViewportPosition(0) + 8;
    const int x = grid->columnViewportPosition(2) + 90;
    QCOMPARE(image.pixelColor(x, rowY), QColor(200, 240, 180));
    QCOMPARE(image.pixelColor(x, grid->rowViewportPosition(1) + 8), QColor(240, 240, 230));
    QCOMPARE(image.pixelColor(x, grid->rowViewportPosition(2) + 8),
             grid->palette().color(QPalette::Base));
    // The separator under row 0, in the line colour.
    QCOMPARE(image.pixelColor(x, grid->rowViewportPosition(1) - 1), QColor(227, 227, 208));

    // Clicking the third row makes it the green one; the first gets its own colour back.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      QPoint(x, grid->rowViewportPosition(2) + 8));
    f.keyFieldEdit->setFocus();
    const QImage after = grid->viewport()->grab().toImage();
    QCOMPARE(after.pixelColor(x, grid->rowViewportPosition(2) + 8), QColor(200, 240, 180));
    QCOMPARE(after.pixelColor(x, rowY), grid->palette().color(QPalette::Base));
}

void TestMainWindow::tooltipOnlyForCutText()
{
    MainWindow& f = *m_form;
    const QString longText =
        QStringLiteral("这是一段很长很长的备注文字，在一百像素宽的格子里放不下");
    const QString path =
        writeWorkbook("notes.xls", {{"备注", {texts({"备注"}), texts({longText}), texts({"短"})}}});
    choose(path);
    QTableView* grid = f.previewGrid;
    QVERIFY(!PreviewDelegate::textFits(longText, grid->font(), grid->columnWidth(0)));
    QVERIFY(PreviewDelegate::textFits(QStringLiteral("短"), grid->font(), grid->columnWidth(0)));

    auto tooltipAt = [&](int row) {
        const QPoint p(grid->columnViewportPosition(0) + 10, grid->rowViewportPosition(row) + 8);
        QHelpEvent help(QEvent::ToolTip, p, grid->viewport()->mapToGlobal(p));
        QApplication::sendEvent(grid->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tooltipAt(1), QString());
    QCOMPARE(tooltipAt(0), longText);
}

void TestMainWindow::errorTextFullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::addRow("letter") << "Field 'x' not found"
                            << "Field 'x' not found.";
    QTest::addRow("already a full stop") << "done."
                                         << "done.";
    QTest::addRow("ends in a blank") << "gap "
                                     << "gap ";
    QTest::addRow("ends in a digit") << "row 7"
                                     << "row 7.";
    QTest::addRow("Chinese full stop ends the sentence") << "文件已损坏。"
                                                         << "文件已损坏。";
    QTest::addRow("Chinese text without a stop") << "Field '姓名' not found"
                                                 << "Field '姓名' not found.";
    QTest::addRow("question mark ends the sentence") << "继续吗？"
                                                     << "继续吗？";
    QTest::addRow("empty") << ""
                           << "";
}

void TestMainWindow::errorTextFullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(UiSeams::errorText(message), shown);
    UiSeams::setNextAnswer(QMessageBox::Ok);
    UiSeams::error(m_form, message);
    QCOMPARE(UiSeams::lastMessage(), shown);
}

void TestMainWindow::messageBoxCaption()
{
    QString caption, text;
    QTimer::singleShot(0, m_form, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        caption = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    UiSeams::error(m_form, QStringLiteral("出错了"));
    QCOMPARE(caption, QStringLiteral("青禾电子表格合并工具"));
    QCOMPARE(text, QStringLiteral("出错了."));
}

void TestMainWindow::realFileDialog()
{
    QString title;
    QStringList filters;
    QTimer::singleShot(0, m_form, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        dialog->reject();
    });
    QTest::mouseClick(m_form->chooseWorkbookButton, Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("请选择电子表格文件-【临溪青禾软件】"));
    QCOMPARE(filters.size(), 1);
    QCOMPARE(filters[0], QStringLiteral("所有电子表格文件(*.XLS *.XLSX) (*.xls *.xlsx *.xlsm)"));
    QVERIFY(m_form->WorkbookPath.isEmpty());
    QCOMPARE(UiSeams::messageCount(), 0);
}

QTEST_MAIN(TestMainWindow)
#include "tst_gui_mainwindow.moc"
