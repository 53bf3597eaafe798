// ExportForDVD on a form: stored preferences, field checks, the Export chain, the run
// with real pictures and a recording host, cancel, and the library-wide reference.

#include "DvdFixture.h"

#include "tests/common/FullDisk.h"

#include "platform/automation/FileNames.h"
#include "platform/system/System.h"
#include "platform/forms/ColorDialog.h"
#include "platform/forms/Modal.h"
#include "platform/imaging/ImageControl.h"

#include "controls/textsel/KvTextSel.h"

#include <QCheckBox>
#include <cstdio>
#include <unistd.h>
#include <optional>
#include <unistd.h>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

using namespace dvdtest;

namespace {
// The primary screen's width; the default output width is this, and the default height is three
// quarters of it (1920 gives 1440).
QString screenWidthText() { return QString::number(QGuiApplication::primaryScreen()->geometry().width()); }
} // namespace

// With an empty user context, every stored preference falls back to its default.
TEST_F(DvdTest, EmptyPreferencesRestoreTheDefaults)
{
    EXPECT_EQ(f().txtDVDoutput->text(), QString());
    for (QCheckBox* c : {f().chkGenerateTitle, f().ChkGenerateSubTitles, f().chkCaptionImages, f().ChkOriginalImages,
                         f().chkGeneratePopup, f().chkGenerateTheEnd})
        EXPECT_TRUE(c->isChecked()) << c->objectName();
    EXPECT_FALSE(f().chkSuppressBlankCaptions->isChecked());
    EXPECT_FALSE(f().chkSuppressBlankCaptions->isHidden());
    EXPECT_TRUE(f().chkSuppressBlankCaptions->isEnabled());
    EXPECT_EQ(f().txtAspectAdj->text(), QStringLiteral("4:3"));
    EXPECT_EQ(f().txtOutputWidth->text(), screenWidthText());
    EXPECT_EQ(f().txtOutputHeight->text(),
              QString::number(QGuiApplication::primaryScreen()->geometry().width() * 3 / 4));
    EXPECT_EQ(f().txtGammaAdj->text(), QStringLiteral("0"));
    EXPECT_EQ(f().txtAspectAdjWidth->text(), QStringLiteral("1.0")); // first use: 1.0
    EXPECT_EQ(f().txtAspectAdjHeight->text(), QStringLiteral("1.0"));
    EXPECT_EQ(f().txtFontSizAdjPct->text(), QStringLiteral("200"));
    EXPECT_EQ(f().txtSoften->text(), QStringLiteral("500"));
    EXPECT_FALSE(f().chkFixedSize->isChecked());
    EXPECT_EQ(f().txtBorderLeft->text(), QStringLiteral("2.2"));
    EXPECT_EQ(f().txtBorderBottom->text(), QStringLiteral("3.8"));
    // With no colour stored, the border colour is 0.
    EXPECT_EQ(dvd->borderColour(), 0u);
    EXPECT_FLOAT_EQ(dvd->AspectRatio(), 4.0f / 3.0f);
}

TEST_F(DvdTest, PreferencesRoundTripAndStoredValues)
{
    f().txtDVDoutput->setText(QStringLiteral("/data/out/"));
    f().chkGenerateTitle->setChecked(false);
    f().ChkOriginalImages->setChecked(false);
    f().txtAspectAdj->setText(QStringLiteral("16:9"));
    f().txtGammaAdj->setText(QStringLiteral("-20"));
    f().txtOutputWidth->setText(QStringLiteral("720"));
    f().txtAspectAdjWidth->setText(QStringLiteral("0.9"));
    f().txtFontSizAdjPct->setText(QStringLiteral("150"));
    f().txtSoften->setText(QStringLiteral(" 300 "));
    f().chkFixedSize->setChecked(true);
    f().txtBorderTop->setText(QStringLiteral("4.5"));
    f().chkGenerateTheEnd->setChecked(false);
    // Unchecked boxes are stored as "0" under the arDVDExport section; the border colour is stored
    // even though it was never set.
    dvd->SaveFormSettings();
    EXPECT_EQ(user.Value(QStringLiteral("arDVDExport"), QStringLiteral("BorderColor")), QStringLiteral("0"));
    EXPECT_EQ(user.Value(QStringLiteral("arDVDExport"), QStringLiteral("OriginalImages")), QStringLiteral("0"));

    // Rebuilding the control makes it read back everything that was stored in user.
    delete dvd;
    make();
    EXPECT_EQ(f().txtDVDoutput->text(), QStringLiteral("/data/out/"));
    EXPECT_FALSE(f().chkGenerateTitle->isChecked());
    EXPECT_FALSE(f().ChkOriginalImages->isChecked());
    // The suppress-blank-captions box is only shown when captioned and original slides are both
    // checked, and here original images are off.
    EXPECT_TRUE(f().chkSuppressBlankCaptions->isHidden()); // only with both kinds
    EXPECT_FALSE(f().chkSuppressBlankCaptions->isEnabled());
    EXPECT_EQ(f().txtAspectAdj->text(), QStringLiteral("16:9"));
    // The height is derived from the width and the ratio: 720 * 9 / 16 = 405.
    EXPECT_EQ(f().txtOutputHeight->text(), QStringLiteral("405"));
    EXPECT_EQ(f().txtGammaAdj->text(), QStringLiteral("-20"));
    EXPECT_EQ(f().txtAspectAdjWidth->text(), QStringLiteral("0.9"));
    EXPECT_EQ(f().txtFontSizAdjPct->text(), QStringLiteral("150"));
    EXPECT_EQ(f().txtSoften->text(), QStringLiteral(" 300 ")); // untrimmed
    EXPECT_TRUE(f().chkFixedSize->isChecked());
    EXPECT_EQ(f().txtBorderTop->text(), QStringLiteral("4.5"));
    EXPECT_TRUE(f().chkGenerateTheEnd->isChecked()); // not stored

    // A width that is not a number gives the screen width; blank soften the default.
    user.Value(QStringLiteral("arDVDExport"), QStringLiteral("OutputWidth"), QStringLiteral("wide"));
    // A non-numeric width and a blank soften are replaced by their defaults, not kept as text.
    user.Value(QStringLiteral("arDVDExport"), QStringLiteral("Soften"), QStringLiteral("   "));
    // Restores from the same context without rebuilding the control.
    dvd->RestoreFormSettings();
    EXPECT_EQ(f().txtOutputWidth->text(), screenWidthText());
    EXPECT_EQ(f().txtSoften->text(), QStringLiteral("500"));
}

TEST_F(DvdTest, SettingsDecideCaptionsAndNamesAreSanitised)
{
    // Settings is handed over a second time with ShowText False, so caption slides are unchecked
    // and the text selector is disabled.
    ss.Value(QStringLiteral("SS"), QStringLiteral("ShowText"), QStringLiteral("False"));
    dvd->Settings(&ss);
    EXPECT_FALSE(f().chkCaptionImages->isChecked());
    EXPECT_FALSE(f().KvTextSel1->Enabled());
    EXPECT_TRUE(f().chkSuppressBlankCaptions->isHidden());
    // Two requests: one from make(), and one from the second Settings call.
    EXPECT_EQ(host.events.count(QStringLiteral("GetAvailableTextFields")), 2);

    // The title keeps the name as given; the subfolder drops "/" and ":" and turns "." into "-",
    // so "Rome/Paris: 2003.1" becomes "RomeParis 2003-1".
    dvd->PictureSetName(QStringLiteral("Rome/Paris: 2003.1"));
    EXPECT_EQ(f().txtShowTitle->text(), QStringLiteral("Rome/Paris: 2003.1"));
    EXPECT_EQ(f().txtSubfolder->text(), QStringLiteral("RomeParis 2003-1"));
    // A name made only of dropped characters leaves the subfolder empty.
    dvd->PictureSetName(QStringLiteral("/:*"));
    EXPECT_EQ(f().txtSubfolder->text(), QString());
}

