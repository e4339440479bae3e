#pragma once

#include "merge/MergeInput.h"
#include "output/OutputLink.h"
#include "output/OutputWorkbook.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class OutputWorkbookLink;
struct RowBlockRequest;

// The cell operations a generation asks for, kept in order to be carried out later on the
// output workbook by the thread that owns it. Texts are copied into one buffer per batch, so
// that a batch costs two allocations however many cells it holds.
struct StagedCells
{
    enum class Step : quint8
    {
        Select,
        TextFormat,
        Write,
        WriteFormatted,
        Fill,
        Merge,
        Bold,
        AutoFit,
        RemoveFrom,
        MakeBlocks,  // serves requests[textStart]
        CommitBlock, // commits blocks[textStart] into the sheet
        DropBlock,   // takes the cells of blocks[textStart] back
    };
    struct Operation
    {
        Step step;
        ValueKind kind = ValueKind::Absent;
        bool numberForm = false;
        quint8 shape = 0; // a Duration's, as CellValue's
        int row = 0;
        int column = 0;
        double number = 0;
        quint32 rgb = 0;
        int lastColumn = 0; // of a merged range
        qsizetype textStart = 0;
        qsizetype textLength = 0;
    };
    std::vector<Operation> operations;
    QString texts;
    // Blocks of rows that the generator's threads wrote straight into the output workbook,
    // each committed or dropped by an operation of its own; one not reached is dropped with
    // the batch.
    std::vector<std::unique_ptr<OutputWorkbook::RowBlock>> blocks;
    std::vector<std::shared_ptr<RowBlockRequest>> requests;

    // Carries out operations [from, end) on `output`, as many as fit in `budgetMs` (all of
    // them when negative); returns the position of the first one left.
    size_t applyTo(OutputWorkbookLink& output, size_t from, qint64 budgetMs);
};

// The output seam of a generation that runs on a worker thread: every cell operation goes
// into batches that the owner of the output workbook takes and carries out. What the
// generator reads of the output (the target sheet's last used row) is a snapshot taken before
// it started.
//
// The rows of a large table are the exception: the generator's threads write them into the
// output workbook's own row blocks, as they do in a run without a window. Who owns what:
// the workbook, its sheets' row lists and every committed row belong to the GUI thread; it
// makes the blocks (which sizes the row list) when it reaches their request, while the
// generator waits, and after that a block's rows, below every used row, belong to the thread
// writing the block until the generator hands the block back. Commit and drop are staged in
// order, so that the GUI thread merges a block's values and fills in one step when it gets
// there; the output window learns of the rows only then, as a changed range of rows. Until
// then no cell of the GUI thread lies in those rows and nothing there reads them.
class StagingLink : public OutputLink
{
public:
    // `lastRows`: the last used row of every sheet of the output workbook, by name.
    explicit StagingLink(std::map<QString, int> lastRows) : m_lastRows(std::move(lastRows)) {}

    void SelectTargetSheet(const QString& name) override;
    int LastUsedRow() override;
    void SetCellTextFormat(int row, int column) override;
    void WriteCell(int row, int column, const CellValue& value) override;
    using OutputLink::WriteCell;
    void WriteFormattedCell(int row, int column, const CellValueView& value,
                            bool numberForm = false) override;
    void AutoFitColumns() override;
    void SetCellFill(int row, int column, quint32 rgb) override;
    void MergeCells(int row, int firstColumn, int lastColumn) override;
    void SetCellBold(int row, int column) override;
    void RemoveRowsFrom(int row) override;
    // Asks the owner of the workbook for the blocks and waits for them; none when a stop is
    // asked for meanwhile (the rows then go one by one, and the first report stops them).
    std::vector<std::unique_ptr<OutputRowBlock>>
    RowBlocks(const std::vector<std::pair<int, int>>& ranges) override;
    // What the wait for blocks gives up on.
    void watchStop(ProgressObserver& progress) { m_stop = &progress; }
    // Called from the generator's thread once it waits for the owner of the workbook: the
    // owner should come at once, not at its next look.
    void onWaiting(std::function<void()> wake) { m_wake = std::move(wake); }
    // A block the generator is done with: committed, or dropped with its cells.
    void handBack(std::unique_ptr<OutputWorkbook::RowBlock> block, bool commit);

