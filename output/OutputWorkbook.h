#pragma once

#include "output/OutputValueStore.h"
#include "source/CellValue.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// One cell of the output workbook: its value and the text-format mark "@".
struct OutputCell
{
    CellValue value;
    bool textFormat = false; // the number format "@": a text is kept as it stands
    // A number format that shows a number as its text form does ("0.00" for 1470.75), so
    // that a formula can add the cell up and it still looks as the text would.
    bool numberForm = false;

    // A cell with a value or a format counts as used, as a spreadsheet's used range counts it.
    bool isUsed() const { return textFormat || numberForm || !value.isAbsent(); }
};

// The text a spreadsheet shows for the cell in General format (booleans as TRUE/FALSE).
QString DisplayText(const OutputCell& cell);
// Width of a text in character units: East Asian wide and full-width characters count two.
int DisplayWidth(OutputText text);

// How the workbook keeps a cell: 8 bytes, its value a place in the workbook's value store,
// and its fill as a colour of its sheet's palette.
struct OutputStoredCell
{
    static constexpr quint8 TextFormat = 1, NumberForm = 2;
    static constexpr int FillShift = 5, FillBits = 5, PlaceShift = FillShift + FillBits;
    static constexpr quint64 FillMask = ((quint64(1) << FillBits) - 1) << FillShift;
    // Colours a sheet's palette holds; fill 0 is none.
    static constexpr int MaxFills = (1 << FillBits) - 1;

    quint64 bits = 0; // place << 10 | fill << 5 | kind << 2 | flags

    ValueKind kind() const { return ValueKind((bits >> 2) & 7); }
    quint64 place() const { return bits >> PlaceShift; }
    quint8 flags() const { return quint8(bits & 3); }
    // 1 + the colour's position in the sheet's palette, 0 for none.
    int fill() const { return int((bits & FillMask) >> FillShift); }
    void setValue(ValueKind kind, quint64 place)
    {
        bits = place << PlaceShift | (bits & FillMask) | quint64(kind) << 2 | flags();
    }
    void setFlags(quint8 flags) { bits = (bits & ~quint64(3)) | flags; }
    void setFill(int fill) { bits = (bits & ~FillMask) | quint64(fill) << FillShift; }
    // A fill alone does not make a cell used.
    bool isUsed() const { return (bits & ~FillMask) != 0; }
    // An empty text, which a file leaves out unless the cell has a format or a fill.
    bool isEmptyText() const { return holdsText(kind()) && place() == OutputValueStore::EmptyText; }
};
static_assert(OutputValueStore::HeldText >> (64 - OutputStoredCell::PlaceShift) == 0,
              "a cell holds every place of the value store");

// A read-only look at a stored cell, its text in place: valid until the workbook changes.
struct OutputCellView
{
    ValueKind kind = ValueKind::Absent;
    bool textFormat = false;
    bool numberForm = false;
    double number = 0;
    OutputText text;
    quint8 shape = 0; // a Duration's, as CellValue's

    bool isUsed() const { return textFormat || numberForm || kind != ValueKind::Absent; }
    bool boolean() const { return number != 0; }
    OutputCell toCell() const;
};

// The stored cells of one row, from column 1 on.
class OutputRowView
{
public:
    OutputRowView() = default;
    OutputRowView(std::span<const OutputStoredCell> cells, const OutputValueStore* values)
        : m_cells(cells), m_values(values)
    {
    }
    size_t size() const { return m_cells.size(); }
    // The cell as stored, for what its kind and format tell without its value.
    OutputStoredCell stored(size_t column) const { return m_cells[column]; }
    // The length of the cell's text, 0 for a cell without one, without reading a number.
    qsizetype textSize(size_t column) const
    {
        const OutputStoredCell c = m_cells[column];
        return holdsText(c.kind()) ? m_values->textSize(c.place()) : 0;
    }
    bool empty() const { return m_cells.empty(); }
    // Where the cells' values are, for a writer that reads them by their places.
    const OutputValueStore& values() const { return *m_values; }
    OutputCellView operator[](size_t column) const
    {
        const OutputStoredCell c = m_cells[column];
        OutputCellView v;
        v.kind = c.kind();
        v.textFormat = c.flags() & OutputStoredCell::TextFormat;
        v.numberForm = c.flags() & OutputStoredCell::NumberForm;
        if (holdsText(v.kind))
            v.text = m_values->text(c.place());
        else if (v.kind != ValueKind::Absent)
            v.number = m_values->number(c.place());
        if (v.kind == ValueKind::Duration)
            v.shape = m_values->durationShape(c.place());
        return v;
    }

private:
    std::span<const OutputStoredCell> m_cells;
    const OutputValueStore* m_values = nullptr;
};

// A table that a generation wrote into a sheet: what it is ("合并表", "并列对比表") and the rows
// it took, from its header row on.
struct OutputTable
{
    QString caption;
    int firstRow = 0;
    int lastRow = 0;
};

// Cells joined into one, shown as the first of them (a title over a block of columns).
struct OutputMergedRange
{
    int firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;
    bool operator==(const OutputMergedRange&) const = default;
};