TEST_F(DvdTest, FieldChecks)
{
    struct Case {
        const char* ratio;
        bool passes;
        QStringList messages;
    } cases[] = {
        {"4:3", true, {}},
        {"16:9", true, {}},
        {"1.85:1", true, {}},
        {"4/3", false, {"The aspect ration must be in the form: 4:3"}},
        {"4:3:1", false, {"The aspect ration must be in the form: 4:3"}},
        {"a:3", false, {"The width ratio must be numeric"}},
        {"a:b", false, {"The width ratio must be numeric", "The height ratio must be numeric"}},
        {":", false, {"The width ratio must be numeric", "The height ratio must be numeric"}},
        {"4:0", false, {"The aspect ration must be in the form: 4:3"}},
    };
    // The width stays at 720 throughout, so an accepted 16:9 ratio gives a height of 405.
    f().txtOutputWidth->setText(QStringLiteral("720"));
    for (const Case& c : cases) {
        services.clear();
        // Each case starts from an accepted 16:9 ratio, so a refused ratio can be seen to leave
        // the height and AspectRatio() as the last accepted one set them.
        f().txtAspectAdj->setText(QStringLiteral("16:9"));
        ASSERT_TRUE(dvd->checkRatioField());
        const QString height = f().txtOutputHeight->text();
        EXPECT_EQ(height, QStringLiteral("405"));
        services.clear();
        // The ratio must have exactly one ":" and a non-zero height; "4:0" gets the form message,
        // and "a:b" or ":" get one numeric message for each side.
        f().txtAspectAdj->setText(QString::fromLatin1(c.ratio));
        EXPECT_EQ(dvd->checkRatioField(), c.passes) << c.ratio;
        EXPECT_EQ(messages(), c.messages) << c.ratio;
        if (!c.passes) {
            EXPECT_EQ(f().txtOutputHeight->text(), height) << c.ratio; // unchanged
            EXPECT_FLOAT_EQ(dvd->AspectRatio(), 16.0f / 9.0f) << c.ratio;
        }
        // Every validation message box carries "Form Validation" as its third argument.
        for (const auto& call : services.callsTo(QStringLiteral("Msgbox")))
            EXPECT_EQ(call.args.value(2), QStringLiteral("Form Validation"));
    }

    // The output location: a missing folder is created on Yes and gets its "/".
    services.clear();
    const QString fresh = dir + QStringLiteral("/made/here");
    f().txtDVDoutput->setText(fresh);
    // 6 answers Yes to creating the folder; 7 below answers No, which refuses the location and
    // creates nothing.
    services.msgboxAnswers = {6};
    EXPECT_TRUE(dvd->checkOutputLocationField());
    EXPECT_TRUE(QFileInfo(fresh).isDir());
    // The created location is given a trailing "/".
    EXPECT_EQ(f().txtDVDoutput->text(), fresh + u'/');
    f().txtDVDoutput->setText(dir + QStringLiteral("/not/made"));
    services.msgboxAnswers = {7};
    EXPECT_FALSE(dvd->checkOutputLocationField());
    EXPECT_FALSE(QFileInfo(dir + QStringLiteral("/not")).exists());
    // A relative path names no drive and is refused with its own message.
    f().txtDVDoutput->setText(QStringLiteral("relative/path"));
    services.clear();
    EXPECT_FALSE(dvd->checkOutputLocationField());
    EXPECT_EQ(messages(), QStringList{"The requested drive does not exist"});
}

TEST_F(DvdTest, BorderColourDialogStartsFromItsLastColour)
{
    forms::clearAnswers();
    // The queued colour is taken by the dialog on the first click; the Cancel queued next leaves
    // the colour as it was.
    forms::queueColorChoice(QColor(10, 20, 30));
    f().btnSetBorderColor->click();
    EXPECT_EQ(dvd->borderColour(), forms::fromQColor(QColor(10, 20, 30)));
    forms::queueClick(QStringLiteral("Cancel"));
    f().btnSetBorderColor->click();
    EXPECT_EQ(dvd->borderColour(), forms::fromQColor(QColor(10, 20, 30))); // unchanged
    // No answer is left in the queue, so each click used exactly one.
    EXPECT_EQ(forms::pendingAnswers(), 0);
}

