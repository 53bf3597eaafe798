// The folder selection dialog.

#include "WorkFixture.h"

#include "controls/foldertree/SelectingFolders.h"
#include "platform/settings/Settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace tessaly;
using namespace foldertreetest;

namespace {

// Tests the folder selection dialog through SelectingFolders, whose SelectRequiredFolder shows a
// modal frmSelDir and returns the folder chosen. Because the dialog blocks, each test first queues
// its reply with answer, which waits for the tree walk with settle, records the text box in seen
// and then acts on the dialog. SetUp gives the selector its context before any call, and TearDown
// drops the selector and clears any replies that were not used. stored reads back the folder
// remembered under a dialog title in the Directories settings section.
class SelectFolder : public WorkFixture {
protected:
    std::unique_ptr<SelectingFolders> select;
    QString seen; // the text box when the dialog was answered

    void SetUp() override
    {
        WorkFixture::SetUp();
        mk("pics/a");
        mk("exports");
        select = std::make_unique<SelectingFolders>();
        // The context is set once here; a later SetContext resets the permission to add folders,
        // as NewFolderByFreeSpace shows.
        select->SetContext(&services, 28000, 2600, "Lumori Test");
    }
    void TearDown() override
    {
        select.reset();
        forms::clearAnswers();
        WorkFixture::TearDown();
    }
    // Queues an answer that lets the walk run, notes the text box, then acts.
    void answer(std::function<void(frmSelDir&)> act)
    {
        forms::queueAnswer([this, act](QWidget& w) {
            auto* d = qobject_cast<frmSelDir*>(&w);
            ASSERT_NE(d, nullptr);
            // settle lets the dialog finish walking the tree to the start folder before the text
            // box is read.
            d->settle();
            seen = d->txtSelDir->text();
            act(*d);
        });
    }
    static void ok(frmSelDir& d) { d.btnOK->click(); }
    QString stored(const QString& title) { return settings::getSetting("Lumori Test", "Directories", title); }
};

} // namespace

TEST_F(SelectFolder, StartFolderGivenRememberedOrNone)
{
    // Given: the tree walks there; OK returns it and stores it under the title.
    answer(ok);
    // The given folder comes back with a trailing slash, so disk/pics/a becomes disk/pics/a/, and
    // that value is what gets stored.
    EXPECT_EQ(select->SelectRequiredFolder("Export", disk + "/pics/a"), disk + "/pics/a/");
    EXPECT_EQ(seen, disk + "/pics/a/");
    EXPECT_EQ(stored("Export"), disk + "/pics/a/");

    // Remembered: an empty start folder walks to the stored one.
    answer(ok);
    EXPECT_EQ(select->SelectRequiredFolder("Export", ""), disk + "/pics/a/");
    EXPECT_EQ(seen, disk + "/pics/a/");
    // A start folder wins over the stored one.
    answer(ok);
    EXPECT_EQ(select->SelectRequiredFolder("Export", disk + "/exports"), disk + "/exports/");

    // None: nothing is selected, OK names an empty drive and the dialog stays open.
    answer([](frmSelDir& d) {
        d.btnOK->click();
        EXPECT_TRUE(d.isVisible());
        d.btnCancel->click();
    });
    // With no start folder and nothing stored under Mail, OK shows the missing-drive message with
    // an empty name and keeps the dialog open; Cancel then returns an empty string.
    EXPECT_EQ(select->SelectRequiredFolder("Mail", ""), "");
    EXPECT_EQ(seen, "");
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0], "Folder Selection|The drive '' does not exist - Please Correct");
}

TEST_F(SelectFolder, OkWithAMissingDriveOrFolder)
{
    answer([this](frmSelDir& d) {
        d.txtSelDir->setText(disk + "/nothere");
        d.btnOK->click();
        EXPECT_TRUE(d.isVisible());
        d.txtSelDir->setText("relative/folder");
        d.btnOK->click();
        EXPECT_TRUE(d.isVisible());
        d.txtSelDir->setText(disk + "/exports");
        d.btnOK->click();
    });
    // Only the third text is accepted, and it is returned as typed, without the trailing slash
    // that the tree walk adds.
    EXPECT_EQ(select->SelectRequiredFolder("Export", disk + "/pics"), disk + "/exports");
    // A relative path is reported as a missing drive with an empty name.
    EXPECT_EQ(messages(), QStringList({"Folder Selection|The folder '" + disk + "/nothere' does not exist - Please Correct",
                                       "Folder Selection|The drive '' does not exist - Please Correct"}));
}

