// Page geometry: the printer's metrics, the page layout on the printer and on the
// preview, the header and footer bands, the cell layout and its text-line limit, the
// internal-margin notice and the layout outlines.

#include "tests/controls/printpages/PrintPagesSupport.h"

using namespace printmanager;
using printtest::FakePrinter;

namespace {

struct Layout : ::testing::Test {
    printtest::ServicesScope scope;
    FakePrinter printer; // Letter, 12240 x 15840 twips, no unprintable strips
    forms::PictureSurface preview{QSize(204, 264)};
    PrintEngine e;
    qint32 previewWidth = -1;
    qint32 previewLines = -1;
    int rewrites = 0;

    void SetUp() override
    {
        e.setPrinter(&printer);
        e.setPreview(&preview);
        printtest::halfInchMargins(e);
        e.previewScale = 0.25;
        e.selectorPreviewSize = [this](qint32 w, qint32 l) {
            previewWidth = w;
            previewLines = l;
        };
        e.linesRewritten = [this] { ++rewrites; };
    }
};

} // namespace

TEST_F(Layout, LetterPageWithHalfInchMargins)
{
    e.settings.rows = "3";
    e.settings.columns = "2";
    e.settings.internalMargin = "0.15";
    e.DetermineLayout(printer);
    EXPECT_EQ(e.paperWidth, 12240);
    EXPECT_EQ(e.paperHeight, 15840);
    EXPECT_EQ(e.minMarginLeft, 0);
    EXPECT_FLOAT_EQ(e.contentLeft, 720);
    EXPECT_FLOAT_EQ(e.contentWidth, 10800);
    ASSERT_EQ(e.cells.size(), 6);
    EXPECT_FLOAT_EQ(e.cells[0].Right - e.cells[0].Left, 5400);
    EXPECT_FLOAT_EQ(e.cells[1].Left, 6120);
    EXPECT_FLOAT_EQ(e.innerCells[1].Left, 6120 + 216);
    // Cells go row by row: index 2 is the second row's first cell.
    EXPECT_FLOAT_EQ(e.cells[2].Left, 720);
    EXPECT_FLOAT_EQ(e.cells[2].Top, e.cells[0].Bottom);
    // CreateLayout received the inner width 5400 - 2 x 216.
    EXPECT_FLOAT_EQ(e.cellLayout.textRect.Right, 4968);
    EXPECT_FLOAT_EQ(e.cellLayout.pictureRect.Right, 4968);
    // The header band starts the cells 1.5 x 360 below the top margin.
    EXPECT_FLOAT_EQ(e.cells[0].Top, 720 + 1.5f * 360);
    EXPECT_FLOAT_EQ(e.headerTop, 720);
}

TEST_F(Layout, HeaderBandCountsRegionsWithTextOnly)
{
    e.settings.hdrContent[0] = "L";
    e.settings.hdrContent[1] = "C";
    e.settings.hdrContent[2] = "R";
    EXPECT_FLOAT_EQ(e.GetPageHeaderHeight(printer), 360);
    e.settings.hdrContent[1] = "";
    EXPECT_FLOAT_EQ(e.GetPageHeaderHeight(printer), 200);
    for (auto& c : e.settings.hdrContent)
        c.clear();
    EXPECT_FLOAT_EQ(e.GetPageHeaderHeight(printer), 0);
    for (auto& c : e.settings.ftrContent)
        c.clear();
    EXPECT_FLOAT_EQ(e.GetPageFooterHeight(printer), 0);
    // Empty bands: the cells start at the top margin and end at the bottom margin.
    e.DetermineLayout(printer);
    EXPECT_FLOAT_EQ(e.cells[0].Top, 720);
    EXPECT_NEAR(e.cells.last().Bottom, 15840 - 720, 0.01);
}

TEST_F(Layout, PrinterMarginsCountFromTheSheetEdge)
{
    FakePrinter stripped(QSize(816, 1056), 8, 8); // 120-twip strips
    e.setPrinter(&stripped);
    e.settings.margins[2] = "0.25";
    e.DetermineLayout(stripped);
    EXPECT_EQ(e.minMarginLeft, 120);
    EXPECT_EQ(e.minMarginRight, 120);
    EXPECT_EQ(e.printableWidth, 12000);
    EXPECT_FLOAT_EQ(e.contentLeft, 240);
    EXPECT_FLOAT_EQ(e.contentTop, 720 - 120);
}

