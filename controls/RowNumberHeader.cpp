#include "controls/RowNumberHeader.h"

RowNumberHeader::RowNumberHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent)
{
    // As a table view's own row header: a click selects the row, and the current one stands
    // out.
    setSectionsClickable(true);
    setHighlightSections(true);
}

QSize RowNumberHeader::sizeHint() const
{
    const int sections = count();
    if (sections == 0)
        return QHeaderView::sizeHint();
    // The model's rows are never hidden here, so the first and the last are the ones shown.
    return sectionSizeFromContents(0).expandedTo(sectionSizeFromContents(sections - 1));
}
