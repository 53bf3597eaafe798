#pragma once
// The peak resident memory of this process so far (VmHWM), and of its address space, for
// a benchmark's child that reports its own peak (a spawned process's rusage would count
// the memory of the parent it was spawned from).

#include <QByteArray>
#include <QFile>
#include <QList>

namespace bench {

// A figure of /proc/self/status ("VmHWM:"), in kB; -1 where /proc does not tell.
inline long statusKb(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLong();
    return -1;
}

// In kB; -1 where /proc does not tell.
inline long peakResidentKb() { return statusKb("VmHWM:"); }
// The peak of the address space taken (VmPeak), room reserved and never used included.
inline long peakVirtualKb() { return statusKb("VmPeak:"); }

} // namespace bench
