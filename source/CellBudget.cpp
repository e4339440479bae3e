#include "source/CellBudget.h"

#include "source/EngineError.h"
#include "source/platform/Platform.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// 0 means no fixed budget.
std::atomic<qint64> g_fixedBudget{0};

} // namespace

qint64 WorkbookCellBudget()
{
    if (const qint64 fixed = g_fixedBudget.load(); fixed > 0)
        return fixed;
    const qint64 memory = platform::availableMemory();
    if (memory < 0)
        return kMaxCellsPerWorkbook;
    return std::min(kMaxCellsPerWorkbook, memory / kPeakBytesPerCell);
}

qint64 WorkbookMemoryBudget()
{
    return WorkbookCellBudget() * kPeakBytesPerCell;
}

void SetWorkbookCellBudget(qint64 cells)
{
    g_fixedBudget.store(std::max<qint64>(cells, 0));
}

namespace {

// The room a read asks for beyond what it needs at the moment: about 22,000 cells, so that a
// sheet of a million cells meets the others some fifty times.
constexpr qint64 kRoomPiece = qint64(1) << 20;

} // namespace

struct WorkbookCellCount::State
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<qint64> costOfSheet; // what each sheet took when it was last read whole
    std::vector<int> readsOf;        // reads of each sheet under way
    qint64 sharedCost = 0;
    qint64 held = 0;   // the room the reads under way hold
    qint64 budget = 0; // for the reads under way, taken when the first of them began
    int reads = 0;     // under way
    int waiting = 0;   // of those, waiting for room

    void cover(size_t index)
    {
        if (costOfSheet.size() <= index) {
            costOfSheet.resize(index + 1);
            readsOf.resize(index + 1);
        }
    }
    // What is taken, beside sheet `index`: the shared strings, the sheets read whole that
    // are not being read again, and the room the reads under way hold.
    qint64 takenBeside(size_t index) const
    {
        qint64 taken = sharedCost + held;
        for (size_t i = 0; i < costOfSheet.size(); ++i)
            if (i != index && readsOf[i] == 0)
                taken += costOfSheet[i];
        return taken;
    }
};

WorkbookCellCount::WorkbookCellCount() : m_state(std::make_unique<State>()) {}
WorkbookCellCount::~WorkbookCellCount() = default;

qint64 WorkbookCellCount::roomFor(size_t index)
{
    const qint64 budget = WorkbookMemoryBudget();
    const std::lock_guard lock(m_state->mutex);
    m_state->cover(index);
    return std::max<qint64>(0, budget - m_state->takenBeside(index));
}

void WorkbookCellCount::delivered(size_t index, qint64 cells, qint64 textUnits)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->cover(index);
    m_state->costOfSheet[index] = cost(cells, textUnits);
}

void WorkbookCellCount::deliveredShared(qint64 textUnits)
{
    const std::lock_guard lock(m_state->mutex);
    m_state->sharedCost = cost(0, textUnits);
}

WorkbookCellCount::Reading::Reading(WorkbookCellCount& count, size_t index)
    : m_count(count), m_index(index)
{
    State& state = *m_count.m_state;
    // Taken outside the lock: it asks the system, which may take a moment.
    const qint64 budget = WorkbookMemoryBudget();
    const std::lock_guard lock(state.mutex);
    state.cover(index);
    if (state.reads == 0)
        state.budget = budget;
    ++state.reads;
    ++state.readsOf[index];
}

WorkbookCellCount::Reading::~Reading()
{
    State& state = *m_count.m_state;
    {
        const std::lock_guard lock(state.mutex);
        state.held -= m_granted;
        --state.readsOf[m_index];
        --state.reads;
        if (m_finished)
            state.costOfSheet[m_index] = m_used;
    }
    state.changed.notify_all();
}

void WorkbookCellCount::Reading::finish()
{
    m_finished = true;
}

bool WorkbookCellCount::Reading::grow(qint64 cost)
{
    State& state = *m_count.m_state;
    std::unique_lock lock(state.mutex);
    for (;;) {
        const qint64 room = state.budget - (state.takenBeside(m_index) - m_granted);
        if (cost <= room) {
            // While a read waits, the others take no more than they need, so that what they
            // hold is exact when it looks again.
            const qint64 granted = state.waiting > 0 ? cost : std::min(room, cost + kRoomPiece);
            state.held += granted - m_granted;
            m_granted = granted;
            return true;
        }
        // Every other read waits, holding no more than it has taken: the room is exact.
        if (state.reads - state.waiting == 1)
            return false;
        state.held -= m_granted - m_used;
        m_granted = m_used;
        ++state.waiting;
        state.changed.wait(lock);
        --state.waiting;
    }
}

void WorkbookCellCount::refuse(const QString& path, const QString& sheet, bool texts)
{
    if (texts)
        throw EngineError(
            ErrorKind::TooLarge,
            QStringLiteral("文件“%1”的文字太多：读到工作表“%2”时，整个工作簿的文字"
                           "已超出本机可用内存能够处理的范围（约 %3 MB），已停止读取。"
                           "请删去不需要的行或列后另存，再试。")
                .arg(path, sheet)
                .arg(WorkbookMemoryBudget() >> 20));
    throw EngineError(ErrorKind::TooLarge,
                      QStringLiteral("文件“%1”的单元格太多：读到工作表“%2”时，整个工作簿已超过 %3 "
                                     "个单元格，超出了本机可用内存能够处理的范围，已停止读取。"
                                     "请删去不需要的行或列后另存，再试。")
                          .arg(path, sheet)
                          .arg(WorkbookCellBudget()));
}

void WorkbookCellCount::refuseSharedTexts(const QString& path)
{
    throw EngineError(ErrorKind::TooLarge,
                      QStringLiteral("文件“%1”的共享文字太多，超出了本机可用内存能够处理的范围"
                                     "（约 %2 MB），已停止读取。")
                          .arg(path)
                          .arg(WorkbookMemoryBudget() >> 20));
}
