#include "app/AboutDialog.h"
#include "app/MainWindow.h"
#include "app/MatchReportDialog.h"
#include "app/OutputWindow.h"
#include "app/UiSeams.h"
#include "guitestsupport.h"
#include "headers/HeaderReviewDialog.h"
#include "headers/SheetOrderDialog.h"
#include "output/OutputWorkbook.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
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
    void tabChainFollowsTheSteps();
    void mnemonicsAreShownAndUnique();
    void keyboardOnlyWorkflow();
    void startsOnTheScreen();
    void dialogsFitTheScreen_data();
    void dialogsFitTheScreen();
    void minimumSizeShowsEveryControl_data();
    void minimumSizeShowsEveryControl();
    void longTextsHaveTooltips();
    void shortMessageBoxShowsItsTitle();

private:
    void chooseSample();
    void tickForBothTables();
    void activate(QWidget* window);
    void reviewByKeyboard();

    std::unique_ptr<MainWindow> m_form;
};

namespace {
bool hasChinese(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

// The parent of the modal window of type T that `open` shows; it is accepted at once.
template <typename T> QWidget* parentOfModal(const std::function<void()>& open)
{
    QObject scope;
    QWidget* parent = nullptr;
    whenModal<T>(&scope, [&parent](T* window) {
        parent = window->parentWidget();
        window->accept();
    });
    open();
    return parent;
}
} // namespace

void TestWindows::init()
{
    UiSeams::reset();
    m_form = std::make_unique<MainWindow>();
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
    m_form->onChooseWorkbookClicked();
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
    QFileDialog dialog(m_form.get(), MainWindow::workbookDialogTitle());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QVERIFY(buttons->button(QDialogButtonBox::Open));
    QVERIFY2(buttons->button(QDialogButtonBox::Open)->text().contains(QStringLiteral("打开")),
             qPrintable(buttons->button(QDialogButtonBox::Open)->text()));
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));

    // The key field's context menu: every command in Chinese.
    std::unique_ptr<QMenu> menu(m_form->keyFieldEdit->createStandardContextMenu());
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
    HeaderReviewDialog* reviewWindow = nullptr;
    whenModal<HeaderReviewDialog>(&scope, [&](HeaderReviewDialog* review) {
        reviewWindow = review;
        reviewParent = review->parentWidget();
        whenModal<SheetOrderDialog>(&scope, [&](SheetOrderDialog* order) {
            orderParent = order->parentWidget();
            order->accept();
        });
        review->okButton->click();
    });
    m_form->onReviewHeadersClicked();
    QCOMPARE(reviewParent, m_form.get());
    QVERIFY(orderParent);
    QCOMPARE(orderParent, reviewWindow);

    m_form->onOpenOutputClicked();
    QPointer<OutputWindow> output = m_form->OutputWorkbookWindow;
    QVERIFY(output);
    m_form->onGenerateComparisonClicked();
    QVERIFY(generationEnds(*m_form));
    QVERIFY(m_form->matchReportButton->isEnabled());

    QCOMPARE(parentOfModal<AboutDialog>([&] { m_form->onAboutButtonClicked(); }), m_form.get());
    QCOMPARE(parentOfModal<MatchReportDialog>([&] { m_form->onMatchReportClicked(); }),
             m_form.get());

    // A refusal of the main window is its own; so is the file dialog.
    m_form->keyFieldEdit->clear();
    UiSeams::setNextAnswer(QMessageBox::Ok);
    m_form->onReviewHeadersClicked();
    QCOMPARE(UiSeams::lastParent(), m_form.get());
    UiSeams::setNextFileName(QString());
    m_form->onChooseWorkbookClicked();
    QCOMPARE(UiSeams::lastParent(), m_form.get());

    // No window of ours is kept above the others.
    for (QWidget* window : QApplication::topLevelWidgets())
        QVERIFY2(!window->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                 qPrintable(window->objectName()));
}

void TestWindows::activate(QWidget* window)
{
    // What the window manager does when the user clicks or Alt+Tabs into a window.
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
}

