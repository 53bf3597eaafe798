// Drawing a page: pictures with frame, shadow and placement; the error picture and its
// texts; the text block; the header and footer texts with their fields and the host's
// answers; banner pictures.

#include "tests/controls/printpages/PrintPagesSupport.h"
#include "platform/automation/FileNames.h"

#include <QDate>
#include <QLocale>

#include <cstdio>
#include <sys/stat.h>

using namespace printmanager;
using printtest::FakePrinter;

namespace {

// The grid is a single 1 x 1 cell with empty header and footer bands and no text lines, so cell
// 0's picture area takes up almost the whole content area.
struct Render : ::testing::Test {
    printtest::ServicesScope scope;
    FakePrinter printer;
    forms::PictureSurface preview{QSize(204, 264)};
    PrintEngine e;
    QString dir;

    void SetUp() override
    {
        e.setPrinter(&printer);
        e.setPreview(&preview);
        printtest::halfInchMargins(e);
        // Cleared regions give both bands zero height.
        for (auto& c : e.settings.hdrContent)
            c.clear();
        for (auto& c : e.settings.ftrContent)
            c.clear();
        e.settings.rows = "1";
        e.settings.columns = "1";
        // The lines setting and textLines are both zeroed so that the two agree.
        e.settings.lines = "0";
        e.textLines = 0;
        dir = testsupport::makeFolder("render");
    }
    // The picture area of cell 0 in printer pixels.
    QRect areaPixels() const
    {
        // Twips become printer pixels at 15 twips per pixel. The inner cell's offset is added to
        // the picture rectangle, which is relative to that cell. The far corner is reduced by 1
        // because QRect(QPoint, QPoint) includes both corners.
        const LayoutRect c = e.innerCells[0];
        const LayoutRect p = e.cellLayout.pictureRect;
        return QRect(QPoint(int((c.Left + p.Left) / 15), int((c.Top + p.Top) / 15)),
                     QPoint(int((c.Left + p.Right) / 15) - 1, int((c.Top + p.Bottom) / 15) - 1));
    }
};

} // namespace

TEST_F(Render, ErrorPictureTexts)
{
    // The two lines of each text are joined by CR LF.
    const QString crlf = "\r\n";
    struct Case {
        qint32 code;
        bool onPrinter;
        bool loadResult;
        QString text;
    } cases[] = {
        {-1, true, false, "File exists but" + crlf + "vol serial no incorrect"},
        {-2, true, false, "File does not exist" + crlf + "vol serial no incorrect"},
        {-3, true, false, "The required drive was" + crlf + "not ready"},
        {-4, false, false, "The specified drive" + crlf + "does not exist"},
        {-5, true, false, "Correct disk/CD available" + crlf + "but file does not exist"},
        {-6, true, false, "CD load cancelled," + crlf + "the file is not available"},
        {-6, false, false, "Subsequent CD's not" + crlf + "requested for preview"},
        {20010, true, false, "Cannot print b.jpg" + crlf + "as the file dows not exist"},
        {20007, true, false, "Cannot print b.jpg" + crlf + "has an invalid image format (Error Code: 20007)"},
        {0, true, false, "Cannot print b.jpg" + crlf + "has an invalid image format (Error Code: 0)"},
        // The loader's own failures are unreadable pictures, never volume faults.
        {-1, true, true, "Cannot print b.jpg" + crlf + "has an invalid image format (Error Code: -1)"},
        {-2, false, true, "Cannot print b.jpg" + crlf + "has an invalid image format (Error Code: -2)"},
        {-7, true, false, ""},
    };
    for (const Case& c : cases) {
        // The surface decides some texts: -6 reads differently on the printer and on the preview.
        forms::DrawSurface& target = c.onPrinter ? static_cast<forms::DrawSurface&>(printer) : preview;
        // With loadResult set, every code gives the invalid-format text carrying that code. Only
        // the file name, without its folders, appears in the text.
        EXPECT_EQ(e.errorImageText(target, "/media/a/b.jpg", c.code, c.loadResult), c.text) << c.code;
    }
    // Passing a bare name gives the same text as the full path for code 20010.
    EXPECT_EQ(e.errorImageText(printer, "b.jpg", 20010), "Cannot print b.jpg" + crlf + "as the file dows not exist");
}

