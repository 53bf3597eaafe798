// Start-up, lazy listing on expansion, and reconciliation with the disk.

#include "FolderTreeFixture.h"

#include "controls/foldertree/FolderTreeModel.h"
#include "platform/automation/FileNames.h"

#include <QTest>
#include <sys/stat.h>

using namespace tessaly;
using namespace foldertreetest;

namespace {

// Fixture for the listing tests: on top of what TreeFixture::SetUp provides, it lays out folders
// at several depths, one dot-named folder, one empty folder and one holding only a file, so the
// tests can check look-ahead depth, hidden folders and that files never become nodes.
class Listing : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        mk("pics/a/x");
        mk("pics/b");
        mk(".hidden/h1");
        mk("empty");
        mk("onlyfiles");
        // Loose files in a folder, beside folders and at the top: none of them may appear in any
        // listing checked below.
        file("onlyfiles/one.jpg");
        file("pics/file.jpg");
        file("top.txt");
    }
    // The drive node is keyed by the test volume's mount point, `disk`.
    TreeNode* drive() const { return node(disk); }
};

} // namespace

TEST_F(Listing, StartUpBuildsRootsAndListsReadyDrivesOneLevel)
{
    start();
    TreeNode* desktop = node(DesktopKey);
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(desktop->Tag(), TagRoot);
    EXPECT_TRUE(desktop->Expanded());
    EXPECT_EQ(texts(desktop), QStringList({"My Documents", "My Computer"}));

    // With no Documents folder under the home folder, My Documents falls back to the home folder
    // itself, with a trailing slash.
    EXPECT_EQ(tree->myDocumentsPath(), home + u'/'); // no documents folder: the home folder
    EXPECT_EQ(node(MyDocsKey)->Tag(), TagScanned);
    EXPECT_FALSE(node(MyDocsKey)->Expanded());
    EXPECT_EQ(node(MyCompKey)->Tag(), TagNode);
    EXPECT_TRUE(node(MyCompKey)->Expanded());

    ASSERT_NE(drive(), nullptr);
    EXPECT_EQ(drive()->Parent(), node(MyCompKey));
    // A drive's text is its label followed by its mount point in parentheses, here "test disk (" +
    // disk + ")".
    EXPECT_EQ(drive()->Text(), QStringLiteral("test disk (") + disk + u')');
    EXPECT_EQ(drive()->Image(), picDrvHard);
    EXPECT_EQ(drive()->Tag(), TagScanned);
    EXPECT_FALSE(drive()->Expanded());
    // Folders only, hidden ones too, in order; each not yet listed.
    EXPECT_EQ(texts(drive()), QStringList({".hidden", "empty", "home", "onlyfiles", "pics"}));
    // Children of the drive are present but unlisted: their tag stays empty and Children() is 0
    // until their parent is expanded.
    EXPECT_EQ(at("pics")->Tag(), QString());
    EXPECT_EQ(at("pics")->Children(), 0);
    EXPECT_EQ(at("pics")->Image(), picFolderClosed);
    EXPECT_EQ(at("pics")->SelectedImage(), picFolderOpen);

    ASSERT_EQ(tree->knownDrives().size(), 1);
    EXPECT_EQ(tree->knownDrives()[0].Root, disk);
    EXPECT_TRUE(tree->knownDrives()[0].Ready);
    EXPECT_EQ(tree->knownDrives()[0].Label, QStringLiteral("test disk"));
    // Start-up leaves the drive refresh timer running, and errorMessages() must stay at 0.
    EXPECT_TRUE(tree->tmrRefreshDrives()->isActive());
    EXPECT_EQ(errorMessages(), 0);
}

