#pragma once

#include "output/WriteTarget.h"
#include "source/platform/Platform.h"

#include <QString>
#include <functional>

class EngineError;

// A file written under a temporary name beside its target and put in the target's place by
// commit() only once it is complete and on disk: until then the target stays as it was, and a
// temporary that is not committed (a failure, an exception, Ctrl-C) is removed. The output
// workbook and the report files are written this way.
//
// It is made in the target's folder held open, so that the check before the rename and the
// rename itself act on that folder whatever its name comes to mean meanwhile.
class TemporaryFile
{
public:
    // How a failure is worded: the system's error for the file as the user named it.
    using Failure = EngineError (*)(const QString& given, int error);

    // Creates it right away, so that a folder we cannot write to fails before the work.
    // Throws `failure` when it cannot; nothing is then left behind.
    TemporaryFile(const WriteTarget& target, Failure failure);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const platform::File& file() const { return m_file; }
    // The temporary's own name, for tests and messages about it.
    QString path() const;
    // Writes all of it; throws the failure.
    void write(const char* data, qint64 size);
    // Flushes it to disk, gives it the permissions of the file it replaces, runs
    // `beforeReplace` (whatever must succeed before the target changes), checks that the
    // target is still what was resolved (CheckWriteTargetUnchanged) and puts it in place.
    // Throws the failure, or the check's refusal; the temporary is then removed.
    void commit(const std::function<void()>& beforeReplace = {});
    [[noreturn]] void fail(int error) const;

private:
    void remove() noexcept;

    WriteTarget m_target;
    Failure m_failure;
    platform::Folder m_folder;
    QString m_name; // in the folder; empty once committed or removed
    platform::File m_file;
};
