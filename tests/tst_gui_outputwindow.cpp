#include "app/OutputSheetModel.h"
#include "app/OutputWindow.h"
#include "app/UiSeams.h"
#include "guitestsupport.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"
#include "testsupport.h"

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
    void saveAs();
    void saveAfterAnOutsideChange_data();
    void saveAfterAnOutsideChange();
    void openInSpreadsheetProgram();
    void noSpreadsheetProgram();
    void saveDialogProposal_data();
    void saveDialogProposal();
    void titleNamesFileAndInputs();
    void newTableReplacesOrGoesBelow_data();
    void newTableReplacesOrGoesBelow();
    void otherInputsAsked_data();
    void otherInputsAsked();
    void placedBesideTheMainWindow_data();
    void placedBesideTheMainWindow();
    void sideBySideOrInFront();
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
    QTest::addRow("extension kept") << "结果.XLSX"
                                    << "结果.XLSX" << false;
    QTest::addRow("dialog cancelled") << ""
                                      << "" << false;
    QTest::addRow("folder missing") << "no-such-folder/result.xlsx"
                                    << "" << true;
    QTest::addRow("over the workbook the tables came from") << "source.xlsx"
                                                            << "" << true;
    QTest::addRow("over the added second workbook") << "second.xlsx"
                                                    << "" << true;
    QTest::addRow("over the second workbook by another name") << "second-link.xlsx"
                                                              << "" << true;
}

void TestOutputWindow::save()
{
    QFETCH(QString, fileName);
    QFETCH(QString, savedAs);
    QFETCH(bool, errorShown);

    OutputWindow window(1);
    // The input workbooks, which no save may replace.
    const QString source = m_dir.filePath("source.xlsx");
    const QString second = m_dir.filePath("second.xlsx");
    for (const QString& input : {source, second}) {
        QFile f(input);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("the input");
    }
    QFile::link(second, m_dir.filePath("second-link.xlsx"));
    window.workbook().addInputs({source, second});
    fillSample(window.link());
    QTRY_VERIFY(window.isWindowModified());
    UiSeams::setNextFileName(fileName.isEmpty() ? QString() : m_dir.filePath(fileName));
    if (errorShown)
        UiSeams::setNextAnswer(QMessageBox::Ok);
    window.saveAction()->trigger();

    QCOMPARE(UiSeams::messageCount() > 0, errorShown);
    QCOMPARE(window.isWindowModified(), savedAs.isEmpty());
    QCOMPARE(window.workbook().isModified(), savedAs.isEmpty());
    for (const QString& input : {source, second}) {
        QFile f(input);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("the input"));
    }
    if (savedAs.isEmpty())
        return;
    const QString path = m_dir.filePath(savedAs);
    QCOMPARE(window.savedPath(), path);
    const QJsonObject cells = xlsxSheetCells(path, "Sheet2");
    QCOMPARE(cells["A1"].toArray()[0].toString(), QString("姓名"));
    QCOMPARE(cells["A2"].toArray()[2].toString(), QString("@"));
    QCOMPARE(cells["B2"].toArray()[2].toString(), QString("@"));
    QCOMPARE(cells["B3"].toArray()[0].toDouble(), 12345.0);

    // Saving again goes to the same file without asking.
    window.link().WriteCell(4, 1, QString("追加"));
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

