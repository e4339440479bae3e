/*
 * Draws the preview grid's cells itself, background, text and separator lines, instead of using
 * the style's item painting. helpEvent() shows the full text as a tooltip only for cells whose
 * text is cut off, which textFits() decides with the same margins that the painting uses. A change
 * to the text margins must keep the two in step.
 */
#include "app/PreviewDelegate.h"

#include "app/SheetTableModel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

void PreviewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    DBGridEh1DrawColumnCell(painter, option.rect, index, option.state, option.palette, option.font);
}

void PreviewDelegate::DBGridEh1DrawColumnCell(QPainter* painter, const QRect& cell,
                                              const QModelIndex& index, QStyle::State state,
                                              const QPalette& palette, const QFont& font) const
{
    painter->save();
    // Later choices override earlier ones: striping, then selection, then the above-header
    // colours, which therefore show even on a selected row.
    QColor fill = (index.row() % 2 == 1) ? AlternateColor : palette.color(QPalette::Base);
    QColor text = palette.color(QPalette::Text);
    if (state & QStyle::State_Selected) {
        fill = SelectedColor;
        text = Qt::black;
    }
    if (index.data(SheetTableModel::AboveHeaderRole).toBool()) {
        fill = AboveHeaderFill;
        text = AboveHeaderText;
    }
    painter->fillRect(cell, fill);

    const QString value = index.data(Qt::DisplayRole).toString();
    if (!value.isEmpty()) {
        const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        // Keeps text that is too long from running into the neighbouring cells.
        painter->setClipRect(cell);
        painter->setFont(font);
        painter->setPen(text);
        // Only the horizontal part of the model's alignment is used; text is centred vertically in
        // a single line.
        painter->drawText(
            cell.adjusted(TextMargin, 0, -TextMargin, 0),
            int((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine),
            value);
        // The separator lines lie just outside the cell rectangle, so the clip would swallow them.
        painter->setClipping(false);
    }

    // The lines sit on the grid's separators: the row just below the cell and the column just
    // right of it, their crossing point left alone.
    const int right = cell.left() + cell.width();
    const int bottom = cell.top() + cell.height();
    painter->setPen(LineColor);
    painter->setRenderHint(QPainter::Antialiasing, false);
    // A cell of no width would otherwise get a line drawn backwards, from its left edge to the
    // pixel before it.
    if (cell.width() > 0)
        painter->drawLine(cell.left(), bottom, right - 1, bottom);
    if (cell.height() > 0)
        painter->drawLine(right, cell.top(), right, bottom - 1);
    painter->restore();
}

bool PreviewDelegate::textFits(const QString& text, const QFont& font, int cellWidth)
{
    return QFontMetrics(font).horizontalAdvance(text) + 2 * TextMargin <= cellWidth;
}

bool PreviewDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty() || textFits(text, option.font, option.rect.width())) {
        // Removes a tip still showing from another cell.
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    QToolTip::showText(event->globalPos(), text, view);
    return true;
}
