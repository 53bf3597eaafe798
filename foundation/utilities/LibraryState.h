#pragma once
// State of the shared utility routines that exists once per library that links them.

#include <QString>
#include <optional>

namespace utilities {

struct LibraryState {
    // The library's application title (App.Title): set by SetContext to ApplicationName.
    QString applicationTitle;
    // The library's help file used by What's-this help.
    QString helpFile;
    // Volume-label length limit; empty means 255.
    std::optional<qint32> volumeLabelLimit;
    // True only inside the development environment; never in built libraries.
    bool runningInDevelopment = false;
    // The library's message-box forwarder (FoundationMsgbox of Tessaly30 and Ombrell30):
    // prompt, style, title, help file, help context -> answer. Unset (Grenlow), the
    // picture loader shows its add-in failures in the plain system message box.
    qint16 (*messageBoxForwarder)(const QString& prompt, qint32 style, const QString& title,
                                  const QString& helpFile, qint32 helpContext) = nullptr;
};

LibraryState& library();

} // namespace utilities
