/*
 * Delivers report bytes to a file or device and tracks failures on standard output. For a target
 * that is not a stream, the constructor writes a temporary file in the target's own directory and
 * commit() renames it; a non-empty m_temporary tells the destructor there is still a file to
 * remove. A stream target is opened only in commit(). Both standard output functions share
 * g_standardOutputError, so FinishStandardOutput() belongs after the last write.
 */
#include "cli/OutputFiles.h"

#include "output/TemporaryFiles.h"
#include "source/EngineError.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Writes all of `bytes` to `fd`; false with errno set when it cannot.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A write may be partial: if 4 of 10 bytes go out, the next call starts at offset 4 and
        // asks for 6.
        const ssize_t count = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // A zero count sets no errno, so EIO gives callers a reason to report.
            if (count == 0)
                errno = EIO;
            return false;
        }
        done += count;
    }
    return true;
}

} // namespace

ReportFile::ReportFile(const WriteTarget& target, const QString& givenName,
                       const QByteArray& content)
    : m_target(target), m_givenName(givenName)
{
    if (target.kind == WriteTarget::Kind::Stream) {
        m_content = content;
        return;
    }
    const int fd =
        CreateTemporaryBeside(target.path, QFileInfo(target.path).absolutePath(), m_temporary);
    if (fd < 0 || !writeAll(fd, content) || ::fsync(fd) != 0) {
        // Saved first because close() may overwrite errno.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        fail(error);
    }
    if (::close(fd) != 0)
        fail(errno);
}

ReportFile::~ReportFile()
{
    if (m_temporary.isEmpty())
        return;
    const QByteArray native = QFile::encodeName(m_temporary);
    ::unlink(native.constData());
    UnregisterTemporaryFile(native);
}

void ReportFile::fail(int error) const
{
    throw EngineError::cannotWriteReport(m_givenName, EngineError::reasonOfErrno(error),
                                         EngineError::kindOfErrno(error));
}

void ReportFile::commit()
{
    if (m_target.kind == WriteTarget::Kind::Stream) {
        const int fd = ::open(QFile::encodeName(m_target.path).constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || !writeAll(fd, m_content)) {
            const int error = errno;
            if (fd >= 0)
                ::close(fd);
            fail(error);
        }
        ::close(fd);
        return;
    }
    // The rename brings the temporary's own mode along, so the replaced file's permissions are
    // copied beforehand.
    if (m_target.kind == WriteTarget::Kind::RegularFile)
        QFile::setPermissions(m_temporary, QFile::permissions(m_target.path));
    const QByteArray native = QFile::encodeName(m_temporary);
    if (std::rename(native.constData(), QFile::encodeName(m_target.path).constData()) != 0)
        fail(errno);
    // Reached only after a successful rename; on failure m_temporary stays set and the destructor
    // unlinks the file.
    UnregisterTemporaryFile(native);
    m_temporary.clear();
}

namespace {
int g_standardOutputError = 0;
}

void WriteStandardOutput(const QByteArray& bytes)
{
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) &&
        g_standardOutputError == 0)
        g_standardOutputError = errno != 0 ? errno : EIO;
}

void FinishStandardOutput()
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    // The stream's error flag catches an earlier failed write even when this flush succeeds.
    if (flushed && !std::ferror(stdout))
        return;
    if (g_standardOutputError == 0)
        g_standardOutputError = errno != 0 ? errno : EIO;
    throw EngineError::cannotWriteStandardOutput(g_standardOutputError);
}
