// The DVD export's rules without a window: names, numbers, ratios, slide numbering,
// slide geometry, caption placement, colours, time left and statistics.

#include "picfunctions/dvdexport/DvdRules.h"
#include "tests/common/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace ombrell::dvd;

// Each case pairs a picture-set name with its expected sub-folder. Slashes, colons, the other
// characters barred from Windows file names, and the tab are dropped, while each dot becomes a
// hyphen: "Rome/Paris: 2003.1" gives "RomeParis 2003-1". A name made only of dropped characters
// gives an empty string.
TEST(DvdNames, SubfolderFromPictureSetName)
{
    struct Case {
        const char* name;
        const char* sub;
    } cases[] = {
        {"Rome/Paris: 2003.1", "RomeParis 2003-1"},
        {"\\/:*?<>|\"", ""},
        {"..", "--"},
        {"a\tb", "ab"},
        {"Plain", "Plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SubfolderFromName(QString::fromUtf8(c.name)), QString::fromUtf8(c.sub)) << c.name;
    // Typed sub-folders: one component or nothing.
    EXPECT_TRUE(IsUsableSubfolder(QString()));
    EXPECT_TRUE(IsUsableSubfolder(QStringLiteral("Holiday 2003")));
    // Dot components, separators, absolute paths and line breaks are all refused, so a typed name
    // can never step outside the output folder or span folders.
    for (const char* bad : {".", "..", "a/b", "/abs", "x\ny"})
        EXPECT_FALSE(IsUsableSubfolder(QString::fromUtf8(bad))) << bad;
}

// "Program Files" is matched regardless of case, but only as a whole path component, so "program
// files old" does not count.
TEST(DvdNames, ProgramsAndWindowsFoldersByWholeComponents)
{
    EXPECT_TRUE(IsUnderProgramFiles(QStringLiteral("/mnt/c/Program Files/out")));
    EXPECT_TRUE(IsUnderProgramFiles(QStringLiteral("/mnt/c/PROGRAM FILES/")));
    EXPECT_FALSE(IsUnderProgramFiles(QStringLiteral("/data/program files old/out")));
    // IsWithinFolder ignores case and a trailing slash, and compares whole components. "Windows
    // Backup" is not inside "Windows", and a parent is not inside its own child.
    EXPECT_TRUE(IsWithinFolder(QStringLiteral("/home/u/.local/share/lumori/windows/x"),
                               QStringLiteral("/home/u/.local/share/lumori/Windows")));
    EXPECT_TRUE(IsWithinFolder(QStringLiteral("/data/windows/"), QStringLiteral("/data/Windows")));
    EXPECT_FALSE(IsWithinFolder(QStringLiteral("/data/Windows Backup"), QStringLiteral("/data/Windows")));
    EXPECT_FALSE(IsWithinFolder(QStringLiteral("/data"), QStringLiteral("/data/Windows")));
    // Exactly one slash joins the parts, whether or not the base already ends with one.
    EXPECT_EQ(JoinFolder(QStringLiteral("/out"), QStringLiteral("sub")), QStringLiteral("/out/sub"));
    EXPECT_EQ(JoinFolder(QStringLiteral("/out/"), QStringLiteral("sub")), QStringLiteral("/out/sub"));
}

// Each case lists the format flag, the two numeric flags and, when all three hold, the ratio. Text
// needs exactly one colon, and blanks around the parts are allowed. A zero or negative part clears
// only the format flag; the parts still count as numeric.
TEST(DvdNumbers, RatioTexts)
{
    struct Case {
        const char* text;
        bool format, width, height;
        float ratio;
    } cases[] = {
        {"4:3", true, true, true, 4.0f / 3.0f},
        {"16:9", true, true, true, 16.0f / 9.0f},
        {"1.85:1", true, true, true, 1.85f},
        {" 4 : 3 ", true, true, true, 4.0f / 3.0f},
        {"4/3", false, false, false, 0},
        {"4:3:1", false, false, false, 0},
        {"a:3", true, false, true, 0},
        {"a:b", true, false, false, 0},
        {":", true, false, false, 0},
        {"4:0", false, true, true, 0}, // a part of 0: refused like a malformed ratio
        {"0:3", false, true, true, 0},
        {"-4:3", false, true, true, 0},
    };
    for (const Case& c : cases) {
        const RatioCheck r = CheckRatio(QString::fromUtf8(c.text));
        EXPECT_EQ(r.formatOk, c.format) << c.text;
        EXPECT_EQ(r.widthNumeric, c.width) << c.text;
        EXPECT_EQ(r.heightNumeric, c.height) << c.text;
        // ok() is the three flags together, and the ratio is only meaningful when it holds.
        EXPECT_EQ(r.ok(), c.format && c.width && c.height) << c.text;
        if (r.ok()) {
            EXPECT_FLOAT_EQ(r.ratio, c.ratio) << c.text;
        }
    }
    // The height is the width divided by the ratio: 720 / (16/9) = 405.
    EXPECT_EQ(HeightText(720, 4.0f / 3.0f), QStringLiteral("540"));
    EXPECT_EQ(HeightText(720, 16.0f / 9.0f), QStringLiteral("405"));
    EXPECT_EQ(HeightText(1024, 4.0f / 3.0f), QStringLiteral("768"));
}

TEST(DvdNumbers, NumericTextsAndFactorBounds)
{
    // Surrounding blanks, a sign, a decimal point and a thousands comma are all accepted as
    // numeric.
    for (const char* yes : {"720", " 720 ", "-1", "2.2", "1,000"})
        EXPECT_TRUE(IsNumeric(QString::fromUtf8(yes))) << yes;
    // Empty or blank text, trailing letters, and the special values nan and inf are refused.
    for (const char* no : {"", "  ", "abc", "7x", "nan", "inf"})
        EXPECT_FALSE(IsNumeric(QString::fromUtf8(no))) << no;
    // The factor range is 0.5 to 2.0 with both ends included; zero falls outside it.
    struct Case {
        double f;
        bool in;
    } cases[] = {{0.5, true}, {2.0, true}, {1.0, true}, {0.49, false}, {2.01, false}, {0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(FactorInRange(c.f), c.in) << c.f;
    // Halves go to the even neighbour, so 540.5 rounds down while 541.5 rounds up.
    EXPECT_EQ(RoundEven(540.5), 540);
    EXPECT_EQ(RoundEven(541.5), 542);
    // Blank stored text falls back to the default, but any other stored text comes back untrimmed.
    EXPECT_EQ(StoredOrDefault(QStringLiteral("   "), QStringLiteral("500")), QStringLiteral("500"));
    EXPECT_EQ(StoredOrDefault(QStringLiteral(" 300 "), QStringLiteral("500")), QStringLiteral(" 300 "));
}

TEST(DvdSlideNames, NumbersMissingDuplicateAndWide)
{
    // Position 0 is not used.
    const SlideNumbers n({0, 11, 12, 11, 13}, {0, 13, 11, 99, 12, 98});
    // Numbers are 1-based positions in the show order. 11 appears at positions 1 and 3 and takes
    // 1; 13 at position 4 takes 4.
    EXPECT_EQ(n.number(11), QStringLiteral("0001")); // duplicate keeps its first position
    EXPECT_EQ(n.number(12), QStringLiteral("0002"));
    EXPECT_EQ(n.number(13), QStringLiteral("0004"));
    // The show order holds four slides, so ids missing from it count on from 5, in the order the
    // second list gives them.
    EXPECT_EQ(n.number(99), QStringLiteral("0005")); // outside the show order: after it
    EXPECT_EQ(n.number(98), QStringLiteral("0006"));
    EXPECT_EQ(n.titlePrefix(), QStringLiteral("0000-0 "));
    EXPECT_EQ(n.closingPrefix(), QStringLiteral("9999-E "));

    // The show order grows to 10000 slides after the unused position 0, which needs a fifth digit.
    QList<qint32> order{0};
    for (int i = 1; i <= 10000; ++i)
        order << i;
    const SlideNumbers wide(order, {0, 1, 9999, 10000});
    // The width follows the largest number, and the title and closing prefixes are padded to that
    // same width.
    EXPECT_EQ(wide.width(), 5);
    EXPECT_EQ(wide.number(1), QStringLiteral("00001"));
    EXPECT_EQ(wide.number(10000), QStringLiteral("10000"));
    EXPECT_EQ(wide.titlePrefix(), QStringLiteral("00000-0 "));
    EXPECT_EQ(wide.closingPrefix(), QStringLiteral("99999-E "));
    // Names keep slide order when sorted.
    EXPECT_LT(wide.titlePrefix(), wide.number(1));
    EXPECT_LT(wide.number(9999), wide.number(10000));
    EXPECT_LT(wide.number(10000) + QStringLiteral("-P "), wide.closingPrefix());
}

TEST(DvdSlideNames, ShortenedForCD)
{
    // Ten groups of "abcde " make 60 characters with 10 blanks.
    QString spaced;
    for (int i = 0; i < 10; ++i)
        spaced += QStringLiteral("abcde ");
    ASSERT_EQ(spaced.size(), 60);
    // The target is 53 characters, so 7 must go. Blanks are removed from the front first; a name
    // without blanks is simply cut at 53, and short names stay as they are.
    const QString s = ShortenName(spaced);
    EXPECT_EQ(s.size(), 53);
    EXPECT_EQ(s.count(u' '), 3); // the first 7 blanks went
    EXPECT_TRUE(s.startsWith(QStringLiteral("abcdeabcdeabcde")));
    const QString plain(60, u'x');
    EXPECT_EQ(ShortenName(plain), QString(53, u'x'));
    EXPECT_EQ(ShortenName(QStringLiteral("short name")), QStringLiteral("short name"));
}

TEST(DvdSlideNames, FittedToTheFileSystemsBytes)
{
    // The prefix and extension take 7 + 4 = 11 bytes, so a 255-byte limit leaves 244 bytes for the
    // name.
    const QString prefix = QStringLiteral("0001-O "), ext = QStringLiteral(".jpg");
    const QString smile = QString::fromUcs4(U"\U0001F600"); // four bytes, two code units
    struct Case {
        QString name;
        qsizetype limit;
        QString fitted;
    } cases[] = {
        {QStringLiteral("short"), 255, QStringLiteral("short")},
        {QString(251, u'M'), 255, QString(244, u'M')},
        {QString(125, QChar(0x00E9)), 255, QString(122, QChar(0x00E9))}, // two bytes each
        {QStringLiteral("ab") + smile + smile, 7 + 4 + 2 + 3, QStringLiteral("ab")}, // no half pair
        {QStringLiteral("ab") + smile + smile, 7 + 4 + 2 + 4, QStringLiteral("ab") + smile},
        // A byte that is not UTF-8 (kept as an escape) takes one byte.
        {QStringLiteral("x") + QChar(0xDCE9) + QStringLiteral("yz"), 7 + 4 + 3, QStringLiteral("x") + QChar(0xDCE9) + u'y'},
        {QStringLiteral("anything"), 5, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitSlideName(prefix, c.name, ext, c.limit), c.fitted) << c.name.size() << " " << c.limit;
}

TEST(DvdGeometry, FitCanvasBordersAndFactors)
{
    // Each case is a picture size, whether it must be resized, and its fitted size.
    SlideOptions o; // 720 x 540, no borders
    struct Fit {
        double w, h;
        bool resize;
        float fw, fh;
    } fits[] = {
        {1600, 1200, true, 720, 540}, {400, 300, true, 720, 540}, {720, 300, false, 720, 300},
        {800, 300, true, 720, 270},   {300, 400, true, 405, 540}, {720, 540, false, 720, 540},
    };
    for (const Fit& f : fits) {
        const SlideGeometry g = ComputeSlideGeometry(f.w, f.h, o);
        EXPECT_EQ(g.resize, f.resize) << f.w << "x" << f.h;
        EXPECT_FLOAT_EQ(g.fitW, f.fw) << f.w << "x" << f.h;
        EXPECT_FLOAT_EQ(g.fitH, f.fh) << f.w << "x" << f.h;
    }
    // Borders without fixed size: the given slide sizes.
    o.left = 2.2f;
    o.right = 2.2f;
    o.top = 3.8f;
    o.bottom = 2.2f;
    SlideGeometry g = ComputeSlideGeometry(720, 540, o);
    EXPECT_NEAR(g.canvasW, 751.68, 0.01);
    EXPECT_NEAR(g.canvasH, 572.4, 0.01);
    EXPECT_NEAR(g.x, 16.54, 0.01);
    EXPECT_NEAR(g.y, 21.75, 0.01);
    EXPECT_FALSE(g.stretch);
    // A width factor of 0.9 turns stretching on and scales only the width: 751.68 × 0.9 ≈ 676.51,
    // while the height stays 572.4.
    o.factorW = 0.9;
    g = ComputeSlideGeometry(720, 540, o);
    EXPECT_TRUE(g.stretch);
    EXPECT_NEAR(g.finalW, 676.51, 0.01);
    EXPECT_NEAR(g.finalH, 572.4, 0.01);

    // Fixed size: exactly 720 x 540 whatever the borders and factors.
    o.fixed = true;
    for (double w : {1600.0, 405.0, 300.0, 720.0}) {
        for (double f : {0.5, 0.9, 1.0, 2.0}) {
            o.factorW = f;
            g = ComputeSlideGeometry(w, 540, o);
            EXPECT_FLOAT_EQ(g.finalW, 720);
            EXPECT_FLOAT_EQ(g.finalH, 540);
            EXPECT_FALSE(g.stretch);
            // The picture stays inside the borders.
            EXPECT_GE(g.x + 0.01f, 720 * 0.022f / 1.044f);
            EXPECT_LE(g.x + g.picW, 720 - 720 * 0.022f / 1.044f + 0.01f) << w << " " << f;
            EXPECT_GE(g.y + 0.01f, 540 * 0.038f / 1.06f);
            EXPECT_LE(g.y + g.picH, 540 - 540 * 0.022f / 1.06f + 0.01f);
        }
    }
    // Without borders or factors, a 405 x 540 picture is centred at x 157.5.
    SlideOptions plain;
    plain.fixed = true;
    g = ComputeSlideGeometry(405, 540, plain);
    EXPECT_FLOAT_EQ(g.x, 157.5f);
    EXPECT_FLOAT_EQ(g.y, 0);
}

TEST(DvdCaptions, PlacementAndPanel)
{
    // A caption on a picture that fills the bitmap: on the picture, ending 10 above its
    // bottom, on a panel.
    CaptionLayout c = ComputeCaptionLayout(720, 540, 540, 60, 30, 300, 15);
    EXPECT_EQ(c.lines, 2);
    EXPECT_LE(c.fit, 0);
    EXPECT_EQ(c.textTop, 540 - 60 - 10);
    EXPECT_EQ(c.textLeft, 210);
    ASSERT_TRUE(c.panel);
    EXPECT_DOUBLE_EQ(c.panelRect.left(), 210 - 50);      // pad = max(4 % of 300, 50)
    // The panel starts half a pad (25) above the text. Its width is 300 + 2 × 50.
    EXPECT_DOUBLE_EQ(c.panelRect.top(), 470 - 25);
    EXPECT_DOUBLE_EQ(c.panelRect.width(), 400);
    EXPECT_DOUBLE_EQ(c.panelRect.height(), 0.6 * 400); // at least 0.6 of its width
    // All lines fit below a short picture: no panel, 10 above the bitmap's bottom.
    c = ComputeCaptionLayout(720, 540, 400, 60, 30, 300, 15);
    EXPECT_EQ(c.fit, 2);
    EXPECT_EQ(c.textTop, 540 - 60 - 10);
    EXPECT_FALSE(c.panel);
    // One of three lines fits below: the rest on the picture.
    c = ComputeCaptionLayout(720, 540, 480, 90, 30, 300, 15);
    EXPECT_EQ(c.fit, 1);
    EXPECT_EQ(c.textTop, 480 - 2 * 30 - 1);
    EXPECT_TRUE(c.panel);
    // A narrow caption's panel runs 567 twips' worth of pixels past the bitmap's bottom.
    c = ComputeCaptionLayout(720, 540, 540, 150, 30, 100, 15);
    EXPECT_EQ(c.textTop, 540 - 150 - 10);
    EXPECT_DOUBLE_EQ(c.panelRect.height(), 540 - (380 - 25) + 567.0 / 15);
}

TEST(DvdColours, HalvedBorder)
{
    // Each of the three low bytes is halved with integer division, so 0xFF becomes 0x7F.
    EXPECT_EQ(HalfColour(0x003264C8u), 0x00193264u); // RGB(200,100,50) -> RGB(100,50,25)
    EXPECT_EQ(HalfColour(0x00FFFFFFu), 0x007F7F7Fu);
    EXPECT_EQ(HalfColour(0xFF000000u), 0u);          // the top byte dropped
}

TEST(DvdProgress, TimeLeftAndStatistics)
{
    // The end is taken as the next day when it is smaller than the start: 86400 − 86390 + 10 = 20.
    EXPECT_DOUBLE_EQ(ElapsedSeconds(100, 150), 50);
    EXPECT_DOUBLE_EQ(ElapsedSeconds(86390, 10), 20); // across midnight
    // Time left extrapolates the average per picture: 50 s for 5 is 10 s each, and the 15
    // remaining give 150 s, shown as 2:30. A non-zero last count adds the MISSING/BAD suffix.
    EXPECT_EQ(StatusText(5, 20, 50, 0), QStringLiteral("Processed 5 of 20 time remaining: 2:30"));
    EXPECT_EQ(StatusText(1, 2, 65, 0), QStringLiteral("Processed 1 of 2 time remaining: 1:05"));
    EXPECT_EQ(StatusText(3, 4, 0, 2), QStringLiteral("Processed 3 of 4 time remaining: 0:00     MISSING/BAD: 2"));
    // Exported images are the total minus the unavailable and invalid ones, 10 − 2 − 1 = 7, and
    // lines end in CR LF.
    EXPECT_EQ(StatisticsText(2, 1, 10),
              QStringLiteral("EXPORT STATISTICS\r\n\r\nUnavailable images: \t2\r\nImages with invalid format: \t1\r\n"
                             "Images Exported: \t\t7\r\nTotal Images: \t\t10"));
}
