#pragma once

#include "source/platform/Platform.h"

#include <QString>
#include <QStringList>
#include <vector>

// Where a file that the tool writes (the output workbook, a report) really lands, decided
// once, before any work is spent on it, together with what it found there, so that the
// moment the file is put in place can check that nothing has changed meanwhile.
struct WriteTarget
{
    enum class Kind
    {
        NewFile,     // nothing there yet: written beside it under a temporary name, renamed in
        RegularFile, // an existing file: replaced the same way, keeping its permissions
        Stream,      // a character device or a FIFO: written straight into, never renamed over
    };
    QString given; // the name as the user gave it
    QString what;  // how messages call it ("输出文件")
    QString path;  // the file at the end of any chain of symbolic links, absolute
    Kind kind = Kind::NewFile;
    platform::FileStatus found;                          // the file there (RegularFile, Stream)
    platform::FileIdentity folder;                       // the folder it is in
    QStringList inputs;                                  // the files it must never be
    std::vector<platform::FileIdentity> inputIdentities; // theirs, where they exist

    // The folder part of `path` and the name in it.
    QString folderPath() const;
    QString fileName() const;
};

// Resolves `path` for writing. Symbolic links are followed to the end of their chain, so
// that the file they point to is replaced rather than the link; a loop is refused. Refused
// too (EngineError, kind BadTarget, naming `what` and the path): a folder, a socket, a
// read-only file (even for a user whom the system would let write it), a missing folder, and
// the same file as any of `inputs`, however it is named (links, "..", hard links).
// `streams` says whether a device or FIFO may be written to; otherwise it is refused too.
WriteTarget ResolveWriteTarget(const QString& path, const QString& what,
                               const QStringList& inputs = {}, bool streams = false);

// Checks, in `folder` (the target's folder, held open since the temporary file was made in
// it), that the target is still what ResolveWriteTarget found: the given name still leads to
// it, the folder is still the one of that name, the file in it is the same one (or still
// none), and none of the inputs. Throws EngineError (BadTarget) when anything changed, so
// that a link re-pointed while the tables were made never lets the save replace another file.
void CheckWriteTargetUnchanged(const WriteTarget& target, const platform::Folder& folder);

// Whether two names denote one existing file (same device and inode).
bool IsSameFile(const QString& a, const QString& b);
