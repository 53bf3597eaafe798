// The slide show's rules in tables: the "SS" settings, the id list, availability,
// scaling, transitions, slide-text and pop-up geometry, panorama pages, timer chunks,
// the clock and the slide-time keys.
#include "controls/slideshow/ShowRules.h"
#include "foundation/context/ContextCls.h"
#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/scripting/Drives.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WidgetTestSupport.h"

#include <QDir>
#include <gtest/gtest.h>
#include <random>
#include <set>

#include <fcntl.h>
#include <unistd.h>

using namespace tessaly::slideshow;

namespace {

// A fresh context that holds only the given values under SSTag, read into a default-constructed
// ShowSettings. An empty list therefore shows what each id falls back to when it is absent.
ShowSettings read(const QList<QPair<QString, QString>>& values)
{
    grenlow::ContextCls ctx;
    for (const auto& v : values)
        ctx.Value(SSTag, v.first, v.second);
    ShowSettings s;
    readShowSettings(ctx, s);
    return s;
}

} // namespace

TEST(SlideShowSettings, ReadsEachIdWithItsUnitAndMissingValue)
{
    // With nothing stored, PicTime stays 6000 and ShowText reads as false. Tests below that use a
    // preset ShowSettings rely on this difference.
    const ShowSettings empty = read({});
    EXPECT_FALSE(empty.ManualAdvance);
    EXPECT_EQ(empty.PicTime, 6000);
    EXPECT_FALSE(empty.ShowText); // missing truth value: False, though it started True
    EXPECT_FLOAT_EQ(empty.TextPerTime, 0.6f);
    EXPECT_EQ(empty.Transition, QString()); // missing text: empty
    EXPECT_FLOAT_EQ(empty.AdjTrans, 1.0f);
    EXPECT_FALSE(empty.TranslucentBkg);
    EXPECT_FLOAT_EQ(empty.MaxMagnification, 10.0f);
    EXPECT_EQ(empty.Resample, 4);
    EXPECT_EQ(empty.PanPanoramas, QString());
    EXPECT_FLOAT_EQ(empty.PanAspectRatio, 2.0f);
    EXPECT_EQ(empty.PanGranularity, 1);
    EXPECT_EQ(empty.PanDelay, 0);

    // Units as traced: PicTime "4" becomes 4000 ms. TextPerTime "50", AdjTrans "250" and
    // MaxMagnification "300" are percentages and become 0.5, 2.5 and 3.0.
    const ShowSettings s = read({{"ManualAdvance", "True"}, {"PicTime", "4"}, {"ShowText", "True"},
                                 {"TextPerTime", "50"}, {"Transition", "Wipes - Dual"}, {"AdjTrans", "250"},
                                 {"TranslucentBkg", "False"}, {"MaxMagnification", "300"}, {"Resample", "2.5"},
                                 {"PanPanoramas", "Display then Pan"}, {"PanAspectRatio", "2.5"},
                                 {"PanGranularity", "3.5"}, {"PanDelay", "7"}});
    EXPECT_TRUE(s.ManualAdvance);
    EXPECT_EQ(s.PicTime, 4000);
    EXPECT_TRUE(s.ShowText);
    EXPECT_FLOAT_EQ(s.TextPerTime, 0.5f);
    EXPECT_EQ(s.Transition, QStringLiteral("Wipes - Dual"));
    EXPECT_FLOAT_EQ(s.AdjTrans, 2.5f);
    EXPECT_FALSE(s.TranslucentBkg);
    EXPECT_FLOAT_EQ(s.MaxMagnification, 3.0f);
    EXPECT_EQ(s.Resample, 2);       // halves to even
    // Unlike Resample and PanGranularity, PanAspectRatio keeps its fraction.
    EXPECT_FLOAT_EQ(s.PanAspectRatio, 2.5f); // as stored
    EXPECT_EQ(s.PanGranularity, 4); // halves to even
    EXPECT_EQ(s.PanDelay, 7);
}