void TestOutputWindow::saveAs()
{
    OutputWindow window(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    fillSample(window.link());
    const QString first = m_dir.filePath("first.xlsx");
    UiSeams::setNextFileName(first);
    QVERIFY(window.Save());
    // Ctrl+Shift+S asks again, starting from the file saved, and the window goes on with the
    // new one: 保存 writes there from now on.
    const QString second = m_dir.filePath("second-copy");
    UiSeams::setNextFileName(second);
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(UiSeams::lastFileDialogStart(), first);
    QCOMPARE(window.savedPath(), second + ".xlsx");
    QVERIFY(window.windowTitle().startsWith("second-copy.xlsx[*]"));
    window.link().WriteCell(9, 1, QString("追加"));
    window.saveAction()->trigger();
    QCOMPARE(xlsxSheetCells(second + ".xlsx", "Sheet2")["A9"].toArray()[0].toString(), "追加");
    QVERIFY(!xlsxSheetCells(first, "Sheet2").contains("A9"));
    QVERIFY(window.saveAsAction()->text().startsWith("另存为"));
    QCOMPARE(window.saveAsAction()->shortcut(), QKeySequence("Ctrl+Shift+S"));
}

void TestOutputWindow::saveAfterAnOutsideChange_data()
{
    QTest::addColumn<QString>("change"); // what another program did to the saved file
    QTest::addColumn<QString>("answer"); // "" when nothing may be asked
    QTest::addColumn<QString>("kept");   // whose the file is afterwards: "ours", "theirs"
    QTest::addRow("unchanged: saved without a question") << ""
                                                         << ""
                                                         << "ours";
    QTest::addRow("written into, overwritten") << "write"
                                               << "覆盖"
                                               << "ours";
    QTest::addRow("written into, cancelled") << "write"
                                             << "取消"
                                             << "theirs";
    QTest::addRow("written into, saved elsewhere") << "write"
                                                   << "另存为"
                                                   << "theirs";
    QTest::addRow("replaced by a rename, same size") << "rename"
                                                     << "取消"
                                                     << "theirs";
    QTest::addRow("removed: written again") << "remove"
                                            << ""
                                            << "ours";
}

void TestOutputWindow::saveAfterAnOutsideChange()
{
    QFETCH(QString, change);
    QFETCH(QString, answer);
    QFETCH(QString, kept);
    QTemporaryDir folder;
    const QString path = folder.filePath("十二月工资-合并.xlsx");
    OutputWindow window(1);
    fillSample(window.link());
    UiSeams::setNextFileName(path);
    QVERIFY(window.Save());
    const QByteArray ours = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(!ours.isEmpty());
    // "Their" file: the spreadsheet program's save, of another content.
    QByteArray theirs = ours;
    theirs[theirs.size() - 1] = theirs.back() ^ 1;
    if (change == "write") {
        QTest::qWait(20); // past the file system's time step
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(theirs + "!");
    } else if (change == "rename") {
        // Size and time as they were: only the file's identity tells.
        const QDateTime time = QFileInfo(path).lastModified();
        QFile f(folder.filePath("new"));
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.write(theirs);
        f.setFileTime(time, QFileDevice::FileModificationTime);
        f.close();
        QVERIFY(QFile::remove(path) && QFile::rename(folder.filePath("new"), path));
    } else if (change == "remove") {
        QVERIFY(QFile::remove(path));
    }
    window.link().WriteCell(8, 1, QString("新结果"));
    UiSeams::reset();
    if (!answer.isEmpty())
        UiSeams::setNextChoice(answer);
    const QString elsewhere = folder.filePath("另存.xlsx");
    if (answer == "另存为")
        UiSeams::setNextFileName(elsewhere);
    const bool saved = window.Save();

    QCOMPARE(UiSeams::messageCount(), answer.isEmpty() ? 0 : 1);
    if (!answer.isEmpty())
        QCOMPARE(UiSeams::lastMessage(), "“" + path + "”已被其他程序修改：覆盖 / 另存为 / 取消");
    QCOMPARE(saved, answer != "取消");
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray now = f.readAll();
    if (kept == "theirs") {
        QVERIFY(now.startsWith(theirs));
    } else {
        QCOMPARE(xlsxSheetCells(path, "Sheet2")["A8"].toArray()[0].toString(), "新结果");
        // Saved by us again: the next save asks nothing.
        window.link().WriteCell(9, 1, QString("又一次"));
        QVERIFY(window.Save());
        QCOMPARE(UiSeams::messageCount(), answer.isEmpty() ? 0 : 1);
    }
    if (answer == "另存为") {
        QCOMPARE(window.savedPath(), elsewhere);
        QCOMPARE(xlsxSheetCells(elsewhere, "Sheet2")["A8"].toArray()[0].toString(), "新结果");
    }
    window.workbook().setModified(false);
}

namespace {
// A desktop of the test's own for the program that opens .xlsx: our own entry is the default,
// `calc.desktop` (when wanted) records the arguments it is started with into `record`.
void fakeDesktop(const QTemporaryDir& root, bool withCalc, const QString& record)
{
    const QByteArray base = root.path().toLocal8Bit();
    qputenv("XDG_DATA_HOME", base + "/home");
    qputenv("XDG_DATA_DIRS", base + "/usr");
    qputenv("XDG_CONFIG_DIRS", base + "/etc");
    QDir().mkpath(root.filePath("home/applications"));
    QDir().mkpath(root.filePath("config"));
    const QString program = root.filePath("calc");
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(record).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto entry = [&](const QString& id) {
        QFile file(root.filePath("home/applications/" + id));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %f\n"
                                  "MimeType=application/"
                                  "vnd.openxmlformats-officedocument.spreadsheetml.sheet;\n")
                       .arg(id, program)
                       .toUtf8());
    };
    // Our own entry could start a program, and it is the default: it is skipped by its id.
    entry("qinghe-merge.desktop");
    if (withCalc)
        entry("calc.desktop");
    QFile list(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/mimeapps.list");
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("[Default Applications]\napplication/"
               "vnd.openxmlformats-officedocument.spreadsheetml.sheet=qinghe-merge.desktop;\n");
}

QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

void TestOutputWindow::openInSpreadsheetProgram()
{
    QTemporaryDir root;
    const QString record = root.filePath("opened.txt");
    fakeDesktop(root, true, record);
    OutputWindow window(3);
    fillSample(window.link());

    // Unsaved: it asks to save first, with the save dialog; declined, nothing is opened.
    UiSeams::setNextAnswer(QMessageBox::Cancel);
    QVERIFY(!window.OpenInSpreadsheetProgram());
    QCOMPARE(UiSeams::lastMessage(), OutputWindow::openNeedsSaveQuestion("输出工作簿3"));
    const QString saved = m_dir.filePath("opened.xlsx");
    UiSeams::setNextAnswer(QMessageBox::Save);
    UiSeams::setNextFileName(saved);
    window.openInSpreadsheetAction()->trigger();
    QCOMPARE(UiSeams::messageCount(), 2);
    QVERIFY(UiSeams::lastFileDialogStart().endsWith("输出工作簿3-合并.xlsx"));
    QVERIFY(!window.workbook().isModified());
    // The program the desktop would use, our own default passed over, gets the saved file.
    QTRY_COMPARE(fileText(record), saved + "\n");
    QCOMPARE(xlsxSheetCells(saved, "Sheet2")["A2"].toArray()[0].toString(), "欧阳修远先生");

    // Saved and unchanged: opened without a question.
    QFile::remove(record);
    window.openInSpreadsheetAction()->trigger();
    QTRY_COMPARE(fileText(record), saved + "\n");
    QCOMPARE(UiSeams::messageCount(), 2);

    // Changed since: asked again, and saved to the same file before it is opened.
    QFile::remove(record);
    window.link().WriteCell(5, 1, QString("改动"));
    UiSeams::setNextAnswer(QMessageBox::Save);
    window.openInSpreadsheetAction()->trigger();
    QCOMPARE(UiSeams::messageCount(), 3);
    QTRY_COMPARE(fileText(record), saved + "\n");
    QCOMPARE(xlsxSheetCells(saved, "Sheet2")["A5"].toArray()[0].toString(), "改动");
}

void TestOutputWindow::noSpreadsheetProgram()
{
    QTemporaryDir root;
    const QString record = root.filePath("opened.txt");
    fakeDesktop(root, false, record);
    OutputWindow window(3);
    fillSample(window.link());
    const QString saved = m_dir.filePath("alone.xlsx");
    UiSeams::setNextFileName(saved);
    QVERIFY(window.Save());

    FakeDesktop desktop;
    QDesktopServices::setUrlHandler("file", &desktop, "open");
    UiSeams::setNextChoice("确定");
    QVERIFY(!window.OpenInSpreadsheetProgram());
    QCOMPARE(UiSeams::lastMessage(), OutputWindow::noProgramMessage(saved));
    QVERIFY(UiSeams::lastMessage().startsWith("没有找到可以打开 .xlsx 的电子表格程序"));
    QVERIFY(desktop.opened.isEmpty());
    // Its button opens the folder that holds the file.
    UiSeams::setNextChoice("打开所在文件夹");
    QVERIFY(!window.OpenInSpreadsheetProgram());
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(desktop.opened, (QList<QUrl>{QUrl::fromLocalFile(m_dir.path())}));
    // Our own entry was there all the time: it is never started.
    QVERIFY(!QFileInfo::exists(record));
}

void TestOutputWindow::titleNamesFileAndInputs()
{
    OutputWindow window(2);
    QCOMPARE(window.windowTitle(), "输出工作簿2[*] — 输出");
    fillSample(window.link());
    window.tableWritten("Sheet2", "合并表", 1, 3, {m_dir.filePath("十二月工资.xlsx")}, false);
    QCOMPARE(window.windowTitle(), "输出工作簿2[*] — 输出（来自 十二月工资.xlsx）");
    UiSeams::setNextFileName(m_dir.filePath("十二月工资-合并.xlsx"));
    QVERIFY(window.Save());
    QCOMPARE(window.windowTitle(), "十二月工资-合并.xlsx[*] — 输出（来自 十二月工资.xlsx）");
    QVERIFY(!window.isWindowModified());
    QVERIFY(window.statusBar()->currentMessage().startsWith("已保存"));
    // "已保存" is gone as soon as there is something new.
    window.link().WriteCell(4, 1, QString("新"));
    QTRY_VERIFY(window.isWindowModified());
    QVERIFY(!window.statusBar()->currentMessage().startsWith("已保存"));
    window.tableWritten("Sheet1", "并列对比表", 1, 1,
                        {m_dir.filePath("十二月工资.xlsx"), m_dir.filePath("社保.xlsx")}, false);
    QCOMPARE(window.windowTitle(),
             "十二月工资-合并.xlsx[*] — 输出（来自 十二月工资.xlsx、社保.xlsx）");
    window.workbook().setModified(false);
}

void TestOutputWindow::newTableReplacesOrGoesBelow_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("newFirst"); // where the new table stands afterwards; 0: not written
    QTest::addColumn<int>("rows");     // rows the sheet holds afterwards
    QTest::addRow("replace") << "替换" << 1 << 640;
    QTest::addRow("write below") << "写在下面" << 307 << 946;
    QTest::addRow("cancel") << "取消" << 0 << 306;
}

