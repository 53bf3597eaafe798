// The thumbnail cache: set-up and its settings slot, the cache file, hits keyed by
// path, file date and rotation, the size limit, read-ahead and its stop and re-entry,
// and the purge of stale slots.

#include "foundation/context/TNCache.h"
#include "platform/automation/Object.h"
#include "platform/forms/Modal.h"
#include "platform/imaging/ImageControl.h"
#include "platform/scripting/Dictionary.h"
#include "platform/scripting/Drives.h"
#include "platform/settings/Settings.h"
#include "tests/common/FullDisk.h"
#include "tests/common/RecordingServices.h"
#include "tests/common/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QLibrary>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using grenlow::TNCache;
using testsupport::RecordingServices;

namespace {

const QString Section = QStringLiteral("Temporary Files");
const QString IdentitySection = QStringLiteral("Temporary File Identities");
const QString App = RecordingServices().applicationName; // the name the settings are kept under
constexpr qint64 ThumbBytes = 32 + 80 * 4 * 60; // an 80 x 60 thumbnail in the cache format

// One volume holding everything, with the free space the limit is computed from.
void setFreeSpace(quint64 bytes)
{
    scripting::Volume v;
    v.letter = QStringLiteral("C");
    v.mountPoint = QStringLiteral("/");
    v.freeSpace = v.availableSpace = bytes;
    v.totalSize = bytes * 2;
    scripting::setVolumeTable(std::make_shared<scripting::FixedVolumeTable>(QList<scripting::Volume>{v}));
}

QString makePicture(const QString& path, int w = 400, int h = 300, QRgb colour = qRgb(200, 40, 40))
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    img.save(path, "JPEG", 95);
    return path;
}

int countLines(const QStringList& lines, const QString& prefix)
{
    int n = 0;
    for (const QString& l : lines)
        n += l.startsWith(prefix) ? 1 : 0;
    return n;
}

// How many pictures the cache has rendered (loaded) so far.
int renders(const RecordingServices& s)
{
    return countLines(s.linesOf("SessionLogAddVerbose"), "Grenlow/TNCache/ReadThumbnail Load: ");
}

// A file's identity as the settings keep it: "device:inode:size:modified:born".
QString identityText(const QString& path)
{
    struct statx sx {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW,
                STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return {};
    const auto ns = [](const struct statx_timestamp& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return QStringLiteral("%1:%2:%3:%4:%5")
        .arg(quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor)))
        .arg(quint64(sx.stx_ino))
        .arg(qint64(sx.stx_size))
        .arg(ns(sx.stx_mtime))
        .arg((sx.stx_mask & STATX_BTIME) ? ns(sx.stx_btime) : 0);
}

bool lockedElsewhere(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

class Cache : public ::testing::Test {
protected:
    void SetUp() override
    {
        setFreeSpace(3ull * 1000 * 1000 * 1000);
        dir = testsupport::makeFolder("tncache");
        forms::clearShownLog();
    }
    std::shared_ptr<TNCache> make(RecordingServices& s, int w = 80, int h = 60)
    {
        auto c = std::make_shared<TNCache>();
        c->SetApplicationContext(&s);
        c->SetThumbnailSize(h, w);
        c->ImageFormatAddins(addins);
        return c;
    }

    QString dir;
    std::shared_ptr<scripting::Dictionary> addins = std::make_shared<scripting::Dictionary>();
};

} // namespace

TEST_F(Cache, CreatedByProgId)
{
    auto obj = automation::createObject("Grenlow.TNCache");
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->typeName(), "TNCache");
}

TEST_F(Cache, SetUpTakesASlotAndALockedPrivateFile)
{
    RecordingServices s;
    QString name;
    {
        auto c = make(s);
        name = c->cacheFileName();
        ASSERT_FALSE(name.isEmpty());
        EXPECT_TRUE(s.reports().isEmpty());
        const QFileInfo fi(name);
        EXPECT_TRUE(fi.exists());
        EXPECT_EQ(fi.absolutePath() + "/", QDir::tempPath() + "/");
        EXPECT_TRUE(fi.fileName().startsWith("Lum") && fi.fileName().endsWith(".tmp"));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_TRUE(lockedElsewhere(name));
        EXPECT_EQ(settings::getSetting(App, Section, "Thumbnail Cache_1"), name);
        EXPECT_TRUE(s.linesOf("SessionLogAddVerbose").contains("Thumbnail Cache: '" + name + "'"));
        EXPECT_TRUE(s.linesOf("log").contains("Cache: " + name + " Max Size: 160000000"));
        EXPECT_EQ(c->limit(), 160000000.0);
        EXPECT_EQ(c->writePosition(), 1);

        RecordingServices s2;
        auto second = make(s2);
        EXPECT_EQ(settings::getSetting(App, Section, "Thumbnail Cache_2"), second->cacheFileName());
        EXPECT_EQ(settings::getSetting(App, Section, "Thumbnail Cache_1"), name) << "a live cache keeps its slot";
        EXPECT_TRUE(QFile::exists(name));
    }
    // Released: the file is gone, the entry stays until the next set-up removes it.
    EXPECT_FALSE(QFile::exists(name));
    EXPECT_EQ(settings::getSetting(App, Section, "Thumbnail Cache_1"), name);
    RecordingServices s3;
    auto third = make(s3);
    EXPECT_EQ(settings::getSetting(App, Section, "Thumbnail Cache_1"), third->cacheFileName());
    EXPECT_TRUE(settings::getSetting(App, Section, "Thumbnail Cache_2").isEmpty());
}

