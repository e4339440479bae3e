#include "merge/ComparisonTable.h"

#include "merge/Differences.h"
#include "merge/Side.h"
#include "output/OutputLink.h"
#include "output/OutputWorkbook.h"
#include "source/TextForm.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// What the rows of one block found differing, kept until the block is committed: the tally's
// sums then add the differences in row order, as one thread adding them would.
struct BlockDifferences
{
    std::vector<std::pair<quint32, double>> differences; // pair, second − first
    int differingRows = 0;
};

// Fills both cells of every pair whose values differ in one matched row and returns how many
// pairs differ.
int markDifferences(const DifferenceTally& tally, BlockDifferences& found,
                    const SheetTable& firstTable, const SheetTable& secondTable, int record,
                    int located, int outputRow, int n1, const MatchOptions& options,
                    OutputCells& output)
{
    int differing = 0;
    for (size_t p = 0; p < tally.pairs().size(); ++p) {
        const FieldPair& pair = tally.pairs()[p];
        const CellValue& first = firstTable.ValueOf(record, pair.first);
        const CellValue& second = secondTable.ValueOf(located, pair.second);
        if (!ValuesDiffer(first, second, options))
            continue;
        ++differing;
        found.differences.emplace_back(quint32(p), DifferenceTally::change(first, second));
        output.SetCellFill(outputRow, pair.first + 1, DifferenceFill);
        output.SetCellFill(outputRow, n1 + 1 + pair.second, DifferenceFill);
    }
    return differing;
}

} // namespace

