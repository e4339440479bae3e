/*
 * Tests the output window from writing cells to saving, handing over and closing. Cells are
 * written through the window's link into its workbook, and the sheet models pass them to the views
 * a little later in batches, so checks on the views wait with QTRY macros. File dialogs and
 * message boxes are mostly answered in advance through UiSeams, and a fake desktop takes the files
 * meant for a spreadsheet program. The executable can also run as a small program of its own,
 * which one test starts to see what is left after a process ends. Cells are counted from 1 in the
 * link and from 0 in the models.
 */
#include "app/OutputSheetModel.h"
#include "app/OutputWindow.h"
#include "app/UiSeams.h"
#include "guitestsupport.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"

#include <QAbstractButton>
#include <QAction>
#include <QColor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

// Receives the file the window hands to the desktop, in place of a spreadsheet program.
class FakeDesktop : public QObject
{
    Q_OBJECT
public:
    // Kept in the order of the calls, so a test can tell which file each request handed over.
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this by the name "open" given to setUrlHandler(), so it must stay a
    // slot that takes a single QUrl.
    void open(const QUrl& url) { opened.append(url); }
};

// The tests share one temporary folder, but each builds its own windows, and the UiSeams state is
// reset before every test and data row.
class TestOutputWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        useCjkFont();
        // The folders the dialogs remember go to this test's own place, not the user's.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_dir.filePath("settings"));
    }
    void init() { UiSeams::reset(); }
    void showsCellsAsWritten();
    void growthReachesTheViewInBatches();
    void save_data();
    void save();
    void closing_data();
    void closing();
    void closePromptSpeaksChinese();
    void openInSpreadsheetProgram();
    void temporaryCopyGoesWithTheProgram();
    void saveDialogProposal_data();
    void saveDialogProposal();
    void placedBesideTheMainWindow_data();
    void placedBesideTheMainWindow();
    void dialogsBelongToTheWindow();
    void differencesShownAndVisitedByF3();

private:
    // Lives as long as the test object, so files stay for later tests and are removed at the end.
    // Tests that use the same file name, such as kept.xlsx, overwrite each other's file.
    QTemporaryDir m_dir;
};

namespace {
void fillSample(OutputWorkbookLink& link)
{
    // Leaves a known mix: long text in A2, a number in the text-format cell B2, a plain number in
    // B3, and A3 empty. Column A ends up wider than column B, and the workbook counts as modified,
    // which the closing and saving tests rely on.
    link.SelectTargetSheet("Sheet2");
    link.WriteCell(1, 1, QString("姓名"));
    link.WriteCell(1, 2, QString("工号"));
    link.SetCellTextFormat(2, 1);
    link.WriteCell(2, 1, QString("欧阳修远先生"));
    link.SetCellTextFormat(2, 2);
    link.WriteCell(2, 2, CellValue::fromNumber(7));
    link.WriteCell(3, 2, CellValue::fromNumber(12345));
    link.AutoFitColumns();
}
} // namespace

