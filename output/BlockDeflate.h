#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Deflates a part of a file in independent pieces that join into one raw deflate stream: every
// piece but the last ends on a byte boundary without closing the stream, the last one closes
// it, so the compressed pieces can be written one after another in order. Each piece starts
// without history, which is what lets the pieces be compressed on different threads.
class BlockDeflater
{
public:
    enum class Engine
    {
        Fastest, // ISA-L where the build has it, otherwise zlib
        Zlib,
    };
    explicit BlockDeflater(Engine engine = Engine::Fastest);
    // Makes Fastest mean zlib for the deflaters made from now on, as in a build without ISA-L:
    // lets the tests save whole files through the fallback on a machine that has ISA-L.
    static void setFastestIsZlib(bool zlib);
    ~BlockDeflater();
    BlockDeflater(const BlockDeflater&) = delete;
    BlockDeflater& operator=(const BlockDeflater&) = delete;

    // Appends the deflated form of the bytes to `out`; `last` closes the stream. Throws
    // std::bad_alloc when memory runs out.
    void deflate(const char* data, size_t size, bool last, std::string& out);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// CRC-32 of the bytes, and of two pieces joined from their own CRCs (zlib's crc32_combine).
uint32_t Crc32(const char* data, size_t size);
uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t secondSize);
