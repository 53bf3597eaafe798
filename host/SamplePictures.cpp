// Sample pictures for the demonstration: small scenes drawn with gradients, shapes
// and text, in several sizes and both landscape and portrait, as JPEG and PNG.
#include "host/BrowserHost.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QConicalGradient>
#include <QRandomGenerator>
#include <cmath>

namespace lumorihost {

namespace {

// One picture: base size in pixels, the format name passed to QImage::save, the top and bottom
// colours of the background gradient, and the scene number drawScene switches on; any kind above
// 10 falls to its default rings.
struct Sample {
    const char* name;
    int width, height;
    const char* format; // "JPG" or "PNG"
    QColor top, bottom;  // background gradient
    int kind;            // which scene is drawn over it
};

// Twenty-four entries; position fixes each picture's number, its file name and its random seed,
// and count takes a prefix of this table. Several kinds repeat with other colours.
const Sample Samples[] = {
    {"sunset", 1600, 1200, "JPG", QColor(255, 140, 60), QColor(120, 40, 120), 0},
    {"ocean", 1600, 1067, "JPG", QColor(120, 190, 255), QColor(0, 60, 140), 1},
    {"forest", 1200, 1600, "JPG", QColor(200, 230, 255), QColor(40, 110, 50), 2},
    {"city-night", 1600, 1000, "JPG", QColor(10, 10, 40), QColor(40, 30, 90), 3},
    {"starry-sky", 1400, 1400, "PNG", QColor(5, 5, 25), QColor(30, 20, 70), 4},
    {"meadow", 1600, 1200, "JPG", QColor(170, 220, 255), QColor(90, 170, 60), 5},
    {"desert", 2000, 900, "JPG", QColor(250, 210, 140), QColor(210, 140, 70), 6},
    {"snowfield", 1600, 1200, "JPG", QColor(210, 225, 240), QColor(250, 250, 255), 7},
    {"mountains", 1800, 1200, "JPG", QColor(150, 200, 240), QColor(230, 240, 250), 8},
    {"rainbow", 1600, 1000, "PNG", QColor(140, 170, 200), QColor(220, 230, 240), 9},
    {"balloons", 1200, 1500, "JPG", QColor(130, 200, 255), QColor(230, 245, 255), 10},
    {"abstract-rings", 1200, 1200, "PNG", QColor(30, 30, 30), QColor(80, 80, 80), 11},
    {"lake-dawn", 1600, 1100, "JPG", QColor(255, 200, 170), QColor(90, 120, 170), 1},
    {"autumn", 1200, 1600, "JPG", QColor(255, 230, 180), QColor(170, 80, 30), 2},
    {"harbour-lights", 1600, 1000, "JPG", QColor(20, 20, 60), QColor(10, 50, 90), 3},
    {"aurora", 1600, 1000, "PNG", QColor(5, 20, 30), QColor(10, 60, 60), 4},
    {"poppies", 1500, 1000, "JPG", QColor(190, 225, 255), QColor(110, 160, 60), 5},
    {"dunes", 2000, 800, "JPG", QColor(255, 190, 120), QColor(190, 110, 50), 6},
    {"ski-slope", 1200, 1600, "JPG", QColor(120, 170, 230), QColor(245, 248, 255), 7},
    {"alps", 2000, 1000, "JPG", QColor(90, 150, 220), QColor(220, 235, 250), 8},
    {"spectrum", 1400, 1000, "PNG", QColor(250, 250, 250), QColor(200, 200, 200), 9},
    {"kites", 1000, 1400, "JPG", QColor(90, 170, 250), QColor(210, 235, 255), 10},
    {"target", 1000, 1000, "JPG", QColor(240, 240, 230), QColor(200, 200, 190), 11},
    {"tulips", 1600, 1200, "JPG", QColor(200, 230, 255), QColor(80, 150, 60), 5},
};

// Alternates outer and inner radius over 2 * points vertices spaced pi / points apart; starting at
// -pi / 2 puts the first outer point straight above the centre, as y grows downwards. Five points
// give ten vertices every 36 degrees.
QPolygonF star(QPointF c, double outer, double inner, int points)
{
    QPolygonF p;
    for (int i = 0; i < points * 2; ++i) {
        const double r = i % 2 ? inner : outer;
        const double a = M_PI * i / points - M_PI / 2;
        p << QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    }
    return p;
}

// Sizes are fractions of w and h, so a scaled picture keeps its scene; a few details are fixed in
// pixels (window lights, star dots, balloon strings). All randomness comes from rng, so the same
// seed draws the same picture.
void drawScene(QPainter& p, const Sample& s, QRandomGenerator& rng)
{
    const double w = s.width, h = s.height;
    // Uniform between lo and hi, from the generator passed in.
    auto rnd = [&](double lo, double hi) { return lo + rng.generateDouble() * (hi - lo); };
    p.setPen(Qt::NoPen);
    switch (s.kind) {
    case 0: { // sun over hills
        // The gradient ends fully transparent at the disc's rim, so the sun blends into the sky.
        QRadialGradient sun(QPointF(w * 0.6, h * 0.55), h * 0.18);
        sun.setColorAt(0, QColor(255, 250, 200));
        sun.setColorAt(1, QColor(255, 170, 60, 0));
        p.setBrush(sun);
        p.drawEllipse(QPointF(w * 0.6, h * 0.55), h * 0.18, h * 0.18);
        p.setBrush(QColor(60, 20, 60));
        QPainterPath hills;
        hills.moveTo(0, h);
        hills.cubicTo(w * 0.3, h * 0.55, w * 0.6, h * 0.9, w, h * 0.65);
        hills.lineTo(w, h);
        p.drawPath(hills);
        break;
    }
    case 1: // waves
        for (int i = 0; i < 9; ++i) {
            QPainterPath wave;
            // Nine layers from 0.45 h to 0.93 h, each translucent (alpha 90), so the overlapping
            // bands build up towards the bottom.
            const double y = h * (0.45 + i * 0.06);
            wave.moveTo(0, y);
            for (int k = 0; k <= 8; ++k)
                wave.quadTo(w * (k + 0.5) / 8, y + (k % 2 ? -1 : 1) * h * 0.02, w * (k + 1) / 8, y);
            wave.lineTo(w, h);
            wave.lineTo(0, h);
            p.setBrush(QColor(0, 80 + i * 12, 150 + i * 10, 90));
            p.drawPath(wave);
        }
        break;
    case 2: // trees
        for (int i = 0; i < 14; ++i) {
            // Apex at base - th, half-width 0.3 th, so taller trees are also wider.
            const double x = rnd(0, w), base = rnd(h * 0.7, h), th = rnd(h * 0.25, h * 0.45);
            p.setBrush(QColor(int(rnd(20, 60)), int(rnd(90, 150)), int(rnd(30, 60))));
            p.drawPolygon(QPolygonF({QPointF(x, base - th), QPointF(x - th * 0.3, base), QPointF(x + th * 0.3, base)}));
        }
        break;
    case 3: // buildings with lit windows
        // x advances by each building's width plus a gap of 2 to 12 pixels; the last building may
        // run past the right edge.
        for (double x = 0; x < w;) {
            const double bw = rnd(w * 0.06, w * 0.12), bh = rnd(h * 0.3, h * 0.8);
            p.setBrush(QColor(25, 25, 35));
            p.drawRect(QRectF(x, h - bh, bw, bh));
            p.setBrush(QColor(255, 220, 120));
            // Window slots every 22 pixels down and 18 across, each lit with a chance of one in
            // three.
            for (double wy = h - bh + 12; wy < h - 12; wy += 22)
                for (double wx = x + 8; wx < x + bw - 12; wx += 18)
                    if (rng.bounded(3) == 0)
                        p.drawRect(QRectF(wx, wy, 8, 12));
            x += bw + rnd(2, 12);
        }
        break;
    case 4: // stars
        for (int i = 0; i < 160; ++i) {
            p.setBrush(QColor(255, 255, int(rnd(180, 255)), int(rnd(120, 255))));
            const double r = rnd(1, 4);
            p.drawEllipse(QPointF(rnd(0, w), rnd(0, h)), r, r);
        }
        p.setBrush(QColor(250, 240, 190));
        p.drawPolygon(star(QPointF(w * 0.75, h * 0.25), h * 0.08, h * 0.035, 5));
        break;
    case 5: // flowers
        for (int i = 0; i < 40; ++i) {
            const QPointF c(rnd(0, w), rnd(h * 0.55, h));
            const double r = rnd(h * 0.015, h * 0.035);
            // Random hue, fixed saturation and value; five petals at radius r round the centre,
            // then a yellow disc over them.
            p.setBrush(QColor::fromHsv(int(rnd(0, 360)), 200, 240));
            for (int k = 0; k < 5; ++k) {
                const double a = 2 * M_PI * k / 5;
                p.drawEllipse(c + QPointF(std::cos(a) * r, std::sin(a) * r), r * 0.7, r * 0.7);
            }
            p.setBrush(QColor(250, 210, 40));
            p.drawEllipse(c, r * 0.5, r * 0.5);
        }
        break;
    case 6: { // dunes
        for (int i = 0; i < 4; ++i) {
            QPainterPath dune;
            // Four dunes from 0.5 h to 0.86 h, each later one darker and drawn over the one
            // before.
            const double y = h * (0.5 + i * 0.12);
            dune.moveTo(0, y);
            dune.cubicTo(w * 0.3, y - h * 0.15, w * 0.6, y + h * 0.1, w, y - h * 0.05);
            dune.lineTo(w, h);
            dune.lineTo(0, h);
            p.setBrush(QColor(230 - i * 20, 170 - i * 20, 90 - i * 15));
            p.drawPath(dune);
        }
        break;
    }
    case 7: // snow flakes
        for (int i = 0; i < 120; ++i) {
            p.setBrush(QColor(255, 255, 255, int(rnd(140, 255))));
            const double r = rnd(2, 9);
            p.drawEllipse(QPointF(rnd(0, w), rnd(0, h)), r, r);
        }
        break;
    case 8: // mountains with snow caps
        for (int i = 0; i < 5; ++i) {
            // Five peaks centred in fifths of the width with up to 5% jitter; each gets a snow cap
            // 0.1 w wide and 0.1 h deep at its tip.
            const double x = w * (i + 0.5) / 5 + rnd(-w * 0.05, w * 0.05), peak = rnd(h * 0.2, h * 0.45);
            p.setBrush(QColor(90 + i * 10, 100 + i * 10, 120 + i * 10));
            p.drawPolygon(QPolygonF({QPointF(x, peak), QPointF(x - w * 0.22, h), QPointF(x + w * 0.22, h)}));
            p.setBrush(QColor(250, 250, 255));
            p.drawPolygon(QPolygonF({QPointF(x, peak), QPointF(x - w * 0.05, peak + h * 0.1),
                                     QPointF(x + w * 0.05, peak + h * 0.1)}));
        }
        break;
    case 9: { // rainbow arcs
        const QColor bands[] = {Qt::red, QColor(255, 140, 0), Qt::yellow, Qt::green, Qt::blue, QColor(75, 0, 130),
                                QColor(148, 0, 211)};
        for (int i = 0; i < 7; ++i) {
            // Pen width equals the radius step of 0.035 h, so neighbouring bands touch.
            p.setPen(QPen(bands[i], h * 0.035));
            p.setBrush(Qt::NoBrush);
            const double r = h * (0.7 - i * 0.035);
            // drawArc takes sixteenths of a degree, so 0 to 180 * 16 is the upper half circle
            // centred at (w / 2, 0.95 h).
            p.drawArc(QRectF(w / 2 - r, h * 0.95 - r, 2 * r, 2 * r), 0, 180 * 16);
        }
        p.setPen(Qt::NoPen);
        break;
    }
    case 10: // balloons
        for (int i = 0; i < 9; ++i) {
            const QPointF c(rnd(w * 0.1, w * 0.9), rnd(h * 0.1, h * 0.7));
            const double r = rnd(w * 0.05, w * 0.09);
            // The gradient's centre sits up and left of the balloon's, giving a highlight there.
            QRadialGradient g(c - QPointF(r * 0.3, r * 0.3), r * 1.3);
            const QColor base = QColor::fromHsv(int(rnd(0, 360)), 220, 230);
            g.setColorAt(0, base.lighter(150));
            g.setColorAt(1, base.darker(130));
            p.setBrush(g);
            p.drawEllipse(c, r * 0.85, r);
            p.setPen(QPen(QColor(80, 80, 80), 2));
            p.drawLine(c + QPointF(0, r), c + QPointF(rnd(-20, 20), r + h * 0.2));
            p.setPen(Qt::NoPen);
        }
        break;
    default: { // rings
        QConicalGradient cone(QPointF(w / 2, h / 2), rnd(0, 360));
        // Seven stops from hue 0 to 360; the last maps back to hue 0, so the colour wheel closes.
        for (int i = 0; i <= 6; ++i)
            cone.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 200, 240));
        // Largest ring first (i = 8, radius 0.44 of the shorter side), so each smaller one covers
        // the middle of the last; odd rings take the gradient, even ones dark grey.
        for (int i = 8; i > 0; --i) {
            p.setBrush(i % 2 ? QBrush(cone) : QBrush(QColor(30, 30, 30)));
            const double r = std::min(w, h) * 0.055 * i;
            p.drawEllipse(QPointF(w / 2, h / 2), r, r);
        }
        break;
    }
    }
}

} // namespace

