#pragma once
// The copyright marking of exported pictures. "Display only" prints the clause in the
// picture's bottom-right corner over a checkerboard-darkened box; "Protect only"
// scrambles the picture with two masks; "Display and Protect" does both, the clause
// first. Every usage but "Not used" needs PNG, the lossless format.
//
// The scrambling is obfuscation, not protection: each mask is white on black and is
// combined with the picture by exclusive-or on the 32-bit pixels (colour bits only), so
// that the white parts invert the picture's colours; the same masks at the same places
// give the picture back, which is how the disc's slide-show player shows it. Anyone who
// has one exported disc can undo it.
//
// The masks are drawn once per run: the clause mask is the clause in white on black,
// bold, unantialiased, exactly as large as the printed clause, stored in the disc root
// as a 24-bit BMP file "Reference" + a number (the first free one from 4 up, created
// exclusively); the full-frame mask is target width x target height with four white
// polygons (odd-even fill, unantialiased): a triangle in the top-left and one in the
// bottom-right corner, a slanted band from the upper right to the lower left, and a
// narrow band along the diagonal from the top-left to the bottom-right corner.
//
// The geometry below is shared with the player, which undoes the marking: it must use
// the same constants.

#include "platform/automation/Export.h"

#include <QImage>
#include <QPolygon>
#include <QRect>
#include <QSize>
#include <QString>

namespace ombrell {

namespace marking {
// The size search of the clause mask: pixel sizes from the smallest up; stop at the
// first whose clause is wider than this fraction of the target height, else the largest.
inline constexpr int kMinClausePixels = 8;
inline constexpr int kMaxClausePixels = 160;
inline constexpr double kClauseWidthFraction = 0.5;
// Fractions of the mask height: the corner triangles' legs, the slanted band's inner
// points (their distance from the corners) and the diagonal band's width at the corners.
inline constexpr double kCornerLeg = 0.25;
inline constexpr double kBandInner = 0.5;
inline constexpr double kDiagonalBand = 0.05;
// Subtracted from the character codes (Windows-1252) that give the clause mask's offsets.
inline constexpr int kOffsetBias = 96;
// The first number of the mask file "Reference" + number.
inline constexpr int kFirstMaskNumber = 4;
} // namespace marking

struct ProtectionMasks {
    QImage clause; // the clause mask (RGB32, white on black)
    QImage frame;  // the full-frame mask (RGB32, target size)
    bool ready() const { return !clause.isNull() && !frame.isNull(); }
};

// Fills the polygon (odd-even rule, no antialiasing) in colour. Fewer than three points
// fill nothing.
LUMORI_EXPORT void PolyPaint(QImage& target, const QPolygon& points, QRgb colour);

// Darkens every second pixel of the rectangle of target (a checkerboard whose first
// row keeps the even columns): those pixels turn black, the others keep their colour.
// Parts of the rectangle outside the picture are clipped.
LUMORI_EXPORT void SetTranslucent(QImage& target, const QRect& rect);

// The clause mask for the clause in fontFamily, for the target size.
LUMORI_EXPORT QImage BuildClauseMask(const QString& clause, const QString& fontFamily, QSize target);
// The full-frame mask of the target size.
LUMORI_EXPORT QImage BuildFrameMask(QSize target);

// The clause mask's offsets from the output path: the codes of the characters in
// front of the first "." less the bias (dy from the one two places in front, or dx when
// the point stands at the second place or earlier); 0, 0 without a point.
LUMORI_EXPORT QPoint ClauseMaskOffset(const QString& outputPath);

// Exclusive-or of both masks onto the picture (RGB32): the clause mask centred and
// shifted by the offsets of outputPath, the frame mask at (0, 0); clipped to the picture.
LUMORI_EXPORT void ApplyProtection(QImage& picture, const ProtectionMasks& masks, const QString& outputPath);

// Prints the clause bottom right (5 pixels from the right edge, 3 from the bottom) over
// a darkened box, white with a one-pixel black shadow to the lower right.
LUMORI_EXPORT void DisplayClause(QImage& picture, const QString& clause, const QString& fontFamily, double points,
                                 bool bold);

// Writes the clause mask as a 24-bit BMP file "Reference" + number in root (the first
// free number from 4 up; created exclusively, no link followed) and returns its name.
// Raises 75 when it cannot be written.
LUMORI_EXPORT QString SaveClauseMask(const QImage& clause, const QString& root);

} // namespace ombrell
