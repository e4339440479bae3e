#include "app/OutputWindow.h"
#include "app/UiSeams.h"
#include "app/Unit1.h"
#include "app/uAbout.h"
#include "app/uMatchReport.h"
#include "guitestsupport.h"
#include "headers/UnitShowFieldSet.h"
#include "headers/uOrder.h"
#include "output/OutputWorkbook.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

// How the program's windows stand towards each other and towards the user: who owns which
// dialog, nothing kept on top, the toolkit's own texts in Chinese.
class TestWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initApplicationLook(); }
    void init();
    void cleanup();
    void toolkitSpeaksChinese();
    void dialogsBelongToTheirOpener();

private:
    void chooseSample();
    void tickForBothTables();

    std::unique_ptr<TMainForm> m_form;
};

namespace {
bool hasChinese(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

void closeOutputWindows()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* output = qobject_cast<OutputWindow*>(window)) {
            output->workbook().setModified(false);
            output->close();
        }
}
} // namespace

void TestWindows::init()
{
    UiSeams::reset();
    m_form = std::make_unique<TMainForm>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestWindows::cleanup()
{
    closeOutputWindows();
    m_form.reset();
    QCoreApplication::processEvents();
}

void TestWindows::chooseSample()
{
    UiSeams::setNextFileName(QStringLiteral(QINGHE_TEST_DATA "/sample.xls"));
    m_form->SpeedButton1Click();
    QCOMPARE(m_form->fieldCheckLists().size(), 2);
}

void TestWindows::tickForBothTables()
{
    // One field per sheet, the key only in the first: nothing is ticked twice.
    for (const auto& [sheet, field] : {std::pair{0, "补贴"}, std::pair{1, "姓名"}}) {
        const auto items =
            m_form->fieldCheckLists()[sheet]->findItems(QString::fromUtf8(field), Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        items.first()->setCheckState(Qt::Checked);
    }
}

void TestWindows::toolkitSpeaksChinese()
{
    QFileDialog dialog(m_form.get(), TMainForm::workbookDialogTitle());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QVERIFY(buttons->button(QDialogButtonBox::Open));
    QVERIFY2(buttons->button(QDialogButtonBox::Open)->text().contains(QStringLiteral("打开")),
             qPrintable(buttons->button(QDialogButtonBox::Open)->text()));
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));

    // The key field's context menu: every command in Chinese.
    std::unique_ptr<QMenu> menu(m_form->edGL->createStandardContextMenu());
    int commands = 0;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        ++commands;
        QVERIFY2(hasChinese(action->text()), qPrintable(action->text()));
    }
    QVERIFY(commands >= 5);

    // A question box the program shows: Chinese buttons, each with its mnemonic.
    QMessageBox* shown = nullptr;
    QStringList captions;
    QTimer::singleShot(0, [&] {
        shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!shown)
            return;
        for (QAbstractButton* button : shown->buttons())
            captions << button->text();
        shown->reject();
    });
    UiSeams::question(m_form.get(), QStringLiteral("要保存吗？"),
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QVERIFY(shown);
    QCOMPARE(captions.size(), 3);
    for (const QString& caption : captions)
        QVERIFY2(hasChinese(caption), qPrintable(caption));
}

void TestWindows::dialogsBelongToTheirOpener()
{
    chooseSample();
    tickForBothTables();

    QObject scope;
    QWidget* reviewParent = nullptr;
    QWidget* orderParent = nullptr;
    TfmFieldShow* reviewWindow = nullptr;
    whenModal<TfmFieldShow>(&scope, [&](TfmFieldShow* review) {
        reviewWindow = review;
        reviewParent = review->parentWidget();
        whenModal<TfmSheetOrder>(&scope, [&](TfmSheetOrder* order) {
            orderParent = order->parentWidget();
            order->accept();
        });
        review->BitBtn1->click();
    });
    m_form->SpeedButton4Click();
    QCOMPARE(reviewParent, m_form.get());
    QVERIFY(orderParent);
    QCOMPARE(orderParent, reviewWindow);

    m_form->Button1Click();
    QPointer<OutputWindow> output = m_form->OutputWorkbookWindow;
    QVERIFY(output);
    m_form->SpeedButton5Click();
    QVERIFY(m_form->btnMatchReport->isEnabled());

    QWidget* aboutParent = nullptr;
    whenModal<TAboutBox>(&scope, [&](TAboutBox* about) {
        aboutParent = about->parentWidget();
        about->accept();
    });
    m_form->ASActiveButton1Click();
    QCOMPARE(aboutParent, m_form.get());

    QWidget* reportParent = nullptr;
    whenModal<TfmMatchReport>(&scope, [&](TfmMatchReport* report) {
        reportParent = report->parentWidget();
        report->accept();
    });
    m_form->btnMatchReportClick();
    QCOMPARE(reportParent, m_form.get());

    // A refusal of the main window is its own; so is the file dialog.
    m_form->edGL->clear();
    UiSeams::setNextAnswer(QMessageBox::Ok);
    m_form->SpeedButton4Click();
    QCOMPARE(UiSeams::lastParent(), m_form.get());
    UiSeams::setNextFileName(QString());
    m_form->SpeedButton1Click();
    QCOMPARE(UiSeams::lastParent(), m_form.get());

    // No window of ours is kept above the others.
    for (QWidget* window : QApplication::topLevelWidgets())
        QVERIFY2(!window->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                 qPrintable(window->objectName()));
}

QTEST_MAIN(TestWindows)
#include "tst_gui_windows.moc"
