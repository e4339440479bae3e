#include "source/SheetTable.h"

#include "source/EngineError.h"
#include "source/HeaderRow.h"
#include "source/RunOnThreads.h"
#include "source/TextForm.h"
#include "source/WorkbookConnection.h"

#include <QSet>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>

namespace {

// One field's values, compact: a field holds values of one kind once the table is open
// (a field of mixed kinds reads as text), so the kind is kept once per column and a cell
// takes 4 bytes (the number of its text in the table's pool) or 8 (its number). Real sheets
// are dense, but a sheet may hold a few cells far apart (A1 and IV65536); then only the cells
// that exist are stored, with their records, so memory follows the cells.
//
// While the table is built a column keeps each cell's kind and 8-byte payload; settle()
// then brings it to its compact form. The rows above the header may stay of mixed kinds:
// they keep the kinds.
class Column
{
public:
    static constexpr quint32 kNoText = std::numeric_limits<quint32>::max();

    // Sized once the number of its cells is known.
    void prepare(size_t cells, int records)
    {
        m_isSparse = cells * 2 < size_t(records);
        if (m_isSparse) {
            m_rows.reserve(cells);
            m_kinds.reserve(cells);
            m_payload.reserve(cells);
        } else {
            m_kinds.resize(size_t(records), ValueKind::Absent);
            m_payload.resize(size_t(records));
        }
    }
    void put(quint32 record, const StoredCell& cell)
    {
        const quint64 payload =
            holdsText(cell.kind) ? quint64(cell.text) : std::bit_cast<quint64>(cell.number);
        if (!m_isSparse) {
            m_kinds[record] = cell.kind; // a later cell replaces an earlier one
            m_payload[record] = payload;
            if (cell.kind == ValueKind::Duration)
                noteShape(record, cell.shape);
            return;
        }
        m_rows.push_back(record);
        m_kinds.push_back(cell.kind);
        m_payload.push_back(payload);
        if (cell.kind == ValueKind::Duration)
            noteShape(m_rows.size() - 1, cell.shape);
    }
    // Puts sparse cells in record order; of cells at the same position the last one stands.
    void finish()
    {
        if (!m_isSparse)
            return;
        if (!std::is_sorted(m_rows.begin(), m_rows.end())) {
            // Readers deliver rows in order almost always; reorder only when they did not.
            std::vector<size_t> order(m_rows.size());
            for (size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::stable_sort(order.begin(), order.end(),
                             [&](size_t a, size_t b) { return m_rows[a] < m_rows[b]; });
            std::vector<quint32> rows(order.size());
            std::vector<ValueKind> kinds(order.size());
            std::vector<quint64> payload(order.size());
            for (size_t i = 0; i < order.size(); ++i) {
                rows[i] = m_rows[order[i]];
                kinds[i] = m_kinds[order[i]];
                payload[i] = m_payload[order[i]];
            }
            m_rows = std::move(rows);
            m_kinds = std::move(kinds);
            m_payload = std::move(payload);
            if (!m_shapes.empty()) {
                m_shapes.resize(order.size(), m_shape);
                std::vector<quint8> shapes(order.size());
                for (size_t i = 0; i < order.size(); ++i)
                    shapes[i] = m_shapes[order[i]];
                m_shapes = std::move(shapes);
            }
        }
        if (!m_shapes.empty())
            m_shapes.resize(m_rows.size(), m_shape);
        size_t out = 0;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (out > 0 && m_rows[out - 1] == m_rows[i])
                --out;
            moveCell(out++, i);
        }
        keepCells(out);
    }