void TestOutputWindow::showsCellsAsWritten()
{
    // The window has WA_DeleteOnClose, so one on the stack must never be closed successfully, or
    // it would be deleted twice. Tests whose window really closes create it with new.
    OutputWindow window(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.sheetTabs()->count(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(window.sheetTabs()->tabText(i), QString("Sheet%1").arg(i + 1));
    QVERIFY(window.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!window.parentWidget());
    QVERIFY(!window.isWindowModified());

    fillSample(window.link());
    window.showSheet("Sheet2");
    QCOMPARE(window.sheetTabs()->currentIndex(), 1);
    OutputSheetModel* model = window.sheetModel(1);
    // The model takes up written cells only at its next refresh, so the first look has to wait.
    // Index (1, 0) is cell A2.
    QTRY_COMPARE(model->data(model->index(1, 0)).toString(), QString("欧阳修远先生"));
    QCOMPARE(model->data(model->index(0, 1)).toString(), QString("工号"));
    QCOMPARE(model->data(model->index(1, 1)).toString(), QString("7"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QString("B"));
    // Columns count from 1 here: 28 is one full round of 26 plus 2, which gives A and then B.
    QCOMPARE(OutputSheetModel::columnLetters(28), QString("AB"));
    // A number in a text-format cell is shown as text; a plain number keeps to the right.
    const auto alignment = [model](int row, int column) {
        return Qt::Alignment(
                   model->data(model->index(row, column), Qt::TextAlignmentRole).toInt()) &
               Qt::AlignHorizontal_Mask;
    };
    QCOMPARE(alignment(1, 1), Qt::AlignLeft);
    QCOMPARE(alignment(2, 1), Qt::AlignRight);
    // A cell outside what was written gives an invalid value, not an empty string.
    QVERIFY(!model->data(model->index(5, 5)).isValid());
    // The other sheets stay empty.
    QCOMPARE(window.sheetModel(0)->data(window.sheetModel(0)->index(0, 0)).toString(), QString());

    // Autofit: the column of the long name is wider than the default and than the short one.
    QTableView* view = window.sheetView(1);
    QTRY_VERIFY(view->columnWidth(0) > view->columnWidth(1));
    QVERIFY(view->columnWidth(0) >= view->fontMetrics().horizontalAdvance("欧阳修远先生"));
    // Columns 2 and 5 hold nothing, so autofit must leave both at the default width.
    QCOMPARE(view->columnWidth(2), view->columnWidth(5));
    QVERIFY(window.isWindowModified());
}

void TestOutputWindow::growthReachesTheViewInBatches()
{
    OutputWindow window(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    OutputSheetModel* model = window.sheetModel(0);
    // The counters tell apart a model that grows in batches from one that sends a notice for every
    // row, which the final contents alone could not show.
    int insertions = 0;
    int changes = 0;
    connect(model, &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
    connect(model, &QAbstractItemModel::dataChanged, [&] { ++changes; });

    const int rows = 3000;
    OutputWorkbookLink& link = window.link();
    link.SelectTargetSheet("Sheet1");
    for (int row = 1; row <= rows; ++row) {
        link.SetCellTextFormat(row, 1);
        link.WriteCell(row, 1, QString::number(row));
        // Gives the model a chance to refresh after each row. Without it all rows could arrive in
        // one go, and the limits below would prove nothing.
        QCoreApplication::processEvents(); // as a generation does once per row
    }
    // Rows written since the last refresh are still on their way when the loop ends, so the count
    // is waited for, and then nothing may be pending.
    QTRY_COMPARE(model->rowCount(), rows);
    QVERIFY(!model->refreshPending());
    QCOMPARE(model->data(model->index(rows - 1, 0)).toString(), QString::number(rows));
    // One insertion and one change notice per refresh, not one per row.
    qInfo("%d rows reached the view in %d insertions and %d change notices", rows, insertions,
          changes);
    // The limit is 3000 / 30 = 100 notices, far below one per row yet loose enough for slow and
    // fast machines.
    QVERIFY2(insertions < rows / 30, qPrintable(QString::number(insertions)));
    QVERIFY2(changes < rows / 30, qPrintable(QString::number(changes)));
    // At least one insertion is required, so growth must be announced as inserted rows and not
    // only as a reset of the model.
    QVERIFY(insertions >= 1);
}

void TestOutputWindow::save_data()
{
    QTest::addColumn<QString>("fileName"); // relative to the test folder; "" cancels
    QTest::addColumn<QString>("savedAs");  // "" when nothing is saved
    QTest::addColumn<bool>("errorShown");

    QTest::addRow("extension added") << "result"
                                     << "result.xlsx" << false;
    // The suffix is recognised in capitals too, so no second .xlsx is added.
    QTest::addRow("extension kept") << "结果.XLSX"
                                    << "结果.XLSX" << false;
    QTest::addRow("dialog cancelled") << ""
                                      << "" << false;
    QTest::addRow("folder missing") << "no-such-folder/result.xlsx"
                                    << "" << true;
    // The name is the input workbook itself. The save must be refused with a message and the file
    // left as it was.
    QTest::addRow("over the workbook the tables came from") << "source.xlsx"
                                                            << "" << true;
}

void TestOutputWindow::save()
{
    QFETCH(QString, fileName);
    QFETCH(QString, savedAs);
    QFETCH(bool, errorShown);

    OutputWindow window(1);
    // The input workbook, which no save may replace.
    const QString source = m_dir.filePath("source.xlsx");
    {
        // The inner block closes the file before the window saves. Its content need not be a real
        // workbook, since only its bytes are compared later.
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("the input");
    }
    window.setSourceWorkbook(source);
    fillSample(window.link());
    QTRY_VERIFY(window.isWindowModified());
    // A null name stands for a cancelled file dialog. Other names are placed in the test folder.
    UiSeams::setNextFileName(fileName.isEmpty() ? QString() : m_dir.filePath(fileName));
    if (errorShown)
        UiSeams::setNextAnswer(QMessageBox::Ok);
    window.saveAction()->trigger();

    QCOMPARE(UiSeams::messageCount() > 0, errorShown);
    // When nothing was saved, both the window and the workbook must still count as modified, or
    // closing would lose the result without a question.
    QCOMPARE(window.isWindowModified(), savedAs.isEmpty());
    QCOMPARE(window.workbook().isModified(), savedAs.isEmpty());
    {
        // Checked in every row, so the input survives successful saves, cancelled ones and failed
        // ones alike.
        QFile f(source);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("the input"));
    }
    if (savedAs.isEmpty())
        return;
    const QString path = m_dir.filePath(savedAs);
    QCOMPARE(window.savedPath(), path);
    // In each cell's array entry 0 is the value and entry 2 the number format, where "@" means
    // text. B3 was written without a text format and must come back as a number.
    const QJsonObject cells = xlsxSheetCells(path, "Sheet2");
    QCOMPARE(cells["A1"].toArray()[0].toString(), QString("姓名"));
    QCOMPARE(cells["A2"].toArray()[2].toString(), QString("@"));
    QCOMPARE(cells["B2"].toArray()[2].toString(), QString("@"));
    QCOMPARE(cells["B3"].toArray()[0].toDouble(), 12345.0);

    // Saving again goes to the same file without asking.
    window.link().WriteCell(4, 1, QString("追加"));
    // No file name is prepared this time, so the window has to use the path it remembers from the
    // first save.
    window.saveAction()->trigger();
    QVERIFY(!window.workbook().isModified());
    QCOMPARE(xlsxSheetCells(path, "Sheet2")["A4"].toArray()[0].toString(), QString("追加"));
}

void TestOutputWindow::closing_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("busy");
    // Zero means that no question about saving is expected.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("saved");

    QTest::addRow("nothing to save") << false << false << 0 << "" << true << false;
    QTest::addRow("save") << true << false << int(QMessageBox::Save) << "kept.xlsx" << true << true;
    // Choosing to save and then cancelling the file dialog must keep the window open, because the
    // result has not been written anywhere.
    QTest::addRow("save, file dialog cancelled")
        << true << false << int(QMessageBox::Save) << "" << false << false;
    QTest::addRow("discard") << true << false << int(QMessageBox::Discard) << "" << true << false;
    QTest::addRow("cancel") << true << false << int(QMessageBox::Cancel) << "" << false << false;
    // The sheet is modified here as well, so the row also shows that the busy message takes the
    // place of the question about saving.
    QTest::addRow("busy generating") << true << true << 0 << "" << false << false;
}

void TestOutputWindow::closing()
{
    QFETCH(bool, modified);
    QFETCH(bool, busy);
    QFETCH(int, answer);
    QFETCH(QString, fileName);
    QFETCH(bool, closes);
    QFETCH(bool, saved);

    // Made with new because the window deletes itself when closed. The QPointer becomes null at
    // that moment, which is how the test sees it.
    QPointer<OutputWindow> window = new OutputWindow(2);
    window->show();
    if (modified)
        fillSample(window->link());
    window->setBusy(busy);
    // The busy message is only acknowledged with OK and offers no choice, so its answer comes from
    // here and not from the data row.
    if (busy)
        UiSeams::setNextAnswer(QMessageBox::Ok);
    if (answer)
        UiSeams::setNextAnswer(QMessageBox::StandardButton(answer));
    if (answer == QMessageBox::Save)
        UiSeams::setNextFileName(fileName.isEmpty() ? QString() : m_dir.filePath(fileName));

    window->close();
    if (closes) {
        // Deletion follows from the event loop after close() has returned, so it is waited for.
        QTRY_VERIFY(window.isNull());
    } else {
        QCoreApplication::processEvents();
        QVERIFY(!window.isNull());
        QVERIFY(window->isVisible());
    }
    if (modified && !busy)
        QCOMPARE(UiSeams::lastMessage(), OutputWindow::unsavedQuestion("输出工作簿2"));
    else if (busy)
        QCOMPARE(UiSeams::lastMessage(), OutputWindow::busyMessage());
    else
        QCOMPARE(UiSeams::messageCount(), 0);
    if (saved)
        QCOMPARE(xlsxSheetCells(m_dir.filePath(fileName), "Sheet2")["A2"].toArray()[0].toString(),
                 QString("欧阳修远先生"));
    // Where closing was refused the window is still there. Both flags must be cleared first, or
    // this close would be refused or would ask again.
    if (window) {
        window->setBusy(false);
        window->workbook().setModified(false);
        window->close();
        QTRY_VERIFY(window.isNull());
    }
}

void TestOutputWindow::closePromptSpeaksChinese()
{
    QPointer<OutputWindow> window = new OutputWindow(4);
    window->show();
    fillSample(window->link());
    QStringList captions;
    QString title;
    QObject scope;
    // No answer is prepared, so a real message box opens and its button texts can be read. The
    // handler must be set before close(), which returns only after the box has been answered.
    whenModal<QMessageBox>(&scope, [&](QMessageBox* box) {
        title = box->windowTitle();
        for (QAbstractButton* button : box->buttons())
            captions << button->text();
        box->button(QMessageBox::Cancel)->click();
    });
    window->close();
    // The order of the buttons depends on the platform, so the captions are sorted. By character
    // code 不 comes first, then 保, then 取.
    captions.sort();
    QCOMPARE(captions, (QStringList{"不保存(&D)", "保存(&S)", "取消"}));
    QCOMPARE(title, QString("青禾电子表格合并工具"));
    QVERIFY(window && window->isVisible());
    window->workbook().setModified(false);
    window->close();
    QTRY_VERIFY(window.isNull());
}

void TestOutputWindow::openInSpreadsheetProgram()
{
    OutputWindow window(3);
    fillSample(window.link());

    FakeDesktop desktop;
    // Requests for local files now go to the fake desktop, so no real program is started.
    QDesktopServices::setUrlHandler("file", &desktop, "open");
    // Unsaved: a temporary copy of its own. Saved: the file itself, until it changes again.
    window.openInSpreadsheetAction()->trigger();
    const QString saved = m_dir.filePath("kept.xlsx");
    UiSeams::setNextFileName(saved);
    QVERIFY(window.Save());
    window.openInSpreadsheetAction()->trigger();
    // The change makes the saved file out of date, so the third request must hand over a temporary
    // copy again and not the saved file.
    window.link().WriteCell(5, 1, QString("改动"));
    window.openInSpreadsheetAction()->trigger();
    // Once the handler is gone, the last call in this test reaches the platform's own service and
    // can fail as expected.
    QDesktopServices::unsetUrlHandler("file");

    QCOMPARE(desktop.opened.size(), 3);
    const QString copy = desktop.opened[0].toLocalFile();
    QCOMPARE(QFileInfo(copy).path(), TemporaryCopyFolder());
    QVERIFY(copy.endsWith("输出工作簿3.xlsx"));
    QCOMPARE(xlsxSheetCells(copy, "Sheet2")["A2"].toArray()[0].toString(), QString("欧阳修远先生"));
    QCOMPARE(desktop.opened[1].toLocalFile(), saved);
    // The copy keeps its path between requests and is rewritten, so it now contains the new A5.
    QCOMPARE(desktop.opened[2].toLocalFile(), copy);
    QCOMPARE(xlsxSheetCells(copy, "Sheet2")["A5"].toArray()[0].toString(), QString("改动"));
    // A temporary copy is no saving: the result is still unsaved.
    QVERIFY(window.workbook().isModified());
    QCOMPARE(UiSeams::messageCount(), 0);

    // The offscreen platform has no desktop services: no program takes the file.
    UiSeams::setNextAnswer(QMessageBox::Ok);
    QVERIFY(!window.OpenInSpreadsheetProgram());
    QCOMPARE(UiSeams::messageCount(), 1);
    QVERIFY(UiSeams::lastMessage().startsWith("没有找到可以打开 .xlsx 文件的电子表格程序。"));
    // Takes everything after the first full-width colon, which is the path the message names. The
    // copy must stay so that the user can still open it by hand.
    const QString kept = UiSeams::lastMessage().section("：", 1);
    QVERIFY2(QFileInfo::exists(kept), qPrintable(kept));
}

void TestOutputWindow::temporaryCopyGoesWithTheProgram()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(environment);
    // Starts this same executable again with the switch that main() looks for. The copy's folder
    // lasts as long as the process that made it, so its removal can only be seen from outside.
    child.start(QCoreApplication::applicationFilePath(), {"--temporary-copy"});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n');
    // While the program ran the copy was there; with the program its folder has gone.
    QCOMPARE(lines.value(0), QString("exists"));
    const QString copy = lines.value(1);
    // Also guards the two checks below: with an empty second line they would pass without having
    // looked at a real path.
    QVERIFY(copy.endsWith(".xlsx"));
    QVERIFY2(!QFileInfo::exists(copy), qPrintable(copy));
    QVERIFY(!QFileInfo::exists(QFileInfo(copy).path()));
}

void TestOutputWindow::saveDialogProposal_data()
{
    QTest::addColumn<QStringList>("sheets");
    QTest::addColumn<QString>("name");
    // The ending follows from which sheets have content: Sheet1 adds 对比, Sheet2 adds 合并, both
    // together 对比与合并, and neither 输出.
    QTest::addRow("merged table") << QStringList{"Sheet2"} << "十二月工资-合并.xlsx";
    QTest::addRow("comparison table") << QStringList{"Sheet1"} << "十二月工资-对比.xlsx";
    QTest::addRow("both tables") << QStringList{"Sheet1", "Sheet2"} << "十二月工资-对比与合并.xlsx";
    QTest::addRow("nothing generated") << QStringList{} << "十二月工资-输出.xlsx";
}

void TestOutputWindow::saveDialogProposal()
{
    QFETCH(QStringList, sheets);
    QFETCH(QString, name);

    QTemporaryDir folders;
    // Each row gets settings of its own. Otherwise the folder saved to in the row before would be
    // proposed here in place of the input's folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folders.filePath("settings"));
    QVERIFY(QDir(folders.path()).mkpath("input") && QDir(folders.path()).mkpath("output"));
    const QString input = folders.filePath("input/十二月工资.xls");

    OutputWindow window(1);
    window.setSourceWorkbook(input);
    // One written cell is enough for a sheet to count as generated.
    for (const QString& sheet : sheets) {
        window.link().SelectTargetSheet(sheet);
        window.link().WriteCell(1, 1, QString("姓名"));
    }
    // The first time: the input workbook's folder.
    UiSeams::setNextFileName(folders.filePath("output/结果.xlsx"));
    QVERIFY(window.Save());
    QCOMPARE(UiSeams::lastFileDialogStart(), folders.filePath("input/") + name);

    // From then on the folder last saved to, also in a later run.
    OutputWindow next(2);
    next.setSourceWorkbook(input);
    UiSeams::setNextFileName(QString());
    // The dialog is cancelled, so Save() returns false, but the folder it was about to open in has
    // been recorded by then.
    QVERIFY(!next.Save());
    QCOMPARE(QFileInfo(UiSeams::lastFileDialogStart()).path(), folders.filePath("output"));
    QVERIFY(QFileInfo::exists(folders.filePath("settings/qinghe/qinghe-merge.conf")));
    next.workbook().setModified(false);
    window.workbook().setModified(false);
    // Points the settings back to the shared folder, because `folders` is deleted when this
    // function ends.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("settings"));
}

void TestOutputWindow::placedBesideTheMainWindow_data()
{
    QTest::addColumn<QRect>("mainGeometry"); // in parts of the screen's available area
    QTest::addColumn<bool>("besideIt");
    // The numbers are percentages: a window 45 wide at the left edge leaves 55 on its right. The
    // next row starts at 55 and leaves the same room on its left.
    QTest::addRow("room on the right") << QRect(0, 0, 45, 60) << true;
    QTest::addRow("room on the left") << QRect(55, 10, 45, 60) << true;
    QTest::addRow("no room beside it") << QRect(0, 0, 100, 100) << false;
}

void TestOutputWindow::placedBesideTheMainWindow()
{
    QFETCH(QRect, mainGeometry);
    QFETCH(bool, besideIt);
    QWidget main;
    const QRect area = main.screen()->availableGeometry();
    // Scaling from the available area keeps the cases the same on any screen size, with panels and
    // task bars already taken off.
    main.setGeometry(area.x() + area.width() * mainGeometry.x() / 100,
                     area.y() + area.height() * mainGeometry.y() / 100,
                     area.width() * mainGeometry.width() / 100,
                     area.height() * mainGeometry.height() / 100);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    QList<QRect> placed;
    // The first window is gone before the second is placed, so the shift between them can come
    // only from the cascade number.
    for (int cascade = 0; cascade < 2; ++cascade) {
        OutputWindow window(cascade + 1);
        window.placeBeside(&main, cascade);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.screen(), main.screen());
        QVERIFY2(area.contains(window.frameGeometry()), "on the screen, whole");
        // When there is room the two frames must not overlap at all. When the main window fills
        // the screen they have to, since the new window must still be wholly on the screen.
        QCOMPARE(window.frameGeometry().intersects(main.frameGeometry()), !besideIt);
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        placed << window.frameGeometry();
    }
    // A second window does not hide the first one's title bar.
    QCOMPARE(placed[1].topLeft() - placed[0].topLeft(), QPoint(24, 24));
}

void TestOutputWindow::dialogsBelongToTheWindow()
{
    OutputWindow window(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    fillSample(window.link());
    UiSeams::setNextFileName(QString()); // the save dialog, cancelled
    QVERIFY(!window.Save());
    QCOMPARE(UiSeams::lastParent(), &window);
    UiSeams::setNextFileName(m_dir.filePath("nowhere/x.xlsx")); // a save that fails
    UiSeams::setNextAnswer(QMessageBox::Ok);
    QVERIFY(!window.Save());
    // The cancelled file dialog before this is not counted as a message; only the failed save is.
    QCOMPARE(UiSeams::messageCount(), 1);
    QCOMPARE(UiSeams::lastParent(), &window);
    window.setBusy(true);
    UiSeams::setNextAnswer(QMessageBox::Ok);
    window.close();
    QCOMPARE(UiSeams::lastMessage(), OutputWindow::busyMessage());
    QCOMPARE(UiSeams::lastParent(), &window);
    window.setBusy(false);
    // The answer has to be Cancel: the window is on the stack and must survive the close.
    UiSeams::setNextAnswer(QMessageBox::Cancel);
    window.close();
    QCOMPARE(UiSeams::lastParent(), &window);
    QVERIFY(window.isVisible());
}

// The comparison's marked cells show their fill; F3 and Shift+F3 (and the two buttons) walk
// the rows that have one, and say so at either end.
void TestOutputWindow::differencesShownAndVisitedByF3()
{
    OutputWindow window(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    OutputWorkbookLink& link = window.link();
    link.SelectTargetSheet("Sheet1");
    for (int row = 1; row <= 8; ++row)
        for (int column = 1; column <= 4; ++column)
            link.WriteCell(row, column, QString("%1-%2").arg(row).arg(column));
    // Row 3 has two marked cells and row 6 has one, which shows below whether F3 goes from row to
    // row or from cell to cell.
    link.SetCellFill(3, 2, 0xFFC7CE);
    link.SetCellFill(3, 4, 0xFFC7CE);
    link.SetCellFill(6, 3, 0xFFC7CE);
    window.showSheet("Sheet1");
    OutputSheetModel* model = window.sheetModel(0);
    // Waits for the refresh that brings the fill to the model; 0xFFC7CE is split into its red,
    // green and blue bytes.
    QTRY_COMPARE(model->data(model->index(2, 1), Qt::BackgroundRole).value<QColor>(),
                 QColor(0xFF, 0xC7, 0xCE));
    QVERIFY(!model->data(model->index(2, 0), Qt::BackgroundRole).isValid());

    QTableView* view = window.sheetView(0);
    view->setFocus();
    // Gives column and row counted from 1, as they were written, so QPoint(2, 3) is the cell
    // filled by SetCellFill(3, 2).
    const auto current = [view] {
        return QPoint(view->currentIndex().column() + 1, view->currentIndex().row() + 1);
    };
    QTest::keyClick(view, Qt::Key_F3);
    QCOMPARE(current(), QPoint(2, 3));
    // The second step goes to row 6 and passes over the other marked cell of row 3, as a row is
    // visited once, at its first marked cell.
    QTest::keyClick(view, Qt::Key_F3);
    QCOMPARE(current(), QPoint(3, 6));
    // Past the last marked row the current cell stays where it is and the status bar says so.
    // There is no wrapping round to row 3.
    QTest::keyClick(view, Qt::Key_F3);
    QCOMPARE(current(), QPoint(3, 6));
    QCOMPARE(window.statusBar()->currentMessage(), QString("下面没有标出的差异了"));
    QTest::keyClick(view, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(current(), QPoint(2, 3));
    window.previousDifferenceAction()->trigger();
    QCOMPARE(current(), QPoint(2, 3));
    QCOMPARE(window.statusBar()->currentMessage(), QString("上面没有标出的差异了"));
    window.nextDifferenceAction()->trigger();
    QCOMPARE(current(), QPoint(3, 6));
}

// Run as a program of its own: hands an unsaved result to the "spreadsheet program", says
// whether the copy is there and where, and ends.
int temporaryCopyProgram()
{
    OutputWindow window(7);
    fillSample(window.link());
    FakeDesktop desktop;
    QDesktopServices::setUrlHandler("file", &desktop, "open");
    // The return value is not needed: if nothing was handed over, the list is empty, the path is
    // empty too, and "missing" is printed.
    window.OpenInSpreadsheetProgram();
    QDesktopServices::unsetUrlHandler("file");
    const QString copy = desktop.opened.value(0).toLocalFile();
    // The parent test reads these two lines by position, state first and path second, so nothing
    // else may be printed before them.
    std::printf("%s\n%s\n", QFileInfo::exists(copy) ? "exists" : "missing", qPrintable(copy));
    window.workbook().setModified(false);
    return 0;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // value(1) gives an empty string when there is no argument, so a plain start goes on to the
    // tests. The switch is checked first because Qt Test would not know it.
    if (app.arguments().value(1) == QLatin1String("--temporary-copy"))
        return temporaryCopyProgram();
    TestOutputWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_gui_outputwindow.moc"
