#pragma once

// Runs with a file-size limit: POSIX only (the limit and its signal have no Windows form).
#include "clirunner.h"

#include <csignal>
#include <sys/resource.h>

// Runs the tool with its files limited to `limit` bytes, as on a nearly full disk. The signal
// a write past the limit raises is left as the system sets it unless `signalIgnored` (as a
// caller may have set it): the tool itself must keep it from ending the program, so that the
// write fails with EFBIG and is reported.
inline CliRun runCliLimited(const QStringList& args, qint64 limit, bool signalIgnored = false)
{
    QProcess process;
    process.setChildProcessModifier([limit, signalIgnored] {
        std::signal(SIGXFSZ, signalIgnored ? SIG_IGN : SIG_DFL);
        rlimit l{rlim_t(limit), rlim_t(limit)};
        setrlimit(RLIMIT_FSIZE, &l);
    });
    process.start(QStringLiteral(QINGHE_CLI), args);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}
