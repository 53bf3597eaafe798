#pragma once
// The two ends of a trapping procedure of the library's controls and modules, through
// the library-wide application-services object; and the verbose trace line that every
// timer handler writes first.

#include "controls/fundamentals/Global.h"
#include "controls/shared/Trapping.h"
#include "foundation/services/ErrorProtocol.h"
#include "platform/automation/Trap.h"

#include <QtGlobal>

namespace tessaly {

using routines::passOrRethrow;
using routines::passTrapped;
using routines::reportOrRethrow;
using routines::reportTrapped;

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
