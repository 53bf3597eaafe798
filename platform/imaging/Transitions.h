#pragma once
// Transition effects of the screen's imaging control: the frames that lead from the
// picture on the screen to the next one.
//
// Effect codes are the control's paint-effect numbers. Each code maps by its range to
// a family, and by its number within the range to a variant (direction, number of
// bands, centre):
//   1000                plain: the new picture at once
//   2000 - 2007         single wipe: a straight edge crosses the screen (8 directions)
//   2008 - 2029         interlaced wipe: 4 to 14 bands, neighbours crossing in turn
//   2030 - 2039         dual wipe: two edges from the centre outwards or the sides inwards
//   2040 - 2554         quad wipe: four rectangles growing in the quarters
//   4000 - 4015         circular wipe from one of nine centres
//   4016 - 4029         dual circular wipe
//   5000 - 5263         push: the new picture pushes the old one out (4 directions)
//   6000 - 6525         slide: the new picture slides in over the old one (8 directions)
//   7000 - 7263         roll: the new picture unrolls from an edge (4 directions)
//   15000 - 15009, 15032 - 15035   circular wipe (single, then dual)
//   15010 - 15031       interlaced circular wipe: concentric rings
//   16000 - 16009, 16032 - 16035   elliptical wipe (the screen's aspect; single, dual)
//   16010 - 16031       interlaced elliptical wipe
// Any other code is plain.
//
// A frame is a pure function of (from, to, effect, step, steps): step 0 is the old
// picture, step == steps the new one. The two pictures have the same size.

#include "platform/automation/Export.h"

#include <QImage>

namespace imaging {

enum class TransitionFamily {
    Plain,
    WipeSingle,
    WipeInterlaced,
    WipeDual,
    WipeQuad,
    Circular,
    CircularInterlaced,
    CircularDual,
    Elliptical,
    EllipticalInterlaced,
    EllipticalDual,
    Push,
    Slide,
    Roll,
};

struct TransitionKind {
    TransitionFamily family = TransitionFamily::Plain;
    qint32 variant = 0; // the code's place within its range
};

LUMORI_EXPORT TransitionKind transitionKind(qint32 effect);
LUMORI_EXPORT QString transitionFamilyName(TransitionFamily family);

// The frame at step of steps (steps below 1 counts as 1).
LUMORI_EXPORT QImage transitionFrame(const QImage& from, const QImage& to, qint32 effect, int step, int steps);

// Paints a rounded gradient panel of up to seven colours, top to bottom, into rect
// (the title slides' panel).
LUMORI_EXPORT void paintGradientPanel(QImage& image, const QRect& rect, const QList<QColor>& colours,
                                      bool rounded = true);

} // namespace imaging