    // The kind every present value has, Absent when there are none; nothing when they differ.
    std::optional<ValueKind> commonKind() const
    {
        ValueKind common = ValueKind::Absent;
        for (ValueKind kind : m_kinds) {
            if (kind == ValueKind::Absent || kind == common)
                continue;
            if (common != ValueKind::Absent)
                return std::nullopt;
            common = kind;
        }
        return common;
    }
    // Empty texts in a column of other values: some programs write a cleared cell as an
    // empty string, and such a cell must not turn a column of amounts into a text column
    // (its total in the spreadsheet would be wrong). They read as absent, as they look.
    void forgetEmptyTexts(const TextPool& texts)
    {
        auto isEmptyText = [&](size_t i) {
            return m_kinds[i] == ValueKind::Text && texts.at(quint32(m_payload[i])).isEmpty();
        };
        if (!m_isSparse) {
            for (size_t i = 0; i < m_kinds.size(); ++i)
                if (isEmptyText(i))
                    m_kinds[i] = ValueKind::Absent;
            return;
        }
        // A sparse column lists only the cells it has: an empty text leaves the list.
        size_t out = 0;
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (!isEmptyText(i))
                moveCell(out++, i);
        keepCells(out);
    }
    // Makes every present value a text: its text form, kept in `texts`.
    void makeText(TextPool& texts)
    {
        for (size_t i = 0; i < m_kinds.size(); ++i) {
            const ValueKind kind = m_kinds[i];
            if (kind == ValueKind::Absent || kind == ValueKind::Text)
                continue;
            if (kind != ValueKind::Error)
                m_payload[i] = texts.add(
                    textForm(CellValue{kind, std::bit_cast<double>(m_payload[i]), {}, shapeAt(i)}));
            m_kinds[i] = ValueKind::Text;
        }
    }
    // The compact form, once the kinds are final.
    void settle(const TextPool& texts)
    {
        for (size_t i = 0; i < m_kinds.size(); ++i)
            if (holdsText(m_kinds[i]))
                m_longestText = std::max(m_longestText, texts.at(quint32(m_payload[i])).size());
        const std::optional<ValueKind> common = commonKind();
        if (!common) // mixed: the kinds stay
            return;
        m_kind = *common;
        m_mixed = false;
        if (holdsText(m_kind)) {
            m_texts.resize(m_kinds.size());
            for (size_t i = 0; i < m_kinds.size(); ++i)
                m_texts[i] = m_kinds[i] == ValueKind::Absent ? kNoText : quint32(m_payload[i]);
            m_payload = {};
        } else if (m_kind == ValueKind::Absent) {
            m_payload = {};
            m_rows = {};
        } else if (!m_isSparse &&
                   std::find(m_kinds.begin(), m_kinds.end(), ValueKind::Absent) != m_kinds.end()) {
            m_present.assign((m_kinds.size() + 63) / 64, 0);
            for (size_t i = 0; i < m_kinds.size(); ++i)
                if (m_kinds[i] != ValueKind::Absent)
                    m_present[i / 64] |= quint64(1) << (i % 64);
        } else {
            m_allPresent = true;
        }
        // Swapped out, as assigning {} would keep the vector's room.
        std::vector<ValueKind>().swap(m_kinds);
        if (!holdsText(m_kind) && m_kind != ValueKind::Absent)
            takeHundredths();
        m_payload.shrink_to_fit();
        m_rows.shrink_to_fit();
    }

    // The slot of a record's value, -1 when it has none.
    qsizetype slotOf(int record) const
    {
        size_t slot = size_t(record);
        if (m_isSparse) {
            const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), quint32(record));
            if (it == m_rows.end() || *it != quint32(record))
                return -1;
            slot = size_t(it - m_rows.begin());
        }
        return present(slot) ? qsizetype(slot) : -1;
    }
    ValueKind kindAt(size_t slot) const { return m_mixed ? m_kinds[slot] : m_kind; }
    // Valid for a slot of a text or error value.
    quint32 textAt(size_t slot) const { return m_mixed ? quint32(m_payload[slot]) : m_texts[slot]; }
    // Valid for a slot of a number, date or truth value.
    double numberAt(size_t slot) const
    {
        return m_inHundredths ? m_hundredths[slot] / 100.0 : std::bit_cast<double>(m_payload[slot]);
    }
    // The format shape of a slot of a length of time.
    quint8 shapeAt(size_t slot) const { return slot < m_shapes.size() ? m_shapes[slot] : m_shape; }
    qsizetype longestText() const { return m_longestText; }
    // A dense column of numbers settled in hundredths. Its slots are its records, and a slot
    // without a value holds 0: one that held anything else would not have gone into
    // hundredths.
    std::span<const qint32> hundredths() const
    {
        if (m_isSparse || m_mixed || m_kind != ValueKind::Number || !m_inHundredths)
            return {};
        return m_hundredths;
    }
    // The value of a record in place, for a record of the table; a dense column of one kind
    // (nearly every column of a real sheet) answers without the general lookup, since every
    // cell written passes through here.
    CellValueView viewOf(int record, const TextPool& texts) const
    {
        const size_t at = size_t(record);
        if (!m_isSparse && !m_mixed) {
            if (holdsText(m_kind)) {
                if (at >= m_texts.size() || m_texts[at] == kNoText)
                    return {};
                return {m_kind, 0, texts.at(m_texts[at])};
            }
            if (m_allPresent && m_kind != ValueKind::Duration && at < numberSlots())
                return {m_kind, numberAt(at), {}, 0};
        }
        const qsizetype slot = slotOf(record);
        return slot < 0 ? CellValueView() : viewAt(size_t(slot), texts);
    }
    // The text of a record that has one, in a column of texts.
    QStringView textOfRecord(int record, const TextPool& texts) const
    {
        return texts.at(textAt(size_t(slotOf(record))));
    }
    CellValueView viewAt(size_t slot, const TextPool& texts) const
    {
        const ValueKind kind = kindAt(slot);
        if (holdsText(kind))
            return {kind, 0, texts.at(textAt(slot))};
        return {kind, numberAt(slot), {}, kind == ValueKind::Duration ? shapeAt(slot) : quint8(0)};
    }
    CellValue valueAt(size_t slot, const TextPool& texts) const
    {
        const CellValueView view = viewAt(slot, texts);
        return {view.kind, view.number, view.text.toString(), view.shape};
    }

    // Asks for a record's value to be brought into the cache, in three steps each some time
    // after the one before: 0 its cell, 1 where its text lies, 2 the text. A sparse column is
    // left alone: finding its slot is a search of its own.
    void prefetch(int record, int step, const TextPool& texts) const
    {
        if (m_isSparse)
            return;
        const size_t slot = size_t(record);
        if (step == 0) {
            if (m_mixed) {
                if (slot < m_kinds.size()) {
                    prefetchLine(m_kinds.data() + slot);
                    prefetchLine(m_payload.data() + slot);
                }
            } else if (holdsText(m_kind)) {
                if (slot < m_texts.size())
                    prefetchLine(m_texts.data() + slot);
            } else if (slot < numberSlots()) {
                if (m_inHundredths)
                    prefetchLine(m_hundredths.data() + slot);
                else
                    prefetchLine(m_payload.data() + slot);
                if (!m_present.empty())
                    prefetchLine(m_present.data() + slot / 64);
            }
            return;
        }
        // Numbers have no text to bring in: their column says so before any slot is read.
        if ((!m_mixed && !holdsText(m_kind)) || !present(slot) || !holdsText(kindAt(slot)))
            return;
        texts.prefetch(textAt(slot), step == 2);
    }

    // f(record, slot) for every present value, in record order.
    template <typename F> void forEachPresent(F&& f) const
    {
        const size_t count = m_mixed             ? m_kinds.size()
                             : holdsText(m_kind) ? m_texts.size()
                                                 : numberSlots();
        for (size_t slot = 0; slot < count; ++slot)
            if (present(slot))
                f(int(m_isSparse ? m_rows[slot] : quint32(slot)), slot);
    }

