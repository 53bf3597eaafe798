#pragma once
// The two ends of a trapping procedure, through the application-services object.
//
// A reporting procedure (event handlers, most public members) logs and shows the
// error and ends there:
//     catch (...) { t.capture(); grenlow::reportError(services, t); }
// A passing procedure logs without a message, clears the record and raises 60001
// with help context 2900 to its caller:
//     catch (...) { t.capture(); grenlow::passError(services, t); }

#include "foundation/services/AppServices.h"
#include "platform/automation/Error.h"
#include "platform/automation/Trap.h"
#include "platform/forms/Untrapped.h"

#include <QStringList>

namespace grenlow {

// How a passing procedure writes the caught number in its description.
enum class NumberForm { Decimal, HexWhenNotPositive };

inline QString numberText(qint32 n, NumberForm form)
{
    if (form == NumberForm::HexWhenNotPositive && n <= 0)
        return automation::hex(n);
    return QString::number(n);
}

// Inside a catch block around a reporting procedure's own report: the report failed
// (AppErrorPreserve traps nothing, and with an error still recorded its second-error
// block fails with the session log). The procedure is already handling an error and
// its caller, the message loop for an event handler, can take none: the run ends on
// that error as on one that reaches the top (forms/Untrapped.h).
inline void endOnFailedReport(IAppServices& services, const automation::Trap& t) noexcept
{
    automation::Error e;
    QString application;
    try {
        e = automation::currentException();
        application = services.ApplicationName();
    } catch (...) {
    }
    forms::endOnUntrappedError(application, t.source(), e);
}

// Records the current error and has it logged and shown (OK and Help); nothing is raised.
inline void reportError(IAppServices* services, const automation::Trap& t)
{
    if (!services)
        return;
    try {
        services->AppErrorPreserve(t.source(), t.section());
        services->AppErrorLog(true, true);
    } catch (...) {
        endOnFailedReport(*services, t);
    }
}

// Records the current error, writes the given lines to the session log, logs the error
// without a message and clears the record; the record's error is then the current
// error again, for the caller to raise on.
inline void logAndClearError(IAppServices& services, const automation::Trap& t,
                             const QStringList& sessionLines = {})
{
    services.AppErrorPreserve(t.source(), t.section());
    for (const QString& line : sessionLines)
        services.SessionLogAdd(line);
    services.AppErrorLog(false);
    services.AppErrorClear();
}

// Records the current error, logs it without a message, clears the record and raises
// 60001 (help context 2900) whose description is the caught number, " - " and the
// caught description. Without a services object the caught error is raised as it is.
[[noreturn]] inline void passError(IAppServices* services, const automation::Trap& t,
                                   NumberForm form = NumberForm::Decimal)
{
    if (!services)
        automation::raise(automation::Err().toError());
    logAndClearError(*services, t);
    const automation::ErrState& e = automation::Err();
    automation::raise(automation::ErrPassed, t.source(),
                      numberText(e.number, form) + QStringLiteral(" - ") + e.description,
                      e.helpFile, automation::ErrPassedHelpContext);
}

} // namespace grenlow
