// LaunchApp, GetSpecialFolder, FileTimeToDate and ElapsedMilliseconds.

#include "controls/fundamentals/Global.h"
#include "controls/modules/LaunchAppl.h"
#include "controls/modules/MGetSpecialfolder.h"
#include "controls/modules/TimeRoutines.h"
#include "platform/forms/Modal.h"
#include "platform/system/Desktop.h"
#include "tests/common/RecordingServices.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace tessaly;

// Only web addresses and existing documents that are not executable reach the platform; everything
// else returns false with a reason text.
TEST(LaunchApp, OpensAddressesAndDocumentsOnly)
{
    testsupport::RecordingServices services;
    setLibraryFoundation(&services);
    os::clearLaunchRequests();
    forms::clearShownLog();
    const QString doc = testsupport::writeFile(testsupport::testRoot() + "/docs/readme.pdf", "%PDF-1.4\n");
    const QString program = testsupport::writeFile(testsupport::testRoot() + "/docs/update", "#!/bin/sh\n");
    // Setting the execute bit is what turns this script into "Access denied" rather than a
    // document to open.
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);

    struct Case {
        QString file;
        bool opened;
        QString failure;
    } cases[] = {
        {"https://www.example.org/update", true, ""},
        {"http://www.example.org/", true, ""},
        {doc, true, ""},
        {testsupport::testRoot() + "/docs/none.pdf", false, "File not found"},
        {testsupport::testRoot() + "/none/none.pdf", false, "Path not found"},
        {program, false, "Access denied"},
        {"file://" + doc, false, "No association for file extension"},
        {"ms-settings:display", false, "No association for file extension"},
        {"", false, "File not found"},
    };
    for (const Case& c : cases) {
        // The reason starts as "unchanged" to show that every call writes it, "" on success
        // included.
        QString failure = "unchanged";
        EXPECT_EQ(LaunchApp(c.file, &failure), c.opened) << c.file.toStdString();
        EXPECT_EQ(failure, c.failure) << c.file.toStdString();
    }
    EXPECT_FALSE(LaunchApp(testsupport::testRoot() + "/docs/none.pdf")); // the reason is optional

    // Only the three opened cases were sent, and requests[2] shows that the document went out as a
    // file URL rather than a plain path.
    const QList<QUrl> requests = os::launchRequests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0], QUrl("https://www.example.org/update"));
    EXPECT_EQ(requests[2], QUrl::fromLocalFile(doc));
    // A refusal is neither shown nor logged.
    EXPECT_TRUE(forms::shownLog().isEmpty());
    // No call reached the recording services, so nothing was logged.
    EXPECT_TRUE(services.calls.isEmpty());
    setLibraryFoundation(nullptr);
}

// Codes outside the table, 0 and 17 among them, give "Unknown error".
TEST(LaunchApp, ResultTexts)
{
    struct Case {
        qint32 result;
        const char* text;
    } cases[] = {
        {2, "File not found"}, {3, "Path not found"}, {5, "Access denied"}, {8, "Out of memory"},
        {11, "Invalid EXE file or error in EXE image"}, {26, "A sharing violation occurred"},
        {27, "Incomplete or invalid file association"}, {28, "DDE Time out"}, {29, "DDE transaction failed"},
        {30, "DDE busy"}, {31, "No association for file extension"}, {32, "DLL not found"}, {0, "Unknown error"},
        {17, "Unknown error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LaunchResultText(c.result), c.text) << c.result;
}

TEST(SpecialFolder, DocumentsAndApplicationData)
{
    // Both sides go through cleanPath, so a doubled or trailing "/" in HOME or XDG_DATA_HOME
    // cannot break the comparison.
    EXPECT_EQ(GetSpecialFolder(5), QDir::cleanPath(qEnvironmentVariable("HOME") + "/Documents"));
    EXPECT_EQ(GetSpecialFolder(26), QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME")));
    // A folder number with no mapping gives an empty string rather than an error.
    EXPECT_EQ(GetSpecialFolder(0x3B), "");
}

namespace {

// The number of 100-nanosecond ticks from 1601-01-01 to 1970-01-01 UTC, as the cases below mapping
// 0 and this value to those dates show.
constexpr quint64 EpochDifference = 116444736000000000ULL;

// Seconds times 10,000,000 plus milliseconds times 10,000 gives 100-nanosecond ticks, and the
// offset moves the count to start at 1601.
quint64 fileTime(const QDateTime& utc, int ms = 0)
{
    return quint64(utc.toSecsSinceEpoch()) * 10000000ULL + quint64(ms) * 10000ULL + EpochDifference;
}

} // namespace

TEST(FileTimeToDate, LocalTimeWithoutMilliseconds)
{
    // One hour east of coordinated universal time, no summer time.
    setenv("TZ", "XYZ-1", 1);
    // tzset makes the C library reread TZ, so the conversion uses the fixed zone set just above.
    tzset();
    const QDateTime utc(QDate(2003, 12, 31), QTime(23, 30, 0), Qt::UTC);
    struct Case {
        quint64 fileTime;
        QDateTime local;
    } cases[] = {
        {fileTime(utc, 999), QDateTime(QDate(2004, 1, 1), QTime(0, 30, 0))},
        {fileTime(utc) + 9999, QDateTime(QDate(2004, 1, 1), QTime(0, 30, 0))},
        {fileTime(utc) - 1, QDateTime(QDate(2004, 1, 1), QTime(0, 29, 59))},
        {EpochDifference, QDateTime(QDate(1970, 1, 1), QTime(1, 0, 0))},
        {0, QDateTime(QDate(1601, 1, 1), QTime(1, 0, 0))},
    };
    // Fractions of a second are dropped, not rounded: 999 ms and 9999 ticks both stay at 00:30:00,
    // while one tick less falls back to 00:29:59.
    for (const Case& c : cases) {
        const QDateTime d = FileTimeToDate(c.fileTime);
        EXPECT_EQ(d.date(), c.local.date()) << c.fileTime;
        EXPECT_EQ(d.time(), c.local.time()) << c.fileTime;
    }
    try {
        // A value with the top bit set raises 5 instead of returning a date.
        FileTimeToDate(0x8000000000000000ULL);
        ADD_FAILURE() << "no error";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.number, 5);
    }
}

// The result is the clock minus the start, converted from seconds: 1000.75 - 1000 = 0.75 s gives
// 750.
TEST(ElapsedMilliseconds, MonotonicClock)
{
    double now = 1000.0;
    setElapsedClock([&] { return now; });
    struct Case {
        double start, now, ms;
    } cases[] = {
        {1000.0, 1000.75, 750.0},
        {86399.5, 86400.25, 750.0}, // midnight means nothing to this clock
        {5.0, 5.0, 0.0},
        {5000.0, 4000.0, 150.0},    // a start this clock never gave
    };
    for (const Case& c : cases) {
        now = c.now;
        EXPECT_DOUBLE_EQ(ElapsedMilliseconds(c.start), c.ms) << c.start << " " << c.now;
    }
    // An empty function puts the real clock back for the checks below.
    setElapsedClock({});

    // The real clock never goes back.
    const double a = ElapsedClock();
    const double b = ElapsedClock();
    EXPECT_GE(b, a);
    // Taken just after a, so the gap is small and never negative.
    const double ms = ElapsedMilliseconds(a);
    EXPECT_GE(ms, 0.0);
    EXPECT_LT(ms, 60000.0);
}
