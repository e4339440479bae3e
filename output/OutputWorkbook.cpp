#include "output/OutputWorkbook.h"

#include "source/EngineError.h"
#include "source/TextForm.h"

#include <QMetaObject>
#include <algorithm>

namespace {

// Characters that a spreadsheet grid shows about twice as wide as a Latin letter: the East
// Asian Wide and Fullwidth blocks (CJK ideographs and punctuation, kana, hangul, full-width
// forms).
bool isWide(char32_t c)
{
    // U+4E2D lies in 0x4E00 to 0x9FFF and counts two. Half-width katakana such as U+FF71 falls in
    // the gap after 0xFF60 and counts one.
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
        return durationText(v.number, v.shape);
    case ValueKind::Boolean:
        return v.boolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    }
    return {};
}

// For "ab中" and "xyz" on two lines the first adds up to 1 + 1 + 2 = 4 and the second to 3, so the
// result is 4. An empty text gives 0.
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
        // The last line has no line break after it, so it is compared here.
        return std::max(widest, width);
    }
    const QStringView units = text.utf16();
    const qsizetype n = units.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = units.at(i).unicode();
        // A surrogate pair is one character and must be measured as one, or it would count as two
        // units. A surrogate without its partner is measured by itself.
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
    cell.value.shape = shape;
    return cell;
}

void OutputWorkbook::requireCellPosition(int row, int column)
{
    if (row < 1 || row > MaxRows || column < 1 || column > MaxColumns)
        throw EngineError(
            ErrorKind::ResultTooLarge,
            QStringLiteral("单元格位置超出工作表范围：第 %1 行第 %2 列").arg(row).arg(column));
}

OutputWorkbook::OutputWorkbook(QObject* parent) : QObject(parent)
{
    for (const char* name : {"Sheet1", "Sheet2", "Sheet3"}) {
        m_sheets.emplace_back();
        m_sheets.back().name = QString::fromLatin1(name);
    }
}

OutputWorkbook::~OutputWorkbook() = default;

// The lookup for readers: null for an index out of range, which each of them turns into its own
// default.
const OutputWorkbook::Sheet* OutputWorkbook::sheetAt(int sheet) const
{
    return sheet >= 0 && sheet < sheetCount() ? &m_sheets[size_t(sheet)] : nullptr;
}

// The lookup for mutators, which throws instead. The message counts sheets from 1, hence sheet +
// 1.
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

// A cell can be stored and yet unused, having been made to fill the row up to a later column. It
// gives nothing, just like a cell past the row's end.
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

// Recomputes the bounds from the cells by a scan of the whole sheet. Each row is read from its
// right end and left at the first used cell, which is that row's last column. With no used cell
// all three bounds stay 0. The bounds are mutable so that const readers can call this.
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
    // Bounds are recomputed on reading, so that a run of cells being emptied costs one scan and
    // not one each.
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

// Makes the cell if it is not there. Writing row 5, column 3 of an empty sheet leaves rows 1 to 4
// without cells and gives row 5 three, two of them unused. The reference holds until the sheet's
// rows or this row are resized.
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

// Widens the sheet's one changed span: rows 5 and 900 are reported as 5 to 900, with the untouched
// rows between them.
void OutputWorkbook::noteChange(Sheet& sheet, int firstRow, int lastRow)
{
    m_modified = true;
    if (sheet.dirtyFirst == 0 || firstRow < sheet.dirtyFirst)
        sheet.dirtyFirst = firstRow;
    sheet.dirtyLast = std::max(sheet.dirtyLast, lastRow);
    // One queued call serves every change made before it runs, on whichever sheet.
    if (!m_flushPending) {
        m_flushPending = true;
        QMetaObject::invokeMethod(this, &OutputWorkbook::flushChanges, Qt::QueuedConnection);
    }
}

// The pending flag and the span are reset before the signal goes out. A slot that changes the
// workbook then starts a new span and queues another flush, and its change is not lost.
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

// A cell coming into use can only widen the bounds, which is done at once. One going out of use
// may shrink them, which takes a scan, so they are just marked stale. While stale they are left
// alone, as the scan will find the new cell too.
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
                                   QStringView text, quint8 shape)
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
    if (kind == ValueKind::Duration)
        return m_values.addDuration(number, shape);
    return holdsText(kind) ? m_values.addText(text, *recent) : m_values.addNumber(number, *recent);
}

