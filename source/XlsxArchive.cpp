#include "source/XlsxArchive.h"

#include "source/EngineError.h"
#include "source/WorkThread.h"

#include <minizip/unzip.h>
#ifdef QINGHE_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>

namespace {

constexpr qint64 kReadAhead = 256 << 10;

std::atomic<XlsxInflater> g_inflater{XlsxInflater::Fastest};

} // namespace

void SetXlsxInflater(XlsxInflater inflater)
{
    g_inflater = inflater;
}

bool XlsxHasFastInflater()
{
#ifdef QINGHE_HAVE_ISAL
    return true;
#else
    return false;
#endif
}

// What minizip's callbacks read from: the file, and the first failure to read it since the
// directory was read or a part was opened, which is reported in place of the "damaged" that
// minizip makes of it.
struct XlsxArchiveSource
{
    std::shared_ptr<const ByteSource> file;
    std::optional<EngineError> failure;
};

namespace {

// minizip reads the archive through these callbacks, from the file piece by piece: the
// directory once when the archive is opened, a part's data as it is inflated. minizip asks
// for small pieces (a directory entry, 16 KiB of a part), so a window is read ahead and
// served from; a read error or a file cut short ends the read, and minizip's error then.
struct FileStream
{
    XlsxArchiveSource* source = nullptr;
    qint64 position = 0;
    std::unique_ptr<char[]> window;
    qint64 windowStart = 0;
    qint64 windowSize = 0;
};

voidpf ZCALLBACK sourceOpen(voidpf opaque, const void*, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    auto* stream = new (std::nothrow) FileStream;
    if (stream)
        stream->source = static_cast<XlsxArchiveSource*>(opaque);
    return stream;
}

// `count` bytes at `position`, all within the file.
void copyOut(FileStream& stream, char* into, qint64 position, qint64 count)
{
    const ByteSource& file = *stream.source->file;
    if (count >= kReadAhead) {
        file.read(position, into, count);
        return;
    }
    if (position < stream.windowStart ||
        position + count > stream.windowStart + stream.windowSize) {
        if (!stream.window)
            stream.window.reset(new char[size_t(kReadAhead)]);
        stream.windowStart = position;
        stream.windowSize = 0;
        const qint64 size = std::min(kReadAhead, file.size() - position);
        file.read(position, stream.window.get(), size);
        stream.windowSize = size;
    }
    std::memcpy(into, stream.window.get() + (position - stream.windowStart), size_t(count));
}

uLong ZCALLBACK sourceRead(voidpf, voidpf handle, void* buffer, uLong size)
{
    auto* stream = static_cast<FileStream*>(handle);
    const qint64 available = stream->source->file->size() - stream->position;
    const qint64 count = std::clamp<qint64>(qint64(size), 0, std::max<qint64>(available, 0));
    if (count == 0)
        return 0;
    // Nothing may be thrown through minizip's C code: the failure is kept, and the short
    // read makes minizip fail.
    try {
        copyOut(*stream, static_cast<char*>(buffer), stream->position, count);
    } catch (const EngineError& error) {
        if (!stream->source->failure)
            stream->source->failure = error;
        return 0;
    } catch (const std::bad_alloc&) {
        if (!stream->source->failure)
            stream->source->failure = EngineError::outOfMemoryReading(stream->source->file->path());
        return 0;
    }
    stream->position += count;
    return uLong(count);
}

uLong ZCALLBACK sourceWrite(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK sourceTell(voidpf, voidpf handle)
{
    return ZPOS64_T(static_cast<FileStream*>(handle)->position);
}

long ZCALLBACK sourceSeek(voidpf, voidpf handle, ZPOS64_T offset, int origin)
{
    auto* stream = static_cast<FileStream*>(handle);
    const qint64 size = stream->source->file->size();
    qint64 base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        base = 0;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = stream->position;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = size;
        break;
    default:
        return -1;
    }
    // minizip passes backward seeks from the end as huge unsigned offsets.
    const qint64 target = base + qint64(offset);
    if (target < 0 || target > size)
        return -1;
    stream->position = target;
    return 0;
}

int ZCALLBACK sourceClose(voidpf, voidpf handle)
{
    delete static_cast<FileStream*>(handle);
    return 0;
}

int ZCALLBACK sourceError(voidpf, voidpf handle)
{
    return static_cast<FileStream*>(handle)->source->failure ? 1 : 0;
}

// What the directory says a deflated part inflates to, for a part whose deflate stream is
// read raw from minizip and inflated here, where minizip's own checks do not apply.
struct DeflatedPart
{
    quint32 crc = 0;
    quint64 size = 0;
};

// Inflates one part while it is read. minizip already stops at the size the directory
// declares, which the archive has checked, so the device never yields more than that. With
// ISA-L a deflated part is read raw and inflated by it, several times faster than zlib; the
// size and checksum are then checked here, as minizip would.
class PartDevice : public QIODevice
{
public:
    PartDevice(unzFile zip, const QString& describe, const XlsxArchiveSource& source,
               std::optional<DeflatedPart> raw = std::nullopt)
        : m_zip(zip), m_describe(describe), m_source(source)
    {
#ifdef QINGHE_HAVE_ISAL
        if (raw) {
            m_raw = std::make_unique<RawInflate>();
            m_raw->expected = *raw;
            isal_inflate_init(&m_raw->state);
        }
#else
        Q_ASSERT(!raw);
#endif
        open(QIODevice::ReadOnly);
    }
    ~PartDevice() override
    {
        if (m_zip)
            unzCloseCurrentFile(m_zip);
    }
    bool isSequential() const override
    {
        return true;
    }
    const std::optional<EngineError>& failure() const
    {
        return m_failure;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_ended)
            return 0;
        if (!m_zip || maxSize <= 0)
            return m_zip ? 0 : -1;
#ifdef QINGHE_HAVE_ISAL
        if (m_raw)
            return inflateRaw(data, std::min<qint64>(maxSize, 1 << 20));
#endif
        const int count =
            unzReadCurrentFile(m_zip, data, unsigned(std::min<qint64>(maxSize, 1 << 20)));
        if (count < 0)
            return fail();
        if (count == 0) {
            // End of the part: this is where minizip compares the checksum.
            const int closed = unzCloseCurrentFile(m_zip);
            m_zip = nullptr;
            if (closed != UNZ_OK)
                return fail();
            m_ended = true;
        }
        return count;
    }
    qint64 writeData(const char*, qint64) override
    {
        return -1;
    }

private:
#ifdef QINGHE_HAVE_ISAL
    static constexpr unsigned kRawInput = 256 << 10;

