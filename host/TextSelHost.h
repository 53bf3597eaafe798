#pragma once
// The text-selector mode of lumori-host: a text selector on the main window with a sample
// offer of information items and the "Print" settings in a context file of the host's data
// folder ("textsel.kvx"), saved again when the window closes. With a screenshot file it
// opens the floating preview, saves the window with its preview to the file, and ends.
//
// The preview's sample text comes from the information-text class by its ProgID
// ("Grenlow.ImageInfoText"); until that class is part of the build, the host registers a
// small stand-in of its own under that ProgID (TextSelHost.cpp) that composes the text
// from fixed sample values.

#include <QString>

class QApplication;
class QMainWindow;

namespace tessaly {
class Fundamentals;
}

namespace lumorihost {

int runTextSel(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& screenshot,
               bool offscreen);

} // namespace lumorihost