void OutputWorkbook::setCellValue(int sheet, int row, int column, const CellValue& value)
{
    OutputStoredCell& c = cellForWrite(sheet, row, column);
    Sheet& s = m_sheets[size_t(sheet)];
    const bool wasUsed = c.isUsed();
    if (c.kind() != ValueKind::Absent)
        s.widestStale = true;
    c.setValue(value.kind,
               storeValue(s, column, value.kind, value.number, value.text, value.shape));
    noteWidth(s.widest, column, value.kind, value.number, value.text, value.shape);
    updateBounds(s, row, column, wasUsed, c.isUsed());
    noteChange(s, row, row);
}

void OutputWorkbook::setFormattedCell(int sheet, int row, int column, const CellValueView& value,
                                      bool numberForm)
{
    OutputStoredCell& c = cellForWrite(sheet, row, column);
    Sheet& s = m_sheets[size_t(sheet)];
    const bool wasUsed = c.isUsed();
    if (c.kind() != ValueKind::Absent)
        s.widestStale = true;
    c.setFlags(numberForm ? OutputStoredCell::NumberForm : OutputStoredCell::TextFormat);
    c.setValue(value.kind,
               storeValue(s, column, value.kind, value.number, value.text, value.shape));
    noteWidth(s.widest, column, value.kind, value.number, value.text, value.shape);
    updateBounds(s, row, column, wasUsed, c.isUsed());
    noteChange(s, row, row);
}