void TestOutputWindow::newTableReplacesOrGoesBelow()
{
    QFETCH(QString, answer);
    QFETCH(int, newFirst);
    QFETCH(int, rows);
    OutputWindow window(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    OutputWorkbookLink& link = window.link();
    const auto writeTable = [&link](int first, int count, const QString& tag) {
        for (int row = first; row < first + count; ++row) {
            link.WriteCell(row, 1, tag + QString::number(row - first));
            link.WriteCell(row, 2, QString("x"));
        }
    };
    const QStringList inputs{m_dir.filePath("十二月工资.xlsx")};
    link.SelectTargetSheet("Sheet2");
    // An empty sheet asks nothing.
    QCOMPARE(window.askPlacement("Sheet2"), OutputWindow::Placement::Below);
    QCOMPARE(UiSeams::messageCount(), 0);
    writeTable(1, 306, "旧");
    window.tableWritten("Sheet2", "合并表", 1, 306, inputs, false);

    UiSeams::setNextChoice(answer);
    const OutputWindow::Placement placement = window.askPlacement("Sheet2");
    QCOMPARE(UiSeams::lastMessage(),
             QString("Sheet2 已有合并表（第1–306行）：替换 / 写在下面 / 取消"));
    if (placement != OutputWindow::Placement::Cancel) {
        // The generator writes below the sheet's last row whichever was chosen: a cancelled
        // generation takes its own rows back and leaves the older table as it was.
        QCOMPARE(link.LastUsedRow(), 306);
        writeTable(307, 640, "新");
        window.tableWritten("Sheet2", "合并表", 307, 946, inputs,
                            placement == OutputWindow::Placement::Replace);
    }
    QCOMPARE(window.workbook().lastRow(1), rows);
    QTableView* view = window.sheetView(1);
    QCOMPARE(window.sheetTabs()->currentIndex(), 1);
    if (newFirst == 0) {
        QCOMPARE(window.workbook().cell(1, 306, 1)->value, T("旧305"));
        return;
    }
    QCOMPARE(window.workbook().cell(1, newFirst, 1)->value, T("新0"));
    QCOMPARE(window.workbook().cell(1, rows, 1)->value, T("新639"));
    QCOMPARE(window.statusBar()->currentMessage(),
             QString("合并表写在 Sheet2 第%1–%2行").arg(newFirst).arg(rows));
    // Scrolled to the new table's first row, which is the current one.
    QCOMPARE(view->currentIndex().row(), newFirst - 1);
    QTRY_COMPARE(view->rowAt(0), newFirst - 1);
    // The next question names what the sheet holds now.
    UiSeams::setNextChoice("取消");
    window.askPlacement("Sheet2");
    QCOMPARE(UiSeams::lastMessage(),
             newFirst == 1
                 ? QString("Sheet2 已有合并表（第1–640行）：替换 / 写在下面 / 取消")
                 : QString("Sheet2 已有合并表（第1–306行）、合并表（第307–946行）：替换 / "
                           "写在下面 / 取消"));
    window.workbook().setModified(false);
}

void TestOutputWindow::otherInputsAsked_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QString>("answer"); // "" when nothing may be asked
    QTest::addColumn<int>("choice");
    using Choice = OutputWindow::InputChoice;
    QTest::addRow("the same input")
        << QStringList{"十二月工资.xlsx"} << "" << int(Choice::WriteHere);
    QTest::addRow("the same with a second one here already")
        << QStringList{"十二月工资.xlsx", "社保.xlsx"} << "" << int(Choice::WriteHere);
    QTest::addRow("another input, new output")
        << QStringList{"核对.xlsx"} << "新建输出工作簿" << int(Choice::NewOutput);
    QTest::addRow("another input, written here")
        << QStringList{"核对.xlsx"} << "仍写入这里" << int(Choice::WriteHere);
    QTest::addRow("another input, cancelled")
        << QStringList{"核对.xlsx"} << "取消" << int(Choice::Cancel);
}

