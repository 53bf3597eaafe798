#pragma once
// The shared libraries that the slide-show player Pivash needs, in the order in which
// Vantrel checks them. Each one passes when it loads; the last one must also be at
// least the minimum version, which is read from its real file name
// (libQt6Widgets.so.6 -> libQt6Widgets.so.6.4.2 -> 6.4.2) and compared part by part.

#include <array>

namespace vantrel {

inline constexpr std::array<const char*, 7> kRuntimeLibraries = {
    "libQt6Core.so.6",    // 1: the component run time of the player and of the component libraries
    "libQt6Gui.so.6",     // 2: drawing and picture decoding
    "libjpeg.so.62",      // 3: JPEG pictures
    "libpng16.so.16",     // 4: PNG pictures
    "libfontconfig.so.1", // 5: the fonts of titles and captions
    "libexiv2.so.27",     // 6: EXIF and IPTC texts of the pictures
    "libQt6Widgets.so.6", // 7: the player's window; version-checked
};

// The oldest version of the seventh library that the player runs with: major, minor,
// build, revision.
inline constexpr std::array<long, 4> kMinimumVersion = {6, 2, 0, 0};

} // namespace vantrel
