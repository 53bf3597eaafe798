/*
 * Draws two small toggle widgets. KvPeg paints, in twips, a hole ellipse and, when its value is
 * on, a column of ellipses rising from it. A click flips the value and passes it to events_.
 * KvArrow builds two 16 x 9 arrow bitmaps pixel by pixel, and TintPicture recolours them when the
 * back or fore colour is set. A click flips its value too, and its size follows the high bitmap.
 */
#include "controls/textsel/KvPegArrow.h"

#include "controls/fundamentals/OleColor.h"
#include "controls/modules/Utilities.h"
#include "platform/forms/Twips.h"

#include <QMouseEvent>
#include <QPainter>

namespace tessaly {

using grenlow::OleColor;

namespace {
constexpr double px = forms::TwipsPerPixel;

QColor rgbOf(OleColor c) { return toQColor(c); }

// The pixel value of an OLE colour (0x00BBGGRR, or a system colour through the palette).
QRgb rgbOfOle(OleColor c)
{
    // The high bit marks a system colour, resolved through toQColor; otherwise the low three bytes
    // are red, green, blue, so 0x00FF8000 gives red 0, green 128, blue 255.
    if (c & 0x80000000u)
        return toQColor(c).rgb();
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The arrow pointing right on black: the shaft (rows 3..6 of 0..8) from the left edge,
// the head from column 7 over all nine rows to its tip at the right edge of row 4; the
// body a checkerboard of two greys, the head's upper edge a line of the lighter one.
QImage arrow(QRgb dark, QRgb light, QRgb edge, QRgb edgeShade)
{
    QImage img(16, 9, QImage::Format_RGB32);
    img.fill(qRgb(0, 0, 0));
    auto inside = [](int x, int y) {
        if (x < 7)
            return x >= 1 && y >= 3 && y <= 6;
        // Head: from all nine rows at column 7 narrowing to row 4 at column 15.
        const int half = 4 - (x - 7) / 2;
        return y >= 4 - half && y <= 4 + half;
    };
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 16; ++x)
            if (inside(x, y)) {
                // Row 0 counts as an upper edge because inside is false for y = -1.
                const bool upperEdge = x >= 7 && !inside(x, y - 1);
                img.setPixel(x, y, upperEdge ? edge : (((x + y) & 1) ? light : dark));
                // The shade lands on the background pixel just right of an edge pixel where the
                // head narrows, e.g. (9, 0) after (8, 0); later columns leave it alone since that
                // pixel is outside.
                if (upperEdge && edgeShade != edge && x + 1 < 16 && !inside(x + 1, y))
                    img.setPixel(std::min(x + 1, 15), y, edgeShade);
            }
    // The corner stays black because TintPicture takes pixel (0, 0) as the background colour.
    img.setPixel(0, 0, qRgb(0, 0, 0));
    return img;
}
} // namespace

// ---- KvPeg ----

KvPeg::KvPeg(QWidget* parent) : QWidget(parent)
{
    hole_ = 0x606060;
    // 3 * px twips is three pixels, so the peg is 200 twips plus three pixels wide and 300 twips
    // high; resizeEvent holds it to this size.
    resize(forms::twipsToPixels(3 * px + 200), forms::twipsToPixels(300));
}

void KvPeg::BackColor(OleColor colour)
{
    back_ = colour;
    hole_ = ShadeColor(colour, 0.6f);
    update();
}

void KvPeg::resizeEvent(QResizeEvent*)
{
    const QSize want(forms::twipsToPixels(3 * px + 200), forms::twipsToPixels(300));
    if (size() != want)
        resize(want);
}

void KvPeg::DrawPeg(QPainter& p) const
{
    p.fillRect(rect(), rgbOf(back_));
    p.setRenderHint(QPainter::Antialiasing, false);
    // After this scaling, coordinates and the pen width 3 * px are in twips, so the pen is three
    // pixels wide.
    p.scale(1.0 / px, 1.0 / px); // twips
    auto ellipse = [&](double cx, double cy, double r, double aspect, QColor c) {
        QPen pen(c, 3 * px);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(cx, cy), r, r * aspect);
    };
    // The hole has its centre at (100, 200), with radius 100 twips across and 50 down.
    ellipse(100, 200, 100, 0.5, rgbOf(hole_));
    if (!value_)
        return;
    // Each step moves a third of a twip right and one twip up. While y is above 120 (k under 80)
    // the circles grow to radius 19.75; from k = 80 on they are flat 20 by 5 ellipses in a darker
    // colour.
    for (int k = 0; k <= 160; ++k) {
        const double cx = 100 + k / 3.0, cy = 200 - k;
        if (cy > 120)
            ellipse(cx, cy, k / 4.0, 1.0, QColor(111, 100, 96));
        else
            ellipse(cx, cy, 20, 0.25, QColor(107, 63, 54));
    }
}

