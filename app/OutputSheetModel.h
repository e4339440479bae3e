#pragma once

#include <QAbstractTableModel>
#include <QTimer>

class OutputWorkbook;

// One worksheet of an output workbook as a grid for a table view. It reads the workbook's
// cells where they are and follows the workbook's change signal, but passes changes on to the
// view at most once per RefreshInterval: a generation that writes a row per event-loop turn
// would otherwise spend its time relaying out and repainting the view.
class OutputSheetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int RefreshInterval = 100; // milliseconds
    // A new sheet still shows a grid to write into, as a spreadsheet does.
    static constexpr int MinimumRows = 60;
    static constexpr int MinimumColumns = 16;

    OutputSheetModel(const OutputWorkbook& workbook, int sheet, QObject* parent = nullptr);

    int sheet() const { return m_sheet; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Passes every change noted so far on to the view at once.
    void refreshNow();
    bool refreshPending() const { return m_timer.isActive(); }

    // "A" … "Z", "AA" … for a 1-based column.
    static QString columnLetters(int column);

signals:
    // After each refresh, so the window can follow with column widths and its title.
    void refreshed();

private:
    void noteChange(int sheet, int firstRow, int lastRow);

    const OutputWorkbook& m_workbook;
    int m_sheet;
    int m_rows = MinimumRows;
    int m_columns = MinimumColumns;
    int m_dirtyFirst = 0; // 1-based rows changed since the last refresh, 0 when none
    int m_dirtyLast = 0;
    QTimer m_timer;
};
