/*
 * Builds the frames of slide-show transitions. transitionKind sorts an effect code into a family
 * and its offset within that family's range. transitionFrame copies the old picture as RGB32 and
 * paints the new one over it: shifted for push and slide, squeezed into a growing strip for roll,
 * or clipped to the shape wipeArea builds for progress t. paintGradientPanel separately fills a
 * rectangle of an existing picture with a top-to-bottom gradient.
 */
#include "platform/imaging/Transitions.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace imaging {

// The ranges do not overlap, and the variant is the offset from a range's start: 2035 is dual wipe
// variant 5. Any code outside every range, 1000 included, is plain.
TransitionKind transitionKind(qint32 e)
{
    using F = TransitionFamily;
    auto in = [e](qint32 a, qint32 b) { return e >= a && e <= b; };
    if (in(2000, 2007)) return {F::WipeSingle, e - 2000};
    if (in(2008, 2029)) return {F::WipeInterlaced, e - 2008};
    if (in(2030, 2039)) return {F::WipeDual, e - 2030};
    if (in(2040, 2554)) return {F::WipeQuad, e - 2040};
    if (in(4000, 4015)) return {F::Circular, e - 4000};
    if (in(4016, 4029)) return {F::CircularDual, e - 4016};
    if (in(5000, 5263)) return {F::Push, e - 5000};
    if (in(6000, 6525)) return {F::Slide, e - 6000};
    if (in(7000, 7263)) return {F::Roll, e - 7000};
    if (in(15000, 15009)) return {F::Circular, e - 15000};
    if (in(15010, 15031)) return {F::CircularInterlaced, e - 15010};
    if (in(15032, 15035)) return {F::CircularDual, e - 15032};
    if (in(16000, 16009)) return {F::Elliptical, e - 16000};
    if (in(16010, 16031)) return {F::EllipticalInterlaced, e - 16010};
    if (in(16032, 16035)) return {F::EllipticalDual, e - 16032};
    return {F::Plain, 0};
}

QString transitionFamilyName(TransitionFamily f)
{
    switch (f) {
    case TransitionFamily::Plain: return QStringLiteral("plain");
    case TransitionFamily::WipeSingle: return QStringLiteral("single wipe");
    case TransitionFamily::WipeInterlaced: return QStringLiteral("interlaced wipe");
    case TransitionFamily::WipeDual: return QStringLiteral("dual wipe");
    case TransitionFamily::WipeQuad: return QStringLiteral("quad wipe");
    case TransitionFamily::Circular: return QStringLiteral("circular wipe");
    case TransitionFamily::CircularInterlaced: return QStringLiteral("interlaced circular wipe");
    case TransitionFamily::CircularDual: return QStringLiteral("dual circular wipe");
    case TransitionFamily::Elliptical: return QStringLiteral("elliptical wipe");
    case TransitionFamily::EllipticalInterlaced: return QStringLiteral("interlaced elliptical wipe");
    case TransitionFamily::EllipticalDual: return QStringLiteral("dual elliptical wipe");
    case TransitionFamily::Push: return QStringLiteral("push");
    case TransitionFamily::Slide: return QStringLiteral("slide");
    case TransitionFamily::Roll: return QStringLiteral("roll");
    }
    return {};
}

