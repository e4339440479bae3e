#include "output/OutputWorkbook.h"

#include "source/EngineError.h"
#include "source/TextForm.h"

#include <QMetaObject>
#include <algorithm>

namespace {

void requireCellPosition(int row, int column)
{
    if (row < 1 || row > OutputWorkbook::MaxRows || column < 1 ||
        column > OutputWorkbook::MaxColumns)
        throw EngineError(
            ErrorKind::ResultTooLarge,
            QStringLiteral("单元格位置超出工作表范围：第 %1 行第 %2 列").arg(row).arg(column));
}

// Characters that a spreadsheet grid shows about twice as wide as a Latin letter: the East
// Asian Wide and Fullwidth blocks (CJK ideographs and punctuation, kana, hangul, full-width
// forms).
bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Room for the cell's inner margins beside the widest text.
constexpr double FitMargin = 1.0;
// The widest column a spreadsheet accepts.
constexpr double MaxColumnWidth = 255.0;

} // namespace

QString DisplayText(const OutputCell& cell)
{
    const CellValue& v = cell.value;
    switch (v.kind) {
    case ValueKind::Absent:
        return {};
    case ValueKind::Text:
    case ValueKind::Error:
        return v.text;
    case ValueKind::Number:
        return numberText(v.number);
    case ValueKind::DateTime:
        return dateTimeText(v.number);
    case ValueKind::Duration:
        return durationText(v.number);
    case ValueKind::Boolean:
        return v.boolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    }
    return {};
}

int DisplayWidth(OutputText text)
{
    // A cell shows its text on one line per line break; the widest line decides.
    int widest = 0;
    int width = 0;
    if (text.isLatin1()) {
        // Below U+0300 every character is one unit wide.
        for (const char c : text.latin1()) {
            if (c == '\n') {
                widest = std::max(widest, width);
                width = 0;
            } else {
                ++width;
            }
        }
        return std::max(widest, width);
    }
    const QStringView units = text.utf16();
    const qsizetype n = units.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = units.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && units.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(units.at(i), units.at(i + 1));
            ++i;
        }
        if (c == '\n') {
            widest = std::max(widest, width);
            width = 0;
        } else if (c < 0x300) {
            ++width;
        } else if (QChar::category(c) == QChar::Mark_NonSpacing) {
            // combining marks sit on the character before them
        } else {
            width += isWide(c) ? 2 : 1;
        }
    }
    return std::max(widest, width);
}

OutputCell OutputCellView::toCell() const
{
    OutputCell cell;
    cell.textFormat = textFormat;
    cell.numberForm = numberForm;
    cell.value.kind = kind;
    if (holdsText(kind))
        cell.value.text = text.toString();
    else if (kind != ValueKind::Absent)
        cell.value.number = number;
    return cell;
}

OutputWorkbook::OutputWorkbook(QObject* parent) : QObject(parent)
{
    for (const char* name : {"Sheet1", "Sheet2", "Sheet3"}) {
        m_sheets.emplace_back();
        m_sheets.back().name = QString::fromLatin1(name);
    }
}

OutputWorkbook::~OutputWorkbook() = default;

const OutputWorkbook::Sheet* OutputWorkbook::sheetAt(int sheet) const
{
    return sheet >= 0 && sheet < sheetCount() ? &m_sheets[size_t(sheet)] : nullptr;
}

OutputWorkbook::Sheet& OutputWorkbook::checkedSheet(int sheet)
{
    if (sheet < 0 || sheet >= sheetCount())
        throw EngineError(ErrorKind::Other,
                          QStringLiteral("输出工作簿中没有第 %1 个工作表").arg(sheet + 1));
    return m_sheets[size_t(sheet)];
}

QString OutputWorkbook::sheetName(int sheet) const
{
    const Sheet* s = sheetAt(sheet);
    return s ? s->name : QString();
}

int OutputWorkbook::sheetIndex(const QString& name) const
{
    for (int i = 0; i < sheetCount(); ++i)
        if (m_sheets[size_t(i)].name == name)
            return i;
    return -1;
}

