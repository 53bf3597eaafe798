// ExportForDVD: the field checks, the border colour and Browse buttons, and the Export
// chain that checks the options, prepares the export folder and hands over to the run.

#include "picfunctions/dvdexport/ExportForDVD.h"

#include "controls/foldertree/SelectingFolders.h"
#include "controls/textsel/KvTextSel.h"
#include "foundation/utilities/WindowsRoutines.h"
#include "picfunctions/dvdexport/DvdInternal.h"
#include "picfunctions/dvdexport/DvdRules.h"
#include "picfunctions/picsetexport/ExportPaths.h"
#include "platform/forms/Validation.h"
#include "platform/scripting/Drives.h"
#include "platform/scripting/OutputFolders.h"
#include "platform/automation/FileNames.h"
#include "platform/scripting/FileSystem.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <fcntl.h>
#include <sys/stat.h>

namespace ombrell {

using namespace dvd;

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Shows a prompt through FoundationMsgbox with the given button set and returns the code of the
// answer; callers test that code against fixed values, and the title is ValidationTitle unless a
// caller names another.
qint16 ask(const QString& prompt, qint16 buttons, const QString& title = ValidationTitle)
{
    return FoundationMsgbox(prompt, buttons, title, QString(), 0);
}

// Field-check message with no buttons and FormValidationTitle: it goes through the foundation's
// own Msgbox when LibraryFoundation gives one, and through FoundationMsgbox otherwise, so the
// message shows either way.
qint16 formMessage(const QString& prompt)
{
    if (grenlow::IAppServices* f = LibraryFoundation())
        return f->Msgbox(prompt, 0, FormValidationTitle);
    return FoundationMsgbox(prompt, 0, FormValidationTitle, QString(), 0);
}

// How many regular files stand directly in a folder (never links or sub-folders); names
// are taken as the folder's own bytes.
qsizetype regularFileCount(const QString& folder)
{
    // Counting starts at zero, so an empty folder yields 0, which the callers take as nothing to
    // ask about.
    qsizetype n = 0;
    fsname::walkFolder(folder, [&](const fsname::FolderEntry& e) {
        struct stat st {};
        // An entry whose status cannot be read is skipped rather than counted.
        if (e.status(st, false) && S_ISREG(st.st_mode))
            ++n;
        // Returning true keeps the walk going, so every entry of the folder is seen.
        return true;
    });
    return n;
}

// Adds one '/' only when the text doesn't already end with one: 'D:/out' becomes 'D:/out/', while
// 'D:/out/' stays as it is.
QString withSlash(const QString& s) { return s.endsWith(u'/') ? s : s + u'/'; }

// The drive of a location: the volume holding it ("" when none does).
QString driveOf(const QString& location)
{
    // A relative path has no drive; the empty result makes each caller report that the drive does
    // not exist.
    if (!QDir::isAbsolutePath(location))
        return {};
    return scripting::GetDriveName(location);
}

} // namespace

// Common check behind the six numeric boxes' watchers. While running_ is set, the export chain is
// moving the focus itself, so the check passes silently. Otherwise a non-numeric text shows the
// box's message and returns false, which the watcher turns into cancel so the focus stays in the
// box.
bool ExportForDVD::numericField(QLineEdit* box, const char* message)
{
    if (running_ || IsNumeric(box->text()))
        return true;
    formMessage(QString::fromLatin1(message));
    return false;
}

// Runs when the focus leaves the width box. A numeric width refreshes the read-only height from
// aspectRatio_ through HeightText; a non-numeric one shows the message and sets cancel. Nothing
// happens while the export chain runs.
void ExportForDVD::outputWidthLeft(bool& cancel)
{
    automation::Trap t(src("txtOutputWidth_Validate"));
    try {
        if (running_)
            return;
        double w = 0;
        if (!ParseNumber(f_.txtOutputWidth->text(), w)) {
            formMessage(QStringLiteral("The output image width must be numeric"));
            cancel = true;
            return;
        }
        // The height is always derived, never typed, so it follows each accepted width at once.
        f_.txtOutputHeight->setText(HeightText(w, aspectRatio_));
    } catch (...) {
        // A thrown error is reported through the trap, and cancel is left as the caller set it.
        reportTrapped(t);
    }
}

