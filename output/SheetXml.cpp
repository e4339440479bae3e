#include "output/SheetXml.h"

#include "source/TextForm.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace SheetXml {

namespace {

// Dates show as dates, also in a text-format cell: the two cannot be combined, and a serial
// number shown as text would hide the date the source sheet holds.
Styles::Format dateFormat(double serial)
{
    // Rounded to whole seconds first, so that floating-point noise in the day fraction cannot turn
    // a plain date into a date with a time. 0.5 gives 43200 seconds and Time, 45000 leaves no
    // remainder and gives Date, 45000.25 leaves 21600 and gives DateTime.
    const double seconds = std::round(serial * 86400.0);
    if (serial >= 0 && seconds < 86400.0)
        return Styles::Time;
    return std::fmod(seconds, 86400.0) == 0 ? Styles::Date : Styles::DateTime;
}

// A length of time keeps the elapsed format it was read with; one whose format is not known
// shows in hours, as its text form does: with seconds only when it has some.
int durationFormat(double days, quint8 shape)
{
    if (const int index = ElapsedShapeIndex(shape); index >= 0)
        return Styles::ElapsedShapes + index;
    return std::fmod(std::round(days * 86400.0), 60.0) == 0 ? Styles::Elapsed
                                                            : Styles::ElapsedSeconds;
}

// The format that shows the number as its text form does; General for a text form in
// scientific notation, which General shows alike but for the exponent's sign.
int numberFormFormat(double number)
{
    TextFormRoom room;
    const QStringView shown = numberText(number, room);
    if (shown.contains(QLatin1Char('E')))
        return Styles::General;
    const qsizetype point = shown.indexOf(QLatin1Char('.'));
    const qsizetype places = point < 0 ? 0 : shown.size() - point - 1;
    return places <= Styles::MaxDecimals ? Styles::Decimals + int(places) : Styles::General;
}

std::string formatCode(int format)
{
    switch (format) {
    case Styles::Date:
        return "yyyy/m/d";
    case Styles::DateTime:
        return "yyyy/m/d h:mm:ss";
    case Styles::Time:
        return "h:mm:ss";
    case Styles::Elapsed:
        return "[h]:mm";
    case Styles::ElapsedSeconds:
        return "[h]:mm:ss";
    default: {
        if (format >= Styles::ElapsedShapes)
            return ElapsedShapeCode(ElapsedShapeAt(format - Styles::ElapsedShapes)).toStdString();
        const int places = format - Styles::Decimals;
        return places == 0 ? "0" : "0." + std::string(size_t(places), '0');
    }
    }
}

// The numFmtId of a format: the built-in General (0) and text (49), and ours from 164 on.
int formatId(int format)
{
    // Date becomes 164, the first id open to custom formats, and the rest follow in enum order, so
    // Decimals + 2 becomes 169. Reordering the enum changes these ids, but xml() declares and uses
    // them through this same function.
    return format == Styles::General ? 0
           : format == Styles::Text  ? 49
                                     : 164 + format - Styles::Date;
}

// Writes the bytes of a string literal, its length known at compile time.
template <size_t N> char* put(char* out, const char (&bytes)[N])
{
    std::memcpy(out, bytes, N - 1);
    return out + N - 1;
}

char* putEscape(char* out, char16_t unit)
{
    static const char hex[] = "0123456789ABCDEF";
    out[0] = '_';
    out[1] = 'x';
    out[2] = hex[(unit >> 12) & 15];
    out[3] = hex[(unit >> 8) & 15];
    out[4] = hex[(unit >> 4) & 15];
    out[5] = hex[unit & 15];
    out[6] = '_';
    return out + 7;
}

bool isHex(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether units[i] (an underscore) starts a literal _xHHHH_ that a reader would decode.
template <typename Unit> bool startsEscape(const Unit* units, qsizetype n, qsizetype i)
{
    // The whole pattern takes seven units, so the one at i + 6 has to exist before it is read; the
    // length test comes first for that reason. In "_x0041_" with i = 0 and n = 7 it just fits.
    if (i + 6 >= n || units[i + 1] != u'x' || units[i + 6] != u'_')
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k)
        if (!isHex(units[k]))
            return false;
    return true;
}

bool isSpace(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// An attribute's value in UTF-8, the markup characters and the quote as entities.
void appendAttribute(std::string& out, const QString& value)
{
    for (const char c : value.toUtf8()) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
}

void appendReference(std::string& out, const std::string& column, int row)
{
    out += column;
    // Twelve characters hold an int of 32 bits with its sign, so to_chars cannot run out of room.
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, row).ptr;
    out.append(digits, end);
}

// Column widths as a spreadsheet stores them: the width in characters of the widest digit,
// plus the cell's padding, in whole pixels of the default font (7 pixels a digit, 5 of
// padding), kept to 1/256 of a character.
double storedWidth(double width)
{
    constexpr double DigitPixels = 7, Padding = 5;
    // A width of 10 makes 70 + 5 = 75 pixels, stored as 2742 / 256 = 10.7109375. Below 1 the
    // padding shrinks along with the digits, so the width falls evenly to 0 pixels; at 1 both
    // formulas give 12 pixels.
    const double pixels = width < 1 ? std::floor(width * (DigitPixels + Padding) + 0.5)
                                    : std::floor(width * DigitPixels + 0.5) + Padding;
    return std::floor(pixels / DigitPixels * 256.0) / 256.0;
}

constexpr const char* XmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* RelationshipNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

} // namespace

