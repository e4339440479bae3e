#include "controls/PictureButton.h"

#include <QMouseEvent>
#include <QPainter>

PictureButton::PictureButton(QWidget* parent) : QWidget(parent)
{
    resize(105, 105);
    setCursor(Qt::PointingHandCursor);
}

void PictureButton::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    pictureChanged();
}

void PictureButton::setAutoSize(bool on)
{
    if (m_autoSize == on)
        return;
    m_autoSize = on;
    if (on && m_picture.width() > 0 && m_picture.height() > 0)
        resize(m_picture.size());
    updateGeometry();
}

QSize PictureButton::sizeHint() const
{
    if (m_autoSize && m_picture.width() > 0 && m_picture.height() > 0)
        return m_picture.size();
    return size();
}

void PictureButton::paintEvent(QPaintEvent*)
{
    const bool wasDrawing = m_drawing;
    m_drawing = true;
    if (!m_picture.isNull()) {
        QPainter painter(this);
        const int shift = m_active ? -2 : 0;
        painter.drawPixmap(shift, shift, m_picture);
    }
    m_drawing = wasDrawing;
}

void PictureButton::pictureChanged()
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

void PictureButton::setActive(bool active)
{
    m_active = active;
    update();
}

void PictureButton::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setActive(true);
}

void PictureButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setActive(false);
}

void PictureButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    QWidget::mousePressEvent(event);
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
    if (wasPressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        emit clicked();
}
