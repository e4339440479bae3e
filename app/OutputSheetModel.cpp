#include "app/OutputSheetModel.h"

#include "output/OutputWorkbook.h"

#include <QColor>
#include <QFont>
#include <algorithm>

OutputSheetModel::OutputSheetModel(const OutputWorkbook& workbook, int sheet, QObject* parent)
    : QAbstractTableModel(parent), m_workbook(workbook), m_sheet(sheet)
{
    m_rows = std::max(MinimumRows, workbook.lastRow(sheet));
    m_columns = std::max(MinimumColumns, workbook.lastColumn(sheet));
    m_timer.setSingleShot(true);
    m_timer.setInterval(RefreshInterval);
    connect(&m_timer, &QTimer::timeout, this, &OutputSheetModel::refreshNow);
    connect(&workbook, &OutputWorkbook::sheetChanged, this, &OutputSheetModel::noteChange);
}

int OutputSheetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int OutputSheetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant OutputSheetModel::data(const QModelIndex& index, int role) const
{
    // A view asks for many roles per cell and repaint; only these read the cell, whose text
    // is copied out of the workbook's value store.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::TextAlignmentRole &&
                             role != Qt::BackgroundRole && role != Qt::FontRole))
        return {};
    if (role == Qt::FontRole) {
        // Few cells are bold (titles), and the look-up needs no copy of the cell.
        if (!m_workbook.cellBold(m_sheet, index.row() + 1, index.column() + 1))
            return {};
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    const std::optional<OutputCell> cell =
        m_workbook.cell(m_sheet, index.row() + 1, index.column() + 1);
    if (!cell)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(*cell);
    case Qt::TextAlignmentRole: {
        // A text-format cell shows its value as text, on the left, whatever its kind.
        const ValueKind kind = cell->value.kind;
        Qt::Alignment horizontal = Qt::AlignLeft;
        if (!cell->textFormat) {
            if (kind == ValueKind::Number || kind == ValueKind::DateTime ||
                kind == ValueKind::Duration)
                horizontal = Qt::AlignRight;
            else if (kind == ValueKind::Boolean || kind == ValueKind::Error)
                horizontal = Qt::AlignHCenter;
        }
        return QVariant::fromValue(horizontal | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole: {
        const quint32 fill = m_workbook.cellFill(m_sheet, index.row() + 1, index.column() + 1);
        return fill == OutputWorkbook::NoFill ? QVariant() : QVariant(QColor(QRgb(fill)));
    }
    default:
        return {};
    }
}

QVariant OutputSheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return orientation == Qt::Horizontal ? columnLetters(section + 1)
                                         : QString::number(section + 1);
}

QString OutputSheetModel::columnLetters(int column)
{
    QString letters;
    // Letters have no zero digit, hence the n - 1 in both places: 28 gives 27 % 26 = 1, "B", then
    // 27 / 26 = 1 gives "A", so "AB".
    for (int n = column; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

void OutputSheetModel::noteChange(int sheet, int firstRow, int lastRow)
{
    if (sheet != m_sheet)
        return;
    // 0 means no dirty rows, so it must not enter the minimum. Rows 5 to 5 followed by 2 to 3
    // leave 2 to 5.
    m_dirtyFirst = m_dirtyFirst == 0 ? firstRow : std::min(m_dirtyFirst, firstRow);
    m_dirtyLast = std::max(m_dirtyLast, lastRow);
    // A running timer is left alone: restarting it on each change would put the refresh off for as
    // long as changes keep coming.
    if (!m_timer.isActive())
        m_timer.start();
}

void OutputSheetModel::refreshNow()
{
    m_timer.stop();
    // Columns first, while the view still has few rows: a view of many rows pays for a new
    // column with every row.
    const int columns = std::max(MinimumColumns, m_workbook.lastColumn(m_sheet));
    if (columns > m_columns) {
        beginInsertColumns({}, m_columns, columns - 1);
        m_columns = columns;
        endInsertColumns();
    } else if (columns < m_columns) {
        beginRemoveColumns({}, columns, m_columns - 1);
        m_columns = columns;
        endRemoveColumns();
    }
    // Growth reaches the view as one insertion per refresh, however many rows were written.
    const int rows = std::max(MinimumRows, m_workbook.lastRow(m_sheet));
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    if (m_dirtyFirst > 0) {
        const int first = std::min(m_dirtyFirst, m_rows) - 1;
        const int last = std::min(m_dirtyLast, m_rows) - 1;
        m_dirtyFirst = m_dirtyLast = 0;
        emit dataChanged(
            index(first, 0), index(last, m_columns - 1),
            {Qt::DisplayRole, Qt::TextAlignmentRole, Qt::BackgroundRole, Qt::FontRole});
    }
    emit refreshed();
}