// Returns how many files were saved. count 0 or less writes none, since the first check already
// stops; 24 or more writes the whole table.
int makeSamplePictures(const QString& folder, int longestSide, int count)
{
    QDir().mkpath(folder);
    int written = 0;
    int n = 0;
    // Each entry is copied, so scaling never changes the table.
    for (Sample s : Samples) {
        if (++n > count)
            break;
        // Only shrinks, keeping the aspect: desert, 2000x900 with longestSide 1000, gives k = 0.5
        // and 1000x450. longestSide 0 or less keeps the base size.
        if (longestSide > 0 && std::max(s.width, s.height) > longestSide) {
            const double k = double(longestSide) / std::max(s.width, s.height);
            s.width = std::max(1, int(std::lround(s.width * k)));
            s.height = std::max(1, int(std::lround(s.height * k)));
        }
        QImage img(s.width, s.height, QImage::Format_RGB32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, s.height);
        sky.setColorAt(0, s.top);
        sky.setColorAt(1, s.bottom);
        p.fillRect(img.rect(), sky);
        // Seeded from the position, so each picture is the same on every run, and moving an entry
        // changes its picture.
        QRandomGenerator rng(quint32(n * 7919));
        drawScene(p, s, rng);
        // The picture's number and name, bottom left.
        QFont f;
        // A sixteenth of the height, at least 10 pixels.
        f.setPixelSize(std::max(10, s.height / 16));
        f.setBold(true);
        p.setFont(f);
        // Number padded to two digits: the eighth entry is labelled "08  snowfield".
        const QString label = QStringLiteral("%1  %2").arg(n, 2, 10, QLatin1Char('0')).arg(QLatin1String(s.name));
        // Starts h / 30 from the left and h / 8 above the bottom, h / 10 tall.
        const QRect box(s.height / 30, s.height - s.height / 8, s.width, s.height / 10);
        p.setPen(QColor(0, 0, 0, 160));
        // A translucent black copy 3 pixels down and right first, then white over it, as a shadow.
        p.drawText(box.translated(3, 3), Qt::AlignLeft | Qt::AlignVCenter, label);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, label);
        p.end();
        // Any format other than "PNG" is given the jpg extension.
        const QString ext = QLatin1String(s.format) == QLatin1String("PNG") ? QStringLiteral("png") : QStringLiteral("jpg");
        const QString path =
            QDir(folder).filePath(QStringLiteral("sample-%1-%2.%3").arg(n, 2, 10, QLatin1Char('0')).arg(s.name).arg(ext));
        // Quality 90 is passed for both formats; a failed save is not counted but does not stop
        // the rest.
        if (img.save(path, s.format, 90))
            ++written;
    }
    return written;
}

} // namespace lumorihost
