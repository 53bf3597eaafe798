// The save routine of the files layer: a file is replaced only by a file written whole,
// on a full disk (a file-size limit; a small tmpfs where this process may mount) the old
// file stays byte for byte and no temporary file is left; an output replaces a link at
// its name, the user's own file follows it to its target; a folder that takes no file is
// named as the folder; a log line is appended whole or not at all.

#include "platform/automation/SaveFailure.h"
#include "platform/files/ReadFile.h"
#include "platform/files/SaveFile.h"
#include "tests/common/FullDisk.h"
#include "tests/common/HostileFiles.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace testsupport;

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QByteArray pattern(qsizetype size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char(seed + i % 23);
    return b;
}

// The folder's names apart from the ones given: a leftover temporary file shows here.
QStringList othersIn(const QString& folder, const QStringList& expected)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : expected)
        names.removeAll(e);
    return names;
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::lstat(native(path).constData(), &st);
    return st.st_mode & 07777;
}

enum class Full { SizeLimit, SmallVolume };

struct FullCase {
    const char* name;
    Full how;
    bool newFile; // saveNewFile of a fresh name, else saveFile over the old file
};

} // namespace

TEST(SaveFile, ReplacesWholeKeepingTheModeOrTakingTheGivenOne)
{
    const QString dir = makeFolder("save");
    const QString path = writeFile(dir + "/settings.ini", "old");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    ASSERT_TRUE(files::saveFile(native(path), "new content", files::AtLink::Replace).ok());
    EXPECT_EQ(readFile(path), "new content");
    EXPECT_EQ(modeOf(path), mode_t(0640));
    ASSERT_TRUE(files::saveFile(native(path), "private", files::AtLink::Replace, 0600).ok());
    EXPECT_EQ(modeOf(path), mode_t(0600));

    const mode_t mask = ::umask(022);
    ASSERT_TRUE(files::saveFile(native(dir + "/fresh.png"), "png", files::AtLink::Replace).ok());
    ::umask(mask);
    EXPECT_EQ(modeOf(dir + "/fresh.png"), mode_t(0644));
    EXPECT_TRUE(othersIn(dir, {"settings.ini", "fresh.png"}).isEmpty());

    // A folder under the name is refused, with the file's name and the reason.
    QDir().mkpath(dir + "/folder.kvx");
    const files::SaveStatus s = files::saveFile(native(dir + "/folder.kvx"), "x", files::AtLink::Replace);
    EXPECT_EQ(s.error, EISDIR);
    EXPECT_TRUE(s.message().contains("folder.kvx")) << qPrintable(s.message());
}

TEST(SaveFile, FailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    const FullCase cases[] = {
        {"size limit, replace", Full::SizeLimit, false},
        {"size limit, new file", Full::SizeLimit, true},
        {"full volume, replace", Full::SmallVolume, false},
        {"full volume, new file", Full::SmallVolume, true},
    };
    for (const FullCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<SmallVolume> volume;
        QString dir = makeFolder(QStringLiteral("limited"));
        if (c.how == Full::SmallVolume) {
            volume.emplace(QStringLiteral("volume"));
            if (!volume->mounted()) {
                std::printf("skipped \"%s\": this process may not mount a tmpfs\n", c.name);
                continue;
            }
            dir = volume->path();
        }
        const QByteArray old = pattern(3000, 'a');
        const QString path = writeFile(dir + "/picture.jpg", old);
        const QString target = c.newFile ? dir + "/other.jpg" : path;
        const QByteArray bigger = pattern(40000, 'k');
        files::SaveStatus s;
        if (c.how == Full::SizeLimit) {
            FileSizeLimit limit(16 * 1024);
            s = c.newFile ? files::saveNewFile(native(target), bigger)
                          : files::saveFile(native(target), bigger, files::AtLink::Replace);
        } else {
            volume->fill();
            s = c.newFile ? files::saveNewFile(native(target), pattern(5000, 'k'))
                          : files::saveFile(native(target), pattern(5000, 'k'), files::AtLink::Replace);
        }
        EXPECT_FALSE(s.ok());
        EXPECT_EQ(s.error, c.how == Full::SizeLimit ? EFBIG : ENOSPC);
        EXPECT_EQ(readFile(path), old);
        EXPECT_FALSE(QFileInfo::exists(dir + "/other.jpg"));
        EXPECT_TRUE(othersIn(dir, {"picture.jpg", "filler"}).isEmpty()) << qPrintable(othersIn(dir, {"picture.jpg", "filler"}).join(", "));
        // As the run time reports it: disk full, naming the file.
        const automation::Error e = automation::saveFailure(s);
        EXPECT_EQ(e.number, automation::ErrDiskFull);
        EXPECT_TRUE(e.description.contains(target)) << qPrintable(e.description);
    }
}

