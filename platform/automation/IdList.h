#pragma once
// A list of 32-bit picture ids as a host hands it over: the ids and the index of the
// first one (the lower bound the caller's array had). The slide show, the print
// manager and the exports take their lists in this form and work on them zero-based.

#include <QList>
#include <QtGlobal>

namespace automation {

struct IdList {
    qint32 lowerBound = 0;
    QList<qint32> ids;

    // The index of the last id (lowerBound - 1 for an empty list).
    qint32 upperBound() const { return lowerBound + qint32(ids.size()) - 1; }
    // The same ids, zero-based.
    IdList rebased() const { return IdList{0, ids}; }
};

} // namespace automation
