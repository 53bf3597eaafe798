#pragma once
// What the host's component modes share: the component takes the welcome label's
// place on the main window, and a headless run (a screenshot file or offscreen) ends by
// itself once the component has shown its first page.

#include <QObject>
#include <QString>

class QApplication;
class QImage;
class QMainWindow;
class QPixmap;

namespace lumorihost {

// Writes a screenshot: the picture as a PNG file at `file` (its name's bytes as given, a
// relative name taken from the current folder), whole or not at all. A failure is told
// on stderr with its reason; false when the file was not written.
bool saveScreenshot(const QImage& image, const QString& file);
bool saveScreenshot(const QPixmap& pixmap, const QString& file);

// Hides the welcome label of the main window's central widget.
void clearWelcome(QMainWindow& main);

// The end of a headless run. finish() saves the window to the screenshot file (when one
// is given) and quits the program; a run that has not finished after timeoutMs ends with
// exit code 1.
class HeadlessRun : public QObject {
public:
    HeadlessRun(QApplication& app, QMainWindow& main, QString screenshot, int timeoutMs);
    // True the first time only: the caller reports that end, later ones are passed over.
    bool finish();
    // 0, or 1 when the screenshot could not be written or the run timed out.
    int exitCode() const { return exitCode_; }

private:
    QApplication& app_;
    QMainWindow& main_;
    QString screenshot_;
    bool finished_ = false;
    int exitCode_ = 0;
};

} // namespace lumorihost
