// The pop-up menu and drag and drop of the folder tree.

#include "WorkFixture.h"
#include "tests/common/Allowance.h"

#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <memory>

using namespace tessaly;
using namespace foldertreetest;

namespace {

// Fixture for the pop-up menu: two folders on the test disk, after which begin() starts the tree.
class Menu : public WorkFixture {
protected:
    void SetUp() override
    {
        WorkFixture::SetUp();
        mk("pics/a");
        mk("docs2");
        begin();
    }
    // The menu as text: submenu entries appear as "parent/child", and a separator as "-".
    QStringList shown() { return forms::describeMenu(*tree->mnuMainPopup()); }
    void rightClick(TreeNode* n) { QTest::mouseClick(view()->viewport(), Qt::RightButton, {}, centre(n)); }
    // Waits until the menu's timer, which a click on the current folder or
    // FolderFilesUpdated started, has run.
    void menuTimerRuns()
    {
        // The test fails if the timer is still running when waitUntil stops waiting.
        EXPECT_TRUE(testsupport::waitUntil([this] { return !tree->tmrFolderFilesUpdated()->isActive(); }));
    }
};

} // namespace

// A leading "+" puts an entry into the "File Dates" submenu without the plus, and "-" is a
// separator; each case sets entries on the same menu, so later cases also check what an earlier
// list left behind.
TEST_F(Menu, Vocabulary)
{
    const QString dates = "File Dates   . . .";
    struct Case {
        QStringList entries;
        QStringList shown;
    } cases[] = {
        {{"New folder"}, {"New folder"}},
        {{"Cut", "_Paste", "-", "+Today", "+_Set file dates to the registered date", "Print all images in folder",
          "_Run slideshow of images in folder"},
         {"Cut", "_Paste", "-", dates, dates + "/Today", dates + "/_Set file dates to the registered date", "-",
          "Print all images in folder", "_Run slideshow of images in folder",
          "Run slideshow of images in folder/Displayed Order", "Run slideshow of images in folder/Random Order"}},
        // Fewer entries: the surplus goes; the slide-show entry stays as the last list set it.
        {{"Copy", "+Now", "_Print all images in folder", "Run slideshow of images in folder"},
         {"Copy", dates, dates + "/Now", "-", "_Print all images in folder", "Run slideshow of images in folder",
          "Run slideshow of images in folder/Displayed Order", "Run slideshow of images in folder/Random Order"}},
        // Without date entries the date submenu, its separator and the print entry are hidden.
        {{"x", "Print all images in folder"},
         {"x", "Run slideshow of images in folder", "Run slideshow of images in folder/Displayed Order",
          "Run slideshow of images in folder/Random Order"}},
    };
    // The third case follows the second, so its shorter list must drop the surplus entries the
    // second one added.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries.join(",").toStdString());
        tree->SetMenuItems(c.entries);
        EXPECT_EQ(shown(), c.shown);
        // A separator is drawn as a line alone: it carries no text.
        for (const QAction* a : tree->mnuMainPopup()->actions())
            if (a->isSeparator()) {
                EXPECT_TRUE(a->text().isEmpty()) << a->text().toStdString();
            }
    }
}

TEST_F(Menu, ShownAfterTheHostIsDoneWithTheFolder)
{
    open("pics");
    host.menu = {"Delete folder", "cut", "My entry"};
    // A right click on another folder selects it; the menu waits for FolderFilesUpdated.
    rightClick(at("docs2"));
    // The right click selects docs2 at once; the host receives its path with a trailing slash.
    EXPECT_EQ(host.take(), QStringList({"Selected|" + disk + "/docs2/"}));
    // Even after 400 ms no menu appears: it waits for FolderFilesUpdated from the host.
    QTest::qWait(400);
    EXPECT_TRUE(forms::popupLog().isEmpty());
    // The queued choice stands in for the user's pick when the popup opens.
    forms::queuePopupChoice("My entry");
    tree->FolderFilesUpdated();
    // Not before 250 ms: the menu waits for its timer.
    EXPECT_TRUE(host.log.isEmpty());
    EXPECT_TRUE(tree->tmrFolderFilesUpdated()->isActive());
    EXPECT_EQ(tree->tmrFolderFilesUpdated()->interval(), 250);
    menuTimerRuns();
    // The host is asked for its entries first, then told which one was chosen, both with the
    // folder path.
    EXPECT_EQ(host.take(), QStringList({"MenuRequest|" + disk + "/docs2/", "MenuHit|" + disk + "/docs2/|My entry"}));
    ASSERT_EQ(forms::popupLog().size(), 1);
    EXPECT_EQ(forms::popupLog()[0], QStringList({"Delete folder", "cut", "My entry"}));
    // Showing the menu resets the remembered mouse button to 0.
    EXPECT_EQ(tree->lastMouseButton(), 0);

    // After a left click FolderFilesUpdated shows nothing.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, centre(at("pics")));
    host.log.clear();
    tree->FolderFilesUpdated();
    menuTimerRuns();
    EXPECT_TRUE(host.log.isEmpty());
}

