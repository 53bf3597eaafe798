/*
 * Implements the text targets. PaintTextTarget measures and draws through QPainter in twips: a
 * printer converts by the device's logical resolution, and a picture box uses the fixed screen
 * factor. ImagingTextTarget hands measuring and drawing to the imaging control's text settings, in
 * picture pixels. A caller sets a font, measures, places, then prints. For a paint target, place
 * only stores the position that print later reads. For the imaging control, place moves the
 * control's text rectangle, and print draws there.
 */
#include "foundation/imageinfo/TextTargets.h"

#include "platform/forms/Twips.h"
#include "platform/imaging/ImageControl.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace grenlow {

namespace {

constexpr double TwipsPerInch = 1440.0;
constexpr double CentimetresPerInch = 2.54;
// With forms::TwipsPerPixel at 15, this is 1440 / 15 = 96 pixels per inch.
constexpr double ScreenPixelsPerInch = TwipsPerInch / forms::TwipsPerPixel;

} // namespace

TextTarget::~TextTarget() = default;

// ---- printers and picture boxes ----

PaintTextTarget::PaintTextTarget(Kind kind, QPainter& painter)
    : kind_(kind), painter_(&painter), font_(painter.font())
{
}

// Built this way, painter_ stays null and font_ is a default QFont until setFont; print opens its
// own painter on each call.
PaintTextTarget::PaintTextTarget(Kind kind, QPaintDevice& device) : kind_(kind), device_(&device) {}

PaintTextTarget::~PaintTextTarget() = default;

QString PaintTextTarget::typeName() const
{
    return kind_ == Printer ? QStringLiteral("Printer") : QStringLiteral("PictureBox");
}

QPaintDevice* PaintTextTarget::device() const
{
    // A handed-in painter's device wins; device_ is only set by the device constructor.
    if (painter_)
        return painter_->device();
    return device_;
}

double PaintTextTarget::twipsPerPixelX() const
{
    // A picture box always uses the screen factor whatever its device. A printer at 600 dpi gives
    // 1440 / 600 = 2.4 twips per pixel. With no device or a zero resolution it falls back to the
    // screen factor.
    if (kind_ == PictureBox)
        return forms::TwipsPerPixel;
    const QPaintDevice* d = device();
    return d && d->logicalDpiX() > 0 ? TwipsPerInch / d->logicalDpiX() : forms::TwipsPerPixel;
}

double PaintTextTarget::twipsPerPixelY() const
{
    if (kind_ == PictureBox)
        return forms::TwipsPerPixel;
    const QPaintDevice* d = device();
    return d && d->logicalDpiY() > 0 ? TwipsPerInch / d->logicalDpiY() : forms::TwipsPerPixel;
}

double PaintTextTarget::pixelHeightTwips() const { return twipsPerPixelY(); }

double PaintTextTarget::textWidth(const QString& text)
{
    // Metrics come in device pixels and are scaled to twips, so width and print agree on the same
    // font and device.
    return QFontMetricsF(font_, device()).horizontalAdvance(text) * twipsPerPixelX();
}

double PaintTextTarget::textHeight(const QString& text)
{
    // The text itself does not matter: this is the font's line height, so every line of one font
    // measures the same.
    return QFontMetricsF(font_, device()).height() * twipsPerPixelY();
}

void PaintTextTarget::place(double x, double y)
{
    x_ = x;
    y_ = y;
}

void PaintTextTarget::print(const QString& text)
{
    const auto draw = [&](QPainter& p) {
        p.save();
        p.setFont(font_);
        const QFontMetricsF fm(font_, p.device());
        // The stored position is in twips and is converted to pixels. The ascent is added because
        // drawText takes the baseline while the position is the top of the line cell. For example,
        // y = 300 twips at 15 becomes 20 px plus the ascent.
        p.drawText(QPointF(x_ / twipsPerPixelX(), y_ / twipsPerPixelY() + fm.ascent()), text);
        p.restore();
    };
    // A handed-in painter keeps its own pen; save/restore puts its font back after drawing.
    if (painter_) {
        draw(*painter_);
        return;
    }
    if (!device_)
        return;
    QPainter p(device_);
    // If the painter could not begin on the device, the text is silently not drawn.
    if (!p.isActive())
        return;
    p.setPen(foreColor_);
    draw(p);
}

// 2.54 cm is one inch, which is 1440 twips.
double PaintTextTarget::centimetres(double cm) const { return cm / CentimetresPerInch * TwipsPerInch; }

// ---- the imaging control ----

ImagingTextTarget::ImagingTextTarget(imaging::ImageControl& control) : control_(control) {}

ImagingTextTarget::~ImagingTextTarget() = default;

QString ImagingTextTarget::typeName() const { return QStringLiteral("LEAD"); }

double ImagingTextTarget::textWidth(const QString& text) { return control_.textWidth(text); }

double ImagingTextTarget::textHeight(const QString& text) { return control_.textHeight(text); }

namespace {

// A position or size in whole pixels of the control, held within the range its
// rectangle can take (a box far beyond any picture stays far beyond it).
int wholePixels(double v)
{
    // Clamping to 2^28 keeps a position plus a size inside a 32-bit int; NaN becomes 0.
    constexpr double Limit = 1 << 28; // positions and sizes add up within 32 bits
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, -Limit, Limit));
}

} // namespace

void ImagingTextTarget::place(double x, double y)
{
    // Only the corner moves; the rectangle's width and height stay as they were.
    control_.text().rect.moveTo(wholePixels(std::round(x)), wholePixels(std::round(y)));
}

void ImagingTextTarget::print(const QString& text)
{
    // One line at the text position: no wrapping inside the control, and a rectangle
    // tall enough that nothing of the line is clipped. The owner's settings come back.
    imaging::TextSettings& s = control_.text();
    const bool wrap = s.wordWrap;
    const Qt::Alignment alignment = s.alignment;
    const int height = s.rect.height();
    s.wordWrap = false;
    s.alignment = Qt::AlignLeft | Qt::AlignTop;
    // The height is the measured height rounded up, plus two pixels of margin.
    s.rect.setHeight(wholePixels(std::ceil(control_.textHeight(text))) + 2);
    control_.drawText(text);
    s.wordWrap = wrap;
    s.alignment = alignment;
    s.rect.setHeight(height);
}

QFont ImagingTextTarget::font() const { return control_.text().font; }

void ImagingTextTarget::setFont(const QFont& font) { control_.text().font = font; }

// 2.54 cm gives 96 pixels.
double ImagingTextTarget::centimetres(double cm) const { return cm / CentimetresPerInch * ScreenPixelsPerInch; }

double ImagingTextTarget::textAreaWidth() const { return control_.text().rect.width(); }

void ImagingTextTarget::setTextAreaWidth(double width)
{
    // Rounded up, so a measured width of 120.2 gives 121 and the text still fits.
    control_.text().rect.setWidth(wholePixels(std::ceil(width)));
}

} // namespace grenlow
