// Drag and drop of KvFolderTreeView: a folder dragged out of the tree as a file list,
// files and folders dropped on a folder of the tree (copied or moved through
// CopyMoveFiles), auto-scroll near the tree's edges, and the codes that tell the
// browser where a drag came from (1002, the tree) and where it landed.
//
// Effects: 1 copy, 2 move, 0 none; key state: 1 Shift, 2 Ctrl. Without keys a drop on
// the same volume moves and on another copies; Shift forces a move, Ctrl a copy,
// within what the source offers. A drop is refused where the volume is not mounted or
// has no space for this user, on the dragged folder's own node, and, whatever keys
// are held, when a dropped folder's new path would be longer than 190 characters.

#include "controls/foldertree/FolderTreeInternal.h"
#include "controls/foldertree/KvFolderTreeView.h"
#include "controls/foldertree/TreeView.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "platform/automation/FileNames.h"
#include "platform/automation/Trap.h"
#include "platform/forms/DragDrop.h"
#include "platform/forms/Twips.h"
#include "platform/scripting/Drives.h"
#include "platform/scripting/Paths.h"

#include <QApplication>
#include <QMimeData>
#include <QTimer>
#include <cmath>
#include <sys/stat.h>

namespace tessaly {

using foldertree::source;

namespace {

// The drive of a target folder is mounted, ready and has space for this user.
bool targetUsable(const QString& target)
{
    if (target.isEmpty())
        return false;
    try {
        const QString name = scripting::GetDriveName(target);
        if (name.isEmpty() || !scripting::DriveExists(name))
            return false;
        const scripting::Drive drive = scripting::GetDrive(name);
        return drive.IsReady() && drive.AvailableSpace() > 0;
    } catch (...) {
        automation::Err().clear();
        return false;
    }
}

bool sameVolume(const QString& a, const QString& b)
{
    const QString da = scripting::GetDriveName(a);
    return !da.isEmpty() && da == scripting::GetDriveName(b);
}

bool isFolder(const QString& path)
{
    struct stat st {};
    return ::lstat(fsname::encode(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A dropped folder whose new path below target would be longer than the product supports.
bool tooLong(const QStringList& files, const QString& target)
{
    for (const QString& f : files) {
        if (!isFolder(f))
            continue;
        const QString p = scripting::withoutSlash(f);
        if (target.size() + fsname::nameOf(p).size() > 190)
            return true;
    }
    return false;
}

} // namespace

quint32 KvFolderTreeView::dropEffect(quint32 offered, qint32 shift, const QStringList& files, const QString& target)
{
    if (shift & 1)
        return offered & 2;
    if (shift & 2)
        return offered & 1;
    if (files.isEmpty())
        return offered & 1;
    if (sameVolume(files.first(), target))
        return (offered & 2) ? 2 : (offered & 1);
    return offered & 1;
}

void KvFolderTreeView::TreeView1_MouseMove(qint32 button, qint32 shift, double x, double y)
{
    automation::Trap t(source("TreeView1_MouseMove"));
    try {
        t.at(10, "Initialize");
        if (button != 1 || dragging_)
            return;
        TreeNode* pressed = pressedNodeKey_.isEmpty() ? nullptr : tree_->find(pressedNodeKey_);
        if (!pressed) {
            dragSourceKey_.clear();
            dragSourcePath_.clear();
            dropFolder_.clear();
            tmrDragScroll_->stop();
            return;
        }
        if (std::hypot(x - pressPoint_.x(), y - pressPoint_.y()) <= 40)
            return;
        if (isProtectedNode(pressed)) {
            // The fixed nodes and the folders the tree never moves are not dragged.
            pressedNodeKey_.clear();
            QApplication::beep();
            return;
        }
        t.at(20, "Drag");
        dragging_ = true;
        struct End {
            KvFolderTreeView* c;
            ~End()
            {
                c->dragging_ = false;
                c->pressedNodeKey_.clear();
                c->dragSourceKey_.clear();
                c->dragSourcePath_.clear();
                c->dropFolder_.clear();
                c->tmrDragScroll_->stop();
            }
        } end{this};
        tree_->OLEDrag();
    } catch (...) {
        reportOrRethrow(t);
    }
}

void KvFolderTreeView::TreeView1_OLEStartDrag(QStringList& Files, quint32& AllowedEffects)
{
    automation::Trap t(source("TreeView1_OLEStartDrag"));
    try {
        t.at(10, "Initialize");
        AllowedEffects = 3;
        TreeNode* pressed = tree_->find(pressedNodeKey_);
        Files.clear();
        if (!pressed)
            return;
        const QString path = ResolvePath(pressed);
        Files.append(scripting::withoutSlash(path));
        dragSourceKey_ = pressed->Key();
        dragSourcePath_ = path;
        dropFolder_.clear();
        if (events_)
            events_->SetDragOrigin(1002);
    } catch (...) {
        reportOrRethrow(t);
    }
}

void KvFolderTreeView::TreeView1_OLEDragOver(const QMimeData* Data, quint32& Effect, qint32 Button, qint32 Shift,
                                             double x, double y, qint32 State)
{
    automation::Trap t(source("TreeView1_OLEDragOver"));
    try {
        t.at(10, "Initialize");
        const std::optional<QStringList> files = forms::droppedFiles(Data);
        if (!files) {
            if (State == 1)
                tmrDragScroll_->stop();
            Effect = 0;
            return;
        }
        t.at(20, "Scroll");
        const double height = forms::pixelsToTwips(tree_->viewport()->height());
        if (y > 0 && y < 150) {
            scrollDirection_ = -1;
            tmrDragScroll_->start();
        } else if (y > height - 350 && y < height) {
            scrollDirection_ = 1;
            tmrDragScroll_->start();
        } else {
            tmrDragScroll_->stop();
        }
        t.at(30, "Target");
        TreeNode* node = tree_->HitTest(QPoint(forms::twipsToPixels(x), forms::twipsToPixels(y)));
        tree_->setDropHighlight(node);
        if (!node) {
            Effect = 0;
            return;
        }
        const QString target = ResolvePath(node);
        if (!targetUsable(target)) {
            Effect = 0;
            return;
        }
        Effect = dropEffect(Effect, Shift, *files, target);
        if (!dragSourceKey_.isEmpty() && node->Key() == dragSourceKey_)
            Effect = 0;
    } catch (...) {
        Effect = 0;
        reportOrRethrow(t);
    }
}

void KvFolderTreeView::TreeView1_OLEDragDrop(const QMimeData* Data, quint32& Effect, qint32 Button, qint32 Shift,
                                             double x, double y)
{
    automation::Trap t(source("TreeView1_OLEDragDrop"));
    const quint32 offered = Effect;
    QString target;
    tmrDragScroll_->stop();
    try {
        t.at(10, "Initialize");
        const std::optional<QStringList> given = forms::droppedFiles(Data);
        // Only absolute paths of existing items, made canonical, are taken.
        QStringList files = given ? forms::trustedFileList(*given) : QStringList();
        if (files.isEmpty()) {
            Effect = 0;
        } else {
            t.at(20, QStringLiteral("pFiles ") + QString::number(files.size()));
            TreeNode* under = tree_->HitTest(QPoint(forms::twipsToPixels(x), forms::twipsToPixels(y)));
            if (under)
                tree_->setSelectedItem(under);
            target = ResolvePath(tree_->DropHighlight() ? tree_->DropHighlight() : under);
            dropFolder_ = target;
            if (!under || !targetUsable(target)) {
                Effect = 0;
                tree_->setDropHighlight(nullptr);
                return;
            }
            bool isMove;
            if (Shift & 1) {
                Effect = offered & 2;
                isMove = true;
            } else if (Shift & 2) {
                Effect = offered & 1;
                isMove = false;
            } else if (sameVolume(files.first(), target) && (offered & 2)) {
                Effect = 2;
                isMove = true;
            } else {
                Effect = offered & 1;
                isMove = false;
            }
            if (Effect == 0)
                return;
            if (tooLong(files, target)) {
                FoundationMsgbox(QStringLiteral("This folder cannot be dropped here as the complete path length is "
                                                "longer than what is supported by Lumori"),
                                 16, QStringLiteral("Drag Drop Target Invalid"), QString(), 0);
                Effect = 0;
                return;
            }
            t.at(30, "Drop");
            QApplication::setOverrideCursor(Qt::WaitCursor);
            if (events_)
                events_->SetDropTarget();
            bool ok = false;
            try {
                ok = CopyMoveFiles(files, ResolvePath(tree_->SelectedItem()), isMove);
            } catch (...) {
                QApplication::restoreOverrideCursor();
                throw;
            }
            QApplication::restoreOverrideCursor();
            if (!ok)
                Effect = 0;
        }
    } catch (...) {
        Effect = 0;
        reportOrRethrow(t);
    }
    // From here errors are passed over: the folder under the pointer is shown.
    try {
        if (TreeNode* h = tree_->DropHighlight()) {
            if (events_)
                events_->Selected(GetPathFromKey(h->Key()));
        } else if (!target.isEmpty()) {
            tree_->setDropHighlight(tree_->SelectedItem());
            if (events_)
                events_->Selected(target);
        }
    } catch (...) {
        automation::Err().clear();
    }
}

void KvFolderTreeView::TreeView1_OLECompleteDrag(quint32 Effect)
{
    automation::Trap t(source("TreeView1_OLECompleteDrag"));
    try {
        t.at(10, "Initialize");
        if (Effect == 2 && !dragSourceKey_.isEmpty()) {
            qint32 status = 0;
            if (events_)
                events_->GetDropTarget(status);
            // Reported and removed only when the dragged folder is really gone.
            struct stat st {};
            const bool gone = !dragSourcePath_.isEmpty() &&
                              ::lstat(fsname::encode(scripting::withoutSlash(dragSourcePath_)).constData(), &st) != 0;
            if (status == 0 && gone) {
                t.at(20, "Remove");
                if (TreeNode* n = tree_->find(dragSourceKey_))
                    tree_->Remove(n);
                if (dropFolder_.isEmpty() && events_)
                    events_->FileSystemAction(scripting::withSlash(dragSourcePath_), QString(),
                                              QStringLiteral("Folder_DragMove"));
            }
        }
        t.at(30, "End");
        if (events_)
            events_->SetDragOrigin(0);
    } catch (...) {
        reportOrRethrow(t);
    }
}

void KvFolderTreeView::tmrDragScroll_Timer()
{
    automation::Trap t(source("tmrDragScroll_Timer"));
    try {
        t.at(10, "Initialize");
        verboseLine(source("tmrDragScroll_Timer"));
        tree_->ScrollLines(scrollDirection_ == -1 ? -1 : 1);
    } catch (...) {
        reportOrRethrow(t);
    }
}

} // namespace tessaly
