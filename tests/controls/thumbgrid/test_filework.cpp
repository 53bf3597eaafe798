// The grid's file commands on temporary folders with a recording host: clipboard
// round trips, paste by effect, delete to the trash, and CopyMoveFiles' refusals and
// report sequences.
#include "GridFixture.h"

#include "controls/fundamentals/Global.h"
#include "controls/modules/MClipFileCopy.h"
#include "platform/automation/FileNames.h"
#include "platform/forms/Clipboard.h"
#include "platform/forms/Modal.h"
#include "tests/common/RenameIntruder.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

using namespace tessaly;

namespace {

// Recording host. Every FileSystemAction and RefreshFolder call becomes one line in log, which the
// tests compare as exact sequences. The other overrides answer from the public fields.
class FileHost : public KvTNContainerEvents {
public:
    QStringList log;
    QString folder;
    // Indexed by picture id. QStringList::value gives an empty name for an id past the end.
    QStringList names; // file name of picture i
    // Ids for which MakeFileAvailable reports false. For other ids it leaves available and
    // fileLocation as the caller passed them.
    QList<qint32> unavailable;
    bool albumOpen = false;
    void getFileName(qint32 Id, QString& filename) override { filename = names.value(Id); }
    void GetCurrentFolder(QString& folderName) override { folderName = folder; }
    void MakeFileAvailable(qint32 Id, bool& available, QString& fileLocation) override
    {
        if (unavailable.contains(Id))
            available = false;
    }
    void FileSystemAction(const QString& item, const QString& Dest, const QString& action) override
    {
        // Lines read like "File_Copy <item> -> <Dest>". For deletes Dest is empty, so the line
        // ends in "-> ".
        log.append(action + u' ' + item + QStringLiteral(" -> ") + Dest);
    }
    void RefreshFolder(const QString& path) override { log.append(QStringLiteral("RefreshFolder ") + path); }
    void IsAlbumOpen(bool& Status) override { Status = albumOpen; }
};

// Each test gets a fresh temporary folder: Pics holds a.jpg, b.jpg and c.jpg (4 bytes each), Pics2
// is empty, and the host's current folder is Pics.
class FileWorkTest : public ::testing::Test {
protected:
    testsupport::RecordingServices services;
    FileHost host;
    std::unique_ptr<KvTNContainer> grid;
    QTemporaryDir dir;
    QString src, dst;

    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before any file work if no temporary folder could be
        // made.
        ASSERT_TRUE(dir.isValid());
        grid = std::make_unique<KvTNContainer>();
        grid->setEvents(&host);
        grid->SetContext(&services, 1000, 5000, QStringLiteral("Lumori Test"));
        src = dir.path() + QStringLiteral("/Pics");
        dst = dir.path() + QStringLiteral("/Pics2");
        QDir().mkpath(src);
        QDir().mkpath(dst);
        host.folder = src;
        host.names = {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")};
        for (const QString& n : host.names)
            touch(src + u'/' + n);
        // Clearing the system clipboard keeps a list left by an earlier test from reaching the
        // paste checks.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        // Resetting here ends the grid before the fixture's members, the temporary folder among
        // them, are destroyed.
        grid.reset();
        setLibraryFoundation(nullptr);
    }
    static void touch(const QString& path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Four bytes, so files made here can be told apart by size from the six-byte file the
        // rename intruder writes.
        f.write("data");
    }
    QStringList messages() const
    {
        QStringList out;
        // The first argument of each recorded Msgbox call, in call order.
        for (const auto& c : services.callsTo(QStringLiteral("Msgbox")))
            out.append(c.args.value(0));
        return out;
    }
    static QStringList entries(const QString& folder)
    {
        // Sorted by name, folders included, so comparisons against literal lists are order-exact.
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
};

} // namespace

TEST_F(FileWorkTest, LocationsCutAndCopyOnTheClipboard)
{
    grid->CopyImageLocations({0, 1, 2});
    // Each path ends with CRLF, the last one too.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("%1/a.jpg\r\n%1/b.jpg\r\n%1/c.jpg\r\n").arg(src));

    // The clipboard keeps the order of the ids given: {2, 0} pastes as c.jpg then a.jpg.
    grid->CutSelectedImages({2, 0});
    QStringList paths;
    // The return value tells the cases apart: after a cut it is 2, after a copy it is 1.
    EXPECT_EQ(PasteFilesFromClipboard(paths), 2);
    EXPECT_EQ(paths, (QStringList{src + "/c.jpg", src + "/a.jpg"}));

    // The host answers false for the second picture: the first and third are listed.
    host.unavailable = {1};
    grid->CopySelectedImages({0, 1, 2});
    paths.clear();
    EXPECT_EQ(PasteFilesFromClipboard(paths), 1);
    EXPECT_EQ(paths, (QStringList{src + "/a.jpg", src + "/c.jpg"}));

    // No picture available: the clipboard keeps its list and a message says so.
    host.unavailable = {0, 1, 2};
    grid->CopySelectedImages({0, 1, 2});
    paths.clear();
    // Still 1 with two paths: these are the return value and list from the earlier copy, which
    // stayed on the clipboard.
    EXPECT_EQ(PasteFilesFromClipboard(paths), 1);
    EXPECT_EQ(paths.size(), 2);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().first().contains(QStringLiteral("not changed")));
}

