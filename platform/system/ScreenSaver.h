#pragma once
// Keeping the screen awake while something is watched (the slide show).
//
// On this platform the screen saver is asked, not tricked: nothing sends keystrokes
// or moves the pointer. ScreenSaverInhibition holds the freedesktop screen-saver
// inhibition (org.freedesktop.ScreenSaver.Inhibit on the D-Bus session bus, object
// /org/freedesktop/ScreenSaver) from inhibit() until uninhibit() or its end, and gives
// it back with UnInhibit and the cookie it was given. Without a session bus, or
// without a service of that name, it writes one verbose line through the logger (when
// one is set) and does nothing else; the caller is never told of an error. A session
// bus that was lost (restarted) is reached again at the next inhibit().

#include "platform/automation/Export.h"

#include <QString>
#include <functional>

namespace os {

class LUMORI_EXPORT ScreenSaverInhibition {
public:
    using Logger = std::function<void(const QString&)>;

    explicit ScreenSaverInhibition(Logger verbose = {});
    ~ScreenSaverInhibition();
    ScreenSaverInhibition(const ScreenSaverInhibition&) = delete;
    ScreenSaverInhibition& operator=(const ScreenSaverInhibition&) = delete;

    // Asks for the inhibition (once; a second call while held does nothing).
    // applicationName and reason go to the service as its Inhibit arguments.
    void inhibit(const QString& applicationName, const QString& reason);
    // Gives it back; nothing when none is held.
    void uninhibit();
    bool held() const { return held_; }
    quint32 cookie() const { return cookie_; }

private:
    Logger verbose_;
    bool held_ = false;
    quint32 cookie_ = 0;
    QString connection_; // the name of the bus connection the inhibition was taken on
};

} // namespace os
