// The platform calls on Windows. Every name goes to the system as UTF-16 (the narrow calls
// would read it in the ANSI code page, where Chinese names outside it become "?"), and every
// failure is translated into the errno value the rest of the program words.
#include "source/platform/Platform.h"
#include "source/platform/TerminationSlots.h"

#include <QDir>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

namespace platform {

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which mingw's headers lack.
constexpr DWORD DiskQuotaExceeded = 1295;

Error fromWindows(DWORD code)
{
    switch (code) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case DiskQuotaExceeded:
        return EDQUOT;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_HANDLE:
        return EINVAL;
    default:
        return EIO;
    }
}

Error lastError()
{
    return fromWindows(::GetLastError());
}

// The system's form of a name: backslashes, and a bare drive ("C:") meaning its root, not
// the drive's current folder.
std::wstring toWide(const QString& path)
{
    QString native = QDir::toNativeSeparators(path);
    if (native.size() == 2 && native[1] == QLatin1Char(':'))
        native += QLatin1Char('\\');
    return native.toStdWString();
}

// A name from the system, with the forward slashes the rest of the program uses.
QString fromWide(const wchar_t* name, size_t length)
{
    return QDir::fromNativeSeparators(QString::fromWCharArray(name, qsizetype(length)));
}

HANDLE handleOf(const File& file)
{
    return reinterpret_cast<HANDLE>(file.handle());
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

qint64 toNanoseconds(const FILETIME& time)
{
    return qint64((quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime) * 100;
}

Error fill(HANDLE handle, FileStatus& status)
{
    status = FileStatus();
    const DWORD type = ::GetFileType(handle);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
        status.kind = FileKind::Stream;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info))
        return lastError();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        status.kind = FileKind::Link; // opened without following it
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        status.kind = FileKind::Folder;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
        status.kind = FileKind::Other;
    else
        status.kind = FileKind::Regular;
    status.size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    status.modified = toNanoseconds(info.ftLastWriteTime);
    // The volume serial and the file index are what st_dev and st_ino are on POSIX: st_ino
    // of the C runtime is 0 for every file, so every file would look like every other.
    status.identity = {quint64(info.dwVolumeSerialNumber),
                       (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    status.permissions = quint32(info.dwFileAttributes);
    // A folder's read-only attribute is a shell marker, not a protection.
    status.writable =
        status.kind == FileKind::Folder || (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
    return 0;
}

// Opens `path` only to look at it; `flags` adds FILE_FLAG_OPEN_REPARSE_POINT to look at a
// link itself.
Error statusOf(const std::wstring& path, DWORD flags, FileStatus& status)
{
    HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return lastError();
    const Error error = fill(handle, status);
    ::CloseHandle(handle);
    return error;
}

// The final name of an open file or folder, without the "\\?\" the system puts in front.
Error finalName(HANDLE handle, QString& name)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFinalPathNameByHandleW(handle, buffer.data(), DWORD(buffer.size()), 0);
        if (length == 0)
            return lastError();
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(length + 1);
    }
    if (buffer.starts_with(L"\\\\?\\UNC\\"))
        buffer = L"\\\\" + buffer.substr(8);
    else if (buffer.starts_with(L"\\\\?\\"))
        buffer = buffer.substr(4);
    name = fromWide(buffer.data(), buffer.size());
    return 0;
}

QString joined(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The absolute form of a name: the system's own reading, so that "\dir\file" (the current
// drive's root), "C:file" (the drive's current folder) and ".." mean what they mean to it.
QString absolute(const QString& path)
{
    const std::wstring wide = toWide(path);
    const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return QDir::fromNativeSeparators(path);
    std::wstring buffer(length, L'\0');
    const DWORD got = ::GetFullPathNameW(wide.c_str(), length, buffer.data(), nullptr);
    if (got == 0 || got >= length)
        return QDir::fromNativeSeparators(path);
    return fromWide(buffer.data(), got);
}

// ---- Removal on Ctrl-C, a closed console window, logoff and shutdown.
TerminationSlots<wchar_t, 32767> g_registered;

BOOL WINAPI onConsoleControl(DWORD)
{
    g_registered.removeAll([](const wchar_t* path) { ::DeleteFileW(path); });
    return FALSE; // the system's own handling goes on and ends the program
}

// ---- Console

HANDLE standardHandle(Stream stream)
{
    return ::GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool isConsoleHandle(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

std::FILE* crtStream(Stream stream)
{
    return stream == Stream::Output ? stdout : stderr;
}

} // namespace

// ---- Names

QStringList arguments(int argc, char** argv)
{
    // The narrow argv of the C runtime is in the ANSI code page: a Chinese name outside it
    // arrives as "?". The wide command line is the one the user typed; of it, the entries
    // argv still has (the application may have taken its own options out) are kept, each
    // found by its narrow form.
    QStringList wide;
    int count = 0;
    wchar_t** line = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (line == nullptr)
        return wide;
    for (int i = 0; i < count; ++i)
        wide << QString::fromWCharArray(line[i]);
    ::LocalFree(line);
    if (argc == wide.size())
        return wide;
    QStringList kept;
    qsizetype next = 0;
    for (int i = 0; i < argc; ++i) {
        const QByteArray narrow(argv[i]);
        qsizetype found = next;
        while (found < wide.size() && wide[found].toLocal8Bit() != narrow)
            ++found;
        if (found == wide.size()) {
            kept << QString::fromLocal8Bit(narrow);
            continue;
        }
        kept << wide[found];
        next = found + 1;
    }
    return kept;
}

QString displayName(const QString& name)
{
    return name; // names are UTF-16 here: every one is shown as it is
}

QString currentFolder()
{
    const DWORD length = ::GetCurrentDirectoryW(0, nullptr);
    std::wstring buffer(length, L'\0');
    const DWORD got = ::GetCurrentDirectoryW(length, buffer.data());
    if (got == 0 || got >= length)
        return QStringLiteral(".");
    return fromWide(buffer.data(), got);
}

// ---- Files

Error File::close() noexcept
{
    if (m_handle == -1)
        return 0;
    HANDLE handle = reinterpret_cast<HANDLE>(release());
    return ::CloseHandle(handle) ? 0 : lastError();
}

Error openForReading(const QString& path, File& file)
{
    // Others may go on reading, writing, renaming and deleting it: a spreadsheet program
    // saving over the workbook replaces it as it would with nobody reading.
    HANDLE handle = ::CreateFileW(toWide(path).c_str(), GENERIC_READ, ShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return lastError();
    file = File(reinterpret_cast<std::intptr_t>(handle));
    return 0;
}

Error openForWriting(const QString& path, File& file)
{
    HANDLE handle =
        ::CreateFileW(toWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return lastError();
    file = File(reinterpret_cast<std::intptr_t>(handle));
    return 0;
}

Error status(const File& file, FileStatus& status)
{
    return fill(handleOf(file), status);
}

Error status(const QString& path, FileStatus& status)
{
    return statusOf(toWide(path), 0, status);
}

Error readAt(const File& file, qint64 offset, char* into, qint64 count, qint64& got)
{
    // A read with its own offset leaves nothing shared between threads reading at once.
    OVERLAPPED at{};
    at.Offset = DWORD(quint64(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = DWORD(quint64(offset) >> 32);
    DWORD read = 0;
    const DWORD wanted = DWORD(std::min<qint64>(count, 1 << 30));
    if (!::ReadFile(handleOf(file), into, wanted, &read, &at)) {
        const DWORD code = ::GetLastError();
        if (code != ERROR_HANDLE_EOF)
            return fromWindows(code);
        read = 0;
    }
    got = qint64(read);
    return 0;
}

Error writeAll(const File& file, const char* data, qint64 count)
{
    while (count > 0) {
        DWORD written = 0;
        const DWORD chunk = DWORD(std::min<qint64>(count, 1 << 30));
        if (!::WriteFile(handleOf(file), data, chunk, &written, nullptr))
            return lastError();
        if (written == 0)
            return EIO;
        data += written;
        count -= written;
    }
    return 0;
}

Error seek(const File& file, qint64 offset, int whence, qint64& position)
{
    const DWORD method = whence == SEEK_CUR   ? FILE_CURRENT
                         : whence == SEEK_END ? FILE_END
                                              : FILE_BEGIN;
    LARGE_INTEGER distance{}, now{};
    distance.QuadPart = offset;
    if (!::SetFilePointerEx(handleOf(file), distance, &now, method))
        return lastError();
    position = qint64(now.QuadPart);
    return 0;
}

Error flushToDisk(const File& file)
{
    return ::FlushFileBuffers(handleOf(file)) ? 0 : lastError();
}

void startFlushToDisk(const File&, qint64, qint64)
{
    // Windows has no call that starts the write-back of a range without waiting for it;
    // FlushFileBuffers at the end does all of it.
}

Error copyPermissions(const FileStatus& like, const File& file)
{
    // Who may read or write a file is its folder's inherited access list, as for any new
    // file; what the replaced file carried of its own is its hidden and archive marks.
    constexpr DWORD Kept =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO info{};
    if (!::GetFileInformationByHandleEx(handleOf(file), FileBasicInfo, &info, sizeof info))
        return lastError();
    info.FileAttributes = (info.FileAttributes & ~Kept) | (DWORD(like.permissions) & Kept);
    if (info.FileAttributes == 0)
        info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(handleOf(file), FileBasicInfo, &info, sizeof info)
               ? 0
               : lastError();
}

Error resolveLinks(const QString& path, QString& resolved)
{
    const QString full = absolute(path);
    // The file itself when it exists (the system follows every link to its end), else its
    // folder, with the name as given.
    HANDLE handle = ::CreateFileW(toWide(full).c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        const Error error = finalName(handle, resolved);
        ::CloseHandle(handle);
        if (error == 0)
            return 0;
    } else if (::GetLastError() == ERROR_CANT_RESOLVE_FILENAME) {
        return ELOOP;
    }
    const qsizetype slash = full.lastIndexOf(QLatin1Char('/'));
    const QString name = full.mid(slash + 1);
    const QString folder = full.left(slash);
    handle = ::CreateFileW(toWide(folder).c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    QString canonical;
    if (handle != INVALID_HANDLE_VALUE) {
        const Error error = finalName(handle, canonical);
        ::CloseHandle(handle);
        if (error == 0) {
            resolved = joined(canonical, name);
            return 0;
        }
    }
    resolved = full;
    return 0;
}

// ---- Folders

Error Folder::open(const QString& path)
{
    // Held without sharing deletion: while it is open the folder can be neither renamed nor
    // removed, so the names below keep meaning this very folder.
    HANDLE handle = ::CreateFileW(toWide(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return lastError();
    m_handle = File(reinterpret_cast<std::intptr_t>(handle));
    m_path = path;
    FileStatus own;
    if (const Error error = platform::status(m_handle, own))
        return error;
    if (own.kind != FileKind::Folder)
        return ENOTDIR;
    m_identity = own.identity;
    return 0;
}

Error Folder::status(const QString& name, FileStatus& status) const
{
    return statusOf(toWide(joined(m_path, name)), FILE_FLAG_OPEN_REPARSE_POINT, status);
}

Error Folder::createNew(const QString& name, File& file) const
{
    // Deletion shared: the finished file is renamed into place while this handle may still
    // be open.
    HANDLE handle = ::CreateFileW(
        toWide(joined(m_path, name)).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return lastError();
    file = File(reinterpret_cast<std::intptr_t>(handle));
    return 0;
}

Error Folder::replace(const QString& from, const QString& to) const
{
    // One rename that replaces the old file (std::rename refuses an existing target), written
    // through before it returns.
    return ::MoveFileExW(toWide(joined(m_path, from)).c_str(), toWide(joined(m_path, to)).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : lastError();
}

Error Folder::remove(const QString& name) const
{
    return ::DeleteFileW(toWide(joined(m_path, name)).c_str()) ? 0 : lastError();
}

// ---- The process

void ignoreWriteSignals()
{
    // Nothing to do: a write into a closed pipe fails with ERROR_NO_DATA, which is EPIPE here,
    // and there is no file-size signal.
}

void removeOnTermination(const QString& path)
{
    g_registered.add(toWide(path));
}

void keepOnTermination(const QString& path)
{
    g_registered.drop(toWide(path));
}

void removeFilesOnTermination()
{
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

int usableProcessors()
{
    DWORD_PTR process = 0, system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return std::max(1, std::popcount(quint64(process)));
    return std::max(1, int(std::thread::hardware_concurrency()));
}

qint64 availableMemory()
{
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    if (!::GlobalMemoryStatusEx(&memory))
        return -1;
    // Physical memory free, and no more than the process's own address space has left.
    return qint64(std::min(memory.ullAvailPhys, memory.ullAvailVirtual));
}

qint64 memoryReservedByThread()
{
    // A thread's stack is only reserved address space, of which a 64-bit process has more
    // than memory; what it allocates comes out of the same free memory as everything else.
    return 0;
}

// ---- Console

bool isConsole(Stream stream)
{
    return isConsoleHandle(standardHandle(stream));
}

Error writeText(Stream stream, const QByteArray& utf8)
{
    std::FILE* crt = crtStream(stream);
    HANDLE handle = standardHandle(stream);
    if (!isConsoleHandle(handle)) {
        // A file or a pipe takes the bytes, as they are on every system: the C runtime's text
        // mode would make each "\n" a "\r\n".
        static const bool binary = [] {
            _setmode(_fileno(stdout), _O_BINARY);
            _setmode(_fileno(stderr), _O_BINARY);
            return true;
        }();
        (void)binary;
        if (std::fwrite(utf8.constData(), 1, size_t(utf8.size()), crt) != size_t(utf8.size()))
            return errno != 0 ? errno : EIO;
        return 0;
    }
    // The console reads bytes in its own code page; as characters it shows Chinese whatever
    // that page is.
    std::fflush(crt);
    const std::wstring text = QString::fromUtf8(utf8).toStdWString();
    const wchar_t* at = text.c_str();
    size_t left = text.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD chunk = DWORD(std::min<size_t>(left, 16384));
        if (!::WriteConsoleW(handle, at, chunk, &written, nullptr))
            return lastError();
        if (written == 0)
            return EIO;
        at += written;
        left -= written;
    }
    return 0;
}

bool enableLineErasing(Stream stream)
{
    HANDLE handle = standardHandle(stream);
    DWORD mode = 0;
    if (!::GetConsoleMode(handle, &mode))
        return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

void attachToParentConsole()
{
    // A window program has no console of its own; started from one, it writes into that.
    // Standard handles already given (a redirection to a file or pipe) stay as they are.
    if (isConsoleHandle(standardHandle(Stream::Output)) || !::AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    const auto reopen = [](DWORD which, std::FILE* crt) {
        HANDLE now = ::GetStdHandle(which);
        if (now != nullptr && now != INVALID_HANDLE_VALUE &&
            ::GetFileType(now) != FILE_TYPE_UNKNOWN)
            return;
        HANDLE console =
            ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (console == INVALID_HANDLE_VALUE)
            return;
        ::SetStdHandle(which, console);
        std::freopen("CONOUT$", "w", crt);
    };
    reopen(STD_OUTPUT_HANDLE, stdout);
    reopen(STD_ERROR_HANDLE, stderr);
}

bool windowsNeedDisplayServer()
{
    return false; // the desktop is always there for a window program
}

bool systemOpensFiles()
{
    return true;
}

QStringList interfaceFontFamilies()
{
    // Microsoft YaHei from Windows Vista on; SimSun on every Chinese Windows before it.
    return {QStringLiteral("Microsoft YaHei"), QStringLiteral("SimSun")};
}

// The code pages are the system's own (MultiByteToWideChar). Where a text does not decode as
// a whole, each character is decoded on its own, so that only the bytes at fault become
// U+FFFD: a lead byte whose next byte cannot follow it is one, and that next byte is read
// again as the start of a character; a lead byte at the very end is one. Qt's converters on
// the other systems do the same, with two differences of their tables: a pair that is well
// formed but stands for no character is one U+FFFD there and two here, and a few code pages
// there (Shift_JIS among them) give U+001A instead of U+FFFD.
struct CodePageDecoder::State
{
    UINT codePage = 1252;
};

CodePageDecoder::CodePageDecoder() : m_state(std::make_unique<State>()) {}
CodePageDecoder::~CodePageDecoder() = default;

void CodePageDecoder::setCodePage(int codePage)
{
    m_state->codePage = codePage > 0 && IsValidCodePage(UINT(codePage)) ? UINT(codePage) : 1252;
}

QString CodePageDecoder::decode(QByteArrayView bytes)
{
    const UINT codePage = m_state->codePage;
    const auto convert = [codePage](const char* from, int count, QString& into) {
        const int length =
            MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, from, count, nullptr, 0);
        if (length <= 0)
            return false;
        const qsizetype at = into.size();
        into.resize(at + length);
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, from, count,
                            reinterpret_cast<wchar_t*>(into.data() + at), length);
        return true;
    };
    QString text;
    if (bytes.isEmpty() || convert(bytes.data(), int(bytes.size()), text))
        return text;
    text.clear();
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const bool lead = IsDBCSLeadByteEx(codePage, BYTE(bytes[i]));
        if (lead && i + 1 < n && convert(bytes.data() + i, 2, text)) {
            i += 2;
            continue;
        }
        if (lead || !convert(bytes.data() + i, 1, text))
            text.append(QChar(QChar::ReplacementCharacter));
        ++i;
    }
    return text;
}

} // namespace platform
