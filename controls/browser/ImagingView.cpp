/*
 * Keeps a ready-to-paint copy of the control's picture. Each picture change or key-colour change
 * rebuilds that copy as 32-bit ARGB, clears every pixel whose colour matches the key to fully
 * transparent, and schedules a repaint. The paint event only draws that copy, centred and
 * unscaled.
 */
#include "controls/browser/ImagingView.h"

#include <QPainter>

namespace tessaly {

ImagingView::ImagingView(const QString& name, QWidget* parent) : QWidget(parent), imaging::ImageControl(name)
{
    setObjectName(name);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ImagingView::setKeyColor(std::optional<imaging::Color> color)
{
    keyColor_ = color;
    onPictureChanged();
}

void ImagingView::onPictureChanged()
{
    shown_ = QImage();
    if (hasPicture()) {
        shown_ = picture().convertToFormat(QImage::Format_ARGB32);
        if (keyColor_) {
            // Alpha is masked off on both sides, so a pixel matches on its red, green and blue
            // alone, whatever its opacity.
            const QRgb key = imaging::toQColor(*keyColor_).rgb() & 0x00FFFFFFu;
            for (int y = 0; y < shown_.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(shown_.scanLine(y));
                for (int x = 0; x < shown_.width(); ++x)
                    if ((line[x] & 0x00FFFFFFu) == key)
                        line[x] = 0;
            }
        }
    }
    update();
}

void ImagingView::paintEvent(QPaintEvent*)
{
    if (shown_.isNull())
        return;
    QPainter p(this);
    const QPoint at((width() - shown_.width()) / 2, (height() - shown_.height()) / 2);
    p.drawImage(at, shown_);
}

} // namespace tessaly
