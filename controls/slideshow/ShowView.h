#pragma once
// The screen's imaging control of the slide show (leadShow): a widget that is also an
// imaging control. Its picture is painted into a destination rectangle of the widget
// (from a source rectangle of the picture; each with a clip rectangle that this
// implementation keeps equal to it) on black, with the display gamma.
//
// Texts and shapes drawn over the shown slide go to the screen canvas (screen()), an
// imaging control of the widget's size whose picture is transparent until something
// is drawn; it is painted over the slide until the next repaint (Refresh) or the next
// picture.
//
// Paints: while automatic repaint is off nothing changes on the screen; turning it on
// paints the current settings at once with the paint effect (effect code, grain,
// delay) and, with a transition style other than 0, a background transition (the
// slide comes in from the black background). The frames are pure functions of the
// old screen, the new one, the step and the number of steps
// (imaging::transitionFrame); the grain sets the number of steps (32 / grain, at
// least 1 and at most 64; grain 0 gives 16), the delay the pause between frames in
// milliseconds. Frames are shown by synchronous repaints, without a message-loop turn,
// except that with progress notifications on the progress handler runs after each
// frame and may end the paint at once by answering false (the last frame is then
// shown straight away).

#include "platform/automation/Export.h"
#include "platform/imaging/ImageControl.h"

#include <QImage>
#include <QWidget>
#include <functional>

namespace tessaly {

class LUMORI_EXPORT ShowView : public QWidget, public imaging::ImageControl {
    Q_OBJECT
public:
    explicit ShowView(const QString& name, QWidget* parent = nullptr);

    // ---- rectangles (0 success, 20003 for a negative size) ----
    qint32 SetDstRect(double left, double top, double width, double height);
    qint32 SetDstClipRect(double left, double top, double width, double height);
    void SetSrcRect(double left, double top, double width, double height);
    void SetSrcClipRect(double left, double top, double width, double height);
    QRectF dstRect() const { return dst_; }
    QRectF srcRect() const { return src_; }

    // ---- paint settings ----
    qint32 PaintEffect = 1000;
    qint32 EffectGrain = 0;
    qint32 EffectDelay = 0;
    qint32 TransitionStyle = 0;
    qint32 TransitionEffect = 1000;
    bool EnableProgressEvent = false;
    // Called after each frame while progress notifications are on; false ends the paint.
    std::function<bool()> progressHandler;
    // Every frame painted (the step and the number of steps), for the host's screenshots.
    std::function<void(const QImage& frame, int step, int steps)> frameObserver;

    bool AutoRepaint() const { return autoRepaint_; }
    // On: paints the current settings now (see above).
    void setAutoRepaint(bool on);

    // Repaints the slide without what was drawn over it.
    void Refresh();

    // The canvas for texts and shapes over the slide, the widget's size.
    imaging::ImageControl& screen();
    // What the screen shows now (slide and canvas), the widget's size.
    QImage screenImage() const;

    // Number of paints made with automatic repaint.
    qint32 paintCount() const { return paints_; }
    // Steps of a paint with the grain given.
    static int stepsForGrain(qint32 grain);

signals:
    void mouseDown(int button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void onPictureChanged() override;

private:
    QImage compose(bool withCanvas) const;
    void runPaint();
    void clearCanvas();

    QRectF dst_;
    QRectF src_;
    bool autoRepaint_ = false;
    imaging::ImageControl canvas_;
    QImage shown_;       // the last screen painted without a running effect
    QImage effectFrame_; // the frame of a running effect
    qint32 paints_ = 0;
};

} // namespace tessaly
