// Keys of several fields and 表二's own key names, through the main window: the "选择…"
// dialog and the 表二关联字段 box, on a workbook the test writes.
#include "app/MainWindow.h"
#include "app/OutputWindow.h"
#include "app/UiSeams.h"
#include "guitestsupport.h"
#include "headers/HeaderReviewDialog.h"
#include "headers/KeyFieldsDialog.h"
#include "keysworkbook.h"
#include "outputgrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

namespace {

// The dialog's fields, after toggling the tick of each of `toggles` in turn.
QStringList toggleKeyFields(KeyFieldsDialog* dialog, const QStringList& toggles)
{
    QStringList items;
    for (int i = 0; i < dialog->keyFieldList->count(); ++i)
        items << dialog->keyFieldList->item(i)->text();
    for (const QString& field : toggles) {
        QListWidgetItem* item = dialog->keyFieldList->findItems(field, Qt::MatchExactly)[0];
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    return items;
}

} // namespace

class TestGuiKeys : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void chooseDialog_data();
    void chooseDialog();
    void chooseBeforeAnyWorkbook();
    void secondKeyBox_data();
    void secondKeyBox();
    void chooseSecondKeyDialog_data();
    void chooseSecondKeyDialog();

private:
    void tick(const QString& sheet, const QStringList& fields);

    QTemporaryDir m_dir;
    QString m_workbook;
    std::unique_ptr<MainWindow> m_form;
};

void TestGuiKeys::initTestCase()
{
    initApplicationLook();
    // This has to come before the first TMainForm is built, because setPath does not affect
    // QSettings objects that already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("settings"));
    m_workbook = m_dir.filePath("职工.xlsx");
    writeKeysWorkbook(m_workbook);
}

