#pragma once
#include "platform/automation/Error.h"

#include <utility>

// The run-time error number that f raises (0 when it raises none).
template <typename F>
qint32 raisedError(F&& f)
{
    try {
        std::forward<F>(f)();
    } catch (const automation::Error& e) {
        return e.number;
    }
    return 0;
}
