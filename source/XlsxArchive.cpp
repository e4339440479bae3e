#include "source/XlsxArchive.h"

#include "source/EngineError.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// minizip reads the archive through these callbacks, straight from the bytes in memory.
struct MemoryStream
{
    const QByteArray* bytes = nullptr;
    qint64 position = 0;
};

voidpf ZCALLBACK memoryOpen(voidpf opaque, const void*, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    auto* stream = new MemoryStream;
    stream->bytes = static_cast<const QByteArray*>(opaque);
    return stream;
}

uLong ZCALLBACK memoryRead(voidpf, voidpf handle, void* buffer, uLong size)
{
    auto* stream = static_cast<MemoryStream*>(handle);
    const qint64 available = stream->bytes->size() - stream->position;
    const qint64 count = std::clamp<qint64>(qint64(size), 0, std::max<qint64>(available, 0));
    if (count > 0)
        std::memcpy(buffer, stream->bytes->constData() + stream->position, size_t(count));
    stream->position += count;
    return uLong(count);
}

uLong ZCALLBACK memoryWrite(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK memoryTell(voidpf, voidpf handle)
{
    return ZPOS64_T(static_cast<MemoryStream*>(handle)->position);
}

long ZCALLBACK memorySeek(voidpf, voidpf handle, ZPOS64_T offset, int origin)
{
    auto* stream = static_cast<MemoryStream*>(handle);
    const qint64 size = stream->bytes->size();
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

int ZCALLBACK memoryClose(voidpf, voidpf handle)
{
    delete static_cast<MemoryStream*>(handle);
    return 0;
}

int ZCALLBACK memoryError(voidpf, voidpf)
{
    return 0;
}

QString sizeText(qint64 bytes)
{
    if (bytes >= (qint64(1) << 30))
        return QStringLiteral("%1 GB").arg(double(bytes) / double(qint64(1) << 30), 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / double(1 << 20), 0, 'f', 1);
}

// Inflates one part while it is read. minizip already stops at the size the directory
// declares, which the archive has checked, so the device never yields more than that.
class PartDevice : public QIODevice
{
public:
    PartDevice(unzFile zip, const QString& describe) : m_zip(zip), m_describe(describe)
    {
        open(QIODevice::ReadOnly);
    }
    ~PartDevice() override
    {
        if (m_zip)
            unzCloseCurrentFile(m_zip);
    }
    bool isSequential() const override { return true; }
    QString failure() const { return m_failure; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (!m_zip || maxSize <= 0)
            return m_zip ? 0 : -1;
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
        }
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 fail()
    {
        if (m_zip)
            unzCloseCurrentFile(m_zip);
        m_zip = nullptr;
        m_failure = QStringLiteral("%1已损坏，无法解压。").arg(m_describe);
        setErrorString(m_failure);
        return -1;
    }

    unzFile m_zip;
    QString m_describe;
    QString m_failure;
};

} // namespace

struct XlsxArchive::Memory
{
    QByteArray bytes;
};

QString xlsxPartFailure(const QIODevice& device)
{
    if (auto* part = dynamic_cast<const PartDevice*>(&device))
        return part->failure();
    return {};
}

void drainXlsxPart(QIODevice& device)
{
    char buffer[65536];
    while (device.read(buffer, sizeof buffer) > 0) {
    }
    const QString failure = xlsxPartFailure(device);
    if (!failure.isEmpty())
        throw EngineError(ErrorKind::Damaged, failure);
}

XlsxArchive::XlsxArchive(const QByteArray& bytes, const QString& path)
    : m_path(path), m_memory(std::make_unique<Memory>())
{
    m_memory->bytes = bytes; // shared, not copied
    zlib_filefunc64_def functions{};
    functions.zopen64_file = memoryOpen;
    functions.zread_file = memoryRead;
    functions.zwrite_file = memoryWrite;
    functions.ztell64_file = memoryTell;
    functions.zseek64_file = memorySeek;
    functions.zclose_file = memoryClose;
    functions.zerror_file = memoryError;
    functions.opaque = &m_memory->bytes;

    const QString broken =
        QStringLiteral("文件“%1”已损坏或不完整，无法作为 .xlsx 工作簿打开。").arg(path);
    m_zip = unzOpen2_64("memory", &functions);
    if (!m_zip)
        throw EngineError(ErrorKind::NotWorkbook, broken);

    unz_global_info64 global{};
    if (unzGetGlobalInfo64(m_zip, &global) != UNZ_OK) {
        unzClose(m_zip);
        throw EngineError(ErrorKind::NotWorkbook, broken);
    }
    // Every directory entry takes at least 46 bytes, so a count beyond that is a lie.
    if (global.number_entry > quint64(bytes.size()) / 46) {
        unzClose(m_zip);
        throw EngineError(ErrorKind::NotWorkbook, broken);
    }

    qint64 total = 0;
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
        const QString describe = QStringLiteral("文件“%1”中的“%2”").arg(path, entry.name);
        const QString key = entry.name.toLower();

        total += entry.size;
        if (total > kMaxTotalBytes) {
            unzClose(m_zip);
            throw EngineError(ErrorKind::TooLarge,
                              QStringLiteral("文件“%1”解压后超过 %2，可能是恶意构造的压缩包，"
                                             "已拒绝读取。")
                                  .arg(path, sizeText(kMaxTotalBytes)));
        }
        // Divided rather than multiplied: a zip64 field may hold any 64-bit size.
        if (entry.size >= kRatioCheckedFrom &&
            quint64(entry.size / kMaxRatio) > quint64(info.compressed_size)) {
            unzClose(m_zip);
            throw EngineError(
                ErrorKind::TooLarge,
                QStringLiteral("%1压缩比异常（%2 解压为 %3），可能是恶意构造的压缩包，已拒绝读取。")
                    .arg(describe, sizeText(qint64(info.compressed_size)), sizeText(entry.size)));
        }
        // Encryption and methods other than stored and deflated are checked when a part is
        // opened: an unread media file in an unusual format must not stop the workbook.
        if (!m_entries.contains(key))
            m_entries.insert(key, entry);
        status = unzGoToNextFile(m_zip);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        unzClose(m_zip);
        throw EngineError(ErrorKind::NotWorkbook, broken);
    }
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
    unz64_file_pos position{found.position, found.directoryIndex};
    unz_file_info64 info{};
    if (unzGoToFilePos64(m_zip, &position) != UNZ_OK ||
        unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        throw EngineError(ErrorKind::Damaged, QStringLiteral("%1已损坏，无法解压。").arg(describe));
    if (info.flag & 1)
        throw EngineError::encrypted(m_path);
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
        throw EngineError(ErrorKind::Damaged, QStringLiteral("%1使用了不支持的压缩方式（%2）。")
                                                  .arg(describe)
                                                  .arg(info.compression_method));
    if (unzOpenCurrentFile(m_zip) != UNZ_OK)
        throw EngineError(ErrorKind::Damaged, QStringLiteral("%1已损坏，无法解压。").arg(describe));
    return std::make_unique<PartDevice>(m_zip, describe);
}

QByteArray XlsxArchive::read(const QString& partName) const
{
    auto device = open(partName);
    QByteArray bytes = device->readAll();
    const QString failure = xlsxPartFailure(*device);
    if (!failure.isEmpty())
        throw EngineError(ErrorKind::Damaged, failure);
    return bytes;
}
