#pragma once

#include <QPixmap>
#include <QWidget>

// A picture that rises under the mouse pointer: while the pointer is over the control it is
// active and draws its picture 2 pixels up and to the left. Otherwise a plain picture
// control: stretched, scaled keeping its aspect ratio, centred, or sized to the picture.
class TASActiveButton : public QWidget
{
    Q_OBJECT

public:
    explicit TASActiveButton(QWidget* parent = nullptr);

    QPixmap Picture() const { return m_picture; }
    // Takes a copy of the picture; the caller keeps its own.
    void setPicture(const QPixmap& picture);

    bool Stretch() const { return m_stretch; }
    void setStretch(bool on);
    bool Proportional() const { return m_proportional; }
    void setProportional(bool on);
    bool Center() const { return m_center; }
    void setCenter(bool on);
    bool AutoSize() const { return m_autoSize; }
    void setAutoSize(bool on);

    bool Active() const { return m_active; }
    // Where the picture is drawn, in client coordinates.
    QRect DestRect() const;
    // Whether the control promises to cover its whole area (nothing beneath shows).
    bool Opaque() const { return testAttribute(Qt::WA_OpaquePaintEvent); }

    QSize sizeHint() const override;

signals:
    // On every enter (true) and every leave (false), whether or not the state changed.
    void OnActiveChange(TASActiveButton* sender, bool active);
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
    bool m_stretch = false;
    bool m_center = false;
    bool m_proportional = false;
    bool m_autoSize = false;
    bool m_drawing = false;
    bool m_pressed = false;
};