// Expanding a listed node reads the sub-folders of each of its children, so each child shows
// whether it can be expanded before the user opens it.
TEST_F(Listing, ExpandingListsOneLevelAhead)
{
    start();
    userExpand(drive());
    // Each child without children got its own sub-folders and is marked listed.
    EXPECT_EQ(texts(at("pics")), QStringList({"a", "b"}));
    EXPECT_EQ(at("pics")->Tag(), TagScanned);
    EXPECT_EQ(texts(at(".hidden")), QStringList({"h1"}));
    EXPECT_EQ(at("empty")->Children(), 0);
    EXPECT_EQ(at("onlyfiles")->Children(), 0);
    EXPECT_EQ(at("pics/a")->Children(), 0); // two levels below: not yet
    EXPECT_FALSE(at("pics")->Expanded());

    // Opening pics lists its children in turn: a gets x and is tagged scanned, while x itself
    // stays unlisted with an empty tag.
    userExpand(at("pics"));
    EXPECT_EQ(texts(at("pics/a")), QStringList({"x"}));
    EXPECT_EQ(at("pics/a")->Tag(), TagScanned);
    EXPECT_EQ(at("pics/a/x")->Tag(), QString());
    // Once listing ends the shared progress bar has no owner and is hidden again.
    EXPECT_EQ(tree->progressOwner(), QString());
    EXPECT_TRUE(tree->prgBar()->isHidden());
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(Listing, ExpandingAnUnlistedNodeListsWithLookAhead)
{
    // With drivesOnly there is no My Documents node, and the drive is added bare: an empty tag and
    // no children.
    start(/*drivesOnly=*/true);
    EXPECT_EQ(node(MyDocsKey), nullptr);
    ASSERT_NE(drive(), nullptr);
    EXPECT_EQ(drive()->Tag(), QString());
    EXPECT_EQ(drive()->Children(), 0);

    userExpand(drive());
    EXPECT_EQ(texts(drive()), QStringList({".hidden", "empty", "home", "onlyfiles", "pics"}));
    EXPECT_EQ(drive()->Tag(), QString()); // the expanded node keeps its empty tag
    EXPECT_EQ(at("pics")->Tag(), TagScanned);
    EXPECT_EQ(texts(at("pics")), QStringList({"a", "b"}));
    EXPECT_EQ(at("empty")->Tag(), TagScanned);
    EXPECT_EQ(tree->progressOwner(), QString());

    // Expanded again while still unmarked: new folders come, vanished ones stay until
    // a reconciliation.
    mk("later");
    // Removed from disk after the first listing; because the drive's tag stays empty, the next
    // expansion only adds folders and never prunes "empty".
    rm("empty");
    userCollapse(drive());
    userExpand(drive());
    EXPECT_EQ(texts(drive()), QStringList({".hidden", "empty", "home", "later", "onlyfiles", "pics"}));
    // A folder found on a later expansion still gets its own look-ahead listing.
    EXPECT_EQ(at("later")->Tag(), TagScanned);
}

// A node already tagged as scanned is reconciled on expansion: folders gone from disk are removed,
// new ones are added with their own sub-folders listed, and children that stayed keep their state.
TEST_F(Listing, ExpandingAgainReconcilesWithTheDisk)
{
    start();
    userExpand(drive());
    userExpand(at("pics"));
    userExpand(at("pics/a"));
    ASSERT_TRUE(at("pics/a")->Expanded());

    mk("pics/new/n1");
    rm("pics/b");
    // Collapsing first is what lets the next userExpand raise a fresh expansion.
    userCollapse(at("pics"));
    userExpand(at("pics"));

    EXPECT_EQ(texts(at("pics")), QStringList({"a", "new"}));
    EXPECT_EQ(at("pics/b"), nullptr);
    TreeNode* added = at("pics/new");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Tag(), TagScanned);
    EXPECT_FALSE(added->Expanded());
    EXPECT_EQ(texts(added), QStringList({"n1"}));
    // The child that stayed keeps its expansion and subtree.
    EXPECT_TRUE(at("pics/a")->Expanded());
    EXPECT_EQ(texts(at("pics/a")), QStringList({"x"}));
}

TEST_F(Listing, RefreshTreeReconcilesEveryExpandedNode)
{
    // aaa sorts before the zzz folders, so its removal happens before the later expanded nodes are
    // reached; every one of them must still gain its new folder.
    for (const char* f : {"aaa/s1", "aaa/s2", "aaa/s3", "zzz1/z", "zzz2/z", "zzz3/z"})
        mk(QString::fromUtf8(f));
    start();
    userExpand(drive());
    for (const char* f : {"aaa", "zzz1", "zzz2", "zzz3"})
        userExpand(at(QString::fromUtf8(f)));
    userExpand(at("pics")); // expanded, then collapsed: not reconciled
    userCollapse(at("pics"));

    // An early node loses a subtree; every later expanded node gains a folder.
    rm("aaa");
    for (const char* f : {"zzz1/new", "zzz2/new", "zzz3/new", "pics/later"})
        mk(QString::fromUtf8(f));
    tree->RefreshTree();

    EXPECT_EQ(at("aaa"), nullptr);
    EXPECT_EQ(at("aaa/s1"), nullptr);
    for (const char* f : {"zzz1", "zzz2", "zzz3"})
        EXPECT_EQ(texts(at(QString::fromUtf8(f))), QStringList({"new", "z"})) << f;
    // pics is collapsed at refresh time, so pics/later is not added.
    EXPECT_EQ(texts(at("pics")), QStringList({"a", "b"}));
    EXPECT_EQ(tree->progressOwner(), QString());
    EXPECT_TRUE(tree->prgBar()->isHidden());
    EXPECT_EQ(errorMessages(), 0);

    // F5 on the tree does the same.
    mk("zzz2/f5");
    // The tree is shown so that the F5 key press reaches the view.
    tree->show();
    QTest::keyClick(view(), Qt::Key_F5);
    EXPECT_EQ(texts(at("zzz2")), QStringList({"f5", "new", "z"}));
}