void OutputWorkbook::setCellTextFormat(int sheet, int row, int column, bool textFormat)
{
    OutputStoredCell& c = cellForWrite(sheet, row, column);
    Sheet& s = m_sheets[size_t(sheet)];
    const bool wasUsed = c.isUsed();
    // Setting the text format drops the number form, while taking it away clears its own bit
    // alone: flags of 2 become 1 with true and stay 2 with false. A cell left with neither value
    // nor flag goes out of use.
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

int OutputWorkbook::paletteFill(Sheet& s, quint32 rgb)
{
    auto found = std::find(s.palette.begin(), s.palette.end(), rgb);
    if (found == s.palette.end()) {
        // A colour no cell has any more gives its place up.
        const auto unused = std::find(s.paletteUse.begin(), s.paletteUse.end(), 0);
        if (unused != s.paletteUse.end()) {
            found = s.palette.begin() + (unused - s.paletteUse.begin());
            *found = rgb;
        } else if (s.palette.size() < size_t(OutputStoredCell::MaxFills)) {
            s.palette.push_back(rgb);
            s.paletteUse.push_back(0);
            found = s.palette.end() - 1;
        } else {
            throw EngineError(ErrorKind::ResultTooLarge,
                              QStringLiteral("工作表“%1”的单元格填充颜色超过 %2 种")
                                  .arg(s.name)
                                  .arg(OutputStoredCell::MaxFills));
        }
    }
    return int(found - s.palette.begin()) + 1;
}

void OutputWorkbook::countFill(Sheet& s, int fill, int change)
{
    if (fill == 0)
        return;
    s.paletteUse[size_t(fill - 1)] += change;
    s.filledCells += change;
}

void OutputWorkbook::uncountFills(Sheet& s, size_t firstRow, size_t endRow)
{
    if (s.filledCells == 0)
        return;
    for (size_t r = firstRow; r < endRow; ++r)
        for (const OutputStoredCell c : s.rows[r])
            countFill(s, c.fill(), -1);
}

void OutputWorkbook::setCellFill(int sheet, int row, int column, quint32 rgb)
{
    Sheet& s = checkedSheet(sheet);
    requireCellPosition(row, column);
    int fill = 0;
    if (rgb != NoFill) {
        fill = paletteFill(s, rgb & 0xFFFFFFu);
    } else if (size_t(row) > s.rows.size() || size_t(column) > s.rows[size_t(row - 1)].size()) {
        return; // a cell never written has no fill to take away
    }
    OutputStoredCell& c = cellForWrite(sheet, row, column);
    countFill(s, c.fill(), -1);
    c.setFill(fill);
    countFill(s, fill, 1);
    noteChange(s, row, row);
}

quint32 OutputWorkbook::cellFill(int sheet, int row, int column) const
{
    const Sheet* s = sheetAt(sheet);
    if (!s || s->filledCells == 0 || row < 1 || size_t(row) > s->rows.size())
        return NoFill;
    const std::vector<OutputStoredCell>& cells = s->rows[size_t(row - 1)];
    if (column < 1 || size_t(column) > cells.size())
        return NoFill;
    const int fill = cells[size_t(column - 1)].fill();
    return fill == 0 ? NoFill : s->palette[size_t(fill - 1)];
}

bool OutputWorkbook::hasFills(int sheet) const
{
    const Sheet* s = sheetAt(sheet);
    return s && s->filledCells > 0;
}

std::vector<quint32> OutputWorkbook::fillColours(int sheet) const
{
    std::vector<quint32> colours;
    if (const Sheet* s = sheetAt(sheet))
        for (size_t i = 0; i < s->palette.size(); ++i)
            if (s->paletteUse[i] > 0)
                colours.push_back(s->palette[i]);
    return colours;
}

int OutputWorkbook::nextFilledRow(int sheet, int row, bool forward) const
{
    const Sheet* s = sheetAt(sheet);
    if (!s || s->filledCells == 0)
        return 0;
    const auto filled = [&](int r) {
        const std::vector<OutputStoredCell>& cells = s->rows[size_t(r - 1)];
        return std::any_of(cells.begin(), cells.end(),
                           [](OutputStoredCell c) { return c.fill() != 0; });
    };
    const int rows = int(s->rows.size());
    if (forward) {
        for (int r = std::max(row + 1, 1); r <= rows; ++r)
            if (filled(r))
                return r;
    } else {
        for (int r = std::min(row - 1, rows); r >= 1; --r)
            if (filled(r))
                return r;
    }
    return 0;
}

namespace {

// The width of a stored value as a spreadsheet shows it in General format.
int storedWidth(OutputCellView v)
{
    switch (v.kind) {
    case ValueKind::Absent:
        return 0;
    case ValueKind::Text:
    case ValueKind::Error:
        return DisplayWidth(v.text);
    case ValueKind::Number: {
        TextFormRoom room;
        return int(numberText(v.number, room).size()); // digits, sign, point and E only
    }
    case ValueKind::DateTime: {
        TextFormRoom room;
        return int(dateTimeText(v.number, room).size());
    }
    case ValueKind::Duration: {
        TextFormRoom room;
        return int(durationText(v.number, v.shape, room).size());
    }
    case ValueKind::Boolean:
        return v.boolean() ? 4 : 5; // TRUE, FALSE
    }
    return 0;
}

} // namespace

void OutputWorkbook::noteWidth(std::vector<int>& widths, int column, ValueKind kind, double number,
                               QStringView text, quint8 shape)
{
    if (kind == ValueKind::Absent)
        return;
    if (widths.size() < size_t(column))
        widths.resize(size_t(column), 0);
    int& widest = widths[size_t(column - 1)];
    if (holdsText(kind)) {
        // A text is at most twice as wide as its units: most texts of a column need no
        // measuring once its widest is known. It is measured as written, not read back from
        // the store, where it stands as Latin-1 or UTF-16 and measures the same.
        if (2 * text.size() <= widest)
            return;
        // Only a wide character makes a text wider than its units (a number's text form, a
        // Latin name): those need no measuring either.
        if (text.size() <= widest &&
            std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x1100; }))
            return;
        widest = std::max(widest, DisplayWidth(text));
        return;
    }
    OutputCellView v;
    v.kind = kind;
    v.number = number;
    v.shape = shape;
    widest = std::max(widest, storedWidth(v));
}

