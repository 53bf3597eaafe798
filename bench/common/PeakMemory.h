#pragma once
// The peak resident memory of this process so far (VmHWM), for a benchmark's child that
// reports its own peak (a spawned process's rusage would count the memory of the parent
// it was spawned from).

#include <QByteArray>
#include <QFile>
#include <QList>

namespace bench {

// In kB; -1 where /proc does not tell.
inline long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace bench