TEST_F(Cache, PurgeDeletesOnlyUnheldCacheFilesOfThisSystem)
{
    const QString tmp = QDir::tempPath() + "/";
    const QString victim = testsupport::writeFile(dir + "/important.txt", "keep me");
    const QString stale = testsupport::writeFile(tmp + "Lum1A2B.tmp", "old thumbnails");
    const QString foreign = testsupport::writeFile(tmp + "notours.tmp", "someone else's");
    const QString linkName = tmp + "Lum9999.tmp";
    QFile::link(victim, linkName);
    const QString inSubfolder = testsupport::writeFile(tmp + "sub/Lum77.tmp", "not directly in the folder");
    RecordingServices live;
    auto running = make(live); // takes slot 1
    const QString held = running->cacheFileName();

    settings::saveSetting(App, Section, "Thumbnail Cache_2", victim);
    settings::saveSetting(App, Section, "Thumbnail Cache_3", stale);
    // The stale file is the very file its cache made (as recorded when it was made).
    settings::saveSetting(App, IdentitySection, "Thumbnail Cache_3", identityText(stale));
    settings::saveSetting(App, Section, "Thumbnail Cache_4", foreign);
    settings::saveSetting(App, Section, "Thumbnail Cache_5", linkName);
    settings::saveSetting(App, Section, "Thumbnail Cache_6", tmp + "Lum4444.tmp"); // gone
    settings::saveSetting(App, Section, "Thumbnail Cache_7", inSubfolder);
    settings::saveSetting(App, Section, "Other Entry", stale);

    RecordingServices s;
    auto c = make(s);
    EXPECT_TRUE(s.reports().isEmpty());
    EXPECT_TRUE(QFile::exists(victim));
    EXPECT_EQ(testsupport::readFile(victim), "keep me");
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(foreign));
    EXPECT_TRUE(QFileInfo(linkName).isSymLink());
    EXPECT_TRUE(QFile::exists(inSubfolder));
    EXPECT_TRUE(QFile::exists(held)) << "a running cache's file is held by its lock";
    EXPECT_EQ(settings::getSetting(App, Section, "Thumbnail Cache_1"), held);
    for (int i : {3, 4, 5, 6, 7})
        EXPECT_TRUE(settings::getSetting(App, Section, "Thumbnail Cache_" + QString::number(i)).isEmpty()) << i;
    EXPECT_EQ(settings::getSetting(App, Section, "Other Entry"), stale);
    // The new cache took the first free slot.
    EXPECT_EQ(settings::getSetting(App, Section, "Thumbnail Cache_2"), c->cacheFileName());
}

