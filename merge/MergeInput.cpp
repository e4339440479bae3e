#include "merge/MergeInput.h"

SheetTable OpenMergeSheet(const MergeInput& input, const QString& sheetName)
{
    if (input.openTable)
        return input.openTable(sheetName);
    SheetTable table(input.connection);
    table.Open(sheetName);
    return table;
}

std::vector<int> RecordsOnlyIn(const TableKey& table, const TableKey& other,
                               const MatchOptions& options)
{
    std::vector<int> records;
    for (int record = 0; record < table.table().RecordCount(); ++record)
        if (!table.IsEmpty(record, options) && table.FindIn(other, record, options) < 0)
            records.push_back(record);
    return records;
}

void RequireTwoMergeSheets(const MergeInput& input)
{
    if (input.mergeSheets.size() < 2)
        throw EngineError(
            QStringLiteral("参与合并的工作表只有 %1 个，至少需要两个才能生成。请先审核表头，"
                           "选定两个工作表的字段。")
                .arg(input.mergeSheets.size()));
}
