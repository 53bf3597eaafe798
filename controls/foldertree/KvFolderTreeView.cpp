/*
 * Implements the folder tree control: a QWidget holding a TreeView, a progress bar and a
 * navigation panel, with timers for deferred work. The tree's events arrive through TreeEvents and
 * go to the TreeView1_ handlers. Keys and paths are converted by the FolderTreeModel functions
 * using myDocumentsPath_, which InitializeControl sets. SetContext must be called first; its first
 * call also builds the roots through InitializeControl and GetSystemDrives. SetInitialFolder walks
 * down from a drive or My Documents node, listing each level, and reports the folder it reached
 * through events_. Most methods mark their stages on an automation::Trap and hand it to
 * reportOrRethrow or passOrRethrow on failure.
 */
#include "controls/foldertree/KvFolderTreeView.h"

#include "controls/foldertree/FolderTreeInternal.h"
#include "controls/foldertree/TreeView.h"
#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/OleColor.h"
#include "controls/fundamentals/Trapping.h"
#include "foundation/services/ErrorProtocol.h"
#include "foundation/utilities/LibraryState.h"
#include "platform/automation/Trap.h"
#include "platform/forms/Twips.h"
#include "platform/help/Help.h"
#include "platform/forms/Yield.h"
#include "platform/automation/FileNames.h"
#include "platform/scripting/Drives.h"
#include "platform/scripting/FileSystem.h"
#include "platform/scripting/Paths.h"
#include "platform/system/Desktop.h"
#include "platform/forms/CaptionFit.h"
#include "platform/forms/Fonts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>
#include <QWhatsThis>


