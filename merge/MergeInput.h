#pragma once

#include "merge/KeyFields.h"
#include "merge/MatchReport.h"
#include "source/EngineError.h"
#include "source/SheetTable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

class OutputCells;
class OutputLink;
class WorkbookConnection;
struct MatchMemo;

// What the user asks of a generation, as the window's controls or the command line's options
// give it. Nothing of it is kept.
struct GenerationRequest
{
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
    // Whether the match report is built while the rows are written (on threads of its own),
    // for a front that takes it as soon as the generation ends; otherwise at its first use.
    bool reportAlongside = false;
    // "写出两表名称": the comparison table writes, in a row above its header, "表一：<sheet>"
    // over the first sheet's columns and "表二：<sheet>" over the second's, each merged across
    // its block and bold, so that the two halves of equal names can be told apart.
    bool sideTitles = false;
};

// A request with the tables it reads: what a generator runs on.
struct MergeInput : GenerationRequest
{
    // The workbook the merge sheets are opened on.
    WorkbookConnection* connection = nullptr;
    // When set, opens the named sheet in place of the connection (tables built from cells,
    // or tables a caller has read once for several generations).
    std::function<SheetTable(const QString& sheetName)> openTable;
    // The matching of the input's tables once a generation has made it, for the next one on
    // the same tables, key and options (the command line's `both`); none to match each time.
    std::shared_ptr<MatchMemo> matches;
};

// Turns a request over the open workbook into a generation's input, with the checks both
// front ends need before anything is written: two merge sheets, both in the workbook, each
// with its key fields and its ticked fields (raised naming the sheet and where its header
// stands). The ticked fields of the two merge sheets come back in their table's field order,
// once each. Both tables are read here and go with the input: a generation that opens each
// merge sheet once never touches the connection, so it may run on another thread; a later
// generation on the same input (the command line's `both`) shares the same tables, with the
// search indexes the first one built. A sheet merged with itself is read once, and both sides
// read that one table.
//
// `keep`, when given, holds tables read for earlier inputs over the same unchanged workbook
// (a window's generations): a sheet found there is shared, not read again, and one read
// here is kept there. Only one input at a time may be made with it. The sheets that are read
// are read as OpenSheetTables reads them, and a side's fault is raised before the checks of
// the sides after it, as if the sides were read in turn.
using OpenTables = std::map<QString, SheetTable>;
MergeInput MakeMergeInput(const GenerationRequest& request, WorkbookConnection& connection,
                          const std::shared_ptr<OpenTables>& keep = nullptr);

// A sheet opened as a table, or why it could not be.
struct OpenedTable
{
    SheetTable table;
    std::exception_ptr error;
};
// Opens each sheet as a table on the connection, in the order given. Two sheets are read at
// once, on two threads, where there are two processors, the connection's readers allow it and
// the memory left holds another thread with room to spare; else, and always after
// SetGenerationThreads(1), one after the other. Either way a sheet that cannot be read fails
// as it does read in turn: when either of two read at once fails, both are read again in turn.
std::vector<OpenedTable> OpenSheetTables(WorkbookConnection& connection, const QStringList& sheets);

// What a generation tells while it runs, and how it is asked to stop. Both calls come from
// the thread the generation runs on, once per data row: an observer that another thread reads
// keeps them cheap and safe to call from anywhere (GenerationProgress). The defaults do
// nothing, for callers that need neither.
class ProgressObserver
{
public:
    virtual ~ProgressObserver() = default;
    // After every data row: how many rows of the target sheet this generation has written
    // (header, titles and empty rows included) out of all it will write.
    virtual void rowsWritten(int /*written*/, int /*total*/) {}
    // Asked after every data row; true stops the generation there (GenerationCancelled).
    virtual bool cancelRequested() { return false; }
};

// An observer shared between the thread that runs a generation and the one that shows it:
// the generation stores its count, the other side reads it whenever it likes and may ask it
// to stop. Nothing blocks either side.
class GenerationProgress : public ProgressObserver
{
public:
    void rowsWritten(int written, int total) override
    {
        m_total.store(total, std::memory_order_relaxed);
        m_written.store(written, std::memory_order_relaxed);
    }
    bool cancelRequested() override { return m_cancel.load(std::memory_order_relaxed); }

