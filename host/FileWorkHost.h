#pragma once
// The grid's file work shown by lumori-host: --grid FOLDER --menu N opens the pop-up
// menu over picture N (the host answers with every built-in caption) and
// --grid FOLDER --size-dialog opens the thumbnail size dialog through the menu's
// "Change thumbnail size". With --screenshot FILE the window with the menu (or the
// dialog) over it is saved to FILE, the menu is dismissed (the dialog cancelled) and
// the program ends. Every FileSystemAction is printed as a line
// "FileSystemAction ACTION ITEM -> DEST".

#include <QString>

class QApplication;
class QMainWindow;

namespace tessaly {
class Fundamentals;
}

namespace lumorihost {

int runGridFileWork(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder,
                    qint32 menuPicture, bool sizeDialog, const QString& screenshot, bool offscreen);

// --file-work FOLDER: renames the first picture of FOLDER in place, cuts the second
// and third and pastes them into FOLDER/picked, deletes the fourth to the trash
// (answering Yes) and drops the second back from FOLDER/picked onto the first picture
// (a file manager's drag with Shift: a move), printing every FileSystemAction in
// order; then ends.
int runFileWork(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder);

} // namespace lumorihost