void TestWindows::tabChainFollowsTheSteps()
{
    chooseSample();
    tickForBothTables();
    reviewByKeyboard();
    QVERIFY(m_form->openOutputButton->isEnabled());
    activate(m_form.get());
    m_form->chooseWorkbookButton->setFocus(Qt::TabFocusReason);
    QStringList stops;
    for (int i = 0; i < 30; ++i) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        // The page control's stop is its tab bar.
        const QString name =
            qobject_cast<QTabBar*>(focus) ? QStringLiteral("fieldPages") : focus->objectName();
        if (!stops.isEmpty() && name == stops.first())
            break;
        stops << name;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    // ① ② ③ in order; the generate buttons and the report are not usable yet.
    // (移除 is usable only once a second workbook has been added.)
    QCOMPARE(stops,
             (QStringList{"chooseWorkbookButton", "addWorkbookButton", "sheetList", "tickAllButton",
                          "clearAllButton", "headerRowBox", "fieldPages", "fieldCheckList0",
                          "keyFieldEdit", "chooseKeyButton", "secondKeyFieldEdit",
                          "chooseSecondKeyButton", "reviewHeadersButton", "openOutputButton",
                          "exactMatchBox", "normalizeBox", "markDifferencesBox", "numbersBox",
                          "sideTitlesBox"}));
}

void TestWindows::mnemonicsAreShownAndUnique()
{
    auto check = [](QWidget* window, const QList<QWidget*>& commands) {
        QSet<QKeySequence> seen;
        for (QWidget* command : commands) {
            QString text;
            if (auto* button = qobject_cast<QAbstractButton*>(command))
                text = button->text();
            else if (auto* label = qobject_cast<QLabel*>(command))
                text = label->text();
            const QKeySequence key = QKeySequence::mnemonic(text);
            QVERIFY2(!key.isEmpty(), qPrintable(window->objectName() + ": " + text));
            QVERIFY2(!seen.contains(key), qPrintable(window->objectName() + ": " + text));
            seen.insert(key);
        }
    };
    MainWindow& f = *m_form;
    check(&f, {f.chooseWorkbookButton, f.addWorkbookButton, f.removeWorkbookButton, f.tickAllButton,
               f.clearAllButton, f.keyFieldLabel, f.reviewHeadersButton, f.openOutputButton,
               f.generateComparisonButton, f.generateMergedButton, f.exactMatchBox, f.normalizeBox,
               f.markDifferencesBox, f.numbersBox, f.matchReportButton});
    QStringList sheets{QStringLiteral("A$"), QStringLiteral("B$")};
    SheetOrderDialog order(sheets, &f);
    check(&order, {order.moveUpButton, order.moveDownButton});

    // The output window: every command of its tool bar is in a menu, with a mnemonic of its
    // own within that menu.
    OutputWindow output(1);
    QSet<QAction*> inMenus;
    for (QAction* action : output.menuBar()->actions()) {
        QSet<QKeySequence> seen;
        for (QAction* command : action->menu()->actions()) {
            if (command->isSeparator())
                continue;
            const QKeySequence key = QKeySequence::mnemonic(command->text());
            QVERIFY2(!key.isEmpty() && !seen.contains(key), qPrintable(command->text()));
            seen.insert(key);
            inMenus.insert(command);
        }
    }
    for (QToolBar* toolBar : output.findChildren<QToolBar*>())
        for (QAction* command : toolBar->actions())
            QVERIFY2(command->isSeparator() || inMenus.contains(command),
                     qPrintable(command->text()));
}

