#pragma once
// Sizes and positions given in twips convert at 15 twips per pixel.

#include <QtGlobal>
#include <cmath>

namespace forms {

inline constexpr int TwipsPerPixel = 15;

inline int twipsToPixels(double twips) { return static_cast<int>(std::lround(twips / TwipsPerPixel)); }
inline int pixelsToTwips(double pixels) { return static_cast<int>(std::lround(pixels * TwipsPerPixel)); }

} // namespace forms
