// The pop-up menus of the grid and the tree as the browser builds them from the
// selection, the album state, free space, the clipboard and the pictures found; the
// choices reported to the host; the picture copied to the clipboard; the drag codes.
#include "BrowserFixture.h"
#include "platform/forms/Clipboard.h"
#include "platform/forms/PopupMenu.h"

#include <QClipboard>
#include <QGuiApplication>
#include <map>

namespace browsertest {
namespace {

// The ± sign inside the EXIF date entries, shared by both base lists and the tree cases.
const QString PlusMinus = QStringLiteral("\u00b1");

// The grid's 27 entries for one selected picture, a silent host, a writable volume
// and no files on the clipboard.
QStringList gridBase()
{
    // Index by index: 0..2 edit and view, 3/7/11/15 "-", 4..6 cut, copy, paste, 8..10 rename,
    // delete, flag, 12..14 album, 16..24 the "+" entries, 25..26 print and email. A leading "_"
    // marks an entry disabled: the two-picture case turns "Rename image" into "_Rename image", and
    // files on the clipboard turn "_Paste images" into "Paste images".
    return {"_Edit", "View", "View full screen", "-", "Cut selected images", "Copy selected images",
            "_Paste images", "-", "Rename image", "Delete selected images",
            "_Flag selected images [Toggle On/Off]", "-", "_Update details in album", "_Remove images from album",
            "_Add images to album", "-", "+Copy image locations to clipboard", "+Copy image to clipboard", "+-",
            "+Change thumbnail size", "+-", "+Set file date to EXIF time taken",
            "+Set file date to EXIF time taken " + PlusMinus + " #", "+_Set file date to the registered date",
            "+_Set file and reg. date to EXIF time taken " + PlusMinus + " #", "Print selected images",
            "Email selected images"};
}

// The tree's 18 entries for a folder with pictures, album closed, writable, no files
// on the clipboard.
QStringList treeBase()
{
    // Index 0..2 cut, copy, paste, 4..6 delete, new and rename folder, 8..10 album, 12..15 the "+"
    // date entries, 16..17 print and slideshow; "_" again marks a disabled entry, so the closed
    // album disables 8..10 and the empty clipboard disables paste.
    return {"Cut", "Copy", "_Paste", "-", "Delete folder", "New folder", "Rename folder", "-",
            "_Add folder to album", "_Add folder and all sub-folders to album", "_Remove folder from album", "-",
            "+Set file dates to EXIF time taken", "+Set file dates to EXIF time taken " + PlusMinus + " #",
            "+_Set file dates to the registered date",
            "+_Set file and reg. dates to EXIF time taken " + PlusMinus + " #", "Print all images in folder",
            "Run slideshow of images in folder"};
}

// Takes the list by value and replaces the text at each given index, so a case names only the
// entries that differ from the base list; an empty map returns the base unchanged.
QStringList with(QStringList list, const std::map<int, QString>& changes)
{
    for (const auto& [index, text] : changes)
        list[index] = text;
    return list;
}

class Menus : public BrowserTest {
protected:
    // The folder showPictures created, with no trailing "/"; the cases build clipboard paths and
    // expected host calls from it.
    QString folder;
    // The grid's event interface, through which the tests call the grid's requests directly; set
    // by showPictures.
    tessaly::KvTNContainerEvents* grid = nullptr;

    void SetUp() override
    {
        BrowserTest::SetUp();
        // The clipboard is cleared and the popup choices and log are reset so nothing queued by an
        // earlier test reaches this one's menus.
        QGuiApplication::clipboard()->clear();
        forms::clearPopupChoices();
        forms::clearPopupLog();
    }

