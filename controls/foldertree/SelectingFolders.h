#pragma once
// SelectingFolders: asks the user for a folder. SelectRequiredFolder shows the modal
// dialog frmSelDir (a folder tree walked to a start folder, the chosen path in a text
// box, an optional "Include sub-folders" check box, OK, Cancel, Help and What's-this)
// and returns the chosen folder, or "" when the user cancelled. The last folder is
// remembered per dialog title in the per-user settings store (application name of
// the application-services object, section "Directories", key the title) and stands
// in for an empty start folder.
//
// On this system: the dialog's close box is Cancel; "the drive exists" at OK is the
// volume holding the typed path (a mounted file system, scripting::GetDriveName);
// "New folder" is offered on the tree's pop-up menu while adding folders is allowed
// and the volume is mounted, ready and has space for this user, and handed over
// disabled otherwise, so a refused request never leaves an earlier enabled entry.

#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"
#include "platform/automation/Object.h"

#include <QDialog>
#include <QString>
#include <QWidget>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace tessaly {

class KvFolderTreeView;

class LUMORI_EXPORT frmSelDir : public QDialog {
    Q_OBJECT
public:
    // The load step: CancelInd false, the check box's background, the usage guide.
    explicit frmSelDir(grenlow::IAppServices* app, QWidget* owner = nullptr);
    ~frmSelDir() override;

    bool CancelInd = false;
    void EnableAddNewFolders(bool value);
    void showDrivesOnly(bool value);
    void InitialFolder(const QString& value) { initialFolder_ = value; }
    void HelpSettings(qint32 cWhatsThis, qint32 cHelp);
    qint32 helpContextId() const { return helpContextId_; }
    void setHelpContextId(qint32 id) { helpContextId_ = id; }

    // Runs the walk to the initial folder now when its timer is still pending (tests
    // and the host use it to see the dialog as the user would after the first tick).
    void settle();

    void btnOK_Click();
    void btnCancel_Click();
    void btnHelp_Click();
    void btnWhatsThis_Click();
    void tmrInitialFolder_Timer();
    void kvfolSelect_Selected(const QString& path);
    void kvfolSelect_MenuRequest(const QString& path);

    KvFolderTreeView* kvfolSelect = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtSelDir = nullptr;
    QCheckBox* chkSubDir = nullptr;
    QLabel* lblNewFolders = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QToolButton* btnHelp = nullptr;
    QToolButton* btnWhatsThis = nullptr;
    QTimer* tmrInitialFolder = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void paintEvent(QPaintEvent* event) override;

private:
    class TreeEvents;
    grenlow::IAppServices* app_;
    std::unique_ptr<TreeEvents> treeEvents_;
    bool enableAddNewFolders_ = false;
    bool showDrivesOnly_ = false;
    QString initialFolder_;
    qint32 cWhatsThis_ = 0;
    qint32 cHelp_ = 0;
    qint32 helpContextId_ = 0;
    QString firstActivation_;
};

class LUMORI_EXPORT SelectingFolders : public QWidget, public automation::Object {
    Q_OBJECT
public:
    explicit SelectingFolders(QWidget* parent = nullptr);
    QString typeName() const override { return QStringLiteral("SelectingFolders"); }

    void ReadProperties();
    void SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID, qint32 HelpContextBaseId,
                    const QString& ApplicationName);
    void showSubFolderOption(bool value) { showSubFolderOption_ = value; }
    void showDrivesOnly(bool value) { showDrivesOnly_ = value; }
    qint16 SubFolderSetting() const { return subFolderSetting_; }
    void AllowAddNewFolder(bool value) { allowAddNewFolder_ = value; }
    QString SelectRequiredFolder(const QString& Title, const QString& startdir);

    // The dialog while SelectRequiredFolder runs (null otherwise).
    frmSelDir* dialog() const { return dialog_; }
    const QString& rememberedFolder() const { return remembered_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool showSubFolderOption_ = false;
    bool showDrivesOnly_ = false;
    bool allowAddNewFolder_ = false;
    qint16 subFolderSetting_ = 0;
    QString remembered_;
    qint32 whatsThisBase_ = 0;
    qint32 helpBase_ = 0;
    QString applicationName_;
    frmSelDir* dialog_ = nullptr;
};

} // namespace tessaly
