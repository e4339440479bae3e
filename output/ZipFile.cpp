#include "output/ZipFile.h"

#include "output/BlockDeflate.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint64_t Zip64Limit = 0xFFFFFFFFull;
std::atomic<uint64_t> zip64Limit{Zip64Limit};

constexpr size_t BufferBytes = size_t(1) << 20;

// A 32-bit field that says "see the Zip64 field" when the value does not fit.
constexpr uint32_t Overflow = 0xFFFFFFFFu;
constexpr uint16_t Zip64Tag = 0x0001;
// Version 2.0 reads deflate; 4.5 the Zip64 fields.
constexpr uint16_t PlainVersion = 20, Zip64Version = 45;
// Bits 1 and 2: the fastest deflate level. Deflated, dated 1980-01-01 00:00, the earliest time a
// member can carry: the file is the same whenever it is written, and spreadsheets ignore the
// members' times.
constexpr uint16_t Flags = 6, Deflated = 8, Time = 0, Date = (0 << 9) | (1 << 5) | 1;
// A local header takes 30 bytes before the name, its CRC and sizes from byte 14 on; a large
// member's Zip64 field follows the name.
constexpr uint64_t LocalHeaderBytes = 30, LocalSizesAt = 14;
constexpr uint16_t LocalZip64Bytes = 20;

void put16(std::string& out, uint16_t v)
{
    out += char(v & 0xFF);
    out += char(v >> 8);
}

void put32(std::string& out, uint32_t v)
{
    put16(out, uint16_t(v & 0xFFFF));
    put16(out, uint16_t(v >> 16));
}

void put64(std::string& out, uint64_t v)
{
    put32(out, uint32_t(v & 0xFFFFFFFFu));
    put32(out, uint32_t(v >> 32));
}

uint32_t field(uint64_t value)
{
    return value >= Overflow ? Overflow : uint32_t(value);
}

} // namespace

bool ZipFile::needsZip64(uint64_t bound)
{
    return bound >= zip64Limit.load(std::memory_order_relaxed);
}

void ZipFile::setZip64LimitForTests(uint64_t limit)
{
    zip64Limit.store(limit == 0 ? Zip64Limit : limit, std::memory_order_relaxed);
}

ZipFile::ZipFile(const platform::File& file) : m_file(file), m_buffer(BufferBytes) {}

void ZipFile::flush()
{
    if (m_buffered == 0)
        return;
    writeOut(m_buffer.data(), m_buffered);
    m_buffered = 0;
}

void ZipFile::writeOut(const char* data, size_t size)
{
    if (const platform::Error error = platform::writeAll(m_file, data, qint64(size)))
        throw Failure{error};
    // The file is flushed to disk before it takes the target's place: what is written back
    // while the rest is still being made is not waited for then.
    platform::startFlushToDisk(m_file, qint64(m_position - m_buffered), qint64(size));
}

void ZipFile::write(const char* data, size_t size)
{
    if (m_buffered + size > m_buffer.size()) {
        flush();
        if (size >= m_buffer.size()) {
            writeOut(data, size);
            m_position += size;
            return;
        }
    }
    std::memcpy(m_buffer.data() + m_buffered, data, size);
    m_buffered += size;
    m_position += size;
}

void ZipFile::overwrite(uint64_t offset, const std::string& bytes)
{
    if (m_buffered >= m_position - offset) {
        // Not written out yet: changed in the buffer.
        std::memcpy(m_buffer.data() + m_buffered - (m_position - offset), bytes.data(),
                    bytes.size());
        return;
    }
    flush();
    qint64 at = 0;
    if (platform::Error error = platform::seek(m_file, qint64(offset), SEEK_SET, at))
        throw Failure{error};
    if (platform::Error error = platform::writeAll(m_file, bytes.data(), qint64(bytes.size())))
        throw Failure{error};
    if (platform::Error error = platform::seek(m_file, qint64(m_position), SEEK_SET, at))
        throw Failure{error};
}