private:
    size_t numberSlots() const { return m_inHundredths ? m_hundredths.size() : m_payload.size(); }
    // Amounts of money, counts and dates are whole hundredths nearly always: such a column
    // keeps each as 4 bytes, from which division gives the very same number back.
    void takeHundredths()
    {
        constexpr double Limit = 2147483647.0;
        std::vector<qint32> hundredths(m_payload.size());
        for (size_t i = 0; i < m_payload.size(); ++i) {
            const double number = std::bit_cast<double>(m_payload[i]);
            const double scaled = number * 100.0;
            if (!(scaled > -Limit && scaled < Limit)) // out of range, or not a number
                return;
            const qint32 whole = qint32(std::lrint(scaled));
            // By the bits, so that -0 stays a number of its own.
            if (std::bit_cast<quint64>(whole / 100.0) != m_payload[i])
                return;
            hundredths[i] = whole;
        }
        m_hundredths = std::move(hundredths);
        std::vector<quint64>().swap(m_payload);
        m_inHundredths = true;
    }
    // A sparse column's cell moved to an earlier slot, and the list cut after `count` cells.
    void moveCell(size_t to, size_t from)
    {
        m_rows[to] = m_rows[from];
        m_kinds[to] = m_kinds[from];
        m_payload[to] = m_payload[from];
        if (!m_shapes.empty())
            m_shapes[to] = m_shapes[from];
    }
    void keepCells(size_t count)
    {
        m_rows.resize(count);
        m_kinds.resize(count);
        m_payload.resize(count);
        if (!m_shapes.empty())
            m_shapes.resize(count);
    }
    // Lengths of time keep their format's shape once per column; only a column whose lengths
    // differ in shape keeps one a slot.
    void noteShape(size_t slot, quint8 shape)
    {
        if (m_shapes.empty()) {
            if (!m_hasShape || shape == m_shape) {
                m_shape = shape;
                m_hasShape = true;
                return;
            }
            m_shapes.assign(m_kinds.size(), m_shape);
        }
        if (slot >= m_shapes.size())
            m_shapes.resize(slot + 1, m_shape);
        m_shapes[slot] = shape;
    }

    bool present(size_t slot) const
    {
        if (m_mixed)
            return slot < m_kinds.size() && m_kinds[slot] != ValueKind::Absent;
        if (holdsText(m_kind))
            return slot < m_texts.size() && m_texts[slot] != kNoText;
        if (m_kind == ValueKind::Absent || slot >= numberSlots())
            return false;
        return m_allPresent || m_isSparse || (m_present[slot / 64] >> (slot % 64) & 1);
    }

    bool m_isSparse = false;
    qsizetype m_longestText = 0;          // the length of its longest text
    bool m_mixed = true;                  // kinds per cell (while built, or of mixed kinds)
    bool m_allPresent = false;            // settled numbers: every slot holds a value
    ValueKind m_kind = ValueKind::Absent; // settled: the kind of every value
    std::vector<quint32> m_rows;          // sparse: the record of each slot, ascending
    std::vector<ValueKind> m_kinds;       // mixed: the kind of each slot
    std::vector<quint64> m_payload;       // numbers as their bits; mixed: text numbers too
    bool m_inHundredths = false;          // settled numbers: in m_hundredths, not m_payload
    std::vector<qint32> m_hundredths;     // settled numbers, each a whole number of hundredths
    std::vector<quint32> m_texts;         // settled texts: the text's number, kNoText absent
    std::vector<quint64> m_present;       // settled dense numbers with gaps: one bit a slot
    bool m_hasShape = false;              // a length of time has given m_shape
    quint8 m_shape = 0;                   // the shape of its lengths of time
    std::vector<quint8> m_shapes;         // lengths of time of several shapes: one a slot
};

// The slot of position `at` (a record, or a row above the header) in a column of `count`
// positions; -1 where it holds no value.
qsizetype slotIn(const Column& column, int at, int count)
{
    return at < 0 || at >= count ? -1 : column.slotOf(at);
}