namespace {

// The part of the screen that shows the new picture, for the wipes.
QPainterPath wipeArea(TransitionKind k, double t, double W, double H)
{
    using F = TransitionFamily;
    QPainterPath p;
    const int v = k.variant;
    // t runs from 0 to 1, and the returned path is what the new picture covers at that point.
    switch (k.family) {
    case F::WipeSingle: {
        // Variants 0 to 3 grow a strip from the left, right, top and bottom edge. Variants 4 to 7
        // grow a triangle from the corners (0,0), (W,0), (0,H) and (W,H).
        switch (v % 8) {
        case 0: p.addRect(0, 0, W * t, H); break;
        case 1: p.addRect(W * (1 - t), 0, W * t, H); break;
        case 2: p.addRect(0, 0, W, H * t); break;
        case 3: p.addRect(0, H * (1 - t), W, H * t); break;
        default: {
            // A diagonal edge from one corner: the triangle (grown to twice the size)
            // covers the screen at t = 1.
            const double d = 2 * t;
            QPolygonF tri;
            const QPointF c[4] = {{0, 0}, {W, 0}, {0, H}, {W, H}};
            const QPointF o = c[v % 8 - 4];
            const double sx = o.x() == 0 ? 1 : -1, sy = o.y() == 0 ? 1 : -1;
            // From (0,0) at t = 1 the hypotenuse runs from (2W, 0) to (0, 2H) and passes exactly
            // through the far corner (W, H).
            tri << o << QPointF(o.x() + sx * W * d, o.y()) << QPointF(o.x(), o.y() + sy * H * d);
            p.addPolygon(tri);
            p.closeSubpath();
        }
        }
        break;
    }
    case F::WipeInterlaced: {
        // Band counts run from 4 to 14 in steps of two. Variant 5 gives 4 + 2 × 2 = 8 bands and,
        // being odd, columns. Even bands enter from the left or top, odd ones from the opposite
        // side.
        const int bands = 4 + 2 * ((v / 2) % 6);
        const bool across = v % 2 == 0; // bands are rows, edges move across
        for (int i = 0; i < bands; ++i) {
            const bool forward = i % 2 == 0;
            if (across) {
                // The extra pixel overlaps the next band, so fractional edges leave no line of the
                // old picture.
                const double y0 = H * i / bands, h = H / bands + 1;
                p.addRect(forward ? 0 : W * (1 - t), y0, W * t, h);
            } else {
                const double x0 = W * i / bands, w = W / bands + 1;
                p.addRect(x0, forward ? 0 : H * (1 - t), w, H * t);
            }
        }
        break;
    }
    case F::WipeDual:
        switch (v % 4) {
        // Variants 0 and 1 open one band from the centre line outward. Variants 2 and 3 bring two
        // strips in from opposite sides, meeting in the middle at t = 1.
        case 0: p.addRect(W / 2 * (1 - t), 0, W * t, H); break;
        case 1: p.addRect(0, H / 2 * (1 - t), W, H * t); break;
        case 2: p.addRect(0, 0, W / 2 * t, H); p.addRect(W - W / 2 * t, 0, W / 2 * t, H); break;
        default: p.addRect(0, 0, W, H / 2 * t); p.addRect(0, H - H / 2 * t, W, H / 2 * t); break;
        }
        break;
    case F::WipeQuad: {
        // Quarter q lies at column q % 2 and row q / 2. Each rectangle grows with t to its
        // quarter's size, plus one pixel so neighbouring quarters leave no seam.
        const double qw = W / 2, qh = H / 2;
        for (int q = 0; q < 4; ++q) {
            const double x0 = (q % 2) * qw, y0 = (q / 2) * qh;
            const double w = qw * t, h = qh * t;
            switch (v % 3) {
            case 0: // from the screen's centre
                p.addRect(q % 2 ? x0 : x0 + qw - w, q / 2 ? y0 : y0 + qh - h, w + 1, h + 1);
                break;
            case 1: // from the outer corners
                p.addRect(q % 2 ? x0 + qw - w : x0, q / 2 ? y0 + qh - h : y0, w + 1, h + 1);
                break;
            default: // from the quarters' centres
                p.addRect(x0 + (qw - w) / 2, y0 + (qh - h) / 2, w + 1, h + 1);
            }
        }
        break;
    }
    case F::Circular:
    case F::Elliptical: {
        const bool ellipse = k.family == F::Elliptical;
        const int c = v % 9;
        // c picks one of nine grid points at 1/6, 1/2 and 5/6 of each side.
        const QPointF centre(W * (1 + 2 * (c % 3)) / 6.0, H * (1 + 2 * (c / 3)) / 6.0);
        // Below variant 9, mid is that grid point (c = 4 is the centre anyway). Variants 9 and
        // above always start at the screen's centre.
        const QPointF mid = (v < 9 && v % 9 == 4) || v >= 9 ? QPointF(W / 2, H / 2) : centre;
        // far is the distance from mid to the farthest corner, so at t = 1 a circle of that radius
        // covers the screen.
        const double far = std::hypot(std::max(mid.x(), W - mid.x()), std::max(mid.y(), H - mid.y()));
        // The ellipse keeps the screen's aspect. From the centre its radii at t = 1 are W/√2 and
        // H/√2, which put each corner exactly on it (1/2 + 1/2 = 1), and the 5% added below is a
        // margin past them.
        const double rx = far * t * (ellipse ? std::sqrt(2.0) * W / std::hypot(W, H) : 1.0);
        const double ry = far * t * (ellipse ? std::sqrt(2.0) * H / std::hypot(W, H) : 1.0);
        p.addEllipse(mid, ellipse ? rx * 1.05 : rx, ellipse ? ry * 1.05 : ry);
        break;
    }
    case F::CircularDual:
    case F::EllipticalDual: {
        const bool ellipse = k.family == F::EllipticalDual;
        const bool across = v % 2 == 0;
        // Even variants set the two centres side by side, at a quarter and three quarters of the
        // width. Odd ones stack them along the height.
        const QPointF a = across ? QPointF(W / 4, H / 2) : QPointF(W / 2, H / 4);
        const QPointF b = across ? QPointF(3 * W / 4, H / 2) : QPointF(W / 2, 3 * H / 4);
        // Each shape covers its half of the screen at the end: the half's corner lies on it.
        const double hw = across ? W / 4 : W / 2, hh = across ? H / 2 : H / 4;
        // The corner (hw, hh) lies on a circle of radius hypot(hw, hh) and on an ellipse with
        // radii √2·hw and √2·hh. The extra 2% is margin.
        const double rx = ellipse ? std::sqrt(2.0) * hw * 1.02 : std::hypot(hw, hh) * 1.02;
        const double ry = ellipse ? std::sqrt(2.0) * hh * 1.02 : std::hypot(hw, hh) * 1.02;
        p.addEllipse(a, rx * t, ry * t);
        p.addEllipse(b, rx * t, ry * t);
        // A path fills odd-even by default, which would leave the overlap of the two shapes
        // uncovered. Winding fill keeps the overlap filled.
        p.setFillRule(Qt::WindingFill);
        break;
    }
    case F::CircularInterlaced:
    case F::EllipticalInterlaced: {
        const bool ellipse = k.family == F::EllipticalInterlaced;
        // There are 3 to 10 rings of equal width, together spanning half the diagonal.
        const int rings = 3 + v % 8;
        const double far = std::hypot(W / 2, H / 2);
        const double sx = ellipse ? std::sqrt(2.0) * W / std::hypot(W, H) : 1.0;
        const double sy = ellipse ? std::sqrt(2.0) * H / std::hypot(W, H) : 1.0;
        const QPointF mid(W / 2, H / 2);
        const double band = far * (ellipse ? 1.05 : 1.0) / rings;
        for (int i = 0; i < rings; ++i) {
            const double r0 = band * i;
            double inner, outer;
            // Even rings grow outward from their inner edge and odd rings fill inward from their
            // outer edge, so at t = 1 each ring meets its neighbours.
            if (i % 2 == 0) {
                inner = r0;
                outer = r0 + band * t;
            } else {
                inner = r0 + band * (1 - t);
                outer = r0 + band + 0.5;
            }
            QPainterPath ring;
            ring.addEllipse(mid, outer * sx, outer * sy);
            if (inner > 0)
                ring.addEllipse(mid, inner * sx, inner * sy);
            ring.setFillRule(Qt::OddEvenFill);
            // The rings are united, not stacked under one even-odd rule: where a ring
            // overlaps its neighbour (each ring reaches half a pixel past its band so
            // that no gap opens between them) the overlap must stay covered, not cancel
            // out into a seam of the old slide.
            p = p.united(ring);
        }
        break;
    }
    default:
        // Any family without a shape of its own covers the whole screen.
        p.addRect(0, 0, W, H);
    }
    return p;
}

// The offset (unit vector) a push or slide moves along.
QPointF direction(int v, int count)
{
    // Push passes 4 and so moves only right, left, down or up. Slide passes 8 and adds the four
    // diagonals.
    static const QPointF dirs[8] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    return dirs[v % count];
}

} // namespace

