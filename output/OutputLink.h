#pragma once

#include "source/CellValue.h"

#include <QString>
#include <memory>
#include <span>
#include <utility>
#include <vector>

// What a generator writes the cells of its data rows through: the link itself, or a block of
// rows that a thread of its own fills (OutputLink::RowBlocks). Rows and columns count from 1.
class OutputCells
{
public:
    virtual ~OutputCells() = default;
    // Sets the cell's value: a text, or a field value with its own kind.
    virtual void WriteCell(int row, int column, const CellValue& value) = 0;
    // A data cell in one step, its text read in place (for tables of many cells): the text
    // format and the value, as SetCellTextFormat and WriteCell give them; with `numberForm`
    // the number form in place of the text format: a number shows as its text form does
    // (no "@"), so that a formula can add it up.
    virtual void WriteFormattedCell(int row, int column, const CellValueView& value,
                                    bool numberForm = false) = 0;
    // Data cells of one row from `firstColumn` on, one per value, each as WriteFormattedCell
    // writes it with the number form where `numberForms` (as many) says so: for writers of
    // whole rows, where a call per cell costs more than the cell.
    virtual void WriteFormattedCells(int row, int firstColumn,
                                     std::span<const CellValueView> values, const bool* numberForms)
    {
        for (size_t i = 0; i < values.size(); ++i)
            WriteFormattedCell(row, firstColumn + int(i), values[i], numberForms[i]);
    }
    // Gives the cell a background colour, 0xRRGGBB (the comparison's differing values).
    virtual void SetCellFill(int row, int column, quint32 rgb) = 0;
    // Gives the cell the text format "@", under which a text is kept as it stands.
    virtual void SetCellTextFormat(int row, int column) = 0;
};

// A range of rows of the target sheet that one thread writes while other threads write other
// ranges. What it wrote reaches the sheet with Commit, made on the link's own thread; a block
// dropped without it takes its cells back.
class OutputRowBlock : public OutputCells
{
public:
    virtual void Commit() = 0;
};

// The seam through which the generators reach the output workbook. Rows and columns count
// from 1, row first. Every operation completes or throws EngineError.
class OutputLink : public OutputCells
{
public:
    // Makes the named worksheet the target of every later cell operation.
    virtual void SelectTargetSheet(const QString& name) = 0;
    // The last row of the target sheet that holds a value or a format; 0 when it is empty.
    // Generators start a new table below it so that an earlier result keeps all its rows.
    virtual int LastUsedRow() = 0;
    using OutputCells::WriteCell;
    void WriteCell(int row, int column, const QString& text)
    {
        WriteCell(row, column, CellValue::fromText(text));
    }
    // Every column of the target sheet as wide as its widest content.
    virtual void AutoFitColumns() = 0;
    // Shows the cells from `firstColumn` to `lastColumn` of the row as one, with the first
    // one's value (a title over a block of columns); at least two columns.
    virtual void MergeCells(int row, int firstColumn, int lastColumn) = 0;
    // Shows the cell's text in bold.
    virtual void SetCellBold(int row, int column) = 0;
    // Removes every cell of the target sheet from `row` down (values and formats); column
    // widths stay. Takes back a table written below the sheet's last used row.
    virtual void RemoveRowsFrom(int row) = 0;
    // Blocks of the target sheet's rows, one per range of (first, last) rows, for threads to
    // fill at once; the ranges lie below every row written so far, apart from one another, and
    // the blocks are committed in row order. None when the link writes one row at a time.
    virtual std::vector<std::unique_ptr<OutputRowBlock>>
    RowBlocks(const std::vector<std::pair<int, int>>& /*ranges*/)
    {
        return {};
    }
};
