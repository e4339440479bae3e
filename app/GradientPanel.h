#pragma once

#include <QColor>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QWidget>

// A borderless panel filled with a two-colour gradient. Children placed at fixed positions
// can be anchored to its edges: an anchored edge keeps its distance from the panel's edge
// as the panel is resized, as it had at the panel's design size.
class GradientPanel : public QWidget
{
    Q_OBJECT

public:
    GradientPanel(const QColor& from, const QColor& to, Qt::Orientation direction,
                  QWidget* parent = nullptr);

    // The size at which children's positions are given; anchoring measures against it.
    void setDesignSize(const QSize& size) { m_designSize = size; }
    void anchor(QWidget* child, Qt::Edges edges);

    QColor startColor() const { return m_from; }
    QColor endColor() const { return m_to; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Anchor
    {
        QPointer<QWidget> child;
        QRect designGeometry;
        Qt::Edges edges;
    };
    QColor m_from;
    QColor m_to;
    Qt::Orientation m_direction;
    QSize m_designSize;
    QList<Anchor> m_anchors;
};
