#pragma once
// Folder modes of lumori-host:
//   --select-folder [START]  the folder selection dialog walked to START; with a
//                            screenshot file (or offscreen) the dialog is saved to the
//                            file, answered with OK, and the folder returned and the
//                            sub-folder setting are printed.
//   --tree-work SCRATCH      through a folder tree on SCRATCH: a new folder, named,
//                            renamed, copied through the clipboard, a file dropped
//                            into it, and the folder deleted to the trash; every
//                            FileSystemAction and Selected is printed in order.

#include <QString>

class QApplication;
class QMainWindow;

namespace tessaly {
class Fundamentals;
}

namespace lumorihost {

int runSelectFolder(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& start,
                    const QString& screenshot, bool offscreen);

int runTreeWork(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& scratch);

} // namespace lumorihost
