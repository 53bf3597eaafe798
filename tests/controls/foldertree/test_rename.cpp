// Renaming in place, new folders and deletion to the trash.

#include "WorkFixture.h"

#include "platform/scripting/FileSystem.h"

#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

using namespace tessaly;
using namespace foldertreetest;

namespace {

class Rename : public WorkFixture {
protected:
    void SetUp() override
    {
        WorkFixture::SetUp();
        mk("pics/Trip/day1/morning");
        mk("pics/Other");
        begin();
    }
    // The user edits the label of the selected node and ends with text; false when
    // the edit did not open.
    bool edit(TreeNode* n, const QString& text)
    {
        view()->setSelectedItem(n);
        view()->StartLabelEdit();
        if (!view()->labelEditing())
            return false;
        view()->EndLabelEdit(text);
        // The yield lets the queued rename work run before the caller inspects the disk and the
        // tree.
        forms::yield();
        return true;
    }
};

} // namespace

TEST_F(Rename, FixedNodesRefuseTheEdit)
{
    const QString stick = addVolume("E", "STICK", 1000);
    // The poll adds the stick's node, so it can be checked among the fixed roots.
    tree->tmrRefreshDrives_Timer();
    for (const QString& key : {DesktopKey, MyCompKey, MyDocsKey, disk, stick}) {
        SCOPED_TRACE(key.toStdString());
        TreeNode* n = node(key);
        ASSERT_NE(n, nullptr);
        view()->setSelectedItem(n);
        view()->StartLabelEdit();
        EXPECT_FALSE(view()->labelEditing());
        // An empty editOldText shows that the refused edit left nothing pending.
        EXPECT_TRUE(tree->editOldText().isEmpty());
    }
    EXPECT_TRUE(host.log.isEmpty());
}

TEST_F(Rename, RenameTable)
{
    // to is the typed name, and a case with an empty message expects success; Other already exists
    // beside Trip, so that case fails with the file system's text after ERROR: .
    struct Case {
        const char* to;
        const char* onDisk;  // the folder's name afterwards
        const char* message; // the start of the message shown, "" for none
    } cases[] = {
        {"Tour", "Tour", ""},
        {"TRIP", "TRIP", ""},                                           // letter case only, two steps
        {"a/b", "Trip", "Rename File|Invalid characters in new folder name: \r\n\r\n\ta/b"},
        {"..", "Trip", "Rename File|Invalid characters in new folder name: \r\n\r\n\t.."},
        {"Other", "Trip", "Rename File|Error renaming folder to: Other\r\n\r\nERROR: "},
        {"", "Trip", "Rename File|Error!  You must enter a name. You cannot leave it blank."},
    };
    // Each case starts again from Trip alone: Tour and TRIP are removed, Trip/day1 is made again
    // and the pics listing refreshed, so one case cannot leak into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        rm("pics/Tour");
        rm("pics/TRIP");
        mk("pics/Trip/day1");
        tree->RefreshFolderChildren(disk + "/pics/");
        TreeNode* trip = open("pics/Trip");
        ASSERT_NE(trip, nullptr);
        services.calls.clear();
        ASSERT_TRUE(edit(trip, c.to));
        EXPECT_TRUE(QFileInfo(disk + "/pics/" + c.onDisk).isDir());
        // No folder with the temporary suffix may remain, whether the rename worked or failed.
        EXPECT_TRUE(QDir(disk + "/pics").entryList({"*$lumori$"}, QDir::Dirs | QDir::Hidden).isEmpty());
        if (QString(c.message).isEmpty()) {
            EXPECT_TRUE(messages().isEmpty());
            // Success sends two notices: the rename, with the old path ending in a slash and the
            // new name, then the selection of the new path without a slash.
            EXPECT_EQ(host.take(), QStringList({"FileSystemAction|" + disk + "/pics/Trip/|" + c.to + "|Folder_Rename",
                                                "Selected|" + disk + "/pics/" + c.to}));
            EXPECT_EQ(tree->currentFolder(), std::optional<QString>(disk + "/pics/" + c.to));
            EXPECT_NE(at(QString("pics/") + c.to), nullptr);
            EXPECT_FALSE(QFileInfo(disk + "/pics/Trip").isDir() && QString(c.to) != "TRIP");
        } else {
            ASSERT_EQ(messages().size(), 1);
            EXPECT_TRUE(messages()[0].startsWith(c.message)) << messages()[0].toStdString();
            EXPECT_TRUE(host.take().isEmpty());
            // The edit opens again with the old label.
            EXPECT_TRUE(view()->labelEditing());
            EXPECT_EQ(at("pics/Trip")->Text(), "Trip");
            view()->CancelLabelEdit();
        }
    }
}