TEST_F(Menu, BuiltInCommandsAndCancel)
{
    open("pics/a");
    host.menu = {"Delete folder", "cut", "New folder"};
    services.msgboxAnswers = {6, 6};

    // The host cancels "Delete folder": nothing is deleted.
    host.cancelItem = "Delete folder";
    forms::queuePopupChoice("Delete folder");
    rightClick(at("pics/a"));
    menuTimerRuns();
    EXPECT_EQ(host.take(), QStringList({"MenuRequest|" + disk + "/pics/a/", "MenuHit|" + disk + "/pics/a/|Delete folder"}));
    EXPECT_TRUE(QFileInfo(disk + "/pics/a").isDir());

    // "cut" in small letters is the host's own entry.
    forms::putFilesOnClipboard({disk + "/docs2"}, 1);
    forms::queuePopupChoice("cut");
    rightClick(at("pics/a"));
    menuTimerRuns();
    EXPECT_EQ(forms::filesOnClipboard()->paths, QStringList({disk + "/docs2"}));

    host.cancelItem.clear();
    forms::queuePopupChoice("New folder");
    rightClick(at("pics/a"));
    menuTimerRuns();
    // The built-in "New folder" creates a folder named "New Folder" inside the clicked one; its
    // label edit is closed before going on.
    EXPECT_TRUE(QFileInfo(disk + "/pics/a/New Folder").isDir());
    view()->CancelLabelEdit();

    forms::queuePopupChoice("Delete folder");
    view()->setSelectedItem(at("pics/a"));
    rightClick(at("pics/a"));
    menuTimerRuns();
    // With no cancel set, the built-in delete removes the folder.
    EXPECT_FALSE(QFileInfo::exists(disk + "/pics/a"));
}

// Entries with a leading "_" are disabled; when all of them are, the host still gets MenuRequest
// but no popup opens and the mouse button is reset.
TEST_F(Menu, DisabledEntriesOnlyShowNoMenu)
{
    open("pics");
    host.menu = {"_Cut", "_Copy"};
    rightClick(at("pics"));
    menuTimerRuns();
    EXPECT_EQ(host.take(), QStringList({"MenuRequest|" + disk + "/pics/"}));
    EXPECT_TRUE(forms::popupLog().isEmpty());
    EXPECT_EQ(tree->lastMouseButton(), 0);
}

// ---------------------------------------------------------------------------
// Drag and drop

namespace {

// Fixture for drag and drop: a second volume, OTHER, beside the test disk, and three folders
// opened so that they have nodes to aim at.
class Drag : public WorkFixture {
protected:
    QString other;
    void SetUp() override
    {
        WorkFixture::SetUp();
        mk("pics/a/inner");
        mk("docs2");
        file("pics/b.jpg");
        // addVolume's last argument is 1 << 20 here; in OverNodes a volume added with 0 counts as
        // full.
        other = addVolume("E", "OTHER", 1 << 20);
        begin();
        open("pics/a");
        open("docs2");
        open("media/OTHER");
    }
    // Returns the effect the view grants over the node's centre, given the offered effects and the
    // key state in `shift`.
    quint32 over(TreeNode* n, const QStringList& files, quint32 offered, qint32 shift)
    {
        std::unique_ptr<QMimeData> d(forms::fileDropData(files));
        return view()->dragOver(d.get(), offered, 1, shift, centre(n), 2);
    }
    // A drop is preceded by a dragOver at the same point, as a real drag would be.
    quint32 drop(TreeNode* n, const QStringList& files, quint32 offered, qint32 shift)
    {
        std::unique_ptr<QMimeData> d(forms::fileDropData(files));
        over(n, files, offered, shift);
        return view()->drop(d.get(), offered, 1, shift, centre(n));
    }
    // A press on the node and a move of dx twips with the left button held.
    void pressAndMove(TreeNode* n, double dx)
    {
        const QPoint c = centre(n);
        QTest::mousePress(view()->viewport(), Qt::LeftButton, {}, c);
        // tx and ty turn the pixel centre into twips, and dx is added horizontally.
        tree->TreeView1_MouseMove(1, 0, tx(c) + dx, ty(c));
    }
};

} // namespace

