// The drive poll: drives appearing, going, without medium, changing medium; network
// drives; and a poll that meets trouble.

#include "FolderTreeFixture.h"

#include "controls/foldertree/FolderTreeModel.h"

using namespace tessaly;
using namespace foldertreetest;

namespace {

// Drives the folder tree's drive poll by hand against a fake volume table and checks how it adds,
// keeps, blanks and re-lists drive nodes under the computer node. SetUp builds a small folder tree
// under media/STICK to serve as a mount point. Each test then edits table rows (appends one, flips
// ready, changes volumeName) or drops them with unplug, and calls poll, which runs the refresh
// slot directly so no timer timing is involved. entry and known find the table row and the tree's
// drive record by mount point, and every test calls start before its first poll or node lookup.
class Polling : public TreeFixture {
protected:
    // Path returned by mk for the stick's mount point; tests use it both as a table mount point
    // and as the key passed to node.
    QString stick;

    void SetUp() override
    {
        TreeFixture::SetUp();
        stick = mk("media/STICK");
        // Two subfolders give each listing the known children dcim and music, so a fresh read can
        // be told from a stale one.
        mk("media/STICK/dcim/100");
        mk("media/STICK/music");
    }

    // Returns a reference into the table, so a test can flip ready or change volumeName in place
    // before the next poll; a missing mount throws, which fails the test rather than silently
    // editing nothing.
    scripting::Volume& entry(const QString& mount)
    {
        for (scripting::Volume& v : table->entries())
            if (v.mountPoint == mount)
                return v;
        throw std::runtime_error("no such volume");
    }
    void unplug(const QString& mount)
    {
        // Removes every row with that mount, which models a mount point that disappears; setting
        // ready to false instead keeps the row.
        table->entries().removeIf([&](const scripting::Volume& v) { return v.mountPoint == mount; });
    }
    // Returns a pointer into the tree's drive records, or null when there is none for that root;
    // tests fetch it again after each poll rather than keeping it.
    const KnownDrive* known(const QString& root) const
    {
        for (const KnownDrive& k : tree->knownDrives())
            if (k.Root == root)
                return &k;
        return nullptr;
    }
    // Calling the slot directly lets the test decide exactly when each poll happens.
    void poll() { tree->tmrRefreshDrives_Timer(); }
};

} // namespace

