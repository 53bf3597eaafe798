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
//
// open() shows the window at the control's optimal size. Only a shown control has its
// captions fitted, which can make its optimal size larger than its answer before; and
// the first fit, which grows frames before the control's layout pass has arranged them
// at their new sizes, can make the control larger than that. So the window takes the
// size asked for before it is shown, and once the control has been shown and fitted it
// takes the optimal size the control then reports: the form fits it exactly.
class PrintManagerRoom : public QObject {
public:
    PrintManagerRoom(tessaly::KvPRManager& control, QWidget& area);
    // Asks the control (GetOptimalSize, which also makes it that large) and makes its
    // answer the area's least size; returns it in pixels.
    QSize ask();
    // Shows the area's window with the area at the control's optimal size, or at `least`
    // where that is larger, and settles it there.
    void open(const QSize& least = QSize());

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // Lets the window take the room asked for (its layout and the platform answer in
    // events of their own) before anything is drawn at that size: each pass of the
    // control's layout empties its preview.
    void settle();
    bool settled() const;
    void give();

    tessaly::KvPRManager& control_;
    QWidget& area_;
    bool pending_ = false;
};

int runPrintManager(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder,
                    const QString& screenshot, bool offscreen, bool landscape = false);

} // namespace lumorihost
