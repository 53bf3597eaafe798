/*
 * Provides the folder-selection dialog frmSelDir and the small SelectingFolders control that runs
 * it. SelectRequiredFolder reads the folder remembered under the dialog title, builds the dialog,
 * passes on its options and start folder, and runs it modally. On its first showing the dialog
 * gives the tree its context, and a timer then walks the tree to the start folder. The tree's
 * Selected event fills the Folder box, and its menu request is answered with a single New folder
 * entry when adding folders is enabled. OK checks that the drive and the folder exist before
 * hiding the dialog with CancelInd false; Cancel, Esc and the close box set CancelInd true, and
 * the control then returns an empty string.
 */
#include "controls/foldertree/SelectingFolders.h"

#include "controls/foldertree/KvFolderTreeView.h"
#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/OleColor.h"
#include "controls/fundamentals/Trapping.h"
#include "foundation/services/ErrorProtocol.h"
#include "foundation/utilities/LibraryState.h"
#include "platform/automation/FileNames.h"
#include "platform/automation/Trap.h"
#include "platform/forms/Modal.h"
#include "platform/forms/Twips.h"
#include "platform/scripting/Drives.h"
#include "platform/settings/Settings.h"
#include "platform/forms/Fonts.h"
#include "platform/forms/CaptionFit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWhatsThis>
#include <sys/stat.h>

