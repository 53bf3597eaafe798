/*
 * Composes the slide into a black, widget-sized image, drawing the picture from src_ into dst_,
 * and keeps a separate transparent canvas for drawing over it. setAutoRepaint(true) calls
 * runPaint. runPaint clears the canvas, composes the new screen and steps through transition
 * frames from the old screen or from black. paintEvent draws either the running effect frame
 * alone, or the last finished screen with the canvas on top. Refresh skips the effect and shows
 * the newly composed screen at once.
 */
#include "controls/slideshow/ShowView.h"

#include "platform/imaging/Transitions.h"

#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <algorithm>

namespace tessaly {

ShowView::ShowView(const QString& name, QWidget* parent)
    : QWidget(parent), imaging::ImageControl(name), canvas_(name + QStringLiteral(".screen"))
{
    setObjectName(name);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int ShowView::stepsForGrain(qint32 grain)
{
    // A grain of 0 or less gives 16; otherwise 32 / grain in integer division, raised to at least
    // 1: grain 3 gives 10, grain 40 gives 0 and so 1.
    if (grain <= 0)
        return 16;
    return std::clamp(32 / grain, 1, 64);
}

qint32 ShowView::SetDstRect(double left, double top, double width, double height)
{
    // A negative size is refused and leaves the previous rectangle; a zero size is accepted, and
    // compose then skips the picture because the rectangle is empty.
    if (width < 0 || height < 0)
        return imaging::ErrInvalidParameter;
    dst_ = QRectF(left, top, width, height);
    return 0;
}

qint32 ShowView::SetDstClipRect(double left, double top, double width, double height)
{
    // Only the check is made and nothing is stored; compose uses only the rectangle set by
    // SetDstRect.
    return (width < 0 || height < 0) ? imaging::ErrInvalidParameter : 0;
}

void ShowView::SetSrcRect(double left, double top, double width, double height)
{
    src_ = QRectF(left, top, width, height);
}

void ShowView::SetSrcClipRect(double, double, double, double) {}

imaging::ImageControl& ShowView::screen()
{
    // A missing canvas, or one left from an earlier widget size, is replaced by a fresh
    // transparent one, so whatever was drawn on it is lost.
    if (!canvas_.hasPicture() || canvas_.picture().size() != size())
        clearCanvas();
    return canvas_;
}

void ShowView::clearCanvas()
{
    // The 1 x 1 minimum keeps the image valid while the widget has no area.
    QImage c(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    c.fill(Qt::transparent);
    canvas_.setPicture(c);
}

QImage ShowView::compose(bool withCanvas) const
{
    QImage out(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    // Without a picture or with an empty destination rectangle the result stays plain black.
    if (hasPicture() && !dst_.isEmpty())
        paint(p, dst_, src_);
    if (withCanvas && canvas_.hasPicture())
        p.drawImage(0, 0, canvas_.picture());
    return out;
}

QImage ShowView::screenImage() const
{
    // While an effect runs, the current frame is returned alone, as paintEvent shows it, without
    // the canvas.
    if (!effectFrame_.isNull())
        return effectFrame_;
    QImage out(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    if (!shown_.isNull())
        p.drawImage(0, 0, shown_);
    if (canvas_.hasPicture())
        p.drawImage(0, 0, canvas_.picture());
    return out;
}

void ShowView::setAutoRepaint(bool on)
{
    autoRepaint_ = on;
    if (on)
        runPaint();
}

void ShowView::runPaint()
{
    ++paints_;
    // Every paint discards what was drawn over the previous slide.
    clearCanvas();
    // The last screen is the starting frame only while it still matches the widget's size;
    // otherwise the effect starts from the new screen itself.
    QImage from = shown_.size() == size() ? shown_ : compose(false);
    const QImage to = compose(false);
    if (TransitionStyle != 0) {
        from = QImage(to.size(), QImage::Format_RGB32);
        from.fill(Qt::black);
    }
    // The transition effect replaces the paint effect only when the paint effect is plain (1000)
    // and a style is set; plain runs one step, while any other code with grain 4 runs 8.
    qint32 effect = PaintEffect;
    if (effect == 1000 && TransitionStyle != 0)
        effect = TransitionEffect;
    const int steps = (effect == 1000) ? 1 : stepsForGrain(EffectGrain);
    for (int step = 1; step <= steps; ++step) {
        effectFrame_ = imaging::transitionFrame(from, to, effect, step, steps);
        if (frameObserver)
            frameObserver(effectFrame_, step, steps);
        repaint();
        // A false answer leaves the loop before the pause; the lines after the loop still show the
        // final screen.
        if (EnableProgressEvent && progressHandler && !progressHandler())
            break;
        // The pause is capped at 1000 ms and is not taken after the last step.
        if (EffectDelay > 0 && step < steps)
            QThread::msleep(static_cast<unsigned long>(std::min(EffectDelay, 1000)));
    }
    // Clearing the frame before the final repaint makes paintEvent draw shown_ and the canvas
    // again.
    effectFrame_ = QImage();
    shown_ = to;
    repaint();
}

void ShowView::Refresh()
{
    clearCanvas();
    effectFrame_ = QImage();
    shown_ = compose(false);
    repaint();
}

void ShowView::onPictureChanged()
{
    // The picture changes on the screen only with the next paint.
}

void ShowView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!effectFrame_.isNull()) {
        p.drawImage(0, 0, effectFrame_);
        return;
    }
    if (shown_.isNull())
        p.fillRect(rect(), Qt::black);
    else
        p.drawImage(0, 0, shown_);
    if (canvas_.hasPicture())
        p.drawImage(0, 0, canvas_.picture());
}

void ShowView::mousePressEvent(QMouseEvent* event)
{
    // Left is 1, right is 2 and any other button is 4.
    const int button = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::RightButton ? 2 : 4;
    emit mouseDown(button);
}

void ShowView::resizeEvent(QResizeEvent*)
{
    // Only an existing canvas of another size is replaced; screen() creates one when none exists.
    if (canvas_.hasPicture() && canvas_.picture().size() != size())
        clearCanvas();
}

} // namespace tessaly
