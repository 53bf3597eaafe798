// The size rules of converting a picture for the disc, and the JPEG factors.

#include "picfunctions/picsetexport/ConversionSize.h"

#include <gtest/gtest.h>

using namespace ombrell;

TEST(ConversionSize, TargetSizesAndQualityFactors)
{
    EXPECT_EQ(ExportTargetSize(QStringLiteral("1600 x 1200")), QSize(1600, 1200));
    EXPECT_EQ(ExportTargetSize(QStringLiteral("640 x 480")), QSize(640, 480));
    EXPECT_TRUE(ExportTargetSize(QStringLiteral("640x480")).isEmpty());
    EXPECT_TRUE(ExportTargetSize(QString()).isEmpty());
    const int q[] = {95, 90, 85, 80, 75, 70, 65, 60};
    const int f[] = {12, 25, 38, 51, 63, 76, 89, 102};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(JpegQualityFactor(q[i]), f[i]) << q[i];
}

TEST(ConversionSize, Cases)
{
    const QSize t1600(1600, 1200), t1024(1024, 768), t640(640, 480);
    ConversionSettings fit;
    fit.panPanoramas = QStringLiteral("Fit to Screen");
    ConversionSettings pan;
    pan.panPanoramas = QStringLiteral("Display then Pan");
    ConversionSettings capped;
    capped.maxMagnification = 150;
    ConversionSettings noEnlarge;
    noEnlarge.maxMagnification = 100;
    const struct {
        int w, h;
        QSize target;
        bool reduce, expand;
        ConversionSettings s;
        bool resample;
        double nw, nh;
    } cases[] = {
        {3000, 2000, t1600, true, false, fit, true, 1600, 1066.6667}, // fitted by width
        {2000, 3000, t1600, true, false, fit, true, 800, 1200},       // higher than wide: fitted by height
        {1700, 900, t1600, true, false, fit, true, 1600, 847.0588},   // wider but lower counts as larger
        {1200, 900, t1600, true, false, fit, false, 1200, 900},       // smaller, no expanding
        {3000, 2000, t1600, false, false, fit, false, 3000, 2000},    // neither box
        {1600, 1200, t1600, true, true, fit, false, 1600, 1200},      // exactly the target
        {4000, 3000, t1024, true, false, fit, true, 1024, 768},       // a tie fits the width
        {6000, 1000, t1024, true, false, pan, true, 4608, 768},       // panorama: target height
        {6000, 1000, t1024, true, false, fit, true, 1024, 170.6667},  // same picture fitted
        {4000, 2000, t1024, true, false, pan, true, 1024, 512},       // ratio 2 is no panorama
        {320, 240, t640, false, true, ConversionSettings{}, true, 640, 480},
        {320, 240, t640, false, true, capped, true, 480, 360},        // enlargement capped at 150 %
        {320, 240, t640, false, true, noEnlarge, false, 320, 240},    // cap at 100 %: unchanged
        {8000, 6000, t640, true, false, noEnlarge, true, 640, 480},   // reduction is never capped
    };
    for (const auto& c : cases) {
        const ConversionSize r = ComputeConversionSize(c.w, c.h, c.target, c.reduce, c.expand, c.s);
        EXPECT_EQ(r.resample, c.resample) << c.w << "x" << c.h;
        EXPECT_NEAR(r.width, c.nw, 0.001) << c.w << "x" << c.h;
        EXPECT_NEAR(r.height, c.nh, 0.001) << c.w << "x" << c.h;
    }
}
