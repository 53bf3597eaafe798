// Form gradients: the five styles as pixels of small widgets, the band count from the
// colour depth, the stored style and colours, and the cases that paint nothing.
#include "FundamentalsFixture.h"

#include "controls/fundamentals/OleColor.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QWidget>

using namespace fundtest;
using tessaly::Fundamentals;

namespace {

// A widget on a display of the given colour depth.
template <class Base>
class Deep : public Base {
public:
    // Keeps the depth that metric reports for PdmDepth. Every other metric comes from Base
    // unchanged.
    explicit Deep(int depth) : depth_(depth) {}

protected:
    // QWidget::depth() reads PdmDepth through metric. Overriding it lets FadeForm see any colour
    // depth without a display of that depth.
    int metric(QPaintDevice::PaintDeviceMetric m) const override
    {
        return m == QPaintDevice::PdmDepth ? depth_ : Base::metric(m);
    }

private:
    int depth_;
};

// OleColor keeps red in the lowest byte, so Red paints as S (255,0,0) and Blue as E (0,0,255). S
// is the start colour and E the end colour in the pixel lists below.
constexpr grenlow::OleColor Red = 0x000000FF; // 0x00BBGGRR
constexpr grenlow::OleColor Blue = 0x00FF0000;
const QColor S(255, 0, 0);
const QColor E(0, 0, 255);

// Builds a Fundamentals with a session log and the Windows scheme off, because with the scheme on
// FadeForm paints nothing. Clearing the shown-message log and the error means each case checks
// only what it causes itself.
std::unique_ptr<Fundamentals> themed()
{
    auto f = makeFundamentals(testsupport::makeFolder("fade"));
    f->SessionLogCreate("Lumori", ".txt", 5);
    forms::clearShownLog();
    f->WindowsScheme(false);
    automation::Err().clear();
    return f;
}

// grab renders the widget, including the background FadeForm set, into a pixmap whose image gives
// exact pixel colours.
QImage shot(QWidget& w) { return w.grab().toImage(); }

// Colours are compared as "(r,g,b)" text, so alpha is ignored and a failure prints readable
// components.
QString rgb(const QColor& c) { return QStringLiteral("(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue()); }

struct Px {
    int x, y;
    QColor c;
};

// Checks every wanted pixel and names the case and the coordinates on a mismatch.
void expectPixels(const QImage& img, const QList<Px>& want, const QString& what)
{
    for (const Px& p : want)
        EXPECT_EQ(rgb(img.pixelColor(p.x, p.y)), rgb(p.c)) << what << " at " << p.x << "," << p.y;
}

// Calls FadeForm from its own paintEvent and counts the paints. A test can then see whether
// painting the gradient asks for further paints.
class SelfFading : public QWidget {
public:
    explicit SelfFading(Fundamentals* f) : f_(f) {}
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        f_->FadeForm(this);
    }

private:
    Fundamentals* f_;
};

} // namespace

TEST(FadeForm, FiveStylesPaintTheirBands)
{
    // A 4-bit display: 64 bands, one pixel each on 64 x 64 pixels.
    auto f = themed();
    // With 64 bands on 64 pixels each band is one pixel row or column, so a band sits at a known
    // coordinate. For the vertical style band n is row 63 - n, so (32,32) is band 31. Vertical
    // puts E at the top and S at the bottom. Horizontal puts E at the left and S at the right. The
    // square diagonal puts E only at the top-left corner. The edge effect puts S at every edge and
    // E in the middle.
    Deep<QWidget> w(4);
    w.resize(64, 64);
    // Int goes towards minus infinity. 31/64 x 255 = 123.52, so red is 255 + Int(-123.52) = 255 -
    // 124 = 131 and blue is Int(123.52) = 123.
    const QColor mid(131, 0, 123);  // band 31: 255 + Int(31/64 x -255), Int(31/64 x 255)
    // 32/64 x 255 = 127.5, so red is 255 + Int(-127.5) = 127 and blue is Int(127.5) = 127.
    const QColor half(127, 0, 127); // band 32
    // (0.3)^0.3 is about 0.697, and 0.697 x 255 is about 177.7. That gives blue 177 and red 255 -
    // 178 = 77.
    const QColor edge3(77, 0, 177); // edge band 3: the fraction (3/10)^0.3
    const struct {
        qint32 style;
        QList<Px> pixels;
    } cases[] = {
        {tessaly::kvDiagonalSquareGradient, {{0, 0, E}, {63, 0, S}, {0, 63, S}, {63, 63, S}, {32, 32, mid}}},
        {tessaly::kvVerticalGradient, {{0, 0, E}, {63, 0, E}, {0, 63, S}, {63, 63, S}, {32, 32, mid}}},
        {tessaly::kvHorizontalGradient, {{0, 0, E}, {0, 63, E}, {63, 0, S}, {63, 63, S}, {32, 32, mid}}},
        {tessaly::kvDiagonalSlantGradient, {{0, 0, E}, {63, 63, S}, {32, 32, mid}, {62, 0, half}, {0, 62, half}}},
        {tessaly::kvEdgeEffect,
         {{0, 0, S}, {63, 0, S}, {0, 63, S}, {63, 63, S}, {32, 32, E}, {3, 32, edge3}, {32, 60, edge3}}},
    };
    // The same widget is faded five times in a row. Each call must replace the previous background
    // completely, which the corner and middle pixels check.
    for (const auto& c : cases) {
        f->FadeForm(&w, c.style, Red, Blue);
        // FadeForm turns on autoFillBackground, so the window brush it sets is actually painted.
        EXPECT_TRUE(w.autoFillBackground());
        expectPixels(shot(w), c.pixels, QStringLiteral("style %1").arg(c.style));
    }
    // The depth is recorded on the first call and the band count is derived from it. Both stay
    // unchanged through the later styles.
    EXPECT_EQ(f->fadeColourDepth(), 4);
    EXPECT_EQ(f->fadeBandCount(), 64);
    EXPECT_FALSE(automation::Err().isSet());
}

TEST(FadeForm, ComponentStepsGoTowardsMinusInfinity)
{
    auto f = themed();
    Deep<QWidget> w(4);
    w.resize(64, 64);
    // Red 200 to red 100: band 2 has the fraction 2/64, 200 + Int(-3.125) = 196.
    f->FadeForm(&w, tessaly::kvVerticalGradient, 0x0000C8, 0x000064);
    // Row 61 is band 2. 2/64 x -100 = -3.125, and Int gives -4, not -3, so red is 196.
    expectPixels(shot(w), {{0, 63, QColor(200, 0, 0)}, {0, 61, QColor(196, 0, 0)}, {0, 0, QColor(100, 0, 0)}},
                 "red steps");
    // Start and end alike: one colour everywhere.
    f->FadeForm(&w, tessaly::kvDiagonalSlantGradient, 0x00336699, 0x00336699);
    const QColor one(0x99, 0x66, 0x33);
    expectPixels(shot(w), {{0, 0, one}, {63, 0, one}, {0, 63, one}, {63, 63, one}, {20, 40, one}}, "one colour");
}

TEST(FadeForm, BandCountFollowsTheFirstMeasuredDepth)
{
    // Depths 15, 16, 24 and 32 each have their own band count, and 4 and 8 give 64. Any other
    // depth, such as 1, 2 or 12, is recorded as 4 and also gives 64.
    const struct {
        int depth, recorded, bands;
    } cases[] = {
        {4, 4, 64}, {8, 8, 64}, {15, 15, 32}, {16, 16, 256}, {24, 24, 512}, {32, 32, 1024},
        {1, 4, 64}, {2, 4, 64}, {12, 4, 64},
    };
    // A new object is made for each case, because the depth is measured only once per object.
    for (const auto& c : cases) {
        auto f = themed();
        Deep<QWidget> w(c.depth);
        w.resize(20, 20);
        // 0 means the depth has not been measured yet.
        EXPECT_EQ(f->fadeColourDepth(), 0);
        f->FadeForm(&w, 0, Red, Blue);
        EXPECT_EQ(f->fadeColourDepth(), c.recorded) << c.depth;
        EXPECT_EQ(f->fadeBandCount(), c.bands) << c.depth;
    }

    // Measured once for the object's life: a 15-bit display gives 32 bands, two rows each.
    auto f = themed();
    Deep<QWidget> w(15);
    w.resize(64, 64);
    f->FadeForm(&w, tessaly::kvVerticalGradient, Red, Blue);
    Deep<QWidget> other(24);
    other.resize(64, 64);
    // The second widget's 24-bit depth is ignored. The 15 measured first still gives 32 bands.
    f->FadeForm(&other, tessaly::kvVerticalGradient, Red, Blue);
    EXPECT_EQ(f->fadeBandCount(), 32);
    // With 32 bands on 64 rows, rows 62-63 are band 0 (S) and rows 60-61 are band 1. Fraction 1/32
    // gives red 255 + Int(-7.97) = 247 and blue Int(7.97) = 7.
    expectPixels(shot(other), {{0, 0, E}, {0, 1, E}, {0, 61, QColor(247, 0, 7)}, {0, 62, S}, {0, 63, S}},
                 "32 bands");

    // The screen's own depth.
    auto g = themed();
    QWidget plain;
    plain.resize(30, 30);
    g->FadeForm(&plain, tessaly::kvVerticalGradient, Red, Blue);
    // The widget's real depth, read after the call, picks the expected count by the same mapping
    // as the table above.
    const int depth = plain.depth();
    const int bands = depth == 15 ? 32 : depth == 16 ? 256 : depth == 24 ? 512 : depth == 32 ? 1024 : 64;
    EXPECT_EQ(g->fadeBandCount(), bands) << depth;
}

TEST(FadeForm, TheStoredStyleAndColoursServeAPlainCall)
{
    auto f = themed();
    Deep<QWidget> w(4);
    w.resize(64, 64);
    // Before the host stores anything: style 0 from black to black.
    f->FadeForm(&w);
    const QColor black(0, 0, 0);
    expectPixels(shot(w), {{0, 0, black}, {63, 63, black}, {32, 32, black}}, "unset");

    f->SetFadeStyle(tessaly::kvHorizontalGradient);
    f->SetStartColor(Red);
    f->SetEndColor(Blue);
    f->FadeForm(&w);
    // With the stored horizontal style the left column is E and the right is S. (32,10) is band
    // 31, as the middle pixel was in the first test.
    expectPixels(shot(w), {{0, 0, E}, {63, 0, S}, {32, 10, QColor(131, 0, 123)}}, "stored");

    // EdgeColor and ContrastColor store the same two colours; -1 takes each stored value.
    f->EdgeColor(0x0000FF00);
    f->ContrastColor(0x00FFFFFF);
    f->FadeForm(&w, -1, -1, -1);
    expectPixels(shot(w), {{0, 0, QColor(255, 255, 255)}, {63, 0, QColor(0, 255, 0)}}, "edge and contrast");
    // Only the start is -1 here. It takes the stored green at the bottom, while the Blue given as
    // end shows at the top.
    f->FadeForm(&w, tessaly::kvVerticalGradient, -1, Blue);
    expectPixels(shot(w), {{0, 0, E}, {0, 63, QColor(0, 255, 0)}}, "start stored, end given");
}

TEST(FadeForm, WindowsSchemePaintsNothing)
{
    automation::Err().clear(); // what an earlier case of the program left is not this case's
    auto f = makeFundamentals(); // read from its form: the Windows scheme is on
    ASSERT_TRUE(f->WindowsScheme());
    Deep<QWidget> w(4);
    w.resize(64, 64);
    // A distinctive window colour, so any change by FadeForm would show in the palette or the
    // grab.
    QPalette pal = w.palette();
    pal.setColor(QPalette::Window, QColor(10, 200, 30));
    w.setPalette(pal);
    const QImage before = shot(w);
    // Every style, with and without arguments, and then a null target, must return without
    // painting, raising or measuring the depth, so fadeColourDepth stays 0.
    for (qint32 style : {0, 1, 2, 3, 4, 5}) {
        f->FadeForm(&w, style, Red, Blue);
        f->FadeForm(&w);
    }
    f->FadeForm(nullptr);
    EXPECT_FALSE(w.autoFillBackground());
    EXPECT_EQ(w.palette().brush(QPalette::Window).style(), Qt::SolidPattern);
    EXPECT_EQ(w.palette().color(QPalette::Window), QColor(10, 200, 30));
    EXPECT_EQ(shot(w), before);
    EXPECT_EQ(f->fadeColourDepth(), 0);
    EXPECT_FALSE(automation::Err().isSet());
}

TEST(FadeForm, CasesThatPaintNoBands)
{
    auto f = themed();
    Deep<QWidget> w(4);
    w.resize(64, 64);

    // Style 5 and above: the start colour as the background colour.
    f->FadeForm(&w, tessaly::kvVerticalGradient, Red, Blue);
    ASSERT_EQ(w.palette().brush(QPalette::Window).style(), Qt::TexturePattern);
    f->FadeForm(&w, 5, 0x00102030, Blue);
    EXPECT_EQ(w.palette().brush(QPalette::Window).style(), Qt::SolidPattern);
    // 0x00102030 is in BBGGRR order, so the solid colour is (0x30,0x20,0x10).
    EXPECT_EQ(w.palette().color(QPalette::Window), QColor(0x30, 0x20, 0x10));
    EXPECT_TRUE(w.autoFillBackground());
    expectPixels(shot(w), {{0, 0, QColor(0x30, 0x20, 0x10)}, {63, 63, QColor(0x30, 0x20, 0x10)}}, "style 5");
    // Any style above 5 behaves the same way: style 9 gives the start colour Red.
    f->FadeForm(&w, 9, Red, Blue);
    EXPECT_EQ(w.palette().color(QPalette::Window), S);

    // A negative style other than -1 paints nothing.
    f->FadeForm(&w, -2, Blue, Blue);
    EXPECT_EQ(w.palette().brush(QPalette::Window).style(), Qt::SolidPattern);
    EXPECT_EQ(w.palette().color(QPalette::Window), S);

    // No width or no height: nothing painted, nothing raised.
    Deep<QWidget> flat(4);
    // With zero width, each of the five gradient styles returns without turning on
    // autoFillBackground and without raising.
    flat.resize(0, 30);
    for (qint32 style : {0, 1, 2, 3, 4})
        f->FadeForm(&flat, style, Red, Blue);
    EXPECT_FALSE(flat.autoFillBackground());
    EXPECT_FALSE(automation::Err().isSet());
}

TEST(FadeForm, SystemColoursComeFromThePalette)
{
    auto f = themed();
    Deep<QWidget> w(4);
    w.resize(64, 64);
    // System colour values resolve through the application palette. The start SysButtonFace shows
    // as Button at the right, and the end SysButtonShadow shows as Dark at the left.
    f->FadeForm(&w, tessaly::kvHorizontalGradient, tessaly::SysButtonFace, tessaly::SysButtonShadow);
    const QPalette app = QApplication::palette();
    expectPixels(shot(w), {{63, 5, app.color(QPalette::Button)}, {0, 5, app.color(QPalette::Dark)}}, "system");
}

TEST(FadeForm, APictureBoxIsPaintedInsideItsFrame)
{
    auto f = themed();
    Deep<QLabel> box(4);
    box.setFrameStyle(QFrame::Box | QFrame::Plain);
    box.setLineWidth(2);
    // A 2-pixel box frame on 68 pixels leaves a 64 x 64 contents rectangle at (2,2). The gradient
    // fills only that rectangle, so (2,2) is E and (34,34) is band 31.
    box.resize(68, 68);
    ASSERT_EQ(box.contentsRect(), QRect(2, 2, 64, 64));
    f->FadeForm(&box, tessaly::kvDiagonalSquareGradient, Red, Blue);
    expectPixels(shot(box), {{2, 2, E}, {65, 65, S}, {65, 2, S}, {34, 34, QColor(131, 0, 123)}}, "inside");
}

TEST(FadeForm, PaintEventsRepaintWithoutLooping)
{
    auto f = themed();
    f->SetFadeStyle(tessaly::kvEdgeEffect);
    f->SetStartColor(Red);
    f->SetEndColor(Blue);
    SelfFading w(f.get());
    w.resize(64, 64);
    // Showing the widget queues its first paint. Several processEvents rounds let the paints
    // settle before they are counted.
    w.show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // If FadeForm asked for an update from inside paintEvent, this count would keep growing over
    // the next rounds.
    const int settled = w.paints;
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(w.paints, settled); // painting again changes nothing and asks for nothing

    // A new size: the next paint shows the gradient of the new size at once.
    w.resize(80, 40);
    expectPixels(shot(w), {{0, 0, S}, {79, 39, S}, {40, 20, E}}, "resized");
}

TEST(FadeForm, APictureTooLargeEndsQuietlyWithTheEndColour)
{
    const QString dir = testsupport::makeFolder("fade-large");
    auto f = makeFundamentals(dir);
    f->SessionLogCreate("Lumori", ".txt", 5);
    f->WindowsScheme(false);
    automation::Err().clear();
    Deep<QWidget> w(4);
    // 20000 x 20000 is too large for the background image. FadeForm falls back to a solid end
    // colour and logs the failure instead of raising.
    w.resize(20000, 20000);
    f->FadeForm(&w, tessaly::kvVerticalGradient, Red, Blue);
    EXPECT_EQ(w.palette().brush(QPalette::Window).style(), Qt::SolidPattern);
    EXPECT_EQ(w.palette().color(QPalette::Window), E);
    EXPECT_TRUE(w.autoFillBackground());
    EXPECT_FALSE(automation::Err().isSet());
    const QString last = logLines(f->GetSessionLogName()).last();
    // The last log line starts with a stamp and ends with the source, the property, the error
    // number and its text.
    EXPECT_TRUE(stampPattern().match(last).hasMatch()) << last;
    EXPECT_TRUE(last.endsWith(" Tessaly/Fundamentals/FadeForm SET BACKCOLOR error 480 Can't create AutoRedraw image"))
        << last;
}

TEST(FadeForm, AMissingTargetPasses)
{
    auto f = themed();
    // A null target with the scheme off raises ErrPassed from FadeForm. The underlying 91 and its
    // text form the description, and help context 2900 is attached.
    const automation::Error e = errorRaisedBy([&] { f->FadeForm(nullptr, 0, Red, Blue); });
    EXPECT_EQ(e.number, automation::ErrPassed);
    EXPECT_EQ(e.helpContext, 2900);
    EXPECT_EQ(e.source, "Tessaly/Fundamentals/FadeForm");
    EXPECT_EQ(e.description, "91 - Object variable or With block variable not set");
    // The error is only raised and logged. The record is reset and no message is shown.
    EXPECT_EQ(f->errorRecord().number, 0);
    EXPECT_TRUE(forms::shownLog().isEmpty());
    EXPECT_TRUE(logLines(f->GetSessionLogName()).join("\n").contains("Tessaly/Fundamentals/FadeForm"));
}
