/*
 * Implements the picture effects on a control's picture and on bare QImages. Each control
 * operation checks its input, turns failures into result codes through answer, then works on a
 * copy of the picture and stores the result with setPicture. Drawing effects go through drawOn,
 * which gives a painter on a 32-bit copy set to screen resolution. The shapes are built from
 * outline and ring paths. Softening and sharpening share one two-pass box blur.
 */
#include "platform/imaging/Effects.h"

#include "platform/automation/Error.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace imaging {

namespace {

// Every failing control operation returns through here. When the control has method errors
// enabled, the code is also raised with its description; Ok is never raised.
qint32 answer(const ImageControl& c, qint32 code)
{
    if (code != Ok && c.enableMethodErrors())
        automation::raise(code, QStringLiteral("imaging"), codeDescription(code));
    return code;
}

// Text is drawn at the screen's 96 dots per inch, as the control's own text drawing.
constexpr int ScreenDotsPerMeter = 3780;

// A picture a painter can draw on, keeping its kind where it can.
QImage paintable(const QImage& img)
{
    // The three 32-bit formats are kept as they are. Any other format becomes ARGB32 when it has
    // alpha and RGB32 when it does not, so transparency survives the conversion.
    switch (img.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return img;
    default:
        return img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
}

// Draw is any callable taking a QPainter&.
template <typename Draw>
QImage drawOn(const QImage& source, Draw draw)
{
    QImage img = paintable(source);
    const int dx = img.dotsPerMeterX(), dy = img.dotsPerMeterY();
    // The resolution is set to 96 dpi only while painting, so font point sizes give the same pixel
    // sizes as the control's own text drawing. The picture's own resolution is put back
    // afterwards.
    img.setDotsPerMeterX(ScreenDotsPerMeter);
    img.setDotsPerMeterY(ScreenDotsPerMeter);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // resolution is restored and the image is returned.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        draw(p);
    }
    img.setDotsPerMeterX(dx);
    img.setDotsPerMeterY(dy);
    return img;
}

// One pass of a box blur of radius r along the rows (transpose = false) or columns of
// a 32-bit picture, from src into dst (same size).
void boxBlurPass(const QImage& src, QImage& dst, int r, bool columns)
{
    const int w = src.width(), h = src.height();
    const int lines = columns ? w : h, len = columns ? h : w;
    const int window = 2 * r + 1;
    // The strides are counted in pixels, not bytes. This relies on both images having 4-byte
    // pixels.
    const qsizetype sstride = src.bytesPerLine() / 4, dstride = dst.bytesPerLine() / 4;
    const QRgb* s0 = reinterpret_cast<const QRgb*>(src.constBits());
    QRgb* d0 = reinterpret_cast<QRgb*>(dst.bits());
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> QRgb {
            // Indices past either end are clamped, so the edge pixel is repeated. For example,
            // with r = 2, position 0 averages pixels 0, 0, 0, 1 and 2.
            i = std::clamp(i, 0, len - 1);
            return columns ? s0[qsizetype(i) * sstride + line] : s0[qsizetype(line) * sstride + i];
        };
        int sa = 0, sr = 0, sg = 0, sb = 0;
        // The sums start with the full window around position 0. The loop then slides it one pixel
        // at a time: the pixel entering on the right is added and the one leaving on the left is
        // subtracted.
        for (int i = -r; i <= r; ++i) {
            const QRgb p = at(i);
            sa += qAlpha(p), sr += qRed(p), sg += qGreen(p), sb += qBlue(p);
        }
        for (int i = 0; i < len; ++i) {
            // Adding r before the division rounds to nearest. With r = 1 the window is 3, so a red
            // sum of 10 gives (10 + 1) / 3 = 3.
            const QRgb out = qRgba((sr + r) / window, (sg + r) / window, (sb + r) / window, (sa + r) / window);
            if (columns)
                d0[qsizetype(i) * dstride + line] = out;
            else
                d0[qsizetype(line) * dstride + i] = out;
            const QRgb in = at(i + r + 1), gone = at(i - r);
            sa += qAlpha(in) - qAlpha(gone), sr += qRed(in) - qRed(gone);
            sg += qGreen(in) - qGreen(gone), sb += qBlue(in) - qBlue(gone);
        }
    }
}

QImage boxBlur(const QImage& img, int r)
{
    // Rows are blurred into tmp first, then columns into out. Both have the source's format, which
    // boxBlurPass needs to be 32-bit.
    QImage tmp(img.size(), img.format()), out(img.size(), img.format());
    boxBlurPass(img, tmp, r, false);
    boxBlurPass(tmp, out, r, true);
    return out;
}

