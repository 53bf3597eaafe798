// The folder clipboard and copying or moving items into a folder of the tree.

#include "WorkFixture.h"

using namespace tessaly;
using namespace foldertreetest;

namespace {

// Before each test, drive C holds pics/a/inner/p.jpg, pics/b.jpg and docs2/keep. The tree has
// walked to pics/a and then to docs2/keep, so the nodes of both branches exist, and the host log
// is empty.
class CopyMove : public WorkFixture {
protected:
    void SetUp() override
    {
        WorkFixture::SetUp();
        mk("pics/a/inner");
        file("pics/a/inner/p.jpg");
        file("pics/b.jpg");
        mk("docs2/keep");
        // begin() must come first: it makes the tree and hands it the recording host, so the walks
        // below report to that host, and open() then clears what they logged.
        begin();
        open("pics/a");
        open("docs2/keep");
        host.log.clear();
    }
    // The absolute path of an item on drive C. A destination keeps its trailing slash, e.g.
    // p("docs2/") gives disk + "/docs2/".
    QString p(const QString& rel) const { return disk + "/" + rel; }
};

} // namespace

// The node selected when pasting is the destination. A folder's FileSystemAction names its new
// path (docs2/a), and then docs2/ is selected and reported with its trailing slash.
TEST_F(CopyMove, ClipboardCopyThenPaste)
{
    view()->setSelectedItem(at("pics/a"));
    tree->CopySelectedFolder();
    view()->setSelectedItem(at("docs2"));
    tree->PasteItems();
    EXPECT_TRUE(QFileInfo(p("docs2/a/inner/p.jpg")).isFile());
    EXPECT_TRUE(QFileInfo(p("pics/a/inner/p.jpg")).isFile());
    EXPECT_EQ(host.take(), QStringList({"FileSystemAction|" + p("pics/a") + "|" + p("docs2/a") + "|Folder_Copy",
                                        "Selected|" + p("docs2/")}));
    EXPECT_NE(at("docs2/a"), nullptr);
    EXPECT_NE(at("pics/a"), nullptr);
    // The clipboard keeps the list: a second paste is refused by the name test.
    tree->PasteItems();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains("\ta [FOLDER]\r\n"));
}

TEST_F(CopyMove, ClipboardCutThenPasteMoves)
{
    // Cutting only records the folder on the clipboard. The paste then moves it, drops the pics/a
    // node and adds docs2/a.
    view()->setSelectedItem(at("pics/a"));
    tree->CutSelectedFolder();
    EXPECT_TRUE(QFileInfo(p("pics/a")).isDir()); // nothing moves until the paste
    view()->setSelectedItem(at("docs2"));
    tree->PasteItems();
    EXPECT_FALSE(QFileInfo::exists(p("pics/a")));
    EXPECT_TRUE(QFileInfo(p("docs2/a/inner/p.jpg")).isFile());
    EXPECT_EQ(host.take(), QStringList({"FileSystemAction|" + p("pics/a") + "|" + p("docs2/a") + "|Folder_Move",
                                        "Selected|" + p("docs2/")}));
    EXPECT_EQ(at("pics/a"), nullptr);
    EXPECT_NE(at("docs2/a"), nullptr);
}