namespace tessaly {

using foldertree::source;

// The tree control's events reach the control's handlers.
class KvFolderTreeView::TreeEvents : public TreeViewEvents {
public:
    // Keeps a reference to the control that owns it in treeEvents_; the control's destructor
    // clears the tree's listener before this object goes.
    explicit TreeEvents(KvFolderTreeView& c) : c_(c) {}
    void Expand(TreeNode& node) override { c_.TreeView1_Expand(node); }
    void NodeClick(TreeNode& node) override { c_.TreeView1_NodeClick(node); }
    void MouseDown(qint32 button, qint32 shift, double x, double y) override { c_.TreeView1_MouseDown(button, shift, x, y); }
    void KeyDown(qint32& keyCode, qint32 shift) override { c_.TreeView1_KeyDown(keyCode, shift); }
    void KeyUp(qint32& keyCode, qint32 shift) override { c_.TreeView1_KeyUp(keyCode, shift); }
    void LostFocus() override { c_.TreeView1_LostFocus(); }
    void MouseMove(qint32 button, qint32 shift, double x, double y) override { c_.TreeView1_MouseMove(button, shift, x, y); }
    void BeforeLabelEdit(bool& Cancel) override { c_.TreeView1_BeforeLabelEdit(Cancel); }
    void AfterLabelEdit(bool& Cancel, const QString& NewString) override { c_.TreeView1_AfterLabelEdit(Cancel, NewString); }
    void OLEDragOver(const QMimeData* Data, quint32& Effect, qint32 Button, qint32 Shift, double x, double y,
                     qint32 State) override
    {
        c_.TreeView1_OLEDragOver(Data, Effect, Button, Shift, x, y, State);
    }
    void OLEDragDrop(const QMimeData* Data, quint32& Effect, qint32 Button, qint32 Shift, double x, double y) override
    {
        c_.TreeView1_OLEDragDrop(Data, Effect, Button, Shift, x, y);
    }
    void OLEStartDrag(QStringList& Files, quint32& AllowedEffects) override { c_.TreeView1_OLEStartDrag(Files, AllowedEffects); }
    void OLECompleteDrag(quint32 Effect) override { c_.TreeView1_OLECompleteDrag(Effect); }

private:
    KvFolderTreeView& c_;
};

namespace {

// Owner names under which the shared progress bar is taken, stepped and freed; operations with
// different names leave each other's bar alone.
const QString OwnerInitialFolder = QStringLiteral("TreeView1_SetInitialFolder");
const QString OwnerRefreshChildren = QStringLiteral("TreeView1_RefreshFolderChildren");

// Each icon is taken from the desktop theme, with the style's standard pixmap used when the theme
// has none. The entries must keep the order numbered in their comments, which matches
// FolderTreePicture.
QList<QIcon> folderTreePictures(QStyle* s)
{
    auto themed = [s](const char* name, QStyle::StandardPixmap fallback) {
        return QIcon::fromTheme(QLatin1String(name), s->standardIcon(fallback));
    };
    return {
        themed("computer", QStyle::SP_ComputerIcon),                // 1 Computer
        themed("media-floppy", QStyle::SP_DriveFDIcon),             // 2 DrvFloppy
        themed("drive-harddisk", QStyle::SP_DriveHDIcon),           // 3 DrvHard
        themed("media-optical", QStyle::SP_DriveCDIcon),            // 4 DrvCD
        themed("drive-removable-media", QStyle::SP_DriveFDIcon),    // 5 DrvRemoveable
        themed("network-server", QStyle::SP_DriveNetIcon),          // 6 DrvNetwork
        themed("media-flash", QStyle::SP_DriveHDIcon),              // 7 DrvRam
        themed("folder", QStyle::SP_DirClosedIcon),                 // 8 closed folder
        themed("folder-open", QStyle::SP_DirOpenIcon),              // 9 open folder
        themed("folder-documents", QStyle::SP_DirHomeIcon),         // 10 My Documents
        themed("user-desktop", QStyle::SP_DesktopIcon),             // 11 desktop
    };
}

// A walk text that names a folder plainly: absolute, no empty, "." or ".." part.
bool plainAbsolute(const QString& walk)
{
    // Relative texts, such as My Documents keys, are not plain absolute paths.
    if (!walk.startsWith(u'/'))
        return false;
    const QStringList parts = walk.mid(1).split(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& p = parts[i];
        // An empty part is allowed only last, where the trailing "/" puts one: "/a/b/" passes and
        // "/a//b/" fails.
        if (p.isEmpty() && i + 1 < parts.size())
            return false;
        if (p == QLatin1String(".") || p == QLatin1String(".."))
            return false;
    }
    return true;
}

} // namespace

namespace foldertree {

QString source(const char* procedure) { return QStringLiteral("Tessaly/KvFolderTreeView/") + QLatin1String(procedure); }

} // namespace foldertree

// ---------------------------------------------------------------------------
// Creation and end

KvFolderTreeView::KvFolderTreeView(QWidget* parent) : QWidget(parent), treeEvents_(std::make_unique<TreeEvents>(*this))
{
    // The designed sizes are in twips and are converted to pixels for this screen.
    resize(forms::twipsToPixels(3225), forms::twipsToPixels(5925));
    forms::useFormFont(this);

    tree_ = new TreeView(this);
    tree_->setObjectName(QStringLiteral("TreeView1"));
    // Folder names cannot hold "/", so the full path of a node splits cleanly.
    tree_->setPathSeparator(QStringLiteral("/"));
    // Tree events reach the handlers through treeEvents_, which this control owns.
    tree_->setListener(treeEvents_.get());
    // The filter lets eventFilter see F1 before the tree does.
    tree_->installEventFilter(this);

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("prgBar"));
    bar_->resize(forms::twipsToPixels(2244), forms::twipsToPixels(156));
    bar_->setTextVisible(false);
    // The bar rests hidden at range 0 to 1 until an owner takes it through progress_.
    bar_->setRange(0, 1);
    bar_->setValue(0);
    bar_->hide();
    // progress_ only points at bar_; the bar is a child widget of this control.
    progress_.setBar(bar_);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("picNavigating"));
    panel->resize(forms::twipsToPixels(1596), forms::twipsToPixels(1164));
    panel->setFrameShape(QFrame::Box);
    panel->setAutoFillBackground(true);
    panel->hide();
    picNavigating_ = panel;
    lblNavigating_ = new QLabel(QStringLiteral("Navigating to initial folder"), picNavigating_);
    lblNavigating_->setObjectName(QStringLiteral("lblNavigating"));
    lblNavigating_->setGeometry(forms::twipsToPixels(288), forms::twipsToPixels(360), forms::twipsToPixels(1020),
                                forms::twipsToPixels(444));
    lblNavigating_->setAlignment(Qt::AlignCenter);
    lblNavigating_->setWordWrap(true);
    lblNavigating_->setAutoFillBackground(false);

    // The intervals are in milliseconds: 250, 100, 100 and 10000.
    tmrFolderFilesUpdated_ = makeTimer(this, "tmrFolderFilesUpdated", 250);
    tmrDragScroll_ = makeTimer(this, "tmrDragScroll", 100);
    tmrEditLabel_ = makeTimer(this, "tmrEditLabel", 100);
    tmrRefreshDrives_ = makeTimer(this, "tmrRefreshDrives", 10000);
    connect(tmrFolderFilesUpdated_, &QTimer::timeout, this, [this] { tmrFolderFilesUpdated_Timer(); });
    connect(tmrDragScroll_, &QTimer::timeout, this, [this] { tmrDragScroll_Timer(); });
    connect(tmrEditLabel_, &QTimer::timeout, this, [this] { tmrEditLabel_Timer(); });
    connect(tmrRefreshDrives_, &QTimer::timeout, this, [this] { tmrRefreshDrives_Timer(); });

    // The image list is built from the current style once the tree exists.
    tree_->setImageList(folderTreePictures(style()));
    buildMenu();
    forms::keepCaptionsWhole(this);
}

