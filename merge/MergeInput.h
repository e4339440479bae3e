#pragma once

#include "merge/KeyFields.h"
#include "merge/MatchReport.h"
#include "source/EngineError.h"
#include "source/SheetTable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class OutputLink;
class WorkbookConnection;

// What a generation reads from the window (or the command line). Nothing of it is kept.
struct MergeInput
{
    // The workbook the merge sheets are opened on.
    WorkbookConnection* connection = nullptr;
    // When set, opens the named sheet in place of the connection (tables built from cells,
    // or tables a caller has read once for several generations).
    std::function<SheetTable(const QString& sheetName)> openTable;
    // The sheets that take part; the generators use the first two.
    QStringList mergeSheets;
    // The workbook's sheet list, and per sheet of it the ticked fields in check-list order.
    // Read by the merged table only.
    QStringList sheetList;
    QList<QStringList> tickedFields;
    // The key: the first sheet's key fields in order, and the second sheet's one by one.
    KeyFields key;
    // Whether the merged table writes the records only the second sheet has.
    bool generateSecondOnly = true;
    // How keys are compared, in every search of the generation and in both tables.
    MatchOptions matchOptions;
    // "数值列写成数字": the numbers of number-kind fields are written as numbers that a
    // formula can add up, shown as their text form; off, every data cell is text as before.
    bool numbersAsNumbers = false;
    // The comparison table marks the values of paired fields that differ in its matched rows
    // and counts them in a last column "差异".
    bool markDifferences = false;
};

// Where a generation shows its progress and lets the window process pending events. The
// defaults do nothing, for callers without a window.
class ProgressObserver
{
public:
    virtual ~ProgressObserver() = default;
    virtual void setVisible(bool) {}
    virtual void setRange(int, int) {}
    virtual void setPosition(int) {}
    // Called once per output row.
    virtual void processEvents() {}
    // After every data row: how many rows of the target sheet this generation has written
    // (header, titles and empty rows included) out of all it will write.
    virtual void setRowsWritten(int /*written*/, int /*total*/) {}
    // Asked after every data row; true stops the generation there (GenerationCancelled).
    virtual bool cancelRequested() { return false; }
};

// A generation stopped because its observer asked it to. The rows it had written are removed
// again, so the target sheet is as it was before the generation started.
class GenerationCancelled : public EngineError
{
public:
    GenerationCancelled();
};

// The merged table's own refusal (fields ticked in both sheets): shown as a plain message,
// not as an error. Nothing has been opened or written when it is raised.
class MergeRefusal : public EngineError
{
public:
    explicit MergeRefusal(const QString& message) : EngineError(ErrorKind::Refused, message) {}
};

// What a complete generation wrote, 1-based rows of the target sheet.
struct GenerationSummary
{
    int headerRow = 0;
    int matchedRows = 0;
    int firstOnlyRows = 0;
    int secondOnlyRows = 0;
    int lastRow = 0; // the last row the table's layout reaches
    PendingMatchReport report;
};

// The rows of one generation in its target sheet, from its header row on: reports how many
// are written after each data row and, when the observer asks to stop, removes them all.
class GenerationRows
{
public:
    GenerationRows(OutputLink& output, ProgressObserver& progress, int headerRow)
        : m_output(output), m_progress(progress), m_headerRow(headerRow)
    {
    }
    // Every row the table will take, once the matching has told.
    void setTotal(int rows) { m_total = rows; }
    // After data row `row`: throws GenerationCancelled, with the rows gone, when asked to stop.
    void rowWritten(int row);
    // Before the first data row: refuses (ResultTooLarge, with the header row taken back) a
    // table whose rows, as set by setTotal, would run past the worksheet's last row.
    void requireRowsFit(const QString& table);

private:
    OutputLink& m_output;
    ProgressObserver& m_progress;
    int m_headerRow;
    int m_total = 0;
};

// Refuses a generated table `table` of `columns` columns wider than a worksheet.
void RequireColumnsFit(const QString& table, qint64 columns);
// Refuses, naming the input sheet and the field's column (1-based; 0 for none), a field name
// longer than
// than a header cell holds; `RequireFieldNamesFit` does so for every field of a table. A name
// can grow past it only through the number that tells equal names apart.
void RequireFieldNameFits(const QString& sheet, int column, const QString& field);
void RequireFieldNamesFit(const SheetTable& table);
// Refuses, naming sheet, row and field, a text among `fields` of `table` (every field when
// empty) that is longer than an output cell holds; checked before anything is written.
void RequireCellsFit(const SheetTable& table, const std::vector<int>& fields = {});

// Writes the matched rows of a generation: for every record of `first`, in table order, that
// the matching paired with a second-sheet record, the next output row. Before each row the
// progress position becomes the record's counter (`firstCounter` for the first record) and
// pending events are processed; `writeRow` (row, located record) then writes it, with the
// cursor of `first` on the record. The fields `secondFields` of the records of `second` that
// the next rows read are brought into the cache ahead. Returns the number of rows written.
int WriteMatchedRows(SheetTable& first, const MatchOutcome& outcome, int firstCounter,
                     int& outputRow, ProgressObserver& progress, GenerationRows& rows,
                     const SheetTable& second, const std::vector<int>& secondFields,
                     const std::function<void(int row, int located)>& writeRow);

// How many first-sheet records the matching paired.
int MatchedCount(const MatchOutcome& outcome);

// Opens one merge sheet for a generation, by the input's opener or on its connection.
SheetTable OpenMergeSheet(const MergeInput& input, const QString& sheetName);

// The records of `table`, by position in table order, whose non-empty key `other` does not
// match: the records only `table` has.
std::vector<int> RecordsOnlyIn(const TableKey& table, const TableKey& other,
                               const MatchOptions& options);

// The matching of one generation, made before its first data row: for every record of
// `first` the record of `second` that its key locates (-1 for none), and the records with a
// non-empty key that only one of the tables has, in table order. `options` as KeyMatchOptions
// gives them for the key.
MatchOutcome MatchTables(const TableKey& first, const TableKey& second,
                         const MatchOptions& options);

class OutputLink;
// Writes one data cell of a generated table from a record's value: a number of a number-kind
// field as a number when the input asks for numbers, anything else under the text format,
// with its own kind when `typed`, else as its text form.
void WriteDataCell(OutputLink& output, int row, int column, const MergeInput& input,
                   const SheetTable& table, int record, int field, bool typed);

// Fewer than two merge sheets: raises the error both generators stop with.
void RequireTwoMergeSheets(const MergeInput& input);
