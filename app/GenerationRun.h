#pragma once

#include "merge/MergeInput.h"
#include "output/OutputLink.h"
#include "output/OutputWorkbook.h"
#include "source/WorkThread.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class OutputWorkbookLink;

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
        CommitBlock, // commits blocks[textStart] into the sheet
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
    // Blocks of rows that the generator's threads wrote, each committed by an operation of its
    // own; one not reached is dropped with the batch.
    std::vector<std::unique_ptr<OutputWorkbook::RowBlock>> blocks;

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
// output workbook's row blocks, as they do in a run without a window. A block keeps its rows
// and values apart from the workbook, so the generator makes and fills blocks without waiting
// for the GUI thread, which owns the workbook; their commits are staged in order, so that the
// GUI thread moves a block's rows, values and fills into the sheet in one step when it gets
// there, and the output window learns of the rows then, as a changed range of rows.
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
    std::vector<std::unique_ptr<OutputRowBlock>>
    RowBlocks(const std::vector<std::pair<int, int>>& ranges) override;
    // Called from the generator's thread when it hands over a block: the owner of the
    // workbook should come at once, not at its next look.
    void onHandOver(std::function<void()> wake) { m_wake = std::move(wake); }
    // Stages the commit of a block the generator has written.
    void commit(std::unique_ptr<OutputWorkbook::RowBlock> block);

    // Hands the operations so far over to the batches `take` returns.
    void flush();
    // The batches handed over since the last call, oldest first; from any thread.
    std::vector<StagedCells> take();

private:
    StagedCells::Operation& add(StagedCells::Step step, int row, int column);
    void addText(StagedCells::Operation& operation, QStringView text);

    std::map<QString, int> m_lastRows;
    QString m_sheet;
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
    WorkThread m_worker;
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
