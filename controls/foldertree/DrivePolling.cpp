// The fixed part of the tree (desktop, My Documents, My Computer), one node per
// drive, and the drive poll that keeps the drive nodes in step with the volumes the
// system reports (see FolderTreeModel.h for how drives map to mounted volumes).
//
// The known-drive list holds one record per drive the tree has seen, and a record
// exists only together with its node. The poll compares the drives reported now with
// that list every 10 seconds: a new drive is appended under My Computer; a medium put
// in, taken out (or its mount gone) or changed for one with another label re-lists
// or empties the drive's node. Network drives known since start-up and floppy drives
// are never read again. The poll gives the message loop no turn, changes no tag,
// selection or picture, takes no progress bar and raises no event.

#include "controls/foldertree/FolderTreeInternal.h"
#include "controls/foldertree/KvFolderTreeView.h"
#include "controls/foldertree/TreeView.h"
#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "foundation/services/ErrorProtocol.h"
#include "foundation/utilities/DriveFolderRoutines.h"
#include "platform/automation/Trap.h"
#include "platform/scripting/Drives.h"

#include <QSet>
#include <QTimer>

namespace tessaly {

using foldertree::source;

namespace {

bool isFloppyLetter(const QString& letter)
{
    return letter.compare(QLatin1String("A"), Qt::CaseInsensitive) == 0 ||
           letter.compare(QLatin1String("B"), Qt::CaseInsensitive) == 0;
}

} // namespace

qint16 KvFolderTreeView::GetDriveDisplayIcon(const scripting::Drive& drive)
{
    automation::Trap t(source("GetDriveDisplayIcon"));
    try {
        t.at(10);
        switch (drive.DriveType_()) {
        case scripting::UnknownType:
            return picComputer;
        case scripting::Removable:
            return isFloppyLetter(drive.DriveLetter()) ? picDrvFloppy : picDrvRemoveable;
        case scripting::Fixed:
            return picDrvHard;
        case scripting::Remote:
            return picDrvNetwork;
        case scripting::CDRom:
            return picDrvCD;
        case scripting::RamDisk:
            return picDrvRam;
        default:
            return 0;
        }
    } catch (...) {
        passOrRethrow(t);
    }
}

TreeNode* KvFolderTreeView::driveNodeOf(const QString& root) const
{
    TreeNode* node = tree_->find(root);
    // Only a child of My Computer is a drive node.
    return node && node->Parent() && node->Parent()->Key() == MyCompKey ? node : nullptr;
}

void KvFolderTreeView::addDriveNode(const scripting::Drive& drive, const QString& prefix, qint32 picture, bool ready,
                                    const QString& label)
{
    const QString root = drive.Path();
    TreeNode* computer = tree_->Node(MyCompKey);
    // A mount point met as a folder of another drive before this drive was known
    // becomes the drive's node.
    if (TreeNode* folder = tree_->find(root); folder && folder->Parent() != computer)
        tree_->Remove(folder);
    TreeNode* node = tree_->Add(computer, root, driveNodeText(prefix, root), picture, picture);
    node->setSorted(true);
    // The record is made with the node, never without it.
    KnownDrive k;
    k.Root = root;
    k.Letter = drive.DriveLetter();
    k.Label = label;
    k.Ready = ready;
    k.Network = drive.DriveType_() == scripting::Remote;
    knownDrives_.append(k);
}

void KvFolderTreeView::GetSystemDrives()
{
    automation::Trap t(source("GetSystemDrives"));
    try {
        t.at(10);
        Hourglass hourglass(this);

        t.at(20, "Desktop");
        TreeNode* desktop = tree_->Add(nullptr, DesktopKey, DesktopText, picDesktop, picDesktop);
        desktop->setExpanded(true);
        desktop->setTag(TagRoot);

        if (!showDrivesOnly_) {
            t.at(30, "MyDocuments");
            TreeNode* docs = tree_->Add(desktop, MyDocsKey, MyDocsText, picMyDocuments, picMyDocuments);
            docs->setExpanded(true);
            GetNextLevelFolders(docs, false, QString());
            tree_->Node(MyDocsKey)->setTag(TagScanned);
        }

        t.at(40, "MyComputer");
        TreeNode* computer = tree_->Add(tree_->Node(DesktopKey), MyCompKey, MyCompText, picComputer, picComputer);
        computer->setExpanded(true);
        computer->setTag(TagNode);

        t.at(50, "Drives");
        knownDrives_.clear();
        const QList<scripting::Drive> drives = scripting::Drives();
        for (const scripting::Drive& drive : drives) {
            QString root;
            try {
                t.at(60);
                root = drive.Path();
                const qint32 picture = GetDriveDisplayIcon(drive);
                bool ready = false;
                QString prefix;
                QString label;
                t.at(70);
                if (isFloppyLetter(drive.DriveLetter())) {
                    prefix = QStringLiteral("31/2 Floppy ");
                } else if (drive.DriveType_() == scripting::Remote) {
                    label = utilities::GetDriveVolumeLabel(drive);
                    prefix = label + u' ';
                } else if (drive.IsReady()) {
                    label = utilities::GetDriveVolumeLabel(drive);
                    prefix = label + u' ';
                    ready = true;
                }
                t.at(80);
                addDriveNode(drive, prefix, picture, ready, label);
                if (!showDrivesOnly_ && ready) {
                    t.at(90);
                    GetNextLevelFolders(tree_->Node(root), false, QString());
                    tree_->Node(root)->setTag(TagScanned);
                }
            } catch (...) {
                const automation::Error e = automation::currentException();
                automation::Err().clear();
                if (grenlow::IAppServices* s = services())
                    s->SessionLogAddVerbose(source("GetSystemDrives") + QStringLiteral(" line ") +
                                            QString::number(t.line()) + u' ' + QString::number(e.number) + u' ' +
                                            e.description + QStringLiteral(" on ") + root);
            }
        }

        t.at(100);
        tmrRefreshDrives_->start();
    } catch (...) {
        passOrRethrow(t);
    }
}

void KvFolderTreeView::takeMediumOut(qsizetype slot)
{
    KnownDrive& k = knownDrives_[slot];
    if (TreeNode* node = driveNodeOf(k.Root)) {
        node->setText(driveNodeText(QString(), k.Root));
        tree_->RemoveChildren(node);
    }
    k.Ready = false;
    k.Label.clear();
}

void KvFolderTreeView::pollKnownDrive(qsizetype slot, const scripting::Drive& drive)
{
    const QString root = knownDrives_[slot].Root;
    if (!drive.IsReady()) {
        if (knownDrives_[slot].Ready)
            takeMediumOut(slot);
        return;
    }
    const QString label = utilities::GetDriveVolumeLabel(drive);
    if (knownDrives_[slot].Ready) {
        if (label == knownDrives_[slot].Label)
            return;
        // Another medium: the old one's folders go first.
        takeMediumOut(slot);
    }
    // A medium was put in (or the volume mounted again).
    TreeNode* node = driveNodeOf(root);
    node->setText(driveNodeText(label + u' ', root));
    GetNextLevelFolders(node, false, QString());
    knownDrives_[slot].Ready = true;
    knownDrives_[slot].Label = label;
}

void KvFolderTreeView::tmrRefreshDrives_Timer()
{
    // A message shown inside a listing lets other events run; the poll never runs
    // inside itself.
    if (pollRunning_)
        return;
    pollRunning_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{pollRunning_};

    // Its trap is armed always.
    automation::Trap t(source("tmrRefreshDrives_Timer"));
    try {
        t.at(10);
        if (grenlow::IAppServices* s = services())
            s->SessionLogAddVerbose(t.source() + QStringLiteral(" - Enter"));

        t.at(20, "CheckExists");
        const QList<scripting::Drive> drives = scripting::Drives();
        QSet<QString> reported;
        for (const scripting::Drive& drive : drives) {
            t.at(30, "CheckExists");
            const QString root = drive.Path();
            reported.insert(root);
            qsizetype slot = -1;
            for (qsizetype i = 0; i < knownDrives_.size(); ++i)
                if (knownDrives_[i].Root == root) {
                    slot = i;
                    break;
                }
            if (slot >= 0 && !driveNodeOf(root)) {
                // Its node is gone (a folder command removed it): the drive is made
                // again as a new one instead of being read through a missing node.
                knownDrives_.removeAt(slot);
                slot = -1;
            }
            if (slot >= 0) {
                if (isFloppyLetter(knownDrives_[slot].Letter) || drive.DriveType_() == scripting::Remote)
                    continue;
                try {
                    t.at(40);
                    pollKnownDrive(slot, drive);
                } catch (...) {
                    const automation::Error e = automation::currentException();
                    if (e.number != automation::ErrDeviceUnavailable && e.number != automation::ErrDiskNotReady)
                        throw;
                    // The medium is gone.
                    automation::Err().clear();
                    takeMediumOut(slot);
                }
                continue;
            }

            t.at(50, "NewDrive");
            if (root.isEmpty())
                continue;
            const qint32 picture = GetDriveDisplayIcon(drive);
            const bool ready = drive.IsReady();
            const QString label = ready ? utilities::GetDriveVolumeLabel(drive) : QString();
            t.at(60);
            addDriveNode(drive, ready ? label + u' ' : QString(), picture, ready, label);
            if (ready) {
                t.at(70);
                GetNextLevelFolders(tree_->Node(root), false, QString());
                tree_->Node(root)->setTag(TagScanned);
            }
        }

        // A known volume no longer mounted is a drive whose medium was taken out.
        t.at(80, "Vanished");
        for (qsizetype i = 0; i < knownDrives_.size(); ++i) {
            const KnownDrive& k = knownDrives_[i];
            if (!reported.contains(k.Root) && k.Ready && !k.Network && !isFloppyLetter(k.Letter))
                takeMediumOut(i);
        }

        t.at(90);
        if (grenlow::IAppServices* s = services())
            s->SessionLogAddVerbose(t.source() + QStringLiteral(" - Exit"));
        lastPollError_.clear();
    } catch (...) {
        const automation::Error e = t.capture();
        const QString signature =
            QString::number(e.number) + u'|' + e.description + u'|' + t.section() + u'|' + QString::number(t.line());
        grenlow::IAppServices* s = services();
        if (signature == lastPollError_) {
            // The same failure as on the last tick: logged, not shown again.
            if (s) {
                try {
                    s->AppErrorPreserve(t.source(), t.section());
                    s->AppErrorLog(false, false, true);
                } catch (...) {
                    grenlow::endOnFailedReport(*s, t);
                }
            }
            automation::Err().clear();
            return;
        }
        lastPollError_ = signature;
        grenlow::reportError(s, t);
    }
}

} // namespace tessaly
