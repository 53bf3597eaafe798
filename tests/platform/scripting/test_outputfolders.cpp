// The output folders' rules: a folder is the one recorded only with its birth time too,
// a record of written files reads back (also an earlier record of names only), and a
// remembered path is deleted only while it is the very file written.

#include "platform/files/SaveFile.h"
#include "platform/scripting/OutputFolders.h"
#include "tests/common/RenameIntruder.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

} // namespace

// The file system gives a freed inode number to the next new folder: a folder that bears
// the recorded device and inode but was born at another time is another folder. A record
// written before birth times were kept ("device:inode") still opens its folder.
TEST(OutputFolders, AFolderIsTheRecordedOneOnlyWithItsBirthTime)
{
    const QString folder = testsupport::makeFolder("outbox");
    const scripting::FolderIdentity id = scripting::folderIdentity(folder);
    ASSERT_TRUE(id.known());
    if (id.bornNs == 0)
        GTEST_SKIP() << "the file system gives no birth time";
    EXPECT_TRUE(scripting::ClearedFolder(folder, scripting::FolderIdentity::fromText(id.text())).isOpen());
    const QString earlier = QString::number(id.device) + u':' + QString::number(id.inode);
    EXPECT_TRUE(scripting::ClearedFolder(folder, scripting::FolderIdentity::fromText(earlier)).isOpen());
    const QString reborn = earlier + u':' + QString::number(id.bornNs + 1);
    EXPECT_FALSE(scripting::ClearedFolder(folder, scripting::FolderIdentity::fromText(reborn)).isOpen());
    for (const char* bad : {"", "1", "1:x", "1:2:x", "1:2:3:4", "1:2:3+", "1:2:3+x", "1:2:3+4+5"})
        EXPECT_FALSE(scripting::FolderIdentity::fromText(QLatin1String(bad)).known()) << bad;
}

// Where the file system gives each new folder a generation number of its own, a folder
// under the recorded device, inode and birth time is the recorded one only with that
// generation too; a record without one (an earlier version's) still opens its folder.
TEST(OutputFolders, AFolderIsTheRecordedOneOnlyWithItsGeneration)
{
    const QString folder = testsupport::makeFolder("generation");
    const scripting::FolderIdentity id = scripting::folderIdentity(folder);
    ASSERT_TRUE(id.known());
    if (!id.hasGeneration)
        GTEST_SKIP() << "the file system gives no generation";
    const scripting::FolderIdentity back = scripting::FolderIdentity::fromText(id.text());
    EXPECT_TRUE(back.hasGeneration);
    EXPECT_EQ(back.generation, id.generation);
    EXPECT_TRUE(scripting::ClearedFolder(folder, back).isOpen());
    scripting::FolderIdentity other = id;
    other.generation += 1;
    EXPECT_FALSE(scripting::ClearedFolder(folder, other).isOpen());
    scripting::FolderIdentity earlier = id;
    earlier.hasGeneration = false;
    EXPECT_TRUE(scripting::ClearedFolder(folder, scripting::FolderIdentity::fromText(earlier.text())).isOpen());
}