// A cache that never ended leaves its file and its slot; the next set-up deletes that
// file only as the very file the cache made: a file of the user's put at its name (also
// one under the recorded device and inode, as the file system gives a freed inode number
// to the next new file), the cache file changed by anything else, and a file named by a
// slot recorded without an identity all stay, each with a line in the log, and their
// slots are given up.
TEST_F(Cache, StaleCacheFileGoesOnlyAsTheFileMade)
{
    auto replaceWith = [](const QString& path, const QByteArray& bytes) {
        testsupport::writeFile(path + ".new", bytes);
        ASSERT_EQ(::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
    };
    const QString notMade = "' is not the cache file made there: it has not been deleted.";
    const QString noIdentity =
        "' is recorded without the identity of the cache file made there: it has not been deleted.";
    struct Case {
        const char* what;
        std::function<void(const QString& name)> change;
        QString why; // the log line's reason; empty: the file goes
    } cases[] = {
        {"left as the cache wrote it", [](const QString&) {}, QString()},
        {"a file of the user's put at its name", [&](const QString& name) { replaceWith(name, "the user's own"); },
         notMade},
        {"changed after the cache wrote it",
         [](const QString& name) {
             QFile f(name);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("more");
         },
         notMade},
        {"a file of the user's under the recorded device and inode",
         [&](const QString& name) {
             replaceWith(name, "the user's own");
             struct stat now {};
             ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &now), 0);
             QStringList record = settings::getSetting(App, IdentitySection, "Thumbnail Cache_1").split(u':');
             ASSERT_EQ(record.size(), 5);
             record[0] = QString::number(quint64(now.st_dev));
             record[1] = QString::number(quint64(now.st_ino));
             settings::saveSetting(App, IdentitySection, "Thumbnail Cache_1", record.join(u':'));
         },
         notMade},
        {"a slot recorded without an identity",
         [](const QString&) { settings::deleteSetting(App, IdentitySection); }, noIdentity},
        // A file system that keeps no birth time, no generation and whole seconds: a new
        // file could bear all that the record holds.
        {"a slot recorded where the file system keeps seconds only",
         [](const QString& name) {
             const struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(name).constData(), times, 0), 0);
             QStringList record = settings::getSetting(App, IdentitySection, "Thumbnail Cache_1").split(u':');
             ASSERT_EQ(record.size(), 5);
             record[3] = QStringLiteral("1700000000000000000");
             record[4] = QStringLiteral("0");
             settings::saveSetting(App, IdentitySection, "Thumbnail Cache_1", record.join(u':'));
         },
         "' cannot be told from a new file by what the file system keeps of the cache file made there: it has not "
         "been deleted."},
    };
    const QString picture = makePicture(dir + "/a.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings::deleteSetting(App, Section);
        settings::deleteSetting(App, IdentitySection);
        QString name;
        {
            RecordingServices s;
            auto cache = make(s);
            name = cache->cacheFileName();
            ASSERT_FALSE(name.isEmpty());
            imaging::ImageControl caller;
            cache->GetThumbnail(caller, picture, 0);
            ASSERT_GT(cache->writePosition(), 1); // a thumbnail was written
            // The file outlives its cache under another name and comes back: what a
            // cache that never ended leaves, its lock gone with its process.
            ASSERT_EQ(::link(QFile::encodeName(name).constData(), QFile::encodeName(name + ".kept").constData()), 0);
        }
        ASSERT_FALSE(QFile::exists(name));
        ASSERT_EQ(::rename(QFile::encodeName(name + ".kept").constData(), QFile::encodeName(name).constData()), 0);
        ASSERT_EQ(settings::getSetting(App, Section, "Thumbnail Cache_1"), name);
        c.change(name);
        const QByteArray before = testsupport::readFile(name);

        RecordingServices s;
        auto next = make(s);
        EXPECT_TRUE(s.reports().isEmpty());
        EXPECT_EQ(settings::getSetting(App, Section, "Thumbnail Cache_1"), next->cacheFileName());
        const QStringList lines = s.linesOf("SessionLogAdd").filter("' named by the settings entry '");
        if (c.why.isEmpty()) {
            EXPECT_FALSE(QFile::exists(name));
            EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
        } else {
            EXPECT_EQ(testsupport::readFile(name), before);
            EXPECT_EQ(lines, QStringList{"Grenlow/TNCache/SetApplicationContext The file '" + name
                                         + "' named by the settings entry 'Thumbnail Cache_1" + c.why});
            QFile::remove(name);
        }
    }
}