namespace {

// The ASCII characters that go into character data as they are: not the markup characters,
// not the control characters but tab and line feed, not the underscore that may start an
// escape.
constexpr std::array<bool, 128> PlainCharacters = [] {
    std::array<bool, 128> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[size_t(c)] = c != '&' && c != '<' && c != '>' && c != '_';
    plain['\t'] = plain['\n'] = true;
    return plain;
}();

// The most bytes a text unit takes in character data: an escape, _xHHHH_.
constexpr size_t MaxBytesPerUnit = 7;

// Writes a cell text as XML character data in UTF-8: markup characters as entities; control
// characters, the non-characters U+FFFE/U+FFFF and unpaired surrogates, which XML cannot carry,
// as _xHHHH_; and the underscore of a literal _xHHHH_ as _x005F_, so that every text reads
// back as it was. Latin-1 (as unsigned char) or UTF-16 units; the surrogate and non-character
// cases only arise in UTF-16. `out` has room for MaxBytesPerUnit bytes a unit.
template <typename Unit> char* putUnits(char* out, const Unit* units, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = char16_t(units[i]);
        if (c < 0x80) {
            if (PlainCharacters[c]) {
                *out++ = char(c);
                continue;
            }
            switch (c) {
            case '&':
                out = put(out, "&amp;");
                break;
            case '<':
                out = put(out, "&lt;");
                break;
            case '>':
                out = put(out, "&gt;");
                break;
            case '_':
                if (startsEscape(units, n, i))
                    out = put(out, "_x005F_");
                else
                    *out++ = '_';
                break;
            default:
                out = putEscape(out, c); // NUL, CR and the other control characters
            }
        } else if (c < 0x800) {
            out[0] = char(0xC0 | (c >> 6));
            out[1] = char(0x80 | (c & 0x3F));
            out += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (c < 0xDC00 && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                const char32_t code =
                    0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
                out[0] = char(0xF0 | (code >> 18));
                out[1] = char(0x80 | ((code >> 12) & 0x3F));
                out[2] = char(0x80 | ((code >> 6) & 0x3F));
                out[3] = char(0x80 | (code & 0x3F));
                out += 4;
                ++i;
            } else {
                out = putEscape(out, c);
            }
        } else if (c >= 0xFFFE) {
            out = putEscape(out, c);
        } else {
            out[0] = char(0xE0 | (c >> 12));
            out[1] = char(0x80 | ((c >> 6) & 0x3F));
            out[2] = char(0x80 | (c & 0x3F));
            out += 3;
        }
    }
    return out;
}

// A cell's text as the writer holds it: its units where they are. An OutputText (48 bytes, with
// room for a short text of its own) copied for every cell, and read back whole right after it
// was written field by field, stalled the writer.
struct CellText
{
    const void* data = nullptr;
    qsizetype size = 0;
    bool latin1 = true;

    static CellText of(const OutputText& text)
    {
        if (text.isLatin1())
            return {text.latin1().data(), text.size(), true};
        return {text.utf16().utf16(), text.size(), false};
    }
    char16_t at(qsizetype i) const
    {
        return latin1 ? char16_t(static_cast<const unsigned char*>(data)[i])
                      : static_cast<const char16_t*>(data)[i];
    }
};

char* putText(char* out, const CellText& text)
{
    if (text.latin1)
        return putUnits(out, static_cast<const unsigned char*>(text.data), text.size);
    return putUnits(out, static_cast<const char16_t*>(text.data), text.size);
}

