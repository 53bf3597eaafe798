// Folder work of KvFolderTreeView: renaming in place, new folders, deletion to the
// trash, the folder clipboard and copying or moving items into a folder of the tree.

#include "controls/foldertree/FolderTreeInternal.h"
#include "controls/foldertree/KvFolderTreeView.h"
#include "controls/foldertree/TreeView.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/modules/MClipFileCopy.h"
#include "controls/modules/Utilities.h"
#include "controls/modules/mMSHFileOperation.h"
#include "foundation/utilities/DriveFolderRoutines.h"
#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/automation/Trap.h"
#include "platform/forms/DragDrop.h"
#include "platform/forms/ShellFileOps.h"
#include "platform/forms/Yield.h"
#include "platform/scripting/Drives.h"
#include "platform/scripting/FileSystem.h"
#include "platform/scripting/Paths.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <sys/stat.h>

namespace tessaly {

using foldertree::source;

namespace {

// Line break placed between the parts of the message texts below.
const QString CrLf = QStringLiteral("\r\n");

// 1 an existing folder, 2 an existing file (or anything else that is no folder), 0 neither.
int itemKind(const QString& path)
{
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a folder gives 2, not 1. An empty path
    // or any lstat failure, a missing item included, gives 0.
    if (path.isEmpty() || ::lstat(fsname::encode(path).constData(), &st) != 0)
        return 0;
    return S_ISDIR(st.st_mode) ? 1 : 2;
}

// True for folders, files and links alike. It is used to find a free temporary name and to see
// whether a moved source is still on disk.
bool itemExists(const QString& path) { return itemKind(path) != 0; }

QString lastPart(const QString& path)
{
    // The trailing slash is dropped first, so the name taken is the item's own and not an empty
    // last part.
    return fsname::nameOf(scripting::withoutSlash(path));
}

// The parent part of a path, up to and including its last "/" before the final character.
QString parentPart(const QString& path)
{
    // The search starts one character before the end, so a trailing slash is passed over. For
    // "/d/a/b/" (size 7) it starts at index 5 and finds "/" at 4, giving "/d/a/". "/d/a/b" gives
    // the same result. A path with no earlier slash gives an empty string.
    const qsizetype cut = path.lastIndexOf(u'/', path.size() - 2);
    return cut < 0 ? QString() : path.left(cut + 1);
}

// The hourglass while an operation runs; the pointer in use comes back on every way out.
struct BusyPointer {
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
};

qint16 message(const QString& prompt, qint16 buttons, const QString& title)
{
    // Passes an empty fourth argument and 0 as the fifth. Callers compare the returned value to
    // learn which button was pressed.
    return FoundationMsgbox(prompt, buttons, title, QString(), 0);
}

} // namespace

// ---------------------------------------------------------------------------
// Kinds of node

bool KvFolderTreeView::isProtectedPath(const QString& path) const
{
    // The trailing slash is removed, so "/home/u/" and "/home/u" compare equal.
    const QString p = scripting::withoutSlash(path);
    // An empty path and the file-system root are both protected.
    if (p.isEmpty() || p == QLatin1String("/"))
        return true;
    // The documents folder and the home folder are protected, each compared without its trailing
    // slash.
    if (p == scripting::withoutSlash(myDocumentsPath_) || p == scripting::withoutSlash(QDir::homePath()))
        return true;
    // A volume's root (its mount point).
    return scripting::GetDriveName(p) == p;
}

bool KvFolderTreeView::isProtectedNode(const TreeNode* node) const
{
    // A null node counts as protected, so callers that pass SelectedItem() with nothing selected
    // beep and stop.
    if (!node)
        return true;
    const QString& key = node->Key();
    // The three fixed nodes are protected.
    if (key == DesktopKey || key == MyCompKey || key == MyDocsKey)
        return true;
    // Every drive node (a child of My Computer) is protected, whatever its path.
    if (const TreeNode* parent = node->Parent(); parent && parent->Key() == MyCompKey)
        return true;
    // Any other node is judged by the path it resolves to.
    return isProtectedPath(resolveNodePath(node, myDocumentsPath_));
}

TreeNode* KvFolderTreeView::addFolderNode(const QString& parentKey, const QString& path, const QString& text)
{
    TreeNode* parent = tree_->Node(parentKey);
    // The key comes from GetKey(path). The closed and open folder pictures are used for the two
    // states.
    TreeNode* n = tree_->Add(parent, GetKey(path), text, picFolderClosed, picFolderOpen);
    // An empty tag is one of the two tags TreeView1_BeforeLabelEdit accepts, so a folder added
    // here can be renamed at once.
    n->setTag(QString());
    n->setSorted(true);
    return n;
}

void KvFolderTreeView::rekeySubtree(TreeNode* node, const QString& newPath)
{
    const QString oldKey = node->Key();
    const QString newKey = GetKey(newPath);
    // The same key means nothing in the subtree has to change.
    if (oldKey == newKey)
        return;
    // Nodes are appended while the list is walked by index. This collects the node and all of its
    // descendants, breadth first, before any key changes.
    QList<TreeNode*> all{node};
    for (qsizetype i = 0; i < all.size(); ++i)
        for (TreeNode* c = all[i]->Child(); c; c = c->Next())
            all.append(c);
    // The "/" keeps a sibling from being taken as a descendant. With oldKey ".../ab", a key
    // ".../abc" is skipped, while ".../ab/x" becomes newKey + "/x".
    const QString oldPrefix = oldKey + u'/';
    for (TreeNode* n : all) {
        const QString k = n->Key();
        QString target;
        if (k == oldKey)
            target = newKey;
        else if (k.startsWith(oldPrefix))
            target = newKey + k.mid(oldKey.size());
        else
            continue;
        // A node still keyed by the new name shows a folder the disk no longer has.
        if (TreeNode* stale = tree_->find(target); stale && !all.contains(stale))
            tree_->Remove(stale);
        // Keys are changed only after a clashing node outside the subtree has been removed, so no
        // two nodes share a key.
        n->setKey(target);
    }
}

void KvFolderTreeView::reopenLabelEdit()
{
    // The tree's editor is still closing: the edit opens again from the event loop.
    QTimer::singleShot(0, this, [this] {
        // The selection may be gone by the time the queued call runs. With no selection, no edit
        // starts.
        if (tree_->SelectedItem())
            tree_->StartLabelEdit();
    });
}

void KvFolderTreeView::beginLabelEdit() { tree_->StartLabelEdit(); }

// ---------------------------------------------------------------------------
// Renaming

void KvFolderTreeView::TreeView1_BeforeLabelEdit(bool& Cancel)
{
    automation::Trap t(source("TreeView1_BeforeLabelEdit"));
    try {
        t.at(10, "Initialize");
        TreeNode* node = tree_->SelectedItem();
        // The edit is refused when nothing is selected, when the tag is neither empty nor
        // TagScanned, or when the node is protected.
        if (!node || (node->Tag() != TagScanned && !node->Tag().isEmpty()) || isProtectedNode(node)) {
            QApplication::beep();
            Cancel = true;
            return;
        }
        t.at(20);
        // The drive poll stops while a label is edited. A successful rename starts it again.
        tmrRefreshDrives_->stop();
        // A non-empty editOldText_ means an edit is already recorded, so a second edit is refused.
        // A node with no text is refused too.
        if (!editOldText_.isEmpty() || node->Text().isEmpty()) {
            QApplication::beep();
            Cancel = true;
            return;
        }
        // The label and key are recorded here. TreeView1_AfterLabelEdit finds the node through
        // this key, not through the selection.
        editOldText_ = node->Text();
        editNodeKey_ = node->Key();
    } catch (...) {
        // Any failure while preparing the edit cancels it.
        Cancel = true;
        reportOrRethrow(t);
    }
}

void KvFolderTreeView::TreeView1_AfterLabelEdit(bool& Cancel, const QString& NewString)
{
    automation::Trap t(source("TreeView1_AfterLabelEdit"));
    const QString title = QStringLiteral("Rename File");
    // A failed rename keeps the old label, ends the record and opens the edit again: at
    // once (from the event loop), or later (through tmrEditLabel).
    auto retryEdit = [&](bool later) {
        // Cancel keeps the old label on the node.
        Cancel = true;
        // Clearing the recorded text lets TreeView1_BeforeLabelEdit accept the reopened edit. The
        // key stays recorded.
        editOldText_.clear();
        if (later)
            tmrEditLabel_->start();
        else
            reopenLabelEdit();
    };
    try {
        t.at(10, "Initialize");
        // An empty name is refused and the edit reopens at once.
        if (NewString.isEmpty()) {
            message(QStringLiteral("Error!  You must enter a name. You cannot leave it blank."), 0, title);
            retryEdit(false);
            return;
        }
        t.at(20, "Connect");
        // The node is looked up by the key recorded when the edit began. An empty key gives no
        // node.
        TreeNode* node = editNodeKey_.isEmpty() ? nullptr : tree_->find(editNodeKey_);
        const QString oldPath = node ? ResolvePath(node) : QString();
        // The rename needs the node, a path that is not protected, and an existing real folder. A
        // file or a link gives kind 2 and fails this check. On failure the edit reopens later,
        // through tmrEditLabel.
        if (!node || isProtectedPath(oldPath) || itemKind(oldPath) != 1) {
            message(QStringLiteral("Logic error connecting original folder"), 0, title);
            retryEdit(true);
            return;
        }
        scripting::Folder folder(oldPath);
        const QString oldName = node->Text();
        try {
            t.at(30, "Rename");
            // Names equal apart from letter case take the two-step path.
            if (NewString.compare(oldName, Qt::CaseInsensitive) == 0) {
                if (NewString == oldName) {
                    Cancel = true; // unchanged: the edit stays recorded
                    return;
                }
                // A change of letter case only: through a temporary name.
                const QString parent = scripting::withSlash(folder.ParentFolder());
                // The folder's name is read from disk, so the rollback restores what was really
                // there.
                const QString realName = folder.Name();
                // A long name is cut before the number, so that the temporary name stays
                // within the file system's limit.
                const qsizetype limit = fsname::nameLimit(parent);
                QString temp;
                // Numbers are tried from 1 to 100000, and the first name not in use is taken. For
                // n = 12 the mark is two digits plus the fixed eight-character marker (10 encoded
                // bytes). With a limit of 255, the real name is then cut to fit within 245.
                for (int n = 1; n <= 100000; ++n) {
                    const QString mark = QString::number(n) + QStringLiteral("$lumori$");
                    const QString candidate = fsname::fitName(realName, limit - fsname::encode(mark).size()) + mark;
                    if (!itemExists(parent + candidate)) {
                        temp = candidate;
                        break;
                    }
                }
                // When no temporary name is free, the error is raised before anything on disk
                // changes.
                if (temp.isEmpty())
                    automation::raise(automation::ErrFileExists, source("TreeView1_AfterLabelEdit"),
                                      QStringLiteral("Every temporary name for the rename is taken; nothing was renamed"));
                // First step: the folder takes the temporary name.
                folder.setName(temp);
                try {
                    folder.setName(NewString);
                } catch (...) {
                    // The second step failed: the folder gets its own name back.
                    const automation::Error e = automation::currentException();
                    // The attempt to restore the old name swallows its own failure, so the error
                    // raised is the one from the second step.
                    try {
                        folder.setName(realName);
                    } catch (...) {
                    }
                    automation::raise(e);
                }
            } else {
                // A genuinely different name is a single rename.
                folder.setName(NewString);
            }
            // The rename is reported after the disk changes and before the tree follows.
            if (events_)
                events_->FileSystemAction(oldPath, NewString, QStringLiteral("Folder_Rename"));

            t.at(40, "Tree");
            // The new path is the old path's parent plus the new name: "/d/a/old" gives
            // "/d/a/NewName".
            const QString renamed = parentPart(oldPath) + NewString;
            currentFolder_ = renamed;
            // Re-keying the subtree makes the keys of all descendant folders follow the new name.
            if (TreeNode* again = tree_->find(editNodeKey_))
                rekeySubtree(again, renamed);
            if (events_)
                events_->Selected(renamed);
            editNodeKey_.clear();
            editOldText_.clear();
            // The poll stopped in TreeView1_BeforeLabelEdit starts again only here, after a
            // successful rename.
            tmrRefreshDrives_->start();
        } catch (...) {
            const automation::Error e = automation::currentException();
            automation::Err().clear();
            // ErrInvalidCall is shown as a message about invalid characters. Any other error shows
            // its own description. Either way the edit reopens at once.
            if (e.number == automation::ErrInvalidCall)
                message(QStringLiteral("Invalid characters in new folder name: ") + CrLf + CrLf + u'\t' + NewString, 0,
                        title);
            else
                message(QStringLiteral("Error renaming folder to: ") + NewString + CrLf + CrLf +
                            QStringLiteral("ERROR: ") + e.description,
                        0, title);
            retryEdit(false);
        }
    } catch (...) {
        Cancel = true;
        reportOrRethrow(t);
    }
}

void KvFolderTreeView::tmrEditLabel_Timer()
{
    automation::Trap t(source("tmrEditLabel_Timer"));
    try {
        t.at(10, "Initialize");
        verboseLine(source("tmrEditLabel_Timer"));
        // Stopping first makes the timer fire once for each start.
        tmrEditLabel_->stop();
        tree_->StartLabelEdit();
    } catch (...) {
        reportOrRethrow(t);
    }
}

// ---------------------------------------------------------------------------
// New folder and deletion

void KvFolderTreeView::CreateNewFolder()
{
    automation::Trap t(source("CreateNewFolder"));
    try {
        t.at(10, "Initialize");
        // A folder may be made inside any folder, the home, documents and volume roots
        // included; only a node without a path (the desktop, the computer) takes none.
        TreeNode* selected = tree_->SelectedItem();
        // With no selection, or a node that resolves to no path, the folder is not made.
        const QString parentPath = selected ? ResolvePath(selected) : QString();
        if (parentPath.isEmpty()) {
            QApplication::beep();
            return;
        }
        const QString newPath = parentPath + QStringLiteral("New Folder");
        if (grenlow::IAppServices* s = services())
            s->userInteraction(QStringLiteral("Create Folder - "), newPath);

        t.at(20, "Create");
        TreeNode* node = nullptr;
        // mkdir runs unless a real folder already has the name. mkdir fails when anything at all
        // has that name, and the failure is raised as ErrPathFileAccess.
        if (itemKind(newPath) != 1) {
            // Mode 0777 is reduced by the process umask.
            if (::mkdir(fsname::encode(newPath).constData(), 0777) != 0)
                automation::raise(automation::ErrPathFileAccess, source("CreateNewFolder"),
                                  QStringLiteral("Cannot create the folder ") + newPath);
            node = addFolderNode(GetKey(parentPath), newPath, QStringLiteral("New Folder"));
        } else {
            // An existing folder is reused. Its node is found, or the parent's children are read
            // again so the node exists.
            t.at(30, "Existing");
            node = tree_->find(GetKey(newPath));
            if (!node) {
                RefreshFolderChildren(parentPath);
                node = tree_->Node(GetKey(newPath));
            }
        }
        node->setSorted(true);
        node->setExpanded(true);
        node->EnsureVisible();

        t.at(40, "Edit");
        tree_->setSelectedItem(node);
        // The record is cleared so TreeView1_BeforeLabelEdit accepts the edit that starts next.
        editOldText_.clear();
        tree_->StartLabelEdit();
    } catch (...) {
        passOrRethrow(t);
    }
}

void KvFolderTreeView::DeleteSelectedFolder()
{
    automation::Trap t(source("DeleteSelectedFolder"));
    try {
        t.at(10, "Initialize");
        TreeNode* selected = tree_->SelectedItem();
        // Protected nodes, and the case of no selection, are refused with a beep.
        if (isProtectedNode(selected)) {
            QApplication::beep();
            return;
        }
        const QString path = ResolvePath(selected);
        // Any answer other than the accepting one returns with nothing deleted.
        if (message(QStringLiteral("Do you really wish to send ") + CrLf + path + CrLf +
                        QStringLiteral("and all subfolders to the recycle bin?"),
                    4, QStringLiteral("Confirm Folder Delete")) != 6)
            return;

        t.at(20, "Delete");
        QStringList list{path};
        // If ShellDelete reports failure, nothing is reported and the tree stays as it is.
        if (!ShellDelete(list, 16))
            return;
        if (events_)
            events_->FileSystemAction(path, QString(), QStringLiteral("Folder_Delete"));

        t.at(30, "Tree");
        // The node is found by the path's key. If that fails, the selected node is used.
        TreeNode* gone = tree_->find(GetKey(path));
        if (!gone)
            gone = selected;
        // The next selection is the next sibling, else the previous sibling, else the parent.
        TreeNode* next = gone->Next() ? gone->Next() : gone->Previous() ? gone->Previous() : gone->Parent();
        tree_->Remove(gone);
        tree_->setSelectedItem(next);
        // With no node left to select, the current folder becomes empty.
        currentFolder_ = next ? ResolvePath(next) : QString();
        if (events_)
            events_->Selected(*currentFolder_);
    } catch (...) {
        passOrRethrow(t);
    }
}

// ---------------------------------------------------------------------------
// The folder clipboard

void KvFolderTreeView::CutSelectedFolder()
{
    automation::Trap t(source("CutSelectedFolder"));
    try {
        t.at(10, "Initialize");
        TreeNode* selected = tree_->SelectedItem();
        // Cutting ends in a move, so protected nodes cannot be cut.
        if (isProtectedNode(selected)) {
            QApplication::beep();
            return;
        }
        // PasteItems treats effect 2 as a move.
        CopyFilesToClipboard({ResolvePath(selected)}, 2);
    } catch (...) {
        passOrRethrow(t);
    }
}

void KvFolderTreeView::CopySelectedFolder()
{
    automation::Trap t(source("CopySelectedFolder"));
    try {
        t.at(10, "Initialize");
        // Copying leaves the source in place, so any node with a path may be copied, protected
        // ones included.
        const QString path = ResolvePath(tree_->SelectedItem());
        if (path.isEmpty()) {
            QApplication::beep();
            return;
        }
        // Effect 1 is pasted as a copy.
        CopyFilesToClipboard({path}, 1);
    } catch (...) {
        passOrRethrow(t);
    }
}

void KvFolderTreeView::PasteItems()
{
    automation::Trap t(source("PasteItems"));
    try {
        t.at(10, "Initialize");
        // The destination is the selected node's folder. A node without a path ends the paste.
        const QString strDest = ResolvePath(tree_->SelectedItem());
        if (strDest.isEmpty())
            return;
        QStringList files;
        const qint32 effect = PasteFilesFromClipboard(files);
        // Only effects 1 and 2 go on. Any other value pastes nothing.
        if (effect != 1 && effect != 2)
            return;
        // Only absolute paths of existing items, made canonical, are taken.
        files = forms::trustedFileList(files);
        if (files.isEmpty())
            return;
        CopyMoveFiles(files, strDest, effect == 2);
    } catch (...) {
        passOrRethrow(t);
    }
}

// ---------------------------------------------------------------------------
// Copy or move

bool KvFolderTreeView::CopyMoveFiles(QStringList& sourceItems, const QString& strDest, bool isMove)
{
    automation::Trap t(source("CopyMoveFiles"));
    // The busy pointer covers the whole call, including the error path.
    BusyPointer busy;
    const QString title = QStringLiteral("Copy/Move Folders");
    const QString kindText = isMove ? QStringLiteral("Move") : QStringLiteral("Copy");
    // destKey stays empty until the work is done. A failure before that point logs an empty key.
    QString destKey;
    auto logRequest = [&](const QString& first) {
        grenlow::IAppServices* s = services();
        if (!s)
            return;
        s->SessionLogAdd(first + kindText);
        s->SessionLogAdd(QStringLiteral("Destination:") + strDest);
        s->SessionLogAdd(QStringLiteral("Dest. Key:") + destKey);
        s->SessionLogAdd(QStringLiteral("Number of Items: ") + QString::number(sourceItems.size()));
        for (const QString& item : sourceItems)
            s->SessionLogAdd(QStringLiteral("    Move: ") + item);
    };
    try {
        t.at(10, "ValidateOp");
        verboseLine(QStringLiteral("Move: ") + (isMove ? QStringLiteral("True") : QStringLiteral("False")) +
                    QStringLiteral(" Destination: ") + strDest);
        auto refuse = [&](const QString& text) {
            message(text + CrLf + CrLf + QStringLiteral("Operation abandoned."), 0, title);
            return false;
        };
        QString conflicts;
        // If any name clashes, the whole operation is refused before anything is touched.
        if (FindNameConflicts(sourceItems, strDest, conflicts)) {
            message(QStringLiteral("The destination contains files or folders with duplicate names. Lumori cannot "
                                   "resolve album operations!") +
                        CrLf + CrLf + QStringLiteral("Operation abandoned. Duplicated filenames follow:") + CrLf + CrLf +
                        conflicts,
                    0, title);
            return false;
        }
        // Each item's kind is recorded before any work, because a moved item no longer exists
        // afterwards.
        QList<int> kinds;
        for (qsizetype i = 0; i < sourceItems.size(); ++i) {
            verboseLine(QStringLiteral("Source Item ") + QString::number(i) + QStringLiteral(": ") + sourceItems[i]);
            // The trailing slash is removed in place, in the caller's list.
            sourceItems[i] = scripting::withoutSlash(sourceItems[i]);
            const QString& item = sourceItems[i];
            kinds.append(itemKind(item));
            if (isMove) {
                // For a move, the item is refused if it is protected, if the destination lies
                // inside it, or if the destination is already its folder. For item "/d/a", the
                // destination "/d/a/b/" is refused, and so is "/d/", which equals
                // parentPart("/d/a").
                if (isProtectedPath(item))
                    return refuse(QStringLiteral("A volume's root, the home folder and the documents folder cannot "
                                                 "be moved!"));
                if (strDest.startsWith(item + u'/'))
                    return refuse(QStringLiteral("You cannot move a folder further down the tree to its own subfolders!"));
                if (parentPart(item) == strDest)
                    return refuse(QStringLiteral("The destination folder is the same as the source folder!"));
            }
            const QString thisDest = strDest + lastPart(item);
            // The item is refused if a node for the target already exists in the tree, or if a
            // folder exists there on disk.
            if (tree_->find(GetKey(thisDest)))
                return refuse(QStringLiteral("The destination folder already exists in the Lumori browser tree!   F5 "
                                             "to refresh."));
            if (itemKind(thisDest) == 1)
                return refuse(QStringLiteral("The destination folder already exists!"));
        }

        // The work, item by item: the volume and the writability are the item's own.
        struct Done {
            // The record holds the index into sourceItems, the path the shell reported, whether
            // the source is gone, and whether the source was left on a read-only volume.
            qsizetype index;
            QString newPath;
            bool moved;
            bool readOnlyMove;
        };
        QList<Done> done;
        bool stopped = false;
        bool askedAlbum = false;
        bool albumMove = false;
        const QString destDrive = scripting::GetDriveName(strDest);
        for (qsizetype i = 0; i < sourceItems.size() && !stopped; ++i) {
            const QString& item = sourceItems[i];
            // Items found missing during the checks are skipped without a report.
            if (kinds[i] == 0)
                continue;
            const QString itemDrive = scripting::GetDriveName(item);
            // A move within one volume is a single shell move. An empty drive name never counts as
            // the same volume.
            if (isMove && !itemDrive.isEmpty() && itemDrive == destDrive) {
                t.at(20, "Move");
                const forms::FileOperationOutcome out = forms::shellFileOperation(forms::FO_MOVE, {item}, strDest, 24);
                // A failure, an abort or an empty result stops all further items. Items finished
                // so far still reach the tree loop.
                if (out.result != forms::FileOpOk || out.anyOperationsAborted || out.done.isEmpty()) {
                    stopped = true;
                    break;
                }
                done.append({i, out.done.first(), true, false});
                continue;
            }
            t.at(30, "Copy");
            const forms::FileOperationOutcome out = forms::shellFileOperation(forms::FO_COPY, {item}, strDest, 24);
            if (out.result != forms::FileOpOk || out.anyOperationsAborted || out.done.isEmpty()) {
                stopped = true;
                break;
            }
            Done d{i, out.done.first(), false, false};
            if (isMove) {
                // The source is deleted only if its parent folder is writable. If the delete
                // fails, the loop stops and the item stays recorded as a copy.
                if (utilities::FolderIsWritable(parentPart(item), false)) {
                    // The copy is complete: only now does the source go to the trash.
                    t.at(40, "DeletePostMove");
                    QStringList gone{item};
                    if (ShellDelete(gone, 16))
                        d.moved = true;
                    else
                        stopped = true;
                } else {
                    t.at(50, "ROMove");
                    d.readOnlyMove = true;
                    // The question is asked at most once per call, and only while an album is
                    // open. Its answer decides whether read-only items are reported as moves.
                    if (!askedAlbum) {
                        askedAlbum = true;
                        bool open = false;
                        if (events_)
                            events_->IsAlbumOpen(open);
                        if (open)
                            albumMove =
                                message(QStringLiteral("You have chosen to 'Move' items from a read only volume.") + CrLf +
                                            QStringLiteral("Do you wish to update any album entries for these items "
                                                           "to the new location?"),
                                        4, QStringLiteral("Move Folders from Readonly Volume")) == 6;
                    }
                }
            }
            done.append(d);
        }

        // The tree and the reports, in list order.
        destKey = GetKey(strDest);
        // Folder nodes are added only if the destination node was shown before the loop and is
        // still found when each item is added.
        const bool destShown = tree_->find(destKey) != nullptr;
        for (const Done& d : done) {
            const QString& item = sourceItems[d.index];
            const int kind = kinds[d.index];
            verboseLine(QStringLiteral("thisDest: ") + d.newPath);
            if (!d.moved) {
                t.at(60, "TreeCopy");
                const bool asMove = d.readOnlyMove && albumMove;
                if (kind == 1) {
                    // A node for the copied folder is added only when none exists yet.
                    if (destShown && tree_->find(destKey) && !tree_->find(GetKey(d.newPath))) {
                        verboseLine(QStringLiteral("strDest: ") + strDest);
                        verboseLine(QStringLiteral("GetKey(strDest): ") + destKey);
                        verboseLine(QStringLiteral("thisDest: ") + d.newPath);
                        verboseLine(QStringLiteral("GetKey(thisDest): ") + GetKey(d.newPath));
                        verboseLine(QStringLiteral("Text: ") + lastPart(d.newPath));
                        addFolderNode(destKey, d.newPath, lastPart(d.newPath));
                    }
                    if (events_)
                        events_->FileSystemAction(item, d.newPath,
                                                  asMove ? QStringLiteral("Folder_Move") : QStringLiteral("Folder_Copy"));
                } else if (events_) {
                    // Files are reported with the destination folder. Folders are reported with
                    // their new path.
                    events_->FileSystemAction(item, strDest,
                                              asMove ? QStringLiteral("File_Move") : QStringLiteral("File_Copy"));
                }
                continue;
            }
            t.at(70, "TreeMove");
            // A moved source still on disk gets no tree change and no report.
            if (itemExists(item))
                continue;
            // Other events may run during the yield, which is why the destination node is looked
            // up again below.
            forms::yield();
            if (kind == 1) {
                if (destShown && tree_->find(destKey) && !tree_->find(GetKey(d.newPath)))
                    addFolderNode(destKey, d.newPath, lastPart(d.newPath));
                // The source folder's old node leaves the tree.
                if (TreeNode* old = tree_->find(GetKey(item)))
                    tree_->Remove(old);
                if (events_)
                    events_->FileSystemAction(item, d.newPath, QStringLiteral("Folder_Move"));
            } else if (events_) {
                events_->FileSystemAction(item, strDest, QStringLiteral("File_Move"));
            }
        }

        t.at(80, "End");
        // The destination is expanded and selected. The result is false if any item stopped the
        // work.
        if (TreeNode* dest = tree_->find(destKey)) {
            dest->setExpanded(true);
            currentFolder_ = strDest;
            if (events_)
                events_->Selected(strDest);
            return !stopped;
        }
        // The destination has no node (yet): the items are reported; the tree walks there.
        logRequest(QStringLiteral("NoDest Function: "));
        SetInitialFolder(strDest);
        return !stopped;
    } catch (...) {
        // The error is captured before logging, and then passed on.
        t.capture();
        logRequest(QStringLiteral("Function: "));
        passOrRethrow(t);
    }
}

} // namespace tessaly
