// ExportPicSet: restoring the preferences, the Export command's checks in their order,
// the size estimate, and whole exports of real pictures (events, output, XML file,
// statistics, cancel in either pass, overwrite No, protection).

#include "bench/common/Quality.h"
#include "controls/fundamentals/Global.h"
#include "controls/textsel/KvTextSel.h"
#include "foundation/context/ContextCls.h"
#include "picfunctions/Global.h"
#include "picfunctions/Utilities.h"
#include "picfunctions/picsetexport/CopyrightMarking.h"
#include "picfunctions/picsetexport/ExportPicSet.h"
#include "picfunctions/picsetexport/SlideShowXml.h"
#include "platform/automation/FileNames.h"
#include "platform/scripting/Dictionary.h"
#include "platform/forms/Modal.h"
#include "platform/forms/Untrapped.h"
#include "platform/scripting/Drives.h"
#include "tests/common/FullDisk.h"
#include "tests/common/RecordingServices.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WidgetTestSupport.h"
#include "tests/common/Allowance.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QLocale>
#include <QProcess>
#include <QTest>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace ombrell;
using testsupport::RecordingServices;

namespace {

// Event sink for the control. Every GetFileDetails, GetDescriptiveText and GetSubTitle call is
// appended to events in call order. Filenames come from files by id, and Completed calls are
// counted. Ids 2 and subtitle position 1 get text with characters that XML treats specially, so
// the slide-show file's escaping is tested by reading the values back.
struct Feed : ExportPicSetEvents {
    // Picture id to the path GetFileDetails hands back. An id with no entry leaves filename as the
    // caller passed it, which is how ExportsRealPicturesAndTheSlideShowFile gives id 5 no file.
    std::map<qint32, QString> files;
    // Names of the data events in the order the control raised them.
    // ExportsRealPicturesAndTheSlideShowFile compares the tail of this list to the listing pass's
    // expected order.
    QStringList events;
    // Number of Completed events. Tests tell Close (raises it) from Cancel during or after an
    // export (does not) by whether this is 0 or 1.
    int completed = 0;
    void Completed() override { ++completed; }
    // Offers the control a single text field, Title, with value T.
    void GetAvailableTextFields(std::shared_ptr<scripting::Dictionary>& d) override
    {
        d->Add(QStringLiteral("Title"), QStringLiteral("T"));
    }
    void GetFileDetails(qint32& Id, QString& filename, qint32& rot, qint32& sn, QString& vol, qint32&, qint32&,
                        qint32&, qint32&, QString& note, qint32& pos) override
    {
        // Recorded before the lookup, so ids without a file entry still show up in the event list.
        events << QStringLiteral("GetFileDetails %1").arg(Id);
        auto it = files.find(Id);
        if (it != files.end())
            filename = it->second;
        // Only id 2 gets a popup note, with a double quote, an ampersand and angle brackets, and
        // position 3. The XML test expects exactly this one note back unchanged.
        if (Id == 2) {
            note = QStringLiteral("Note \"two\" & <more>");
            pos = 3;
        }
    }
    void GetDescriptiveText(qint32 Id, QList<bool>&, QStringList&, QStringList&, QStringList&, QString& info) override
    {
        events << QStringLiteral("GetDescriptiveText %1").arg(Id);
        // Every description carries a CR LF line break and characters outside ASCII.
        info = QStringLiteral("Line one\r\nLine «two»");
    }
    void GetSubTitle(qint32& posn, QString& sub) override
    {
        events << QStringLiteral("GetSubTitle %1").arg(posn);
        // Only show position 1 gets a subtitle. It holds the sequence ]]> and a tab, and the XML
        // test expects it to read back unchanged, so neither may end or alter the element's text.
        if (posn == 1)
            sub = QStringLiteral("First ]]> \t sub");
    }
};

// Writes a JPEG of w by h filled with c, creating the parent folder first. The gradient rows keep
// the picture from being flat. ASSERT_TRUE here returns only from this helper, marking the test
// failed while the caller carries on.
void writeJpeg(const QString& path, int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    // Every eighth row (0, 8, 16, ...) is overwritten: pixel (300, 16) becomes qRgb(44, 16, 128),
    // since 300 % 256 is 44.
    for (int y = 0; y < h; y += 8)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x % 256, y % 256, 128));
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(img.save(path, "JPG", 90));
}

// Fixture: a fixed volume table, an application folder with the supporting AutoPlayCD files, and a
// form holding one ExportPicSet. The control is wired to feed for events, user for preferences,
// settings for slide-show settings and svc for recorded service calls. Tests drive the control's
// handlers directly and read prompts, files and widget state afterwards.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Volume C at the file-system root with 2^36 bytes (64 GiB) free, so root folders under
        // the test area pass the drive checks.
        scripting::Volume rootfs;
        rootfs.letter = QStringLiteral("C");
        rootfs.mountPoint = QStringLiteral("/");
        rootfs.availableSpace = 1ull << 36;
        // A CD-ROM volume with 1 MiB free. ChecksInTheirOrder and RootFieldCheck use paths at and
        // below /media/cdrom to reach the CD-ROM prompts.
        scripting::Volume cd;
        cd.letter = QStringLiteral("D");
        cd.mountPoint = QStringLiteral("/media/cdrom");
        cd.type = scripting::CDRom;
        cd.availableSpace = 1 << 20;
        // A volume that is not ready, used for the drive-not-ready check and for the unready
        // picture in PicturesOnOtherVolumesAndTakenNames.
        scripting::Volume card;
        card.letter = QStringLiteral("E");
        card.mountPoint = QStringLiteral("/media/card");
        card.ready = false;
        // The table is process-wide. TearDown sets it back to nullptr so no case sees another's
        // volumes.
        scripting::setVolumeTable(std::make_shared<scripting::FixedVolumeTable>(QList<scripting::Volume>{rootfs, cd, card}));

        // The three AutoPlayCD files are what a whole export copies into the root;
        // ExportsRealPicturesAndTheSlideShowFile checks _ISource2.dll's "player" bytes and
        // res/skin.txt.
        app = testsupport::makeFolder(QStringLiteral("app"));
        svc.applicationPath = app;
        testsupport::writeFile(app + QStringLiteral("/AutoPlayCD/_ISource2.dll"), "player");
        testsupport::writeFile(app + QStringLiteral("/AutoPlayCD/autorun.inf"), "[autorun]");
        testsupport::writeFile(app + QStringLiteral("/AutoPlayCD/res/skin.txt"), "skin");
        // A file outside the application folder, linked from AutoPlayCD/evil. The export must
        // leave no evil entry in the root, neither a copied file nor a link.
        const QString secret = testsupport::writeFile(testsupport::testRoot() + QStringLiteral("/secret.txt"), "secret");
        ::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(app + QStringLiteral("/AutoPlayCD/evil")).constData());

        form.resize(700, 600);
        // Parented to form, but deleted explicitly in TearDown before form goes. Qt removes a
        // deleted child from its parent, so form does not delete it a second time.
        ctl = new ExportPicSet(&form);
        // The same object name is given to the second controls of later cases that expect
        // SetContext to finish. SetContextWithoutThePlacedControlStops leaves it out and expects
        // one error report.
        ctl->setObjectName(QStringLiteral("exportpicset1"));
        ctl->setEvents(&feed);
        ctl->UserContext(&user);
        ctl->Settings(&settings);
        // UserContext and Settings come before SetContext, the order used throughout. 5000 is
        // added to each design value for the what's-this ids (txtCDRoot gets 6001), and 2600
        // becomes the form's help context id.
        ctl->SetContext(&svc, 5000, 2600, QStringLiteral("Lumori Test"));
    }
    void TearDown() override
    {
        // Volume table first, then the control, then the two library foundations, each set back to
        // nullptr.
        scripting::setVolumeTable(nullptr);
        delete ctl;
        ombrell::setLibraryFoundation(nullptr);
        tessaly::setLibraryFoundation(nullptr);
    }

