#pragma once
// The passes of a form: while a widget is shown, hidden, resized, moved, polished, laid
// out or painted, and while a control's own layout routine runs (called directly, as a
// host's Resizing(False) or an orientation change does), no modal window may run. Its
// event loop would run deferred deletions, timers and posted events under the form that
// is half laid out or painted: a child deleted there is then used by the pass that goes
// on after the window has closed.
//
// Every such event delivered to a widget is watched from the moment the application
// sends it until its handlers have returned, wherever in the process it comes from (a
// show, the window system, a layout, a signal Qt emits from inside the pass). A layout
// routine that a control also calls directly marks itself with a PassScope.
//
// A message raised inside a pass is shown once the passes have ended, when the event
// loop next turns (showWhenPassesEnd): the same message waiting already is not queued
// again, and one that is the very message the user has just been shown is not shown a
// second time (a form resized over and over by the user with a settings file it cannot
// write says it once).

#include "platform/automation/Export.h"

#include <QString>
#include <functional>

class QObject;

namespace forms {

// True inside any pass of any widget of this thread, or inside a PassScope.
LUMORI_EXPORT bool inPass();

// Marks a control's own layout routine as a pass for as long as it lives.
class LUMORI_EXPORT PassScope {
public:
    PassScope();
    ~PassScope();
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;
};

// A message box's identity: its title, style bits and text.
LUMORI_EXPORT QString messageKey(const QString& title, qint32 style, const QString& text);
// A message box notes the message it shows now: the last message shown.
LUMORI_EXPORT void messageShown(const QString& key);

// Runs `step` once no pass is running, when the event loop next turns; nothing when
// `context` is gone by then.
LUMORI_EXPORT void whenPassesEnd(QObject* context, std::function<void()> step);

// Shows a message (`show` runs the message box) once no pass is running, when the event
// loop next turns; nothing when `context` is gone by then. A message (by its key) that
// waits already is not queued again, and one that is the last message shown by the time
// its turn comes is not shown again.
LUMORI_EXPORT void showWhenPassesEnd(QObject* context, const QString& key, std::function<void()> show);

} // namespace forms