// Check of the aspect-ratio box when it loses focus: the text must be two numeric parts around one
// colon, each above 0. On success the parsed ratio becomes aspectRatio_ and the height is
// recomputed; returning false keeps the focus in the box.
bool ExportForDVD::checkRatioField()
{
    automation::Trap t(src("txtAspectAdj_Validate"));
    try {
        if (running_)
            return true;
        const QString text = f_.txtAspectAdj->text();
        const QStringList parts = text.split(u':');
        // Text with no colon or with more than one, such as '4/3' or '4:3:1', is refused here,
        // before CheckRatio sees it.
        if (!text.contains(u':') || parts.size() != 2) {
            formMessage(QStringLiteral("The aspect ration must be in the form: 4:3"));
            return false;
        }
        const RatioCheck r = CheckRatio(text);
        // Both part messages can show one after the other; for example 'a:b' gives the width
        // message and then the height message.
        if (!r.widthNumeric)
            formMessage(QStringLiteral("The width ratio must be numeric"));
        if (!r.heightNumeric)
            formMessage(QStringLiteral("The height ratio must be numeric"));
        if (!r.widthNumeric || !r.heightNumeric)
            return false;
        if (!r.formatOk) { // a part of 0 or below
            formMessage(QStringLiteral("The aspect ration must be in the form: 4:3"));
            return false;
        }
        // Errors from here on are reported under the GetOutputSize section of the trap.
        t.section(QStringLiteral("GetOutputSize"));
        aspectRatio_ = r.ratio;
        double w = 0;
        // An empty or non-numeric width leaves the height text as it was, though r.ratio is still
        // stored as aspectRatio_.
        if (!f_.txtOutputWidth->text().isEmpty() && ParseNumber(f_.txtOutputWidth->text(), w))
            f_.txtOutputHeight->setText(HeightText(w, aspectRatio_));
        return true;
    } catch (...) {
        reportTrapped(t);
        // After a trapped error the check passes, so a failure inside it never holds the focus.
        return true;
    }
}

// Check of the output location when it loses focus. Empty text passes. Otherwise the drive must
// exist, a CD-ROM drive needs the user's consent, and a missing folder is created only on consent.
// The accepted text gets a trailing slash.
bool ExportForDVD::checkOutputLocationField()
{
    automation::Trap t(src("txtDVDoutput_Validate"));
    try {
        if (running_)
            return true;
        QString text = f_.txtDVDoutput->text();
        if (text.isEmpty())
            return true;
        const QString drive = driveOf(text);
        if (drive.isEmpty() || !scripting::DriveExists(drive)) {
            ask(QStringLiteral("The requested drive does not exist"), 0);
            return false;
        }
        if (scripting::GetDrive(drive).DriveType_() == scripting::CDRom) {
            const qint16 a = ask(QStringLiteral("The specified disk drive (") + drive + QStringLiteral(") is a CD-ROM. This function ") +
                                     CRLF +
                                     QStringLiteral("prepares images for other software that will create SVCD or DVD output. ") +
                                     CRLF +
                                     QStringLiteral("The output from this module should normally be an area on your hard drive.") +
                                     CRLF + CRLF + QStringLiteral("Do you wish to keep this setting?"),
                                 1);
            // Answer code 2 refuses the CD-ROM location; any other answer keeps it.
            if (a == 2)
                return false;
        }
        if (!scripting::FolderExists(text)) {
            const qint16 a = ask(QStringLiteral("The output folder does not exist.") + CRLF + CRLF +
                                     QStringLiteral("Do you wish to create it?"),
                                 4, QStringLiteral("Check Output Folder"));
            // Only answer code 6 goes on to create the folder; any other answer leaves the field
            // refused.
            if (a != 6)
                return false;
            if (!CreateFolder(text)) {
                ask(QStringLiteral("Unable to create folder: ") + text, 0, QStringLiteral("Folder Creation Failed"));
                return false;
            }
        }
        // The slash is added to the text as typed, so a location that was just created and one
        // that already existed are shown the same way.
        f_.txtDVDoutput->setText(withSlash(text));
        return true;
    } catch (...) {
        reportTrapped(t);
        return true;
    }
}

void ExportForDVD::btnSetBorderColor_Click()
{
    automation::Trap t(src("btnSetBorderColor_Click"));
    try {
        // Starts from the colour last chosen in this dialog; a cancel changes nothing.
        if (cdlgOpen_.ShowColor(this))
            setBorderColour(cdlgOpen_.Color());
    } catch (...) {
        // Unlike the other handlers, a failure of the colour dialog is captured and the error
        // cleared without any message.
        t.capture();
        automation::Err().clear();
    }
}

