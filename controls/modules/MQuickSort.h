#pragma once
// Module MQuickSort: sorts the thumbnail browser's folder listing, a list of file names
// and the parallel list of their dates, in place, by name or by date, while the
// browser stays responsive.
//
// Each routine sorts the section lo..hi (inclusive) ascending by its key; the partner
// list undergoes exactly the same exchanges, so element k of both lists always
// describes the same file. Every exchange advances the progress bar (wrapping to 0 at
// its maximum; the bar is brought up to date in batches of at most 64 exchanges and
// before every message-loop turn, so it shows the same values); every partition pass and every step between the two parts is a point
// where the message loop gets its turn (the first always, then one at most every
// 10 ms), and the caller's cancel flag is tested after each: when it is set the sort
// stops, leaving the lists partly sorted but still paired.
//
// The pivot is chosen at random (the generator is re-seeded from the monotonic clock
// at every call: the time of day would cost a time-zone look-up per partition pass).
// Each partition is three-way: keys before the pivot, keys equal to it (which need no
// further sorting) and keys after it, so a run of equal keys costs no more than
// distinct keys (a plain two-way partition makes such a run quadratic). The smaller
// part is sorted by a recursive call, the larger one by the same call going round
// again, so the depth stays within log2 of the length; the order of comparisons,
// exchanges, message-loop turns and cancel tests is that of sorting both parts
// recursively, smaller part first.
//
// A failure (lo or hi outside either list) is passed on through LibraryFoundation:
// logged without a message and raised as 60001, sources "Tessaly/MQuickSort/<routine>".

#include "platform/automation/Export.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class QProgressBar;

namespace tessaly {

// Names, letter case ignored, in the sort order of the user's locale.
LUMORI_EXPORT void QuickSort_str(qint32 lo, qint32 hi, QStringList& names, QList<QDateTime>& dates,
                                 QProgressBar* progress, const bool& cancel);
// Names, by their UTF-16 code units.
LUMORI_EXPORT void QuickSort_CaseSensitive(qint32 lo, qint32 hi, QStringList& names, QList<QDateTime>& dates,
                                           QProgressBar* progress, const bool& cancel);
// Dates; files of the same date in name order (letter case ignored, then code units),
// so that a folder of pictures sharing one date shows in a steady, readable order.
// "Letter case ignored" is the order of the names' case-folded forms by code units;
// the names are compared in place, without folded copies.
LUMORI_EXPORT void QuickSort_Date(qint32 lo, qint32 hi, QList<QDateTime>& dates, QStringList& names,
                                  QProgressBar* progress, const bool& cancel);

// The key comparisons the routines made on this thread so far (tests and benchmarks
// compare the work of two sorts by it).
LUMORI_EXPORT quint64 quickSortComparisons();
// The pairs of names of one date that the date sort compared through case-folded
// copies on this thread (names that differ first at a letter outside ASCII); the
// others are compared in place.
LUMORI_EXPORT quint64 quickSortFoldedNames();

} // namespace tessaly
