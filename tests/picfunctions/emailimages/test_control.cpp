// The control: set-up and settings, ids, estimates, Browse and Send checks, text styles.

#include "EmailFixture.h"

#include "controls/foldertree/SelectingFolders.h"
#include "platform/forms/TextStyleDialog.h"
#include "controls/textsel/KvTextSel.h"
#include "picfunctions/Global.h"
#include "picfunctions/dvdexport/ExportForDVD.h"
#include "picfunctions/picsetexport/ExportPicSet.h"

#include <QKeyEvent>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

using namespace ombrell;
using namespace emailtest;

namespace {

class EmailControl : public EmailFixture {};

// The first make() runs with cleared settings and shows the defaults; set-up itself writes Verdana
// 8 for both text parts into ctx.
TEST_F(EmailControl, FirstUseAndSettingsRoundTrip)
{
    EmailImages& c = make();
    EXPECT_FALSE(c.initialising());
    EXPECT_EQ(c.txtEmailWorkArea->text(), "");
    EXPECT_EQ(c.txtEmailSubject->text(), "");
    EXPECT_TRUE(c.optDescription[2]->isChecked());
    EXPECT_TRUE(c.optImageFormat[0]->isChecked());
    EXPECT_TRUE(c.chkResize->isChecked());
    EXPECT_EQ(c.cmbImageSize->currentIndex(), -1);
    EXPECT_EQ(c.cmbJpegQual->currentIndex(), -1);
    EXPECT_FALSE(c.cmbJpegQual->isEnabled());
    for (const char* part : {"Desc", "Source"}) {
        EXPECT_EQ(ctx.Value("Email", QLatin1String(part) + "FontName"), "Verdana");
        EXPECT_EQ(ctx.Value("Email", QLatin1String(part) + "FontSize"), "8");
    }
    EXPECT_EQ(c.size(), c.picSurface->size());
    EXPECT_EQ(twipsRect(c.picSurface), QRect(0, 0, 9450, 8145));

    // Every option is changed from its default so the round trip can detect any field that is not
    // stored or restored.
    c.txtEmailWorkArea->setText(workArea);
    c.txtEmailSubject->setText("Holiday & more");
    c.optDescription[0]->setChecked(true);
    c.txtSource->setText("From Sam");
    c.leadDescSample->setBackColor(0x123456);
    c.leadSourceSample->setBackColor(0x654321);
    c.optImageFormat[1]->setChecked(true); // selects "90"
    EXPECT_EQ(c.cmbJpegQual->currentText(), "90");
    c.cmbJpegQual->setCurrentIndex(5);
    c.cmbImageSize->setCurrentIndex(4);
    c.chkResize->setChecked(false);
    // Settings are stored with VB-style texts, "True" for an option and "0" for an unchecked box.
    c.SaveFormSettings();
    EXPECT_EQ(ctx.Value("Email", "optDescription(0)"), "True");
    EXPECT_EQ(ctx.Value("Email", "Resize"), "0");

    // A second control reads back what SaveFormSettings stored. The KvTextSel1 selector is
    // expected to be disabled with the first description option checked.
    EmailImages& d = make();
    EXPECT_EQ(d.txtEmailWorkArea->text(), workArea);
    EXPECT_EQ(d.txtEmailSubject->text(), "Holiday & more");
    EXPECT_TRUE(d.optDescription[0]->isChecked());
    EXPECT_FALSE(d.KvTextSel1->Enabled());
    EXPECT_EQ(d.txtSource->text(), "From Sam");
    EXPECT_EQ(d.leadDescSample->BackColor(), 0x123456u);
    EXPECT_EQ(d.leadSourceSample->BackColor(), 0x654321u);
    EXPECT_TRUE(d.optImageFormat[1]->isChecked());
    EXPECT_TRUE(d.cmbJpegQual->isEnabled());
    // The restored quality list shows "75", even though index 5 had been chosen before saving.
    EXPECT_EQ(d.cmbJpegQual->currentText(), "75");
    EXPECT_EQ(d.cmbImageSize->currentText(), "1024 x 768");
    EXPECT_FALSE(d.chkResize->isChecked());
    // Restoring computed no estimate: the label is the form's.
    EXPECT_EQ(d.lblExpectedSize->text(), "Expected output size");

    // A stored text not in its list selects nothing.
    ctx.Value("Email", "ImageSize", "999 x 1");
    EmailImages& e = make();
    EXPECT_EQ(e.cmbImageSize->currentIndex(), -1);
}

TEST_F(EmailControl, SetUpFailuresLeaveNoInitialisingFlag)
{
    // This test provokes reports deliberately, so TearDown must not fail on them.
    reportsExpected = true;
    // No settings context: set-up reports and ends, the flag is clear.
    form = std::make_unique<QWidget>();
    ctl = std::make_unique<EmailImages>(form.get());
    ctl->setObjectName("emailimages1");
    ctl->SetContext(&services, 0, 0, "Lumori Test");
    EXPECT_FALSE(ctl->initialising());
    // Exactly one report is expected, from InitializeControl, and the initialising flag is still
    // cleared.
    EXPECT_EQ(services.reports().size(), 1);
    EXPECT_EQ(services.reports().value(0).source, "ActiveX: Ombrell/EmailImages/InitializeControl");

    // A failing getObject (the selector reports it): its text is no section label,
    // and a host form without "emailimages1" stops the set-up.
    services.clear();
    // getObjectFailure makes the recording services' getObject fail with this text.
    services.getObjectFailure = "getObject failed";
    ctl.reset();
    ctl = std::make_unique<EmailImages>(form.get());
    ctl->UserContext(&ctx);
    ctl->SetContext(&services, 0, 0, "Lumori Test");
    bool setContextReport = false;
    for (const auto& r : services.reports()) {
        // The failure text must never turn up as a report's section label.
        EXPECT_NE(r.section, "getObject failed");
        if (r.source == "ActiveX: Ombrell/EmailImages/SetContext") {
            setContextReport = true;
            EXPECT_EQ(r.section, "Shared Objects");
        }
    }
    EXPECT_TRUE(setContextReport);
    // An empty DescFontName shows the defaults were never written, so set-up stopped before its
    // settings step.
    EXPECT_EQ(ctx.Value("Email", "DescFontName"), ""); // set-up did not run
}

TEST_F(EmailControl, IdsAndEstimates)
{
    EmailImages& c = make();
    // With no ids yet the estimate is computed for zero pictures and shows 0.00.
    c.cmbImageSize->setCurrentIndex(2); // 640 x 480, PNG, no pictures yet
    EXPECT_EQ(c.lblExpectedSize->text(), "Size of the output images will be of the order of 0.00 Mb.");
    // The second argument does not filter the list: both 1 and -3 leave exactly the given ids.
    c.ids({7, 8, 9}, 1);
    EXPECT_EQ(c.pictureIds(), QList<qint32>({7, 8, 9}));
    c.ids({4}, -3);
    EXPECT_EQ(c.pictureIds(), QList<qint32>({4}));
    // Changing ids recomputes the label on its own: one 640 x 480 PNG gives 0.52, the same figure
    // as the rules test.
    EXPECT_EQ(c.lblExpectedSize->text(), "Size of the output images will be of the order of 0.52 Mb.");
    c.optImageFormat[1]->setChecked(true);
    c.cmbJpegQual->setCurrentText("75");
    EXPECT_EQ(c.lblExpectedSize->text(), "Size of the output images will be of the order of 0.07 Mb.");
    // Ten pictures at quality 100 give 2.93, matching the third estimate case in test_rules.cpp.
    c.ids({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    c.cmbJpegQual->setCurrentText("100");
    EXPECT_EQ(c.lblExpectedSize->text(), "Size of the output images will be of the order of 2.93 Mb.");
    // PNG after JPEG: the list is disabled and keeps its choice.
    c.optImageFormat[0]->setChecked(true);
    EXPECT_FALSE(c.cmbJpegQual->isEnabled());
    EXPECT_EQ(c.cmbJpegQual->currentText(), "100");
}

TEST_F(EmailControl, BrowseKeepsTheFolderOnCancelAndRefusesDrives)
{
    EmailImages& c = make();
    c.txtEmailWorkArea->setText(workArea);
    // Each queued answer handles the next modal form shown. The cast guards against some other
    // form arriving instead.
    forms::queueAnswer([](QWidget& w) {
        if (auto* d = qobject_cast<tessaly::frmSelDir*>(&w))
            d->btnCancel->click();
    });
    c.btnWorkArea_Click();
    EXPECT_EQ(c.txtEmailWorkArea->text(), workArea);

    // The drive root is refused, then a new folder is created on Yes.
    auto choose = [](const QString& folder) {
        forms::queueAnswer([folder](QWidget& w) {
            auto* d = qobject_cast<tessaly::frmSelDir*>(&w);
            ASSERT_NE(d, nullptr);
            // The dialog is settled before its text is set, so its own set-up does not overwrite
            // the chosen folder.
            d->settle();
            d->txtSelDir->setText(folder);
            d->btnOK->click();
        });
    };
    QDir().mkpath(disk + "/full");
    testsupport::writeFile(disk + "/full/a.txt", "a");
    choose(disk);
    choose(disk + "/full");
    choose(disk + "/full");
    // The answers are consumed in order, as the MsgBox return codes OK, No and Yes: the drive
    // refusal is acknowledged, the first not-empty warning is refused and the second is accepted.
    services.msgboxAnswers = {1, 7, 6};
    c.btnWorkArea_Click();
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], "Email Validation|You may not select a drive, you must select a folder.");
    EXPECT_TRUE(shown[1].contains("already has files in it. Copies of the pictures are made here")) << shown[1];
    EXPECT_TRUE(shown[1].contains("other files stay")) << shown[1];
    EXPECT_EQ(shown[2], shown[1]);
    // startsWith allows for a trailing slash added to the folder text, as SendChecks shows.
    EXPECT_TRUE(c.txtEmailWorkArea->text().startsWith(disk + "/full"));
    // Accepting a folder that already has files leaves those files alone.
    EXPECT_EQ(testsupport::readFile(disk + "/full/a.txt"), "a");
}

TEST_F(EmailControl, SendChecks)
{
    EmailImages& c = make();
    pictures(1);
    // The cases are applied one after another to the same control, so each set() builds on the
    // state the previous one left. For example, the third case restores the work area before
    // clearing the size.
    struct Case {
        std::function<void()> set;
        const char* message;
    } cases[] = {
        {[&] { c.txtEmailWorkArea->setText("   "); },
         "The work area in which to create the images for emailing must be specified.\r\n"},
        {[&] { c.txtEmailWorkArea->setText(disk); },
         "The work area in which to create the images may not be a drive, you must select a folder."},
        {[&] {
             c.txtEmailWorkArea->setText(workArea);
             c.cmbImageSize->setCurrentIndex(-1);
         },
         "You must select a maximum image size."},
        {[&] {
             c.cmbImageSize->setCurrentIndex(1);
             c.optImageFormat[1]->setChecked(true);
             c.cmbJpegQual->setCurrentIndex(-1);
         },
         "You must select a JPEG quality setting."},
    };
    for (const Case& k : cases) {
        // Cleared per case, so messages() holds only this case's box.
        services.clear();
        k.set();
        c.btnEmail_Click();
        ASSERT_EQ(messages().size(), 1);
        EXPECT_EQ(messages()[0], QStringLiteral("Email Validation|") + QLatin1String(k.message));
        // Send is enabled again after every refusal.
        EXPECT_TRUE(c.btnEmail->isEnabled());
    }
    // A missing folder: No keeps everything as it was.
    services.clear();
    // A valid quality lets the checks pass through to the missing-folder question.
    c.cmbJpegQual->setCurrentIndex(0);
    services.msgboxAnswers = {7};
    c.btnEmail_Click();
    // A trailing slash is added to the folder text even when the user answers No.
    EXPECT_EQ(c.txtEmailWorkArea->text(), workArea + "/");
    EXPECT_FALSE(QFileInfo(workArea).exists());
    EXPECT_EQ(host.completed, 0);
}

TEST_F(EmailControl, TheLibrarysReferenceLivesUntilItsLastControlEnds)
{
    EmailImages& c = make();
    // Other controls of the library beside this one; each ends before it.
    QWidget other;
    // Both are Qt children of other, so they are deleted by hand here before other goes out of
    // scope.
    auto* dvd = new ExportForDVD(&other);
    auto* disc = new ExportPicSet(&other);
    // LibraryFoundation is the services of the first control and stays set while any control of
    // the library lives.
    EXPECT_EQ(LibraryFoundation(), &services);
    delete dvd;
    delete disc;
    EXPECT_EQ(LibraryFoundation(), &services);
    // Send still tells the user what is wrong.
    c.txtEmailWorkArea->setText("");
    // After the other controls have ended, Send still shows its message through the shared
    // services.
    c.btnEmail_Click();
    EXPECT_EQ(messages(),
              QStringList{"Email Validation|The work area in which to create the images for emailing must be specified.\r\n"});
    // The last control of any kind empties it.
    auto* disc2 = new ExportPicSet(&other);
    ctl.reset();
    EXPECT_EQ(LibraryFoundation(), &services);
    delete disc2;
    EXPECT_EQ(LibraryFoundation(), nullptr);
}

TEST_F(EmailControl, TextStyleDefaultsAndStoredValues)
{
    EmailImages& c = make();
    // A fresh ImageControl with no style of its own, so everything seen comes from
    // ApplyTextOptions.
    imaging::ImageControl lead;
    c.ApplyTextOptions(lead, "Source");
    EXPECT_EQ(lead.text().textColor, imaging::rgb(255, 255, 255));
    EXPECT_EQ(lead.text().hiliteColor, imaging::rgb(25, 25, 25));
    EXPECT_EQ(lead.text().shadowColor, imaging::rgb(128, 128, 128));
    EXPECT_EQ(lead.text().font.family(), "Verdana");
    EXPECT_DOUBLE_EQ(lead.text().font.pointSizeF(), 8);
    EXPECT_EQ(lead.text().shadowXDepth, 1);
    // The default text style for both parts is 5.
    EXPECT_EQ(c.appliedStyle(lead), 5);
    c.ApplyTextOptions(lead, "Desc");
    EXPECT_EQ(lead.text().textColor, imaging::rgb(0, 0, 0));
    EXPECT_EQ(lead.text().hiliteColor, imaging::rgb(128, 128, 128));

    // The dialog: OK stores what was set; the sample is redrawn.
    forms::queueAnswer([](QWidget& w) {
        auto* d = qobject_cast<forms::TextStyleDialog*>(&w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->values().textStyle, 5);
        d->cmbStyle->setCurrentIndex(3);
        d->spnShadowX->setValue(4);
        d->spnSize->setValue(12.5);
        d->btnOK->click();
    });
    c.btnDescFont_Click();
    EXPECT_EQ(ctx.Value("Email", "DescTextStyle"), "3");
    EXPECT_EQ(ctx.Value("Email", "DescShadowXDepth"), "4");
    // OK stores every field, including the unchanged name and colour. The size is written with
    // four decimals, "12.5000".
    EXPECT_EQ(ctx.Value("Email", "DescFontSize"), "12.5000");
    EXPECT_EQ(ctx.Value("Email", "DescFontName"), "Verdana");
    EXPECT_EQ(ctx.Value("Email", "DescTextColor"), "0");
    c.ApplyTextOptions(lead, "Desc");
    EXPECT_EQ(c.appliedStyle(lead), 3);
    EXPECT_EQ(lead.text().shadowXDepth, 4);
    EXPECT_DOUBLE_EQ(lead.text().font.pointSizeF(), 12.5);
    // The description sample gets a picture drawn with the new style.
    EXPECT_TRUE(c.leadDescSample->hasPicture());

    // Cancel puts the given values back: storing them changes nothing.
    const QString before = ctx.Value("Email", "DescShadowXDepth");
    // Changes made before Cancel are discarded, so stored depth and style keep their previous
    // values.
    forms::queueAnswer([](QWidget& w) {
        auto* d = qobject_cast<forms::TextStyleDialog*>(&w);
        ASSERT_NE(d, nullptr);
        d->spnShadowX->setValue(9);
        d->cmbStyle->setCurrentIndex(0);
        d->btnCancel->click();
    });
    c.btnDescFont_Click();
    EXPECT_EQ(ctx.Value("Email", "DescShadowXDepth"), before);
    EXPECT_EQ(ctx.Value("Email", "DescTextStyle"), "3");

    // A stored style with an unusable size: every option takes the default.
    ctx.Value("Email", "DescFontSize", "big");
    c.ApplyTextOptions(lead, "Desc");
    EXPECT_EQ(c.appliedStyle(lead), 5);
    EXPECT_EQ(lead.text().shadowXDepth, 1);
    EXPECT_DOUBLE_EQ(lead.text().font.pointSizeF(), 8);
    EXPECT_TRUE(services.reports().isEmpty());
}

TEST_F(EmailControl, BackgroundChooserKeepsItsLastColour)
{
    EmailImages& c = make();
    // Kept to show that a cancelled chooser leaves the description colour alone.
    const quint32 descBefore = c.leadDescSample->BackColor();
    forms::queueAnswer([](QWidget& w) {
        auto* d = qobject_cast<QColorDialog*>(&w);
        ASSERT_NE(d, nullptr);
        d->setCurrentColor(QColor(10, 20, 30));
        d->accept();
    });
    c.btnChgSourceBack_Click();
    EXPECT_EQ(c.leadSourceSample->BackColor(), imaging::rgb(10, 20, 30));
    QColor opened;
    // The next chooser opens on the last colour picked in either chooser, here the source's, even
    // though it is for the description.
    forms::queueAnswer([&](QWidget& w) {
        auto* d = qobject_cast<QColorDialog*>(&w);
        ASSERT_NE(d, nullptr);
        opened = d->currentColor();
        d->reject();
    });
    c.btnChgDescBack_Click();
    EXPECT_EQ(opened, QColor(10, 20, 30));
    EXPECT_EQ(c.leadDescSample->BackColor(), descBefore);
    // Not stored until Send.
    EXPECT_EQ(ctx.Value("Email", "SourceBackColor"), "");
}

TEST_F(EmailControl, CancelWithoutARunAndTheSurfaceSize)
{
    EmailImages& c = make();
    // The form is shown before the clicks.
    form->show();
    c.btnCancel->click();
    c.btnCancel->click();
    // Cancel completes even with no run, once per click.
    EXPECT_EQ(host.completed, 2);
    c.resize(100, 100);
    EXPECT_EQ(c.size(), c.picSurface->size());
    c.picSurface->move(5, 5);
    // Any resize puts the surface back at the origin and gives it the control's size.
    c.resize(c.size() + QSize(1, 1));
    EXPECT_EQ(c.picSurface->pos(), QPoint(0, 0));
    // Any key released writes "Key Activate"; F3 also opens the topic.
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(c.txtSource, &up);
    QKeyEvent f3(QEvent::KeyRelease, Qt::Key_F3, Qt::NoModifier);
    QCoreApplication::sendEvent(c.txtSource, &f3);
    EXPECT_EQ(services.count("userInteraction"), 2);
    EXPECT_EQ(services.count("HTMLShowTopicID"), 1);
}

} // namespace
