/*
 * Shows a picture as a clickable widget that moves the picture up and left by two pixels while the
 * mouse is over it. Changes to the picture or its layout modes lead to a resize or repaint, mostly
 * through pictureChanged(). Each paint asks DestRect() for a fresh rectangle, built from the
 * modes, the widget size and m_active. Enter and leave events drive m_active through setActive(),
 * while press and release are paired through m_pressed to produce clicked().
 */
#include "controls/UnitASButtons.h"

#include <QMouseEvent>
#include <QPainter>

TASActiveButton::TASActiveButton(QWidget* parent) : QWidget(parent)
{
    resize(105, 105);
    setCursor(Qt::PointingHandCursor);
}

void TASActiveButton::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    pictureChanged();
}

void TASActiveButton::setStretch(bool on)
{
    if (m_stretch == on)
        return;
    m_stretch = on;
    pictureChanged();
}

void TASActiveButton::setProportional(bool on)
{
    if (m_proportional == on)
        return;
    m_proportional = on;
    pictureChanged();
}

void TASActiveButton::setCenter(bool on)
{
    if (m_center == on)
        return;
    m_center = on;
    pictureChanged();
}

void TASActiveButton::setAutoSize(bool on)
{
    if (m_autoSize == on)
        return;
    m_autoSize = on;
    // An empty picture has no size to adopt, so the control keeps its current one.
    if (on && m_picture.width() > 0 && m_picture.height() > 0)
        resize(m_picture.size());
    updateGeometry();
}

QRect TASActiveButton::DestRect() const
{
    int w = m_picture.width();
    int h = m_picture.height();
    const int cw = width();
    const int ch = height();
    // Proportional mode alone only shrinks: a picture that already fits keeps its size unless
    // stretch is also on. Stretch without proportional fills the control and ignores the aspect
    // ratio.
    if (m_stretch || (m_proportional && (w > cw || h > ch))) {
        if (m_proportional && w > 0 && h > 0) {
            const double a = double(w) / double(h);
            // Fits the longer side first, then falls back to the other if the result overflows. A
            // 200x100 picture in a 105x105 control gives a = 2, w = 105, h = 52; in a 105x40
            // control h = 52 is too tall, so h = 40 and w = 80.
            if (w > h) {
                w = cw;
                h = int(cw / a);
                if (h > ch) {
                    h = ch;
                    w = int(ch * a);
                }
            } else {
                h = ch;
                w = int(ch * a);
                if (w > cw) {
                    w = cw;
                    h = int(cw / a);
                }
            }
        } else {
            w = cw;
            h = ch;
        }
    }
    // Right and bottom exclusive, as the picture's extent: QRect's own right() is one less.
    QRect r(0, 0, w, h);
    // An oversized picture gets a negative offset here, which crops it on both sides.
    if (m_center)
        r.translate((cw - w) / 2, (ch - h) / 2); // C++ division truncates toward zero
    if (m_active)
        r.translate(-2, -2);
    return r;
}

QSize TASActiveButton::sizeHint() const
{
    if (m_autoSize && m_picture.width() > 0 && m_picture.height() > 0)
        return m_picture.size();
    return size();
}

void TASActiveButton::paintEvent(QPaintEvent*)
{
    // While this flag is set, pictureChanged() requests no repaint; restoring the old value keeps
    // an outer paint's flag intact.
    const bool wasDrawing = m_drawing;
    m_drawing = true;
    if (!m_picture.isNull()) {
        QPainter painter(this);
        painter.drawPixmap(DestRect(), m_picture);
    }
    m_drawing = wasDrawing;
}

void TASActiveButton::pictureChanged()
{
    if (m_autoSize && m_picture.width() > 0 && m_picture.height() > 0) {
        resize(m_picture.size());
        updateGeometry();
    }
    // Every picture is drawn transparent, so the control never claims to hide what lies
    // beneath it: the strip the hover shift uncovers must show the parent's background.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (!m_drawing)
        update();
}

void TASActiveButton::setActive(bool active)
{
    // Set before the signal, so handlers run with the new state in place.
    m_active = active;
    update();
    emit OnActiveChange(this, active);
}

void TASActiveButton::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setActive(true);
}

void TASActiveButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setActive(false);
}

void TASActiveButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    QWidget::mousePressEvent(event);
}

void TASActiveButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared before clicked() is emitted, so one press yields at most one click.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
    if (wasPressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        emit clicked();
}
