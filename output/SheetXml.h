#pragma once

#include "output/OutputWorkbook.h"
#include "source/NumberFormat.h"

#include <QStringView>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The XML of the .xlsx parts, as bytes. A worksheet is made in three kinds of pieces (its head,
// blocks of rows, its tail) so that the blocks can be made on several threads at once.
namespace SheetXml {

// An .xlsx cell holds at most this many UTF-16 units.
constexpr qsizetype MaxCellText = 32767;

// Thrown for a cell text longer than a cell can hold.
struct TextTooLong
{
    int row = 0, column = 0;
    qsizetype size = 0;
};

// Bytes of XML as they are made. Unlike a std::string its room is handed out unfilled, so that a
// cell is written with plain stores after one check of the room it may take at most.
class XmlBytes
{
public:
    const char* data() const { return m_data.get(); }
    size_t size() const { return m_size; }
    void clear() { m_size = 0; }
    // Drops the bytes from `size` on.
    void truncate(size_t size) { m_size = std::min(size, m_size); }
    void reserve(size_t capacity);
    // At least `size` bytes of room past the end; what is written there counts once end() is
    // moved past it.
    char* room(size_t size)
    {
        if (m_capacity - m_size < size)
            grow(size);
        return m_data.get() + m_size;
    }
    void setEnd(const char* end) { m_size = size_t(end - m_data.get()); }
    void append(std::string_view bytes)
    {
        std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
        m_size += bytes.size();
    }

private:
    void grow(size_t size);

    std::unique_ptr<char[]> m_data;
    size_t m_size = 0, m_capacity = 0;
};

// Appends the shortest decimal form that reads back as the same double.
void appendNumber(std::string& out, double value);
// The column's letters, 1 → "A".
std::string columnName(int column);

// The cell styles of a workbook: every number format the writer uses, once plain and once per
// fill colour of the workbook's cells; all of them once more in bold when a cell is bold.
class Styles
{
public:
    explicit Styles(const OutputWorkbook& workbook);
    // The style of a cell with the number format `format` (a Format value) and the fill.
    int index(int format, quint32 fill, bool bold = false) const;
    std::string xml() const;

    enum Format
    {
        General,
        Text,           // "@"
        Date,           // a date without a time
        DateTime,       // a date with its time
        Time,           // a time of day (serial below 1)
        Elapsed,        // a length of time in hours and minutes, "[h]:mm"
        ElapsedSeconds, // the same with seconds, "[h]:mm:ss"
        Decimals,       // "0", then "0.0", "0.00"…: Decimals + places
    };
    static constexpr int MaxDecimals = 30;
    // A length of time in the elapsed format it was read with: ElapsedShapes + the shape's
    // number (ElapsedShapeIndex).
    static constexpr int ElapsedShapes = Decimals + MaxDecimals + 1;
    static constexpr int FormatCount = ElapsedShapes + ElapsedShapeCount;

private:
    std::vector<quint32> m_colours;
    bool m_bold = false;
};

// Whether the used cell goes into the file at all: an empty text without a format or a fill,
// like an untouched cell, does not.
inline bool isWritten(OutputStoredCell cell, bool filled)
{
    if ((cell.flags() & OutputStoredCell::TextFormat) || filled)
        return cell.isUsed();
    return cell.kind() != ValueKind::Absent && !cell.isEmptyText();
}

// The used part of a sheet as the file records it.
struct Bounds
{
    int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
    bool empty() const { return firstRow == 0; }
};
// The first and last column of a row whose cells go into the file (1-based); 0, 0 when none
// does. `fills`: whether the sheet has filled cells.
std::pair<int, int> writtenColumns(const OutputRowView& cells, bool fills);

void appendSheetHead(std::string& out, const OutputWorkbook& workbook, int sheet,
                     const Bounds& bounds);
// Makes the XML of a sheet's rows, one row at a time, so that a writer can compress what it
// has made before it makes more.
class RowXml
{
public:
    RowXml(const OutputWorkbook& workbook, const Styles& styles, int sheet);
    // Appends the row (1-based; nothing for a row without written cells); throws TextTooLong.
    void append(XmlBytes& out, int row);

private:
    // The style of a cell with palette entry `fill` (0 for none) before its number format is
    // added; the colour is looked up at the cell the first time its entry is met.
    int styleBase(int fill, bool bold, int row, int column);

    const OutputWorkbook& m_workbook;
    const Styles& m_styles;
    const int m_sheet;
    const bool m_fills;
    const bool m_bold;
    // Per column its start tag up to the row number, `<c r="B`, made once. Tags and row numbers
    // are short: each is copied whole in a few fixed-size stores and the end moved by its
    // length, where a copy of its own length was a call per cell.
    struct ShortBytes
    {
        std::array<char, 16> bytes{};
        size_t size = 0;
    };
    static char* putShort(char* out, const ShortBytes& bytes)
    {
        std::memcpy(out, bytes.bytes.data(), bytes.bytes.size());
        return out + bytes.size;
    }
    std::vector<ShortBytes> m_cellStarts;
    // By palette entry and boldness, -1 until met.
    std::vector<int> m_styleBases;
    std::span<const std::pair<int, int>> m_boldCells; // (row, column), sorted
};
// Ends the sheet, with its merged ranges.
void appendSheetTail(std::string& out, const OutputWorkbook& workbook, int sheet);

// The package's other parts, by their names in the zip.
struct Part
{
    std::string name;
    std::string content;
};
std::vector<Part> packageParts(const OutputWorkbook& workbook, const Styles& styles);
// The zip member name of the sheet (0-based).
std::string sheetPartName(int sheet);

} // namespace SheetXml
