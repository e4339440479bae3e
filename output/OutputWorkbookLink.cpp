#include "output/OutputWorkbookLink.h"

#include "output/OutputWorkbook.h"
#include "source/EngineError.h"

#include <algorithm>

OutputWorkbookLink::OutputWorkbookLink(OutputWorkbook& workbook) : m_workbook(workbook) {}

void OutputWorkbookLink::SelectTargetSheet(const QString& name)
{
    const int index = m_workbook.sheetIndex(name);
    if (index < 0)
        throw EngineError(ErrorKind::SheetMissing,
                          QStringLiteral("输出工作簿中没有工作表“%1”").arg(name));
    // Assigned after the check, so a failed lookup leaves the earlier selection in force.
    m_sheet = index;
}

int OutputWorkbookLink::checkedTarget() const
{
    if (m_sheet < 0)
        throw EngineError(ErrorKind::Other, QStringLiteral("尚未选择输出工作表"));
    return m_sheet;
}

int OutputWorkbookLink::LastUsedRow()
{
    return m_workbook.lastRow(checkedTarget());
}

void OutputWorkbookLink::SetCellTextFormat(int row, int column)
{
    m_workbook.setCellTextFormat(checkedTarget(), row, column);
}

void OutputWorkbookLink::WriteCell(int row, int column, const CellValue& value)
{
    m_workbook.setCellValue(checkedTarget(), row, column, value);
}

void OutputWorkbookLink::WriteFormattedCell(int row, int column, const CellValueView& value,
                                            bool numberForm)
{
    m_workbook.setFormattedCell(checkedTarget(), row, column, value, numberForm);
}

void OutputWorkbookLink::SetCellFill(int row, int column, quint32 rgb)
{
    m_workbook.setCellFill(checkedTarget(), row, column, rgb);
}

void OutputWorkbookLink::MergeCells(int row, int firstColumn, int lastColumn)
{
    m_workbook.addMergedRange(checkedTarget(), {row, firstColumn, row, lastColumn});
}

void OutputWorkbookLink::SetCellBold(int row, int column)
{
    m_workbook.setCellBold(checkedTarget(), row, column);
}

void OutputWorkbookLink::AutoFitColumns()
{
    m_workbook.autoFitColumns(checkedTarget());
}

void OutputWorkbookLink::RemoveRowsFrom(int row)
{
    m_workbook.removeRowsFrom(checkedTarget(), row);
}

void OutputWorkbookLink::CommitRowBlock(OutputWorkbook::RowBlock& block)
{
    m_workbook.commitRowBlock(checkedTarget(), block);
}

std::vector<std::unique_ptr<OutputWorkbook::RowBlock>>
MakeRowBlocks(const std::vector<std::pair<int, int>>& ranges)
{
    int tableLastRow = 0;
    for (const auto& [first, last] : ranges)
        tableLastRow = std::max(tableLastRow, last);
    std::vector<std::unique_ptr<OutputWorkbook::RowBlock>> blocks;
    blocks.reserve(ranges.size());
    for (const auto& [first, last] : ranges)
        blocks.push_back(std::make_unique<OutputWorkbook::RowBlock>(first, last, tableLastRow));
    return blocks;
}

namespace {

class WorkbookRowBlock : public OutputWorkbookRowBlock
{
public:
    WorkbookRowBlock(OutputWorkbook& workbook, int sheet,
                     std::unique_ptr<OutputWorkbook::RowBlock> block)
        : OutputWorkbookRowBlock(std::move(block)), m_workbook(workbook), m_sheet(sheet)
    {
    }
    void Commit() override { m_workbook.commitRowBlock(m_sheet, *m_block); }

private:
    OutputWorkbook& m_workbook;
    int m_sheet;
};

} // namespace

std::vector<std::unique_ptr<OutputRowBlock>>
OutputWorkbookLink::RowBlocks(const std::vector<std::pair<int, int>>& ranges)
{
    const int sheet = checkedTarget();
    std::vector<std::unique_ptr<OutputWorkbook::RowBlock>> made = MakeRowBlocks(ranges);
    std::vector<std::unique_ptr<OutputRowBlock>> blocks;
    blocks.reserve(made.size());
    for (std::unique_ptr<OutputWorkbook::RowBlock>& block : made)
        blocks.push_back(std::make_unique<WorkbookRowBlock>(m_workbook, sheet, std::move(block)));
    return blocks;
}