public:
    // First argument (the text) of every Msgbox call svc recorded, in call order.
    QStringList prompts() const
    {
        QStringList out;
        for (const auto& c : svc.callsTo(QStringLiteral("Msgbox")))
            out << c.args.value(0);
        return out;
    }

    // A dialog that passes every check, exporting to root.
    void fillValid(const QString& root)
    {
        // fillValid sets every field a check reads, to values that pass. Display time 8 at 50
        // percent gives descriptions 4 seconds. Show descriptions is off while export descriptions
        // is on, which avoids the "Invalid combination." prompt.
        ctl->txtCDRoot->setText(root);
        ctl->txtImageFolder->setText(QStringLiteral("Images"));
        // The colon, ampersand, angle brackets and question mark test both the file name made from
        // the title and the title attribute in the XML.
        ctl->txtShowTitle->setText(QStringLiteral("Holiday: A & <B>?"));
        ctl->txtDisplayTime->setText(QStringLiteral("8"));
        ctl->txtPerDesc->setText(QStringLiteral("50"));
        ctl->cmbImageSize->setCurrentText(QStringLiteral("800 x 600"));
        // Index 1 is JPEG and index 0 is PNG, as the saved ImageFormat "JPG" and the PNG output of
        // the other cases show.
        ctl->optImageFormat[1]->setChecked(true);
        // With this box checked the 1600 x 1200 test pictures come out reduced to 800 x 600.
        ctl->chkResize[0]->setChecked(true);
        ctl->chkExportDescriptions->setChecked(true);
        ctl->chkShowDescriptions->setChecked(false);
    }

    // Writes n pictures pic1..picn of 1600 x 1200 with distinct colours, maps ids 1..n to them,
    // and hands the control ids 1..n with show order n..1.
    void pictures(int n)
    {
        const QString src = testsupport::makeFolder(QStringLiteral("src"));
        automation::IdList ids{1, {}};
        for (int i = 1; i <= n; ++i) {
            const QString file = src + QStringLiteral("/pic%1.jpg").arg(i);
            writeJpeg(file, 1600, 1200, QColor(40 * i, 80, 120));
            feed.files[i] = file;
            ids.ids << i;
        }
        ctl->ids(ids);
        automation::IdList order = ids;
        // The reversed show order is why the slide-show file lists pic3, pic2, pic1 while the
        // files are converted as ids 1, 2, 3.
        std::reverse(order.ids.begin(), order.ids.end());
        ctl->OrigSeqIds(order);
    }

    RecordingServices svc;
    grenlow::ContextCls user, settings;
    Feed feed;
    QWidget form;
    ExportPicSet* ctl = nullptr;
    QString app;
};

} // namespace

// The control goes while a box of its text selector has the focus: the box gives the
// focus up as it goes, after the control's own part has ended, and that focus change is
// no longer the control's (its handler is not reached on what is left of it).
TEST_F(ExportTest, GoesWhileABoxOfItsHasTheFocus)
{
    // The window must be active for setFocus to give the box real focus. The wait allows up to the
    // child-program allowance.
    form.show();
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, testsupport::ChildProgramAllowanceMs));
    // The prefix box of the text selector's first row, a widget owned by the control.
    QWidget* box = ctl->KvTextSel1->row(0)->txtPrefix;
    box->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(box->hasFocus());
    // Deleting the control while its box holds focus. Afterwards no widget may hold focus and
    // nothing may run on the half-destroyed control; ctl is cleared so TearDown's delete does
    // nothing.
    delete ctl;
    ctl = nullptr;
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

TEST_F(ExportTest, FreshContextRestoresTheDefaults)
{
    EXPECT_TRUE(ctl->txtCDRoot->text().isEmpty());
    EXPECT_TRUE(ctl->txtImageFolder->text().isEmpty());
    EXPECT_TRUE(ctl->optImageFormat[1]->isChecked());
    EXPECT_EQ(ctl->cmbJpegQual->currentText(), QStringLiteral("90"));
    EXPECT_TRUE(ctl->cmbJpegQual->isEnabled());
    EXPECT_EQ(ctl->cmbImageSize->currentText(), QStringLiteral("1024 x 768"));
    EXPECT_FALSE(ctl->chkResize[0]->isChecked());
    EXPECT_FALSE(ctl->chkResize[1]->isChecked());
    EXPECT_EQ(ctl->cmbCopyrightUsage->currentText(), QStringLiteral("Not used"));
    EXPECT_EQ(ctl->txtCopyright->text(), QStringLiteral("Copyright \u00A9"));
    EXPECT_EQ(ctl->cmbCopyrightFontSize->currentText(), QStringLiteral("10"));
    EXPECT_EQ(ctl->cmbCopyrightFontWeight->currentText(), QStringLiteral("Normal"));
    EXPECT_TRUE(ctl->chkExportDescriptions->isChecked());
    EXPECT_FALSE(ctl->chkAutoStart->isChecked());
    EXPECT_FALSE(ctl->initialising());
    // Filled from the installed font families, so the count depends on the machine and only its
    // being non-empty is checked.
    EXPECT_GT(ctl->cmbCopyrightFont->count(), 0); // the installed font families
    // A missing "MaxMagnification" reads as 1000 and nothing is reported.
    EXPECT_EQ(ctl->maxMagnification(), 1000);
    EXPECT_EQ(testsupport::errorMessages(svc), 0);
}

TEST_F(ExportTest, RestoreTable)
{
    // Each row stores preferences under section arCDExport in a fresh context, runs SetContext
    // again, and checks format, quality, size and whether the quality list is enabled. Rows run in
    // order on the same control.
    struct Case {
        std::map<QString, QString> stored;
        bool png;
        QString quality, size;
        bool qualityEnabled;
    } cases[] = {
        {{{"ImageFormat", "png"}}, false, "90", "1024 x 768", true},
        {{{"ImageFormat", "PNG"}, {"JpegQual", "75"}}, true, "75", "1024 x 768", false},
        {{{"JpegQual", "92"}, {"ImageSize", "640 x 480"}}, false, "90", "640 x 480", true},
        {{{"JpegQual", "abc"}, {"ImageSize", "999 x 1"}}, false, "90", "640 x 480", true}, // kept as it was
        {{{"ImageFormat", "JPG"}, {"CopyrightUsage", "Protect only"}}, true, "90", "1024 x 768", false},
    };
    for (const Case& c : cases) {
        grenlow::ContextCls ctx;
        for (const auto& [k, v] : c.stored)
            ctx.Value(QStringLiteral("arCDExport"), k, v);
        // ctx lives only for this iteration; the control is pointed back at user after the loop so
        // it holds no pointer to a destroyed context.
        ctl->UserContext(&ctx);
        ctl->SetContext(&svc, 5000, 2600, QStringLiteral("Lumori Test"));
        EXPECT_EQ(ctl->optImageFormat[0]->isChecked(), c.png) << c.stored.begin()->second;
        EXPECT_EQ(ctl->cmbJpegQual->currentText(), c.quality);
        EXPECT_EQ(ctl->cmbImageSize->currentText(), c.size);
        EXPECT_EQ(ctl->cmbJpegQual->isEnabled(), c.qualityEnabled);
    }
    ctl->UserContext(&user);
}

TEST_F(ExportTest, WhatsThisIdsComeFromTheDesignValues)
{
    // 5000 + 1001: the design value 1001 shifted by the base passed to SetContext.
    const qint32 first = ExportPicSet::whatsThisId(ctl->txtCDRoot);
    EXPECT_EQ(first, 5000 + 1001);
    // A second SetContext must not add the base again; the id stays 6001.
    ctl->SetContext(&svc, 5000, 2600, QStringLiteral("Lumori Test"));
    EXPECT_EQ(ExportPicSet::whatsThisId(ctl->txtCDRoot), first); // no double shift
    EXPECT_EQ(form.property("HelpContextID").toInt(), 2600);
    // F3 shows the form's topic; F1 is not the control's.
    ctl->UserControl_KeyUp(114);
    ctl->UserControl_KeyUp(112);
    ASSERT_EQ(svc.count(QStringLiteral("HTMLShowTopicID")), 1);
    EXPECT_EQ(svc.callsTo(QStringLiteral("HTMLShowTopicID")).first().args.value(3), QStringLiteral("2600"));
}

