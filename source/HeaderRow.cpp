#include "source/HeaderRow.h"

#include "source/SheetTable.h"
#include "source/TextForm.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <algorithm>

namespace {

// How tall a title may be: a range taller than that covers data, not a title.
constexpr quint32 kTitleRows = 10;
// How far below a title the header is looked for. Real titles carry a subtitle, a line of
// "编制单位：…  单位：元", a form number and a blank row or two; order forms carry a dozen
// lines of 设计师, 订货分店, 电话… before their table.
constexpr quint32 kRowsBelowTitle = 30;

bool isColonPair(const QString& text)
{
    return text.contains(QLatin1Char(':')) || text.contains(QChar(0xFF1A));
}

// A number written as text ("1", " 8 ", "3.50"), as data rows of some sheets store them.
bool isNumberText(const QString& text)
{
    bool ok = false;
    QLocale::c().toDouble(text.trimmed(), &ok);
    return ok;
}

// The cells of a few consecutive rows of a sheet, by position: enough to judge a header
// without building the whole table.
class RowWindow
{
public:
    RowWindow(const RawSheet& sheet, quint32 firstRow, quint32 lastRow, const SheetExtent& extent)
        : m_firstRow(firstRow), m_rows(lastRow - firstRow + 1), m_extent(extent),
          m_width(extent.lastColumn - extent.firstColumn + 1)
    {
        m_cells.resize(size_t(m_rows) * m_width);
        for (const StoredCell& cell : sheet.cells.stored()) {
            if (cell.kind == ValueKind::Absent || cell.row < firstRow || cell.row > lastRow ||
                cell.column < extent.firstColumn || cell.column > extent.lastColumn)
                continue;
            // Of cells at the same position the last one stands, as in the table.
            m_cells[size_t(cell.row - firstRow) * m_width + (cell.column - extent.firstColumn)] =
                sheet.cells.valueOf(cell);
        }
    }

    const CellValue* at(quint32 row, quint32 column) const
    {
        if (row < m_firstRow || row >= m_firstRow + m_rows || column < m_extent.firstColumn ||
            column > m_extent.lastColumn)
            return nullptr;
        const CellValue& value =
            m_cells[size_t(row - m_firstRow) * m_width + (column - m_extent.firstColumn)];
        return value.isAbsent() ? nullptr : &value;
    }

    QString text(quint32 row, quint32 column) const
    {
        const CellValue* value = at(row, column);
        return value ? textForm(*value).trimmed() : QString();
    }

    // Cells of the row that show something.
    int filledCells(quint32 row) const
    {
        int count = 0;
        for (quint32 c = m_extent.firstColumn; c <= m_extent.lastColumn; ++c)
            count += text(row, c).isEmpty() ? 0 : 1;
        return count;
    }

    // A row that could name columns: something in it, all of it text, and no "label: value"
    // pair such as "编制单位：…", "统计日期:…" or "单位：元", which describe the report.
    // `pairAllowed` says of a column where such a pair is a name after all.
    template <typename PairAllowed> bool namesOnly(quint32 row, PairAllowed pairAllowed) const
    {
        bool any = false;
        for (quint32 c = m_extent.firstColumn; c <= m_extent.lastColumn; ++c) {
            const CellValue* value = at(row, c);
            if (!value || text(row, c).isEmpty())
                continue;
            if (value->kind != ValueKind::Text || (isColonPair(value->text) && !pairAllowed(c)))
                return false;
            any = true;
        }
        return any;
    }
    bool namesOnly(quint32 row) const
    {
        return namesOnly(row, [](quint32) { return false; });
    }

    // Whether the cell holds a number, or a number written as text.
    bool numberLike(quint32 row, quint32 column) const
    {
        const CellValue* value = at(row, column);
        if (!value)
            return false;
        return value->kind == ValueKind::Number ||
               (value->kind == ValueKind::Text && isNumberText(value->text));
    }

