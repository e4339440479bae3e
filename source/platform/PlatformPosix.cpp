// The platform calls on Linux and other POSIX systems.
#include "source/platform/Platform.h"
#include "source/platform/TerminationSlots.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// ---- Names: UTF-8 where the bytes are UTF-8, each other byte kept as U+DC00 + byte.

constexpr char16_t KeptByteBase = 0xDC00;

bool isKeptByte(char16_t unit)
{
    return unit >= KeptByteBase + 0x80 && unit <= KeptByteBase + 0xFF;
}

// The length of the well-formed UTF-8 sequence at `at` (overlong forms, surrogates and code
// points beyond U+10FFFF are not), or 0.
int sequenceLength(const unsigned char* at, const unsigned char* end, char32_t& codePoint)
{
    const unsigned char lead = at[0];
    int length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (end - at < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((at[i] & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (at[i] & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

QString fromNative(const char* bytes, size_t size)
{
    QString name;
    name.reserve(qsizetype(size));
    const auto* at = reinterpret_cast<const unsigned char*>(bytes);
    const auto* end = at + size;
    while (at < end) {
        char32_t codePoint = 0;
        const int length = sequenceLength(at, end, codePoint);
        if (length == 0) {
            name += QChar(char16_t(KeptByteBase + *at));
            ++at;
            continue;
        }
        // Appended as it is: QString::fromUcs4 would take a U+FEFF for a byte-order mark and
        // drop it, and an argument may begin with one (a field name copied from a sheet).
        if (QChar::requiresSurrogates(codePoint)) {
            name += QChar(QChar::highSurrogate(codePoint));
            name += QChar(QChar::lowSurrogate(codePoint));
        } else {
            name += QChar(char16_t(codePoint));
        }
        at += length;
    }
    return name;
}

QString fromNative(const QByteArray& bytes)
{
    return fromNative(bytes.constData(), size_t(bytes.size()));
}

QByteArray toNative(const QString& name)
{
    QByteArray bytes;
    bytes.reserve(name.size() * 3);
    qsizetype start = 0; // of the run of ordinary characters not yet converted
    const auto flush = [&](qsizetype upTo) {
        if (upTo > start)
            bytes += QStringView(name).mid(start, upTo - start).toUtf8();
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        // A kept byte is a lone low surrogate: one that follows a high surrogate is half of
        // an ordinary character.
        if (isKeptByte(unit) && (i == 0 || !name[i - 1].isHighSurrogate())) {
            flush(i);
            bytes += char(unit - KeptByteBase);
            start = i + 1;
        }
    }
    flush(name.size());
    return bytes;
}

FileKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISCHR(mode) || S_ISFIFO(mode))
        return FileKind::Stream;
    if (S_ISLNK(mode))
        return FileKind::Link;
    return FileKind::Other;
}

void fill(const struct stat& from, FileStatus& status)
{
    status.kind = kindOf(from.st_mode);
    status.size = qint64(from.st_size);
    status.modified = qint64(from.st_mtim.tv_sec) * 1000000000 + qint64(from.st_mtim.tv_nsec);
    status.identity = {quint64(from.st_dev), quint64(from.st_ino)};
    status.permissions = quint32(from.st_mode & 07777);
    status.writable = false;
}

int fdOf(const File& file)
{
    return int(file.handle());
}

QString absolute(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) ? path : currentFolder() + QLatin1Char('/') + path;
}

// As many links as the system itself follows before it calls the chain a loop.
constexpr int MaxLinkHops = 40;

// ---- Removal on signals.

TerminationSlots<char, PATH_MAX> g_registered;

void removeRegistered() noexcept
{
    g_registered.removeAll([](const char* path) { ::unlink(path); });
}

void onTerminationSignal(int signal)
{
    removeRegistered();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// /proc numbers: MemAvailable in bytes, and the process's mapped size; -1 where unknown.
qint64 systemAvailable()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : meminfo.readAll().split('\n'))
        if (line.startsWith("MemAvailable:")) {
            bool ok = false;
            const qint64 kib = line.mid(13).trimmed().split(' ').first().toLongLong(&ok);
            return ok ? kib * 1024 : -1;
        }
    return -1;
}

qint64 mappedSize()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 pages = statm.readAll().split(' ').first().toLongLong(&ok);
    return ok ? pages * qint64(::sysconf(_SC_PAGESIZE)) : -1;
}

} // namespace

// ---- Names

QStringList arguments(int argc, char** argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << fromNative(argv[i], std::strlen(argv[i]));
    return list;
}

QString displayName(const QString& name)
{
    const auto kept =
        std::find_if(name.begin(), name.end(), [](QChar c) { return isKeptByte(c.unicode()); });
    if (kept == name.end())
        return name;
    QString shown;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        if (isKeptByte(unit) && (i == 0 || !name[i - 1].isHighSurrogate()))
            shown += QStringLiteral("\\x") +
                     QString::number(unit - KeptByteBase, 16).toUpper().rightJustified(2, u'0');
        else
            shown += name[i];
    }
    return shown;
}

