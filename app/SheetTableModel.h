#pragma once

#include <QAbstractTableModel>
#include <QList>

class SheetTable;

// The preview grid's view of a sheet table: one column per field, titled with the field
// name, one row per record, under the rows above the header (a title), which the grid greys
// so that the user sees why the header is where it is. Reads the table directly; the owner brackets
// every open and close of the table with beginTableChange() and endTableChange().
class SheetTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // True for a row above the header, which belongs to no table.
    static constexpr int AboveHeaderRole = Qt::UserRole + 1;

    explicit SheetTableModel(SheetTable* table, QObject* parent = nullptr);

    void beginTableChange();
    // Columns start aligned by their kind (numbers and dates to the right).
    void endTableChange();
    void setColumnAlignment(int column, Qt::Alignment alignment);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    SheetTable* m_table;
    QList<Qt::Alignment> m_alignments;
};