    // Whether most of the row's filled cells have something under them: a header's columns
    // hold values below it.
    bool valuesBelow(quint32 row) const
    {
        int filled = 0, under = 0;
        for (quint32 c = m_extent.firstColumn; c <= m_extent.lastColumn; ++c) {
            if (text(row, c).isEmpty())
                continue;
            ++filled;
            under += text(row + 1, c).isEmpty() ? 0 : 1;
        }
        return filled > 0 && under * 2 >= filled;
    }

private:
    quint32 m_firstRow;
    quint32 m_rows;
    SheetExtent m_extent;
    quint32 m_width;
    std::vector<CellValue> m_cells; // absent where the sheet has no cell
};

quint32 widthOf(const MergedRange& range)
{
    return range.lastColumn - range.firstColumn + 1;
}

// Per column of `row`, the merged range within that one row that spans two or more columns
// and covers it (a group over sub-columns), or nullptr. Ranges of one row do not overlap in
// a sound file; in a damaged one the first range to claim a column keeps it, and a range
// stops at the first column already claimed, so the cost stays linear.
std::vector<const MergedRange*> groupsOf(const RawSheet& sheet, quint32 row,
                                         const SheetExtent& extent)
{
    std::vector<const MergedRange*> groups(extent.lastColumn - extent.firstColumn + 1, nullptr);
    for (const MergedRange& range : sheet.merges) {
        if (range.firstRow != row || range.lastRow != row || widthOf(range) < 2)
            continue;
        const quint32 from = std::max(range.firstColumn, extent.firstColumn);
        const quint32 to = std::min(range.lastColumn, extent.lastColumn);
        for (quint32 c = from; c <= to && c >= from; ++c) {
            const MergedRange*& slot = groups[c - extent.firstColumn];
            if (slot)
                break;
            slot = &range;
        }
    }
    return groups;
}

// Whether a merged range of `row` spanning two or more columns is repeated, over the same
// columns, in the row below: data rows of order forms merge a long name over two columns in
// every record, a header row does not repeat itself.
bool mergesRepeatBelow(const RawSheet& sheet, quint32 row, const SheetExtent& extent)
{
    const std::vector<const MergedRange*> here = groupsOf(sheet, row, extent);
    const std::vector<const MergedRange*> below = groupsOf(sheet, row + 1, extent);
    for (size_t i = 0; i < here.size(); ++i)
        if (here[i] && below[i] && here[i]->firstColumn == below[i]->firstColumn &&
            here[i]->lastColumn == below[i]->lastColumn)
            return true;
    return false;
}

// `row` groups columns and the row below names them: both rows name columns only, `row`
// holds at least two names, and some group of `row` has a name under it. A sub-name under a
// group may hold a colon ("其中：奖金" under 应发). The row below does not name columns when
// it looks like data: its merges repeat in the next row, or it holds a number written as text
// over a column that holds a number again in the next row.
bool isGroupRow(const RawSheet& sheet, const RowWindow& window, quint32 row,
                const SheetExtent& extent)
{
    if (row >= extent.lastRow || !window.namesOnly(row) || window.filledCells(row) < 2)
        return false;
    const std::vector<const MergedRange*> groups = groupsOf(sheet, row, extent);
    const auto underGroup = [&](quint32 c) { return groups[c - extent.firstColumn] != nullptr; };
    if (!window.namesOnly(row + 1, underGroup))
        return false;
    if (mergesRepeatBelow(sheet, row + 1, extent))
        return false;
    for (quint32 c = extent.firstColumn; c <= extent.lastColumn; ++c)
        if (window.numberLike(row + 1, c) && window.numberLike(row + 2, c))
            return false;
    for (quint32 c = extent.firstColumn; c <= extent.lastColumn; ++c)
        if (underGroup(c) && !window.text(row + 1, c).isEmpty())
            return true;
    return false;
}

} // namespace

// How the header row is proposed.
//
// A title is the one thing in the table's first row, a merged range that spans two or more
// columns and at least half of the table's width and holds that text (a range without text
// beside it is no title). Only then is the header looked for below it; any other first row (a
// header with blank cells, a header with merged names, a report line with a date beside its
// name) stays the header, so nothing moves for a table that starts with its header. Under
// the title, among the next thirty rows, the header is a row that names columns: it holds two
// or more cells, all of them text and none a "label: value" pair (a subtitle or a form number
// holds one cell, "编制单位：…  单位：元" holds pairs, data rows hold numbers and dates). Of
// those, a row whose columns hold values below it comes before one whose columns do not,
// then the row that names the most columns, the earliest of equals. When the row just above
// the chosen one groups its columns under merged names, the header starts there and takes
// two rows. When no row counts, the first row stays the header.
quint32 ProposeHeaderRow(const RawSheet& sheet, const SheetExtent& extent)
{
    const quint32 first = extent.firstRow;
    const quint32 tableWidth = extent.lastColumn - extent.firstColumn + 1;
    bool anyRange = false;
    for (const MergedRange& range : sheet.merges)
        anyRange = anyRange || (range.firstRow <= first && first <= range.lastRow &&
                                widthOf(range) >= 2 && range.lastRow - first <= kTitleRows);
    if (!anyRange)
        return first;
    // The title's rows, the rows looked at below it, the row under the last of them (whether
    // its columns hold values) and one more (whether a second header row looks like data).
    const quint32 windowEnd =
        quint32(std::min<quint64>(extent.lastRow, quint64(first) + RowsThatProposeAHeader() - 1));
    const RowWindow window(sheet, first, windowEnd, extent);
    if (window.filledCells(first) != 1)
        return first;
    const auto holdsText = [&](const MergedRange& range) {
        for (quint32 c = range.firstColumn; c <= range.lastColumn && c >= range.firstColumn; ++c)
            if (!window.text(first, c).isEmpty())
                return true;
        return false;
    };
    const MergedRange* title = nullptr;
    for (const MergedRange& range : sheet.merges)
        if (range.firstRow <= first && first <= range.lastRow && widthOf(range) >= 2 &&
            (!title || widthOf(range) > widthOf(*title)) && holdsText(range))
            title = &range;
    // A range taller than a title's rows is no title.
    if (!title || widthOf(*title) * 2 < tableWidth || title->lastRow - first > kTitleRows)
        return first;

    const quint32 below = title->lastRow + 1;
    const quint32 last = std::min(extent.lastRow, title->lastRow + kRowsBelowTitle);
    quint32 best = first;
    int bestNames = 0;
    bool bestHasValues = false;
    for (quint32 row = below; row <= last; ++row) {
        if (!window.namesOnly(row))
            continue;
        const int names = window.filledCells(row);
        if (names < 2)
            continue;
        const bool hasValues = window.valuesBelow(row);
        if (bestNames == 0 || (hasValues && !bestHasValues) ||
            (hasValues == bestHasValues && names > bestNames)) {
            best = row;
            bestNames = names;
            bestHasValues = hasValues;
        }
    }
    if (best > below && isGroupRow(sheet, window, best - 1, extent))
        return best - 1;
    return best;
}

