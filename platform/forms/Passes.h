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
// again, nor one raised while the very same message is in front of the user or after
// the user closed it and before the user has acted again (a key, a click): a form laid out
// over and over, by its own boxes or by the window's resizing, with a settings file it
// cannot write says each failure once, and the failures stay in the session log's error
// entries. Raised after the user has acted, the same message is a new report and is shown.
//
// No answer that acts is taken for the user: a question that reaches a pass gets the
// answer that changes nothing (No, Cancel, Abort; MessageBox.h), and the log says so. A
// step that a pass sets off and that may ask the user (an edit committed by the focus a
// layout takes away, a layout's Retry) waits for the pass's end itself (whenPassesEnd),
// where its question is a real box and the user's answer is acted on.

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
// A message box marks the message it shows, for as long as it is open, and as closed
// once it has closed, until the user next acts.
class LUMORI_EXPORT ShowingMessage {
public:
    explicit ShowingMessage(const QString& key);
    ~ShowingMessage();
    ShowingMessage(const ShowingMessage&) = delete;
    ShowingMessage& operator=(const ShowingMessage&) = delete;

private:
    QString key_;
};

// Runs `step` once no pass is running, when the event loop next turns; nothing when
// `context` is gone by then.
LUMORI_EXPORT void whenPassesEnd(QObject* context, std::function<void()> step);

// Shows a message (`show` runs the message box) once no pass is running, when the event
// loop next turns. A message (by its key) that waits already, that is open in a message
// box when its turn comes, or that was closed in a box with no user input since, is not
// shown. When `context` is gone by then the message is not shown but still logged:
// `gone` writes it where the message box would have logged it; without one, a line on
// stderr names it.
LUMORI_EXPORT void showWhenPassesEnd(QObject* context, const QString& key, std::function<void()> show,
                                     std::function<void()> gone = {});

} // namespace forms
