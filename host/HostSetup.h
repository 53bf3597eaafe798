#pragma once
// The host's main window and application-services object, as lumori-host sets them up
// before any mode runs (the tests drive the modes in-process on the same set-up).

#include <QString>

class QMainWindow;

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

} // namespace lumorihost