KvFolderTreeView::~KvFolderTreeView()
{
    // The timers are stopped and the listener and filter removed first, so no timer or tree event
    // reaches a handler while the control is being destroyed.
    tmrRefreshDrives_->stop();
    tmrFolderFilesUpdated_->stop();
    tree_->setListener(nullptr);
    tree_->removeEventFilter(this);
}

void KvFolderTreeView::ReadProperties() { setRunningInDevelopment(InDevelopmentEnvironment()); }

grenlow::IAppServices* KvFolderTreeView::services() const { return LibraryFoundation(); }

TreeNode* KvFolderTreeView::menuNode() const { return menuNodeKey_.isEmpty() ? nullptr : tree_->find(menuNodeKey_); }

// ---------------------------------------------------------------------------
// Start-up

void KvFolderTreeView::SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID,
                                  qint32 HelpContextBaseId, const QString& ApplicationName)
{
    // Each call replaces the foundation, the help ids, the application name and the help file.
    setLibraryFoundation(FoundationApp);
    whatsThisStartingId_ = WhatsThisStartingID;
    helpContextBaseId_ = HelpContextBaseId;
    applicationName_ = ApplicationName;
    libraryState().applicationTitle = ApplicationName;
    libraryState().helpFile = FoundationApp ? FoundationApp->HelpLocation() : QString();
    // The roots are built once.
    if (contextGiven_)
        return;
    // Only the first call builds the roots; later calls keep them.
    contextGiven_ = true;
    InitializeControl();
    GetSystemDrives();
}

void KvFolderTreeView::InitializeControl()
{
    automation::Trap t(source("InitializeControl"));
    try {
        t.at(10);
        grenlow::IAppServices* s = services();
        // The contrast colour and the panel fade apply only when the services report no
        // WindowsScheme.
        if (s && !s->WindowsScheme()) {
            BackColor(s->ContrastColor());
            s->FadeForm(picNavigating_, 4);
        }
        t.at(20, "WhatsThis");
        moveWhatsThisIds(findChildren<QWidget*>(), whatsThisStartingId_);
        t.at(30, "MyDocuments");
        QString docs = os::specialFolderPath(os::FolderDocuments);
        // Falls back to the home folder when no documents folder is set or it is not a directory.
        // withSlash makes the path end "/", which the key rules depend on.
        if (docs.isEmpty() || !QFileInfo(docs).isDir())
            docs = QDir::cleanPath(QDir::homePath());
        myDocumentsPath_ = scripting::withSlash(docs);
    } catch (...) {
        reportOrRethrow(t);
    }
}

// ---------------------------------------------------------------------------
// The node model

QString KvFolderTreeView::GetKey(const QString& path)
{
    automation::Trap t(source("GetKey"));
    try {
        t.at(10);
        return folderTreeKey(path, myDocumentsPath_);
    } catch (...) {
        // A failed key is logged with its path before the error is passed on.
        if (grenlow::IAppServices* s = services())
            s->SessionLogAdd(QStringLiteral("Get key failure on: ") + path);
        passOrRethrow(t);
    }
}

