#include "picfunctions/emailimages/StyledText.h"

#include <QPainter>

#include <cmath>

namespace ombrell {

QList<QPair<qint32, QString>> textStyleNames()
{
    return {{0, QStringLiteral("Plain")},        {1, QStringLiteral("Drop shadow")},
            {2, QStringLiteral("Block shadow")}, {3, QStringLiteral("Outline")},
            {4, QStringLiteral("Embossed")},     {5, QStringLiteral("Shadow and rim")},
            {6, QStringLiteral("Engraved")},     {7, QStringLiteral("Glow")}};
}

namespace {

void paintStyled(QPainter& p, const QRect& rect, int flags, const QString& text, const imaging::TextSettings& s,
                 qint32 style)
{
    p.setFont(s.font);
    const QColor textColour = imaging::toQColor(s.textColor);
    const QColor hilite = imaging::toQColor(s.hiliteColor);
    const QColor shadow = imaging::toQColor(s.shadowColor);
    int dx = s.shadowXDepth, dy = s.shadowYDepth;
    if (dx == 0 && dy == 0)
        dx = dy = 1;
    auto at = [&](const QColor& c, int x, int y) {
        p.setPen(c);
        p.drawText(rect.translated(x, y), flags, text);
    };
    auto rim = [&](const QColor& c, int width) {
        for (int y = -width; y <= width; ++y)
            for (int x = -width; x <= width; ++x)
                if ((x || y) && x * x + y * y <= width * width + 1)
                    at(c, x, y);
    };
    switch (style) {
    case 1: at(shadow, dx, dy); break;
    case 2: {
        const int steps = qMax(qAbs(dx), qAbs(dy));
        for (int i = steps; i >= 1; --i)
            at(shadow, int(std::lround(double(dx) * i / steps)), int(std::lround(double(dy) * i / steps)));
        break;
    }
    case 3: rim(hilite, 1); break;
    case 4: at(hilite, -1, -1); at(shadow, 1, 1); break;
    case 5: at(shadow, dx, dy); rim(hilite, 1); break;
    case 6: at(shadow, -1, -1); at(hilite, 1, 1); break;
    case 7: rim(hilite, 3); break;
    default: break;
    }
    at(textColour, 0, 0);
}

} // namespace

qint32 drawStyledText(imaging::ImageControl& control, const QString& text, qint32 style)
{
    if (!control.hasPicture())
        return imaging::ErrNoBitmap;
    const imaging::TextSettings s = control.text();
    const int flags = int(s.alignment) | (s.wordWrap ? Qt::TextWordWrap : 0);
    QImage img = control.picture();
    if (img.format() != QImage::Format_RGB32 && img.format() != QImage::Format_ARGB32
        && img.format() != QImage::Format_ARGB32_Premultiplied)
        img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Points at the screen's 96 pixels per inch, as the control measures them.
    const int dx = img.dotsPerMeterX(), dy = img.dotsPerMeterY();
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing);
        paintStyled(p, s.rect, flags, text, s, style);
    }
    img.setDotsPerMeterX(dx);
    img.setDotsPerMeterY(dy);
    control.setPicture(img);
    return imaging::Ok;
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
    // Room for the whole line and its shadow or rim.
    const int extra = qMax(qAbs(s.shadowXDepth), qAbs(s.shadowYDepth)) + 4;
    s.rect.setHeight(int(std::ceil(control().textHeight(text))) + 2 + extra);
    s.rect.setWidth(int(std::ceil(control().textWidth(text))) + 2 + extra);
    drawStyledText(control(), text, style_);
    s.wordWrap = wrap;
    s.alignment = alignment;
    s.rect.setHeight(height);
    s.rect.setWidth(width);
}

} // namespace ombrell
