/*
 * Computes the grid's layout and scroll values as plain arithmetic, with no widgets involved.
 * page() fits whole cells into the area beside the scroll bar and spreads the leftover width and
 * height as equal gaps. cellPosition() places each cell using those gaps. scrollBar() derives the
 * row and page steps, takes its range from scrollMax(), and pulls the first picture back so that
 * the last page stays full.
 */
#include "controls/thumbgrid/grid/GridGeometry.h"

#include "platform/automation/Runtime.h"

#include <algorithm>
#include <cmath>

namespace tessaly::gridgeometry {

namespace {
qint64 rounded(double v) { return static_cast<qint64>(automation::roundHalfEven(v)); }
} // namespace

Page page(qint32 width, qint32 height, qint32 scrollWidth, qint32 cellWidth, qint32 cellHeight)
{
    Page p;
    // Example: width 2000, scrollWidth 250, cellWidth 500 gives floor(1750/500) = 3 columns.
    p.Columns = std::max<qint32>(1, static_cast<qint32>(std::floor(double(width - scrollWidth) / cellWidth)));
    p.Rows = std::max<qint32>(1, static_cast<qint32>(std::floor(double(height) / cellHeight)));
    p.VisibleCells = p.Columns * p.Rows;
    // The leftover is shared by Columns+1 gaps, one before each column and one after the last.
    // Continuing the example: (2000-250-50-1500)/4 = 50 twips each.
    p.ColumnGap = double(width - scrollWidth - 50 - qint64(p.Columns) * cellWidth) / (p.Columns + 1);
    p.RowGap = double(height - qint64(p.Rows) * cellHeight) / (p.Rows + 1);
    return p;
}

QPoint cellPosition(qint32 i, const Page& page, qint32 cellWidth, qint32 cellHeight)
{
    const qint32 column = i % page.Columns;
    const qint32 row = i / page.Columns;
    return QPoint(static_cast<int>(rounded(page.ColumnGap + column * (cellWidth + page.ColumnGap))),
                  static_cast<int>(rounded(page.RowGap + row * (cellHeight + page.RowGap))));
}

qint64 scrollMax(qint32 imageCount, qint32 visibleCells, qint32 scrollMultiplier)
{
    if (imageCount <= 0)
        return 0;
    // Example: 10 pictures, 6 visible, multiplier 1 gives (10-6+0)/1 = 4, so values 0..4 reach
    // every picture.
    const qint64 n = rounded(double(qint64(imageCount) - visibleCells + scrollMultiplier - 1) / scrollMultiplier);
    return std::max<qint64>(0, n);
}

ScrollBar scrollBar(qint32 imageCount, qint32 columns, qint32 visibleCells, qint32 firstVisibleImage)
{
    ScrollBar s;
    s.ScrollMultiplier = 1;
    const qint32 m = s.ScrollMultiplier;
    s.SmallChange = static_cast<qint32>(rounded(double(columns) / m));
    if (s.SmallChange == 0)
        s.SmallChange = 1;
    s.LargeChange = static_cast<qint32>(rounded(double(visibleCells) / m));
    if (s.LargeChange == 0)
        s.LargeChange = 1;
    s.Max = static_cast<qint32>(scrollMax(imageCount, visibleCells, m));
    qint64 first = firstVisibleImage;
    // Example: 10 pictures and a page of 6 give lastPage 4, so a requested first picture of 8
    // becomes 4.
    const qint64 lastPage = qint64(imageCount) - qint64(s.LargeChange) * m;
    if (first > lastPage)
        first = std::max<qint64>(0, lastPage);
    s.Value = static_cast<qint32>(rounded(double(first) / m));
    s.FirstVisibleImage = s.Value * m;
    // The bar shows only when the list holds more than one page.
    s.Visible = qint64(imageCount) > qint64(s.LargeChange) * m;
    return s;
}

} // namespace tessaly::gridgeometry
