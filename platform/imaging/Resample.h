#pragma once
// Resampling at full quality: a Lanczos kernel of three lobes, applied separably
// (rows, then columns), the way picture tools reduce a photograph for the screen.
//
// A reduction widens the kernel by its factor, so every pixel of the source counts
// and fine detail neither aliases nor blurs more than it must; an enlargement uses the
// kernel as it is. The kernel's taps are clamped to the picture at its edges (and the
// weights made to add up to one again). Arithmetic is in single precision with the
// rounding done once, at the end; each intermediate row is computed once and kept
// only while the rows of the result need it.
//
// Used where pictures are written for others to look at (the picture-set export, the
// DVD slides, the e-mailed copies); a caller that decodes a JPEG with a decode box
// (ImageControl::setDecodeBox) has the decoder shrink it by a power of two first, so
// the kernel only covers the rest of the way.

#include "platform/automation/Export.h"

#include <QImage>

namespace imaging {

// The picture at width x height (both at least 1). Grey pictures (Format_Grayscale8)
// stay grey; pictures with an alpha channel are resampled premultiplied and come back
// as Format_ARGB32_Premultiplied; every other picture comes back as Format_RGB32.
// A null picture, or a size that cannot be allocated, gives a null picture.
LUMORI_EXPORT QImage resampleLanczos(const QImage& source, int width, int height);

} // namespace imaging
