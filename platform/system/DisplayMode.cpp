/*
 * Checks a requested display mode against the primary screen without ever switching it. A mode
 * that matches the screen's physical size, depth and, when given, rounded refresh rate counts as
 * changed, and anything else fails. Each call appends its request to a process-wide list and
 * clears the last failure text, so displayModeFailure() describes only the latest call, while
 * displayModeRequests() keeps every mode asked for until clearDisplayModeRequests().
 */
#include "platform/system/Desktop.h"

#include <QGuiApplication>
#include <QScreen>

namespace os {

namespace {

struct DisplayState {
    QString failure;
    QList<DisplayMode> requests;
};

DisplayState& state()
{
    static DisplayState s;
    return s;
}

} // namespace

qint32 changeDisplayMode(const DisplayMode& mode)
{
    DisplayState& s = state();
    s.requests.append(mode);
    s.failure.clear();
    // A non-positive width, height or depth, or a given frequency of zero or less, is refused
    // before any screen is asked.
    if (mode.width <= 0 || mode.height <= 0 || mode.bitsPerPixel <= 0 || (mode.frequencyGiven && mode.frequency <= 0)) {
        s.failure = QStringLiteral("The display mode %1x%2 at %3 bits per pixel does not exist")
                        .arg(mode.width).arg(mode.height).arg(mode.bitsPerPixel);
        return DisplayChangeBadMode;
    }
    // Without a GUI application object there is no screen to ask, so a console-only process
    // reports no screen.
    QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen()
                                                                                      : nullptr;
    if (!screen) {
        s.failure = QStringLiteral("There is no screen");
        return DisplayNoScreen;
    }
    // The screen's own pixels, not the scaled logical size.
    const QSize physical = screen->geometry().size() * screen->devicePixelRatio();
    const bool sameSize = physical.width() == mode.width && physical.height() == mode.height;
    const bool sameDepth = screen->depth() == mode.bitsPerPixel;
    // The rate is rounded before comparing, so a 59.94 Hz screen matches a request of 60.
    const bool sameRate = !mode.frequencyGiven || qRound(screen->refreshRate()) == mode.frequency;
    if (sameSize && sameDepth && sameRate)
        return DisplayChanged;
    s.failure = QStringLiteral("This platform cannot change the display mode (asked for %1x%2 at %3 bits per pixel; "
                               "the screen shows %4x%5 at %6 bits per pixel)")
                    .arg(mode.width).arg(mode.height).arg(mode.bitsPerPixel)
                    .arg(physical.width()).arg(physical.height()).arg(screen->depth());
    return DisplayChangeFailed;
}

QString displayModeFailure() { return state().failure; }
QList<DisplayMode> displayModeRequests() { return state().requests; }
void clearDisplayModeRequests() { state().requests.clear(); }

} // namespace os
