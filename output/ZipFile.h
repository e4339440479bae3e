#pragma once

#include "source/platform/Platform.h"

#include <cstdint>
#include <string>
#include <vector>

// A zip file written into an open file, every write checked. Members are added already
// deflated: the caller compresses, this only frames the bytes. Every failure throws
// ZipFile::Failure with the errno of the failed call; the file is never closed here.
class ZipFile
{
public:
    struct Failure
    {
        int error = 0;
    };

    explicit ZipFile(const platform::File& file);
    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

    // A member whose deflated bytes follow through append(); `large` when its size may reach
    // 4 GiB (needsZip64), so that the member gets the Zip64 fields from the start.
    void begin(const char* name, bool large);
    // Whether a member of at most `bound` bytes needs the Zip64 fields: the plain fields count
    // sizes in 32 bits.
    static bool needsZip64(uint64_t bound);
    // Lowers that limit (0 restores it), so that a test reaches the Zip64 form with small files.
    static void setZip64LimitForTests(uint64_t limit);
    void append(const char* data, size_t size);
    void end(uint64_t uncompressedSize, uint32_t crc);
    // Writes the central directory. The file is complete only after this returned.
    void finish();

    // A whole member at once, compressed here.
    void addWhole(const char* name, const std::string& content);

private:
    struct Member
    {
        std::string name;
        uint64_t offset = 0; // of its local header
        uint64_t size = 0, compressed = 0;
        uint32_t crc = 0;
        bool large = false;
    };

    void write(const char* data, size_t size);
    void flush();
    void writeOut(const char* data, size_t size);
    // Replaces bytes already written at `offset` of the file.
    void overwrite(uint64_t offset, const std::string& bytes);

    const platform::File& m_file;
    uint64_t m_position = 0; // where the next byte goes, the buffer's included
    // Small pieces gather here, so that the file sees few large writes.
    std::vector<char> m_buffer;
    size_t m_buffered = 0;
    std::vector<Member> m_members;
};