TEST_F(Layout, PreviewScalesEveryLength)
{
    e.DetermineLayout(preview);
    EXPECT_FLOAT_EQ(e.contentLeft, 720 * 0.25f);
    EXPECT_FLOAT_EQ(e.internalMargin, 216 * 0.25f);
    EXPECT_FLOAT_EQ(e.contentWidth, 3060 - 2 * 180);
}

TEST_F(Layout, SelectorPreviewWidthIsTheTextWidthOverThePreviewScale)
{
    // Worked out by hand from the default grid (3 rows, 2 columns, internal margin 0.15 in
    // = 216 twips), half-inch margins (720 twips) and text on the right, 40 per cent of the
    // inner cell's width; a preview pixel is 15 twips. No font metric enters the width.
    //
    // Preview 204 px wide at scale 0.25: page 204 x 15 = 3060, margins 720 x 0.25 = 180,
    // cell (3060 - 2 x 180) / 2 = 1350, internal margin 216 x 0.25 = 54, inner width
    // 1350 - 2 x 54 = 1242, text 1242 x 0.4 = 496.8; the scale counts as at least 0.3:
    // 496.8 / 0.3 = 1656.
    e.textPosition = 1;
    e.DetermineLayout(preview);
    EXPECT_NEAR(e.cellLayout.textRect.Right - e.cellLayout.textRect.Left, 496.8, 0.01);
    EXPECT_EQ(previewWidth, 1656);

    // Preview 408 px wide at scale 0.5: page 6120, margins 360, cell (6120 - 720) / 2 = 2700,
    // internal margin 108, inner width 2484, text 2484 x 0.4 = 993.6; 993.6 / 0.5 = 1987.2,
    // rounded 1987.
    e.previewScale = 0.5;
    forms::PictureSurface half(QSize(408, 528));
    e.setPreview(&half);
    e.DetermineLayout(half);
    EXPECT_NEAR(e.cellLayout.textRect.Right - e.cellLayout.textRect.Left, 993.6, 0.01);
    EXPECT_EQ(previewWidth, 1987);

    // On the printer the same rule: Letter 12240 twips wide, margins 720, cell
    // (12240 - 1440) / 2 = 5400, inner width 5400 - 432 = 4968, text 4968 x 0.4 = 1987.2;
    // 1987.2 / 0.5 = 3974.4, rounded 3974.
    e.DetermineLayout(printer);
    EXPECT_NEAR(e.cellLayout.textRect.Right - e.cellLayout.textRect.Left, 1987.2, 0.01);
    EXPECT_EQ(previewWidth, 3974);
}

TEST_F(Layout, TextLinesAreClampedToWhatFitsAndNeverBelowZero)
{
    e.settings.lines = "30";
    e.textLines = 30;
    e.DetermineLayout(printer);
    const qint32 maxLines = e.upDownRowsTextMax;
    EXPECT_GT(maxLines, 0);
    EXPECT_LT(maxLines, 30);
    EXPECT_EQ(e.settings.lines, QString::number(maxLines));
    EXPECT_EQ(e.textLines, maxLines);
    EXPECT_EQ(rewrites, 1);
    EXPECT_FALSE(e.suppressChange);
    // Text below: the text area is maxLines lines high at the bottom of the inner cell.
    EXPECT_FLOAT_EQ(e.cellLayout.pictureRect.Bottom, e.cellLayout.textRect.Top - e.internalMargin);

    // Cells too low for two lines: limit and lines stay at 0, the text area is empty.
    e.settings.rows = "20";
    e.settings.internalMargin = "0.2";
    e.settings.fontSize = "30";
    e.DetermineLayout(printer);
    EXPECT_EQ(e.upDownRowsTextMax, 0);
    EXPECT_EQ(e.textLines, 0);
    EXPECT_FLOAT_EQ(e.cellLayout.textRect.Top, e.cellLayout.textRect.Bottom);
    EXPECT_FLOAT_EQ(e.cellLayout.pictureRect.Bottom, e.cellLayout.textRect.Top); // no gap without lines
}

