#pragma once
// An error that reaches the top: no procedure is left to take it. A reporting
// procedure's report can fail itself (the error record is still held from an earlier
// error, and the session log cannot take the second-error block); the procedure is then
// already handling an error, and its caller is the message loop (a slot, an event
// handler) or a destructor, which can pass no error on. Such an error is shown in the
// unmanaged-error box and ends the run: every running event loop is told to end with
// exit code 1, and the program asks untrappedError() at its end to fail the run.

#include "platform/automation/Error.h"
#include "platform/automation/Export.h"

#include <QString>
#include <optional>
#include <type_traits>

namespace forms {

// Shows the box (titled applicationName, ": UNMANAGED ERROR"; `where` is the source
// of the procedure whose report failed) and ends the run. Only the first such error is
// shown and kept: the run is already ending. Throws nothing.
LUMORI_EXPORT void endOnUntrappedError(const QString& applicationName, const QString& where,
                                       const automation::Error& e) noexcept;

// The first error that ended the run that way, if any.
LUMORI_EXPORT std::optional<automation::Error> untrappedError();

// Runs a handler that the message loop calls (a slot, an event filter) and that calls
// members passing their errors on to their caller: an error leaving it ends the run
// as above; the handler's result is then a default one.
template <typename F>
auto atTheTop(const QString& applicationName, const QString& where, F&& handler) noexcept
{
    using Result = decltype(handler());
    try {
        return handler();
    } catch (...) {
        automation::Error e;
        try {
            e = automation::currentException();
        } catch (...) {
        }
        endOnUntrappedError(applicationName, where, e);
    }
    if constexpr (!std::is_void_v<Result>)
        return Result{};
}

} // namespace forms
