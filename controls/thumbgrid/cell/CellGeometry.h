#pragma once
// The arithmetic of a thumbnail cell, kept apart from the widgets: where SetSize puts
// the sub-title, the picture box and the description, how a picture is fitted into
// the box, the lines the description shows, and the lines of the in-album corner.
// Everything in pixels.

#include "platform/automation/Export.h"

#include <QLine>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QStringList>

class QFont;

namespace tessaly::cellgeometry {

struct Layout {
    qint32 margin = 0;          // m: a tenth of the sub-title line, rounded
    bool subTitleShown = false;
    QRect subTitle;             // only placed when shown
    QRect pictureBox;           // lngTNWidth x lngTNHeight at (m, y0)
    QRect description;
    QSize cell;                 // the whole cell
};

// subTitleLine: the height of "Ag" in the sub-title font; descriptionHeight: the
// height of the description sample (lngDescLines lines of "Ag", at least one).
LUMORI_EXPORT Layout layout(bool blnSubTitle, qint32 lngTNWidth, qint32 lngTNHeight, qint32 subTitleLine,
                            qint32 descriptionHeight);

// Where a picture of that size (pixels) is shown in the box: at its own size, centred,
// when it fits; otherwise scaled to the box width, or to the box height when it is
// still too high, keeping its proportions. False when the picture cannot be fitted
// (an empty size): the cell then shows no picture.
LUMORI_EXPORT bool fitPicture(const QSizeF& picture, const QRect& box, QRectF& placed);

// The lines the description label draws of `text` in `font`, in a label `width` pixels
// wide that reserves `lines` lines (at least one): the text wraps at word ends (a word
// wider than the label inside it, and at its line breaks). Where it needs more lines than
// the label has, the last line holds the rest of the text, shortened by an ellipsis: a
// file name (fileName) keeps its start and its end, where names in one folder differ
// (their number, the end of their name, their type), cut in its middle where it has one
// line and at the start of its last line where the lines above show its start; a
// description keeps its start, as it reads.
LUMORI_EXPORT QStringList descriptionLines(const QString& text, const QFont& font, qint32 width, qint32 lines,
                                           bool fileName);

// The corner lines of a cell of that size: from the left edge, one row higher each
// time, to the bottom edge, whose end moves left by a seventh each time.
LUMORI_EXPORT QList<QLine> albumCornerLines(qint32 cellWidth, qint32 cellHeight);

} // namespace tessaly::cellgeometry