TEST_F(DvdTest, ExportChainRefusals)
{
    // A CD-ROM, a drive that is not ready and a full drive, each mounted under dir.
    auto volume = [&](const char* sub, scripting::DriveType type, bool readyDrive, quint64 freeSpace) {
        // Each volume is mounted under dir, so an output path beneath that mount point is matched
        // to this entry and not to the root volume.
        scripting::Volume v;
        v.letter = QString::fromLatin1(sub).toUpper();
        v.mountPoint = dir + u'/' + QLatin1String(sub);
        QDir().mkpath(v.mountPoint);
        v.type = type;
        v.ready = readyDrive;
        v.freeSpace = freeSpace;
        volumes->entries() << v;
        return v.mountPoint;
    };
    // A CD-ROM with 1000 bytes free, a removable drive that is not ready, and a fixed drive with 0
    // free.
    const QString cd = volume("cd", scripting::CDRom, true, 1000);
    const QString notReady = volume("nr", scripting::Removable, false, 1000);
    const QString full = volume("full", scripting::Fixed, true, 0);
    const QString out = dir + QStringLiteral("/out");
    const QString windows = os::windowsFolder();

    struct Case {
        const char* what;
        std::function<void()> setUp;
        std::deque<qint16> answers;
        QString firstMessage; // prefix
        bool exports;
    } cases[] = {
        {"empty location", [&] { f().txtDVDoutput->clear(); }, {}, "The folder in which to output", false},
        {"program files", [&] { f().txtDVDoutput->setText(dir + "/c/program files/x"); }, {}, "For stability reasons the folder in which to", false},
        {"windows folder", [&] { f().txtDVDoutput->setText(windows.toUpper() == windows ? windows : windows + "/sub"); }, {}, "For stability reasons the folder in which you", false},
        {"no drive", [&] { f().txtDVDoutput->setText(QStringLiteral("nowhere")); }, {}, "The specified disk drive does not exist.", false},
        {"cd cancelled", [&] { f().txtDVDoutput->setText(cd + "/o"); }, {2}, "The specified disk drive (" + cd + ") is a CD-ROM. Normally", false},
        {"cd accepted", [&] { f().txtDVDoutput->setText(cd + "/o"); }, {1, 6}, "The specified disk drive (" + cd + ") is a CD-ROM. Normally", true},
        {"not ready", [&] { f().txtDVDoutput->setText(notReady + "/o"); }, {}, "The specified disk drive (" + notReady + ") is not ready.", false},
        {"no free space", [&] { f().txtDVDoutput->setText(full + "/o"); }, {2}, "The specified disk drive (" + full + ") reports no free space", false},
        {"bad subfolder", [&] { f().txtSubfolder->setText(QStringLiteral("..")); }, {}, "The subfolder must be a single folder name", false},
        {"no title", [&] { f().txtShowTitle->setText(QStringLiteral("   ")); }, {6}, "A slide show title must be specified.", false},
        {"factor low", [&] { f().txtAspectAdjWidth->setText(QStringLiteral("0.49")); }, {6}, "The aspect adjustment width for your output images is outside the range 0.5 to 2.0", false},
        {"factor high", [&] { f().txtAspectAdjHeight->setText(QStringLiteral("2.01")); }, {6}, "The aspect adjustment Height for your output images is outside the range 0.5 to 2.0", false},
        {"factor letters", [&] { f().txtAspectAdjWidth->setText(QStringLiteral("x")); }, {6}, "The aspect adjustment width for your output images is not numeric.", false},
        {"right border", [&] { f().txtBorderRight->setText(QStringLiteral("abc")); }, {6}, "The right border percentage must be numeric", false},
        {"width letters", [&] { f().txtOutputWidth->setText(QStringLiteral("wide")); }, {6}, "The output image width must be numeric", false},
        {"factors at the bounds", [&] { f().txtAspectAdjWidth->setText(QStringLiteral("0.5")); f().txtAspectAdjHeight->setText(QStringLiteral("2.0")); }, {6}, "", true},
        {"neither kind", [&] { f().chkCaptionImages->setChecked(false); f().ChkOriginalImages->setChecked(false); }, {}, "Neither captioned or original images", false},
    };
    // Each case gets a fresh control and fresh fields, so edits from one case cannot carry into
    // the next.
    for (const Case& c : cases) {
        delete dvd;
        make();
        ready(out);
        // Factors are reset to 1.0, so only the case's own setUp pushes a factor out of range.
        f().txtAspectAdjWidth->setText(QStringLiteral("1.0"));
        f().txtAspectAdjHeight->setText(QStringLiteral("1.0"));
        // A file left by an earlier export; the user asks to delete it.
        QDir().mkpath(out + QStringLiteral("/My Show"));
        // The earlier file makes the export ask whether to delete; after a refusal it must still
        // be there.
        testsupport::writeFile(out + QStringLiteral("/My Show/old.jpg"), "x");
        c.setUp();
        services.clear();
        services.msgboxAnswers = c.answers;
        // Once the case's queued answers are used up, every further box is answered 6; in "cd
        // accepted" the 1 goes past the CD warning and the 6 answers the deletion question.
        services.msgboxDefault = 6;
        dvd->pressExport();
        const QStringList shown = messages();
        // An empty prefix, as in the bounds case, only checks whether the export started.
        if (!c.firstMessage.isEmpty()) {
            // The first message of the chain that is not the deletion question.
            QString first;
            // The deletion question is skipped so the message compared is the first one from the
            // chain of checks.
            for (const QString& m : shown)
                if (!m.startsWith(QLatin1String("The output folder has"))) {
                    first = m;
                    break;
                }
            EXPECT_TRUE(first.startsWith(c.firstMessage)) << c.what << ": " << first;
        }
        EXPECT_EQ(dvd->ExportStarted(), c.exports) << c.what;
        if (!c.exports) {
            // Nothing deleted after a refusal.
            EXPECT_TRUE(QFile::exists(out + QStringLiteral("/My Show/old.jpg"))) << c.what;
            // After a refusal the button still reads Export; after a run it reads Close.
            EXPECT_EQ(f().btnExport->text(), QStringLiteral("Export")) << c.what;
        }
    }
}

TEST_F(DvdTest, RefusedFieldsTakeTheFocus)
{
    // The form is shown, so the refused field can actually take the focus.
    form.show();
    ready(dir + QStringLiteral("/out"));
    f().txtBorderRight->setText(QStringLiteral("abc"));
    services.msgboxDefault = 6;
    // The non-numeric right border is refused and its field takes the focus; the empty title is
    // then refused the same way on the second press.
    dvd->pressExport();
    EXPECT_EQ(form.focusWidget(), f().txtBorderRight);
    f().txtBorderRight->setText(QStringLiteral("2.2"));
    f().txtShowTitle->clear();
    dvd->pressExport();
    EXPECT_EQ(form.focusWidget(), f().txtShowTitle);
}

TEST_F(DvdTest, RunWritesTheSlidesInOrder)
{
    const QString out = dir + QStringLiteral("/out");
    // Three 400 x 300 pictures; the next lines replace picture 2 and point picture 3 at a missing
    // file.
    ready(out, 3);
    // Picture 2 is portrait and large, picture 3 is missing.
    QImage big(1200, 1600, QImage::Format_RGB32);
    big.fill(Qt::darkGreen);
    big.save(host.files[2], "JPG", 90);
    host.files[3] = dir + QStringLiteral("/missing.jpg");
    host.texts[1] = QStringLiteral("A caption & more");
    host.texts[2] = QStringLiteral("Second");
    host.subtitles[1] = QStringLiteral("Chapter one");
    host.notes[2] = QStringLiteral("A note that runs long enough to be broken over a few lines of its box");
    host.positions[2] = 12; // outside 0..9: the centre
    services.msgboxDefault = 6;
    dvd->pressExport();

    ASSERT_TRUE(dvd->ExportStarted());
    const QString folder = out + QStringLiteral("/My Show");
    // Only picture 1, which has a subtitle, gets an A slide, and only picture 2, which has a note,
    // gets a P slide; picture 3 gives no slide at all, and the title and end slides come first and
    // last.
    EXPECT_EQ(slideNames(folder), (QStringList{"0000-0 Slide Show Title.jpg", "0001-A pic1.jpg", "0001-C pic1.jpg",
                                               "0001-O pic1.jpg", "0002-C pic2.jpg", "0002-O pic2.jpg",
                                               "0002-P pic2.jpg", "9999-E The End.jpg"}));
    // Events in order; answers start empty for every picture.
    EXPECT_EQ(host.events.mid(host.events.indexOf(QStringLiteral("GetFileDetails 1"))),
              (QStringList{"GetFileDetails 1", "GetSubTitle 1", "GetDescriptiveText 1", "GetFileDetails 2",
                           "GetSubTitle 2", "GetDescriptiveText 2", "GetFileDetails 3"}));
    // Every slide decodes; without fixed size a 720 x 540 picture gets the borders.
    const QSize bordered(qRound(720 * 1.044), qRound(540 * 1.06));
    // With borders: 720 * 1.044 = 751.68 gives 752 and 540 * 1.06 = 572.4 gives 572; 1.044 matches
    // two 2.2% side borders and 1.06 a 2.2% plus 3.8% pair.
    EXPECT_EQ(imageSize(folder + QStringLiteral("/0001-O pic1.jpg")), bordered);
    EXPECT_EQ(imageSize(folder + QStringLiteral("/0001-C pic1.jpg")), bordered);
    EXPECT_EQ(imageSize(folder + QStringLiteral("/0000-0 Slide Show Title.jpg")), bordered);
    // The 1200 x 1600 portrait is fitted to a height of 540, giving a width of 540 * 1200 / 1600 =
    // 405, and the borders then make it 423 x 572.
    EXPECT_EQ(imageSize(folder + QStringLiteral("/0002-O pic2.jpg")), QSize(qRound(405 * 1.044), qRound(540 * 1.06)));
    // The captioned slide differs from the original only by its caption.
    const QImage o(folder + QStringLiteral("/0001-O pic1.jpg")), c(folder + QStringLiteral("/0001-C pic1.jpg"));
    EXPECT_NE(o, c);
    // round(751.68 * 0.022) + 5 = 17 + 5 = 22, a column just inside the left border; at row 40 the
    // caption has not drawn, and the margin of 12 allows for JPEG noise.
    const int left = qRound(720 * 1.044 * 0.022) + 5;
    EXPECT_LT(std::abs(qRed(o.pixel(left, 40)) - qRed(c.pixel(left, 40))), 12); // the top untouched
    // The missing picture is counted once, as unavailable, and reported.
    EXPECT_EQ(dvd->UnavailableCount(), 1);
    EXPECT_EQ(dvd->InvalidFormatCount(), 0);
    ASSERT_FALSE(messages().isEmpty());
    // The last box is the statistics summary, which reports two images exported.
    EXPECT_TRUE(messages().last().startsWith(QStringLiteral("EXPORT STATISTICS")));
    EXPECT_TRUE(messages().last().contains(QStringLiteral("Images Exported: \t\t2")));
    EXPECT_EQ(f().btnExport->text(), QStringLiteral("Close"));
    EXPECT_TRUE(f().btnCancel->isHidden());
    EXPECT_TRUE(f().frameCD->isHidden());
    EXPECT_FALSE(f().leadThumb->pixmap().isNull());
    // Export now reads Close and raises Completed.
    f().btnExport->click();
    EXPECT_EQ(host.completed, 1);
    // The preferences were stored by the export.
    EXPECT_EQ(user.Value(QStringLiteral("arDVDExport"), QStringLiteral("OutputWidth")), QStringLiteral("720"));
}

