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
// Folder work (FolderCommands.cpp, FolderMenu.cpp, FolderDragDrop.cpp): renaming in
// place (F2, "Rename folder"), new folders, deletion to the trash, the folder
// clipboard, copying and moving, the host-filled pop-up menu and drag and drop.
// Every change on disk is reported with FileSystemAction, the new current folder
// with Selected.
//
// On this system (Linux):
//   - "The drive exists, is ready and has free space" is the volume holding the path
//     (scripting::GetDrive), mounted, with space available to this user; "the same
//     drive" is the same volume (scripting::GetDriveName), never the first characters
//     of two paths.
//   - Kinds of node come from the model's keys (Desktop, My Computer, My Documents, a
//     volume's mount point under My Computer), never from the texts. The four fixed
//     kinds refuse renaming, new folders, deletion, Cut and dragging with a beep.
//   - A volume's root, the home folder and the documents folder are never renamed,
//     moved or sent to the trash from the tree.
//   - A rename that changes only the letter case goes through a temporary name (old
//     name + n + "$lumori$") in two steps, which work on every file system; a second
//     step that fails is undone.
//   - File lists from other programs (the clipboard, drops) are taken only as
//     absolute paths of existing items, made canonical, before any check.
//   - The 190-character limit on a dropped folder's new path is the product's own
//     and applies whatever keys are held.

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

class QAction;
class QLabel;
class QMenu;
class QMimeData;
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

    // ---- handlers and commands (the tree control's events, the menu, the timers) ----

    void TreeView1_BeforeLabelEdit(bool& Cancel);
    void TreeView1_AfterLabelEdit(bool& Cancel, const QString& NewString);
    void tmrEditLabel_Timer();
    void CreateNewFolder();
    void DeleteSelectedFolder();
    void CutSelectedFolder();
    void CopySelectedFolder();
    void PasteItems();
    // Copies or moves the items into strDest (a folder path ending "/"); trailing "/"
    // are removed from the caller's list. True when every item was done (the
    // destination node missing from the tree included), False when the request was
    // refused or the shell stopped part-way (the items done are reported all the same).
    bool CopyMoveFiles(QStringList& sourceItems, const QString& strDest, bool isMove);
    void tmrFolderFilesUpdated_Timer();
    void TreeView1_MouseMove(qint32 button, qint32 shift, double x, double y);
    void TreeView1_OLEStartDrag(QStringList& Files, quint32& AllowedEffects);
    void TreeView1_OLEDragOver(const QMimeData* Data, quint32& Effect, qint32 Button, qint32 Shift, double x, double y,
                               qint32 State);
    void TreeView1_OLEDragDrop(const QMimeData* Data, quint32& Effect, qint32 Button, qint32 Shift, double x, double y);
    void TreeView1_OLECompleteDrag(quint32 Effect);
    void tmrDragScroll_Timer();

    // The effect a drop of files on target would have: offered effects, key state
    // (1 Shift, 2 Ctrl), the dropped paths and the target folder.
    static quint32 dropEffect(quint32 offered, qint32 shift, const QStringList& files, const QString& target);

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
    QMenu* mnuMainPopup() const { return mnuMainPopup_; }
    const QString& editOldText() const { return editOldText_; }
    qint16 scrollDirection() const { return scrollDirection_; }
    const QString& dropFolder() const { return dropFolder_; }
    // Whether the node is one of the fixed kinds (desktop, My Computer, My Documents, a
    // volume) or shows a folder the tree never renames, moves or deletes.
    bool isProtectedNode(const TreeNode* node) const;
    bool isProtectedPath(const QString& path) const;
    TreeNode* menuNode() const;
    qint32 whatsThisStartingId() const { return whatsThisStartingId_; }
    qint32 helpContextBaseId() const { return helpContextBaseId_; }
    const QString& applicationName() const { return applicationName_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeNavigatingPanel();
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
    void beginLabelEdit();

    // The pop-up menu.
    void buildMenu();
    void menuEntryClicked(QAction* entry, int kind);
    QAction* addPopupElement();
    QAction* addDateElement();
    QString menuPath();
    // A folder node below the node keyed parentKey.
    TreeNode* addFolderNode(const QString& parentKey, const QString& path, const QString& text);
    // Re-keys node and every node below it from oldPath to newPath.
    void rekeySubtree(TreeNode* node, const QString& newPath);
    void reopenLabelEdit();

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
    QMenu* mnuMainPopup_ = nullptr;
    QList<QAction*> mnuPopup_;
    QMenu* mnuFileDateHeader_ = nullptr;
    QList<QAction*> mnuDateEntries_;
    QAction* mnuSepBeforePrint_ = nullptr;
    QAction* mnuPrintAll_ = nullptr;
    QMenu* mnuSSMain_ = nullptr;
    QList<QAction*> mnuSS_;
    QString dragSourceKey_;
    QString dragSourcePath_;
    QString dropFolder_;
    qint16 scrollDirection_ = 0;
    bool dragging_ = false;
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