// The shortest decimal form that reads back as the same double; at most 24 bytes.
char* putNumber(char* out, double value)
{
    return std::to_chars(out, out + 32, value).ptr;
}

} // namespace

void XmlBytes::reserve(size_t capacity)
{
    if (capacity > m_capacity)
        grow(capacity - m_size);
}

void XmlBytes::grow(size_t size)
{
    const size_t capacity = std::max(m_size + size, m_capacity + m_capacity / 2);
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (m_size > 0)
        std::memcpy(data.get(), m_data.get(), m_size);
    m_data = std::move(data);
    m_capacity = capacity;
}

void appendNumber(std::string& out, double value)
{
    char digits[32];
    out.append(digits, putNumber(digits, value));
}

std::string columnName(int column)
{
    std::string name;
    // Letters run from 1 to 26 with no zero digit, hence the column - 1 in both places. Column 28
    // gives 27 % 26 = 1, 'B', then 27 / 26 = 1, 'A', so "AB". A column of 0 or less gives an empty
    // name.
    for (; column > 0; column = (column - 1) / 26)
        name.insert(name.begin(), char('A' + (column - 1) % 26));
    return name;
}

Styles::Styles(const OutputWorkbook& workbook)
{
    for (int sheet = 0; sheet < workbook.sheetCount(); ++sheet)
        for (const quint32 colour : workbook.fillColours(sheet))
            if (std::find(m_colours.begin(), m_colours.end(), colour) == m_colours.end())
                m_colours.push_back(colour);
    for (int sheet = 0; sheet < workbook.sheetCount(); ++sheet)
        m_bold = m_bold || workbook.hasBoldCells(sheet);
}

int Styles::index(int format, quint32 fill, bool bold) const
{
    const int plain = FormatCount * int(1 + m_colours.size());
    const int boldBase = bold && m_bold ? plain : 0;
    if (fill == OutputWorkbook::NoFill)
        return boldBase + format;
    const auto found = std::find(m_colours.begin(), m_colours.end(), fill);
    return boldBase + int(found - m_colours.begin() + 1) * FormatCount + format;
}

std::string Styles::xml() const
{
    std::string out = XmlDeclaration;
    out += "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<numFmts count=\"" +
           std::to_string(FormatCount - Date) + "\">";
    for (int format = Date; format < FormatCount; ++format)
        out += "<numFmt numFmtId=\"" + std::to_string(formatId(format)) + "\" formatCode=\"" +
               formatCode(format) + "\"/>";
    out += m_bold ? "</numFmts><fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/>"
                    "<family val=\"2\"/></font><font><b/><sz val=\"11\"/>"
                    "<name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
                  : "</numFmts><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/>"
                    "<family val=\"2\"/></font></fonts>";
    out += "<fills count=\"" + std::to_string(2 + m_colours.size()) +
           "\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill>";
    for (const quint32 colour : m_colours) {
        char rgb[9];
        std::snprintf(rgb, sizeof rgb, "FF%06X", unsigned(colour & 0xFFFFFFu));
        out += "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"";
        out += rgb;
        out += "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
    }
    out += "</fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/>"
           "</border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
           "fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs count=\"" +
           std::to_string(FormatCount * (1 + m_colours.size()) * (m_bold ? 2 : 1)) + "\">";
    for (int font = 0; font < (m_bold ? 2 : 1); ++font)
        for (size_t fill = 0; fill <= m_colours.size(); ++fill)
            for (int format = 0; format < FormatCount; ++format) {
                out += "<xf numFmtId=\"" + std::to_string(formatId(format)) + "\" fontId=\"" +
                       std::to_string(font) + "\" fillId=\"" +
                       std::to_string(fill == 0 ? 0 : fill + 1) + "\" borderId=\"0\" xfId=\"0\"";
                if (format != General)
                    out += " applyNumberFormat=\"1\"";
                if (fill != 0)
                    out += " applyFill=\"1\"";
                if (font != 0)
                    out += " applyFont=\"1\"";
                out += "/>";
            }
    out += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
           "builtinId=\"0\"/></cellStyles><dxfs count=\"0\"/><tableStyles count=\"0\" "
           "defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\"/>"
           "</styleSheet>";
    return out;
}