    struct RawInflate
    {
        inflate_state state{};
        DeflatedPart expected;
        quint64 produced = 0;
        quint32 crc = 0;
        bool inputEnded = false;
        std::unique_ptr<unsigned char[]> input{new unsigned char[kRawInput]};
    };

    qint64 inflateRaw(char* data, qint64 maxSize)
    {
        inflate_state& state = m_raw->state;
        state.next_out = reinterpret_cast<uint8_t*>(data);
        state.avail_out = uint32_t(maxSize);
        while (state.avail_out > 0 && state.block_state != ISAL_BLOCK_FINISH) {
            if (state.avail_in == 0 && !m_raw->inputEnded) {
                const int count = unzReadCurrentFile(m_zip, m_raw->input.get(), kRawInput);
                if (count < 0)
                    return fail();
                m_raw->inputEnded = count == 0;
                state.next_in = m_raw->input.get();
                state.avail_in = uint32_t(count);
            }
            const uint32_t inBefore = state.avail_in, outBefore = state.avail_out;
            if (isal_inflate(&state) < 0)
                return fail();
            // No progress either way: the stream needs input it will never get (cut short).
            if (state.avail_in == inBefore && state.avail_out == outBefore &&
                state.block_state != ISAL_BLOCK_FINISH && (m_raw->inputEnded || state.avail_in > 0))
                return fail();
        }
        const qint64 count = maxSize - qint64(state.avail_out);
        m_raw->produced += quint64(count);
        if (m_raw->produced > m_raw->expected.size)
            return fail();
        m_raw->crc = crc32_gzip_refl(m_raw->crc, reinterpret_cast<const unsigned char*>(data),
                                     uint64_t(count));
        if (state.block_state == ISAL_BLOCK_FINISH) {
            if (m_raw->produced != m_raw->expected.size || m_raw->crc != m_raw->expected.crc)
                return fail();
            unzCloseCurrentFile(m_zip);
            m_zip = nullptr;
            m_ended = true;
        }
        return count;
    }
#endif

    qint64 fail()
    {
        if (m_zip)
            unzCloseCurrentFile(m_zip);
        m_zip = nullptr;
        // A file that could not be read says so; anything else is a damaged stream.
        m_failure = m_source.failure
                        ? *m_source.failure
                        : EngineError(ErrorKind::Damaged,
                                      QStringLiteral("%1已损坏，无法解压。").arg(m_describe));
        setErrorString(m_failure->message());
        return -1;
    }