GenerationSummary GenerateComparisonTable(const MergeInput& input, OutputLink& output,
                                          ProgressObserver& progress)
{
    RequireTwoMergeSheets(input);
    SheetTable firstTable = OpenMergeSheet(input, input.mergeSheets[0]);
    SheetTable secondTable = OpenMergeSheet(input, input.mergeSheets[1]);
    const int n1 = firstTable.FieldCount();
    const int n2 = secondTable.FieldCount();
    // What cannot be written is refused before anything is.
    RequireColumnsFit(QStringLiteral("并列对比表"),
                      qint64(n1) + n2 + (input.markDifferences ? 1 : 0));
    RequireFieldNamesFit(firstTable);
    RequireFieldNamesFit(secondTable);
    RequireCellsFit(firstTable);
    RequireCellsFit(secondTable);

    output.SelectTargetSheet(QStringLiteral("Sheet1"));
    // Below whatever the sheet already holds, so an earlier result keeps its last row.
    int outputRow = output.LastUsedRow() + 1;
    GenerationSummary summary;
    if (input.sideTitles) {
        // Its cells are written last, but a table that has no room starts failing here.
        OutputWorkbook::requireCellPosition(outputRow, 1);
        summary.titleRow = outputRow++;
    }
    summary.headerRow = outputRow;
    for (int i = 0; i < n1; ++i)
        output.WriteCell(outputRow, i + 1, firstTable.FieldName(i));
    for (int j = 0; j < n2; ++j)
        output.WriteCell(outputRow, n1 + 1 + j, secondTable.FieldName(j));
    const MatchOptions options = KeyMatchOptions(input.key, input.matchOptions);
    const TableKey firstKey(firstTable, input.key.first);
    const TableKey secondKey(secondTable, input.key.second);
    // The count stands after both halves, so that every field keeps its column.
    const int differenceColumn = n1 + n2 + 1;
    std::optional<DifferenceTally> tally;
    int differingRows = 0;
    if (input.markDifferences) {
        output.WriteCell(outputRow, differenceColumn, QStringLiteral("差异"));
        tally.emplace(firstTable, secondTable,
                      PairFields(firstTable, secondTable, KeyFieldPairs(input.key)));
    }

    // The whole matching comes first: it tells how many rows the table takes.
    MatchOutcome outcome = MatchInputTables(input, firstKey, secondKey, options);
    const std::vector<int>& firstOnlyRecords = outcome.firstOnlyRecords;
    const std::vector<int>& secondOnlyRecords = outcome.secondOnlyRecords;
    const int firstRow = input.sideTitles ? summary.titleRow : summary.headerRow;
    GenerationRows rows(output, progress, firstRow);
    rows.setTotal(summary.headerRow - firstRow + 1 + MatchedCount(outcome) + 1 +
                  int(firstOnlyRecords.size()) + 1 + int(secondOnlyRecords.size()));
    rows.requireRowsFit(QStringLiteral("并列对比表"));
    // The report reads the matching alone; the differences follow once the rows are written.
    PendingMatchReport report(ReportedTable::Comparison, QStringLiteral("Sheet1"),
                              firstTable.Share(), secondTable.Share(), input.key, options,
                              MatchOutcome(outcome));
    if (input.reportAlongside)
        report.buildAlongside();

    // Rows are written in blocks on worker threads: each row reads its pair of records only.
    const MatchedPairs pairs(outcome);
    std::vector<int> firstFields(static_cast<size_t>(n1)), secondFields(static_cast<size_t>(n2));
    std::vector<FieldKind> firstKinds, secondKinds;
    for (int i = 0; i < n1; ++i) {
        firstFields[size_t(i)] = i;
        firstKinds.push_back(firstTable.KindOf(i));
    }
    for (int j = 0; j < n2; ++j) {
        secondFields[size_t(j)] = j;
        secondKinds.push_back(secondTable.KindOf(j));
    }
    std::vector<BlockDifferences> blockDifferences;
    const auto writeMatchedRow = [&](size_t block, OutputCells& cells, int row, size_t n) {
        pairs.prefetch(secondTable, n, secondFields);
        WriteDataCells(cells, row, 1, input, firstTable, pairs.records[n], firstFields, firstKinds,
                       false);
        WriteDataCells(cells, row, n1 + 1, input, secondTable, pairs.located[n], secondFields,
                       secondKinds, false);
        if (tally) {
            BlockDifferences& found = blockDifferences[block];
            const int differing =
                markDifferences(*tally, found, firstTable, secondTable, pairs.records[n],
                                pairs.located[n], row, n1, input.matchOptions, cells);
            if (differing > 0) {
                ++found.differingRows;
                cells.WriteCell(row, differenceColumn, CellValue::fromNumber(differing));
            }
        }
    };
    rows.writeRowsInBlocks(
        outputRow, pairs.size(), [&](size_t blocks) { blockDifferences.resize(blocks); },
        writeMatchedRow,
        [&](size_t block) {
            BlockDifferences& found = blockDifferences[block];
            if (tally)
                for (const auto& [pair, change] : found.differences)
                    tally->addChange(pair, change);
            differingRows += found.differingRows;
            found = {};
        });
    summary.matchedRows = int(pairs.size());

    ++outputRow; // stays empty
    rows.writeRowsInBlocks(outputRow, firstOnlyRecords.size(),
                           [&](OutputCells& cells, int row, size_t n) {
                               WriteDataCells(cells, row, 1, input, firstTable, firstOnlyRecords[n],
                                              firstFields, firstKinds, true);
                           });
    summary.firstOnlyRows = int(firstOnlyRecords.size());

    ++outputRow; // stays empty
    rows.writeRowsInBlocks(
        outputRow, secondOnlyRecords.size(), [&](OutputCells& cells, int row, size_t n) {
            WriteDataCells(cells, row, n1 + 1, input, secondTable, secondOnlyRecords[n],
                           secondFields, secondKinds, true);
        });
    summary.secondOnlyRows = int(secondOnlyRecords.size());
    summary.lastRow = outputRow;

    output.AutoFitColumns();
    // After the autofit: a title spans its block, so its length is no column's width.
    if (input.sideTitles) {
        const std::pair<int, int> blocks[] = {{1, n1}, {n1 + 1, n1 + n2}};
        for (const Side side : {FirstSide, SecondSide}) {
            const auto [from, to] = blocks[side];
            if (to < from)
                continue; // a sheet without fields has no block to name
            const SheetTable& table = side == FirstSide ? firstTable : secondTable;
            output.WriteCell(summary.titleRow, from,
                             QStringLiteral("%1：%2").arg(side == FirstSide
                                                              ? QStringLiteral("表一")
                                                              : QStringLiteral("表二"),
                                                          table.SheetName()));
            output.SetCellBold(summary.titleRow, from);
            if (to > from)
                output.MergeCells(summary.titleRow, from, to);
        }
    }
    if (tally)
        report.setDifferences(tally->result(), differingRows);
    summary.report = std::move(report);
    return summary;
}