// Code-point order on UTF-16 text: surrogates (U+D800..DFFF) must sort after U+E000..FFFF.
inline uint orderUnit(char16_t u)
{
    if (u >= 0xD800)
        return u <= 0xDFFF ? uint(u) + 0x2000 : uint(u) - 0x800;
    return u;
}

// The first four code units of a text in code-point order, packed so that two prefixes
// compared as numbers order their texts as far as those units go (a shorter text pads with
// zeros, and an equal prefix decides nothing). Sorting and searching a key column compare these
// first: most comparisons end there, without reaching the texts scattered over the heap.
quint64 orderPrefix(QStringView text)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = std::min<qsizetype>(text.size(), 4);
    quint64 prefix = 0;
    for (qsizetype i = 0; i < 4; ++i)
        prefix = prefix << 16 | (i < n ? orderUnit(units[i]) : 0u);
    return prefix;
}

// A key searched in a number field: the text form of the value it reads as ("5.0" finds 5),
// nothing when it reads as no number.
std::optional<QString> numberKey(const QString& key)
{
    bool ok = false;
    const double number = key.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return numberText(number);
}

bool codePointLess(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] != pb[i])
            return orderUnit(pa[i].unicode()) < orderUnit(pb[i].unicode());
    }
    return a.size() < b.size();
}

// The indexes are standard maps: Qt's hash inserts cannot report running out of memory (they
// end the program instead), and an index over a large sheet is where memory runs out.
using TextToRecord = std::unordered_map<QString, int>;

int recordOf(const TextToRecord& index, const QString& text)
{
    const auto it = index.find(text);
    return it == index.end() ? -1 : it->second;
}

// Search index of one field, built on the first LocateKey that names it (one for plain keys,
// one for normalized keys).
struct KeyIndex
{
    std::vector<QString> normalized; // text fields under normalize: the compared form

    std::vector<int> sortedRecords;      // text fields: present values, ascending, ties by record
    std::vector<quint64> sortedPrefixes; // orderPrefix of each of sortedRecords' texts
    TextToRecord recordByText;           // other kinds: text form -> first record in value order
};

// Search index over several fields: the compared forms of a record's fields, joined into one
// text, -> the earliest record. An exact search needs no order, so a hash serves.
struct TupleIndex
{
    TextToRecord recordByTuple;
};

// Each part goes in behind its length, so that no part can run into the next whatever
// characters it holds ("a" + "bc" and "ab" + "c" stay apart).
void appendPart(QString& tuple, QStringView part)
{
    const auto length = quint32(part.size());
    tuple += QChar(char16_t(length >> 16));
    tuple += QChar(char16_t(length & 0xFFFF));
    tuple += part;
}

// std::stable_sort of `items` on up to `threads` threads: each sorts a stretch of them and
// neighbouring stretches are merged, the earlier one's items first among equal ones, which
// gives the one stable order.
template <class Item, class Less>
void stableSortOn(std::vector<Item>& items, int threads, const Less& less)
{
    // Below this many items per stretch a thread costs more than it saves.
    constexpr size_t StretchItems = 8192;
    size_t stretches = std::min(size_t(std::max(threads, 1)), items.size() / StretchItems);
    if (stretches <= 1) {
        std::stable_sort(items.begin(), items.end(), less);
        return;
    }
    std::vector<size_t> bounds(stretches + 1);
    for (size_t i = 0; i <= stretches; ++i)
        bounds[i] = items.size() * i / stretches;
    const auto at = [&](size_t i) { return items.begin() + qsizetype(bounds[i]); };
    RunOnThreads(stretches, [&](size_t t) { std::stable_sort(at(t), at(t + 1), less); });
    // Merged in rounds, neighbours pairwise, until one stretch is left.
    for (size_t width = 1; width < stretches; width *= 2) {
        const size_t pairs = (stretches + 2 * width - 1) / (2 * width);
        RunOnThreads(pairs, [&](size_t p) {
            const size_t first = 2 * width * p, middle = std::min(first + width, stretches),
                         last = std::min(first + 2 * width, stretches);
            if (middle < last)
                std::inplace_merge(at(first), at(middle), at(last), less);
        });
    }
}

// The search index of a field of `records` records in `slot`, built there on first use, its
// sort on up to `threads` threads.
const KeyIndex& keyIndex(std::unique_ptr<KeyIndex>& slot, FieldKind kind, const Column& column,
                         const TextPool& texts, int records, bool normalize, int threads = 1)
{
    if (slot)
        return *slot;
    auto index = std::make_unique<KeyIndex>();
    if (kind == FieldKind::Text) {
        if (normalize) {
            index->normalized.resize(size_t(records));
            column.forEachPresent([&](int record, size_t at) {
                index->normalized[size_t(record)] = NormalizeKey(texts.text(column.textAt(at)));
            });
        }
        auto textOf = [&](int record) -> QStringView {
            return normalize ? index->normalized[size_t(record)]
                             : column.textOfRecord(record, texts);
        };
        std::vector<std::pair<quint64, int>> entries;
        column.forEachPresent(
            [&](int record, size_t) { entries.emplace_back(orderPrefix(textOf(record)), record); });
        stableSortOn(entries, threads, [&](const auto& a, const auto& b) {
            if (a.first != b.first)
                return a.first < b.first;
            return codePointLess(textOf(a.second), textOf(b.second));
        });
        index->sortedRecords.reserve(entries.size());
        index->sortedPrefixes.reserve(entries.size());
        for (const auto& [prefix, record] : entries) {
            index->sortedPrefixes.push_back(prefix);
            index->sortedRecords.push_back(record);
        }
    } else {
        // Equal text forms can come from different numbers (beyond 15 digits): the
        // smallest value wins, then the earliest record.
        std::unordered_map<QString, double> best;
        column.forEachPresent([&](int record, size_t at) {
            const CellValue value = column.valueAt(at, texts);
            const QString text = textForm(value);
            const auto [it, added] = best.try_emplace(text, value.number);
            if (added || value.number < it->second) {
                it->second = value.number;
                index->recordByText[text] = record;
            }
        });
    }
    slot = std::move(index);
    return *slot;
}

} // namespace