void TestWindows::reviewByKeyboard()
{
    // Alt+V opens the review; Enter confirms it and then the sheet order.
    QObject scope;
    bool reviewed = false, ordered = false;
    whenModal<HeaderReviewDialog>(&scope, [&](HeaderReviewDialog* review) {
        reviewed = true;
        whenModal<SheetOrderDialog>(&scope, [&](SheetOrderDialog* order) {
            ordered = true;
            QTest::keyClick(order, Qt::Key_Return);
        });
        QTest::keyClick(review, Qt::Key_Return);
    });
    activate(m_form.get());
    QTest::keyClick(m_form.get(), Qt::Key_V, Qt::AltModifier);
    QTRY_VERIFY(ordered);
    QVERIFY(reviewed);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TestWindows::keyboardOnlyWorkflow()
{
    MainWindow& f = *m_form;
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    activate(&f);

    // ① Alt+S and the file dialog.
    UiSeams::setNextFileName(QStringLiteral(QINGHE_TEST_DATA "/sample.xls"));
    QTest::keyClick(&f, Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(f.fieldCheckLists().size(), 2);

    // ② Down in the sheet list picks the second sheet; Alt+A ticks all its fields.
    f.chooseWorkbookButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // 添加工作簿…
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.sheetList);
    QTest::keyClick(f.sheetList, Qt::Key_Down);
    QCOMPARE(f.fieldPages->currentIndex(), 1);
    QCOMPARE(f.previewCaption->text(), QStringLiteral("预览：") + f.sheetList->item(1)->text());
    QTest::keyClick(&f, Qt::Key_A, Qt::AltModifier);
    QListWidget* second = f.fieldCheckLists()[1];
    QTRY_VERIFY(second->count() > 0 && second->item(0)->checkState() == Qt::Checked);
    // Back to the first sheet by its tab, then into its field list: one field, by Space.
    QListWidget* first = f.fieldCheckLists()[0];
    f.sheetList->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 10 && QApplication::focusWidget() != first; ++i) {
        if (qobject_cast<QTabBar*>(QApplication::focusWidget()))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), first);
    QCOMPARE(f.sheetList->currentRow(), 0);
    const QList<QListWidgetItem*> allowance =
        first->findItems(QStringLiteral("补贴"), Qt::MatchExactly);
    QCOMPARE(allowance.size(), 1);
    QTest::keyClick(first, Qt::Key_Home);
    while (first->currentItem() != allowance.first() && first->currentRow() < first->count() - 1)
        QTest::keyClick(first, Qt::Key_Down);
    QTest::keyClick(first, Qt::Key_Space);
    QCOMPARE(allowance.first()->checkState(), Qt::Checked);

    // ③ the review, the output workbook, both tables, the report.
    reviewByKeyboard();
    QCOMPARE(f.MergeSheets.size(), 2);
    QVERIFY(f.openOutputButton->isEnabled());
    // Both dialogs closed at once: the main window has the keyboard again.
    QTRY_COMPARE(QApplication::activeWindow(), &f);
    QTest::keyClick(&f, Qt::Key_O, Qt::AltModifier);
    QTRY_VERIFY(f.OutputWorkbookWindow);
    QPointer<OutputWindow> output = f.OutputWorkbookWindow;
    QVERIFY(QTest::qWaitForWindowExposed(output));
    // The output window comes up beside the main window, which keeps the keyboard (the
    // offscreen platform activates every new window regardless: the window manager's part).
    QVERIFY(output->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(!output->frameGeometry().intersects(f.frameGeometry()));
    activate(&f);
    // A button's shortcut clicks it a moment later; the generation then runs on its own.
    QTest::keyClick(&f, Qt::Key_B, Qt::AltModifier);
    QTRY_VERIFY(output->workbook().lastRow(output->workbook().sheetIndex("Sheet1")) > 1);
    QVERIFY(generationEnds(f));
    QTest::keyClick(&f, Qt::Key_M, Qt::AltModifier);
    QTRY_VERIFY(output->workbook().lastRow(output->workbook().sheetIndex("Sheet2")) > 1);
    QVERIFY(generationEnds(f));
    QObject scope;
    bool reportShown = false;
    whenModal<MatchReportDialog>(&scope, [&](MatchReportDialog* report) {
        reportShown = true;
        QTest::keyClick(report, Qt::Key_Escape);
    });
    QTest::keyClick(&f, Qt::Key_R, Qt::AltModifier);
    QTRY_VERIFY(reportShown);
    QTRY_VERIFY(!QApplication::activeModalWidget());

    // Into the output window (the window manager's part), Ctrl+S and the save dialog.
    activate(output);
    const QString saved = dir.filePath(QStringLiteral("结果.xlsx"));
    UiSeams::setNextFileName(saved);
    QTest::keyClick(output, Qt::Key_S, Qt::ControlModifier);
    QTRY_COMPARE(output->savedPath(), saved);
    QVERIFY(QFileInfo(saved).size() > 0);
    QVERIFY(!output->workbook().isModified());
    QCOMPARE(UiSeams::messageCount(), 0);
}