QString KvFolderTreeView::GetPathFromKey(const QString& key)
{
    automation::Trap t(source("GetPathFromKey"));
    try {
        t.at(10);
        return folderTreePathFromKey(key, myDocumentsPath_);
    } catch (...) {
        passOrRethrow(t);
    }
}

QString KvFolderTreeView::ResolvePath(TreeNode* node)
{
    automation::Trap t(source("ResolvePath"));
    try {
        t.at(10);
        return resolveNodePath(node, myDocumentsPath_);
    } catch (...) {
        passOrRethrow(t);
    }
}

void KvFolderTreeView::ProgressBarInit(const QString& owner, qint32 count)
{
    automation::Trap t(source("ProgressBarInit"));
    try {
        t.at(10);
        progress_.init(owner, count);
    } catch (...) {
        passOrRethrow(t);
    }
}

void KvFolderTreeView::ProgressBarIncrement(const QString& owner)
{
    automation::Trap t(source("ProgressBarIncrement"));
    try {
        t.at(10);
        progress_.increment(owner);
    } catch (...) {
        passOrRethrow(t);
    }
}

void KvFolderTreeView::ProgressBarReset(const QString& owner)
{
    automation::Trap t(source("ProgressBarReset"));
    try {
        t.at(10);
        progress_.reset(owner);
    } catch (...) {
        passOrRethrow(t);
    }
}

// ---------------------------------------------------------------------------
// The walk to the initial folder

TreeNode* KvFolderTreeView::walkStartDrive(const QString& walk) const
{
    // Picks the drive whose root is the longest prefix of the walk, so that a volume mounted
    // inside another wins. Example: for "/home/u/a/", both "/" and "/home/" match, and "/home/" (6
    // characters against 1) is taken. Keys that are not absolute are skipped.
    TreeNode* computer = tree_->find(MyCompKey);
    if (!computer)
        return nullptr;
    TreeNode* best = nullptr;
    qsizetype bestLen = -1;
    for (TreeNode* d = computer->Child(); d; d = d->Next()) {
        const QString root = scripting::withSlash(folderTreePathFromKey(d->Key(), myDocumentsPath_));
        if (root.startsWith(u'/') && walk.startsWith(root) && root.size() > bestLen) {
            best = d;
            bestLen = root.size();
        }
    }
    return best;
}

void KvFolderTreeView::endNavigation()
{
    // navigating_ counts walks in progress; a call when no walk is running does nothing.
    if (navigating_ <= 0)
        return;
    if (--navigating_ > 0)
        return;
    // The last walk ends: the bar, the panel and the flag are released together.
    progress_.reset(OwnerInitialFolder);
    picNavigating_->hide();
}

// A folder of the walked path that its parent's listing did not give (a parent that
// may be passed through but not listed, mode 0311): when it exists and can itself be
// listed, it gets its node under the parent, so that the walk reaches the folder asked
// for instead of stopping at the parent, which it could not show. Null otherwise.
TreeNode* KvFolderTreeView::unlistedFolderOnTheWay(TreeNode* parent, const QString& key)
{
    const QString path = GetPathFromKey(key);
    if (!path.startsWith(u'/') || !scripting::FolderExists(path))
        return nullptr;
    bool unreadable = true;
    // The callback returns false for each entry and only the unreadable flag is used: a folder
    // that cannot be listed gets no node.
    fsname::walkFolder(path, [](const fsname::FolderEntry&) { return false; }, fsname::FolderLink::Follow, &unreadable);
    if (unreadable)
        return nullptr;
    const QString name = fsname::nameOf(key);
    TreeNode* node = tree_->Add(parent, key, name, picFolderClosed, picFolderOpen);
    // New folder nodes keep their children sorted by text, like the nodes the listing creates.
    node->setSorted(true);
    return node;
}