quint32 RowsUnderAGroupHeader()
{
    return 2; // the second header row, and the one after it: whether that one looks like data
}

quint32 RowsThatProposeAHeader()
{
    // The window ProposeHeaderRow reads; the header it proposes lies within its first
    // kTitleRows + kRowsBelowTitle + 1 rows, so GroupedFieldNames' rows under it do too.
    return kTitleRows + kRowsBelowTitle + 4;
}

std::optional<std::vector<QString>> GroupedFieldNames(const RawSheet& sheet, quint32 headerRow,
                                                      const SheetExtent& extent)
{
    if (headerRow >= extent.lastRow)
        return std::nullopt;
    const RowWindow window(sheet, headerRow,
                           std::min(extent.lastRow, headerRow + RowsUnderAGroupHeader()), extent);
    if (!isGroupRow(sheet, window, headerRow, extent))
        return std::nullopt;

    // Each column's own name (the sub-column's, else the one of the upper row or of the
    // group it stands under) and, for a sub-column, the name qualified by its group.
    const std::vector<const MergedRange*> groups = groupsOf(sheet, headerRow, extent);
    std::vector<QString> own, qualified;
    QHash<QString, int> uses;
    for (quint32 c = extent.firstColumn; c <= extent.lastColumn; ++c) {
        const MergedRange* group = groups[c - extent.firstColumn];
        const QString groupName = group ? window.text(headerRow, group->firstColumn) : QString();
        const QString sub = window.text(headerRow + 1, c);
        QString name = sub;
        QString full;
        if (!sub.isEmpty()) {
            if (!groupName.isEmpty())
                full = groupName + QLatin1Char('-') + sub;
        } else {
            name = window.text(headerRow, c);
            if (name.isEmpty())
                name = groupName;
        }
        own.push_back(name);
        qualified.push_back(full);
        if (!name.isEmpty())
            ++uses[name.toCaseFolded()];
    }
    for (size_t i = 0; i < own.size(); ++i)
        if (!qualified[i].isEmpty() && uses.value(own[i].toCaseFolded()) > 1)
            own[i] = qualified[i];
    return own;
}

std::vector<QString> UniqueFieldNames(std::vector<QString> names)
{
    QSet<QString> taken;
    taken.reserve(qsizetype(names.size()));
    // Per folded name, the first number not yet tried: every lower one is taken already, so
    // a run of equal names costs one step each instead of a walk over all earlier numbers.
    QHash<QString, qint64> nextNumber;
    for (size_t f = 0; f < names.size(); ++f) {
        QString& name = names[f];
        if (name.trimmed().isEmpty())
            name = QStringLiteral("F%1").arg(f + 1);
        QString folded = name.toCaseFolded();
        if (taken.contains(folded)) {
            qint64& n = nextNumber[folded];
            if (n == 0)
                n = 1;
            while (taken.contains(folded + QString::number(n)))
                ++n;
            name += QString::number(n);
            folded += QString::number(n);
            ++n;
        }
        taken.insert(folded);
    }
    return names;
}

QString HeaderRowsText(int headerRow, int rowCount)
{
    if (rowCount > 1)
        return QStringLiteral("第%1—%2行").arg(headerRow).arg(headerRow + rowCount - 1);
    return QStringLiteral("第%1行").arg(headerRow);
}

bool HeaderMoved(const SheetTable& table)
{
    return table.HeaderRow() != table.TableFirstRow() || table.HeaderRowCount() != 1;
}

QString HeaderNote(const SheetTable& table)
{
    if (!HeaderMoved(table))
        return QString();
    return QStringLiteral("（表头在%1）")
        .arg(HeaderRowsText(table.HeaderRow(), table.HeaderRowCount()));
}