void ZipFile::begin(const char* name, bool large)
{
    Member member;
    member.name = name;
    member.offset = m_position;
    member.large = large;
    // The sizes and the CRC are filled in by end(): the local header must give them, as
    // readers that go by the local headers take them from there.
    std::string header;
    put32(header, 0x04034B50);
    put16(header, large ? Zip64Version : PlainVersion);
    put16(header, Flags);
    put16(header, Deflated);
    put16(header, Time);
    put16(header, Date);
    put32(header, 0);                    // CRC
    put32(header, large ? Overflow : 0); // compressed size
    put32(header, large ? Overflow : 0); // size
    put16(header, uint16_t(member.name.size()));
    put16(header, large ? LocalZip64Bytes : 0);
    header += member.name;
    if (large) {
        put16(header, Zip64Tag);
        put16(header, 16);
        put64(header, 0); // size
        put64(header, 0); // compressed size
    }
    write(header.data(), header.size());
    m_members.push_back(std::move(member));
}

void ZipFile::append(const char* data, size_t size)
{
    write(data, size);
}

void ZipFile::end(uint64_t uncompressedSize, uint32_t crc)
{
    Member& member = m_members.back();
    const uint64_t nameEnd = member.offset + LocalHeaderBytes + member.name.size();
    const uint64_t dataStart = nameEnd + (member.large ? LocalZip64Bytes : 0);
    member.size = uncompressedSize;
    member.compressed = m_position - dataStart;
    member.crc = crc;
    // A member sized past the 32-bit fields without having said so from the start cannot be
    // framed any more: its local header has no room for the Zip64 field.
    if (!member.large && (member.size >= Overflow || member.compressed >= Overflow))
        throw Failure{EFBIG};
    std::string fields;
    put32(fields, crc);
    put32(fields, field(member.compressed));
    put32(fields, field(member.size));
    overwrite(member.offset + LocalSizesAt, fields);
    if (member.large) {
        std::string extra;
        put64(extra, member.size);
        put64(extra, member.compressed);
        overwrite(nameEnd + 4, extra); // past the field's tag and size
    }
}

void ZipFile::finish()
{
    const uint64_t directoryStart = m_position;
    std::string directory;
    for (const Member& m : m_members) {
        // The Zip64 field holds, in this order, the values its 32-bit fields cannot.
        std::string extra;
        if (m.size >= Overflow)
            put64(extra, m.size);
        if (m.compressed >= Overflow)
            put64(extra, m.compressed);
        if (m.offset >= Overflow)
            put64(extra, m.offset);
        put32(directory, 0x02014B50);
        put16(directory, 0); // made by: MS-DOS attributes, which are all 0
        put16(directory, m.large || !extra.empty() ? Zip64Version : PlainVersion); // needed
        put16(directory, Flags);
        put16(directory, Deflated);
        put16(directory, Time);
        put16(directory, Date);
        put32(directory, m.crc);
        put32(directory, field(m.compressed));
        put32(directory, field(m.size));
        put16(directory, uint16_t(m.name.size()));
        put16(directory, uint16_t(extra.empty() ? 0 : 4 + extra.size()));
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, field(m.offset));
        directory += m.name;
        if (!extra.empty()) {
            put16(directory, Zip64Tag);
            put16(directory, uint16_t(extra.size()));
            directory += extra;
        }
        write(directory.data(), directory.size());
        directory.clear();
    }
    const uint64_t directorySize = m_position - directoryStart;
    const uint64_t count = m_members.size();
    std::string end;
    if (directoryStart >= Overflow || directorySize >= Overflow || count >= 0xFFFF) {
        const uint64_t zip64End = m_position;
        put32(end, 0x06064B50);
        put64(end, 44); // the size of what follows
        put16(end, Zip64Version);
        put16(end, Zip64Version);
        put32(end, 0); // this disk
        put32(end, 0); // the directory's disk
        put64(end, count);
        put64(end, count);
        put64(end, directorySize);
        put64(end, directoryStart);
        put32(end, 0x07064B50);
        put32(end, 0);
        put64(end, zip64End);
        put32(end, 1); // disks
    }
    put32(end, 0x06054B50);
    put16(end, 0);
    put16(end, 0);
    put16(end, uint16_t(count >= 0xFFFF ? 0xFFFF : count));
    put16(end, uint16_t(count >= 0xFFFF ? 0xFFFF : count));
    put32(end, field(directorySize));
    put32(end, field(directoryStart));
    put16(end, 0); // comment
    write(end.data(), end.size());
    flush();
}

void ZipFile::addWhole(const char* name, const std::string& content)
{
    BlockDeflater deflater;
    std::string packed;
    deflater.deflate(content.data(), content.size(), true, packed);
    begin(name, false);
    append(packed.data(), packed.size());
    end(content.size(), Crc32(content.data(), content.size()));
}
