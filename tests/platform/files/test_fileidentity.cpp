// The identity of a file as the save routine wrote it, and the deletion of a name only
// while the file standing there is that very file.

#include "platform/files/FileIdentity.h"
#include "platform/files/SaveFile.h"
#include "tests/common/RenameIntruder.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Exchanges what two names bear, as another program can at any moment; straight to the
// kernel, past the test's own rename functions.
int exchange(const QByteArray& a, const QByteArray& b)
{
    return int(::syscall(SYS_renameat2, AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE));
}

// The names of a folder's entries with the content of each (a regular file's bytes).
QMap<QString, QByteArray> contentsOf(const QString& folder)
{
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        out.insert(name, testsupport::readFile(folder + '/' + name));
    return out;
}

files::FileIdentity identityAtPath(const QString& path) { return files::identityAt(AT_FDCWD, native(path)); }

// Puts a new file of that name in place of whatever stands there (as a program saving
// a file of the user's does: a new file renamed onto the name).
void replaceWithNewFile(const QString& path, const QByteArray& bytes)
{
    testsupport::writeFile(path + ".new", bytes);
    ASSERT_EQ(::rename(native(path + ".new").constData(), native(path).constData()), 0);
}

// Runs `removal` while another program exchanges what the names `a` and `b` bear over
// and over; adds the exchanges made to *swaps.
files::Removal whileExchanging(const QByteArray& a, const QByteArray& b, int* swaps,
                               const std::function<files::Removal()>& removal)
{
    std::atomic<bool> started{false}, stop{false};
    std::atomic<int> exchanged{0};
    std::thread other([&] {
        started = true;
        while (!stop)
            if (exchange(a, b) == 0)
                ++exchanged;
    });
    while (!started)
        std::this_thread::yield();
    const files::Removal r = removal();
    stop = true;
    other.join();
    *swaps += exchanged;
    return r;
}

} // namespace

// The save reports the file it wrote; the rename into place keeps that identity.
TEST(FileIdentity, TheSaveReportsTheFileItWrote)
{
    const QString folder = testsupport::makeFolder("identity");
    const QString path = folder + "/copy.png";
    const files::SaveStatus saved = files::saveFile(native(path), "picture bytes", files::AtLink::Replace);
    ASSERT_TRUE(saved.ok()) << saved.message().toStdString();
    ASSERT_TRUE(saved.written.known());
    EXPECT_EQ(saved.written.size, 13);
    EXPECT_TRUE(saved.written.matches(identityAtPath(path)));
    // Kept as text and read back whole.
    EXPECT_EQ(files::FileIdentity::fromText(saved.written.text()).text(), saved.written.text());
    EXPECT_TRUE(files::FileIdentity::fromText(saved.written.text()).matches(identityAtPath(path)));
    for (const char* bad : {"", "12:34", "1:2:3:4", "1:2:x:4:5", "1:0:3:4:5", "1:2:3:4:5:6", "1:2:3:4:5+",
                            "1:2:3:4:5+x", "1:2:3:4:5+1+2", "1:2:3:4:5+-1", "1:2:3:4+7:5"})
        EXPECT_FALSE(files::FileIdentity::fromText(QLatin1String(bad)).known()) << bad;
    // A file replaced by another one under the same name is another file.
    const files::SaveStatus second = files::saveFile(native(path), "picture bytes", files::AtLink::Replace);
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(saved.written.matches(second.written));
    EXPECT_FALSE(saved.written.matches(files::FileIdentity{}));
    EXPECT_FALSE(files::FileIdentity{}.matches(files::FileIdentity{}));
}

