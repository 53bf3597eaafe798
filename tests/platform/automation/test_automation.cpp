/*
 * Tests for the automation runtime: raising errors into the shared current-error record, the Trap
 * that records the statement reached, number and date formatting, and the class table that creates
 * objects by ProgID and registers them in settings. Several tests touch process-wide state: Err(),
 * the TZ variable and the default QLocale, the static testTable and the ClassesRoot settings hive.
 * The time-zone test restores what it changes, while ProgIDs added to the class table stay for the
 * rest of the run.
 */
#include "platform/automation/Error.h"
#include "platform/automation/Object.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/ValueText.h"
#include "platform/automation/Trap.h"
#include "platform/settings/Settings.h"
#include "tests/common/HostileFiles.h"
#include "tests/common/TestSupport.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <time.h>

using namespace automation;

TEST(Errors, RaiseSetsCurrentErrorAndThrows)
{
    // Err() is shared across tests; clearing it first means the number and source checked below
    // can only come from this raise.
    Err().clear();
    try {
        raise(53, "Here/There");
        // Reaching this line would mean raise returned instead of throwing.
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number, 53);
        // The description comes from the number alone; the second argument only becomes the
        // error's source.
        EXPECT_EQ(e.description, "File not found");
        EXPECT_EQ(Err().number, 53);
        EXPECT_EQ(Err().source, "Here/There");
    }
}

TEST(Errors, TrapCapturesStatementNumberAndMapsForeignExceptions)
{
    Trap t("Grenlow/Test/Proc");
    try {
        // at() keeps only the latest statement number, so the second call replaces 10 with 20 and
        // names a section; the capture reports the last statement reached before the throw.
        t.at(10);
        t.at(20, "Allocate");
        throw std::bad_alloc();
    } catch (...) {
        // capture() runs inside catch(...) and turns the in-flight foreign exception into an
        // Error; std::bad_alloc comes out as number 7, and the same number and line are also
        // stored in Err().
        const Error e = t.capture();
        EXPECT_EQ(e.number, 7);
        EXPECT_EQ(e.line, 20);
        EXPECT_EQ(t.section(), "Allocate");
        EXPECT_EQ(Err().number, 7);
        EXPECT_EQ(Err().line, 20);
    }
}