TEST_F(Cache, NoSpareSlotFailsTheSetUpButStillDelivers)
{
    const QString tmp = QDir::tempPath() + "/";
    QList<int> fds;
    for (int i = 1; i <= 100; ++i) {
        const QString p = testsupport::writeFile(tmp + "Lum" + QString::number(0xA000 + i, 16) + ".tmp", "x");
        const int fd = ::open(QFile::encodeName(p).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        fds << fd;
        settings::saveSetting(App, Section, "Thumbnail Cache_" + QString::number(i), p);
    }
    RecordingServices s;
    auto c = make(s);
    ASSERT_EQ(s.reports().size(), 1);
    EXPECT_EQ(s.reports()[0].source, "Grenlow/TNCache/SetApplicationContext");
    EXPECT_EQ(s.reports()[0].section, "Initialize");
    EXPECT_EQ(s.reports()[0].description, "Lumori: Unable to find spare thumbnail cache index");
    EXPECT_TRUE(s.reports()[0].putMessage);
    EXPECT_TRUE(c->cacheFileName().isEmpty());

    // The failure was said once: every picture is rendered and delivered, nothing is
    // stored, and no picture adds an entry.
    imaging::ImageControl caller;
    for (const char* name : {"/a.jpg", "/b.jpg", "/c.jpg"}) {
        c->GetThumbnail(caller, makePicture(dir + name), 0);
        EXPECT_EQ(caller.picture().size(), QSize(80, 60)) << name;
    }
    c->ReadAhead({"a.jpg", "b.jpg"});
    EXPECT_FALSE(c->readAheadRunning());
    EXPECT_EQ(c->indexCount(), 0);
    EXPECT_EQ(renders(s), 3);
    c.reset();
    EXPECT_EQ(s.reports().size(), 1);
    for (int fd : fds)
        ::close(fd);
}

TEST_F(Cache, HitsAreKeyedByPathDateAndRotation)
{
    RecordingServices s;
    auto c = make(s);
    const QString pic = makePicture(dir + "/a.jpg", 400, 200);
    imaging::ImageControl caller;

    c->GetThumbnail(caller, pic, 0);
    EXPECT_EQ(caller.picture().size(), QSize(80, 40));
    const qint64 len = 32 + 80 * 4 * 40;
    const QStringList first = c->indexEntry(pic).split(',');
    ASSERT_EQ(first.size(), 4);
    EXPECT_EQ(first[1], "1");
    EXPECT_EQ(first[2], QString::number(len));
    EXPECT_EQ(first[3], "0");
    EXPECT_EQ(c->writePosition(), 1 + len);
    EXPECT_EQ(c->currentFolder(), dir);

    struct Step { QString what; qint32 rotation; bool rendered; QSize size; qint64 writePosition; };
    const QList<Step> steps = {
        {"same path, rotation and date: from the cache", 0, false, {80, 40}, 1 + len},
        {"another rotation: rendered again and appended", 90, true, {30, 60}, 1 + len + (32 + 30 * 4 * 60)},
        {"that rotation again: from the cache", 90, false, {30, 60}, 1 + len + (32 + 30 * 4 * 60)},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what.toStdString());
        const int before = renders(s);
        caller.setBitmap(0);
        c->GetThumbnail(caller, pic, st.rotation);
        EXPECT_EQ(renders(s) - before, st.rendered ? 1 : 0);
        EXPECT_EQ(caller.picture().size(), st.size);
        EXPECT_EQ(c->writePosition(), st.writePosition);
        EXPECT_EQ(c->indexCount(), 1);
    }
    // A changed file date renders again.
    const qint64 pos = c->writePosition();
    QFile f(pic);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    f.close();
    const int before = renders(s);
    c->GetThumbnail(caller, pic, 90);
    EXPECT_EQ(renders(s) - before, 1);
    EXPECT_EQ(c->indexEntry(pic).split(',')[1], QString::number(pos));

    // Another spelling of the same file is another key.
    c->GetThumbnail(caller, dir + "/./a.jpg", 90);
    EXPECT_EQ(c->indexCount(), 2);
    EXPECT_TRUE(s.reports().isEmpty());
}

TEST_F(Cache, DamagedEntryIsRenderedAgain)
{
    RecordingServices s;
    auto c = make(s);
    const QString pic = makePicture(dir + "/a.jpg");
    imaging::ImageControl caller;
    c->GetThumbnail(caller, pic, 0);
    {
        QFile f(c->cacheFileName());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(QByteArray(40, 'x'));
    }
    caller.setBitmap(0);
    c->GetThumbnail(caller, pic, 0);
    EXPECT_EQ(renders(s), 2);
    EXPECT_EQ(caller.picture().size(), QSize(80, 60));
    EXPECT_EQ(c->indexEntry(pic).split(',')[1], QString::number(1 + ThumbBytes));
}

TEST_F(Cache, MissingAndUnreadableFilesGetErrorThumbnails)
{
    RecordingServices s;
    auto c = make(s);
    imaging::ImageControl caller;
    // A missing file: its error thumbnail is delivered every time and never stored.
    for (int i = 0; i < 3; ++i) {
        c->GetThumbnail(caller, dir + "/gone.jpg", 0);
        EXPECT_EQ(caller.picture().size(), QSize(80, 60));
        EXPECT_EQ(caller.bitsPerPixel(), 24);
    }
    EXPECT_EQ(c->indexCount(), 0);
    EXPECT_EQ(c->writePosition(), 1);
    EXPECT_EQ(QFileInfo(c->cacheFileName()).size(), 0);

    // An unreadable file's error thumbnail is stored and served like any other.
    const QString bad = testsupport::writeFile(dir + "/bad.jpg", QByteArray(300, 'z'));
    c->GetThumbnail(caller, bad, 0);
    EXPECT_EQ(c->indexCount(), 1);
    EXPECT_TRUE(s.linesOf("SessionLogAddVerbose").contains("Grenlow/TNCache/ReadThumbnail - Load returned 20007 error code: 0 "));
    c->GetThumbnail(caller, bad, 0);
    EXPECT_EQ(renders(s), 1);
    EXPECT_TRUE(s.reports().isEmpty());
}

TEST_F(Cache, PartlyDrawnThumbnailIsNotStored)
{
    RecordingServices s;
    auto c = make(s, 0, 0); // a box that no picture can be fitted into
    imaging::ImageControl caller;
    c->GetThumbnail(caller, makePicture(dir + "/a.jpg"), 0);
    EXPECT_EQ(c->indexCount(), 0);
    EXPECT_EQ(c->writePosition(), 1);
    ASSERT_FALSE(s.reports().isEmpty());
    EXPECT_EQ(s.reports()[0].source, "Utilities/CreateThumbFromLEAD");
    EXPECT_TRUE(s.reports()[0].section.startsWith("Resize"));
}