TEST_F(ExportTest, SetContextWithoutThePlacedControlStops)
{
    // A control on a form of its own, without the object name and without Settings. SetContext
    // reports one error and stops before filling the font list. lone is deleted with other.
    QWidget other;
    auto* lone = new ExportPicSet(&other);
    lone->UserContext(&user);
    svc.clear();
    lone->SetContext(&svc, 100, 2600, QStringLiteral("X"));
    EXPECT_EQ(testsupport::errorMessages(svc), 1);
    EXPECT_EQ(lone->cmbCopyrightFont->count(), 0); // not initialised
}

TEST_F(ExportTest, ChecksInTheirOrder)
{
    // One empty folder serves as the root for every case. The last check proves no rejected Export
    // wrote anything into it.
    const QString existing = testsupport::makeFolder(QStringLiteral("ok"));
    struct Case {
        const char* name;
        std::function<void(ExportTest&)> change;
        QString firstPrompt; // begins with
        // Msgbox answers queued for the case: 2 answers Cancel and 7 answers No, as the case names
        // say.
        std::deque<qint16> answers;
    };
    // Each case breaks one field of a valid dialog, or two where order is tested. Export must then
    // show exactly one prompt, starting with the given text, and not start.
    const QList<Case> cases = {
        {"empty root", [](ExportTest& t) { t.ctl->txtCDRoot->setText(QStringLiteral("   ")); },
         "The root folder in which to create the CD layout must be specified.\r\nThis can be", {}},
        {"program area", [](ExportTest& t) { t.ctl->txtCDRoot->setText(QStringLiteral("/usr/local/disc")); },
         "For stability reasons the folder in which to create the CD layout may not\r\nbe part of your \\Program Files\\", {}},
        {"relative root", [](ExportTest& t) { t.ctl->txtCDRoot->setText(QStringLiteral("Disc")); },
         "The specified disk drive does not exist.", {}},
        {"cd-rom below its root, Cancel",
         [](ExportTest& t) { t.ctl->txtCDRoot->setText(QStringLiteral("/media/cdrom/sub")); },
         "The specified disk drive (/media/cdrom) is a CD-ROM. To create an\r\n", {2}},
        {"drive not ready", [](ExportTest& t) { t.ctl->txtCDRoot->setText(QStringLiteral("/media/card/x")); },
         "The specified disk drive (/media/card) is not ready.", {}},
        {"no image folder", [](ExportTest& t) { t.ctl->txtImageFolder->setText(QStringLiteral(" ")); },
         "A sub-folder name must be specified", {}},
        {"colon", [](ExportTest& t) { t.ctl->txtImageFolder->setText(QStringLiteral("a:b")); },
         "The image folder name cannot contain colons", {}},
        {"slash", [](ExportTest& t) { t.ctl->txtImageFolder->setText(QStringLiteral("a/b")); },
         "The image folder name cannot contain backslashes", {}},
        {"dot dot", [](ExportTest& t) { t.ctl->txtImageFolder->setText(QStringLiteral("..")); },
         "The image folder name must be a folder name", {}},
        {"show but not export, no size",
         [](ExportTest& t) {
             // Two faults at once: the combination prompt comes first, so the combination check
             // runs before the size check.
             t.ctl->chkExportDescriptions->setChecked(false);
             t.ctl->chkShowDescriptions->setChecked(true);
             t.ctl->cmbImageSize->setCurrentIndex(-1);
         },
         "Invalid combination.", {}},
        {"no size", [](ExportTest& t) { t.ctl->cmbImageSize->setCurrentIndex(-1); },
         "You must select a target image size.", {}},
        {"time not numeric", [](ExportTest& t) { t.ctl->txtDisplayTime->setText(QStringLiteral("abc")); },
         "The display time for each image must be numeric.", {}},
        {"time 4.4", [](ExportTest& t) { t.ctl->txtDisplayTime->setText(QStringLiteral("4.4")); },
         "The display time for each image must be 5 or more seconds.", {}},
        {"time 4.6, no title",
         [](ExportTest& t) {
             // 4.6 gets past the 5-second minimum where 4.4 does not, leaving the missing title as
             // the first complaint.
             t.ctl->txtDisplayTime->setText(QStringLiteral("4.6"));
             t.ctl->txtPerDesc->setText(QStringLiteral("80"));
             t.ctl->txtShowTitle->setText(QString());
         },
         "A slide show title must be specified.", {}},
        {"time 31, No", [](ExportTest& t) { t.ctl->txtDisplayTime->setText(QStringLiteral("31")); },
         "The display time you specified is more than 30 seconds.", {7}},
        {"percent 101", [](ExportTest& t) { t.ctl->txtPerDesc->setText(QStringLiteral("101")); },
         "The percent time to display image descriptions can not be greater than 100.", {}},
        {"short description time, No", [](ExportTest& t) { t.ctl->txtPerDesc->setText(QStringLiteral("10")); },
         "The resulting time to display image descriptions would only be 0.8 seconds.", {7}},
    };
    // Every case starts again from fillValid, so the changes of one case do not carry into the
    // next.
    for (const Case& c : cases) {
        fillValid(existing);
        c.change(*this);
        // Cleared after the change so prompts holds only what Export showed, and the case's
        // answers are the only ones queued.
        svc.clear();
        svc.msgboxAnswers = c.answers;
        ctl->btnExport_Click();
        const QStringList p = prompts();
        ASSERT_EQ(p.size(), 1) << c.name << ": " << p.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(p.first().startsWith(c.firstPrompt)) << c.name << ": " << p.first().toStdString();
        // A refused Export leaves the button as Export and no export started.
        EXPECT_EQ(ctl->btnExport->text(), QStringLiteral("Export")) << c.name;
        EXPECT_FALSE(ctl->exportStarted()) << c.name;
    }
    // Nothing was written anywhere.
    EXPECT_TRUE(QDir(existing).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(ExportTest, EstimatesAndQualityLists)
{
    // 10 pictures of 1600 x 1200: 32.72 Mb at the PNG factor, 2.29 Mb at JPEG quality 75. A
    // quality not in the list (92) has factor 0.
    EXPECT_NEAR(EstimateSizeMb(QStringLiteral("1600 x 1200"), 10, ExportSizeFactor(true, {})), 32.72, 0.005);
    EXPECT_NEAR(EstimateSizeMb(QStringLiteral("1600 x 1200"), 10, ExportSizeFactor(false, QStringLiteral("75"))), 2.29, 0.005);
    EXPECT_EQ(ExportSizeFactor(false, QStringLiteral("92")), 0.0f);

    // Before the host has given the picture ids: no picture, nothing to expect.
    ctl->optImageFormat[0]->setChecked(true);
    ctl->cmbImageSize->setCurrentText(QStringLiteral("1600 x 1200"));
    EXPECT_EQ(ctl->lblExpectedSize->text(), QStringLiteral("Size of the output images will be of the order of 0")
                                                + QLocale().decimalPoint() + QStringLiteral("00 Mb."));
    // Moving away first makes the next choice of 1600 x 1200 a real change, so the label is worked
    // out again.
    ctl->cmbImageSize->setCurrentText(QStringLiteral("640 x 480"));

    // Eleven entries give an upper bound of 10, and the label then holds 32, matching the 32.72 Mb
    // estimate for 10 such pictures in PNG.
    ctl->ids(automation::IdList{0, QList<qint32>(11, 7)}); // upper bound 10
    ctl->optImageFormat[0]->setChecked(true);
    ctl->cmbImageSize->setCurrentText(QStringLiteral("1600 x 1200"));
    EXPECT_TRUE(ctl->lblExpectedSize->text().contains(QStringLiteral("32")));
    EXPECT_TRUE(ctl->lblExpectedSize->text().startsWith(QStringLiteral("Size of the output images will be of the order of ")));
    // JPEG while the copyright is used: the PNG notice, and PNG again.
    ctl->cmbCopyrightUsage->setCurrentText(QStringLiteral("Display only"));
    svc.clear();
    ctl->optImageFormat[1]->setChecked(true);
    EXPECT_EQ(prompts(), QStringList{QStringLiteral("You have specified copyright settings, you must use PNG format")});
    EXPECT_TRUE(ctl->optImageFormat[0]->isChecked());
    EXPECT_FALSE(ctl->cmbJpegQual->isEnabled());

    // ValueOrDefault returns the default for a value of blanks only, and any other value
    // untouched, blanks included.
    EXPECT_EQ(ValueOrDefault(QStringLiteral("   "), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ValueOrDefault(QStringLiteral(" a "), QStringLiteral("d")), QStringLiteral(" a "));
}

TEST_F(ExportTest, CancelBeforeAnExportCompletes)
{
    // Cancel before any export raises Completed once.
    ctl->btnCancel_Click();
    EXPECT_EQ(feed.completed, 1);
}

TEST_F(ExportTest, BrowseCancelledKeepsTheRoot)
{
    ctl->txtCDRoot->setText(QStringLiteral("/keep/me"));
    svc.clear();
    // svc has no queued answer, so the folder dialog ends as cancelled: the root keeps its text
    // and the last prompt asks for a folder.
    ctl->btnCDRoot_Click(); // no queued answer: the dialog closes as cancelled
    EXPECT_EQ(ctl->txtCDRoot->text(), QStringLiteral("/keep/me"));
    ASSERT_FALSE(prompts().isEmpty());
    EXPECT_EQ(prompts().last(), QStringLiteral("You must select a folder to act as the CD root"));
}

TEST_F(ExportTest, ExportsRealPicturesAndTheSlideShowFile)
{
    // Ids 1 to 3 have real pictures.
    pictures(3);
    // A fourth picture is missing, a fifth has no file, and id 2 is listed twice.
    feed.files[4] = testsupport::testRoot() + QStringLiteral("/gone.jpg");
    automation::IdList ids{1, {1, 2, 3, 4, 5, 2}};
    ctl->ids(ids);
    // Show order lists four ids; id 5 is not in it at all.
    automation::IdList order{1, {3, 2, 1, 4}};
    ctl->OrigSeqIds(order);
    // A root still to be made, in a folder of this case's own.
    const QString root = testsupport::makeFolder(QStringLiteral("exported")) + QStringLiteral("/disc");
    fillValid(root);
    svc.msgboxAnswers = {6}; // create the root
    ctl->btnExport_Click();

    const QString r = root + QLatin1Char('/');
    // Any error svc recorded during the export fails the test with its source, section, number and
    // description.
    for (const auto& rep : svc.reports())
        ADD_FAILURE() << rep.source.toStdString() << " " << rep.section.toStdString() << " " << rep.number << " "
                      << rep.description.toStdString();
    // The control writes the root back with a trailing slash.
    EXPECT_EQ(ctl->txtCDRoot->text(), r);
    // Supporting files, no link.
    EXPECT_EQ(testsupport::readFile(r + QStringLiteral("_ISource2.dll")), QByteArray("player"));
    EXPECT_TRUE(QFile::exists(r + QStringLiteral("res/skin.txt")));
    // Neither the target of the link nor the link itself may appear in the root.
    EXPECT_FALSE(QFileInfo(r + QStringLiteral("evil")).exists() || QFileInfo(r + QStringLiteral("evil")).isSymLink());
    // Pictures, reduced to fit 800 x 600.
    for (int i = 1; i <= 3; ++i) {
        // 1600 x 1200 reduced to fit 800 x 600 keeps the 4:3 shape exactly.
        QImageReader reader(r + QStringLiteral("Images/pic%1.jpg").arg(i));
        EXPECT_EQ(reader.size(), QSize(800, 600)) << i;
    }
    EXPECT_EQ(QDir(r + QStringLiteral("Images")).entryList(QDir::Files).size(), 3); // id 2 converted once
    // Statistics: the missing file and the empty name; the three pictures written are
    // the ones exported (id 2, listed twice, was written once).
    const QStringList p = prompts();
    ASSERT_FALSE(p.isEmpty());
    EXPECT_EQ(p.last(), QStringLiteral("EXPORT STATISTICS\r\n\r\nUnavailable images: \t2\r\nImages with invalid format: \t0\r\n"
                                       "Images Exported: \t\t3\r\nTotal Images: \t\t6"));
    EXPECT_EQ(ctl->unavailableCount(), 2);
    // Events of the listing pass, in show order; the missing picture raises none there.
    const QStringList tail = feed.events.mid(feed.events.indexOf(QStringLiteral("GetFileDetails 2"), 6) - 3);
    EXPECT_EQ(tail, (QStringList{"GetFileDetails 3", "GetDescriptiveText 3", "GetSubTitle 1", "GetFileDetails 2",
                                 "GetDescriptiveText 2", "GetSubTitle 2", "GetFileDetails 1", "GetDescriptiveText 1",
                                 "GetSubTitle 3"}));
    // The XML file: the title without the refused characters, values read back unchanged.
    const QString xml = r + QStringLiteral("Holiday A & B.xml");
    ASSERT_TRUE(QFile::exists(xml)) << QDir(r).entryList().join(QLatin1Char(' ')).toStdString();
    QXmlStreamReader reader(testsupport::readFile(xml));
    QStringList files, subs, notes;
    QString title;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("lumori_slide_show"))
            title = reader.attributes().value(QStringLiteral("title")).toString();
        else if (reader.name() == QLatin1String("image"))
            files << reader.attributes().value(QStringLiteral("filename")).toString();
        else if (reader.name() == QLatin1String("subtitle"))
            subs << reader.readElementText();
        else if (reader.name() == QLatin1String("popupnote"))
            notes << reader.readElementText();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // The title attribute keeps every character of the title, unlike the file name.
    EXPECT_EQ(title, QStringLiteral("Holiday: A & <B>?"));
    // One image element per exported picture, in show order, with backslash separators.
    EXPECT_EQ(files, (QStringList{"Images\\pic3.jpg", "Images\\pic2.jpg", "Images\\pic1.jpg"}));
    EXPECT_EQ(subs, QStringList{QStringLiteral("First ]]> \t sub")});
    EXPECT_EQ(notes, QStringList{QStringLiteral("Note \"two\" & <more>")});
    // The buttons: Close raises Completed; Cancel no longer does.
    EXPECT_EQ(ctl->btnExport->text(), QStringLiteral("Close"));
    EXPECT_TRUE(ctl->btnCancel->isHidden());
    ctl->btnCancel_Click();
    EXPECT_EQ(feed.completed, 0);
    ctl->btnExport_Click();
    EXPECT_EQ(feed.completed, 1);
    // Preferences were saved.
    EXPECT_EQ(user.Value(QStringLiteral("arCDExport"), QStringLiteral("ImageFormat")), QStringLiteral("JPG"));
    EXPECT_EQ(user.Value(QStringLiteral("arCDExport"), QStringLiteral("CDRoot")), r);
}

// A photograph's detail survives the reduction: the written picture is within a
// small error of the exact Lanczos reduction of the whole picture.
TEST_F(ExportTest, PicturesAreReducedAtFullQuality)
{
    // A single 2496 x 1872 picture exported as PNG at 640 x 480. The written file is compared with
    // an exact Lanczos reduction of the decoded source by peak signal-to-noise ratio.
    const QString src = testsupport::makeFolder(QStringLiteral("src"));
    // Reduced by 3.9, as a camera's picture is for the screen: decoded at half size,
    // the rest by resampling. Fine stripes are where a poor filter shows most.
    QImage photo(2496, 1872, QImage::Format_RGB32);
    // Fixed seed for a xorshift generator, so every run draws the same noise.
    quint32 s = 12345;
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            // Noise from -12 to 12 for each channel.
            const int noise = int(s % 25) - 12;
            // Concentric rings around (500, 600): squared distance over 50, modulo 64. At (0, 0)
            // that is 610000 / 50 = 12200, and 12200 % 64 = 40.
            const int ring = ((x - 500) * (x - 500) + (y - 600) * (y - 600)) / 50 % 64;
            // Green gets bands three pixels wide that alternate by 40; each channel is clamped to
            // 0..255.
            photo.setPixel(x, y, qRgb(qBound(0, x / 8 + ring + noise, 255), qBound(0, y / 7 + ((x / 3) % 2) * 40 + noise, 255),
                                      qBound(0, 120 + ring - (x + y) / 50 + noise, 255)));
        }
    const QString file = src + QStringLiteral("/photo.jpg");
    // Quality 95 keeps the stripes mostly intact in the source file.
    ASSERT_TRUE(photo.save(file, "JPG", 95));
    feed.files[1] = file;
    ctl->ids(automation::IdList{1, {1}});
    ctl->OrigSeqIds(automation::IdList{1, {1}});
    const QString root = testsupport::makeFolder(QStringLiteral("reduced")) + QStringLiteral("/disc");
    fillValid(root);
    ctl->cmbImageSize->setCurrentText(QStringLiteral("640 x 480"));
    ctl->optImageFormat[0]->setChecked(true); // PNG: nothing but the reduction changes the picture
    // No descriptions: only the picture is under test.
    ctl->chkExportDescriptions->setChecked(false);
    svc.msgboxAnswers = {6};
    ctl->btnExport_Click();

    // The extension follows the chosen format: photo.jpg is written as photo.png.
    const QImage written(root + QStringLiteral("/Images/photo.png"));
    ASSERT_EQ(written.size(), QSize(640, 480));
    const QImage reference = bench::lanczosExact(QImage(file), QSize(640, 480));
    // At least 45 dB against the exact reduction.
    EXPECT_GE(bench::psnr(written, reference), 45.0); // Qt's smooth scaling: 38 dB
}

TEST_F(ExportTest, CancelInEitherPassLeavesNoSlideShowFile)
{
    // Two passes with their own roots: pass 0 cancels after the first converted picture, pass 1
    // during the last. Neither may leave a slide-show file or raise Completed.
    for (int pass = 0; pass < 2; ++pass) {
        pictures(3);
        const QString root = testsupport::makeFolder(QStringLiteral("cancel%1").arg(pass));
        fillValid(root);
        // Restores the button state a finished or cancelled pass left behind (Close, Cancel
        // hidden).
        ctl->btnExport->setText(QStringLiteral("Export"));
        ctl->btnExport->show();
        ctl->btnCancel->show();
        if (pass == 0)
            ctl->afterPicture = [this](int i) {
                if (i == 1)
                    ctl->btnCancel_Click();
            };
        else
            ctl->afterPicture = [this](int i) {
                // Queued with a zero timer, so Cancel runs from the event loop after the call
                // returns. All three pictures are written and the listing pass sees the cancel.
                if (i == 3) // cancelled during the conversion's last turn, seen by the listing pass
                    QTimer::singleShot(0, ctl, [this] { ctl->btnCancel_Click(); });
            };
        // SetContext resets the fields, so fillValid runs again after it.
        ctl->SetContext(&svc, 5000, 2600, QStringLiteral("Lumori Test")); // a fresh dialog clears the flags
        fillValid(root);
        ctl->btnExport_Click();
        const QStringList left = QDir(root).entryList(QStringList{QStringLiteral("*.xml")}, QDir::Files);
        EXPECT_TRUE(left.isEmpty()) << pass;
        // Pass 0 leaves 1 picture and pass 1 leaves 3, counting the root's own Images folder.
        EXPECT_EQ(QDir(root + QStringLiteral("/Images")).entryList(QDir::Files).size(), pass == 0 ? 1 : 3) << pass;
        // Cancel during an export does not raise Completed, unlike Cancel before one.
        EXPECT_EQ(feed.completed, 0);
        EXPECT_EQ(ctl->btnExport->text(), QStringLiteral("Close"));
    }
}

TEST_F(ExportTest, OverwriteNoKeepsTheOldFile)
{
    // The root already holds a slide-show file of the title's name.
    pictures(2);
    const QString root = testsupport::makeFolder(QStringLiteral("over")) + QLatin1Char('/');
    const QString xml = testsupport::writeFile(root + QStringLiteral("Holiday A & B.xml"), "old");
    fillValid(root);
    // 6 goes on into a root that holds files; 7 refuses to overwrite the slide-show file.
    svc.msgboxAnswers = {6, 7}; // proceed into the root with files; do not overwrite
    ctl->btnExport_Click();
    EXPECT_EQ(testsupport::readFile(xml), QByteArray("old"));
    // Supporting files are copied, but no picture is converted: the overwrite question comes
    // before conversion, and No ends the export with the old file intact.
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("_ISource2.dll")));
    EXPECT_TRUE(QDir(root + QStringLiteral("Images")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(prompts().last().startsWith(QStringLiteral("A slide show control file of the name '")));
    EXPECT_EQ(ctl->btnExport->text(), QStringLiteral("Close"));
}

TEST_F(ExportTest, ProtectedPicturesComeBackWithTheMasks)
{
    pictures(1);
    ctl->cmbCopyrightUsage->setCurrentText(QStringLiteral("Protect only"));
    const QString plain = testsupport::makeFolder(QStringLiteral("plain")) + QLatin1Char('/');
    const QString marked = testsupport::makeFolder(QStringLiteral("marked")) + QLatin1Char('/');
    testsupport::writeFile(marked + QStringLiteral("Reference4"), "earlier");

    fillValid(plain);
    ctl->cmbCopyrightUsage->setCurrentText(QStringLiteral("Not used"));
    ctl->optImageFormat[0]->setChecked(true);
    ctl->btnExport_Click();

    ctl->SetContext(&svc, 5000, 2600, QStringLiteral("Lumori Test"));
    // SetContext leaves the button as Close from the first export; it is set back so Export runs
    // again.
    ctl->btnExport->setText(QStringLiteral("Export")); // the same dialog once more
    fillValid(marked);
    ctl->cmbCopyrightUsage->setCurrentText(QStringLiteral("Protect only"));
    // Choosing Protect only selects PNG even though fillValid chose JPEG.
    EXPECT_TRUE(ctl->optImageFormat[0]->isChecked());
    ctl->btnExport_Click();

    const QString xml = QString::fromLatin1(testsupport::readFile(marked + QStringLiteral("Holiday A & B.xml")));
    // The slide-show element names the mask file and the target size.
    EXPECT_TRUE(xml.contains(QStringLiteral("CopyrightFilename=\"Reference5\" TargetResolution=\"800 x 600\"")));
    QImage a(plain + QStringLiteral("Images/pic1.png")), b(marked + QStringLiteral("Images/pic1.png"));
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    // Both pictures in one format, so == compares pixels only.
    a = a.convertToFormat(QImage::Format_RGB32);
    b = b.convertToFormat(QImage::Format_RGB32);
    // Protection changes the written picture.
    EXPECT_NE(a, b);
    ProtectionMasks masks;
    masks.clause = BuildClauseMask(ctl->txtCopyright->text(), ctl->cmbCopyrightFont->currentText(), {800, 600});
    masks.frame = BuildFrameMask({800, 600});
    QImage mask(marked + QStringLiteral("Reference5"));
    EXPECT_EQ(mask.convertToFormat(QImage::Format_RGB32), masks.clause);
    // ApplyProtection on the protected picture with the same masks gives back the unprotected
    // export pixel for pixel.
    ApplyProtection(b, masks, marked + QStringLiteral("Images/pic1.png"));
    EXPECT_EQ(a, b);
}

TEST_F(ExportTest, SlideShowSettingsReachTheDialog)
{
    // Slide-show settings live under section SS, read when Settings is given.
    grenlow::ContextCls ss;
    ss.Value(QStringLiteral("SS"), QStringLiteral("PicTime"), QStringLiteral("7"));
    ss.Value(QStringLiteral("SS"), QStringLiteral("TextPerTime"), QStringLiteral("40"));
    ss.Value(QStringLiteral("SS"), QStringLiteral("MaxMagnification"), QStringLiteral("250"));
    // "True" ticks manual advance and "false" clears show descriptions.
    ss.Value(QStringLiteral("SS"), QStringLiteral("ManualAdvance"), QStringLiteral("True"));
    ss.Value(QStringLiteral("SS"), QStringLiteral("ShowText"), QStringLiteral("false"));
    ss.Value(QStringLiteral("SS"), QStringLiteral("Transition"), QStringLiteral("none"));
    ctl->Settings(&ss);
    EXPECT_EQ(ctl->txtDisplayTime->text(), QStringLiteral("7"));
    EXPECT_EQ(ctl->txtPerDesc->text(), QStringLiteral("40"));
    EXPECT_EQ(ctl->maxMagnification(), 250);
    EXPECT_TRUE(ctl->chkManualAdvance->isChecked());
    EXPECT_FALSE(ctl->chkShowDescriptions->isChecked());
    // The transition check compares case-sensitively: only "None" suppresses transitions.
    EXPECT_FALSE(ctl->chkSuppressTransitions->isChecked()); // "none" is not "None"
    ss.Value(QStringLiteral("SS"), QStringLiteral("Transition"), QStringLiteral("None"));
    // A MaxMagnification that is not a number reads as 1000 without an error report, as a missing
    // one does.
    ss.Value(QStringLiteral("SS"), QStringLiteral("MaxMagnification"), QStringLiteral("lots"));
    ctl->Settings(&ss);
    EXPECT_TRUE(ctl->chkSuppressTransitions->isChecked());
    EXPECT_EQ(ctl->maxMagnification(), 1000); // not a number: 1000, and the work goes on
    EXPECT_EQ(testsupport::errorMessages(svc), 0);
}

TEST_F(ExportTest, RootFieldCheck)
{
    // Each row sets the root, queues answers, runs the field's validation and checks cancel and
    // the single prompt's ending.
    struct Case {
        const char* root;
        std::deque<qint16> answers;
        bool cancel;
        QString prompt;
    } cases[] = {
        {"", {}, false, {}},
        {"Disc", {}, true, QStringLiteral("The requested drive does not exist")},
        {"/media/cdrom", {}, false, {}}, // the drive's own root
        {"/media/cdrom/x", {1}, false, QStringLiteral("Do you wish to keep this setting?")},
        {"/media/cdrom/x", {2}, true, QStringLiteral("Do you wish to keep this setting?")},
    };
    for (const Case& c : cases) {
        svc.clear();
        svc.msgboxAnswers = c.answers;
        ctl->txtCDRoot->setText(QString::fromUtf8(c.root));
        bool cancel = false;
        ctl->txtCDRoot_Validate(cancel);
        EXPECT_EQ(cancel, c.cancel) << c.root;
        const QStringList p = prompts();
        if (c.prompt.isEmpty())
            EXPECT_TRUE(p.isEmpty()) << c.root;
        else
            EXPECT_TRUE(p.size() == 1 && p.first().endsWith(c.prompt)) << c.root;
    }
}

TEST_F(ExportTest, PicturesOnOtherVolumesAndTakenNames)
{
    // Ids 1 and 2 get real files, then the volume table is replaced by one without the CD-ROM. The
    // root volume gets its own serial number and volume name.
    pictures(2);
    scripting::Volume rootfs;
    rootfs.letter = QStringLiteral("C");
    rootfs.mountPoint = QStringLiteral("/");
    rootfs.availableSpace = 1ull << 36;
    rootfs.serialNumber = 0x1234;
    rootfs.volumeName = QStringLiteral("SYSTEM");
    scripting::Volume card;
    card.letter = QStringLiteral("E");
    card.mountPoint = QStringLiteral("/media/card");
    card.ready = false;
    scripting::setVolumeTable(std::make_shared<scripting::FixedVolumeTable>(QList<scripting::Volume>{rootfs, card}));
    struct VolumeFeed : Feed {
        // Adds volume facts to Feed's answer. Id 2 is catalogued on a volume whose serial and name
        // differ from any in the table, and id 3 lies on the unready card. Both count as
        // unavailable.
        void GetFileDetails(qint32& Id, QString& filename, qint32& rot, qint32& sn, QString& vol, qint32& a, qint32& b,
                            qint32& c, qint32& d, QString& note, qint32& pos) override
        {
            Feed::GetFileDetails(Id, filename, rot, sn, vol, a, b, c, d, note, pos);
            if (Id == 2) { // catalogued on another volume
                sn = 0x9999;
                vol = QStringLiteral("OTHER");
            }
            if (Id == 3)
                filename = QStringLiteral("/media/card/DCIM/p.jpg"); // an unready drive
        }
    } volumes;
    // volumes has a map of its own, so the paths are copied into it.
    volumes.files = feed.files;
    ctl->setEvents(&volumes);
    // Four entries: id 1 twice, ids 2 and 3 once. The status therefore reads 4 of 4, with 2
    // missing or bad.
    ctl->ids(automation::IdList{1, {1, 2, 3, 1}});
    ctl->OrigSeqIds(automation::IdList{1, {1, 2, 3}});
    const QString root = testsupport::makeFolder(QStringLiteral("volumes")) + QLatin1Char('/');
    // Names an earlier export left push the number up.
    testsupport::writeFile(root + QStringLiteral("Images/pic1.jpg"), "earlier");
    testsupport::writeFile(root + QStringLiteral("Images/pic1 (1).jpg"), "earlier");
    fillValid(root);
    svc.msgboxAnswers = {6};
    ctl->btnExport_Click();
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("Images/pic1 (2).jpg")));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("Images/pic1 (3).jpg"))); // id 1 listed twice, converted once
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("Images/pic2.jpg")));
    EXPECT_EQ(ctl->unavailableCount(), 2);
    EXPECT_TRUE(prompts().last().startsWith(QStringLiteral("EXPORT STATISTICS\r\n\r\nUnavailable images: \t2\r\n")));
    EXPECT_EQ(ctl->lblStatus->text(), QStringLiteral("Processed 4 of 4 time remaining: 0:00     MISSING/BAD: 2"));
    const QString xml = QString::fromLatin1(testsupport::readFile(root + QStringLiteral("Holiday A & B.xml")));
    // Only id 1 reaches the slide-show file, under its numbered name.
    EXPECT_TRUE(xml.contains(QStringLiteral("<image filename=\"Images\\pic1 (2).jpg\">")));
    EXPECT_EQ(xml.count(QStringLiteral("<image ")), 1);
    // volumes is a local; the control is pointed back at feed before it goes out of scope.
    ctl->setEvents(&feed);
}