// A name is deleted only while the file standing there is the file written: any other
// file of that name, a changed copy, a link or a folder stays as it is.
TEST(FileIdentity, OnlyTheVeryFileWrittenIsDeleted)
{
    struct Case {
        const char* what;
        // Changes what stands at path after the save; may change the record as well.
        std::function<void(const QString& path, const files::FileIdentity& written, files::FileIdentity& record)>
            change;
        files::Removal expected;
        const char* leftThere; // the content left at the name; nullptr when nothing is there
    } cases[] = {
        {"the copy as written", [](const QString&, const files::FileIdentity&, files::FileIdentity&) {},
         files::Removal::Removed, nullptr},
        {"nothing at the name",
         [](const QString& path, const files::FileIdentity&, files::FileIdentity&) {
             ASSERT_EQ(::unlink(native(path).constData()), 0);
         },
         files::Removal::Absent, nullptr},
        {"another file of the user's put in its place",
         [](const QString& path, const files::FileIdentity&, files::FileIdentity&) {
             replaceWithNewFile(path, "the user's own");
         },
         files::Removal::NotWritten, "the user's own"},
        {"the copy added to after it was written",
         [](const QString& path, const files::FileIdentity&, files::FileIdentity&) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write(" and more");
         },
         files::Removal::NotWritten, "copy bytes and more"},
        {"the copy rewritten later at the same size",
         [](const QString& path, const files::FileIdentity& written, files::FileIdentity&) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write("COPY");
             f.close();
             const qint64 later = written.modifiedNs + 1000000000;
             const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(later / 1000000000), long(later % 1000000000)}};
             ASSERT_EQ(::utimensat(AT_FDCWD, native(path).constData(), times, 0), 0);
         },
         files::Removal::NotWritten, "COPY bytes"},
        {"a link to the copy at its name",
         [](const QString& path, const files::FileIdentity&, files::FileIdentity&) {
             ASSERT_EQ(::rename(native(path).constData(), native(path + ".kept").constData()), 0);
             ASSERT_EQ(::symlink(native(path + ".kept").constData(), native(path).constData()), 0);
         },
         files::Removal::NotWritten, "copy bytes"},
        // The file system gives a freed inode number to the next new file: a file of the
        // user's with the copy's device and inode is still not the copy.
        {"a file of the user's under the copy's device and inode",
         [](const QString& path, const files::FileIdentity&, files::FileIdentity& record) {
             replaceWithNewFile(path, "the user's own");
             const files::FileIdentity now = identityAtPath(path);
             record.device = now.device;
             record.inode = now.inode;
         },
         files::Removal::NotWritten, "the user's own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = testsupport::makeFolder("removal");
        const QString path = folder + "/copy.png";
        const files::SaveStatus saved = files::saveFile(native(path), "copy bytes", files::AtLink::Replace);
        ASSERT_TRUE(saved.ok());
        files::FileIdentity record = saved.written;
        c.change(path, saved.written, record);
        const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        int error = -1;
        EXPECT_EQ(files::removeWritten(fd, "copy.png", record, &error), c.expected);
        EXPECT_EQ(error, 0);
        ::close(fd);
        if (c.leftThere)
            EXPECT_EQ(testsupport::readFile(path), QByteArray(c.leftThere));
        else
            EXPECT_FALSE(QFile::exists(path));
        testsupport::removeTree(folder);
    }
}