TEST_F(DvdTest, FixedSizeSlidesAreExactAndFactorsApply)
{
    const QString out = dir + QStringLiteral("/fixed");
    // Two portrait pictures, 300 x 400.
    ready(out, 2, QSize(300, 400));
    f().chkFixedSize->setChecked(true);
    f().txtAspectAdjWidth->setText(QStringLiteral("0.9"));
    f().chkGenerateTitle->setChecked(false);
    services.msgboxDefault = 6;
    dvd->pressExport();
    const QString folder = out + QStringLiteral("/My Show");
    const QStringList names = slideNames(folder);
    // Without a title slide: a C and an O slide for each of the 2 pictures, plus the end slide,
    // makes 5.
    ASSERT_EQ(names.size(), 5) << names.join(u',');
    // With fixed size, every slide is exactly 720 x 540, whatever the borders, factors or the
    // picture's shape.
    for (const QString& n : names)
        EXPECT_EQ(imageSize(folder + u'/' + n), QSize(720, 540)) << n;

    // Without fixed size the factors stretch the whole slide: 751.68 * 0.9.
    delete dvd;
    make();
    // Removing pic1 makes ready() write a new one at 720 x 540 instead of keeping the portrait.
    QFile::remove(dir + QStringLiteral("/pic1.jpg"));
    ready(dir + QStringLiteral("/stretched"), 1, QSize(720, 540));
    // Fixed size was stored by the previous export and comes back checked.
    EXPECT_TRUE(f().chkFixedSize->isChecked()); // kept from the export before
    f().chkFixedSize->setChecked(false);
    f().txtAspectAdjWidth->setText(QStringLiteral("0.9"));
    f().txtBorderTop->setText(QStringLiteral("3.8"));
    f().txtBorderBottom->setText(QStringLiteral("2.2"));
    f().chkGenerateTitle->setChecked(false);
    f().chkGenerateTheEnd->setChecked(false);
    dvd->pressExport();
    // Width 720 * 1.044 * 0.9 = 676.5 gives 677; the top and bottom borders are swapped, 3.8 + 2.2
    // still adds up to 6%, so the height stays 572.
    EXPECT_EQ(imageSize(dir + QStringLiteral("/stretched/My Show/0001-O pic1.jpg")), QSize(677, 572));
}

TEST_F(DvdTest, CancelMidRunThenASecondRun)
{
    const QString out = dir + QStringLiteral("/cancel");
    ready(out, 4);
    f().chkGenerateTitle->setChecked(false);
    // Close before any export raises Completed and leaves a cancel request behind.
    dvd->pressCancel();
    EXPECT_EQ(host.completed, 1);
    EXPECT_TRUE(dvd->CancelRequested());
    // When picture 2's details are asked for, Cancel is clicked from inside the run.
    host.duringDetails = [&](qint32 id) {
        if (id == 2)
            f().btnCancel->click(); // during the run: raises nothing
    };
    services.msgboxDefault = 6;
    dvd->pressExport();
    // Still 1: the cancel during the run raised no Completed.
    EXPECT_EQ(host.completed, 1);
    EXPECT_EQ(host.events.filter(QStringLiteral("GetFileDetails")).size(), 2); // stopped after picture 2
    const QStringList names = slideNames(out + QStringLiteral("/My Show"));
    // The run stops after picture 2's slides, so no end slide is written, but picture 2's original
    // already is.
    EXPECT_FALSE(names.contains(QStringLiteral("9999-E The End.jpg")));
    EXPECT_TRUE(names.contains(QStringLiteral("0002-O pic2.jpg")));
    EXPECT_EQ(f().btnExport->text(), QStringLiteral("Close"));

    // A new set-up and a second run: the old cancel does not stop it.
    delete dvd;
    // A new control built over the same output folder, which now holds the slides of the cancelled
    // run.
    make();
    host.duringDetails = nullptr;
    host.events.clear();
    ready(out, 4);
    // A cancel before this export too; the run still writes every slide through to the end.
    dvd->pressCancel();
    services.msgboxDefault = 6;
    dvd->pressExport();
    // The earlier slides are deleted (Yes): that step first asks for the set's files,
    // then the run asks for every picture.
    EXPECT_EQ(host.events.filter(QStringLiteral("GetFileDetails")),
              (QStringList{"GetFileDetails 1", "GetFileDetails 2", "GetFileDetails 3", "GetFileDetails 4",
                           "GetFileDetails 1", "GetFileDetails 2", "GetFileDetails 3", "GetFileDetails 4"}));
    EXPECT_TRUE(slideNames(out + QStringLiteral("/My Show")).contains(QStringLiteral("9999-E The End.jpg")));
}

TEST_F(DvdTest, FailedRunStillOffersClose)
{
    const QString out = dir + QStringLiteral("/fail");
    ready(out, 1);
    // A soften amount beyond the scale fails the run at its first slide.
    f().txtSoften->setText(QStringLiteral("5000"));
    services.msgboxDefault = 6;
    dvd->pressExport();
    EXPECT_TRUE(dvd->ExportStarted());
    // The failure is shown as at least one error box, and Export still becomes a visible Close
    // that raises Completed.
    EXPECT_GE(testsupport::errorMessages(services), 1);
    EXPECT_EQ(f().btnExport->text(), QStringLiteral("Close"));
    EXPECT_FALSE(f().btnExport->isHidden());
    f().btnExport->click();
    EXPECT_EQ(host.completed, 1);
}

