#include "merge/MergeInput.h"

#include "output/OutputLink.h"
#include "output/OutputWorkbook.h"
#include "output/SheetXml.h"
#include "source/HeaderRow.h"
#include "source/RunOnThreads.h"
#include "source/TextForm.h"
#include "source/WorkThread.h"
#include "source/WorkbookConnection.h"
#include "source/platform/Platform.h"

#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

GenerationCancelled::GenerationCancelled()
    : EngineError(ErrorKind::Cancelled,
                  QStringLiteral("生成已取消，已写的行已删除，输出工作表恢复原样。"))
{
}

void GenerationRows::rowWritten(int row)
{
    if (reportRow(row))
        takeBack();
}

bool GenerationRows::reportRow(int row)
{
    m_progress.rowsWritten(row - m_headerRow + 1, std::max(m_total, row - m_headerRow + 1));
    return m_progress.cancelRequested();
}

void GenerationRows::takeBack()
{
    // Every row from the header on is this generation's: it started below the last used row.
    m_output.RemoveRowsFrom(m_headerRow);
    throw GenerationCancelled();
}

namespace {
std::atomic<int> generationThreads{0};
} // namespace

void SetGenerationThreads(int threads)
{
    generationThreads.store(std::max(0, threads));
}

namespace {

// What one worker holds at most beside the cells it writes: a block's values (in chunks of
// 64 KiB) and a column's recent values for each of its columns.
constexpr qint64 WorkerBytes = qint64(4) << 20;

// Worker threads for the rows of a generation: one per processor up to eight, and no more
// than the memory the process may still take holds (under an address-space limit every
// thread's stack and allocator room count in full).
size_t workerThreads()
{
    if (const int chosen = generationThreads.load(); chosen > 0)
        return size_t(chosen);
    qint64 threads = std::clamp(platform::usableProcessors(), 1, 8);
    if (const qint64 available = platform::availableMemory(); available >= 0)
        threads =
            std::min(threads, available / (2 * (WorkerBytes + platform::memoryReservedByThread())));
    return size_t(std::max<qint64>(threads, 1));
}

} // namespace

void GenerationRows::writeRowsInBlocks(
    int& outputRow, size_t count, const std::function<void(size_t blocks)>& prepare,
    const std::function<void(size_t block, OutputCells& cells, int row, size_t n)>& writeRow,
    const std::function<void(size_t block)>& commitBlock)
{
    // Blocks of a few hundred rows keep every thread busy to the end and the rows waiting to
    // be committed few; a table of a few blocks is not worth the threads.
    constexpr size_t BlockRows = 512;
    const size_t threads = workerThreads();
    const int firstRow = outputRow + 1;
    std::vector<std::pair<int, int>> ranges;
    if (threads > 1 && count >= 4 * BlockRows)
        for (size_t start = 0; start < count; start += BlockRows)
            ranges.emplace_back(firstRow + int(start),
                                firstRow + int(std::min(count, start + BlockRows)) - 1);
    std::vector<std::unique_ptr<OutputRowBlock>> blocks;
    if (!ranges.empty())
        blocks = m_output.RowBlocks(ranges);
    if (blocks.empty()) {
        prepare(1);
        writeRows(outputRow, count, [&](int row, size_t n) { writeRow(0, m_output, row, n); });
        commitBlock(0);
        return;
    }

    prepare(blocks.size());
    enum State : char
    {
        Waiting,
        Written,
        Returned, // its worker ran short of memory and left it to this thread
        Failed
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<State> states(blocks.size(), Waiting);
    std::vector<std::exception_ptr> failures(blocks.size());
    size_t next = 0; // the next block a worker takes
    int live = 0;    // workers started and not stopped
    bool stop = false;
    const auto work = [&] {
        for (;;) {
            size_t b = 0;
            {
                const std::lock_guard lock(mutex);
                if (stop || next >= blocks.size()) {
                    --live;
                    changed.notify_all();
                    return;
                }
                b = next++;
            }
            State state = Written;
            try {
                for (int row = ranges[b].first; row <= ranges[b].second; ++row)
                    writeRow(b, *blocks[b], row, size_t(row - firstRow));
            } catch (const std::bad_alloc&) {
                // Short of memory this worker stops: the generation goes on with fewer, or
                // with none, rather than failing.
                state = Returned;
            } catch (...) {
                failures[b] = std::current_exception();
                state = Failed;
            }
            {
                const std::lock_guard lock(mutex);
                states[b] = state;
                if (state == Returned)
                    --live;
            }
            changed.notify_all();
            if (state == Returned)
                return;
        }
    };
    std::vector<WorkThread> workers;
    // Whatever ends this function, no worker outlives it; the blocks not committed then take
    // their cells back (they are dropped after the workers are gone).
    const auto stopWorkers = [&] {
        {
            const std::lock_guard lock(mutex);
            stop = true;
        }
        for (WorkThread& worker : workers)
            worker.join();
        workers.clear();
    };
    const auto joinOnExit = qScopeGuard(stopWorkers);
    for (size_t t = 0; t < std::min(threads, blocks.size()); ++t) {
        {
            const std::lock_guard lock(mutex);
            ++live;
        }
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            // No room for another thread: those that started do the work, or this one does.
            const std::lock_guard lock(mutex);
            --live;
            break;
        }
    }

    for (size_t b = 0; b < blocks.size(); ++b) {
        State state = Waiting;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return states[b] != Waiting || (live == 0 && next <= b); });
            state = states[b];
            if (state == Waiting)
                next = blocks.size(); // no worker is left to take it, nor any after it
        }
        if (state == Failed) {
            stopWorkers();
            blocks.clear();
            std::rethrow_exception(failures[b]);
        }
        if (state == Written) {
            blocks[b]->Commit();
            blocks[b].reset();
        } else {
            // Written here, straight into the sheet: the rows above are in it, and the
            // workers write only rows of their own blocks below.
            blocks[b].reset();
            for (int row = ranges[b].first; row <= ranges[b].second; ++row)
                writeRow(b, m_output, row, size_t(row - firstRow));
        }
        commitBlock(b);
        for (int row = ranges[b].first; row <= ranges[b].second; ++row) {
            outputRow = row;
            if (reportRow(row)) {
                stopWorkers();
                blocks.clear();
                takeBack();
            }
        }
    }
}