void KvFolderTreeView::SetInitialFolder(QString path)
{
    automation::Trap t(source("SetInitialFolder"));
    // Failures end the walk silently until the first folder key is looked up, and
    // again while the target is selected and reported.
    bool silent = true;
    bool walking = false;
    // However the walk ends, the navigating flag, the panel and the bar are released.
    struct Release {
        KvFolderTreeView* c;
        bool* walking;
        ~Release()
        {
            // The flag is cleared first, so endNavigation runs once for each walk, whether it ends
            // normally, returns early or throws.
            if (*walking) {
                *walking = false;
                c->endNavigation();
            }
        }
    } release{this, &walking};

    try {
        t.at(10);
        // Paths under My Documents become "My*Documents/..." keys and others stay absolute. The
        // trailing "/" added below ends every part, so each step of the loop finds its slash.
        QString walk = GetKey(path);
        if (walk.isEmpty())
            return;
        if (!walk.endsWith(u'/'))
            walk += u'/';

        t.at(20, "StartNode");
        TreeNode* start = nullptr;
        qsizetype pos = 0;
        if (walk.startsWith(u'/')) {
            // A path on a drive: from the drive node that holds it.
            if (!plainAbsolute(walk))
                return;
            // No drive holding the path means nothing is selected, and the current folder is
            // cleared.
            start = walkStartDrive(walk);
            if (!start) {
                currentFolder_ = QString();
                return;
            }
            const QString root = scripting::withSlash(GetPathFromKey(start->Key()));
            if (walk == root)
                return; // a drive root is not walked
            // Example: walk "/home/u/a/" under root "/home/" starts at 6, so the first key looked
            // up is "/home/u", then "/home/u/a".
            pos = root.size();
        } else if (walk.startsWith(MyDocsKeyPrefix)) {
            // Example: walk "My*Documents/tax/old/" starts after the 13-character prefix and looks
            // up "My*Documents/tax", then "My*Documents/tax/old"; these are the keys folderTreeKey
            // gives those folders.
            start = tree_->Node(MyDocsKey);
            pos = MyDocsKeyPrefix.size();
        } else {
            return; // the My Documents folder itself, or any other text
        }
        QString nodeKey = start->Key();
        QString targetKey = nodeKey;

        t.at(30, "Navigate");
        walking = true;
        // Only the outermost walk shows the panel; nested walks just add to the count.
        if (++navigating_ == 1) {
            placeNavigatingPanel();
            picNavigating_->show();
            picNavigating_->raise();
            picNavigating_->repaint();
        }
        // Under a different owner the bar stays with that owner, and this walk's steps leave it
        // alone.
        ProgressBarInit(OwnerInitialFolder, 100);

        while (pos < walk.size()) {
            t.at(40, "NextKey");
            const qsizetype slash = walk.indexOf(u'/', pos);
            const QString nextKey = walk.left(slash);
            pos = slash + 1;

            t.at(50, "List");
            // Nodes are kept by key across GetNextLevelFolders and fetched again after it, so no
            // pointer from before the listing is used afterwards.
            TreeNode* n = tree_->Node(nodeKey);
            GetNextLevelFolders(n, true, OwnerInitialFolder);
            n = tree_->Node(nodeKey);
            // "S" marks the node's sub-folders as listed.
            n->setTag(TagScanned);

            t.at(60, "Lookup");
            // From here until the selection, failures are reported instead of ending the walk
            // quietly.
            silent = false;
            TreeNode* found = tree_->find(nextKey);
            if (!found)
                found = unlistedFolderOnTheWay(n, nextKey);
            // A missing folder stops the walk at its parent: "/home/u/a/gone/" selects
            // "/home/u/a".
            if (!found) {
                targetKey = nodeKey; // the deepest folder found
                break;
            }
            n->setExpanded(true);
            n->EnsureVisible();
            nodeKey = nextKey;
            targetKey = nextKey;
            // Repainting and yielding after each level lets the tree show the walk as it goes.
            tree_->viewport()->repaint();
            forms::yield();
        }

        t.at(70, "Select");
        silent = true;
        TreeNode* target = tree_->Node(targetKey);
        target->EnsureVisible();
        tree_->setSelectedItem(target);
        tree_->setDropHighlight(target);

        // The folder reached: the requested one, or the deepest one of its path
        // that exists when the walk stopped short.
        t.at(80, "Report");
        // The reported folder ends "/", whichever node was reached.
        const QString reached = scripting::withSlash(GetPathFromKey(targetKey));
        if (events_)
            events_->Selected(reached);
        currentFolder_ = reached;

        t.at(90, "End");
        // Cleared before endNavigation so that Release does not end the walk a second time.
        walking = false;
        endNavigation();
        tree_->setFocus();
    } catch (...) {
        // A failure in a silent stage, or a tree element not found, ends the walk without a report
        // and clears the current folder; any other error is reported.
        if (silent || automation::Err().number == ErrTreeElementNotFound) {
            automation::Err().clear();
            currentFolder_ = QString();
            return;
        }
        reportOrRethrow(t);
    }
}

