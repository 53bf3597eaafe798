// Whole runs through the printer object: to a PDF file (checked with poppler's
// pdfinfo and pdftoppm) and through a private CUPS scheduler to its queue's capture
// folder; the printer surface's own job operations.

#include "tests/controls/printpages/PrintPagesSupport.h"
#include "tests/controls/printing/PrivateCups.h"

#include "platform/printing/PrinterSurface.h"
#include "platform/printing/Printing.h"
#include "tests/common/Allowance.h"

#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace printmanager;

namespace {

// Both pdfinfo and pdftoppm must be found on the PATH. Without them the fixture skips every Pdf
// test, and the CUPS test leaves out its page-count check.
bool havePoppler()
{
    return !QStandardPaths::findExecutable("pdfinfo").isEmpty() && !QStandardPaths::findExecutable("pdftoppm").isEmpty();
}

QString info(const QString& pdf) { return printtest::runTool("pdfinfo", {pdf}); }

// Both first and last page are set to page, so exactly one page is rasterised. With -singlefile,
// pdftoppm writes the name without a page suffix, which is why the file read back is out + ".png".
// A failed render gives a null QImage, and callers assert against that.
QImage renderPage(const QString& pdf, int page, int dpi)
{
    const QString out = QFileInfo(pdf).absolutePath() + QStringLiteral("/page%1").arg(page);
    printtest::runTool("pdftoppm", {"-r", QString::number(dpi), "-f", QString::number(page), "-l",
                                    QString::number(page), "-png", "-singlefile", pdf, out});
    return QImage(out + ".png");
}

// Each test prints through the selected printer object into out.pdf in a fresh folder. SetUp
// registers the destination and TearDown removes all PDF destinations again.
struct Pdf : ::testing::Test {
    printtest::ServicesScope scope;
    PrintEngine e;
    printtest::Host host{e};
    QString dir;
    QString pdf;

    void SetUp() override
    {
        if (!havePoppler())
            GTEST_SKIP() << "poppler-utils is not installed";
        dir = testsupport::makeFolder("pdf");
        pdf = dir + "/out.pdf";
        // The destination is added before selectPrinterObject so that it can be picked by that
        // name; the assertion stops the test if selection fails.
        printing::addPdfDestination("Lumori-PDF", pdf);
        ASSERT_TRUE(printing::selectPrinterObject("Lumori-PDF"));
        e.setEvents(&host);
        printtest::halfInchMargins(e);
        // Any path reports 1e15 bytes free, so no free-space check on the test folder can stop a
        // run.
        e.freeSpace = [](const QString&) { return 1e15; };
    }
    void TearDown() override { printing::removePdfDestinations(); }
};

} // namespace