// A slide that cannot be written whole, past a file-size limit or on a full volume,
// ends the run through its error path: the failure is reported with its reason, the
// slide of that name from an earlier export stays byte for byte, and no later slide is
// written.
TEST_F(DvdTest, AFullDiskEndsTheRunAndKeepsTheEarlierSlide)
{
    // Each kind of full disk gets a pass of its own, with a trace naming which one failed.
    enum class Full { SizeLimit, SmallVolume };
    for (const Full how : {Full::SizeLimit, Full::SmallVolume}) {
        SCOPED_TRACE(how == Full::SizeLimit ? "size limit" : "full volume");
        // The small volume is only built for its own pass; if a tmpfs cannot be mounted that pass
        // is skipped with a note.
        std::optional<testsupport::SmallVolume> volume;
        QString out = dir + QStringLiteral("/full");
        if (how == Full::SmallVolume) {
            volume.emplace(QStringLiteral("dvd-volume"));
            if (!volume->mounted()) {
                std::printf("skipped the full volume: this process may not mount a tmpfs\n");
                continue;
            }
            out = volume->path();
        }
        delete dvd;
        make();
        ready(out, 2);
        const QString folder = out + QStringLiteral("/My Show");
        const QByteArray old = "the title slide of an earlier export";
        // The earlier title slide holds known bytes, so any overwrite of it, whole or partial,
        // shows up in the comparison.
        const QString title = testsupport::writeFile(folder + QStringLiteral("/0000-0 Slide Show Title.jpg"), old);
        services.clear();
        // 7 keeps the earlier slides, 6 goes on into their folder, and any later box is also
        // answered 6.
        services.msgboxAnswers = {7, 6}; // keep the earlier slides; go on in their folder
        services.msgboxDefault = 6;
        {
            // The limit is scoped to this block, so it is lifted before the checks read the files;
            // it is set to 4096.
            std::optional<testsupport::FileSizeLimit> limit;
            if (how == Full::SizeLimit)
                limit.emplace(4096);
            else
                volume->fill();
            dvd->pressExport();
        }
        // The earlier title keeps its bytes, so the failed write did not replace it.
        EXPECT_EQ(testsupport::readFile(title), old);
        EXPECT_EQ(slideNames(folder), QStringList{"0000-0 Slide Show Title.jpg"});
        // Hidden files are counted too, so nothing else was left in the folder.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
        // Logged at each level it passed, shown to the user once.
        EXPECT_EQ(testsupport::errorMessages(services), 1);
        const auto reports = services.reports();
        ASSERT_FALSE(reports.isEmpty());
        // The standard system error texts for a file past the size limit and for a full device.
        const QString reason = how == Full::SizeLimit ? QStringLiteral("File too large")
                                                      : QStringLiteral("No space left on device");
        EXPECT_TRUE(reports.last().description.contains(reason)) << qPrintable(reports.last().description);
        EXPECT_TRUE(reports.last().description.contains(QStringLiteral("61 - "))) << qPrintable(reports.last().description);
        EXPECT_EQ(f().btnExport->text(), QStringLiteral("Close"));
    }
}

// Answering Yes to "Do you wish to delete these before proceeding?" never deletes a
// picture of the set, never acts through a link at the export folder's name and never
// outside the location: the folder is refused with its message before anything goes,
// and no slide is written. An ordinary folder of earlier files is cleared as before, and
// a link to a folder with nothing to delete is written through.
TEST_F(DvdTest, ClearingTheOutputFolderKeepsPicturesAndRefusesLinks)
{
    const QString elsewhere = dir + QStringLiteral("/elsewhere");
    struct Case {
        const char* what;
        // Sets the location and sub-folder; returns the files that must stay as they are.
        std::function<QStringList()> setUp;
        const char* refusal; // "" for a folder that is cleared
    } cases[] = {
        {"the pictures' own folder",
         [&] {
             // The location is dir's parent and the subfolder is dir's name, so the output folder
             // is dir itself, which holds pic1 and pic2.
             f().txtDVDoutput->setText(QFileInfo(dir).absolutePath());
             f().txtSubfolder->setText(QFileInfo(dir).fileName());
             return QStringList{host.files[1], host.files[2]};
         },
         "holds pictures of the set being exported."},
        {"the pictures' folder as the location, no sub-folder",
         [&] {
             f().txtDVDoutput->setText(dir);
             f().txtSubfolder->clear();
             return QStringList{host.files[1], host.files[2]};
         },
         "holds pictures of the set being exported."},
        {"a second name of a picture",
         [&] {
             const QString folder = dir + QStringLiteral("/out/My Show");
             QDir().mkpath(folder);
             const QString second = folder + QStringLiteral("/second name.jpg");
             // A hard link inside the output folder gives picture 2 a second name.
             EXPECT_EQ(::link(QFile::encodeName(host.files[2]).constData(), QFile::encodeName(second).constData()), 0);
             return QStringList{host.files[2], second};
         },
         "holds pictures of the set being exported."},
        {"a link to a folder outside the location",
         [&] {
             QDir().mkpath(elsewhere);
             QDir().mkpath(dir + QStringLiteral("/out"));
             // The export folder is a symbolic link to elsewhere, which lies outside out.
             EXPECT_TRUE(QFile::link(elsewhere, dir + QStringLiteral("/out/My Show")));
             const QString doc = testsupport::writeFile(elsewhere + QStringLiteral("/letter.txt"), "a letter");
             const QString pic = elsewhere + QStringLiteral("/kept.jpg");
             QFile::copy(host.files[1], pic);
             return QStringList{doc, pic};
         },
         "is a link to another folder."},
        {"a link to a folder inside the location",
         [&] {
             const QString other = dir + QStringLiteral("/out/Other");
             QDir().mkpath(other);
             // This link points inside out, but it is still a link and is refused the same way.
             EXPECT_TRUE(QFile::link(other, dir + QStringLiteral("/out/My Show")));
             return QStringList{testsupport::writeFile(other + QStringLiteral("/old.jpg"), "old")};
         },
         "is a link to another folder."},
        {"earlier files of the export's own",
         [&] {
             // An ordinary earlier slide, deleted on Yes.
             testsupport::writeFile(dir + QStringLiteral("/out/My Show/0001-O old.jpg"), "old");
             return QStringList{};
         },
         ""},
        // Nothing to delete: the question is not asked, and the slides go where the link
        // leads, as they do for a location that is a link.
        {"a link to an empty folder",
         [&] {
             QDir().mkpath(dir + QStringLiteral("/linked"));
             QDir().mkpath(dir + QStringLiteral("/out"));
             EXPECT_TRUE(QFile::link(dir + QStringLiteral("/linked"), dir + QStringLiteral("/out/My Show")));
             return QStringList{};
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folders and links from earlier cases are removed before each case.
        QDir(dir + QStringLiteral("/out")).removeRecursively();
        QDir(dir + QStringLiteral("/linked")).removeRecursively();
        QDir(elsewhere).removeRecursively();
        delete dvd;
        make();
        ready(dir + QStringLiteral("/out"), 2);
        // setUp returns files that must keep their bytes, and they are read now for the comparison
        // afterwards.
        const QStringList kept = c.setUp();
        QList<QByteArray> before;
        for (const QString& k : kept)
            before << testsupport::readFile(k);
        // The folder as the control forms it: the location and subfolder joined with "/", or the
        // location alone when the subfolder is empty.
        const QString folder = f().txtSubfolder->text().isEmpty()
                                   ? f().txtDVDoutput->text()
                                   : f().txtDVDoutput->text() + u'/' + f().txtSubfolder->text();
        services.clear();
        host.events.clear();
        services.msgboxDefault = 6; // delete the earlier files, go on
        dvd->pressExport();
        for (qsizetype i = 0; i < kept.size(); ++i)
            EXPECT_EQ(testsupport::readFile(kept[i]), before[i]) << kept[i].toStdString();
        if (*c.refusal) {
            EXPECT_FALSE(dvd->ExportStarted());
            ASSERT_FALSE(messages().isEmpty());
            // The refusal names the folder and its reason, with CRLF line breaks, and says that
            // nothing was deleted.
            EXPECT_EQ(messages().last(), QStringLiteral("The output folder '") + folder + QStringLiteral("' ") +
                                             QLatin1String(c.refusal) +
                                             QStringLiteral("\r\n\r\nNothing has been deleted. Please choose another "
                                                            "output location or subfolder."));
            // The refused folder has no title slide, so no slide was written into it.
            EXPECT_EQ(slideNames(folder).filter(QStringLiteral("Slide Show Title")), QStringList());
            EXPECT_EQ(f().btnExport->text(), QStringLiteral("Export"));
        } else {
            EXPECT_TRUE(dvd->ExportStarted());
            // In the cleared cases the old slide is gone and the new one is there, going through
            // the link for the empty-folder case.
            EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/0001-O old.jpg")));
            EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/0001-O pic1.jpg")));
        }
        // Whatever the case, no slide ever lands in elsewhere.
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files).filter(QStringLiteral("Slide")), QStringList());
    }
}