QColor qc(Color c) { return toQColor(c); }

QPainterPath outline(qint32 shape, const QRectF& r)
{
    QPainterPath path;
    // A rectangle with no width or height gives an empty path. ring relies on this when the band
    // is as wide as the shape.
    if (r.width() <= 0 || r.height() <= 0)
        return path;
    switch (shape) {
    case ShapeCodeRoundedRectangle: {
        // The corner radius is one eighth of the shorter side. An 80 x 40 rectangle gets corners
        // of radius 5.
        const double radius = std::min(r.width(), r.height()) / 8.0;
        path.addRoundedRect(r, radius, radius);
        break;
    }
    case ShapeCodeEllipse:
        path.addEllipse(r);
        break;
    default:
        path.addRect(r);
    }
    return path;
}

// A ring of width w inside r (between r's outline and the outline w further in).
QPainterPath ring(qint32 shape, const QRectF& r, double w)
{
    QPainterPath p = outline(shape, r);
    p.addPath(outline(shape, r.adjusted(w, w, -w, -w)));
    // With odd-even filling only the area between the two outlines is painted. If w reaches half
    // the shorter side, the inner outline is empty and the whole shape is filled.
    p.setFillRule(Qt::OddEvenFill);
    return p;
}

// A bevel band: the first colour on the upper-left half, the second on the lower-right.
void paintBand(QPainter& p, qint32 shape, const QRectF& r, const Band& b)
{
    const double w = b.width;
    const QPainterPath band = ring(shape, r, w);
    // The upper-left half is the triangle bottom-left, top-left, top-right, cut by the diagonal
    // from bottom-left to top-right.
    const QPointF tl = r.topLeft(), tr = r.topRight(), bl = r.bottomLeft();
    QPainterPath upper;
    upper.moveTo(bl);
    upper.lineTo(tl);
    upper.lineTo(tr);
    upper.closeSubpath();
    p.save();
    p.setPen(Qt::NoPen);
    // The whole ring is painted in the second colour first. The first colour then covers only its
    // part above the diagonal.
    p.setBrush(qc(b.color2));
    p.drawPath(band);
    p.setBrush(qc(b.color1));
    p.drawPath(band.intersected(upper));
    p.restore();
}

QColor stepped(const QColor& a, const QColor& b, double t, int steps)
{
    if (steps >= 2 && steps < 256)
        t = std::floor(t * (steps - 1) + 0.5) / (steps - 1);
    return QColor(int(std::lround(a.red() + (b.red() - a.red()) * t)),
                  int(std::lround(a.green() + (b.green() - a.green()) * t)),
                  int(std::lround(a.blue() + (b.blue() - a.blue()) * t)));
}

QBrush gradientBrush(const BandedShape& s, const QRectF& r)
{
    const QColor a = qc(s.gradientStart), b = qc(s.gradientEnd);
    // Values outside 2..256 are clamped, and 256 means a smooth two-stop gradient. The linear
    // gradient runs from the rectangle's top to its bottom. The radial gradient's radius is half
    // the longer side.
    const int steps = std::clamp(s.gradientSteps, 2, 256);
    QGradient* g = nullptr;
    QLinearGradient lin(r.topLeft(), r.bottomLeft());
    QRadialGradient rad(r.center(), std::max(r.width(), r.height()) / 2.0);
    g = s.gradient == GradientRadial ? static_cast<QGradient*>(&rad) : static_cast<QGradient*>(&lin);
    if (steps == 256) {
        g->setColorAt(0, a);
        g->setColorAt(1, b);
    } else {
        // Bands of flat colour: two stops per step at the same place.
        for (int i = 0; i < steps; ++i) {
            const QColor c = stepped(a, b, double(i) / (steps - 1), steps);
            g->setColorAt(double(i) / steps, c);
            // Each step ends just before the next one starts, which gives a hard edge. With 2
            // steps, the start colour covers 0 to just under 0.5 and the end colour covers 0.5 to
            // 1.
            g->setColorAt(std::nextafter(double(i + 1) / steps, 0.0), c);
        }
    }
    // The brush keeps its own copy of the gradient, so the local lin and rad can go out of scope.
    return QBrush(*g);
}

