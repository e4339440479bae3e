#pragma once

#include <QPixmap>
#include <QWidget>

// A picture that rises under the mouse pointer: while the pointer is over the control it is
// active and draws its picture 2 pixels up and to the left, at the picture's own size.
class PictureButton : public QWidget
{
    Q_OBJECT

public:
    explicit PictureButton(QWidget* parent = nullptr);

    QPixmap Picture() const { return m_picture; }
    // Takes a copy of the picture; the caller keeps its own.
    void setPicture(const QPixmap& picture);

    // Sized to the picture, now and whenever the picture changes.
    bool AutoSize() const { return m_autoSize; }
    void setAutoSize(bool on);

    bool Active() const { return m_active; }

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void pictureChanged();
    void setActive(bool active);

    bool m_active = false;
    QPixmap m_picture;
    bool m_autoSize = false;
    bool m_drawing = false;
    bool m_pressed = false;
};
