#pragma once
// Text in one of the text-style codes, drawn onto an imaging control's picture, and the
// shared renderer's target that draws its portions that way.
//
// Codes (the settings keep the number): 0 plain; 1 drop shadow; 2 block shadow;
// 3 outline (a one-pixel rim in the highlight colour); 4 embossed (highlight up-left,
// shadow down-right); 5 drop shadow and rim (the starting style); 6 engraved (shadow
// up-left, highlight down-right); 7 glow (a three-pixel halo in the highlight colour).
// Any other code draws plain text. Shadows move by the shadow depths; a style with a
// shadow and both depths 0 draws it one pixel down-right.

#include "foundation/imageinfo/TextTargets.h"
#include "platform/imaging/ImageControl.h"

#include <QList>
#include <QPair>
#include <QString>

namespace ombrell {

// The codes and their names, for the text-style dialog.
QList<QPair<qint32, QString>> textStyleNames();

// Draws text at the control's text rectangle with its alignment and wrapping.
qint32 drawStyledText(imaging::ImageControl& control, const QString& text, qint32 style);

class StyledTextTarget : public grenlow::ImagingTextTarget {
public:
    StyledTextTarget(imaging::ImageControl& control, qint32 style) : ImagingTextTarget(control), style_(style) {}
    void print(const QString& text) override;

private:
    qint32 style_;
};

} // namespace ombrell
