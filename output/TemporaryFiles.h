#pragma once

#include <QByteArray>
#include <QString>

// The temporary files being written right now, so that a program stopped by a signal
// (Ctrl-C, a kill) can remove them on its way out: the file it was about to replace stays as
// it was, and no half-written temporary is left beside it.
//
// Registers a temporary file by its native name (a few at a time; beyond that it simply
// is not removed on a signal). Unregister it once it has been renamed into place or removed.
void RegisterTemporaryFile(const QByteArray& nativePath);
void UnregisterTemporaryFile(const QByteArray& nativePath);

// Removes every registered file. Safe to call from a signal handler.
void RemoveRegisteredTemporaryFiles() noexcept;

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove the registered files and then
// end the program by the same signal, as it would have ended without them.
void RemoveTemporaryFilesOnSignals();

// Creates an empty file under a fresh name beside `target` in `folder`
// ("<folder>/.~<name>.<random>.tmp"), exclusively so that a name clash never overwrites a
// stranger's file, and registers it. Returns its descriptor, open for writing, and sets
// `path`; or -1 with errno set and `path` empty.
int CreateTemporaryBeside(const QString& target, const QString& folder, QString& path);