// The output workbook the generators fill: a few worksheets of sparse cells, kept in memory
// until it is saved. Rows and columns count from 1, sheets from 0. Observers learn what
// changed through sheetChanged, coalesced so that a window can follow a generation that
// writes millions of cells without a signal per cell.
class OutputWorkbook : public QObject
{
    Q_OBJECT
public:
    // The largest sheet an .xlsx file can hold.
    static constexpr int MaxRows = 1048576;
    static constexpr int MaxColumns = 16384;
    // Throws EngineError (ResultTooLarge) for a cell outside a worksheet, as every write does.
    static void requireCellPosition(int row, int column);

    // A new workbook with the empty worksheets "Sheet1", "Sheet2" and "Sheet3".
    explicit OutputWorkbook(QObject* parent = nullptr);
    ~OutputWorkbook() override;

    int sheetCount() const { return int(m_sheets.size()); }
    QString sheetName(int sheet) const;
    // The sheet's position by its exact name, -1 if there is none.
    int sheetIndex(const QString& name) const;

    // The cell, or nothing when it holds neither a value nor a format.
    std::optional<OutputCell> cell(int sheet, int row, int column) const;
    // The cells of one row from column 1 on (unused ones among them); empty past the last row.
    // Valid until the next change to the sheet.
    OutputRowView rowCells(int sheet, int row) const;
    // Bounds of the used cells; 0 on an empty sheet.
    int firstRow(int sheet) const;
    int lastRow(int sheet) const;
    int lastColumn(int sheet) const;
    // Width set by autoFitColumns, in character units; 0 for the default width.
    double columnWidth(int sheet, int column) const;

    // Mutators; each throws EngineError for a sheet, row or column out of range.
    void setCellValue(int sheet, int row, int column, const CellValue& value);
    // A value and its format in one step, the text read in place, for writers of many cells:
    // the text format "@" (as setCellTextFormat gives it), or with `numberForm` the number
    // form (as setCellNumberForm).
    void setFormattedCell(int sheet, int row, int column, const CellValueView& value,
                          bool numberForm);
    void setCellTextFormat(int sheet, int row, int column, bool textFormat = true);
    // Gives the cell the number format of its number's text form, in place of the text format.
    void setCellNumberForm(int sheet, int row, int column);
    // Every used column of the sheet as wide as its widest display text, plus a margin.
    void autoFitColumns(int sheet);
    // Drops every cell of the sheet from `row` down (values and formats); column widths stay.
    // The values no cell holds any more are freed when they are the newest ones, as those of
    // a table taken back are.
    void removeRowsFrom(int sheet, int row);
    // Drops every cell of the sheet above `row` and moves the rows from `row` on up to row 1
    // (with their fills and tables): a new table takes the place of the ones above it. The
    // values only the dropped rows held stay in the store until the workbook goes.
    void removeRowsAbove(int sheet, int row);
    // Chunks of the value store, for memory accounting.
    size_t valueChunkCount() const;

    // A background colour for the cell, 0xRRGGBB, shown by the window and saved as the cell's
    // style; NoFill takes it away. A fill alone does not make a cell used.
    static constexpr quint32 NoFill = 0xFFFFFFFFu;
    void setCellFill(int sheet, int row, int column, quint32 rgb);
    quint32 cellFill(int sheet, int row, int column) const;
    // Whether any cell of the sheet has a fill: writers and views skip the lookups otherwise.
    bool hasFills(int sheet) const;
    // The distinct fill colours of the sheet's cells, in no particular order.
    std::vector<quint32> fillColours(int sheet) const;
    // The nearest row after (forward) or before `row` that has a filled cell; 0 when none.
    int nextFilledRow(int sheet, int row, bool forward) const;

    // Ranges of cells shown as one, in the order they were added; rows removed take the ranges
    // that reach into them along. A range of one cell, or one that overlaps another, is an
    // error (EngineError), as a spreadsheet program would not open the file.
    void addMergedRange(int sheet, const OutputMergedRange& range);
    const std::vector<OutputMergedRange>& mergedRanges(int sheet) const;
    // Bold text, for titles: a few cells of a sheet, so they are kept apart from the cells.
    void setCellBold(int sheet, int row, int column, bool bold = true);
    bool cellBold(int sheet, int row, int column) const;
    bool hasBoldCells(int sheet) const;
    // The bold cells as (row, column), sorted: for a writer that walks the sheet in order.
    std::span<const std::pair<int, int>> boldCells(int sheet) const;

    // The tables written into the sheet, top to bottom, as their writer recorded them; rows
    // removed take their tables with them.
    const std::vector<OutputTable>& tables(int sheet) const;
    void addTable(int sheet, const OutputTable& table);
    // The input workbooks the results were made from, in the order of their first use. A save
    // must never replace one of them.
    const QStringList& inputs() const { return m_inputs; }
    void addInputs(const QStringList& paths);

