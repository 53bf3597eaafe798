// Picture effects: combining at an offset, softening and sharpening, 24-bit conversion,
// text styles and banded, gradient-filled shapes.

#include "platform/imaging/Effects.h"
#include "platform/automation/Error.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace imaging;

namespace {

// Builds a w by h picture filled with the one value c, in RGB32 unless another format is asked
// for; the transparent-red source below asks for ARGB32 so its zero alpha is kept.
QImage solid(int w, int h, QRgb c, QImage::Format f = QImage::Format_RGB32)
{
    QImage img(w, h, f);
    img.fill(c);
    return img;
}

// A picture with a sharp vertical edge in the middle: black left, white right.
QImage edge(int w, int h)
{
    // Columns from w / 2 onward turn white, so for w = 40 columns 0 to 19 stay black and 19 and 20
    // are the pixels either side of the edge.
    QImage img = solid(w, h, qRgb(0, 0, 0));
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x)
            img.setPixel(x, y, qRgb(255, 255, 255));
    return img;
}

// Compares only the low 24 bits, so alpha is ignored: a transparent 0x00FF0000 counts as red just
// like an opaque one.
int colourCount(const QImage& img, QRgb c)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF);
    return n;
}

} // namespace

// A 10 by 10 red square is combined onto a 100 by 100 blue picture at fractional offsets; the red
// count shows how much landed inside and the corner probes show where.
TEST(Combine, CopiesAtRoundedOffsetAndClips)
{
    // Traced through the cases: 16.54, 21.75 rounds to 17, 22; 2.5, 3.5 gives 2, 4; -5 leaves
    // source columns 5 to 9, 50 pixels; 95, 95 leaves a 5 by 5 corner, 25 pixels; 200 lands wholly
    // outside.
    struct Case {
        double x, y;
        QPoint expectTopLeft;
        int inside; // pixels of the source that land inside
    } cases[] = {
        {16.54, 21.75, {17, 22}, 100},
        {2.5, 3.5, {2, 4}, 100}, // halves to even
        {-5, 0, {0, 0}, 50},     // left half cut off
        {95, 95, {95, 95}, 25},  // only a corner inside
        {200, 0, {}, 0},         // wholly outside: nothing changes
    };
    // Each case starts from fresh controls, so red counts never carry over from the case before.
    for (const Case& c : cases) {
        ImageControl dst, src;
        dst.setPicture(solid(100, 100, qRgb(0, 0, 255)));
        src.setPicture(solid(10, 10, qRgb(255, 0, 0)));
        ASSERT_EQ(combine(dst, c.x, c.y, src), Ok);
        EXPECT_EQ(colourCount(dst.picture(), qRgb(255, 0, 0)), c.inside) << c.x << "," << c.y;
        // Only whole placements are probed: the top-left pixel must be red and the one diagonally
        // before it still blue, which catches an offset off by one.
        if (c.inside == 100) {
            EXPECT_EQ(QColor(dst.picture().pixel(c.expectTopLeft)).red(), 255);
            EXPECT_EQ(QColor(dst.picture().pixel(c.expectTopLeft - QPoint(1, 1))).red(), 0);
        }
        // Combining never resizes the destination, even when the source runs past its edges.
        EXPECT_EQ(dst.picture().size(), QSize(100, 100));
    }
}

TEST(Combine, ReplacesPixelsAndTakesPartOfSource)
{
    ImageControl dst, src;
    dst.setPicture(solid(20, 20, qRgb(0, 0, 0)));
    // With alpha zero a blending combine would leave the destination black, so red here proves the
    // pixels were replaced.
    QImage s = solid(10, 10, qRgba(255, 0, 0, 0), QImage::Format_ARGB32); // transparent red
    src.setPicture(s);
    // The last four arguments select a 3 by 2 part of the source from 5, 5; its six pixels are all
    // that turn red.
    ASSERT_EQ(combine(dst, 0, 0, src, 5, 5, 3, 2), Ok);
    // Replaced, not blended: the (opaque) destination takes the red channel.
    EXPECT_EQ(QColor(dst.picture().pixel(0, 0)).red(), 255);
    EXPECT_EQ(colourCount(dst.picture(), qRgb(255, 0, 0)), 6);

    // A control without a picture returns ErrNoBitmap; once method errors are enabled the same
    // failure throws automation::Error instead.
    ImageControl empty;
    EXPECT_EQ(combine(empty, 0, 0, src), ErrNoBitmap);
    empty.setEnableMethodErrors(true);
    EXPECT_THROW(combine(empty, 0, 0, src), automation::Error);
}

