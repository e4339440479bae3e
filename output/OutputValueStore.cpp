#include "output/OutputValueStore.h"

#include "source/EngineError.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int PlaceBits = 59;
constexpr quint64 PlaceMask = (quint64(1) << PlaceBits) - 1;
// A text's bytes start with a 16-bit word: its encoding in bit 0 (1: Latin-1), its length in
// the rest, or LongText there and the length in the 32 bits that follow, or PackedText there
// and the length in the byte that follows, then the characters two to a byte.
constexpr quint16 LongText = 0x7FFF;
constexpr quint16 PackedText = 0x7FFE;
// Chunks start small and double up to their full size: a store may hold only a few values
// (the headers between tables whose rows were written in blocks, a row block not yet written,
// whose first chunk is made with it).
constexpr size_t FirstChunkBytes = size_t(16) << 10;
// Where the first value goes in a store's first chunk: before it, place 0 is the empty text's
// in every store, without bytes of its own.
constexpr size_t FirstPlace = 8;
// A chunk's number takes the bits of a place above 32, below HeldText.
constexpr size_t MaxChunks = size_t(OutputValueStore::HeldText >> 32);

quint64 finalMix(quint64 h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// Four UTF-16 units at a time, telling on the way whether every unit is below 256.
quint64 hashUnits(const char16_t* units, size_t n, bool& latin1)
{
    // Starting from the length tells a text from the same text with trailing U+0000 units, which
    // the zero-padded tail would otherwise hash alike.
    quint64 h = 0x9E3779B97F4A7C15ull ^ n;
    quint64 all = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 k;
        std::memcpy(&k, units + i, sizeof k);
        all |= k;
        h = std::rotl(h ^ (k * 0xBF58476D1CE4E5B9ull), 29) * 0x94D049BB133111EBull;
    }
    quint64 k = 0;
    for (int shift = 0; i < n; ++i, shift += 16) // at most three, without a call to memcpy
        k |= quint64(units[i]) << shift;
    // The mask picks the high byte of each of the four units: U+00E9 passes, U+8868 does not.
    latin1 = ((all | k) & 0xFF00FF00FF00FF00ull) == 0;
    return finalMix(h ^ (k * 0xBF58476D1CE4E5B9ull));
}

// Numbers are compared by their bits, so 0.0 and -0.0 stay apart and a NaN matches an identical
// NaN.
quint64 bitsOf(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

quint64 hashBits(quint64 bits)
{
    return finalMix(bits ^ 0x2545F4914F6CDD1Dull);
}

// A text held in its place: its length in the four bits from HeldLengthShift, and a character
// in each four bits below, the first lowest. A packed text has its characters in four bits
// each as well, the first in the low half of its first byte.
constexpr int HeldLengthShift = 48;
constexpr qsizetype PlaceCharacters = 12;
constexpr char HeldCharacters[] = "0123456789.-/:+E";
static_assert(sizeof HeldCharacters - 1 == 16);
static_assert(PlaceCharacters * 4 <= HeldLengthShift && PlaceCharacters < 16);
static_assert(OutputText::MaxHeld % 2 == 0 && OutputText::MaxHeld < 256);
static_assert(OutputValueStore::HeldText > quint64(15) << HeldLengthShift);

// The four bits of each ASCII character that a held text may have, else NotHeld.
constexpr quint8 NotHeld = 16;
constexpr std::array<quint8, 128> heldCodes()
{
    std::array<quint8, 128> codes{};
    codes.fill(NotHeld);
    for (quint8 i = 0; i < 16; ++i)
        codes[size_t(HeldCharacters[i])] = i;
    return codes;
}
constexpr std::array<quint8, 128> HeldCodes = heldCodes();

quint8 heldCode(char16_t unit)
{
    return unit < HeldCodes.size() ? HeldCodes[unit] : NotHeld;
}

// The two characters of each byte of a packed text.
constexpr std::array<std::array<char, 2>, 256> pairCharacters()
{
    std::array<std::array<char, 2>, 256> pairs{};
    for (size_t b = 0; b < 256; ++b)
        pairs[b] = {HeldCharacters[b & 15], HeldCharacters[b >> 4]};
    return pairs;
}
constexpr std::array<std::array<char, 2>, 256> PairCharacters = pairCharacters();

// Whether every unit of the text is a character a packed text may have.
bool packable(QStringView text)
{
    for (const QChar c : text)
        if (heldCode(c.unicode()) == NotHeld)
            return false;
    return true;
}

// The text's place when it can be held there, else 0.
quint64 heldPlace(QStringView text)
{
    const qsizetype n = text.size();
    if (n > PlaceCharacters)
        return 0;
    quint64 place = OutputValueStore::HeldText | quint64(n) << HeldLengthShift;
    for (qsizetype i = 0; i < n; ++i) {
        const quint8 code = heldCode(text.utf16()[i]);
        if (code == NotHeld)
            return 0;
        place |= quint64(code) << (4 * i);
    }
    return place;
}

// A recent value's entry: its place, and the top bits of its hash, so that most mismatches
// are told apart without reading the value.
quint64 entryOf(quint64 hash, quint64 place)
{
    return (hash >> PlaceBits) << PlaceBits | place;
}

// Zero marks an empty slot. No real entry is zero, because place 0 belongs to the empty text,
// which addText never enters.
bool tagMatches(quint64 entry, quint64 hash)
{
    return entry != 0 && (entry >> PlaceBits) == (hash >> PlaceBits);
}

} // namespace