TEST(SlideShowSettings, NonNumbersKeepTheStartingValueAndOverflowStopsTheReading)
{
    EXPECT_EQ(read({{"PicTime", "abc"}}).PicTime, 6000);
    // "2.5" rounds to 2 before the ×1000, giving 2000 rather than 2500.
    EXPECT_EQ(read({{"PicTime", "2.5"}}).PicTime, 2000);
    grenlow::ContextCls ctx;
    // 9999999 seconds would be 9999999000 ms. Reading it raises ErrOverflow and PicTime keeps its
    // starting 6000.
    ctx.Value(SSTag, QStringLiteral("PicTime"), QStringLiteral("9999999"));
    ctx.Value(SSTag, QStringLiteral("ShowText"), QStringLiteral("True"));
    ShowSettings s;
    s.ShowText = true;
    EXPECT_EQ(testsupport::raisedError([&] { readShowSettings(ctx, s); }), automation::ErrOverflow);
    EXPECT_EQ(s.PicTime, 6000);
}

TEST(SlideShowSettings, TextStyleIdsInOrder)
{
    // Each id is the prefix followed by the same eight suffixes in this fixed order.
    EXPECT_EQ(textStyleIds(QStringLiteral("Title")),
              QStringList({"TitleTextStyle", "TitleShadowXDepth", "TitleShadowYDepth", "TitleShadowColor",
                           "TitleFontName", "TitleFontSize", "TitleTextColor", "TitleTextHiliteColor"}));
}

TEST(SlideShowTransitions, TablesHoldTheGroupsAndCodes)
{
    const auto& groups = transitionGroups();
    ASSERT_EQ(groups.size(), 17);
    EXPECT_EQ(symEffects().size(), 330);
    // Each group's starting index in symEffects. A group runs up to the next group's start.
    const int firsts[17] = {0, 8, 30, 40, 102, 118, 132, 141, 149, 155, 239, 247, 258, 272, 294, 304, 326};
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(groups[i].first, firsts[i]) << groups[i].name;
    EXPECT_EQ(groups[13].name, QStringLiteral("Wipes - Circular Interlaced "));
    // Indexes 101 and 238 are the last entries of groups 3 and 9, one before the starts 102 and
    // 239.
    EXPECT_EQ(symEffects()[40 + 61], 2554);
    EXPECT_EQ(symEffects()[155 + 83], 6525);
}

TEST(SlideShowTransitions, EffectIndexTable)
{
    // Codes fall in runs, and each run continues counting from where the previous one ended. For
    // example, 2000..2554 gives 1..555 and 4000 continues at 556. 16000 gets the same 1935 as
    // 15035.
    const std::pair<int, int> cases[] = {{2000, 1},    {2554, 555},   {4000, 556},  {4029, 585},  {5000, 586},
                                         {5263, 849},  {6000, 850},   {6525, 1375}, {7000, 1376}, {7263, 1639},
                                         {15000, 1900}, {15035, 1935}, {16000, 1935}, {16035, 1970}};
    for (const auto& c : cases)
        EXPECT_EQ(effectIndex(c.first), c.second) << c.first;
}

TEST(SlideShowTransitions, SeededDrawsFollowTheSpeedRule)
{
    // Every draw walks the numbers of a seeded sequence; rows 13 and 14 only above 400 MHz.
    for (qint32 mhz : {400, 401}) {
        // Both passes reseed with 7, so the same 4000 numbers feed 400 MHz and 401 MHz. Codes
        // 7000..7007 may appear only in the second pass.
        std::mt19937 gen(7);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        Random rnd = [&] { return u(gen); };
        bool rolls = false;
        for (int i = 0; i < 4000; ++i) {
            const qint16 e = drawRandomEffect(rnd, mhz);
            if (e >= 7000 && e <= 7007)
                rolls = true;
        }
        EXPECT_EQ(rolls, mhz == 401) << mhz;
    }
    // Row 13 drawn at 400 MHz becomes row 11: a draw of k = 13 (12/19) then 0.
    std::vector<double> seq = {12.5 / 19, 0.0};
    size_t n = 0;
    // The two values repeat, so each call sees 12.5/19 first and then 0.0.
    Random fixed = [&] { return seq[n++ % seq.size()]; };
    EXPECT_EQ(drawRandomEffect(fixed, 400), 6000);
    // Reset so that the 401 MHz call sees the same two values.
    n = 0;
    EXPECT_EQ(drawRandomEffect(fixed, 401), 7000);
}