std::pair<int, int> writtenColumns(const OutputRowView& cells, bool fills)
{
    const auto written = [&](size_t c) {
        const OutputStoredCell cell = cells.stored(c);
        return isWritten(cell, fills && cell.fill() != 0);
    };
    size_t first = 0;
    while (first < cells.size() && !written(first))
        ++first;
    if (first == cells.size())
        return {0, 0};
    size_t end = cells.size();
    while (!written(end - 1))
        --end;
    return {int(first + 1), int(end)};
}

// Writes everything up to the opening sheetData tag, which appendSheetTail closes. The elements
// stand in the order the worksheet schema demands: dimension, sheetViews, sheetFormatPr, cols,
// sheetData.
void appendSheetHead(std::string& out, const OutputWorkbook& workbook, int sheet,
                     const Bounds& bounds)
{
    out += XmlDeclaration;
    out += "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"";
    out += RelationshipNs;
    out += "\"><dimension ref=\"";
    if (bounds.empty()) {
        out += "A1";
    } else {
        appendReference(out, columnName(bounds.firstColumn), bounds.firstRow);
        // A single cell is recorded as "B2", a larger range as "A2:D4".
        if (bounds.firstRow != bounds.lastRow || bounds.firstColumn != bounds.lastColumn) {
            out += ':';
            appendReference(out, columnName(bounds.lastColumn), bounds.lastRow);
        }
    }
    out += "\"/><sheetViews><sheetView ";
    if (sheet == 0)
        out += "tabSelected=\"1\" ";
    out += "workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    bool anyWidth = false;
    const int lastColumn = workbook.lastColumn(sheet);
    for (int column = 1; column <= lastColumn; ++column) {
        const double width = workbook.columnWidth(sheet, column);
        if (width <= 0)
            continue;
        // The cols element is opened at the first column that has a width, since the schema does
        // not allow an empty one.
        if (!anyWidth)
            out += "<cols>";
        anyWidth = true;
        char number[12];
        const auto end = std::to_chars(number, number + sizeof number, column).ptr;
        out += "<col min=\"";
        out.append(number, end);
        out += "\" max=\"";
        out.append(number, end);
        out += "\" width=\"";
        appendNumber(out, storedWidth(width));
        out += "\" customWidth=\"1\"/>";
    }
    if (anyWidth)
        out += "</cols>";
    out += "<sheetData>";
}

RowXml::RowXml(const OutputWorkbook& workbook, const Styles& styles, int sheet)
    : m_workbook(workbook), m_styles(styles), m_sheet(sheet), m_fills(workbook.hasFills(sheet)),
      m_bold(workbook.hasBoldCells(sheet)),
      m_styleBases(size_t(2 * (OutputStoredCell::MaxFills + 1)), -1),
      m_boldCells(workbook.boldCells(sheet))
{
}

int RowXml::styleBase(int fill, bool bold, int row, int column)
{
    int& base = m_styleBases[size_t(2 * fill + (bold ? 1 : 0))];
    if (base < 0)
        base = m_styles.index(
            0, fill == 0 ? OutputWorkbook::NoFill : m_workbook.cellFill(m_sheet, row, column),
            bold);
    return base;
}