void OutputWorkbook::measureWidths(Sheet& s) const
{
    // The text of a range merged across columns spans them: no one column is fitted to it,
    // as a spreadsheet program's autofit leaves it out.
    std::vector<std::pair<int, int>> spanning; // (row, column), sorted
    for (const OutputMergedRange& range : s.merges)
        if (range.lastColumn > range.firstColumn)
            spanning.emplace_back(range.firstRow, range.firstColumn);
    std::sort(spanning.begin(), spanning.end());
    s.widest.clear();
    for (size_t r = 0; r < s.rows.size(); ++r) {
        const std::vector<OutputStoredCell>& cells = s.rows[r];
        if (s.widest.size() < cells.size())
            s.widest.resize(cells.size(), 0);
        const OutputRowView row(cells, &m_values);
        auto next = std::lower_bound(spanning.begin(), spanning.end(), std::pair{int(r) + 1, 0});
        for (size_t c = 0; c < cells.size(); ++c) {
            if (next != spanning.end() && next->first == int(r) + 1 && next->second == int(c) + 1) {
                ++next;
                continue;
            }
            s.widest[c] = std::max(s.widest[c], storedWidth(row[c]));
        }
    }
    s.widestStale = false;
}

void OutputWorkbook::autoFitColumns(int sheet)
{
    Sheet& s = checkedSheet(sheet);
    if (s.widestStale)
        measureWidths(s);
    const std::vector<int>& widest = s.widest;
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
    uncountFills(s, kept, s.rows.size());
    s.rows.resize(kept);
    if (kept == 0)
        std::vector<std::vector<OutputStoredCell>>().swap(s.rows);
    releaseUnheldValues();
    std::erase_if(s.merges,
                  [kept](const OutputMergedRange& range) { return range.lastRow > int(kept); });
    std::erase_if(s.boldCells, [kept](const auto& cell) { return cell.first > int(kept); });
    std::erase_if(s.tables,
                  [kept](const OutputTable& table) { return table.firstRow > int(kept); });
    for (OutputTable& table : s.tables)
        table.lastRow = std::min(table.lastRow, int(kept));
    s.boundsStale = true;
    s.widestStale = true;
    noteChange(s, int(kept) + 1, lastStored);
}

void OutputWorkbook::removeRowsAbove(int sheet, int row)
{
    Sheet& s = checkedSheet(sheet);
    const size_t dropped = std::min(size_t(std::max(row, 1) - 1), s.rows.size());
    if (dropped == 0)
        return;
    const int lastStored = int(s.rows.size());
    uncountFills(s, 0, dropped);
    s.rows.erase(s.rows.begin(), s.rows.begin() + qsizetype(dropped));
    std::erase_if(s.merges, [dropped](const OutputMergedRange& range) {
        return range.firstRow <= int(dropped);
    });
    for (OutputMergedRange& range : s.merges) {
        range.firstRow -= int(dropped);
        range.lastRow -= int(dropped);
    }
    std::erase_if(s.boldCells, [dropped](const auto& cell) { return cell.first <= int(dropped); });
    for (auto& cell : s.boldCells)
        cell.first -= int(dropped);
    std::erase_if(s.tables,
                  [dropped](const OutputTable& table) { return table.firstRow <= int(dropped); });
    for (OutputTable& table : s.tables) {
        table.firstRow -= int(dropped);
        table.lastRow -= int(dropped);
    }
    s.boundsStale = true;
    s.widestStale = true;
    noteChange(s, 1, lastStored);
}

void OutputWorkbook::addMergedRange(int sheet, const OutputMergedRange& range)
{
    Sheet& s = checkedSheet(sheet);
    requireCellPosition(range.firstRow, range.firstColumn);
    requireCellPosition(range.lastRow, range.lastColumn);
    const auto overlaps = [&](const OutputMergedRange& other) {
        return range.firstRow <= other.lastRow && other.firstRow <= range.lastRow &&
               range.firstColumn <= other.lastColumn && other.firstColumn <= range.lastColumn;
    };
    if (range.lastRow < range.firstRow || range.lastColumn < range.firstColumn ||
        (range.firstRow == range.lastRow && range.firstColumn == range.lastColumn) ||
        std::any_of(s.merges.begin(), s.merges.end(), overlaps))
        throw EngineError(
            ErrorKind::Other,
            QStringLiteral("工作表“%1”中要合并的单元格区域无效或与已合并的区域重叠").arg(s.name));
    s.merges.push_back(range);
    // Its first cell may have widened its column already.
    s.widestStale = true;
    noteChange(s, range.firstRow, range.lastRow);
}

