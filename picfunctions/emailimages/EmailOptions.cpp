// EmailImages: the work-area choice (Browse), the size estimate and the resolution,
// quality and format handlers.

#include "picfunctions/emailimages/EmailImages.h"

#include "controls/foldertree/SelectingFolders.h"
#include "picfunctions/emailimages/EmailInternal.h"
#include "picfunctions/emailimages/EmailRules.h"
#include "platform/automation/FileNames.h"
#include "platform/scripting/FileSystem.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <sys/stat.h>

namespace ombrell {

namespace {

// Title of every message box that the folder choice shows.
const QString ValidationTitle = QStringLiteral("Email Validation");

// Whether the folder holds an entry that is not a folder (hidden ones and links too).
bool holdsFiles(const QString& folder)
{
    bool found = false;
    // The walk stops at the first entry that is not a folder, because the callback returns false
    // once found is set; an empty folder, or one with only subfolders, gives false.
    fsname::walkFolder(folder, [&](const fsname::FolderEntry& e) {
        struct stat st {};
        // An entry whose status cannot be read counts as a file, so a folder with unreadable
        // entries is treated as holding files and brings up the question.
        found = !e.status(st, true) || !S_ISDIR(st.st_mode);
        return !found;
    });
    return found;
}

} // namespace

// Loops on the folder dialog until the user cancels, accepts a folder or has one created. Every
// refusal (a drive, a system folder, a "no", a failed creation) shows the dialog again, opening at
// the text just chosen.
void EmailImages::btnWorkArea_Click()
{
    automation::Trap t(emailSource("btnWorkArea_Click"));
    try {
        const QString before = txtEmailWorkArea->text();
        for (;;) {
            t.at(10);
            // The selector is set up again on each pass, with the library's application name, or
            // an empty one when no foundation is present.
            SelectingFolders1->SetContext(LibraryFoundation(), 28000, 2600,
                                          LibraryFoundation() ? LibraryFoundation()->ApplicationName() : QString());
            SelectingFolders1->showSubFolderOption(false);
            SelectingFolders1->AllowAddNewFolder(true);
            t.at(20);
            const QString chosen = SelectingFolders1->SelectRequiredFolder(
                QStringLiteral("Select working area for emailing images"), txtEmailWorkArea->text());
            // A blank or all-space choice is taken as cancel.
            if (chosen.trimmed().isEmpty()) {
                // Cancelled: the earlier folder stays.
                txtEmailWorkArea->setText(before);
                break;
            }
            txtEmailWorkArea->setText(chosen.trimmed());
            const QString path = txtEmailWorkArea->text();
            t.at(30);
            // The drive and system-folder checks come first, so such a path is refused before it
            // can be offered for creation or accepted as an existing folder.
            if (isDriveRoot(path)) {
                FoundationMsgbox(QStringLiteral("You may not select a drive, you must select a folder."), 0,
                                 ValidationTitle, QString(), 0);
                continue;
            }
            if (inSystemFolder(path)) {
                FoundationMsgbox(QStringLiteral("You may not select a folder anywhere in the Windows installation area."),
                                 0, ValidationTitle, QString(), 0);
                continue;
            }
            if (scripting::FolderExists(path)) {
                // An existing folder that holds nothing, or only subfolders, is accepted without a
                // question.
                if (!holdsFiles(path))
                    break;
                const QString question =
                    QStringLiteral("The folder '") + path
                    + QStringLiteral("' already has files in it. Copies of the pictures are made here under the "
                                     "pictures' names (name.png or name.jpg); the copies made by the previous "
                                     "sending are replaced, other files stay.")
                    + QStringLiteral("\r\n\r\nLumori creates all the output images in this folder so that they\r\n"
                                     "can be easily attached in email clients that are not as yet fully\r\n"
                                     "supported by Lumori.\r\n\r\nIs using this folder OK?");
                // Only the answer 6 accepts the folder; any other answer reopens the dialog.
                if (FoundationMsgbox(question, 4, ValidationTitle, QString(), 0) == 6)
                    break;
                continue;
            }
            if (FoundationMsgbox(QStringLiteral("The folder '") + path
                                     + QStringLiteral("' does not exist. Do you wish to create it?"),
                                 4, ValidationTitle, QString(), 0)
                != 6)
                continue;
            if (CreateFolder(path))
                break;
            // Focus returns to the path box before the message, and the loop then reopens the
            // dialog.
            txtEmailWorkArea->setFocus();
            FoundationMsgbox(QStringLiteral("Unable to create folder."), 0, ValidationTitle, QString(), 0);
        }
    } catch (...) {
        reportEmail(t);
    }
}

// Leaves the previous estimate text unchanged in these cases: the resolution is empty, JPEG is
// chosen without a quality entry, neither format is checked, or the resolution or quality cannot
// be read (a negative estimate). The count comes from the current pictureIds_, so before ids it is
// 0.
void EmailImages::EstimateSize()
{
    automation::Trap t(emailSource("EstimateSize"));
    try {
        const QString resolution = cmbImageSize->currentText();
        if (resolution.isEmpty())
            return;
        const bool png = optImageFormat[0]->isChecked();
        if (!png && !(optImageFormat[1]->isChecked() && !cmbJpegQual->currentText().isEmpty()))
            return;
        const float mb = estimateMegabytes(resolution, png, cmbJpegQual->currentText(), qint32(pictureIds_.size()));
        if (mb < 0)
            return;
        lblExpectedSize->setText(estimateText(mb));
    } catch (...) {
        passEmail(t);
    }
}

void EmailImages::cmbImageSize_Click()
{
    automation::Trap t(emailSource("cmbImageSize_Click"));
    try {
        // Skipped while the control is initialising, so restoring the saved choices does not
        // estimate from a half-restored face.
        if (!initialising_)
            EstimateSize();
    } catch (...) {
        reportEmail(t);
    }
}

void EmailImages::cmbJpegQual_Click()
{
    automation::Trap t(emailSource("cmbJpegQual_Click"));
    try {
        // Same rule as the resolution handler: no estimate while initialising.
        if (!initialising_)
            EstimateSize();
    } catch (...) {
        reportEmail(t);
    }
}

// Index 1 is JPEG, and only then is its quality box enabled; index 0 (PNG) disables it.
void EmailImages::optImageFormat_Click(int index)
{
    automation::Trap t(emailSource("optImageFormat_Click"));
    try {
        if (index == 1) {
            cmbJpegQual->setEnabled(true);
            Label8->setEnabled(true);
            // With no quality chosen, the third entry becomes the default.
            if (cmbJpegQual->currentIndex() < 0)
                cmbJpegQual->setCurrentIndex(2);
        } else {
            cmbJpegQual->setEnabled(false);
            Label8->setEnabled(false);
        }
        if (!initialising_)
            EstimateSize();
    } catch (...) {
        reportEmail(t);
    }
}

} // namespace ombrell
