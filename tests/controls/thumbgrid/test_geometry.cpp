// The arithmetic of cells and pages, and the grid and tree protocol.
#include "GridFixture.h"

#include "controls/thumbgrid/Protocol.h"
#include "controls/thumbgrid/cell/CellGeometry.h"
#include "controls/thumbgrid/grid/GridGeometry.h"
#include "platform/forms/Fonts.h"

#include <QFontMetrics>

#include <algorithm>

using namespace tessaly;

TEST(CellGeometry, LayoutOfTheExampleCell)
{
    // "Ag" 13 pixels high in the sub-title font, two description lines 26 pixels.
    const cellgeometry::Layout l = cellgeometry::layout(true, 80, 60, 13, 26);
    EXPECT_EQ(l.margin, 1);
    EXPECT_EQ(l.subTitle, QRect(1, 1, 80, 13));
    EXPECT_EQ(l.pictureBox, QRect(1, 15, 80, 60));
    EXPECT_EQ(l.description, QRect(3, 76, 77, 26));
    EXPECT_EQ(l.cell, QSize(82, 104));

    // Without the sub-title the picture box starts at (m, m).
    const cellgeometry::Layout n = cellgeometry::layout(false, 80, 60, 13, 26);
    EXPECT_FALSE(n.subTitleShown);
    EXPECT_EQ(n.pictureBox, QRect(1, 1, 80, 60));
    EXPECT_EQ(n.cell, QSize(82, 90));
    // m rounds half to even: 25 gives 2.5 -> 2, 35 gives 3.5 -> 4.
    EXPECT_EQ(cellgeometry::layout(false, 10, 10, 25, 10).margin, 2);
    EXPECT_EQ(cellgeometry::layout(false, 10, 10, 35, 10).margin, 4);
}

TEST(CellGeometry, PictureFit)
{
    const QRect box(1, 15, 80, 60);
    struct Case { QSizeF picture; QRectF placed; } cases[] = {
        {{40, 30}, {21, 30, 40, 30}},        // smaller: own size, centred, never enlarged
        {{80, 60}, {1, 15, 80, 60}},         // exactly the box
        {{160, 60}, {1, 30, 80, 30}},        // wider: scaled to the box width
        {{60, 120}, {26, 15, 30, 60}},       // taller: scaled to the box height
        {{100, 90}, {7.6666666666666643, 15, 66.666666666666671, 60}}, // width step first, then height
    };
    for (const auto& c : cases) {
        QRectF placed;
        ASSERT_TRUE(cellgeometry::fitPicture(c.picture, box, placed));
        EXPECT_NEAR(placed.left(), c.placed.left(), 1e-9) << c.picture.width();
        EXPECT_NEAR(placed.top(), c.placed.top(), 1e-9) << c.picture.width();
        EXPECT_NEAR(placed.width(), c.placed.width(), 1e-9) << c.picture.width();
        EXPECT_NEAR(placed.height(), c.placed.height(), 1e-9) << c.picture.width();
    }
    QRectF placed;
    EXPECT_FALSE(cellgeometry::fitPicture({0, 200}, box, placed)); // cannot be fitted: no picture
    // Before any SetSize the box is 0 x 0: nothing shows.
    ASSERT_TRUE(cellgeometry::fitPicture({40, 30}, QRect(), placed));
    EXPECT_EQ(placed.size(), QSizeF(0, 0));
}

TEST(CellGeometry, AlbumCornerLines)
{
    auto ends = [](const QList<QLine>& lines) {
        QList<int> x;
        for (const QLine& l : lines)
            x.append(l.x2());
        return x;
    };
    // 82 x 104: sixteen lines from rows 103 up to 88, ending on the bottom row.
    const QList<QLine> l = cellgeometry::albumCornerLines(82, 104);
    EXPECT_EQ(ends(l), (QList<int>{41, 35, 30, 25, 21, 18, 15, 12, 10, 8, 6, 5, 4, 3, 2, 1}));
    ASSERT_EQ(l.size(), 16);
    EXPECT_EQ(l.front(), QLine(0, 103, 41, 103));
    EXPECT_EQ(l.back(), QLine(0, 88, 1, 103));
    // 7 wide: 3.5 rounds to 4.
    EXPECT_EQ(ends(cellgeometry::albumCornerLines(7, 50)), (QList<int>{4, 3, 2, 1}));
    // 1 wide: a single line of no length.
    EXPECT_EQ(cellgeometry::albumCornerLines(1, 50), (QList<QLine>{QLine(0, 49, 0, 49)}));
    // Three rows high: at most three lines.
    EXPECT_EQ(cellgeometry::albumCornerLines(82, 3).size(), 3);
}

