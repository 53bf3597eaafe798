/*
 * Exports the library's entry points to the shared module routines. Those routines hold the
 * application-services reference, the development flag and the utilities state. The forwarders
 * only delegate, so that state lives in the routines, not here. The file also works out memory
 * figures, tests whether a window exists, and keeps one text-formatter reference shared across the
 * process.
 */
#include "controls/fundamentals/Global.h"

#include "controls/fundamentals/Trapping.h"
#include "controls/shared/SharedRoutines.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/Trap.h"
#include "platform/forms/Yield.h"
#include "platform/system/System.h"

#include <QApplication>
#include <QWidget>

namespace tessaly {

// The reference, the development flag and test, the utilities' state and the forwarder
// are this library's copy of the shared module routines (controls/shared), apart from
// the picture-functions library's; these are the library's exported entry points to them.
grenlow::IAppServices* LibraryFoundation() { return routines::Foundation(); }
void setLibraryFoundation(grenlow::IAppServices* services) { routines::setFoundation(services); }
bool RunningInDevelopment() { return routines::RunningInDevelopment(); }
void setRunningInDevelopment(bool value) { routines::setRunningInDevelopment(value); }
bool InDevelopmentEnvironment() { return routines::InDevelopmentEnvironment(); }
utilities::LibraryState& libraryState() { return routines::libraryState(); }

qint16 FoundationMsgbox(const QString& prompt, qint16 buttons, const QString& title, const QString& helpFile,
                        qint32 helpContextId)
{
    return routines::FoundationMsgbox(prompt, buttons, title, helpFile, helpContextId);
}

void memoryFigures(const os::MemoryStatus& status, qint64& installedMb, qint64& availableMb, qint64& loadPercent)
{
    constexpr double MiB = 1048576.0;
    // Rounds half to even after adding 1: 4294443008 bytes is 4095.5 MiB, plus 1 gives 4096.5,
    // which rounds to 4096.
    installedMb = static_cast<qint64>(automation::roundHalfEven(double(status.totalPhysical) / MiB + 1.0));
    // Taken from the available page file, not from available physical memory.
    availableMb = static_cast<qint64>(automation::roundHalfEven(double(status.availPageFile) / MiB));
    loadPercent = status.memoryLoad;
}

void GetMemoryStatus(qint64& installedMb, qint64& availableMb, qint64& loadPercent)
{
    automation::Trap t(QStringLiteral("Global/GetMemoryStatus"));
    try {
        t.at(10);
        const os::MemoryStatus status = os::memoryStatus();
        t.at(20);
        memoryFigures(status, installedMb, availableMb, loadPercent);
    } catch (...) {
        // A failure is passed on together with the trap, whose last step is 10 or 20.
        passTrapped(t);
    }
}

bool IsWindowThere(QWidget*& window, const QString& title)
{
    // Starts false, and any exception in the lookup or test leaves it false.
    bool answer = false;
    try {
        // A non-null pointer is never looked up again, even if its window has since closed; the
        // next test catches that case.
        if (!window)
            window = os::findTopLevelWindow(title);
        // Only a window that still exists counts.
        if (window && QApplication::allWidgets().contains(window) && window->isVisible())
            answer = true;
    } catch (...) {
    }
    // Runs whether or not the lookup threw.
    forms::yield();
    return answer;
}

namespace {
automation::ObjectPtr& formatterRef()
{
    // A function-local static is built on first use, so the reference is ready whenever any caller
    // first asks.
    static automation::ObjectPtr ref;
    return ref;
}
} // namespace

automation::ObjectPtr LibraryTextFormatter() { return formatterRef(); }
void setLibraryTextFormatter(automation::ObjectPtr formatter) { formatterRef() = std::move(formatter); }

} // namespace tessaly
