#pragma once

#include <QtGlobal>

#include <vector>

// How much the readers deliver from one workbook before they refuse it. A small file can
// declare a great many cells (a zip of millions of "<c><v>0</v></c>" shrinks 80 times) or
// very long texts (a zip of repeated characters shrinks a thousand times), and every stored
// cell and every character of a text costs memory from the read to the open table; the budget
// refuses such a workbook with a clear message before the memory runs out, instead of failing
// somewhere in the middle of the work. What a file shrinks to is no measure: our own output
// of one long text in every row shrinks as much as any bomb, and reads back fine.

// Peak memory one cell costs while a sheet is read and made into a table: the reader's cell
// (16 bytes) and the table's (4 or 8) exist together for a moment, and a text that stands in
// the cell itself, not in the shared strings, adds its characters. bench/bench_xlsx_read
// measures a peak of about 28 bytes a cell on its sheet of short texts and numbers, and about
// 39 on a sheet where every cell holds a text of its own; longer texts cost more, hence the
// margin.
constexpr qint64 kPeakBytesPerCell = 48;
// Peak memory one character of a text costs: its two bytes in the pool of texts, which may
// hold up to as much room again as it grows, and a moment while the pool moves to a larger
// room, when the old one is there too.
constexpr qint64 kPeakBytesPerTextUnit = 6;
// The most cells of one workbook whatever the memory: eight full-height sheets of 20 fields.
constexpr qint64 kMaxCellsPerWorkbook = qint64(8) * 1048576 * 20;

// The budget now, in cells: the smaller of kMaxCellsPerWorkbook and the memory this process
// may still take (platform::availableMemory) divided by kPeakBytesPerCell.
qint64 WorkbookCellBudget();
// The same in bytes, which cells and texts share.
qint64 WorkbookMemoryBudget();
// Replaces the budget (tests); 0 restores the one computed from the memory.
void SetWorkbookCellBudget(qint64 cells);

class QString;

// What one workbook has delivered, sheet by sheet, against the budget: cells, and the
// characters of the texts its sheets hold of their own and of its shared strings. A sheet
// counts once however often it is read (the windows read a sheet again when it is reopened).
class WorkbookCellCount
{
public:
    // The memory, in bytes, that sheet `index` may take now.
    qint64 roomFor(size_t index);
    // How many cells sheet `index` may deliver now, were they all it took.
    qint64 limitFor(size_t index) { return roomFor(index) / kPeakBytesPerCell; }
    // What `cells` and `textUnits` characters of texts of its own cost.
    static qint64 cost(qint64 cells, qint64 textUnits)
    {
        return cells * kPeakBytesPerCell + textUnits * kPeakBytesPerTextUnit;
    }
    void delivered(size_t index, qint64 cells, qint64 textUnits = 0);
    // The workbook's shared strings, read once before its sheets.
    void deliveredShared(qint64 textUnits) { m_sharedCost = cost(0, textUnits); }

    // The refusal when a sheet goes beyond its room: of its cells, or of its texts when they
    // took the most of it.
    [[noreturn]] static void refuse(const QString& path, const QString& sheet, bool texts = false);
    // The refusal when the shared strings alone go beyond the budget.
    [[noreturn]] static void refuseSharedTexts(const QString& path);

private:
    std::vector<qint64> m_costOfSheet;
    qint64 m_sharedCost = 0;
};