// A record without an identity deletes nothing, and names that are no plain names reach
// nothing outside the folder.
TEST(FileIdentity, NoIdentityAndNoPlainNameDeleteNothing)
{
    const QString folder = testsupport::makeFolder("plain");
    const QString path = testsupport::writeFile(folder + "/sub/copy.png", "copy");
    const files::FileIdentity written = identityAtPath(path);
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(files::removeWritten(fd, "sub/copy.png", written), files::Removal::Absent);
    EXPECT_EQ(files::removeWritten(fd, "..", written), files::Removal::Absent);
    EXPECT_EQ(files::removeWritten(fd, "sub", written), files::Removal::NotWritten);
    ::close(fd);
    const int sub = ::open(native(folder + "/sub").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(sub, 0);
    EXPECT_EQ(files::removeWritten(sub, "copy.png", files::FileIdentity{}), files::Removal::NotWritten);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(files::removeWritten(sub, "copy.png", written), files::Removal::Removed);
    ::close(sub);
    EXPECT_FALSE(QFile::exists(path));
}

// The identity as kept: the five fields of earlier records read as an identity without a
// generation, and a generation where the file system gave one goes with the text.
TEST(FileIdentity, RecordsWithAndWithoutAGenerationReadBack)
{
    const files::FileIdentity old = files::FileIdentity::fromText(QStringLiteral("2049:1234:13:1700000000000000000:0"));
    ASSERT_TRUE(old.known());
    EXPECT_FALSE(old.hasGeneration);
    EXPECT_EQ(old.text(), QStringLiteral("2049:1234:13:1700000000000000000:0"));
    const files::FileIdentity now =
        files::FileIdentity::fromText(QStringLiteral("2049:1234:13:1700000000000000000:0+4294967295"));
    ASSERT_TRUE(now.known());
    EXPECT_TRUE(now.hasGeneration);
    EXPECT_EQ(now.generation, 4294967295u);
    EXPECT_EQ(now.text(), QStringLiteral("2049:1234:13:1700000000000000000:0+4294967295"));
    // A record of a generation is not matched by a file without one, nor by another one.
    files::FileIdentity other = now;
    other.generation = 7;
    EXPECT_FALSE(now.matches(old));
    EXPECT_FALSE(now.matches(other));
    EXPECT_TRUE(old.matches(now));
    EXPECT_TRUE(now.matches(now));
}

// A file system that keeps no birth time, no generation and whole seconds (ext4 made with
// small inodes keeps seconds only) gives a new file the freed inode number, and within
// the same second the copy's size and time: such a record tells nothing, and the file it
// names stays. Each row sets the real file's time and what its record holds.
TEST(FileIdentity, AFileThatOnlyAWeakRecordTellsStays)
{
    enum class Generation { None, The, Another };
    struct Case {
        const char* what;
        bool wholeSecond;  // the file's modification time has no nanoseconds
        bool born;         // the record keeps the birth time the file system gave
        Generation generation;
        bool weak;
        files::Removal expected;
    } cases[] = {
        {"seconds only, no birth time, no generation", true, false, Generation::None, true,
         files::Removal::WeakIdentity},
        {"seconds only with a birth time", true, true, Generation::None, false, files::Removal::Removed},
        {"nanoseconds, no birth time", false, false, Generation::None, false, files::Removal::Removed},
        {"seconds only with the file's generation", true, false, Generation::The, false, files::Removal::Removed},
        {"seconds only with another generation", true, false, Generation::Another, false,
         files::Removal::NotWritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = testsupport::makeFolder("weak");
        const QString path = testsupport::writeFile(folder + "/copy.png", "copy bytes");
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, c.wholeSecond ? 0 : 123456789}};
        ASSERT_EQ(::utimensat(AT_FDCWD, native(path).constData(), times, 0), 0);
        const int file = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(file, 0);
        files::FileIdentity record = files::identityOf(file);
        ::close(file);
        ASSERT_TRUE(record.known());
        // A row that needs what this file system does not keep is passed over.
        if ((c.born && record.bornNs == 0) || (c.generation == Generation::The && !record.hasGeneration)) {
            testsupport::removeTree(folder);
            continue;
        }
        if (!c.born)
            record.bornNs = 0;
        if (c.generation == Generation::None)
            record.hasGeneration = false;
        if (c.generation == Generation::Another) {
            record.hasGeneration = true;
            record.generation += 1;
        }
        EXPECT_EQ(record.weak(), c.weak);
        const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(files::removeWritten(fd, "copy.png", record), c.expected);
        ::close(fd);
        EXPECT_EQ(QFile::exists(path), c.expected != files::Removal::Removed);
        testsupport::removeTree(folder);
    }
}

