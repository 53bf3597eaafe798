#pragma once
// Which window of the application is in front (the original GetForegroundWindow and
// GetWindowText, narrowed to what a program may know here).
//
// Linux mapping: a program has no portable access to other programs' windows or titles.
// The foreground window is the application's active window; when another program is in
// front the application is not active and the answer says so (otherProgram true, no
// window, empty title). Tests may pin an answer with setForegroundOverride.

#include "platform/automation/Export.h"

#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace forms {

struct Foreground {
    QWidget* window = nullptr; // the application's window in front, or null
    bool otherProgram = false; // another program is in front
    QString title;             // the window's title (the application's own windows only)
};

LUMORI_EXPORT Foreground foregroundWindow();
// Pins the answer of foregroundWindow (std::nullopt returns to the real one).
LUMORI_EXPORT void setForegroundOverride(std::optional<Foreground> answer);

} // namespace forms
