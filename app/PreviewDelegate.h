#pragma once

#include <QColor>
#include <QStyledItemDelegate>

// Paints the preview grid's data cells: the current row light green with black text (also
// without focus), every other row tinted, and the cell's separator lines under and right of
// it in the grid's line colour.
class PreviewDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr QColor SelectedColor{200, 240, 180};
    static constexpr QColor AlternateColor{240, 240, 230};
    static constexpr QColor LineColor{227, 227, 208};
    // Rows above the header (a title and what stands under it): greyed, they belong to no table.
    static constexpr QColor AboveHeaderFill{236, 236, 236};
    static constexpr QColor AboveHeaderText{150, 150, 150};
    // Room left between a cell's edge and its text.
    static constexpr int TextMargin = 2;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The cell drawing itself; `cell` excludes the separator lines, which lie just below and
    // just right of it.
    void DBGridEh1DrawColumnCell(QPainter* painter, const QRect& cell, const QModelIndex& index,
                                 QStyle::State state, const QPalette& palette,
                                 const QFont& font) const;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Whether the cell's text is cut off in a cell of the given width.
    static bool textFits(const QString& text, const QFont& font, int cellWidth);
};
