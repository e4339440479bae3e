#include "merge/MergedTable.h"

#include "merge/Side.h"
#include "output/OutputLink.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// One output column: a ticked field of one of the two sheets. Sheet and field are kept apart
// so that names holding any character, "^" included, stay whole.
struct PlanEntry
{
    Side side;
    QString field;
};

// A field of the first sheet that the second sheet also has: by an equal name, or as the
// second sheet's counterpart of a key field, whatever its name.
struct SharedField
{
    QString name;       // in the first sheet
    QString secondName; // in the second sheet
};

// A field that both sheets have, once it is known which output column shows it first.
struct CommonField
{
    SharedField field;
    int column;      // 0-based position in the plan
    Side columnSide; // the sheet of that plan entry
};

// A field of a table read by name. The name is resolved at the first read, so that a field
// the table lacks fails there with the table's "Field '...' not found", as a read by name
// does; later reads cost no lookup.
class NamedField
{
public:
    NamedField(const SheetTable& table, const QString& name) : m_table(&table), m_name(name) {}
    NamedField(NamedField&& other) noexcept
        : m_table(other.m_table), m_name(std::move(other.m_name)), m_field(other.m_field.load()),
          m_kind(other.m_kind.load())
    {
    }
    // From any thread: rows are written by several at once.
    void write(OutputCells& output, int row, int column, const MergeInput& input, int record) const
    {
        WriteDataCell(output, row, column, input, *m_table, record, field(), false);
    }
    const SheetTable& table() const { return *m_table; }
    // The field's position, and its kind, read once.
    int field() const
    {
        int field = m_field.load(std::memory_order_relaxed);
        if (field < 0) {
            field = m_table->RequireField(m_name);
            m_field.store(field, std::memory_order_relaxed);
        }
        return field;
    }
    FieldKind kind() const
    {
        int kind = m_kind.load(std::memory_order_relaxed);
        if (kind < 0) {
            kind = int(m_table->KindOf(field()));
            m_kind.store(kind, std::memory_order_relaxed);
        }
        return FieldKind(kind);
    }

private:
    const SheetTable* m_table;
    QString m_name;
    mutable std::atomic<int> m_field{-1};
    mutable std::atomic<int> m_kind{-1};
};

const QStringList& TickedFieldsOf(const GenerationRequest& input, const QString& sheetName)
{
    static const QStringList none;
    const qsizetype position = input.sheetList.indexOf(sheetName);
    if (position < 0)
        throw EngineError(
            ErrorKind::SheetMissing,
            QStringLiteral("工作表“%1”不在工作簿的工作表列表中，无法生成合并表。").arg(sheetName));
    return position < input.tickedFields.size() ? input.tickedFields[position] : none;
}

QString DuplicateFieldsMessage(const QStringList& duplicates)
{
    return QStringLiteral("系统分析出有以下字段(表头)同时被选,请重新处理后再试!") +
           QStringLiteral("\n\r\n\r【") + duplicates.join(QLatin1Char(',')) + QStringLiteral("】");
}

// ColumnPlan: the ticked fields of the first sheet, then those of the second, each in its
// check-list order. Refused when a name is ticked in both.
std::vector<PlanEntry> ColumnPlan(const GenerationRequest& input)
{
    RequireTwoMergeSheets(input);
    std::vector<PlanEntry> plan;
    for (Side side : {FirstSide, SecondSide})
        for (const QString& field : TickedFieldsOf(input, input.mergeSheets[side])) {
            RequireFieldNameFits(input.mergeSheets[side], 0, field);
            plan.push_back({side, field});
        }

    QStringList duplicates;
    for (size_t i = 0; i < plan.size(); ++i)
        for (size_t j = i + 1; j < plan.size(); ++j)
            if (plan[i].field == plan[j].field)
                duplicates << plan[i].field;
    if (!duplicates.isEmpty())
        throw MergeRefusal(DuplicateFieldsMessage(duplicates));
    // Without a column there is nothing to merge: the table would be its two titles alone.
    if (plan.empty())
        throw NoTickedFieldRefusal(input.mergeSheets[FirstSide], input.mergeSheets[SecondSide]);
    return plan;
}

// CommonFields, first form, in the first sheet's field order. Names are compared exactly; a
// key field named differently in the second sheet pairs with its counterpart there instead.
std::vector<SharedField> SharedFields(const SheetTable& first, const SheetTable& second,
                                      const KeyFields& key)
{
    std::vector<SharedField> shared;
    for (int f = 0; f < first.FieldCount(); ++f) {
        const QString name = first.FieldName(f);
        const qsizetype parts = std::min(key.first.size(), key.second.size());
        qsizetype part = 0;
        while (part < parts &&
               (key.first[part] == key.second[part] || first.FieldIndex(key.first[part]) != f))
            ++part;
        if (part < parts) {
            shared.push_back({name, key.second[part]});
            continue;
        }
        for (int s = 0; s < second.FieldCount(); ++s)
            if (name == second.FieldName(s))
                shared.push_back({name, name});
    }
    return shared;
}

} // namespace

