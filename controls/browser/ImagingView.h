#pragma once
// The visible imaging control: an imaging::ImageControl that is also a widget and
// paints its picture, unscaled and centred, over its area (the browser's LEAD1, which
// shows the empty-folder hint picture over the grid). A key colour, when set, is left
// transparent.

#include "platform/automation/Export.h"
#include "platform/imaging/ImageControl.h"

#include <QWidget>
#include <optional>

namespace tessaly {

class LUMORI_EXPORT ImagingView : public QWidget, public imaging::ImageControl {
    Q_OBJECT
public:
    explicit ImagingView(const QString& name, QWidget* parent = nullptr);

    // Pixels of this colour are not painted (none: everything is painted).
    void setKeyColor(std::optional<imaging::Color> color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void onPictureChanged() override;

private:
    std::optional<imaging::Color> keyColor_;
    QImage shown_; // the picture as painted (key colour made transparent)
};

} // namespace tessaly
