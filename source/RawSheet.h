#pragma once

#include "source/ByteSource.h"
#include "source/CellValue.h"

#include <QString>
#include <QStringView>
#include <iterator>
#include <memory>
#include <vector>

// Asks the processor to bring the memory at `address` into its cache, a hint that never
// faults. The instruction is written out on x86: GCC drops __builtin_prefetch behind a test.
inline void prefetchLine(const void* address)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 (%0)" : : "r"(address));
#else
    __builtin_prefetch(address);
#endif
}

// Texts one after another in one buffer, by number: a text costs its characters and four
// bytes, not a string object and an allocation of its own. Views stay valid until the next
// add.
class TextList
{
public:
    size_t size() const { return m_ends.size(); }
    QStringView at(quint32 i) const
    {
        const quint32 start = i == 0 ? 0 : m_ends[i - 1];
        return QStringView(m_units.data() + start, qsizetype(m_ends[i] - start));
    }
    // Its number. Throws EngineError when the list would pass 4,294,967,295 characters.
    quint32 add(QStringView text);
    // Asks for where text i lies (`units` false), or once that is near for its characters,
    // to be brought into the cache ahead of reading it.
    void prefetch(quint32 i, bool units) const
    {
        if (!units) {
            prefetchLine(m_ends.data() + i);
            if (i > 0)
                prefetchLine(m_ends.data() + i - 1);
        } else {
            prefetchLine(m_units.data() + (i == 0 ? 0 : m_ends[i - 1]));
        }
    }
    void reserve(size_t texts) { m_ends.reserve(texts); }
    // The characters of all its texts.
    qint64 unitCount() const { return qint64(m_units.size()); }
    void shrinkToFit()
    {
        m_units.shrink_to_fit();
        m_ends.shrink_to_fit();
    }

private:
    std::vector<char16_t> m_units;
    std::vector<quint32> m_ends; // where each text ends in m_units
};

// The texts of a sheet's cells by number, each distinct text of the workbook's shared-string
// table once: a cell names its text instead of holding a copy. The shared part is the
// reader's table (kept alive by every sheet and table that uses it); texts that stand in a
// cell itself (inline texts, formula results, error texts, texts made by a table) are added
// after it.
class TextPool
{
public:
    using Shared = std::shared_ptr<const TextList>;

    TextPool() = default;
    explicit TextPool(Shared shared) : m_shared(std::move(shared))
    {
        m_sharedCount = m_shared ? quint32(m_shared->size()) : 0;
    }

    quint32 sharedCount() const { return m_sharedCount; }
    // The characters of the texts added after the shared ones.
    qint64 ownUnits() const { return m_own.unitCount(); }
    // A text of the shared table is numbered by its position there. A text of its own is
    // added after them; its number.
    quint32 add(QStringView text);
    // Valid until the next add.
    QStringView at(quint32 id) const
    {
        return id < m_sharedCount ? m_shared->at(id) : m_own.at(id - m_sharedCount);
    }
    QString text(quint32 id) const { return at(id).toString(); }
    // As TextList::prefetch.
    void prefetch(quint32 id, bool units) const
    {
        if (id < m_sharedCount)
            m_shared->prefetch(id, units);
        else
            m_own.prefetch(id - m_sharedCount, units);
    }

private:
    Shared m_shared;
    quint32 m_sharedCount = 0;
    TextList m_own;
};

// One delivered cell with its value, as callers build and read sheets.
struct RawCell
{
    quint32 row = 0;
    quint32 column = 0;
    CellValue value;
};

// A delivered cell as it is kept: 16 bytes, the text as a number in the sheet's TextPool.
struct StoredCell
{
    quint32 row = 0;
    quint16 column = 0;
    ValueKind kind = ValueKind::Absent;
    quint8 shape = 0; // Duration: its format's shape (ElapsedShape)
    union {
        double number = 0; // Number, DateTime (serial), Duration (days), Boolean (0 or 1)
        quint32 text;      // Text, Error: the text's number in the pool
    };
};
static_assert(sizeof(StoredCell) == 16);

// The cells of a sheet in delivery order, kept compact: a sheet of millions of cells is
// held while its table is built, so every byte of a cell counts.
class RawCells
{
public:
    // The most columns a cell may stand in (a sheet of the newer format has 16,384).
    static constexpr quint32 kMaxColumns = 65536;

    RawCells() = default;
    explicit RawCells(TextPool texts) : m_texts(std::move(texts)) {}

    size_t size() const { return m_cells.size(); }
    bool empty() const { return m_cells.empty(); }
    void reserve(size_t cells) { m_cells.reserve(cells); }
    // The column must be below kMaxColumns (the readers check their sheets' limits first).
    void push_back(const RawCell& cell);
    void addNumber(quint32 row, quint32 column, ValueKind kind, double number, quint8 shape = 0)
    {
        StoredCell& cell = append(row, column, kind);
        cell.number = number;
        cell.shape = shape;
    }
    // `text` is a number of texts(): a shared one or one added there.
    void addText(quint32 row, quint32 column, ValueKind kind, quint32 text)
    {
        append(row, column, kind).text = text;
    }
    // Frees the cells' room too (assigning {} would keep it).
    void clear() { std::vector<StoredCell>().swap(m_cells); }