void strokeText(QPainter& p, const QRectF& rect, int flags, const QString& text, const QColor& c, double dx,
                double dy)
{
    p.setPen(c);
    p.drawText(rect.translated(dx, dy), flags, text);
}

} // namespace

// ---- combining ----

void combineImage(QImage& destination, double left, double top, const QImage& source, const QRect& sourceRect)
{
    if (destination.isNull() || source.isNull())
        return;
    // An empty sourceRect means the whole source. Any other rectangle is cut to the source's
    // bounds.
    const QRect src = sourceRect.isEmpty() ? source.rect() : sourceRect.intersected(source.rect());
    if (src.isEmpty())
        return;
    // nearbyint rounds under the default rounding mode, so 2.5 becomes 2 and 3.5 becomes 4.
    const QPoint at(int(std::nearbyint(left)), int(std::nearbyint(top)));
    const QRect target = QRect(at, src.size()).intersected(destination.rect());
    if (target.isEmpty())
        return;
    // part is the piece of src that lands inside the destination. If at is (-3, 0), the first
    // three source columns are skipped.
    const QRect part(src.topLeft() + (target.topLeft() - at), target.size());
    // Any destination that is not RGB32 or ARGB32 is converted first, so every row below can be
    // copied as 4-byte pixels.
    if (destination.format() != QImage::Format_RGB32 && destination.format() != QImage::Format_ARGB32)
        destination = paintable(destination);
    // Rows copied straight in: the destination's pixels replaced by the source's.
    const QImage piece = source.format() == destination.format()
                             ? source
                             : source.copy(part).convertToFormat(destination.format());
    // When the formats match, the whole source is used, so reading starts at part's corner. A
    // converted copy already starts at part, so reading starts at (0, 0).
    const QPoint from = piece.size() == source.size() && source.format() == destination.format() ? part.topLeft()
                                                                                                : QPoint(0, 0);
    const qsizetype bytes = qsizetype(target.width()) * 4;
    for (int y = 0; y < target.height(); ++y)
        std::memcpy(destination.scanLine(target.top() + y) + qsizetype(target.left()) * 4,
                    piece.constScanLine(from.y() + y) + qsizetype(from.x()) * 4, size_t(bytes));
}

qint32 combine(ImageControl& destination, double left, double top, const ImageControl& source, qint32 srcLeft,
               qint32 srcTop, qint32 width, qint32 height)
{
    if (!destination.hasPicture() || !source.hasPicture())
        return answer(destination, ErrNoBitmap);
    // The limit on the position keeps the rounded values within int range.
    if (!std::isfinite(left) || !std::isfinite(top) || std::fabs(left) > 1e9 || std::fabs(top) > 1e9)
        return answer(destination, ErrInvalidParameter);
    const QImage& s = source.picture();
    // A width or height of 0 or less runs to the picture's edge. With srcLeft 10 on a
    // 100-pixel-wide picture, the width is 90.
    const QRect r(srcLeft, srcTop, width > 0 ? width : s.width() - srcLeft, height > 0 ? height : s.height() - srcTop);
    QImage d = destination.picture();
    combineImage(d, left, top, s, r);
    destination.setPicture(d);
    return Ok;
}

// ---- softening and sharpening ----

QImage sharpenImage(const QImage& image, qint32 amount)
{
    if (amount == 0 || image.isNull())
        return image;
    const bool alpha = image.hasAlphaChannel();
    const QImage src = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The blur radius is 1 for sharpening. For softening it grows with the amount: -499 gives 1,
    // -500 gives 2 and -1000 gives 3.
    const int radius = amount < 0 ? 1 + (-amount) * 2 / 1000 : 1; // softening grows to radius 3
    QImage blur = boxBlur(src, radius);
    // At full softening the result is the blur itself.
    if (amount <= -1000)
        return blur;
    // Softening mixes toward the blur; sharpening pushes away from it (up to twice the
    // difference at 1000).
    const int k = amount < 0 ? -amount : 2 * amount; // in thousandths
    QImage out = std::move(blur); // mixed in place: the blur is this function's own
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        // The blur and the output share one buffer. Each pixel is read before it is overwritten at
        // the same x.
        const QRgb* b = o;
        for (int x = 0; x < src.width(); ++x) {
            auto mix = [&](int sv, int bv) {
                // When sharpening with amount 500, k is 1000. A source value of 100 over a blurred
                // 80 becomes 100 + 20 = 120, clamped to 0..255. Alpha is always taken from the
                // source.
                const int v = amount < 0 ? sv + (bv - sv) * k / 1000 : sv + (sv - bv) * k / 1000;
                return std::clamp(v, 0, 255);
            };
            o[x] = qRgba(mix(qRed(s[x]), qRed(b[x])), mix(qGreen(s[x]), qGreen(b[x])), mix(qBlue(s[x]), qBlue(b[x])),
                         qAlpha(s[x]));
        }
    }
    return out;
}

