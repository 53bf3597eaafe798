// Each transition family's frames at the start, half way and at the end, on two solid
// slides: the frame is the old slide at step 0, the new one at the end, and half way a
// share of both.
#include "platform/imaging/Transitions.h"

#include <gtest/gtest.h>

using imaging::TransitionFamily;

namespace {

double newShare(const QImage& frame)
{
    qint64 n = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (qRed(frame.pixel(x, y)) > 128)
                ++n;
    return double(n) / (frame.width() * frame.height());
}

} // namespace

TEST(SlideShowTransitionFrames, EveryFamilyRunsFromOldToNew)
{
    QImage from(160, 90, QImage::Format_RGB32), to(160, 90, QImage::Format_RGB32);
    from.fill(QColor(0, 0, 255));
    to.fill(QColor(255, 0, 0));
    struct Case {
        qint32 code;
        TransitionFamily family;
        double minHalf, maxHalf; // share of the new slide half way
    };
    const Case cases[] = {
        {2000, TransitionFamily::WipeSingle, 0.45, 0.55},
        {2004, TransitionFamily::WipeSingle, 0.3, 0.7},
        {2008, TransitionFamily::WipeInterlaced, 0.45, 0.56},
        {2030, TransitionFamily::WipeDual, 0.45, 0.55},
        {2040, TransitionFamily::WipeQuad, 0.2, 0.3},
        {4000, TransitionFamily::Circular, 0.05, 0.6},
        {4016, TransitionFamily::CircularDual, 0.2, 0.9},
        {5000, TransitionFamily::Push, 0.45, 0.55},
        {6000, TransitionFamily::Slide, 0.45, 0.55},
        {7000, TransitionFamily::Roll, 0.45, 0.55},
        {15000, TransitionFamily::Circular, 0.05, 0.6},
        {15010, TransitionFamily::CircularInterlaced, 0.3, 0.7},
        {16000, TransitionFamily::Elliptical, 0.2, 0.8},
        {16010, TransitionFamily::EllipticalInterlaced, 0.3, 0.7},
        {16032, TransitionFamily::EllipticalDual, 0.2, 0.9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(int(imaging::transitionKind(c.code).family), int(c.family)) << c.code;
        EXPECT_EQ(newShare(imaging::transitionFrame(from, to, c.code, 0, 10)), 0.0) << c.code;
        const double half = newShare(imaging::transitionFrame(from, to, c.code, 5, 10));
        EXPECT_GE(half, c.minHalf) << c.code;
        EXPECT_LE(half, c.maxHalf) << c.code;
        EXPECT_EQ(newShare(imaging::transitionFrame(from, to, c.code, 10, 10)), 1.0) << c.code;
        // A frame is a function of its arguments alone.
        EXPECT_EQ(imaging::transitionFrame(from, to, c.code, 3, 10), imaging::transitionFrame(from, to, c.code, 3, 10));
    }
}

TEST(SlideShowTransitionFrames, PlainAndUnknownCodesShowTheNewSlide)
{
    QImage from(40, 30, QImage::Format_RGB32), to(40, 30, QImage::Format_RGB32);
    from.fill(Qt::blue);
    to.fill(Qt::red);
    for (qint32 code : {1000, 0, 3000, 99999}) {
        EXPECT_EQ(int(imaging::transitionKind(code).family), int(TransitionFamily::Plain)) << code;
        EXPECT_EQ(imaging::transitionFrame(from, to, code, 1, 10).pixel(0, 0), to.pixel(0, 0)) << code;
    }
    // Every code of the effect ranges maps to a family.
    for (qint32 code = 2000; code <= 2554; ++code)
        EXPECT_NE(int(imaging::transitionKind(code).family), int(TransitionFamily::Plain));
    for (qint32 code = 16000; code <= 16035; ++code)
        EXPECT_NE(int(imaging::transitionKind(code).family), int(TransitionFamily::Plain));
}

// Interlaced circular and elliptical wipes: where two rings of the new slide meet, the
// old slide shows through nowhere, not even as a one-pixel seam. (Only the fronts still
// closing in on each other leave the old slide between them; up to nine tenths of the
// way that strip is wider than a pixel or two.)
TEST(SlideShowTransitionFrames, InterlacedRingsMeetWithoutSeams)
{
    QImage from(320, 180, QImage::Format_RGB32), to(320, 180, QImage::Format_RGB32);
    from.fill(QColor(0, 0, 0));
    to.fill(QColor(255, 255, 255));
    auto isOld = [](const QImage& f, int x, int y) { return qGray(f.pixel(x, y)) < 128; };
    for (const qint32 code : {15010, 15013, 15017, 16010, 16015}) {
        for (int step = 1; step <= 18; ++step) {
            const QImage f = imaging::transitionFrame(from, to, code, step, 20);
            int seams = 0;
            for (int y = 1; y < f.height() - 1; ++y)
                for (int x = 1; x < f.width() - 1; ++x)
                    if (isOld(f, x, y) && ((!isOld(f, x - 1, y) && !isOld(f, x + 1, y)) ||
                                           (!isOld(f, x, y - 1) && !isOld(f, x, y + 1))))
                        ++seams;
            EXPECT_EQ(seams, 0) << code << " step " << step;
        }
    }
}