    unzFile m_zip;
    QString m_describe;
    const XlsxArchiveSource& m_source;
    std::optional<EngineError> m_failure;
    bool m_ended = false;
#ifdef QINGHE_HAVE_ISAL
    std::unique_ptr<RawInflate> m_raw;
#endif
};

// Inflates a large part on a thread of its own, a few blocks ahead of the reader, so that
// inflating and checking the data overlaps with scanning it. The part's device is used by
// that thread alone until it has finished or is stopped.
class ReadAheadDevice : public QIODevice
{
public:
    explicit ReadAheadDevice(std::unique_ptr<PartDevice> part) : m_part(std::move(part))
    {
        open(QIODevice::ReadOnly);
        try {
            m_worker = WorkThread([this] { inflateAhead(); });
        } catch (const std::system_error&) {
            // No room for a thread: the part is inflated as it is read.
        }
    }
    ~ReadAheadDevice() override
    {
        if (!m_worker.joinable())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_worker.join();
    }
    bool isSequential() const override { return true; }
    // Read once the part has ended (a read returned 0 or -1).
    const std::optional<EngineError>& failure() const
    {
        return m_outOfMemory ? m_outOfMemory : m_part->failure();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (!m_worker.joinable())
            return m_part->read(data, maxSize);
        qint64 copied = 0;
        while (copied < maxSize) {
            if (m_offset == m_current.size()) {
                std::unique_lock lock(m_mutex);
                if (copied > 0 && m_ready.empty())
                    break; // what there is now, rather than waiting for more
                m_changed.wait(lock, [this] { return !m_ready.empty() || m_finished; });
                if (m_ready.empty())
                    return copied > 0 ? copied : (m_failed ? -1 : 0);
                m_current = std::move(m_ready.front());
                m_ready.pop_front();
                m_offset = 0;
                lock.unlock();
                m_changed.notify_all();
            }
            const qint64 n = std::min<qint64>(maxSize - copied, m_current.size() - m_offset);
            std::memcpy(data + copied, m_current.constData() + m_offset, size_t(n));
            copied += n;
            m_offset += n;
        }
        return copied;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    static constexpr qint64 kBlockBytes = 1 << 20;
    static constexpr size_t kBlocksAhead = 4;

    void inflateAhead()
    {
        bool failed = false;
        for (;;) {
            QByteArray block;
            qint64 count = -1;
            try {
                block.resize(kBlockBytes);
                count = m_part->read(block.data(), kBlockBytes);
            } catch (const std::bad_alloc&) {
                m_outOfMemory = EngineError::outOfMemory(QStringLiteral("解压工作表"));
            }
            if (count <= 0) {
                failed = count < 0;
                break;
            }
            block.resize(count);
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_ready.size() < kBlocksAhead || m_stop; });
            if (m_stop)
                return;
            m_ready.push_back(std::move(block));
            lock.unlock();
            m_changed.notify_all();
        }
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
            m_failed = failed;
        }
        m_changed.notify_all();
    }

    std::unique_ptr<PartDevice> m_part;
    std::optional<EngineError> m_outOfMemory;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_ready; // inflated blocks not yet read
    bool m_finished = false, m_failed = false, m_stop = false;
    QByteArray m_current; // the block being read, from m_offset on
    qint64 m_offset = 0;
    WorkThread m_worker;
};

} // namespace

void throwXlsxPartFailure(const QIODevice& device)
{
    if (auto* part = dynamic_cast<const PartDevice*>(&device); part && part->failure())
        throw *part->failure();
    if (auto* part = dynamic_cast<const ReadAheadDevice*>(&device); part && part->failure())
        throw *part->failure();
}

void drainXlsxPart(QIODevice& device)
{
    char buffer[65536];
    while (device.read(buffer, sizeof buffer) > 0) {
    }
    throwXlsxPartFailure(device);
}

void XlsxArchive::fail(const EngineError& otherwise) const
{
    if (m_source->failure)
        throw *m_source->failure;
    throw otherwise;
}