qint32 sharpen(ImageControl& control, qint32 amount)
{
    if (!control.hasPicture())
        return answer(control, ErrNoBitmap);
    if (amount < -1000 || amount > 1000)
        return answer(control, ErrInvalidParameter);
    if (amount != 0)
        control.setPicture(sharpenImage(control.picture(), amount));
    return Ok;
}

// ---- colour resolution ----

bool isGreyscale(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return true;
    case QImage::Format_Indexed8:
        // A palette counts as grey only when it is not empty and every entry has equal red, green
        // and blue.
        return !image.colorTable().isEmpty() &&
               std::all_of(image.colorTable().cbegin(), image.colorTable().cend(), [](QRgb c) { return qIsGray(c); });
    default:
        return false;
    }
}

QImage to24Bits(const QImage& image)
{
    if (image.isNull() || image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_RGB888)
        return image;
    // Every picture that is neither RGB32 nor RGB888 is converted to opaque RGB32 without
    // dithering, so any alpha is dropped.
    return image.convertToFormat(QImage::Format_RGB32, Qt::ThresholdDither | Qt::AvoidDither);
}

qint32 convertTo24Bits(ImageControl& control)
{
    if (!control.hasPicture())
        return answer(control, ErrNoBitmap);
    const QImage& p = control.picture();
    // The picture is only replaced when a conversion happens.
    if (p.format() != QImage::Format_RGB32 && p.format() != QImage::Format_RGB888)
        control.setPicture(to24Bits(p));
    return Ok;
}

// ---- text styles ----

const QList<TextStyleEntry>& textStyles()
{
    static const QList<TextStyleEntry> table = {
        {TextPlain, QStringLiteral("Plain")},          {TextDropShadow, QStringLiteral("Drop shadow")},
        {TextBlockShadow, QStringLiteral("Block shadow")}, {TextOutline, QStringLiteral("Outline")},
        {TextEmbossed, QStringLiteral("Embossed")},     {TextShadowRim, QStringLiteral("Shadow and rim")},
        {TextEngraved, QStringLiteral("Engraved")},     {TextGlow, QStringLiteral("Glow")},
    };
    return table;
}

qint32 effectiveTextStyle(qint32 code)
{
    // This is a linear search of the eight-entry table. Unknown codes fall back to plain text.
    for (const TextStyleEntry& e : textStyles())
        if (e.code == code)
            return code;
    return TextPlain;
}

void paintStyledText(QPainter& p, const QRectF& rect, int flags, const QString& text, const TextSettings& s,
                     qint32 style)
{
    p.save();
    p.setFont(s.font);
    const QColor fore = qc(s.textColor), hilite = qc(s.hiliteColor), shadow = qc(s.shadowColor);
    double dx = s.shadowXDepth, dy = s.shadowYDepth;
    // Both depths at zero become one pixel down and right, so the shadow styles still show a
    // shadow.
    if (dx == 0 && dy == 0)
        dx = dy = 1;
    // A rim of width w draws (2w + 1)^2 - 1 offset copies, which is eight copies for w = 1.
    auto rim = [&](const QColor& c, int w) {
        for (int ox = -w; ox <= w; ++ox)
            for (int oy = -w; oy <= w; ++oy)
                if (ox != 0 || oy != 0)
                    strokeText(p, rect, flags, text, c, ox, oy);
    };
    switch (effectiveTextStyle(style)) {
    case TextDropShadow:
        strokeText(p, rect, flags, text, shadow, dx, dy);
        break;
    case TextBlockShadow: {
        // The extrusion is n copies, from the full depth back to one step. Depths (3, 2) give n =
        // 3 and offsets (3, 2), (2, 1.33) and (1, 0.67).
        const int n = int(std::max(std::fabs(dx), std::fabs(dy)));
        for (int i = n; i >= 1; --i)
            strokeText(p, rect, flags, text, shadow, dx * i / n, dy * i / n);
        break;
    }
    case TextOutline:
        rim(hilite, 1);
        break;
    case TextEmbossed:
        strokeText(p, rect, flags, text, hilite, -1, -1);
        strokeText(p, rect, flags, text, shadow, 1, 1);
        break;
    case TextShadowRim:
        strokeText(p, rect, flags, text, shadow, dx, dy);
        rim(hilite, 1);
        break;
    case TextEngraved:
        strokeText(p, rect, flags, text, shadow, -1, -1);
        strokeText(p, rect, flags, text, hilite, 1, 1);
        break;
    case TextGlow: {
        QColor g = hilite;
        for (int w = 3; w >= 1; --w) {
            // The widest rim is drawn first and is the faintest. Widths 3, 2 and 1 get alphas 60,
            // 110 and 160.
            g.setAlpha(60 + (3 - w) * 50);
            rim(g, w);
        }
        break;
    }
    default:
        break;
    }
    // The text itself is always drawn last, over whatever the style drew beneath it.
    strokeText(p, rect, flags, text, fore, 0, 0);
    p.restore();
}

