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

// Records the current error and has it logged and shown (OK and Help); nothing is raised.
inline void reportError(IAppServices* services, const automation::Trap& t)
{
    if (!services)
        return;
    services->AppErrorPreserve(t.source(), t.section());
    services->AppErrorLog(true, true);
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
