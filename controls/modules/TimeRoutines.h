#pragma once
// File times and elapsed time: the browser's folder scan turns the platform's file
// times into dates, and the slide show measures the time a picture has been shown.

#include "platform/automation/Export.h"

#include <QDateTime>
#include <functional>

namespace tessaly {

// A file time (100-nanosecond steps since 1 January 1601, coordinated universal time)
// as a local date and time; the milliseconds are dropped, not rounded. Raises 5 for a
// file time beyond the platform's range (above 0x7FFFFFFFFFFFFFFF).
LUMORI_EXPORT QDateTime FileTimeToDate(quint64 fileTime);

// The slide show's clock: seconds (with fractions) of a monotonic clock, which never
// goes back and does not jump with the time of day.
LUMORI_EXPORT double ElapsedClock();
// Milliseconds since start, a value read earlier from ElapsedClock(). A start later
// than now (not read from that clock) gives 150.
LUMORI_EXPORT double ElapsedMilliseconds(double start);

// Tests: another clock for ElapsedClock (an empty function restores the real one).
LUMORI_EXPORT void setElapsedClock(std::function<double()> clock);

} // namespace tessaly