// ---------------------------------------------------------------------------
// Clicks, presses and keys

void KvFolderTreeView::TreeView1_NodeClick(TreeNode& clickedNode)
{
    automation::Trap t(source("TreeView1_NodeClick"));
    QString clicked;
    try {
        t.at(10);
        tree_->setDropHighlight(nullptr);
        menuNodeKey_ = clickedNode.Key();
        // A current folder that was never set counts as "".
        if (!currentFolder_)
            currentFolder_ = QString();
        const QString previous = *currentFolder_;

        t.at(20);
        TreeNode* selected = tree_->SelectedItem();
        clicked = ResolvePath(selected);
        editOldText_.clear();
        // The desktop and My Computer resolve to "", so clicking them reports nothing.
        if (clicked.isEmpty())
            return;

        t.at(30, "MyDocuments");
        const QString shortcutPath = DesktopText + tree_->PathSeparator() + MyDocsText;
        // Reaching the real documents folder by any route other than the "Desktop/My Documents"
        // shortcut moves the selection to the My Documents node, and the click is handled again
        // there.
        if (clicked == myDocumentsPath_ && selected->FullPath() != shortcutPath) {
            if (grenlow::IAppServices* s = services()) {
                const QString crlf = QStringLiteral("\r\n");
                s->Msgbox(QStringLiteral("You have navigated to the actual location of your 'My Documents' folder.") +
                              crlf + crlf +
                              QStringLiteral("Please use the shortcut to 'My Documents' located second from the top of the") +
                              crlf + QStringLiteral("folders pane. Focus will be transfered there."),
                          0, QStringLiteral("My Documents Shortcut"));
            }
            tree_->Node(DesktopKey)->EnsureVisible();
            TreeNode* docs = tree_->Node(MyDocsKey);
            tree_->setSelectedItem(docs);
            TreeView1_NodeClick(*docs);
            return;
        }

        t.at(40, "Drive");
        // The current folder compares without its trailing separator: a rename reports
        // it without one.
        if (scripting::withoutSlash(clicked) != scripting::withoutSlash(*currentFolder_)) {
            const QString driveName = scripting::GetDriveName(clicked);
            // A folder on a missing or not-ready drive puts the selection back on the previous
            // folder's node, or clears it when there was none, and beeps; the current folder stays
            // as it was.
            if (!scripting::DriveExists(driveName)) {
                tree_->setSelectedItem(currentFolder_->isEmpty() ? nullptr : tree_->Node(GetKey(*currentFolder_)));
                QApplication::beep();
                return;
            }
            const scripting::Drive drive = scripting::GetDrive(driveName);
            if (!drive.IsReady()) {
                tree_->setSelectedItem(currentFolder_->isEmpty() ? nullptr : tree_->find(GetKey(*currentFolder_)));
                QApplication::beep();
                return;
            }
            t.at(50, "DriveRoot");
            const scripting::DriveType type = drive.DriveType_();
            // The root of a removable or remote drive is listed again on each click that moves to
            // it, since its contents may have changed.
            if ((type == scripting::Removable || type == scripting::Remote) &&
                clicked == scripting::withSlash(drive.Path())) {
                const QString key = selected->Key();
                GetNextLevelFolders(selected, false, QString());
                if (TreeNode* again = tree_->find(key))
                    again->setTag(TagScanned);
            }
            currentFolder_ = clicked;
        }

        t.at(60, "Report");
        // Clicking the current folder again restarts the files-updated timer instead of reporting
        // a selection.
        if (*currentFolder_ == previous)
            tmrFolderFilesUpdated_->start();
        else if (events_)
            events_->Selected(clicked);
    } catch (...) {
        // In development the error is rethrown unreported.
        if (RunningInDevelopment())
            throw;
        t.capture();
        grenlow::IAppServices* s = services();
        // For a tree element not found, both folders are logged before the report.
        if (s && automation::Err().number == ErrTreeElementNotFound) {
            s->SessionLogAdd(QStringLiteral("lastSelected = ") + currentFolder_.value_or(QString()));
            s->SessionLogAdd(QStringLiteral("thisSelected = ") + clicked);
        }
        grenlow::reportError(s, t);
    }
}