void ExportForDVD::btnImageOutputLocn_Click()
{
    automation::Trap t(src("btnImageOutputLocn  _Click"));
    try {
        grenlow::IAppServices* f = LibraryFoundation();
        // The folder dialog's context is set again on each click, with an empty application name
        // when there is no foundation.
        f_.SelectingFolders1->SetContext(f, 28000, 2600, f ? f->ApplicationName() : QString());
        f_.SelectingFolders1->showSubFolderOption(false);
        f_.SelectingFolders1->AllowAddNewFolder(true);
        const QString chosen =
            f_.SelectingFolders1->SelectRequiredFolder(QStringLiteral("Select folder for image output"), QString()).trimmed();
        // A cancelled dialog keeps the earlier location.
        if (chosen.isEmpty()) {
            // The warning shows only when the box is still empty; an earlier location needs none.
            if (f_.txtDVDoutput->text().trimmed().isEmpty())
                ask(QStringLiteral("You must select a folder for the output images"), 0);
            return;
        }
        // A chosen path that already exists as a folder is shown as returned; one that doesn't
        // gets a trailing slash.
        f_.txtDVDoutput->setText(scripting::FolderExists(chosen) ? chosen : withSlash(chosen));
    } catch (...) {
        reportTrapped(t);
    }
}

// Export button. When it reads Close it only raises Completed. Otherwise the chain runs with
// running_ set. If the chain accepts, Export is hidden, Cancel is shown and ExportSet runs with
// outputToCD_. A second press while the chain runs is ignored.
void ExportForDVD::pressExport()
{
    if (f_.btnExport->text() == QLatin1String("Close")) {
        if (listener_)
            listener_->Completed();
        return;
    }
    if (running_)
        return;
    automation::Trap t(src("btnExport_Click"));
    bool handedOver = false;
    try {
        running_ = true; // the chain's own focus moves run no field checks
        const bool go = exportChain();
        // Cleared as soon as the chain returns, so the field checks work again whatever the chain
        // answered.
        running_ = false;
        // A refused chain leaves the face unchanged, with Export still offered.
        if (!go)
            return;
        t.at(20);
        f_.btnExport->hide();
        f_.btnCancel->setText(QStringLiteral("Cancel"));
        // Set before ExportSet, so a throw inside the run still switches the face to Close below.
        handedOver = true;
        bool toCD = outputToCD_;
        ExportSet(toCD);
    } catch (...) {
        // A throw inside the chain must not leave the field checks silenced.
        running_ = false;
        reportTrapped(t);
    }
    if (handedOver) {
        // Finished, cancelled or failed: the face offers Close, which raises Completed.
        f_.btnExport->setText(QStringLiteral("Close"));
        f_.btnExport->show();
        f_.btnCancel->hide();
    }
}

// Refuses the export folder, with its message, when a link stands at its name or when it
// holds one of `pictures`.
bool ExportForDVD::refuseExportFolder(const QString& folder, const QStringList& pictures)
{
    QString why;
    // FolderClearRefusal decides; None allows the clear and returns false with no message.
    switch (scripting::FolderClearRefusal(folder, pictures)) {
    case scripting::ClearRefusal::None:
        return false;
    case scripting::ClearRefusal::Link:
        why = QStringLiteral("is a link to another folder.");
        break;
    case scripting::ClearRefusal::Picture:
        why = QStringLiteral("holds pictures of the set being exported.");
        break;
    }
    ask(QStringLiteral("The output folder '") + folder + QStringLiteral("' ") + why + CRLF + CRLF +
            QStringLiteral("Nothing has been deleted. Please choose another output location or subfolder."),
        0);
    // True tells exportChain to stop before any file is deleted.
    return true;
}

