/*
 * Checks the about box by itself and as the main window opens it. Boxes built directly are read
 * for their texts, size, window flags and position. The closing test runs exec() for each way out
 * and compares the dialog result. The last test clicks a control of the main window; that click
 * does not return while the box is open, so a timer queued beforehand inspects and closes the box
 * from inside the nested event loop.
 */
#include "app/Unit1.h"
#include "app/uAbout.h"
#include "controls/UnitASButtons.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

class TestAboutBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initApplicationLook(); }
    void contents();
    void closing_data();
    void closing();
    void openedFromMainWindow_data();
    void openedFromMainWindow();
};

void TestAboutBox::contents()
{
    TAboutBox box;
    QCOMPARE(box.windowTitle(), QStringLiteral("关于我们"));
    QCOMPARE(box.size(), QSize(306, 278));
    // Equal limits leave the user no way to resize the box.
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QVERIFY(box.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(box.ProductName->text(), QStringLiteral("青禾电子表格合并工具\n  --青禾软件工作室"));
    QVERIFY(box.ProductName->font().bold());
    QCOMPARE(box.Version->text(), QStringLiteral("V2.0"));
    QCOMPARE(
        box.Comments->text(),
        QStringLiteral("该软件是应实际要求编写,目前只支持同时对两个工作表数据进行合并,"
                       "不负责数据项之间的公式运算,要求两个表必须要有一个关键字段进行关联匹配！"));
    QVERIFY(box.Comments->wordWrap());
    QCOMPARE(box.OKButton->text(), QStringLiteral("确定"));
    QVERIFY(box.OKButton->isDefault());
    QCOMPARE(box.OKButton->geometry(), QRect(219, 234, 75, 25));
    QVERIFY(!box.ProgramIcon->pixmap().isNull());
    // Centred on the screen, not over a window that sits in a corner.
    QWidget corner;
    // The parent is small and sits in the top left corner, so a box centred over it would land
    // near (60, 50), far outside the tolerance checked below.
    corner.setGeometry(0, 0, 120, 100);
    corner.show();
    TAboutBox placed(&corner);
    placed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&placed));
    // manhattanLength() adds the distance across and the distance down, so 3 and 3 pixels pass
    // while 4 and 3 do not.
    const QPoint offCentre =
        placed.geometry().center() - placed.screen()->availableGeometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 6, "centred on the screen (give or take the frame)");
    // Every text fits its box: nothing the user should read is cut off.
    for (QLabel* label : {box.ProductName, box.Version, box.Copyright, box.Comments, box.Label1})
        QVERIFY2(label->heightForWidth(label->width()) <= label->height() ||
                     label->sizeHint().height() <= label->height(),
                 qPrintable(label->objectName()));
}

void TestAboutBox::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::addRow("OK button") << "ok" << int(QDialog::Accepted);
    QTest::addRow("Enter key") << "enter" << int(QDialog::Accepted);
    QTest::addRow("close box") << "close" << int(QDialog::Rejected);
}

void TestAboutBox::closing()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    TAboutBox box;
    // exec() returns only after the box has closed, so the closing action must be queued first;
    // the zero timer fires once exec() runs its event loop.
    QTimer::singleShot(0, &box, [&] {
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        if (how == "ok")
            QTest::mouseClick(box.OKButton, Qt::LeftButton);
        else if (how == "enter")
            QTest::keyClick(&box, Qt::Key_Return);
        else
            box.close();
    });
    QCOMPARE(box.exec(), result);
    QVERIFY(!box.isVisible());
}

void TestAboutBox::openedFromMainWindow_data()
{
    QTest::addColumn<QString>("control");
    QTest::addRow("logo") << "Image2";
    QTest::addRow("about button") << "ASActiveButton1";
}

void TestAboutBox::openedFromMainWindow()
{
    QFETCH(QString, control);
    TMainForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* trigger = form.findChild<QWidget*>(control);
    QVERIFY(trigger);

    form.edGL->setFocus();
    // Filled in by the timer while the box is open and checked after the click returns, when the
    // box can no longer be asked.
    TAboutBox* shown = nullptr;
    bool parentIsForm = false;
    bool modal = false;
    QString keyFieldWhileOpen;
    QTimer::singleShot(0, &form, [&] {
        shown = qobject_cast<TAboutBox*>(QApplication::activeModalWidget());
        if (!shown)
            return;
        parentIsForm = shown->parentWidget() == &form;
        modal = shown->isModal();
        // Typing into the main window goes nowhere while the box is open.
        QTest::keyClick(form.windowHandle(), Qt::Key_X);
        keyFieldWhileOpen = form.edGL->text();
        QTest::keyClick(shown, Qt::Key_Return);
    });
    QTest::mouseClick(trigger, Qt::LeftButton, {}, QPoint(5, 5));
    // Still null if no about box was the active modal widget when the timer fired. Only the
    // pointer's value is tested here, because the box itself is gone.
    QVERIFY(shown);
    QVERIFY(parentIsForm);
    QVERIFY(modal);
    QCOMPARE(keyFieldWhileOpen, QStringLiteral("姓名"));
    // Freed by the handler once closed, and nothing in the window changed.
    QVERIFY(form.findChildren<TAboutBox*>().isEmpty());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(form.edGL->text(), QStringLiteral("姓名"));
}

QTEST_MAIN(TestAboutBox)
#include "tst_gui_about.moc"