TEST_F(Render, ErrorPictureIsGreyAndItsFontSearchEnds)
{
    imaging::ImageControl lead;
    // A normal text, an empty first line (code below -6) and a first line too wide for
    // any size: each search ends, within 4 to 72 points.
    const QString longName = QString(400, u'W') + ".jpg";
    for (const auto& [code, path, rw] : {std::tuple{20010, QString("/x/b.jpg"), 3000.0f},
                                         std::tuple{-9, QString("/x/b.jpg"), 3000.0f},
                                         std::tuple{20010, longName, 300.0f}}) {
        // The bitmap is rw / 15 by 1500 / 15 pixels. For example, 3000 twips gives 200 x 100.
        e.CreateErrorImage(printer, lead, path, code, rw, 1500);
        ASSERT_TRUE(lead.hasPicture());
        EXPECT_EQ(lead.bitmapWidth(), int(rw / 15));
        EXPECT_EQ(lead.bitmapHeight(), 100);
        EXPECT_EQ(lead.bitsPerPixel(), 24);
        // The error picture's background is grey 220.
        EXPECT_EQ(lead.picture().pixelColor(0, 0), QColor(220, 220, 220));
        const double size = lead.text().font.pointSizeF();
        EXPECT_GE(size, 4.0) << code;
        EXPECT_LE(size, 72.0) << code;
    }
    // A fitting first line takes 80 to 90 per cent of the width.
    e.CreateErrorImage(printer, lead, "/x/b.jpg", 20010, 3000, 1500);
    const double m = lead.textWidth("Cannot print b.jpg");
    // On the 200-pixel bitmap, 80 to 90 per cent is 160 to 180 pixels, with 3 pixels of slack on
    // each side.
    EXPECT_GE(m, 0.8 * 200 - 3);
    EXPECT_LE(m, 0.9 * 200 + 3);
}

TEST_F(Render, PictureWithFrameAndShadowInItsArea)
{
    e.DetermineLayout(printer);
    const QString red = printtest::writeJpeg(dir + "/red.jpg", 300, 200, QColor(220, 20, 20));
    // 6 points is 120 twips, which is 8 pixels at 15 twips per pixel. The shadow's 84 twips is 5.6
    // pixels.
    e.settings.frameWidth = "6"; // 120 twips, 8 pixels
    e.settings.dropShadow = true; // 84 twips
    e.textPosition = 0;
    e.RenderImage(printer, red, 0);
    const QImage page = printer.image();
    const QRect area = areaPixels();
    // Text above: the picture sits at the area's corner inside its frame.
    EXPECT_EQ(page.pixelColor(area.left() + 2, area.top() + 2), QColor(0, 0, 0));
    const QColor inside = page.pixelColor(area.left() + 20, area.top() + 20);
    EXPECT_GT(inside.red(), 180);
    EXPECT_LT(inside.green(), 60);
    // The 3:2 picture fills the width; below the frame the grey shadow shows.
    const int bottom = area.top() + int((area.width() - 2 * 8 - 5.6) * 2 / 3) + 8;
    bool grey = false;
    // Up to 12 rows below that point, at the centre column, are searched for the shadow's exact
    // grey 200.
    for (int y = bottom; y < bottom + 12 && !grey; ++y)
        grey = page.pixelColor(area.center().x(), y) == QColor(200, 200, 200);
    EXPECT_TRUE(grey);
}

TEST_F(Render, TextBelowCentresThePictureAtTheBottom)
{
    e.textPosition = 2;
    e.DetermineLayout(printer);
    const QString tall = printtest::writeJpeg(dir + "/tall.jpg", 100, 400, QColor(20, 20, 220));
    e.RenderImage(printer, tall, 0);
    const QImage page = printer.image();
    const QRect area = areaPixels();
    // The 1:4 picture is fitted to the area's height, which leaves white at the left edge. It sits
    // at the bottom, so blue shows just above the area's lower edge.
    EXPECT_EQ(page.pixelColor(area.left() + 2, area.center().y()), QColor(Qt::white));
    const QColor mid = page.pixelColor(area.center().x(), area.bottom() - 3);
    EXPECT_GT(mid.blue(), 180);
    EXPECT_LT(mid.red(), 60);
}

