// Form gradients: the application's colour theme painted over the inside of a form or
// a picture box, from the start colour to the end colour, in bands.
//
// The bands are painted into a picture of the widget's size, which becomes the
// widget's background (the Window brush of its palette, filled automatically), so the
// widget keeps the gradient until it is painted again or given a background colour.
// Called from the widget's own paint event, the picture is also drawn at once.
// Nothing is painted while the Windows scheme is on: the system colours stay.
#include "controls/fundamentals/Fundamentals.h"

#include "controls/fundamentals/OleColor.h"
#include "foundation/services/ErrorProtocol.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/Trap.h"

#include <QFrame>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace tessaly {

namespace {

const QString Source = QStringLiteral("Tessaly/Fundamentals/");

// Run-time errors that end the painting quietly: the target cannot keep a picture of
// its drawing, or memory ran out.
constexpr qint32 ErrNoDrawingImage = 480;
const QString NoDrawingImageText = QStringLiteral("Can't create AutoRedraw image");

// A gradient picture larger than this many pixels is refused as an image the target
// cannot keep (about 256 MB at four bytes a pixel).
constexpr qint64 MaxPicturePixels = qint64(64) * 1024 * 1024;

// What the widget carries while the gradient is its background: the picture's key,
// the key of what it shows, and the background colour it had before.
const char* const PropPicture = "lumoriFadePicture";
const char* const PropShape = "lumoriFadeShape";
const char* const PropBackColor = "lumoriFadeBackColor";

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

Rgb rgbOf(grenlow::OleColor c)
{
    const QColor q = toQColor(c); // system colours through the palette
    return {q.red(), q.green(), q.blue()};
}

// Band counts of styles 0 to 3 by colour depth; any other depth counts as 4.
void bandsForDepth(qint32 measured, qint32& depth, qint32& bands)
{
    depth = measured;
    switch (measured) {
    case 4:
    case 8:
        bands = 64;
        break;
    case 15:
        bands = 32;
        break;
    case 16:
        bands = 256;
        break;
    case 24:
        bands = 512;
        break;
    case 32:
        bands = 1024;
        break;
    default:
        bands = 64;
        depth = 4;
        break;
    }
}

// x brought to the nearest integer, halves to the even neighbour.
int R(double x) { return static_cast<int>(automation::roundHalfEven(x)); }

// The inside of the target: a picture box's frame is left out.
QRect insideOf(const QWidget* w)
{
    if (qobject_cast<const QFrame*>(w))
        return w->contentsRect();
    return w->rect();
}

// Whether the widget's background is the gradient picture this code installed.
bool showsOwnPicture(const QWidget* w)
{
    const QVariant key = w->property(PropPicture);
    const QBrush& brush = w->palette().brush(QPalette::Window);
    return key.isValid() && brush.style() == Qt::TexturePattern && brush.texture().cacheKey() == key.toLongLong();
}

void forgetPicture(QWidget* w)
{
    w->setProperty(PropPicture, QVariant());
    w->setProperty(PropShape, QVariant());
    w->setProperty(PropBackColor, QVariant());
}

} // namespace