TEST(SaveFile, AnOutputReplacesALinkAtItsNameNeverFollowingIt)
{
    const QString dir = makeFolder("links");
    const QString outside = writeFile(makeFolder("outside") + "/victim.txt", "keep me");
    const QString link = dir + "/slide.jpg";
    ASSERT_TRUE(QFile::link(outside, link));
    ASSERT_TRUE(files::saveFile(native(link), "picture", files::AtLink::Replace).ok());
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(link), "picture");
    EXPECT_EQ(readFile(outside), "keep me");

    // A new file is placed only where nothing of that name is, a dangling link included.
    const QString dangling = dir + "/1.eml";
    ASSERT_TRUE(QFile::link(dir + "/nowhere", dangling));
    EXPECT_EQ(files::saveNewFile(native(dangling), "message").error, EEXIST);
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(dir + "/nowhere"));
    EXPECT_EQ(files::saveNewFile(native(dir + "/2.eml"), "message").error, 0);
    EXPECT_EQ(files::saveNewFile(native(dir + "/2.eml"), "other").error, EEXIST);
    EXPECT_EQ(readFile(dir + "/2.eml"), "message");
    EXPECT_TRUE(othersIn(dir, {"slide.jpg", "1.eml", "2.eml"}).isEmpty());
}

// A settings file or context the user keeps in a folder of their own and links into
// place: the save writes where the link leads (through a chain of links, a relative link
// read against its own folder), keeps the file's mode and leaves the link as it was.
TEST(SaveFile, TheUsersOwnFileIsReplacedWhereItsLinkLeadsModeKept)
{
    const QString dots = makeFolder("dotfiles");
    const QString place = makeFolder("config-links");
    const QString dotsName = QFileInfo(dots).fileName();
    struct Case {
        const char* name;
        QStringList chain;  // link names in place, each leading to the next; the last leads to file
        QString target;     // what the last link holds
        QString file;       // the file written
        bool exists;        // the file is there before the save (mode 0600)
    };
    const Case cases[] = {
        {"absolute link", {"lumori.ini"}, dots + "/lumori.ini", dots + "/lumori.ini", true},
        {"relative chain", {"Layout.kvx", "../" + dotsName + "/step.kvx"}, "Layout.kvx", dots + "/Layout.kvx", true},
        {"dangling link", {"new.ini"}, dots + "/new.ini", dots + "/new.ini", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.exists) {
            writeFile(c.file, "old");
            ASSERT_TRUE(QFile::setPermissions(c.file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        // The first link stands in place; a second one (relative to its own folder) in dots.
        const QString name = place + "/" + c.chain[0];
        if (c.chain.size() == 1) {
            ASSERT_EQ(::symlink(native(c.target).constData(), native(name).constData()), 0);
        } else {
            ASSERT_EQ(::symlink(native(c.chain[1]).constData(), native(name).constData()), 0);
            ASSERT_EQ(::symlink(native(c.target).constData(), native(dots + "/step.kvx").constData()), 0);
        }
        const QString before = QFileInfo(name).symLinkTarget();
        ASSERT_TRUE(files::saveFile(native(name), "new", files::AtLink::Follow).ok());
        EXPECT_TRUE(QFileInfo(name).isSymLink());
        EXPECT_EQ(QFileInfo(name).symLinkTarget(), before);
        EXPECT_EQ(readFile(c.file), "new");
        EXPECT_EQ(readFile(name), "new");
        if (c.exists) {
            EXPECT_EQ(modeOf(c.file), mode_t(0600));
        }
    }
    EXPECT_TRUE(othersIn(place, {"lumori.ini", "Layout.kvx", "new.ini"}).isEmpty());
    EXPECT_TRUE(othersIn(dots, {"lumori.ini", "Layout.kvx", "step.kvx", "new.ini"}).isEmpty());

    // A staged save commits where the link leads as well.
    {
        files::PendingFile f(native(place + "/lumori.ini"), files::AtLink::Follow);
        ASSERT_TRUE(f.open() && f.write("staged") && f.commit());
        EXPECT_EQ(f.target(), native(dots + "/lumori.ini"));
    }
    EXPECT_EQ(readFile(dots + "/lumori.ini"), "staged");
    EXPECT_TRUE(QFileInfo(place + "/lumori.ini").isSymLink());

    // Links that lead round in a circle: refused, nothing written.
    ASSERT_EQ(::symlink("loop-b", native(place + "/loop-a").constData()), 0);
    ASSERT_EQ(::symlink("loop-a", native(place + "/loop-b").constData()), 0);
    EXPECT_EQ(files::saveFile(native(place + "/loop-a"), "x", files::AtLink::Follow).error, ELOOP);
    EXPECT_TRUE(othersIn(place, {"lumori.ini", "Layout.kvx", "new.ini", "loop-a", "loop-b"}).isEmpty());
}

// The user's own file whose mode marks it read-only for this process (its owner's write
// bit for its owner, the others' for another user; the super-user's override does not
// count) is not replaced: the save is refused as for a file the user cannot write, and the
// file stays byte for byte, mode and all, also where a link leads to it or where the mark
// was set after the save was staged. An output is the system's own file: it is replaced
// whatever its mode.
TEST(SaveFile, TheUsersOwnFileMarkedReadOnlyIsRefused)
{
    const QString dir = makeFolder("read-only");
    struct Case {
        const char* name;
        mode_t mode;
        bool othersFile; // owned by another user (where this process may give a file away)
        bool linked;     // saved through a link that leads to it
        files::AtLink how;
        bool refused;
    };
    const Case cases[] = {
        {"read-only", 0444, false, false, files::AtLink::Follow, true},
        {"the owner's alone, read-only", 0400, false, false, files::AtLink::Follow, true},
        {"the owner may not write, others may", 0466, false, false, files::AtLink::Follow, true},
        {"a link to a read-only file", 0444, false, true, files::AtLink::Follow, true},
        {"writable", 0644, false, false, files::AtLink::Follow, false},
        {"another user's, others may not write", 0644, true, false, files::AtLink::Follow, true},
        {"another user's, others may write", 0666, true, false, files::AtLink::Follow, false},
        {"an output", 0444, false, false, files::AtLink::Replace, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeFile(dir + QStringLiteral("/file %1.ini").arg(++n), "old");
        ASSERT_EQ(::chmod(native(file).constData(), c.mode), 0);
        if (c.othersFile && (::geteuid() != 0 || ::chown(native(file).constData(), 65534, 65534) != 0)) {
            std::printf("skipped \"%s\": this process may not give a file to another user\n", c.name);
            continue;
        }
        QString name = file;
        if (c.linked) {
            name = dir + QStringLiteral("/link %1.ini").arg(n);
            ASSERT_TRUE(QFile::link(file, name));
        }
        const files::SaveStatus s = files::saveFile(native(name), "new", c.how);
        if (c.refused) {
            EXPECT_EQ(s.error, EACCES);
            EXPECT_EQ(s.message(), "Cannot write " + name + ": "
                                       + (c.linked ? "it leads to " + file + ", which is read-only"
                                                   : QStringLiteral("it is read-only")));
            EXPECT_EQ(automation::saveFailure(s).number, automation::ErrPermissionDenied);
            EXPECT_EQ(readFile(file), "old");
            EXPECT_EQ(modeOf(file), c.mode);
        } else {
            EXPECT_TRUE(s.ok()) << qPrintable(s.message());
            EXPECT_EQ(readFile(name), "new");
        }
        EXPECT_TRUE(QDir(dir).entryList({".lumori-save-*"}, QDir::Files | QDir::Hidden).isEmpty());
    }

    // Marked read-only after the save was staged: the commit is refused.
    const QString staged = writeFile(dir + "/staged.ini", "old");
    files::PendingFile f(native(staged), files::AtLink::Follow);
    ASSERT_TRUE(f.open() && f.write("new") && f.sync());
    ASSERT_EQ(::chmod(native(staged).constData(), 0444), 0);
    EXPECT_FALSE(f.commit());
    EXPECT_EQ(f.status().error, EACCES);
    EXPECT_EQ(readFile(staged), "old");
    EXPECT_TRUE(QDir(dir).entryList({".lumori-save-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// A save refused because the folder takes no new file names the folder, where the user
// can act, not the file; a missing folder is a failure of the file's own path.
TEST(SaveFile, AFolderThatRefusesAFileIsNamedNotTheFile)
{
    const QString dir = makeFolder("refusing");
    const QString locked = dir + "/locked";
    QDir().mkpath(locked);
    writeFile(locked + "/kept.ini", "kept");
    ASSERT_TRUE(testsupport::dropFileOverride());
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    ASSERT_TRUE(QFile::link(locked + "/kept.ini", dir + "/linked.ini"));
    const QString reason = QString::fromLocal8Bit(std::strerror(EACCES));
    struct Case {
        const char* name;
        QString path;
        files::AtLink how;
        QString message;
        int error;
    };
    const Case cases[] = {
        {"read-only folder", locked + "/kept.ini", files::AtLink::Follow,
         "Cannot write in the folder " + locked + ": " + reason, EACCES},
        {"link into a read-only folder", dir + "/linked.ini", files::AtLink::Follow,
         "Cannot write in the folder " + locked + ": " + reason, EACCES},
        {"output into a read-only folder", locked + "/slide.jpg", files::AtLink::Replace,
         "Cannot write in the folder " + locked + ": " + reason, EACCES},
        {"missing folder", dir + "/missing/slide.jpg", files::AtLink::Replace,
         "Cannot create " + dir + "/missing/slide.jpg: " + QString::fromLocal8Bit(std::strerror(ENOENT)), ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const files::SaveStatus s = files::saveFile(native(c.path), "new", c.how);
        EXPECT_EQ(s.error, c.error);
        EXPECT_EQ(s.message(), c.message);
        const automation::Error e = automation::saveFailure(s);
        EXPECT_EQ(e.description, c.message);
        EXPECT_EQ(e.number, c.error == EACCES ? automation::ErrPermissionDenied : automation::ErrPathFileAccess);
    }
    EXPECT_EQ(readFile(locked + "/kept.ini"), "kept");
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(SaveFile, StagedFileIsPlacedOnlyByItsCommit)
{
    const QString dir = makeFolder("staged");
    const QString path = writeFile(dir + "/layout.kvx", "old");
    {
        files::PendingFile f(native(path), files::AtLink::Replace);
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.write("new"));
        ASSERT_TRUE(f.sync());
        EXPECT_EQ(readFile(path), "old");
        // A writer that found its own output bad refuses the commit.
        f.fail(EIO, QStringLiteral("write"));
        EXPECT_FALSE(f.commit());
    }
    EXPECT_EQ(readFile(path), "old");
    EXPECT_TRUE(othersIn(dir, {"layout.kvx"}).isEmpty());
    {
        files::PendingFile f(native(path), files::AtLink::Replace);
        ASSERT_TRUE(f.open() && f.write("new"));
        EXPECT_FALSE(f.commitNew());
        EXPECT_EQ(f.status().error, EEXIST);
    }
    {
        files::PendingFile f(native(path), files::AtLink::Replace);
        ASSERT_TRUE(f.open() && f.write("new") && f.commit());
    }
    EXPECT_EQ(readFile(path), "new");
    EXPECT_TRUE(othersIn(dir, {"layout.kvx"}).isEmpty());
}

TEST(AppendWhole, ALineThatDoesNotFitIsTakenOutAgain)
{
    const QString path = writeFile(makeFolder("log") + "/Lumori(1).txt", "first line\r\n");
    const int fd = ::open(native(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        FileSizeLimit limit(40);
        EXPECT_EQ(files::appendWhole(fd, "second line, short\r\n"), 0);
        EXPECT_EQ(files::appendWhole(fd, "a third line that is far too long for the limit\r\n"), EFBIG);
    }
    ::close(fd);
    EXPECT_EQ(readFile(path), "first line\r\nsecond line, short\r\n");
}

TEST(SaveFile, MessagesShowNamesThatAreNotUtf8AsWritten)
{
    // A Latin-1 byte is shown as its character, UTF-8 as it stands.
    const QString dir = testsupport::makeFolder("latin-message");
    const QByteArray base = QFile::encodeName(dir);
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOENT));
    struct Case {
        QByteArray path;
        QString shown;
    } cases[] = {
        {base + "/caf\xe9/slide.jpg", dir + QStringLiteral("/caf\u00e9/slide.jpg")},
        {base + "/caf\xc3\xa9/\x80 \x81.jpg", dir + QStringLiteral("/caf\u00e9/\u20ac \uFFFD.jpg")},
    };
    for (const Case& c : cases) {
        const files::SaveStatus s = files::saveFile(c.path, "new", files::AtLink::Replace);
        EXPECT_EQ(s.error, ENOENT);
        EXPECT_EQ(s.message(), "Cannot create " + c.shown + ": " + reason);
    }
}

// A file read by its name is read only when it is a regular file within its bound: a
// FIFO (or a link to one) is refused without waiting for a writer, an endless device and
// an oversized file without reading them, each with a message saying what it is;
// /dev/null reads as empty.
TEST(ReadFile, ReadsRegularFilesWithinTheirBoundOnly)
{
    const QString folder = makeFolder("read-hostile");
    struct Case {
        Hostile shape;
        int error;
        const char* says;
    };
    const Case cases[] = {
        {Hostile::Fifo, EINVAL, "it is a FIFO, not a regular file"},
        {Hostile::LinkToFifo, EINVAL, "it leads to a FIFO, not a regular file"},
        {Hostile::LinkToZero, EINVAL, "it leads to a character device, not a regular file"},
        {Hostile::Oversized, EOVERFLOW, "it is larger than 64 KiB"},
        {Hostile::Folder, EISDIR, "it is a folder, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hostileName(c.shape));
        const QString path = folder + "/shape " + QString::number(int(c.shape));
        ASSERT_TRUE(makeHostile(c.shape, path, 64 * files::KiB + 1));
        const QByteArray answer = inChild([&] {
            QByteArray bytes;
            const files::SaveStatus s = files::readFile(native(path), bytes, 64 * files::KiB);
            return QByteArray::number(s.error) + ' ' + QByteArray::number(bytes.size()) + ' ' + s.message().toUtf8();
        });
        EXPECT_EQ(answer, QByteArray::number(c.error) + " 0 Cannot read " + native(path) + ": " + c.says);
    }

    QByteArray bytes = "left over";
    EXPECT_TRUE(files::readFile("/dev/null", bytes, 16).ok());
    EXPECT_TRUE(bytes.isEmpty());
    const QString plain = writeFile(folder + "/plain", QByteArray(64 * 1024, 'x'));
    EXPECT_TRUE(files::readFile(native(plain), bytes, 64 * files::KiB).ok());
    EXPECT_EQ(bytes, QByteArray(64 * 1024, 'x'));
    EXPECT_EQ(files::readFile(native(folder + "/none"), bytes, 16).error, ENOENT);
}

namespace {

// What stands at path: its type and device number, as lstat gives them.
QByteArray standing(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return "nothing";
    return QByteArray::number(st.st_mode & S_IFMT, 8) + ' ' + QByteArray::number(quint64(st.st_rdev));
}

} // namespace

// A save never replaces, and never puts a file in place of, anything but a regular file:
// the user's own file linked to /dev/null keeps nothing (the save is discarded, no
// message); at a FIFO, a socket or another device, at its name or at the end of its link,
// the save is refused with a message naming it, and that stays as it was.
TEST(SaveFile, ReplacesNothingButARegularFile)
{
    const QString folder = makeFolder("save-kinds");
    const QByteArray at = native(folder);
    bool nullNodeHeld = false;
    for (const SpecialNode& c : specialNodes()) {
        SCOPED_TRACE(c.name);
        const QByteArray node = at + "/" + c.name + ".node";
        if (!makeSpecialNode(c, QFile::decodeName(node)))
            continue;
        const QByteArray before = standing(node);
        const QByteArray link = at + "/" + c.name + ".link";
        ASSERT_EQ(::symlink(node.constData(), link.constData()), 0);
        for (const files::AtLink how : {files::AtLink::Follow, files::AtLink::Replace}) {
            // A link is an output's to replace: only the user's own file goes through it.
            const QByteArray name = how == files::AtLink::Follow ? link : node;
            const files::SaveStatus s = files::saveFile(name, "content", how);
            const bool discarded = !c.kind && how == files::AtLink::Follow;
            if (discarded) {
                EXPECT_TRUE(s.ok()) << qPrintable(s.message());
            } else {
                EXPECT_EQ(s.error, EINVAL);
                const QByteArray says = name == link ? "it leads to " + node + ", " : QByteArray("it is ");
                EXPECT_EQ(s.message(), "Cannot write " + name + ": " + says + (c.kind ? c.kind : "a character device")
                                           + ", not a regular file");
            }
            EXPECT_EQ(standing(node), before);
        }
        struct stat st {};
        ASSERT_EQ(::lstat(link.constData(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        if (!c.kind)
            nullNodeHeld = standing(node) == before;
    }
    EXPECT_TRUE(othersIn(folder, {"null.node", "null.link", "fifo.node", "fifo.link", "socket.node", "socket.link",
                                  "zero.node", "zero.link"})
                    .isEmpty());

    // The machine's own /dev/null, only once a node of its kind above was left alone.
    if (nullNodeHeld) {
        const QByteArray devNull = standing("/dev/null");
        ASSERT_EQ(devNull, "20000 " + QByteArray::number(quint64(makedev(1, 3))));
        const QByteArray link = at + "/settings.ini";
        ASSERT_EQ(::symlink("/dev/null", link.constData()), 0);
        EXPECT_TRUE(files::saveFile(link, "kept nowhere", files::AtLink::Follow).ok());
        EXPECT_EQ(standing("/dev/null"), devNull);
        QByteArray bytes;
        EXPECT_TRUE(files::readFile(link, bytes, 16).ok());
        EXPECT_TRUE(bytes.isEmpty());
    }
}
