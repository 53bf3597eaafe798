#pragma once
// A top-most tool window shown without taking the focus, at screen coordinates (the
// original SetWindowPos with HWND_TOPMOST, SWP_NOACTIVATE and SWP_SHOWWINDOW).
//
// Linux mapping: a frameless tool window kept above the others, outside the task bar,
// that accepts no focus and is shown without activation. On X11 and offscreen it
// stands where the caller put it (offscreen, whose windows would take the activation on
// show, uses the tool-tip kind of window, which never does). On Wayland, where a program cannot place its own
// windows, it becomes a tool-tip kind of window attached (transient) to the anchor
// window, at the same offset from that window as the screen position asked for.

#include "platform/automation/Export.h"

#include <QRect>

class QWidget;

namespace forms {

// Gives the window its flags (call before the first show).
LUMORI_EXPORT void makeTopMostToolWindow(QWidget* window, QWidget* anchor);
// Places the window at the screen rectangle (pixels), shows it without activating it
// and keeps it above. anchor may be null.
LUMORI_EXPORT void showTopMostWithoutFocus(QWidget* window, const QRect& screenRect, QWidget* anchor);
// The work area (pixels) of the screen that holds the widget's centre; the primary
// screen's when the widget is on none.
LUMORI_EXPORT QRect workAreaOf(const QWidget* widget);

} // namespace forms