    // Rows firstRow to lastRow, written by a thread of their own while other blocks are
    // written by others: cells, values and fills as the mutators above give them, in rows and
    // a value store of the block's own. Nothing of the workbook is touched until the block is
    // committed into a sheet, in row order, on the thread that owns the workbook; so any thread
    // may make or drop one, and a block dropped without its commit leaves no trace.
    class RowBlock
    {
    public:
        // `tableLastRow`: the last row of the table the block is part of, so that the sheet's
        // rows grow once, to it, at the first commit, where growing by doubling would leave up
        // to half their room unused; 0 when unknown.
        RowBlock(int firstRow, int lastRow, int tableLastRow = 0);
        RowBlock(const RowBlock&) = delete;
        RowBlock& operator=(const RowBlock&) = delete;

        void setCellValue(int row, int column, const CellValue& value);
        void setFormattedCell(int row, int column, const CellValueView& value, bool numberForm);
        // setFormattedCell for cells of one row from `firstColumn` on, one per value.
        void setFormattedCells(int row, int firstColumn, std::span<const CellValueView> values,
                               const bool* numberForms);
        void setCellFill(int row, int column, quint32 rgb);
        void setCellTextFormat(int row, int column);

    private:
        friend class OutputWorkbook;
        OutputStoredCell& cellForWrite(int row, int column);
        void store(OutputStoredCell& c, int row, int column, ValueKind kind, double number,
                   QStringView text, quint8 shape);
        // Widens the block's used range to a cell just used.
        void noteUsed(int row, int column);

        int m_firstRow, m_lastRow, m_tableLastRow;
        std::vector<std::vector<OutputStoredCell>> m_rows;
        OutputValueStore m_values;
        std::vector<std::unique_ptr<OutputValueStore::RecentValues>> m_recent;
        std::vector<int> m_widest;
        bool m_overwrote = false;
        int m_usedFirst = 0, m_usedLast = 0, m_usedLastColumn = 0;
        std::vector<quint32> m_palette;
        std::vector<qint64> m_paletteUse;
    };
    // Moves the block's rows into the sheet; they lie below every row used so far. The block is
    // left empty.
    void commitRowBlock(int sheet, RowBlock& block);

    // True after any change since the last setModified(false) (done by whoever saved it).
    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

signals:
    // At most one emission per sheet and event-loop turn, covering every row changed since
    // the previous one (column widths included: those span the sheet's used rows).
    void sheetChanged(int sheet, int firstRow, int lastRow);

private:
    struct Sheet
    {
        QString name;
        std::vector<std::vector<OutputStoredCell>> rows; // rows[r - 1][c - 1]
        std::vector<double> widths;                      // widths[c - 1]
        // Per column, the widest display text written so far, kept up as cells are written
        // so that autofit needs no pass over the cells; stale once a value is overwritten or
        // rows are removed, when autofit measures every cell again.
        std::vector<int> widest;
        bool widestStale = false;
        // Per column, the values last written there, which the next are looked for among.
        std::vector<std::unique_ptr<OutputValueStore::RecentValues>> recent;
        // The fill colours cells of the sheet name by position, and how many cells have each.
        std::vector<quint32> palette;
        std::vector<qint64> paletteUse;
        qint64 filledCells = 0;
        // Bounds of the used cells, recomputed lazily after a cell stops being used.
        mutable int first = 0, last = 0, lastColumn = 0;
        mutable bool boundsStale = false;
        std::vector<OutputTable> tables;
        std::vector<OutputMergedRange> merges;
        std::vector<std::pair<int, int>> boldCells; // (row, column), sorted
        // Rows changed since the last sheetChanged, 0 when none.
        int dirtyFirst = 0, dirtyLast = 0;
    };
    Sheet& checkedSheet(int sheet);
    const Sheet* sheetAt(int sheet) const;
    OutputStoredCell& cellForWrite(int sheet, int row, int column);
    // The value's place in the store, looked for among the recent values of its column.
    quint64 storeValue(Sheet& s, int column, ValueKind kind, double number, QStringView text,
                       quint8 shape = 0);
    void noteChange(Sheet& sheet, int firstRow, int lastRow);
    // Widens the column's widest text in `widest` for a value just stored in `column`.
    static void noteWidth(std::vector<int>& widest, int column, ValueKind kind, double number,
                          QStringView text, quint8 shape);
    void measureWidths(Sheet& s) const;
    static void countFill(Sheet& s, int fill, int change);
    // Takes the fills of the stored rows [firstRow, endRow) (0-based) off the counts, for rows
    // about to go.
    static void uncountFills(Sheet& s, size_t firstRow, size_t endRow);
    // The colour's fill number in the sheet's palette (from 1), added when it is new.
    static int paletteFill(Sheet& s, quint32 rgb);
    void releaseUnheldValues();
    void flushChanges();
    static void refreshBounds(const Sheet& sheet);
    static void updateBounds(Sheet& s, int row, int column, bool wasUsed, bool isUsed);

    std::vector<Sheet> m_sheets;
    OutputValueStore m_values; // every sheet's
    QStringList m_inputs;
    bool m_modified = false;
    bool m_flushPending = false;
};