void RowXml::append(XmlBytes& out, int row)
{
    const OutputRowView cells = m_workbook.rowCells(m_sheet, row);
    if (cells.empty())
        return;
    while (m_cellStarts.size() < cells.size()) {
        const std::string tag = "<c r=\"" + columnName(int(m_cellStarts.size() + 1));
        ShortBytes start;
        std::memcpy(start.bytes.data(), tag.data(), tag.size()); // at most 9 bytes
        start.size = tag.size();
        m_cellStarts.push_back(start);
    }
    ShortBytes digits;
    digits.size = size_t(
        std::to_chars(digits.bytes.data(), digits.bytes.data() + digits.bytes.size(), row).ptr -
        digits.bytes.data());
    const size_t rowStart = out.size();
    char* p = out.room(16 + digits.bytes.size());
    p = put(p, "<row r=\"");
    p = putShort(p, digits);
    p = put(p, "\">");
    out.setEnd(p);
    // The row's bold cells, in column order.
    auto bold = std::lower_bound(m_boldCells.begin(), m_boldCells.end(), std::pair{row, 0});
    const OutputValueStore& values = cells.values();
    bool anyCell = false;
    // A text read from the store: a packed one has its characters in the OutputText itself,
    // which must outlive the CellText pointing into it.
    OutputText read;
    for (size_t c = 0; c < cells.size(); ++c) {
        const OutputStoredCell stored = cells.stored(c);
        const int fill = m_fills ? stored.fill() : 0;
        if (!isWritten(stored, fill != 0))
            continue;
        anyCell = true;
        // The value read by its place, not through an OutputCellView: a text the store holds in
        // its place is written from a few bytes here rather than copied out of an OutputText.
        const ValueKind kind = stored.kind();
        const quint64 place = stored.place();
        int format = stored.flags() & OutputStoredCell::TextFormat ? Styles::Text : Styles::General;
        bool number = false, inlineText = false;
        double value = 0;
        CellText text;
        char heldCharacters[OutputText::MaxHeld];
        switch (kind) {
        case ValueKind::Absent:
            break;
        case ValueKind::Text:
        case ValueKind::Error:
            // An error value keeps its display text: a cell written by a program cannot
            // hold the error itself without a formula.
            if (place & OutputValueStore::HeldText)
                text = {heldCharacters, OutputValueStore::heldCharacters(place, heldCharacters),
                        true};
            else {
                read = values.text(place);
                text = CellText::of(read);
            }
            if (text.size > MaxCellText)
                throw TextTooLong{row, int(c + 1), text.size};
            inlineText = text.size > 0;
            break;
        case ValueKind::Number:
        case ValueKind::DateTime:
        case ValueKind::Duration:
            value = values.number(place);
            if (std::isfinite(value)) {
                number = true;
                if (kind == ValueKind::DateTime)
                    format = dateFormat(value);
                else if (kind == ValueKind::Duration)
                    format = durationFormat(value, values.durationShape(place));
                else if (stored.flags() & OutputStoredCell::NumberForm)
                    format = numberFormFormat(value);
            } else {
                text = {u"#NUM!", 5, false};
                inlineText = true;
            }
            break;
        case ValueKind::Boolean:
            value = values.number(place);
            break;
        }
        bool isBold = false;
        if (m_bold) {
            while (bold != m_boldCells.end() && bold->first == row && bold->second < int(c + 1))
                ++bold;
            isBold = bold != m_boldCells.end() && bold->first == row && bold->second == int(c + 1);
        }
        const int style = styleBase(fill, isBold, row, int(c + 1)) + format;

        // The markup around the value is at most 100 bytes besides the reference, which is
        // copied in two pieces of 16.
        p = out.room(128 + 32 + MaxBytesPerUnit * size_t(text.size));
        p = putShort(p, m_cellStarts[c]);
        p = putShort(p, digits);
        *p++ = '"';
        if (style != 0) {
            p = put(p, " s=\"");
            p = std::to_chars(p, p + 12, style).ptr;
            *p++ = '"';
        }
        if (kind == ValueKind::Boolean) {
            p = value != 0 ? put(p, " t=\"b\"><v>1</v></c>") : put(p, " t=\"b\"><v>0</v></c>");
        } else if (number) {
            p = put(p, "><v>");
            p = putNumber(p, value);
            p = put(p, "</v></c>");
        } else if (inlineText) {
            p = isSpace(text.at(0)) || isSpace(text.at(text.size - 1))
                    ? put(p, " t=\"inlineStr\"><is><t xml:space=\"preserve\">")
                    : put(p, " t=\"inlineStr\"><is><t>");
            p = putText(p, text);
            p = put(p, "</t></is></c>");
        } else {
            p = put(p, "/>");
        }
        out.setEnd(p);
    }
    if (anyCell) {
        out.append("</row>");
    } else {
        out.truncate(rowStart);
    }
}

void appendSheetTail(std::string& out, const OutputWorkbook& workbook, int sheet)
{
    out += "</sheetData>";
    const std::vector<OutputMergedRange>& merges = workbook.mergedRanges(sheet);
    if (!merges.empty()) {
        out += "<mergeCells count=\"" + std::to_string(merges.size()) + "\">";
        for (const OutputMergedRange& range : merges)
            out += "<mergeCell ref=\"" + columnName(range.firstColumn) +
                   std::to_string(range.firstRow) + ':' + columnName(range.lastColumn) +
                   std::to_string(range.lastRow) + "\"/>";
        out += "</mergeCells>";
    }
    out += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
           "header=\"0.3\" footer=\"0.3\"/></worksheet>";
}

std::string sheetPartName(int sheet)
{
    return "xl/worksheets/sheet" + std::to_string(sheet + 1) + ".xml";
}

