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

#include <QObject>
#include <QSize>
#include <QString>

class QApplication;
class QMainWindow;

namespace tessaly {
class Fundamentals;
class KvPRManager;
}

namespace lumorihost {

// The print manager in the area of its window (a window's central widget): the area
// gives the control its whole size, and takes the control's optimal size as its least
// size, so that the window holds it. The control is asked for it by ask() (before the
// window is shown), and again whenever it says its minimum has changed (captions grown
// for a larger face once shown) or something else has made it larger than the area (a
// caption's fit, which the window holds at once).
class PrintManagerRoom : public QObject {
public:
    PrintManagerRoom(tessaly::KvPRManager& control, QWidget& area);
    // Asks the control (GetOptimalSize, which also makes it that large) and makes its
    // answer the area's least size; returns it in pixels.
    QSize ask();
    // Lets the window take the room asked for (its layout and the platform answer in
    // events of their own) before anything is drawn at that size: each pass of the
    // control's layout empties its preview.
    void settle();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool settled() const;
    void give();

    tessaly::KvPRManager& control_;
    QWidget& area_;
    bool pending_ = false;
};

int runPrintManager(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder,
                    const QString& screenshot, bool offscreen, bool landscape = false);

} // namespace lumorihost