TEST(SlideShowTransitions, GroupsAndSymmetricalDraws)
{
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Random rnd = [&] { return u(gen); };
    std::set<int> dual, groups;
    for (int i = 0; i < 400; ++i)
        dual.insert(drawGroupEffect(rnd, QStringLiteral("Wipes - Elliptical Dual")));
    // 400 seeded draws from the four-member group yield exactly its four codes and nothing else.
    EXPECT_EQ(dual, (std::set<int>{16032, 16033, 16034, 16035}));
    // Each symmetrical draw is mapped back to its group by searching every group's members. All 17
    // groups must be hit within 2000 draws.
    for (int i = 0; i < 2000; ++i) {
        const qint16 e = drawSymmetricalEffect(rnd);
        for (int g = 0; g < 17; ++g) {
            const auto& grp = transitionGroups()[g];
            for (int m = 0; m < grp.members; ++m)
                if (symEffects()[grp.first + m] == e)
                    groups.insert(g);
        }
    }
    EXPECT_EQ(groups.size(), 17u);
    // The name without the group's trailing blank is not found, so names must match exactly.
    // "random" is not a group name either.
    EXPECT_EQ(drawGroupEffect(rnd, QStringLiteral("Wipes - Circular Interlaced")), -1);
    EXPECT_EQ(drawGroupEffect(rnd, QStringLiteral("random")), -1);
}

