/*
 * Keeps a process-wide counter, and an override cursor follows its sign; blank records whether one
 * is pushed, so pushes and restores stay paired.
 */
#include "platform/forms/PointerCounter.h"

#include <QCursor>
#include <QGuiApplication>

namespace forms {

namespace {

qint32 counter = 0;
bool blank = false;

void apply()
{
    const bool want = counter < 0;
    // A decrement from -1 to -2 pushes nothing more; with no application yet, the change waits for
    // the next call.
    if (want == blank || !QGuiApplication::instance())
        return;
    if (want)
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    else
        QGuiApplication::restoreOverrideCursor();
    blank = want;
}

} // namespace

qint32 showCursor(bool show)
{
    counter += show ? 1 : -1;
    apply();
    return counter;
}

qint32 cursorCounter() { return counter; }

void resetCursorCounter()
{
    counter = 0;
    apply();
}

} // namespace forms
