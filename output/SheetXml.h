#pragma once

#include "output/OutputWorkbook.h"
#include "source/NumberFormat.h"

#include <QStringView>
#include <string>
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

// Appends a cell text as XML character data in UTF-8: markup characters as entities; control
// characters, the non-characters U+FFFE/U+FFFF and unpaired surrogates, which XML cannot carry,
// as _xHHHH_; and the underscore of a literal _xHHHH_ as _x005F_, so that every text reads
// back as it was.
void appendText(std::string& out, OutputText text);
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
bool isWritten(OutputStoredCell cell, quint32 fill);

// The used part of a sheet as the file records it.
struct Bounds
{
    int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
    bool empty() const { return firstRow == 0; }
};
Bounds writtenBounds(const OutputWorkbook& workbook, int sheet);

void appendSheetHead(std::string& out, const OutputWorkbook& workbook, int sheet,
                     const Bounds& bounds);
// Makes the XML of a sheet's rows, one row at a time, so that a writer can compress what it
// has made before it makes more.
class RowXml
{
public:
    RowXml(const OutputWorkbook& workbook, const Styles& styles, int sheet);
    // Appends the row (1-based; nothing for a row without written cells); throws TextTooLong.
    void append(std::string& out, int row);

private:
    const OutputWorkbook& m_workbook;
    const Styles& m_styles;
    const int m_sheet;
    const bool m_fills;
    const bool m_bold;
    std::vector<std::string> m_names; // column letters, made once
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