std::optional<OutputCell> OutputWorkbook::cell(int sheet, int row, int column) const
{
    const OutputRowView cells = rowCells(sheet, row);
    if (column < 1 || size_t(column) > cells.size())
        return std::nullopt;
    const OutputCellView c = cells[size_t(column - 1)];
    if (!c.isUsed())
        return std::nullopt;
    return c.toCell();
}

OutputRowView OutputWorkbook::rowCells(int sheet, int row) const
{
    const Sheet* s = sheetAt(sheet);
    if (!s || row < 1 || size_t(row) > s->rows.size())
        return {};
    return {s->rows[size_t(row - 1)], &m_values};
}

void OutputWorkbook::refreshBounds(const Sheet& sheet)
{
    sheet.first = sheet.last = sheet.lastColumn = 0;
    for (size_t r = 0; r < sheet.rows.size(); ++r) {
        const std::vector<OutputStoredCell>& cells = sheet.rows[r];
        for (size_t c = cells.size(); c > 0; --c) {
            if (cells[c - 1].isUsed()) {
                if (sheet.first == 0)
                    sheet.first = int(r + 1);
                sheet.last = int(r + 1);
                sheet.lastColumn = std::max(sheet.lastColumn, int(c));
                break;
            }
        }
    }
    sheet.boundsStale = false;
}

int OutputWorkbook::firstRow(int sheet) const
{
    const Sheet* s = sheetAt(sheet);
    if (!s)
        return 0;
    if (s->boundsStale)
        refreshBounds(*s);
    return s->first;
}

int OutputWorkbook::lastRow(int sheet) const
{
    const Sheet* s = sheetAt(sheet);
    if (!s)
        return 0;
    if (s->boundsStale)
        refreshBounds(*s);
    return s->last;
}

int OutputWorkbook::lastColumn(int sheet) const
{
    const Sheet* s = sheetAt(sheet);
    if (!s)
        return 0;
    if (s->boundsStale)
        refreshBounds(*s);
    return s->lastColumn;
}

double OutputWorkbook::columnWidth(int sheet, int column) const
{
    const Sheet* s = sheetAt(sheet);
    if (!s || column < 1 || size_t(column) > s->widths.size())
        return 0;
    return s->widths[size_t(column - 1)];
}

OutputStoredCell& OutputWorkbook::cellForWrite(int sheet, int row, int column)
{
    Sheet& s = checkedSheet(sheet);
    requireCellPosition(row, column);
    if (s.rows.size() < size_t(row))
        s.rows.resize(size_t(row));
    std::vector<OutputStoredCell>& cells = s.rows[size_t(row - 1)];
    if (cells.size() < size_t(column)) {
        // Tables are written row after row with the same width: sizing a new row like the one
        // above keeps it from growing by doubling (and wasting up to half its room).
        if (cells.empty() && row > 1) {
            const size_t above = s.rows[size_t(row - 2)].size();
            if (above >= size_t(column))
                cells.reserve(above);
        }
        cells.resize(size_t(column));
    }
    return cells[size_t(column - 1)];
}

void OutputWorkbook::noteChange(Sheet& sheet, int firstRow, int lastRow)
{
    m_modified = true;
    if (sheet.dirtyFirst == 0 || firstRow < sheet.dirtyFirst)
        sheet.dirtyFirst = firstRow;
    sheet.dirtyLast = std::max(sheet.dirtyLast, lastRow);
    if (!m_flushPending) {
        m_flushPending = true;
        QMetaObject::invokeMethod(this, &OutputWorkbook::flushChanges, Qt::QueuedConnection);
    }
}

void OutputWorkbook::flushChanges()
{
    m_flushPending = false;
    for (int i = 0; i < sheetCount(); ++i) {
        Sheet& s = m_sheets[size_t(i)];
        if (s.dirtyFirst == 0)
            continue;
        const int first = s.dirtyFirst, last = s.dirtyLast;
        s.dirtyFirst = s.dirtyLast = 0;
        emit sheetChanged(i, first, last);
    }
}

void OutputWorkbook::updateBounds(Sheet& s, int row, int column, bool wasUsed, bool isUsed)
{
    if (isUsed) {
        if (!s.boundsStale) {
            if (s.first == 0 || row < s.first)
                s.first = row;
            s.last = std::max(s.last, row);
            s.lastColumn = std::max(s.lastColumn, column);
        }
    } else if (wasUsed) {
        s.boundsStale = true;
    }
}