OutputValueStore::OutputValueStore(size_t chunkBytes)
    : m_chunkBytes(chunkBytes), m_nextChunkBytes(std::min(chunkBytes, FirstChunkBytes))
{
    // The first chunk now, on the thread that makes the store: a row block's is made by the
    // workbook's, and a chunk from a worker thread's heap would leave its shrunk end there.
    quint64 place;
    room(0, 1, place);
}

OutputValueStore::~OutputValueStore() = default;

void OutputValueStore::FreeChunk::operator()(char* chunk) const
{
    std::free(chunk);
}

char* OutputValueStore::room(size_t size, size_t alignment, quint64& place)
{
    m_used = (m_used + alignment - 1) / alignment * alignment;
    if (m_chunks.empty() || m_used + size > m_chunkSizes.back()) {
        if (m_chunks.size() >= MaxChunks)
            throw std::bad_alloc();
        // The first chunk keeps its first bytes for the empty text.
        const size_t start = m_chunks.empty() ? FirstPlace : 0;
        // A value longer than a chunk gets a chunk of its own size.
        m_chunkSizes.push_back(std::max(start + size, m_nextChunkBytes));
        m_nextChunkBytes = std::min(2 * m_nextChunkBytes, m_chunkBytes);
        // malloc'd, so that adopt() can give the unused end of a chunk back in place.
        char* chunk = static_cast<char*>(std::malloc(m_chunkSizes.back()));
        if (!chunk) {
            m_chunkSizes.pop_back();
            throw std::bad_alloc();
        }
        m_chunks.emplace_back(chunk);
        m_used = start;
    }
    place = quint64(m_chunks.size() - 1) << 32 | quint64(m_used);
    char* bytes = m_chunks.back().get() + m_used;
    m_used += size;
    return bytes;
}

namespace {

// A text in the chunks, as its first bytes tell it.
struct StoredText
{
    enum Form
    {
        Latin1,
        Utf16,
        Packed
    } form;
    qsizetype length;
    const char* characters; // past the head
    // The bytes it takes, head included.
    quint64 size() const
    {
        const quint64 n = quint64(length);
        const quint64 head = form == Packed ? 3 : n < PackedText ? 2 : 6;
        return head + (form == Packed ? (n + 1) / 2 : form == Latin1 ? n : 2 * n);
    }
};

StoredText storedText(const char* bytes)
{
    quint16 head;
    std::memcpy(&head, bytes, sizeof head);
    bytes += sizeof head;
    if (head >> 1 == PackedText)
        return {StoredText::Packed, static_cast<unsigned char>(*bytes), bytes + 1};
    const StoredText::Form form = head & 1 ? StoredText::Latin1 : StoredText::Utf16;
    if (head >> 1 == LongText) {
        quint32 length;
        std::memcpy(&length, bytes, sizeof length);
        return {form, length, bytes + sizeof length};
    }
    return {form, head >> 1, bytes};
}

} // namespace

