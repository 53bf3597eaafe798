#pragma once
// The arithmetic of the thumbnail grid, kept apart from the widgets: how many cells
// a page holds and where they stand, and how the scroll bar maps onto the list.
// Lengths are twips.

#include "platform/automation/Export.h"

#include <QPoint>

namespace tessaly::gridgeometry {

struct Page {
    qint32 Columns = 0;
    qint32 Rows = 0;
    qint32 VisibleCells = 0;
    double ColumnGap = 0;
    double RowGap = 0;
};

// width, height: the grid's outer size; scrollWidth: the scroll bar's width. At least
// one column and one row; 50 twips stay free beside the scroll bar.
LUMORI_EXPORT Page page(qint32 width, qint32 height, qint32 scrollWidth, qint32 cellWidth, qint32 cellHeight);

// The top-left corner of cell i on the page, rounded to whole twips (halves to even).
LUMORI_EXPORT QPoint cellPosition(qint32 i, const Page& page, qint32 cellWidth, qint32 cellHeight);

// The scroll bar for a list. One scroll unit is one picture: the scroll bar's range is
// 32 bits wide, so every list fits and no picture is ever stepped over.
struct ScrollBar {
    qint32 ScrollMultiplier = 1;
    qint32 SmallChange = 1;   // one row
    qint32 LargeChange = 1;   // one page
    qint32 Max = 0;
    qint32 Value = 0;
    qint32 FirstVisibleImage = 0;
    bool Visible = false;     // more than a page
};

// imageCount 0 stands also for a list never set.
LUMORI_EXPORT ScrollBar scrollBar(qint32 imageCount, qint32 columns, qint32 visibleCells, qint32 firstVisibleImage);

// The scroll bar's Max for a changed count with the current multiplier.
LUMORI_EXPORT qint64 scrollMax(qint32 imageCount, qint32 visibleCells, qint32 scrollMultiplier);

} // namespace tessaly::gridgeometry