TEST_F(ExportTest, DisplayedClauseStandsOnACheckerboard)
{
    pictures(1);
    const QString root = testsupport::makeFolder(QStringLiteral("display")) + QLatin1Char('/');
    fillValid(root);
    // Display only: fillValid's JPEG choice gives way to PNG, and no mask file is written beside
    // the pictures.
    ctl->cmbCopyrightUsage->setCurrentText(QStringLiteral("Display only"));
    ctl->btnExport_Click();
    const QImage out(root + QStringLiteral("Images/pic1.png"));
    ASSERT_EQ(out.size(), QSize(800, 600));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("Reference4"))); // no mask for display only
    // The box bottom right is a checkerboard: some pure black pixels next to picture pixels.
    int black = 0;
    for (int x = 700; x < 795; ++x)
        black += out.pixel(x, 596) == qRgb(0, 0, 0);
    EXPECT_GT(black, 20);
    EXPECT_TRUE(prompts().isEmpty() || !prompts().last().startsWith(QStringLiteral("Applying copyright")));
}

TEST_F(ExportTest, InitialisationWithoutPreferencesIsReportedAndClearsItsFlags)
{
    QWidget other;
    auto* c = new ExportPicSet(&other);
    c->setObjectName(QStringLiteral("exportpicset1"));
    svc.clear();
    // With no preferences given, SetContext reports one error from InitializeControl. It still
    // clears the initialising flag and leaves what's-this ids at 0, unshifted.
    c->SetContext(&svc, 100, 2600, QStringLiteral("X")); // no UserContext given
    ASSERT_EQ(testsupport::errorMessages(svc), 1);
    EXPECT_EQ(svc.reports().last().source, QStringLiteral("Ombrell/ExportPicSet/InitializeControl"));
    EXPECT_FALSE(c->initialising());
    EXPECT_EQ(ExportPicSet::whatsThisId(c->txtCDRoot), 0);
}

