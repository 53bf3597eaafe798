#pragma once
// Giving the message loop a turn (the original DoEvents): events of this thread,
// timers among them, run before the call returns.

#include <QCoreApplication>

namespace forms {

inline void yield()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace forms