TEST(SlideShowFeed, AvailabilityOnATestVolumeTable)
{
    const QString root = testsupport::makeFolder(QStringLiteral("vol"));
    const QString file = testsupport::writeFile(root + QStringLiteral("/pic.jpg"), "x");
    // Raw bytes that are not valid UTF-8, created with open() so that Qt's file-name conversion is
    // not involved. `fsname::decode` gives the QString that must find them again.
    const QByteArray latin1Bytes = fsname::encode(root) + "/caf\xe9.jpg";
    const int fd = ::open(latin1Bytes.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString latin1 = fsname::decode(latin1Bytes);
    scripting::Volume card;
    card.letter = QStringLiteral("E");
    card.mountPoint = root;
    card.type = scripting::Removable;
    card.volumeName = QStringLiteral("CARD");
    card.serialNumber = 1234;
    // A copy of the card with its own letter and mount point, marked not ready.
    scripting::Volume gone = card;
    gone.letter = QStringLiteral("F");
    gone.mountPoint = root + QStringLiteral("/notready");
    gone.ready = false;
    QDir().mkpath(gone.mountPoint);
    scripting::Volume sys;
    sys.letter = QStringLiteral("C");
    sys.mountPoint = QStringLiteral("/");
    // The table is installed for the whole process. The ASSERT above returns before this line, so
    // a failure there leaves no table behind.
    auto table = std::make_shared<scripting::FixedVolumeTable>(QList<scripting::Volume>{sys, card, gone});
    scripting::setVolumeTable(table);
    struct Case {
        QString name;
        qint32 sn;
        QString label;
        Availability expected;
    };
    // Serial number 0 with no label skips the volume check. A name ending in "/" counts as having
    // no name. A path under the not-ready mount reports DriveNotReady, and a relative path has no
    // drive.
    const Case cases[] = {
        {file, 0, {}, Availability::Available},
        {file, 1234, QStringLiteral("card"), Availability::Available},
        {file, 1234, QStringLiteral("CARD"), Availability::OtherVolume}, // letter case counts
        {file, 99, QStringLiteral("card"), Availability::OtherVolume},
        {root + QStringLiteral("/none.jpg"), 0, {}, Availability::NoFile},
        {root + QStringLiteral("/"), 0, {}, Availability::NoName},
        {QString(), 0, {}, Availability::NoName},
        {gone.mountPoint + QStringLiteral("/a.jpg"), 0, {}, Availability::DriveNotReady},
        {QStringLiteral("relative.jpg"), 0, {}, Availability::NoDrive},
        {latin1, 0, {}, Availability::Available}, // a name that is not UTF-8, found by its bytes
        {fsname::decode(fsname::encode(root) + "/none\xe9.jpg"), 0, {}, Availability::NoFile},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(pictureAvailability(c.name, c.sn, c.label)), int(c.expected)) << c.name << " " << c.sn;
    // Puts the default volume table back for later tests.
    scripting::setVolumeTable(nullptr);
}

TEST(SlideShowFeed, CropIsIntersectedWithThePicture)
{
    FeedRecord r;
    r.srcHeight = 0;
    r.srcWidth = 500;
    // A zero height gives an empty crop even with a width.
    EXPECT_TRUE(cropRectangle(r, 800, 600).isEmpty());
    // Fields 5 to 8 are srcTop, srcLeft, srcHeight and srcWidth. Top 100, left 50, height 400,
    // width 300 give QRect(x 50, y 100, w 300, h 400).
    r = FeedRecord{{}, 0, 0, {}, 100, 50, 400, 300, {}, 0};
    EXPECT_EQ(cropRectangle(r, 800, 600), QRect(50, 100, 300, 400));
    // Left 700, width 300 runs past the 800-wide picture and is clipped to width 100. Top 500,
    // height 400 is clipped at 600 to height 100.
    r = FeedRecord{{}, 0, 0, {}, 500, 700, 400, 300, {}, 0};
    EXPECT_EQ(cropRectangle(r, 800, 600), QRect(700, 500, 100, 100));
    // A start outside the 800 × 600 picture leaves nothing.
    r = FeedRecord{{}, 0, 0, {}, 900, 900, 10, 10, {}, 0};
    EXPECT_TRUE(cropRectangle(r, 800, 600).isEmpty());
}

TEST(SlideShowFeed, ScalingForTheScreen)
{
    ShowSettings s;
    s.PanPanoramas = QStringLiteral("Display then Pan");
    s.PanAspectRatio = 2;
    s.MaxMagnification = 10;
    const QSizeF screen(1024, 768);
    // 3000 × 1000 has aspect 3, at least PanAspectRatio 2, so it is a panorama. It is scaled to
    // the screen height: 3000 × 768 / 1000 = 2304.
    ScaleTarget t = scaleForScreen(3000, 1000, screen, screen, s);
    EXPECT_EQ(int(t.fit), int(Fit::Panorama));
    EXPECT_DOUBLE_EQ(t.width, 2304);
    EXPECT_DOUBLE_EQ(t.height, 768);
    s.PanPanoramas = QStringLiteral("Display only");
    // Without panning the same picture fits the width: 1000 × 1024 / 3000 ≈ 341.33.
    t = scaleForScreen(3000, 1000, screen, screen, s);
    EXPECT_EQ(int(t.fit), int(Fit::Landscape));
    EXPECT_DOUBLE_EQ(t.width, 1024);
    EXPECT_NEAR(t.height, 341.33, 0.01);
    s.MaxMagnification = 3;
    // A fit would magnify 200 × 150 by 5.12. MaxMagnification 3 caps it at 600 × 450.
    t = scaleForScreen(200, 150, screen, screen, s);
    EXPECT_DOUBLE_EQ(t.width, 600);
    EXPECT_DOUBLE_EQ(t.height, 450);
    // A tall picture fits the height: 768 high and 600 × 768 / 1200 = 384 wide.
    t = scaleForScreen(600, 1200, screen, screen, s);
    EXPECT_EQ(int(t.fit), int(Fit::Portrait));
    EXPECT_DOUBLE_EQ(t.height, 768);
    EXPECT_DOUBLE_EQ(t.width, 384);
    // A picture already the screen's size needs no resize.
    t = scaleForScreen(1024, 768, screen, screen, s);
    EXPECT_FALSE(t.resize);
}

TEST(SlideShowPaint, PanoramaTestAndPages)
{
    ShowSettings s;
    s.PanPanoramas = QStringLiteral("Display then Pan");
    s.PanAspectRatio = 2;
    EXPECT_TRUE(isPanorama(3840, 768, 1024, 768, s));
    s.PanPanoramas = QStringLiteral("Display");
    // Only the "Display then Pan" setting makes a wide picture a panorama.
    EXPECT_FALSE(isPanorama(3840, 768, 1024, 768, s));
    // 3840 = 768 + 3 × 1024. The remainder, 768, comes first, drawn right-aligned at 1024 − 768 =
    // 256, and then three full pages follow.
    const QList<PanPage> pages = panoramaPages(3840, 1024);
    ASSERT_EQ(pages.size(), 4);
    EXPECT_EQ(pages[0].destLeft, 256);
    EXPECT_EQ(pages[0].srcLeft, 0);
    EXPECT_EQ(pages[0].srcWidth, 768);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(pages[i].destLeft, 0);
        EXPECT_EQ(pages[i].srcLeft, 768 + (i - 1) * 1024);
        EXPECT_EQ(pages[i].srcWidth, 1024);
    }
    // With no remainder every page is full, so the first page starts at 0.
    const QList<PanPage> two = panoramaPages(2048, 1024);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].destLeft, 0);
    EXPECT_EQ(two[1].srcLeft, 1024);
}

