// The markup text renderer on real targets with a fixed font (DejaVu Sans): texts are
// measured and drawn into images offscreen, and the drawn pixels are compared with
// what the layout reports.

#include "foundation/imageinfo/TextFormatting.h"
#include "foundation/imageinfo/TextTargets.h"
#include "platform/imaging/ImageControl.h"
#include "tests/common/TestSupport.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>

using grenlow::ImagingTextTarget;
using grenlow::PaintTextTarget;
using grenlow::TextFormatting;

namespace {

// Each test points a TextFormatting at a real target (a picture box or printer painting into an
// image or PDF, or the imaging control), sets its box in target units, and calls render once
// measuring and once drawing with the same formatter. The two runs must report the same print
// height, widest line and length. inkBox and inkRows then read the drawn pixels back, and
// expectInkMatches turns the box and the reported results into pixel bounds by dividing units by
// units per pixel. Measuring comes first, so the image is still white when a test checks that
// measuring drew nothing.
const QString FontFamily = QStringLiteral("DejaVu Sans");

QString m(const char* text) { return QString::fromUtf8(text); }

// The default 3780 dots per metre is 96 dpi, so a picture box pixel is 1440 / 96 = 15 twips, the
// factor the picture box tests pass to expectInkMatches.
QImage whiteImage(int w, int h, int dotsPerMeter = 3780)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    img.setDotsPerMeterX(dotsPerMeter);
    img.setDotsPerMeterY(dotsPerMeter);
    return img;
}

// The bounding box of the pixels that are not white (empty when all are).
QRect inkBox(const QImage& img)
{
    // The start values are the opposite extremes, so the first ink pixel replaces all four; right
    // stays -1 when no pixel has ink.
    int left = img.width(), top = img.height(), right = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // The top byte is masked off so only the colour is compared, whatever alpha the pixel
            // carries.
            if ((row[x] & 0xFFFFFF) != 0xFFFFFF) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return {};
    // Built from two corner points, the rectangle includes both, so width() is right - left + 1.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

struct Results {
    float printHeight = 0;
    float lineHeight = 0;
    float maxWidth = 0;
    qint32 length = 0;
};

// GetPrintHeightOnly must be set before RenderText to choose between measuring and drawing.
// PrintHeight is read last because reading it ends measuring mode on the formatter.
Results render(TextFormatting& tf, const QString& text, bool measure)
{
    tf.OutputText(text);
    tf.GetPrintHeightOnly(measure);
    tf.RenderText();
    Results r;
    r.lineHeight = tf.LineHeight();
    r.maxWidth = tf.MaxPrintWidth();
    r.length = tf.TextLength();
    r.printHeight = tf.PrintHeight();
    return r;
}

void setBox(TextFormatting& tf, double left, double top, double right, double bottom)
{
    tf.LeftLimit(static_cast<float>(left));
    tf.TopLimit(static_cast<float>(top));
    tf.RightLimit(static_cast<float>(right));
    tf.BottomLimit(static_cast<float>(bottom));
}

// The drawn pixels lie inside the box and fill the reported height: the ink reaches
// into the last line's band and not beyond the bottom of the last line.
// The widest line counts an aligned line's own width only, so it bounds the ink on the
// right only for texts without alignment blocks.
void expectInkMatches(const QRect& ink, double unitsPerPixel, double left, double top, double right,
                      const Results& r, const std::string& what, bool aligned = false)
{
    ASSERT_FALSE(ink.isEmpty()) << what;
    // px converts target units to pixels; the left bound allows one pixel for glyphs that reach
    // left of their origin.
    const double px = 1.0 / unitsPerPixel;
    EXPECT_GE(ink.left(), std::floor(left * px) - 1) << what;
    EXPECT_GE(ink.top(), std::floor(top * px)) << what;
    EXPECT_LE(ink.right(), std::ceil(right * px)) << what;
    if (!aligned) {
        // Only unaligned texts are checked against the widest line, with one pixel of slack for
        // rounding.
        EXPECT_LE(ink.right(), std::ceil((left + r.maxWidth) * px) + 1) << what;
    }
    // The ink must end within the last line's lower half. For example, top 300 and a print height
    // of 390 at 15 units per pixel give row 46; with a 195 line height, half a line is 6.5 rows,
    // so the ink must end in rows 40 to 46.
    const double bottomOfText = (top + r.printHeight) * px;
    EXPECT_LE(ink.bottom(), std::ceil(bottomOfText)) << what;
    EXPECT_GT(ink.bottom(), bottomOfText - r.lineHeight * px / 2) << what;
}

// A row with ink that follows a row without starts a new band, so separated lines of text count
// one each.
int inkRows(const QImage& img)
{
    // Bands of rows with ink, separated by rows without.
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < img.height(); ++y) {
        bool ink = false;
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width() && !ink; ++x)
            ink = (row[x] & 0xFFFFFF) != 0xFFFFFF;
        if (ink && !inBand)
            ++bands;
        inBand = ink;
    }
    return bands;
}