void TestWindows::startsOnTheScreen()
{
    // A window made after the screen is known, as at program start.
    MainWindow form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect area = form.screen()->availableGeometry();
    QVERIFY2(area.contains(form.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(form.frameGeometry().x())
                            .arg(form.frameGeometry().y())
                            .arg(form.frameGeometry().width())
                            .arg(form.frameGeometry().height())));
    const QPoint offCentre = form.frameGeometry().center() - area.center();
    QVERIFY2(std::abs(offCentre.x()) <= 8 && std::abs(offCentre.y()) <= 20, "centred");
    if (area.width() >= 1000 && area.height() >= 720)
        QCOMPARE(form.size(), QSize(910, 644));
    else
        QVERIFY(form.width() < 910 || form.height() < 644);
}

void TestWindows::dialogsFitTheScreen_data()
{
    QTest::addColumn<QString>("dialog");
    for (const char* name : {"header review", "sheet order", "about", "match report"})
        QTest::addRow("%s", name) << name;
}

void TestWindows::dialogsFitTheScreen()
{
    // Every dialog and its buttons on the screen, also where the screen is small or scaled
    // up (run again on 1400×1000 at twice the scale).
    QFETCH(QString, dialog);
    const QList<ReviewSheet> sheets = {{"工资$", {{"姓名", true}, {"工资", true}}},
                                       {"其他工资$", {{"姓名", false}, {"补贴", true}}}};
    QStringList mergeSheets;
    bool secondOnly = true;
    std::unique_ptr<QDialog> shown;
    if (dialog == "header review")
        shown = std::make_unique<HeaderReviewDialog>(sheets, "姓名", mergeSheets, secondOnly,
                                                     nullptr, m_form.get());
    else if (dialog == "sheet order") {
        mergeSheets = {"工资$", "其他工资$"};
        shown = std::make_unique<SheetOrderDialog>(mergeSheets, m_form.get());
    } else if (dialog == "about")
        shown = std::make_unique<AboutDialog>(m_form.get());
    else
        shown = std::make_unique<MatchReportDialog>("结论", "报告", m_form.get());
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    const QRect area = shown->screen()->availableGeometry();
    QVERIFY2(area.contains(shown->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                                              .arg(shown->x())
                                                              .arg(shown->y())
                                                              .arg(shown->width())
                                                              .arg(shown->height())
                                                              .arg(area.width())
                                                              .arg(area.height())));
    for (const QPushButton* button : shown->findChildren<QPushButton*>()) {
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY2(area.contains(onScreen), qPrintable(button->text()));
    }
}

void TestWindows::minimumSizeShowsEveryControl_data()
{
    QTest::addColumn<QSize>("size"); // empty: the window's minimum size
    QTest::addRow("minimum size") << QSize();
    QTest::addRow("design size") << QSize(910, 644);
    QTest::addRow("maximized on a large screen") << QSize(1920, 1050);
}

