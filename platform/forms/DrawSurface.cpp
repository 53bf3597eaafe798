/*
 * Gives printer-like drawing calls in twips over a Qt paint device, with a picture-backed surface
 * and a widget that shows it. DrawSurface keeps the font, colour and drawing position, and one
 * QPainter, which it begins on the first drawing call and keeps until endPainter(). Positions are
 * divided by the subclass's twips per pixel to get device pixels. PictureSurface draws into a
 * 96-dpi QImage that keeps its contents until cls() or resize(). PictureBox paints that image in
 * its paint event and resizes it to the widget.
 */
#include "platform/forms/DrawSurface.h"

#include "platform/automation/Error.h"
#include "platform/forms/Fonts.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <atomic>
#include <cmath>

namespace forms {

namespace {

// Each call returns a new value from a shared atomic counter: the first surface gets 0x1000, the
// next 0x1010, and so on, even across threads.
quintptr nextHdc()
{
    static std::atomic<quintptr> counter{0x1000};
    return counter.fetch_add(0x10);
}

} // namespace

DrawSurface::DrawSurface() : hdc_(nextHdc()) {}

DrawSurface::~DrawSurface() = default;

bool DrawSurface::beginPainter(QPainter& p) { return p.begin(device()); }

QPainter& DrawSurface::painter()
{
    checkDrawing();
    // A painter that endPainter() or the device has ended is replaced by a new one, so drawing
    // after a page or a refresh begins again.
    if (!painter_ || !painter_->isActive()) {
        painter_ = std::make_unique<QPainter>();
        if (!beginPainter(*painter_)) {
            // The failed painter is dropped before the error, so the next drawing call tries to
            // begin again instead of reusing it.
            painter_.reset();
            automation::raise(ErrSurfacePrinter, QStringLiteral("DrawSurface"),
                              QStringLiteral("Printer error: the page cannot be drawn"));
        }
    }
    return *painter_;
}

bool DrawSurface::painting() const { return painter_ && painter_->isActive(); }

void DrawSurface::endPainter()
{
    if (painter_ && painter_->isActive())
        painter_->end();
    painter_.reset();
}

void DrawSurface::cls()
{
    // The base class only moves the position to the corner; subclasses clear what they draw on.
    x_ = 0;
    y_ = 0;
}

void DrawSurface::setFontName(const QString& name)
{
    setFace(font_, name);
}

bool DrawSurface::setFontSize(double points)
{
    // NaN and infinity fail isfinite, so the range checks only see real numbers; for example, 0
    // and 3000 both return false and leave the font unchanged.
    if (!std::isfinite(points) || points <= 0 || points > 2048)
        return false;
    font_.setPointSizeF(points);
    return true;
}

double DrawSurface::textWidth(const QString& text)
{
    // Measured at the device's own resolution, then turned into twips: 100 pixels on a picture
    // surface give 1500.
    return QFontMetricsF(font_, device()).horizontalAdvance(text) * twipsPerPixelX();
}

double DrawSurface::textHeight(const QString& text)
{
    const QFontMetricsF fm(font_, device());
    // "a\nb" has one newline and so two lines; an empty text still counts as one line.
    const int lines = std::max<qsizetype>(1, text.count(u'\n') + 1);
    return fm.height() * lines * twipsPerPixelY();
}

void DrawSurface::print(const QString& text)
{
    QPainter& p = painter();
    // Saving and restoring keeps the font and pen from changing the shared painter for later box()
    // or picture calls.
    p.save();
    p.setFont(font_);
    p.setPen(fore_);
    const QFontMetricsF fm(font_, p.device());
    // drawText places the baseline, so adding the ascent puts the top of the line at the current
    // position.
    p.drawText(QPointF(px(x_), py(y_) + fm.ascent()), text);
    p.restore();
    y_ += textHeight(text);
    x_ = 0;
}

void DrawSurface::box(double x1, double y1, double x2, double y2, const QColor& color, bool filled)
{
    QPainter& p = painter();
    // normalized() lets the corners come in any order, for example (200,100) to (0,0).
    const QRectF r = QRectF(QPointF(px(x1), py(y1)), QPointF(px(x2), py(y2))).normalized();
    if (filled) {
        p.fillRect(r, color);
        return;
    }
    p.save();
    QPen pen(color);
    // A zero-width pen is one device pixel wide at any resolution.
    pen.setWidth(0); // one device pixel
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    p.restore();
}

void DrawSurface::paintPicture(const QImage& picture, const QRect& devicePixels)
{
    QPainter& p = painter();
    if (picture.isNull() || devicePixels.width() <= 0 || devicePixels.height() <= 0)
        return;
    // At the same size the picture is copied pixel for pixel; smoothing is only turned on when it
    // must be stretched.
    if (picture.size() == devicePixels.size()) {
        p.drawImage(devicePixels.topLeft(), picture);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(devicePixels, picture);
    p.restore();
}

// ---- picture surface ----

namespace {
constexpr int PictureDotsPerMeter = 3780; // 96 dpi
} // namespace

PictureSurface::PictureSurface(const QSize& pixels, const QColor& background) : background_(background)
{
    resize(pixels);
}

PictureSurface::~PictureSurface() { endPainter(); }

void PictureSurface::resize(const QSize& pixels)
{
    // The painter is drawing on the old image, so it must end before that image is replaced.
    endPainter();
    // A zero or negative size becomes at least 1×1, so the image is never null and the twips size
    // never reaches 0.
    image_ = QImage(pixels.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    // A picture is a 96-dpi device, as its metrics and its 15 twips a pixel say: a font's
    // points take the same pixels as its positions' twips, whatever the screen's text size
    // (a new image takes the screen's).
    image_.setDotsPerMeterX(PictureDotsPerMeter);
    image_.setDotsPerMeterY(PictureDotsPerMeter);
    image_.fill(background_);
    DrawSurface::cls();
}

DeviceMetrics PictureSurface::metrics() const
{
    DeviceMetrics m;
    // The whole picture is printable, so the offsets stay 0 and the printable area equals the
    // sheet.
    m.dpiX = m.dpiY = 96;
    m.horzRes = m.physicalWidth = image_.width();
    m.vertRes = m.physicalHeight = image_.height();
    return m;
}

void PictureSurface::cls()
{
    // Any open painter ends before the fill, and the next drawing call begins a new one.
    endPainter();
    image_.fill(background_);
    DrawSurface::cls();
}

void PictureSurface::refresh() { endPainter(); }

const QImage& PictureSurface::image()
{
    // Ending the painter here means the picture handed out is not still being painted; the next
    // drawing call begins a new painter.
    endPainter();
    return image_;
}

// ---- picture box ----

class PictureBox::BoxSurface : public PictureSurface {
public:
    // Starts at 1×1; the PictureBox constructor then resizes it to the widget.
    explicit BoxSurface(PictureBox& box) : PictureSurface(QSize(1, 1)), box_(box) {}
    void refresh() override
    {
        PictureSurface::refresh();
        // repaint() paints at once, so the drawing shows before control returns; cls() only
        // schedules it with update().
        box_.repaint();
    }
    void cls() override
    {
        PictureSurface::cls();
        box_.update();
    }

private:
    PictureBox& box_;
};

PictureBox::PictureBox(QWidget* parent) : QWidget(parent), surface_(std::make_unique<BoxSurface>(*this))
{
    // The background is set before resize() so that the first fill already uses the palette's Base
    // colour.
    surface_->setBackground(palette().color(QPalette::Base));
    surface_->resize(size());
}

PictureBox::~PictureBox() = default;

PictureSurface& PictureBox::surface() { return *surface_; }

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // image() ends any painter the drawing code has open, so each widget paint also ends the
    // current painter.
    p.drawImage(0, 0, surface_->image());
}

void PictureBox::resizeEvent(QResizeEvent*)
{
    // Only a real change of size resizes, because resizing clears the drawing.
    if (surface_->image().size() != size())
        surface_->resize(size());
}

} // namespace forms
