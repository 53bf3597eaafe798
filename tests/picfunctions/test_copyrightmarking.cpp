// The copyright marking: the masks undo themselves, the offsets come from the output
// path, the mask file takes the first free number, the translucent box is a checkerboard.

#include "picfunctions/picsetexport/CopyrightMarking.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace ombrell;

namespace {

QImage noise(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(42);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(rng.bounded(256), rng.bounded(256), rng.bounded(256)));
    return img;
}

} // namespace

TEST(CopyrightMarking, ProtectingTwiceGivesThePictureBack)
{
    ProtectionMasks masks;
    masks.clause = BuildClauseMask(QStringLiteral("Copyright \u00A9 Quorax"), QStringLiteral("Liberation Sans"), {1024, 768});
    masks.frame = BuildFrameMask({1024, 768});
    ASSERT_TRUE(masks.ready());
    // The clause mask is as wide as a fraction of the target height asks.
    EXPECT_GT(masks.clause.width(), 768 * marking::kClauseWidthFraction);

    // A full-size picture, a smaller one (masks clipped) and a panorama wider than the target.
    for (const QSize size : {QSize(1024, 768), QSize(300, 200), QSize(1400, 400)}) {
        const QImage original = noise(size.width(), size.height());
        QImage picture = original;
        ApplyProtection(picture, masks, QStringLiteral("/disc/Images/Harbour.png"));
        EXPECT_NE(picture, original) << size.width();
        ApplyProtection(picture, masks, QStringLiteral("/disc/Images/Harbour.png"));
        EXPECT_EQ(picture, original) << size.width();
    }
}

TEST(CopyrightMarking, OffsetsComeFromTheCharactersBeforeTheFirstPoint)
{
    struct Case {
        const char* path;
        int dx, dy;
    } cases[] = {
        {"E:/Images/Harbour.png", 'r' - 96, 'u' - 96},
        {"/discs/v1.2/Images/Harbour.png", '1' - 96, 'v' - 96}, // a point in the root decides
        {"a.png", 'a' - 96, 'a' - 96},                          // the point at the second place
        {".png", 0, 0},
        {"noextension", 0, 0},
    };
    for (const Case& c : cases) {
        const QPoint p = ClauseMaskOffset(QString::fromUtf8(c.path));
        EXPECT_EQ(p, QPoint(c.dx, c.dy)) << c.path;
    }
}

TEST(CopyrightMarking, FrameMaskCornersAndBands)
{
    const QImage m = BuildFrameMask({1024, 768});
    ASSERT_EQ(m.size(), QSize(1024, 768));
    const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
    EXPECT_EQ(m.pixel(2, 2), white);          // top-left triangle
    EXPECT_EQ(m.pixel(1021, 765), white);     // bottom-right triangle
    EXPECT_EQ(m.pixel(1010, 10), white);      // slanted band at the top right
    EXPECT_EQ(m.pixel(10, 760), white);       // ... at the bottom left
    EXPECT_EQ(m.pixel(512, 384), white);      // the diagonal band
    EXPECT_EQ(m.pixel(300, 30), black);       // between the bands
    // Only black and white: the fill is not antialiased.
    for (int y = 0; y < m.height(); y += 7)
        for (int x = 0; x < m.width(); x += 7)
            ASSERT_TRUE(m.pixel(x, y) == white || m.pixel(x, y) == black) << x << "," << y;
}

TEST(CopyrightMarking, TranslucentBoxIsACheckerboard)
{
    QImage img(6, 4, QImage::Format_RGB32);
    img.fill(qRgb(200, 100, 50));
    SetTranslucent(img, QRect(1, 1, 4, 2));
    EXPECT_EQ(img.pixel(0, 0), qRgb(200, 100, 50)); // outside
    EXPECT_EQ(img.pixel(1, 1), qRgb(200, 100, 50)); // the box's first pixel keeps its colour
    EXPECT_EQ(img.pixel(2, 1), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(1, 2), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(2, 2), qRgb(200, 100, 50));
    EXPECT_EQ(img.pixel(5, 1), qRgb(200, 100, 50)); // outside again
    // A box partly outside the picture is clipped.
    SetTranslucent(img, QRect(4, 2, 10, 10));
    EXPECT_EQ(img.pixel(5, 2), qRgb(0, 0, 0));
}

TEST(CopyrightMarking, MaskFileTakesTheFirstFreeNumberAsBmp)
{
    const QString root = testsupport::makeFolder(QStringLiteral("masks")) + QLatin1Char('/');
    const QImage clause = BuildClauseMask(QStringLiteral("C"), QStringLiteral("Liberation Sans"), {640, 480});
    testsupport::writeFile(root + QStringLiteral("Reference4"), "x");
    testsupport::writeFile(root + QStringLiteral("Reference5"), "x");
    EXPECT_EQ(SaveClauseMask(clause, root), QStringLiteral("Reference6"));

    const QString other = testsupport::makeFolder(QStringLiteral("masks2")) + QLatin1Char('/');
    testsupport::writeFile(other + QStringLiteral("Reference5"), "x");
    // A dangling link counts as taken and is not followed.
    ASSERT_EQ(::symlink("/nonexistent/target", QFile::encodeName(other + QStringLiteral("Reference4")).constData()), 0);
    EXPECT_EQ(SaveClauseMask(clause, other), QStringLiteral("Reference6"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/nonexistent/target")));

    const QByteArray bmp = testsupport::readFile(root + QStringLiteral("Reference6"));
    ASSERT_GT(bmp.size(), 54);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    EXPECT_EQ(quint8(bmp.at(28)), 24); // bits per pixel
    QImage back;
    ASSERT_TRUE(back.loadFromData(bmp, "BMP"));
    EXPECT_EQ(back.size(), clause.size());
}