TEST_F(Layout, TextAboveWithNoLinesLeavesThePictureTheWholeCell)
{
    e.textPosition = 0;
    e.textLines = 0;
    e.settings.lines = "0";
    e.DetermineLayout(printer);
    EXPECT_FLOAT_EQ(e.cellLayout.textRect.Bottom, 0);
    EXPECT_FLOAT_EQ(e.cellLayout.pictureRect.Top, 0);
    EXPECT_NEAR(e.cellLayout.pictureRect.Bottom, e.innerCells[0].Bottom - e.innerCells[0].Top, 0.5);
}

TEST_F(Layout, InternalMarginOfHalfTheCellIsTheLastThatFits)
{
    e.settings.units = "points";
    for (auto& m : e.settings.margins)
        m = "36"; // half an inch
    e.settings.rows = "1";
    e.settings.internalMargin = "135"; // 2700 twips: half of the 5400-twip cell
    e.DetermineLayout(printer);
    EXPECT_FLOAT_EQ(e.innerCells[0].Right - e.innerCells[0].Left, 0);
    const CellLayout before = e.cellLayout;
    EXPECT_FLOAT_EQ(before.pictureRect.Right, 0);

    e.textPosition = 3;
    e.settings.internalMargin = "135.05"; // one twip more
    e.DetermineLayout(printer);
    // The notice is printed; the cell layout of the last layout stays.
    EXPECT_FLOAT_EQ(e.cellLayout.textRect.Right, before.textRect.Right);
    EXPECT_FLOAT_EQ(e.cellLayout.textRect.Top, before.textRect.Top);
    const QImage page = printer.image();
    bool inked = false;
    for (int x = 0; x < page.width() && !inked; ++x)
        inked = qGray(page.pixel(x, page.height() / 2)) < 128;
    EXPECT_TRUE(inked);
}

TEST_F(Layout, ZeroRowsOrColumnsEndWithAMessage)
{
    e.settings.columns = "0";
    EXPECT_NO_THROW(e.DetermineLayout(printer));
    EXPECT_TRUE(e.cells.isEmpty());
    ASSERT_EQ(scope.prompts().size(), 1);
    EXPECT_TRUE(scope.prompts()[0].contains("rows and of columns"));
    // A layout outline before any layout fails as an error of its own (60001).
    EXPECT_EQ(testsupport::raisedError([&] { e.DisplayLayout(printer); }), 60001);
    // The preview, laid out at every change of the boxes, stays empty without a message.
    e.settings.rows = "0";
    e.settings.columns = "2";
    EXPECT_NO_THROW(e.DetermineLayout(preview));
    EXPECT_TRUE(e.cells.isEmpty());
    EXPECT_EQ(scope.prompts().size(), 1);
}

TEST_F(Layout, NonNumericSettingsFailTheLayout)
{
    e.settings.margins[0] = "wide";
    const automation::Error err = testsupport::errorRaisedBy([&] { e.DetermineLayout(printer); });
    EXPECT_EQ(err.number, 60001);
    EXPECT_EQ(err.source, "Tessaly/KvPRManager/DetermineLayout");
}

TEST_F(Layout, OutlinesTakeTheGridColoursOrWhite)
{
    e.settings.displayGrid = true;
    e.DetermineLayout(printer);
    e.DisplayLayout(printer);
    QImage page = printer.image();
    const LayoutRect c = e.cells[0];
    EXPECT_EQ(page.pixelColor(int(c.Left / 15) + 20, int(c.Top / 15)), QColor(0, 0, 255));
    const LayoutRect in = e.innerCells[0];
    const LayoutRect p = e.cellLayout.pictureRect;
    EXPECT_EQ(page.pixelColor(int((in.Left + p.Left) / 15), int((in.Top + p.Top) / 15) + 20), QColor(255, 0, 0));

    FakePrinter plain;
    e.setPrinter(&plain);
    e.settings.displayGrid = false;
    e.DetermineLayout(plain);
    e.DisplayLayout(plain);
    page = plain.image();
    for (int y = 0; y < page.height(); y += 7)
        for (int x = 0; x < page.width(); x += 7)
            ASSERT_EQ(page.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
}
