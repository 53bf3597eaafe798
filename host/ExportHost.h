#pragma once
// The picture-set export mode of lumori-host: an "Export Picture Set" form holding the
// export control as "exportpicset1", fed with the pictures of FOLDER (or with freshly
// made sample pictures), the slide-show settings of a small "SS" context and a stand-in
// AutoPlayCD folder in the application's folder (a text "_ISource2.dll" and
// "autorun.inf" in place of the disc's player). The dialog is filled in (root DIR,
// image folder "Images", 1024 x 768, JPEG 90, both resize boxes) and Export pressed
// with every question answered Yes (or OK); the disc layout is left in DIR and listed.
// With --screenshot FILE the filled dialog is saved to FILE and the dialog after the
// run (progress, status, the last picture) to FILE with "-run" before ".png".

#include <QString>

class QApplication;
class QMainWindow;

namespace tessaly {
class Fundamentals;
}

namespace lumorihost {

int runExport(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder,
              const QString& to, const QString& screenshot, bool offscreen);

} // namespace lumorihost