TEST(Sharpen, ZeroChangesNothingSofteningBlursAndRepeats)
{
    ImageControl c;
    c.setPicture(edge(40, 10));
    // QImage copies share data until one is written, so before keeps the original pixels while c
    // is changed.
    const QImage before = c.picture();
    ASSERT_EQ(sharpen(c, 0), Ok);
    EXPECT_EQ(c.picture(), before);

    // Negative amounts soften: column 19, the last black one, picks up light from column 20, while
    // column 0 is too far away to change.
    ASSERT_EQ(sharpen(c, -500), Ok);
    const int once = qRed(c.picture().pixel(19, 5));
    EXPECT_GT(once, 0);            // the black side next to the edge lightened
    EXPECT_LT(once, 255);
    EXPECT_EQ(qRed(c.picture().pixel(0, 5)), 0); // far from the edge: unchanged
    // A second pass spreads the blur one step further, so column 18, black in the original, is now
    // lighter.
    ASSERT_EQ(sharpen(c, -500), Ok);
    EXPECT_GT(qRed(c.picture().pixel(18, 5)), qRed(before.pixel(18, 5))); // softened a second time

    // Stronger softening spreads further.
    EXPECT_GT(qRed(sharpenImage(edge(40, 10), -1000).pixel(17, 5)), qRed(sharpenImage(edge(40, 10), -100).pixel(17, 5)));
}

TEST(Sharpen, SharpeningRaisesContrastAndRangeIsChecked)
{
    // A step from grey 100 to grey 150 at column 20; sharpening should push the two sides apart.
    QImage grey = solid(40, 10, qRgb(100, 100, 100));
    for (int y = 0; y < 10; ++y)
        for (int x = 20; x < 40; ++x)
            grey.setPixel(x, y, qRgb(150, 150, 150));
    // sharpenImage works on a bare QImage and returns the result; at 800 column 19 overshoots
    // below 100 and column 20 above 150.
    const QImage s = sharpenImage(grey, 800);
    EXPECT_LT(qRed(s.pixel(19, 5)), 100);
    EXPECT_GT(qRed(s.pixel(20, 5)), 150);

    ImageControl c;
    c.setPicture(grey);
    // The amount must lie in -1000 to 1000 inclusive: one step past either end is
    // ErrInvalidParameter, the ends themselves are Ok.
    EXPECT_EQ(sharpen(c, 1001), ErrInvalidParameter);
    EXPECT_EQ(sharpen(c, -1001), ErrInvalidParameter);
    EXPECT_EQ(sharpen(c, 1000), Ok);
    EXPECT_EQ(sharpen(c, -1000), Ok);
}

TEST(ColourResolution, ConvertsTo24Bits)
{
    // Each source format to convert, and whether isGreyscale should call it grey.
    struct Case {
        QImage::Format format;
        bool grey;
    } cases[] = {{QImage::Format_Grayscale8, true}, {QImage::Format_Mono, false}, {QImage::Format_ARGB32, false},
                 {QImage::Format_RGB32, false}, {QImage::Format_Indexed8, false}};
    for (const Case& k : cases) {
        // The greyscale checks below run before fill, on pixels not yet set, so their expected
        // answers come from the format and colour table.
        QImage img(8, 8, k.format);
        if (k.format == QImage::Format_Indexed8) {
            // A table of only black and white counts as grey for an indexed picture.
            img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
            EXPECT_TRUE(isGreyscale(img));
        } else if (k.format == QImage::Format_Mono) {
            // The mono picture gets a black and red table, and its grey answer is not checked.
            img.setColorTable({qRgb(0, 0, 0), qRgb(255, 0, 0)});
        } else {
            EXPECT_EQ(isGreyscale(img), k.grey);
        }
        // For the indexed and mono formats 0 is an index, giving table entry 0, black; for the
        // others it is the pixel value itself.
        img.fill(0);
        ImageControl c;
        c.setPicture(img);
        // Every format, grey, one-bit, indexed or with alpha, must end at 24 bits per pixel with
        // no alpha channel.
        ASSERT_EQ(convertTo24Bits(c), Ok);
        EXPECT_EQ(c.bitsPerPixel(), 24) << int(k.format);
        EXPECT_FALSE(c.picture().hasAlphaChannel());
    }
    ImageControl none;
    EXPECT_EQ(convertTo24Bits(none), ErrNoBitmap);
}

TEST(TextStyles, TableAndUnknownCodesDrawPlain)
{
    // The style table holds eight entries; a listed code such as 5 comes back unchanged, and
    // unlisted codes like 99 or -1 fall back to TextPlain.
    EXPECT_EQ(textStyles().size(), 8);
    EXPECT_EQ(effectiveTextStyle(5), 5);
    EXPECT_EQ(effectiveTextStyle(99), TextPlain);
    EXPECT_EQ(effectiveTextStyle(-1), TextPlain);

    // Draws the same white text on a fresh blue 200 by 60 picture with black shadow, red highlight
    // and a 3, 3 shadow depth, so results differ only by style code.
    auto draw = [](qint32 style) {
        ImageControl c;
        c.setPicture(solid(200, 60, qRgb(0, 0, 255)));
        TextSettings& t = c.text();
        t.rect = QRect(10, 10, 180, 40);
        t.font.setPixelSize(24);
        t.textColor = rgb(255, 255, 255);
        t.shadowColor = rgb(0, 0, 0);
        t.hiliteColor = rgb(255, 0, 0);
        t.shadowXDepth = 3;
        t.shadowYDepth = 3;
        EXPECT_EQ(drawStyledText(c, QStringLiteral("Abc"), style), Ok);
        return c.picture();
    };
    const QImage plain = draw(TextPlain);
    // An unknown code must give exactly the plain picture, pixel for pixel.
    EXPECT_EQ(draw(42), plain); // unknown code: plain
    EXPECT_NE(draw(TextDropShadow), plain);
    // White text, black shadow and the blue ground all fail this test, so any count comes from the
    // red highlight colour.
    auto reddish = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                n += c.red() > 150 && c.green() < 80 && c.blue() < 120;
            }
        return n;
    };
    // Plain text uses no highlight colour, so none is found.
    EXPECT_EQ(reddish(plain), 0);
    EXPECT_GT(reddish(draw(TextOutline)), 20); // highlight rim
    EXPECT_GT(reddish(draw(TextShadowRim)), 20);
    // Every style draws something.
    for (const TextStyleEntry& e : textStyles())
        EXPECT_NE(draw(e.code), solid(200, 60, qRgb(0, 0, 255))) << e.code;
}

