#pragma once
// Module Global of the control library: the library-wide reference to the
// application-services object (the one given last by a SetContext, a Foundation
// assignment or a run of Fundamentals::Msgbox), the development-environment flag,
// the message-box forwarder every control and module of the library asks the user
// through, and a few small system questions.

#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"
#include "platform/automation/Object.h"

#include <QString>

class QWidget;

namespace os {
struct MemoryStatus;
}
namespace utilities {
struct LibraryState;
}

namespace tessaly {

// The application-services object given last; null until one is given. Not owned:
// a Fundamentals control takes itself out when it ends.
LUMORI_EXPORT grenlow::IAppServices* LibraryFoundation();
LUMORI_EXPORT void setLibraryFoundation(grenlow::IAppServices* services);

// The shared text formatter ("Grenlow.TextFormatting") that the display controls'
// SetContext take from the application-services object's cache, one reference for
// the whole library; it stays until replaced. Null until a SetContext obtained one.
LUMORI_EXPORT automation::ObjectPtr LibraryTextFormatter();
LUMORI_EXPORT void setLibraryTextFormatter(automation::ObjectPtr formatter);

// True only inside the development environment; procedures arm their traps while false.
LUMORI_EXPORT bool RunningInDevelopment();
LUMORI_EXPORT void setRunningInDevelopment(bool value);
// Built libraries always answer false.
LUMORI_EXPORT bool InDevelopmentEnvironment();

// This library's copy of the shared utilities' state (application title, help file,
// volume-label limit, development flag).
LUMORI_EXPORT utilities::LibraryState& libraryState();

// Calls Msgbox on LibraryFoundation with the five values and returns its answer.
// No trap of its own: with no object given, error 91 reaches the caller.
LUMORI_EXPORT qint16 FoundationMsgbox(const QString& prompt, qint16 buttons, const QString& title,
                                      const QString& helpFile, qint32 helpContextId);

// Installed megabytes (total physical / 1 MiB + 1, rounded), available page-file
// megabytes (rounded) and the memory load in percent, as 64-bit figures.
LUMORI_EXPORT void GetMemoryStatus(qint64& installedMb, qint64& availableMb, qint64& loadPercent);
// The same arithmetic on a given status.
LUMORI_EXPORT void memoryFigures(const os::MemoryStatus& status, qint64& installedMb, qint64& availableMb,
                                 qint64& loadPercent);

// With window null, looks the top-level window up by its exact title and hands it
// back through window; then answers whether window is an existing, visible window.
// Gives the message loop a turn before it returns.
LUMORI_EXPORT bool IsWindowThere(QWidget*& window, const QString& title);

} // namespace tessaly
