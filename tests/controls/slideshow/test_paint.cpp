// Painting on the screen control: placement of a slide, a panorama panned page by
// page, Esc in the middle of the panning, the slide-text panel and the title slides.
#include "SlideShowFixture.h"

using namespace slideshowtest;

namespace {

// Pictures whose left half is red and right half blue, so that a page shows which
// part of the panorama it holds.
QString halves(const QString& path, QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::red);
    for (int y = 0; y < size.height(); ++y)
        for (int x = size.width() / 2; x < size.width(); ++x)
            img.setPixelColor(x, y, Qt::blue);
    img.save(path, "PNG");
    return path;
}

} // namespace

TEST_F(SlideShowTest, APictureIsCentredOnePixelPerScreenPixel)
{
    show->NoMajorTitles(true);
    pictures(1, QSize(200, 100));
    set("MaxMagnification", "100");
    show->ctxSSSettings(&ctx);
    show->Vantrel();
    const QRectF dst = show->screenControl()->dstRect();
    EXPECT_EQ(dst.size(), QSizeF(200, 100));
    EXPECT_DOUBLE_EQ(dst.left(), (show->width() - 200) / 2.0);
    EXPECT_DOUBLE_EQ(dst.top(), (show->height() - 100) / 2.0);
}

TEST_F(SlideShowTest, APanoramaIsPannedToItsRightEnd)
{
    set("ShowText", "False");
    set("PanGranularity", "16");
    show->NoMajorTitles(true);
    show->ctxSSSettings(&ctx);
    host.files[1] = halves(dir + QStringLiteral("/pano.png"), QSize(4000, 400));
    automation::IdList ids;
    ids.ids = {1};
    show->ImageArray(ids);
    const qint32 before = show->screenControl()->paintCount();
    show->Vantrel();
    const qint32 SW = show->width();
    const qint32 W = show->height() * 10; // scaled to the screen height
    const qint32 pages = qint32(tessaly::slideshow::panoramaPages(W, SW).size());
    EXPECT_EQ(show->screenControl()->paintCount() - before, 1 + 1 + pages); // slide, clearing paint, pages
    EXPECT_TRUE(services.linesOf(QStringLiteral("SessionLogAddVerbose"))
                    .contains(QStringLiteral("KvPicShow/ShowPic Panorama Display")));
    // The last page: the panorama's right end, blue, at full size.
    const QImage screen = show->screenControl()->screenImage();
    EXPECT_EQ(screen.pixelColor(SW / 2, show->height() / 2), QColor(Qt::blue));
    EXPECT_EQ(show->screenControl()->srcRect().right(), W);
}

TEST_F(SlideShowTest, EscStopsThePanning)
{
    set("ShowText", "False");
    set("PanGranularity", "16");
    show->NoMajorTitles(true);
    show->ctxSSSettings(&ctx);
    host.files[1] = halves(dir + QStringLiteral("/pano.png"), QSize(4000, 400));
    automation::IdList ids;
    ids.ids = {1};
    show->ImageArray(ids);
    int frames = 0;
    show->screenControl()->frameObserver = [&](const QImage&, int, int) {
        if (show->screenControl()->EnableProgressEvent && ++frames == 3) {
            qint16 esc = 27;
            show->KeyDown(esc, 0);
        }
    };
    const qint32 before = show->screenControl()->paintCount();
    show->Vantrel();
    EXPECT_LE(show->screenControl()->paintCount() - before, 4);
    EXPECT_FALSE(show->screenControl()->EnableProgressEvent);
    ASSERT_TRUE(tick("tmrEndPictureShow"));
    EXPECT_FALSE(show->showActive());
}

TEST_F(SlideShowTest, ALongTextOverThePictureGetsItsPanel)
{
    show->NoMajorTitles(true);
    set("TranslucentBkg", "False");
    pictures(1, QSize(800, 800));
    host.texts[1] = QStringLiteral("A long description of this picture that needs more than one line on the screen "
                                   "because it runs on and on, word after word, well past the width of one line");
    show->Vantrel();
    const QImage canvas = show->screenControl()->screen().picture();
    // An opaque black panel lies behind the text near the bottom of the screen.
    int black = 0;
    const int y = canvas.height() - 5;
    for (int x = 0; x < canvas.width(); ++x) {
        const QColor c = canvas.pixelColor(x, y);
        if (c.alpha() == 255 && c.red() < 10 && c.green() < 10 && c.blue() < 10)
            ++black;
    }
    EXPECT_GT(black, canvas.width() / 4);
    // 31 words (n = 32): the text stays 450 x 24 x 0.6 = 6480 ms longer.
    EXPECT_EQ(timer("tmrText")->interval(), 3600 + 6480);
}

TEST_F(SlideShowTest, TitleSlidesAreComposedOverTheForm)
{
    form.resize(640, 400);
    pictures(1);
    show->Vantrel();
    const imaging::ImageControl& pre = show->preloadControl();
    // "The End" is composed after the last picture; here the title is on the screen and
    // the first picture prepared.
    EXPECT_EQ(pre.bitmapWidth() > 0, true);
    const QImage screen = show->screenControl()->screenImage();
    // The title's panel covers the middle of the screen, the border stays black.
    EXPECT_NE(screen.pixelColor(screen.width() / 2, screen.height() / 2), QColor(Qt::black));
    EXPECT_EQ(screen.pixelColor(2, 2), QColor(Qt::black));
}