TEST_F(Cache, GammaZeroChangesNothing)
{
    RecordingServices s;
    auto c = make(s);
    const QString pic = makePicture(dir + "/grey.jpg", 400, 300, qRgb(128, 128, 128));
    imaging::ImageControl caller;
    c->SetGammaCorrection(0);
    c->GetThumbnail(caller, pic, 0);
    const int plain = qRed(caller.picture().pixel(40, 30));
    EXPECT_NEAR(plain, 128, 3);
    c->SetGammaCorrection(200);
    EXPECT_EQ(c->indexCount(), 0);
    EXPECT_EQ(c->writePosition(), 1);
    EXPECT_EQ(c->highestPosition(), 1 + ThumbBytes);
    c->GetThumbnail(caller, pic, 0);
    EXPECT_GT(qRed(caller.picture().pixel(40, 30)), plain + 40);
    EXPECT_EQ(c->indexEntry(pic).split(',')[1], "1") << "written from position 1 again";
}

TEST_F(Cache, LimitStopsStoringUntilAnotherFolder)
{
    setFreeSpace(3 * (1 + ThumbBytes)); // the limit is reached by exactly one thumbnail
    RecordingServices s;
    auto c = make(s);
    EXPECT_EQ(c->limit(), double(1 + ThumbBytes));
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        makePicture(dir + "/" + n);
    QDir().mkpath(dir + "/other");
    const QString elsewhere = makePicture(dir + "/other/e.jpg");
    imaging::ImageControl caller;

    c->GetThumbnail(caller, dir + "/a.jpg", 0);
    EXPECT_EQ(c->writePosition(), 1 + ThumbBytes); // exactly the limit
    c->GetThumbnail(caller, dir + "/b.jpg", 0);
    EXPECT_EQ(caller.picture().size(), QSize(80, 60)) << "still rendered and delivered";
    EXPECT_EQ(c->indexCount(), 1) << "but not stored";
    EXPECT_EQ(c->writePosition(), 1 + ThumbBytes);

    c->ReadAhead({"b.jpg", "c.jpg", "d.jpg"}); // one more is stored, then the pass ends
    EXPECT_EQ(c->indexCount(), 2);
    EXPECT_FALSE(c->indexEntry(dir + "/b.jpg").isEmpty());
    EXPECT_EQ(c->writePosition(), 1 + 2 * ThumbBytes);
    c->ReadAhead({"c.jpg"});
    EXPECT_EQ(c->indexCount(), 2) << "a full cache reads nothing ahead";

    c->GetThumbnail(caller, dir + "/c.jpg", 0); // same folder: no reset
    EXPECT_EQ(c->indexCount(), 2);
    c->GetThumbnail(caller, elsewhere, 0); // another folder: reset, then stored
    EXPECT_EQ(c->highestPosition(), 1 + 2 * ThumbBytes);
    EXPECT_EQ(c->limit(), double(1 + 2 * ThumbBytes));
    EXPECT_EQ(c->indexCount(), 1);
    EXPECT_EQ(c->writePosition(), 1 + ThumbBytes);
    makePicture(dir + "/other/f.jpg");
    c->ReadAhead({"f.jpg"});
    EXPECT_EQ(c->indexCount(), 2) << "read-ahead runs again after the reset";
}

TEST_F(Cache, ReadAheadRendersTheListedFilesOnce)
{
    RecordingServices s;
    auto c = make(s);
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
        makePicture(dir + "/" + n);
    imaging::ImageControl caller;
    c->GetThumbnail(caller, dir + "/a.jpg", 0); // sets the folder
    c->ReadAhead({});
    EXPECT_FALSE(c->readAheadRunning());
    c->ReadAhead({"a.jpg", "b.jpg", "missing.jpg", "c.jpg"});
    EXPECT_FALSE(c->readAheadRunning());
    EXPECT_EQ(c->indexCount(), 3);
    EXPECT_EQ(c->indexEntry(dir + "/c.jpg").split(',')[3], "0");
    EXPECT_EQ(renders(s), 3);
    c->GetThumbnail(caller, dir + "/c.jpg", 0);
    EXPECT_EQ(renders(s), 3) << "served from what was read ahead";
}

TEST_F(Cache, GetThumbnailDuringATurnStopsThePass)
{
    RecordingServices s;
    auto c = make(s);
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        makePicture(dir + "/" + n);
    imaging::ImageControl caller, shown;
    c->GetThumbnail(caller, dir + "/a.jpg", 0);
    bool fired = false;
    QTimer::singleShot(0, [&] {
        fired = true;
        EXPECT_TRUE(c->readAheadRunning());
        c->GetThumbnail(shown, dir + "/d.jpg", 0);
    });
    c->ReadAhead({"b.jpg", "c.jpg"});
    EXPECT_TRUE(fired);
    EXPECT_FALSE(c->readAheadRunning());
    EXPECT_EQ(shown.picture().size(), QSize(80, 60));
    // The pass ended at its next check: b.jpg (rendered before the turn) is not written.
    EXPECT_TRUE(c->indexEntry(dir + "/b.jpg").isEmpty());
    EXPECT_TRUE(c->indexEntry(dir + "/c.jpg").isEmpty());
    EXPECT_FALSE(c->indexEntry(dir + "/d.jpg").isEmpty());
}

