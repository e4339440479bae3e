#pragma once

#include <QtGlobal>

#include <vector>

// How many cells the readers deliver from one workbook before they refuse it. A small file
// can declare a great many cells (a zip of millions of "<c><v>0</v></c>" shrinks 80 times),
// and every stored cell costs memory from the read to the open table; the budget refuses
// such a workbook with a clear message before the memory runs out, instead of failing
// somewhere in the middle of the work.

// Peak memory one cell costs while a sheet is read and made into a table: the reader's cell
// (16 bytes) and the table's (4 or 8) exist together for a moment, and a text that stands in
// the cell itself, not in the shared strings, adds its characters. bench/bench_xlsx_read
// measures a peak of about 28 bytes a cell on its sheet of short texts and numbers, and about
// 39 on a sheet where every cell holds a text of its own; longer texts cost more, hence the
// margin.
constexpr qint64 kPeakBytesPerCell = 48;
// The most cells of one workbook whatever the memory: eight full-height sheets of 20 fields.
constexpr qint64 kMaxCellsPerWorkbook = qint64(8) * 1048576 * 20;

// The budget now: the smaller of kMaxCellsPerWorkbook and the memory the system reports as
// available divided by kPeakBytesPerCell.
qint64 WorkbookCellBudget();
// Replaces the budget (tests); 0 restores the one computed from the memory.
void SetWorkbookCellBudget(qint64 cells);

class QString;

// The cells one workbook has delivered, sheet by sheet, against the budget. A sheet counts
// once however often it is read (the windows read a sheet again when it is reopened).
class WorkbookCellCount
{
public:
    // How many cells sheet `index` may deliver now.
    qint64 limitFor(size_t index);
    void delivered(size_t index, qint64 cells);
    // The refusal when a sheet goes beyond its limit.
    [[noreturn]] static void refuse(const QString& path, const QString& sheet);

private:
    std::vector<qint64> m_cellsOfSheet;
};
