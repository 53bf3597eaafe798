#pragma once
// The browser mode of lumori-host (its default): the thumbnail browser on the main
// window, opened on one folder. The host answers the browser's events from the
// folder alone: no picture is in an album (markers 0, no rotation) and each caption
// is the file's name.

#include "controls/browser/KvTNBrowser.h"

#include <QString>

class QApplication;
class QMainWindow;

namespace tessaly {
class Fundamentals;
}

namespace lumorihost {

class FolderBrowserHost : public tessaly::KvTNBrowserEvents {
public:
    void GetMarkers(const QString& filename, qint32& marker, qint32& rotation) override;
    void GetCaption(QString& filename, QString& caption) override;
};

// The folder the browser opens when none is given: the user's pictures folder, else
// the home folder.
QString defaultFolder();

// Shows the folder in a browser on the main window. With a screenshot file or
// offscreen, ends once the folder's first page is filled (saving the window first);
// else runs until the window closes. Returns the program's exit code (2 for a folder
// that does not exist).
int runBrowser(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder,
               const QString& screenshot, bool offscreen);

// Writes 24 sample pictures (JPEG and PNG: gradients, shapes and text) into folder,
// 1000 to 2000 pixels on their longest side, or at most longestSide (the same scenes
// smaller); or only the first `count` of them. Returns the number written.
int makeSamplePictures(const QString& folder, int longestSide = 0, int count = 24);

} // namespace lumorihost