    // Every picture is a 64 by 48 dark cyan image in the "shown" folder. After the folder is shown
    // and the grid settled, the tmrNewFolder timer is fired and the log cleared, so a test's
    // expectations hold only the calls it causes itself.
    void showPictures(const QStringList& names)
    {
        folder = mk(QStringLiteral("shown"));
        for (const QString& n : names)
            pictureFile(QStringLiteral("shown/") + n, Qt::darkCyan, 64, 48);
        start();
        showFolder(folder);
        settleGrid();
        fire(browser->TNContainer1()->findChild<QTimer*>(QStringLiteral("tmrNewFolder")));
        grid = browser->TNContainer1()->events();
        log.clear();
    }
    // A right click on picture over with the pictures first .. last selected; the
    // menu is dismissed. Returns the entries the grid was given.
    QStringList gridMenu(qint32 first, qint32 last, qint32 over)
    {
        // The right click acts on this range as the selection; "over" may lie inside or outside
        // it.
        browser->TNContainer1()->SelectRange(first, last);
        // Queued before the click, so the popup it opens is dismissed and the call returns instead
        // of waiting for a choice.
        forms::queueMenuDismiss();
        qint32 index = -1;
        // Turns the picture number into its index on the page; a picture off the page fails the
        // case but still clicks with the index left as given.
        if (!browser->TNContainer1()->isVisible(over, index))
            ADD_FAILURE() << "picture " << over << " not on the page";
        browser->TNContainer1()->TNi_RightMouse(index);
        // Clears any choice the dismissed menu left behind, so it cannot answer the next case's
        // menu.
        forms::clearPopupChoices();
        return browser->TNContainer1()->menuEntries();
    }
    QStringList treeMenu(const QString& path)
    {
        // Seeds a marker entry: a request that sets no menu leaves "unchanged" in place, which the
        // no-path cases check.
        browser->fldView()->SetMenuItems({QStringLiteral("unchanged")});
        browser->fldView()->eventListener()->MenuRequest(path);
        return browser->fldView()->menuItems();
    }
    void setSpace(quint64 available)
    {
        // The first entry of the volume table is the test disk; availability and free space are
        // set alike so either reading sees the same amount.
        table->entries()[0].availableSpace = available;
        table->entries()[0].freeSpace = available;
    }
};

TEST_F(Menus, TheGridMenuFollowsItsInputs)
{
    struct Case {
        const char* what;
        qint32 first, last, over;
        bool albumOpen;
        // How many of the selection the host reports as in the album; empty means the host answers
        // nothing.
        std::optional<qint32> inAlbum;
        QStringList editors;
        bool noSpace;
        bool clipboardFiles;
        // Indices into gridBase(), as in its comment.
        std::map<int, QString> changes; // against gridBase()
        // The editor entries the grid is given; with no editors it is one empty string.
        QStringList editEntries;
    };
    const QList<Case> cases = {
        {"host silent", 0, 0, 0, false, {}, {}, false, false, {}, {QString()}},
        {"two selected", 0, 1, 0, false, {}, {"Painter"}, false, false,
         {{0, "_Edit"}, {1, "_View"}, {2, "_View full screen"}, {8, "_Rename image"}, {17, "+_Copy image to clipboard"}},
         {"Painter"}},
        {"editors named", 1, 1, 1, false, {}, {"Painter", "_Old tool"}, false, false, {{0, "Edit"}},
         {"Painter", "_Old tool"}},
        {"album all, two", 0, 1, 1, true, 2, {}, false, false,
         {{0, "_Edit"}, {1, "_View"}, {2, "_View full screen"}, {4, "_Cut selected images"}, {8, "_Rename image"},
          {10, "Flag selected images [Toggle On/Off]"}, {12, "Update selected images in album"},
          {13, "Remove images from album"}, {17, "+_Copy image to clipboard"},
          {23, "+Set file date to the registered date"},
          {24, "+Set file and reg. date to EXIF time taken " + PlusMinus + " #"}},
         {QString()}},
        {"album all, one", 0, 0, 0, true, 1, {}, false, false,
         {{4, "_Cut selected images"}, {10, "Flag selected images [Toggle On/Off]"}, {12, "Update details in album"},
          {13, "Remove images from album"}, {23, "+Set file date to the registered date"},
          {24, "+Set file and reg. date to EXIF time taken " + PlusMinus + " #"}},
         {QString()}},
        {"album none", 0, 0, 0, true, {}, {}, false, false, {{14, "Add images to album"}}, {QString()}},
        {"album some", 0, 1, 0, true, 1, {}, false, false,
         {{0, "_Edit"}, {1, "_View"}, {2, "_View full screen"}, {4, "_Cut selected images"}, {8, "_Rename image"},
          {17, "+_Copy image to clipboard"}},
         {QString()}},
        {"no free space", 0, 0, 0, false, {}, {}, true, false,
         {{4, "_Cut selected images"}, {8, "_Rename image"}, {9, "_Delete selected images"}}, {QString()}},
        {"files on the clipboard", 0, 0, 0, false, {}, {}, false, true, {{6, "Paste images"}}, {QString()}},
    };
    showPictures({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.albumOpen = c.albumOpen;
        host.inAlbum = c.inAlbum;
        host.editors = c.editors;
        // 1 << 34 bytes is 16 GiB, ample room; 0 makes the space checks fail, which disables cut,
        // rename and delete.
        setSpace(c.noSpace ? 0 : quint64(1) << 34);
        // Files on the clipboard are what enables "Paste images"; otherwise the clipboard is
        // cleared so an earlier case's files do not carry over.
        if (c.clipboardFiles)
            ASSERT_TRUE(forms::putFilesOnClipboard({folder + QStringLiteral("/a.jpg")}, forms::DropEffectCopy));
        else
            QGuiApplication::clipboard()->clear();
        log.clear();
        const QStringList entries = gridMenu(c.first, c.last, c.over);
        EXPECT_EQ(entries, with(gridBase(), c.changes));
        EXPECT_EQ(browser->TNContainer1()->editEntries(), c.editEntries);
        // The host is always asked for the edit menu and the album state, in this order. Only with
        // the album open does it count the selection: with "album all, two" over is 1, giving
        // "CountImagesInAlbum b.jpg [a.jpg,b.jpg] 0". The two-picture text names a.jpg and b.jpg
        // outright because every range case selects 0 to 1.
        QStringList expected{"GetEditMenu ", "IsAlbumOpen"};
        if (c.albumOpen)
            expected << (c.first == c.last ? QStringLiteral("CountImagesInAlbum %1 [%1] 0")
                                                 .arg(QStringLiteral("abc").mid(c.over, 1) + QStringLiteral(".jpg"))
                                           : QStringLiteral("CountImagesInAlbum %1 [a.jpg,b.jpg] 0")
                                                 .arg(QStringLiteral("abc").mid(c.over, 1) + QStringLiteral(".jpg")));
        EXPECT_EQ(only({"GetEditMenu", "IsAlbumOpen", "CountImagesInAlbum"}), expected);
    }
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(Menus, TheGridMenuIsNotSetAfterTheVolumeChanged)
{
    showPictures({QStringLiteral("a.jpg")});
    browser->TNContainer1()->SetTNMenuItems({QStringLiteral("Before")}, {QString()});
    // A serial number other than the one the browser recorded makes the volume count as changed.
    table->entries()[0].serialNumber = 4321;
    QList<qint32> ids{0};
    grid->MenuTNRequest(0, ids);
    // The menu set beforehand stays: the request neither rebuilds it nor asks the host anything.
    EXPECT_EQ(browser->TNContainer1()->menuEntries(), QStringList{QStringLiteral("Before")});
    EXPECT_EQ(only({"GetEditMenu", "IsAlbumOpen"}), QStringList());
    EXPECT_TRUE(browser->LEAD1()->isVisible());
}

TEST_F(Menus, TheGridsChoicesGoToTheHost)
{
    showPictures({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    // An ordinary entry: the selection's names; the host's Cancel goes back.
    QList<qint32> ids{0, 2};
    QString item = QStringLiteral("View");
    bool cancel = true;
    host.cancelMenu = true;
    // Id 1 is the picture clicked (b.jpg) and ids the selection, as the logged "MenuTNHit b.jpg
    // [a.jpg,c.jpg]" shows; "go" in the log is Cancel as the host received it, and the host's own
    // Cancel comes back in cancel.
    grid->MenuTNHit(1, ids, item, cancel);
    EXPECT_TRUE(cancel);
    // "Starting from here" plays the whole folder.
    ids = {1};
    item = QStringLiteral("Starting from here (all images)");
    host.cancelMenu = false;
    grid->MenuTNHit(1, ids, item, cancel);
    EXPECT_FALSE(cancel);
    // For this entry the selection sent to the host is replaced by the whole file list.
    EXPECT_EQ(host.lastSelFiles, browser->FileList());
    EXPECT_EQ(only({"MenuTNHit"}),
              (QStringList{"MenuTNHit b.jpg [a.jpg,c.jpg] View go",
                           "MenuTNHit b.jpg [a.jpg,b.jpg,c.jpg] Starting from here (all images) go"}));

    // An editor's entry: reported, then the cell is supplied again.
    log.clear();
    grid->MenuEditHit(2, QStringLiteral("Painter"));
    // After the editor's hit the grid asks for c.jpg's markers and caption again, which is how its
    // cell is supplied anew.
    EXPECT_EQ(only({"MenuEditHit", "GetMarkers", "GetCaption"}),
              (QStringList{"MenuEditHit c.jpg Painter", "GetMarkers c.jpg", "GetCaption c.jpg"}));
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(Menus, CopyImageToClipboardPutsThePictureOrItsErrorPicture)
{
    showPictures({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    // Two non-picture files named like pictures, read back in name order as ids 2 and 3 after
    // a.jpg and b.jpg.
    file(QStringLiteral("shown/c.jpg"), QByteArray("this is no picture at all"));
    file(QStringLiteral("shown/d.jpg"), QByteArray("nor is this one, longer"));
    showFolder(folder);
    settleGrid();
    ASSERT_EQ(browser->FileList().size(), 4);
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto copy = [&](qint32 id) {
        // Text is put on first, so any image read back afterwards was placed by this copy.
        clipboard->setText(QStringLiteral("before"));
        QList<qint32> ids{id};
        QString item = QStringLiteral("Copy image to clipboard");
        bool cancel = false;
        grid->MenuTNHit(id, ids, item, cancel);
        EXPECT_TRUE(cancel) << "the grid does nothing more";
        return clipboard->image();
    };
    // A readable picture: the picture itself.
    const QImage good = copy(1);
    ASSERT_EQ(good.size(), QSize(64, 48));
    EXPECT_NEAR(QColor(good.pixel(2, 2)).green(), QColor(Qt::darkCyan).green(), 12);

    // Unreadable files: a black picture of the thumbnail size with white text in the
    // middle; two files with the same loader code give the same picture.
    const QImage bad = copy(2);
    // The error picture is 80 by 60, not the file's own size.
    ASSERT_EQ(bad.size(), QSize(80, 60));
    EXPECT_EQ(QColor(bad.pixel(1, 1)), QColor(Qt::black));
    int white = 0;
    // The window leaves a tenth of each side, 8 of 80 columns and 6 of 60 rows, and counts pixels
    // lighter than 200; more than 10 means text was drawn in the middle.
    for (int y = 6; y < 54; ++y)
        for (int x = 8; x < 72; ++x)
            white += QColor(bad.pixel(x, y)).lightness() > 200;
    EXPECT_GT(white, 10);
    // d.jpg fails for the same reason as c.jpg, so its picture is equal pixel for pixel.
    EXPECT_EQ(copy(3), bad);
    // A file gone meanwhile answers another code (unavailable), so another picture.
    QFile::remove(folder + QStringLiteral("/d.jpg"));
    const QImage gone = copy(3);
    EXPECT_EQ(gone.size(), QSize(80, 60));
    EXPECT_NE(gone, bad);

    // The host cancels: the clipboard is left alone.
    host.cancelMenu = true;
    clipboard->setText(QStringLiteral("kept"));
    QList<qint32> ids{1};
    QString item = QStringLiteral("Copy image to clipboard");
    bool cancel = false;
    grid->MenuTNHit(1, ids, item, cancel);
    EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(Menus, TheTreeMenuFollowsItsInputs)
{
    showPictures({QStringLiteral("a.jpg")});
    const QString empty = mk(QStringLiteral("empty"));
    struct Case {
        const char* what;
        QString path;
        // The case shows the empty folder first, so the grid's last scan has no pictures.
        bool scanEmpty; // the last scan found no pictures
        bool albumOpen;
        bool noSpace;
        bool clipboardFiles;
        std::map<int, QString> changes; // against treeBase()
    };
    // The tail shared by the two "± #" tree entries.
    const QString A = PlusMinus + " #";
    const QList<Case> cases = {
        {"host silent", folder, false, false, false, false, {}},
        {"album open", folder, false, true, false, false,
         {{8, "Add folder to album"}, {9, "Add folder and all sub-folders to album"}, {10, "Remove folder from album"},
          {14, "+Set file dates to the registered date"}, {15, "+Set file and reg. dates to EXIF time taken " + A}}},
        {"empty folder, album open", empty, true, true, false, false,
         {{9, "Add folder and all sub-folders to album"}, {14, "+Set file dates to the registered date"},
          {15, "+Set file and reg. dates to EXIF time taken " + A}, {16, "_Print all images in folder"},
          {17, "_Run slideshow of images in folder"}}},
        {"no free space, files on the clipboard", folder, false, false, true, true,
         {{0, "_Cut"}, {4, "_Delete folder"}, {5, "_New folder"}, {6, "_Rename folder"}}},
        {"files on the clipboard", folder, false, false, false, true, {{2, "Paste"}}},
        {"volume root", disk, false, false, false, false, {{0, "_Cut"}, {4, "_Delete folder"}, {6, "_Rename folder"}}},
        {"home folder", disk + "/home/", false, false, false, false,
         {{0, "_Cut"}, {4, "_Delete folder"}, {6, "_Rename folder"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        showFolder(c.scanEmpty ? empty : folder);
        host.albumOpen = c.albumOpen;
        setSpace(c.noSpace ? 0 : quint64(1) << 34);
        if (c.clipboardFiles)
            ASSERT_TRUE(forms::putFilesOnClipboard({folder + QStringLiteral("/a.jpg")}, forms::DropEffectCopy));
        else
            QGuiApplication::clipboard()->clear();
        EXPECT_EQ(treeMenu(c.path), with(treeBase(), c.changes));
    }
    // The documents folder, when this desktop has one, is refused like the home folder.
    if (const QString docs = browser->fldView()->myDocumentsPath(); !docs.isEmpty() && docs.startsWith(disk)) {
        showFolder(folder);
        host.albumOpen = false;
        setSpace(quint64(1) << 34);
        QGuiApplication::clipboard()->clear();
        EXPECT_EQ(treeMenu(docs), with(treeBase(), {{0, "_Cut"}, {4, "_Delete folder"}, {6, "_Rename folder"}}));
    }
    // No path, or a path on no known volume: no menu, no message.
    EXPECT_EQ(treeMenu(QString()), QStringList{QStringLiteral("unchanged")});
    EXPECT_EQ(treeMenu(QStringLiteral("relative/folder")), QStringList{QStringLiteral("unchanged")});
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(Menus, TheTreesChoicesGoToTheHostWhoseCancelStopsTheTree)
{
    showPictures({QStringLiteral("a.jpg")});
    bool cancel = true;
    host.cancelMenu = true;
    // The host cancels; Cancel comes back true to the tree.
    browser->fldView()->eventListener()->MenuHit(folder, QStringLiteral("Delete folder"), cancel);
    EXPECT_TRUE(cancel);
    cancel = true;
    host.cancelMenu = false;
    browser->fldView()->eventListener()->MenuHit(folder, QStringLiteral("Copy"), cancel);
    EXPECT_FALSE(cancel);
    // The host always sees Cancel cleared.
    EXPECT_EQ(only({"MenuFldHit"}), (QStringList{"MenuFldHit " + folder + " Delete folder go",
                                                 "MenuFldHit " + folder + " Copy go"}));
    // The cancelled "Delete folder" left the folder in place.
    EXPECT_TRUE(QDir(folder).exists());
}

// A drag from the tree dropped on the grid, as the children report it.
TEST_F(Menus, DragCodesOfATreeDragDroppedOnTheGrid)
{
    showPictures({QStringLiteral("a.jpg")});
    tessaly::KvFolderTreeViewEvents* tree = browser->fldView()->eventListener();
    EXPECT_EQ(browser->dragOrigin(), 0);
    EXPECT_EQ(browser->dropTarget(), 0);
    // The tree starts its drag with 1002; the grid reads the same code back as its drag origin.
    tree->SetDragOrigin(1002);
    EXPECT_EQ(browser->dragOrigin(), 1002);
    qint32 origin = 0;
    grid->GetDragOrigin(origin);
    EXPECT_EQ(origin, 1002);
    // Dropping on the grid records 1001, which is what the tree then reads as the drop target.
    grid->SetDropTarget();
    qint32 target = 0;
    tree->GetDropTarget(target);
    EXPECT_EQ(target, 1001);
    // An origin of 0 ends the drag and clears the drop target too; each of the two tree calls
    // logged one DragStart.
    tree->SetDragOrigin(0);
    EXPECT_EQ(browser->dragOrigin(), 0);
    EXPECT_EQ(browser->dropTarget(), 0);
    EXPECT_EQ(only({"DragStart"}), (QStringList{"DragStart", "DragStart"}));

    // A grid drag dropped on the tree; a new drag clears the old drop target.
    grid->SetDragOrigin(1001);
    tree->SetDropTarget();
    grid->GetDropTarget(target);
    EXPECT_EQ(target, 1002);
    tree->GetDragOrigin(origin);
    EXPECT_EQ(origin, 1001);
    // A new tree drag resets the drop target the tree recorded for the grid's drag, so the grid
    // reads 0.
    tree->SetDragOrigin(1002);
    grid->GetDropTarget(target);
    EXPECT_EQ(target, 0);

    // The grid's current folder; after the volume changed its questions stay unanswered.
    QString current;
    grid->GetCurrentFolder(current);
    EXPECT_EQ(current, folder + u'/');
    // After the volume changes, the grid's questions leave their arguments as passed (77, "kept")
    // and its drag call neither changes the origin from 1002 nor logs a DragStart.
    table->entries()[0].serialNumber = 4321;
    log.clear();
    origin = 77;
    grid->GetDragOrigin(origin);
    EXPECT_EQ(origin, 77);
    grid->SetDragOrigin(0);
    EXPECT_EQ(browser->dragOrigin(), 1002);
    EXPECT_EQ(only({"DragStart"}), QStringList());
    QString none = QStringLiteral("kept");
    grid->GetCurrentFolder(none);
    EXPECT_EQ(none, QStringLiteral("kept"));
    EXPECT_EQ(errorMessages(), 0);
}

} // namespace
} // namespace browsertest