    CellValue valueOf(const StoredCell& cell) const;
    RawCell operator[](size_t i) const
    {
        const StoredCell& cell = m_cells[i];
        return {cell.row, cell.column, valueOf(cell)};
    }
    const std::vector<StoredCell>& stored() const { return m_cells; }
    const TextPool& texts() const { return m_texts; }
    TextPool& texts() { return m_texts; }

    // Reads cells by value (a text is copied out of the pool): `for (const RawCell& cell : cells)`.
    class const_iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = RawCell;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = RawCell;

        const_iterator() = default;
        const_iterator(const RawCells* cells, size_t i) : m_cells(cells), m_i(i) {}
        RawCell operator*() const { return (*m_cells)[m_i]; }
        const_iterator& operator++()
        {
            ++m_i;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++m_i;
            return old;
        }
        const_iterator& operator+=(difference_type n)
        {
            m_i = size_t(difference_type(m_i) + n);
            return *this;
        }
        const_iterator operator+(difference_type n) const { return const_iterator(*this) += n; }
        difference_type operator-(const const_iterator& o) const
        {
            return difference_type(m_i) - difference_type(o.m_i);
        }
        bool operator==(const const_iterator& o) const { return m_i == o.m_i; }

    private:
        const RawCells* m_cells = nullptr;
        size_t m_i = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_cells.size()}; }

private:
    StoredCell& append(quint32 row, quint32 column, ValueKind kind)
    {
        StoredCell& cell = m_cells.emplace_back();
        cell.row = row;
        cell.column = quint16(column);
        cell.kind = kind;
        return cell;
    }

    std::vector<StoredCell> m_cells;
    TextPool m_texts;
};

// A merged range of cells, 0-based and inclusive, as the workbook declares it.
struct MergedRange
{
    quint32 firstRow = 0;
    quint32 lastRow = 0;
    quint32 firstColumn = 0;
    quint32 lastColumn = 0;
};

// A worksheet as a reader delivers it: only the cells that exist, 0-based positions, in any
// order. A later cell at the same position replaces an earlier one. Cells that carry only
// formatting are not delivered at all.
struct RawSheet
{
    RawCells cells;
    std::vector<MergedRange> merges;
};

// The rows of a sheet whose cells a reading for its outline delivers in full (0-based): the
// first used row and those after it, `afterFirst` in all, and the rows `from` to `to`.
struct FullRows
{
    quint32 afterFirst = 0;
    qint64 from = -1;
    qint64 to = -2;

    bool contains(qint64 row, qint64 firstUsed) const
    {
        return row - firstUsed < qint64(afterFirst) || (row >= from && row <= to);
    }
};

// One opened workbook file. Worksheets only (chart, macro and dialog sheets are not tables),
// in the workbook's own order; a sheet is decoded when it is asked for.
class WorkbookFile
{
public:
    virtual ~WorkbookFile() = default;
    virtual std::vector<QString> worksheetNames() const = 0;
    virtual RawSheet readSheet(int index) const = 0; // throws EngineError
    // The sheet's outline: every cell of `rows` as readSheet delivers it, the merged ranges,
    // and in place of the other rows' cells a few stand-ins, so that the first and last used
    // row, and the columns used from any row of `rows` down, are those of the whole sheet. Values
    // of the other rows need not be decoded, so a value that readSheet would refuse there may go
    // unnoticed; the sheet's structure is still checked.
    virtual RawSheet readSheetOutline(int index, const FullRows&) const { return readSheet(index); }
    // Whether readSheet may be called from several threads at once.
    virtual bool readsSheetsAtOnce() const { return false; }
};

// What an opened workbook is asked for: its sheets, or only their names. For the names alone
// only what lists the sheets is read (not the shared texts or the formats), and readSheet
// refuses.
enum class WorkbookUse : quint8
{
    Sheets,
    SheetNames
};

// Opens a workbook by its content (compound-file .xls, or zip-based .xlsx), not its name.
// Throws EngineError with a Chinese message that names the file and the reason.
std::unique_ptr<WorkbookFile> openWorkbookFile(const QString& path,
                                               WorkbookUse use = WorkbookUse::Sheets);

// The readers behind openWorkbookFile. They keep the source for as long as the workbook is
// open and read from it only what a step needs, when it needs it.
std::unique_ptr<WorkbookFile> openXlsWorkbook(std::shared_ptr<const ByteSource> source,
                                              WorkbookUse use = WorkbookUse::Sheets);
std::unique_ptr<WorkbookFile> openXlsxWorkbook(std::shared_ptr<const ByteSource> source,
                                               WorkbookUse use = WorkbookUse::Sheets);
// The same over a whole file already in memory (fuzzing, tests); `path` is for messages.
std::unique_ptr<WorkbookFile> openXlsWorkbook(const QByteArray& bytes, const QString& path);
std::unique_ptr<WorkbookFile> openXlsxWorkbook(const QByteArray& bytes, const QString& path);