TEST_F(Pdf, SurfaceJobsPagesAndMetrics)
{
    printing::PrinterSurface& s = printing::printerSurface();
    const forms::DeviceMetrics m = s.metrics();
    EXPECT_EQ(m.dpiX, printing::PdfResolution);
    // The unprintable border of a typical printer: 12 points (50 pixels at 300 dpi).
    EXPECT_EQ(m.offsetX, 50);
    EXPECT_EQ(m.offsetY, 50);
    // horzRes loses the 50-pixel border on both sides: 2 x 50 = 100 pixels.
    EXPECT_EQ(m.horzRes, m.physicalWidth - 100);
    EXPECT_NEAR(m.physicalWidth, 2480, 1); // A4 at 300 dpi
    // 1440 twips per inch over 300 dpi gives 4.8 twips per pixel.
    EXPECT_DOUBLE_EQ(s.twipsPerPixelX(), 4.8);
    // 11906 equals 210 mm at 1440 twips per inch, which is 11905.5 rounded.
    EXPECT_EQ(s.width(), 11906);
    s.box(0, 0, 1440, 1440, Qt::red, true);
    s.newPage();
    s.newPage();
    // The first page plus two newPage calls gives 3 pages started.
    EXPECT_EQ(s.pagesStarted(), 3);
    s.endDoc();
    EXPECT_TRUE(info(pdf).contains(QRegularExpression("Pages:\\s+3\\n")));
    // A killed job leaves no new document behind.
    QFile::remove(pdf);
    s.box(0, 0, 100, 100, Qt::red, true);
    s.killDoc();
    s.endDoc();
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

// With the default 3 x 2 grid, seven pictures fill one page and put one on a second page, hence
// the expected count of 2.
TEST_F(Pdf, ContactSheetPrintsPicturesGridAndHeader)
{
    e.settings.displayGrid = true;
    e.settings.hdrContent[0] = "Holiday pictures";
    e.settings.hdrContent[1] = "";
    for (int i = 0; i < 7; ++i) {
        e.pictureIds << i;
        // Only picture 0 is red; the others are blue. The colour at a cell's picture centre
        // therefore shows which picture landed there.
        host.files[i] = printtest::writeJpeg(dir + QStringLiteral("/p%1.jpg").arg(i), 600, 400,
                                             i == 0 ? QColor(230, 30, 30) : QColor(30, 30, 230));
        host.texts[i] = QStringLiteral("Picture %1").arg(i);
    }
    e.RunPrint(1, e.lastPageOfList());
    const QString pdfInfo = info(pdf);
    // The prompts are streamed with the failure so that a message raised during the run is
    // visible.
    EXPECT_TRUE(pdfInfo.contains(QRegularExpression("Pages:\\s+2\\n"))) << qPrintable(pdfInfo) << qPrintable(scope.prompts().join("\n"));
    EXPECT_TRUE(pdfInfo.contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 842(\\.\\d+)? pts \\(A4\\)"))) << qPrintable(pdfInfo);

    const int dpi = 60;
    const QImage page = renderPage(pdf, 1, dpi);
    ASSERT_FALSE(page.isNull());
    // Page coordinates start at the printable area, inside the printer's unprintable border.
    EXPECT_EQ(e.minMarginLeft, 240);
    EXPECT_EQ(e.minMarginTop, 240);
    // Page twips are shifted by the border, then scaled to the 60-dpi render. For example, twipsX
    // 0 gives (0 + 240) x 60 / 1440 = 10 pixels.
    const auto at = [&](double twipsX, double twipsY) {
        return page.pixelColor(int((twipsX + e.minMarginLeft) * dpi / 1440),
                               int((twipsY + e.minMarginTop) * dpi / 1440));
    };
    const auto px = [&](double twips, qint32 border) { return int((twips + border) * dpi / 1440); };
    // The first picture is red inside its cell's picture area.
    const LayoutRect c0 = e.innerCells[0];
    const LayoutRect pr = e.cellLayout.pictureRect;
    // The centre is taken relative to the inner cell. It is reused for cell 1 because one
    // cellLayout serves every cell.
    const float midX = (pr.Left + pr.Right) / 2, midY = (pr.Top + pr.Bottom) / 2;
    const QColor first = at(c0.Left + midX, c0.Top + midY);
    EXPECT_GT(first.red(), 180);
    EXPECT_LT(first.blue(), 90);
    const LayoutRect c1 = e.innerCells[1];
    EXPECT_GT(at(c1.Left + midX, c1.Top + midY).blue(), 180);
    // The header text lies in its band.
    int ink = 0;
    // Rows from headerTop down to the first cell's top are scanned across the left half of the
    // page, from contentLeft. Pixels darker than grey 100 count as ink.
    for (int y = px(e.headerTop, e.minMarginTop); y < px(e.cells[0].Top, e.minMarginTop); ++y)
        for (int x = px(e.contentLeft, e.minMarginLeft); x < page.width() / 2; ++x)
            ink += qGray(page.pixel(x, y)) < 100;
    EXPECT_GT(ink, 10);
    // The grid: blue cell outlines.
    int blue = 0;
    // cx is the pixel column of the second cell's left edge. Three columns around it are checked
    // to absorb rounding.
    const int cx = px(e.cells[1].Left, e.minMarginLeft);
    for (int y = px(e.cells[0].Top, e.minMarginTop); y < px(e.cells[0].Bottom, e.minMarginTop); ++y)
        for (int x = cx - 1; x <= cx + 1; ++x) {
            const QColor c = page.pixelColor(x, y);
            blue += c.blue() > 150 && c.red() < 150 && c.green() < 150;
        }
    EXPECT_GT(blue, 10);
}

TEST_F(Pdf, PicturesAreEmbeddedAtThePrintedResolution)
{
    // A 12-megapixel picture in a 3 x 2 cell takes no more than its printed pixels.
    QImage big(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(big.scanLine(y));
        for (int x = 0; x < big.width(); ++x)
            line[x] = qRgb((x * 7) & 255, (y * 3) & 255, (x ^ y) & 255);
    }
    ASSERT_TRUE(big.save(dir + "/big.jpg", "JPEG", 85));
    e.pictureIds = {1};
    host.files[1] = dir + "/big.jpg";
    e.RunPrint(1, 1);
    // An empty result is taken to mean that pdfimages is missing.
    const QString images = printtest::runTool("pdfimages", {"-list", pdf});
    if (images.isEmpty())
        GTEST_SKIP() << "pdfimages is not installed";
    // mid(2) drops the two heading lines of pdfimages -list.
    const QStringList rows = images.split('\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_EQ(rows.size(), 1) << qPrintable(images);
    // In that listing, columns 3 and 4 hold the image's width and height.
    const QStringList cols = rows[0].simplified().split(' ');
    const int w = cols.value(3).toInt();
    const int h = cols.value(4).toInt();
    const LayoutRect pr = e.cellLayout.pictureRect;
    // The picture area's width in twips divided by 4.8 gives its printed pixels at 300 dpi; the +1
    // allows for rounding.
    EXPECT_LE(w, int((pr.Right - pr.Left) / 4.8) + 1);
    EXPECT_LE(h, int((pr.Bottom - pr.Top) / 4.8) + 1);
    EXPECT_GT(w, 100);
}

TEST_F(Pdf, MonochromePrinterPrintsGrey)
{
    // Grey-scale mode is set on the underlying QPrinter before the run.
    printing::printerObject().qprinter()->setColorMode(QPrinter::GrayScale);
    e.pictureIds = {1};
    host.files[1] = printtest::writeJpeg(dir + "/red.jpg", 600, 400, QColor(230, 30, 30));
    e.RunPrint(1, 1);
    const QImage page = renderPage(pdf, 1, 60);
    ASSERT_FALSE(page.isNull());
    const LayoutRect c = e.innerCells[0];
    const LayoutRect pr = e.cellLayout.pictureRect;
    const QColor mid = page.pixelColor(int((c.Left + (pr.Left + pr.Right) / 2) * 60 / 1440),
                                       int((c.Top + (pr.Top + pr.Bottom) / 2) * 60 / 1440));
    // Channels within 8 of each other mean grey. Red below 200 shows that the red picture was
    // printed and not left white.
    EXPECT_LT(std::abs(mid.red() - mid.green()), 8);
    EXPECT_LT(std::abs(mid.red() - mid.blue()), 8);
    EXPECT_LT(mid.red(), 200);
}

TEST(PrintPagesCups, AJobLandsInTheQueueAsAPdf)
{
    printtest::PrivateCups cups;
    // stop() runs even on a failed start. A known skip reason skips the test; otherwise the test
    // fails.
    if (!cups.start()) {
        cups.stop();
        if (!cups.skipReason.isEmpty())
            GTEST_SKIP() << qPrintable(cups.skipReason);
        FAIL() << "the private scheduler did not start";
    }
    printtest::ServicesScope scope;
    ASSERT_TRUE(printing::selectPrinterObject("Capture-One"));
    PrintEngine e;
    printtest::Host host(e);
    e.setEvents(&host);
    printtest::halfInchMargins(e);
    e.freeSpace = [](const QString&) { return 1e15; };
    const QString dir = testsupport::makeFolder("cups");
    // Eight pictures over a 3 x 2 grid make two pages, which is the range passed to RunPrint.
    for (int i = 0; i < 8; ++i) {
        e.pictureIds << i;
        host.files[i] = printtest::writeJpeg(dir + QStringLiteral("/p%1.jpg").arg(i), 300, 200, QColor(40, 160, 40));
    }
    e.RunPrint(1, 2);
    QStringList jobs;
    // The scheduler writes the job asynchronously, so the test polls the capture folder until a
    // job-*.out file appears.
    testsupport::waitUntil([&] {
        jobs = QDir(cups.root + "/out").entryList({"job-*.out"}, QDir::Files);
        return !jobs.isEmpty();
    });
    ASSERT_EQ(jobs.size(), 1);
    const QString job = cups.root + "/out/" + jobs[0];
    // A PDF begins with the five bytes "%PDF-".
    EXPECT_EQ(testsupport::readFile(job).left(5), "%PDF-");
    if (havePoppler()) {
        EXPECT_TRUE(info(job).contains(QRegularExpression("Pages:\\s+2\\n"))) << qPrintable(info(job));
    }
    cups.stop();
}
