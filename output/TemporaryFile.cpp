#include "output/TemporaryFile.h"

#include "source/EngineError.h"

#include <QRandomGenerator>
#include <cerrno>

TemporaryFile::TemporaryFile(const WriteTarget& target, Failure failure)
    : m_target(target), m_failure(failure)
{
    if (const platform::Error error = m_folder.open(target.folderPath()))
        fail(error);
    // Shortened, so that a target name near the file system's limit still gets one.
    const QString base = target.fileName().left(64);
    platform::Error error = EEXIST;
    for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt) {
        m_name = QStringLiteral(".~%1.%2.tmp")
                     .arg(base)
                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        // Registered before it exists: a signal right after it is made must find it.
        platform::removeOnTermination(path());
        error = m_folder.createNew(m_name, m_file);
        if (error != 0)
            platform::keepOnTermination(path());
    }
    if (error != 0) {
        m_name.clear();
        fail(error);
    }
}

TemporaryFile::~TemporaryFile()
{
    remove();
}

QString TemporaryFile::path() const
{
    return m_folder.path() + QLatin1Char('/') + m_name;
}

void TemporaryFile::remove() noexcept
{
    m_file.close();
    if (m_name.isEmpty())
        return;
    m_folder.remove(m_name);
    platform::keepOnTermination(path());
    m_name.clear();
}

void TemporaryFile::fail(int error) const
{
    throw m_failure(m_target.given, error);
}

void TemporaryFile::write(const char* data, qint64 size)
{
    if (const platform::Error error = platform::writeAll(m_file, data, size))
        fail(error);
}

void TemporaryFile::commit(const std::function<void()>& beforeReplace)
{
    try {
        // On disk before it takes the target's place: a crash right after the rename must
        // not leave an empty file where the old one was.
        if (const platform::Error error = platform::flushToDisk(m_file))
            fail(error);
        if (m_target.kind == WriteTarget::Kind::RegularFile)
            platform::copyPermissions(m_target.found, m_file);
        if (const platform::Error error = m_file.close())
            fail(error);
        if (beforeReplace)
            beforeReplace();
        CheckWriteTargetUnchanged(m_target, m_folder);
        if (const platform::Error error = m_folder.replace(m_name, m_target.fileName()))
            fail(error);
    } catch (...) {
        remove();
        throw;
    }
    platform::keepOnTermination(path());
    m_name.clear();
}
