#include "merge/ComparisonTable.h"

#include "merge/Differences.h"
#include "merge/Side.h"
#include "output/OutputLink.h"
#include "source/TextForm.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Fills both cells of every pair whose values differ in one matched row and returns how many
// pairs differ.
int markDifferences(DifferenceTally& tally, const SheetTable& firstTable,
                    const SheetTable& secondTable, int record, int located, int outputRow, int n1,
                    const MatchOptions& options, OutputLink& output)
{
    int differing = 0;
    for (size_t p = 0; p < tally.pairs().size(); ++p) {
        const FieldPair& pair = tally.pairs()[p];
        const CellValue& first = firstTable.ValueOf(record, pair.first);
        const CellValue& second = secondTable.ValueOf(located, pair.second);
        if (!ValuesDiffer(first, second, options))
            continue;
        ++differing;
        tally.addDifference(p, first, second);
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
    if (input.sideTitles)
        summary.titleRow = outputRow++;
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
    MatchOutcome outcome = MatchTables(firstKey, secondKey, options);
    const std::vector<int>& firstOnlyRecords = outcome.firstOnlyRecords;
    const std::vector<int>& secondOnlyRecords = outcome.secondOnlyRecords;
    const int firstRow = input.sideTitles ? summary.titleRow : summary.headerRow;
    GenerationRows rows(output, progress, firstRow);
    rows.setTotal(summary.headerRow - firstRow + 1 + MatchedCount(outcome) + 1 +
                  int(firstOnlyRecords.size()) + 1 + int(secondOnlyRecords.size()));
    rows.requireRowsFit(QStringLiteral("并列对比表"));

    const auto writeMatchedRow = [&](int row, int record, int located) {
        for (int i = 0; i < n1; ++i)
            WriteDataCell(output, row, i + 1, input, firstTable, record, i, false);
        for (int j = 0; j < n2; ++j)
            WriteDataCell(output, row, n1 + 1 + j, input, secondTable, located, j, false);
        if (tally) {
            const int differing = markDifferences(*tally, firstTable, secondTable, record, located,
                                                  row, n1, input.matchOptions, output);
            if (differing > 0) {
                ++differingRows;
                output.WriteCell(row, differenceColumn, CellValue::fromNumber(differing));
            }
        }
    };
    std::vector<int> secondFields(static_cast<size_t>(n2));
    for (int j = 0; j < n2; ++j)
        secondFields[size_t(j)] = j;
    summary.matchedRows =
        WriteMatchedRows(outcome, outputRow, rows, secondTable, secondFields, writeMatchedRow);

    ++outputRow; // stays empty
    rows.writeRows(outputRow, firstOnlyRecords.size(), [&](int row, size_t n) {
        for (int i = 0; i < n1; ++i)
            WriteDataCell(output, row, i + 1, input, firstTable, firstOnlyRecords[n], i, true);
    });
    summary.firstOnlyRows = int(firstOnlyRecords.size());

    ++outputRow; // stays empty
    rows.writeRows(outputRow, secondOnlyRecords.size(), [&](int row, size_t n) {
        for (int j = 0; j < n2; ++j)
            WriteDataCell(output, row, n1 + 1 + j, input, secondTable, secondOnlyRecords[n], j,
                          true);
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
    if (tally) {
        outcome.differencesMarked = true;
        outcome.differences = tally->result();
        outcome.differingRows = differingRows;
    }
    summary.report = PendingMatchReport(ReportedTable::Comparison, QStringLiteral("Sheet1"),
                                        std::move(firstTable), std::move(secondTable), input.key,
                                        options, std::move(outcome));
    return summary;
}