XlsxArchive::XlsxArchive(std::shared_ptr<const ByteSource> file)
    : m_path(file->path()), m_source(std::make_unique<XlsxArchiveSource>())
{
    m_source->file = std::move(file);
    const QString& path = m_path;
    zlib_filefunc64_def functions{};
    functions.zopen64_file = sourceOpen;
    functions.zread_file = sourceRead;
    functions.zwrite_file = sourceWrite;
    functions.ztell64_file = sourceTell;
    functions.zseek64_file = sourceSeek;
    functions.zclose_file = sourceClose;
    functions.zerror_file = sourceError;
    functions.opaque = m_source.get();

    const QString broken =
        QStringLiteral("文件“%1”已损坏或不完整，无法作为 .xlsx 工作簿打开。").arg(path);
    m_zip = unzOpen2_64("workbook", &functions);
    if (!m_zip)
        fail(EngineError(ErrorKind::NotWorkbook, broken));
    // From here on the destructor does not run should the constructor throw.
    auto closeOnThrow = qScopeGuard([this] { unzClose(m_zip); });

    unz_global_info64 global{};
    if (unzGetGlobalInfo64(m_zip, &global) != UNZ_OK)
        fail(EngineError(ErrorKind::NotWorkbook, broken));
    // Every directory entry takes at least 46 bytes, so a count beyond that is a lie.
    if (global.number_entry > quint64(m_source->file->size()) / 46)
        fail(EngineError(ErrorKind::NotWorkbook, broken));

    int status = unzGoToFirstFile(m_zip);
    while (status == UNZ_OK) {
        unz_file_info64 info{};
        char name[1024];
        if (unzGetCurrentFileInfo64(m_zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            break;
        unz64_file_pos position{};
        unzGetFilePos64(m_zip, &position);
        Entry entry;
        entry.position = position.pos_in_zip_directory;
        entry.directoryIndex = position.num_of_file;
        entry.size = qint64(std::min<ZPOS64_T>(info.uncompressed_size, ZPOS64_T(LLONG_MAX / 2)));
        // Bit 11 marks UTF-8 names; the others are in the old DOS code page, which no part
        // name of a workbook needs.
        const size_t length = std::min<size_t>(info.size_filename, sizeof name - 1);
        entry.name = (info.flag & 0x800) ? QString::fromUtf8(name, qsizetype(length))
                                         : QString::fromLatin1(name, qsizetype(length));
        const QString key = entry.name.toLower();

        // Encryption and methods other than stored and deflated are checked when a part is
        // opened: an unread media file in an unusual format must not stop the workbook.
        if (!m_entries.contains(key))
            m_entries.insert(key, entry);
        status = unzGoToNextFile(m_zip);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE)
        fail(EngineError(ErrorKind::NotWorkbook, broken));
    closeOnThrow.dismiss();
}

XlsxArchive::~XlsxArchive()
{
    if (m_zip)
        unzClose(m_zip);
}

bool XlsxArchive::contains(const QString& partName) const
{
    return m_entries.contains(partName.toLower());
}

qint64 XlsxArchive::partSize(const QString& partName) const
{
    const auto it = m_entries.constFind(partName.toLower());
    return it == m_entries.cend() ? -1 : it->size;
}

const XlsxArchive::Entry& XlsxArchive::entry(const QString& partName) const
{
    const auto it = m_entries.constFind(partName.toLower());
    if (it == m_entries.cend())
        throw EngineError(ErrorKind::Damaged,
                          QStringLiteral("文件“%1”不完整：缺少“%2”。").arg(m_path, partName));
    return *it;
}

std::unique_ptr<QIODevice> XlsxArchive::open(const QString& partName) const
{
    const Entry& found = entry(partName);
    const QString describe = QStringLiteral("文件“%1”中的“%2”").arg(m_path, found.name);
    // A failure of an earlier part (one the user chose not to wait for, say) is not this
    // one's: each part reports its own.
    m_source->failure.reset();
    unz64_file_pos position{found.position, found.directoryIndex};
    unz_file_info64 info{};
    const EngineError damaged(ErrorKind::Damaged,
                              QStringLiteral("%1已损坏，无法解压。").arg(describe));
    if (unzGoToFilePos64(m_zip, &position) != UNZ_OK ||
        unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        fail(damaged);
    if (info.flag & 1)
        throw EngineError::encrypted(m_path);
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
        throw EngineError(ErrorKind::Damaged, QStringLiteral("%1使用了不支持的压缩方式（%2）。")
                                                  .arg(describe)
                                                  .arg(info.compression_method));
    std::optional<DeflatedPart> raw;
    if (XlsxHasFastInflater() && info.compression_method == Z_DEFLATED &&
        g_inflater == XlsxInflater::Fastest)
        raw = DeflatedPart{quint32(info.crc), quint64(info.uncompressed_size)};
    if (unzOpenCurrentFile2(m_zip, nullptr, nullptr, raw ? 1 : 0) != UNZ_OK)
        fail(damaged);
    auto part = std::make_unique<PartDevice>(m_zip, describe, *m_source, raw);
    // A worksheet of many rows; the small parts are read at once.
    constexpr qint64 kReadAheadFrom = qint64(8) << 20;
    if (found.size >= kReadAheadFrom)
        return std::make_unique<ReadAheadDevice>(std::move(part));
    return part;
}
