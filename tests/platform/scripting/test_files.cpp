/*
 * Tests the scripting file-system layer on real folders made for each test. It covers path-name
 * helpers, Folder and File objects, copy, delete and rename, and folder listings with entry kinds
 * and creation times. It also covers TextStream reading and writing, whole-buffer writes through a
 * descriptor, and names whose bytes are not UTF-8. Each failure is checked by the automation error
 * number the call raises, read through raisedError, and most cases also check that a refused call
 * left the files as they were. Helpers set file times and modes directly through POSIX calls, so
 * arranging a case does not depend on the code under test.
 */
#include "platform/automation/FileNames.h"
#include "platform/scripting/FdIo.h"
#include "platform/scripting/FileSystem.h"
#include "platform/scripting/TextStream.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace scripting;
using testsupport::raisedError;
using testsupport::makeFolder;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Sets the access and modification times to the same whole second. The ASSERT ends only this
// helper, not the calling test.
void setModified(const QString& path, qint64 secs)
{
    struct utimbuf t {static_cast<time_t>(secs), static_cast<time_t>(secs)};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &t), 0);
}

// The result of chmod is ignored; each test checks the effect through the call under test.
void chmodPath(const QString& path, mode_t mode) { ::chmod(QFile::encodeName(path).constData(), mode); }

} // namespace

TEST(FileSystem, PathNames)
{
    const struct {
        const char* path;
        const char* parent;
        const char* name;
    } cases[] = {
        {"/a/b/c.jpg", "/a/b", "c.jpg"}, {"/a/b/c/", "/a/b", "c"}, {"/a", "/", "a"},
        {"/", "", ""},                   {"c.jpg", "", "c.jpg"},   {"a/b", "a", "b"},
        {"//a//b", "//a", "b"},
    };
    // A trailing slash is dropped before splitting. The root has no parent or name, and a bare
    // name has no parent. In //a//b, only the slashes before the last name are dropped.
    for (const auto& c : cases) {
        EXPECT_EQ(GetParentFolderName(c.path), c.parent) << c.path;
        EXPECT_EQ(GetFileName(c.path), c.name) << c.path;
    }
}

TEST(FileSystem, FoldersAndFiles)
{
    const QString root = makeFolder("fs");
    // A trailing slash is accepted for folders, and an empty name exists as neither a file nor a
    // folder.
    EXPECT_TRUE(FolderExists(root));
    EXPECT_TRUE(FolderExists(root + "/"));
    EXPECT_FALSE(FileExists(root));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FolderExists(""));

    // The returned Folder holds its path without the trailing slash.
    const Folder made = CreateFolder(root + "/new/");
    EXPECT_EQ(made.Path(), root + "/new");
    EXPECT_EQ(made.Name(), "new");
    // An existing folder and a missing parent raise different numbers, and a file of the same name
    // counts as existing.
    EXPECT_EQ(raisedError([&] { CreateFolder(root + "/new"); }), 58);
    EXPECT_EQ(raisedError([&] { CreateFolder(root + "/missing/child"); }), 76);
    writeFile(root + "/plain", "x");
    EXPECT_EQ(raisedError([&] { CreateFolder(root + "/plain"); }), 58) << "a file of that name is in the way";

    writeFile(root + "/new/b.jpg", "bb");
    writeFile(root + "/new/a.jpg", "a");
    writeFile(root + "/new/.hidden", "h");
    QDir().mkpath(root + "/new/sub");
    QStringList names, paths;
    // Files lists only plain files, hidden ones included, sorted by name, so .hidden comes before
    // a.jpg. The subfolder appears only in SubFolders.
    for (const File& f : GetFolder(root + "/new").Files()) {
        names << f.Name();
        paths << f.Path();
    }
    EXPECT_EQ(names, (QStringList{".hidden", "a.jpg", "b.jpg"}));
    EXPECT_EQ(paths[1], root + "/new/a.jpg");
    ASSERT_EQ(GetFolder(root + "/new").SubFolders().size(), 1);
    EXPECT_EQ(GetFolder(root + "/new").SubFolders()[0].Name(), "sub");

    // Asking for a folder where a file is, or for a file where a folder is, raises the same number
    // as a missing one.
    EXPECT_EQ(raisedError([&] { GetFolder(root + "/nope"); }), 76);
    EXPECT_EQ(raisedError([&] { GetFolder(root + "/plain"); }), 76);
    EXPECT_EQ(raisedError([&] { GetFile(root + "/nope"); }), 53);
    EXPECT_EQ(raisedError([&] { GetFile(root + "/new"); }), 53);
}

