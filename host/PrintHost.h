#pragma once
// The print mode of lumori-host: the print manager on the main window with the pictures
// of a folder, printed with the default layout (3 x 2, text below, header and footer)
// through the Print command to a PDF file. The PDF file is a printer destination of
// its own ("Lumori-PDF"), chosen for the run without becoming the user's default
// printer. The host answers the control's events: each picture's file, its file name
// as its text, the picture set's name for "{PS}" and the program's for "{Lumori}".
// The run previews page 1, prints, previews again and prints again, and says after each
// print whether every row of the text selector is editable again. With a screenshot
// file the window is saved after the second print.

#include <QString>

class QApplication;
class QMainWindow;

namespace tessaly {
class Fundamentals;
}

namespace lumorihost {

int runPrint(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder,
             const QString& pdf, const QString& screenshot, bool offscreen);

} // namespace lumorihost
