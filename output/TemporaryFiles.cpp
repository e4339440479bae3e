/*
 * Creates temporary files next to a target and keeps their paths in a fixed table, from which a
 * signal handler deletes them before the process ends. CreateTemporaryBeside registers a path
 * before opening it and leaves it registered on success; UnregisterTemporaryFile frees the slot.
 * RemoveTemporaryFilesOnSignals has to be called once for the handler to take effect.
 */
#include "output/TemporaryFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Fixed storage: a signal handler may neither allocate nor take a lock.
struct Slot
{
    std::atomic<bool> used{false};
    char path[PATH_MAX + 1] = {};
};
constexpr int SlotCount = 16;
Slot g_registered[SlotCount];
std::atomic_flag g_claimed[SlotCount] = {};

void onSignal(int signal)
{
    RemoveRegisteredTemporaryFiles();
    // The default action is restored before raising again, so the process still ends by this
    // signal and its parent sees that.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void RegisterTemporaryFile(const QByteArray& nativePath)
{
    if (nativePath.isEmpty() || nativePath.size() > PATH_MAX)
        return;
    for (int i = 0; i < SlotCount; ++i) {
        // The claim keeps other threads off the slot while the path is copied; used is set last,
        // so the handler does not read a half-written path. If no slot is free, the path stays
        // unregistered.
        if (g_registered[i].used.load() || g_claimed[i].test_and_set())
            continue;
        std::memcpy(g_registered[i].path, nativePath.constData(), size_t(nativePath.size()));
        g_registered[i].path[nativePath.size()] = '\0';
        g_registered[i].used.store(true);
        return;
    }
}

void UnregisterTemporaryFile(const QByteArray& nativePath)
{
    for (int i = 0; i < SlotCount; ++i) {
        if (g_registered[i].used.load() && nativePath == g_registered[i].path) {
            // Released in reverse order: the slot is hidden from the handler before another thread
            // may claim it.
            g_registered[i].used.store(false);
            g_claimed[i].clear();
            return;
        }
    }
}

void RemoveRegisteredTemporaryFiles() noexcept
{
    for (Slot& slot : g_registered)
        if (slot.used.load())
            ::unlink(slot.path);
}

void RemoveTemporaryFilesOnSignals()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action
        {
        };
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

int CreateTemporaryBeside(const QString& target, const QString& folder, QString& path)
{
    // Shortened, so that a target name near the file system's limit still gets one.
    const QString base = QFileInfo(target).fileName().left(64);
    for (int attempt = 0; attempt < 16; ++attempt) {
        path = QStringLiteral("%1/.~%2.%3.tmp")
                   .arg(folder, base)
                   .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        // Registered before it exists: a signal right after the file is made must find it.
        const QByteArray native = QFile::encodeName(path);
        RegisterTemporaryFile(native);
        // O_EXCL makes an existing name fail with EEXIST instead of opening that file; a new
        // random name is then tried, up to 16 times. Other errors end the loop at once.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        const int error = errno;
        UnregisterTemporaryFile(native);
        errno = error;
        if (error != EEXIST)
            break;
    }
    // Clearing the path may change errno, which the caller reads after -1.
    const int error = errno;
    path.clear();
    errno = error;
    return -1;
}