struct SheetTable::Data
{
    QString sheetName;
    int firstSheetRow = 1;
    int headerRow = 1;
    int tableFirstRow = 1;
    int lastSheetRow = 0;
    int rowsAbove = 0;
    // The rows above the header, one column per field like the records, so that a header
    // chosen far down costs no more than the cells above it.
    std::vector<Column> above;
    std::vector<QString> names;
    std::vector<FieldKind> kinds;
    QHash<QString, int> fieldByFoldedName;
    int records = 0;
    std::vector<Column> columns;
    TextPool texts; // of the cells of `columns` and `above`
    mutable std::vector<std::unique_ptr<KeyIndex>> indexes;
    mutable std::vector<std::unique_ptr<KeyIndex>> normalizedIndexes;
    mutable std::map<std::pair<std::vector<int>, bool>, std::unique_ptr<TupleIndex>> tupleIndexes;
};

SheetTable::SheetTable() = default;
SheetTable::SheetTable(WorkbookConnection* connection) : m_connection(connection) {}
SheetTable::~SheetTable() = default;
SheetTable::SheetTable(SheetTable&&) noexcept = default;
SheetTable& SheetTable::operator=(SheetTable&&) noexcept = default;

void SheetTable::Open(const QString& sheetName, Reading reading)
{
    Close();
    if (!m_connection || !m_connection->Connected())
        throw EngineError(ErrorKind::Other,
                          QStringLiteral("尚未打开工作簿，无法打开工作表“%1”。").arg(sheetName));
    if (sheetName.isEmpty())
        throw EngineError(ErrorKind::SheetMissing, QStringLiteral("没有给出要打开的工作表名。"));
    const int headerRow = m_connection->HeaderRowOf(sheetName);
    FullRows outline{RowsThatProposeAHeader()};
    if (headerRow > 0) { // the given row and the rows that tell whether it takes two
        outline.from = headerRow - 1;
        outline.to = outline.from + RowsUnderAGroupHeader();
    }
    RawSheet sheet =
        m_connection->ReadSheet(sheetName, reading == Reading::FieldsOnly ? &outline : nullptr);
    EngineError::guardMemory(QStringLiteral("打开工作表“%1”").arg(sheetName),
                             [&] { OpenRaw(sheetName, std::move(sheet), headerRow); });
}

