#include "source/HeaderRow.h"

#include "source/SheetTable.h"
#include "source/TextForm.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

// How far below a title the header is looked for. Real titles carry a subtitle, a line of
// "编制单位：…  单位：元", a form number and a blank row or two; ten rows leave room for all.
constexpr quint32 kRowsBelowTitle = 10;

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
    bool namesOnly(quint32 row) const
    {
        bool any = false;
        for (quint32 c = m_extent.firstColumn; c <= m_extent.lastColumn; ++c) {
            const CellValue* value = at(row, c);
            if (!value || text(row, c).isEmpty())
                continue;
            if (value->kind != ValueKind::Text || value->text.contains(QLatin1Char(':')) ||
                value->text.contains(QChar(0xFF1A)))
                return false;
            any = true;
        }
        return any;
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

// `row` groups columns and the row below names them: both rows name columns only, `row`
// holds at least two names, and some group of `row` has a name under it.
bool isGroupRow(const RawSheet& sheet, const RowWindow& window, quint32 row,
                const SheetExtent& extent)
{
    if (row >= extent.lastRow || !window.namesOnly(row) || !window.namesOnly(row + 1) ||
        window.filledCells(row) < 2)
        return false;
    const std::vector<const MergedRange*> groups = groupsOf(sheet, row, extent);
    for (quint32 c = extent.firstColumn; c <= extent.lastColumn; ++c)
        if (groups[c - extent.firstColumn] && !window.text(row + 1, c).isEmpty())
            return true;
    return false;
}

} // namespace

// How the header row is proposed.
//
// A title is the one thing in the table's first row, a merged range that spans two or more
// columns and at least half of the table's width. Only then is the header looked for below
// it; any other first row (a header with blank cells, a header with merged names, a report
// line with a date beside its name) stays the header, so nothing moves for a table that
// starts with its header. Under the title, among the next ten rows, the header is the row
// that names the most columns, the earliest of equals: a row counts when it holds two or more
// cells, all of them text and none a "label: value" pair (a subtitle or a form number holds
// one cell, "编制单位：…  单位：元" holds pairs, data rows hold numbers and dates). When the row
// just above the chosen one groups its columns under merged names, the header starts there
// and takes two rows. When no row counts, the first row stays the header.
quint32 ProposeHeaderRow(const RawSheet& sheet, const SheetExtent& extent)
{
    const quint32 first = extent.firstRow;
    const quint32 tableWidth = extent.lastColumn - extent.firstColumn + 1;
    const MergedRange* title = nullptr;
    for (const MergedRange& range : sheet.merges)
        if (range.firstRow <= first && first <= range.lastRow && widthOf(range) >= 2 &&
            (!title || widthOf(range) > widthOf(*title)))
            title = &range;
    // A range taller than the rows looked at is no title.
    if (!title || widthOf(*title) * 2 < tableWidth || title->lastRow - first > kRowsBelowTitle)
        return first;
    const RowWindow window(sheet, first,
                           std::min(extent.lastRow, title->lastRow + 1 + kRowsBelowTitle), extent);
    if (window.filledCells(first) != 1)
        return first;
    bool titleHoldsTheText = false;
    for (quint32 c = title->firstColumn; c <= title->lastColumn; ++c)
        titleHoldsTheText = titleHoldsTheText || !window.text(first, c).isEmpty();
    if (!titleHoldsTheText)
        return first;

    const quint32 below = title->lastRow + 1;
    const quint32 last = std::min(extent.lastRow, title->lastRow + kRowsBelowTitle);
    quint32 best = first;
    int bestNames = 0;
    for (quint32 row = below; row <= last; ++row) {
        if (!window.namesOnly(row))
            continue;
        const int names = window.filledCells(row);
        if (names >= 2 && names > bestNames) {
            best = row;
            bestNames = names;
        }
    }
    if (best > below && isGroupRow(sheet, window, best - 1, extent))
        return best - 1;
    return best;
}

std::optional<std::vector<QString>> GroupedFieldNames(const RawSheet& sheet, quint32 headerRow,
                                                      const SheetExtent& extent)
{
    if (headerRow >= extent.lastRow)
        return std::nullopt;
    const RowWindow window(sheet, headerRow, headerRow + 1, extent);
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
        if (name.isEmpty())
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
