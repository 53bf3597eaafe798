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
};

LibraryState& library();

} // namespace utilities