TEST(Errors, NamedNumbersCarryTheirStandardDescriptions)
{
    // Each named constant must yield its description through the Error constructor, with no raise
    // involved.
    const struct {
        qint32 number;
        const char* description;
    } cases[] = {
        {ErrBadFileNameOrNumber, "Bad file name or number"}, // a closed file, a bad record position
        {ErrBadFileName, "Bad file name"},
        {ErrDeviceIO, "Device I/O error"},
        {ErrTooManyFiles, "Too many files"},
        {ErrInputPastEnd, "Input past end of file"},
        {ErrDiskFull, "Disk full"},
        {ErrInvalidUseOfNull, "Invalid use of Null"},
        {ErrPathFileAccess, "Path/File access error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Error(c.number).description, c.description) << c.number;
}

TEST(Errors, HexIsUpperCaseTwosComplement)
{
    // A negative number prints as its 32-bit two's-complement pattern rather than with a minus
    // sign, and zero prints as one digit with no padding.
    EXPECT_EQ(hex(-2147217900), "80040E14");
    EXPECT_EQ(hex(255), "FF");
    EXPECT_EQ(hex(0), "0");
}

TEST(Runtime, RoundingAndRanges)
{
    // Halves round to the even neighbour: 0.5 and 2.5 go down, 1.5 goes up and -1.5 goes to -2;
    // 32767.4 still fits in 16 bits.
    struct Case { double in; qint16 out; } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {32767.4, 32767}};
    for (auto c : cases)
        EXPECT_EQ(toInt16(c.in), c.out) << c.in;
    // 32767.5 would round to 32768 and -32768.6 to -32769, both outside qint16, so the conversion
    // raises an Error instead of wrapping.
    EXPECT_THROW(toInt16(32767.5), Error);
    EXPECT_THROW(toInt16(-32768.6), Error);
    // vbInt rounds toward minus infinity and vbFix toward zero, so they give different results
    // only on negative fractions.
    EXPECT_EQ(vbInt(-1.5), -2);
    EXPECT_EQ(vbFix(-1.5), -1);
}

TEST(Runtime, LogTimeStampForm)
{
    // A time of 00:05:09 checks that the midnight hour prints as 12 with am, and the 13:00 case
    // below checks 01 with pm.
    const QDateTime t(QDate(2026, 3, 7), QTime(0, 5, 9));
    const QString s = logTimeStamp(t);
    EXPECT_TRUE(s.startsWith("07 ")) << s.toStdString();
    EXPECT_TRUE(s.endsWith(" 26 12:05:09 am")) << s.toStdString();
    EXPECT_TRUE(logTimeStamp(QDateTime(QDate(2026, 3, 7), QTime(13, 0, 0))).endsWith("01:00:00 pm"));
    // A date whose time is exactly midnight prints with no time part, so the text holds no colon.
    EXPECT_FALSE(generalDate(QDateTime(QDate(2026, 3, 7), QTime(0, 0))).contains(':'));
}

TEST(Runtime, GeneralDateNamesNoTimeZone)
{
    const struct {
        const char* format;
        const char* without;
    } formats[] = {
        {"HH:mm:ss t", "HH:mm:ss"},       {"h:mm:ss AP t", "h:mm:ss AP"},    {"t HH:mm:ss", "HH:mm:ss"},
        {"HH:mm:ss (t)", "HH:mm:ss"},     {"HH:mm:ss [tt]", "HH:mm:ss"},     {"HH:mm:ss", "HH:mm:ss"},
        {"'at' HH:mm:ss t", "'at' HH:mm:ss"},
    };
    // The zone token is dropped wherever it stands, together with its brackets or parentheses and
    // the space beside it, while quoted literal text stays.
    for (const auto& f : formats)
        EXPECT_EQ(longTimeFormatWithoutZone(QString::fromLatin1(f.format)), QString::fromLatin1(f.without)) << f.format;

    // An April date in Berlin, in the C locale and two others: no zone at all (it was
    // "UTC", or "CET" in summer).
    const QByteArray tz = qgetenv("TZ");
    // TZ and the default locale are process-wide, so both are saved here and put back at the end
    // for the tests that follow.
    const QLocale before;
    qputenv("TZ", "Europe/Berlin");
    // tzset makes the C library reread TZ after qputenv changes it.
    tzset();
    const QDateTime when(QDate(2003, 4, 13), QTime(16, 45, 12));
    QLocale::setDefault(QLocale::c());
    // In the C locale the whole text is fixed: day, short month, year and 24-hour time, with no
    // zone.
    EXPECT_EQ(generalDate(when), "13 Apr 2003 16:45:12");
    for (const char* name : {"de_DE", "en_US"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        const QString text = generalDate(when);
        // Other locales only need to start with their own short date and keep the minutes and
        // seconds, since their time layout differs.
        EXPECT_TRUE(text.startsWith(QLocale().toString(when.date(), QLocale::ShortFormat) + u' ')) << name;
        for (const char* zone : {"UTC", "CET", "CEST", "GMT", "MEZ", "MESZ"})
            EXPECT_FALSE(text.contains(QLatin1String(zone))) << name << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("45:12"))) << name << ": " << text.toStdString();
    }
    QLocale::setDefault(before);
    // A null value means TZ was not set at all, so it is removed instead of being set to an empty
    // string.
    if (tz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", tz);
    tzset();
}

TEST(Runtime, ASingleIsWrittenAsItWasStored)
{
    // The fewest digits, at most seven, that read back as the same Single; a Single's
    // exact binary value has many more (5.599999904632568 for 5.6).
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {5.6f, "5.6"},          {2.8f, "2.8"},         {-27.6f, "-27.6"},     {0.1f, "0.1"},
        {0.581f, "0.581"},      {1.0f / 3, "0.3333333"}, {500.0f, "500"},     {6000.0f, "6000"},
        {0.0f, "0"},            {1234567.0f, "1234567"}, {16777216.0f, "1.677722e+07"},
        {0.004f, "0.004"},      {1e-5f, "1e-05"},      {3.4028235e38f, "3.402823e+38"},
    };
    for (const auto& c : cases) {
        // A float held in a QVariant must be written by valueText exactly as singleText writes it.
        EXPECT_EQ(singleText(c.value), QString::fromLatin1(c.text)) << c.text;
        EXPECT_EQ(valueText(QVariant(c.value)), QString::fromLatin1(c.text)) << c.text;
    }
    // Whatever is not a Single keeps Qt's text.
    EXPECT_EQ(valueText(QVariant(5.6)), "5.6");
    // A double keeps QVariant's own text, so 0.1 + 0.2 is compared against toString rather than a
    // literal.
    EXPECT_EQ(valueText(QVariant(0.1 + 0.2)), QVariant(0.1 + 0.2).toString());
    EXPECT_EQ(valueText(QVariant(QStringLiteral("f/5.6"))), "f/5.6");
}