void TestGuiKeys::init()
{
    UiSeams::reset();
    m_form = std::make_unique<MainWindow>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestGuiKeys::cleanup()
{
    // Output windows are closed while the main form still exists. Events are processed last, so
    // whatever the teardown posted is handled before the next form is built.
    closeOutputWindows();
    m_form.reset();
    QCoreApplication::processEvents();
}

void TestGuiKeys::tick(const QString& sheet, const QStringList& fields)
{
    const int index =
        int(m_form->sheetList->findItems(sheet, Qt::MatchExactly).isEmpty()
                ? -1
                : m_form->sheetList->row(m_form->sheetList->findItems(sheet, Qt::MatchExactly)[0]));
    QVERIFY2(index >= 0, qPrintable(sheet));
    QListWidget* list = m_form->fieldCheckLists().value(index);
    for (const QString& field : fields) {
        const QList<QListWidgetItem*> items = list->findItems(field, Qt::MatchExactly);
        QVERIFY2(items.size() == 1, qPrintable(field));
        items.first()->setCheckState(Qt::Checked);
    }
}

// Each row toggles the named fields one after another, so naming a field twice flips it back. The
// starting ticks come from what is typed in the key box, not from the fields ticked on the page.
void TestGuiKeys::chooseDialog_data()
{
    QTest::addColumn<QString>("start");      // the key box before
    QTest::addColumn<QStringList>("ticked"); // ticked at the start, in order
    QTest::addColumn<QStringList>("toggles");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("order"); // the dialog's key line at the end
    QTest::addColumn<QString>("box");   // the key box after

    QTest::addRow("a second field")
        << "姓名" << QStringList{"姓名"} << QStringList{"工号"} << true << "关联字段：姓名 + 工号"
        << "姓名 + 工号";
    // The key starts as 姓名; unticking it leaves nothing, ticking 工号 gives 工号, and ticking 姓名 again
    // appends it. The result is 工号 + 姓名, although the sheet lists 姓名 first.
    QTest::addRow("order follows the ticks")
        << "姓名" << QStringList{"姓名"} << QStringList{"姓名", "工号", "姓名"} << true
        << "关联字段：工号 + 姓名"
        << "工号 + 姓名";
    QTest::addRow("typed pair ticked in its order, one taken off")
        << "工号 + 姓名" << QStringList{"工号", "姓名"} << QStringList{"工号"} << true
        << "关联字段：姓名"
        << "姓名";
    QTest::addRow("a typed name the sheet lacks is left out")
        << "编号" << QStringList{} << QStringList{"工资"} << true << "关联字段：工资"
        << "工资";
    QTest::addRow("cancel keeps the box")
        << "姓名" << QStringList{"姓名"} << QStringList{"工号"} << false << "关联字段：姓名 + 工号"
        << "姓名";
    // Unticking the only key empties the selection, which also makes the test expect a disabled OK
    // button.
    QTest::addRow("nothing ticked: only cancel")
        << "姓名" << QStringList{"姓名"} << QStringList{"姓名"} << false << "关联字段：（尚未勾选）"
        << "姓名";
}

void TestGuiKeys::chooseDialog()
{
    QFETCH(QString, start);
    QFETCH(QStringList, ticked);
    QFETCH(QStringList, toggles);
    QFETCH(bool, accept);
    QFETCH(QString, order);
    QFETCH(QString, box);

    UiSeams::setNextFileName(m_workbook);
    QTest::mouseClick(m_form->chooseWorkbookButton, Qt::LeftButton);
    // Before any review, 表一 is the first sheet with a ticked field.
    tick("Sheet2$", {"奖金"});
    tick("Sheet1$", {"工资"});
    m_form->keyFieldEdit->setText(start);

    QStringList items, tickedAtStart;
    QString sheetLine, orderLine, note;
    bool okEnabled = true;
    QObject scope;
    whenModal<KeyFieldsDialog>(&scope, [&](KeyFieldsDialog* dialog) {
        sheetLine = dialog->sheetLabel->text();
        note = dialog->exactNoteLabel->text();
        tickedAtStart = dialog->keyFields();
        items = toggleKeyFields(dialog, toggles);
        orderLine = dialog->keyOrderLabel->text();
        okEnabled = dialog->okButton->isEnabled();
        QTest::mouseClick(accept ? dialog->okButton : dialog->cancelButton, Qt::LeftButton);
    });
    QTest::mouseClick(m_form->chooseKeyButton, Qt::LeftButton);

    QCOMPARE(items, (QStringList{"姓名", "工号", "工资"}));
    QVERIFY2(sheetLine.contains("表一“Sheet1$”"), qPrintable(sheetLine));
    QVERIFY2(note.contains("精确匹配"), qPrintable(note));
    QCOMPARE(tickedAtStart, ticked);
    QCOMPARE(orderLine, order);
    QCOMPARE(okEnabled, order != "关联字段：（尚未勾选）");
    QCOMPARE(m_form->keyFieldEdit->text(), box);
}

void TestGuiKeys::chooseBeforeAnyWorkbook()
{
    bool opened = false;
    QObject scope;
    whenModal<KeyFieldsDialog>(&scope, [&](KeyFieldsDialog* dialog) {
        opened = true;
        dialog->reject();
    });
    UiSeams::setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(m_form->chooseKeyButton, Qt::LeftButton);
    QVERIFY(!opened);
    QCOMPARE(UiSeams::messageCount(), 1);
    QVERIFY(UiSeams::lastMessage().contains("请先选择电子表格文件"));
    QCOMPARE(m_form->keyFieldEdit->text(), "姓名");
}

void TestGuiKeys::secondKeyBox_data()
{
    QTest::addColumn<QString>("secondKey");
    QTest::addColumn<QStringList>("reviewLines"); // among the review's lines; none: refused
    QTest::addColumn<QString>("message");         // the last message box, if any
    QTest::addColumn<QStringList>("header");      // of the comparison; none: not generated

    QTest::addRow("表二's own names")
        << "职工姓名 + 员工编号"
        << QStringList{"【Sheet1$】-姓名", "【Sheet1$】-工号", "【Sheet2$】-职工姓名",
                       "【Sheet2$】-员工编号",
                       "通过系统分析:得出上面的表格均含有关联字段,如果您认为有问题可以在指定表头处"
                       "重新指定表头直到符合你的要求!"}
        << "" << QStringList{"姓名", "工号", "工资", "职工姓名", "员工编号", "奖金"};
    // Empty: 表二 is looked for under 表一's names, and the review says what it lacks.
    QTest::addRow("empty box, 表二 lacks 表一's names")
        << "" << QStringList{"以下表格没有关联字段【姓名、工号】:【Sheet2$】"}
        << "工作表“Sheet2$”中没有关联字段“姓名”" << QStringList{};
    // "+" and "＋" with or without blanks, as an input method gives them.
    for (const char* typed : {"职工姓名+员工编号", "职工姓名＋员工编号", "职工姓名 ＋员工编号"})
        QTest::addRow("typed as %s", typed)
            << QString::fromUtf8(typed)
            << QStringList{"【Sheet2$】-职工姓名", "【Sheet2$】-员工编号"} << ""
            << QStringList{"姓名", "工号", "工资", "职工姓名", "员工编号", "奖金"};
    QTest::addRow("one name short") << "职工姓名" << QStringList{}
                                    << "表二关联字段有 1 个，表一关联字段有 2 个" << QStringList{};
}

void TestGuiKeys::secondKeyBox()
{
    QFETCH(QString, secondKey);
    QFETCH(QStringList, reviewLines);
    QFETCH(QString, message);
    QFETCH(QStringList, header);

    UiSeams::setNextFileName(m_workbook);
    QTest::mouseClick(m_form->chooseWorkbookButton, Qt::LeftButton);
    tick("Sheet1$", {"姓名", "工号", "工资"});
    tick("Sheet2$", {"奖金"});
    m_form->keyFieldEdit->setText("姓名 + 工号");
    m_form->secondKeyFieldEdit->setText(secondKey);
    QCOMPARE(m_form->SecondKeyField(), secondKey);

    // Refusals and errors are answered at once.
    for (int i = 0; i < 3; ++i)
        UiSeams::setNextAnswer(QMessageBox::Ok);
    QString reviewText;
    bool reviewed = false;
    QObject scope;
    whenModal<HeaderReviewDialog>(&scope, [&](HeaderReviewDialog* review) {
        reviewed = true;
        reviewText = review->reportView->toPlainText();
        review->close();
    });
    QTest::mouseClick(m_form->reviewHeadersButton, Qt::LeftButton);
    QCOMPARE(reviewed, !reviewLines.isEmpty());
    const QStringList lines = reviewText.split('\n');
    for (const QString& line : reviewLines)
        QVERIFY2(lines.contains(line), qPrintable(line + "\n" + reviewText));

    if (m_form->openOutputButton->isEnabled()) {
        QTest::mouseClick(m_form->openOutputButton, Qt::LeftButton);
        QTest::mouseClick(m_form->generateComparisonButton, Qt::LeftButton);
        QVERIFY(generationEnds(*m_form));
    }
    if (!message.isEmpty())
        QVERIFY2(UiSeams::lastMessage().contains(message), qPrintable(UiSeams::lastMessage()));
    if (header.isEmpty()) {
        QVERIFY(!m_form->lastMatchReport().has_value());
        return;
    }
    QVERIFY(m_form->lastMatchReport().has_value());
    const MatchReport& report = *m_form->lastMatchReport();
    QCOMPARE(report.matched, 2);
    QCOMPARE(report.firstOnly, 1);
    QCOMPARE(report.secondOnly, 1);
    QCOMPARE(report.secondKeyField, "职工姓名 + 员工编号");
    // Under the sheets' names, as the window writes them from the start.
    const Grid grid = renderSheet(m_form->OutputWorkbookWindow->workbook(), "Sheet1");
    QCOMPARE(grid.value(0).value(0), "表一：Sheet1$");
    QCOMPARE(grid.value(1).mid(0, header.size()), header);
    // 张三 001 found 张三 001, whatever the order of the rows in 表二.
    QCOMPARE(grid.value(2).mid(0, 6),
             (QStringList{"@张三", "@001", "#n:5000", "@张三", "@001", "#n:10"}));
}

void TestGuiKeys::chooseSecondKeyDialog_data()
{
    QTest::addColumn<QStringList>("ticks"); // sheet:field, in the order ticked
    QTest::addColumn<QString>("start");     // the 表二关联字段 box before
    QTest::addColumn<QStringList>("toggles");
    QTest::addColumn<QString>("sheetLine"); // empty: no dialog, a message instead
    QTest::addColumn<QString>("box");       // after
    QTest::addRow("表二 is the second sheet with a ticked field")
        << QStringList{"Sheet2$:奖金", "Sheet1$:工资"} << "" << QStringList{"职工姓名", "员工编号"}
        << "请按先后次序勾选表二“Sheet2$”中用来关联的字段："
        << "职工姓名 + 员工编号";
    QTest::addRow("the box's names ticked at the start")
        << QStringList{"Sheet1$:工资", "Sheet2$:奖金"} << "员工编号+职工姓名"
        << QStringList{"员工编号"} << "请按先后次序勾选表二“Sheet2$”中用来关联的字段："
        << "职工姓名";
    QTest::addRow("one sheet ticked: no 表二 yet")
        << QStringList{"Sheet1$:工资"} << "" << QStringList{} << ""
        << "";
}

void TestGuiKeys::chooseSecondKeyDialog()
{
    QFETCH(QStringList, ticks);
    QFETCH(QString, start);
    QFETCH(QStringList, toggles);
    QFETCH(QString, sheetLine);
    QFETCH(QString, box);
    UiSeams::setNextFileName(m_workbook);
    QTest::mouseClick(m_form->chooseWorkbookButton, Qt::LeftButton);
    for (const QString& t : ticks)
        tick(t.section(':', 0, 0), {t.section(':', 1)});
    m_form->secondKeyFieldEdit->setText(start);
    QString shownLine, title;
    QStringList items;
    QObject scope;
    whenModal<KeyFieldsDialog>(&scope, [&](KeyFieldsDialog* dialog) {
        shownLine = dialog->sheetLabel->text();
        title = dialog->windowTitle();
        items = toggleKeyFields(dialog, toggles);
        QTest::mouseClick(dialog->okButton, Qt::LeftButton);
    });
    UiSeams::setNextAnswer(QMessageBox::Ok);
    QVERIFY(m_form->chooseSecondKeyButton->isEnabled());
    QTest::mouseClick(m_form->chooseSecondKeyButton, Qt::LeftButton);
    QCOMPARE(shownLine, sheetLine);
    QCOMPARE(m_form->secondKeyFieldEdit->text(), box);
    if (sheetLine.isEmpty()) {
        QCOMPARE(UiSeams::messageCount(), 1);
        QVERIFY2(UiSeams::lastMessage().contains("再选择表二关联字段"),
                 qPrintable(UiSeams::lastMessage()));
        return;
    }
    QCOMPARE(title, "选择表二关联字段");
    QCOMPARE(items, (QStringList{"职工姓名", "员工编号", "奖金"}));
    QCOMPARE(UiSeams::messageCount(), 0);
}

QTEST_MAIN(TestGuiKeys)
#include "tst_gui_keys.moc"
