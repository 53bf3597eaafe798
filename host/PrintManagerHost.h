#pragma once
// The print-manager mode of lumori-host: the print manager on the main window, fed with
// the pictures of FOLDER (its picture files in name order; none without a folder), with
// a PDF destination "Lumori-PDF" beside the CUPS printers (it writes
// "print-manager.pdf" in the host's data folder and is the printer used when the user
// has no default printer). The host answers the control's events: picture files, picture
// texts from the selector's choice (file name, size, date modified), and "{PS}" and
// "{Lumori}" in the header and footer. With a screenshot file it saves the form to the
// file, prints what it shows and ends. With `landscape` the form is shown in its
// landscape arrangement (the "Landscape" option clicked once it is shown).

#include <QString>

class QApplication;
class QMainWindow;

namespace tessaly {
class Fundamentals;
}

namespace lumorihost {

int runPrintManager(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder,
                    const QString& screenshot, bool offscreen, bool landscape = false);

} // namespace lumorihost
