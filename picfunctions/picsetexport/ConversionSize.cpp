/*
 * Turns the size list's text into a target size, decides whether and to what size one picture is
 * resampled, and gives the JPEG factor. ComputeConversionSize returns the loaded size unchanged
 * for a non-positive size or empty target, when no enabled rule applies, or when an enlargement's
 * cap is no larger than the picture.
 */
#include "picfunctions/picsetexport/ConversionSize.h"

#include <cmath>

namespace ombrell {

QSize ExportTargetSize(const QString& text)
{
    static const struct {
        const char* text;
        int w, h;
    } sizes[] = {{"1600 x 1200", 1600, 1200}, {"1280 x 960", 1280, 960}, {"1024 x 768", 1024, 768},
                 {"800 x 600", 800, 600},     {"640 x 480", 640, 480}};
    for (const auto& s : sizes) {
        if (text == QLatin1String(s.text))
            return QSize(s.w, s.h);
    }
    return QSize();
}

ConversionSize ComputeConversionSize(int w, int h, QSize target, bool reduceLarger, bool expandSmaller,
                                     const ConversionSettings& settings)
{
    ConversionSize out;
    out.width = w;
    out.height = h;
    if (w <= 0 || h <= 0 || target.isEmpty())
        return out;
    const bool larger = w > target.width() || h > target.height();
    const bool smaller = w < target.width() && h < target.height();
    if (!((reduceLarger && larger) || (expandSmaller && smaller)))
        return out;

    const double W = w, H = h, TW = target.width(), TH = target.height();
    const bool panMode = settings.panPanoramas == QLatin1String("Display then Pan")
                         || settings.panPanoramas == QLatin1String("Display then Pan (no info)");
    double nw, nh;
    // The panorama branch and the taller-than-target branch give the same result: the target
    // height with the aspect kept. Example: 3000 x 2000 into 1600 x 1200 is not taller (0.667
    // against 0.75), so it fits the width at 1600 x 1066.67.
    if (panMode && W / H > settings.panAspectRatio) {
        nh = TH;
        nw = TH * (W / H);
    } else if (H / W > TH / TW) {
        nh = TH;
        nw = TH * (W / H);
    } else {
        nw = TW;
        nh = TW * (H / W);
    }
    // 400 x 300 expanded toward 1600 x 1200 with MaxMagnification 200 is capped at 800 wide and
    // 600 high.
    if (nw > W) { // an enlargement: capped by the slide show's magnification
        const double cap = W * settings.maxMagnification / 100.0;
        if (cap <= W)
            return out;
        if (nw > cap) {
            nh = nh * cap / nw;
            nw = cap;
        }
    }
    out.resample = true;
    out.width = nw;
    out.height = nh;
    return out;
}

int JpegQualityFactor(double quality)
{
    return static_cast<int>(std::floor(255.0 - quality * 2.55));
}

} // namespace ombrell
