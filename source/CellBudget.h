#pragma once

#include <QtGlobal>

#include <memory>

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
// Safe to use from several threads: sheets read at the same time count against each other
// as they go, so that together they are held to the budget as exactly as one after another.
class WorkbookCellCount
{
public:
    WorkbookCellCount();
    ~WorkbookCellCount();

    // The memory, in bytes, that sheet `index` may take now, for a read that no other read of
    // the workbook runs beside (see Reading for those).
    qint64 roomFor(size_t index);
    // What `cells` and `textUnits` characters of texts of its own cost.
    static qint64 cost(qint64 cells, qint64 textUnits)
    {
        return cells * kPeakBytesPerCell + textUnits * kPeakBytesPerTextUnit;
    }
    void delivered(size_t index, qint64 cells, qint64 textUnits = 0);
    // The workbook's shared strings, read once before its sheets.
    void deliveredShared(qint64 textUnits);

    // One read of sheet `index` that other reads of the workbook may run beside. It asks for
    // room as its cost grows; room is handed out in pieces, so the reads meet only now and
    // then. A read that finds no room left while another still runs waits for that one to
    // finish or to wait in turn, so that the room it holds unused is counted back first: a
    // read is refused only when what all of them hold is beyond the budget, whichever of
    // them it is. Without finish(), nothing of it is counted (a read that failed).
    class Reading
    {
    public:
        Reading(WorkbookCellCount& count, size_t index);
        ~Reading();
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;

        // Whether the sheet may grow to `cost` (cost() of everything it has read so far and
        // what it is about to add); the cost never shrinks from one call to the next.
        bool fits(qint64 cost)
        {
            if (cost > m_granted && !grow(cost))
                return false;
            m_used = cost;
            return true;
        }
        // The read is done: its sheet costs what it last fitted.
        void finish();

    private:
        bool grow(qint64 cost);

        WorkbookCellCount& m_count;
        size_t m_index;
        qint64 m_granted = 0; // the room this read holds
        qint64 m_used = 0;    // what it has taken of it
        bool m_finished = false;
    };

    // The refusal when a sheet goes beyond its room: of its cells, or of its texts when they
    // took the most of it.
    [[noreturn]] static void refuse(const QString& path, const QString& sheet, bool texts = false);
    // The same, telling cells from texts by what the sheet has taken.
    [[noreturn]] static void refuse(const QString& path, const QString& sheet, qint64 cells,
                                    qint64 textUnits)
    {
        refuse(path, sheet, cost(0, textUnits) > cost(cells, 0));
    }
    // The refusal when the shared strings alone go beyond the budget.
    [[noreturn]] static void refuseSharedTexts(const QString& path);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
