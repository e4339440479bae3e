#include "app/GenerationRun.h"

#include "app/UiSeams.h"
#include "output/OutputWorkbook.h"
#include "output/OutputWorkbookLink.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace {

// Operations per batch handed over: enough to make the lock rare, few enough that the GUI
// thread gets cells to show soon after the start.
constexpr size_t BatchSize = 4096;
// While cells wait, steps follow each other with the event loop's turn between them, each
// at most this long, so that no event waits longer than about one frame; otherwise the
// worker is looked at once a frame. The progress bar follows once a frame at most.
constexpr qint64 ApplyBudgetMs = 10;
constexpr int FrameMs = 16;

} // namespace

size_t StagedCells::applyTo(OutputWorkbookLink& output, size_t from, qint64 budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    size_t i = from;
    for (; i < operations.size(); ++i) {
        // The clock is read now and then only: reading it costs more than a cell.
        if (budgetMs >= 0 && (i - from) % 512 == 511 && clock.elapsed() >= budgetMs)
            break;
        const Operation& op = operations[i];
        const QStringView text = QStringView(texts).mid(op.textStart, op.textLength);
        switch (op.step) {
        case Step::Select:
            output.SelectTargetSheet(text.toString());
            break;
        case Step::TextFormat:
            output.SetCellTextFormat(op.row, op.column);
            break;
        case Step::Write:
            output.WriteCell(op.row, op.column,
                             CellValue{op.kind, op.number, text.toString(), op.shape});
            break;
        case Step::WriteFormatted:
            output.WriteFormattedCell(op.row, op.column, {op.kind, op.number, text, op.shape},
                                      op.numberForm);
            break;
        case Step::Fill:
            output.SetCellFill(op.row, op.column, op.rgb);
            break;
        case Step::Merge:
            output.MergeCells(op.row, op.column, op.lastColumn);
            break;
        case Step::Bold:
            output.SetCellBold(op.row, op.column);
            break;
        case Step::AutoFit:
            output.AutoFitColumns();
            break;
        case Step::RemoveFrom:
            output.RemoveRowsFrom(op.row);
            break;
        case Step::CommitBlock:
            output.CommitRowBlock(*blocks[size_t(op.textStart)]);
            break;
        }
    }
    return i;
}

StagedCells::Operation& StagingLink::add(StagedCells::Step step, int row, int column)
{
    // Refused here as the output workbook would refuse it, so that the generator stops at
    // the same cell with the same error.
    switch (step) {
    case StagedCells::Step::TextFormat:
    case StagedCells::Step::Write:
    case StagedCells::Step::WriteFormatted:
    case StagedCells::Step::Fill:
    case StagedCells::Step::Merge:
    case StagedCells::Step::Bold:
        OutputWorkbook::requireCellPosition(row, column);
        break;
    default:
        break;
    }
    if (m_batch.operations.size() >= BatchSize)
        flush();
    StagedCells::Operation& op = m_batch.operations.emplace_back();
    op.step = step;
    op.row = row;
    op.column = column;
    return op;
}

void StagingLink::addText(StagedCells::Operation& operation, QStringView text)
{
    operation.textStart = m_batch.texts.size();
    operation.textLength = text.size();
    m_batch.texts.append(text);
}

void StagingLink::SelectTargetSheet(const QString& name)
{
    if (!m_lastRows.count(name))
        throw EngineError(ErrorKind::SheetMissing,
                          QStringLiteral("输出工作簿中没有工作表“%1”").arg(name));
    m_sheet = name;
    addText(add(StagedCells::Step::Select, 0, 0), name);
}

int StagingLink::LastUsedRow()
{
    if (m_sheet.isNull())
        throw EngineError(ErrorKind::Other, QStringLiteral("尚未选择输出工作表"));
    return m_lastRows.at(m_sheet);
}

void StagingLink::SetCellTextFormat(int row, int column)
{
    add(StagedCells::Step::TextFormat, row, column);
}

void StagingLink::WriteCell(int row, int column, const CellValue& value)
{
    StagedCells::Operation& op = add(StagedCells::Step::Write, row, column);
    op.kind = value.kind;
    op.number = value.number;
    op.shape = value.shape;
    addText(op, value.text);
}

void StagingLink::WriteFormattedCell(int row, int column, const CellValueView& value,
                                     bool numberForm)
{
    StagedCells::Operation& op = add(StagedCells::Step::WriteFormatted, row, column);
    op.kind = value.kind;
    op.number = value.number;
    op.shape = value.shape;
    op.numberForm = numberForm;
    addText(op, value.text);
}