NoTickedFieldRefusal::NoTickedFieldRefusal(const QString& firstSheet, const QString& secondSheet)
    : MergeRefusal(Message(firstSheet, secondSheet, QStringLiteral("在“②指定表头”中勾选"))),
      m_firstSheet(firstSheet), m_secondSheet(secondSheet)
{
}

QString NoTickedFieldRefusal::Message(const QString& firstSheet, const QString& secondSheet,
                                      const QString& howToTick)
{
    return QStringLiteral("表一【%1】和表二【%2】都没有勾选字段，合并表没有可写的列。请%3"
                          "要合并的字段后再试。")
        .arg(firstSheet, secondSheet, howToTick);
}

void CheckMergedTableInput(const GenerationRequest& input)
{
    ColumnPlan(input);
}

GenerationSummary GenerateMergedTable(const MergeInput& input, OutputLink& output,
                                      ProgressObserver& progress)
{
    const std::vector<PlanEntry> plan = ColumnPlan(input);
    RequireColumnsFit(QStringLiteral("合并表"), qint64(plan.size()));

    output.SelectTargetSheet(QStringLiteral("Sheet2"));
    // Below whatever the sheet already holds, so an earlier result keeps its last row.
    int outputRow = output.LastUsedRow() + 1;
    GenerationSummary summary;
    summary.headerRow = outputRow;
    for (size_t i = 0; i < plan.size(); ++i)
        output.WriteCell(outputRow, int(i) + 1, plan[i].field);

    SheetTable firstTable = OpenMergeSheet(input, input.mergeSheets[FirstSide]);
    SheetTable secondTable = OpenMergeSheet(input, input.mergeSheets[SecondSide]);
    const SheetTable* tables[] = {&firstTable, &secondTable};
    for (const Side side : {FirstSide, SecondSide}) {
        std::vector<int> shown;
        for (const PlanEntry& entry : plan)
            if (const int field = tables[side]->FieldIndex(entry.field); field >= 0)
                shown.push_back(field);
        // Any plan field the table has, since a second-only row also shows the second table's
        // values under first-sheet columns. Only the header row is written yet; it goes too
        // when a cell cannot be.
        if (!shown.empty()) {
            try {
                RequireCellsFit(*tables[side], shown);
            } catch (const EngineError&) {
                output.RemoveRowsFrom(summary.headerRow);
                throw;
            }
        }
    }

    const std::vector<SharedField> commonNames = SharedFields(firstTable, secondTable, input.key);

    std::vector<NamedField> columns;
    columns.reserve(plan.size());
    for (const PlanEntry& entry : plan)
        columns.emplace_back(*tables[entry.side], entry.field);

    const MatchOptions options = KeyMatchOptions(input.key, input.matchOptions);
    const TableKey firstKey(firstTable, input.key.first);
    const TableKey secondKey(secondTable, input.key.second);
    // The whole matching comes first: it tells how many rows the table takes.
    MatchOutcome outcome = MatchInputTables(input, firstKey, secondKey, options);
    outcome.secondOnlyWritten = input.generateSecondOnly;
    const std::vector<int>& firstOnlyRecords = outcome.firstOnlyRecords;
    const std::vector<int>& secondOnlyRecords = outcome.secondOnlyRecords;
    GenerationRows rows(output, progress, summary.headerRow);
    rows.setTotal(1 + MatchedCount(outcome) + 2 + int(firstOnlyRecords.size()) + 2 +
                  (input.generateSecondOnly ? int(secondOnlyRecords.size()) : 0));
    rows.requireRowsFit(QStringLiteral("合并表"));

    // CommonFields, second form: each common field tied to the first plan column that shows a
    // field of its name (letter case ignored); fields no column shows drop out.
    std::vector<CommonField> commonFields;
    for (const SharedField& shared : commonNames) {
        for (size_t p = 0; p < plan.size(); ++p) {
            if (plan[p].field.compare(shared.name, Qt::CaseInsensitive) == 0) {
                commonFields.push_back({shared, int(p), plan[p].side});
                break;
            }
        }
    }

    // Which columns show which field, for the report's totals: every plan column in the
    // matched rows and in its own sheet's only-rows, and the common columns of the first sheet
    // in the second-only rows.
    std::vector<FieldCopies> copies[2] = {
        std::vector<FieldCopies>(size_t(firstTable.FieldCount()), FieldCopies{0, 0, -1}),
        std::vector<FieldCopies>(size_t(secondTable.FieldCount()), FieldCopies{0, 0, -1})};
    for (const PlanEntry& entry : plan)
        if (const int field = tables[entry.side]->FieldIndex(entry.field); field >= 0) {
            ++copies[entry.side][size_t(field)].inMatchedRow;
            ++copies[entry.side][size_t(field)].inOnlyRow;
        }
    if (input.generateSecondOnly)
        for (const CommonField& common : commonFields) {
            const int shown = firstTable.FieldIndex(plan[size_t(common.column)].field);
            const int field = secondTable.FieldIndex(common.field.secondName);
            if (common.columnSide == SecondSide || shown < 0 || field < 0)
                continue;
            ++copies[SecondSide][size_t(field)].inOnlyRow;
            copies[SecondSide][size_t(field)].sharedColumnField = shown;
            copies[FirstSide][size_t(shown)].sharedColumnField = field;
        }
    outcome.fieldCopies[FirstSide] = std::move(copies[FirstSide]);
    outcome.fieldCopies[SecondSide] = std::move(copies[SecondSide]);
    // The report reads the matching alone: it can be built while the rows are written.
    PendingMatchReport report(ReportedTable::Merged, QStringLiteral("Sheet2"), firstTable.Share(),
                              secondTable.Share(), input.key, options, MatchOutcome(outcome));
    if (input.reportAlongside)
        report.buildAlongside();

    std::vector<int> secondFields;
    for (const PlanEntry& entry : plan)
        if (entry.side == SecondSide)
            secondFields.push_back(secondTable.FieldIndex(entry.field));
    // Rows are written in blocks on worker threads: each row reads its pair of records only.
    const MatchedPairs pairs(outcome);
    // Each run of plan columns of one sheet goes into the row in one step.
    std::vector<std::pair<size_t, size_t>> runs; // [from, to) in the plan
    for (size_t i = 0; i < plan.size(); ++i)
        if (runs.empty() || plan[i].side != plan[runs.back().first].side)
            runs.emplace_back(i, i + 1);
        else
            runs.back().second = i + 1;
    // The plan columns of run [from, to) for a record of their sheet, in one step.
    const auto writeRun = [&](OutputCells& cells, int row, size_t from, size_t to, int record) {
        thread_local std::vector<int> fields;
        thread_local std::vector<FieldKind> kinds;
        fields.clear();
        kinds.clear();
        for (size_t i = from; i < to; ++i) {
            fields.push_back(columns[i].field());
            kinds.push_back(columns[i].kind());
        }
        WriteDataCells(cells, row, int(from) + 1, input, columns[from].table(), record, fields,
                       kinds, false);
    };
    // A record only one sheet has: its sheet's runs with its values, the other sheet's columns
    // with the text format alone.
    const auto writeOnlyRow = [&](OutputCells& cells, int row, Side side, int record) {
        for (const auto& [from, to] : runs) {
            if (plan[from].side == side) {
                writeRun(cells, row, from, to, record);
                continue;
            }
            for (size_t i = from; i < to; ++i)
                cells.SetCellTextFormat(row, int(i) + 1);
        }
    };
    rows.writeRowsInBlocks(outputRow, pairs.size(), [&](OutputCells& cells, int row, size_t n) {
        pairs.prefetch(secondTable, n, secondFields);
        const int pair[] = {pairs.records[n], pairs.located[n]};
        for (const auto& [from, to] : runs)
            writeRun(cells, row, from, to, pair[plan[from].side]);
    });
    summary.matchedRows = int(pairs.size());

    ++outputRow;
    output.WriteCell(outputRow, 1, QStringLiteral("以下是表一有而表二无的记录"));
    ++outputRow;
    rows.writeRowsInBlocks(outputRow, firstOnlyRecords.size(),
                           [&](OutputCells& cells, int row, size_t n) {
                               writeOnlyRow(cells, row, FirstSide, firstOnlyRecords[n]);
                           });
    summary.firstOnlyRows = int(firstOnlyRecords.size());

    ++outputRow;
    output.WriteCell(outputRow, 1, QStringLiteral("以下是表二有而表一无的记录"));
    ++outputRow;
    if (input.generateSecondOnly) {
        std::vector<NamedField> commonColumns;
        commonColumns.reserve(commonFields.size());
        for (const CommonField& common : commonFields)
            commonColumns.emplace_back(secondTable, common.field.secondName);

        rows.writeRowsInBlocks(
            outputRow, secondOnlyRecords.size(), [&](OutputCells& cells, int row, size_t n) {
                const int record = secondOnlyRecords[n];
                writeOnlyRow(cells, row, SecondSide, record);
                // A first-sheet column whose field the second sheet also has (typically the
                // key) shows the second sheet's value, so the row still says whose record it
                // is.
                for (size_t c = 0; c < commonFields.size(); ++c) {
                    if (commonFields[c].columnSide == SecondSide)
                        continue;
                    commonColumns[c].write(cells, row, commonFields[c].column + 1, input, record);
                }
            });
        summary.secondOnlyRows = int(secondOnlyRecords.size());
    }
    summary.lastRow = outputRow;

    output.AutoFitColumns();
    summary.report = std::move(report);
    return summary;
}
