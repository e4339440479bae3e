#include "merge/MergeInput.h"

#include "output/OutputLink.h"
#include "source/TextForm.h"

GenerationCancelled::GenerationCancelled()
    : EngineError(ErrorKind::Cancelled,
                  QStringLiteral("生成已取消，已写的行已删除，输出工作表恢复原样。"))
{
}

void GenerationRows::rowWritten(int row)
{
    m_progress.setRowsWritten(row - m_headerRow + 1, std::max(m_total, row - m_headerRow + 1));
    if (!m_progress.cancelRequested())
        return;
    // Every row from the header on is this generation's: it started below the last used row.
    m_output.RemoveRowsFrom(m_headerRow);
    throw GenerationCancelled();
}

SheetTable OpenMergeSheet(const MergeInput& input, const QString& sheetName)
{
    if (input.openTable)
        return input.openTable(sheetName);
    SheetTable table(input.connection);
    table.Open(sheetName);
    return table;
}

int FindKeyRecord(const SheetTable& table, const QString& keyField, const QString& key,
                  const MatchOptions& options)
{
    // Blanks alone would otherwise pair with any other key of blanks alone. Without
    // normalizing, an empty key keeps its plain search (it finds only an empty text).
    if (options.normalize && IsEmptyKey(key, options) && table.FieldIndex(keyField) >= 0)
        return -1;
    return table.FindKey(keyField, key, options);
}

std::vector<int> RecordsOnlyIn(SheetTable& table, const SheetTable& other, const MergeInput& input,
                               const MatchOptions& options)
{
    std::vector<int> records;
    for (table.First(); !table.AtEnd(); table.Next()) {
        const QString key = table.TextByName(input.keyField());
        if (!IsEmptyKey(key, options) && FindKeyRecord(other, input.keyField(), key, options) < 0)
            records.push_back(table.CurrentRecord());
    }
    return records;
}

void WriteDataCell(OutputLink& output, int row, int column, const MergeInput& input,
                   const SheetTable& table, int record, int field, bool typed)
{
    const CellValue& value = table.ValueOf(record, field);
    if (input.numbersAsNumbers && value.kind == ValueKind::Number &&
        table.KindOf(field) == FieldKind::Number) {
        output.SetCellNumberForm(row, column);
        output.WriteCell(row, column, value);
        return;
    }
    output.SetCellTextFormat(row, column);
    if (typed)
        output.WriteCell(row, column, value);
    else
        output.WriteCell(row, column, textForm(value));
}

MatchOutcome MatchTables(SheetTable& first, SheetTable& second, const MergeInput& input)
{
    const MatchOptions& options = input.matchOptions;
    MatchOutcome outcome;
    outcome.locatedFor.assign(size_t(first.RecordCount()), -1);
    for (first.First(); !first.AtEnd(); first.Next()) {
        const QString key = first.TextByName(input.keyField());
        const int located = FindKeyRecord(second, input.keyField(), key, options);
        outcome.locatedFor[size_t(first.CurrentRecord())] = located;
        if (located < 0 && !IsEmptyKey(key, options))
            outcome.firstOnlyRecords.push_back(first.CurrentRecord());
    }
    outcome.secondOnlyRecords = RecordsOnlyIn(second, first, input, options);
    return outcome;
}

void RequireTwoMergeSheets(const MergeInput& input)
{
    if (input.mergeSheets.size() < 2)
        throw EngineError(
            ErrorKind::Refused,
            QStringLiteral("参与合并的工作表只有 %1 个，至少需要两个才能生成。请先审核表头，"
                           "选定两个工作表的字段。")
                .arg(input.mergeSheets.size()));
}
