/*
 * Checks the picture button: its state when new, where it places its picture, how it reacts to the
 * pointer and what counts as a click. Pictures are plain colour fills, so one pixel tells whether
 * picture or parent background is showing. The placement test is driven by a table that gives
 * picture size, control size and flags along with the expected rectangle. Hovering is imitated
 * with events sent straight to the widget, so the pointer never has to move.
 */
#include "controls/UnitASButtons.h"

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

namespace {
QPixmap solid(int width, int height, const QColor& colour = Qt::red)
{
    QPixmap pixmap(width, height);
    pixmap.fill(colour);
    return pixmap;
}

// sendEvent() delivers the event before it returns, so callers can check Active() and DestRect()
// on the next line without waiting.
void hover(QWidget* widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}
} // namespace

class TestASActiveButton : public QObject
{
    Q_OBJECT

private slots:
    void newControl();
    void targetRectangle_data();
    void targetRectangle();
    void hoverShiftsPictureAndReports();
    void clickIsAClick();
};

void TestASActiveButton::newControl()
{
    QWidget parent;
    parent.resize(200, 200);
    // The parent fills itself with white, so anything the button painted in another colour would
    // stand out in the grab.
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Qt::white);
    parent.setPalette(palette);
    TASActiveButton button(&parent);
    QCOMPARE(button.size(), QSize(105, 105));
    QVERIFY(!button.Active());
    QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!button.Opaque());
    // Without a picture the control leaves its parent's surface as it is.
    const QImage image = parent.grab().toImage();
    // The two opposite corners and the middle of the 105 by 105 control; 104 is its last row and
    // column.
    for (const QPoint p : {QPoint(0, 0), QPoint(52, 52), QPoint(104, 104)})
        QCOMPARE(image.pixelColor(p), QColor(Qt::white));
}

void TestASActiveButton::targetRectangle_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("control");
    QTest::addColumn<bool>("stretch");
    QTest::addColumn<bool>("proportional");
    QTest::addColumn<bool>("center");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QRect>("expected");

    QTest::addRow("natural size") << QSize(19, 20) << QSize(50, 50) << false << false << false
                                  << false << QRect(0, 0, 19, 20);
    QTest::addRow("active shifts up-left") << QSize(19, 20) << QSize(19, 20) << false << false
                                           << false << true << QRect(-2, -2, 19, 20);
    QTest::addRow("stretch fills")
        << QSize(19, 20) << QSize(60, 30) << true << false << false << false << QRect(0, 0, 60, 30);
    // The width limits the scale: 100 / 200 is one half, so the height of 100 becomes 50.
    QTest::addRow("wide proportional") << QSize(200, 100) << QSize(100, 100) << true << true
                                       << false << false << QRect(0, 0, 100, 50);
    // As above, but the 50 unused pixels of height are split evenly, which puts the top at 25.
    QTest::addRow("wide proportional centred") << QSize(200, 100) << QSize(100, 100) << true << true
                                               << true << false << QRect(0, 25, 100, 50);
    QTest::addRow("small picture keeps size") << QSize(30, 20) << QSize(100, 100) << false << true
                                              << false << false << QRect(0, 0, 30, 20);
    QTest::addRow("large picture shrinks") << QSize(200, 100) << QSize(100, 100) << false << true
                                           << false << false << QRect(0, 0, 100, 50);
    // Filling the width of 10 gives a height of 10 * 2 / 3 = 6.67, cut down to 6 rather than
    // rounded to 7.
    QTest::addRow("3x2 truncates height")
        << QSize(3, 2) << QSize(10, 10) << true << true << false << false << QRect(0, 0, 10, 6);
    QTest::addRow("2x3 truncates width")
        << QSize(2, 3) << QSize(10, 10) << true << true << false << false << QRect(0, 0, 6, 10);
    QTest::addRow("square in wide control")
        << QSize(40, 40) << QSize(100, 50) << true << true << false << false << QRect(0, 0, 50, 50);
    // The picture is wider than tall, yet filling the width of 90 would need a height of 60. The
    // control has only 20, so the height decides and the width stays 30.
    QTest::addRow("wide but too tall")
        << QSize(30, 20) << QSize(90, 20) << true << true << false << false << QRect(0, 0, 30, 20);
    QTest::addRow("tall but too wide")
        << QSize(20, 30) << QSize(20, 90) << true << true << false << false << QRect(0, 0, 20, 30);
    // Across, (10 - 15) / 2 is -2.5 and becomes -2, not -3; down, (10 - 5) / 2 is 2.5 and becomes
    // 2.
    QTest::addRow("centre truncates toward zero")
        << QSize(15, 5) << QSize(10, 10) << false << false << true << false << QRect(-2, 2, 15, 5);
    // Centring gives (20 - 10) / 2 = 5, and the active shift of 2 is then taken off, leaving 3.
    QTest::addRow("centred and active")
        << QSize(10, 10) << QSize(20, 20) << false << false << true << true << QRect(3, 3, 10, 10);
    // With no picture there are no proportions to keep, so the whole control is expected.
    QTest::addRow("empty picture fills")
        << QSize(0, 0) << QSize(30, 40) << true << true << false << false << QRect(0, 0, 30, 40);
}

