#include "source/RawSheet.h"

#include "source/EngineError.h"

#include <limits>

quint32 TextPool::add(QString text)
{
    // Numbers are 32 bits wide; a workbook of four thousand million texts is far beyond
    // any cell budget, but a damaged count must not wrap around onto other texts.
    if (m_own.size() >= size_t(std::numeric_limits<quint32>::max() - m_sharedCount))
        throw EngineError(ErrorKind::TooLarge, QStringLiteral("工作表中的文字太多，无法读取。"));
    m_own.push_back(std::move(text));
    return m_sharedCount + quint32(m_own.size() - 1);
}

void RawCells::push_back(const RawCell& cell)
{
    Q_ASSERT(cell.column < kMaxColumns);
    const CellValue& value = cell.value;
    if (value.kind == ValueKind::Text || value.kind == ValueKind::Error)
        addText(cell.row, cell.column, value.kind, m_texts.add(value.text));
    else
        addNumber(cell.row, cell.column, value.kind, value.number);
}

CellValue RawCells::valueOf(const StoredCell& cell) const
{
    switch (cell.kind) {
    case ValueKind::Text:
    case ValueKind::Error:
        return {cell.kind, 0, m_texts.at(cell.text)};
    default:
        return {cell.kind, cell.number, {}};
    }
}