// Clearing a folder the user agreed to clear deletes its files but the pictures being
// exported: a picture exchanged with a file of the folder just as that file is deleted
// is checked as it goes, and stays under that file's name. So on a file system without
// the flags of renameat2 (where what goes back goes by a hard link), and on one that
// makes no hard links either, where nothing is moved aside and no file is deleted.
TEST(OutputFolders, APictureSwappedInAsTheFolderIsClearedStays)
{
    struct Case {
        const char* what;
        bool flags, links;
        qsizetype deleted;
        QStringList left;
    } cases[] = {
        {"renameat2 with its flags", true, true, 1, {"slide 1.jpg"}},
        {"without the flags of renameat2", false, true, 1, {"slide 1.jpg"}},
        {"without those flags and hard links", false, false, 0, {"slide 1.jpg", "slide 2.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = testsupport::makeFolder("cleared");
        const QString picture = testsupport::writeFile(testsupport::makeFolder("pictures") + "/picture.jpg", "picture");
        testsupport::writeFile(folder + "/slide 1.jpg", "slide 1");
        testsupport::writeFile(folder + "/slide 2.jpg", "slide 2");
        testsupport::actBeforeRenameOf("slide 1.jpg", [&] {
            ASSERT_EQ(::syscall(SYS_renameat2, AT_FDCWD, native(folder + "/slide 1.jpg").constData(), AT_FDCWD,
                                native(picture).constData(), RENAME_EXCHANGE),
                      0);
        });
        testsupport::withoutRenameFlags(!c.flags);
        testsupport::withoutHardLinks(!c.links);
        EXPECT_EQ(scripting::ClearFolderFiles(folder, {picture}, scripting::folderIdentity(folder)), c.deleted);
        testsupport::withoutRenameFlags(false);
        testsupport::withoutHardLinks(false);
        testsupport::actBeforeRenameOf({}, {});
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  c.left);
        EXPECT_EQ(testsupport::readFile(folder + "/slide 1.jpg"), "picture");
        EXPECT_EQ(testsupport::readFile(picture), "slide 1");
        testsupport::removeTree(folder);
    }
}

// Names and identities as the settings keep them: names with ":" and blanks come back
// with their identities; a record of names only (an earlier version's) has none; a
// tampered name list pairs no identity with a name it was not written for.
TEST(OutputFolders, RecordOfWrittenFilesReadsBack)
{
    const QString folder = testsupport::makeFolder("record");
    QList<scripting::WrittenFile> written;
    for (const char* name : {"a.png", "b: the 2nd (1).png"}) {
        const files::SaveStatus s = files::saveFile(native(folder + "/" + QLatin1String(name)), name,
                                                    files::AtLink::Replace);
        ASSERT_TRUE(s.ok());
        written.append({QLatin1String(name), s.written});
    }
    written.append({QStringLiteral("no identity.png"), {}});
    const QString names = scripting::WrittenFileNames(written);
    const QString ids = scripting::WrittenFileIdentities(written);
    EXPECT_EQ(names, "a.png/b: the 2nd (1).png/no identity.png");
    const QList<scripting::WrittenFile> back = scripting::WrittenFilesOfRecord(names, ids);
    ASSERT_EQ(back.size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].name, written[i].name);
        EXPECT_EQ(back[i].written.text(), written[i].written.text()) << i;
    }
    for (const scripting::WrittenFile& f : scripting::WrittenFilesOfRecord(names, QString()))
        EXPECT_FALSE(f.written.known()) << f.name.toStdString();
    const QList<scripting::WrittenFile> tampered =
        scripting::WrittenFilesOfRecord(QStringLiteral("b: the 2nd (1).png/a.png"), ids);
    ASSERT_EQ(tampered.size(), 2);
    EXPECT_EQ(tampered[0].written.text(), written[1].written.text());
    EXPECT_EQ(tampered[1].written.text(), written[0].written.text());
}

// A path remembered in memory (the thumbnail cache's own file) is deleted only while the
// file at it is the file held: a file put at its name meanwhile stays.
TEST(OutputFolders, RememberedPathGoesOnlyAsTheFileWritten)
{
    const QString folder = testsupport::makeFolder("remembered");
    const QString path = folder + "/Lum1F.tmp";
    const files::SaveStatus s = files::saveFile(native(path), "cache", files::AtLink::Replace);
    ASSERT_TRUE(s.ok());
    testsupport::writeFile(folder + "/other", "the user's own");
    ASSERT_EQ(::rename(native(folder + "/other").constData(), native(path).constData()), 0);
    EXPECT_EQ(scripting::RemoveWrittenFile(path, s.written), files::Removal::NotWritten);
    EXPECT_EQ(testsupport::readFile(path), "the user's own");
    const files::FileIdentity now = files::identityAt(AT_FDCWD, native(path));
    EXPECT_EQ(scripting::RemoveWrittenFile(path, now), files::Removal::Removed);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(scripting::RemoveWrittenFile(path, now), files::Removal::Absent);
    EXPECT_EQ(scripting::RemoveWrittenFile(folder + "/no such folder/x", now), files::Removal::Absent);
}
