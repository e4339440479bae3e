#include "source/CellBudget.h"

#include "source/EngineError.h"
#include "source/platform/Platform.h"

#include <QString>

#include <atomic>

namespace {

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

qint64 WorkbookCellCount::roomFor(size_t index)
{
    if (m_costOfSheet.size() <= index)
        m_costOfSheet.resize(index + 1);
    qint64 others = m_sharedCost;
    for (size_t i = 0; i < m_costOfSheet.size(); ++i)
        others += i == index ? 0 : m_costOfSheet[i];
    return std::max<qint64>(0, WorkbookMemoryBudget() - others);
}

void WorkbookCellCount::delivered(size_t index, qint64 cells, qint64 textUnits)
{
    if (m_costOfSheet.size() <= index)
        m_costOfSheet.resize(index + 1);
    m_costOfSheet[index] = cost(cells, textUnits);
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