TEST_F(Polling, RemovableDriveComesGoesAndComesBack)
{
    start();
    ASSERT_EQ(node(stick), nullptr);

    // Plugged in: appended after the existing drives, listed one level, collapsed.
    table->entries().append(volume("D", stick, scripting::Removable, "My Stick"));
    poll();
    TreeNode* d = node(stick);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Parent(), node(MyCompKey));
    // Previous being the disk node shows that the new drive is appended after the drives present
    // at start.
    EXPECT_EQ(d->Previous(), node(disk));
    // Text is the lower-cased label followed by the mount in parentheses, e.g. "My Stick" on
    // .../media/STICK gives "my stick (.../media/STICK)".
    EXPECT_EQ(d->Text(), QStringLiteral("my stick (") + stick + u')');
    EXPECT_EQ(d->Image(), picDrvRemoveable);
    EXPECT_EQ(d->Tag(), TagScanned);
    EXPECT_FALSE(d->Expanded());
    EXPECT_EQ(texts(d), QStringList({"dcim", "music"}));
    ASSERT_NE(known(stick), nullptr);
    EXPECT_TRUE(known(stick)->Ready);
    EXPECT_EQ(known(stick)->Label, QStringLiteral("my stick"));

    // Nothing changed: nothing happens.
    userExpand(d);
    // The node is expanded first, so a poll that re-listed it would show up as a collapse; the
    // same pointer and the same children show that it did not.
    poll();
    EXPECT_EQ(node(stick), d);
    EXPECT_EQ(texts(d), QStringList({"dcim", "music"}));

    // Unplugged (its mount is gone): the node stays as a drive without medium.
    unplug(stick);
    poll();
    // The node survives with only the mount in parentheses and no children, and its record is
    // marked not ready with the label cleared.
    ASSERT_EQ(node(stick), d);
    EXPECT_EQ(d->Text(), u'(' + stick + u')');
    EXPECT_EQ(d->Children(), 0);
    EXPECT_FALSE(known(stick)->Ready);
    EXPECT_EQ(known(stick)->Label, QString());
    // Two records remain, so unplugging dropped no record, and the replug below adds none either.
    EXPECT_EQ(tree->knownDrives().size(), 2);

    // Plugged in again: listed again under the same node.
    table->entries().append(volume("D", stick, scripting::Removable, "My Stick"));
    poll();
    EXPECT_EQ(node(stick), d);
    EXPECT_EQ(d->Text(), QStringLiteral("my stick (") + stick + u')');
    EXPECT_EQ(texts(d), QStringList({"dcim", "music"}));
    EXPECT_EQ(tree->knownDrives().size(), 2);
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(Polling, MediumOutInAndChanged)
{
    table->entries().append(volume("D", stick, scripting::CDRom, "Disc One"));
    start();
    TreeNode* d = node(stick);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Image(), picDrvCD);
    EXPECT_EQ(texts(d), QStringList({"dcim", "music"}));

    // Taken out.
    entry(stick).ready = false;
    poll();
    EXPECT_EQ(d->Text(), u'(' + stick + u')');
    EXPECT_EQ(d->Children(), 0);
    EXPECT_EQ(d->Tag(), TagScanned); // the poll changes no tag

    // Another disc put in.
    rm("media/STICK/dcim");
    mk("media/STICK/video");
    entry(stick).ready = true;
    entry(stick).volumeName = QStringLiteral("Disc Two");
    poll();
    EXPECT_EQ(d->Text(), QStringLiteral("disc two (") + stick + u')');
    EXPECT_EQ(texts(d), QStringList({"music", "video"}));

    // Changed for one with another label while the poll looked away: replaced.
    userExpand(d);
    // The label changes while the drive stays ready; the poll treats this as a new medium,
    // re-lists the node and collapses it.
    mk("media/STICK/extra");
    entry(stick).volumeName = QStringLiteral("Disc Three");
    poll();
    EXPECT_EQ(d->Text(), QStringLiteral("disc three (") + stick + u')');
    EXPECT_EQ(texts(d), QStringList({"extra", "music", "video"}));
    EXPECT_FALSE(d->Expanded()); // re-listed: collapsed

    // The same label: not told apart, nothing is read.
    mk("media/STICK/unseen");
    poll();
    EXPECT_EQ(texts(d), QStringList({"extra", "music", "video"}));
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(Polling, DriveNotReadyAtStartIsListedWhenItsMediumComes)
{
    table->entries().append(volume("D", stick, scripting::Removable, "Card", /*ready=*/false));
    start();
    TreeNode* d = node(stick);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Text(), u'(' + stick + u')');
    EXPECT_EQ(d->Tag(), QString());
    EXPECT_EQ(d->Children(), 0);
    EXPECT_FALSE(known(stick)->Ready);

    entry(stick).ready = true;
    poll();
    EXPECT_EQ(d->Text(), QStringLiteral("card (") + stick + u')');
    EXPECT_EQ(texts(d), QStringList({"dcim", "music"}));
    // Children listed by the poll leave the tag empty, just as an earlier poll left TagScanned
    // alone.
    EXPECT_EQ(d->Tag(), QString());
}

TEST_F(Polling, NetworkDrivesKnownAtStartAreNeverReadAgain)
{
    table->entries().append(volume("D", stick, scripting::Remote, "//server/Photos"));
    start();
    TreeNode* d = node(stick);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Text(), QStringLiteral("//server/photos (") + stick + u')');
    EXPECT_EQ(d->Image(), picDrvNetwork);
    EXPECT_EQ(d->Tag(), QString()); // network drives are not listed at start-up
    EXPECT_EQ(d->Children(), 0);

    entry(stick).ready = false;
    poll();
    unplug(stick);
    poll();
    // Neither going not ready nor losing the row blanks the text of a network drive known at
    // start; its label stays.
    EXPECT_EQ(d->Text(), QStringLiteral("//server/photos (") + stick + u')');

    // A network drive mapped later is added, with its name when ready.
    const QString later = mk("net/later");
    table->entries().append(volume("E", later, scripting::Remote, "//nas/share"));
    poll();
    ASSERT_NE(node(later), nullptr);
    EXPECT_EQ(node(later)->Text(), QStringLiteral("//nas/share (") + later + u')');
    // Unlike a network drive known at start, one first seen by a poll is listed at once and
    // tagged.
    EXPECT_EQ(node(later)->Tag(), TagScanned);
}