// Offered effects are a mask, 1 for copy and 2 for move; shift 1 is Shift and 2 is Ctrl. The
// default is move on the same volume and copy across volumes; Shift forces move, Ctrl forces copy,
// and a forced effect that was not offered gives 0.
TEST_F(Drag, EffectTable)
{
    const QString a = disk + "/pics/a";
    struct Case {
        quint32 offered;
        qint32 shift;
        QStringList files;
        QString target;
        quint32 effect;
    } cases[] = {
        {3, 0, {a}, disk + "/docs2/", 2},  // same volume: move
        {3, 0, {a}, other + "/", 1},       // another volume: copy
        {1, 0, {a}, disk + "/docs2/", 1},  // move not offered
        {3, 1, {a}, other + "/", 2},       // Shift: move
        {3, 2, {a}, disk + "/docs2/", 1},  // Ctrl: copy
        {2, 2, {a}, disk + "/docs2/", 0},  // Ctrl without copy offered
        {3, 0, {}, disk + "/docs2/", 1},   // an empty list
    };
    // Example: offered 1 on the same volume would default to move, which was not offered, so the
    // result is copy (1).
    for (const Case& c : cases)
        EXPECT_EQ(KvFolderTreeView::dropEffect(c.offered, c.shift, c.files, c.target), c.effect)
            << c.offered << " " << c.shift << " " << c.target.toStdString();
}

TEST_F(Drag, OverNodes)
{
    const QStringList files{disk + "/pics/a"};
    // A valid target is also highlighted.
    EXPECT_EQ(over(at("docs2"), files, 3, 0), 2u);
    EXPECT_EQ(view()->DropHighlight(), at("docs2"));
    EXPECT_EQ(over(node(other), files, 3, 0), 1u);
    // Desktop and My Computer are not folders and take no drop.
    EXPECT_EQ(over(node(DesktopKey), files, 3, 0), 0u);
    EXPECT_EQ(over(node(MyCompKey), files, 3, 0), 0u);
    // A full volume takes nothing.
    const QString full = addVolume("F", "FULL", 0);
    // The timer handler is called directly so the new volume gets its node without waiting for the
    // timer.
    tree->tmrRefreshDrives_Timer();
    ASSERT_NE(node(full), nullptr);
    EXPECT_EQ(over(node(full), files, 3, 0), 0u);
    // Data without a file list.
    QMimeData text;
    text.setText("hello");
    // Data without a file list is refused.
    EXPECT_EQ(view()->dragOver(&text, 3, 1, 0, centre(at("docs2")), 2), 0u);
}

TEST_F(Drag, DropMovesOnTheSameVolumeAndShowsTheFolderTwice)
{
    EXPECT_EQ(drop(at("docs2"), {disk + "/pics/a"}, 3, 0), 2u);
    EXPECT_TRUE(QFileInfo(disk + "/docs2/a/inner").isDir());
    EXPECT_FALSE(QFileInfo::exists(disk + "/pics/a"));
    // The host is told the drop target, then of the move with its full source and destination,
    // then docs2 is selected with and without a trailing slash.
    EXPECT_EQ(host.take(), QStringList({"SetDropTarget",
                                        "FileSystemAction|" + disk + "/pics/a|" + disk + "/docs2/a|Folder_Move",
                                        "Selected|" + disk + "/docs2/", "Selected|" + disk + "/docs2"}));
}