const std::vector<OutputMergedRange>& OutputWorkbook::mergedRanges(int sheet) const
{
    static const std::vector<OutputMergedRange> none;
    const Sheet* s = sheetAt(sheet);
    return s ? s->merges : none;
}

void OutputWorkbook::setCellBold(int sheet, int row, int column, bool bold)
{
    Sheet& s = checkedSheet(sheet);
    requireCellPosition(row, column);
    const std::pair<int, int> cell{row, column};
    const auto at = std::lower_bound(s.boldCells.begin(), s.boldCells.end(), cell);
    const bool present = at != s.boldCells.end() && *at == cell;
    if (bold == present)
        return;
    if (bold)
        s.boldCells.insert(at, cell);
    else
        s.boldCells.erase(at);
    noteChange(s, row, row);
}

bool OutputWorkbook::cellBold(int sheet, int row, int column) const
{
    const Sheet* s = sheetAt(sheet);
    return s && std::binary_search(s->boldCells.begin(), s->boldCells.end(),
                                   std::pair<int, int>{row, column});
}

bool OutputWorkbook::hasBoldCells(int sheet) const
{
    const Sheet* s = sheetAt(sheet);
    return s && !s->boldCells.empty();
}

std::span<const std::pair<int, int>> OutputWorkbook::boldCells(int sheet) const
{
    const Sheet* s = sheetAt(sheet);
    if (!s)
        return {};
    return s->boldCells;
}

const std::vector<OutputTable>& OutputWorkbook::tables(int sheet) const
{
    static const std::vector<OutputTable> none;
    const Sheet* s = sheetAt(sheet);
    return s ? s->tables : none;
}

void OutputWorkbook::addTable(int sheet, const OutputTable& table)
{
    checkedSheet(sheet).tables.push_back(table);
}

void OutputWorkbook::addInputs(const QStringList& paths)
{
    for (const QString& path : paths)
        if (!path.isEmpty() && !m_inputs.contains(path))
            m_inputs.append(path);
}