TEST(SlideShowPaint, WordsTextTimesAndNotice)
{
    // Runs of blanks count as one separator, and an empty text still gives 1.
    EXPECT_EQ(wordCountPlusOne(QStringLiteral("one two three four")), 5);
    EXPECT_EQ(wordCountPlusOne(QStringLiteral("  one  two  ")), 3);
    EXPECT_EQ(wordCountPlusOne(QString()), 1);
    ShowSettings s;
    s.TextPerTime = 0.6f;
    // Up to a count of 8 there is no extra time. Each count above 8 adds 450 × TextPerTime = 270
    // ms, so 11 gives 3 × 270 = 810.
    EXPECT_EQ(extraTextTimeFor(8, s), 0);
    EXPECT_EQ(extraTextTimeFor(9, s), 270);
    EXPECT_EQ(extraTextTimeFor(11, s), 810);
    s.PanPanoramas = QStringLiteral("Display then Pan");
    // A text without leading markup is centred. One that starts with markup keeps it as given, and
    // the notice follows on its own line.
    EXPECT_EQ(slideTextToDraw(QStringLiteral("a"), true, s),
              QStringLiteral("«center»a«/center»«br»«center»(panorama is about to be panned)«/center»"));
    EXPECT_EQ(slideTextToDraw(QStringLiteral("«bold»a"), true, s),
              QStringLiteral("«bold»a«br»«center»(panorama is about to be panned)«/center»"));
    EXPECT_EQ(slideTextToDraw(QStringLiteral("a"), false, s), QStringLiteral("a"));
    s.PanPanoramas = QStringLiteral("Pan (no info)");
    // The notice is added only for a panorama under "Display then Pan".
    EXPECT_EQ(slideTextToDraw(QStringLiteral("a"), true, s), QStringLiteral("a"));
}

TEST(SlideShowPaint, SlideTextPlacement)
{
    // Fixed metrics: lines 20 pixels high on a 1024 x 768 screen.
    // One line with room below the picture: 10 pixels above the screen's edge, no panel.
    TitleLayout l = titleLayout(QRectF(112, 84, 800, 600), 1024, 768, 20, 20, 300, 15);
    // The picture's bottom is at 684, so a single 20-pixel line fits below it: top 768 − 20 − 10 =
    // 738, centred at (1024 − 300) / 2 = 362.
    EXPECT_EQ(l.text.top(), 768 - 20 - 10);
    EXPECT_EQ(l.text.left(), (1024 - 300) / 2);
    EXPECT_FALSE(l.panel);
    // Three lines, one fits below (bottom 724: free = floor(24 / 20) = 1).
    l = titleLayout(QRectF(112, 24, 800, 700), 1024, 768, 60, 20, 300, 15);
    EXPECT_EQ(l.freeLines, 1);
    EXPECT_EQ(l.text.top(), 724 - 2 * 20 - 1);
    ASSERT_TRUE(l.panel);
    // The panel reaches 50 pixels past each side of the 300-wide text, giving left 312 and width
    // 400.
    EXPECT_EQ(l.panelRect.left(), 362 - 50);
    EXPECT_EQ(l.panelRect.width(), 400);
    EXPECT_GE(l.panelRect.bottom(), 768);
    // A picture that fills the height: free = -1, two lines get top SH - 3 x line - 1.
    l = titleLayout(QRectF(128, 0, 768, 768), 1024, 768, 40, 20, 300, 15);
    EXPECT_EQ(l.freeLines, -1);
    EXPECT_EQ(l.text.top(), 768 - 3 * 20 - 1);
    EXPECT_TRUE(l.panel);
    // Margin 80 for a text 2000 wide; a panel 1000 wide is at least 600 high.
    l = titleLayout(QRectF(0, 0, 1024, 768), 1024, 768, 20, 20, 2000, 15);
    EXPECT_EQ(l.panelRect.width(), 2000 + 160);
    l = titleLayout(QRectF(0, 0, 1024, 768), 1024, 768, 20, 20, 900, 15);
    EXPECT_EQ(l.panelRect.width(), 1000);
    EXPECT_GE(l.panelRect.height(), 600);
}