void KvFolderTreeView::TreeView1_MouseDown(qint32 button, qint32 shift, double x, double y)
{
    automation::Trap t(source("TreeView1_MouseDown"));
    try {
        t.at(10);
        lastMouseButton_ = button;
        // Only button 1 records the pressed node and point. The point stays in twips; it is
        // converted to pixels only for the hit test.
        if (button == 1) {
            TreeNode* n = tree_->HitTest(QPoint(forms::twipsToPixels(x), forms::twipsToPixels(y)));
            pressedNodeKey_ = n ? n->Key() : QString();
            pressPoint_ = QPointF(x, y);
        }
    } catch (...) {
        reportOrRethrow(t);
    }
}

void KvFolderTreeView::TreeView1_KeyDown(qint32& keyCode, qint32 shift)
{
    automation::Trap t(source("TreeView1_KeyDown"));
    try {
        t.at(10);
        // Key code 116 refreshes the whole tree and 113 starts a label edit.
        if (keyCode == 116) {
            RefreshTree();
        } else if (keyCode == 113) {
            t.at(20);
            beginLabelEdit();
        }
    } catch (...) {
        reportOrRethrow(t);
    }
}

void KvFolderTreeView::TreeView1_KeyUp(qint32& keyCode, qint32 shift)
{
    automation::Trap t(source("TreeView1_KeyUp"));
    try {
        t.at(10);
        // Key 27 during an edit restores the saved text, ends the edit and starts the drive poll
        // timer.
        if (keyCode == 27 && !editOldText_.isEmpty()) {
            if (TreeNode* s = tree_->SelectedItem())
                s->setText(editOldText_);
            editOldText_.clear();
            editNodeKey_.clear();
            tmrRefreshDrives_->start();
        }
    } catch (...) {
        reportOrRethrow(t);
    }
}

// After focus is lost, a later key 27 has no saved text to restore.
void KvFolderTreeView::TreeView1_LostFocus() { editOldText_.clear(); }

