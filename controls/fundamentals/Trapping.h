#pragma once
// The two ends of a trapping procedure of the library's controls and modules, through
// the library-wide application-services object; and the verbose trace line that every
// timer handler writes first.

#include "controls/fundamentals/Global.h"
#include "foundation/services/ErrorProtocol.h"
#include "platform/automation/Trap.h"

#include <QtGlobal>

namespace tessaly {

// Inside a catch block: logs and shows the caught error; nothing reaches the caller.
// Before any control of the library was given an application-services object there
// is nothing to report through: the error then goes to the program's warning output.
inline void reportTrapped(const automation::Trap& t)
{
    const automation::Error e = t.capture();
    if (grenlow::IAppServices* f = LibraryFoundation()) {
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
    grenlow::passError(LibraryFoundation(), t, form);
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

inline void verboseLine(const QString& text)
{
    if (grenlow::IAppServices* f = LibraryFoundation())
        f->SessionLogAddVerbose(text);
}

// A reporting procedure: body(trap) runs under the trap; an error is reported.
template <typename F>
void reporting(const char* source, F&& body)
{
    automation::Trap t(QString::fromLatin1(source));
    try {
        body(t);
    } catch (...) {
        reportTrapped(t);
    }
}

} // namespace tessaly
