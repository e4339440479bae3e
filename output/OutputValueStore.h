#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

// A text of the output workbook in place: Latin-1 (a byte a character) when every character
// is, else UTF-16. A text the store keeps packed (in its place, or four bits a character)
// comes with its characters held here, so its views are valid while this object is.
class OutputText
{
public:
    // Characters a text held by the object itself may have.
    static constexpr qsizetype MaxHeld = 24;

    OutputText() = default;
    OutputText(QStringView text) : m_data(text.utf16()), m_size(text.size()) {}
    OutputText(QLatin1StringView text) : m_data(text.data()), m_size(text.size()), m_latin1(true) {}
    // Takes a copy of at most MaxHeld Latin-1 characters.
    static OutputText held(const char* chars, qsizetype size)
    {
        OutputText text;
        std::copy(chars, chars + size, text.m_held.begin());
        text.m_size = size;
        text.m_latin1 = text.m_isHeld = true;
        return text;
    }

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    bool isLatin1() const { return m_latin1; }
    QLatin1StringView latin1() const { return {latin1Data(), m_size}; }
    QStringView utf16() const { return {static_cast<const char16_t*>(m_data), m_size}; }
    char16_t at(qsizetype i) const
    {
        return m_latin1 ? char16_t(static_cast<unsigned char>(latin1Data()[i]))
                        : static_cast<const char16_t*>(m_data)[i];
    }
    QString toString() const { return m_latin1 ? QString(latin1()) : utf16().toString(); }

private:
    const char* latin1Data() const
    {
        return m_isHeld ? m_held.data() : static_cast<const char*>(m_data);
    }

    const void* m_data = nullptr;
    qsizetype m_size = 0;
    bool m_latin1 = false;
    bool m_isHeld = false;
    std::array<char, MaxHeld> m_held{};
};

// The values of an output workbook's cells, one after another in large chunks that never
// move, so that millions of cells cost neither a string object nor an allocation each. A cell
// keeps its value's place. A value equal to one of the recent values of its column shares
// that one's place: a generated table repeats many values (departments, banks, remarks), and
// finding them there costs a hash and one comparison, where looking them up among all values
// would cost a cache miss per cell. A short text of digits and the marks of numbers and dates
// (most texts of a generated table: amounts, numbers, dates as text) takes no room at all: its
// characters are the place. A longer one (identity card and account numbers) takes four bits
// a character.
class OutputValueStore
{
public:
    // The empty text's place in every store, which takes no room.
    static constexpr quint64 EmptyText = 0;
    // Places of values in the chunks stay below this bit; a text held in its place has it set.
    static constexpr quint64 HeldText = quint64(1) << 53;
    // Whether the place is in the chunks (and so moves with them, and goes with truncate).
    static bool inChunks(quint64 place) { return place != EmptyText && !(place & HeldText); }

    // A column's recent values, by their hash: each entry a place and the top bits of the
    // value's hash, 0 when empty.
    struct RecentValues
    {
        std::array<quint64, 256> texts{};
        std::array<quint64, 64> numbers{};
    };

    // `chunkBytes`: the size of each chunk once a few are full, smaller for a store that holds
    // the values of a few rows until they join the workbook's.
    explicit OutputValueStore(size_t chunkBytes = size_t(1) << 20);
    ~OutputValueStore();
    OutputValueStore(const OutputValueStore&) = delete;
    OutputValueStore& operator=(const OutputValueStore&) = delete;

    // The value's place: a recent equal value's, else a new one's. Throws EngineError for a
    // text of 2^31 units or more.
    quint64 addText(QStringView text, RecentValues& recent);
    // Numbers are told apart by their bits.
    quint64 addNumber(double number, RecentValues& recent);
    // A length of time with its format's shape after it, each in a place of its own: they are
    // few, and a shared place would have to match the shape too.
    quint64 addDuration(double days, quint8 shape);

    // Valid until clear().
    OutputText text(quint64 place) const;
    qsizetype textSize(quint64 place) const;
    // Writes the characters of a text held in its place (HeldText set) at `out`, at most
    // OutputText::MaxHeld, and returns how many: a writer takes them without an OutputText.
    static qsizetype heldCharacters(quint64 place, char* out);
    double number(quint64 place) const;
    // The shape of a length of time stored by addDuration.
    quint8 durationShape(quint64 place) const;

    // The place just past the value at `place` (in the chunks), for truncate().
    quint64 textEnd(quint64 place) const;
    static quint64 numberEnd(quint64 place) { return place + sizeof(double); }
    static quint64 durationEnd(quint64 place) { return place + sizeof(double) + 1; }
    // Drops every value stored at `end` or later (the values added since the one that ends
    // there), and the recent entries that point at them. Every table of recent values still
    // in use must be passed through dropRecentFrom.
    void truncate(quint64 end);
    static void dropRecentFrom(RecentValues& recent, quint64 end);
    // Chunks held (of up to 1 MiB, or of one longer value each).
    size_t chunkCount() const;

    // Drops every value; the recent values of every column must be dropped with them.
    void clear();

    // Takes over the chunks of `other`, after this store's own, and returns what to add to a
    // place of `other` in its chunks to have its place here. `other` is left empty; values
    // added here later go in a chunk of their own. The last chunk taken gives back the room
    // it has left (a store of a few rows leaves most of it), and may move doing so: texts
    // read from `other` before are no longer valid.
    quint64 adopt(OutputValueStore& other);

private:
    char* room(size_t size, size_t alignment, quint64& place);
    quint64 storeText(QStringView text, bool latin1);

    struct FreeChunk
    {
        void operator()(char* chunk) const;
    };
    std::vector<std::unique_ptr<char, FreeChunk>> m_chunks;
    std::vector<size_t> m_chunkSizes;
    size_t m_used = 0;       // bytes used of the last chunk
    size_t m_chunkBytes;     // the size of a full chunk
    size_t m_nextChunkBytes; // the size of the next, at most m_chunkBytes
};
