/*
 * Presents a sheet table to Qt views without copying its cells: the rows above the header come
 * first, then the records, shifted down by that count. Only the column alignments are held here.
 * They are rebuilt when a table change ends, so a table opened or closed outside the begin/end
 * pair would leave views with old row counts and alignments that no longer match the fields.
 */
#include "app/SheetTableModel.h"

#include "source/SheetTable.h"
#include "source/TextForm.h"

SheetTableModel::SheetTableModel(SheetTable* table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table)
{
}

void SheetTableModel::beginTableChange()
{
    beginResetModel();
}

void SheetTableModel::endTableChange()
{
    // Cleared even when the table is now closed, so no alignment outlives its field.
    m_alignments.clear();
    if (m_table->IsOpen())
        for (int field = 0; field < m_table->FieldCount(); ++field) {
            const FieldKind kind = m_table->KindOf(field);
            m_alignments << ((kind == FieldKind::Number || kind == FieldKind::DateTime)
                                 ? Qt::AlignRight
                                 : Qt::AlignLeft);
        }
    // Must come last: views query the model again on the reset and need the new alignments.
    endResetModel();
}

void SheetTableModel::setColumnAlignment(int column, Qt::Alignment alignment)
{
    // While the table is closed after a change the list is empty, so every column is ignored here.
    if (column < 0 || column >= m_alignments.size() || m_alignments[column] == alignment)
        return;
    m_alignments[column] = alignment;
    emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::TextAlignmentRole});
}

int SheetTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_table->IsOpen()
               ? 0
               : m_table->RowsAboveHeader() + m_table->RecordCount();
}

int SheetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_table->IsOpen() ? 0 : m_table->FieldCount();
}

QVariant SheetTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_table->IsOpen())
        return {};
    const int above = m_table->RowsAboveHeader();
    switch (role) {
    case Qt::DisplayRole:
        if (index.row() < above)
            return textForm(m_table->ValueAbove(index.row(), index.column()));
        // With 2 rows above the header, model row 5 is record 3.
        return m_table->TextOf(index.row() - above, index.column());
    case AboveHeaderRole:
        return index.row() < above;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_alignments.value(index.column(), Qt::AlignLeft) |
                                   Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant SheetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections out of range get Qt's default header data.
    if (orientation != Qt::Horizontal || !m_table->IsOpen() || section < 0 ||
        section >= m_table->FieldCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return m_table->FieldName(section);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}