// The effect comes from outside the tree. Here effect 1 leads to a copy, and 4 and 0 lead to none.
// Each pass first removes docs2/b.jpg, whether as a folder or a file, so an earlier copy cannot
// count as a duplicate.
TEST_F(CopyMove, PasteByEffect)
{
    struct Case {
        quint32 effect;
        bool copied;
    } cases[] = {{1, true}, {4, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        QDir(p("docs2/b.jpg")).removeRecursively();
        QFile::remove(p("docs2/b.jpg"));
        ASSERT_TRUE(forms::putFilesOnClipboard({p("pics/b.jpg")}, c.effect));
        view()->setSelectedItem(at("docs2"));
        tree->PasteItems();
        EXPECT_EQ(QFileInfo(p("docs2/b.jpg")).isFile(), c.copied);
        host.log.clear();
    }
    // Names from another program that are relative, missing or odd are not taken.
    ASSERT_TRUE(forms::putFilesOnClipboard({p("pics/../pics/b.jpg"), p("nothing.jpg")}, 2));
    QFile::remove(p("docs2/b.jpg"));
    // Effect 2 moves the file. "pics/../pics/b.jpg" reaches the host as pics/b.jpg with a
    // File_Move to docs2/. The missing nothing.jpg raises no event.
    tree->PasteItems();
    EXPECT_EQ(host.take(), QStringList({"FileSystemAction|" + p("pics/b.jpg") + "|" + p("docs2/") + "|File_Move",
                                        "Selected|" + p("docs2/")}));
}

TEST_F(CopyMove, PasteFromAFolderNamedInLatin1)
{
    // Items in café (Latin-1): the folder is found by its bytes and both are copied.
    const QByteArray odd = fsname::encode(disk) + "/pics/caf\xe9";
    ASSERT_TRUE(mkdirBytes(odd));
    ASSERT_TRUE(mkdirBytes(odd + "/sub"));
    ASSERT_TRUE(touchBytes(odd + "/p.jpg"));
    // The clipboard carries QString forms of the byte paths, and the host events name the same
    // strings. A file's destination is the folder docs2/, and a folder's destination is its new
    // path.
    const QString pic = fsname::decode(odd + "/p.jpg");
    const QString sub = fsname::decode(odd + "/sub");
    ASSERT_TRUE(forms::putFilesOnClipboard({pic, sub}, 1));
    view()->setSelectedItem(at("docs2"));
    tree->PasteItems();
    EXPECT_TRUE(QFileInfo(p("docs2/p.jpg")).isFile());
    EXPECT_TRUE(QFileInfo(p("docs2/sub")).isDir());
    EXPECT_TRUE(existsBytes(odd + "/p.jpg"));
    EXPECT_EQ(host.take(), QStringList({"FileSystemAction|" + pic + "|" + p("docs2/") + "|File_Copy",
                                        "FileSystemAction|" + sub + "|" + p("docs2/sub") + "|Folder_Copy",
                                        "Selected|" + p("docs2/")}));
}

TEST_F(CopyMove, CutRefusedOnFixedNodes)
{
    forms::putFilesOnClipboard({p("pics/b.jpg")}, 1);
    // The desktop, My Computer, My Documents and the drive root each refuse a cut. The clipboard
    // keeps the single file put there beforehand.
    for (const QString& key : {DesktopKey, MyCompKey, MyDocsKey, disk}) {
        view()->setSelectedItem(node(key));
        tree->CutSelectedFolder();
    }
    const auto clip = forms::filesOnClipboard();
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->paths, QStringList({p("pics/b.jpg")}));
}

// Each refused case returns false and shows exactly one message, titled "Copy/Move Folders". No
// event reaches the host.
TEST_F(CopyMove, Refusals)
{
    struct Case {
        QStringList items;
        const char* dest;
        bool move;
        const char* message;
    } cases[] = {
        {{p("pics")}, "pics/a/", true, "You cannot move a folder further down the tree to its own subfolders!"},
        {{p("pics/a")}, "pics/a/", true, "You cannot move a folder further down the tree to its own subfolders!"},
        {{p("pics/a")}, "pics/", false, "The destination contains files or folders with duplicate names."},
        {{home}, "docs2/", true, "A volume's root, the home folder and the documents folder cannot be moved!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Cleared so that messages() counts only the boxes of this case.
        services.calls.clear();
        QStringList items = c.items;
        EXPECT_FALSE(tree->CopyMoveFiles(items, p(c.dest), c.move));
        ASSERT_EQ(messages().size(), 1);
        EXPECT_TRUE(messages()[0].startsWith(QString("Copy/Move Folders|") + c.message)) << messages()[0].toStdString();
        EXPECT_TRUE(host.take().isEmpty());
    }
    // A folder of the destination's name known to the tree but gone from the disk.
    mk("docs2/a");
    tree->RefreshFolderChildren(p("docs2/"));
    rm("docs2/a");
    services.calls.clear();
    QStringList items{p("pics/a/")};
    EXPECT_FALSE(tree->CopyMoveFiles(items, p("docs2/"), false));
    EXPECT_EQ(items, QStringList({p("pics/a")})); // trailing "/" removed
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains("already exists in the Lumori browser tree!   F5 to refresh.\r\n\r\nOperation abandoned."));
}

