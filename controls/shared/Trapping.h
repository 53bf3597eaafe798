#pragma once
// The two ends of a trapping procedure, through this library's own reference to the
// application-services object (SharedRoutines.h): each control library that links the
// module routines reports through the object it was given. Also the same ends for a
// trap armed only outside the development environment.

#include "controls/shared/SharedRoutines.h"
#include "foundation/services/ErrorProtocol.h"
#include "platform/automation/Trap.h"

#include <QtGlobal>

namespace routines {

// Inside a catch block: logs and shows the caught error; nothing reaches the caller.
// Before any control of the library was given an application-services object there
// is nothing to report through: the error then goes to the program's warning output.
inline void reportTrapped(const automation::Trap& t)
{
    const automation::Error e = t.capture();
    if (grenlow::IAppServices* f = Foundation()) {
        grenlow::reportError(f, t);
        return;
    }
    qWarning("%s (%s): error %d - %s", qPrintable(t.source()), qPrintable(t.section()), e.number,
             qPrintable(e.description));
    automation::Err().clear();
}

// Inside a catch block: logs the caught error, clears the record and raises 60001
// (form: how the caught number is written in its description).
[[noreturn]] inline void passTrapped(const automation::Trap& t,
                                     grenlow::NumberForm form = grenlow::NumberForm::Decimal)
{
    t.capture();
    grenlow::passError(Foundation(), t, form);
}

// Inside a catch block, the same ends for a procedure whose trap is armed only outside
// the development environment: inside it the caught error goes on to the caller as it is.
inline void reportOrRethrow(const automation::Trap& t)
{
    if (RunningInDevelopment())
        throw;
    reportTrapped(t);
}
[[noreturn]] inline void passOrRethrow(const automation::Trap& t,
                                       grenlow::NumberForm form = grenlow::NumberForm::Decimal)
{
    if (RunningInDevelopment())
        throw;
    passTrapped(t, form);
}

} // namespace routines