TEST_F(Drag, FileManagerListsKeepTheirBytes)
{
    // A picture in café (Latin-1) and a Latin-1 name in a UTF-8 folder (été), listed as a
    // file manager writes them: every byte percent-encoded.
    const QByteArray root = fsname::encode(disk);
    ASSERT_TRUE(mkdirBytes(root + "/pics/caf\xe9"));
    ASSERT_TRUE(mkdirBytes(root + "/pics/\xc3\xa9t\xc3\xa9"));
    ASSERT_TRUE(touchBytes(root + "/pics/caf\xe9/p.jpg"));
    ASSERT_TRUE(touchBytes(root + "/pics/\xc3\xa9t\xc3\xa9/caf\xe9.jpg"));
    const QByteArray url = fsname::toFileUrl(disk);
    QMimeData d;
    // A text/uri-list with every non-ASCII byte percent-encoded and entries separated by CRLF.
    d.setData("text/uri-list", url + "/pics/caf%E9/p.jpg\r\n" + url + "/pics/%C3%A9t%C3%A9/caf%E9.jpg\r\n");
    EXPECT_EQ(view()->dragOver(&d, 3, 1, 0, centre(at("docs2")), 2), 2u);
    EXPECT_EQ(view()->drop(&d, 3, 1, 0, centre(at("docs2"))), 2u);
    // Moved files keep their raw byte names, and each is reported with the folder, with a trailing
    // slash, as target.
    EXPECT_TRUE(existsBytes(root + "/docs2/p.jpg"));
    EXPECT_TRUE(existsBytes(root + "/docs2/caf\xe9.jpg"));
    EXPECT_FALSE(existsBytes(root + "/pics/caf\xe9/p.jpg"));
    EXPECT_EQ(host.take(),
              QStringList({"SetDropTarget",
                           "FileSystemAction|" + fsname::decode(root + "/pics/caf\xe9/p.jpg") + "|" + disk +
                               "/docs2/|File_Move",
                           "FileSystemAction|" + fsname::decode(root + "/pics/\xc3\xa9t\xc3\xa9/caf\xe9.jpg") + "|" +
                               disk + "/docs2/|File_Move",
                           "Selected|" + disk + "/docs2/", "Selected|" + disk + "/docs2"}));
}

TEST_F(Drag, DropCopiesToAnotherVolume)
{
    // The relative entry and the missing file are dropped without any report: only b.jpg is
    // copied.
    EXPECT_EQ(drop(node(other), {disk + "/pics/b.jpg", "relative.jpg", disk + "/gone.jpg"}, 3, 0), 1u);
    EXPECT_TRUE(QFileInfo(other + "/b.jpg").isFile());
    EXPECT_TRUE(QFileInfo(disk + "/pics/b.jpg").isFile());
    EXPECT_EQ(host.take(), QStringList({"SetDropTarget",
                                        "FileSystemAction|" + disk + "/pics/b.jpg|" + other + "/|File_Copy",
                                        "Selected|" + other + "/", "Selected|" + other}));
}