TEST_F(Rename, UnchangedNameKeepsTheEditRecorded)
{
    TreeNode* trip = open("pics/Trip");
    ASSERT_TRUE(edit(trip, "Trip"));
    EXPECT_TRUE(host.log.isEmpty());
    // Ending with the same text renames nothing but keeps the old text recorded, and that record
    // blocks the next StartLabelEdit.
    EXPECT_EQ(tree->editOldText(), "Trip");
    view()->StartLabelEdit(); // refused until Esc, a click or the focus goes
    EXPECT_FALSE(view()->labelEditing());
    qint32 esc = 27;
    view()->setFocus();
    // Releasing Escape with focus on the view clears the recorded edit, after which the editor
    // opens again.
    QTest::keyRelease(view(), Qt::Key_Escape);
    EXPECT_TRUE(tree->editOldText().isEmpty());
    ASSERT_TRUE(edit(trip, "Trip"));
    (void)esc;
}

TEST_F(Rename, FailingSecondStepIsUndone)
{
    // "TRIP" exists beside "Trip": the temporary name is taken, the second step fails.
    mk("pics/TRIP");
    TreeNode* trip = open("pics/Trip");
    mk("pics/Trip1$lumori$"); // taken: n = 2 is used
    ASSERT_TRUE(edit(trip, "TRIP"));
    // Trip keeps its contents, the test's own Trip1$lumori$ is untouched, and no Trip2$lumori$ is
    // left behind, so the first step was undone.
    EXPECT_TRUE(QFileInfo(disk + "/pics/Trip/day1").isDir());
    EXPECT_TRUE(QFileInfo(disk + "/pics/Trip1$lumori$").isDir());
    EXPECT_FALSE(QFileInfo::exists(disk + "/pics/Trip2$lumori$"));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith("Rename File|Error renaming folder to: TRIP\r\n\r\nERROR: "));
    // A failed rename sends no notices.
    EXPECT_TRUE(host.log.isEmpty());
}

TEST_F(Rename, SubtreeIsRekeyed)
{
    TreeNode* morning = open("pics/Trip/day1/morning");
    ASSERT_NE(morning, nullptr);
    ASSERT_TRUE(edit(at("pics/Trip"), "Tour"));
    EXPECT_EQ(at("pics/Trip"), nullptr);
    EXPECT_EQ(at("pics/Trip/day1"), nullptr);
    ASSERT_NE(at("pics/Tour/day1"), nullptr);
    // The deep node is the same object, now found under the new path, so the subtree was re-keyed
    // rather than rebuilt.
    EXPECT_EQ(at("pics/Tour/day1/morning"), morning);
    // A look-up by the new path finds the node below.
    EXPECT_EQ(tree->GetFolderKey(disk + "/pics/Tour/day1/"), disk + "/pics/Tour/day1");
    // FolderDeleted with the new path and a trailing slash finds the re-keyed node and removes it.
    tree->FolderDeleted(disk + "/pics/Tour/day1/morning/");
    EXPECT_EQ(at("pics/Tour/day1/morning"), nullptr);
}

TEST_F(Rename, ClickOnTheRenamedFolderReportsNothing)
{
    TreeNode* trip = open("pics/Trip");
    ASSERT_TRUE(edit(trip, "Tour"));
    host.log.clear();
    const QPoint p = centre(at("pics/Tour"));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, p);
    // After the rename has selected the folder, clicking it sends no further notice.
    EXPECT_TRUE(host.log.isEmpty()) << host.log.join("\n").toStdString();
}

TEST_F(Rename, FolderObjectRenameRules)
{
    const QString p = mk("pics/plain");
    scripting::Folder f(p);
    for (const char* bad : {"", "a/b", ".", ".."}) {
        SCOPED_TRACE(bad);
        // An empty name, a slash, . and .. all raise the same error code.
        EXPECT_EQ(testsupport::raisedError([&] { f.setName(bad); }), 5);
    }
    // An existing sibling raises one code, and renaming a folder that does not exist raises
    // another.
    EXPECT_EQ(testsupport::raisedError([&] { f.setName("Other"); }), 58);
    EXPECT_EQ(testsupport::raisedError([&] { scripting::Folder(disk + "/gone").setName("x"); }), 76);
    // A change of letter case through the object works and updates Path to the new spelling.
    f.setName("Plain");
    EXPECT_EQ(f.Path(), disk + "/pics/Plain");
    EXPECT_TRUE(QFileInfo(disk + "/pics/Plain").isDir());
}