void SheetTable::OpenRaw(const QString& sheetName, RawSheet sheet, int headerRow)
{
    Close();
    auto data = std::make_unique<Data>();
    data->sheetName = sheetName;

    const std::vector<StoredCell>& cells = sheet.cells.stored();
    quint32 firstRow = std::numeric_limits<quint32>::max(), lastRow = 0;
    for (const StoredCell& cell : cells) {
        if (cell.kind == ValueKind::Absent)
            continue;
        firstRow = std::min(firstRow, cell.row);
        lastRow = std::max(lastRow, cell.row);
    }
    if (headerRow < 0 ||
        (headerRow > 0 && (firstRow > lastRow || quint32(headerRow) > lastRow + 1)))
        throw EngineError(ErrorKind::Other,
                          QStringLiteral("工作表“%1”没有第 %2 行，不能作表头（它用到第 %3 行）。")
                              .arg(sheetName)
                              .arg(headerRow)
                              .arg(firstRow > lastRow ? 0 : qint64(lastRow) + 1));
    if (firstRow > lastRow) { // nothing but blanks: no fields, no records
        m_data = std::move(data);
        m_cursor = 0;
        return;
    }

    // The columns are those of the rows from the header down: rows above it belong to no
    // table, and a title standing apart must not widen it.
    SheetExtent extent{firstRow, lastRow, std::numeric_limits<quint32>::max(), 0};
    auto spanColumns = [&](quint32 fromRow) {
        extent.firstColumn = std::numeric_limits<quint32>::max();
        extent.lastColumn = 0;
        for (const StoredCell& cell : cells) {
            if (cell.kind == ValueKind::Absent || cell.row < fromRow)
                continue;
            extent.firstColumn = std::min<quint32>(extent.firstColumn, cell.column);
            extent.lastColumn = std::max<quint32>(extent.lastColumn, cell.column);
        }
    };
    spanColumns(firstRow);
    const quint32 header = headerRow > 0          ? quint32(headerRow - 1)
                           : sheet.merges.empty() ? firstRow
                                                  : ProposeHeaderRow(sheet, extent);
    if (header != firstRow)
        spanColumns(std::min(header, lastRow));
    if (extent.firstColumn > extent.lastColumn) // a header row below every used cell
        extent.firstColumn = extent.lastColumn = 0;
    std::optional<std::vector<QString>> grouped;
    if (!sheet.merges.empty())
        grouped = GroupedFieldNames(sheet, header, extent);
    const quint32 headerRows = grouped ? 2 : 1;

    data->tableFirstRow = int(firstRow) + 1;
    data->headerRow = int(header) + 1;
    data->firstSheetRow = int(header + headerRows);
    data->lastSheetRow = int(lastRow) + 1;
    const quint32 firstRecordRow = header + headerRows;
    const quint32 firstColumn = extent.firstColumn;
    const int fields = int(extent.lastColumn - extent.firstColumn + 1);
    data->records = lastRow >= firstRecordRow ? int(lastRow - firstRecordRow + 1) : 0;
    data->rowsAbove = header > firstRow ? int(header - firstRow) : 0;
    auto inTable = [&](const StoredCell& cell) {
        return cell.kind != ValueKind::Absent && cell.column >= extent.firstColumn &&
               cell.column <= extent.lastColumn;
    };
    std::vector<size_t> cellsPerField(static_cast<size_t>(fields));
    std::vector<size_t> cellsAbovePerField(static_cast<size_t>(fields));
    for (const StoredCell& cell : cells) {
        if (!inTable(cell))
            continue;
        if (cell.row >= firstRecordRow)
            ++cellsPerField[cell.column - firstColumn];
        else if (cell.row < header)
            ++cellsAbovePerField[cell.column - firstColumn];
    }
    data->columns.resize(size_t(fields));
    data->above.resize(size_t(fields));
    for (int f = 0; f < fields; ++f) {
        data->columns[size_t(f)].prepare(cellsPerField[size_t(f)], data->records);
        data->above[size_t(f)].prepare(cellsAbovePerField[size_t(f)], data->rowsAbove);
    }

    // The values go from the reader's cells into the columns, and the cells are freed
    // before the columns are worked on. The texts stay where the reader put them: the
    // table's pool is the sheet's.
    std::vector<CellValue> names(static_cast<size_t>(fields));
    for (const StoredCell& cell : cells) {
        if (!inTable(cell))
            continue;
        const size_t field = cell.column - firstColumn;
        if (cell.row == header)
            names[field] = sheet.cells.valueOf(cell);
        else if (cell.row >= firstRecordRow)
            data->columns[field].put(cell.row - firstRecordRow, cell);
        else if (cell.row < header)
            data->above[field].put(cell.row - firstRow, cell);
    }
    data->texts = std::move(sheet.cells.texts());
    sheet.cells.clear();
    for (Column& column : data->above) {
        column.finish();
        column.settle(data->texts);
    }

    std::vector<QString> texts(static_cast<size_t>(fields));
    for (int f = 0; f < fields; ++f)
        texts[size_t(f)] = grouped ? (*grouped)[size_t(f)] : textForm(names[size_t(f)]);
    data->names = UniqueFieldNames(std::move(texts));
    for (int f = 0; f < fields; ++f)
        data->fieldByFoldedName.insert(data->names[size_t(f)].toCaseFolded(), f);

    data->kinds.resize(size_t(fields));
    data->indexes.resize(size_t(fields));
    data->normalizedIndexes.resize(size_t(fields));
    for (int f = 0; f < fields; ++f) {
        Column& column = data->columns[size_t(f)];
        column.finish();
        // The kind follows every value, not a sample: one stray text makes the column text.
        std::optional<ValueKind> common = column.commonKind();
        if (!common) {
            column.forgetEmptyTexts(data->texts);
            common = column.commonKind();
        }
        FieldKind kind = FieldKind::Text;
        if (common == ValueKind::Number)
            kind = FieldKind::Number;
        else if (common == ValueKind::DateTime || common == ValueKind::Duration)
            kind = FieldKind::DateTime;
        else if (common == ValueKind::Boolean)
            kind = FieldKind::Boolean;
        if (kind == FieldKind::Text)
            column.makeText(data->texts);
        column.settle(data->texts);
        data->kinds[size_t(f)] = kind;
    }
    m_data = std::move(data);
    m_cursor = 0;
}

SheetTable SheetTable::Share() const
{
    SheetTable table(m_connection);
    table.m_data = m_data;
    return table;
}

void SheetTable::Close()
{
    m_data.reset();
    m_cursor = 0;
}

QString SheetTable::SheetName() const
{
    return m_data ? m_data->sheetName : QString();
}

int SheetTable::FirstSheetRow() const
{
    return m_data ? m_data->firstSheetRow : 1;
}

int SheetTable::HeaderRow() const
{
    return m_data ? m_data->headerRow : 1;
}

int SheetTable::HeaderRowCount() const
{
    return m_data ? m_data->firstSheetRow - m_data->headerRow + 1 : 1;
}

int SheetTable::TableFirstRow() const
{
    return m_data ? m_data->tableFirstRow : 1;
}

int SheetTable::LastSheetRow() const
{
    return m_data ? m_data->lastSheetRow : 0;
}

int SheetTable::RowsAboveHeader() const
{
    return m_data ? m_data->rowsAbove : 0;
}