// Another program exchanges the copy with a file of the user's over and over (a rename
// that never destroys a file itself) while the copy is removed: whatever stood at the
// name when the removal looked, the user's file is never deleted, and stays under one of
// the two names.
TEST(FileIdentity, AFileSwappedInAsTheCopyIsRemovedIsNeverDeleted)
{
    const QString folder = testsupport::makeFolder("swapped");
    const QByteArray copy = native(folder + "/copy.png"), user = native(folder + "/user.png");
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int lost = 0, removed = 0, swaps = 0;
    for (int attempt = 0; attempt < 300; ++attempt) {
        const files::SaveStatus saved = files::saveFile(copy, "copy bytes", files::AtLink::Replace);
        ASSERT_TRUE(saved.ok());
        const QByteArray mine = "the user's own " + QByteArray::number(attempt);
        testsupport::writeFile(QFile::decodeName(user), mine);
        const files::Removal r =
            whileExchanging(copy, user, &swaps, [&] { return files::removeWritten(fd, "copy.png", saved.written); });
        const QMap<QString, QByteArray> left = contentsOf(folder);
        if (!left.values().contains(mine))
            ++lost;
        if (r == files::Removal::Removed) {
            ++removed;
            EXPECT_FALSE(left.values().contains("copy bytes")) << attempt;
        }
        EXPECT_TRUE(r == files::Removal::Removed || r == files::Removal::NotWritten || r == files::Removal::Absent)
            << attempt << ' ' << int(r);
        // Nothing is left under another name.
        for (const QString& name : left.keys())
            EXPECT_TRUE(name == "copy.png" || name == "user.png") << qPrintable(name);
        for (const QString& name : left.keys())
            ::unlinkat(fd, native(name).constData(), 0);
    }
    ::close(fd);
    EXPECT_EQ(lost, 0) << "of 300 tries, " << removed << " removed the copy, " << swaps << " exchanges";
    EXPECT_GT(swaps, 0);
}

// The file put at the name between the first look and the move aside is checked as it is
// moved, and goes back: to its name, or where another file took the name meanwhile,
// beside it under a free name, which the removal gives. The same on a file system without
// the flags of renameat2, where a hard link takes their place.
TEST(FileIdentity, WhatIsMovedAsideIsCheckedAndGoesBack)
{
    struct Case {
        const char* what;
        bool swapped;  // the user's file is exchanged with the copy just before it is moved
        bool taken;    // a new file is put at the name while the moved one is checked
        files::Removal expected;
        const char* keptAs;
        QMap<QString, QByteArray> after;
        const char* unlinkable = nullptr; // the file (named before any swap) of which no hard link is made
    } cases[] = {
        {"the copy", false, false, files::Removal::Removed, "", {{"user.png", "the user's own"}}},
        {"the user's file swapped in", true, false, files::Removal::NotWritten, "",
         {{"copy.png", "the user's own"}, {"user.png", "copy bytes"}}},
        {"the user's file swapped in, and its name taken meanwhile", true, true, files::Removal::KeptBeside,
         "copy (1).png",
         {{"copy.png", "newcomer"}, {"copy (1).png", "the user's own"}, {"user.png", "copy bytes"}}},
    };
    for (const bool withoutFlags : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (withoutFlags ? ", without the flags of renameat2" : ""));
            const QString folder = testsupport::makeFolder("aside");
            const QString copy = folder + "/copy.png", user = folder + "/user.png";
            const files::SaveStatus saved = files::saveFile(native(copy), "copy bytes", files::AtLink::Replace);
            ASSERT_TRUE(saved.ok());
            testsupport::writeFile(user, "the user's own");
            const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            if (c.swapped)
                testsupport::actBeforeRenameOf("copy.png", [&] { ASSERT_EQ(exchange(native(copy), native(user)), 0); });
            if (c.taken)
                testsupport::intrudeBeforeRename(QStringLiteral("copy.png"), "newcomer");
            testsupport::withoutRenameFlags(withoutFlags);
            QByteArray keptAs = "not set";
            int error = -1;
            EXPECT_EQ(files::removeWritten(fd, "copy.png", saved.written, &error, &keptAs), c.expected);
            const int refused = testsupport::renameFlagsRefused();
            testsupport::withoutRenameFlags(false);
            testsupport::actBeforeRenameOf({}, {});
            testsupport::intrudeBeforeRename({}, {});
            ::close(fd);
            EXPECT_EQ(error, 0);
            EXPECT_EQ(keptAs, QByteArray(c.keptAs));
            EXPECT_EQ(contentsOf(folder), c.after);
            if (withoutFlags)
                EXPECT_GT(refused, 0);
            testsupport::removeTree(folder);
        }
    }
}

