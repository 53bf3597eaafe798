#pragma once
// frmFullScreen: one picture alone on a black screen, turned as the host records it
// and fitted to the screen within a zoom limit, until the user presses any key or
// mouse button. The grid opens it for a double-clicked picture: it hands over its
// SetMaxMagnification, ImageFormatAddins and SetGammaCorrection, then calls LoadImage
// with the picture's path and rotation. LoadImage loads through the shared picture
// loader (so add-ins apply), turns, fits and shows the view without blocking; a
// picture that cannot be loaded shows "Cannot display <name>" / "has an invalid image
// format" in white with a grey shadow instead. Any key (also Shift, Ctrl or Alt alone:
// Qt delivers them as keys), a press on the black margin or a click on the picture
// closes the view.
//
// Linux mapping: the view covers the screen the grid is on; Screen.Width and Height
// are that screen's size in pixels at 15 twips per pixel. There is one view per
// library: opening a picture while the view is shown reuses it. A JPEG is decoded
// at the smallest reduced size that still covers the screen (its own size is taken
// from the file for the fit), so a large picture costs little more than its decode.
// The gamma is the imaging layer's display gamma in hundredths.

#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"
#include "platform/imaging/ImageControl.h"

#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <memory>

namespace scripting {
class Dictionary;
}

namespace tessaly {

namespace fullscreen {
// The fit of a picture of bw x bh pixels on a screen of sw x sh pixels, in single
// precision: the width fit, else the height fit when the picture is too tall; a zoom
// limit above 0 (percent) keeps the picture at most that large.
LUMORI_EXPORT QSizeF fit(float sw, float sh, float bw, float bh, qint32 maxMagnification);
} // namespace fullscreen

class LUMORI_EXPORT FullScreenView : public QWidget {
    Q_OBJECT
public:
    // The library's one view, created when none stands; near: a widget on the screen
    // to cover (may be null).
    static FullScreenView* open(QWidget* near);
    // The view while it stands, else null.
    static FullScreenView* current();
    // Tests and headless runs: a screen of this size (pixels) instead of the real one;
    // an empty size uses the real screen.
    static void setScreenSize(const QSize& pixels);

    void SetGammaCorrection(qint16 gamma);
    void ImageFormatAddins(std::shared_ptr<scripting::Dictionary> addins) { addins_ = std::move(addins); }
    void SetMaxMagnification(qint32 percent) { maxMagnification_ = percent; }
    // Loads, turns, fits and shows the picture, or shows the failure text; returns
    // once the view is shown.
    void LoadImage(const QString& filename, qint32 rotation);

    // ---- read-only facts ----
    // The picture shown and where (view pixels).
    const imaging::ImageControl& picture() const { return lead_; }
    QRect pictureGeometry() const;
    qint32 displayGamma() const { return lead_.displayGamma(); }
    QSize screenPixels() const { return screen_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    explicit FullScreenView(QWidget* near);
    void unload();
    QSize screenFor(QWidget* near) const;

    imaging::ImageControl lead_;
    QRect leadRect_; // LEAD1: where the picture stands
    std::shared_ptr<scripting::Dictionary> addins_;
    qint32 maxMagnification_ = 0;
    qint16 gamma_ = 0;
    QSize screen_;
    QPointer<QWidget> near_;
    bool pressedOnPicture_ = false;
};

} // namespace tessaly
