/*
 * Turns platform file times into local dates and gives the slide show's seconds from a monotonic
 * clock. A test may replace that clock through setElapsedClock, and ElapsedClock checks for that
 * replacement before reading the real clock at every call.
 */
#include "controls/modules/TimeRoutines.h"

#include "platform/automation/Error.h"

#include <chrono>
#include <limits>

namespace tessaly {

namespace {

// 100-nanosecond steps between 1 January 1601 and 1 January 1970.
constexpr qint64 EpochDifference = 116444736000000000LL;

std::function<double()>& clockOverride()
{
    static std::function<double()> f;
    return f;
}

} // namespace

QDateTime FileTimeToDate(quint64 fileTime)
{
    if (fileTime > static_cast<quint64>(std::numeric_limits<qint64>::max()))
        automation::raise(automation::ErrInvalidCall);
    const qint64 steps = static_cast<qint64>(fileTime) - EpochDifference;
    // Whole seconds, rounded down (also before 1970).
    qint64 secs = steps / 10000000;
    // Division rounds toward zero, so a time before 1970 needs one second taken off: steps -5
    // gives 0 with remainder -5, hence -1, which is 23:59:59 on the last day of 1969 in
    // coordinated universal time.
    if (steps % 10000000 < 0)
        --secs;
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toLocalTime();
}

double ElapsedClock()
{
    if (clockOverride())
        return clockOverride()();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count();
}

double ElapsedMilliseconds(double start)
{
    const double t = ElapsedClock();
    if (t >= start)
        return (t - start) * 1000.0;
    return 150.0;
}

void setElapsedClock(std::function<double()> clock) { clockOverride() = std::move(clock); }

} // namespace tessaly
