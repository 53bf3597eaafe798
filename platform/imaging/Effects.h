#pragma once
// Picture effects of the imaging layer beside ImageControl's own operations: combining
// one picture into another at an offset, softening and sharpening by a signed amount,
// conversion to 24 bits per pixel, the text-style codes as renderings, and shapes with
// a border, two bevel bands and a gradient fill.
//
// Every operation on a control answers the layer's result codes (ImageControl.h): 0,
// ErrNoBitmap when a control involved holds no picture, ErrInvalidParameter for a value
// outside its range. The functions on QImage are the same work for callers that hold
// the picture themselves (the slide show, the e-mailing preview).
//
// Text styles. The settings keep a style as a number; these are the numbers and what
// they draw (one table, textStyles()). Colours are the text settings' own: the text
// colour, the highlight colour and the shadow colour with its depths. A code the table
// does not hold draws plain text.
//   0 Plain          the text alone, no shadow
//   1 Drop shadow    the text over a copy in the shadow colour, moved by the depths
//   2 Block shadow   the shadow drawn as a solid extrusion along the depths
//   3 Outline        the text with a one-pixel rim in the highlight colour
//   4 Embossed       a highlight copy up-left and a shadow copy down-right
//   5 Shadow and rim drop shadow plus the highlight rim (the settings' starting style)
//   6 Engraved       a shadow copy up-left and a highlight copy down-right
//   7 Glow           a soft three-pixel halo in the highlight colour
// Styles 1, 2 and 5 take their offset from the shadow depths; a depth of 0 in both
// directions makes them draw one pixel down-right, so that a chosen shadow shows.
//
// Shapes (BandedShape). Shape codes: 0 rectangle, 2001 rounded rectangle, 8000 ellipse
// (any other code is ErrInvalidParameter). From the edge inwards: the outer band, the
// border, the inner band, then the fill. A band of style 1 is a bevel: its first colour
// on the top and left sides, its second on the bottom and right; style 0 or width 0
// draws no band, and likewise the border. The fill is the gradient when a gradient
// style is set, else the background colour (translucent at half strength when asked),
// else nothing (background mode "transparent"):
//   5002 linear, top to bottom, from the start colour to the end colour
//   4000 radial, from the start colour in the centre to the end colour at the rim
// in the given number of steps (2 to 256; 256 is smooth).

#include "platform/automation/Export.h"
#include "platform/imaging/ImageControl.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

namespace imaging {

// ---- combining ----

// Copies source (the rectangle srcLeft, srcTop, width x height of its picture; a width
// or height of 0 or less means all of it from that corner) into destination with its
// top-left corner at (left, top), replacing the pixels there (the kit's combine
// operation 800). Fractional positions go to the nearest pixel (halves to even); what
// falls outside destination is left out.
LUMORI_EXPORT qint32 combine(ImageControl& destination, double left, double top, const ImageControl& source,
                             qint32 srcLeft = 0, qint32 srcTop = 0, qint32 width = 0, qint32 height = 0);
LUMORI_EXPORT void combineImage(QImage& destination, double left, double top, const QImage& source,
                                const QRect& sourceRect = {});

// ---- softening and sharpening ----

// amount -1000..1000: 0 changes nothing, negative softens (a blur of growing radius
// and strength, -1000 the softest), positive sharpens (an unsharp mask of growing
// strength). Outside the range: ErrInvalidParameter.
LUMORI_EXPORT qint32 sharpen(ImageControl& control, qint32 amount);
LUMORI_EXPORT QImage sharpenImage(const QImage& image, qint32 amount);

// ---- colour resolution ----

// The picture at 24 bits per pixel (opaque colour, no dithering): grey, indexed,
// one-bit and alpha pictures are converted; a 24-bit picture stays as it is.
LUMORI_EXPORT qint32 convertTo24Bits(ImageControl& control);
LUMORI_EXPORT QImage to24Bits(const QImage& image);
// True for a grey-scale picture format (8 or 16-bit grey, or a palette of greys).
LUMORI_EXPORT bool isGreyscale(const QImage& image);

// ---- text styles ----

enum TextStyleCode : qint32 {
    TextPlain = 0,
    TextDropShadow = 1,
    TextBlockShadow = 2,
    TextOutline = 3,
    TextEmbossed = 4,
    TextShadowRim = 5,
    TextEngraved = 6,
    TextGlow = 7,
};

struct TextStyleEntry {
    qint32 code;
    QString name;
};
// The table of text styles, by code.
LUMORI_EXPORT const QList<TextStyleEntry>& textStyles();
// The style a stored code draws: the code when the table holds it, else TextPlain.
LUMORI_EXPORT qint32 effectiveTextStyle(qint32 code);

// Draws text in rect with the Qt alignment flags, in style, with the font and the
// colours and shadow depths of settings (its rect and alignment are not used).
LUMORI_EXPORT void paintStyledText(QPainter& p, const QRectF& rect, int flags, const QString& text,
                                   const TextSettings& settings, qint32 style);
// The same on a control's picture, at its text rectangle with its alignment and word
// wrap (as ImageControl::drawText does, plus the style).
LUMORI_EXPORT qint32 drawStyledText(ImageControl& control, const QString& text, qint32 style);

// ---- shapes ----

enum ShapeCode : qint32 { ShapeCodeRectangle = 0, ShapeCodeRoundedRectangle = 2001, ShapeCodeEllipse = 8000 };
enum GradientStyle : qint32 { GradientNone = 0, GradientLinearDown = 5002, GradientRadial = 4000 };

struct Band {
    qint32 style = 0; // 0 none, 1 bevel
    qint32 width = 0;
    Color color1 = rgb(255, 255, 255);
    Color color2 = rgb(0, 0, 0);
};

struct BandedShape {
    QRectF rect;
    qint32 shape = ShapeCodeRectangle;
    qint32 gradient = GradientNone;
    Color gradientStart = rgb(0, 0, 0);
    Color gradientEnd = rgb(255, 255, 255);
    qint32 gradientSteps = 256;
    bool filled = true;        // without a gradient: fill with backColor
    bool translucent = false;  // the fill at half strength
    Color backColor = rgb(0, 0, 0);
    qint32 borderStyle = 0;    // 0 none, 1 solid
    qint32 borderWidth = 0;
    Color borderColor = rgb(0, 0, 0);
    Band inner;
    Band outer;
};

LUMORI_EXPORT qint32 drawBandedShape(ImageControl& control, const BandedShape& shape);
// Paints the shape with p (antialiased); false for an unknown shape code.
LUMORI_EXPORT bool paintBandedShape(QPainter& p, const BandedShape& shape);

} // namespace imaging