void StagingLink::AutoFitColumns()
{
    add(StagedCells::Step::AutoFit, 0, 0);
}

void StagingLink::SetCellFill(int row, int column, quint32 rgb)
{
    add(StagedCells::Step::Fill, row, column).rgb = rgb;
}

void StagingLink::MergeCells(int row, int firstColumn, int lastColumn)
{
    OutputWorkbook::requireCellPosition(row, lastColumn);
    add(StagedCells::Step::Merge, row, firstColumn).lastColumn = lastColumn;
}

void StagingLink::SetCellBold(int row, int column)
{
    add(StagedCells::Step::Bold, row, column);
}

void StagingLink::RemoveRowsFrom(int row)
{
    add(StagedCells::Step::RemoveFrom, row, 0);
}

namespace {

// A block of the output workbook's rows that a worker thread of the generator fills; the GUI
// thread commits it when it reaches the operation that hands it over. One dropped uncommitted
// goes wherever it is dropped: the workbook never saw it.
class StagedRowBlock : public OutputWorkbookRowBlock
{
public:
    StagedRowBlock(StagingLink& staging, std::unique_ptr<OutputWorkbook::RowBlock> block)
        : OutputWorkbookRowBlock(std::move(block)), m_staging(staging)
    {
    }
    void Commit() override { m_staging.commit(std::move(m_block)); }

private:
    StagingLink& m_staging;
};

} // namespace

std::vector<std::unique_ptr<OutputRowBlock>>
StagingLink::RowBlocks(const std::vector<std::pair<int, int>>& ranges)
{
    // Made here, on the generator's thread: a block touches the output workbook only when the
    // GUI thread commits it.
    std::vector<std::unique_ptr<OutputWorkbook::RowBlock>> made = MakeRowBlocks(ranges);
    std::vector<std::unique_ptr<OutputRowBlock>> blocks;
    blocks.reserve(made.size());
    for (std::unique_ptr<OutputWorkbook::RowBlock>& block : made)
        blocks.push_back(std::make_unique<StagedRowBlock>(*this, std::move(block)));
    return blocks;
}

void StagingLink::commit(std::unique_ptr<OutputWorkbook::RowBlock> block)
{
    StagedCells::Operation& op = add(StagedCells::Step::CommitBlock, 0, 0);
    op.textStart = qsizetype(m_batch.blocks.size());
    try {
        m_batch.blocks.push_back(std::move(block));
    } catch (...) {
        m_batch.operations.pop_back();
        throw;
    }
    // Each block goes in while the next are written, not all together at the end, where the
    // generation would then wait for their commits.
    flush();
    if (m_wake)
        m_wake();
}

void StagingLink::flush()
{
    if (m_batch.operations.empty())
        return;
    StagedCells batch = std::move(m_batch);
    m_batch = StagedCells();
    m_batch.operations.reserve(BatchSize);
    const std::lock_guard lock(m_mutex);
    m_handedOver.push_back(std::move(batch));
}

std::vector<StagedCells> StagingLink::take()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_handedOver, {});
}

void GenerationRun::Progress::rowsWritten(int written, int total)
{
    GenerationProgress::rowsWritten(written, total);
    // The rows so far reach the window within a frame however slowly they come, and before
    // a test holds the generation.
    if (m_sinceFlush.elapsed() >= FrameMs || UiSeams::hasAfterGeneratedRow()) {
        m_staging.flush();
        m_sinceFlush.restart();
    }
    UiSeams::afterGeneratedRow(written);
}

namespace {

std::map<QString, int> lastRowsOf(const OutputWorkbook& workbook)
{
    std::map<QString, int> rows;
    for (int sheet = 0; sheet < workbook.sheetCount(); ++sheet)
        rows[workbook.sheetName(sheet)] = workbook.lastRow(sheet);
    return rows;
}

} // namespace

GenerationRun::GenerationRun(Generator generator, std::function<MergeInput()> makeInput,
                             OutputWorkbook& output, QObject* parent)
    : QObject(parent), m_staging(lastRowsOf(output)), m_output(&output),
      m_link(std::make_unique<OutputWorkbookLink>(output))
{
    m_staging.onHandOver([this] { wake(); });
    connect(&m_timer, &QTimer::timeout, this, &GenerationRun::step);
    m_timer.start(FrameMs);
    m_shown.start();
    m_worker =
        WorkThread([this, generator = std::move(generator), makeInput = std::move(makeInput)] {
            try {
                m_summary = generator(makeInput(), m_staging, m_progress);
                // The report reads both whole tables: taken here, not on the GUI thread. Should it
                // fail, the GUI thread's first use builds it again and shows why.
                try {
                    m_summary.report.get();
                } catch (...) {
                }
            } catch (const GenerationCancelled&) {
                m_cancelled = true;
            } catch (...) {
                m_error = std::current_exception();
            }
            m_staging.flush();
            m_workerDone.store(true, std::memory_order_release);
            // What is left to carry goes in now, not a frame later.
            wake();
        });
}