quint64 OutputWorkbook::storeValue(Sheet& s, int column, ValueKind kind, double number,
                                   QStringView text)
{
    // An overwritten value stays in the store: overwriting is rare (a header row written over
    // the last row of a table), and the value is often held by other cells too.
    if (kind == ValueKind::Absent)
        return 0;
    // Columns past the first thousand share one table: a sheet that wide is rare, and a
    // table for each of its columns would add up.
    constexpr size_t ColumnsWithOwnRecent = 1024;
    const size_t slot = std::min(size_t(column), ColumnsWithOwnRecent);
    if (s.recent.size() < slot)
        s.recent.resize(slot);
    auto& recent = s.recent[slot - 1];
    if (!recent)
        recent = std::make_unique<OutputValueStore::RecentValues>();
    return holdsText(kind) ? m_values.addText(text, *recent) : m_values.addNumber(number, *recent);
}

void OutputWorkbook::setCellValue(int sheet, int row, int column, const CellValue& value)
{
    OutputStoredCell& c = cellForWrite(sheet, row, column);
    Sheet& s = m_sheets[size_t(sheet)];
    const bool wasUsed = c.isUsed();
    c.setValue(value.kind, storeValue(s, column, value.kind, value.number, value.text));
    updateBounds(s, row, column, wasUsed, c.isUsed());
    noteChange(s, row, row);
}

void OutputWorkbook::setFormattedCell(int sheet, int row, int column, const CellValueView& value,
                                      bool numberForm)
{
    OutputStoredCell& c = cellForWrite(sheet, row, column);
    Sheet& s = m_sheets[size_t(sheet)];
    const bool wasUsed = c.isUsed();
    c.setFlags(numberForm ? OutputStoredCell::NumberForm : OutputStoredCell::TextFormat);
    c.setValue(value.kind, storeValue(s, column, value.kind, value.number, value.text));
    updateBounds(s, row, column, wasUsed, c.isUsed());
    noteChange(s, row, row);
}

void OutputWorkbook::setCellTextFormat(int sheet, int row, int column, bool textFormat)
{
    OutputStoredCell& c = cellForWrite(sheet, row, column);
    Sheet& s = m_sheets[size_t(sheet)];
    const bool wasUsed = c.isUsed();
    c.setFlags(textFormat ? OutputStoredCell::TextFormat
                          : quint8(c.flags() & ~OutputStoredCell::TextFormat));
    updateBounds(s, row, column, wasUsed, c.isUsed());
    noteChange(s, row, row);
}

void OutputWorkbook::setCellNumberForm(int sheet, int row, int column)
{
    OutputStoredCell& c = cellForWrite(sheet, row, column);
    Sheet& s = m_sheets[size_t(sheet)];
    const bool wasUsed = c.isUsed();
    c.setFlags(OutputStoredCell::NumberForm);
    updateBounds(s, row, column, wasUsed, c.isUsed());
    noteChange(s, row, row);
}

namespace {
quint64 fillKey(int row, int column)
{
    return quint64(quint32(row)) << 32 | quint32(column);
}
} // namespace

void OutputWorkbook::setCellFill(int sheet, int row, int column, quint32 rgb)
{
    Sheet& s = checkedSheet(sheet);
    requireCellPosition(row, column);
    if (rgb == NoFill)
        s.fills.erase(fillKey(row, column));
    else
        s.fills[fillKey(row, column)] = rgb & 0xFFFFFFu;
    noteChange(s, row, row);
}

quint32 OutputWorkbook::cellFill(int sheet, int row, int column) const
{
    const Sheet* s = sheetAt(sheet);
    if (!s || s->fills.empty())
        return NoFill;
    const auto found = s->fills.find(fillKey(row, column));
    return found == s->fills.end() ? NoFill : found->second;
}

bool OutputWorkbook::hasFills(int sheet) const
{
    const Sheet* s = sheetAt(sheet);
    return s && !s->fills.empty();
}

