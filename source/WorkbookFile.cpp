#include "source/EngineError.h"
#include "source/RawSheet.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The reason a file could not be opened or read, in the user's words.
QString systemReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有读取它的权限");
    case EISDIR:
        return QStringLiteral("这是一个文件夹，不是文件");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("文件不存在");
    case ELOOP:
        return QStringLiteral("符号链接层数过多（可能成环）");
    case ENAMETOOLONG:
        return QStringLiteral("路径太长");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("同时打开的文件太多");
    case ENOMEM:
        return QStringLiteral("内存不足");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    default:
        return QStringLiteral("系统错误 %1").arg(error);
    }
}

// The whole file. Only a regular file is read: a device such as /dev/zero never ends and a
// pipe may block forever, so both are refused before a byte is read; what is read is capped
// at the size the file had when it was opened.
QByteArray readWholeFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO must not wait for a writer before we can refuse it.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            throw EngineError::fileMissing(path);
        if (error == EISDIR)
            throw EngineError(
                ErrorKind::FileUnreadable,
                QStringLiteral("“%1”是一个文件夹，不是工作簿文件，请选择 .xls 或 .xlsx 文件。")
                    .arg(path));
        throw EngineError(ErrorKind::FileUnreadable,
                          QStringLiteral("无法打开文件“%1”：%2。").arg(path, systemReason(error)));
    }
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const bool directory = S_ISDIR(status.st_mode);
        ::close(fd);
        if (directory)
            throw EngineError(
                ErrorKind::FileUnreadable,
                QStringLiteral("“%1”是一个文件夹，不是工作簿文件，请选择 .xls 或 .xlsx 文件。")
                    .arg(path));
        throw EngineError(ErrorKind::FileUnreadable,
                          QStringLiteral("“%1”不是普通文件（而是设备、管道或套接字），"
                                         "不能作为工作簿读取。")
                              .arg(path));
    }
    // Back to blocking reads: a regular file never blocks, but the flag must not leak.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QByteArray bytes;
    qint64 done = 0;
    try {
        bytes.resize(qsizetype(status.st_size));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        throw EngineError::outOfMemory(QStringLiteral("读取文件“%1”").arg(path));
    }
    while (done < bytes.size()) {
        const ssize_t count = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            const int error = errno;
            ::close(fd);
            throw EngineError(
                ErrorKind::FileUnreadable,
                QStringLiteral("读取文件“%1”失败：%2。").arg(path, systemReason(error)));
        }
        if (count == 0)
            break; // the file shrank while it was read: what is there is all there is
        done += count;
    }
    ::close(fd);
    bytes.resize(qsizetype(done));
    return bytes;
}

} // namespace

std::unique_ptr<WorkbookFile> openWorkbookFile(const QString& path)
{
    const QByteArray bytes = readWholeFile(path);

    static const char cfbMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (bytes.startsWith(QByteArray::fromRawData(cfbMagic, 8)))
        return openXlsWorkbook(bytes, path);
    if (bytes.startsWith("PK\x03\x04"))
        return openXlsxWorkbook(bytes, path);
    // A bare BIFF2-4 worksheet stream starts with a BOF record of its own version.
    // (BOF is 0x0009, 0x0209, 0x0409 or 0x0809 little-endian; only 0x0809 lives in a
    // compound file.)
    if (bytes.size() >= 4) {
        const quint8 low = static_cast<quint8>(bytes[0]);
        const quint8 high = static_cast<quint8>(bytes[1]);
        if (low == 0x09 && (high == 0x00 || high == 0x02 || high == 0x04))
            throw EngineError::oldFormat(path);
    }
    throw EngineError::notWorkbook(path);
}
