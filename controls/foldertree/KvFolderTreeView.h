#pragma once
// KvFolderTreeView: the folder tree. It shows the desktop, the My Documents folder,
// My Computer with its drives and the folders below them, lists folders lazily one
// level ahead of what is shown, reconciles listed folders with the disk, polls the
// drives every 10 seconds, and tells its host which folder was chosen through the
// event Selected. The node model and its Linux mapping are described in
// FolderTreeModel.h.
//
// Start-up: the host (or the containing control) sets showDrivesOnly when it wants
// it, then calls SetContext, which builds the desktop, My Documents (unless only
// drives are shown), My Computer and one node per drive, and starts the drive poll.
// Then SetInitialFolder walks to the folder to show.
//
// Events go to one listener (KvFolderTreeViewEvents), synchronously; by-reference
// arguments carry the host's answers back. A containing control (the thumbnail
// browser, the folder dialog) attaches itself the same way.
//
// Menus, renaming, new folders, deletion, the folder clipboard and drag and drop
// build on this control: their timers and hooks are here (tmrFolderFilesUpdated,
// tmrEditLabel, tmrDragScroll, SetMenuItems, F2), their commands are not.

#include "controls/foldertree/FolderTreeModel.h"
#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"
#include "platform/automation/Object.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QTimer;

namespace scripting {
class Drive;
}

namespace tessaly {

class TreeNode;
class TreeView;

class LUMORI_EXPORT KvFolderTreeViewEvents {
public:
    virtual ~KvFolderTreeViewEvents() = default;
    // The folder path became the tree's current folder. From a node click and from
    // SetInitialFolder the path ends "/".
    virtual void Selected(const QString& path) {}
    // A pop-up entry was chosen; Cancel set true stops the control's own command.
    virtual void MenuHit(const QString& path, const QString& MenuItem, bool& Cancel) {}
    // The host supplies the pop-up entries through SetMenuItems before returning.
    virtual void MenuRequest(const QString& path) {}
    virtual void FileSystemAction(const QString& item, const QString& Dest, const QString& action) {}
    // 1002 when a drag starts in the tree, 0 when it ends.
    virtual void SetDragOrigin(qint32 Status) {}
    // Declared for the host's interface; the control never raises it.
    virtual void GetDragOrigin(qint32& Status) {}
    virtual void IsAlbumOpen(bool& Status) {}
    virtual void SetDropTarget() {}
    virtual void GetDropTarget(qint32& Status) {}
};

class LUMORI_EXPORT KvFolderTreeView : public QWidget, public automation::Object {
    Q_OBJECT
public:
    explicit KvFolderTreeView(QWidget* parent = nullptr);
    ~KvFolderTreeView() override;

    QString typeName() const override { return QStringLiteral("KvFolderTreeView"); }

    // The control read from its host's form: records whether the library runs in the
    // development environment (traps are armed only outside it).
    void ReadProperties();

    void setEventListener(KvFolderTreeViewEvents* listener) { events_ = listener; }
    KvFolderTreeViewEvents* eventListener() const { return events_; }

    // ---- the control's interface ----

    // Takes the application-services object (the library's reference), stores the
    // three values, sets the library's application title and help file, initialises
    // the control and builds the roots and drives; starts the drive poll. Called once.
    // A failure while the roots are built reaches the caller as error 60001.
    void SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID, qint32 HelpContextBaseId,
                    const QString& ApplicationName);
    // The host has handled Selected: starts tmrFolderFilesUpdated.
    void FolderFilesUpdated();
    // Background of the control's own surface (an OLE colour).
    void BackColor(grenlow::OleColor colour);
    // Removes the node of the folder with its subtree; every failure is ignored.
    void FolderDeleted(const QString& fldr);
    // Lists the sub-folders of the folder's node again (reconciles it when expanded).
    void RefreshFolderChildren(const QString& fldr);
    // The host's answer to MenuRequest.
    void SetMenuItems(const QStringList& mnuEntries);
    // Walks to the folder one level at a time, selects the deepest folder of the path
    // that exists and raises Selected with it. A folder that exists and can be listed
    // is reached even when its parent cannot be listed (it is added under the parent).
    void SetInitialFolder(QString path);
    // Before SetContext: true leaves out My Documents and the start-up listing of drives.
    void showDrivesOnly(bool value) { showDrivesOnly_ = value; }
    // "My*Documents" for the My Documents folder itself, else the folder's node key;
    // "" after a reported failure.
    QString GetFolderKey(const QString& path);
    // Repaints the tree, then the control.
    void Refresh();
    // Reconciles every expanded, scanned node with the disk (F5 too).
    void RefreshTree();

    // The drive poll (handler of tmrRefreshDrives).
    void tmrRefreshDrives_Timer();