// Checks the options in order, stopping at the first refusal with a message and, where a field is
// named, the focus on it. It returns true only when every check passed. By then the export folder
// exists, its old files are gone if the user asked, exportFolder_ and the slide size are set, and
// the face is saved.
bool ExportForDVD::exportChain()
{
    // Each run starts from a clean state, so a chain stopped early leaves no CD flag, pending
    // delete, picture list or counted folder for the next press.
    outputToCD_ = false;
    pendingDelete_ = false;
    setPictures_.clear();
    countedFolder_ = {};
    const QString CR2 = CRLF + CRLF;
    // 1-4: the text selection and the kinds of slide.
    textRequired_.clear();
    textDescriptor_.clear();
    textPrefix_.clear();
    textSeparator_.clear();
    // Fills four parallel arrays from the text selector; anyText is true when at least one item is
    // marked as required.
    f_.KvTextSel1->getRequiredTextArrays(textRequired_, textDescriptor_, textPrefix_, textSeparator_);
    const bool anyText = textRequired_.contains(true);
    // The trimmed text is written back, so every later step and the stored setting see it.
    f_.txtDVDoutput->setText(f_.txtDVDoutput->text().trimmed());
    // Answer code 6 turns captioned images off and continues; any other answer stops. Example:
    // with captions on, no text item and answer 6, the box is cleared, and the next check then
    // stops unless original images are on.
    if (BoxChecked(f_.chkCaptionImages) && !anyText) {
        if (ask(QStringLiteral("You have selected captioned images to be output but there are no text items selected. "
                               "Do you wish to continue?") +
                    CR2 + QStringLiteral("If you respond yes then captioned images will be turned off."),
                4) != 6)
            return false;
        f_.chkCaptionImages->setChecked(false);
    }
    if (!BoxChecked(f_.ChkOriginalImages) && !BoxChecked(f_.chkCaptionImages)) {
        ask(QStringLiteral("Neither captioned or original images are selected. No images would be output."), 0);
        return false;
    }
    // 5-11: the output location and its drive.
    QString location = f_.txtDVDoutput->text();
    if (location.isEmpty()) {
        f_.txtDVDoutput->setFocus();
        ask(QStringLiteral("The folder in which to output the DVD ready images must be specified.") + CRLF +
                QStringLiteral("This will normally be an area of your hard disk.") + CRLF,
            0);
        return false;
    }
    // Refused before the drive is looked at, so no drive question is asked for such a location.
    if (IsUnderProgramFiles(location)) {
        f_.txtDVDoutput->setFocus();
        ask(QStringLiteral("For stability reasons the folder in which to output the DVD ready images may not") + CRLF +
                QStringLiteral("be part of your \\Program Files\\ structure. Please choose an area where you") + CRLF +
                QStringLiteral("store data rather than where you install programs.") + CRLF,
            0);
        return false;
    }
    // Compared without regard to case, so a location that differs from the Windows folder only in
    // letter case is still refused.
    if (IsAtOrUnder(location, utilities::GetWindowsFolderPath(), Qt::CaseInsensitive)) {
        f_.txtDVDoutput->setFocus();
        ask(QStringLiteral("For stability reasons the folder in which you output the DVD ready images may not") + CRLF +
                QStringLiteral("be part of your Windows folder structure. Please choose an area where you") + CRLF +
                QStringLiteral("store data rather than where the operating system is.") + CRLF,
            0);
        return false;
    }
    const QString drive = driveOf(location);
    if (drive.isEmpty() || !scripting::DriveExists(drive)) {
        ask(QStringLiteral("The specified disk drive does not exist."), 0);
        return false;
    }
    const scripting::Drive d = scripting::GetDrive(drive);
    // Answer code 2 stops; any other answer marks the run as output to CD, which pressExport
    // passes to ExportSet.
    if (d.DriveType_() == scripting::CDRom) {
        if (ask(QStringLiteral("The specified disk drive (") + drive + QStringLiteral(") is a CD-ROM. ") +
                    QStringLiteral("Normally the folder in which to output the DVD ready images will be on your hard drive.") +
                    CR2 + QStringLiteral("Do you wish to continue?"),
                1) == 2)
            return false;
        outputToCD_ = true;
    }
    // Readiness is checked after the CD-ROM question, so a drive that is not ready is first asked
    // about and then refused.
    if (!d.IsReady()) {
        ask(QStringLiteral("The specified disk drive (") + drive + QStringLiteral(") is not ready."), 0);
        return false;
    }
    // No free space only warns: answer code 2 stops, and any other answer goes on.
    if (d.FreeSpace() == 0) {
        if (ask(QStringLiteral("The specified disk drive (") + drive + QStringLiteral(") reports ") +
                    QStringLiteral("no free space available, you may not be able to write to it.") + CR2 +
                    QStringLiteral("To write directly to a CD Lumori requires that you have write enabled the CD using "
                                   "the software that came with your CD Writer.") +
                    CR2 + QStringLiteral("Do you wish to continue?"),
                1) == 2)
            return false;
    }
    // 12: the export folder. The sub-folder is one path component.
    const QString sub = f_.txtSubfolder->text();
    if (!IsUsableSubfolder(sub)) {
        f_.txtSubfolder->setFocus();
        ask(QStringLiteral("The subfolder must be a single folder name (no \"/\", and not \".\" or \"..\")."), 0);
        return false;
    }
    // An empty sub-folder makes the export folder the location itself.
    QString exportFolder = sub.isEmpty() ? location : JoinFolder(location, sub);
    // A link at the sub-folder's name is taken as the user made it, as a location that is
    // a link is; it is refused only where Yes would delete files through it (below).
    if (scripting::FolderExists(exportFolder)) {
        // The identity is taken when the files are counted, so the later clear can act only on the
        // folder the question was about.
        countedFolder_ = scripting::folderIdentity(exportFolder);
        const qsizetype n = regularFileCount(exportFolder);
        if (n > 0) {
            const qint16 a = ask(QStringLiteral("The output folder has ") + QString::number(n) +
                                     QStringLiteral(" files in it.") + CR2 +
                                     QStringLiteral("Do you wish to delete these before proceeding?"),
                                 3);
            // Answer code 2 stops the chain, answer code 6 schedules the delete, and any other
            // answer keeps the files and goes on.
            if (a == 2)
                return false;
            // A folder whose files may not go is refused before anything is deleted;
            // the files go only once every later check has passed.
            if (a == 6) {
                // The list's first entry is no picture.
                setPictures_ = PictureFilesOf(listener_, pictureIds_.mid(1));
                // The refusal is given now, before the later questions, so the user is not asked
                // the rest for a folder that cannot be cleared.
                if (refuseExportFolder(exportFolder, setPictures_))
                    return false;
                pendingDelete_ = true;
            }
        }
    } else if (!CreateFolder(exportFolder)) {
        ask(QStringLiteral("Unable to create folder: ") + exportFolder, 0);
        return false;
    }
    // 13: the title.
    f_.txtShowTitle->setText(f_.txtShowTitle->text().trimmed());
    if (f_.txtShowTitle->text().isEmpty()) {
        f_.txtShowTitle->setFocus();
        ask(QStringLiteral("A slide show title must be specified."), 0);
        return false;
    }
    // 14-16: the location and the export folder once more.
    if (scripting::FolderExists(location)) {
        if (regularFileCount(location) > 0 &&
            ask(QStringLiteral("The specified folder '") + location +
                    QStringLiteral("' already exists and has files in it. Do you want to proceed?"),
                4) != 6)
            return false;
    } else {
        if (ask(QStringLiteral("The folder '") + location + QStringLiteral("' does not exist. Do you wish to create it?"), 4) != 6) {
            f_.txtDVDoutput->setFocus();
            return false;
        }
        if (!CreateFolder(location)) {
            f_.txtDVDoutput->setFocus();
            ask(QStringLiteral("Unable to create folder."), 0);
            return false;
        }
    }
    location = withSlash(location);
    f_.txtDVDoutput->setText(location);
    // Rebuilt by plain joining now that location ends with '/': 'D:/out' and 'Trip' give
    // 'D:/out/Trip', and an empty sub-folder gives 'D:/out/'.
    exportFolder = location + sub;
    if (scripting::FolderExists(exportFolder)) {
        // With a delete pending the duplicate warning is skipped, since those files are about to
        // go.
        if (!pendingDelete_ && regularFileCount(exportFolder) > 0 &&
            ask(QStringLiteral("The specified folder '") + exportFolder +
                    QStringLiteral("' already exists and has files in it. If you are rewriting an exported set you will "
                                   "create duplicated images in the output. Do you want to proceed?"),
                4) != 6)
            return false;
    } else if (!CreateFolder(exportFolder)) {
        f_.txtDVDoutput->setFocus();
        ask(QStringLiteral("Unable to create folder: ") + exportFolder, 0);
        return false;
    }
    // 17: the field checks.
    struct Check {
        QLineEdit* box;
        bool fails;
        const char* message;
    };
    // v only receives the border parses, whose values are not kept.
    double fw = 0, fh = 0, width = 0, height = 0, v = 0;
    const bool fwNum = ParseNumber(f_.txtAspectAdjWidth->text(), fw);
    const bool fhNum = ParseNumber(f_.txtAspectAdjHeight->text(), fh);
    const bool wNum = ParseNumber(f_.txtOutputWidth->text(), width);
    const bool hNum = ParseNumber(f_.txtOutputHeight->text(), height);
    // Every condition is evaluated as the array is built, before any message shows. The last row
    // covers both sizes: width '720' with height '540' passes, width '0' fails the one-pixel floor
    // and '40000' fails the 32767 ceiling. Any failure of either size shows the width message with
    // the focus on the width box.
    const Check checks[] = {
        {f_.txtFontSizAdjPct, f_.txtFontSizAdjPct->text().isEmpty(), "The font size adjustment percentage has not been specified."},
        {f_.txtAspectAdj, f_.txtAspectAdj->text().isEmpty(), "The DVD aspect ratio supported by your DVD software has not been specified."},
        {f_.txtGammaAdj, f_.txtGammaAdj->text().isEmpty(), "The gamma adjustment for your output images has not been specified."},
        {f_.txtAspectAdjWidth, f_.txtAspectAdjWidth->text().isEmpty(), "The aspect adjustment width for your output images has not been specified."},
        {f_.txtAspectAdjWidth, !fwNum, "The aspect adjustment width for your output images is not numeric."},
        {f_.txtAspectAdjWidth, !FactorInRange(fw), "The aspect adjustment width for your output images is outside the range 0.5 to 2.0"},
        {f_.txtAspectAdjHeight, f_.txtAspectAdjHeight->text().isEmpty(), "The aspect adjustment Height for your output images has not been specified."},
        {f_.txtAspectAdjHeight, !fhNum, "The aspect adjustment Height for your output images is not numeric."},
        {f_.txtAspectAdjHeight, !FactorInRange(fh), "The aspect adjustment Height for your output images is outside the range 0.5 to 2.0"},
        {f_.txtBorderLeft, !ParseNumber(f_.txtBorderLeft->text(), v), "The left text border is not numeric."},
        {f_.txtBorderRight, !ParseNumber(f_.txtBorderRight->text(), v), "The right border percentage must be numeric"},
        {f_.txtBorderTop, !ParseNumber(f_.txtBorderTop->text(), v), "The top border percentage must be numeric"},
        {f_.txtBorderBottom, !ParseNumber(f_.txtBorderBottom->text(), v), "The bottom border percentage must be numeric"},
        // Width and height are numbers of at least one pixel.
        {f_.txtOutputWidth, !wNum || !hNum || RoundEven(float(width)) < 1 || RoundEven(float(height)) < 1 ||
                                width > 32767 || height > 32767,
         "The output image width must be numeric"},
    };
    for (const Check& c : checks)
        if (c.fails) {
            c.box->setFocus();
            ask(QString::fromLatin1(c.message), 0);
            return false;
        }
    // Every check passed: now the earlier files go, if the user asked for it.
    if (pendingDelete_) {
        // The refusal is tested again just before deleting, so a link or a picture of the set
        // found at the folder now still stops the delete.
        if (refuseExportFolder(exportFolder, setPictures_))
            return false;
        // Only the folder whose files were counted for the question is cleared.
        if (scripting::ClearFolderFiles(exportFolder, setPictures_, countedFolder_) < 0)
            if (grenlow::IAppServices* f = LibraryFoundation())
                f->SessionLogAdd(src("btnExport_Click") + QStringLiteral(" The output folder '") + exportFolder
                                 + QStringLiteral("' is not the folder whose files were counted: nothing has been "
                                                  "deleted."));
    }
    // exportFolder_ always ends with '/'; an empty sub-folder leaves it equal to the location.
    exportFolder_ = withSlash(exportFolder);
    // 18-19: the run's sizes, then the face is stored.
    slideWidth_ = qint32(RoundEven(float(width)));
    slideHeight_ = qint32(RoundEven(float(height)));
    fixedSlideSize_ = BoxChecked(f_.chkFixedSize);
    // The face is stored only once every check has passed, so a refused export stores nothing.
    SaveFormSettings();
    return true;
}

} // namespace ombrell