void TestASActiveButton::targetRectangle()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, control);
    QFETCH(bool, stretch);
    QFETCH(bool, proportional);
    QFETCH(bool, center);
    QFETCH(bool, active);
    QFETCH(QRect, expected);

    TASActiveButton button;
    button.resize(control);
    // The table's empty size stands for a null pixmap, the state of a button without a picture.
    button.setPicture(picture.isEmpty() ? QPixmap() : solid(picture.width(), picture.height()));
    button.setStretch(stretch);
    button.setProportional(proportional);
    button.setCenter(center);
    if (active)
        hover(&button, true);
    QCOMPARE(button.Active(), active);
    QCOMPARE(button.DestRect(), expected);
}

void TestASActiveButton::hoverShiftsPictureAndReports()
{
    QWidget parent;
    parent.resize(60, 60);
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Qt::white);
    parent.setPalette(palette);
    TASActiveButton button(&parent);
    // pixelAt() below adds this same offset of 10; the two must change together.
    button.move(10, 10);
    button.setAutoSize(true);
    button.setPicture(solid(19, 20));
    QCOMPARE(button.size(), QSize(19, 20));
    QCOMPARE(button.sizeHint(), QSize(19, 20));
    QVERIFY(!button.Opaque()); // even a solid picture that covers it all
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    QSignalSpy spy(&button, &TASActiveButton::OnActiveChange);
    // Grabs the parent rather than the button, so places the button leaves unpainted show the
    // parent's white.
    auto pixelAt = [&](int x, int y) { return parent.grab().toImage().pixelColor(10 + x, 10 + y); };
    QCOMPARE(pixelAt(18, 19), QColor(Qt::red));

    hover(&button, true);
    QVERIFY(button.Active());
    QCOMPARE(button.DestRect(), QRect(-2, -2, 19, 20));
    // The 2-pixel strip along the right and bottom edges shows the background now.
    QCOMPARE(pixelAt(16, 17), QColor(Qt::red));
    // Shifted by -2, the picture covers columns -2 to 16 and rows -2 to 17, so column 17 and row
    // 18 are the first ones uncovered.
    QCOMPARE(pixelAt(17, 5), QColor(Qt::white));
    QCOMPARE(pixelAt(5, 18), QColor(Qt::white));

    hover(&button, true); // reported again even without a change of state
    hover(&button, false);
    QVERIFY(!button.Active());
    QCOMPARE(pixelAt(18, 19), QColor(Qt::red));

    // Three hover events were sent, and each must give one signal, the repeated enter included.
    QCOMPARE(spy.count(), 3);
    const QList<bool> states{true, true, false};
    for (int i = 0; i < spy.count(); ++i) {
        QCOMPARE(spy[i][0].value<TASActiveButton*>(), &button);
        QCOMPARE(spy[i][1].toBool(), states[i]);
    }
}

void TestASActiveButton::clickIsAClick()
{
    TASActiveButton button;
    button.setAutoSize(true);
    button.setPicture(solid(19, 20));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicked(&button, &TASActiveButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicked.count(), 1);
    QTest::mouseClick(&button, Qt::RightButton, {}, QPoint(5, 5));
    QCOMPARE(clicked.count(), 1);
    // Pressed inside, released outside: no click.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    // The button is 19 by 20 after autosizing, so (40, 40) lies well outside it.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 40));
    QCOMPARE(clicked.count(), 1);
}

QTEST_MAIN(TestASActiveButton)
#include "tst_gui_asbutton.moc"