// The descenders in g, y and j push the ink to the bottom of each band. The text also includes a
// double break, bold and italic runs, and a comma and semicolon where a line may wrap.
const QString LongText = m("The quick brown fox jumps over the lazy dog, again and again; "
                           "then it rests.«br»Ag«br»«br»gyAj «bold»bold«/bold» and «italic»italic«/italic»");

} // namespace

TEST(TextRendering, TheFixedFontIsInstalled)
{
    // Every pixel bound below depends on this family being present, because FontName selects it by
    // name.
    EXPECT_TRUE(QFontDatabase::families().contains(FontFamily));
}

TEST(TextRendering, PictureBoxPrintHeightIsTheDrawnHeight)
{
    struct Case {
        QString text;
        double right;
    };
    // A right limit of 2400 forces wrapping, and 1500 is narrower than the long hyphenated word,
    // so that word is cut.
    const std::vector<Case> cases = {
        {LongText, 6000},
        {LongText, 2400},
        {m("Ag«br»Ag«br»Ag"), 6000},
        {m("«center»A centred title«br»and its second line«/center»«br»gj"), 6000},
        {m("«right»Right«/right»«br»Supercalifragilisticexpialidocious-word"), 1500}, // cut words
        {"single line gyj", 6000},
    };
    for (const Case& c : cases) {
        const std::string what = c.text.toStdString() + " right " + std::to_string(c.right);
        QImage img = whiteImage(500, 700);
        TextFormatting tf;
        auto target = std::make_shared<PaintTextTarget>(PaintTextTarget::PictureBox, img);
        tf.OutputTarget(target);
        tf.FontName(FontFamily);
        tf.FontSize(12);
        // A box edge of 300 twips is 20 pixels in from the image edge.
        setBox(tf, 300, 300, c.right, 10000);

        const Results measured = render(tf, c.text, true);
        EXPECT_TRUE(inkBox(img).isEmpty()) << what << ": measuring draws nothing";
        const Results drawn = render(tf, c.text, false);
        EXPECT_FLOAT_EQ(drawn.printHeight, measured.printHeight) << what;
        EXPECT_FLOAT_EQ(drawn.maxWidth, measured.maxWidth) << what;
        EXPECT_EQ(drawn.length, measured.length) << what;
        // A picture box line height is rounded up to whole pixels of 15 twips.
        EXPECT_EQ(std::fmod(drawn.lineHeight, 15.0f), 0.0f) << what << ": whole pixels";
        expectInkMatches(inkBox(img), 15, 300, 300, c.right, drawn, what,
                         c.text.contains(m("«center»")) || c.text.contains(m("«right»")));
    }
}

TEST(TextRendering, AlignmentBlocksOnAPictureBox)
{
    struct Case {
        QString text;
        bool centred;
    };
    for (const Case& c : {Case{m("«center»Middle«/center»"), true}, Case{m("«RIGHT»Right side«/RIGHT»"), false}}) {
        QImage img = whiteImage(400, 100);
        TextFormatting tf;
        tf.OutputTarget(std::make_shared<PaintTextTarget>(PaintTextTarget::PictureBox, img));
        tf.FontName(FontFamily);
        tf.FontSize(12);
        setBox(tf, 150, 150, 5850, 1500); // 10 .. 390 pixels
        render(tf, c.text, false);
        const QRect ink = inkBox(img);
        ASSERT_FALSE(ink.isEmpty());
        // ink.right() is inclusive, hence the + 1. The box runs from pixel 10 to 390, so centred
        // ink should sit around 200 and right-aligned ink should end near 390.
        if (c.centred)
            EXPECT_NEAR((ink.left() + ink.right() + 1) / 2.0, 200, 2.5) << c.text.toStdString();
        else
            EXPECT_NEAR(ink.right() + 1, 390, 2.5) << c.text.toStdString();
    }
}

