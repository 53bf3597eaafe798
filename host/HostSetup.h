#pragma once
// The host's main window and application-services object, as lumori-host sets them up
// before any mode runs (the tests drive the modes in-process on the same set-up).

#include <QString>

class QMainWindow;
class QSize;
class QWidget;

namespace tessaly {
class Fundamentals;
}

namespace lumorihost {

// Gives main its title, size and welcome label and places the application-services
// object on it, given the application's identity and a session log. The object is a
// child of the main window's central widget.
tessaly::Fundamentals* setUpMainWindow(QMainWindow& main);

// The folder a mode was given on the command line, made absolute (a relative one from
// the current folder) and clean, looked for by its bytes so that a name that is not
// valid UTF-8 is found; empty when it is no folder.
QString folderOf(const QString& arg);

// Grows the window of `control` so that it holds `want` (the control's size, or what
// its face needs) at the control's place in it. The window only grows. (The place is
// taken in the window itself: a main window's central area takes its size from the
// window a moment later, so it may not have it yet.)
void growWindowToHold(QWidget& control, const QSize& want);

} // namespace lumorihost
