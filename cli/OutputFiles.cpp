#include "cli/OutputFiles.h"

#include "source/EngineError.h"
#include "source/platform/Platform.h"

#include <cerrno>
#include <cstdio>

namespace {

EngineError reportFailure(const QString& given, int error)
{
    return EngineError::cannotWriteReport(given, EngineError::reasonOfErrno(error),
                                          EngineError::kindOfErrno(error));
}

} // namespace

void ReportFiles::add(const WriteTarget& target, const QByteArray& content)
{
    if (target.kind == WriteTarget::Kind::Stream) {
        m_streams.emplace_back(target, content);
        return;
    }
    auto file = std::make_unique<TemporaryFile>(target, reportFailure);
    file->write(content.constData(), content.size());
    m_staged.push_back(std::move(file));
}

void ReportFiles::writeStreams()
{
    for (const auto& [target, content] : m_streams) {
        platform::File file;
        platform::Error error = platform::openForWriting(target.path, file);
        if (error == 0)
            error = platform::writeAll(file, content.constData(), content.size());
        if (error == 0)
            error = file.close();
        if (error != 0)
            throw reportFailure(target.given, error);
    }
}

void ReportFiles::commit()
{
    for (const auto& file : m_staged)
        file->commit();
}

namespace {
int g_standardOutputError = 0;
}

void WriteStandardOutput(const QByteArray& bytes)
{
    const platform::Error error = platform::writeText(platform::Stream::Output, bytes);
    if (error != 0 && g_standardOutputError == 0)
        g_standardOutputError = error;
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
