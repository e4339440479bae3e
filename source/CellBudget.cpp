/*
 * Works out how many cells a workbook may deliver, from a fixed figure if one is set, otherwise
 * from the memory available at that moment. Counts stored by delivered() reduce what limitFor()
 * grants the other sheets; refuse() turns an excess into an EngineError.
 */
#include "source/CellBudget.h"

#include "source/EngineError.h"

#include <QFile>
#include <QString>

#include <atomic>

namespace {

// 0 means no fixed budget.
std::atomic<qint64> g_fixedBudget{0};

// MemAvailable of /proc/meminfo in bytes, -1 where it cannot be read.
qint64 availableMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : meminfo.readAll().split('\n'))
        if (line.startsWith("MemAvailable:")) {
            bool ok = false;
            // The label is 13 characters long; the figure after it is in KiB.
            const qint64 kib = line.mid(13).trimmed().split(' ').first().toLongLong(&ok);
            return ok ? kib * 1024 : -1;
        }
    return -1;
}

} // namespace

qint64 WorkbookCellBudget()
{
    if (const qint64 fixed = g_fixedBudget.load(); fixed > 0)
        return fixed;
    const qint64 memory = availableMemory();
    if (memory < 0)
        return kMaxCellsPerWorkbook;
    // The cap takes over from 7.5 GiB available (167772160 cells of 48 bytes).
    return std::min(kMaxCellsPerWorkbook, memory / kPeakBytesPerCell);
}

void SetWorkbookCellBudget(qint64 cells)
{
    g_fixedBudget.store(std::max<qint64>(cells, 0));
}

qint64 WorkbookCellCount::limitFor(size_t index)
{
    if (m_cellsOfSheet.size() <= index)
        m_cellsOfSheet.resize(index + 1);
    qint64 others = 0;
    // The sheet's own earlier count is left out, so rereading it is not charged twice: with a
    // budget of 100 and sheets of 30 and 50, the second may deliver 70.
    for (size_t i = 0; i < m_cellsOfSheet.size(); ++i)
        others += i == index ? 0 : m_cellsOfSheet[i];
    return WorkbookCellBudget() - others;
}

void WorkbookCellCount::delivered(size_t index, qint64 cells)
{
    if (m_cellsOfSheet.size() <= index)
        m_cellsOfSheet.resize(index + 1);
    // Replaces the count, never adds to it.
    m_cellsOfSheet[index] = cells;
}

void WorkbookCellCount::refuse(const QString& path, const QString& sheet)
{
    throw EngineError(ErrorKind::TooLarge,
                      QStringLiteral("文件“%1”的单元格太多：读到工作表“%2”时，整个工作簿已超过 %3 "
                                     "个单元格，超出了本机可用内存能够处理的范围，已停止读取。"
                                     "请删去不需要的行或列后另存，再试。")
                          .arg(path, sheet)
                          .arg(WorkbookCellBudget()));
}