TEST_F(Drag, LongPathsAreRefusedWhateverKeysAreHeld)
{
    // The name is sized so that disk + "/docs2/" + name is 191 characters; if disk + "/docs2/"
    // were 20 characters, the name would be 171 long.
    const QString longName = QString(190 - (disk + "/docs2/").size() + 1, u'x');
    mk("pics/" + longName);
    for (qint32 shift : {0, 1, 2}) {
        SCOPED_TRACE(shift);
        // Cleared so messages() counts only the message from this drop.
        services.calls.clear();
        EXPECT_EQ(drop(at("docs2"), {disk + "/pics/" + longName}, 3, shift), 0u);
        ASSERT_EQ(messages().size(), 1);
        EXPECT_EQ(messages()[0], "Drag Drop Target Invalid|This folder cannot be dropped here as the complete path "
                                 "length is longer than what is supported by Lumori");
        EXPECT_TRUE(QFileInfo(disk + "/pics/" + longName).isDir());
    }
    // One character less is taken.
    const QString fits = longName.left(longName.size() - 1);
    mk("pics/" + fits);
    services.calls.clear();
    // At 190 characters the path is taken; with Ctrl the effect is copy (1).
    EXPECT_EQ(drop(at("docs2"), {disk + "/pics/" + fits}, 3, 2), 1u);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(Drag, StartNeedsMoreThanFortyTwips)
{
    host.log.clear();
    forms::queueDragOutcome([](const QMimeData&, quint32) { return 0u; });
    // A move of 40 twips does not start a drag, so the queued outcome is still pending.
    pressAndMove(at("pics/a"), 40);
    EXPECT_EQ(forms::pendingDragOutcomes(), 1);
    tree->TreeView1_MouseMove(1, 0, 5, 5000); // far away, but the press was on a node: a drag
    EXPECT_EQ(forms::pendingDragOutcomes(), 0);
    // Starting the drag sets the drag origin on the host, and it is cleared again when the drag
    // ends.
    EXPECT_EQ(host.take(), QStringList({"SetDragOrigin|1002", "SetDragOrigin|0"}));
}

// Desktop, My Computer, My Documents and both volume roots are fixed nodes: a 200-twip move starts
// no drag, the queued outcome stays and the host hears nothing.
TEST_F(Drag, FixedNodesAreNotDragged)
{
    for (const QString& key : {DesktopKey, MyCompKey, MyDocsKey, disk, other}) {
        forms::clearDragOutcomes();
        forms::queueDragOutcome([](const QMimeData&, quint32) { return 2u; });
        pressAndMove(node(key), 200);
        EXPECT_EQ(forms::pendingDragOutcomes(), 1) << key.toStdString();
    }
    EXPECT_TRUE(host.log.isEmpty());
}

TEST_F(Drag, CompletionReportsOnlyAFolderThatIsGone)
{
    const QString a = disk + "/pics/a";
    // The target says "moved" but kept nothing away: the node stays, nothing is reported.
    QStringList dragged;
    forms::queueDragOutcome([&](const QMimeData& d, quint32 allowed) {
        dragged = *forms::droppedFiles(&d);
        // 3 means both copy and move were allowed for a folder drag.
        EXPECT_EQ(allowed, 3u);
        return 2u;
    });
    pressAndMove(at("pics/a"), 100);
    EXPECT_EQ(dragged, QStringList({a}));
    EXPECT_EQ(host.take(), QStringList({"SetDragOrigin|1002", "GetDropTarget", "SetDragOrigin|0"}));
    // The source still exists after a "move", so the node stays and no FileSystemAction is sent.
    EXPECT_NE(at("pics/a"), nullptr);

    // Another program moved it away.
    forms::queueDragOutcome([&](const QMimeData&, quint32) {
        QDir().rename(a, disk + "/moved-away");
        return 2u;
    });
    pressAndMove(at("pics/a"), 100);
    EXPECT_EQ(host.take(), QStringList({"SetDragOrigin|1002", "GetDropTarget",
                                        "FileSystemAction|" + a + "/||Folder_DragMove", "SetDragOrigin|0"}));
    EXPECT_EQ(at("pics/a"), nullptr);

    // Dropped on the grid (the host's drop target): its own handling reported it.
    mk("pics/c");
    // Relisting pics gives the new folder c a node to drag.
    tree->RefreshFolderChildren(disk + "/pics/");
    // The drop target the host reports; with this one, the tree reports nothing even though c has
    // moved away.
    host.dropTarget = 1001;
    forms::queueDragOutcome([&](const QMimeData&, quint32) {
        QDir().rename(disk + "/pics/c", disk + "/docs2/c");
        return 2u;
    });
    pressAndMove(at("pics/c"), 100);
    EXPECT_EQ(host.take(), QStringList({"SetDragOrigin|1002", "GetDropTarget", "SetDragOrigin|0"}));
}

// A drag near the top starts the scroll timer upward (-1), near the bottom downward (1), and in
// the middle stops it.
TEST_F(Drag, AutoScrollZones)
{
    std::unique_ptr<QMimeData> d(forms::fileDropData({disk + "/pics/a"}));
    const int h = view()->viewport()->height();
    view()->dragOver(d.get(), 3, 1, 0, QPoint(10, 3), 2);
    EXPECT_TRUE(tree->tmrDragScroll()->isActive());
    EXPECT_EQ(tree->scrollDirection(), -1);
    view()->dragOver(d.get(), 3, 1, 0, QPoint(10, h - 5), 2);
    EXPECT_TRUE(tree->tmrDragScroll()->isActive());
    EXPECT_EQ(tree->scrollDirection(), 1);
    view()->dragOver(d.get(), 3, 1, 0, QPoint(10, h / 2), 2);
    EXPECT_FALSE(tree->tmrDragScroll()->isActive());
}