TEST_F(Cache, ReadAheadWhileRunningReturnsAndWithdrawsAStop)
{
    RecordingServices s;
    auto c = make(s);
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "x.jpg"})
        makePicture(dir + "/" + n);
    imaging::ImageControl caller;
    c->GetThumbnail(caller, dir + "/a.jpg", 0);
    int nested = 0;
    QTimer::singleShot(0, [&] {
        c->StopReadAhead();
        c->ReadAhead({"x.jpg"}); // returns at once, and withdraws the stop
        ++nested;
    });
    c->ReadAhead({"b.jpg", "c.jpg"});
    EXPECT_EQ(nested, 1);
    EXPECT_FALSE(c->indexEntry(dir + "/b.jpg").isEmpty());
    EXPECT_FALSE(c->indexEntry(dir + "/c.jpg").isEmpty());
    EXPECT_TRUE(c->indexEntry(dir + "/x.jpg").isEmpty());
    EXPECT_FALSE(c->readAheadRunning());
}

TEST_F(Cache, ReleasedDuringATurnEndsThePass)
{
    RecordingServices s;
    auto c = make(s);
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
        makePicture(dir + "/" + n);
    imaging::ImageControl caller;
    c->GetThumbnail(caller, dir + "/a.jpg", 0);
    const QString file = c->cacheFileName();
    std::weak_ptr<TNCache> watch = c;
    TNCache* raw = c.get();
    QTimer::singleShot(0, [&] { c.reset(); });
    raw->ReadAhead({"b.jpg", "c.jpg"});
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(Cache, ReadAheadFailuresAreLoggedWithoutMessages)
{
    QLibrary lib(QStringLiteral(TEXTPICTURE_ADDIN));
    ASSERT_TRUE(lib.load());
    reinterpret_cast<long (*)()>(lib.resolve("DllRegisterServer"))();
    addins->Add("tpic", "LumoriTest.TextPicture,fail");
    RecordingServices s;
    auto c = make(s);
    const QString first = makePicture(dir + "/a.jpg");
    for (const char* n : {"p.tpic", "q.tpic"})
        testsupport::writeFile(dir + "/" + n, "TPIC 1 1\nFF0000\n");
    imaging::ImageControl caller;
    c->GetThumbnail(caller, first, 0);
    c->ReadAhead({"p.tpic", "q.tpic"});
    EXPECT_TRUE(forms::shownLog().isEmpty());
    EXPECT_EQ(countLines(s.linesOf("log"), "The addin LumoriTest.TextPicture for tpic files failed"), 2);
    EXPECT_EQ(c->indexCount(), 3) << "their error thumbnails are stored";

    // Asked for in the foreground, the failure is shown.
    c->GetThumbnail(caller, dir + "/p.tpic", 90);
    ASSERT_EQ(forms::shownLog().size(), 1);
    EXPECT_EQ(forms::shownLog()[0].title, "AddIn iPic Acquisition");
}

TEST_F(Cache, SizeChangeEmptiesTheIndex)
{
    RecordingServices s;
    auto c = make(s);
    const QString pic = makePicture(dir + "/a.jpg");
    imaging::ImageControl caller;
    c->GetThumbnail(caller, pic, 0);
    c->SetThumbnailSize(120, 160);
    EXPECT_EQ(c->indexCount(), 0);
    EXPECT_EQ(c->writePosition(), 1);
    c->GetThumbnail(caller, pic, 0);
    EXPECT_EQ(caller.picture().size(), QSize(160, 120));
    EXPECT_EQ(c->indexEntry(pic).split(',')[1], "1");
    EXPECT_EQ(renders(s), 2);
}

namespace {

// Sets a file's modification time to the second and nanosecond.
void setModified(const QString& path, time_t seconds, long nanoseconds)
{
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

QByteArray jpegBytes(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG", 95);
    return bytes;
}

} // namespace

TEST_F(Cache, PictureCompletedWithinTheSameSecondIsRenderedAgain)
{
    RecordingServices s;
    auto c = make(s);
    const QString pic = dir + "/copying.jpg";
    const QByteArray full = jpegBytes(400, 300, qRgb(20, 200, 20));
    const time_t second = 1700000000;
    imaging::ImageControl caller;

    // Half copied: an error thumbnail, kept.
    testsupport::writeFile(pic, full.left(40));
    setModified(pic, second, 100);
    c->GetThumbnail(caller, pic, 0);
    ASSERT_EQ(renders(s), 1);
    ASSERT_EQ(c->indexCount(), 1);

    // Completed within the same second: rendered again, the picture itself.
    testsupport::writeFile(pic, full);
    setModified(pic, second, 900);
    c->GetThumbnail(caller, pic, 0);
    EXPECT_EQ(renders(s), 2);
    EXPECT_EQ(caller.picture().size(), QSize(80, 60));
    EXPECT_TRUE(qGreen(caller.picture().pixel(40, 30)) > 150);

    // Served from the cache while nothing changes.
    c->GetThumbnail(caller, pic, 0);
    EXPECT_EQ(renders(s), 2);

    // Another size under the very same time (a tool that restores times): rendered again.
    // (Both pictures that follow are of one length: the bytes after a picture's end are
    // no part of it.)
    QByteArray blue = jpegBytes(200, 300, qRgb(20, 20, 200));
    QByteArray red = jpegBytes(200, 300, qRgb(200, 20, 20));
    const qsizetype length = std::max(blue.size(), red.size());
    blue.append(length - blue.size(), '\0');
    red.append(length - red.size(), '\0');
    testsupport::writeFile(pic, blue);
    setModified(pic, second, 900);
    c->GetThumbnail(caller, pic, 0);
    EXPECT_EQ(renders(s), 3);
    EXPECT_EQ(caller.picture().size(), QSize(40, 60));

    // The same size and the very same time, written over in place (a copy that keeps
    // times): the change time tells, rendered again.
    testsupport::writeFile(pic, red);
    setModified(pic, second, 900);
    c->GetThumbnail(caller, pic, 0);
    EXPECT_EQ(renders(s), 4);
    EXPECT_TRUE(qRed(caller.picture().pixel(20, 30)) > 150);
    EXPECT_TRUE(s.reports().isEmpty());
}

TEST_F(Cache, EntryThatDoesNotFitTheRequestIsRenderedAgain)
{
    RecordingServices s;
    auto c = make(s);
    const QString pic = makePicture(dir + "/a.jpg"); // an 80 x 60 thumbnail: 19232 bytes
    imaging::ImageControl caller;
    c->GetThumbnail(caller, pic, 0);
    ASSERT_EQ(renders(s), 1);
    ASSERT_EQ(c->indexEntry(pic).split(',')[2], QString::number(ThumbBytes));

    // Bytes of the same length that read back as something else.
    imaging::ImageControl maker;
    QImage tall(40, 120, QImage::Format_RGB32); // 32 + 40 * 4 * 120 = 19232: beyond the box
    tall.fill(Qt::black);
    maker.setPicture(tall);
    QByteArray tallBytes;
    ASSERT_EQ(maker.saveMemory(tallBytes, imaging::FormatCompact), 0);
    ASSERT_EQ(tallBytes.size(), ThumbBytes);
    QImage small(10, 10, QImage::Format_RGB32);
    small.fill(Qt::black);
    maker.setPicture(small);
    QByteArray png;
    ASSERT_EQ(maker.saveMemory(png, imaging::FormatPng), 0);
    png.append(QByteArray(ThumbBytes - png.size(), '\0'));

    int expected = 1;
    for (const QByteArray& forged : {tallBytes, png}) {
        {
            QFile f(c->cacheFileName());
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.seek(c->indexEntry(pic).split(',')[1].toLongLong() - 1));
            f.write(forged);
        }
        caller.setBitmap(0);
        c->GetThumbnail(caller, pic, 0);
        EXPECT_EQ(renders(s), ++expected);
        EXPECT_EQ(caller.picture().size(), QSize(80, 60));
    }
    EXPECT_TRUE(s.reports().isEmpty());
}

// Where the settings cannot be written (a settings file marked read-only), the set-up
// cannot record its file: the cache works without the record, says so in one line,
// and renders, stores and serves every picture without an error entry.
TEST_F(Cache, SettingsThatCannotBeWrittenLeaveTheCacheWorking)
{
    const QString ini = settings::configFolder() + "/" + App.toLower() + ".ini";
    // Slots left by caches that never ended, whose files are gone: the one not taken again
    // cannot be dropped either.
    const QByteArray gone = QFile::encodeName(QDir::tempPath()) + "/Lum4444.tmp\n";
    const QByteArray held = "[Other]\nkept=1\n[" + Section.toUtf8() + "]\nThumbnail Cache_1=" + gone
                            + "Thumbnail Cache_2=" + gone;
    testsupport::writeFile(ini, held);
    ASSERT_EQ(::chmod(QFile::encodeName(ini).constData(), 0444), 0);
    // The file goes with the case: the cases after it in the same process keep settings.
    const auto writable = qScopeGuard([&] {
        ::chmod(QFile::encodeName(ini).constData(), 0644);
        QFile::remove(ini);
    });
    RecordingServices s;
    auto c = make(s);
    EXPECT_FALSE(c->cacheFileName().isEmpty());
    EXPECT_EQ(countLines(s.linesOf("SessionLogAdd"), "Grenlow/TNCache/SetApplicationContext The cache file '"), 1);
    imaging::ImageControl caller;
    for (int i = 0; i < 4; ++i)
        makePicture(dir + QStringLiteral("/p%1.jpg").arg(i));
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 4; ++i) {
            c->GetThumbnail(caller, dir + QStringLiteral("/p%1.jpg").arg(i), 0);
            EXPECT_EQ(caller.picture().size(), QSize(80, 60)) << i;
        }
    EXPECT_EQ(c->indexCount(), 4);
    EXPECT_EQ(renders(s), 4) << "the second round is served from the cache";
    c.reset();
    for (const RecordingServices::ErrorReport& r : s.reports())
        ADD_FAILURE() << r.source.toStdString() << ": " << r.number << " " << r.description.toStdString();
    EXPECT_EQ(testsupport::readFile(ini), held);
}