void TestOutputWindow::otherInputsAsked()
{
    QFETCH(QStringList, inputs);
    QFETCH(QString, answer);
    QFETCH(int, choice);
    OutputWindow window(1);
    // A new output workbook takes any input.
    QCOMPARE(window.askAboutInputs({"/a/核对.xlsx"}), OutputWindow::InputChoice::WriteHere);
    window.workbook().addInputs({"/a/十二月工资.xlsx", "/a/社保.xlsx"});
    for (QString& input : inputs)
        input.prepend("/a/");
    if (!answer.isEmpty())
        UiSeams::setNextChoice(answer);
    QCOMPARE(int(window.askAboutInputs(inputs)), choice);
    QCOMPARE(UiSeams::messageCount(), answer.isEmpty() ? 0 : 1);
    if (!answer.isEmpty())
        QVERIFY(UiSeams::lastMessage().endsWith("新建输出工作簿 / 仍写入这里 / 取消"));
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
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folders.filePath("settings"));
    QVERIFY(QDir(folders.path()).mkpath("input") && QDir(folders.path()).mkpath("output"));
    const QString input = folders.filePath("input/十二月工资.xls");

    OutputWindow window(1);
    window.workbook().addInputs({input});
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
    next.workbook().addInputs({input});
    UiSeams::setNextFileName(QString());
    QVERIFY(!next.Save());
    QCOMPARE(QFileInfo(UiSeams::lastFileDialogStart()).path(), folders.filePath("output"));
    QVERIFY(QFileInfo::exists(folders.filePath("settings/qinghe/qinghe-merge.conf")));
    next.workbook().setModified(false);
    window.workbook().setModified(false);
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
    main.setGeometry(area.x() + area.width() * mainGeometry.x() / 100,
                     area.y() + area.height() * mainGeometry.y() / 100,
                     area.width() * mainGeometry.width() / 100,
                     area.height() * mainGeometry.height() / 100);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    const QRect mainBefore = main.frameGeometry();

    QList<QRect> placed;
    for (int cascade = 0; cascade < 2; ++cascade) {
        OutputWindow window(cascade + 1);
        window.placeBeside(&main, cascade);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.screen(), main.screen());
        QVERIFY2(area.contains(window.frameGeometry()), "on the screen, whole");
        QCOMPARE(window.frameGeometry().intersects(main.frameGeometry()), !besideIt);
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        placed << window.frameGeometry();
    }
    // With room on a side the main window stays where the user put it.
    QCOMPARE(main.frameGeometry(), mainBefore);
    // A second window does not hide the first one's title bar.
    QCOMPARE(placed[1].topLeft() - placed[0].topLeft(), QPoint(24, 24));
}