// Moving to another volume copies the items, then sends the originals to the user's trash under
// the XDG_DATA_HOME set by WorkFixture.
TEST_F(CopyMove, MovesAcrossVolumesCopyThenTrash)
{
    const QString other = addVolume("E", "OTHER", 1 << 20);
    // The drive poll is run by hand so that the new volume gets its node before the walk to it.
    tree->tmrRefreshDrives_Timer();
    open("media/OTHER");
    host.log.clear();
    QStringList items{p("pics/a"), p("pics/b.jpg")};
    EXPECT_TRUE(tree->CopyMoveFiles(items, other + "/", true));
    EXPECT_TRUE(QFileInfo(other + "/a/inner/p.jpg").isFile());
    EXPECT_TRUE(QFileInfo(other + "/b.jpg").isFile());
    EXPECT_FALSE(QFileInfo::exists(p("pics/a")));
    EXPECT_TRUE(QFileInfo(home + "/.local/share/Trash/files/a").isDir());
    EXPECT_EQ(host.take(), QStringList({"FileSystemAction|" + p("pics/a") + "|" + other + "/a|Folder_Move",
                                        "FileSystemAction|" + p("pics/b.jpg") + "|" + other + "/|File_Move",
                                        "Selected|" + other + "/"}));
}

// addVolume with 0 available bytes makes the read-only volume. A move from it asks the host
// IsAlbumOpen first, and the source always stays. With no album open, nothing is asked and the
// action is reported as Folder_Copy. With an album open, a message asks: answer 7 keeps
// Folder_Copy, and answer 6 reports Folder_Move.
TEST_F(CopyMove, ReadOnlySourceAsksAboutTheAlbum)
{
    // A volume with no space for this user is read only.
    const QString ro = addVolume("R", "CDROM", 0);
    struct Case {
        bool albumOpen;
        qint16 answer;
        const char* action;
        bool asked;
    } cases[] = {{false, 6, "Folder_Copy", false}, {true, 7, "Folder_Copy", true}, {true, 6, "Folder_Move", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        mk("media/CDROM/album");
        // The previous pass's copy is removed and docs2 relisted, so the tree does not refuse
        // album as a duplicate.
        rm("docs2/album");
        tree->RefreshFolderChildren(p("docs2/"));
        host.log.clear();
        services.calls.clear();
        host.albumOpen = c.albumOpen;
        services.msgboxAnswers = {c.answer};
        QStringList items{ro + "/album"};
        EXPECT_TRUE(tree->CopyMoveFiles(items, p("docs2/"), true));
        EXPECT_TRUE(QFileInfo(ro + "/album").isDir()); // the source stays
        EXPECT_TRUE(QFileInfo(p("docs2/album")).isDir());
        QStringList expected{"IsAlbumOpen",
                             "FileSystemAction|" + ro + "/album|" + p("docs2/album") + "|" + c.action,
                             "Selected|" + p("docs2/")};
        EXPECT_EQ(host.take(), expected);
        EXPECT_EQ(messages().size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_TRUE(messages()[0].startsWith("Move Folders from Readonly Volume|You have chosen to 'Move' items"));
        }
        services.msgboxAnswers.clear();
    }
}

// The first file is copied and reported, and docs2/ is still selected and reported. The unreadable
// second item raises no event, and the result is false.
TEST_F(CopyMove, PartWayFailureReportsWhatWasDone)
{
    // The second item cannot be read: the shell stops there.
    QStringList items{p("pics/b.jpg"), QStringLiteral("/proc/self/mem")};
    EXPECT_FALSE(tree->CopyMoveFiles(items, p("docs2/"), false));
    EXPECT_TRUE(QFileInfo(p("docs2/b.jpg")).isFile());
    EXPECT_EQ(host.take(), QStringList({"FileSystemAction|" + p("pics/b.jpg") + "|" + p("docs2/") + "|File_Copy",
                                        "Selected|" + p("docs2/")}));
}

TEST_F(CopyMove, MissingDestinationNodeStillReportsAndWalks)
{
    // deep/er is made after the tree listed docs2, so no node exists for it. The copy still
    // succeeds and is reported, a "NoDest Function: Copy" line goes to the session log, and the
    // walk afterwards creates the node.
    mk("docs2/deep/er");
    QStringList items{p("pics/a")};
    EXPECT_TRUE(tree->CopyMoveFiles(items, p("docs2/deep/er/"), false));
    EXPECT_TRUE(QFileInfo(p("docs2/deep/er/a")).isDir());
    const QStringList log = host.take();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], "FileSystemAction|" + p("pics/a") + "|" + p("docs2/deep/er/a") + "|Folder_Copy");
    EXPECT_EQ(log[1], "Selected|" + p("docs2/deep/er/"));
    EXPECT_TRUE(services.linesOf("SessionLogAdd").contains("NoDest Function: Copy"));
    EXPECT_NE(at("docs2/deep/er"), nullptr);
}
