#include "merge/GenerationChecks.h"

#include "merge/MergedTable.h"

namespace {

// The first refusal among the two merge sheets that are not in the sheet list or lack the
// key field; fields are found ignoring letter case, as the tables find them.
QString SheetRefusal(const GenerationRequest& input, const QList<QStringList>& sheetFields,
                     const QStringList& headerNotes)
{
    for (int side = 0; side < 2; ++side) {
        const QString& sheet = input.mergeSheets[side];
        const qsizetype position = input.sheetList.indexOf(sheet);
        if (position < 0)
            return QStringLiteral("工作表“%1”不在工作簿的工作表列表中。").arg(sheet);
        const QStringList fields = sheetFields.value(position);
        // Each sheet by its own names of the key fields; the first one missing is named.
        for (const QString& keyField : side == 0 ? input.key.first : input.key.second) {
            const bool hasKey =
                std::any_of(fields.begin(), fields.end(), [&](const QString& field) {
                    return field.compare(keyField, Qt::CaseInsensitive) == 0;
                });
            if (!hasKey)
                return EngineError::keyFieldMissing(sheet, keyField, headerNotes.value(position))
                    .message();
        }
    }
    return {};
}

} // namespace

GenerationChecks CheckGenerations(const GenerationRequest& input,
                                  const QList<QStringList>& sheetFields,
                                  const QStringList& headerNotes)
{
    GenerationChecks checks;
    try {
        RequireTwoMergeSheets(input);
    } catch (const EngineError& refusal) {
        checks.comparisonTable = checks.mergedTable = refusal.message();
        return checks;
    }
    const QString sheetRefusal = SheetRefusal(input, sheetFields, headerNotes);
    checks.comparisonTable = sheetRefusal;
    // The merged table's own refusals come first, as the generator raises them first.
    try {
        CheckMergedTableInput(input);
        checks.mergedTable = sheetRefusal;
    } catch (const EngineError& refusal) {
        checks.mergedTable = refusal.message();
    }
    return checks;
}
