#pragma once
// The picture e-mailing mode of lumori-host: places EmailImages on the main window as
// "emailimages1", answers its feed from the pictures of a folder (descriptions from the
// file names), sets a work area and presses Send. With a sink folder the message goes
// over SMTP to a loopback sink that keeps it there as an .eml file (the work area is
// the sink folder's "work-area"); without one it goes to the user's own mail program
// (work area "<XDG data>/lumori/email-work-area"). With a screenshot file the face is
// saved after the run.

#include <QString>

class QApplication;
class QMainWindow;

namespace tessaly {
class Fundamentals;
}

namespace lumorihost {

// 0 when the message was handed over (and, with a sink, delivered into sinkFolder).
int runEmailImages(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder,
                   const QString& sinkFolder, const QString& screenshot);

} // namespace lumorihost
