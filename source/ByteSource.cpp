#include "source/ByteSource.h"

#include "source/EngineError.h"
#include "source/platform/Platform.h"

#include <cerrno>
#include <cstring>

namespace {

EngineError folderError(const QString& path)
{
    return EngineError(
        ErrorKind::FileUnreadable,
        QStringLiteral("“%1”是一个文件夹，不是工作簿文件，请选择 .xls 或 .xlsx 文件。").arg(path));
}

// An open file read at an offset each time, so that reads at different offsets (and from
// several threads) never disturb one another. It is not mapped: a file cut short by another program
// while mapped would kill us with a bus error, where a read merely comes back short.
//
// What was learnt of the file's layout when it was opened (allocation tables, directories,
// shared strings) is kept while sheets are read again later, so a file rewritten in place by
// another program must not be read through it: every read first checks that the file's size
// and modification time are still those it was opened with. One fstat per read is cheap
// beside the window of a few hundred KiB the readers take at a time.
class FileSource final : public ByteSource
{
public:
    FileSource(const QString& path, platform::File file, const platform::FileStatus& status)
        : ByteSource(path, status.size), m_file(std::move(file)), m_modified(status.modified)
    {
    }

    void readAt(qint64 offset, char* into, qint64 count) const override
    {
        checkUnchanged();
        while (count > 0) {
            qint64 got = 0;
            if (const platform::Error error = platform::readAt(m_file, offset, into, count, got))
                throw EngineError::cannotRead(path(), error);
            if (got == 0)
                throw cutShort();
            into += got;
            offset += got;
            count -= got;
        }
    }

private:
    EngineError cutShort() const
    {
        return EngineError::damaged(path(),
                                    QStringLiteral("文件在打开之后变短了，可能正被别的程序改写"));
    }

    void checkUnchanged() const
    {
        platform::FileStatus now;
        if (const platform::Error error = platform::status(m_file, now))
            throw EngineError::cannotRead(path(), error);
        if (now.size < size())
            throw cutShort();
        if (now.size != size() || now.modified != m_modified)
            throw EngineError::changedWhileOpen(path());
    }

    platform::File m_file;
    qint64 m_modified;
};

class MemorySource final : public ByteSource
{
public:
    MemorySource(const QByteArray& bytes, const QString& path)
        : ByteSource(path, bytes.size()), m_bytes(bytes)
    {
    }
    void readAt(qint64 offset, char* into, qint64 count) const override
    {
        if (count > 0)
            std::memcpy(into, m_bytes.constData() + offset, size_t(count));
    }

private:
    QByteArray m_bytes;
};

// The readers check every position against the file before they read; this is the last line
// should one slip through.
void checkRange(const ByteSource& source, qint64 offset, qint64 count)
{
    if (offset < 0 || count < 0 || offset > source.size() || count > source.size() - offset)
        throw EngineError::damaged(source.path(), QStringLiteral("数据位置超出了文件末尾"));
}

} // namespace

void ByteSource::read(qint64 offset, char* into, qint64 count) const
{
    checkRange(*this, offset, count);
    readAt(offset, into, count);
}

QByteArray ByteSource::read(qint64 offset, qint64 count) const
{
    checkRange(*this, offset, count);
    QByteArray bytes;
    try {
        // Not resize(): that rounds the allocation up to the next step of its growth curve
        // (64 MiB for a 46 MB read); the constructor allocates the size asked for.
        bytes = QByteArray(qsizetype(count), Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        throw EngineError::outOfMemoryReading(path());
    }
    readAt(offset, bytes.data(), count);
    return bytes;
}

std::shared_ptr<const ByteSource> openFileSource(const QString& path)
{
    platform::File file;
    if (const platform::Error error = platform::openForReading(path, file)) {
        if (error == ENOENT)
            throw EngineError::fileMissing(path);
        if (error == EISDIR)
            throw folderError(path);
        throw EngineError::cannotOpen(path, error);
    }
    platform::FileStatus status;
    if (const platform::Error error = platform::status(file, status))
        throw EngineError::cannotOpen(path, error);
    if (status.kind != platform::FileKind::Regular) {
        if (status.kind == platform::FileKind::Folder)
            throw folderError(path);
        throw EngineError(ErrorKind::FileUnreadable,
                          QStringLiteral("“%1”不是普通文件（而是设备、管道或套接字），"
                                         "不能作为工作簿读取。")
                              .arg(path));
    }
    try {
        return std::make_shared<FileSource>(path, std::move(file), status);
    } catch (const std::bad_alloc&) {
        throw EngineError::outOfMemoryReading(path);
    }
}

std::shared_ptr<const ByteSource> memorySource(const QByteArray& bytes, const QString& path)
{
    return std::make_shared<MemorySource>(bytes, path);
}