    // Hands the operations so far over to the batches `take` returns.
    void flush();
    // The batches handed over since the last call, oldest first; from any thread.
    std::vector<StagedCells> take();

private:
    StagedCells::Operation& add(StagedCells::Step step, int row, int column);
    void addText(StagedCells::Operation& operation, QStringView text);

    std::map<QString, int> m_lastRows;
    QString m_sheet;
    ProgressObserver* m_stop = nullptr;
    std::function<void()> m_wake;
    StagedCells m_batch;
    std::mutex m_mutex;
    std::vector<StagedCells> m_handedOver;
};

// One generation on a worker thread, seen from the GUI thread: the generator runs against
// its own input and a StagingLink; a timer on the GUI thread carries the staged cells into
// the output workbook a few milliseconds at a time and reports the rows written, so that no
// event waits long. A stop asked for is handed to the generator, which takes its rows back.
class GenerationRun : public QObject
{
    Q_OBJECT

public:
    using Generator =
        std::function<GenerationSummary(const MergeInput&, OutputLink&, ProgressObserver&)>;

    // Starts at once: `makeInput` and then the generator run on the worker thread, so that
    // the tables are read there too; whatever `makeInput` reads must hold still until the run
    // has finished. `output` must outlive the run: the generator's threads may be writing
    // rows of it (the output window refuses to close while it is busy).
    GenerationRun(Generator generator, std::function<MergeInput()> makeInput,
                  OutputWorkbook& output, QObject* parent = nullptr);
    // Stops the generation and waits for its thread.
    ~GenerationRun() override;

    void requestCancel() { m_progress.requestCancel(); }
    bool isFinished() const { return m_finished; }

    // Once finished: how it ended. An error, when there is one, tells it; else a cancel; else
    // the run is complete and the summary tells what it wrote.
    bool cancelled() const { return m_cancelled; }
    std::exception_ptr error() const { return m_outputError ? m_outputError : m_error; }
    GenerationSummary& summary() { return m_summary; }

    // The longest the timer's work on the GUI thread took at one time, in milliseconds.
    qint64 longestStepMs() const { return m_longestStepMs; }

signals:
    void rowsWritten(int written, int total);
    void finished();

protected:
    bool event(QEvent* event) override;

private:
    void step();
    // From the worker: the GUI thread steps at once, once however often it is asked.
    void wake();
    // Makes the blocks a generator waits for before the operations staged ahead of the request
    // are carried out, where none of those can tell the difference. The generator asks only
    // once every block it had is handed back, so no thread writes rows meanwhile; what waits
    // ahead is then the commits of those blocks, and the cells between two tables' parts.
    void serveBlocksAhead();
    // A cancelled generation's last staged operation takes its rows back; nothing before it
    // needs carrying out. Drops every staged cell.
    void takeBackRows();

    // The rows written, a stop asked for, and the tests' hold after each row.
    class Progress : public GenerationProgress
    {
    public:
        explicit Progress(StagingLink& staging) : m_staging(staging) { m_sinceFlush.start(); }
        void rowsWritten(int written, int total) override;

    private:
        StagingLink& m_staging;
        QElapsedTimer m_sinceFlush;
    };
    StagingLink m_staging;
    Progress m_progress{m_staging};
    QPointer<OutputWorkbook> m_output;
    // Carries the staged cells into m_output; keeps the sheet they select from batch to batch.
    std::unique_ptr<OutputWorkbookLink> m_link;
    std::vector<StagedCells> m_pending;
    size_t m_applied = 0; // of m_pending.front()
    QTimer m_timer;
    std::thread m_worker;
    std::atomic<bool> m_workerDone{false};
    std::atomic<bool> m_woken{false};
    bool m_finished = false;
    bool m_cancelled = false;
    std::exception_ptr m_error;       // the generator's, set on the worker thread
    std::exception_ptr m_outputError; // the output workbook's, set on the GUI thread
    GenerationSummary m_summary;
    int m_shownWritten = -1;
    QElapsedTimer m_shown;
    qint64 m_longestStepMs = 0;
};