namespace {
// The smallest possible Object: it only names its type, which is enough to see which factory ran.
struct Thing : Object {
    QString typeName() const override { return "Thing"; }
};
ClassTable& testTable()
{
    // Function-local static built on first use: one table for the whole run, so ProgIDs added in
    // one test are still present in the next.
    static ClassTable t("TestLib");
    return t;
}
} // namespace

TEST(Objects, CreateByProgIdExactCase)
{
    testTable().add("TestLib.Thing", [] { return std::make_shared<Thing>(); });
    auto a = createObject("TestLib.Thing");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->typeName(), "Thing");
    // While a created object is alive the table reports it cannot unload; releasing the last
    // shared_ptr brings the answer back to S_Ok.
    EXPECT_EQ(testTable().canUnloadNow(), S_False);
    a.reset();
    EXPECT_EQ(testTable().canUnloadNow(), S_Ok);
    try {
        // The lookup is case-sensitive, so the lowercase ProgID finds no class and raises 429.
        createObject("testlib.thing");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number, 429);
    }
}

TEST(Objects, RegisterServerWritesClassesHive)
{
    testTable().add("TestLib.Other", [] { return std::make_shared<Thing>(); });
    // Registering writes each added ProgID's InprocServer32 default value as the library path;
    // unregistering removes the ProgID keys again.
    EXPECT_EQ(testTable().registerServer("/opt/x/libTestLib.so"), S_Ok);
    auto v = settings::queryValue(settings::Root::ClassesRoot, "TestLib.Other\\InprocServer32", {});
    ASSERT_TRUE(v);
    EXPECT_EQ(v->text, "/opt/x/libTestLib.so");
    EXPECT_EQ(testTable().unregisterServer(), S_Ok);
    EXPECT_FALSE(settings::keyExists(settings::Root::ClassesRoot, "TestLib.Other"));
}

// A registration that names a FIFO (or a link to one), an endless device, a folder or a
// file that is no library makes no object (429); the loader never waits on the FIFO.
TEST(Objects, ARegisteredFileThatIsNoRegularFileMakesNoObject)
{
    // One folder holds a file of each hostile shape; n gives each shape its own ProgID and file
    // name so registrations never collide.
    const QString folder = testsupport::makeFolder("registered");
    int n = 0;
    for (const testsupport::Hostile shape : testsupport::hostileShapes()) {
        SCOPED_TRACE(testsupport::hostileName(shape));
        const QString progId = QStringLiteral("Hostile.Class%1").arg(++n);
        const QString file = folder + QStringLiteral("/library%1.so").arg(n);
        ASSERT_TRUE(testsupport::makeHostile(shape, file, 4096));
        // A registration needs both entries: the ProgID key itself and its InprocServer32 default
        // value naming the file.
        settings::setValue(settings::Root::ClassesRoot, progId, {}, {settings::RegSz, progId, 0});
        settings::setValue(settings::Root::ClassesRoot, progId + QStringLiteral("\\InprocServer32"), {},
                           {settings::RegSz, file, 0});
        // The creation runs through inChild, which hands back the bytes the lambda returns: the
        // error number, or "made" if an object came back.
        const QByteArray answer = testsupport::inChild([&] {
            try {
                createObject(progId);
            } catch (const Error& e) {
                return QByteArray::number(e.number);
            }
            return QByteArray("made");
        });
        EXPECT_EQ(answer.toStdString(), "429");
    }
}