// Slots left by caches that never ended, whose files are gone, are given up in the one
// rewrite of the settings file that records the new cache's slot.
TEST_F(Cache, StaleSlotsGoInTheRewriteThatRecordsTheNewSlot)
{
    const QString folder = settings::configFolder();
    const QString ini = App.toLower() + ".ini";
    const QByteArray gone = QFile::encodeName(QDir::tempPath()) + "/Lum4444.tmp\n";
    QByteArray held = "[Other]\nkept=1\n[" + Section.toUtf8() + "]\n";
    for (int i = 1; i <= 3; ++i)
        held += "Thumbnail Cache_" + QByteArray::number(i) + "=" + gone;
    testsupport::writeFile(folder + "/" + ini, held);
    const auto removed = qScopeGuard([&] { QFile::remove(folder + "/" + ini); });
    // Every rewrite puts a new file at the name.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    const auto closed = qScopeGuard([&] { ::close(watch); });
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);

    RecordingServices s;
    auto c = make(s);
    EXPECT_TRUE(s.reports().isEmpty());
    EXPECT_EQ(settings::getSetting(App, Section, "Thumbnail Cache_1"), c->cacheFileName());
    for (const char* key : {"Thumbnail Cache_2", "Thumbnail Cache_3"})
        EXPECT_TRUE(settings::getSetting(App, Section, key).isEmpty()) << key;
    EXPECT_EQ(settings::getSetting(App, "Other", "kept"), "1");
    int rewrites = 0;
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            rewrites += event->len > 0 && QFile::decodeName(event->name) == ini ? 1 : 0;
            at += ssize_t(sizeof(struct inotify_event) + event->len);
        }
    EXPECT_EQ(rewrites, 1);
}

