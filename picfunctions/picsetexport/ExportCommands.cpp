// ExportPicSet: the dialog's commands and checks (Export, the root field's check, the
// two Browse buttons, Cancel, the list and option clicks, the size estimate, the
// background).

#include "picfunctions/picsetexport/ExportPicSet.h"

#include "controls/shared/Trapping.h"
#include "controls/foldertree/SelectingFolders.h"
#include "controls/textsel/KvTextSel.h"
#include "foundation/services/ErrorProtocol.h"
#include "foundation/utilities/WindowsRoutines.h"
#include "picfunctions/Global.h"
#include "picfunctions/picsetexport/ExportPaths.h"
#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/Trap.h"
#include "platform/scripting/Drives.h"
#include "platform/scripting/FileSystem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <sys/stat.h>

namespace ombrell {

namespace {

const QString kTitle = QStringLiteral("Export Validation");
const QString CRLF = QStringLiteral("\r\n");

// The trap source name of each handler here: "Ombrell/ExportPicSet/" plus the handler's name.
QString src(const char* name) { return QStringLiteral("Ombrell/ExportPicSet/") + QLatin1String(name); }

// Shows a message box titled "Export Validation" unless another title is given, and returns its
// reply code, which the callers compare with the codes they stop on.
qint16 ask(const QString& prompt, qint16 buttons, const QString& title = kTitle)
{
    return FoundationMsgbox(prompt, buttons, title, QString(), 0);
}

// Whether a text is a number (the user's locale first, then the invariant form).
bool numeric(const QString& text, double& value)
{
    bool ok = false;
    value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

QString trimmedInto(QLineEdit* field)
{
    // The trimmed text is written back, so later reads of the field see it without surrounding
    // spaces.
    field->setText(field->text().trimmed());
    return field->text();
}

QString withSlash(const QString& path) { return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'); }

QString withoutSlash(const QString& path)
{
    // Trailing slashes are cut but a lone "/" is kept: "/data//" gives "/data".
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

// Whether the folder holds at least one entry that is not a folder.
bool holdsFiles(const QString& folder)
{
    // The walk stops at the first entry whose status reads and is not a folder; an unreadable
    // entry counts as no file, and an empty folder gives false.
    bool found = false;
    fsname::walkFolder(folder, [&](const fsname::FolderEntry& e) {
        struct stat st {};
        found = e.status(st, true) && !S_ISDIR(st.st_mode);
        return !found;
    });
    return found;
}

bool folderExists(const QString& path) { return scripting::FolderExists(path); }

QString cdRomQuestion(const QString& drive, const QString& ending)
{
    // Shared by validateForm and the root field's check; only the closing question differs.
    return QStringLiteral("The specified disk drive (") + drive + QStringLiteral(") is a CD-ROM. To create an") + CRLF
           + QStringLiteral("autorun CD the output files must go in the CD root. The") + CRLF
           + QStringLiteral("folder path will normally look like ") + withSlash(drive) + CRLF + CRLF + ending;
}

// A CD-ROM root other than the drive's own root.
bool belowCdRomRoot(const scripting::Drive& drive, const QString& root)
{
    // Both paths lose trailing slashes first, so the drive's root with or without a slash is not
    // counted as below it.
    return drive.DriveType_() == scripting::CDRom && withoutSlash(root) != withoutSlash(drive.Path());
}

// A protected area holds the path; "/" is no area (it would hold every root).
bool isAtOrUnder(const QString& path, const QString& area)
{
    return area != QLatin1String("/") && IsAtOrUnder(path, area, Qt::CaseSensitive);
}

} // namespace

// 0 allows the root, 1 marks a program or system area, 2 the Windows folder or the application's
// folder; a relative root is 0 and left to the drive checks. Each program area is tested both
// resolved and as written, so a path that resolves into it and one that names it literally both
// count.
int ProtectedRootKind(const QString& root, const QString& applicationPath)
{
    if (!QDir::isAbsolutePath(root))
        return 0;
    const QString path = ResolvedPath(root);
    static const char* const programAreas[] = {"/usr", "/opt", "/bin", "/sbin", "/etc", "/boot"};
    for (const char* area : programAreas)
        if (isAtOrUnder(path, ResolvedPath(QLatin1String(area))) || isAtOrUnder(path, QLatin1String(area)))
            return 1;
    // /lib, /lib32, /lib64, /libx32 ...
    const QString first = path.section(QLatin1Char('/'), 1, 1);
    if (first.startsWith(QLatin1String("lib")))
        return 1;
    const QString windows = utilities::GetWindowsFolderPath();
    if (!windows.isEmpty() && isAtOrUnder(path, ResolvedPath(windows)))
        return 2;
    if (!applicationPath.isEmpty() && isAtOrUnder(path, ResolvedPath(applicationPath)))
        return 2;
    return 0;
}

float ExportSizeFactor(bool png, const QString& q)
{
    // PNG has one fixed factor; a JPEG quality is looked up by its exact text, and a text not in
    // the table gives 0, which makes the estimate 0.
    if (png)
        return 1.787f;
    static const QList<QPair<QString, float>> factors = {
        {QStringLiteral("95"), 0.349609375f}, {QStringLiteral("90"), 0.218315974f},
        {QStringLiteral("85"), 0.172092021f}, {QStringLiteral("80"), 0.142144099f},
        {QStringLiteral("75"), 0.125f},       {QStringLiteral("70"), 0.111111112f},
        {QStringLiteral("65"), 0.100694440f}, {QStringLiteral("60"), 0.0924479142f}};
    for (const auto& f : factors)
        if (f.first == q)
            return f.second;
    return 0.0f;
}

float EstimateSizeMb(const QString& sizeText, qint32 n, float factor)
{
    // Width is the text before the first space, height the text after " x " (0 without it). For
    // "1024 x 768", 100 pictures and factor 0.125: 1024 x 0.125 = 128, x 768 x 100 = 9,830,400, /
    // 1,048,576 = 9.375 Mb.
    const float W = sizeText.section(QLatin1Char(' '), 0, 0).toFloat();
    const qsizetype x = sizeText.indexOf(QLatin1String(" x "));
    const float H = x < 0 ? 0.0f : sizeText.mid(x + 3).toFloat();
    const float wf = W * factor;
    return H * wf * float(n) / 1048576.0f;
}

// ---------------------------------------------------------------- Export

void ExportPicSet::btnExport_Click()
{
    // Labelled "Close", the button only reports completion to events_, if any; otherwise it
    // validates, saves and runs the export, and a refused check leaves the dialog as it was. The
    // inner catch reports an ExportSet failure so the button still becomes Close and Cancel is
    // hidden; the outer one reports failures of validation or saving.
    automation::Trap t(src("btnExport_Click"));
    grenlow::IAppServices* f = LibraryFoundation();
    try {
        if (btnExport->text() == QLatin1String("Close")) {
            if (events_)
                events_->Completed();
            return;
        }
        if (!validateForm())
            return;
        SaveFormSettings();
        // Hidden during the run, so Export cannot be pressed again while ExportSet works.
        btnExport->hide();
        lblSpeedInfo->hide();
        try {
            ExportSet();
        } catch (...) {
            // The run's error is reported; the buttons come back so the dialog can close.
            t.capture();
            grenlow::reportError(f, t);
        }
        btnExport->setText(QStringLiteral("Close"));
        btnExport->show();
        btnCancel->hide();
    } catch (...) {
        t.capture();
        grenlow::reportError(f, t);
    }
}

// Runs the checks in the order of the numbered comments and stops at the first refusal or declined
// question. It also trims fields, may create the root and image folders and adds a slash to the
// root field; an overflow in the description time raises instead of returning.
bool ExportPicSet::validateForm()
{
    // Focuses the field when one is given, shows the message and yields false, so each "return
    // refuse(...)" ends the check.
    auto refuse = [&](QWidget* focus, const QString& prompt) {
        if (focus)
            focus->setFocus();
        ask(prompt, 0);
        return false;
    };
    // 2. the root
    const QString root = trimmedInto(txtCDRoot);
    if (root.isEmpty())
        return refuse(txtCDRoot, QStringLiteral("The root folder in which to create the CD layout must be specified.")
                                     + CRLF
                                     + QStringLiteral("This can be an area of your hard disk where you can stage and test")
                                     + CRLF
                                     + QStringLiteral("it or the drive path of a write enabled CD_ROM (e.g. E:\\)")
                                     + CRLF);
    // 3, 4. program and system areas
    grenlow::IAppServices* f = LibraryFoundation();
    // Without the application services there is no application path, and only the program and
    // Windows areas are tested.
    const int kind = ProtectedRootKind(root, f ? f->ApplicationPath() : QString());
    if (kind == 1)
        return refuse(txtCDRoot,
                      QStringLiteral("For stability reasons the folder in which to create the CD layout may not") + CRLF
                          + QStringLiteral("be part of your \\Program Files\\ structure. Please choose an area where you")
                          + CRLF + QStringLiteral("store data rather than where you install programs.") + CRLF);
    if (kind == 2)
        return refuse(txtCDRoot,
                      QStringLiteral("For stability reasons the folder in which you create the CD layout may not") + CRLF
                          + QStringLiteral("be part of your Windows folder structure. Please choose an area where you")
                          + CRLF + QStringLiteral("store data rather than where the operating system is.") + CRLF);
    // 5-8. the drive
    const QString driveName = scripting::GetDriveName(root);
    // An empty drive name is refused like a drive that does not exist.
    if (driveName.isEmpty() || !scripting::DriveExists(driveName))
        return refuse(nullptr, QStringLiteral("The specified disk drive does not exist."));
    const scripting::Drive drive = scripting::GetDrive(driveName);
    // The CD-ROM question comes before the ready test and only for a root below the drive's own
    // root; reply code 2 ends the check.
    if (belowCdRomRoot(drive, root) && ask(cdRomQuestion(driveName, QStringLiteral("Do you wish to continue?")), 1) == 2)
        return false;
    if (!drive.IsReady())
        return refuse(nullptr, QStringLiteral("The specified disk drive (") + driveName + QStringLiteral(") is not ready."));
    // No free space only warns; the user may go on unless the reply is 2.
    if (drive.AvailableSpace() == 0
        && ask(QStringLiteral("The specified disk drive (") + driveName + QStringLiteral(") reports ")
                   + QStringLiteral("no free space available, you may not be able to write to it.") + CRLF + CRLF
                   + QStringLiteral("To write directly to a CD Lumori requires that you have write enabled the CD using "
                                    "the software that came with your CD Writer.")
                   + CRLF + CRLF + QStringLiteral("Do you wish to continue?"),
               1)
               == 2)
        return false;
    // 9-11. the image folder: one folder name directly under the root
    const QString folder = trimmedInto(txtImageFolder);
    if (folder.isEmpty())
        return refuse(txtImageFolder, QStringLiteral("A sub-folder name must be specified to place the images in, they "
                                                     "are not allowed to be placed in the root directory."));
    // Colons and either kind of slash get their own messages before the general one-component
    // test.
    if (folder.contains(QLatin1Char(':')))
        return refuse(txtImageFolder, QStringLiteral("The image folder name cannot contain colons (:) as it is "
                                                     "expected to be immediately under the root directory"));
    if (folder.contains(QLatin1Char('\\')) || folder.contains(QLatin1Char('/')))
        return refuse(txtImageFolder,
                      QStringLiteral("The image folder name cannot contain backslashes (\\) as it is expected "
                                     "to be one level down immediately under the root directory"));
    if (!IsOneComponent(folder))
        return refuse(txtImageFolder, QStringLiteral("The image folder name must be a folder name immediately "
                                                     "under the root directory."));
    // 12-14
    if (BoxChecked(chkShowDescriptions) && !BoxChecked(chkExportDescriptions))
        return refuse(chkExportDescriptions,
                      QStringLiteral("Invalid combination. You may not specify show descriptions and fail to export them."));
    if (cmbImageSize->currentIndex() < 0)
        return refuse(cmbImageSize, QStringLiteral("You must select a target image size."));
    if (cmbJpegQual->currentIndex() < 0)
        return refuse(cmbJpegQual, QStringLiteral("You must select a JPEG quality setting."));
    // 15-18. the slide time
    const QString timeText = trimmedInto(txtDisplayTime);
    if (timeText.isEmpty())
        return refuse(txtDisplayTime, QStringLiteral("You must specify a display time for each image."));
    double value = 0;
    if (!numeric(timeText, value))
        return refuse(txtDisplayTime, QStringLiteral("The display time for each image must be numeric."));
    // T is the value as the automation layer's 32-bit whole number; below 5 is refused, above 30
    // only asks, and reply 7 stops.
    const qint32 T = automation::toInt32(value);
    if (T < 5)
        return refuse(txtDisplayTime, QStringLiteral("The display time for each image must be 5 or more seconds."));
    if (T > 30) {
        txtDisplayTime->setFocus();
        if (ask(QStringLiteral("The display time you specified is more than 30 seconds. Do you really want this setting"),
                4)
            == 7)
            return false;
    }
    // 19. the description time
    if (BoxChecked(chkExportDescriptions)) {
        const QString perText = trimmedInto(txtPerDesc);
        if (perText.isEmpty())
            return refuse(txtPerDesc, QStringLiteral("You must specify a percent time to display image descriptions."));
        if (!numeric(perText, value))
            return refuse(txtPerDesc, QStringLiteral("The percent time to display image descriptions must be numeric."));
        const qint32 P = automation::toInt32(value);
        if (P > 100)
            return refuse(txtPerDesc,
                          QStringLiteral("The percent time to display image descriptions can not be greater than 100."));
        // Formed in 64 bits, so a product beyond 32 bits raises overflow instead of wrapping.
        // Example: 10 seconds at 20 percent gives 2 seconds, below 3, so the user is asked; 30
        // seconds at 10 percent gives exactly 3 and passes silently.
        const qint64 product = qint64(T) * qint64(P);
        if (product > 2147483647LL || product < -2147483648LL)
            automation::raise(automation::ErrOverflow);
        const double quotient = double(product) / 100.0;
        if (quotient < 3) {
            txtPerDesc->setFocus();
            if (ask(QStringLiteral("The resulting time to display image descriptions would only be ")
                        + QLocale().toString(quotient, 'g', 15) + QStringLiteral(" seconds. Do you really want this setting"),
                    4)
                == 7)
                return false;
        }
    }
    // 20. the title
    if (trimmedInto(txtShowTitle).isEmpty())
        return refuse(txtShowTitle, QStringLiteral("A slide show title must be specified."));
    // 21, 22. the root folder
    if (folderExists(root)) {
        // An existing root with files asks before going on; a missing one is created only after
        // the user agrees, and declining focuses the root field without a message.
        if (holdsFiles(root)
            && ask(QStringLiteral("The specified folder '") + root
                       + QStringLiteral("' already exists and has files in it. Do you want to proceed?"),
                   4)
                   == 7)
            return false;
    } else {
        if (ask(QStringLiteral("The folder '") + root + QStringLiteral("' does not exist. Do you wish to create it?"), 4)
            == 7) {
            txtCDRoot->setFocus();
            return false;
        }
        if (!CreateFolder(root))
            return refuse(txtCDRoot, QStringLiteral("Unable to create folder."));
    }
    // The slash goes into the field, not into root, so imagePath is the root, one slash and the
    // folder; a root already ending in a slash is left alone.
    if (!root.endsWith(QLatin1Char('/')))
        txtCDRoot->setText(root + QLatin1Char('/'));
    // 23. the image folder
    const QString imagePath = txtCDRoot->text() + folder;
    // Unlike the root, a missing image folder is created without asking; an existing one with
    // files asks first.
    if (folderExists(imagePath)) {
        if (holdsFiles(imagePath)
            && ask(QStringLiteral("The specified folder '") + imagePath
                       + QStringLiteral("' already exists and has files in it. If you are rewriting an exported set you "
                                        "will create duplicated images in the output. Do you want to proceed?"),
                   4)
                   == 7)
            return false;
    } else if (!CreateFolder(imagePath)) {
        return refuse(txtCDRoot, QStringLiteral("Unable to create folder: ") + imagePath);
    }
    return true;
}

// ---------------------------------------------------------------- the root field

void ExportPicSet::txtCDRoot_Validate(bool& Cancel)
{
    // An empty field passes here and is refused at export. Cancel is set for a drive that does not
    // exist or when the CD-ROM question gets reply 2, and is left alone otherwise.
    automation::Trap t(src("txtCDRoot_Validate"));
    try {
        const QString root = txtCDRoot->text();
        if (root.isEmpty())
            return;
        const QString driveName = scripting::GetDriveName(root);
        if (driveName.isEmpty() || !scripting::DriveExists(driveName)) {
            ask(QStringLiteral("The requested drive does not exist"), 0);
            Cancel = true;
            return;
        }
        const scripting::Drive drive = scripting::GetDrive(driveName);
        if (belowCdRomRoot(drive, root)
            && ask(cdRomQuestion(driveName, QStringLiteral("Do you wish to keep this setting?")), 1) == 2)
            Cancel = true;
    } catch (...) {
        routines::reportTrapped(t);
    }
}

// ---------------------------------------------------------------- Browse

void ExportPicSet::prepareFolderDialog()
{
    // Prepared before each folder selection: the sub-folder option is hidden and creating a new
    // folder is allowed.
    grenlow::IAppServices* f = LibraryFoundation();
    SelectingFolders1->SetContext(f, 28000, 2600, f ? f->ApplicationName() : QString());
    SelectingFolders1->showSubFolderOption(false);
    SelectingFolders1->AllowAddNewFolder(true);
}

void ExportPicSet::btnCDRoot_Click()
{
    automation::Trap t(src("btnCDRoot_Click"));
    try {
        prepareFolderDialog();
        const QString before = txtCDRoot->text();
        const QString answer =
            SelectingFolders1->SelectRequiredFolder(QStringLiteral("Select folder to become the root CD structure"), {});
        txtCDRoot->setText(answer.trimmed());
        if (txtCDRoot->text().isEmpty()) {
            // A cancelled dialog keeps the earlier root.
            txtCDRoot->setText(before);
            ask(QStringLiteral("You must select a folder to act as the CD root"), 0);
            return;
        }
        // A chosen folder that does not exist yet gets a trailing slash and the image folder
        // "Images", and the image-folder browse is disabled; an existing one enables it again.
        if (!folderExists(txtCDRoot->text())) {
            txtCDRoot->setText(withSlash(txtCDRoot->text()));
            txtImageFolder->setText(QStringLiteral("Images"));
            btnBrowseImageFolder->setEnabled(false);
        } else {
            btnBrowseImageFolder->setEnabled(true);
        }
    } catch (...) {
        routines::reportTrapped(t);
    }
}

void ExportPicSet::btnBrowseImageFolder_Click()
{
    automation::Trap t(src("btnBrowseImageFolder_Click"));
    try {
        // The root is trimmed into its field first. For a root that does not exist yet the same
        // defaults as in btnCDRoot_Click are set without opening the dialog.
        const QString root = trimmedInto(txtCDRoot);
        if (root.isEmpty()) {
            ask(QStringLiteral("You must select the folder to act as the CD root first"), 0);
            return;
        }
        if (!folderExists(root)) {
            txtCDRoot->setText(withSlash(root));
            txtImageFolder->setText(QStringLiteral("Images"));
            return;
        }
        prepareFolderDialog();
        const QString answer =
            SelectingFolders1->SelectRequiredFolder(QStringLiteral("Select subfolder to place images in."), root);
        txtCDRoot->setText(withSlash(root));
        const QString base = txtCDRoot->text();
        // Only a folder directly inside the root will do.
        const QString rest = withoutSlash(answer).mid(base.size());
        if (answer.startsWith(base) && IsOneComponent(rest))
            txtImageFolder->setText(rest);
        else
            ask(QStringLiteral("Specified sub-folder must be a subfolder of the CD root folder."), 0);
    } catch (...) {
        routines::reportTrapped(t);
    }
}

// ---------------------------------------------------------------- Cancel, clicks

void ExportPicSet::btnCancel_Click()
{
    // mCancelled is always set; completion is reported to events_ only before the export has
    // started.
    automation::Trap t(src("btnCancel_Click"));
    try {
        mCancelled = true;
        if (!mExportStarted && events_)
            events_->Completed();
    } catch (...) {
        routines::reportTrapped(t);
    }
}

void ExportPicSet::optImageFormat_Click(int Index)
{
    automation::Trap t(src("optImageFormat_Click"));
    try {
        const bool jpeg = optImageFormat[1]->isChecked();
        cmbJpegQual->setEnabled(jpeg);
        Label8->setEnabled(jpeg);
        const QString usage = cmbCopyrightUsage->currentText();
        if (usage != QLatin1String("Not used") && !usage.isEmpty() && !optImageFormat[0]->isChecked()) {
            ask(QStringLiteral("You have specified copyright settings, you must use PNG format"), 0, QString());
            optImageFormat[0]->setChecked(true);
        }
        if (!mInitialising)
            EstimateSize();
    } catch (...) {
        routines::reportTrapped(t);
    }
}

void ExportPicSet::cmbCopyrightUsage_Click()
{
    automation::Trap t(src("cmbCopyrightUsage_Click"));
    try {
        // Forces option 0 silently for any usage but "Not used"; picking "Not used" leaves the
        // format as it is.
        if (cmbCopyrightUsage->currentText() != QLatin1String("Not used"))
            optImageFormat[0]->setChecked(true);
    } catch (...) {
        routines::reportTrapped(t);
    }
}

void ExportPicSet::cmbImageSize_Click()
{
    automation::Trap t(src("cmbImageSize_Click"));
    try {
        if (!mInitialising)
            EstimateSize();
    } catch (...) {
        routines::reportTrapped(t);
    }
}

void ExportPicSet::cmbJpegQual_Click()
{
    automation::Trap t(src("cmbJpegQual_Click"));
    try {
        if (!mInitialising)
            EstimateSize();
    } catch (...) {
        routines::reportTrapped(t);
    }
}

// The description text selection is usable only while descriptions are exported.
void ExportPicSet::chkExportDescriptions_Click() { KvTextSel1->Enabled(BoxChecked(chkExportDescriptions)); }

void ExportPicSet::EstimateSize()
{
    automation::Trap t(src("EstimateSize"));
    try {
        // The label is left unchanged when no size is chosen, when JPEG has no quality text, or
        // when neither format option is checked.
        if (cmbImageSize->currentIndex() < 0)
            return;
        float factor = 0;
        if (optImageFormat[0]->isChecked())
            factor = ExportSizeFactor(true, {});
        else if (optImageFormat[1]->isChecked() && !cmbJpegQual->currentText().isEmpty())
            factor = ExportSizeFactor(false, cmbJpegQual->currentText());
        else
            return;
        // The pictures the run converts: the list's positions from 1 to its upper bound
        // (none for a list the host has not given yet).
        const qint32 n = std::max(0, mIds.upperBound() - std::max(1, mIds.lowerBound) + 1);
        // Bounds 0 to 10 give n = 10, as do 1 to 10; the outer max keeps n at 0 or more.
        const float mb = EstimateSizeMb(cmbImageSize->currentText(), n, factor);
        // Two decimals, then the point is swapped for the user's decimal sign: 12.5 shows as
        // "12.50" or "12,50".
        QString text = QString::number(double(mb), 'f', 2);
        text.replace(QLatin1Char('.'), QLocale().decimalPoint());
        lblExpectedSize->setText(QStringLiteral("Size of the output images will be of the order of ") + text
                                 + QStringLiteral(" Mb."));
    } catch (...) {
        routines::passTrapped(t);
    }
}

void ExportPicSet::picsurface_Paint()
{
    grenlow::IAppServices* f = LibraryFoundation();
    // Without the application services it returns before setting a trap; otherwise fadeFace draws
    // the surface and a failure is reported through them.
    if (!f)
        return;
    automation::Trap t(src("picsurface_Paint"));
    try {
        fadeFace(picSurface);
    } catch (...) {
        t.capture();
        grenlow::reportError(f, t);
    }
}

} // namespace ombrell