TEST_F(Polling, DrivesOnlyListsNothingAtStartButThePollDoes)
{
    // drivesOnly leaves out the documents node and leaves the disk unlisted with an empty tag, yet
    // a drive added by a poll is still listed and tagged.
    start(/*drivesOnly=*/true);
    EXPECT_EQ(node(MyDocsKey), nullptr);
    EXPECT_EQ(node(disk)->Children(), 0);
    EXPECT_EQ(node(disk)->Tag(), QString());

    table->entries().append(volume("D", stick, scripting::Removable, "Stick"));
    poll();
    EXPECT_EQ(texts(node(stick)), QStringList({"dcim", "music"}));
    EXPECT_EQ(node(stick)->Tag(), TagScanned);
}

TEST_F(Polling, MountPointListedAsAFolderBecomesTheDrive)
{
    start();
    userExpand(node(disk));
    userExpand(at("media"));
    ASSERT_NE(at("media/STICK"), nullptr);
    EXPECT_EQ(at("media/STICK")->Parent(), at("media"));

    table->entries().append(volume("D", stick, scripting::Removable, "Stick"));
    poll();
    TreeNode* d = node(stick);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Parent(), node(MyCompKey));
    // The folder node under media is removed, so the mount point appears only once, as a drive
    // under the computer node.
    EXPECT_EQ(texts(at("media")), QStringList());
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(Polling, ADriveWhoseNodeWentIsMadeAgain)
{
    table->entries().append(volume("D", stick, scripting::Removable, "Stick"));
    start();
    tree->FolderDeleted(stick); // the drive's node is gone, its record stays
    ASSERT_EQ(node(stick), nullptr);

    for (int i = 0; i < 3; ++i) {
        // i = 0, 1, 2 gives ready false, true, false, so the poll meets the nodeless record both
        // without and with a medium.
        entry(stick).ready = i % 2 == 1;
        poll();
    }
    EXPECT_EQ(errorMessages(), 0);
    ASSERT_NE(node(stick), nullptr);
    EXPECT_EQ(node(stick)->Parent(), node(MyCompKey));
    // Exactly one record for the root shows that making the node again added no duplicate record.
    int records = 0;
    for (const KnownDrive& k : tree->knownDrives())
        records += k.Root == stick;
    EXPECT_EQ(records, 1);
}

namespace {

// A volume table that fails while told to.
class FailingTable : public scripting::FixedVolumeTable {
public:
    using FixedVolumeTable::FixedVolumeTable;
    // Set by the test only after start, so the start-up read succeeds and only later polls fail.
    bool failing = false;
    QList<scripting::Volume> volumes() override
    {
        if (failing)
            automation::raise(automation::ErrInternal, QStringLiteral("test"), QStringLiteral("volume table broken"));
        return FixedVolumeTable::volumes();
    }
};

} // namespace

TEST_F(Polling, TheSameFailureIsShownOnce)
{
    // Built from the fixture table's rows and installed before start, so the tree reads its
    // volumes through this table.
    auto failing = std::make_shared<FailingTable>(table->entries());
    scripting::setVolumeTable(failing);
    start();
    EXPECT_TRUE(tree->tmrRefreshDrives()->isActive());

    failing->failing = true;
    for (int i = 0; i < 3; ++i)
        poll();
    // Three failing polls show only one box, and the timer keeps running; calls to AppErrorLog
    // whose first argument is False number two across those polls.
    EXPECT_EQ(errorMessages(), 1);
    EXPECT_TRUE(tree->tmrRefreshDrives()->isActive());
    int logged = 0;
    for (const auto& c : services.callsTo(QStringLiteral("AppErrorLog")))
        logged += c.args.value(0) == QLatin1String("False");
    EXPECT_EQ(logged, 2);

    // After a clean tick, a new failure is shown again.
    failing->failing = false;
    poll();
    failing->failing = true;
    poll();
    EXPECT_EQ(errorMessages(), 2);
}

TEST_F(Polling, PollLogsEnterAndExit)
{
    start();
    services.clear();
    poll();
    // With the services log cleared first, an unchanged poll writes exactly its enter and exit
    // lines and nothing between them.
    EXPECT_EQ(services.logLines, QStringList({"Tessaly/KvFolderTreeView/tmrRefreshDrives_Timer - Enter",
                                              "Tessaly/KvFolderTreeView/tmrRefreshDrives_Timer - Exit"}));
}