// The first shape is a 180 by 80 rectangle from 10, 10 on black, with a red-to-blue gradient, a
// green border 4 wide and two bands in white and grey.
TEST(Shapes, BorderBandsAndGradients)
{
    ImageControl c;
    c.setPicture(solid(200, 100, qRgb(0, 0, 0)));
    BandedShape s;
    s.rect = QRectF(10, 10, 180, 80);
    s.shape = ShapeCodeRectangle;
    s.gradient = GradientLinearDown;
    s.gradientStart = rgb(200, 0, 0);
    s.gradientEnd = rgb(0, 0, 200);
    s.borderStyle = 1;
    s.borderWidth = 4;
    s.borderColor = rgb(0, 255, 0);
    s.outer = {1, 2, rgb(255, 255, 255), rgb(128, 128, 128)};
    s.inner = {1, 2, rgb(128, 128, 128), rgb(255, 255, 255)};
    ASSERT_EQ(drawBandedShape(c, s), Ok);
    // Probes on row 50 at x = 11, 14 and 17 step inward from the rectangle's left edge at 10
    // through outer band, border and inner band.
    const QImage img = c.picture();
    EXPECT_EQ(QColor(img.pixel(5, 5)), QColor(0, 0, 0));        // outside untouched
    EXPECT_EQ(QColor(img.pixel(11, 50)), QColor(255, 255, 255)); // outer band, left: first colour
    EXPECT_EQ(QColor(img.pixel(188, 50)), QColor(128, 128, 128)); // outer band, right: second colour
    EXPECT_EQ(QColor(img.pixel(14, 50)), QColor(0, 255, 0));     // border
    EXPECT_EQ(QColor(img.pixel(17, 50)), QColor(128, 128, 128)); // inner band, left: first colour
    // Gradient 5002: red at the top, blue at the bottom.
    EXPECT_GT(QColor(img.pixel(100, 20)).red(), QColor(img.pixel(100, 80)).red());
    // Red falls and blue rises from row 20 to row 80, so the gradient runs downward from start to
    // end colour.
    EXPECT_LT(QColor(img.pixel(100, 20)).blue(), QColor(img.pixel(100, 80)).blue());

    // Gradient 4000: start colour in the centre, end colour toward the rim.
    ImageControl r;
    // The ellipse fills the picture: its centre at 50, 50 stays near white, 50, 92 near the rim is
    // dark, and the corner 1, 1 lies outside it, still black.
    r.setPicture(solid(100, 100, qRgb(0, 0, 0)));
    BandedShape e;
    e.rect = QRectF(0, 0, 100, 100);
    e.shape = ShapeCodeEllipse;
    e.gradient = GradientRadial;
    e.gradientStart = rgb(255, 255, 255);
    e.gradientEnd = rgb(0, 0, 0);
    ASSERT_EQ(drawBandedShape(r, e), Ok);
    EXPECT_GT(QColor(r.picture().pixel(50, 50)).red(), 200);
    EXPECT_LT(QColor(r.picture().pixel(50, 92)).red(), 80);
    EXPECT_EQ(QColor(r.picture().pixel(1, 1)), QColor(0, 0, 0)); // outside the ellipse

    // A translucent panel without border or bands darkens by half.
    ImageControl t;
    // Grey 200 under a translucent panel of 30 comes to about (200 + 30) / 2 = 115, with 3 allowed
    // for rounding.
    t.setPicture(solid(50, 50, qRgb(200, 200, 200)));
    BandedShape panel;
    panel.rect = QRectF(0, 0, 50, 50);
    panel.shape = ShapeCodeRoundedRectangle;
    panel.translucent = true;
    panel.backColor = rgb(30, 30, 30);
    ASSERT_EQ(drawBandedShape(t, panel), Ok);
    EXPECT_NEAR(QColor(t.picture().pixel(25, 25)).red(), 115, 3);

    // An unknown shape code and an empty rectangle are each rejected with ErrInvalidParameter.
    BandedShape bad = panel;
    bad.shape = 1234;
    EXPECT_EQ(drawBandedShape(t, bad), ErrInvalidParameter);
    bad = panel;
    bad.rect = QRectF();
    EXPECT_EQ(drawBandedShape(t, bad), ErrInvalidParameter);
}