OutputText OutputValueStore::text(quint64 place) const
{
    std::array<char, OutputText::MaxHeld> chars;
    if (place & HeldText)
        return OutputText::held(chars.data(), heldCharacters(place, chars.data()));
    if (place == EmptyText)
        return QLatin1StringView("");
    const StoredText stored = storedText(m_chunks[size_t(place >> 32)].get() + quint32(place));
    switch (stored.form) {
    case StoredText::Packed:
        for (qsizetype i = 0; i < stored.length; i += 2)
            std::memcpy(chars.data() + i,
                        PairCharacters[static_cast<unsigned char>(stored.characters[i / 2])].data(),
                        2);
        return OutputText::held(chars.data(), stored.length);
    case StoredText::Latin1:
        return QLatin1StringView(stored.characters, stored.length);
    case StoredText::Utf16:
        break;
    }
    return QStringView(reinterpret_cast<const char16_t*>(stored.characters), stored.length);
}

qsizetype OutputValueStore::heldCharacters(quint64 place, char* out)
{
    const qsizetype n = qsizetype(place >> HeldLengthShift & 15);
    for (qsizetype i = 0; i < n; ++i)
        out[i] = HeldCharacters[place >> (4 * i) & 15];
    return n;
}

qsizetype OutputValueStore::textSize(quint64 place) const
{
    if (place & HeldText)
        return qsizetype(place >> HeldLengthShift & 15);
    if (place == EmptyText)
        return 0;
    return storedText(m_chunks[size_t(place >> 32)].get() + quint32(place)).length;
}

// Numbers are stored without alignment, so the bytes are copied out rather than read through a
// double pointer.
double OutputValueStore::number(quint64 place) const
{
    double value;
    std::memcpy(&value, m_chunks[size_t(place >> 32)].get() + quint32(place), sizeof value);
    return value;
}

quint8 OutputValueStore::durationShape(quint64 place) const
{
    return quint8(m_chunks[size_t(place >> 32)].get()[quint32(place) + sizeof(double)]);
}

quint64 OutputValueStore::addDuration(double days, quint8 shape)
{
    quint64 place;
    char* bytes = room(sizeof days + 1, 1, place);
    std::memcpy(bytes, &days, sizeof days);
    bytes[sizeof days] = char(shape);
    return place;
}

quint64 OutputValueStore::storeText(QStringView text, bool latin1)
{
    const size_t n = size_t(text.size());
    if (latin1 && text.size() <= OutputText::MaxHeld && packable(text)) {
        quint64 place;
        char* bytes = room(3 + (n + 1) / 2, 2, place);
        const quint16 word = quint16(PackedText << 1 | 1);
        std::memcpy(bytes, &word, sizeof word);
        bytes[2] = char(n);
        std::memset(bytes + 3, 0, (n + 1) / 2);
        for (size_t i = 0; i < n; ++i)
            bytes[3 + i / 2] |= char(heldCode(text.utf16()[i]) << (i % 2 * 4));
        return place;
    }
    const size_t head = n < PackedText ? 2 : 6;
    quint64 place;
    char* bytes = room(head + (latin1 ? n : 2 * n), 2, place); // UTF-16 units on even offsets
    const quint16 word = quint16((n < PackedText ? n : LongText) << 1 | (latin1 ? 1 : 0));
    std::memcpy(bytes, &word, sizeof word);
    if (n >= PackedText) {
        const quint32 length = quint32(n);
        std::memcpy(bytes + 2, &length, sizeof length);
    }
    char* data = bytes + head;
    if (latin1)
        for (size_t i = 0; i < n; ++i)
            data[i] = char(text.utf16()[i]);
    else
        std::memcpy(data, text.utf16(), 2 * n);
    return place;
}