CellValue SheetTable::ValueAbove(int row, int field) const
{
    const size_t f = size_t(checkedField(field));
    const Column& column = m_data->above[f];
    const qsizetype slot = slotIn(column, row, m_data->rowsAbove);
    return slot < 0 ? CellValue() : column.valueAt(size_t(slot), m_data->texts);
}

int SheetTable::FieldCount() const
{
    return m_data ? int(m_data->names.size()) : 0;
}

int SheetTable::checkedField(int field) const
{
    if (!m_data)
        throw EngineError(ErrorKind::Other, QStringLiteral("工作表尚未打开。"));
    if (field < 0 || field >= FieldCount())
        throw EngineError(ErrorKind::FieldMissing,
                          QStringLiteral("工作表“%1”没有第 %2 个字段（共 %3 个字段）。")
                              .arg(m_data->sheetName)
                              .arg(field + 1)
                              .arg(FieldCount()));
    return field;
}

QString SheetTable::FieldName(int field) const
{
    const size_t f = size_t(checkedField(field));
    return m_data->names[f];
}

FieldKind SheetTable::KindOf(int field) const
{
    const size_t f = size_t(checkedField(field));
    return m_data->kinds[f];
}

int SheetTable::FieldIndex(const QString& name) const
{
    if (!m_data)
        return -1;
    return m_data->fieldByFoldedName.value(name.toCaseFolded(), -1);
}

int SheetTable::RequireField(const QString& name) const
{
    const int field = FieldIndex(name);
    if (field < 0)
        throw EngineError::fieldNotFound(name);
    return field;
}

int SheetTable::RecordCount() const
{
    return m_data ? m_data->records : 0;
}

void SheetTable::First()
{
    m_cursor = 0;
}

void SheetTable::Next()
{
    if (m_cursor < RecordCount())
        ++m_cursor;
}

bool SheetTable::AtEnd() const
{
    return m_cursor >= RecordCount();
}

CellValue SheetTable::ValueOf(int record, int field) const
{
    const size_t f = size_t(checkedField(field));
    const Column& column = m_data->columns[f];
    const qsizetype slot = slotIn(column, record, m_data->records);
    return slot < 0 ? CellValue() : column.valueAt(size_t(slot), m_data->texts);
}

QString SheetTable::TextOf(int record, int field) const
{
    const CellValueView value = ViewOf(record, field);
    if (holdsText(value.kind))
        return value.text.toString();
    TextFormRoom room;
    return textForm(value.kind, value.number, room, value.shape).toString();
}

namespace {

inline CellValueView viewIn(const Column& column, const TextPool& texts, int record, int records)
{
    if (record < 0 || record >= records)
        return {};
    return column.viewOf(record, texts);
}

} // namespace

CellValueView SheetTable::ViewOf(int record, int field) const
{
    const size_t f = size_t(checkedField(field));
    return viewIn(m_data->columns[f], m_data->texts, record, m_data->records);
}

void SheetTable::ViewsOf(int record, std::span<const int> fields, CellValueView* views) const
{
    for (const int field : fields) {
        if (!m_data || field < 0 || size_t(field) >= m_data->names.size())
            checkedField(field); // throws
        *views++ = viewIn(m_data->columns[size_t(field)], m_data->texts, record, m_data->records);
    }
}

void SheetTable::Prefetch(int record, int step, const std::vector<int>& fields) const
{
    if (!m_data || record < 0 || record >= m_data->records)
        return;
    const std::vector<Column>& columns = m_data->columns;
    for (const int field : fields)
        if (field >= 0 && size_t(field) < columns.size())
            columns[size_t(field)].prefetch(record, step, m_data->texts);
}

QStringView SheetTable::StoredText(int record, int field) const
{
    const size_t f = size_t(checkedField(field));
    const Column& column = m_data->columns[f];
    const qsizetype slot = slotIn(column, record, m_data->records);
    if (slot < 0 || !holdsText(column.kindAt(size_t(slot))))
        return {};
    return m_data->texts.at(column.textAt(size_t(slot)));
}

std::span<const qint32> SheetTable::Hundredths(int field) const
{
    const std::span<const qint32> values =
        m_data->columns[size_t(checkedField(field))].hundredths();
    return values.first(std::min(values.size(), size_t(m_data->records)));
}

qsizetype SheetTable::LongestText(int field) const
{
    const size_t f = size_t(checkedField(field));
    return m_data->columns[f].longestText();
}

int SheetTable::FindKey(const QString& fieldName, const QString& key,
                        const MatchOptions& options) const
{
    return FindKey(RequireField(fieldName), key, options);
}

void SheetTable::PrepareKeySearch(int field, const MatchOptions& options, int threads) const
{
    checkedField(field);
    const Data& data = *m_data;
    const bool normalize = options.normalize;
    keyIndex((normalize ? data.normalizedIndexes : data.indexes)[size_t(field)],
             data.kinds[size_t(field)], data.columns[size_t(field)], data.texts, data.records,
             normalize, threads);
}

