#include "controls/PictureButton.h"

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

// A plain white surface for the control, so that what it leaves uncovered shows.
void makeWhite(QWidget& parent, int size)
{
    parent.resize(size, size);
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Qt::white);
    parent.setPalette(palette);
}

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

class TestPictureButton : public QObject
{
    Q_OBJECT

private slots:
    void newControl();
    void hoverShiftsPicture();
    void clickIsAClick();
};

void TestPictureButton::newControl()
{
    QWidget parent;
    makeWhite(parent, 200);
    PictureButton button(&parent);
    QCOMPARE(button.size(), QSize(105, 105));
    QVERIFY(!button.Active());
    QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!button.testAttribute(Qt::WA_OpaquePaintEvent));
    // Without a picture the control leaves its parent's surface as it is.
    const QImage image = parent.grab().toImage();
    for (const QPoint p : {QPoint(0, 0), QPoint(52, 52), QPoint(104, 104)})
        QCOMPARE(image.pixelColor(p), QColor(Qt::white));
}

void TestPictureButton::hoverShiftsPicture()
{
    QWidget parent;
    makeWhite(parent, 60);
    PictureButton button(&parent);
    button.move(10, 10);
    button.setAutoSize(true);
    button.setPicture(solid(19, 20));
    QCOMPARE(button.size(), QSize(19, 20));
    QCOMPARE(button.sizeHint(), QSize(19, 20));
    // Even a solid picture that covers it all: the strip the hover uncovers shows the parent.
    QVERIFY(!button.testAttribute(Qt::WA_OpaquePaintEvent));
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    auto pixelAt = [&](int x, int y) { return parent.grab().toImage().pixelColor(10 + x, 10 + y); };
    QCOMPARE(pixelAt(18, 19), QColor(Qt::red));

    hover(&button, true);
    QVERIFY(button.Active());
    // The 2-pixel strip along the right and bottom edges shows the background now.
    QCOMPARE(pixelAt(16, 17), QColor(Qt::red));
    QCOMPARE(pixelAt(17, 5), QColor(Qt::white));
    QCOMPARE(pixelAt(5, 18), QColor(Qt::white));

    hover(&button, false);
    QVERIFY(!button.Active());
    QCOMPARE(pixelAt(18, 19), QColor(Qt::red));
}

void TestPictureButton::clickIsAClick()
{
    PictureButton button;
    button.setAutoSize(true);
    button.setPicture(solid(19, 20));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicked(&button, &PictureButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicked.count(), 1);
    QTest::mouseClick(&button, Qt::RightButton, {}, QPoint(5, 5));
    QCOMPARE(clicked.count(), 1);
    // Pressed inside, released outside: no click.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 40));
    QCOMPARE(clicked.count(), 1);
}

QTEST_MAIN(TestPictureButton)
#include "tst_gui_picturebutton.moc"
