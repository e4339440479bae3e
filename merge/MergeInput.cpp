#include "merge/MergeInput.h"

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

void RequireTwoMergeSheets(const MergeInput& input)
{
    if (input.mergeSheets.size() < 2)
        throw EngineError(
            ErrorKind::Refused,
            QStringLiteral("参与合并的工作表只有 %1 个，至少需要两个才能生成。请先审核表头，"
                           "选定两个工作表的字段。")
                .arg(input.mergeSheets.size()));
}