TEST(FileSystem, FileDatesAreWholeSecondsAndFailWhenTheFileIsGone)
{
    const QString root = makeFolder("dates");
    const QString p = writeFile(root + "/pic.jpg", "12345");
    setModified(p, 1057309500); // 4 July 2003 09:05:00 UTC
    const File f = GetFile(p);
    EXPECT_EQ(f.Size(), 5u);
    // The value read back is the one utime set, and the millisecond part is zero for both dates.
    EXPECT_EQ(f.DateLastModified(), QDateTime::fromSecsSinceEpoch(1057309500));
    EXPECT_EQ(f.DateLastModified().time().msec(), 0);
    EXPECT_TRUE(f.DateCreated().isValid());
    EXPECT_EQ(f.DateCreated().time().msec(), 0);
    // ParentFolder compares equal to the folder's path string.
    EXPECT_EQ(f.ParentFolder(), root);

    // The File object reads its dates again at each call, so removing the file makes those calls
    // raise.
    QFile::remove(p);
    EXPECT_EQ(raisedError([&] { f.DateLastModified(); }), 53);
    EXPECT_EQ(raisedError([&] { f.DateCreated(); }), 53);
}

TEST(FileSystem, FolderEntriesComeWithTheirKind)
{
    ASSERT_TRUE(testsupport::dropFileOverride());
    const QString root = makeFolder("entries");
    writeFile(root + "/b.jpg", "b");
    writeFile(root + "/.hidden", "h");
    QDir().mkpath(root + "/Sub");
    QDir().mkpath(root + "/a");
    QDir().mkpath(root + "/.dot");
    // These are links to a folder, to a file and to nothing. Only the link to a folder counts as a
    // folder.
    QFile::link(root + "/Sub", root + "/toSub");
    QFile::link(root + "/b.jpg", root + "/toFile");
    QFile::link(root + "/gone", root + "/dangling");

    QMap<QString, bool> kinds;
    for (const FolderEntry& e : readFolderEntries(root))
        kinds.insert(e.name, e.folder);
    const QMap<QString, bool> expected{{"b.jpg", false}, {".hidden", false}, {"Sub", true},    {"a", true},
                                       {".dot", true},   {"toSub", true},    {"toFile", false}, {"dangling", false}};
    EXPECT_EQ(kinds, expected);
    // Folder names come sorted by byte, with dot names first, and a trailing slash on the path is
    // accepted.
    EXPECT_EQ(readSubFolderNames(root + "/"), (QStringList{".dot", "Sub", "a", "toSub"}));
    QStringList sub;
    for (const Folder& f : GetFolder(root).SubFolders())
        sub << f.Path();
    EXPECT_EQ(sub, (QStringList{root + "/.dot", root + "/Sub", root + "/a", root + "/toSub"}));

    EXPECT_EQ(raisedError([&] { readFolderEntries(root + "/nope"); }), 76);
    EXPECT_EQ(raisedError([&] { readFolderEntries(root + "/b.jpg"); }), 76);
    // A folder that may not be read is refused, not taken for an empty one.
    chmodPath(root + "/a", 0300);
    EXPECT_EQ(raisedError([&] { readFolderEntries(root + "/a"); }), 70);
    EXPECT_EQ(raisedError([&] { Folder(root + "/a").SubFolders(); }), 70);
    EXPECT_EQ(raisedError([&] { Folder(root + "/nope").SubFolders(); }), 76);
    // Read permission is given back so the test folder can be removed.
    chmodPath(root + "/a", 0700);
}

TEST(FileSystem, CreationTimeIsTheDateCreatedOrInvalid)
{
    const QString root = makeFolder("created");
    const QString p = writeFile(root + "/pic.jpg", "12345");
    // creationTime yields the same value as DateCreated, and an invalid QDateTime when none can be
    // read.
    EXPECT_EQ(creationTime(p), GetFile(p).DateCreated());
    EXPECT_FALSE(creationTime(root + "/missing.jpg").isValid());
    EXPECT_FALSE(creationTime(QString()).isValid());
}

