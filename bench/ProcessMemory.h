#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A line of /proc/self/status in KiB: VmHWM (the peak resident set) or VmRSS (the resident set
// now); -1 where the system does not tell.
inline long statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    return -1;
}