// The first show runs the usage guide; its failure is reported, and that report can
// fail itself: with an earlier error still recorded, the services object writes the
// second-error block, which a full session log refuses. That failure cannot leave the
// show event: the run ends on it (the unmanaged-error box once the show has ended, the
// event loops told to end with 1), and nothing more is reported.
TEST_F(ExportTest, AReportThatFailsInTheFirstShowEndsTheRun)
{
    // Services whose guide raises file not found. A preserve call that finds an error already
    // recorded raises error 61 after recording.
    struct FullLog : RecordingServices {
        void Tutorial(QWidget*, const QString&, const QString&, bool, bool) override
        {
            automation::raise(automation::ErrFileNotFound, QStringLiteral("Guide"), QStringLiteral("File not found"));
        }
        void AppErrorPreserve(const QString& gContext, const QString& activity) override
        {
            const bool held = hasRecord();
            RecordingServices::AppErrorPreserve(gContext, activity);
            if (held)
                automation::raise(61, QStringLiteral("Tessaly/Fundamentals/SessionLogWrite"),
                                  QStringLiteral("Disk full"));
        }
    } full;
    full.applicationPath = app;
    QWidget other;
    auto* c = new ExportPicSet(&other);
    c->setObjectName(QStringLiteral("exportpicset1"));
    c->UserContext(&user);
    c->Settings(&settings);
    c->SetContext(&full, 5000, 2600, QStringLiteral("Lumori Test"));
    // Setting up must leave no record and no untrapped error, so what follows comes from the show
    // alone.
    ASSERT_FALSE(full.hasRecord());
    ASSERT_FALSE(forms::untrappedError());
    // Marks an earlier error as held, so the guide's failure report in the show raises 61.
    full.record.number = 61; // an earlier error whose entry the log could not take
    full.record.description = QStringLiteral("Disk full");
    full.clear();
    forms::clearShownLog();
    // The first show runs the guide. Its failure cannot leave the show event, so the run ends with
    // error 61 recorded as untrapped.
    other.show();
    const std::optional<automation::Error> ended = forms::untrappedError();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->number, 61);
    // One preserve call, the one that failed, and nothing logged after it.
    EXPECT_EQ(full.callsTo(QStringLiteral("AppErrorPreserve")).size(), 1);
    EXPECT_TRUE(full.callsTo(QStringLiteral("AppErrorLog")).isEmpty());
    // No box runs inside the show: it is shown once the show has ended.
    EXPECT_TRUE(forms::shownLog().isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([] { return !forms::shownLog().isEmpty(); }));
    ASSERT_EQ(forms::shownLog().size(), 1);
    EXPECT_EQ(forms::shownLog().first().title, QStringLiteral("Lumori Test: UNMANAGED ERROR"));
    EXPECT_TRUE(forms::shownLog().first().text.contains(
        QStringLiteral("The error occurred in Ombrell/ExportPicSet/UserControl_Activate")))
        << qPrintable(forms::shownLog().first().text);
}

