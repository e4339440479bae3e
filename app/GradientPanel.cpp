/*
 * Fills the panel with the gradient and lays its anchored children out again on each resize.
 * anchor() records a child's geometry as it stands at that moment, so the child must already be at
 * its design position. resizeEvent() works from that record, not from the child's current
 * geometry, so repeated resizes add up no error.
 */
#include "app/GradientPanel.h"

#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>

GradientPanel::GradientPanel(const QColor& from, const QColor& to, Qt::Orientation direction,
                             QWidget* parent)
    : QWidget(parent), m_from(from), m_to(to), m_direction(direction)
{
    // paintEvent() covers the whole rectangle, so Qt can skip erasing the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GradientPanel::anchor(QWidget* child, Qt::Edges edges)
{
    m_anchors.append({child, child->geometry(), edges});
}

void GradientPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area = rect();
    QLinearGradient gradient(area.topLeft(),
                             m_direction == Qt::Vertical ? area.bottomLeft() : area.topRight());
    gradient.setColorAt(0, m_from);
    gradient.setColorAt(1, m_to);
    painter.fillRect(area, gradient);
}

void GradientPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A default QSize is invalid, so children stay put until a design size is set.
    if (!m_designSize.isValid())
        return;
    const int dw = width() - m_designSize.width();
    const int dh = height() - m_designSize.height();
    for (const Anchor& anchor : std::as_const(m_anchors)) {
        // The QPointer turns null when the child is deleted.
        if (!anchor.child)
            continue;
        QRect g = anchor.designGeometry;
        // Anchored to both opposite edges the child stretches; to the far edge alone it moves.
        if (anchor.edges & Qt::RightEdge) {
            if (anchor.edges & Qt::LeftEdge)
                g.setWidth(std::max(0, g.width() + dw));
            else
                g.translate(dw, 0);
        }
        if (anchor.edges & Qt::BottomEdge) {
            if (anchor.edges & Qt::TopEdge)
                g.setHeight(std::max(0, g.height() + dh));
            else
                g.translate(0, dh);
        }
        anchor.child->setGeometry(g);
    }
}
