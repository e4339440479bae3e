#include "merge/MergeInput.h"

SheetTable OpenMergeSheet(const MergeInput& input, const QString& sheetName)
{
    if (input.openTable)
        return input.openTable(sheetName);
    SheetTable table(input.connection);
    table.Open(sheetName);
    return table;
}

int FindKeyRecord(const SheetTable& table, const QString& keyField, const QString& key)
{
    return table.FindKey(keyField, key);
}

void RequireTwoMergeSheets(const MergeInput& input)
{
    if (input.mergeSheets.size() < 2)
        throw EngineError(
            QStringLiteral("参与合并的工作表只有 %1 个，至少需要两个才能生成。请先审核表头，"
                           "选定两个工作表的字段。")
                .arg(input.mergeSheets.size()));
}
