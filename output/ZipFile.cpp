#include "output/ZipFile.h"

#include "output/BlockDeflate.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <minizip/zip.h>

// minizip's own file functions go through stdio, whose buffered writes fail only later, at
// fclose, with the cause lost. These write straight to the file and keep the first
// errno, so a full disk or a file size limit surfaces at the write that met it.
struct ZipFile::Io
{
    const platform::File* file = nullptr;
    int error = 0;
    uint64_t position = 0;

    static voidpf open(voidpf opaque, const void*, int) { return opaque; }
    static uLong read(voidpf, voidpf, void*, uLong) { return 0; }
    static uLong write(voidpf opaque, voidpf, const void* buffer, uLong size)
    {
        Io& io = *static_cast<Io*>(opaque);
        if (io.error != 0)
            return 0;
        if (const platform::Error error =
                platform::writeAll(*io.file, static_cast<const char*>(buffer), qint64(size))) {
            io.error = error;
            return 0;
        }
        io.position += size;
        return size;
    }
    static ZPOS64_T tell(voidpf opaque, voidpf) { return static_cast<Io*>(opaque)->position; }
    static long seek(voidpf opaque, voidpf, ZPOS64_T offset, int origin)
    {
        Io& io = *static_cast<Io*>(opaque);
        const int whence = origin == ZLIB_FILEFUNC_SEEK_SET   ? SEEK_SET
                           : origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR
                                                              : SEEK_END;
        qint64 at = 0;
        if (const platform::Error error = platform::seek(*io.file, qint64(offset), whence, at)) {
            if (io.error == 0)
                io.error = error;
            return -1;
        }
        io.position = uint64_t(at);
        return 0;
    }
    static int close(voidpf, voidpf) { return 0; }
    static int testError(voidpf opaque, voidpf) { return static_cast<Io*>(opaque)->error; }
};

namespace {

constexpr uint64_t Zip64Limit = 0xFFFFFFFFull;
std::atomic<uint64_t> zip64Limit{Zip64Limit};

} // namespace

bool ZipFile::needsZip64(uint64_t bound)
{
    return bound >= zip64Limit.load(std::memory_order_relaxed);
}

void ZipFile::setZip64LimitForTests(uint64_t limit)
{
    zip64Limit.store(limit == 0 ? Zip64Limit : limit, std::memory_order_relaxed);
}

ZipFile::ZipFile(const platform::File& file) : m_io(new Io)
{
    m_io->file = &file;
    zlib_filefunc64_def functions{};
    functions.zopen64_file = &Io::open;
    functions.zread_file = &Io::read;
    functions.zwrite_file = &Io::write;
    functions.ztell64_file = &Io::tell;
    functions.zseek64_file = &Io::seek;
    functions.zclose_file = &Io::close;
    functions.zerror_file = &Io::testError;
    functions.opaque = m_io;
    m_zip = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
    if (!m_zip) {
        delete m_io;
        throw Failure{ENOMEM};
    }
}

ZipFile::~ZipFile()
{
    // Abandoned midway: the file is thrown away, so nothing more is written to it.
    if (m_zip) {
        m_io->error = ECANCELED;
        zipClose(m_zip, nullptr);
    }
    delete m_io;
}

void ZipFile::fail(int minizipResult)
{
    // minizip reports a failed write as ZIP_ERRNO; the cause is the one the file met.
    throw Failure{m_io->error != 0 ? m_io->error : minizipResult == ZIP_ERRNO ? EIO : 0};
}

void ZipFile::begin(const char* name, bool large)
{
    zip_fileinfo info{};
    // 1980-01-01, the earliest time a zip member can carry: the file is the same whenever it
    // is written, and spreadsheets ignore the members' times.
    info.tmz_date.tm_mday = 1;
    info.tmz_date.tm_year = 1980;
    const int rc = zipOpenNewFileInZip2_64(m_zip, name, &info, nullptr, 0, nullptr, 0, nullptr,
                                           Z_DEFLATED, 1, 1, large ? 1 : 0);
    if (rc != ZIP_OK || m_io->error != 0)
        fail(rc);
}

void ZipFile::append(const char* data, size_t size)
{
    while (size > 0) {
        const unsigned slice = unsigned(std::min<size_t>(size, 1u << 30));
        const int rc = zipWriteInFileInZip(m_zip, data, slice);
        if (rc != ZIP_OK || m_io->error != 0)
            fail(rc);
        data += slice;
        size -= slice;
    }
}

void ZipFile::end(uint64_t uncompressedSize, uint32_t crc)
{
    const int rc = zipCloseFileInZipRaw64(m_zip, uncompressedSize, crc);
    if (rc != ZIP_OK || m_io->error != 0)
        fail(rc);
}

void ZipFile::finish()
{
    void* zip = m_zip;
    m_zip = nullptr;
    const int rc = zipClose(zip, nullptr);
    if (rc != ZIP_OK || m_io->error != 0)
        fail(rc);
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
