#pragma once
// The shared renderer's target for the picture e-mailing blocks: the imaging control's
// text target, drawing each portion in the block's text style (imaging/Effects.h).

#include "foundation/imageinfo/TextTargets.h"
#include "platform/imaging/ImageControl.h"

#include <QList>
#include <QPair>
#include <QString>

namespace ombrell {

// The style codes and their names, for the text-style dialog.
QList<QPair<qint32, QString>> textStyleNames();

class StyledTextTarget : public grenlow::ImagingTextTarget {
public:
    StyledTextTarget(imaging::ImageControl& control, qint32 style) : ImagingTextTarget(control), style_(style) {}
    // One line at the text position, in the style, with room for its shadow or rim.
    void print(const QString& text) override;

private:
    qint32 style_;
};

} // namespace ombrell