TEST_F(Render, UnavailableAndUnreadablePicturesGetTheErrorPicture)
{
    e.DetermineLayout(printer);
    // A file that does not exist draws the grey error picture and writes a log line.
    e.RenderImage(printer, dir + "/missing.jpg", 0);
    QRect area = areaPixels();
    EXPECT_EQ(printer.image().pixelColor(area.left() + 3, area.top() + 3), QColor(220, 220, 220));
    EXPECT_TRUE(scope.services.logLines.join("\n").contains(" Correct disk but file does not exist: " + dir));

    // The second printer has the same default geometry, so the area computed from the first layout
    // still applies.
    FakePrinter second;
    e.setPrinter(&second);
    e.DetermineLayout(second);
    // Bytes that are not an image make the loader fail, which is logged as a load error.
    const QString junk = testsupport::writeFile(dir + "/junk.jpg", QByteArray("not a picture at all"));
    e.RenderImage(second, junk, 0);
    EXPECT_EQ(second.image().pixelColor(area.left() + 3, area.top() + 3), QColor(220, 220, 220));
    EXPECT_TRUE(scope.services.logLines.join("\n").contains(" Lead load error "));

    // A relative path has no drive.
    e.RenderImage(second, "relative.jpg", 0);
    EXPECT_TRUE(scope.services.logLines.join("\n").contains(" Drive does not exist to access file: relative.jpg"));
}

// A picture in a folder and with a name that are not valid UTF-8 (Latin-1 "café/rouge é.jpg")
// is found by its bytes and printed.
TEST_F(Render, APictureNamedInLatin1IsPrinted)
{
    e.DetermineLayout(printer);
    const QString red = printtest::writeJpeg(dir + "/red.jpg", 300, 200, QColor(220, 20, 20));
    // The folder name is built as raw bytes, with the Latin-1 byte appended outside any QString.
    const QByteArray folder = fsname::encode(dir) + "/caf\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QByteArray latin = folder + "/rouge \xe9.jpg";
    // POSIX rename moves the JPEG to the non-UTF-8 name directly at byte level.
    ASSERT_EQ(::rename(fsname::encode(red).constData(), latin.constData()), 0);
    e.textPosition = 0; // text above: the picture starts at the area's corner
    // RenderImage receives the decoded QString and has to reach the same bytes on disk.
    e.RenderImage(printer, fsname::decode(latin), 0);
    const QRect area = areaPixels();
    const QColor inside = printer.image().pixelColor(area.left() + 20, area.top() + 20);
    EXPECT_GT(inside.red(), 180);
    EXPECT_LT(inside.green(), 60) << qPrintable(scope.services.logLines.join("\n"));
}

TEST_F(Render, AreaNoLargerThanFrameAndShadowDrawsNothing)
{
    // A 20 x 20 grid makes cells so small that a 1440-twip frame on each side is larger than the
    // area.
    e.settings.rows = "20";
    e.settings.columns = "20";
    e.DetermineLayout(printer);
    e.settings.frameWidth = "72"; // 1440 twips a side: more than the area
    const QString red = printtest::writeJpeg(dir + "/r.jpg", 50, 50, Qt::red);
    e.RenderImage(printer, red, 0);
    const QImage page = printer.image();
    // Sampling every fifth pixel finds no ink anywhere on the page.
    for (int y = 0; y < page.height(); y += 5)
        for (int x = 0; x < page.width(); x += 5)
            ASSERT_EQ(page.pixelColor(x, y), QColor(Qt::white));
}

TEST_F(Render, TextBlockStaysInsideItsArea)
{
    e.settings.rows = "2";
    e.settings.lines = "2";
    e.textLines = 2;
    e.textPosition = 2;
    e.settings.fontName = "Liberation Sans";
    e.settings.fontSize = "12";
    e.DetermineLayout(printer);
    QString text;
    // Forty repeats, each with a line break marker, give far more text than the two lines can
    // hold.
    for (int i = 0; i < 40; ++i)
        text += "many words in a block «br»";
    e.PrintText(printer, text, 0);
    const QImage page = printer.image();
    const LayoutRect c = e.innerCells[0];
    const LayoutRect t = e.cellLayout.textRect;
    int inside = 0, below = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            if (qGray(page.pixel(x, y)) > 128)
                continue;
            // A dark pixel counts as inside when its row, in twips, lies within the text rectangle
            // widened by one pixel (15 twips). Every other dark pixel counts as outside.
            if (y * 15 >= c.Top + t.Top - 15 && y * 15 <= c.Top + t.Bottom + 15)
                ++inside;
            else
                ++below;
        }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(below, 0);
}

TEST_F(Render, FieldsInRegionTexts)
{
    // A fixed time keeps the expected date and time strings stable.
    const QDateTime now(QDate(2026, 3, 7), QTime(9, 5, 3));
    // The month abbreviation comes from the default locale, as the date field does.
    const QString month = QLocale().toString(now.date(), "MMM");
    struct Case {
        QString in, out;
    } cases[] = {
        {"Page {#}", "Page 4"},
        {"{#} of {#}", "4 of 4"},
        {"{Date}", "07 " + month + ", 2026"},
        {"{Time}", "09:05:03"},
        {"{date} {PS} {Lumori} {X}", "{date} {PS} {Lumori} {X}"},
    };
    // Every {#} becomes the page number. Field names with other spellings, and unknown fields, are
    // left as written.
    for (const Case& c : cases)
        EXPECT_EQ(PrintEngine::expandFields(c.in, 4, now), c.out) << qPrintable(c.in);
}

