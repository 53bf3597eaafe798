#pragma once
// The DVD export mode of lumori-host: the pictures of a folder exported as DVD slides.
// The control is placed as "ExportForDVD1"; the host answers the feed from the folder
// (the picture's path; the caption is the file name; a subtitle before every third
// picture and a pop-up note on every second), sets the face (output DIR, 720 wide,
// 4:3, soften 500), presses Export with queued answers to its questions, and prints the
// slides written. With a screenshot file FILE the face is saved before the run to FILE
// and after it, showing the last slide's preview, to FILE with "-run" before ".png".

#include <QString>

class QApplication;
class QMainWindow;

namespace tessaly {
class Fundamentals;
}

namespace lumorihost {

// folder empty: the sample pictures, made in a temporary folder. Returns the exit code.
int runDvdExport(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder,
                 const QString& to, const QString& screenshot);

} // namespace lumorihost