TEST_F(SelectFolder, CancelAndCloseBoxKeepEverything)
{
    answer(ok);
    select->SelectRequiredFolder("Export", disk + "/pics");
    const qint16 before = select->SubFolderSetting();
    select->showSubFolderOption(true);
    answer([](frmSelDir& d) {
        d.chkSubDir->setChecked(false);
        d.btnCancel->click();
    });
    EXPECT_EQ(select->SelectRequiredFolder("Export", disk + "/exports"), "");
    answer([this](frmSelDir& d) {
        d.txtSelDir->setText(disk + "/nothere");
        d.close(); // the close box
    });
    EXPECT_EQ(select->SelectRequiredFolder("Export", disk + "/exports"), "");
    // Neither Cancel nor the close box changes the subfolder setting or the stored folder, and
    // neither shows a message.
    EXPECT_EQ(select->SubFolderSetting(), before);
    EXPECT_EQ(stored("Export"), disk + "/pics/");
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(SelectFolder, SubFolderSetting)
{
    // Hidden, the box stays checked.
    answer([](frmSelDir& d) {
        EXPECT_FALSE(d.chkSubDir->isVisibleTo(&d));
        d.btnOK->click();
    });
    select->SelectRequiredFolder("Export", disk + "/pics");
    // With the box hidden, OK reports 1; below, with the box shown and unchecked, it reports 0.
    EXPECT_EQ(select->SubFolderSetting(), 1);
    select->showSubFolderOption(true);
    answer([](frmSelDir& d) {
        EXPECT_TRUE(d.chkSubDir->isVisibleTo(&d));
        d.chkSubDir->setChecked(false);
        d.btnOK->click();
    });
    select->SelectRequiredFolder("Export", disk + "/pics");
    EXPECT_EQ(select->SubFolderSetting(), 0);
}

TEST_F(SelectFolder, NewFolderByFreeSpace)
{
    // The CD volume is added with 0, and the no-space menu case below depends on that.
    const QString cd = addVolume("R", "CDROM", 0);
    mk("media/CDROM/disc");
    // Set before SetContext, the permission is lost.
    select->AllowAddNewFolder(true);
    select->SetContext(&services, 28000, 2600, "Lumori Test");
    answer([&](frmSelDir& d) {
        EXPECT_FALSE(d.lblNewFolders->isVisibleTo(&d));
        d.kvfolSelect_MenuRequest(disk + "/pics/");
        // Without the permission, a menu request gives no entries at all.
        EXPECT_TRUE(d.kvfolSelect->menuItems().isEmpty());
        d.btnCancel->click();
    });
    select->SelectRequiredFolder("Export", disk + "/pics");

    select->AllowAddNewFolder(true);
    answer([&](frmSelDir& d) {
        EXPECT_TRUE(d.lblNewFolders->isVisibleTo(&d));
        d.kvfolSelect_MenuRequest(disk + "/pics/");
        EXPECT_EQ(d.kvfolSelect->menuItems(), QStringList({"New folder"}));
        // No space: the entry is handed over disabled, without an error.
        d.kvfolSelect_MenuRequest(cd + "/disc/");
        EXPECT_EQ(d.kvfolSelect->menuItems(), QStringList({"_New folder"}));
        // A leading underscore hands the entry over disabled, and a path on no known volume is
        // treated the same way.
        d.kvfolSelect_MenuRequest("/nowhere/at/all/");
        EXPECT_EQ(d.kvfolSelect->menuItems(), QStringList({"_New folder"}));
        d.btnCancel->click();
    });
    select->SelectRequiredFolder("Export", disk + "/pics");
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(SelectFolder, TwoTitlesRememberedApart)
{
    answer(ok);
    select->SelectRequiredFolder("Select working area for emailing images", disk + "/pics");
    answer(ok);
    select->SelectRequiredFolder("Select export folder", disk + "/exports");
    EXPECT_EQ(stored("Select working area for emailing images"), disk + "/pics/");
    EXPECT_EQ(stored("Select export folder"), disk + "/exports/");
    answer(ok);
    EXPECT_EQ(select->SelectRequiredFolder("Select working area for emailing images", ""), disk + "/pics/");
    answer([](frmSelDir& d) {
        // The title passed in is also the window title, and it selects the folder stored under
        // that title.
        EXPECT_EQ(d.windowTitle(), "Select export folder");
        d.btnOK->click();
    });
    EXPECT_EQ(select->SelectRequiredFolder("Select export folder", ""), disk + "/exports/");
}