TEST(FileSystem, DeleteCopyAndRename)
{
    ASSERT_TRUE(testsupport::dropFileOverride());
    const QString root = makeFolder("dcr");
    EXPECT_EQ(raisedError([&] { DeleteFile(root + "/missing"); }), 53);
    EXPECT_EQ(raisedError([&] { DeleteFile(root); }), 53) << "a folder is no file";

    const QString ro = writeFile(root + "/readonly.txt", "keep");
    chmodPath(ro, 0444);
    // A read-only file is refused unless the force flag is given, and it stays in place.
    EXPECT_EQ(raisedError([&] { DeleteFile(ro); }), 70);
    EXPECT_TRUE(FileExists(ro));
    DeleteFile(ro, true);
    EXPECT_FALSE(FileExists(ro));

    // Copy into a folder (trailing "/"), keeping the date.
    const QString src = writeFile(root + "/src.jpg", "picture");
    setModified(src, 1100000000);
    QDir().mkpath(root + "/dest");
    // A destination ending in / names a folder, and the file keeps both its name and its
    // modification time.
    CopyFile(src, root + "/dest/");
    EXPECT_EQ(readFile(root + "/dest/src.jpg"), "picture");
    EXPECT_EQ(GetFile(root + "/dest/src.jpg").DateLastModified(), QDateTime::fromSecsSinceEpoch(1100000000));

    writeFile(root + "/other.jpg", "other");
    // With overwrite false, an existing target raises and keeps its bytes. With true, the target
    // is replaced.
    EXPECT_EQ(raisedError([&] { CopyFile(root + "/other.jpg", root + "/dest/src.jpg", false); }), 58);
    EXPECT_EQ(readFile(root + "/dest/src.jpg"), "picture");
    CopyFile(root + "/other.jpg", root + "/dest/src.jpg", true);
    EXPECT_EQ(readFile(root + "/dest/src.jpg"), "other");
    EXPECT_EQ(raisedError([&] { CopyFile(root + "/none.jpg", root + "/dest/"); }), 53);
    EXPECT_EQ(raisedError([&] { CopyFile(src, root + "/nofolder/x.jpg"); }), 76);
    // Source and destination are the same file, so the copy is refused before anything is
    // truncated.
    EXPECT_EQ(raisedError([&] { CopyFile(src, src); }), 70);
    EXPECT_EQ(readFile(src), "picture") << "copying a file onto itself must not empty it";
    chmodPath(root + "/dest/src.jpg", 0444);
    // No overwrite flag is given here, yet the error is the read-only refusal and not the exists
    // one, so the default lets an existing target be replaced.
    EXPECT_EQ(raisedError([&] { CopyFile(src, root + "/dest/src.jpg"); }), 70);

    // Rename.
    File f = GetFile(root + "/other.jpg");
    // setName renames the file within the same folder and updates Path.
    f.setName("renamed.jpg");
    EXPECT_EQ(f.Path(), root + "/renamed.jpg");
    EXPECT_TRUE(FileExists(root + "/renamed.jpg"));
    EXPECT_FALSE(FileExists(root + "/other.jpg"));
    // Another file's name is refused, and that file keeps its content. A name containing a slash
    // is refused too.
    EXPECT_EQ(raisedError([&] { f.setName("src.jpg"); }), 58);
    EXPECT_EQ(readFile(src), "picture");
    EXPECT_EQ(raisedError([&] { f.setName("a/b"); }), 52);
    QFile::remove(root + "/renamed.jpg");
    // The object still names the removed file, so renaming it raises.
    EXPECT_EQ(raisedError([&] { f.setName("again.jpg"); }), 53);
}