// A cache file that cannot be written (a file-size limit, as on a full disk) fails the
// store of every picture rendered, in the foreground and in read-ahead passes: each
// failure gets one error entry, every picture is still delivered, and the repeats are
// counted in one line each when the cache ends.
TEST_F(Cache, AFailureRepeatedForEveryPictureIsLoggedOnceWithItsCount)
{
    RecordingServices s;
    auto c = make(s);
    for (int i = 0; i < 5; ++i)
        makePicture(dir + QStringLiteral("/p%1.jpg").arg(i));
    for (int i = 0; i < 4; ++i)
        makePicture(dir + QStringLiteral("/r%1.jpg").arg(i));
    imaging::ImageControl caller;
    {
        const testsupport::FileSizeLimit limit(1024);
        for (int i = 0; i < 5; ++i) {
            c->GetThumbnail(caller, dir + QStringLiteral("/p%1.jpg").arg(i), 0);
            EXPECT_EQ(caller.picture().size(), QSize(80, 60)) << i;
        }
        for (int i = 0; i < 4; ++i)
            c->ReadAhead({QStringLiteral("r%1.jpg").arg(i)});
    }
    EXPECT_EQ(c->indexCount(), 0);
    ASSERT_EQ(s.reports().size(), 2);
    EXPECT_EQ(s.reports()[0].source, "Grenlow/TNCache/GetThumbnail");
    EXPECT_EQ(s.reports()[1].source, "Grenlow/TNCache/ReadAhead");
    for (const RecordingServices::ErrorReport& r : s.reports())
        EXPECT_FALSE(r.putMessage) << r.source.toStdString();
    EXPECT_TRUE(s.linesOf("SessionLogAdd").filter("after its entry, not logged again").isEmpty());
    c.reset();
    const QStringList counts = s.linesOf("SessionLogAdd");
    EXPECT_EQ(counts.filter(QRegularExpression("^Grenlow/TNCache/GetThumbnail The error \\d+ - .* occurred 4 more "
                                               "times after its entry, not logged again\\.$"))
                  .size(),
              1)
        << counts.join(u'\n').toStdString();
    EXPECT_EQ(counts.filter(QRegularExpression("^Grenlow/TNCache/ReadAhead The error \\d+ - .* occurred 3 more times"))
                  .size(),
              1);
    EXPECT_EQ(s.reports().size(), 2);
}
