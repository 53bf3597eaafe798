#pragma once
// Validation when the keyboard focus leaves a control (the forms' Validate event):
// watchValidation(control, handler) runs handler(cancel) whenever the focus is about to
// move from the control (or one of its children) to another control of the application
// whose CausesValidation is on; a handler that sets cancel keeps the focus in the
// control, and the mouse click that moved the focus does not happen (the clicked button
// is not pressed, the clicked check box not toggled). A control that causes no
// validation (setCausesValidation(w, false)) lets the focus arrive without asking the
// control it leaves; the check is put off, not dropped (below).
//
// A control that acts on a click or a wheel turn without the focus coming to it (spin
// arrows, scroll bars and sliders other than a scrolled view's own, buttons that take no
// focus, a combo box turned by the wheel) asks the check of the control that keeps the
// focus before it acts: a refusal takes the press (and its release) or the wheel turn
// away, so the control does nothing; a pass lets it act, and the focus leaving the
// checked control next asks nothing again unless something has been typed into it
// meanwhile.
//
// Linux mapping: Qt moves the focus first and tells afterwards (QApplication::focusChanged);
// a cancelled move puts the focus straight back, before any other event of the thread
// runs. A click gives the focus before its press is delivered, so a cancelled move made
// by the mouse takes that press, and the release that ends it, away from the clicked
// control (an application event filter). The focus leaving the application (another
// program in front, the window closed) validates nothing, as on the original platform.
// Where the original control took the focus on a click and Qt's does not (a tool button,
// a scroll bar), the check runs from the same event filter when the press or wheel turn
// arrives, since no focus move will ask it.

#include "platform/automation/Export.h"

#include <functional>

class QWidget;

namespace forms {

using ValidateHandler = std::function<void(bool& cancel)>;

// Installs (or replaces) the control's handler; it ends with the control.
LUMORI_EXPORT void watchValidation(QWidget* control, ValidateHandler handler);
// CausesValidation of a control (true unless set off).
LUMORI_EXPORT void setCausesValidation(QWidget* control, bool on);
LUMORI_EXPORT bool causesValidation(const QWidget* control);

// A control that causes no validation puts the check of the control the focus leaves
// off, not away: the check runs when the focus next reaches a control of that window
// that causes validation (a refusal puts the focus back into the checked control and
// takes the click away), before a control of that window acts without the focus, and
// when an action asks for it through checkBeforeAction. The focus going back into the
// control itself leaves the check to the next time the focus leaves it.
//
// checkBeforeAction(scope): what an action that uses the values of scope's controls
// (printing, saving, closing) calls first. It runs the check put off for a control in
// scope, else the check of the watched control in scope that holds the focus (unless it
// passed and nothing has been typed since). False when the check refused: its message
// has been shown and the focus is back in the control; the action must not go on.
LUMORI_EXPORT bool checkBeforeAction(QWidget* scope);

// True while a check runs, the focus going back into its control included: a focus that
// a control loses meanwhile was taken away by the check.
LUMORI_EXPORT bool checkUnderWay();

// A control's SetFocus on itself: the keyboard focus goes into the control, to the child
// that had it last, else to its first child that takes the focus, else to the control;
// its window becomes the active one when another window of the application is (a
// floating window shown meanwhile). A focus already inside the control stays where it
// is, and so does a focus move being validated (it ends where its check decides).
LUMORI_EXPORT void setFocusToControl(QWidget* control);

} // namespace forms
