#include "output/BlockDeflate.h"

#include <atomic>
#include <new>
#include <vector>
#include <zlib.h>
#ifdef QINGHE_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

namespace {

// Read only while a deflater is constructed, so a change leaves existing ones on their engine.
// Relaxed order is enough because no other data is published through the flag.
std::atomic<bool> fastestIsZlib{false};

// zlib counts sizes in 32 bits: larger pieces go in slices.
constexpr size_t SliceLimit = size_t(1) << 30;

// Room for a piece's compressed form; grown if a badly compressible piece needs more.
size_t roomFor(size_t size)
{
    // For 8000 bytes this gives 8000 + 1000 + 1024 = 10024. The constant keeps the result above
    // zero for size 0, so growing with no input left still makes room.
    return size + size / 8 + 1024;
}

} // namespace

struct BlockDeflater::State
{
    Engine engine = Engine::Zlib;
#ifdef QINGHE_HAVE_ISAL
    isal_zstream isal{};
    std::vector<uint8_t> levelBuffer;
#endif
    z_stream zlib{};
    // Set only after deflateInit2 succeeds; the destructor must not call deflateEnd on a stream
    // that was never set up.
    bool zlibReady = false;

    ~State()
    {
        if (zlibReady)
            deflateEnd(&zlib);
    }
};

// The negative window bits (-15) ask zlib for raw deflate without header or trailer, which would
// otherwise sit between the joined pieces.
BlockDeflater::BlockDeflater(Engine engine) : m_state(std::make_unique<State>())
{
#ifdef QINGHE_HAVE_ISAL
    if (engine == Engine::Fastest && !fastestIsZlib.load(std::memory_order_relaxed)) {
        m_state->engine = Engine::Fastest;
        m_state->levelBuffer.resize(ISAL_DEF_LVL1_DEFAULT);
        return;
    }
#endif
    (void)engine;
    // Level 1: the pieces are compressed in parallel, and a spreadsheet's XML compresses well
    // even at the fastest level.
    if (deflateInit2(&m_state->zlib, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    m_state->zlibReady = true;
}

BlockDeflater::~BlockDeflater() = default;

void BlockDeflater::setFastestIsZlib(bool zlib)
{
    fastestIsZlib.store(zlib, std::memory_order_relaxed);
}

void BlockDeflater::deflate(const char* data, size_t size, bool last, std::string& out)
{
    State& s = *m_state;
    size_t used = out.size();
    out.resize(used + roomFor(size));
#ifdef QINGHE_HAVE_ISAL
    if (s.engine == Engine::Fastest) {
        isal_zstream& z = s.isal;
        // Puts the stream back to its defaults, so the level, its buffer and the flush mode have
        // to be set again after it.
        isal_deflate_init(&z);
        z.level = 1;
        z.level_buf = s.levelBuffer.data();
        z.level_buf_size = uint32_t(s.levelBuffer.size());
        z.flush = SYNC_FLUSH;
        size_t consumed = 0;
        for (;;) {
            const size_t slice = std::min(size - consumed, SliceLimit);
            z.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(data + consumed));
            z.avail_in = uint32_t(slice);
            z.end_of_stream = last && consumed + slice == size ? 1 : 0;
            // Taken afresh in each round, since growing the string may have moved its bytes.
            z.next_out = reinterpret_cast<uint8_t*>(out.data() + used);
            z.avail_out = uint32_t(std::min(out.size() - used, SliceLimit));
            const uint32_t before = z.avail_in;
            const uint32_t room = z.avail_out;
            if (isal_deflate(&z) != COMP_OK)
                throw std::bad_alloc();
            consumed += before - z.avail_in;
            used += room - z.avail_out;
            // A full output buffer may hide flush bytes still pending, so a piece that stays open
            // is done only when room is left over.
            const bool finished =
                last ? z.internal_state.state == ZSTATE_END : consumed == size && z.avail_out > 0;
            if (finished)
                break;
            if (z.avail_out == 0)
                out.resize(out.size() + roomFor(size - consumed));
        }
        out.resize(used);
        return;
    }
#endif
    z_stream& z = s.zlib;
    if (deflateReset(&z) != Z_OK)
        throw std::bad_alloc();
    size_t consumed = 0;
    for (;;) {
        const size_t slice = std::min(size - consumed, SliceLimit);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + consumed));
        z.avail_in = uInt(slice);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        z.avail_out = uInt(std::min(out.size() - used, SliceLimit));
        const uInt before = z.avail_in;
        const uInt room = z.avail_out;
        const bool lastSlice = consumed + slice == size;
        // Only the slice that reaches the end of the piece flushes or closes. With 1.5 GiB, the
        // first call offers 1 GiB under Z_NO_FLUSH; the ending flush waits until at most 1 GiB
        // remains.
        const int flush = !lastSlice ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        const int rc = ::deflate(&z, flush);
        // Z_BUF_ERROR is let through: it means only that this call could make no progress.
        if (rc == Z_STREAM_ERROR)
            throw std::bad_alloc();
        consumed += before - z.avail_in;
        used += room - z.avail_out;
        const bool finished =
            lastSlice && consumed == size && (last ? rc == Z_STREAM_END : z.avail_out > 0);
        if (finished)
            break;
        if (z.avail_out == 0)
            out.resize(out.size() + roomFor(size - consumed));
    }
    out.resize(used);
}

uint32_t Crc32(const char* data, size_t size)
{
#ifdef QINGHE_HAVE_ISAL
    return crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(data), size);
#else
    uLong crc = crc32(0, Z_NULL, 0);
    for (size_t done = 0; done < size;) {
        const size_t slice = std::min(size - done, SliceLimit);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data + done), uInt(slice));
        done += slice;
    }
    return uint32_t(crc);
#endif
}

uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t secondSize)
{
    // zlib's length is a long, 32 bits on Windows even in its "64" form. Combining is
    // carrying the first CRC over the second part's length and adding the second CRC, so a
    // long part is carried over in steps that fit.
    constexpr uint64_t Step = uint64_t(1) << 30;
    uLong crc = first;
    for (; secondSize > Step; secondSize -= Step)
        crc = crc32_combine(crc, 0, z_off_t(Step));
    return uint32_t(crc32_combine(crc, second, z_off_t(secondSize)));
}
