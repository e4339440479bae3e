#include "guitestsupport.h"
#include "headers/SheetOrderDialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

// QtTest runs the private slots by name: a slot ending in _data fills the table for its namesake,
// which then runs once per row.
class TestSheetOrder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { useCjkFont(); }
    void moves_data();
    void moves();
    void generateSecondOnly_data();
    void generateSecondOnly();
    void layout();
};

namespace {
QStringList listItems(QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items.append(list->item(i)->text());
    return items;
}

// Gives -1 when nothing is selected, the same marker the "select" and "selected" columns use. It
// asks for the selection and not the current row, because a list can have a current row that isn't
// selected.
int selectedRow(QListWidget* list)
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}
} // namespace

void TestSheetOrder::moves_data()
{
    QTest::addColumn<QStringList>("sheets");
    QTest::addColumn<int>("select"); // -1: nothing selected
    // One character per press: 'u' clicks the up button, anything else the down button. The next
    // two columns need one entry per character, since moves() indexes them by press number.
    QTest::addColumn<QString>("presses");
    QTest::addColumn<QStringList>("order"); // after each press, joined with ","
    QTest::addColumn<QList<int>>("selected");

    const QStringList abc{"A", "B", "C"};
    // C starts in row 2, the first press takes it to row 1, the second to row 0, and the third
    // finds it at the top and changes nothing.
    QTest::addRow("C up three times")
        << abc << 2 << "uuu" << QStringList{"A,C,B", "C,A,B", "C,A,B"} << QList<int>{1, 0, 0};
    QTest::addRow("up with nothing selected only selects")
        << abc << -1 << "u" << QStringList{"A,B,C"} << QList<int>{0};
    // Together with the row above: a press without a selection ends as if row 0 had been selected
    // first. Up can't move A any higher, while down takes it to row 1.
    QTest::addRow("down with nothing selected selects and moves")
        << abc << -1 << "d" << QStringList{"B,A,C"} << QList<int>{1};
    QTest::addRow("last item down stays")
        << abc << 2 << "d" << QStringList{"A,B,C"} << QList<int>{2};
    QTest::addRow("down to the bottom and back")
        << abc << 0 << "dddu" << QStringList{"B,A,C", "B,C,A", "B,C,A", "B,A,C"}
        << QList<int>{1, 2, 2, 1};
    QTest::addRow("empty set") << QStringList{} << -1 << "ud" << QStringList{"", ""}
                               << QList<int>{-1, -1};
    QTest::addRow("single sheet") << QStringList{"A"} << -1 << "du" << QStringList{"A", "A"}
                                  << QList<int>{0, 0};
}