    // ---- state, for the containing controls and tests ----
    TreeView* TreeView1() const { return tree_; }
    QProgressBar* prgBar() const { return bar_; }
    QWidget* picNavigating() const { return picNavigating_; }
    QLabel* lblNavigating() const { return lblNavigating_; }
    QTimer* tmrRefreshDrives() const { return tmrRefreshDrives_; }
    QTimer* tmrFolderFilesUpdated() const { return tmrFolderFilesUpdated_; }
    QTimer* tmrDragScroll() const { return tmrDragScroll_; }
    QTimer* tmrEditLabel() const { return tmrEditLabel_; }
    const QString& myDocumentsPath() const { return myDocumentsPath_; }
    // Unset until the first node click; the folder last reported by Selected.
    const std::optional<QString>& currentFolder() const { return currentFolder_; }
    const QList<KnownDrive>& knownDrives() const { return knownDrives_; }
    bool navigating() const { return navigating_ > 0; }
    const QString& progressOwner() const { return progress_.owner(); }
    qint32 lastMouseButton() const { return lastMouseButton_; }
    const QStringList& menuItems() const { return menuItems_; }
    TreeNode* menuNode() const;
    qint32 whatsThisStartingId() const { return whatsThisStartingId_; }
    qint32 helpContextBaseId() const { return helpContextBaseId_; }
    const QString& applicationName() const { return applicationName_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TreeEvents;
    friend class TreeEvents;

    // Start-up.
    void InitializeControl();
    void GetSystemDrives();
    qint16 GetDriveDisplayIcon(const scripting::Drive& drive);
    void addDriveNode(const scripting::Drive& drive, const QString& prefix, qint32 picture, bool ready,
                      const QString& label);

    // Listing and reconciliation.
    void GetNextLevelFolders(TreeNode* node, bool lookAhead, const QString& owner);
    void TreeView1_Expand(TreeNode& node);
    void RefreshFolder(TreeNode* node);

    // The node model.
    QString GetKey(const QString& path);
    QString GetPathFromKey(const QString& key);
    QString ResolvePath(TreeNode* node);
    void ProgressBarInit(const QString& owner, qint32 count);
    void ProgressBarIncrement(const QString& owner);
    void ProgressBarReset(const QString& owner);

    // The drive poll.
    void pollKnownDrive(qsizetype slot, const scripting::Drive& drive);
    void takeMediumOut(qsizetype slot);
    TreeNode* driveNodeOf(const QString& root) const;

    // The tree control's events.
    void TreeView1_NodeClick(TreeNode& node);
    void TreeView1_MouseDown(qint32 button, qint32 shift, double x, double y);
    void TreeView1_KeyDown(qint32& keyCode, qint32 shift);
    void TreeView1_KeyUp(qint32& keyCode, qint32 shift);
    void TreeView1_LostFocus();

    // Hooks of the folder commands built on this control.
    void tmrFolderFilesUpdated_Timer();
    void beginLabelEdit();

    // The start node of a walk: the drive node holding path (the longest root), or null.
    TreeNode* walkStartDrive(const QString& path) const;
    TreeNode* unlistedFolderOnTheWay(TreeNode* parent, const QString& key);
    void endNavigation();
    void showWhatsThis();

    grenlow::IAppServices* services() const;

    KvFolderTreeViewEvents* events_ = nullptr;
    std::unique_ptr<TreeEvents> treeEvents_;
    TreeView* tree_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QWidget* picNavigating_ = nullptr;
    QLabel* lblNavigating_ = nullptr;
    QTimer* tmrFolderFilesUpdated_ = nullptr;
    QTimer* tmrDragScroll_ = nullptr;
    QTimer* tmrEditLabel_ = nullptr;
    QTimer* tmrRefreshDrives_ = nullptr;

    SharedProgressBar progress_;
    QString myDocumentsPath_;
    bool showDrivesOnly_ = false;
    QList<KnownDrive> knownDrives_;
    int navigating_ = 0; // walks under way; the navigating flag is set while above 0
    std::optional<QString> currentFolder_;
    QString menuNodeKey_;
    qint32 lastMouseButton_ = 0;
    QString pressedNodeKey_;
    QPointF pressPoint_;
    QString editOldText_;
    QString editNodeKey_;
    QStringList menuItems_;
    qint32 whatsThisStartingId_ = 0;
    qint32 helpContextBaseId_ = 0;
    QString applicationName_;
    bool contextGiven_ = false;
    // The drive poll's last error shown to the user ("" when the last tick ran clean):
    // the same error on later ticks is logged without a message.
    QString lastPollError_;
    bool pollRunning_ = false;
};

} // namespace tessaly
