#pragma once
// The allowance of a test's waits: a test waits for the event itself (a child program's
// end, a file another process writes), and gives up only after what a sanitizer build on
// a machine loaded several times over needs.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

namespace testsupport {

// How long a test lets a child program (the host, a helper tool, a mail program) run
// before it counts as hung: what a sanitizer build needs on a machine loaded several
// times over, inside the suite's own limit of 600 s per test. A test waits for the
// program's end, never for a guess at its speed; speed is measured in bench/.
constexpr int ChildProgramAllowanceMs = 500000;

// Waits until done() holds, handling this thread's events meanwhile, for at most the
// child program allowance: for an event another process or thread brings about. Whether
// done() held in the end.
template <typename F>
bool waitUntil(F&& done)
{
    QDeadlineTimer deadline(ChildProgramAllowanceMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

} // namespace testsupport