std::vector<quint32> OutputWorkbook::fillColours(int sheet) const
{
    std::vector<quint32> colours;
    if (const Sheet* s = sheetAt(sheet))
        for (const auto& [cell, rgb] : s->fills)
            if (std::find(colours.begin(), colours.end(), rgb) == colours.end())
                colours.push_back(rgb);
    return colours;
}

int OutputWorkbook::nextFilledRow(int sheet, int row, bool forward) const
{
    const Sheet* s = sheetAt(sheet);
    if (!s)
        return 0;
    int nearest = 0;
    for (const auto& [key, rgb] : s->fills) {
        const int filled = int(key >> 32);
        if (forward ? filled > row && (nearest == 0 || filled < nearest)
                    : filled < row && filled > nearest)
            nearest = filled;
    }
    return nearest;
}

void OutputWorkbook::autoFitColumns(int sheet)
{
    Sheet& s = checkedSheet(sheet);
    std::vector<int> widest;
    for (const std::vector<OutputStoredCell>& cells : s.rows) {
        if (widest.size() < cells.size())
            widest.resize(cells.size(), 0);
        const OutputRowView row(cells, &m_values);
        for (size_t c = 0; c < cells.size(); ++c) {
            const OutputCellView v = row[c];
            if (v.kind == ValueKind::Absent)
                continue;
            const int w = holdsText(v.kind) ? DisplayWidth(v.text)
                                            : DisplayWidth(QStringView(DisplayText(v.toCell())));
            widest[c] = std::max(widest[c], w);
        }
    }
    // Columns without any content keep the default width, as a spreadsheet's autofit leaves them.
    s.widths.assign(widest.size(), 0.0);
    for (size_t c = 0; c < widest.size(); ++c)
        if (widest[c] > 0)
            s.widths[c] = std::min(MaxColumnWidth, widest[c] + FitMargin);
    while (!s.widths.empty() && s.widths.back() == 0.0)
        s.widths.pop_back();
    const int first = firstRow(sheet);
    if (first > 0)
        noteChange(s, first, lastRow(sheet));
    else
        m_modified = true;
}

void OutputWorkbook::removeRowsFrom(int sheet, int row)
{
    Sheet& s = checkedSheet(sheet);
    const size_t kept = size_t(std::max(row, 1) - 1);
    if (kept >= s.rows.size())
        return;
    const int lastStored = int(s.rows.size());
    s.rows.resize(kept);
    if (kept == 0)
        std::vector<std::vector<OutputStoredCell>>().swap(s.rows);
    releaseUnheldValues();
    std::erase_if(s.fills, [kept](const auto& fill) { return (fill.first >> 32) > kept; });
    s.boundsStale = true;
    noteChange(s, int(kept) + 1, lastStored);
}

void OutputWorkbook::releaseUnheldValues()
{
    // Rows are taken back by whoever wrote them last (a cancelled or refused generation), so
    // their values are the newest in the store: everything past the newest value a cell still
    // holds goes. Values of the removed rows shared with older cells stay with those.
    quint64 newest = OutputValueStore::EmptyText;
    bool newestIsText = true;
    for (const Sheet& sheet : m_sheets)
        for (const std::vector<OutputStoredCell>& cells : sheet.rows)
            for (const OutputStoredCell c : cells)
                if (c.kind() != ValueKind::Absent && c.place() > newest) {
                    newest = c.place();
                    newestIsText = holdsText(c.kind());
                }
    const bool empty = std::all_of(m_sheets.begin(), m_sheets.end(),
                                   [](const Sheet& sheet) { return sheet.rows.empty(); });
    if (empty) {
        m_values.clear();
        for (Sheet& sheet : m_sheets)
            sheet.recent.clear();
        return;
    }
    const quint64 end =
        newestIsText ? m_values.textEnd(newest) : OutputValueStore::numberEnd(newest);
    m_values.truncate(end);
    for (Sheet& sheet : m_sheets)
        for (const auto& recent : sheet.recent)
            if (recent)
                OutputValueStore::dropRecentFrom(*recent, end);
}

size_t OutputWorkbook::valueChunkCount() const
{
    return m_values.chunkCount();
}