quint64 OutputValueStore::addText(QStringView text, RecentValues& recent)
{
    if (text.isEmpty())
        return EmptyText;
    if (text.size() >= (qsizetype(1) << 31))
        throw EngineError(
            ErrorKind::ResultTooLarge,
            QStringLiteral("文字有 %1 个字符，太长，无法写入输出工作簿").arg(text.size()));
    if (const quint64 held = heldPlace(text))
        return held;
    bool latin1 = false;
    const quint64 hash = hashUnits(text.utf16(), size_t(text.size()), latin1);
    quint64& entry = recent.texts[size_t(hash) % recent.texts.size()];
    if (tagMatches(entry, hash)) {
        const quint64 place = entry & PlaceMask;
        const OutputText stored = this->text(place);
        if (stored.size() == text.size() && stored.isLatin1() == latin1) {
            const bool equal =
                latin1 ? std::equal(reinterpret_cast<const unsigned char*>(stored.latin1().data()),
                                    reinterpret_cast<const unsigned char*>(stored.latin1().data()) +
                                        stored.size(),
                                    text.utf16())
                       : std::memcmp(stored.utf16().utf16(), text.utf16(),
                                     2 * size_t(text.size())) == 0;
            if (equal)
                return place;
        }
    }
    const quint64 place = storeText(text, latin1);
    entry = entryOf(hash, place);
    return place;
}

quint64 OutputValueStore::addNumber(double number, RecentValues& recent)
{
    const quint64 bits = bitsOf(number);
    const quint64 hash = hashBits(bits);
    quint64& entry = recent.numbers[size_t(hash) % recent.numbers.size()];
    if (tagMatches(entry, hash) && bitsOf(this->number(entry & PlaceMask)) == bits)
        return entry & PlaceMask;
    quint64 place;
    std::memcpy(room(sizeof number, 1, place), &number, sizeof number);
    entry = entryOf(hash, place);
    return place;
}

quint64 OutputValueStore::textEnd(quint64 place) const
{
    if (place == EmptyText)
        return FirstPlace; // the first chunk keeps its first bytes for it
    return place + storedText(m_chunks[size_t(place >> 32)].get() + quint32(place)).size();
}

void OutputValueStore::truncate(quint64 end)
{
    // A place names its chunk in the high half and the offset in the low half, so places
    // grow in the order values were added.
    const size_t chunk = size_t(end >> 32);
    if (chunk >= m_chunks.size())
        return;
    // Values added again make the chunks given back again, as large as they were.
    if (chunk + 1 < m_chunks.size())
        m_nextChunkBytes = std::min(m_chunkSizes[chunk + 1], m_chunkBytes);
    m_chunks.resize(chunk + 1);
    m_chunkSizes.resize(chunk + 1);
    m_used = size_t(quint32(end));
}

// An entry left behind would lead addText or addNumber to read a freed chunk or bytes reused for
// another value. The place equal to the end goes too, being the first one given up.
void OutputValueStore::dropRecentFrom(RecentValues& recent, quint64 end)
{
    for (quint64& entry : recent.texts)
        if (entry != 0 && (entry & PlaceMask) >= end)
            entry = 0;
    for (quint64& entry : recent.numbers)
        if (entry != 0 && (entry & PlaceMask) >= end)
            entry = 0;
}

size_t OutputValueStore::chunkCount() const
{
    return m_chunks.size();
}

quint64 OutputValueStore::adopt(OutputValueStore& other)
{
    const quint64 offset = quint64(m_chunks.size()) << 32;
    if (other.m_chunks.empty())
        return offset;
    if (m_chunks.size() + other.m_chunks.size() > MaxChunks)
        throw std::bad_alloc();
    if (other.m_used < other.m_chunkSizes.back()) {
        // Shrinking keeps the bytes in place, or moves them with the chunk: places name
        // offsets in a chunk, never addresses.
        const size_t used = std::max<size_t>(other.m_used, 1);
        if (void* shrunk = std::realloc(other.m_chunks.back().get(), used)) {
            (void)other.m_chunks.back().release();
            other.m_chunks.back().reset(static_cast<char*>(shrunk));
            other.m_chunkSizes.back() = used;
        }
    }
    for (auto& chunk : other.m_chunks)
        m_chunks.push_back(std::move(chunk));
    m_chunkSizes.insert(m_chunkSizes.end(), other.m_chunkSizes.begin(), other.m_chunkSizes.end());
    m_used = other.m_used;
    m_nextChunkBytes = std::min(m_chunkBytes, FirstChunkBytes);
    other.m_chunks.clear();
    other.m_chunkSizes.clear();
    other.m_used = 0;
    return offset;
}

void OutputValueStore::clear()
{
    m_chunks.clear();
    m_chunkSizes.clear();
    m_used = 0;
    m_nextChunkBytes = std::min(m_chunkBytes, FirstChunkBytes);
    quint64 place;
    room(0, 1, place); // as a new store
}
