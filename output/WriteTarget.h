#pragma once

#include <QString>
#include <QStringList>

// Where a file that the tool writes (the output workbook, a report) really lands, decided
// before any work is spent on it.
struct WriteTarget
{
    enum class Kind
    {
        NewFile,     // nothing there yet: written beside it under a temporary name, renamed in
        RegularFile, // an existing file: replaced the same way, keeping its permissions
        Stream,      // a character device or a FIFO: written straight into, never renamed over
    };
    QString path; // the file at the end of any chain of symbolic links, absolute
    Kind kind = Kind::NewFile;
};

// Resolves `path` for writing. Symbolic links are followed to the end of their chain, so
// that the file they point to is replaced rather than the link; a loop is refused. Refused
// too (EngineError, kind BadTarget, naming `what` and the path): a folder, a socket, a
// read-only file (even for a user whom the system would let write it), a missing folder, and
// the same file as any of `inputs`, however it is named (links, "..", hard links).
// `streams` says whether a device or FIFO may be written to; otherwise it is refused too.
WriteTarget ResolveWriteTarget(const QString& path, const QString& what,
                               const QStringList& inputs = {}, bool streams = false);

// Whether two names denote one existing file (same device and inode).
bool IsSameFile(const QString& a, const QString& b);
