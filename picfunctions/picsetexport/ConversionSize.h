#pragma once
// The sizes and factors of converting one picture for the disc: the target size named
// in the size list, whether a picture is resampled, the size it is resampled to, and
// the JPEG compression factor.

#include "platform/automation/Export.h"

#include <QSize>
#include <QSizeF>
#include <QString>

namespace ombrell {

// The target size of a text of the size list ("1600 x 1200" ... "640 x 480"); an
// empty size for any other text.
LUMORI_EXPORT QSize ExportTargetSize(const QString& text);

// What the size rules give for a picture of w x h (after turning and cropping).
struct ConversionSize {
    bool resample = false; // false: written at its loaded size
    double width = 0;      // the new size when resampled
    double height = 0;
};

// The slide show's settings that take part ("SS" values).
struct ConversionSettings {
    QString panPanoramas;        // "PanPanoramas"
    double panAspectRatio = 2.0; // "PanAspectRatio"
    // "MaxMagnification", the largest enlargement in percent of the loaded size.
    double maxMagnification = 1000;
};

// Resampled when "Reduce larger images" is on and the picture is wider or higher than
// the target, or "Expand smaller images" is on and it is both narrower and lower (strict
// tests). A panorama ("PanPanoramas" "Display then Pan" or "Display then Pan (no info)"
// and w / h strictly above "PanAspectRatio") takes the target height and keeps its
// aspect ratio, so it may be wider than the target; any other picture fits inside the
// target with its aspect ratio kept (a tie fits the width).
//
// A reduction always takes place. An enlargement is capped at "MaxMagnification": the
// new width is at most w x MaxMagnification / 100 (the height in proportion), and a cap
// at or below the loaded size leaves the picture as it is, as the player itself limits
// its magnification.
LUMORI_EXPORT ConversionSize ComputeConversionSize(int w, int h, QSize target, bool reduceLarger, bool expandSmaller,
                                                   const ConversionSettings& settings);

// The imaging layer's JPEG compression factor for quality q in percent:
// Int(255 - q x 2.55), the lower the better; 95 gives 12, 60 gives 102.
LUMORI_EXPORT int JpegQualityFactor(double quality);

} // namespace ombrell