// Makes the parts other than the worksheets, whose content the writer has to add under
// sheetPartName. Content types, relationships and the workbook's sheet list describe the same
// sheets 1 to n, so a change to names or ids has to be made in all of them.
std::vector<Part> packageParts(const OutputWorkbook& workbook, const Styles& styles)
{
    const int sheets = workbook.sheetCount();
    std::vector<Part> parts;

    std::string types = XmlDeclaration;
    types += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/docProps/app.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+"
             "xml\"/>"
             "<Override PartName=\"/docProps/core.xml\" "
             "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+"
             "xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    // Without an override a sheet would count as plain application/xml, the default for its
    // extension.
    for (int i = 0; i < sheets; ++i)
        types += "<Override PartName=\"/" + sheetPartName(i) +
                 "\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    types += "</Types>";
    parts.push_back({"[Content_Types].xml", std::move(types)});

    std::string rels = XmlDeclaration;
    rels += "<Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"";
    rels += RelationshipNs;
    rels += "/officeDocument\" Target=\"xl/workbook.xml\"/>"
            "<Relationship Id=\"rId2\" "
            "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
            "core-properties\" Target=\"docProps/core.xml\"/>"
            "<Relationship Id=\"rId3\" Type=\"";
    rels += RelationshipNs;
    rels += "/extended-properties\" Target=\"docProps/app.xml\"/></Relationships>";
    parts.push_back({"_rels/.rels", std::move(rels)});

    std::string app = XmlDeclaration;
    app += "<Properties "
           "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
           "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
           "<Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity>"
           "<ScaleCrop>false</ScaleCrop><HeadingPairs><vt:vector size=\"2\" "
           "baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant>"
           "<vt:variant><vt:i4>";
    app += std::to_string(sheets);
    app += "</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"";
    app += std::to_string(sheets);
    app += "\" baseType=\"lpstr\">";
    for (int i = 0; i < sheets; ++i) {
        app += "<vt:lpstr>";
        appendAttribute(app, workbook.sheetName(i));
        app += "</vt:lpstr>";
    }
    app += "</vt:vector></TitlesOfParts><Company></Company><LinksUpToDate>false</LinksUpToDate>"
           "<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged>"
           "<AppVersion>12.0000</AppVersion></Properties>";
    parts.push_back({"docProps/app.xml", std::move(app)});

    // UTC makes the ISO form end in Z, as the W3CDTF type of both time stamps needs. It is read
    // once so that created and modified agree.
    const std::string now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    std::string core = XmlDeclaration;
    core += "<cp:coreProperties "
            "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
            "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
            "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
            "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:creator></dc:creator>"
            "<cp:lastModifiedBy></cp:lastModifiedBy><dcterms:created "
            "xsi:type=\"dcterms:W3CDTF\">" +
            now + "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + now +
            "</dcterms:modified></cp:coreProperties>";
    parts.push_back({"docProps/core.xml", std::move(core)});

    std::string book = XmlDeclaration;
    book += "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"";
    book += RelationshipNs;
    book += "\"><fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" "
            "rupBuild=\"4505\"/><workbookPr/><bookViews><workbookView xWindow=\"240\" "
            "yWindow=\"15\" windowWidth=\"16095\" windowHeight=\"9660\"/></bookViews><sheets>";
    for (int i = 0; i < sheets; ++i) {
        book += "<sheet name=\"";
        appendAttribute(book, workbook.sheetName(i));
        book += "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"rId" + std::to_string(i + 1) +
                "\"/>";
    }
    book += "</sheets><calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
    parts.push_back({"xl/workbook.xml", std::move(book)});

    std::string bookRels = XmlDeclaration;
    bookRels += "<Relationships "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // The ids repeat those in the workbook's sheet list, and the targets are relative to xl/. The
    // styles take the next free id: with two sheets, rId1 and rId2 are sheets and rId3 is the
    // styles.
    for (int i = 0; i < sheets; ++i)
        bookRels += "<Relationship Id=\"rId" + std::to_string(i + 1) + "\" Type=\"" +
                    RelationshipNs + "/worksheet\" Target=\"worksheets/sheet" +
                    std::to_string(i + 1) + ".xml\"/>";
    bookRels += "<Relationship Id=\"rId" + std::to_string(sheets + 1) + "\" Type=\"" +
                RelationshipNs + "/styles\" Target=\"styles.xml\"/></Relationships>";
    parts.push_back({"xl/_rels/workbook.xml.rels", std::move(bookRels)});

    parts.push_back({"xl/styles.xml", styles.xml()});
    return parts;
}

} // namespace SheetXml
