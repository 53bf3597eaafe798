// The picture e-mailing rules: estimates, reduction sizes, quality factors, copy names,
// time left, client choice, work-area checks and the copies' deletion.

#include "EmailFixture.h"

#include "platform/system/System.h"

#include <QFile>

#include <fcntl.h>

using namespace ombrell;
using namespace emailtest;

namespace {

// A plain test without the fixture, so the locale is set here rather than in SetUp.
TEST(EmailRules, EstimatesFromTheExamples)
{
    QLocale::setDefault(QLocale::c());
    struct Case {
        const char* resolution;
        bool png;
        const char* quality;
        int n;
        const char* shown;
    } cases[] = {
        {"640 x 480", true, "", 1, "0.52"},   {"640 x 480", false, "75", 1, "0.07"},
        {"640 x 480", false, "100", 10, "2.93"}, {"640 x 480", true, "", 0, "0.00"},
        {"1024 x 768", false, "85", 50, "12.91"},
    };
    for (const Case& c : cases) {
        const float mb = estimateMegabytes(QLatin1String(c.resolution), c.png, QLatin1String(c.quality), c.n);
        EXPECT_EQ(estimateText(mb), QStringLiteral("Size of the output images will be of the order of ")
                                        + QLatin1String(c.shown) + QStringLiteral(" Mb."))
            << c.resolution << c.quality << c.n;
    }
    // A negative result marks an estimate that cannot be made: JPEG without a quality, or an empty
    // resolution.
    EXPECT_LT(estimateMegabytes("640 x 480", false, "", 1), 0);
    EXPECT_LT(estimateMegabytes("", true, "", 1), 0);
}

TEST(EmailRules, ReductionSizes)
{
    struct Case {
        int w, h;
        bool reduce;
        float rw, rh;
        bool reduced;
    } cases[] = {
        {3000, 2000, true, 640, 426.6667f, true}, {2000, 3000, true, 320, 480, true},
        {600, 400, true, 600, 400, false},        {3000, 2000, false, 3000, 2000, false},
        {640, 480, true, 640, 480, false},
    };
    // Bounded by 640 x 480. For 3000 x 2000 the width limits: 2000 × 640 / 3000 = 426.67. For 2000
    // x 3000 the height limits: 3000 → 480 and width 320. Sizes within the bounds, or with reduce
    // false, come back unchanged and not reduced.
    for (const Case& c : cases) {
        const ReducedSize r = reducedSize(c.w, c.h, 640, 480, c.reduce);
        EXPECT_NEAR(r.width, c.rw, 0.01) << c.w << "x" << c.h;
        EXPECT_NEAR(r.height, c.rh, 0.01) << c.w << "x" << c.h;
        EXPECT_EQ(r.reduced, c.reduced);
    }
    // wholePixels rounds 426.67 up to 427 rather than truncating.
    EXPECT_EQ(wholePixels(reducedSize(3000, 2000, 640, 480, true)), QSize(640, 427));
}

TEST(EmailRules, QualityFactors)
{
    // Pairs of quality and factor, checked index by index across all nine entries.
    const int q[] = {100, 95, 90, 85, 80, 75, 70, 65, 60};
    const int f[] = {2, 14, 27, 40, 53, 65, 78, 91, 104};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(jpegQualityFactor(q[i]), f[i]) << q[i];
}

TEST(EmailRules, TimeLeftAndClientChoice)
{
    // The clock wraps at midnight: 86400 - 86390 + 10 = 20 seconds.
    EXPECT_DOUBLE_EQ(elapsedSeconds(86390, 10), 20);
    EXPECT_DOUBLE_EQ(elapsedSeconds(100, 130), 30);
    // Shown as minutes:seconds with two-digit seconds. Fractions are dropped, so 9.7 shows 0:09.
    EXPECT_EQ(timeLeftText(65), "1:05");
    EXPECT_EQ(timeLeftText(600), "10:00");
    EXPECT_EQ(timeLeftText(9.7), "0:09");
    // Picture 1 of 3 took 10 seconds: 20 left.
    EXPECT_EQ(statusText(0, 3, 10), "Processed 1 of 3 time remaining: 0:20");
    EXPECT_EQ(chosenClient("Desktop mail", ""), "Desktop mail");
    // A non-empty second name wins over the first; both empty give empty.
    EXPECT_EQ(chosenClient("Desktop mail", "Work (SMTP)"), "Work (SMTP)");
    EXPECT_EQ(chosenClient("", ""), "");
}

class EmailRulesFiles : public EmailFixture {
protected:
    // The identity of the file at path as it stands (a link not followed).
    static files::FileIdentity writtenAt(const QString& path)
    {
        // AT_FDCWD makes a relative path resolve against the current directory.
        return files::identityAt(AT_FDCWD, QFile::encodeName(path));
    }
};

TEST_F(EmailRulesFiles, CopyNames)
{
    QDir().mkpath(workArea);
    const QString long60 = QStringLiteral("A b c d") + QString(53, u'x'); // 60 characters, 3 blanks
    ASSERT_EQ(long60.size(), 60);
    // The blanks are dropped and the name cut to 55 characters: 60 - 3 blanks = 57, then trimmed
    // to "Abcd" plus 51 x.
    EXPECT_EQ(copyName(workArea, "/p/" + long60 + ".jpg", ".png"), QStringLiteral("Abcd") + QString(51, u'x') + ".png");
    EXPECT_EQ(copyName(workArea, "/p/name.jpg", ".png"), "name.png");
    testsupport::writeFile(workArea + "/name.png", "x");
    // A taken name gets " (1)", then " (2)"; the same base with another extension does not clash.
    EXPECT_EQ(copyName(workArea, "/q/name.tif", ".png"), "name (1).png");
    testsupport::writeFile(workArea + "/name (1).png", "x");
    EXPECT_EQ(copyName(workArea, "/q/name.tif", ".png"), "name (2).png");
    EXPECT_EQ(copyName(workArea, "/q/name.tif", ".jpg"), "name.jpg");
    // An empty base name becomes "Picture".
    EXPECT_EQ(copyName(workArea, "/q/.jpg", ".jpg"), "Picture.jpg");
    // Characters other systems refuse never reach the name.
    EXPECT_EQ(copyName(workArea, "/q/a:b*c.jpg", ".jpg"), "a_b_c.jpg");
}

TEST_F(EmailRulesFiles, WorkAreaChecks)
{
    QString drive;
    // drive is an output: on success it receives the mount point of the matched volume.
    EXPECT_EQ(checkWorkArea("", drive), WorkAreaFault::Empty);
    EXPECT_EQ(checkWorkArea(disk, drive), WorkAreaFault::Drive);
    EXPECT_EQ(checkWorkArea(disk + "/", drive), WorkAreaFault::Drive);
    // A relative path matches no volume and counts as having no drive.
    EXPECT_EQ(checkWorkArea("relative/folder", drive), WorkAreaFault::NoDrive);
    EXPECT_EQ(checkWorkArea(workArea, drive), WorkAreaFault::None);
    EXPECT_EQ(drive, disk);
    // The system folder and below are refused; a sibling starting alike is not.
    const QString sys = os::windowsFolder();
    EXPECT_EQ(checkWorkArea(sys, drive), WorkAreaFault::SystemFolder);
    EXPECT_EQ(checkWorkArea(sys + "/Temp/Mail", drive), WorkAreaFault::SystemFolder);
    EXPECT_TRUE(inSystemFolder(sys + "/x"));
    EXPECT_FALSE(inSystemFolder(sys + " Backup"));
    // Free space: 500000 bytes is refused, one more is enough.
    table->entries()[0].freeSpace = 500000;
    EXPECT_EQ(checkWorkArea(workArea, drive), WorkAreaFault::NoSpace);
    EXPECT_EQ(workAreaMessage(WorkAreaFault::NoSpace, drive),
              "The specified disk drive (" + disk + ") is either not write enabled or has no free space.");
    table->entries()[0].freeSpace = 500001;
    EXPECT_EQ(checkWorkArea(workArea, drive), WorkAreaFault::None);
    table->entries()[0].ready = false;
    EXPECT_EQ(checkWorkArea(workArea, drive), WorkAreaFault::NotReady);
    // With the table emptied, no volume matches, which gives NoDrive rather than NotReady.
    table->entries().clear();
    EXPECT_EQ(checkWorkArea(workArea, drive), WorkAreaFault::NoDrive);
}

TEST_F(EmailRulesFiles, OnlyRecordedCopiesAreDeleted)
{
    const QString app = services.applicationName;
    QDir().mkpath(workArea + "/sub");
    const QString outside = testsupport::writeFile(root + "/precious.txt", "keep");
    testsupport::writeFile(workArea + "/old.png", "copy");
    testsupport::writeFile(workArea + "/foreign.doc", "mine");
    testsupport::writeFile(workArea + "/sub/inner.png", "inner");
    // link.png is a symbolic link to a file outside the work area.
    QFile::link(outside, workArea + "/link.png");
    // A record naming a foreign file's neighbour, a link, a folder, a path and a
    // climbing name: only the regular file of a plain name goes. (The link and the path
    // are recorded with the identity of the file outside, where they lead.)
    recordCopies(app, workArea + "/",
                 {{"old.png", writtenAt(workArea + "/old.png")},
                  {"link.png", writtenAt(outside)},
                  {"sub/../precious.txt", writtenAt(outside)},
                  {"missing.png", {}}});
    // Names are stored joined by "/", so a name containing a path cannot be told apart from
    // separate names when read back.
    EXPECT_EQ(settings::getSetting(app, "Email Images", "Copies"), "old.png/link.png/sub/../precious.txt/missing.png");
    // Read back, the ".." part is gone, and "sub" and "precious.txt" appear as names of their own.
    EXPECT_EQ(recordedCopies(app, workArea), QStringList({"old.png", "link.png", "sub", "precious.txt", "missing.png"}));
    // An empty string means deletion raised no error.
    EXPECT_EQ(deleteRecordedCopies(app, workArea), "");
    // Only old.png matched a regular file with its recorded identity. The link, the folder, the
    // foreign file and the unrecorded entry stay, and missing.png with an empty identity is
    // skipped.
    EXPECT_EQ(filesIn(workArea), QStringList({"foreign.doc", "link.png"}));
    EXPECT_TRUE(QFileInfo(workArea + "/sub/inner.png").exists());
    EXPECT_EQ(testsupport::readFile(outside), "keep");
    // The record is cleared after deletion.
    EXPECT_TRUE(recordedCopies(app, workArea).isEmpty());
    // A record of another folder deletes nothing here.
    testsupport::writeFile(workArea + "/old.png", "copy");
    // The record names another folder, so this one's files are kept.
    recordCopies(app, disk + "/elsewhere", {{"old.png", writtenAt(workArea + "/old.png")}});
    EXPECT_EQ(deleteRecordedCopies(app, workArea), "");
    EXPECT_TRUE(QFileInfo(workArea + "/old.png").exists());
    // Nor does a record that does not say which folder the copies were written to.
    settings::saveSetting(app, "Email Images", "Work Area", workArea);
    settings::saveSetting(app, "Email Images", "Copies", "old.png");
    settings::deleteSetting(app, "Email Images", "Work Area Identity");
    // The optional flag reports that the record could not be matched to this folder.
    bool otherFolder = false;
    EXPECT_EQ(deleteRecordedCopies(app, workArea, &otherFolder), "");
    EXPECT_TRUE(otherFolder);
    EXPECT_TRUE(QFileInfo(workArea + "/old.png").exists());
}

TEST(EmailRules, TypedTextIsNoMarkup)
{
    // Each guillemet typed by the user comes back as an escape text, while the ampersand passes
    // unchanged.
    EXPECT_EQ(plainForMarkup(QStringLiteral("a \u00ABbold\u00BB b & c")),
              QStringLiteral("a \u00B5dlt;bold\u00B5dgt; b & c"));
}

} // namespace