// A picture that cannot be written whole, past a file-size limit or on a full volume,
// ends the run through its error path: the failure is reported, no picture is left in
// the image folder, the status line never claims the set, and the earlier slide-show
// file of that name stays as it was.
TEST_F(ExportTest, AFullDiskEndsTheRunAndKeepsTheOldSlideShowFile)
{
    // Two ways to fail a write: a per-process file-size limit, and a small mounted volume filled
    // before export. The volume case is skipped where this process cannot mount one.
    enum class Full { SizeLimit, SmallVolume };
    for (const Full how : {Full::SizeLimit, Full::SmallVolume}) {
        SCOPED_TRACE(how == Full::SizeLimit ? "size limit" : "full volume");
        std::optional<testsupport::SmallVolume> volume;
        QString root = testsupport::makeFolder(QStringLiteral("fulldisc"));
        if (how == Full::SmallVolume) {
            volume.emplace(QStringLiteral("fullvolume"));
            if (!volume->mounted()) {
                std::printf("skipped the full volume: this process may not mount a tmpfs\n");
                continue;
            }
            root = volume->path();
        }
        root += QLatin1Char('/');
        // The pictures are written before the root is filled, into the src folder outside the
        // small volume.
        pictures(3);
        // What an earlier export left: the supporting files, the image folder and the
        // slide-show file.
        for (const char* name : {"_ISource2.dll", "autorun.inf", "res/skin.txt"})
            testsupport::writeFile(root + QLatin1String(name), "x");
        QDir().mkpath(root + QStringLiteral("Images"));
        // The earlier slide-show file's bytes, which must survive the failed export.
        const QByteArray old = "<?xml version=\"1.0\" standalone=\"yes\" ?>\r\n<lumori_slide_show title=\"old\">\r\n";
        const QString xml = testsupport::writeFile(root + QStringLiteral("Holiday A & B.xml"), old);
        // A loop pass may inherit Close and a hidden Cancel; both are reset before SetContext and
        // fillValid.
        ctl->btnExport->setText(QStringLiteral("Export"));
        ctl->btnExport->show();
        ctl->btnCancel->show();
        ctl->SetContext(&svc, 5000, 2600, QStringLiteral("Lumori Test"));
        fillValid(root);
        svc.clear();
        // Both answers are Yes: the export goes on and is allowed to overwrite, yet the old file
        // must still be there afterwards.
        svc.msgboxAnswers = {6, 6}; // go on in a root that holds files; overwrite the slide-show file
        {
            // The limit holds only inside this block: 16 KiB per file written during Export,
            // lifted before the checks below.
            std::optional<testsupport::FileSizeLimit> limit;
            if (how == Full::SizeLimit)
                limit.emplace(16 * 1024);
            else
                volume->fill();
            ctl->btnExport_Click();
        }
        // Logged at each level it passed, shown to the user once.
        EXPECT_EQ(testsupport::errorMessages(svc), 1);
        const auto reports = svc.reports();
        ASSERT_FALSE(reports.isEmpty());
        const QString reason = how == Full::SizeLimit ? QStringLiteral("File too large")
                                                      : QStringLiteral("No space left on device");
        EXPECT_TRUE(reports.last().description.contains(reason)) << qPrintable(reports.last().description);
        EXPECT_TRUE(reports.last().description.contains(QStringLiteral("pic1.jpg"))) << qPrintable(reports.last().description);
        EXPECT_EQ(testsupport::readFile(xml), old);
        // Hidden files included, so no partial or temporary picture stays in the image folder.
        EXPECT_TRUE(QDir(root + QStringLiteral("Images")).entryList(QDir::Files | QDir::Hidden).isEmpty());
        // The status line must not claim all three pictures.
        EXPECT_FALSE(ctl->lblStatus->text().contains(QStringLiteral("Processed 3 of 3")));
        EXPECT_EQ(ctl->btnExport->text(), QStringLiteral("Close"));
    }
}

