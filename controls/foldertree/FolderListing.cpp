// Listing folders into the tree and reconciling listed folders with the disk.
//
// The tree never reads a whole disk: a node's sub-folders are listed when the node
// is about to be seen, one level ahead (an expanded node's children get their own
// sub-folders, so the tree shows an expand button exactly on the folders that have
// sub-folders). A node listed before is reconciled when it is expanded again, and
// RefreshTree reconciles every expanded, listed node.

#include "controls/foldertree/FolderTreeInternal.h"
#include "controls/foldertree/KvFolderTreeView.h"
#include "controls/foldertree/TreeView.h"
#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "foundation/services/ErrorProtocol.h"
#include "platform/automation/Trap.h"
#include "platform/forms/Yield.h"
#include "platform/scripting/Drives.h"
#include "platform/scripting/FileSystem.h"

#include <utility>

namespace tessaly {

using foldertree::source;

namespace {

const QString OwnerExpand = QStringLiteral("TreeView1_Expand");
const QString OwnerRefreshFolder = QStringLiteral("RefreshFolder");
const QString OwnerRefreshTree = QStringLiteral("RefreshTree");
const QString OwnerDontShow = QStringLiteral("Dont Show");

// Whether the drive of path exists and is ready; false for "" and for a path no
// drive holds. Raises what reading the drive raises.
bool driveReady(const QString& path)
{
    const QString name = scripting::GetDriveName(path);
    if (!scripting::DriveExists(name))
        return false;
    return scripting::GetDrive(name).IsReady();
}

} // namespace

// ---------------------------------------------------------------------------

void KvFolderTreeView::GetNextLevelFolders(TreeNode* node, bool lookAhead, const QString& owner)
{
    automation::Trap t(source("GetNextLevelFolders"));
    try {
        t.at(10);
        const QString nodeKey = node->Key();
        const QString path = ResolvePath(node);
        t.section(QStringLiteral("GetDrive: '") + node->Text() + u'|' + path + u'\'');

        QStringList names;
        bool ready = false;
        try {
            t.at(20);
            ready = driveReady(path);
        } catch (...) {
            const automation::Error e = automation::currentException();
            automation::Err().clear();
            if (grenlow::IAppServices* s = services())
                s->userInteraction(QStringLiteral("Unexpected error on GetDrive (") + path + QStringLiteral(") - "),
                                   automation::hex(e.number) + u' ' + e.description);
            ready = false;
        }

        if (ready) {
            t.at(30, QStringLiteral("TopFolder ") + path);
            try {
                names = scripting::readSubFolderNames(path);
            } catch (...) {
                const automation::Error e = automation::currentException();
                automation::Err().clear();
                names.clear();
                grenlow::IAppServices* s = services();
                if (e.number == automation::ErrPermissionDenied) {
                    if (s)
                        s->SessionLogAdd(QStringLiteral("Protected Subfolder - Permission denied on: ") + path);
                } else if (e.number == automation::ErrPathNotFound) {
                    if (s)
                        FoundationMsgbox(QStringLiteral("Path Not Found: ") + path, 0,
                                         QStringLiteral("Drive no longer available"), QString(), 0);
                } else if (s) {
                    s->userInteraction(QStringLiteral("Unexpected error (") + path + QStringLiteral(") - "),
                                       automation::hex(e.number) + u' ' + e.description);
                }
            }
        }

        for (const QString& name : std::as_const(names)) {
            t.at(40, QStringLiteral("Folder: ") + name);
            // A message shown by a nested listing lets other events run: the node
            // is taken again by its key and the listing ends when it is gone.
            TreeNode* parent = tree_->find(nodeKey);
            if (!parent)
                return;
            t.section(QStringLiteral("HaveFolder"));
            const QString key = GetKey(path + name);
            TreeNode* child = nullptr;
            bool added = false;
            try {
                t.at(50);
                child = tree_->Add(parent, key, name, picFolderClosed, picFolderOpen);
                child->setSorted(true);
                added = true;
            } catch (const automation::Error& e) {
                if (e.number != ErrTreeKeyNotUnique)
                    throw;
                // The folder has a node elsewhere (its key exists): that node stands for it.
                automation::Err().clear();
                child = tree_->find(key);
            }
            if (lookAhead && child && (added || child->Children() == 0)) {
                t.at(60);
                GetNextLevelFolders(child, false, owner);
                if (TreeNode* again = tree_->find(key))
                    again->setTag(TagScanned);
            }
            if (lookAhead)
                ProgressBarIncrement(owner);
        }

        t.at(80);
        node = tree_->find(nodeKey);
        if (!node)
            return;
        node->setSorted(true);
        if (!lookAhead)
            node->setExpanded(false);
    } catch (...) {
        passOrRethrow(t);
    }
}

void KvFolderTreeView::TreeView1_Expand(TreeNode& node)
{
    automation::Trap t(source("TreeView1_Expand"));
    try {
        t.at(10);
        if (!node.Expanded() || navigating())
            return;
        Hourglass hourglass(this);
        const QString key = node.Key();
        if (node.Tag().isEmpty()) {
            t.at(20);
            ProgressBarInit(OwnerExpand, node.Children());
            GetNextLevelFolders(&node, true, OwnerExpand);
            ProgressBarReset(OwnerExpand);
        } else if (node.Tag() == TagScanned) {
            t.at(30);
            if (node.Children() > 1)
                forms::yield();
            TreeNode* again = tree_->find(key);
            if (!again)
                return;
            RefreshFolder(again);
            forms::yield();
        }
    } catch (...) {
        progress_.reset(OwnerExpand);
        reportOrRethrow(t);
    }
}

void KvFolderTreeView::RefreshFolder(TreeNode* node)
{
    automation::Trap t(source("RefreshFolder"));
    try {
        t.at(10);
        Hourglass hourglass(this);
        node->setSorted(true);
        const QString nodeKey = node->Key();

        // The present children are the candidates for folders that vanished.
        t.at(20);
        QStringList candidates;
        if (const qint32 count = node->Children(); count > 0) {
            ProgressBarInit(OwnerRefreshFolder, count);
            candidates.reserve(count);
            for (qint32 i = 0; i < count; ++i) {
                candidates.append(static_cast<TreeNode*>(node->child(i))->Key());
                ProgressBarIncrement(OwnerRefreshFolder);
            }
            ProgressBarReset(OwnerRefreshFolder);
        }

        t.at(30);
        const QString path = ResolvePath(node);
        bool listed = false;
        QStringList names;
        if (driveReady(path)) {
            t.at(40);
            try {
                names = scripting::readSubFolderNames(path);
                listed = true;
            } catch (const automation::Error&) {
                automation::Err().clear(); // gone or unreadable: its children go
            }
        }

        if (listed) {
            t.at(50);
            ProgressBarInit(OwnerRefreshFolder, static_cast<qint32>(names.size()));
            for (const QString& name : std::as_const(names)) {
                ProgressBarIncrement(OwnerRefreshFolder);
                const QString key = GetKey(path + name);
                // Names compare exactly, as the file system does.
                const qsizetype at = candidates.indexOf(key);
                if (at >= 0) {
                    candidates.removeAt(at);
                    TreeNode* child = tree_->find(key);
                    if (child && child->Children() == 0) {
                        t.at(60);
                        GetNextLevelFolders(child, false, OwnerDontShow);
                        if (TreeNode* again = tree_->find(key))
                            again->setTag(TagScanned);
                    }
                    continue;
                }
                // A folder new on disk.
                t.at(70);
                TreeNode* parent = tree_->find(nodeKey);
                if (!parent)
                    break;
                TreeNode* child = nullptr;
                try {
                    child = tree_->Add(parent, key, name, picFolderClosed, picFolderOpen);
                } catch (const automation::Error& e) {
                    if (e.number != ErrTreeKeyNotUnique)
                        throw;
                    // Shown elsewhere (a drive's mount point, a folder of My Documents).
                    automation::Err().clear();
                    continue;
                }
                child->setTag(TagScanned);
                child->setSorted(true);
                GetNextLevelFolders(child, false, OwnerDontShow);
            }
            progress_.reset(OwnerRefreshFolder);
        }

        // What is left vanished from the disk.
        t.at(80);
        for (const QString& key : std::as_const(candidates))
            if (TreeNode* gone = tree_->find(key))
                tree_->Remove(gone);
    } catch (...) {
        progress_.reset(OwnerRefreshFolder);
        passOrRethrow(t);
    }
}

void KvFolderTreeView::RefreshTree()
{
    automation::Trap t(source("RefreshTree"));
    try {
        t.at(10);
        Hourglass hourglass(this);
        // The nodes are taken by key first: a reconciliation that removes nodes moves
        // the indexes of the later ones, which are still all visited.
        QStringList keys;
        const qint32 count = tree_->Count();
        keys.reserve(count);
        for (qint32 i = 1; i <= count; ++i)
            keys.append(tree_->NodeAt(i)->Key());

        for (const QString& key : std::as_const(keys)) {
            t.at(20);
            ProgressBarInit(OwnerRefreshTree, tree_->Count());
            TreeNode* node = tree_->find(key);
            if (node && node->Expanded() && node->Tag() == TagScanned) {
                t.at(30);
                RefreshFolder(node);
            }
            ProgressBarIncrement(OwnerRefreshTree);
        }
        t.at(40);
        ProgressBarReset(OwnerRefreshTree);
    } catch (...) {
        progress_.reset(OwnerRefreshTree);
        passOrRethrow(t);
    }
}

} // namespace tessaly