TEST(TextStream, WritesUtf8WithCrLfAndReadsLines)
{
    const QString root = makeFolder("ts");
    const QString p = root + "/log.txt";
    {
        // CreateTextFile writes UTF-8 with no byte order mark and ends each WriteLine with CR LF.
        // Write adds no line end, and a WriteLine with no text adds only a line end.
        TextStream ts = CreateTextFile(p);
        ts.WriteLine(QStringLiteral("Caf\u00e9"));
        ts.Write("a");
        ts.Write("b");
        ts.WriteLine();
        ts.Close();
        ts.Close(); // a second Close does nothing
    }
    EXPECT_EQ(readFile(p), QByteArray("Caf\xc3\xa9\r\nab\r\n"));

    // Appending keeps the lines already in the file.
    TextStream app = OpenTextFile(p, ForAppending);
    app.WriteLine("third");
    app.Close();

    TextStream in = OpenTextFile(p);
    EXPECT_FALSE(in.AtEndOfStream());
    EXPECT_EQ(in.ReadLine(), QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(in.ReadLine(), "ab");
    EXPECT_EQ(in.ReadLine(), "third");
    EXPECT_TRUE(in.AtEndOfStream());
    // Reading past the end, writing to a reading stream and reading after Close each raise their
    // own number.
    EXPECT_EQ(raisedError([&] { in.ReadLine(); }), 62);
    EXPECT_EQ(raisedError([&] { in.Write("x"); }), 54);
    in.Close();
    EXPECT_EQ(raisedError([&] { in.ReadLine(); }), 52);

    // ForWriting empties the file first.
    TextStream w = OpenTextFile(p, ForWriting);
    EXPECT_EQ(raisedError([&] { w.ReadLine(); }), 54);
    w.Write("replaced");
    w.Close();
    EXPECT_EQ(readFile(p), "replaced");
}

TEST(TextStream, LineEndsByteOrderMarkAndWindows1252)
{
    const QString root = makeFolder("ts2");
    // The text starts with the UTF-8 byte order mark and mixes CR LF, LF and lone CR line ends. It
    // has one empty line, and no line end after the last line.
    const QString mixed = writeFile(root + "/mixed.txt", "\xef\xbb\xbfone\r\ntwo\nthree\rfour\r\n\r\nlast");
    TextStream in = OpenTextFile(mixed);
    QStringList lines;
    while (!in.AtEndOfStream())
        lines << in.ReadLine();
    // The mark is skipped, each kind of line end closes a line, and the empty line between the two
    // CR LF pairs is kept.
    EXPECT_EQ(lines, (QStringList{"one", "two", "three", "four", "", "last"}));

    // Not UTF-8: Windows-1252 (0x80 euro sign, 0x93/0x94 quotes, 0xE9 e acute, 0x81 unassigned).
    const QString ansi = writeFile(root + "/ansi.txt", "\x80 \x93x\x94 caf\xe9 \x81");
    // Text that is not valid UTF-8 is read as Windows-1252, and the unassigned byte comes through
    // as the code point of the same value.
    EXPECT_EQ(OpenTextFile(ansi).ReadAll(), QStringLiteral("\u20ac \u201cx\u201d caf\u00e9 \u0081"));
    // Valid UTF-8 is decoded as UTF-8.
    EXPECT_EQ(decodeText("caf\xc3\xa9"), QStringLiteral("caf\u00e9"));

    TextStream all = OpenTextFile(mixed);
    all.ReadLine();
    // After the first ReadLine, ReadAll returns everything left unchanged, line ends included.
    EXPECT_EQ(all.ReadAll(), "two\nthree\rfour\r\n\r\nlast");
    EXPECT_EQ(raisedError([&] { all.ReadAll(); }), 62);

    const QString empty = writeFile(root + "/empty.txt", "");
    TextStream e = OpenTextFile(empty);
    EXPECT_TRUE(e.AtEndOfStream());
    // An empty file is at its end from the start, and ReadAll there raises like any other read
    // past the end.
    EXPECT_EQ(raisedError([&] { e.ReadAll(); }), 62);
}

TEST(TextStream, OpenErrors)
{
    ASSERT_TRUE(testsupport::dropFileOverride());
    const QString root = makeFolder("ts3");
    // Without the create flag, a missing file raises in every mode and is not created.
    EXPECT_EQ(raisedError([&] { OpenTextFile(root + "/missing.txt"); }), 53);
    EXPECT_EQ(raisedError([&] { OpenTextFile(root + "/missing.txt", ForAppending); }), 53);
    EXPECT_EQ(raisedError([&] { OpenTextFile(root + "/missing.txt", ForWriting); }), 53);
    EXPECT_FALSE(FileExists(root + "/missing.txt"));
    EXPECT_EQ(raisedError([&] { OpenTextFile(root + "/nofolder/x.txt", ForWriting, true); }), 76);
    // A mode outside the IOMode values raises before any file is touched.
    EXPECT_EQ(raisedError([&] { OpenTextFile(root + "/x.txt", static_cast<IOMode>(3)); }), 5);
    EXPECT_EQ(raisedError([&] { OpenTextFile(root, ForReading); }), 70) << "a folder is no text file";

    OpenTextFile(root + "/created.txt", ForAppending, true).WriteLine("x");
    EXPECT_EQ(readFile(root + "/created.txt"), "x\r\n");
    // Create with ForReading makes an empty file and gives a stream that is already at its end.
    TextStream r = OpenTextFile(root + "/new-empty.txt", ForReading, true);
    EXPECT_TRUE(r.AtEndOfStream());
    EXPECT_TRUE(FileExists(root + "/new-empty.txt"));

    // With overwrite false, an existing file is refused and keeps its content.
    EXPECT_EQ(raisedError([&] { CreateTextFile(root + "/created.txt", false); }), 58);
    EXPECT_EQ(readFile(root + "/created.txt"), "x\r\n");

    const QString ro = writeFile(root + "/ro.txt", "keep");
    chmodPath(ro, 0444);
    // Every way of writing to a read-only file is refused, while reading it still works.
    EXPECT_EQ(raisedError([&] { OpenTextFile(ro, ForWriting); }), 70);
    EXPECT_EQ(raisedError([&] { OpenTextFile(ro, ForAppending); }), 70);
    EXPECT_EQ(raisedError([&] { CreateTextFile(ro); }), 70);
    EXPECT_EQ(readFile(ro), "keep");
    EXPECT_EQ(OpenTextFile(ro).ReadAll(), "keep");

    chmodPath(ro, 0);
    // With no permissions at all, even reading is refused.
    EXPECT_EQ(raisedError([&] { OpenTextFile(ro); }), 70);
}

TEST(FdIo, WholeWritesAtThePositionOrAtAnOffset)
{
    const QString p = makeFolder("fdio") + "/f.bin";
    const int fd = ::open(QFile::encodeName(p).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // writeAll returns 0 when every byte is written and an errno value otherwise; it does not
    // raise.
    EXPECT_EQ(writeAll(fd, "abcdef", 6), 0);
    // With an offset, writeAll writes at that offset without moving the descriptor's position. So
    // abcdef becomes aXYdef, and gh then lands at position 6, giving aXYdefgh.
    EXPECT_EQ(writeAll(fd, "XY", 2, 1), 0);
    EXPECT_EQ(writeAll(fd, "gh", 2), 0); // the position stayed after "abcdef"
    ::close(fd);
    EXPECT_EQ(readFile(p), QByteArray("aXYdefgh"));
    // -1 is no open descriptor, so its errno comes back.
    EXPECT_EQ(writeAll(-1, "x", 1), EBADF);
}

// Names as old archives and cameras write them (Latin-1 bytes, not valid UTF-8) are
// listed, examined, renamed, copied and deleted by their bytes, which come back exactly.
TEST(FileSystem, NamesThatAreNotUtf8KeepTheirBytes)
{
    // Clears any error left by earlier tests, since the checks below expect the error number to
    // still be 0.
    automation::Err().clear();
    const QString root = makeFolder("latin1");
    // fsname::encode gives the bytes the file system uses, so raw names can be built by appending
    // byte strings.
    const QByteArray rootBytes = fsname::encode(root);
    const QByteArray fileBytes = rootBytes + "/caf\xe9.jpg";
    const QByteArray folderBytes = rootBytes + "/Gr\xfc\xdf" "e";
    {
        // The entries are made through raw system calls so their names hold exactly these bytes.
        const int fd = ::open(fileBytes.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "jpeg", 4), 4);
        ::close(fd);
        ASSERT_EQ(::mkdir(folderBytes.constData(), 0755), 0);
    }
    // decode turns the bytes into a QString that encode maps back to the same bytes.
    const QString file = fsname::decode(fileBytes);
    const QString folder = fsname::decode(folderBytes);

    // Listing gives names that find the entries again.
    QMap<QString, bool> listed;
    for (const FolderEntry& e : readFolderEntries(root))
        listed[e.name] = e.folder;
    ASSERT_EQ(listed.size(), 2);
    // QMap sorts by name, so the folder's name comes first here, and encoding it gives back its
    // bytes.
    EXPECT_EQ(fsname::encode(listed.firstKey()), QByteArray("Gr\xfc\xdf" "e"));
    EXPECT_EQ(readSubFolderNames(root), QStringList{GetFileName(folder)});
    ASSERT_EQ(GetFolder(root).Files().size(), 1);
    EXPECT_EQ(GetFolder(root).Files().first().Path(), file);
    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(FolderExists(folder));
    EXPECT_EQ(GetFile(file).Size(), 4u);
    EXPECT_TRUE(creationTime(file).isValid());

    // Copy, rename and delete by the same names.
    CopyFile(file, folder + u'/');
    EXPECT_TRUE(FileExists(folder + QStringLiteral("/") + GetFileName(file)));
    struct stat st {};
    // stat on the raw bytes proves the copy landed under the original name.
    EXPECT_EQ(::stat((folderBytes + "/caf\xe9.jpg").constData(), &st), 0);
    File f = GetFile(file);
    const QString renamed = fsname::decode(QByteArray("\xe9t\xe9.jpg"));
    // The new name is built by decoding bytes, and the rename must write those same bytes.
    f.setName(renamed);
    EXPECT_EQ(::stat((rootBytes + "/\xe9t\xe9.jpg").constData(), &st), 0);
    EXPECT_FALSE(FileExists(file));
    DeleteFile(f.Path());
    EXPECT_NE(::stat((rootBytes + "/\xe9t\xe9.jpg").constData(), &st), 0);
    EXPECT_EQ(automation::Err().number, 0);
    // A whole folder copied, and copied into, by such names.
    const QString copy = fsname::decode(rootBytes + "/copie \xe9");
    // CopyFolder copies the folder's file, by its raw name, into a new folder whose name is not
    // UTF-8 either.
    CopyFolder(folder, copy);
    EXPECT_EQ(::stat((rootBytes + "/copie \xe9/caf\xe9.jpg").constData(), &st), 0);
    // CopyNewFile then copies within that folder under the second name.
    CopyNewFile(copy + QStringLiteral("/") + GetFileName(file), copy + QStringLiteral("/") + renamed);
    EXPECT_EQ(::stat((rootBytes + "/copie \xe9/\xe9t\xe9.jpg").constData(), &st), 0);
    EXPECT_EQ(automation::Err().number, 0);
    // Qt's clean-up of the test folder would not find these names.
    DeleteFile(folder + QStringLiteral("/") + GetFileName(file));
    EXPECT_EQ(::rmdir(folderBytes.constData()), 0);
    DeleteFile(copy + QStringLiteral("/") + GetFileName(file));
    DeleteFile(copy + QStringLiteral("/") + renamed);
    EXPECT_EQ(::rmdir((rootBytes + "/copie \xe9").constData()), 0);
}

// Reading a folder with the creation times of its files (looked up by a few threads),
// and a reader that stops it part-way (a newer request while the message loop had its
// turn).
TEST(FileSystem, FolderEntriesWithCreationTimesAndAStop)
{
    const QString root = makeFolder("many");
    // 1000 files plus one folder give 1001 entries, enough for the reader callback to be asked
    // several times.
    for (int k = 0; k < 1000; ++k)
        writeFile(root + QStringLiteral("/f%1.jpg").arg(k), "x");
    QDir().mkpath(root + "/sub");

    int calls = 0;
    // Passing true asks for creation times. The callback always answers go on, and each call is
    // counted.
    const std::vector<FolderEntry> all = readFolderEntries(root, true, [&] { return ++calls > 0; });
    ASSERT_EQ(all.size(), 1001u);
    EXPECT_GE(calls, 3);
    for (const FolderEntry& e : all) {
        if (e.folder) {
            // Folders get no creation time, which shows as -1.
            EXPECT_EQ(e.created, -1);
            continue;
        }
        // Each file's time equals creationSecs and, turned into a date, equals creationTime.
        EXPECT_EQ(e.created, creationSecs(root + u'/' + e.name)) << e.name.toStdString();
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(e.created), creationTime(root + u'/' + e.name));
    }
    // Without the times asked for, none is read.
    for (const FolderEntry& e : readFolderEntries(root))
        EXPECT_EQ(e.created, -1);

    // A reader that answers false stops the reading at that point.
    calls = 0;
    // The callback says go on at its first call and stop at its second. By then 512 entries have
    // been gathered, and those are what is returned.
    const std::vector<FolderEntry> part = readFolderEntries(root, false, [&] { return ++calls < 2; });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(part.size(), 512u);
    // creationSecs gives -1 for a missing path.
    EXPECT_EQ(creationSecs(root + "/missing"), -1);
}