TEST_F(Rename, NewFolderTwiceReusesIt)
{
    TreeNode* pics = open("pics");
    view()->setSelectedItem(pics);
    tree->CreateNewFolder();
    EXPECT_TRUE(QFileInfo(disk + "/pics/New Folder").isDir());
    TreeNode* made = at("pics/New Folder");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(view()->SelectedItem(), made);
    EXPECT_TRUE(view()->labelEditing());
    view()->CancelLabelEdit();

    // Asking again while New Folder exists selects that folder; the disk ends with one New folder
    // and the tree with one node.
    view()->setSelectedItem(at("pics"));
    tree->CreateNewFolder();
    EXPECT_EQ(view()->SelectedItem(), at("pics/New Folder"));
    EXPECT_EQ(QDir(disk + "/pics").entryList({"New*"}, QDir::Dirs).size(), 1);
    EXPECT_EQ(childTexts(at("pics")).count("New Folder"), 1);
    EXPECT_TRUE(view()->labelEditing());
    // Each request leaves one userInteraction line, so two in all.
    EXPECT_EQ(services.linesOf("userInteraction").count(), 2);

    // Naming it goes through the rename.
    view()->EndLabelEdit("Holiday");
    forms::yield();
    EXPECT_TRUE(QFileInfo(disk + "/pics/Holiday").isDir());
    // The last notice selects the renamed folder, so the name typed for a new folder takes the
    // ordinary rename path.
    EXPECT_EQ(host.take().last(), "Selected|" + disk + "/pics/Holiday");
}

TEST_F(Rename, NewFolderInsideTheHomeDocumentsAndVolumeRoots)
{
    // Making a folder inside a folder that itself cannot be renamed, moved or deleted
    // is ordinary work: the documents node (the home folder here), a volume's root and
    // a medium's mount point each take one.
    const QString stick = addVolume("E", "STICK", 1000);
    tree->tmrRefreshDrives_Timer();
    struct Case {
        QString key;
        QString folder; // where the new folder goes
    } cases[] = {{MyDocsKey, home}, {disk, disk}, {stick, stick}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        TreeNode* parent = node(c.key);
        ASSERT_NE(parent, nullptr);
        view()->setSelectedItem(parent);
        tree->CreateNewFolder();
        EXPECT_TRUE(QFileInfo(c.folder + "/New Folder").isDir());
        TreeNode* made = view()->SelectedItem();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Text(), "New Folder");
        EXPECT_EQ(made->Parent(), parent);
        // Given the documents path, resolveNodePath maps the new node back to its folder, with a
        // trailing slash.
        EXPECT_EQ(resolveNodePath(made, tree->myDocumentsPath()), c.folder + "/New Folder/");
        EXPECT_TRUE(view()->labelEditing());
        view()->CancelLabelEdit();
    }
    EXPECT_EQ(services.linesOf("userInteraction").count(), 3);
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(Rename, NewFolderRefusedWhereTheNodeHasNoPath)
{
    for (const QString& key : {DesktopKey, MyCompKey}) {
        view()->setSelectedItem(node(key));
        tree->CreateNewFolder();
        EXPECT_FALSE(view()->labelEditing());
    }
    EXPECT_FALSE(QFileInfo::exists(disk + "/New Folder"));
    EXPECT_FALSE(QFileInfo::exists(home + "/New Folder"));
    // A node with no path does not fall back to the working directory either.
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/New Folder"));
    EXPECT_TRUE(services.linesOf("userInteraction").isEmpty());
}

TEST_F(Rename, DeleteAsksThenTrashes)
{
    TreeNode* trip = open("pics/Trip");
    ASSERT_NE(trip, nullptr);
    // With answer 7 the confirmation is shown, but the folder, its node and the notices all stay
    // as they were.
    services.msgboxAnswers = {7};
    view()->setSelectedItem(trip);
    tree->DeleteSelectedFolder();
    EXPECT_TRUE(QFileInfo(disk + "/pics/Trip").isDir());
    EXPECT_NE(at("pics/Trip"), nullptr);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0], "Confirm Folder Delete|Do you really wish to send \r\n" + disk +
                                 "/pics/Trip/\r\nand all subfolders to the recycle bin?");
    EXPECT_TRUE(host.log.isEmpty());

    // With answer 6 the folder moves into files under the home trash folder, and its node is
    // removed.
    services.msgboxAnswers = {6};
    tree->DeleteSelectedFolder();
    EXPECT_FALSE(QFileInfo::exists(disk + "/pics/Trip"));
    EXPECT_TRUE(QFileInfo(home + "/.local/share/Trash/files/Trip").isDir());
    EXPECT_EQ(at("pics/Trip"), nullptr);
    // The tree selects the next node and shows it.
    EXPECT_EQ(host.take(), QStringList({"FileSystemAction|" + disk + "/pics/Trip/||Folder_Delete",
                                        "Selected|" + disk + "/pics/Other/"}));
    EXPECT_EQ(view()->SelectedItem(), at("pics/Other"));
}