QImage KvPeg::render() const
{
    QImage img(size(), QImage::Format_RGB32);
    QPainter p(&img);
    // DrawPeg fills the whole rectangle first, so the image needs no clearing.
    DrawPeg(p);
    return img;
}

void KvPeg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawPeg(p);
}

void KvPeg::mousePressEvent(QMouseEvent*)
{
    value_ = !value_;
    // The handler receives the value after the flip.
    if (events_)
        events_->Click(value_);
    update();
}

// ---- KvArrow ----

QImage KvArrow::lowArtwork() { return arrow(qRgb(74, 74, 74), qRgb(111, 111, 111), qRgb(111, 111, 111), qRgb(111, 111, 111)); }
QImage KvArrow::highArtwork() { return arrow(qRgb(204, 204, 204), qRgb(243, 243, 243), qRgb(230, 230, 230), qRgb(63, 63, 63)); }

QImage KvArrow::TintPicture(const QImage& artwork, OleColor tint, OleColor backColour)
{
    QImage img = artwork.convertToFormat(QImage::Format_RGB32);
    const QRgb t = rgbOfOle(tint);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            // Each channel is masked with the tint by bitwise AND: a grey of 74 with a tint
            // channel of 0xF0 keeps 64.
            img.setPixel(x, y, qRgb(qRed(c) & qRed(t), qGreen(c) & qGreen(t), qBlue(c) & qBlue(t)));
        }
    // Every pixel equal to the corner's colour after masking takes the back colour, including any
    // arrow pixel that the mask made equal to it.
    const QRgb background = img.pixel(0, 0);
    const QRgb back = rgbOfOle(backColour);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == background)
                img.setPixel(x, y, back);
    return img;
}

KvArrow::KvArrow(QWidget* parent) : QWidget(parent), low_(lowArtwork()), high_(highArtwork())
{
    value_ = false;
    ShowArrow();
}

void KvArrow::Value(bool v)
{
    value_ = v;
    ShowArrow();
}

void KvArrow::BackColor(OleColor colour)
{
    back_ = colour;
    // The low picture is rebuilt from fresh artwork, so tints never accumulate; the high picture
    // keeps its old background until ForeColor runs again.
    low_ = TintPicture(lowArtwork(), ShadeColor(back_, 4.0f), back_);
    ShowArrow();
}

void KvArrow::ForeColor(OleColor colour)
{
    // The background comes from the back colour set so far, so BackColor must come first for both
    // pictures to share it.
    high_ = TintPicture(highArtwork(), ShadeColor(colour, 1.2f), back_);
    ShowArrow();
}

void KvArrow::ShowArrow()
{
    // The widget takes the high picture's size, 16 x 9 pixels, since tinting keeps the artwork's
    // size.
    setFixedSize(high_.size());
    update();
}

void KvArrow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, picture());
}

void KvArrow::mousePressEvent(QMouseEvent*)
{
    value_ = !value_;
    if (events_)
        events_->Click(value_);
    ShowArrow();
}

} // namespace tessaly