// The main window in its usual size, centred as it starts: on a screen that has the room for
// both (1920×1080) the two stand side by side, the main window moved for it; on a smaller one
// (1280×800, run as a test of its own) the output window is offset from it, in front.
void TestOutputWindow::sideBySideOrInFront()
{
    QWidget main;
    const QRect area = main.screen()->availableGeometry();
    main.resize(910, 644);
    main.move(area.x() + (area.width() - 910) / 2, area.y() + (area.height() - 644) / 2);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    const QPoint mainBefore = main.frameGeometry().topLeft();
    OutputWindow window(1);
    window.placeBeside(&main, 0);
    window.show();
    window.raise();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY2(area.contains(window.frameGeometry()), "on the screen, whole");
    if (area.width() >= 1920) {
        QVERIFY(!window.frameGeometry().intersects(main.frameGeometry()));
        QCOMPARE(main.frameGeometry().left(), area.left());
        QCOMPARE(window.frameGeometry().left(), main.frameGeometry().right() + 1);
        QCOMPARE(window.frameGeometry().top(), main.frameGeometry().top());
        QCOMPARE(window.width(), 900);
    } else if (area.width() == 1280) {
        QCOMPARE(main.frameGeometry().topLeft(), mainBefore);
        QCOMPARE(window.frameGeometry().topLeft(), mainBefore + QPoint(48, 48));
        QVERIFY(window.frameGeometry().intersects(main.frameGeometry()));
        // In front: the top-most window at the overlap is the output window.
        const QPoint overlap = window.frameGeometry().topLeft() + QPoint(100, 100);
        QCOMPARE(QApplication::topLevelAt(overlap), &window);
    } else {
        QSKIP("run on the 1920×1080 and 1280×800 screens");
    }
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

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestOutputWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_gui_outputwindow.moc"