// The lines a description label draws, in the face in use (the widths follow its
// letters, so the cases hold at every text size): a text that fits shows whole, wrapped
// at word ends and at its line breaks; a word wider than the label breaks inside it; a
// text that needs more lines than the label has is shortened on its last line, a file
// name keeping its end, a description its start. No line is wider than the label.
TEST(CellGeometry, DescriptionLines)
{
    const QFont font = forms::designFont(QStringLiteral("MS Sans Serif"), 8.25);
    const QFontMetrics fm(font);
    const auto w = [&](const char* text) { return fm.horizontalAdvance(QString::fromUtf8(text)); };
    const QString ellipsis(QChar(0x2026));
    const struct {
        const char* what;
        const char* text;
        int width, lines;
        bool keepEnd;
        QStringList shown; // an ellipsis marks where a line is shortened
    } cases[] = {
        {"fits one line", "sample-01-sunset.jpg", w("sample-01-sunset.jpg") + 2, 1, true, {"sample-01-sunset.jpg"}},
        {"wraps at a word end", "Fish and chips", w("Fish and") + 2, 2, false, {"Fish and", "chips"}},
        {"wraps at its line break", "one\ntwo", w("one two") + 20, 2, false, {"one", "two"}},
        {"a file name on one line keeps its start and its end", "sample-01-sunset.jpg", w("sample\u2026et.jpg") + 1, 1,
         true, {"sample\u2026et.jpg"}},
        // (Names that differ at their start stay apart, as those that differ at their end.)
        {"a name numbered at its start keeps its number", "01 Wedding day by the lake.jpg",
         w("01 Wedd\u2026ake.jpg") + 1, 1, true, {"01 Wedd\u2026ake.jpg"}},
        {"a description keeps its start", "sunset at the lake", w("sunset at\u2026") + 1, 1, false, {"sunset at\u2026"}},
        {"the last of two lines takes the rest", "sample-14-harbour-lights.jpg",
         std::max(w("sample-14-"), w("\u2026lights.jpg")) + 1, 2, true, {"sample-14-", "\u2026lights.jpg"}},
        {"nothing", "", 100, 1, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList lines =
            cellgeometry::descriptionLines(QString::fromUtf8(c.text), font, c.width, c.lines, c.keepEnd);
        EXPECT_EQ(lines, c.shown) << lines.join(u'|').toStdString();
        for (const QString& l : lines)
            EXPECT_LE(fm.horizontalAdvance(l), c.width) << l.toStdString();
    }
    // A word wider than the label breaks inside it, each line as much of it as fits.
    const QStringList broken = cellgeometry::descriptionLines(QStringLiteral("abcdefghijklmnop"), font,
                                                              w("abcdefgh"), 4, false);
    EXPECT_GE(broken.size(), 2);
    EXPECT_EQ(broken.join(QString()), QStringLiteral("abcdefghijklmnop")) << broken.join(u'|').toStdString();
    EXPECT_TRUE(broken.value(0).startsWith(QStringLiteral("abcd"))) << broken.value(0).toStdString();
}

TEST(GridGeometry, PageOfSeveralSizes)
{
    struct Case { qint32 w, h, cw, ch, columns, rows; double columnGap, rowGap; } cases[] = {
        {6855, 4635, 1230, 1350, 5, 3, (6855 - 255 - 50 - 5 * 1230) / 6.0, (4635 - 3 * 1350) / 4.0},
        {1000, 500, 1230, 1350, 1, 1, (1000 - 255 - 50 - 1230) / 2.0, (500 - 1350) / 2.0}, // smaller than a cell
        // 30 twips beside the columns: the gap is (30 - 50) / (Columns + 1).
        {255 + 4 * 1000 + 30, 3000, 1000, 1000, 4, 3, -20 / 5.0, 0},
    };
    for (const auto& c : cases) {
        const gridgeometry::Page p = gridgeometry::page(c.w, c.h, 255, c.cw, c.ch);
        EXPECT_EQ(p.Columns, c.columns) << c.w;
        EXPECT_EQ(p.Rows, c.rows) << c.h;
        EXPECT_EQ(p.VisibleCells, c.columns * c.rows);
        EXPECT_DOUBLE_EQ(p.ColumnGap, c.columnGap) << c.w;
        EXPECT_DOUBLE_EQ(p.RowGap, c.rowGap) << c.h;
    }
    // Cells run row by row; positions round half to even.
    gridgeometry::Page p;
    p.Columns = 3;
    p.Rows = 2;
    p.VisibleCells = 6;
    p.ColumnGap = 2.5;
    p.RowGap = 0.5;
    EXPECT_EQ(gridgeometry::cellPosition(0, p, 100, 200), QPoint(2, 0));
    EXPECT_EQ(gridgeometry::cellPosition(1, p, 100, 200), QPoint(105, 0));
    EXPECT_EQ(gridgeometry::cellPosition(4, p, 100, 200), QPoint(105, 201));
}

TEST(GridGeometry, ScrollBarOfListsOfAnyLength)
{
    // 4 columns and 3 rows. One scroll unit is one picture for every length, so the
    // page step (12) and the row step (4) never step over a picture.
    struct Case { qint32 count; qint32 max; bool shown; } cases[] = {
        {0, 0, false},
        {12, 0, false},
        {13, 1, true},
        {32767, 32755, true},
        {32768, 32756, true},
        {100000, 99988, true},
        {1000000, 999988, true},
        {2147483647, 2147483635, true},
    };
    for (const auto& c : cases) {
        const gridgeometry::ScrollBar s = gridgeometry::scrollBar(c.count, 4, 12, 0);
        EXPECT_EQ(s.ScrollMultiplier, 1) << c.count;
        EXPECT_EQ(s.SmallChange, 4) << c.count;
        EXPECT_EQ(s.LargeChange, 12) << c.count;
        EXPECT_EQ(s.Max, c.max) << c.count;
        EXPECT_EQ(s.Visible, c.shown) << c.count;
    }
    // The first picture is kept within the last full page.
    EXPECT_EQ(gridgeometry::scrollBar(100, 4, 12, 95).FirstVisibleImage, 88);
    EXPECT_EQ(gridgeometry::scrollBar(100, 4, 12, 95).Value, 88);
    EXPECT_EQ(gridgeometry::scrollBar(5, 4, 12, 3).FirstVisibleImage, 0);
    EXPECT_EQ(gridgeometry::scrollBar(100, 4, 12, 40).FirstVisibleImage, 40);
    // One column and one row: every picture is a page of its own; the last one shows.
    const gridgeometry::ScrollBar one = gridgeometry::scrollBar(60000, 1, 1, 0);
    EXPECT_EQ(one.Max, 59999);
    EXPECT_EQ(one.LargeChange, 1);
}

TEST(Protocol, CodesAndMenuTexts)
{
    EXPECT_EQ(protocol::OriginThumbGrid, 1001);
    EXPECT_EQ(protocol::OriginFolderTree, 1002);
    EXPECT_EQ(protocol::EffectPositional, 0x20);
    EXPECT_EQ(static_cast<quint32>(protocol::EffectScroll), 0x80000000u);
    EXPECT_EQ(protocol::MarkerInAlbum | protocol::MarkerExcluded | protocol::MarkerFlagged, 7);

    struct Case { QString text, caption; bool enabled, submenu, separator, edit; } cases[] = {
        {"Delete image", "Delete image", true, false, false, false},
        {"_Delete image", "Delete image", false, false, false, false},
        {"+Copy image locations", "Copy image locations", true, true, false, false},
        {"+_Copy image locations", "Copy image locations", false, true, false, false},
        {"-", "-", true, false, true, false},
        {"+-", "-", true, true, true, false},
        {"_+x", "+x", false, false, false, false},
        {"Edit", "Edit", true, false, false, true},
        {"_Edit", "Edit", false, false, false, true},
        {"edit", "edit", true, false, false, false}, // exact, with case
    };
    for (const auto& c : cases) {
        const protocol::MenuEntry e = protocol::parseMenuEntry(c.text);
        EXPECT_EQ(e.caption, c.caption) << c.text;
        EXPECT_EQ(e.enabled, c.enabled) << c.text;
        EXPECT_EQ(e.inSubmenu, c.submenu) << c.text;
        EXPECT_EQ(e.separator, c.separator) << c.text;
        EXPECT_EQ(e.editSwitch, c.edit) << c.text;
    }
}