bool KvFolderTreeView::eventFilter(QObject* watched, QEvent* event)
{
    // The control sees the keys first: F1 shows the What's-this help of the active
    // child and goes no further.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        try {
            showWhatsThis();
        } catch (...) {
            automation::Err().clear();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The What's-this help of the active child: the pop-up of its What's-this help id (the
// nearest one set on it or on the controls holding it) from the library's help file
// through the help layer, shown beside the child; without one, the child's own
// What's-this text.
void KvFolderTreeView::showWhatsThis()
{
    QWidget* active = focusWidget() ? focusWidget() : tree_;
    qint32 id = 0;
    // Climbs from the active widget through its parents until one has a non-zero id.
    for (QObject* o = active; o && id == 0; o = o->parent())
        id = o->property(WhatsThisProperty).toInt();
    QString text = id != 0 ? help::textPopup(libraryState().helpFile, id) : QString();
    if (text.isEmpty())
        text = active->whatsThis();
    if (!text.isEmpty())
        QWhatsThis::showText(active->mapToGlobal(QPoint(0, 0)), text, active);
}

// ---------------------------------------------------------------------------
// Small public members

void KvFolderTreeView::FolderFilesUpdated() { tmrFolderFilesUpdated_->start(); }

void KvFolderTreeView::BackColor(grenlow::OleColor colour)
{
    setPaletteColour(this, QPalette::Window, toQColor(colour));
    // The fill is switched on so that the window colour is painted.
    setAutoFillBackground(true);
}

void KvFolderTreeView::FolderDeleted(const QString& fldr)
{
    try {
        // Removing a folder the tree does not hold is ignored; its error is cleared.
        tree_->Remove(GetKey(fldr));
    } catch (...) {
        automation::Err().clear();
    }
}

void KvFolderTreeView::RefreshFolderChildren(const QString& fldr)
{
    automation::Trap t(source("RefreshFolderChildren"));
    try {
        t.at(10);
        TreeNode* node = tree_->Node(GetKey(fldr));
        // An expanded node is refreshed in place; a collapsed one just has its next level listed,
        // with the bar held under OwnerRefreshChildren.
        if (node->Expanded()) {
            t.at(20);
            RefreshFolder(node);
        } else {
            t.at(30);
            ProgressBarInit(OwnerRefreshChildren, 100);
            GetNextLevelFolders(node, false, OwnerInitialFolder);
            ProgressBarReset(OwnerRefreshChildren);
        }
    } catch (...) {
        // The bar is released on failure as well, so it is not left held.
        progress_.reset(OwnerRefreshChildren);
        reportOrRethrow(t);
    }
}

QString KvFolderTreeView::GetFolderKey(const QString& path)
{
    automation::Trap t(source("GetFolderKey"));
    try {
        t.at(10);
        // The My Documents path gives "My*Documents" here instead of the "MyDocs" that GetKey
        // returns.
        if (path == myDocumentsPath_)
            return QStringLiteral("My*Documents");
        return GetKey(path);
    } catch (...) {
        reportOrRethrow(t);
        return {};
    }
}

void KvFolderTreeView::Refresh()
{
    automation::Trap t(source("Refresh"));
    try {
        t.at(10);
        // Repaints the tree's viewport first, then the control itself.
        tree_->viewport()->repaint();
        repaint();
    } catch (...) {
        reportOrRethrow(t);
    }
}

// ---------------------------------------------------------------------------
// Layout

// The navigation panel, centred on the tree. Its text shows whole in the face of this
// machine: where the text needs more room than designed (a larger text size), the label
// widens to its longest word and takes the lines the text wraps into, and the panel
// keeps its designed margins around the label (the panel stands over the tree's list,
// so it is sized here rather than grown into the list by the caption fit).
void KvFolderTreeView::placeNavigatingPanel()
{
    const QRect label(forms::twipsToPixels(288), forms::twipsToPixels(360), forms::twipsToPixels(1020),
                      forms::twipsToPixels(444));
    const QSize panel(forms::twipsToPixels(1596), forms::twipsToPixels(1164));
    const QFontMetrics fm(lblNavigating_->font());
    const int flags = int(lblNavigating_->alignment()) | Qt::TextWordWrap | Qt::TextExpandTabs;
    const QString text = lblNavigating_->text();
    // (Wrapped at the designed width, the widest line; a word longer than that sticks out.)
    const int width = std::max(label.width(), fm.boundingRect(QRect(0, 0, label.width(), 1 << 20), flags, text).width());
    // The height is measured at the widened width; the 1 << 20 height only leaves room enough for
    // any number of lines.
    const int height = std::max(label.height(), fm.boundingRect(QRect(0, 0, width, 1 << 20), flags, text).height());
    // The right and bottom margins come from the designed sizes, so a grown label keeps the same
    // margins around it.
    const int right = panel.width() - label.x() - label.width();
    const int bottom = panel.height() - label.y() - label.height();
    lblNavigating_->setGeometry(label.x(), label.y(), width, height);
    picNavigating_->resize(label.x() + width + right, label.y() + height + bottom);
    // Centres the panel on the control.
    picNavigating_->move((this->width() - picNavigating_->width()) / 2, (this->height() - picNavigating_->height()) / 2);
}

void KvFolderTreeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    automation::Trap t(source("UserControl_Resize"));
    try {
        t.at(10);
        const int barHeight = bar_->height();
        // When the bar does not fit inside the control's height, the layout is left as it was.
        if (barHeight >= height())
            return;
        // The tree fills everything above the bar, and the bar spans the bottom edge.
        tree_->setGeometry(0, 0, width(), height() - barHeight);
        bar_->setGeometry(0, tree_->height(), width(), barHeight);
    } catch (...) {
        reportOrRethrow(t);
    }
}

} // namespace tessaly