TEST_F(Rename, DeleteRefusedOnFixedNodes)
{
    // Four answers are queued, yet no box appears, so each fixed node is refused before any
    // question is asked.
    services.msgboxAnswers = {6, 6, 6, 6};
    for (const QString& key : {DesktopKey, MyCompKey, MyDocsKey, disk}) {
        view()->setSelectedItem(node(key));
        tree->DeleteSelectedFolder();
    }
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(QFileInfo(disk + "/pics").isDir());
    EXPECT_TRUE(QFileInfo(home).isDir());
}

TEST_F(Rename, EveryTemporaryNameTakenRenamesNothing)
{
    TreeNode* trip = open("pics/Trip");
    // The 100,000 temporary names are taken (by empty files, in a folder of their own).
    const QByteArray dir = QFile::encodeName(disk + "/pics/");
    // The files cover every number the temporary name may take, from 1 to 100000.
    for (int n = 1; n <= 100000; ++n) {
        const QByteArray name = dir + "Trip" + QByteArray::number(n) + "$lumori$";
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ASSERT_TRUE(edit(trip, "TRIP"));
    EXPECT_TRUE(QFileInfo(disk + "/pics/Trip/day1").isDir());
    EXPECT_FALSE(QFileInfo::exists(disk + "/pics/TRIP"));
    ASSERT_EQ(messages().size(), 1);
    // With no free temporary name the message says so, and nothing on disk moves.
    EXPECT_TRUE(messages()[0].startsWith("Rename File|Error renaming folder to: TRIP\r\n\r\nERROR: Every temporary name"));
    EXPECT_TRUE(host.log.isEmpty());
    view()->CancelLabelEdit();
}

TEST_F(Rename, LongNames)
{
    // A change of letter case of a name at the file system's limit (255 bytes): the
    // temporary name is cut to fit.
    const QString longName = "Trip" + QString(251, u'x');
    mk("pics/" + longName + "/day1");
    TreeNode* n = open("pics/" + longName);
    ASSERT_NE(n, nullptr);
    const QString upper = longName.toUpper();
    ASSERT_TRUE(edit(n, upper));
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_TRUE(QFileInfo(disk + "/pics/" + upper + "/day1").isDir());
    EXPECT_EQ(host.take(), QStringList({"FileSystemAction|" + disk + "/pics/" + longName + "/|" + upper + "|Folder_Rename",
                                        "Selected|" + disk + "/pics/" + upper}));

    // A name longer than the file system takes is reported as too long.
    const QString tooLong(256, u'y');
    ASSERT_TRUE(edit(at("pics/Other"), tooLong));
    ASSERT_EQ(messages().size(), 1);
    // The system's error text follows ERROR: as it is.
    EXPECT_EQ(messages()[0], "Rename File|Error renaming folder to: " + tooLong + "\r\n\r\nERROR: File name too long");
    EXPECT_TRUE(host.take().isEmpty());
    view()->CancelLabelEdit();

    // So long a folder goes to the trash, under a name that leaves room for its info file.
    services.calls.clear();
    services.msgboxAnswers = {6};
    view()->setSelectedItem(at("pics/" + upper));
    tree->DeleteSelectedFolder();
    EXPECT_FALSE(QFileInfo::exists(disk + "/pics/" + upper));
    const QString trash = home + "/.local/share/Trash";
    const QStringList infos = QDir(trash + "/info").entryList(QDir::Files);
    ASSERT_EQ(infos.size(), 1);
    // chopped(10) drops the ten characters of .trashinfo from the info file's name to give the
    // name under files, which must still hold day1.
    EXPECT_TRUE(QFileInfo(trash + "/files/" + infos[0].chopped(10) + "/day1").isDir());
    EXPECT_TRUE(testsupport::readFile(trash + "/info/" + infos[0])
                    .contains("\nPath=" + QUrl::toPercentEncoding(disk + "/pics/" + upper, "/") + "\n"));
    EXPECT_EQ(host.take().value(0), "FileSystemAction|" + disk + "/pics/" + upper + "/||Folder_Delete");
}
