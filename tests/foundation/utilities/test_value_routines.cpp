/*
 * Tests the value helpers: the largest or smallest of a list of variants, dates written and read
 * as six colon-separated numbers, the English truth words, field names built from display names,
 * fraction reduction and Pause. Most tests are tables of input and expected output run in a loop,
 * each failure naming its input. Error cases go through raisedError and compare the run-time error
 * number; some also check the source Err() records.
 */
#include "foundation/utilities/ValueRoutines.h"
#include "tests/common/TestSupport.h"
#include "tests/common/Allowance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace utilities;
using testsupport::raisedError;

namespace {
// Empty is an invalid variant with no type; Null holds a nullptr, and the truth-word table expects
// the same answers for both.
const QVariant Empty;
const QVariant Null = QVariant::fromValue(nullptr);
} // namespace

TEST(ValueRoutines, MaxOfAndMinOf)
{
    EXPECT_EQ(MaxOf({200, 150}).toInt(), 200);
    EXPECT_EQ(MinOf({200, 150}).toInt(), 150);
    EXPECT_EQ(MaxOf({3, 9.5, -2, 9.5}).toDouble(), 9.5);
    EXPECT_EQ(MinOf({3, 9.5, -2, qint16(-2)}).metaType().id(), QMetaType::Int) << "the first of equal values";

    // A qint16 5 and a double 5.0 compare equal, so the type of the answer shows which was kept:
    // in either order, the first in the list.
    const QVariant five16 = QVariant::fromValue<qint16>(5);
    const QVariant m = MaxOf({five16, 5.0});
    EXPECT_EQ(m.metaType().id(), QMetaType::Short) << "equal values: the first, with its own type";
    EXPECT_EQ(MinOf({5.0, five16}).metaType().id(), QMetaType::Double);
    EXPECT_EQ(MaxOf({QVariant::fromValue<qint16>(7)}).metaType().id(), QMetaType::Short);

    // An empty list raises 9 from either routine.
    EXPECT_EQ(raisedError([] { MaxOf({}); }), 9);
    EXPECT_EQ(raisedError([] { MinOf({}); }), 9);
    // Err().source names the routine that raised last, here MinOf from the second call.
    EXPECT_EQ(automation::Err().source, "Utilities/MinOf");
}

TEST(ValueRoutines, ColonDatesRoundTrip)
{
    const struct {
        QDateTime date;
        const char* text;
    } cases[] = {
        {QDateTime(QDate(2003, 7, 4), QTime(9, 5, 0)), "2003:7:4:9:5:0"},
        {QDateTime(QDate(2004, 12, 31), QTime(23, 59, 58)), "2004:12:31:23:59:58"},
        {QDateTime(QDate(100, 1, 1), QTime(0, 0, 0)), "100:1:1:0:0:0"},
        {QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)), "9999:12:31:23:59:59"},
    };
    // Dates are written without leading zeros; reading a text back and writing it again must give
    // the same text.
    for (const auto& c : cases) {
        EXPECT_EQ(DateToColonString(c.date), c.text);
        EXPECT_EQ(ColonStringToDate(c.text), c.date) << c.text;
        EXPECT_EQ(DateToColonString(ColonStringToDate(c.text)), c.text);
    }
    // The text does not depend on the locale.
    const QLocale before;
    // A locale with its own digits would change the text if either routine formatted or parsed by
    // locale.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(DateToColonString(cases[0].date), "2003:7:4:9:5:0");
    EXPECT_EQ(ColonStringToDate("2003:7:4:9:5:0"), cases[0].date);
    QLocale::setDefault(before);
    // An invalid QDateTime raises 13.
    EXPECT_EQ(raisedError([] { DateToColonString(QDateTime()); }), 13);
}

