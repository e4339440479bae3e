#include "app/AboutDialog.h"
#include "app/MainWindow.h"
#include "controls/PictureButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

class TestAboutDialog : public QObject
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

void TestAboutDialog::contents()
{
    AboutDialog box;
    QCOMPARE(box.windowTitle(), QStringLiteral("关于我们"));
    QCOMPARE(box.size(), QSize(306, 278));
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QVERIFY(box.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(box.productNameLabel->text(),
             QStringLiteral("青禾电子表格合并工具\n  --青禾软件工作室"));
    QVERIFY(box.productNameLabel->font().bold());
    QCOMPARE(box.versionLabel->text(), QStringLiteral("V2.0"));
    QCOMPARE(
        box.commentsLabel->text(),
        QStringLiteral("该软件是应实际要求编写,目前只支持同时对两个工作表数据进行合并,"
                       "不负责数据项之间的公式运算,要求两个表必须要有一个关键字段进行关联匹配！"));
    QVERIFY(box.commentsLabel->wordWrap());
    QCOMPARE(box.okButton->text(), QStringLiteral("确定"));
    QVERIFY(box.okButton->isDefault());
    QCOMPARE(box.okButton->geometry(), QRect(219, 234, 75, 25));
    QVERIFY(!box.programIcon->pixmap().isNull());
    // Centred on the screen, not over a window that sits in a corner.
    QWidget corner;
    corner.setGeometry(0, 0, 120, 100);
    corner.show();
    AboutDialog placed(&corner);
    placed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&placed));
    const QPoint offCentre =
        placed.geometry().center() - placed.screen()->availableGeometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 6, "centred on the screen (give or take the frame)");
    // Every text fits its box: nothing the user should read is cut off.
    for (QLabel* label : {box.productNameLabel, box.versionLabel, box.copyrightLabel,
                          box.commentsLabel, box.maintainerLabel})
        QVERIFY2(label->heightForWidth(label->width()) <= label->height() ||
                     label->sizeHint().height() <= label->height(),
                 qPrintable(label->objectName()));
}

void TestAboutDialog::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::addRow("OK button") << "ok" << int(QDialog::Accepted);
    QTest::addRow("Enter key") << "enter" << int(QDialog::Accepted);
    QTest::addRow("close box") << "close" << int(QDialog::Rejected);
}

void TestAboutDialog::closing()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    AboutDialog box;
    QTimer::singleShot(0, &box, [&] {
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        if (how == "ok")
            QTest::mouseClick(box.okButton, Qt::LeftButton);
        else if (how == "enter")
            QTest::keyClick(&box, Qt::Key_Return);
        else
            box.close();
    });
    QCOMPARE(box.exec(), result);
    QVERIFY(!box.isVisible());
}

void TestAboutDialog::openedFromMainWindow_data()
{
    QTest::addColumn<QString>("control");
    QTest::addRow("logo") << "logoPicture";
    QTest::addRow("about button") << "aboutButton";
}

void TestAboutDialog::openedFromMainWindow()
{
    QFETCH(QString, control);
    MainWindow form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* trigger = form.findChild<QWidget*>(control);
    QVERIFY(trigger);

    form.keyFieldEdit->setFocus();
    AboutDialog* shown = nullptr;
    bool parentIsForm = false;
    bool modal = false;
    QString keyFieldWhileOpen;
    QTimer::singleShot(0, &form, [&] {
        shown = qobject_cast<AboutDialog*>(QApplication::activeModalWidget());
        if (!shown)
            return;
        parentIsForm = shown->parentWidget() == &form;
        modal = shown->isModal();
        // Typing into the main window goes nowhere while the box is open.
        QTest::keyClick(form.windowHandle(), Qt::Key_X);
        keyFieldWhileOpen = form.keyFieldEdit->text();
        QTest::keyClick(shown, Qt::Key_Return);
    });
    QTest::mouseClick(trigger, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(shown);
    QVERIFY(parentIsForm);
    QVERIFY(modal);
    QCOMPARE(keyFieldWhileOpen, QStringLiteral("姓名"));
    // Freed by the handler once closed, and nothing in the window changed.
    QVERIFY(form.findChildren<AboutDialog*>().isEmpty());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(form.keyFieldEdit->text(), QStringLiteral("姓名"));
}

QTEST_MAIN(TestAboutDialog)
#include "tst_gui_about.moc"