TEST_F(FileWorkTest, PasteByEffect)
{
    struct Case {
        quint32 effect;
        bool hasEffect;
        const char* expectLog; // "copy", "move" or "none"
    };
    // Only the first byte of the effect is set. 1 and 5 copy, 2 and 3 move; without the format
    // nothing is pasted.
    const QList<Case> cases = {
        {1, true, "copy"}, {2, true, "move"}, {3, true, "move"}, {5, true, "copy"}, {0, false, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        // Emptying Pics2 each round stops an earlier round's a.jpg from being refused as a
        // duplicate name.
        for (const QString& n : entries(dst))
            QFile::remove(dst + u'/' + n);
        // A move round takes a.jpg out of Pics, so it is recreated before the next round.
        if (!QFile::exists(src + "/a.jpg"))
            touch(src + "/a.jpg");
        host.log.clear();
        host.folder = dst;
        // QClipboard::setMimeData takes ownership, so the new object is not deleted here.
        auto* data = new QMimeData;
        data->setData(forms::UriListFormat, QByteArray("file://") + fsname::encode(src + "/a.jpg") + "\r\n");
        if (c.hasEffect) {
            // Four bytes with the effect in the first byte and the rest zero.
            QByteArray v(4, 0);
            v[0] = static_cast<char>(c.effect);
            data->setData(forms::DropEffectFormat, v);
        }
        QGuiApplication::clipboard()->setMimeData(data);
        grid->PasteItems();
        const QString what = QString::fromLatin1(c.expectLog);
        if (what == QLatin1String("none")) {
            EXPECT_TRUE(host.log.isEmpty()) << host.log.join(u'|').toStdString();
            EXPECT_TRUE(entries(dst).isEmpty());
        } else if (what == QLatin1String("copy")) {
            EXPECT_EQ(host.log, (QStringList{"File_Copy " + src + "/a.jpg -> " + dst, "RefreshFolder " + dst}));
            EXPECT_TRUE(QFile::exists(src + "/a.jpg"));
            EXPECT_TRUE(QFile::exists(dst + "/a.jpg"));
        } else {
            EXPECT_EQ(host.log, (QStringList{"File_Move " + src + "/a.jpg -> " + dst, "RefreshFolder " + dst}));
            EXPECT_FALSE(QFile::exists(src + "/a.jpg"));
            EXPECT_TRUE(QFile::exists(dst + "/a.jpg"));
        }
    }
}

TEST_F(FileWorkTest, PasteTakesOnlyExistingAbsolutePathsAndAnEmptyListPastesNothing)
{
    host.folder = dst;
    // A relative path, a missing file and a path through ".." of another folder.
    auto* data = new QMimeData;
    // The first URI goes through ".." and "." into Pics. The log shows it resolved to src +
    // "/b.jpg". The missing file is dropped without any message.
    QByteArray list = "file://" + fsname::encode(dst + "/../Pics/./b.jpg") + "\r\n" + "file://" +
                      fsname::encode(src + "/missing.jpg") + "\r\n";
    data->setData(forms::UriListFormat, list);
    // Effect 1, the same value that copies in PasteByEffect.
    data->setData(forms::DropEffectFormat, QByteArray("\x01\0\0\0", 4));
    QGuiApplication::clipboard()->setMimeData(data);
    grid->PasteItems();
    EXPECT_EQ(host.log, (QStringList{"File_Copy " + src + "/b.jpg -> " + dst, "RefreshFolder " + dst}));
    EXPECT_TRUE(messages().isEmpty());

    // An empty file list: nothing, no error, no refresh.
    host.log.clear();
    auto* empty = new QMimeData;
    empty->setData(forms::UriListFormat, QByteArray());
    empty->setData(forms::DropEffectFormat, QByteArray("\x01\0\0\0", 4));
    QGuiApplication::clipboard()->setMimeData(empty);
    grid->PasteItems();
    EXPECT_TRUE(host.log.isEmpty());
    // An empty list also files no report through the services.
    EXPECT_TRUE(services.reports().isEmpty());
}

TEST_F(FileWorkTest, DeleteAsksAndSendsToTheTrash)
{
    // Anything but Yes leaves the files and the list alone.
    for (qint16 answer : {qint16(7), qint16(2)}) {
        services.msgboxAnswers = {answer};
        QList<qint32> ids{0, 1};
        // ids is passed by reference. A declined prompt leaves it as it was.
        grid->DeleteSelectedItems(ids);
        EXPECT_EQ(ids, (QList<qint32>{0, 1}));
        EXPECT_EQ(entries(src).size(), 3);
    }
    EXPECT_EQ(messages().first(), QStringLiteral("Are you sure you want to delete all selected files?"));

    // Yes: existing files go to the trash; a missing one is skipped.
    host.names.append(QStringLiteral("gone.jpg"));
    services.msgboxAnswers = {6};
    QList<qint32> ids{0, 3, 2};
    grid->DeleteSelectedItems(ids);
    // After a confirmed delete, ids comes back as {0}. The last part of this test shows the same
    // result when nothing was deleted.
    EXPECT_EQ(ids, QList<qint32>{0});
    // gone.jpg gets no line. The refresh path carries a trailing slash.
    EXPECT_EQ(host.log, (QStringList{"File_Delete " + src + "/a.jpg -> ", "File_Delete " + src + "/c.jpg -> ",
                                     "RefreshFolder " + src + "/"}));
    EXPECT_EQ(entries(src), QStringList{"b.jpg"});
    // If XDG_DATA_HOME is unset, this becomes "/Trash/files".
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files";
    EXPECT_TRUE(entries(trash).contains("a.jpg"));

    // One picture asks about "the selected file"; none found: no deletion, no refresh.
    host.log.clear();
    // Clearing the recorded calls makes messages().first() the new prompt rather than the one from
    // before.
    services.clear();
    services.msgboxAnswers = {6};
    QList<qint32> one{3};
    grid->DeleteSelectedItems(one);
    EXPECT_EQ(messages().first(), QStringLiteral("Are you sure you want to delete the selected file?"));
    EXPECT_EQ(one, QList<qint32>{0});
    // Nothing was found, so there is neither a delete nor a refresh line.
    EXPECT_TRUE(host.log.isEmpty());
}

TEST_F(FileWorkTest, CopyMoveRefusals)
{
    // sub/deeper gives the case where a folder is moved into its own subfolder.
    QDir().mkpath(src + "/sub/deeper");
    struct Case {
        QStringList paths;
        QString destination;
        bool move;
        const char* message;
    };
    // The first and third cases both put a.jpg back into its own folder. A trailing slash on the
    // destination still counts as a duplicate. Messages are matched by prefix only.
    const QList<Case> cases = {
        {{src + "/a.jpg"}, src, false, "The destination contains files or folders with duplicate names."},
        {{src + "/sub"}, src + "/sub/deeper", true, "You cannot move a folder further down the tree"},
        {{src + "/a.jpg"}, src + "/", true, "The destination contains files or folders with duplicate names."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        services.clear();
        // CopyMoveFiles takes the list by reference and may rewrite it, so each case works on a
        // copy.
        QStringList paths = c.paths;
        EXPECT_FALSE(grid->CopyMoveFiles(paths, c.destination, c.move));
        ASSERT_EQ(messages().size(), 1);
        EXPECT_TRUE(messages().first().startsWith(QString::fromLatin1(c.message))) << messages().first().toStdString();
        EXPECT_TRUE(host.log.isEmpty());
    }
    // Pics2 is not below Pics: moving Pics into Pics2 is allowed.
    QStringList paths{src + "/"};
    services.clear();
    EXPECT_TRUE(grid->CopyMoveFiles(paths, dst, true));
    // The trailing slash is gone from the list after the call. The folder's log line gives its new
    // path, dst + "/Pics".
    EXPECT_EQ(paths, QStringList{src});
    EXPECT_EQ(host.log, QStringList{"Folder_Move " + src + " -> " + dst + "/Pics"});
    EXPECT_TRUE(messages().isEmpty());
}

// Names taken in the destination before the move end it with the duplicate-names
// message, nothing moved; a name taken just before an item is put in place (by another
// program) is not replaced: the item takes a free name and is reported as moved.
TEST_F(FileWorkTest, MoveNeverReplacesAName)
{
    // b.jpg clashes as a file and c.jpg as a folder. a.jpg is free, but it is not moved either.
    touch(dst + "/b.jpg");
    QDir().mkpath(dst + "/c.jpg");
    QStringList paths{src + "/a.jpg", src + "/b.jpg", src + "/c.jpg"};
    EXPECT_FALSE(grid->CopyMoveFiles(paths, dst, true));
    ASSERT_EQ(messages().size(), 1);
    // Each clash is listed on its own tab-indented, CRLF-ended line, with [FILE] or [FOLDER] after
    // it.
    EXPECT_TRUE(messages().first().endsWith(QStringLiteral("\tb.jpg [FILE]\r\n\tc.jpg [FOLDER]\r\n")))
        << messages().first().toStdString();
    EXPECT_EQ(entries(src), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_TRUE(host.log.isEmpty());

    QFile::remove(dst + "/b.jpg");
    QDir(dst + "/c.jpg").removeRecursively();
    services.clear();
    paths = QStringList{src + "/a.jpg", src + "/b.jpg", src + "/c.jpg"};
    // Just before the rename, the helper creates dst/b.jpg holding "theirs" (6 bytes). The
    // incoming b.jpg then lands as "b (2).jpg".
    testsupport::intrudeBeforeRename(dst + "/b.jpg", "theirs");
    EXPECT_TRUE(grid->CopyMoveFiles(paths, dst, true));
    EXPECT_TRUE(testsupport::intruded());
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(QFile(dst + "/b.jpg").size(), 6) << "the other program's file stays";
    EXPECT_EQ(entries(dst), (QStringList{"a.jpg", "b (2).jpg", "b.jpg", "c.jpg"}));
    EXPECT_TRUE(entries(src).isEmpty());
    // The log still reports each item against the destination folder, not against the free name it
    // took.
    EXPECT_EQ(host.log, (QStringList{"File_Move " + src + "/a.jpg -> " + dst, "File_Move " + src + "/b.jpg -> " + dst,
                                     "File_Move " + src + "/c.jpg -> " + dst}));
}

TEST_F(FileWorkTest, CopyMoveReportsAndCounters)
{
    QDir().mkpath(src + "/album");
    touch(src + "/album/x.jpg");
    // A missing item makes the shell refuse the whole list: nothing is reported, the
    // items found are counted all the same.
    QStringList paths{src + "/a.jpg", src + "/none.jpg"};
    forms::queueClose();
    EXPECT_FALSE(grid->CopyMoveFiles(paths, dst, false));
    EXPECT_TRUE(host.log.isEmpty());
    // One file counted, a.jpg, though nothing was copied.
    EXPECT_EQ(grid->copyMoveFileCount(), 1);

    paths = QStringList{src + "/a.jpg", src + "/album"};
    EXPECT_TRUE(grid->CopyMoveFiles(paths, dst, false));
    // A file's line gives the destination folder, while a folder's line gives its new full path,
    // dst + "/album".
    EXPECT_EQ(host.log, (QStringList{"File_Copy " + src + "/a.jpg -> " + dst,
                                     "Folder_Copy " + src + "/album -> " + dst + "/album"}));
    EXPECT_EQ(grid->copyMoveFileCount(), 2);
    EXPECT_EQ(grid->copyMoveFolderCount(), 1);
    EXPECT_TRUE(QFile::exists(dst + "/album/x.jpg"));
    // A copy leaves the album and its file in the source as well.
    EXPECT_TRUE(QFile::exists(src + "/album/x.jpg"));

    // The same move on one volume: reported as moves with the folder's new path.
    host.log.clear();
    touch(src + "/d.jpg");
    paths = QStringList{src + "/d.jpg"};
    EXPECT_TRUE(grid->CopyMoveFiles(paths, dst + "/album", true));
    // The destination is a subfolder of Pics2, and the line names it directly.
    EXPECT_EQ(host.log, QStringList{"File_Move " + src + "/d.jpg -> " + dst + "/album"});
}
