// Painting on the screen control: placement of a slide, a panorama panned page by
// page, Esc in the middle of the panning, the slide-text panel and the title slides.
#include "SlideShowFixture.h"

#include "platform/forms/Twips.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QTest>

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

namespace {

// Pixels of the picture near a colour (each channel within the tolerance).
int pixelsNear(const QImage& picture, QColor colour, int tolerance)
{
    const QImage img = picture.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (std::abs(qRed(p) - colour.red()) <= tolerance && std::abs(qGreen(p) - colour.green()) <= tolerance
                && std::abs(qBlue(p) - colour.blue()) <= tolerance)
                ++n;
        }
    return n;
}

} // namespace

TEST_F(SlideShowTest, TheTextStyleAndHighlightColourOfTheSettingsAreDrawn)
{
    // A black slide with white text in style 7 (a halo) in a red highlight colour.
    show->NoMajorTitles(true);
    set("ManualAdvance", "True");
    set("TranslucentBkg", "False");
    set("SlideTextStyle", "7");
    set("SlideTextColor", "16777215");
    set("SlideTextHiliteColor", "255"); // &H0000FF&: red
    set("SlideFontSize", "24");
    pictures(1, QSize(400, 300));
    QImage black(400, 300, QImage::Format_RGB32);
    black.fill(Qt::black);
    black.save(host.files[1], "JPG");
    host.texts[1] = QStringLiteral("Harbour at dusk");
    show->Vantrel();
    ASSERT_EQ(show->currentPicId(), 1);
    const QImage slide = show->screenControl()->screen().picture();
    EXPECT_GT(pixelsNear(slide, Qt::white, 30), 20);
    // The halo: reds of the highlight colour's hue around the white letters.
    int reds = 0;
    const QImage rgb = slide.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            if (qRed(p) > 60 && qRed(p) > 3 * qGreen(p) + 20 && qRed(p) > 3 * qBlue(p) + 20)
                ++reds;
        }
    EXPECT_GT(reds, 50);

    // The feedback text: style 7 with its own highlight colour &H800000& (navy).
    EXPECT_EQ(pixelsNear(slide, QColor(0, 0, 0x80), 40), 0);
    qint16 r = 'r';
    show->KeyPress(r);
    ASSERT_EQ(show->feedbackText(), QStringLiteral("Repeat: ON"));
    const QImage withFeedback = show->screenControl()->screen().picture();
    int navy = 0;
    const QImage fb = withFeedback.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < fb.width(); ++x) {
            const QRgb p = fb.pixel(x, y);
            if (qBlue(p) > 30 && qBlue(p) > 2 * qRed(p) + 10 && qBlue(p) > 2 * qGreen(p) + 10)
                ++navy;
        }
    EXPECT_GT(navy, 50);
}

TEST_F(SlideShowTest, HelpPanelHasTheHeadingsShadowAndItsLines)
{
    pictures(1);
    qint16 f1 = 112;
    show->KeyDown(f1, 0);
    QWidget* panel = show->helpPanel();
    ASSERT_FALSE(panel->isHidden());
    auto* title = panel->findChild<QWidget*>(QStringLiteral("shpTitle"));
    auto* shadow = panel->findChild<QWidget*>(QStringLiteral("Shape5"));
    ASSERT_TRUE(title && shadow);
    // The shadow lies 36 and 48 twips down-right of the heading's shape, behind it.
    EXPECT_EQ(shadow->pos(), QPoint(forms::twipsToPixels(468 + 36), forms::twipsToPixels(156 + 48)));
    EXPECT_EQ(shadow->size(), title->size());
    const QObjectList kids = title->parentWidget()->children();
    ASSERT_EQ(shadow->parentWidget(), title->parentWidget());
    EXPECT_LT(kids.indexOf(shadow), kids.indexOf(title));
    struct Line {
        const char* name;
        int yTwips;
    } lines[] = {{"Line1", 216}, {"Line2", 552}, {"lineSep1", 5628}, {"LineSep2", 6495}};
    for (const Line& l : lines) {
        SCOPED_TRACE(l.name);
        auto* w = panel->findChild<QWidget*>(QString::fromLatin1(l.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->height(), 1);
        EXPECT_NEAR(w->y(), forms::twipsToPixels(l.yTwips), 1);
        EXPECT_GT(w->width(), forms::twipsToPixels(2000));
    }
    // The short panel ends with lineSep1 as its last pixel row.
    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("lineSep1"))->geometry().bottom(), panel->height() - 1);
    // Drawn: the shadow shows dark grey beyond the shape's bottom-right corner.
    const QImage look = panel->grab().toImage();
    const QPoint corner = title->geometry().bottomRight() - QPoint(title->width() / 2, 0) + QPoint(0, 2);
    EXPECT_EQ(QColor(look.pixel(corner)), QColor(0x40, 0x40, 0x40));
}

namespace {

// Whether w shows whole inside `top`: no container between them cuts any of it.
bool showsWhole(const QWidget* w, const QWidget* top)
{
    const QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p; p = p == top ? nullptr : p->parentWidget())
        if (!QRect(p->mapTo(top, QPoint(0, 0)), p->size()).contains(r))
            return false;
    return true;
}

// Scrolls w into view in every scroll area it lies in, as the user scrolls to it.
void bringIntoView(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p))
            area->ensureWidgetVisible(w, 0, 0);
    QCoreApplication::processEvents();
}

} // namespace

// On a screen lower than the help panel (a small screen, or a large text size) the panel
// stays inside the control, and its foot (the check box, its caption and the Close
// button) comes into view whole where the user scrolls the panel to it; a click on Close
// there closes the panel. The short panel stays inside the control as well.
TEST_F(SlideShowTest, HelpPanelOnALowScreenBringsItsFootIntoView)
{
    settings::saveSetting(services.applicationName, QStringLiteral("PictureShow"), QStringLiteral("ShowHelp"),
                          QStringLiteral("Yes"));
    pictures(2);
    // The screen of the host's form: lower than either panel at any text size.
    show->setGeometry(0, 0, 640, 300);
    form.resize(show->size());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    show->Vantrel();
    QWidget* panel = show->helpPanel();
    ASSERT_FALSE(panel->isHidden()); // the full panel
    const auto inside = [&](const char* when) {
        const QRect g = panel->geometry();
        EXPECT_TRUE(show->rect().contains(g)) << when << ": panel at " << g.x() << ',' << g.y() << ' ' << g.width()
                                              << 'x' << g.height() << " in " << show->width() << 'x'
                                              << show->height();
    };
    inside("full");
    auto* close = panel->findChild<QAbstractButton*>(QStringLiteral("btnCloseHelp"));
    auto* dontShow = panel->findChild<QWidget*>(QStringLiteral("ChkDontShow"));
    auto* caption = panel->findChild<QWidget*>(QStringLiteral("lblDontShow"));
    ASSERT_TRUE(close && dontShow && caption);
    // Each brought into view as the user scrolls to it (where the panel scrolls).
    for (QWidget* part : {static_cast<QWidget*>(close), dontShow, caption}) {
        bringIntoView(part);
        EXPECT_TRUE(showsWhole(part, show)) << part->objectName().toStdString();
    }
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(panel->isHidden());
    qint16 f1 = 112;
    show->KeyDown(f1, 0);
    ASSERT_FALSE(panel->isHidden());
    inside("short");
}
