#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cerrno>
#include <cstdint>
#include <memory>

// Windows' C runtime has no number for a full disk quota; its own failure is given this one.
#ifndef EDQUOT
#define EDQUOT 10122
#endif

// The few calls into the operating system that the engine and both front ends make: files,
// folders, file names, signals and memory. This header declares them once; each system has
// its own implementation file beside it (PlatformPosix.cpp, ...), and nothing outside this
// folder includes a system header for them.
//
// Failures are errno values on every system (an implementation translates its own codes), so
// that one table of reasons words them all (EngineError::reasonOfErrno). 0 is success.
namespace platform {

using Error = int;

// ---- File names

// The command line as the system gives it. A file name on the command line of a POSIX system
// is a string of bytes that need not be UTF-8 (an archive unpacked from Windows leaves GBK
// names); bytes that are not UTF-8 are kept, as the characters U+DC80..U+DCFF, so that every
// call below that takes the name finds the very same file.
QStringList arguments(int argc, char** argv);
// A name for messages: the kept bytes of a name that is not UTF-8 are shown as "\xC4",
// everything else as it is.
QString displayName(const QString& name);
// The current working folder, absolute.
QString currentFolder();

// ---- Files

enum class FileKind
{
    Regular,
    Folder,
    Stream, // a character device or a FIFO: written straight into, never renamed over
    Link,   // only where links are not followed
    Other,  // a socket, a block device
};

// What makes a file the same file under any name (device and inode).
struct FileIdentity
{
    quint64 volume = 0;
    quint64 index = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct FileStatus
{
    FileKind kind = FileKind::Other;
    qint64 size = 0;
    qint64 modified = 0; // in nanoseconds; only ever compared
    FileIdentity identity;
    // Whether its owner lets it be written: a rename replaces a write-protected file as
    // readily as any other, and an administrator may write anything, so the protection the
    // owner gave it is what counts. Set by status(path) only.
    bool writable = false;
    quint32 permissions = 0; // the system's own form, for copyPermissions
};

// An open file or folder; closed when it goes. Move only.
class File
{
public:
    File() = default;
    explicit File(std::intptr_t handle) : m_handle(handle) {}
    ~File() { close(); }
    File(File&& other) noexcept : m_handle(other.release()) {}
    File& operator=(File&& other) noexcept
    {
        if (this != &other) {
            close();
            m_handle = other.release();
        }
        return *this;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool isOpen() const { return m_handle != -1; }
    std::intptr_t handle() const { return m_handle; }
    std::intptr_t release() noexcept
    {
        const std::intptr_t handle = m_handle;
        m_handle = -1;
        return handle;
    }
    // Closes it, saying whether the system reported a failure (a write that could not be
    // completed on a network disk shows up here).
    Error close() noexcept;

private:
    std::intptr_t m_handle = -1;
};

// Opens a file for reading; a FIFO does not make it wait for a writer.
Error openForReading(const QString& path, File& file);
// Opens an existing file for writing into it as it is (a device or FIFO a report goes to).
Error openForWriting(const QString& path, File& file);
Error status(const File& file, FileStatus& status);
// Follows links.
Error status(const QString& path, FileStatus& status);
// One read of up to `count` bytes at `offset`; `got` is 0 at the end of the file. It moves no
// position that another read shares, so several threads may read one file at once.
Error readAt(const File& file, qint64 offset, char* into, qint64 count, qint64& got);
// Writes all of it at the file's position.
Error writeAll(const File& file, const char* data, qint64 count);
Error seek(const File& file, qint64 offset, int whence, qint64& position); // SEEK_SET, ...
// Makes what was written durable, so that a crash right after a rename leaves the new
// content, not an empty file.
Error flushToDisk(const File& file);
// Starts writing that much of the file from `offset` to disk without waiting for it, so that a
// later flushToDisk of a long file has little left to wait for. Only a hint: where the system
// has no such call it does nothing, and a failure shows at flushToDisk.
void startFlushToDisk(const File& file, qint64 offset, qint64 count);
// Gives `file` the permissions `like` has.
Error copyPermissions(const FileStatus& like, const File& file);

// The name at the end of the chain of links that starts at `path`, absolute, its folder given
// without links or "..", so that one file has one final name; it need not exist. ELOOP when
// the chain loops.
Error resolveLinks(const QString& path, QString& resolved);

// A folder held open: what is checked in it and what is then done in it happen in the same
// folder, even if its name is made to point elsewhere meanwhile. Names are single entries.
class Folder
{
public:
    Error open(const QString& path);
    const QString& path() const { return m_path; }
    const FileIdentity& identity() const { return m_identity; }
    // Links are not followed: a link is FileKind::Link.
    Error status(const QString& name, FileStatus& status) const;
    // Creates `name` for writing, failing with EEXIST rather than touching a file already there.
    Error createNew(const QString& name, File& file) const;
    // Puts `from` in the place of `to` in one step; whoever opens `to` sees either file whole.
    Error replace(const QString& from, const QString& to) const;
    Error remove(const QString& name) const;

private:
    QString m_path;
    File m_handle;
    FileIdentity m_identity;
};

// ---- The process

// A write into a closed pipe, or past the file-size limit, fails with its error (EPIPE,
// EFBIG) for the write check to report, instead of ending the program without a word.
void ignoreWriteSignals();
// Files removed should the program be ended by a signal (Ctrl-C, a kill, a closed terminal),
// so that none of our temporaries is left. A few at a time; beyond that one is simply not
// removed on a signal. Registered before the file exists, so that a signal right after its
// creation finds it.
void removeOnTermination(const QString& path);
void keepOnTermination(const QString& path);
// Installs that removal; the program then ends by the same signal, as it would have.
void removeFilesOnTermination();

// The processors this process may run on (affinity and container limits included).
int usableProcessors();
// Memory this process may still take, in bytes: what the system has available, and no more
// than is left under the process's address-space limit; -1 when unknown.
qint64 availableMemory();
// What starting a thread that allocates takes of availableMemory() before it allocates
// anything: under an address-space limit, its stack and the room the allocator reserves for
// it count in full, used or not; otherwise next to nothing.
qint64 memoryReservedByThread();

// ---- Console and desktop

enum class Stream
{
    Output,
    Error,
};

// Whether the standard stream is a terminal or console a person reads.
bool isConsole(Stream stream);
// Writes UTF-8 text to the standard stream: as characters on a Windows console, which would
// read bytes in its own code page, as the bytes themselves everywhere else.
Error writeText(Stream stream, const QByteArray& utf8);
// Makes "\r\033[K" erase the line on the stream's console (a Windows console needs its
// terminal mode for that); false when it cannot.
bool enableLineErasing(Stream stream);
// A window program started from a console writes its --help there: Windows gives such a
// program no console of its own. Nothing to do elsewhere.
void attachToParentConsole();
// Whether a window needs a display server named in the environment (X11, Wayland).
bool windowsNeedDisplayServer();
// Whether the system itself knows which program opens a file (Windows' file associations),
// rather than this program finding it among the desktop's entries.
bool systemOpensFiles();
// The interface font and its stand-ins, the first that is installed wins.
QStringList interfaceFontFamilies();

// ---- Text in 8-bit code pages

// Decodes the text of old file formats written in a Windows code page (936, 10000, 1252,
// ...). Made once and reused for every text of one file, since finding a code page's table
// costs more than decoding a short text with it. A code page the system cannot decode is
// read as 1252. A byte, or a lead byte with what follows it, that is no character of the
// code page becomes one U+FFFD, as does a multi-byte character cut short at the end.
class CodePageDecoder
{
public:
    CodePageDecoder();
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;

    void setCodePage(int codePage);
    QString decode(QByteArrayView bytes);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