TEST_F(Listing, UnreadableFolderIsNotedNotShown)
{
    mk("locked/inner");
    ASSERT_TRUE(testsupport::dropFileOverride());
    // Mode 0 takes every permission away, so reading the sub-folders of "locked" fails during the
    // expansion; the mode is set back to 0755 straight after so the folder can be cleaned up.
    ASSERT_EQ(::chmod(QFile::encodeName(disk + "/locked").constData(), 0), 0);
    start();
    userExpand(drive());
    ::chmod(QFile::encodeName(disk + "/locked").constData(), 0755);

    // The failure leaves "locked" without children and writes a log line with the path and a
    // trailing slash; no message box appears.
    EXPECT_EQ(at("locked")->Children(), 0);
    EXPECT_TRUE(services.logLines.contains(QStringLiteral("Protected Subfolder - Permission denied on: ") + disk +
                                           QStringLiteral("/locked/")));
    EXPECT_EQ(services.count(QStringLiteral("Msgbox")), 0);
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(Listing, MyDocumentsFoldersShowOnceUnderMyDocuments)
{
    mk("home/Documents/Trips/2004");
    start();
    // With a Documents folder under the home folder, it becomes the My Documents path, with a
    // trailing slash.
    EXPECT_EQ(tree->myDocumentsPath(), home + QStringLiteral("/Documents/"));
    EXPECT_EQ(texts(node(MyDocsKey)), QStringList({"Trips"}));
    EXPECT_NE(node(QStringLiteral("My*Documents/Trips")), nullptr);

    userExpand(drive());
    userExpand(at("home"));
    // Its real location is an ordinary folder without children of its own.
    ASSERT_NE(at("home/Documents"), nullptr);
    // The same folder reached through the drive gets no children, so Trips shows only once, under
    // My Documents.
    EXPECT_EQ(at("home/Documents")->Children(), 0);
    EXPECT_EQ(tree->GetFolderKey(tree->myDocumentsPath()), QStringLiteral("My*Documents"));
    EXPECT_EQ(tree->GetFolderKey(home + QStringLiteral("/Documents/Trips/")), QStringLiteral("My*Documents/Trips"));
    // An ordinary folder's key is its path without the trailing slash: disk + "/pics/" gives disk
    // + "/pics".
    EXPECT_EQ(tree->GetFolderKey(disk + QStringLiteral("/pics/")), disk + QStringLiteral("/pics"));
}

TEST_F(Listing, MountPointShowsAsItsDriveOnly)
{
    mk("media/STICK/photos");
    // A removable volume mounted inside the test disk, at media/STICK.
    table->entries().append(volume("D", disk + "/media/STICK", scripting::Removable, "Stick"));
    start();
    // The mount point gets its own node under My Computer, keyed by its path, and is listed at
    // start-up.
    TreeNode* stick = node(disk + "/media/STICK");
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(stick->Parent(), node(MyCompKey));
    EXPECT_EQ(texts(stick), QStringList({"photos"}));

    userExpand(drive());
    userExpand(at("media"));
    // Listing media leaves out the mount point, and a later RefreshTree does not bring it back.
    EXPECT_EQ(at("media")->Children(), 0);
    EXPECT_EQ(stick->Parent(), node(MyCompKey));
    tree->RefreshTree();
    EXPECT_EQ(at("media")->Children(), 0);
    EXPECT_EQ(errorMessages(), 0);
}

// A folder whose name is not valid UTF-8 (Latin-1 bytes from an old archive) beside the
// folders walked through: listed and looked into without a false "Path Not Found",
// shown readably, and walked into by its own name.
TEST_F(Listing, FolderNamesThatAreNotUtf8AreListedAndWalked)
{
    mk("pics/a/x");
    // The name is built in bytes, since it is not valid UTF-8; fsname::encode turns the disk path
    // into the same byte form.
    const QByteArray latin = fsname::encode(disk) + "/pics/Gr\xfc\xdf" "e";
    ASSERT_EQ(::mkdir(latin.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((latin + "/inner").constData(), 0755), 0);
    start();
    // Walking to pics/a/x passes the Latin-1 folder in the same listing, and it must not raise a
    // false "Path Not Found" message box.
    tree->SetInitialFolder(disk + QStringLiteral("/pics/a/x"));
    EXPECT_EQ(events.selected.value(0), disk + QStringLiteral("/pics/a/x/"));
    EXPECT_EQ(services.count(QStringLiteral("Msgbox")), 0) << "no false Path Not Found";
    EXPECT_EQ(errorMessages(), 0);

    // The node is keyed by the decoded path; encoding its text gives back exactly the bytes on
    // disk, while the display text is readable.
    TreeNode* n = node(fsname::decode(latin));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(fsname::encode(n->Text()), QByteArray("Gr\xfc\xdf" "e"));
    EXPECT_EQ(n->data(0, Qt::DisplayRole).toString(), QStringLiteral("Gr\u00fc\u00dfe"));
    EXPECT_EQ(texts(n), QStringList({"inner"}));

    // Walking into the folder by its own decoded path also selects it, with a trailing slash.
    tree->SetInitialFolder(fsname::decode(latin + "/inner"));
    EXPECT_EQ(events.selected.value(1), fsname::decode(latin + "/inner/"));
    EXPECT_EQ(services.count(QStringLiteral("Msgbox")), 0);

    // Qt's clean-up of the test folder would not find these names.
    ::rmdir((latin + "/inner").constData());
    ::rmdir(latin.constData());
}