// The location replaced by a link to another folder after the user answered Yes to
// deleting the export folder's files: the folder the files would now go from is not the
// one whose files were counted. Nothing there is deleted, and the log says so.
TEST_F(DvdTest, FilesAreNeverDeletedFromAFolderPutInPlaceAfterTheQuestion)
{
    const QString out = dir + QStringLiteral("/out");
    ready(out, 2);
    // An earlier slide, so the deletion question is asked.
    testsupport::writeFile(out + QStringLiteral("/My Show/0001-O old.jpg"), "old");
    const QString users = dir + QStringLiteral("/letters");
    QDir().mkpath(users + QStringLiteral("/My Show"));
    const QString letter = testsupport::writeFile(users + QStringLiteral("/My Show/letter.txt"), "a letter");
    const QString old = testsupport::writeFile(users + QStringLiteral("/My Show/0001-O old.jpg"), "the user's");
    bool swapped = false;
    // The first GetFileDetails comes from the deletion step, which asks for the set's files; at
    // that point out is renamed and replaced by a link to users.
    host.duringDetails = [&](qint32) {
        if (swapped)
            return;
        swapped = true;
        EXPECT_TRUE(QDir().rename(out, dir + QStringLiteral("/out before")));
        EXPECT_TRUE(QFile::link(users, out));
    };
    services.msgboxDefault = 6; // delete the earlier files, go on
    dvd->pressExport();
    ASSERT_TRUE(swapped);
    EXPECT_EQ(testsupport::readFile(letter), QByteArray("a letter"));
    EXPECT_EQ(testsupport::readFile(old), QByteArray("the user's"));
    EXPECT_EQ(testsupport::readFile(dir + QStringLiteral("/out before/My Show/0001-O old.jpg")), QByteArray("old"));
    // The log records exactly once that the folder is not the one counted.
    EXPECT_EQ(services.logLines.filter(QStringLiteral("is not the folder whose files were counted: nothing has been "
                                                      "deleted.")).size(),
              1)
        << services.logLines.join(u'\n').toStdString();
}

TEST_F(DvdTest, PermissionDeniedIsToldAsTheCDMessage)
{
    // Skipped where permissions cannot be enforced on this process.
    if (!testsupport::dropFileOverride())
        GTEST_SKIP() << "file permissions cannot be enforced here";
    const QString out = dir + QStringLiteral("/locked");
    ready(out, 1);
    const QString folder = out + QStringLiteral("/My Show");
    QDir().mkpath(folder);
    // The export folder is read and execute only, so writing a slide is refused.
    QFile(folder).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    services.msgboxDefault = 6;
    dvd->pressExport();
    // Write permission is restored before any assertion can end the test, so the folder can still
    // be removed.
    QFile(folder).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_TRUE(messages().last().startsWith(QStringLiteral("Permission denied writing to ") + folder))
        << messages().last();
    // The box's third argument is "CD Export".
    EXPECT_EQ(services.callsTo(QStringLiteral("Msgbox")).last().args.value(2), QStringLiteral("CD Export"));
    EXPECT_EQ(f().btnExport->text(), QStringLiteral("Close"));
    EXPECT_TRUE(slideNames(folder).isEmpty());
}

TEST_F(DvdTest, SlideNumbersForDuplicateAndUnknownIds)
{
    const QString out = dir + QStringLiteral("/numbers");
    ready(out, 3);
    // Picture 2 takes its first position, 1, picture 1 position 3, and picture 3, absent from the
    // list, gets 0004.
    dvd->OrigSeqIds({0, 2, 2, 1}); // 2 twice; 3 not in the show order
    f().chkGenerateTitle->setChecked(false);
    f().chkGenerateTheEnd->setChecked(false);
    f().chkCaptionImages->setChecked(false);
    services.msgboxDefault = 6;
    dvd->pressExport();
    EXPECT_EQ(slideNames(out + QStringLiteral("/My Show")),
              (QStringList{"0001-O pic2.jpg", "0003-O pic1.jpg", "0004-O pic3.jpg"}));
}

TEST_F(DvdTest, DrawingTitleCaptionAndPopup)
{
    // A font size factor of 1.0.
    dvd->setFontSizeFactor(1.0f);
    ready(dir + QStringLiteral("/draw"));
    f().txtOutputWidth->setText(QStringLiteral("720"));
    services.msgboxDefault = 6;
    // Slide sizes come from an export's checks; take them through a run without pictures.
    f().chkGenerateTitle->setChecked(false);
    f().chkGenerateTheEnd->setChecked(false);
    // A run with no pictures sets the slide size from the checked fields: 720 x 540.
    dvd->pressExport();
    ASSERT_EQ(dvd->SlideWidth(), 720);
    ASSERT_EQ(dvd->SlideHeight(), 540);

    imaging::ImageControl title;
    // The title slide is drawn at the slide's size, and its corner, outside the shape, stays
    // black.
    dvd->GenerateTitleSlide(title, QStringLiteral("Title"), QStringLiteral("Rock & Roll"));
    EXPECT_EQ(title.picture().size(), QSize(720, 540)); // the slide's size, not the screen's
    EXPECT_EQ(QColor(title.picture().pixel(5, 5)), QColor(0, 0, 0)); // outside the shape

    imaging::ImageControl pic;
    QImage img(720, 540, QImage::Format_RGB32);
    img.fill(QColor(200, 200, 200));
    pic.setPicture(img);
    QString caption = QStringLiteral("Plain caption");
    dvd->CaptionImage(pic, caption);
    // A single-line caption is wrapped in «center» marks; one with CRLF below is left as given.
    EXPECT_EQ(caption, QStringLiteral("\u00ABcenter\u00BBPlain caption\u00AB/center\u00BB"));
    // The panel lies on the lower part of the picture; the top stays untouched.
    EXPECT_EQ(QColor(pic.picture().pixel(360, 20)), QColor(200, 200, 200));
    // Near the bottom, at row 535, the panel has darkened the grey picture.
    EXPECT_LT(QColor(pic.picture().pixel(250, 535)).red(), 120);
    QString marked = QStringLiteral("Line one\r\nLine two");
    pic.setPicture(img);
    dvd->CaptionImage(pic, marked);
    EXPECT_EQ(marked, QStringLiteral("Line one\r\nLine two")); // not centred

    pic.setPicture(img);
    qint32 position = 0;
    dvd->ShowPopup(pic, QStringLiteral("Note"), position);
    // 0 becomes 5, and so does -4 below; the note's box goes in the centre cell.
    EXPECT_EQ(position, 5);
    // The note's box sits in the centre cell of the 3 x 3 grid.
    EXPECT_NE(QColor(pic.picture().pixel(360, 270)), QColor(200, 200, 200));
    EXPECT_EQ(QColor(pic.picture().pixel(100, 100)), QColor(200, 200, 200));
    pic.setPicture(img);
    position = -4;
    dvd->ShowPopup(pic, QStringLiteral("Note"), position);
    EXPECT_EQ(position, 5);
}