namespace {

// Every entry of a folder, hidden ones too, with a regular file's bytes ("folder" for a
// folder).
QMap<QString, QByteArray> entriesOf(const QString& folder)
{
    QMap<QString, QByteArray> out;
    for (const QFileInfo& e :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        out.insert(e.fileName(), e.isDir() ? QByteArray("folder") : testsupport::readFile(e.filePath()));
    return out;
}

// A file system without the flags of renameat2 (NFS, FUSE file systems without them),
// and one that makes no hard links either, for as long as it lives.
struct PlainFileSystem {
    explicit PlainFileSystem(bool links)
    {
        testsupport::withoutRenameFlags(true);
        testsupport::withoutHardLinks(!links);
    }
    ~PlainFileSystem()
    {
        testsupport::withoutRenameFlags(false);
        testsupport::withoutHardLinks(false);
    }
    PlainFileSystem(const PlainFileSystem&) = delete;
    PlainFileSystem& operator=(const PlainFileSystem&) = delete;
};

} // namespace

// On a file system without the flags of renameat2, what is moved aside goes back by a
// hard link: a name is moved aside only where a hard link of what stands there can be
// made, and never while a folder stands there; what was swapped in before the move and
// cannot be linked goes back by a rename onto a file of ours made at its name. Where it makes none, nothing is moved: what stands
// at the name is checked there, and the copy is not deleted (ENOTSUP). Either way the
// user's file or folder keeps its name, or where another file took it, a visible free
// one, and nothing is left under a private name.
TEST(FileIdentity, WithoutANoReplaceRenameNothingIsLeftUnderAPrivateName)
{
    enum class Swap { None, File, Folder };
    struct Case {
        const char* what;
        bool links;
        Swap swap;   // the user's file or folder is exchanged with the copy just before it is moved
        bool taken;  // a new file is put at the name as the moved one goes back
        files::Removal expected;
        int error;
        const char* keptAs;
        QMap<QString, QByteArray> after;
        const char* unlinkable = nullptr; // the file (named before any swap) of which no hard link is made
    } cases[] = {
        {"the copy", true, Swap::None, false, files::Removal::Removed, 0, "", {{"user", "the user's own"}}},
        {"the user's file swapped in", true, Swap::File, false, files::Removal::NotWritten, 0, "",
         {{"copy.png", "the user's own"}, {"user", "copy bytes"}}},
        {"the user's file swapped in, and its name taken meanwhile", true, Swap::File, true,
         files::Removal::KeptBeside, 0, "copy (1).png",
         {{"copy.png", "newcomer"}, {"copy (1).png", "the user's own"}, {"user", "copy bytes"}}},
        {"the user's folder swapped in", true, Swap::Folder, false, files::Removal::NotWritten, 0, "",
         {{"copy.png", "folder"}, {"user", "copy bytes"}}},
        {"the copy, without hard links", false, Swap::None, false, files::Removal::Failed, ENOTSUP, "",
         {{"copy.png", "copy bytes"}, {"user", "the user's own"}}},
        {"the user's file swapped in, without hard links", false, Swap::File, false, files::Removal::NotWritten, 0,
         "", {{"copy.png", "the user's own"}, {"user", "copy bytes"}}},
        {"the user's folder swapped in, without hard links", false, Swap::Folder, false,
         files::Removal::NotWritten, 0, "", {{"copy.png", "folder"}, {"user", "copy bytes"}}},
        // Hard links refused for one file only, as for a file of someone else's.
        {"the copy, of which no hard link is made", true, Swap::None, false, files::Removal::Failed, ENOTSUP, "",
         {{"copy.png", "copy bytes"}, {"user", "the user's own"}}, "copy.png"},
        {"the user's file swapped in, of which no hard link is made", true, Swap::File, false,
         files::Removal::NotWritten, 0, "", {{"copy.png", "the user's own"}, {"user", "copy bytes"}}, "user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = testsupport::makeFolder("plain aside");
        const QString copy = folder + "/copy.png", user = folder + "/user";
        const files::SaveStatus saved = files::saveFile(native(copy), "copy bytes", files::AtLink::Replace);
        ASSERT_TRUE(saved.ok());
        if (c.swap == Swap::Folder)
            ASSERT_TRUE(QDir().mkdir(user));
        else
            testsupport::writeFile(user, "the user's own");
        const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        if (c.swap != Swap::None)
            testsupport::actBeforeRenameOf("copy.png", [&] { ASSERT_EQ(exchange(native(copy), native(user)), 0); });
        if (c.taken)
            testsupport::intrudeBeforeRename(QStringLiteral("copy.png"), "newcomer");
        QByteArray keptAs = "not set";
        int error = -1;
        {
            const PlainFileSystem plain(c.links);
            testsupport::withoutHardLinksOf(c.unlinkable ? folder + '/' + c.unlinkable : QString());
            EXPECT_EQ(files::removeWritten(fd, "copy.png", saved.written, &error, &keptAs), c.expected);
            testsupport::withoutHardLinksOf({});
        }
        testsupport::actBeforeRenameOf({}, {});
        testsupport::intrudeBeforeRename({}, {});
        ::close(fd);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(keptAs, QByteArray(c.keptAs));
        EXPECT_EQ(entriesOf(folder), c.after);
        testsupport::removeTree(folder);
    }
}

// The same with another program exchanging the copy with a file or folder of the user's
// over and over while the copy is removed: the user's file or folder is never lost nor
// hidden, the copy goes only where it can go safely, and nothing is left under a
// private name.
TEST(FileIdentity, WithoutANoReplaceRenameASwapInTheRaceLeavesNothingHidden)
{
    struct Case {
        const char* what;
        bool links;
        bool folder; // the user's is a folder
    } cases[] = {
        {"a folder exchanged, with hard links", true, true},
        {"a file exchanged, without hard links", false, false},
        {"a folder exchanged, without hard links", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = testsupport::makeFolder("plain race");
        const QByteArray copy = native(folder + "/copy.png"), user = native(folder + "/user");
        const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        int stray = 0, lost = 0, swaps = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const files::SaveStatus saved = files::saveFile(copy, "copy bytes", files::AtLink::Replace);
            ASSERT_TRUE(saved.ok());
            const QByteArray mine = "the user's own " + QByteArray::number(attempt);
            if (c.folder)
                ASSERT_EQ(::mkdir(user.constData(), 0755), 0);
            else
                testsupport::writeFile(QFile::decodeName(user), mine);
            int error = 0;
            const files::Removal r = whileExchanging(copy, user, &swaps, [&] {
                const PlainFileSystem plain(c.links);
                return files::removeWritten(fd, "copy.png", saved.written, &error);
            });
            const QMap<QString, QByteArray> left = entriesOf(folder);
            if (!left.values().contains(c.folder ? QByteArray("folder") : mine))
                ++lost;
            for (const QString& name : left.keys())
                if (name != "copy.png" && name != "user")
                    ++stray;
            const bool refused = r == files::Removal::Failed && error == ENOTSUP && !c.links;
            EXPECT_TRUE(r == files::Removal::Removed || r == files::Removal::NotWritten || refused)
                << attempt << ' ' << int(r) << ' ' << error;
            if (r == files::Removal::Removed)
                EXPECT_FALSE(left.values().contains("copy bytes")) << attempt;
            for (const QString& name : left.keys())
                testsupport::removeTree(folder + '/' + name);
        }
        ::close(fd);
        EXPECT_EQ(lost, 0) << swaps << " exchanges";
        EXPECT_EQ(stray, 0) << swaps << " exchanges";
        EXPECT_GT(swaps, 0);
        testsupport::removeTree(folder);
    }
}