float Fundamentals::ccr(qint32 i, qint32 n, qint32 style) const
{
    automation::Trap t(Source + QStringLiteral("ccr"));
    try {
        t.at(10);
        if (n == 0)
            automation::raise(automation::ErrDivisionByZero);
        const double fraction = double(i) / double(n);
        if (style == kvEdgeEffect)
            return static_cast<float>(std::pow(fraction, 0.3));
        return static_cast<float>(fraction);
    } catch (...) {
        t.capture();
        grenlow::passError(const_cast<Fundamentals*>(this), t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

void Fundamentals::PolyPaint(QPainter& dc, const QPoint (&points)[4], const QColor& brush) const
{
    automation::Trap t(Source + QStringLiteral("PolyPaint"));
    try {
        t.at(10);
        dc.setPen(Qt::NoPen);
        dc.setBrush(brush);
        dc.drawPolygon(points, 4, Qt::OddEvenFill);
        dc.setBrush(Qt::NoBrush);
    } catch (...) {
        t.capture();
        grenlow::passError(const_cast<Fundamentals*>(this), t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

// The target's background colour (BackColor): replaces any gradient it shows.
void Fundamentals::fadeBackColor(QWidget* frmIn, grenlow::OleColor colour) const
{
    if (!frmIn)
        return;
    QPalette pal = frmIn->palette();
    pal.setColor(QPalette::Window, toQColor(colour));
    forgetPicture(frmIn);
    frmIn->setPalette(pal);
    frmIn->setAutoFillBackground(true);
}

void Fundamentals::FadeForm(QWidget* frmIn, qint32 fadeType, qint64 sCol, qint64 eCol)
{
    automation::Trap t(Source + QStringLiteral("FadeForm"));
    grenlow::OleColor endColour = 0;
    bool painting = false; // from the first band on
    try {
        t.at(10);
        const qint32 style = fadeType == -1 ? fadeStyle_ : fadeType;
        const grenlow::OleColor S = sCol == -1 ? edgeColor_ : static_cast<grenlow::OleColor>(sCol);
        const grenlow::OleColor E = eCol == -1 ? contrastColor_ : static_cast<grenlow::OleColor>(eCol);
        endColour = E;
        t.at(20);
        if (windowsScheme_)
            return;

        t.at(30, QStringLiteral("DisplMode"));
        if (!frmIn)
            automation::raise(automation::ErrObjectNotSet);
        if (colourDepth_ == 0)
            bandsForDepth(frmIn->depth(), colourDepth_, tableBandCount_);
        t.at(40);
        const QRect inside = insideOf(frmIn);
        const qint32 W = std::max(0, inside.width());
        const qint32 H = std::max(0, inside.height());
        t.at(50);
        qint32 N = 0;
        if (style == kvEdgeEffect) {
            N = std::max(10, R(double(std::min(W, H)) * 5 / 200));
        } else if (style >= 5) {
            fadeBackColor(frmIn, S);
            return;
        } else {
            N = tableBandCount_;
        }

        t.at(60, QStringLiteral("ColourIncr"));
        const Rgb s = rgbOf(S);
        const Rgb e = rgbOf(E);
        const float dR = float(e.r - s.r);
        const float dG = float(e.g - s.g);
        const float dB = float(e.b - s.b);
        const float sh = float(H) / float(N);
        const float sw = float(W) / float(N);
        const float d = float(W + H) / float(N);

        t.at(70, QStringLiteral("PaintRegions"));
        // A negative style other than -1 paints nothing; an empty inside neither.
        if (style < 0 || W == 0 || H == 0)
            return;
        const qreal ratio = frmIn->devicePixelRatioF();
        const QColor before = showsOwnPicture(frmIn) ? frmIn->property(PropBackColor).value<QColor>()
                                                      : frmIn->palette().color(QPalette::Window);
        const QString shape = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                                  .arg(frmIn->width())
                                  .arg(frmIn->height())
                                  .arg(inside.x())
                                  .arg(inside.y())
                                  .arg(style)
                                  .arg(N)
                                  .arg(QColor(s.r, s.g, s.b).name() + QColor(e.r, e.g, e.b).name())
                                  .arg(before.name(QColor::HexArgb))
                                  .arg(ratio);
        // Repaints of an unchanged target: the widget already shows this gradient.
        if (showsOwnPicture(frmIn) && frmIn->property(PropShape).toString() == shape)
            return;

        painting = true;
        t.at(80);
        const QSize pictureSize(int(std::ceil(frmIn->width() * ratio)), int(std::ceil(frmIn->height() * ratio)));
        if (qint64(pictureSize.width()) * pictureSize.height() > MaxPicturePixels)
            automation::raise(ErrNoDrawingImage, QString(), NoDrawingImageText);
        QPixmap picture(pictureSize);
        if (picture.isNull())
            automation::raise(ErrNoDrawingImage, QString(), NoDrawingImageText);
        picture.setDevicePixelRatio(ratio);
        picture.fill(before);
        QPainter dc(&picture);
        if (!dc.isActive())
            automation::raise(ErrNoDrawingImage, QString(), NoDrawingImageText);
        dc.translate(inside.topLeft());

        t.at(90);
        for (qint32 i = 0; i < N; ++i) {
            // The band's colour: each component steps towards minus infinity; the last
            // band carries the end colour exactly.
            QColor C(e.r, e.g, e.b);
            if (i != N - 1) {
                const float f = ccr(i, N, style);
                const auto step = [f](float delta) { return int(std::floor(f * delta)); };
                C = QColor(std::clamp(s.r + step(dR), 0, 255), std::clamp(s.g + step(dG), 0, 255),
                           std::clamp(s.b + step(dB), 0, 255));
            }
            switch (style) {
            case kvDiagonalSquareGradient: {
                const int right = R(double(N - i) * sw);
                const int bottom = R(double(N - i) * sh);
                if (right > 0 && bottom > 0)
                    dc.fillRect(QRect(0, 0, right, bottom), C);
                break;
            }
            case kvVerticalGradient: {
                const int top = R(double(N - i - 1) * sh);
                const int bottom = R(double(N - i) * sh);
                if (bottom > top)
                    dc.fillRect(QRect(0, top, W, bottom - top), C);
                break;
            }
            case kvHorizontalGradient: {
                const int left = R(double(N - i - 1) * sw);
                const int right = R(double(N - i) * sw);
                if (right > left)
                    dc.fillRect(QRect(left, 0, right - left, H), C);
                break;
            }
            case kvDiagonalSlantGradient: {
                const qint32 k = N - 1 - i;
                QPoint p[4] = {QPoint(R(double(k) * d), 0), QPoint(R(double(k + 1) * d), 0),
                               QPoint(0, R(double(k + 1) * d)), QPoint(0, R(double(k) * d))};
                // Beyond the right edge a point slides down it along its diagonal;
                // beyond the bottom edge along the bottom edge.
                for (int j : {0, 1})
                    if (p[j].x() > W)
                        p[j] = QPoint(W, p[j].x() - W);
                for (int j : {2, 3})
                    if (p[j].y() > H)
                        p[j] = QPoint(p[j].y() - H, H);
                PolyPaint(dc, p, C);
                break;
            }
            case kvEdgeEffect:
                if (W - i > i && H - i > i)
                    dc.fillRect(QRect(i, i, W - 2 * i, H - 2 * i), C);
                break;
            default:
                break;
            }
        }
        dc.end();

        t.at(100);
        QPalette pal = frmIn->palette();
        pal.setBrush(QPalette::Window, QBrush(picture));
        frmIn->setPalette(pal);
        frmIn->setAutoFillBackground(true);
        frmIn->setProperty(PropPicture, QVariant::fromValue<qint64>(pal.brush(QPalette::Window).texture().cacheKey()));
        frmIn->setProperty(PropShape, shape);
        frmIn->setProperty(PropBackColor, before);
        // Inside the target's own paint event its background is already filled: draw
        // the new picture now as well.
        if (frmIn->testAttribute(Qt::WA_WState_InPaintEvent) && !frmIn->paintingActive()) {
            QPainter now(frmIn);
            now.drawPixmap(QPoint(0, 0), picture);
        }
    } catch (...) {
        const automation::Error caught = t.capture();
        if (painting && (caught.number == ErrNoDrawingImage || caught.number == automation::ErrOutOfMemory)) {
            fadeBackColor(frmIn, endColour);
            SessionLogAdd(automation::logTimeStamp() + u' ' + Source + QStringLiteral("FadeForm") +
                          QStringLiteral(" SET BACKCOLOR error ") + QString::number(caught.number) + u' ' +
                          caught.description);
            automation::Err().clear();
            return;
        }
        grenlow::passError(this, t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

} // namespace tessaly