TEST(TextRendering, NothingIsDrawnBelowTheBottomLimit)
{
    for (const int lines : {1, 2, 3}) {
        QImage img = whiteImage(300, 400);
        TextFormatting tf;
        tf.OutputTarget(std::make_shared<PaintTextTarget>(PaintTextTarget::PictureBox, img));
        tf.FontName(FontFamily);
        tf.FontSize(12);
        setBox(tf, 0, 0, 4500, 1); // measure the line height first
        const Results probe = render(tf, "Ag", true);
        // A line needs nine tenths of its height above the bottom limit, so a limit of exactly n
        // line heights admits n lines and stops the next one.
        const double bottom = probe.lineHeight * lines;
        setBox(tf, 0, 0, 4500, static_cast<float>(bottom));
        const Results r = render(tf, m("One Agj«br»Two Agj«br»Three Agj«br»Four Agj«br»Five Agj"), false);
        EXPECT_EQ(inkRows(img), lines);
        // Only drawn lines count toward the print height, so it equals the limit.
        EXPECT_FLOAT_EQ(r.printHeight, static_cast<float>(bottom));
        expectInkMatches(inkBox(img), 15, 0, 0, 4500, r, "lines " + std::to_string(lines));
    }
}

TEST(TextRendering, PrinterUnitsAreTwipsAtTheDeviceResolution)
{
    // A 300 dpi page: 4.8 twips per pixel, line heights in whole steps of 5 twips.
    QImage page = whiteImage(1200, 1600, 11811);
    TextFormatting tf;
    Results measured;
    Results drawn;
    {
        QPainter painter(&page);
        auto target = std::make_shared<PaintTextTarget>(PaintTextTarget::Printer, painter);
        // At 300 dpi a pixel is 1440 / 300 = 4.8 twips.
        EXPECT_DOUBLE_EQ(target->pixelHeightTwips(), 4.8);
        tf.OutputTarget(target);
        tf.FontName(FontFamily);
        tf.FontSize(10);
        // 1440 twips are one inch, so the box spans 1 to 3.5 inches across and 1 to 5 inches down
        // the page.
        setBox(tf, 1440, 1440, 1440 * 3.5, 1440 * 5);
        measured = render(tf, LongText, true);
        drawn = render(tf, LongText, false);
    }
    // The painter goes out of scope before this line, so painting has ended before the page is
    // inspected.
    EXPECT_FLOAT_EQ(drawn.printHeight, measured.printHeight);
    EXPECT_EQ(std::fmod(drawn.lineHeight, 5.0f), 0.0f);
    // A 10 point line is a little over 10 points (200 twips) high.
    EXPECT_GT(drawn.lineHeight, 200);
    EXPECT_LT(drawn.lineHeight, 300);
    expectInkMatches(inkBox(page), 4.8, 1440, 1440, 1440 * 3.5, drawn, "printer");
}

TEST(TextRendering, PrinterPdfOutput)
{
    const QString file = testsupport::makeFolder("pdf") + "/page.pdf";
    QPdfWriter writer(file);
    // At 1200 dpi a pixel is 1.2 twips.
    writer.setResolution(1200);
    Results r;
    {
        QPainter painter(&writer);
        auto target = std::make_shared<PaintTextTarget>(PaintTextTarget::Printer, painter);
        EXPECT_DOUBLE_EQ(target->pixelHeightTwips(), 1.2);
        TextFormatting tf;
        tf.OutputTarget(target);
        tf.FontName(FontFamily);
        tf.FontSize(12);
        setBox(tf, 1440, 1440, 1440 * 6, 1440 * 9);
        r = render(tf, m("Hello«br»World"), false);
    }
    // The text is two lines; its length of 10 counts the letters of both words but not the break
    // tag.
    EXPECT_FLOAT_EQ(r.printHeight, 2 * r.lineHeight);
    EXPECT_EQ(r.length, 10);
    // The file has content once the painter scope has closed.
    EXPECT_GT(QFileInfo(file).size(), 0);
}