TEST_F(DvdTest, EndingOneControlKeepsTheOthersReference)
{
    // While any control lives, the library-wide reference points at the services given to
    // SetContext.
    EXPECT_EQ(ombrell::LibraryFoundation(), &services);
    // A second control, never given a context, is built and deleted again.
    auto* second = new ombrell::ExportForDVD(&form);
    delete second;
    EXPECT_EQ(ombrell::LibraryFoundation(), &services); // another control still lives
    delete dvd;
    dvd = nullptr;
    // Deleting the last control clears the reference.
    EXPECT_EQ(ombrell::LibraryFoundation(), nullptr);
    // Rebuilt so the fixture ends with a live control, as in the other tests.
    make();
}

namespace {
// The current folder for one test, put back when it ends.
struct CurrentFolder {
    // The current folder is changed without checking the result; the destructor puts back the
    // saved one.
    explicit CurrentFolder(const QString& folder) : kept(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~CurrentFolder() { QDir::setCurrent(kept); }
    QString kept;
};
} // namespace

TEST_F(DvdTest, LinksUnderSlideNamesAreReplacedNotWrittenThrough)
{
    const QString out = dir + QStringLiteral("/links");
    ready(out, 1);
    f().chkGenerateTitle->setChecked(false);
    const QString folder = out + QStringLiteral("/My Show");
    QDir().mkpath(folder);
    // A file outside the output folder, a link to it named like a slide, and a dangling
    // link named like another.
    const QString outside = testsupport::writeFile(dir + QStringLiteral("/outside.txt"), "keep me");
    // A link named like picture 1's original slide points to a file outside the output folder.
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/0001-O pic1.jpg")));
    const QString nowhere = dir + QStringLiteral("/created-through-a-link.jpg");
    // A dangling link named like the end slide points where nothing exists yet.
    ASSERT_TRUE(QFile::link(nowhere, folder + QStringLiteral("/9999-E The End.jpg")));
    services.msgboxDefault = 6; // delete the earlier files (links stay), go on
    dvd->pressExport();

    // The outside file keeps its text, and the dangling link's target never comes into being.
    EXPECT_EQ(testsupport::readFile(outside), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    for (const QString& name : {QStringLiteral("0001-O pic1.jpg"), QStringLiteral("9999-E The End.jpg")}) {
        const QFileInfo slide(folder + u'/' + name);
        // The slides under those names are now regular images at the bordered size, not links.
        EXPECT_FALSE(slide.isSymLink()) << name.toStdString();
        EXPECT_EQ(imageSize(slide.filePath()), QSize(qRound(720 * 1.044), qRound(540 * 1.06))) << name.toStdString();
    }
    // No temporary file is left beside the slides.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), slideNames(folder).size());
}

TEST_F(DvdTest, LongPictureNamesAreFittedAndTheRunGoesOn)
{
    const QString out = dir + QStringLiteral("/long");
    ready(out, 3);
    // Names as long as the file system takes them: 251 ASCII characters, and 125 "é"
    // (250 bytes); the slide's number and kind make the whole name too long.
    const QString ascii = QString(251, u'M'), accented = QString(125, QChar(0x00E9));
    // Pictures 1 and 2 are copied under the long names, and the host hands those paths to the
    // control.
    for (const auto& [id, base] : {std::pair{1, ascii}, std::pair{2, accented}}) {
        const QString path = dir + u'/' + base + QStringLiteral(".jpg");
        ASSERT_TRUE(QFile::copy(host.files[id], path));
        host.files[id] = path;
    }
    f().chkCaptionImages->setChecked(false);
    services.msgboxDefault = 6;
    dvd->pressExport();

    const QStringList names = slideNames(out + QStringLiteral("/My Show"));
    // "0001-O " is 7 bytes, 244 "M" and ".jpg" make 255; 122 "é" of 2 bytes each give 7 + 244 + 4
    // = 255, while 123 would give 257.
    EXPECT_EQ(names, (QStringList{"0000-0 Slide Show Title.jpg", QStringLiteral("0001-O ") + QString(244, u'M') + ".jpg",
                                  QStringLiteral("0002-O ") + QString(122, QChar(0x00E9)) + ".jpg", "0003-O pic3.jpg",
                                  "9999-E The End.jpg"}));
    for (const QString& n : names)
        EXPECT_LE(QFile::encodeName(n).size(), 255);
    EXPECT_EQ(dvd->UnavailableCount(), 0);
    EXPECT_EQ(dvd->InvalidFormatCount(), 0);
    EXPECT_EQ(testsupport::errorMessages(services), 0);
}

TEST_F(DvdTest, SoftenAmountsBeyondTheScaleFailWithTheConversionsError)
{
    struct Case {
        const char* soften;
        qint32 number;
        const char* description;
    } cases[] = {
        {"40000", automation::ErrOverflow, "Overflow"},                                    // beyond 16 bits
        {"5000", imaging::ErrInvalidParameter, nullptr},                                   // the imaging layer's scale
    };
    for (const Case& c : cases) {
        delete dvd;
        make();
        services.clear();
        ready(dir + QStringLiteral("/soften"), 1);
        f().txtSoften->setText(QString::fromLatin1(c.soften));
        services.msgboxDefault = 6;
        dvd->pressExport();
        const auto reports = services.reports();
        ASSERT_FALSE(reports.isEmpty()) << c.soften;
        // The last report's description ends with the number, " - " and the description for that
        // code.
        const QString expected = QString::number(c.number) + QStringLiteral(" - ") +
                                 (c.description ? QString::fromLatin1(c.description)
                                                : imaging::codeDescription(imaging::ErrInvalidParameter));
        // The first report comes from WriteSlide and carries the number.
        EXPECT_EQ(reports.first().source, QStringLiteral("Ombrell/ExportForDVD/WriteSlide")) << c.soften;
        EXPECT_EQ(reports.first().number, c.number) << c.soften;
        EXPECT_TRUE(reports.last().description.endsWith(expected)) << qPrintable(reports.last().description);
    }
}

TEST_F(DvdTest, GreyedBoxesAreNotChecked)
{
    // Stored values 2: the boxes come back greyed, and a greyed box is not checked.
    for (const char* id : {"GenerateTitle", "GenerateSubTitles", "OriginalImages", "GeneratePopup"})
        user.Value(QStringLiteral("arDVDExport"), QLatin1String(id), QStringLiteral("2"));
    // The control is rebuilt so it restores the stored 2s.
    delete dvd;
    make();
    // A stored 2 comes back as PartiallyChecked.
    EXPECT_EQ(f().chkGenerateTitle->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(f().chkSuppressBlankCaptions->isHidden()); // needs both kinds of slide checked
    const QString out = dir + QStringLiteral("/greyed");
    ready(out, 2);
    host.subtitles[1] = QStringLiteral("Chapter");
    host.notes[2] = QStringLiteral("A note");
    host.texts[1] = QStringLiteral("Caption");
    services.msgboxDefault = 6;
    dvd->pressExport();
    // Title, original, subtitle and popup slides are greyed, so only the captioned slides and the
    // end slide are written.
    EXPECT_EQ(slideNames(out + QStringLiteral("/My Show")),
              (QStringList{"0001-C pic1.jpg", "0002-C pic2.jpg", "9999-E The End.jpg"}));
    // Stored again as they stand.
    EXPECT_EQ(user.Value(QStringLiteral("arDVDExport"), QStringLiteral("GenerateTitle")), QStringLiteral("2"));

    // With the captioned slides greyed too (restored so when the host hands over the
    // slide-show settings before SetContext), no picture slide would be written.
    services.clear();
    // Captioned slides greyed too, so neither kind of picture slide is checked.
    user.Value(QStringLiteral("arDVDExport"), QStringLiteral("CaptionImages"), QStringLiteral("2"));
    delete dvd;
    dvd = new ombrell::ExportForDVD(&form);
    dvd->setObjectName(QStringLiteral("ExportForDVD1"));
    dvd->setListener(&host);
    dvd->UserContext(&user);
    // Settings before SetContext, the opposite of make(), so the greyed caption box is restored
    // with the settings already in place.
    dvd->Settings(&ss);
    dvd->SetContext(&services, 0, 0, services.applicationName);
    EXPECT_EQ(f().chkCaptionImages->checkState(), Qt::PartiallyChecked);
    // The text selector is disabled, and the export is refused before it starts.
    EXPECT_FALSE(f().KvTextSel1->Enabled());
    ready(out, 2);
    dvd->pressExport();
    EXPECT_EQ(messages().value(0),
              QStringLiteral("Neither captioned or original images are selected. No images would be output."));
    EXPECT_FALSE(dvd->ExportStarted());
}

TEST_F(DvdTest, RelativePictureNamesAreTheCurrentFolders)
{
    const QString out = dir + QStringLiteral("/relative");
    ready(out, 2);
    // With dir as the current folder, "pic1.jpg" and "./pic2.jpg" name the fixture's pictures.
    const CurrentFolder here(dir);
    host.files[1] = QStringLiteral("pic1.jpg");
    host.files[2] = QStringLiteral("./pic2.jpg");
    f().chkGenerateTitle->setChecked(false);
    f().chkGenerateTheEnd->setChecked(false);
    f().chkCaptionImages->setChecked(false);
    services.msgboxDefault = 6;
    dvd->pressExport();
    // Both relative names are found, so neither counts as unavailable.
    EXPECT_EQ(dvd->UnavailableCount(), 0);
    EXPECT_EQ(slideNames(out + QStringLiteral("/My Show")), (QStringList{"0001-O pic1.jpg", "0002-O pic2.jpg"}));
}

// Slide names follow the rule of the picture-set export's output names: nothing the
// authoring programs' systems refuse (":", "?", "|", "<", ">", tab, line break), a
// name that is not UTF-8 in its readable form, blanks as one.
TEST_F(DvdTest, SlideNamesCarryNothingTheAuthoringSystemsRefuse)
{
    const QString out = dir + QStringLiteral("/refused");
    ready(out, 4);
    // Names with refused characters, and one with a byte that is not valid UTF-8.
    const QList<QByteArray> names = {"a:b?c|d.jpg", "<tag>.jpg", "tab\tand\nline.jpg", "caf\xe9  au  lait.jpg"};
    for (int id = 1; id <= names.size(); ++id) {
        const QByteArray path = QFile::encodeName(dir) + '/' + names[id - 1];
        // Hard links give each picture its refused name, and the host hands over those names.
        ASSERT_EQ(::link(QFile::encodeName(host.files[id]).constData(), path.constData()), 0);
        host.files[id] = fsname::decode(path);
    }
    f().chkCaptionImages->setChecked(false);
    services.msgboxDefault = 6;
    dvd->pressExport();

    // ":", "?", "|", "<", ">", tab and newline each become "_", a double space becomes a single
    // one, and the non-UTF-8 byte reads as "é".
    EXPECT_EQ(slideNames(out + QStringLiteral("/My Show")),
              (QStringList{"0000-0 Slide Show Title.jpg", "0001-O a_b_c_d.jpg", "0002-O _tag_.jpg",
                           "0003-O tab_and_line.jpg", "0004-O caf\u00E9 au lait.jpg", "9999-E The End.jpg"}));
    EXPECT_EQ(dvd->UnavailableCount(), 0);
    EXPECT_EQ(testsupport::errorMessages(services), 0);
}

// An output location whose path is not UTF-8: the folder is found as it stands, its
// earlier files are counted and, on Yes, cleared, and the slides go into it.
TEST_F(DvdTest, AnOutputFolderWhoseNameIsNotUtf8IsFoundAndCleared)
{
    // The location's last name holds a byte that is not valid UTF-8; mkdir takes the bytes as they
    // are.
    const QByteArray location = QFile::encodeName(dir) + "/caf\xe9";
    ASSERT_EQ(::mkdir(location.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((location + "/My Show").constData(), 0755), 0);
    // The earlier slide's name also holds a byte that is not valid UTF-8.
    const QByteArray old = location + "/My Show/0001-O \xe9t\xe9.jpg";
    {
        // Written with stdio so the byte path is used exactly as given.
        FILE* fp = std::fopen(old.constData(), "wb");
        ASSERT_NE(fp, nullptr);
        std::fputs("old", fp);
        std::fclose(fp);
    }
    ready(fsname::decode(location), 1);
    f().chkCaptionImages->setChecked(false);
    services.msgboxDefault = 6;
    dvd->pressExport();

    EXPECT_TRUE(dvd->ExportStarted());
    // The deletion question is asked once and counts the single earlier file, and no "does not
    // exist" message appears.
    EXPECT_TRUE(messages().filter(QStringLiteral("The output folder has 1 files in it.")).size() == 1)
        << messages().join(u'|').toStdString();
    EXPECT_TRUE(messages().filter(QStringLiteral("does not exist")).isEmpty());
    struct stat st {};
    // lstat on the old byte path fails, so the earlier file was removed, and the new slide is
    // present.
    EXPECT_NE(::lstat(old.constData(), &st), 0);
    EXPECT_EQ(::lstat((location + "/My Show/0001-O pic1.jpg").constData(), &st), 0);
}
