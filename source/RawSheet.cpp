#include "source/RawSheet.h"

#include "source/EngineError.h"

#include <limits>

namespace {

EngineError tooManyTexts()
{
    return EngineError(ErrorKind::TooLarge, QStringLiteral("工作表中的文字太多，无法读取。"));
}

} // namespace

quint32 TextList::add(QStringView text)
{
    // Numbers and positions are 32 bits wide; no sheet within the cell budget comes near,
    // but a damaged file must not wrap them around onto other texts.
    const quint64 end = quint64(m_ends.empty() ? 0 : m_ends.back()) + quint64(text.size());
    // Checked before anything is appended, so a refused text leaves the list as it was.
    if (end > std::numeric_limits<quint32>::max() ||
        m_ends.size() >= std::numeric_limits<quint32>::max())
        throw tooManyTexts();
    const auto* units = reinterpret_cast<const char16_t*>(text.data());
    m_units.insert(m_units.end(), units, units + text.size());
    m_ends.push_back(quint32(end));
    return quint32(m_ends.size() - 1);
}

quint32 TextPool::add(QStringView text)
{
    const quint32 own = m_own.add(text);
    // Keeps the sum below 4,294,967,295, which Column in SheetTable.cpp reserves for a missing
    // text.
    if (own >= std::numeric_limits<quint32>::max() - m_sharedCount)
        throw tooManyTexts();
    return m_sharedCount + own;
}

void RawCells::push_back(const RawCell& cell)
{
    Q_ASSERT(cell.column < kMaxColumns);
    const CellValue& value = cell.value;
    if (holdsText(value.kind))
        addText(cell.row, cell.column, value.kind, m_texts.add(value.text));
    else
        addNumber(cell.row, cell.column, value.kind, value.number, value.shape);
}

CellValue RawCells::valueOf(const StoredCell& cell) const
{
    switch (cell.kind) {
    case ValueKind::Text:
    case ValueKind::Error:
        return {cell.kind, 0, m_texts.text(cell.text)};
    default:
        return {cell.kind, cell.number, {}, cell.shape};
    }
}