TEST(TextRendering, ImagingControlPrintHeightIsTheDrawnHeight)
{
    for (const QString& text : {LongText, m("«center»Title«/center»«br»Body text gj"), QStringLiteral("Ag")}) {
        const std::string what = text.toStdString();
        imaging::ImageControl control;
        // A return of 0 means the bitmap was created.
        ASSERT_EQ(control.createBitmap(400, 400, 24), 0);
        control.fill(imaging::rgb(255, 255, 255));
        control.text().textColor = imaging::rgb(0, 0, 0);
        QFont font(FontFamily);
        font.setPointSize(12);
        control.text().font = font;
        // A starting rectangle of 50 by 10 lets the later checks show that the layout replaces the
        // width and leaves the height as it was.
        control.text().rect = QRect(0, 0, 50, 10);

        TextFormatting tf;
        auto target = std::make_shared<ImagingTextTarget>(control);
        tf.OutputTarget(target);
        // On the imaging control a unit is a pixel, so expectInkMatches is given 1 unit per pixel.
        setBox(tf, 10, 10, 300, 390);
        const Results measured = render(tf, text, true);
        EXPECT_TRUE(inkBox(control.picture().convertToFormat(QImage::Format_RGB32)).isEmpty()) << what;
        const Results drawn = render(tf, text, false);
        EXPECT_FLOAT_EQ(drawn.printHeight, measured.printHeight) << what;
        EXPECT_FLOAT_EQ(drawn.maxWidth, measured.maxWidth) << what;
        EXPECT_EQ(drawn.length, measured.length) << what;
        expectInkMatches(inkBox(control.picture().convertToFormat(QImage::Format_RGB32)), 1, 10, 10, 300, drawn,
                         what, text.contains(m("«center»")));

        // The text area is the box plus a "W", however often the control is drawn on;
        // the owner's font and text settings are as they were.
        const int area = control.text().rect.width();
        // The area width is the box width, 300 - 10 = 290, plus the width of "W", rounded up.
        EXPECT_EQ(area, static_cast<int>(std::ceil(290 + control.textWidth("W"))));
        // Repeated measuring must set the same width again, not add to it.
        render(tf, text, true);
        render(tf, text, true);
        EXPECT_EQ(control.text().rect.width(), area);
        EXPECT_EQ(control.text().rect.height(), 10);
        EXPECT_TRUE(control.text().wordWrap);
        EXPECT_FALSE(control.text().font.bold());
    }
}

TEST(TextRendering, ImagingControlTakesABoxFarBeyondThePicture)
{
    // Limits at the far end of the float range lay out without overflowing the
    // control's whole-pixel rectangle.
    imaging::ImageControl control;
    ASSERT_EQ(control.createBitmap(100, 100, 24), 0);
    control.text().font = QFont(FontFamily);
    TextFormatting tf;
    tf.OutputTarget(std::make_shared<ImagingTextTarget>(control));
    const float far = std::numeric_limits<float>::max();
    // The box spans the whole float range in both directions.
    setBox(tf, -far, -far, far, far);
    const Results r = render(tf, QStringLiteral("Ag gj\r\nsecond line"), false);
    // "Ag gj" has 5 characters and "second line" has 11; the CR LF is not counted.
    EXPECT_EQ(r.length, 16);
    EXPECT_GT(control.text().rect.width(), 100);
    // From one end of the box to the other: the text position moves by the whole range
    // (a rectangle moved that far once overflowed).
    for (const bool measure : {true, false}) {
        // This text puts an aligned portion against the far right end of that huge box, both when
        // measuring and when drawing.
        const Results ends = render(tf, m("a «right»b«/right»\r\nc «center»d«/center» e"), measure);
        // The characters are "a ", "b", "c ", "d" and " e"; the tags and the line end are not
        // counted, giving 8.
        EXPECT_EQ(ends.length, 8);
    }
}

TEST(TextRendering, ImagingControlBoldDoesNotReachTheNextText)
{
    imaging::ImageControl control;
    ASSERT_EQ(control.createBitmap(300, 60, 24), 0);
    QFont font(FontFamily);
    font.setPointSize(14);
    control.text().font = font;
    TextFormatting tf;
    tf.OutputTarget(std::make_shared<ImagingTextTarget>(control));
    setBox(tf, 0, 0, 300, 60);

    // The picture is refilled and the colour set again before each render, so each width measures
    // only that render's ink.
    const auto inkWidth = [&](const QString& text) {
        control.fill(imaging::rgb(255, 255, 255));
        control.text().textColor = imaging::rgb(0, 0, 0);
        render(tf, text, false);
        return inkBox(control.picture().convertToFormat(QImage::Format_RGB32)).width();
    };
    const int plain = inkWidth("Wide text");
    const int bold = inkWidth(m("«bold»Wide text"));
    const int after = inkWidth("Wide text");
    EXPECT_GT(bold, plain);
    // Plain text drawn after the bold text must be exactly as wide as plain text drawn before it.
    EXPECT_EQ(after, plain);
}