TEST_F(ExportTest, NamesFromTheWildOnADiscReadOnWindows)
{
    // Names that differ only in letter case, a device name, a name beyond ASCII, and a
    // picture named relative to the current folder.
    const QString src = testsupport::makeFolder(QStringLiteral("wild"));
    // café is beyond ASCII, Case and case differ only in letter case, CON is a device name on
    // Windows, and rel.jpg is given to the control as a path relative to the current folder.
    const QStringList names = {QStringLiteral("caf\u00E9.jpg"), QStringLiteral("Case.jpg"), QStringLiteral("case.jpg"),
                               QStringLiteral("CON.jpg"), QStringLiteral("rel.jpg")};
    automation::IdList ids{1, {}};
    for (int i = 0; i < names.size(); ++i) {
        writeJpeg(src + u'/' + names[i], 400, 300, QColor(50 * i, 90, 140));
        feed.files[i + 1] = src + u'/' + names[i];
        ids.ids << i + 1;
    }
    // Id 5's path is relative, found only while the current folder is src. The export runs inside
    // that window, and the old folder is restored after.
    feed.files[5] = QStringLiteral("rel.jpg");
    const QString kept = QDir::currentPath();
    QDir::setCurrent(src);
    ctl->ids(ids);
    ctl->OrigSeqIds(ids);
    const QString root = testsupport::makeFolder(QStringLiteral("wilddisc")) + u'/';
    fillValid(root);
    ctl->btnExport_Click();
    QDir::setCurrent(kept);

    EXPECT_EQ(ctl->unavailableCount(), 0);
    const QStringList written = QDir(root + QStringLiteral("Images")).entryList(QDir::Files, QDir::Name);
    // Sorted by name: case (1) follows Case because the names collide on a case-blind disc, and
    // CON becomes CON (1) because CON is refused there.
    EXPECT_EQ(written, (QStringList{"CON (1).jpg", "Case.jpg", "caf\u00E9.jpg", "case (1).jpg", "rel.jpg"}));
    // The slide-show file: ASCII alone, well-formed for any XML reader, the names intact.
    const QByteArray bytes = testsupport::readFile(root + QStringLiteral("Holiday A & B.xml"));
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" standalone=\"yes\" ?>\r\n"));
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }));
    EXPECT_TRUE(bytes.contains("<image filename=\"Images\\caf&#233;.jpg\">"));
    QXmlStreamReader reader(bytes);
    QStringList files;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("image"))
            files << reader.attributes().value(QStringLiteral("filename")).toString();
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // In id order 1..5, with the renamed names Windows can open.
    EXPECT_EQ(files, (QStringList{"Images\\caf\u00E9.jpg", "Images\\Case.jpg", "Images\\case (1).jpg",
                                  "Images\\CON (1).jpg", "Images\\rel.jpg"}));
}