QString currentFolder()
{
    QByteArray buffer(PATH_MAX, '\0');
    while (::getcwd(buffer.data(), size_t(buffer.size())) == nullptr) {
        if (errno != ERANGE || buffer.size() > (1 << 20))
            return QStringLiteral(".");
        buffer.resize(buffer.size() * 2);
    }
    return fromNative(buffer.constData(), std::strlen(buffer.constData()));
}

// ---- Files

Error File::close() noexcept
{
    if (m_handle == -1)
        return 0;
    const int fd = int(release());
    return ::close(fd) == 0 ? 0 : errno;
}

Error openForReading(const QString& path, File& file)
{
    const QByteArray native = toNative(path);
    // O_NONBLOCK: opening a FIFO must not wait for a writer before it can be refused.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // Back to blocking reads: a regular file never blocks, but the flag must not leak.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file = File(fd);
    return 0;
}

Error openForWriting(const QString& path, File& file)
{
    const int fd = ::open(toNative(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    file = File(fd);
    return 0;
}

Error status(const File& file, FileStatus& status)
{
    struct stat from
    {
    };
    if (::fstat(fdOf(file), &from) != 0)
        return errno;
    fill(from, status);
    return 0;
}

Error status(const QString& path, FileStatus& status)
{
    const QByteArray native = toNative(path);
    struct stat from
    {
    };
    if (::stat(native.constData(), &from) != 0)
        return errno;
    fill(from, status);
    status.writable = (from.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
                      ::access(native.constData(), W_OK) == 0;
    return 0;
}

Error readAt(const File& file, qint64 offset, char* into, qint64 count, qint64& got)
{
    for (;;) {
        const ssize_t n = ::pread(fdOf(file), into, size_t(count), off_t(offset));
        if (n >= 0) {
            got = qint64(n);
            return 0;
        }
        if (errno != EINTR)
            return errno;
    }
}

Error writeAll(const File& file, const char* data, qint64 count)
{
    while (count > 0) {
        // At most 1 GiB at a time: some systems refuse larger writes.
        const ssize_t n = ::write(fdOf(file), data, size_t(std::min<qint64>(count, 1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        data += n;
        count -= n;
    }
    return 0;
}

Error seek(const File& file, qint64 offset, int whence, qint64& position)
{
    const off_t at = ::lseek(fdOf(file), off_t(offset), whence);
    if (at < 0)
        return errno;
    position = qint64(at);
    return 0;
}

Error flushToDisk(const File& file)
{
    return ::fsync(fdOf(file)) == 0 ? 0 : errno;
}

void startFlushToDisk(const File& file, qint64 offset, qint64 count)
{
    // Writes the dirty pages of the range back as the file grows, rather than all of them at
    // the fsync that ends a save.
    ::sync_file_range(fdOf(file), off_t(offset), off_t(count), SYNC_FILE_RANGE_WRITE);
}

Error copyPermissions(const FileStatus& like, const File& file)
{
    return ::fchmod(fdOf(file), mode_t(like.permissions)) == 0 ? 0 : errno;
}

Error resolveLinks(const QString& path, QString& resolved)
{
    QString current = absolute(path);
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        const QByteArray native = toNative(current);
        struct stat from
        {
        };
        if (::lstat(native.constData(), &from) != 0 || !S_ISLNK(from.st_mode)) {
            const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
            const QString name = current.mid(slash + 1);
            const QByteArray folder =
                toNative(slash == 0 ? QStringLiteral("/") : current.left(slash));
            char real[PATH_MAX];
            if (::realpath(folder.constData(), real) == nullptr) {
                resolved = current;
                return 0;
            }
            const QString canonical = fromNative(real, std::strlen(real));
            resolved = canonical.endsWith(QLatin1Char('/')) ? canonical + name
                                                            : canonical + QLatin1Char('/') + name;
            return 0;
        }
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(native.constData(), target.data(), size_t(target.size()));
        if (length < 0) {
            resolved = current;
            return 0;
        }
        target.truncate(qsizetype(length));
        const QString next = fromNative(target);
        current = next.startsWith(QLatin1Char('/'))
                      ? next
                      : current.left(current.lastIndexOf(QLatin1Char('/')) + 1) + next;
    }
    return ELOOP;
}

// ---- Folders

Error Folder::open(const QString& path)
{
    const int fd = ::open(toNative(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    m_handle = File(fd);
    m_path = path;
    FileStatus own;
    if (const Error error = platform::status(m_handle, own))
        return error;
    m_identity = own.identity;
    return 0;
}

Error Folder::status(const QString& name, FileStatus& status) const
{
    struct stat from
    {
    };
    if (::fstatat(fdOf(m_handle), toNative(name).constData(), &from, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    fill(from, status);
    return 0;
}

Error Folder::createNew(const QString& name, File& file) const
{
    const int fd = ::openat(fdOf(m_handle), toNative(name).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    file = File(fd);
    return 0;
}

Error Folder::replace(const QString& from, const QString& to) const
{
    return ::renameat(fdOf(m_handle), toNative(from).constData(), fdOf(m_handle),
                      toNative(to).constData()) == 0
               ? 0
               : errno;
}

Error Folder::remove(const QString& name) const
{
    return ::unlinkat(fdOf(m_handle), toNative(name).constData(), 0) == 0 ? 0 : errno;
}

// ---- The process

void ignoreWriteSignals()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void removeOnTermination(const QString& path)
{
    const QByteArray native = toNative(path);
    g_registered.add({native.constData(), size_t(native.size())});
}

void keepOnTermination(const QString& path)
{
    const QByteArray native = toNative(path);
    g_registered.drop({native.constData(), size_t(native.size())});
}

void removeFilesOnTermination()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action
        {
        };
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

int usableProcessors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
}

qint64 availableMemory()
{
    qint64 available = systemAvailable();
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const qint64 mapped = mappedSize();
        if (mapped >= 0) {
            const qint64 left = std::max<qint64>(0, qint64(limit.rlim_cur) - mapped);
            available = available < 0 ? left : std::min(available, left);
        }
    }
    return available;
}

qint64 memoryReservedByThread()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    // A thread's stack is as large as the stack limit says (2 MiB when there is none), and
    // glibc gives a thread that allocates an arena of its own, 64 MiB of address space.
    rlimit stack{};
    const qint64 stackSize =
        ::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY
            ? qint64(stack.rlim_cur)
            : qint64(2) << 20;
    return stackSize + (qint64(64) << 20);
}

// ---- Console and desktop

namespace {
std::FILE* crtStream(Stream stream)
{
    return stream == Stream::Output ? stdout : stderr;
}
} // namespace

bool isConsole(Stream stream)
{
    return ::isatty(::fileno(crtStream(stream))) == 1;
}

Error writeText(Stream stream, const QByteArray& utf8)
{
    errno = 0;
    if (std::fwrite(utf8.constData(), 1, size_t(utf8.size()), crtStream(stream)) !=
        size_t(utf8.size()))
        return errno != 0 ? errno : EIO;
    return 0;
}

bool enableLineErasing(Stream)
{
    return true; // terminals take the escape as they are
}

void attachToParentConsole() {}

bool windowsNeedDisplayServer()
{
    return true;
}

bool systemOpensFiles()
{
    return false;
}

QStringList interfaceFontFamilies()
{
    return {QStringLiteral("WenQuanYi Micro Hei")};
}

// Qt's converters for the code pages are those of ICU, which names them.
static QByteArray codePageName(int codePage)
{
    switch (codePage) {
    case 932:
        return "Shift_JIS";
    case 936:
        return "GBK";
    case 949:
        return "windows-949";
    case 950:
        return "Big5";
    case 10000:
        return "macintosh";
    case 10006:
        return "x-mac-greek";
    case 10007:
        return "x-mac-cyrillic";
    case 10029:
        return "x-mac-centraleurroman";
    case 10081:
        return "x-mac-turkish";
    default:
        if (codePage == 874 || (codePage >= 1250 && codePage <= 1258))
            return "windows-" + QByteArray::number(codePage);
        if (codePage >= 437 && codePage <= 869)
            return "IBM" + QByteArray::number(codePage);
        return "windows-1252";
    }
}

struct CodePageDecoder::State
{
    QStringDecoder decoder{"windows-1252", QStringDecoder::Flag::Stateless};
};

CodePageDecoder::CodePageDecoder() : m_state(std::make_unique<State>()) {}
CodePageDecoder::~CodePageDecoder() = default;

void CodePageDecoder::setCodePage(int codePage)
{
    m_state->decoder =
        QStringDecoder(codePageName(codePage).constData(), QStringDecoder::Flag::Stateless);
    if (!m_state->decoder.isValid())
        m_state->decoder = QStringDecoder("windows-1252", QStringDecoder::Flag::Stateless);
}

QString CodePageDecoder::decode(QByteArrayView bytes)
{
    // The decoder holds back an incomplete multi-byte sequence at the end of its input
    // instead of reporting it; a trailing blank makes it give U+FFFD for such a tail.
    m_state->decoder.resetState();
    QByteArray text(bytes.data(), bytes.size());
    text.append(' ');
    QString decoded = m_state->decoder.decode(text);
    if (decoded.endsWith(u' '))
        decoded.chop(1);
    return decoded;
}

} // namespace platform
