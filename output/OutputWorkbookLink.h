#pragma once

#include "output/OutputLink.h"
#include "output/OutputWorkbook.h"

#include <memory>

// The output seam over one in-memory OutputWorkbook. Every cell operation acts on the sheet
// chosen by the latest SelectTargetSheet; before the first one they throw EngineError.
class OutputWorkbookLink : public OutputLink
{
public:
    explicit OutputWorkbookLink(OutputWorkbook& workbook);

    // Throws EngineError naming the sheet when the workbook has no sheet of that name.
    void SelectTargetSheet(const QString& name) override;
    int LastUsedRow() override;
    void SetCellTextFormat(int row, int column) override;
    void WriteCell(int row, int column, const CellValue& value) override;
    using OutputLink::WriteCell;
    void WriteFormattedCell(int row, int column, const CellValueView& value,
                            bool numberForm = false) override;
    void AutoFitColumns() override;
    void SetCellFill(int row, int column, quint32 rgb) override;
    void MergeCells(int row, int firstColumn, int lastColumn) override;
    void SetCellBold(int row, int column) override;
    void RemoveRowsFrom(int row) override;
    std::vector<std::unique_ptr<OutputRowBlock>>
    RowBlocks(const std::vector<std::pair<int, int>>& ranges) override;

    // Commits a block made by MakeRowBlocks into the selected sheet.
    void CommitRowBlock(OutputWorkbook::RowBlock& block);

    OutputWorkbook& workbook() const { return m_workbook; }
    // The selected sheet's position, -1 before the first SelectTargetSheet.
    int targetSheet() const { return m_sheet; }

private:
    int checkedTarget() const;

    OutputWorkbook& m_workbook;
    int m_sheet = -1;
};

// The blocks for OutputLink::RowBlocks' ranges, from any thread: none touches a sheet until it
// is committed.
std::vector<std::unique_ptr<OutputWorkbook::RowBlock>>
MakeRowBlocks(const std::vector<std::pair<int, int>>& ranges);

// A block of an output workbook's rows, filled by whichever thread writes it; what its Commit
// does (commit now, or hand the block to the thread that owns the workbook) is the subclass's.
class OutputWorkbookRowBlock : public OutputRowBlock
{
public:
    explicit OutputWorkbookRowBlock(std::unique_ptr<OutputWorkbook::RowBlock> block)
        : m_block(std::move(block))
    {
    }
    void WriteCell(int row, int column, const CellValue& value) override
    {
        m_block->setCellValue(row, column, value);
    }
    void WriteFormattedCell(int row, int column, const CellValueView& value,
                            bool numberForm) override
    {
        m_block->setFormattedCell(row, column, value, numberForm);
    }
    void WriteFormattedCells(int row, int firstColumn, std::span<const CellValueView> values,
                             const bool* numberForms) override
    {
        m_block->setFormattedCells(row, firstColumn, values, numberForms);
    }
    void SetCellFill(int row, int column, quint32 rgb) override
    {
        m_block->setCellFill(row, column, rgb);
    }
    void SetCellTextFormat(int row, int column) override
    {
        m_block->setCellTextFormat(row, column);
    }

protected:
    std::unique_ptr<OutputWorkbook::RowBlock> m_block;
};