void TestSheetOrder::moves()
{
    QFETCH(QStringList, sheets);
    QFETCH(int, select);
    QFETCH(QString, presses);
    QFETCH(QStringList, order);
    QFETCH(QList<int>, selected);

    QStringList merge = sheets;
    SheetOrderDialog dialog(merge, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(listItems(dialog.sheetList), sheets);
    QCOMPARE(selectedRow(dialog.sheetList), -1);
    if (select >= 0)
        QTest::mouseClick(
            dialog.sheetList->viewport(), Qt::LeftButton, {},
            dialog.sheetList->visualItemRect(dialog.sheetList->item(select)).center());
    QCOMPARE(selectedRow(dialog.sheetList), select);

    for (int i = 0; i < presses.size(); ++i) {
        QTest::mouseClick(presses[i] == 'u' ? dialog.moveUpButton : dialog.moveDownButton,
                          Qt::LeftButton);
        const QString shown = listItems(dialog.sheetList).join(",");
        QCOMPARE(shown, order[i]);
        QCOMPARE(merge.join(","), order[i]);
        QCOMPARE(selectedRow(dialog.sheetList), selected[i]);
        QVERIFY(dialog.sheetList->selectedItems().size() <= 1);
    }
}

void TestSheetOrder::generateSecondOnly_data()
{
    QTest::addColumn<bool>("chooseNotGenerate");
    QTest::addColumn<bool>("byCloseBox");
    QTest::addColumn<bool>("expected");

    QTest::addRow("untouched, ok") << false << false << true;
    QTest::addRow("不生成, ok") << true << false << false;
    // Closing the window is not a cancel: the choice made before it still counts.
    QTest::addRow("不生成, close box") << true << true << false;
    QTest::addRow("untouched, close box") << false << true << true;
}

void TestSheetOrder::generateSecondOnly()
{
    QFETCH(bool, chooseNotGenerate);
    QFETCH(bool, byCloseBox);
    QFETCH(bool, expected);

    QStringList merge{"A", "B"};
    // Start from the opposite value so that every run must set it.
    bool secondOnly = !expected;
    bool openedWithGenerate = false;
    QObject scope;
    whenModal<SheetOrderDialog>(&scope, [&](SheetOrderDialog* dialog) {
        openedWithGenerate = dialog->generateSecondOnlyButton->isChecked() &&
                             !dialog->skipSecondOnlyButton->isChecked();
        if (chooseNotGenerate)
            QTest::mouseClick(dialog->skipSecondOnlyButton, Qt::LeftButton);
        if (byCloseBox)
            dialog->close();
        else
            QTest::mouseClick(dialog->okButton, Qt::LeftButton);
    });
    RunSheetOrder(nullptr, merge, secondOnly);
    QVERIFY(openedWithGenerate);
    QCOMPARE(secondOnly, expected);
    QCOMPARE(merge, (QStringList{"A", "B"}));
}

void TestSheetOrder::layout()
{
    QStringList merge{"A$", "B$"};
    SheetOrderDialog dialog(merge, nullptr);
    QCOMPARE(dialog.windowTitle(), QString("工作表排序"));
    QCOMPARE(dialog.size(), QSize(680, 451));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(dialog.moveUpButton->text(), QString("上移(&U)"));
    QCOMPARE(dialog.moveDownButton->text(), QString("下移(&D)"));
    // Wide enough for the captions with their mnemonics, beside the list, inside the frame.
    for (QToolButton* button : {dialog.moveUpButton, dialog.moveDownButton}) {
        QVERIFY(button->width() >= button->sizeHint().width());
        QVERIFY(button->x() > dialog.sheetList->geometry().right());
        QVERIFY(button->geometry().right() < button->parentWidget()->width());
    }
    QCOMPARE(dialog.sheetList->height(), 73);
    QVERIFY(dialog.sheetList->width() >= 200);
    QCOMPARE(dialog.sheetList->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(dialog.usageNoteLabel->text(), QString("使用说明: 上表的工作表顺序将决定哪个\n"
                                                    "表在前面计算,例 职工工资,其他工资,那\n"
                                                    "么我们建议你将记录数和字段数多的排\n"
                                                    "在前面!"));
    QCOMPARE(dialog.choiceNoteLabel->text(),
             QString("在合并过程中，往往会以第一个表作为标准，\n表二多出的部分你决定是否要生成? "));
    QCOMPARE(dialog.generateSecondOnlyButton->text(), QString("生成"));
    QCOMPARE(dialog.skipSecondOnlyButton->text(), QString("不生成"));
    QCOMPARE(dialog.okButton->text(), QString("确定"));

    // The radio buttons sit on white, and the two illustrations are painted (not blank).
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage shot = dialog.grab().toImage();
    const QPoint besideRadio = dialog.skipSecondOnlyButton->mapTo(
        &dialog, QPoint(dialog.skipSecondOnlyButton->width() - 2, 2));
    QCOMPARE(shot.pixelColor(besideRadio), QColor(Qt::white));
    for (const char* name : {"orderIllustration", "mergeIllustration"}) {
        auto* picture = dialog.findChild<QWidget*>(name);
        QVERIFY(picture);
        const QImage image = picture->grab().toImage();
        int red = 0, dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
                dark += c.lightness() < 100;
            }
        QVERIFY2(dark > 200, name);
        if (QByteArray(name) == "mergeIllustration")
            QVERIFY2(red > 50, "the extra record is circled in red");
    }
}

QTEST_MAIN(TestSheetOrder)
#include "tst_gui_sheetorder.moc"
