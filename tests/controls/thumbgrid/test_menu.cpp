// The grid's pop-up menu: building from the host's entry texts, when it opens, the
// ids handed over, and the built-in commands (Cancel honoured).
#include "GridFixture.h"

#include "platform/forms/Modal.h"
#include "platform/forms/PopupMenu.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

using namespace tessaly;

namespace {

// Host for the menu tests: it logs each menu callback into menuLog, hands the grid its entry texts
// while the grid asks for them, and copies its cancel flag into the Cancel answer of MenuTNHit.
class MenuHost : public gridtest::RecordingHost {
public:
    QStringList entries;
    QStringList editEntries;
    bool cancel = false;
    QStringList menuLog;
    // Right-clicking picture 2 while pictures 3 and 4 are selected logs "MenuTNRequest 2 [3,4]".
    // The entries are handed over inside this request, so the menu the grid then shows is built
    // from them.
    void MenuTNRequest(qint32 IDOver, QList<qint32>& IDs) override
    {
        QStringList ids;
        for (qint32 i : IDs)
            ids.append(QString::number(i));
        menuLog.append(QStringLiteral("MenuTNRequest %1 [%2]").arg(IDOver).arg(ids.join(u',')));
        grid->SetTNMenuItems(entries, editEntries);
    }
    void MenuTNHit(qint32 IDOver, QList<qint32>& IDs, QString& MenuItem, bool& Cancel) override
    {
        menuLog.append(QStringLiteral("MenuTNHit %1 %2").arg(IDOver).arg(MenuItem));
        Cancel = cancel;
    }
    void MenuEditHit(qint32 IDOver, const QString& MenuItem) override
    {
        menuLog.append(QStringLiteral("MenuEditHit %1 %2").arg(IDOver).arg(MenuItem));
    }
    // The copy check relies on this folder: picture 1 is expected on the clipboard as
    // /pics/file1.jpg.
    void GetCurrentFolder(QString& folderName) override { folderName = QStringLiteral("/pics"); }
    void TNSizeChange(qint32 Width, qint32 height) override
    {
        menuLog.append(QStringLiteral("TNSizeChange %1 %2").arg(Width).arg(height));
    }
};

class MenuTest : public gridtest::GridTest {
protected:
    MenuHost menuHost;
    // The host gets the grid pointer before it is registered, so a request can always reach
    // SetTNMenuItems. The menu log and queued answers are cleared last, so nothing from setup
    // leaks into a test.
    void SetUp() override
    {
        gridtest::GridTest::SetUp();
        menuHost.grid = grid.get();
        grid->setEvents(&menuHost);
        grid->ImageCount(20);
        settle();
        forms::clearMenuLog();
        forms::clearMenuAnswers();
    }
    // Returns the lines of the most recently shown menu, or an empty list when no menu was shown.
    QStringList shownMenu() const { return forms::menuLog().isEmpty() ? QStringList() : forms::menuLog().last(); }
};

} // namespace

