// The drawing surface of picture boxes: identity, twips to pixels, text position,
// boxes, pictures into device-pixel rectangles, clearing, font sizes.

#include "platform/forms/DrawSurface.h"

#include <QPainter>
#include <gtest/gtest.h>

TEST(DrawSurface, EachSurfaceHasItsOwnHdc)
{
    forms::PictureSurface a(QSize(10, 10)), b(QSize(10, 10));
    EXPECT_NE(a.hdc(), b.hdc());
    EXPECT_NE(a.hdc(), 0u);
    forms::PictureBox box;
    EXPECT_NE(box.surface().hdc(), a.hdc());
}

TEST(DrawSurface, TwipsAtFifteenAPixel)
{
    // At 15 twips a pixel, 200 x 100 pixels give 3000 x 1500 twips, while physicalWidth stays in
    // pixels.
    forms::PictureSurface s(QSize(200, 100));
    EXPECT_DOUBLE_EQ(s.width(), 3000);
    EXPECT_DOUBLE_EQ(s.height(), 1500);
    EXPECT_EQ(s.metrics().physicalWidth, 200);
    // Each twip value divides by 15: 150 gives pixel 10, 1500 gives 100 and 750 gives 50, so pixel
    // (50,30) is inside and column 9 outside.
    s.box(150, 150, 1500, 750, Qt::red, true); // pixels 10..100 x 10..50
    // Unfilled, only the outline is drawn; 2985/15 is pixel 199, so column 0 at row 50 is blue and
    // column 5 stays white.
    s.box(0, 0, 2985, 1485, Qt::blue, false);
    const QImage img = s.image();
    EXPECT_EQ(img.pixelColor(50, 30), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(9, 30), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(0, 50), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(5, 50), QColor(Qt::white));
}

TEST(DrawSurface, PrintMovesToTheNextLine)
{
    forms::PictureSurface s(QSize(300, 200));
    s.setFontName("Liberation Sans");
    ASSERT_TRUE(s.setFontSize(12));
    const double h = s.textHeight("Ag");
    // 12 points at 20 twips a point is 240 twips; the height must exceed 90% of that.
    EXPECT_GT(h, 12 * 20 * 0.9); // about the point size in twips
    EXPECT_GT(s.textWidth("Wide text"), s.textWidth("W"));
    // 300 and 150 twips are pixels 20 and 10, where the ink scan below starts.
    s.setCurrentX(300);
    s.setCurrentY(150);
    s.print("First");
    EXPECT_DOUBLE_EQ(s.currentX(), 0);
    // After print, X returns to 0 and Y advances by exactly one text height.
    EXPECT_DOUBLE_EQ(s.currentY(), 150 + h);
    const QImage img = s.image();
    int ink = 0;
    // Rows span one line height in pixels (h / 15); a pixel counts as ink where its gray is below
    // 128.
    for (int y = 10; y < 10 + int(h / 15); ++y)
        for (int x = 20; x < 100; ++x)
            ink += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(ink, 20);
    s.cls();
    EXPECT_EQ(s.image().pixelColor(30, 15), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(s.currentY(), 0);
}

TEST(DrawSurface, RefusedFontSizesKeepTheSize)
{
    forms::PictureSurface s;
    ASSERT_TRUE(s.setFontSize(10));
    // Zero, negative, oversized and NaN sizes are each refused, while a small positive 0.8 is
    // accepted.
    for (double bad : {0.0, -3.0, 5000.0, std::nan("")})
        EXPECT_FALSE(s.setFontSize(bad));
    EXPECT_DOUBLE_EQ(s.fontSize(), 10);
    EXPECT_TRUE(s.setFontSize(0.8));
}

TEST(DrawSurface, PictureIntoADevicePixelRectangle)
{
    forms::PictureSurface s(QSize(100, 100));
    QImage pic(4, 2, QImage::Format_RGB32);
    pic.fill(Qt::green);
    // The 4 x 2 picture is stretched over columns 10..49 and rows 20..39, so column 50 and row 40
    // stay white.
    s.paintPicture(pic, QRect(10, 20, 40, 20));
    s.paintPicture(pic, QRect(0, 0, 0, 5)); // empty: nothing
    const QImage img = s.image();
    EXPECT_EQ(img.pixelColor(10, 20), QColor(Qt::green));
    EXPECT_EQ(img.pixelColor(49, 39), QColor(Qt::green));
    EXPECT_EQ(img.pixelColor(50, 39), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(10, 40), QColor(Qt::white));
}

TEST(DrawSurface, PictureBoxKeepsItsDrawing)
{
    forms::PictureBox box;
    box.resize(80, 60);
    box.show();
    ASSERT_EQ(box.surface().image().size(), QSize(80, 60));
    // 600 x 450 twips are 40 x 30 pixels, so (10,10) is red and (50,40) shows the background.
    box.surface().box(0, 0, 600, 450, Qt::red, true);
    box.surface().refresh();
    QImage shown(box.size(), QImage::Format_RGB32);
    box.render(&shown);
    EXPECT_EQ(shown.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(50, 40), box.surface().background());
}