TEST(SlideShowPaint, PopupGeometry)
{
    auto width = [](const QString& s) { return 10.0 * s.size(); }; // 10 pixels a character
    const QRectF pic(0, 0, 1200, 900);
    // The picture is split into 400 × 300 thirds. Position 0 becomes 5, the middle cell, and the
    // box is centred in it.
    PopupLayout l = popupLayout(0, QStringLiteral("twelve chars"), pic, width, 20);
    EXPECT_EQ(l.position, 5);
    EXPECT_EQ(l.lines, 1);
    EXPECT_EQ(l.boxWidth, 126); // 1.05 x 120
    EXPECT_EQ(l.text.left(), qRound((400 - 126) / 2.0 + 400));
    EXPECT_EQ(l.text.top(), qRound((300 - 20) / 2.0 + 300));
    l = popupLayout(1, QStringLiteral("a b c d e f g"), pic, width, 20);
    EXPECT_EQ(l.words, 7);
    EXPECT_EQ(l.extraTextTime, 5500);
    // Position 1 is the top-left cell, so there is no 400 offset.
    EXPECT_EQ(l.text.left(), qRound((400 - l.boxWidth) / 2.0));
    l = popupLayout(9, QStringLiteral("ab\ncd"), pic, width, 20);
    EXPECT_EQ(l.lines, 2);
    EXPECT_EQ(l.brokenLines, QStringList({"ab", "cd"}));
    // Two lines of height 20 give 40.
    EXPECT_EQ(l.textHeight, 40);
    // Width limit 300: a long note breaks after its last blank.
    l = popupLayout(5, QStringLiteral("aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd"), pic, width, 20);
    // 43 characters would be 430 pixels, above the 300 limit, so the box stays at 300 and the
    // first line keeps 21 characters.
    EXPECT_EQ(l.boxWidth, 300);
    EXPECT_EQ(l.brokenLines.first(), QStringLiteral("aaaaaaaaaa bbbbbbbbbb"));
}

TEST(SlideShowTiming, TimerChunksClockAndKeys)
{
    EXPECT_EQ(timerForWait(4500).interval, 4500);
    EXPECT_EQ(timerForWait(65535).interval, 65534);
    // Longer waits run in chunks of at most 65535, and `left` still holds the whole 70000.
    EXPECT_EQ(timerForWait(70000).interval, 65535);
    EXPECT_EQ(timerForWait(70000).left, 70000);
    // From 86399.5 to 0.5 the count passes the 86400 mark, giving 1 second, not a negative value.
    EXPECT_DOUBLE_EQ(milliSecDiff(86399.5, 0.5), 1000);
    EXPECT_DOUBLE_EQ(milliSecDiff(500, 400), 150);
    EXPECT_DOUBLE_EQ(milliSecDiff(10, 11.5), 1500);
    struct KeyCase {
        bool plus;
        qint32 from, to;
        const char* feedback;
    };
    // Plus adds 1000 from 1000 upward and 200 below it, so 900 becomes 1100. Minus takes 1000
    // above 1000 and 200 from 1000 downward, and never goes below 100, so 1100 becomes 100.
    const KeyCase keys[] = {{true, 6000, 7000, "7"}, {false, 6000, 5000, "5"}, {true, 1000, 2000, "2"},
                            {false, 1000, 800, "0.8"}, {false, 300, 100, "0.1"}, {false, 100, 100, "0.1"},
                            {true, 900, 1100, "1.1"},  {true, 1100, 2100, "2.1"}, {false, 1100, 100, "0.1"}};
    for (const KeyCase& k : keys) {
        const TimeKey r = k.plus ? plusKey(k.from) : minusKey(k.from);
        EXPECT_EQ(r.picTime, k.to) << k.from;
        // The feedback is the new time in seconds in the current locale, with one decimal only
        // when the cases' text has one.
        EXPECT_EQ(r.feedback, QLocale().toString(QString::fromLatin1(k.feedback).toDouble(), 'f',
                                                  QByteArray(k.feedback).contains('.') ? 1 : 0))
            << k.from;
    }
}
