// The full-quality resampler: the same result as the exact Lanczos kernel computed in
// double precision, for reductions, enlargements and the smallest sizes, in colour and
// grey; the sizes and formats it hands back; and the control's resize mode that uses it.

#include "bench/common/Quality.h"
#include "platform/imaging/ImageControl.h"
#include "platform/imaging/Resample.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace imaging;

namespace {

// Photograph-like: gradients, rings, fine stripes and noise.
QImage photo(int w, int h, quint32 seed = 7)
{
    QImage img(w, h, QImage::Format_RGB32);
    quint32 s = seed * 2654435761u + 1;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            const int noise = int(s % 41) - 20;
            const int ring = ((x - w / 3) * (x - w / 3) + (y - h / 2) * (y - h / 2)) / 37 % 64;
            const int r = x * 200 / w + ring + noise;
            const int g = y * 180 / h + ((x / 2) % 2) * 60 + noise; // fine stripes
            const int b = 120 + ring - (x + y) * 60 / (w + h) + noise;
            line[x] = qRgb(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
        }
    }
    return img;
}

} // namespace

TEST(Resample, MatchesTheExactKernel)
{
    const QImage source = photo(401, 303);
    const struct {
        const char* what;
        QSize size;
    } cases[] = {
        {"reduced 2.5 times", {160, 121}}, {"reduced 3.9 times", {103, 78}}, {"reduced in width only", {97, 303}},
        {"enlarged 1.7 times", {682, 515}}, {"a single pixel", {1, 1}},      {"a single row", {200, 1}},
    };
    for (const auto& c : cases) {
        const QImage out = resampleLanczos(source, c.size.width(), c.size.height());
        ASSERT_EQ(out.size(), c.size) << c.what;
        EXPECT_EQ(out.format(), QImage::Format_RGB32) << c.what;
        // Single precision rounds a little differently now and then, nothing more.
        EXPECT_GE(bench::psnr(out, bench::lanczosExact(source, c.size)), 60.0) << c.what;
    }
    // Grey stays grey, with the same kernel.
    const QImage grey = source.convertToFormat(QImage::Format_Grayscale8);
    const QImage out = resampleLanczos(grey, 160, 121);
    EXPECT_EQ(out.format(), QImage::Format_Grayscale8);
    EXPECT_GE(bench::psnr(out, bench::lanczosExact(grey, QSize(160, 121))), 60.0);
}

TEST(Resample, KeepsWhatNeedsNoChange)
{
    // The same size gives the same pixels; a plain colour stays exactly that colour.
    const QImage source = photo(64, 48);
    EXPECT_EQ(resampleLanczos(source, 64, 48), source);
    QImage plain(300, 200, QImage::Format_RGB32);
    plain.fill(qRgb(200, 31, 7));
    const QImage small = resampleLanczos(plain, 77, 51);
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            ASSERT_EQ(small.pixel(x, y), qRgb(200, 31, 7)) << x << "," << y;
    // Nothing to resample, or nowhere to put it.
    EXPECT_TRUE(resampleLanczos(QImage(), 10, 10).isNull());
    EXPECT_TRUE(resampleLanczos(source, 0, 10).isNull());
    EXPECT_TRUE(resampleLanczos(source, 10, -1).isNull());
}

TEST(Resample, TransparencyIsResampledPremultiplied)
{
    // An opaque red square on a transparent ground: no colour bleeds out of the
    // transparent ground, and every pixel is a valid premultiplied colour (the
    // kernel's ringing never lifts a colour above its alpha).
    QImage source(120, 120, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    for (int y = 40; y < 80; ++y)
        for (int x = 40; x < 80; ++x)
            source.setPixel(x, y, qRgba(255, 0, 0, 255));
    const QImage out = resampleLanczos(source, 45, 45);
    ASSERT_EQ(out.format(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y); // unpremultiplied by pixel()
            const int a = qAlpha(p);
            if (a == 0)
                continue;
            EXPECT_EQ(qGreen(p), 0) << x << "," << y;
            EXPECT_EQ(qBlue(p), 0) << x << "," << y;
        }
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
    EXPECT_EQ(out.pixel(22, 22), qRgba(255, 0, 0, 255));
}

TEST(Resample, TheControlsFullQualityMode)
{
    ImageControl ctl;
    ctl.setPicture(photo(401, 303));
    ASSERT_EQ(ctl.resize(160, 121, ResizeLanczos), Ok);
    EXPECT_EQ(ctl.bitmapWidth(), 160);
    EXPECT_EQ(ctl.bitmapHeight(), 121);
    EXPECT_GE(bench::psnr(ctl.picture(), bench::lanczosExact(photo(401, 303), QSize(160, 121))), 60.0);
    // The quick mode stays what it was: Qt's smooth scaling.
    ctl.setPicture(photo(401, 303));
    ASSERT_EQ(ctl.resize(160, 121, ResizeResample), Ok);
    EXPECT_EQ(ctl.picture(), photo(401, 303).scaled(160, 121, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}