TEST(ValueRoutines, ColonDatesCarryLikeDateSerial)
{
    // Out-of-range parts carry into larger ones: month 13 of 2003 is January 2004, day 0 of March
    // is 28 February, hour -1 of 4 July is 23:00 on 3 July, and 90 minutes 61 seconds become
    // 1:31:01. Years 3 and 95 become 2003 and 1995; spaces around a number and parts after the
    // sixth are ignored.
    const struct {
        const char* text;
        QDateTime date;
    } cases[] = {
        {"2003:13:1:0:0:0", QDateTime(QDate(2004, 1, 1), QTime(0, 0))},
        {"2003:0:1:0:0:0", QDateTime(QDate(2002, 12, 1), QTime(0, 0))},
        {"2003:1:32:0:0:0", QDateTime(QDate(2003, 2, 1), QTime(0, 0))},
        {"2003:3:0:0:0:0", QDateTime(QDate(2003, 2, 28), QTime(0, 0))},
        {"2003:7:4:25:0:0", QDateTime(QDate(2003, 7, 5), QTime(1, 0))},
        {"2003:7:4:-1:0:0", QDateTime(QDate(2003, 7, 3), QTime(23, 0))},
        {"2003:7:4:0:90:61", QDateTime(QDate(2003, 7, 4), QTime(1, 31, 1))},
        {"3:7:4:0:0:0", QDateTime(QDate(2003, 7, 4), QTime(0, 0))},
        {"95:7:4:0:0:0", QDateTime(QDate(1995, 7, 4), QTime(0, 0))},
        {" 2003 :7:4:9:5:0:extra:pieces", QDateTime(QDate(2003, 7, 4), QTime(9, 5))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColonStringToDate(c.text), c.date) << c.text;
}

TEST(ValueRoutines, ColonDateErrors)
{
    // Fewer than six parts raise 9, a non-number or empty text 13, a year of 40000 or 99999
    // seconds 6, and year 10000 raises 5. "2003:x:4" gives 13 rather than 9, so the bad number is
    // reported before the short count.
    const struct {
        const char* text;
        qint32 error;
    } cases[] = {
        {"2003:7:4", 9},          {"2003:7:4:9:5", 9},  {"", 13},
        {"2003:July:4:0:0:0", 13}, {"2003:7:4:0:x:0", 13}, {"40000:1:1:0:0:0", 6},
        {"2003:7:4:0:0:99999", 6}, {"10000:1:1:0:0:0", 5}, {"2003:x:4", 13},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(raisedError([&] { ColonStringToDate(c.text); }), c.error) << c.text;
    }
    // All failing cases record this routine as the source.
    EXPECT_EQ(automation::Err().source, "Utilities/ColonStringToDate");
}

TEST(ValueRoutines, EnglishTruthWords)
{
    automation::Err().clear();
    // English is True for "True" in any case, a non-zero number text, true, any non-zero number
    // and the date; isBoolean only for the two words in any case and real booleans; notEnglish is
    // False only for the exact texts "True" and "False"; toEnglish gives True only for texts and
    // booleans that are true, never for numbers or dates.
    const struct {
        QVariant value;
        bool english;
        bool isBoolean;
        bool notEnglish;
        const char* toEnglish;
    } cases[] = {
        {QStringLiteral("True"), true, true, false, "True"},
        {QStringLiteral("False"), false, true, false, "False"},
        {QStringLiteral("TRUE"), true, true, true, "True"},
        {QStringLiteral("false"), false, true, true, "False"},
        {QStringLiteral("yes"), false, false, true, "False"},
        {QStringLiteral(""), false, false, true, "False"},
        {QStringLiteral("2"), true, false, true, "True"},
        {QStringLiteral("0"), false, false, true, "False"},
        {QStringLiteral("4 July 2003"), false, false, true, "False"},
        {true, true, true, true, "True"},
        {false, false, true, true, "False"},
        {2, true, false, true, "False"},
        {1, true, false, true, "False"},
        {0.0, false, false, true, "False"},
        {QDateTime(QDate(2003, 7, 4), QTime(0, 0)), true, false, true, "False"},
        {Empty, false, false, true, "False"},
        {Null, false, false, true, "False"},
    };
    for (const auto& c : cases) {
        // An Empty variant has no type name, so it is labelled by hand in failure messages.
        const std::string what = c.value.typeName() ? std::string(c.value.typeName()) + " " + c.value.toString().toStdString() : "Empty";
        EXPECT_EQ(EnglishBooleanValue(c.value), c.english) << what;
        EXPECT_EQ(IsBoolean(c.value), c.isBoolean) << what;
        EXPECT_EQ(IsNotEnglishBoolean(c.value), c.notEnglish) << what;
        EXPECT_EQ(BooleanToEnglish(c.value), c.toEnglish) << what;
    }
    EXPECT_EQ(automation::Err().number, 0) << "failed conversions leave no error behind";
}

TEST(ValueRoutines, FieldNamesFromDisplayNames)
{
    // Only EXIF or IPTC followed by more words gives a field name: the prefix, an underscore, then
    // the words joined; a single letter before a hyphen is lowered, as F-Number gives fNumber,
    // while By-line keeps its capital. A prefix alone, EXIF2 and other first words stay as given.
    const struct {
        const char* display;
        const char* field;
    } cases[] = {
        {"EXIF Exposure Time", "EXIF_ExposureTime"},
        {"EXIF F-Number", "EXIF_fNumber"},
        {"IPTC Object Name", "IPTC_ObjectName"},
        {"Picture Description", "Picture Description"},
        {"GPS Latitude", "GPS Latitude"},
        {"EXIF", "EXIF"},
        {"EXIF2 Version", "EXIF2 Version"},
        {"IPTC By-line Title", "IPTC_By-lineTitle"},
        {"EXIF Focal Plane X-Resolution", "EXIF_FocalPlanexResolution"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayNameToFieldName(c.display), c.field) << c.display;

    // An empty text counts as all letters, and so does an accented letter; digits, spaces,
    // underscores and hyphens do not.
    EXPECT_TRUE(IsAllLetters(""));
    EXPECT_TRUE(IsAllLetters(QStringLiteral("Ex\u00e9")));
    for (const char* no : {"EXIF2", "A B", "A_B", "A-B", "1"})
        EXPECT_FALSE(IsAllLetters(no)) << no;
}

TEST(ValueRoutines, ReduceFraction)
{
    // Both numbers are divided by their greatest common divisor, as 12/18 by 6 gives 2/3;
    // 2147483646/1073741823 becomes 2/1 even at the top of the qint32 range.
    const struct {
        qint32 n, d, rn, rd;
    } cases[] = {
        {12, 18, 2, 3},   {4, 8, 1, 2},     {10, 15, 2, 3},  {7, 7, 1, 1},   {0, 5, 0, 5},
        {-6, 4, -6, 4},   {1, 125, 1, 125}, {6, 1, 6, 1},    {300, 100, 3, 1},
        {2147483646, 2147483647, 2147483646, 2147483647}, {2147483646, 1073741823, 2, 1},
    };
    for (const auto& c : cases) {
        qint32 n = c.n, d = c.d;
        ReduceFraction(n, d);
        EXPECT_EQ(n, c.rn) << c.n << "/" << c.d;
        EXPECT_EQ(d, c.rd) << c.n << "/" << c.d;
    }
}

TEST(ValueRoutines, PauseKeepsTheMessageLoopRunning)
{
    bool fired = false;
    // The 10 ms timer can fire only if Pause runs the event loop during its 50 ms wait.
    QTimer::singleShot(10, [&] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    Pause(0.05f);
    EXPECT_TRUE(fired) << "timers run during the pause";
    EXPECT_GT(clock.nsecsElapsed(), 50'000'000) << "returns only once more than the time has passed";

    // Zero, negative and day-long waits give the loop one turn and return.
    for (const float s : {0.0f, -3.0f, 86400.0f, 1e9f}) {
        bool posted = false;
        // A queued call runs only when the loop turns, so posted shows Pause processed events at
        // least once even when it waits no time.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { posted = true; }, Qt::QueuedConnection);
        clock.restart();
        Pause(s);
        EXPECT_TRUE(posted) << s;
        EXPECT_LT(clock.elapsed(), testsupport::ChildProgramAllowanceMs) << s; // not the time asked for
    }
}