namespace {

// The names an XML reader reads from the slide-show file, as python's reader gives them:
// expat applies the document type's attribute types, so an ID value's blanks are
// normalised as every validating or DTD-aware reader does.
QStringList filenamesAsXmlReadersReadThem(const QString& xmlPath)
{
    // python3 parses the file with xml.dom.minidom and prints the image filenames as a JSON array.
    // minidom applies the document type's attribute types, unlike QXmlStreamReader here.
    static const char* const script = R"PY(
import json, sys, xml.dom.minidom
doc = xml.dom.minidom.parse(sys.argv[1])
print(json.dumps([e.getAttribute('filename') for e in doc.getElementsByTagName('image')]))
)PY";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), xmlPath});
    // If python3 does not finish within the allowance or exits non-zero, its error output fails
    // the test and an empty list is returned, so the caller's comparison fails as well.
    if (!p.waitForFinished(testsupport::ChildProgramAllowanceMs) || p.exitCode() != 0) {
        ADD_FAILURE() << "python3: " << p.readAllStandardError().toStdString();
        return {};
    }
    QStringList out;
    for (const QJsonValue& v : QJsonDocument::fromJson(p.readAllStandardOutput()).array())
        out << v.toString();
    return out;
}

} // namespace

// Pictures named with bytes that are not UTF-8, runs of blanks, blanks at the ends,
// markup quotes and characters Windows refuses: every name the slide-show file gives
// is a file on the disc, and every picture written is listed.
TEST_F(ExportTest, EveryListedPictureIsOnTheDisc)
{
    const QString src = testsupport::makeFolder(QStringLiteral("names"));
    // Byte names: 0xE9 alone is not UTF-8, two names differ only by a double blank, one has blanks
    // at both ends, one has UTF-8 guillemets, one has characters Windows refuses, and two hold a
    // tab or a line break.
    const QList<QByteArray> names = {"caf\xe9.jpg", "Holiday  2024.jpg", "Holiday 2024.jpg", "  ends  .jpg",
                                     "\xc2\xab" "Best\xc2\xbb.jpg", "a:b?c|d<e>f.jpg", "tab\there.jpg",
                                     "line\nbreak.jpg"};
    automation::IdList ids{1, {}};
    for (int i = 0; i < names.size(); ++i) {
        const QString plain = src + QStringLiteral("/plain.jpg");
        writeJpeg(plain, 320, 240, QColor(30 * i, 90, 140));
        // The name is built from bytes and given to rename, since some of these bytes cannot come
        // from a QString path by encodeName.
        const QByteArray path = QFile::encodeName(src) + '/' + names[i];
        ASSERT_EQ(::rename(QFile::encodeName(plain).constData(), path.constData()), 0);
        feed.files[i + 1] = fsname::decode(path); // the host hands names over as the file layer reads them
        ids.ids << i + 1;
    }
    ctl->ids(ids);
    ctl->OrigSeqIds(ids);
    const QString root = testsupport::makeFolder(QStringLiteral("namesdisc")) + u'/';
    fillValid(root);
    ctl->btnExport_Click();

    EXPECT_EQ(ctl->unavailableCount(), 0);
    // With nothing missing the status line has no MISSING/BAD part.
    EXPECT_EQ(ctl->lblStatus->text(), QStringLiteral("Processed 8 of 8 time remaining: 0:00"));
    const QStringList listed = filenamesAsXmlReadersReadThem(root + QStringLiteral("Holiday A & B.xml"));
    // Each refused or blank character becomes _, so "a:b?c|d<e>f.jpg" gives a_b_c_d_e_f.jpg. The
    // double blank becomes one and then collides with the other Holiday picture, which takes (1).
    // The blanks at the ends go, and 0xE9 reads as é.
    EXPECT_EQ(listed.join(u'|').toStdString(),
              QStringLiteral("Images\\caf\u00E9.jpg|Images\\Holiday 2024.jpg|Images\\Holiday 2024 (1).jpg|Images\\ends.jpg|"
                             "Images\\_Best_.jpg|Images\\a_b_c_d_e_f.jpg|Images\\tab_here.jpg|Images\\line_break.jpg")
                  .toStdString());
    // Each listed name, with backslashes turned into slashes, must be a regular file under the
    // root.
    for (const QString& name : listed) {
        struct stat st {};
        const QByteArray onDisc = (root + QString(name).replace(u'\\', u'/')).toUtf8();
        EXPECT_TRUE(::stat(onDisc.constData(), &st) == 0 && S_ISREG(st.st_mode)) << name.toStdString();
    }
    // Nothing on the disc the file does not name.
    const QStringList written = QDir(root + QStringLiteral("Images")).entryList(QDir::Files);
    // As many files in Images as names listed, so nothing written is left out of the file.
    EXPECT_EQ(written.size(), listed.size());
}