TEST_F(MenuTest, BuildingAndOpening)
{
    struct Case {
        QStringList entries;
        QStringList edit;
        bool opens;
        QStringList expect; // lines of the shown menu that must be there
        QStringList absent; // lines that must not
    };
    // These expectations show that "_" entries appear in brackets, "+" entries go under "More
    // Options   . . .", and the edit entries go under "Edit   . . .". The first case opens no menu
    // at all.
    const QList<Case> cases = {
        {{"_Rename image", "+Copy image locations to clipboard"}, {}, false, {}, {}},
        {{"-"}, {}, true, {"-"}, {"More Options   . . ."}},
        {{"Rename image", "Edit", "+_Set file date to the registered date", "_+odd", "Edit "},
         {"Crop", "_Levels"},
         true,
         {"Edit   . . .", "Edit   . . . > Crop", "Edit   . . . > [Levels]",
          "More Options   . . . > [Set file date to the registered date]", "Rename image", "[+odd]", "Edit "},
         {"Dynamic items", "Dynamic Other List (+)"}},
        {{"View full screen", "_Edit"}, {}, true, {"[Edit   . . .]", "View full screen"}, {"Rename image"}},
        {{"Paste images"}, {}, true, {"Run slideshow   . . . > Starting from here (all images)"},
         {"[Edit   . . .]", "Edit   . . .", "Edit   . . . > Levels", "Rename image", "More Options   . . ."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries.join(u'|').toStdString());
        menuHost.entries = c.entries;
        menuHost.editEntries = c.edit;
        forms::clearMenuLog();
        // The dismissal is queued first so the menu closes without a pick, and the test goes on.
        forms::queueMenuDismiss();
        grid->TNi_RightMouse(2);
        EXPECT_EQ(forms::menuLog().size(), c.opens ? 1 : 0);
        // No menu took the queued dismissal, so it is dropped; otherwise it would answer the next
        // case's menu.
        if (!c.opens) {
            forms::clearMenuAnswers();
            continue;
        }
        for (const QString& line : c.expect)
            EXPECT_TRUE(shownMenu().contains(line)) << line.toStdString() << " in " << shownMenu().join(u'|').toStdString();
        for (const QString& line : c.absent)
            EXPECT_FALSE(shownMenu().contains(line)) << line.toStdString();
    }
    // Two selected pictures hide "Starting from here".
    grid->SelectRange(3, 4);
    // The host log is cleared so that only this right-click's request is compared below.
    menuHost.menuLog.clear();
    forms::queueMenuDismiss();
    grid->TNi_RightMouse(2);
    EXPECT_FALSE(shownMenu().contains("Run slideshow   . . . > Starting from here (all images)"));
    // The ids handed over are the selection [3,4], while IDOver stays the clicked picture 2.
    EXPECT_EQ(menuHost.menuLog, QStringList{"MenuTNRequest 2 [3,4]"});
}

TEST_F(MenuTest, CommandsHonourCancelAndActOnThePictureUnderThePointer)
{
    // The lower-case "rename image" is used later to check that letter case must match.
    menuHost.entries = {"Copy image", "Delete image", "Rename image", "Update details in album", "Edit", "rename image"};
    menuHost.editEntries = {"Crop"};
    // A known clipboard text shows whether a cancelled copy left the clipboard alone.
    QGuiApplication::clipboard()->setText("before");

    // Cancel set: nothing is copied.
    menuHost.cancel = true;
    forms::queueMenuPick("Copy image");
    grid->TNi_RightMouse(1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // With nothing selected the ids list is [0], while IDOver is the clicked picture 1.
    EXPECT_EQ(menuHost.menuLog, (QStringList{"MenuTNRequest 1 [0]", "MenuTNHit 1 Copy image"}));

    // Nothing selected: the copy takes the right-clicked picture (its file does not
    // exist, but the host leaves it available).
    menuHost.cancel = false;
    menuHost.menuLog.clear();
    forms::queueMenuPick("Copy image");
    grid->TNi_RightMouse(1);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasUrls());
    EXPECT_EQ(data->urls().value(0).toLocalFile(), QStringLiteral("/pics/file1.jpg"));

    // An Edit entry reports and asks for the picture again.
    menuHost.menuLog.clear();
    // The fixture host's log is emptied so the "RequestID 2" check below sees only this pick.
    host.take();
    forms::queueMenuPick("Crop");
    grid->TNi_RightMouse(2);
    EXPECT_EQ(menuHost.menuLog, (QStringList{"MenuTNRequest 2 [0]", "MenuEditHit 2 Crop"}));
    EXPECT_TRUE(menuHost.take().contains("RequestID 2"));

    // Other letter case starts nothing; "Delete image" asks, No keeps everything.
    menuHost.menuLog.clear();
    forms::queueMenuPick("rename image");
    grid->TNi_RightMouse(1);
    ASSERT_TRUE(grid->cell(1));
    EXPECT_FALSE(grid->cell(1)->Editing());
    // The queued answer is given to the Delete question's message box.
    services.msgboxAnswers = {7};
    forms::queueMenuPick("Delete image");
    grid->TNi_RightMouse(2);
    EXPECT_EQ(services.count("Msgbox"), 1);
    // After the answered delete, the grid's menu ids are back to [0] and hover is no longer
    // suppressed.
    EXPECT_EQ(grid->menuIDs(), QList<qint32>{0});
    EXPECT_FALSE(grid->hoverSuppressed());
}

TEST_F(MenuTest, ChangeThumbnailSize)
{
    menuHost.entries = {"View full screen", "+Change thumbnail size"};
    // The width is taken before any change, for comparison after both Cancel and OK.
    const qint32 oldWidth = grid->cellWidth();
    forms::queueMenuPick("Change thumbnail size");
    // Cancel answers the size dialog, so the width stays the same and no TNSizeChange is reported.
    forms::queueClick("Cancel");
    grid->TNi_RightMouse(0);
    EXPECT_EQ(grid->cellWidth(), oldWidth);
    EXPECT_FALSE(menuHost.menuLog.join(u'|').contains("TNSizeChange"));

    forms::queueMenuPick("Change thumbnail size");
    // Types 120 by 90 into the dialog's fields and presses OK, so the host should see
    // "TNSizeChange 120 90".
    forms::queueAnswer([](QWidget& w) {
        w.findChild<QLineEdit*>("txtWidth")->setText("120");
        w.findChild<QLineEdit*>("txtHeight")->setText("90");
        forms::clickButton(w, "OK");
    });
    // Recorded events are drained so that the order read below covers only this resize.
    menuHost.take();
    grid->TNi_RightMouse(0);
    EXPECT_TRUE(menuHost.menuLog.contains("TNSizeChange 120 90"));
    EXPECT_GT(grid->cellWidth(), oldWidth);
    const QStringList order = menuHost.take();
    // The resize is reported to the host as both MakeInVisible and MakeVisible.
    EXPECT_TRUE(order.contains("MakeInVisible"));
    EXPECT_TRUE(order.contains("MakeVisible"));
}
