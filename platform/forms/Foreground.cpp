/*
 * Reports which of the application's windows is in front, or that another program is. A pinned
 * answer, kept in a function-local static, takes priority over the real one.
 */
#include "platform/forms/Foreground.h"

#include <QApplication>
#include <QWidget>

namespace forms {

namespace {
std::optional<Foreground>& pinned()
{
    static std::optional<Foreground> value;
    return value;
}
} // namespace

Foreground foregroundWindow()
{
    if (pinned())
        return *pinned();
    Foreground f;
    // The offscreen platform is never treated as inactive, so tests there still get the active
    // window.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        f.otherProgram = true;
        return f;
    }
    f.window = QApplication::activeWindow();
    // A title is only read from an application window and is cut to 99 characters.
    if (f.window)
        f.title = f.window->windowTitle().left(99);
    return f;
}

void setForegroundOverride(std::optional<Foreground> answer) { pinned() = std::move(answer); }

} // namespace forms