void OutputWorkbook::releaseUnheldValues()
{
    // Rows are taken back by whoever wrote them last (a cancelled or refused generation), so
    // their values are the newest in the store: everything past the newest value a cell still
    // holds goes. Values of the removed rows shared with older cells stay with those.
    quint64 newest = OutputValueStore::EmptyText;
    ValueKind newestKind = ValueKind::Text;
    for (const Sheet& sheet : m_sheets)
        for (const std::vector<OutputStoredCell>& cells : sheet.rows)
            for (const OutputStoredCell c : cells)
                if (c.kind() != ValueKind::Absent && OutputValueStore::inChunks(c.place()) &&
                    c.place() > newest) {
                    newest = c.place();
                    newestKind = c.kind();
                }
    const bool empty = std::all_of(m_sheets.begin(), m_sheets.end(),
                                   [](const Sheet& sheet) { return sheet.rows.empty(); });
    if (empty) {
        m_values.clear();
        for (Sheet& sheet : m_sheets)
            sheet.recent.clear();
        return;
    }
    const quint64 end = holdsText(newestKind)               ? m_values.textEnd(newest)
                        : newestKind == ValueKind::Duration ? OutputValueStore::durationEnd(newest)
                                                            : OutputValueStore::numberEnd(newest);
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

namespace {
// Chunks of a block's values: a block holds a few hundred rows, and the last chunk of each is
// only partly used once it joins the workbook's.
constexpr size_t BlockChunkBytes = size_t(64) << 10;
} // namespace

OutputWorkbook::RowBlock::RowBlock(int firstRow, int lastRow, int tableLastRow)
    : m_firstRow(firstRow), m_lastRow(lastRow), m_tableLastRow(tableLastRow),
      m_values(BlockChunkBytes)
{
    requireCellPosition(firstRow, 1);
    requireCellPosition(lastRow, 1);
    if (lastRow < firstRow)
        throw EngineError(ErrorKind::Other,
                          QStringLiteral("行块的末行（第 %1 行）在首行（第 %2 行）之前")
                              .arg(lastRow)
                              .arg(firstRow));
    m_rows.resize(size_t(lastRow - firstRow + 1));
}

OutputStoredCell& OutputWorkbook::RowBlock::cellForWrite(int row, int column)
{
    requireCellPosition(row, column);
    if (row < m_firstRow || row > m_lastRow)
        throw EngineError(ErrorKind::Other,
                          QStringLiteral("第 %1 行不在正在写的行块（第 %2 至 %3 行）中")
                              .arg(row)
                              .arg(m_firstRow)
                              .arg(m_lastRow));
    std::vector<OutputStoredCell>& cells = m_rows[size_t(row - m_firstRow)];
    if (cells.size() < size_t(column)) {
        if (cells.empty() && row > m_firstRow) {
            const size_t above = m_rows[size_t(row - m_firstRow - 1)].size();
            if (above >= size_t(column))
                cells.reserve(above);
        }
        cells.resize(size_t(column));
    }
    return cells[size_t(column - 1)];
}

void OutputWorkbook::RowBlock::store(OutputStoredCell& c, int row, int column, ValueKind kind,
                                     double number, QStringView text, quint8 shape)
{
    if (c.kind() != ValueKind::Absent)
        m_overwrote = true;
    quint64 place = 0;
    if (kind != ValueKind::Absent) {
        constexpr size_t ColumnsWithOwnRecent = 1024; // as the workbook's own
        const size_t slot = std::min(size_t(column), ColumnsWithOwnRecent);
        if (m_recent.size() < slot)
            m_recent.resize(slot);
        auto& recent = m_recent[slot - 1];
        if (!recent)
            recent = std::make_unique<OutputValueStore::RecentValues>();
        place = kind == ValueKind::Duration ? m_values.addDuration(number, shape)
                : holdsText(kind)           ? m_values.addText(text, *recent)
                                            : m_values.addNumber(number, *recent);
    }
    c.setValue(kind, place);
    noteWidth(m_widest, column, kind, number, text, shape);
    if (c.isUsed())
        noteUsed(row, column);
}

void OutputWorkbook::RowBlock::noteUsed(int row, int column)
{
    if (m_usedFirst == 0 || row < m_usedFirst)
        m_usedFirst = row;
    m_usedLast = std::max(m_usedLast, row);
    m_usedLastColumn = std::max(m_usedLastColumn, column);
}

void OutputWorkbook::RowBlock::setCellValue(int row, int column, const CellValue& value)
{
    store(cellForWrite(row, column), row, column, value.kind, value.number, value.text,
          value.shape);
}

void OutputWorkbook::RowBlock::setFormattedCell(int row, int column, const CellValueView& value,
                                                bool numberForm)
{
    OutputStoredCell& c = cellForWrite(row, column);
    c.setFlags(numberForm ? OutputStoredCell::NumberForm : OutputStoredCell::TextFormat);
    store(c, row, column, value.kind, value.number, value.text, value.shape);
}

void OutputWorkbook::RowBlock::setFormattedCells(int row, int firstColumn,
                                                 std::span<const CellValueView> values,
                                                 const bool* numberForms)
{
    if (values.empty())
        return;
    // The row's last cell first: the row grows once, and every cell then lies in it.
    const int lastColumn = firstColumn + int(values.size()) - 1;
    cellForWrite(row, lastColumn);
    requireCellPosition(row, firstColumn);
    OutputStoredCell* cells = m_rows[size_t(row - m_firstRow)].data();
    for (size_t i = 0; i < values.size(); ++i) {
        const int column = firstColumn + int(i);
        OutputStoredCell& c = cells[column - 1];
        c.setFlags(numberForms[i] ? OutputStoredCell::NumberForm : OutputStoredCell::TextFormat);
        const CellValueView& value = values[i];
        store(c, row, column, value.kind, value.number, value.text, value.shape);
    }
}

void OutputWorkbook::RowBlock::setCellTextFormat(int row, int column)
{
    OutputStoredCell& c = cellForWrite(row, column);
    c.setFlags(OutputStoredCell::TextFormat);
    noteUsed(row, column);
}

void OutputWorkbook::RowBlock::setCellFill(int row, int column, quint32 rgb)
{
    OutputStoredCell& c = cellForWrite(row, column);
    if (c.fill() != 0)
        --m_paletteUse[size_t(c.fill() - 1)];
    int fill = 0;
    if (rgb != NoFill) {
        rgb &= 0xFFFFFFu;
        auto found = std::find(m_palette.begin(), m_palette.end(), rgb);
        if (found == m_palette.end()) {
            m_palette.push_back(rgb);
            m_paletteUse.push_back(0);
            found = m_palette.end() - 1;
        }
        fill = int(found - m_palette.begin()) + 1;
        ++m_paletteUse[size_t(fill - 1)];
    }
    // The block's own colour numbers; the commit turns them into the sheet's. A cell keeps
    // room for as many colours as a sheet's palette, so a block of more is refused here.
    if (fill > OutputStoredCell::MaxFills)
        throw EngineError(
            ErrorKind::ResultTooLarge,
            QStringLiteral("单元格填充颜色超过 %1 种").arg(OutputStoredCell::MaxFills));
    c.setFill(fill);
}

void OutputWorkbook::commitRowBlock(int sheet, RowBlock& block)
{
    Sheet& s = checkedSheet(sheet);
    if (s.rows.size() < size_t(block.m_lastRow)) {
        if (s.rows.capacity() < size_t(block.m_tableLastRow))
            s.rows.reserve(size_t(block.m_tableLastRow));
        s.rows.resize(size_t(block.m_lastRow));
    }
    // The block's colours as the sheet's: the same mutator the one-thread writes use.
    std::vector<int> fillOf(block.m_palette.size() + 1, 0);
    for (size_t i = 0; i < block.m_palette.size(); ++i) {
        if (block.m_paletteUse[i] == 0)
            continue;
        fillOf[i + 1] = paletteFill(s, block.m_palette[i]);
    }
    const quint64 offset = m_values.adopt(block.m_values);
    // Every cell of the table passes through here, on one thread while the others write the
    // next blocks: the places move by adding to the bits, without a branch, and only a block
    // with fills looks at them.
    const quint64 moved = offset << OutputStoredCell::PlaceShift;
    const bool filled = !block.m_palette.empty();
    for (int row = block.m_firstRow; row <= block.m_lastRow; ++row) {
        std::vector<OutputStoredCell>& from = block.m_rows[size_t(row - block.m_firstRow)];
        for (OutputStoredCell& c : from) {
            // A place of the block's own store: a value in its chunks (the empty text's
            // place, 0, is the same in every store, and a text held in its place moves with
            // nothing).
            const bool own = c.kind() != ValueKind::Absent && OutputValueStore::inChunks(c.place());
            c.bits += own ? moved : 0;
            if (filled && c.fill() != 0) {
                c.setFill(fillOf[size_t(c.fill())]);
                countFill(s, c.fill(), 1);
            }
        }
        // The rows are empty before the block (it lies below every used row), so they take
        // the block's rows as they stand. Should one hold cells all the same, the block's
        // cells go over them, as writing them there would have done.
        std::vector<OutputStoredCell>& into = s.rows[size_t(row - 1)];
        if (into.empty()) {
            into.swap(from);
            continue;
        }
        if (into.size() < from.size())
            into.resize(from.size());
        for (size_t c = 0; c < from.size(); ++c)
            if (from[c].bits != 0)
                into[c] = from[c];
        block.m_overwrote = true;
    }
    block.m_rows.clear();

    if (s.widest.size() < block.m_widest.size())
        s.widest.resize(block.m_widest.size(), 0);
    for (size_t c = 0; c < block.m_widest.size(); ++c)
        s.widest[c] = std::max(s.widest[c], block.m_widest[c]);
    if (block.m_overwrote)
        s.widestStale = true;
    // The rows were empty before the block: a used cell can only have been added.
    if (block.m_usedLast > 0 && !s.boundsStale) {
        if (s.first == 0 || block.m_usedFirst < s.first)
            s.first = block.m_usedFirst;
        s.last = std::max(s.last, block.m_usedLast);
        s.lastColumn = std::max(s.lastColumn, block.m_usedLastColumn);
    }
    if (block.m_overwrote)
        s.boundsStale = true;
    noteChange(s, block.m_firstRow, block.m_lastRow);
}
