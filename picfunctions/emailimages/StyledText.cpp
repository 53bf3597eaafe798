/*
 * Lists the imaging layer's text styles for the style dialog and prints single lines in one fixed
 * style through the control's text settings.
 */
#include "picfunctions/emailimages/StyledText.h"

#include "platform/imaging/Effects.h"

#include <cmath>

namespace ombrell {

QList<QPair<qint32, QString>> textStyleNames()
{
    QList<QPair<qint32, QString>> out;
    for (const imaging::TextStyleEntry& e : imaging::textStyles())
        out.append({e.code, e.name});
    return out;
}

void StyledTextTarget::print(const QString& text)
{
    imaging::TextSettings& s = control().text();
    const bool wrap = s.wordWrap;
    const Qt::Alignment alignment = s.alignment;
    const int height = s.rect.height();
    const int width = s.rect.width();
    s.wordWrap = false;
    s.alignment = Qt::AlignLeft | Qt::AlignTop;
    // The box is the text's size plus 2 plus the larger shadow depth plus 4: depths 3 and -5 give
    // a box 11 pixels wider and higher than the text. The caller's wrap, alignment and box size
    // are put back afterwards.
    const int extra = qMax(qAbs(s.shadowXDepth), qAbs(s.shadowYDepth)) + 4;
    s.rect.setHeight(int(std::ceil(control().textHeight(text))) + 2 + extra);
    s.rect.setWidth(int(std::ceil(control().textWidth(text))) + 2 + extra);
    imaging::drawStyledText(control(), text, style_);
    s.wordWrap = wrap;
    s.alignment = alignment;
    s.rect.setHeight(height);
    s.rect.setWidth(width);
}

} // namespace ombrell