    void requestCancel() { m_cancel.store(true, std::memory_order_relaxed); }
    int written() const { return m_written.load(std::memory_order_relaxed); }
    int total() const { return m_total.load(std::memory_order_relaxed); }

private:
    std::atomic<int> m_written{0};
    std::atomic<int> m_total{0};
    std::atomic<bool> m_cancel{false};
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
    int titleRow = 0; // the row of the side titles above the header, 0 without them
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
    // Writes `count` data rows below `outputRow`, each by `writeRow(row, n)` for n from 0,
    // leaving `outputRow` on the last; after each row reports it and, when asked to stop,
    // takes every row back and throws GenerationCancelled.
    template <class WriteRow> void writeRows(int& outputRow, size_t count, WriteRow&& writeRow)
    {
        for (size_t n = 0; n < count; ++n) {
            ++outputRow;
            writeRow(outputRow, n);
            rowWritten(outputRow);
        }
    }
    // As writeRows, each row written by `writeRow(block, cells, row, n)` through `cells`: the
    // link, or for a large table when the link allows it, a block of rows that a worker
    // thread fills while others fill the next blocks. Blocks are numbered from 0 in row order;
    // `prepare(blocks)` comes first, and `commitBlock(block)`, on this thread and in row
    // order, once the block's rows are in the sheet and before they are reported. The sheet,
    // the reports and a stop come out as in a one-thread run.
    void writeRowsInBlocks(
        int& outputRow, size_t count, const std::function<void(size_t blocks)>& prepare,
        const std::function<void(size_t block, OutputCells& cells, int row, size_t n)>& writeRow,
        const std::function<void(size_t block)>& commitBlock);
    // The same for rows that keep nothing per block.
    void
    writeRowsInBlocks(int& outputRow, size_t count,
                      const std::function<void(OutputCells& cells, int row, size_t n)>& writeRow)
    {
        writeRowsInBlocks(
            outputRow, count, [](size_t) {},
            [&](size_t, OutputCells& cells, int row, size_t n) { writeRow(cells, row, n); },
            [](size_t) {});
    }
    // Before the first data row: refuses (ResultTooLarge, with the header row taken back) a
    // table whose rows, as set by setTotal, would run past the worksheet's last row.
    void requireRowsFit(const QString& table);

private:
    OutputLink& m_output;
    void rowWritten(int row);
    // Reports data row `row`; true when the observer asks to stop.
    bool reportRow(int row);
    // Takes every row of the generation back and throws GenerationCancelled.
    [[noreturn]] void takeBack();

    ProgressObserver& m_progress;
    int m_headerRow;
    int m_total = 0;
};

// The most worker threads a generation writes its rows with; 0, the default, for one per
// processor up to eight, 1 for every row on the generation's own thread (tests compare the
// two).
void SetGenerationThreads(int threads);

// Refuses a generated table `table` of `columns` columns wider than a worksheet.
void RequireColumnsFit(const QString& table, qint64 columns);
// Refuses, naming the input sheet and the field's column (1-based; 0 for none), a field name
// longer than a header cell holds; `RequireFieldNamesFit` does so for every field of a table. A
// name can grow past it only through the number that tells equal names apart.
void RequireFieldNameFits(const QString& sheet, int column, const QString& field);
void RequireFieldNamesFit(const SheetTable& table);
// Refuses, naming sheet, row and field, a text among `fields` of `table` (every field when
// empty) that is longer than an output cell holds; checked before anything is written.
void RequireCellsFit(const SheetTable& table, const std::vector<int>& fields = {});

// The matched rows of a generation: for every record of the first table, in table order,
// that the matching paired with a second-sheet record, the two records.
struct MatchedPairs
{
    explicit MatchedPairs(const MatchOutcome& outcome);
    size_t size() const { return records.size(); }
    // Before matched row n is written: the fields `fields` of the second-sheet records of the
    // next rows are brought into the cache. That table is read in the first one's order, a
    // record far from the last each time, so the waits for memory overlap instead of coming
    // one after another.
    void prefetch(const SheetTable& second, size_t n, const std::vector<int>& fields) const;

    std::vector<int> records, located;
};

// How many first-sheet records the matching paired.
int MatchedCount(const MatchOutcome& outcome);

// Opens one merge sheet for a generation, by the input's opener or on its connection.
SheetTable OpenMergeSheet(const MergeInput& input, const QString& sheetName);

// The matching of one generation, made before its first data row: for every record of
// `first` the record of `second` that its key locates (-1 for none), and the records with a
// non-empty key that only one of the tables has, in table order. `options` as KeyMatchOptions
// gives them for the key.
MatchOutcome MatchTables(const TableKey& first, const TableKey& second,
                         const MatchOptions& options);
// MatchTables for a generation on `input`: made once per input's pair of tables, key and
// options, and taken from the input after that.
MatchOutcome MatchInputTables(const MergeInput& input, const TableKey& first,
                              const TableKey& second, const MatchOptions& options);

class OutputLink;
// Writes one data cell of a generated table from a record's value: a number of a number-kind
// field as a number when the input asks for numbers, anything else under the text format,
// with its own kind when `typed`, else as its text form.
void WriteDataCell(OutputCells& output, int row, int column, const MergeInput& input,
                   const SheetTable& table, int record, int field, bool typed);
// WriteDataCell for the record's values in `fields` (as many as `fieldKinds`, their kinds in
// the table), into one row from `firstColumn` on.
void WriteDataCells(OutputCells& output, int row, int firstColumn, const MergeInput& input,
                    const SheetTable& table, int record, std::span<const int> fields,
                    std::span<const FieldKind> fieldKinds, bool typed);

// Fewer than two merge sheets: raises the error both generators stop with.
void RequireTwoMergeSheets(const GenerationRequest& request);
