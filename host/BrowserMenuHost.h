#pragma once
// The browser's pop-up menus and hint pictures in lumori-host:
//
//   lumori-host FOLDER --menu grid|tree [--offscreen] [--screenshot FILE]
//   lumori-host --hint N [--offscreen] [--screenshot FILE]
//
// --menu grid opens the grid's pop-up menu over picture 0 with pictures 0 and 1
// selected, --menu tree the tree's pop-up menu of the folder shown. The host answers
// the browser's menu events from the folder alone: no album is open (the album entries
// are disabled) and there are no picture editors; a chosen entry is printed. Headless,
// the menu's entries are printed and the window with the open menu is saved to FILE.
//
// --hint N shows an empty scratch folder with the first N of the user's milestones
// (in the order the hint pictures follow them) recorded in a scratch settings folder,
// so the hint picture for the next milestone appears (N = 6: the logo). Headless, the
// window is saved once the picture has faded in.

#include <QString>

class QApplication;
class QMainWindow;

namespace tessaly {
class Fundamentals;
}

namespace lumorihost {

int runBrowserMenu(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder,
                   const QString& menu, const QString& screenshot, bool offscreen);

int runBrowserHint(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, int milestones,
                   const QString& screenshot, bool offscreen);

} // namespace lumorihost