QImage transitionFrame(const QImage& from, const QImage& to, qint32 effect, int step, int steps)
{
    steps = std::max(steps, 1);
    // Steps below 1 count as 1 and step is clamped to 0..steps, so every call yields a frame.
    step = std::clamp(step, 0, steps);
    const TransitionKind k = transitionKind(effect);
    if (k.family == TransitionFamily::Plain || step == steps || from.isNull() || from.size() != to.size())
        return to;
    const QImage::Format fmt = QImage::Format_RGB32;
    const QImage src = from.format() == fmt ? from : from.convertToFormat(fmt);
    if (step == 0)
        return src;
    const double t = double(step) / steps;
    const double W = to.width(), H = to.height();
    QImage out = src.copy();
    QPainter p(&out);
    switch (k.family) {
    case TransitionFamily::Push: {
        const QPointF d = direction(k.variant, 4);
        // Example: with W = 800, t = 0.25 and a push to the right, the old picture moves to x =
        // 200 and the new one sits a screen behind it at x = -600.
        const QPointF shift(d.x() * W * t, d.y() * H * t);
        p.drawImage(shift, src);
        p.drawImage(shift - QPointF(d.x() * W, d.y() * H), to);
        break;
    }
    case TransitionFamily::Slide: {
        const QPointF d = direction(k.variant, 8);
        // The new picture starts one screen away, against the direction, and reaches the origin at
        // t = 1. The old picture stays where it is.
        p.drawImage(QPointF(d.x() * W * (t - 1), d.y() * H * (t - 1)), to);
        break;
    }
    case TransitionFamily::Roll: {
        // The new picture unrolls from an edge: all of it, squeezed into the part shown.
        QRectF target;
        switch (k.variant % 4) {
        case 0: target = QRectF(0, 0, W * t, H); break;
        case 1: target = QRectF(W * (1 - t), 0, W * t, H); break;
        case 2: target = QRectF(0, 0, W, H * t); break;
        default: target = QRectF(0, H * (1 - t), W, H * t);
        }
        // The whole new picture is scaled into the strip, and with smoothing off the scaling picks
        // nearest pixels.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(target, to, QRectF(to.rect()));
        break;
    }
    default: {
        const QPainterPath area = wipeArea(k, t, W, H);
        // Only the area inside the path takes the new picture; the rest keeps the old copy.
        p.setClipPath(area);
        p.drawImage(0, 0, to);
    }
    }
    p.end();
    return out;
}

// Stops are spread evenly from the top edge to the bottom edge: three colours sit at 0, 0.5 and 1.
// A single colour at 0 fills the panel flat.
void paintGradientPanel(QImage& image, const QRect& rect, const QList<QColor>& colours, bool rounded)
{
    if (image.isNull() || rect.isEmpty() || colours.isEmpty())
        return;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    const int n = int(colours.size());
    for (int i = 0; i < n; ++i)
        g.setColorAt(n == 1 ? 0.0 : double(i) / (n - 1), colours[i]);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    if (rounded) {
        // The corner radius is a twelfth of the shorter side, for example 10 for a 240 × 120
        // panel.
        const double r = std::min(rect.width(), rect.height()) / 12.0;
        p.drawRoundedRect(QRectF(rect), r, r);
    } else {
        p.drawRect(rect);
    }
}

} // namespace imaging