qint32 drawStyledText(ImageControl& control, const QString& text, qint32 style)
{
    if (!control.hasPicture())
        return answer(control, ErrNoBitmap);
    const TextSettings s = control.text();
    // The flags combine the stored alignment with Qt's word-wrap flag.
    const int flags = int(s.alignment) | (s.wordWrap ? Qt::TextWordWrap : 0);
    reportTextDrawn(control.picture().size(), s, flags, text);
    control.setPicture(drawOn(control.picture(), [&](QPainter& p) { paintStyledText(p, s.rect, flags, text, s, style); }));
    return Ok;
}

// ---- shapes ----

bool paintBandedShape(QPainter& p, const BandedShape& s)
{
    if (s.shape != ShapeCodeRectangle && s.shape != ShapeCodeRoundedRectangle && s.shape != ShapeCodeEllipse)
        return false;
    QRectF r = s.rect;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Negative widths count as zero. A style of 0 turns a band or the border off, whatever its
    // width.
    const double outerW = s.outer.style != 0 ? std::max(0, s.outer.width) : 0;
    const double borderW = s.borderStyle != 0 ? std::max(0, s.borderWidth) : 0;
    const double innerW = s.inner.style != 0 ? std::max(0, s.inner.width) : 0;
    // The gradient spans the area inside all three layers. With outer 2, border 3 and inner 2 on a
    // 100 x 60 rectangle, fillRect is 86 x 46, while under is 90 x 50.
    const QRectF fillRect = r.adjusted(outerW + borderW + innerW, outerW + borderW + innerW,
                                       -(outerW + borderW + innerW), -(outerW + borderW + innerW));
    // The fill first, under the bands, over the whole inside of the border.
    const QRectF under = r.adjusted(outerW + borderW, outerW + borderW, -(outerW + borderW), -(outerW + borderW));
    if (s.gradient == GradientLinearDown || s.gradient == GradientRadial) {
        p.setPen(Qt::NoPen);
        // When the layers leave no valid inside, the gradient spans the whole rectangle.
        p.setBrush(gradientBrush(s, fillRect.isValid() ? fillRect : r));
        p.drawPath(outline(s.shape, under));
    } else if (s.filled) {
        QColor c = qc(s.backColor);
        if (s.translucent)
            c.setAlpha(128);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(outline(s.shape, under));
    }
    if (outerW > 0)
        paintBand(p, s.shape, r, s.outer);
    // r moves inwards after each layer, so the border sits inside the outer band and the inner
    // band sits inside the border.
    r.adjust(outerW, outerW, -outerW, -outerW);
    if (borderW > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(qc(s.borderColor));
        p.drawPath(ring(s.shape, r, borderW));
    }
    r.adjust(borderW, borderW, -borderW, -borderW);
    if (innerW > 0)
        paintBand(p, s.shape, r, s.inner);
    p.restore();
    return true;
}

qint32 drawBandedShape(ImageControl& control, const BandedShape& shape)
{
    if (!control.hasPicture())
        return answer(control, ErrNoBitmap);
    if (shape.rect.isEmpty() || !shape.rect.isValid())
        return answer(control, ErrInvalidParameter);
    bool known = true;
    // The shape is painted on a copy. The copy is stored only when the code is known, so a
    // rejected shape leaves the picture unchanged.
    QImage out = drawOn(control.picture(), [&](QPainter& p) { known = paintBandedShape(p, shape); });
    if (!known)
        return answer(control, ErrInvalidParameter);
    control.setPicture(out);
    return Ok;
}

} // namespace imaging