GenerationRun::~GenerationRun()
{
    m_progress.requestCancel();
    if (!m_worker.joinable())
        return;
    m_worker.join();
    // Ended before its cells were all carried: a stopped one takes its rows back, as after any
    // cancel.
    for (StagedCells& batch : m_staging.take())
        m_pending.push_back(std::move(batch));
    if (!m_output || m_outputError)
        return;
    if (m_cancelled) {
        takeBackRows();
        return;
    }
    // It completed before it saw the stop: the table goes in whole, not half of it.
    try {
        for (StagedCells& batch : m_pending) {
            batch.applyTo(*m_link, m_applied, -1);
            m_applied = 0;
        }
    } catch (...) {
    }
}

void GenerationRun::takeBackRows()
{
    // The sheet it acts on is the last one selected before it.
    const StagedCells::Operation* select = nullptr;
    const StagedCells* selectBatch = nullptr;
    for (const StagedCells& batch : m_pending)
        for (const StagedCells::Operation& op : batch.operations)
            if (op.step == StagedCells::Step::Select) {
                select = &op;
                selectBatch = &batch;
            }
    try {
        if (select)
            m_link->SelectTargetSheet(
                selectBatch->texts.mid(select->textStart, select->textLength));
        if (!m_pending.empty()) {
            StagedCells& last = m_pending.back();
            last.applyTo(*m_link, last.operations.size() - 1, -1);
        }
    } catch (...) {
        m_outputError = std::current_exception();
    }
    m_pending.clear();
}

namespace {
// Posted ahead of the events already waiting (repaints among them): a block handed over, or
// the worker's end, is carried into the workbook at once, not after them.
const QEvent::Type WakeEvent = QEvent::Type(QEvent::registerEventType());
} // namespace

void GenerationRun::wake()
{
    if (m_woken.exchange(true))
        return;
    QCoreApplication::postEvent(this, new QEvent(WakeEvent), Qt::HighEventPriority);
}

bool GenerationRun::event(QEvent* event)
{
    if (event->type() != WakeEvent)
        return QObject::event(event);
    m_woken.store(false);
    if (!m_finished)
        step();
    return true;
}

void GenerationRun::step()
{
    QElapsedTimer clock;
    clock.start();
    // Read before the batches are taken: a worker seen done has handed over all of them.
    const bool workerDone = m_workerDone.load(std::memory_order_acquire);
    for (StagedCells& batch : m_staging.take())
        m_pending.push_back(std::move(batch));
    if (!m_output || m_outputError) {
        // The output workbook has gone, or refused a cell: nothing more is written into it.
        m_progress.requestCancel();
        m_pending.clear();
    } else if (workerDone && m_cancelled) {
        takeBackRows();
    } else {
        try {
            while (!m_pending.empty() && clock.elapsed() < ApplyBudgetMs) {
                StagedCells& batch = m_pending.front();
                m_applied = batch.applyTo(*m_link, m_applied,
                                          std::max<qint64>(0, ApplyBudgetMs - clock.elapsed()));
                if (m_applied < batch.operations.size())
                    break;
                m_pending.erase(m_pending.begin());
                m_applied = 0;
            }
        } catch (...) {
            // The output refused a cell: the generation ends with that error.
            m_progress.requestCancel();
            m_outputError = std::current_exception();
            m_pending.clear();
        }
    }
    if (m_progress.written() != m_shownWritten && m_shown.elapsed() >= FrameMs) {
        m_shown.restart();
        m_shownWritten = m_progress.written();
        emit rowsWritten(m_shownWritten, std::max(m_shownWritten, m_progress.total()));
    }
    m_timer.setInterval(m_pending.empty() ? FrameMs : 0);
    if (workerDone && m_pending.empty()) {
        m_worker.join();
        m_timer.stop();
        m_finished = true;
    }
    m_longestStepMs = std::max(m_longestStepMs, clock.elapsed());
    if (m_finished)
        emit finished();
}