namespace tessaly {

namespace {

// Names the trap source of a dialog step; for example, "btnOK_Click" gives
// "Tessaly/frmSelDir/btnOK_Click".
QString dialogSource(const char* procedure) { return QStringLiteral("Tessaly/frmSelDir/") + QLatin1String(procedure); }

// The form's coordinates are kept in twips, and each of the four values is converted to pixels on
// its own.
QRect twipsRect(int x, int y, int w, int h)
{
    return QRect(forms::twipsToPixels(x), forms::twipsToPixels(y), forms::twipsToPixels(w), forms::twipsToPixels(h));
}

bool folderExists(const QString& path)
{
    struct stat st {};
    // An empty path is refused before stat is called. The path is encoded to the file system's
    // name bytes, and only a directory counts: a plain file with that name gives false.
    return !path.isEmpty() && ::stat(fsname::encode(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// Forwards only the two tree events the dialog uses; all the others keep the listener's empty
// defaults.
class frmSelDir::TreeEvents : public KvFolderTreeViewEvents {
public:
    explicit TreeEvents(frmSelDir& d) : d_(d) {}
    void Selected(const QString& path) override { d_.kvfolSelect_Selected(path); }
    void MenuRequest(const QString& path) override { d_.kvfolSelect_MenuRequest(path); }

private:
    frmSelDir& d_;
};

// ---------------------------------------------------------------------------
// frmSelDir

frmSelDir::frmSelDir(grenlow::IAppServices* app, QWidget* owner)
    : QDialog(owner), app_(app), treeEvents_(std::make_unique<TreeEvents>(*this))
{
    setObjectName(QStringLiteral("frmSelDir"));
    setWindowTitle(QStringLiteral("Select Folder"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(forms::twipsToPixels(6150), forms::twipsToPixels(5925));
    // The captions are laid out for the form's design face.
    forms::useFormFont(this);

    kvfolSelect = new KvFolderTreeView(this);
    kvfolSelect->setObjectName(QStringLiteral("kvfolSelect"));
    kvfolSelect->setGeometry(twipsRect(288, 288, 5556, 4188));
    // The listener is owned by the dialog through treeEvents_ and is detached again in the
    // destructor.
    kvfolSelect->setEventListener(treeEvents_.get());

    Label2 = new QLabel(QStringLiteral("Folder:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(twipsRect(240, 4560, 732, 372));

    txtSelDir = new QLineEdit(this);
    txtSelDir->setObjectName(QStringLiteral("txtSelDir"));
    txtSelDir->setGeometry(twipsRect(1080, 4536, 4788, 372));

    chkSubDir = new QCheckBox(QStringLiteral("Include sub-folders"), this);
    chkSubDir->setObjectName(QStringLiteral("chkSubDir"));
    chkSubDir->setGeometry(twipsRect(1080, 5040, 2052, 228));
    // Checked by default; SelectRequiredFolder reads it back as the sub-folder setting (1 or 0).
    chkSubDir->setChecked(true);

    lblNewFolders = new QLabel(QStringLiteral("Right mouse menus are enabled for creating folders"), this);
    lblNewFolders->setObjectName(QStringLiteral("lblNewFolders"));
    lblNewFolders->setGeometry(twipsRect(216, 5328, 3612, 444));
    lblNewFolders->setWordWrap(true);
    // Hidden until EnableAddNewFolders(true) shows it.
    lblNewFolders->hide();

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(twipsRect(3960, 5040, 852, 612));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(twipsRect(5040, 5040, 852, 612));

    btnHelp = new QToolButton(this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setGeometry(twipsRect(2652, 0, 252, 252));
    btnHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    btnHelp->setToolTip(QStringLiteral("Help On Form      F3"));
    btnWhatsThis = new QToolButton(this);
    btnWhatsThis->setObjectName(QStringLiteral("btnWhatsThis"));
    btnWhatsThis->setGeometry(twipsRect(2928, 0, 240, 252));
    btnWhatsThis->setText(QStringLiteral("?"));
    btnWhatsThis->setToolTip(QStringLiteral("What's this help on fields      F1"));

    // Drives the walk to the initial folder after the first showing (see showEvent).
    tmrInitialFolder = makeTimer(this, "tmrInitialFolder", 1);

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOK_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
    connect(btnHelp, &QToolButton::clicked, this, [this] { btnHelp_Click(); });
    connect(btnWhatsThis, &QToolButton::clicked, this, [this] { btnWhatsThis_Click(); });
    connect(tmrInitialFolder, &QTimer::timeout, this, [this] { tmrInitialFolder_Timer(); });

    // The load step.
    automation::Trap t(dialogSource("Form_Load"));
    try {
        t.at(10, "Initialize");
        // Starts false. Cancel, Esc and the close box set it true, and OK sets it false again.
        CancelInd = false;
        if (app_) {
            setPaletteColour(chkSubDir, QPalette::Window, toQColor(app_->ContrastColor()));
            chkSubDir->setAutoFillBackground(true);
            QWidget* guide = nullptr;
            // The form's tutorial step runs only when the discovery-guide window is not already
            // open.
            if (!IsWindowThere(guide, QStringLiteral("Lumori Discovery Guide")))
                app_->Tutorial(this, QStringLiteral("frmSelDir"), QStringLiteral("Load"));
        }
    } catch (...) {
        reportOrRethrow(t);
    }
    forms::keepCaptionsWhole(this);
}

frmSelDir::~frmSelDir()
{
    tmrInitialFolder->stop();
    // treeEvents_ is destroyed before the QDialog base deletes the child tree, so the tree must
    // not keep a pointer to it or call into the dialog while it is torn down.
    kvfolSelect->setEventListener(nullptr);
}

void frmSelDir::EnableAddNewFolders(bool value)
{
    enableAddNewFolders_ = value;
    lblNewFolders->setVisible(value);
}

void frmSelDir::showDrivesOnly(bool value)
{
    showDrivesOnly_ = value;
    // Only stored in the tree here; it takes effect because showEvent calls SetContext later,
    // which reads it.
    kvfolSelect->showDrivesOnly(value);
}

void frmSelDir::HelpSettings(qint32 cWhatsThis, qint32 cHelp)
{
    cWhatsThis_ = cWhatsThis;
    cHelp_ = cHelp;
    // Shifts the What's-this ids of the dialog's direct child widgets by cWhatsThis; the tree gets
    // cWhatsThis + 100 as its own base in showEvent.
    moveWhatsThisIds(findChildren<QWidget*>(Qt::FindDirectChildrenOnly), cWhatsThis);
}

void frmSelDir::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The first activation is handled once per dialog; showing the dialog again does not rebuild
    // the tree.
    if (!firstActivation_.isEmpty())
        return;
    firstActivation_ = QStringLiteral("Activated");
    if (app_ && !app_->WindowsScheme())
        app_->FadeForm(this);
    repaint();
    // The timer is started first but fires only from the event loop, after SetContext below has
    // built the roots and drives, so SetInitialFolder always finds them.
    tmrInitialFolder->start();
    kvfolSelect->SetContext(app_, cWhatsThis_ + 100, cHelp_, app_ ? app_->ApplicationName() : QString());
}

void frmSelDir::settle()
{
    // Runs a pending initial-folder walk at once instead of waiting for the event loop; once the
    // timer has fired this does nothing.
    if (tmrInitialFolder->isActive())
        tmrInitialFolder_Timer();
}

void frmSelDir::tmrInitialFolder_Timer()
{
    verboseLine(dialogSource("tmrInitialFolder_Timer"));
    // Stopped first so the walk runs only once, also when settle called this handler directly.
    tmrInitialFolder->stop();
    kvfolSelect->SetInitialFolder(initialFolder_);
    unsetCursor();
}

void frmSelDir::paintEvent(QPaintEvent* event)
{
    // The fade is painted by the application-services object (at the first activation).
    QDialog::paintEvent(event);
}

void frmSelDir::closeEvent(QCloseEvent* event)
{
    // The close box is Cancel.
    CancelInd = true;
    QDialog::closeEvent(event);
}

void frmSelDir::reject()
{
    // Esc and the close box.
    CancelInd = true;
    hide();
}

void frmSelDir::kvfolSelect_Selected(const QString& path) { txtSelDir->setText(path); }

void frmSelDir::kvfolSelect_MenuRequest(const QString& path)
{
    if (!enableAddNewFolders_)
        return;
    // Any failure while the drive is checked leaves usable false, so the entry is handed over
    // disabled instead of raising an error.
    bool usable = false;
    try {
        const QString name = scripting::GetDriveName(path);
        if (!name.isEmpty() && scripting::DriveExists(name)) {
            const scripting::Drive drive = scripting::GetDrive(name);
            usable = drive.IsReady() && drive.AvailableSpace() > 0;
        }
    } catch (...) {
        automation::Err().clear();
    }
    // A refused request hands over the entry disabled, so no earlier entry stays enabled.
    kvfolSelect->SetMenuItems({usable ? QStringLiteral("New folder") : QStringLiteral("_New folder")});
}

void frmSelDir::btnOK_Click()
{
    automation::Trap t(dialogSource("btnOK_Click"));
    try {
        t.at(10, "Initialize");
        const QString text = txtSelDir->text();
        const QString drive = scripting::GetDriveName(text);
        // The check is by the volume holding the typed path; when no volume name can be found, the
        // message shows empty quotes.
        if (drive.isEmpty() || !scripting::DriveExists(drive)) {
            FoundationMsgbox(QStringLiteral("The drive '") + drive + QStringLiteral("' does not exist - Please Correct"), 0,
                             QStringLiteral("Folder Selection"), QString(), 0);
            return;
        }
        // A path on an existing volume can still name a missing folder or a plain file, and both
        // are refused here.
        if (!folderExists(text)) {
            FoundationMsgbox(QStringLiteral("The folder '") + text + QStringLiteral("' does not exist - Please Correct"),
                             0, QStringLiteral("Folder Selection"), QString(), 0);
            return;
        }
        // Hiding the dialog with CancelInd false is how SelectRequiredFolder learns that the text
        // box holds an accepted folder.
        CancelInd = false;
        hide();
    } catch (...) {
        reportOrRethrow(t);
    }
}

void frmSelDir::btnCancel_Click()
{
    CancelInd = true;
    hide();
}

void frmSelDir::btnHelp_Click()
{
    automation::Trap t(dialogSource("btnHelp_Click"));
    try {
        t.at(10, "Initialize");
        if (app_)
            app_->HTMLShowTopicID(this, 1, QStringLiteral("main"), helpContextId_);
    } catch (...) {
        reportOrRethrow(t);
    }
}

void frmSelDir::btnWhatsThis_Click() { QWhatsThis::enterWhatsThisMode(); }

// ---------------------------------------------------------------------------
// SelectingFolders

SelectingFolders::SelectingFolders(QWidget* parent) : QWidget(parent)
{
    showDrivesOnly_ = false;
    resize(32, 32);
}

void SelectingFolders::ReadProperties() { setRunningInDevelopment(InDevelopmentEnvironment()); }

void SelectingFolders::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the control at 32 by 32 pixels. The resize call raises this event again, but with an
    // equal size, so it does not repeat.
    if (size() != QSize(32, 32))
        resize(32, 32);
}

void SelectingFolders::SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID,
                                  qint32 HelpContextBaseId, const QString& ApplicationName)
{
    // Each SetContext switches adding new folders off.
    allowAddNewFolder_ = false;
    setLibraryFoundation(FoundationApp);
    whatsThisBase_ = WhatsThisStartingID;
    helpBase_ = HelpContextBaseId;
    applicationName_ = ApplicationName;
    libraryState().applicationTitle = ApplicationName;
    libraryState().helpFile = FoundationApp ? FoundationApp->HelpLocation() : QString();
}

QString SelectingFolders::SelectRequiredFolder(const QString& Title, const QString& startdir)
{
    automation::Trap t(QStringLiteral("Tessaly/SelectFolder/SelectRequiredFolder"));
    grenlow::IAppServices* app = LibraryFoundation();
    const QCursor kept = cursor();
    std::unique_ptr<frmSelDir> dlg;
    // Its destructor runs on every exit: a result, a cancel or an exception. It clears dialog_
    // before the dialog is destroyed, so dialog_ never points at a deleted form. It is declared
    // after kept and dlg, so it is destroyed before them and its references stay valid.
    struct Restore {
        SelectingFolders* c;
        const QCursor& kept;
        std::unique_ptr<frmSelDir>& dlg;
        ~Restore()
        {
            c->dialog_ = nullptr;
            dlg.reset();
            c->setCursor(kept);
        }
    } restore{this, kept, dlg};
    try {
        t.at(10, "Initialize");
        const QString appName = app ? app->ApplicationName() : applicationName_;
        // The remembered folder is stored under the section "Directories" with the title as key.
        // It uses the services object's application name, or the name given to SetContext when
        // there is no services object.
        remembered_ = settings::getSetting(appName, QStringLiteral("Directories"), Title, QString());
        setCursor(Qt::WaitCursor);

        t.at(20, "Load");
        // The dialog is owned by the control's top-level window, or has no owner when the control
        // is itself a top-level window.
        dlg = std::make_unique<frmSelDir>(app, window() != this ? window() : nullptr);
        dialog_ = dlg.get();
        dlg->EnableAddNewFolders(allowAddNewFolder_);
        dlg->showDrivesOnly(showDrivesOnly_);
        if (helpBase_ != 0)
            dlg->setHelpContextId(helpBase_);
        dlg->setWindowTitle(Title);
        if (!showSubFolderOption_)
            dlg->chkSubDir->hide();
        // A non-empty startdir wins over the remembered folder. With neither, InitialFolder is not
        // called at all.
        if (!startdir.isEmpty())
            dlg->InitialFolder(startdir);
        else if (!remembered_.isEmpty())
            dlg->InitialFolder(remembered_);
        dlg->HelpSettings(whatsThisBase_, helpBase_);

        t.at(30, "Show");
        forms::execModal(*dlg);

        t.at(40, "Result");
        // A cancelled dialog returns an empty string and leaves the stored setting and the
        // sub-folder setting unchanged.
        if (dlg->CancelInd)
            return QString();
        const QString result = dlg->txtSelDir->text();
        subFolderSetting_ = dlg->chkSubDir->isChecked() ? 1 : 0;
        remembered_ = result;
        settings::saveSetting(appName, QStringLiteral("Directories"), Title, result);
        return result;
    } catch (...) {
        // Running out of memory, whether seen in Err or in the current exception, gives a message
        // and an empty result; any other error goes to passOrRethrow.
        if (automation::Err().number == automation::ErrOutOfMemory ||
            automation::currentException().number == automation::ErrOutOfMemory) {
            automation::Err().clear();
            FoundationMsgbox(QStringLiteral("Out of Memory"), 16, QStringLiteral("Out of Memory"), QString(), 0);
            return QString();
        }
        passOrRethrow(t);
    }
}

} // namespace tessaly
