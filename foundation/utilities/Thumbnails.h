#pragma once
// Thumbnail and error-picture drawing for the thumbnail cache: CreateThumbFromLEAD
// shrinks and turns a loaded picture to fit a thumbnail box; CreateErrorThumbnail
// replaces the picture by a box-sized black picture with a short message.

#include "foundation/utilities/PictureLoader.h"

namespace utilities {

// Load codes of the cache's own.
inline constexpr qint32 LoadCodeErrorDuringLoad = 6000001; // an error was raised while the loader returned 0
inline constexpr qint32 LoadCodeFileMissing = 6000002;     // the file does not exist

// Reduces (fast mode) a picture estimated above 2 megabytes by a whole factor near the
// square root of its size, turns it by rotation degrees (positive values only; the
// picture grows to hold it, black fill) and shrinks it (resampled) to fit the box,
// never enlarging it. Returns false when a step failed: the failure has been reported
// (with a message unless quiet), failure (when given) holds its description, and the
// picture is as the steps before left it.
bool CreateThumbFromLEAD(grenlow::IAppServices* services, imaging::ImageControl& leadCtrl, qint32 rotation,
                         float boxWidth, float boxHeight, Reporting reporting = Reporting::Interactive,
                         QString* failure = nullptr);

// The message of an error thumbnail for a load code.
QString errorThumbnailMessage(const QString& fileName, qint32 loadCode, const QString& errText);

// Replaces the picture by a W x H black picture (24 bits per pixel) with the message
// of the load code in white, wrapped inside the middle eight tenths. Returns false
// when drawing failed (reported as above).
bool CreateErrorThumbnail(grenlow::IAppServices* services, imaging::ImageControl& leadCtrl, const QString& fileName,
                          qint32 loadCode, float boxWidth, float boxHeight, const QString& errText,
                          Reporting reporting = Reporting::Interactive);

// The text rectangle and font size (points) of an error thumbnail for a box.
struct ErrorThumbnailLayout {
    QRect textRect;
    double fontPoints = 0;
    bool bold = false;
};
ErrorThumbnailLayout errorThumbnailLayout(float boxWidth, float boxHeight);

} // namespace utilities