void TestWindows::minimumSizeShowsEveryControl()
{
    QFETCH(QSize, size);
    MainWindow& f = *m_form;
    chooseSample();
    if (size.isEmpty())
        size = f.minimumSize();
    f.resize(size);
    QTRY_COMPARE(f.size(), size);
    QTest::qWait(20);
    QList<QWidget*> controls;
    for (QWidget* w : f.findChildren<QWidget*>()) {
        if (!w->isVisible() || w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
            continue;
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
            (qobject_cast<QLabel*>(w) && !qobject_cast<QLabel*>(w)->text().isEmpty()))
            controls << w;
    }
    QVERIFY(controls.size() > 15);
    for (QWidget* w : controls) {
        // Inside every ancestor, up to the window: nothing clips it (a label: its text).
        QWidget* label = qobject_cast<QLabel*>(w);
        for (QWidget* child = w; child != &f; child = child->parentWidget())
            QVERIFY2(child->parentWidget()->rect().contains(
                         child != label
                             ? child->geometry()
                             : QRect(child->pos(), child->sizeHint().boundedTo(child->size()))),
                     qPrintable(w->objectName() + " in " + child->parentWidget()->objectName()));
        if (qobject_cast<QAbstractButton*>(w))
            QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(w->objectName()));
        // A label's box may reach further than its text; the text is what must show.
        if (qobject_cast<QLabel*>(w))
            QVERIFY2(w->width() >= w->sizeHint().width() ||
                         w->mapTo(&f, QPoint(w->sizeHint().width(), 0)).x() <= f.width(),
                     qPrintable(w->objectName()));
    }
    // The controls of step ③ do not overlap one another.
    QList<QWidget*> commands;
    for (QWidget* w : controls)
        if (f.commandArea->isAncestorOf(w) && !qobject_cast<QLabel*>(w))
            commands << w;
    for (int a = 0; a < commands.size(); ++a)
        for (int b = a + 1; b < commands.size(); ++b)
            QVERIFY2(!commands[a]->geometry().intersects(commands[b]->geometry()),
                     qPrintable(commands[a]->objectName() + " / " + commands[b]->objectName()));
    // The chain of step ③ reads from left to right, a row that breaks going on below.
    const QList<QWidget*> chain{
        f.keyFieldEdit,     f.chooseKeyButton,          f.reviewHeadersButton,
        f.openOutputButton, f.generateComparisonButton, f.generateMergedButton};
    for (int i = 1; i < chain.size(); ++i) {
        const QRect before = chain[i - 1]->geometry(), after = chain[i]->geometry();
        QVERIFY2(after.left() > before.right() || after.top() > before.bottom(),
                 qPrintable(chain[i]->objectName()));
    }
    // Room beyond what the controls need goes to the preview and the field lists, not into
    // the buttons.
    for (QPushButton* button : f.commandArea->findChildren<QPushButton*>())
        QVERIFY2(button->height() ==
                     button->minimumSizeHint().expandedTo(button->minimumSize()).height(),
                 qPrintable(button->objectName()));
    QCOMPARE(f.keyFieldEdit->width(), 65);
}

void TestWindows::longTextsHaveTooltips()
{
    MainWindow& f = *m_form;
    chooseSample();
    for (int i = 0; i < f.sheetList->count(); ++i) {
        QCOMPARE(f.sheetList->item(i)->toolTip(), f.sheetList->item(i)->text());
        QCOMPARE(f.fieldPages->tabToolTip(i), f.fieldPages->tabText(i));
    }
    // A summary longer than its panel: cut, and whole in the tooltip.
    const QString summary = QStringLiteral("匹配 120 条，表一独有 3 条，表二独有 5 条，前缀匹配 2 "
                                           "条，关联字段为空 1 条，表二重复 4 条（详见“匹配报告”）")
                                .repeated(2);
    f.setStatusText(0, summary);
    QCOMPARE(f.statusText(0), summary);
    QCOMPARE(f.statusSummaryPanel->toolTip(), summary);
    QVERIFY(f.statusSummaryPanel->text() != summary);
    QVERIFY(f.statusSummaryPanel->text().contains(QChar(0x2026)));
    QVERIFY(f.statusSummaryPanel->fontMetrics().horizontalAdvance(f.statusSummaryPanel->text()) <=
            f.statusSummaryPanel->width());
    QVERIFY(f.statusSummaryPanel->text().endsWith(QStringLiteral("（详见“匹配报告”）")));
}

void TestWindows::shortMessageBoxShowsItsTitle()
{
    int width = 0, titleWidth = 0;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            width = box->width();
            titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
            box->accept();
        }
    });
    UiSeams::information(m_form.get(), QStringLiteral("好"));
    QVERIFY(titleWidth > 0);
    QVERIFY2(width >= titleWidth + 100, qPrintable(QString::number(width)));
}

QTEST_MAIN(TestWindows)
#include "tst_gui_windows.moc"