void GenerationRows::requireRowsFit(const QString& table)
{
    const qint64 lastRow = qint64(m_headerRow) + m_total - 1;
    if (lastRow <= OutputWorkbook::MaxRows)
        return;
    m_output.RemoveRowsFrom(m_headerRow);
    throw EngineError::tableTooTall(table, lastRow, OutputWorkbook::MaxRows);
}

void RequireColumnsFit(const QString& table, qint64 columns)
{
    if (columns > OutputWorkbook::MaxColumns)
        throw EngineError::tableTooWide(table, columns, OutputWorkbook::MaxColumns);
}

void RequireCellsFit(const SheetTable& table, const std::vector<int>& fields)
{
    // Only texts and error texts can be this long; numbers, dates and truth values never are.
    // The cells are looked at only in the fields that hold such a text, to name the first.
    std::vector<int> tooLong;
    const auto consider = [&](int field) {
        if (table.LongestText(field) > SheetXml::MaxCellText)
            tooLong.push_back(field);
    };
    if (fields.empty())
        for (int f = 0; f < table.FieldCount(); ++f)
            consider(f);
    for (const int field : fields)
        consider(field);
    if (tooLong.empty())
        return;
    for (int record = 0; record < table.RecordCount(); ++record)
        for (const int field : tooLong) {
            const QStringView text = table.StoredText(record, field);
            if (text.size() > SheetXml::MaxCellText)
                throw EngineError::cellTooLong(
                    table.SheetName(), table.FirstSheetRow() + 1 + record, table.FieldName(field),
                    text.size(), SheetXml::MaxCellText);
        }
}

void RequireFieldNameFits(const QString& sheet, int column, const QString& field)
{
    if (field.size() <= SheetXml::MaxCellText)
        return;
    // The name itself would fill the message: its beginning tells which field it is.
    constexpr int Shown = 20;
    const QString where = column > 0 ? QStringLiteral("（第 %1 列）").arg(column) : QString();
    throw EngineError(ErrorKind::ResultTooLarge,
                      QStringLiteral("工作表“%1”的字段名“%2…”%3有 %4 个字符，超过一个单元格"
                                     "最多的 %5 个字符，无法写入输出工作簿的表头。请缩短该字段名"
                                     "后再试。")
                          .arg(sheet, field.left(Shown), where)
                          .arg(field.size())
                          .arg(SheetXml::MaxCellText));
}

