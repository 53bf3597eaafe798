// The children's file-system reports and small questions: every FileSystemAction of
// the tree and the grid goes to the host unchanged; the grid's reports also keep the
// browser's FileList and FileDates (and the grid's count) in step until the folder is
// scanned anew. The grid's questions about the album, drag effects and flagging are
// answered here, and the drag codes kept.
//
// On Linux a report's item is a full path with "/" separators; its file name is the
// part after the last "/". Dest of a grid copy or move is the destination folder, of
// a rename the new path (or name). Only a file of the shown folder changes the list:
// one copied or moved into it, or one of it deleted, moved away or renamed (a rename
// that a layout pass put off may be of the folder shown before).
#include "controls/browser/KvTNBrowser.h"

#include "controls/browser/BrowserInternals.h"
#include "controls/browser/BrowserRules.h"
#include "controls/foldertree/KvFolderTreeView.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"

#include <QScopeGuard>

namespace tessaly {

namespace {

using fsname::nameOf;

QString withoutTrailingSeparator(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// Whether a report's item (a path, or a name alone) is a file of the folder `shown`: a
// rename committed after a pass may be of a file of the folder shown before.
bool ofFolder(const QString& item, const QString& shown)
{
    return !item.contains(u'/') || withoutTrailingSeparator(fsname::folderOf(item)) == withoutTrailingSeparator(shown);
}

} // namespace

void KvTNBrowser::fldView_FileSystemAction(const QString& item, const QString& Dest, const QString& action)
{
    // A drop on the tree ends with the tree selecting the target folder, which is then
    // scanned anew: the list is not touched here.
    reporting("Tessaly/KvTNBrowser/fldView_FileSystemAction", [&](automation::Trap& t) {
        t.at(10);
        host().FileSystemAction(item, Dest, action);
    });
}

void KvTNBrowser::TNContainer1_FileSystemAction(const QString& item, const QString& Dest, const QString& action)
{
    reporting("Tessaly/KvTNBrowser/TNContainer1_FileSystemAction", [&](automation::Trap& t) {
        t.at(10);
        if (!isPathStillOK())
            return;
        t.at(20);
        host().FileSystemAction(item, Dest, action);
        t.at(30);
        applyGridAction(item, Dest, action);
    });
}

// The list's changes find their entries through the name index (built from the list
// at the first report after a scan or sort), so a report costs no pass over the list;
// while a scan or sort is under way the index is built for the one report.
void KvTNBrowser::applyGridAction(const QString& item, const QString& Dest, const QString& action)
{
    const qsizetype cut = action.indexOf(u'_');
    const QString kind = cut < 0 ? action : action.left(cut);
    const QString verb = cut < 0 ? QString() : action.mid(cut + 1);
    const QString name = nameOf(item);
    const bool emptyMarker = FileList_.size() == 1 && FileList_.first().isEmpty();
    browser::FileListIndex& index = *nameIndex_;
    auto ensureIndex = [&] {
        if (listWork_ > 0 || !index.built())
            index.build(FileList_);
    };
    const auto transient = qScopeGuard([&] {
        if (listWork_ > 0)
            index.reset();
    });

    if (kind == QLatin1String("File")) {
        if (verb == QLatin1String("Copy") || verb == QLatin1String("Move")) {
            // Only a file that arrived in the shown folder joins the list.
            if (CurrentFolder_.isEmpty() || withoutTrailingSeparator(Dest) != withoutTrailingSeparator(CurrentFolder_))
                return;
            if (emptyMarker) {
                FileList_.clear();
                FileDates_.clear();
            }
            ensureIndex();
            FileList_.append(name);
            FileDates_.append(QDateTime());
            index.append(name);
            if (emptyMarker)
                HideLogo();
            TNContainer1_->ModifyImageCount(qint32(FileList_.size()));
        } else if (verb == QLatin1String("Delete") || verb == QLatin1String("DragMove")) {
            if (emptyMarker || !ofFolder(item, CurrentFolder_))
                return;
            ensureIndex();
            const QList<qint32> at = index.find(name);
            if (at.isEmpty())
                return; // not in the list: nothing changes
            if (at.size() < FileList_.size()) {
                // Every entry of the name goes; the rest keep their order.
                if (at.size() == 1) {
                    FileList_.removeAt(at.first());
                    if (at.first() < FileDates_.size())
                        FileDates_.removeAt(at.first());
                } else {
                    qsizetype to = at.first();
                    qsizetype next = 0;
                    for (qsizetype from = at.first(); from < FileList_.size(); ++from) {
                        if (next < at.size() && from == at[next]) {
                            ++next;
                            continue;
                        }
                        FileList_[to] = std::move(FileList_[from]);
                        if (from < FileDates_.size() && to < FileDates_.size())
                            FileDates_[to] = FileDates_[from];
                        ++to;
                    }
                    FileList_.resize(to);
                    FileDates_.resize(std::min(FileDates_.size(), to));
                }
                index.removeAll(name);
                TNContainer1_->ModifyImageCount(qint32(FileList_.size()));
            } else {
                FileList_ = QStringList{QString()};
                FileDates_ = QList<QDateTime>{QDateTime()};
                index.reset();
                TNContainer1_->ImageCount(0);
                ShowLogo();
            }
        } else if (verb == QLatin1String("Rename")) {
            if (emptyMarker || !ofFolder(item, CurrentFolder_))
                return;
            ensureIndex();
            const QList<qint32> at = index.find(name);
            if (!at.isEmpty()) {
                const QString newName = nameOf(Dest);
                FileList_[at.first()] = newName;
                index.renameFirst(name, newName);
            }
        }
    } else if (kind == QLatin1String("Folder") && verb == QLatin1String("Move")) {
        fldView_->FolderDeleted(item);
    }
}

void KvTNBrowser::TNContainer1_GetPossibleDragDropEffects(qint32& Effects)
{
    if (!isPathStillOK())
        return;
    Effects = 3; // copy and move
}

void KvTNBrowser::TNContainer1_RefreshBrowserTree(const QString& path) { fldView_->RefreshFolderChildren(path); }

void KvTNBrowser::TNContainer1_FlagImage(qint32 Index, bool& CurrentSetting, bool& Cancel)
{
    reporting("Tessaly/KvTNBrowser/TNContainer1_FlagImage", [&](automation::Trap& t) {
        t.at(10);
        if (!isPathStillOK())
            return;
        t.at(20);
        if (listEmptyOrBeyond(Index))
            return;
        host().FlagImage(FileList_[Index], CurrentSetting, Cancel);
    });
}

// ---- drag codes ----
// A child starting a drag calls SetDragOrigin with its code (the grid 1001, the tree
// 1002), a child receiving a drop SetDropTarget; when the drag ends the source asks
// GetDropTarget and calls SetDragOrigin with 0. Every SetDragOrigin clears the drop
// target and tells the host (DragStart).

void KvTNBrowser::fldView_SetDragOrigin(qint32 Status)
{
    reporting("Tessaly/KvTNBrowser/fldView_SetDragOrigin", [&](automation::Trap& t) {
        t.at(10);
        DropTarget_ = 0;
        DragOrigin_ = Status;
        host().DragStart();
    });
}

void KvTNBrowser::fldView_GetDragOrigin(qint32& Status)
{
    reporting("Tessaly/KvTNBrowser/fldView_GetDragOrigin", [&](automation::Trap& t) {
        t.at(10);
        Status = DragOrigin_;
    });
}

void KvTNBrowser::TNContainer1_SetDragOrigin(qint32 Status)
{
    reporting("Tessaly/KvTNBrowser/TNContainer1_SetDragOrigin", [&](automation::Trap& t) {
        t.at(10);
        if (!isPathStillOK())
            return;
        t.at(20);
        DropTarget_ = 0;
        DragOrigin_ = Status;
        host().DragStart();
    });
}

void KvTNBrowser::TNContainer1_GetDragOrigin(qint32& Status)
{
    reporting("Tessaly/KvTNBrowser/TNContainer1_GetDragOrigin", [&](automation::Trap& t) {
        t.at(10);
        if (!isPathStillOK())
            return;
        Status = DragOrigin_;
    });
}

} // namespace tessaly
