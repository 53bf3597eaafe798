/*
 * Tests the drive identity helpers and the folder routines against a volume table the fixture
 * installs, so each answer depends only on the volumes listed there and on real folders under a
 * per-test folder. The label tests check how the library-wide label limit cuts, trims and lowers
 * names, and what share name and serial number come back for each kind of drive. The
 * FolderIsWritable tests check several things: a file or missing folder is followed up to a
 * folder; a link or file standing under the test file's name is never touched; probes of two
 * processes get different names; a probe is removed after a failed write. Tests that end by
 * checking Err() clear it first.
 */
#include "foundation/utilities/DriveFolderRoutines.h"
#include "foundation/utilities/LibraryState.h"
#include "platform/scripting/TextStream.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

using namespace utilities;
using testsupport::raisedError;
using scripting::Drive;
using scripting::Volume;

namespace {

// Builds one volume table entry with 1 << 20 (1048576) bytes free, so only an entry that
// overwrites availableSpace, as "full" does with 0, fails a space check.
Volume vol(const QString& letter, const QString& mp, scripting::DriveType type = scripting::Fixed, bool ready = true)
{
    Volume v;
    v.letter = letter;
    v.mountPoint = mp;
    v.type = type;
    v.ready = ready;
    v.availableSpace = 1 << 20;
    return v;
}

// A test volume table: "/" is C with space; the test folders "full" and "card" are
// drives of their own (no space; not ready).
struct DriveFolderRoutines : ::testing::Test {
    // A new folder per test from makeFolder; the "full" and "card" volumes are mounted beneath it.
    QString root;
    void SetUp() override
    {
        root = testsupport::makeFolder("drives");
        QDir().mkpath(root + "/full");
        QDir().mkpath(root + "/card");
        Volume full = vol("D", root + "/full");
        full.availableSpace = 0;
        // Installs the table process-wide; TearDown clears it again so no other test sees these
        // three volumes.
        scripting::setVolumeTable(std::make_shared<scripting::FixedVolumeTable>(
            QList<Volume>{vol("C", "/"), full, vol("E", root + "/card", scripting::Removable, false)}));
        // Reset so a label limit set by one test never carries over into the next; TearDown
        // repeats this for tests that change it.
        library().volumeLabelLimit.reset();
    }
    void TearDown() override
    {
        scripting::setVolumeTable(nullptr);
        library().volumeLabelLimit.reset();
    }
    // A probe of the write test (the test file's name, "." and a random part) left in folder.
    bool probeLeft(const QString& folder) const
    {
        // Matches the test file's name followed by a dot and anything, hidden and system entries
        // included; the plain name alone does not match, so tests can leave a folder or link under
        // that name without it counting as a probe.
        return !QDir(folder).entryList({WriteTestFileName + ".*"}, QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty();
    }
};

} // namespace

TEST(DriveIdentity, ErrorText)
{
    // The text is E, the number and DevUnavl; the cases fix that 1234 comes out as E234 and that a
    // negative number keeps its minus sign.
    EXPECT_EQ(driveErrorText(71), "E71DevUnavl");
    EXPECT_EQ(driveErrorText(5), "E5DevUnavl");
    EXPECT_EQ(driveErrorText(1234), "E234DevUnavl");
    EXPECT_EQ(driveErrorText(-5), "E-5DevUnavl");
}

TEST(DriveIdentity, LabelsShareNamesAndSerialNumbers)
{
    automation::Err().clear();
    // Reset so that the first GetDriveVolumeLabel call in the loop sets the limit, which is
    // checked after the loop.
    library().volumeLabelLimit.reset();
    Volume named = vol("C", "/");
    named.volumeName = "  My Photos (2)  ";
    named.serialNumber = 0x89ABCDEFu;
    Volume unnamed = vol("D", "/d");
    Volume notReady = vol("E", "/e", scripting::Removable, false);
    Volume share = vol("F", "/f", scripting::Remote);
    share.shareName = "//Server/Photos";
    Volume netNamed = vol("G", "/g", scripting::Remote);
    netNamed.volumeName = "NetVol";
    Volume netBare = vol("H", "/h", scripting::Remote, false);

    // Per row: a local named volume gives its name trimmed and lowered; an unnamed one a single
    // space; a drive not ready a fixed text and serial -2; a remote drive serial -1 with its share
    // name lowered, else its volume name lowered, else its letter lowered with a colon. The named
    // serial is the unsigned number's bits read as a signed qint32.
    const struct {
        Volume v;
        const char* label;
        const char* shareName;
        qint32 serial;
    } cases[] = {
        {named, "my photos (2)", "", static_cast<qint32>(0x89ABCDEFu)},
        {unnamed, " ", "", 0},
        {notReady, "<disk not ready>", "", -2},
        {share, "//server/photos", "//Server/Photos", -1},
        {netNamed, "netvol", "", -1},
        {netBare, "h:", "", -1},
    };
    for (const auto& c : cases) {
        const Drive d(c.v);
        EXPECT_EQ(GetDriveVolumeLabel(d), c.label) << c.v.letter.toStdString();
        EXPECT_EQ(GetDriveShareName(d), c.shareName) << c.v.letter.toStdString();
        EXPECT_EQ(GetDriveSerialNumber(d), c.serial) << c.v.letter.toStdString();
    }
    EXPECT_EQ(library().volumeLabelLimit, 255) << "the first label call sets the limit";
    EXPECT_EQ(automation::Err().number, 0);
}

TEST(DriveIdentity, TheLabelLimitCutsBeforeTrimming)
{
    automation::Err().clear();
    Volume share = vol("F", "/f", scripting::Remote);
    share.shareName = "//server/a long share name";
    Volume named = vol("C", "/");
    named.volumeName = "ABCDEFGHIJ K";
    const Drive net(share), local(named);

    // With limit 11, "ABCDEFGHIJ K" is cut to "ABCDEFGHIJ " and then trimmed and lowered to
    // "abcdefghij", the same cut-then-trim as the share name below.
    library().volumeLabelLimit = 11;
    EXPECT_EQ(GetDriveVolumeLabel(net), "//server/a");  // "//server/a " cut, then trimmed
    EXPECT_EQ(GetDriveVolumeLabel(local), "abcdefghij");
    // A limit of 0 leaves nothing of the name, which gives the single space of an unnamed volume.
    library().volumeLabelLimit = 0;
    EXPECT_EQ(GetDriveVolumeLabel(net), " ");
    // A negative limit makes every drive answer with the error text for 5 instead of a label, and
    // no error is raised.
    library().volumeLabelLimit = -1;
    EXPECT_EQ(GetDriveVolumeLabel(net), "E5DevUnavl") << "the error text is not lowered";
    EXPECT_EQ(GetDriveVolumeLabel(local), "E5DevUnavl");
    EXPECT_EQ(automation::Err().number, 0);
    library().volumeLabelLimit.reset();
}

TEST_F(DriveFolderRoutines, FolderIsWritable)
{
    automation::Err().clear();
    const QString f = root + "/pics";
    QDir().mkpath(f);
    testsupport::writeFile(f + "/a.jpg", "x");

    // skip true checks only existence, readiness and free space, as the read-only test shows;
    // false also writes a probe. A file stands for its folder and a missing folder for its parent,
    // but only one level up.
    const struct {
        QString path;
        bool skip;
        bool result;
    } cases[] = {
        {f, false, true},
        {f + "/", false, true},
        {f, true, true},
        {f + "/a.jpg", false, true},          // a file: its folder
        {f + "/not-yet", false, true},        // a missing folder: its parent
        {f + "/not/yet", false, false},       // ... whose parent is missing too
        {root + "/full", true, false},        // no space, either flag
        {root + "/full/", false, false},
        {root + "/card", true, false},        // not ready
        {"relative", true, false},
        {"", true, false},
    };
    // Neither the pics folder nor the full folder may keep a probe after any call, so a False
    // answer must clean up as well.
    for (const auto& c : cases) {
        EXPECT_EQ(FolderIsWritable(c.path, c.skip), c.result) << c.path.toStdString() << " skip=" << c.skip;
        EXPECT_FALSE(probeLeft(f));
        EXPECT_FALSE(probeLeft(root + "/full"));
    }
    // No case, not even an empty or relative path, raises or leaves an error.
    EXPECT_EQ(automation::Err().number, 0);
}

TEST_F(DriveFolderRoutines, FolderIsWritableOnAFolderThatRefusesWriting)
{
    ASSERT_TRUE(testsupport::dropFileOverride());
    const QString ro = root + "/readonly";
    QDir().mkpath(ro);
    ::chmod(QFile::encodeName(ro).constData(), 0555);
    EXPECT_TRUE(FolderIsWritable(ro, true)) << "existence and space only";
    // Without skip a probe must really be written, which mode 0555 refuses.
    EXPECT_FALSE(FolderIsWritable(ro, false));
    EXPECT_FALSE(probeLeft(ro));

    // The test file's plain name taken by a folder: the probe has a name of its own, so
    // the folder is writable, and what stands there is left alone.
    const QString taken = root + "/taken";
    QDir().mkpath(taken + "/" + WriteTestFileName);
    EXPECT_TRUE(FolderIsWritable(taken, false));
    // The folder under the plain name is still a folder after the call.
    EXPECT_TRUE(QFileInfo(taken + "/" + WriteTestFileName).isDir());
    EXPECT_FALSE(probeLeft(taken));
    ::chmod(QFile::encodeName(ro).constData(), 0755);
}

TEST_F(DriveFolderRoutines, FolderIsWritableNeverWritesThroughALinkNamedAsTheProbe)
{
    const QString shared = root + "/shared";
    QDir().mkpath(shared);
    const QString victim = testsupport::writeFile(root + "/elsewhere/victim.txt", "keep me");
    // A symbolic link under the plain name points at a file outside the folder; a probe opened
    // through that name would write into victim.
    ASSERT_TRUE(QFile::link(victim, shared + "/" + WriteTestFileName));
    EXPECT_TRUE(FolderIsWritable(shared, false));
    // The target's content is unchanged, so nothing was written through the link.
    EXPECT_EQ(testsupport::readFile(victim), "keep me");
    EXPECT_TRUE(QFileInfo(shared + "/" + WriteTestFileName).isSymLink()) << "not the probe's: left alone";
    EXPECT_FALSE(probeLeft(shared));

    // A file standing under the test file's name is no probe of this call: it stays.
    testsupport::writeFile(shared + "/" + WriteTestFileName, "someone's");
    // A regular file under the plain name is neither written nor removed.
    EXPECT_TRUE(FolderIsWritable(shared, false));
    EXPECT_EQ(testsupport::readFile(shared + "/" + WriteTestFileName), "someone's");
    EXPECT_FALSE(probeLeft(shared));
}

// Two callers at once (another process testing the same folder) never make each other
// answer False, and neither leaves a probe.
TEST_F(DriveFolderRoutines, FolderIsWritableTwoCallersAtOnce)
{
    const QString f = root + "/busy";
    QDir().mkpath(f);
    // The two processes each call FolderIsWritable 300 times on one folder, so probes of one are
    // created and removed while the other's exist.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports any False through its exit status; _exit skips the gtest and static
    // teardown of the parent's copied state.
    if (child == 0) {
        int falses = 0;
        for (int i = 0; i < 300; ++i)
            falses += FolderIsWritable(f, false) ? 0 : 1;
        ::_exit(falses > 0 ? 1 : 0);
    }
    int falses = 0;
    for (int i = 0; i < 300; ++i)
        falses += FolderIsWritable(f, false) ? 0 : 1;
    int status = 0;
    // Waiting first means the folder is searched for probes only after both callers are done.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(falses, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other caller was answered False";
    EXPECT_FALSE(probeLeft(f));
}

// A caller forked from this process, which draws the same random numbers, still names
// its probe apart: neither can take the other's probe for its own.
TEST_F(DriveFolderRoutines, FolderIsWritableProbesOfAForkedCallerAreNamedApart)
{
    const QString f = root + "/forked";
    QDir().mkpath(f);
    (void)QRandomGenerator::global()->generate64(); // the generator is in use before the fork
    // inotify records every file created in f, so the probe names can still be read after both
    // probes were removed.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(f).constData(), IN_CREATE), 0);
    // The child starts with a copy of the generator's state, so a name drawn from it alone would
    // repeat the parent's next draw.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(FolderIsWritable(f, false) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent probes once after the child, drawing the same random numbers the child drew.
    EXPECT_TRUE(FolderIsWritable(f, false));
    QStringList names;
    alignas(inotify_event) char buf[4096];
    // Drains the non-blocking descriptor; each event is the fixed header followed by len bytes of
    // name, so p advances by both.
    for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;)
        for (char* p = buf; p < buf + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
            names << QFile::decodeName(reinterpret_cast<inotify_event*>(p)->name);
    ::close(watch);
    // Two names (the same name twice comes as one event).
    ASSERT_EQ(names.size(), 2) << names.join(' ').toStdString();
    EXPECT_NE(names[0], names[1]);
}

// A write that fails after the probe was created (a file-size limit of 0 makes it fail)
// answers False and removes the probe.
TEST_F(DriveFolderRoutines, FolderIsWritableRemovesItsProbeAfterAFailedWrite)
{
    const QString f = root + "/limited";
    QDir().mkpath(f);
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // A write beyond a file-size limit raises SIGXFSZ, which would end the process; ignored, the
    // write fails with an error instead.
    const sighandler_t oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit none = old;
    none.rlim_cur = 0;
    // A limit of 0 still lets the probe be created empty, so the failure comes only at the write.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    const bool answer = FolderIsWritable(f, false);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(answer);
    EXPECT_FALSE(probeLeft(f));
    EXPECT_EQ(automation::Err().number, 0);
    EXPECT_TRUE(FolderIsWritable(f, false)) << "the limit lifted, the folder takes files again";
}

TEST_F(DriveFolderRoutines, CreateFolderPath)
{
    const QString deep = root + "/a/b/c";
    // A trailing slash is accepted and all three missing levels a, b and c are made.
    EXPECT_TRUE(CreateFolderPath(deep + "/"));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    // Creating a folder that already exists raises 58.
    EXPECT_EQ(raisedError([&] { CreateFolderPath(deep); }), 58);
    EXPECT_TRUE(CreateFolderPath(root + "/a/b/sibling"));
    // A relative path raises 5; a path through a file raises some error whose number the test
    // leaves open.
    EXPECT_EQ(raisedError([] { CreateFolderPath("nowhere"); }), 5);
    testsupport::writeFile(root + "/file", "x");
    EXPECT_NE(raisedError([&] { CreateFolderPath(root + "/file/sub"); }), 0);
}

TEST_F(DriveFolderRoutines, GetFileDate)
{
    automation::Err().clear();
    const QString p = testsupport::writeFile(root + "/dated.jpg", "x");
    // Sets the access and modification times to one fixed second.
    struct utimbuf t {1057309500, 1057309500};
    ASSERT_EQ(::utime(QFile::encodeName(p).constData(), &t), 0);
    // The File is made while the file exists and reused after it is removed.
    const scripting::File file = scripting::GetFile(p);
    EXPECT_EQ(GetFileDate(file), QDateTime::fromSecsSinceEpoch(1057309500));

    // With the file gone GetFileDate falls back to the current time, checked to within one second
    // either side, and raises nothing.
    QFile::remove(p);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QDateTime d = GetFileDate(file);
    EXPECT_GE(d, before) << "no date of the file can be read: now";
    EXPECT_LE(d, QDateTime::currentDateTime().addSecs(1));
    EXPECT_EQ(automation::Err().number, 0);
}