int SheetTable::FindKey(int field, const QString& key, const MatchOptions& options) const
{
    checkedField(field);
    const Data& data = *m_data;
    const bool normalize = options.normalize;
    const FieldKind kind = data.kinds[size_t(field)];
    const Column& column = data.columns[size_t(field)];
    const TextPool& texts = data.texts;
    const KeyIndex& index =
        keyIndex((normalize ? data.normalizedIndexes : data.indexes)[size_t(field)], kind, column,
                 texts, data.records, normalize);
    const QString wanted = normalize ? NormalizeKey(key) : key;
    switch (kind) {
    case FieldKind::Text: {
        auto valueOf = [&](int record) -> QStringView {
            return normalize ? index.normalized[size_t(record)]
                             : column.textOfRecord(record, texts);
        };
        // The first record whose text is not below the key, ordered by prefix, then by text.
        const quint64 wantedPrefix = orderPrefix(wanted);
        size_t low = 0, high = index.sortedRecords.size();
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            const quint64 prefix = index.sortedPrefixes[middle];
            const bool below = prefix != wantedPrefix
                                   ? prefix < wantedPrefix
                                   : codePointLess(valueOf(index.sortedRecords[middle]), wanted);
            if (below)
                low = middle + 1;
            else
                high = middle;
        }
        if (low == index.sortedRecords.size())
            return -1;
        const auto it = index.sortedRecords.begin() + qsizetype(low);
        const QStringView found = valueOf(*it);
        // The smallest value not below the key is the only candidate: any text that begins
        // with the key sorts right after it, and an equal one sorts first of all.
        const bool matches =
            (wanted.isEmpty() || options.exact) ? found == wanted : found.startsWith(wanted);
        return matches ? *it : -1;
    }
    case FieldKind::Number: {
        const std::optional<QString> number = numberKey(wanted);
        return number ? recordOf(index.recordByText, *number) : -1;
    }
    case FieldKind::DateTime:
    case FieldKind::Boolean:
        return recordOf(index.recordByText, wanted);
    }
    return -1;
}

bool SheetTable::SharesDataWith(const SheetTable& other) const
{
    return m_data && m_data == other.m_data;
}

bool SheetTable::HasDataIdentity(const Identity& identity) const
{
    // Compared by owner: a sheet opened after another has closed may take its address, but
    // never its owner while a weak pointer to that one lives.
    return m_data && !identity.owner_before(m_data) && !m_data.owner_before(identity);
}

bool SheetTable::LocateKey(const QString& fieldName, const QString& key,
                           const MatchOptions& options)
{
    const int record = FindKey(fieldName, key, options);
    if (record < 0)
        return false;
    m_cursor = record;
    return true;
}

QString SheetTable::KeyTupleOf(int record, const std::vector<int>& fields, bool normalize) const
{
    QString tuple;
    for (int field : fields) {
        if (m_data->kinds[size_t(field)] != FieldKind::Text) {
            appendPart(tuple, TextOf(record, field));
            continue;
        }
        // Read in place: the tuple index builds one of these for every record.
        const QStringView text = StoredText(record, field);
        if (!normalize) {
            appendPart(tuple, text);
            continue;
        }
        const QString whole = text.toString();
        appendPart(tuple, IsNormalizedKey(whole) ? whole : NormalizeKey(whole));
    }
    return tuple;
}

int SheetTable::FindKeyTuple(const std::vector<int>& fields, const QStringList& parts,
                             bool normalize) const
{
    for (int field : fields)
        checkedField(field);
    if (qsizetype(fields.size()) != parts.size())
        throw EngineError(ErrorKind::Other,
                          QStringLiteral("关联字段有 %1 个，给出的关联值却有 %2 个。")
                              .arg(fields.size())
                              .arg(parts.size()));
    QString wanted;
    for (size_t i = 0; i < fields.size(); ++i) {
        const QString part = normalize ? NormalizeKey(parts[qsizetype(i)]) : parts[qsizetype(i)];
        if (m_data->kinds[size_t(fields[i])] != FieldKind::Number || part.trimmed().isEmpty()) {
            appendPart(wanted, part);
            continue;
        }
        // A number field is found by the value the text reads as: "5.0" finds 5.
        const std::optional<QString> number = numberKey(part);
        if (!number)
            return -1;
        appendPart(wanted, *number);
    }

    // Built at the first search; every later one finds it with a single look-up.
    const std::pair key{fields, normalize};
    auto index = m_data->tupleIndexes.find(key);
    if (index == m_data->tupleIndexes.end()) {
        PrepareKeyTupleSearch(fields, normalize);
        index = m_data->tupleIndexes.find(key);
    }
    return recordOf(index->second->recordByTuple, wanted);
}

void SheetTable::PrepareKeyTupleSearch(const std::vector<int>& fields, bool normalize) const
{
    for (int field : fields)
        checkedField(field);
    // Looked for without operator[], which counts as a change: searches run on several threads
    // once the index is there.
    if (m_data->tupleIndexes.find({fields, normalize}) != m_data->tupleIndexes.end())
        return;
    auto index = std::make_unique<TupleIndex>();
    index->recordByTuple.reserve(m_data->records);
    // From the last record up, so that of records with equal keys the earliest stays.
    for (int record = m_data->records - 1; record >= 0; --record)
        index->recordByTuple[KeyTupleOf(record, fields, normalize)] = record;
    m_data->tupleIndexes.emplace(std::pair{fields, normalize}, std::move(index));
}