TEST_F(Render, TitlesAskTheHostPerRegionAndPrintItsAnswer)
{
    printtest::Host host(e);
    e.setEvents(&host);
    e.settings.hdrContent[1] = "{PS}";
    e.settings.ftrContent[0] = "{Lumori}";
    e.settings.ftrContent[1] = "Page {#}";
    e.DetermineLayout(printer);
    e.DisplayTitle(printer, e.contentLeft, e.contentWidth, e.headerTop, e.settings.hdrContent, e.settings.hdrFont,
                   e.settings.hdrFontSize, e.settings.hdrFontStyle, true, 3);
    e.DisplayTitle(printer, e.contentLeft, e.contentWidth, e.footerTop, e.settings.ftrContent, e.settings.ftrFont,
                   e.settings.ftrFontSize, e.settings.ftrFontStyle, false, 3);
    // The host is asked once for each non-empty region, after fields are expanded. The other
    // regions were cleared in SetUp.
    EXPECT_EQ(host.log, QStringList({"title {PS}", "title {Lumori}", "title Page 3"}));
    // titleText keeps the host's answer for the last region sent.
    EXPECT_EQ(e.titleText, "Page 3");
    // The header prints inside its band, centred; the footer above the bottom margin.
    const QImage page = printer.image();
    const auto inkIn = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < page.width(); ++x)
                n += qGray(page.pixel(x, y)) < 128;
        return n;
    };
    // The header band starts at the 720-twip margin, which is pixel 48, and is 360 twips high,
    // which is 24 pixels.
    EXPECT_GT(inkIn(48, 48 + 24), 20);
    // Ink is counted from the footer's top down to 40 pixels above the bottom of the 1056-pixel
    // page.
    EXPECT_GT(inkIn(int(e.footerTop / 15), 1056 - 40), 20);

    // A host that does not answer: each region prints the text it was sent.
    host.answerTitles = false;
    // "stale" is set first, so that a value left over from earlier would show in titleText.
    e.SetTitleText("stale");
    e.DisplayTitle(printer, e.contentLeft, e.contentWidth, e.footerTop, e.settings.ftrContent, e.settings.ftrFont,
                   e.settings.ftrFontSize, e.settings.ftrFontStyle, false, 9);
    // With no answer, titleText holds the text that was sent for the last region.
    EXPECT_EQ(e.titleText, "Page 9");
}

TEST_F(Render, BannersTakeThePrintableWidthAndAFailureIsSkippedOnce)
{
    e.settings.headerImage = printtest::writeJpeg(dir + "/wide.jpg", 400, 200, QColor(20, 160, 20));
    e.settings.footerImage = printtest::writeJpeg(dir + "/low.jpg", 800, 100, QColor(20, 20, 200));
    e.DetermineLayout(printer);
    e.DisplayHdrFtrImage(printer, true);
    e.DisplayHdrFtrImage(printer, false);
    QImage page = printer.image();
    // 2:1 over the 816-pixel width: 408 pixels high, from the top.
    EXPECT_GT(page.pixelColor(400, 400).green(), 130);
    EXPECT_EQ(page.pixelColor(400, 412), QColor(Qt::white));
    EXPECT_GT(page.pixelColor(400, 1050).blue(), 150);
    EXPECT_EQ(page.pixelColor(400, 1056 - 104), QColor(Qt::white));

    // A banner that cannot be read: one message for the run, its path kept.
    printtest::Host host(e);
    e.setEvents(&host);
    e.settings.headerImage = dir + "/gone.png";
    e.settings.footerImage.clear();
    e.pictureIds = {1};
    // A default answer of 1 closes any message box raised during the run.
    scope.services.msgboxDefault = 1;
    FakePrinter second;
    e.setPrinter(&second);
    e.DetermineLayout(second);
    e.PrintDocument(second, 1, 3);
    // The run shows the message exactly once, and the setting keeps the path that could not be
    // read.
    EXPECT_EQ(scope.prompts().filter("Could not open header image. It is left out of this print.").size(), 1);
    EXPECT_EQ(e.settings.headerImage, dir + "/gone.png");
}