void RequireFieldNamesFit(const SheetTable& table)
{
    for (int f = 0; f < table.FieldCount(); ++f)
        RequireFieldNameFits(table.SheetName(), f + 1, table.FieldName(f));
}

SheetTable OpenMergeSheet(const MergeInput& input, const QString& sheetName)
{
    if (input.openTable)
        return input.openTable(sheetName);
    SheetTable table(input.connection);
    table.Open(sheetName);
    return table;
}

namespace {

// Runs work(begin, end) over consecutive ranges that together cover [0, count), on the
// generation's worker threads and this one; each range is worked on by one thread. A range's
// exception stops the others at their next range and is raised here once every thread has
// stopped.
template <class Work> void inParallel(size_t count, const Work& work)
{
    // Ranges of this many items make a thread's start worth it and keep the threads busy to
    // the end.
    constexpr size_t RangeItems = 2048;
    const size_t threads = std::min(workerThreads(), (count + RangeItems - 1) / RangeItems);
    if (threads <= 1) {
        work(size_t(0), count);
        return;
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    RunOnThreads(threads, [&](size_t) {
        try {
            for (size_t begin; !failed.load(std::memory_order_relaxed) &&
                               (begin = next.fetch_add(RangeItems)) < count;)
                work(begin, std::min(count, begin + RangeItems));
        } catch (...) {
            failed = true; // the other threads stop at their next range
            throw;
        }
    });
}

// Builds what searches in the two keys' tables need, at once when they read different sheets.
void prepareSearches(const TableKey& first, const TableKey& second, const MatchOptions& options)
{
    const int threads = int(workerThreads());
    if (first.table().SharesDataWith(second.table()) || threads <= 1) {
        first.PrepareSearch(options, threads);
        second.PrepareSearch(options, threads);
        return;
    }
    // Half the threads sort each index.
    const int each = std::max(1, threads / 2);
    RunOnThreads(2, [&](size_t t) { (t == 0 ? first : second).PrepareSearch(options, each); });
}

// The records of `table` whose non-empty key `other` does not match, once both tables are
// prepared for searching.
std::vector<int> recordsOnlyIn(const TableKey& table, const TableKey& other,
                               const MatchOptions& options)
{
    const size_t records = size_t(table.table().RecordCount());
    std::vector<char> only(records, 0);
    inParallel(records, [&](size_t begin, size_t end) {
        for (size_t record = begin; record < end; ++record)
            only[record] = !table.IsEmpty(int(record), options) &&
                           table.FindIn(other, int(record), options) < 0;
    });
    std::vector<int> found;
    for (size_t record = 0; record < records; ++record)
        if (only[record])
            found.push_back(int(record));
    return found;
}

} // namespace

void WriteDataCell(OutputCells& output, int row, int column, const MergeInput& input,
                   const SheetTable& table, int record, int field, bool typed)
{
    CellValueView value = table.ViewOf(record, field);
    if (value.kind == ValueKind::Number && input.numbersAsNumbers &&
        table.KindOf(field) == FieldKind::Number) {
        output.WriteFormattedCell(row, column, value, true);
        return;
    }
    // Not typed, every value goes in as its text form, an empty cell as an empty text.
    TextFormRoom room;
    if (!typed && !holdsText(value.kind))
        value = {ValueKind::Text, 0, textForm(value.kind, value.number, room, value.shape)};
    output.WriteFormattedCell(row, column, value);
}

void WriteDataCells(OutputCells& output, int row, int firstColumn, const MergeInput& input,
                    const SheetTable& table, int record, std::span<const int> fields,
                    std::span<const FieldKind> fieldKinds, bool typed)
{
    // Kept by each thread from row to row: a row of cells would otherwise allocate them.
    thread_local std::vector<CellValueView> views;
    thread_local std::vector<TextFormRoom> rooms;
    thread_local std::vector<char> numberForms; // as bool, which vector<bool> is not
    const size_t n = fields.size();
    if (views.size() < n) {
        views.resize(n);
        rooms.resize(n);
        numberForms.resize(n);
    }
    table.ViewsOf(record, fields, views.data());
    for (size_t i = 0; i < n; ++i) {
        CellValueView& value = views[i];
        const bool asNumber = value.kind == ValueKind::Number && input.numbersAsNumbers &&
                              fieldKinds[i] == FieldKind::Number;
        numberForms[i] = asNumber;
        if (!asNumber && !typed && !holdsText(value.kind))
            value = {ValueKind::Text, 0, textForm(value.kind, value.number, rooms[i], value.shape)};
    }
    output.WriteFormattedCells(row, firstColumn, std::span(views.data(), n),
                               reinterpret_cast<const bool*>(numberForms.data()));
}

MatchedPairs::MatchedPairs(const MatchOutcome& outcome)
{
    records.reserve(size_t(MatchedCount(outcome)));
    located.reserve(records.capacity());
    for (size_t record = 0; record < outcome.locatedFor.size(); ++record) // in table order
        if (outcome.locatedFor[record] >= 0) {
            records.push_back(int(record));
            located.push_back(outcome.locatedFor[record]);
        }
}

void MatchedPairs::prefetch(const SheetTable& second, size_t n,
                            const std::vector<int>& fields) const
{
    constexpr size_t Ahead[] = {4, 2, 1}; // rows ahead of each of Prefetch's steps
    for (int step = 0; step < 3; ++step)
        if (n + Ahead[step] < located.size())
            second.Prefetch(located[n + Ahead[step]], step, fields);
}

int MatchedCount(const MatchOutcome& outcome)
{
    return int(std::count_if(outcome.locatedFor.begin(), outcome.locatedFor.end(),
                             [](int located) { return located >= 0; }));
}

MatchOutcome MatchTables(const TableKey& first, const TableKey& second, const MatchOptions& options)
{
    // Each record's search reads the two tables alone: once both indexes are built, the
    // searches run on every worker thread, and the lists come out in table order as before.
    prepareSearches(first, second, options);
    MatchOutcome outcome;
    const size_t records = size_t(first.table().RecordCount());
    outcome.locatedFor.assign(records, -1);
    std::vector<char> firstOnly(records, 0);
    inParallel(records, [&](size_t begin, size_t end) {
        for (size_t record = begin; record < end; ++record) {
            const int located = first.FindIn(second, int(record), options);
            outcome.locatedFor[record] = located;
            firstOnly[record] = located < 0 && !first.IsEmpty(int(record), options);
        }
    });
    for (size_t record = 0; record < records; ++record)
        if (firstOnly[record])
            outcome.firstOnlyRecords.push_back(int(record));
    outcome.secondOnlyRecords = recordsOnlyIn(second, first, options);
    return outcome;
}

// The matching an input's first generation made, with what it was made on.
struct MatchMemo
{
    std::mutex mutex;
    // The tables matched, told apart without keeping them: the command line lets them go
    // before it saves.
    SheetTable::Identity first, second;
    KeyFields key;
    MatchOptions options;
    std::optional<MatchOutcome> outcome;
};

MatchOutcome MatchInputTables(const MergeInput& input, const TableKey& first,
                              const TableKey& second, const MatchOptions& options)
{
    MatchMemo* memo = input.matches.get();
    if (!memo)
        return MatchTables(first, second, options);
    const std::lock_guard lock(memo->mutex);
    const bool same = memo->outcome && first.table().HasDataIdentity(memo->first) &&
                      second.table().HasDataIdentity(memo->second) && memo->key == input.key &&
                      memo->options == options;
    if (!same) {
        memo->outcome = MatchTables(first, second, options);
        memo->first = first.table().DataIdentity();
        memo->second = second.table().DataIdentity();
        memo->key = input.key;
        memo->options = options;
    }
    return *memo->outcome;
}

void RequireTwoMergeSheets(const GenerationRequest& input)
{
    if (input.mergeSheets.size() < 2)
        throw EngineError(
            ErrorKind::Refused,
            QStringLiteral("参与合并的工作表只有 %1 个，至少需要两个才能生成。请先审核表头，"
                           "选定两个工作表的字段。")
                .arg(input.mergeSheets.size()));
}

namespace {

// Whether two sheets are read on two threads: only where a second processor is there to take
// one, and where a thread's stack and allocator room (which count in full under an
// address-space limit) are small beside the memory left. The cell budget holds the two
// reads together to what one after the other may take.
bool ReadTwoAtOnce(const WorkbookConnection& connection, const QString& first,
                   const QString& second)
{
    if (generationThreads.load() == 1 || platform::usableProcessors() < 2 ||
        !connection.ReadsAtOnce(first, second))
        return false;
    const qint64 available = platform::availableMemory();
    return available < 0 || available >= 8 * platform::memoryReservedByThread();
}

OpenedTable OpenOne(WorkbookConnection& connection, const QString& sheet)
{
    OpenedTable opened{SheetTable(&connection), nullptr};
    try {
        opened.table.Open(sheet);
    } catch (...) {
        opened.error = std::current_exception();
    }
    return opened;
}

} // namespace

std::vector<OpenedTable> OpenSheetTables(WorkbookConnection& connection, const QStringList& sheets)
{
    std::vector<OpenedTable> opened(size_t(sheets.size()));
    if (sheets.size() == 2 && ReadTwoAtOnce(connection, sheets[0], sheets[1])) {
        RunOnThreads(2, [&](size_t t) { opened[t] = OpenOne(connection, sheets[qsizetype(t)]); });
        if (!opened[0].error && !opened[1].error)
            return opened;
        // Read at once, a sheet may fail for what the other held at that moment (room in the
        // cell budget, memory): read in turn again, each fails as a read in turn fails, the
        // same way in every run and on any number of processors.
        for (OpenedTable& table : opened)
            table = OpenedTable{};
    }
    for (size_t i = 0; i < opened.size(); ++i)
        opened[i] = OpenOne(connection, sheets[qsizetype(i)]);
    return opened;
}

MergeInput MakeMergeInput(const GenerationRequest& request, WorkbookConnection& connection,
                          const std::shared_ptr<OpenTables>& keep)
{
    RequireTwoMergeSheets(request);
    MergeInput input;
    static_cast<GenerationRequest&>(input) = request;
    input.connection = &connection;
    // A sheet merged with itself is read once: both sides read the one table, which no
    // generation changes.
    const bool itself = request.mergeSheets[0] == request.mergeSheets[1];
    std::vector<OpenedTable> sides(2);
    QStringList toRead;
    for (const int side : {0, 1}) {
        const QString& sheet = request.mergeSheets[side];
        if (side == 1 && itself)
            break;
        const auto kept = keep ? keep->find(sheet) : OpenTables::iterator();
        if (keep && kept != keep->end())
            sides[size_t(side)].table = kept->second.Share();
        else
            toRead << sheet;
    }
    std::vector<OpenedTable> read = OpenSheetTables(connection, toRead);
    for (size_t side = 0, n = 0; side < (itself ? 1 : 2); ++side)
        if (!sides[side].table.IsOpen()) {
            sides[side] = std::move(read[n++]);
            if (keep && !sides[side].error)
                keep->emplace(request.mergeSheets[qsizetype(side)], sides[side].table.Share());
        }
    if (itself)
        sides[1] = {sides[0].table.Share(), sides[0].error};

    auto prepared = std::make_shared<OpenTables>();
    for (const int side : {0, 1}) {
        const QString& sheet = request.mergeSheets[side];
        // A side's faults come out in the order of the sides, as if they were read in turn.
        if (sides[size_t(side)].error)
            std::rethrow_exception(sides[size_t(side)].error);
        SheetTable& table = sides[size_t(side)].table;
        for (const QString& field : side == 0 ? request.key.first : request.key.second)
            if (table.FieldIndex(field) < 0)
                throw EngineError::keyFieldMissing(sheet, field, HeaderNote(table));
        if (const qsizetype position = request.sheetList.indexOf(sheet);
            position >= 0 && position < request.tickedFields.size()) {
            std::vector<bool> ticked(size_t(table.FieldCount()), false);
            for (const QString& field : request.tickedFields[position]) {
                const int index = table.FieldIndex(field);
                if (index < 0)
                    throw EngineError::fieldMissing(sheet, field, HeaderNote(table));
                ticked[size_t(index)] = true;
            }
            QStringList inFieldOrder;
            for (int f = 0; f < table.FieldCount(); ++f)
                if (ticked[size_t(f)])
                    inFieldOrder << table.FieldName(f);
            input.tickedFields[position] = inFieldOrder;
        }
        if (side == 0 || !itself)
            prepared->emplace(sheet, std::move(table));
    }
    input.matches = std::make_shared<MatchMemo>();
    input.openTable = [prepared, &connection](const QString& sheet) {
        // While the input lives, every generation on it reads the tables read here: the
        // workbook does not change under one input.
        if (auto it = prepared->find(sheet); it != prepared->end())
            return it->second.Share();
        SheetTable table(&connection);
        table.Open(sheet);
        return table;
    };
    return input;
}
