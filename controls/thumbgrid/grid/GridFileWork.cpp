// The grid's file commands: picture locations and file lists through the clipboard,
// paste, delete to the trash, and the checked copy or move of files and folders.
// See KvTNContainer.h for the Linux mapping.
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/modules/MClipFileCopy.h"
#include "controls/modules/Utilities.h"
#include "controls/modules/mMSHFileOperation.h"
#include "controls/thumbgrid/Protocol.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "controls/thumbgrid/grid/KvTNContainerEvents.h"
#include "foundation/utilities/DriveFolderRoutines.h"
#include "platform/automation/FileNames.h"
#include "platform/forms/Clipboard.h"
#include "platform/forms/Yield.h"
#include "platform/scripting/Drives.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace tessaly {

namespace {

const QString CopyMoveTitle = QStringLiteral("Copy/Move Folders");

enum ItemKind : qint16 { KindNone = 0, KindFolder = 1, KindFile = 2 };

ItemKind kindOf(const QString& path)
{
    struct stat st {};
    if (::stat(fsname::encode(path).constData(), &st) != 0)
        return KindNone;
    return S_ISDIR(st.st_mode) ? KindFolder : KindFile;
}

bool existsAtAll(const QString& path)
{
    struct stat st {};
    return ::lstat(fsname::encode(path).constData(), &st) == 0;
}

using fsname::nameOf;

QString withSeparator(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// A path from another program: absolute, naming an existing item, with its folder
// made canonical (the item itself is kept, so a link stays a link). Empty when it
// does not qualify.
QString foreignPath(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (!path.startsWith(u'/') || path == QLatin1String("/") || path.contains(QChar(0)))
        return {};
    const QString name = nameOf(path);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    const QString parent = fsname::folderOf(path);
    const QString resolved = fsname::realPath(parent);
    if (resolved.isEmpty())
        return {};
    const QString canonical = withSeparator(resolved) + name;
    return existsAtAll(canonical) ? canonical : QString();
}

// Shows the hourglass over the grid until the end of the scope, then the pointer
// given (the remembered one, or the default).
class BusyPointer {
public:
    BusyPointer(QWidget* w, bool restoreDefault) : w_(w), had_(w->testAttribute(Qt::WA_SetCursor)),
        cursor_(w->cursor()), default_(restoreDefault)
    {
        w->setCursor(Qt::WaitCursor);
    }
    ~BusyPointer()
    {
        if (!w_)
            return;
        if (default_ || !had_)
            w_->unsetCursor();
        else
            w_->setCursor(cursor_);
    }

private:
    QPointer<QWidget> w_;
    bool had_;
    QCursor cursor_;
    bool default_;
};

} // namespace

void KvTNContainer::CopyImageLocations(const QList<qint32>& ids)
{
    automation::Trap t(QStringLiteral("Tessaly/KvTNContainer/CopyImageLocations"));
    try {
        QString folderName;
        host().GetCurrentFolder(folderName);
        QString text;
        for (qint32 id : ids) {
            QString filename;
            host().getFileName(id, filename);
            text += joinPath(folderName, filename) + QStringLiteral("\r\n");
        }
        if (QClipboard* cb = QGuiApplication::clipboard()) {
            cb->clear();
            cb->setText(text);
        }
    } catch (...) {
        passTrapped(t);
    }
}

void KvTNContainer::CutSelectedImages(const QList<qint32>& ids)
{
    automation::Trap t(QStringLiteral("Tessaly/KvTNContainer/CutSelectedImages"));
    try {
        QString folderName;
        host().GetCurrentFolder(folderName);
        QStringList paths;
        for (qint32 id : ids) {
            QString filename;
            host().getFileName(id, filename);
            paths.append(joinPath(folderName, filename));
        }
        CopyFilesToClipboard(paths, forms::DropEffectMove);
    } catch (...) {
        passTrapped(t);
    }
}

void KvTNContainer::CopySelectedImages(const QList<qint32>& ids)
{
    automation::Trap t(QStringLiteral("Tessaly/KvTNContainer/CopySelectedImages"));
    try {
        QStringList paths;
        for (qint32 id : ids) {
            QString filename;
            QString folderName;
            host().getFileName(id, filename);
            host().GetCurrentFolder(folderName);
            QString fileLocation = joinPath(folderName, filename);
            bool available = true;
            host().MakeFileAvailable(id, available, fileLocation);
            if (available)
                paths.append(fileLocation);
        }
        if (paths.isEmpty()) {
            // Nothing to copy: the clipboard keeps what it held.
            FoundationMsgbox(QStringLiteral("None of the selected pictures is available. The clipboard was not changed."),
                             0, QStringLiteral("Copy Images"), QString(), 0);
            return;
        }
        CopyFilesToClipboard(paths, forms::DropEffectCopy);
    } catch (...) {
        passTrapped(t);
    }
}

void KvTNContainer::PasteItems()
{
    automation::Trap t(QStringLiteral("Tessaly/KvTNContainer/PasteItems"));
    try {
        QString folderName;
        host().GetCurrentFolder(folderName);
        const std::optional<forms::ClipboardFiles> clip = forms::filesOnClipboard();
        if (!clip || clip->paths.isEmpty())
            return;
        QStringList paths;
        const qint32 effect = PasteFilesFromClipboard(paths);
        bool move = false;
        if (effect & forms::DropEffectMove)
            move = true;
        else if (!(effect & forms::DropEffectCopy))
            return;
        // Only absolute paths of existing items, their folders made canonical.
        QStringList taken;
        for (const QString& p : paths) {
            const QString c = foreignPath(p);
            if (!c.isEmpty())
                taken.append(c);
        }
        if (!taken.isEmpty())
            CopyMoveFiles(taken, folderName, move);
        host().RefreshFolder(folderName);
    } catch (...) {
        passTrapped(t);
    }
}

void KvTNContainer::DeleteSelectedItems(QList<qint32>& ids)
{
    automation::Trap t(QStringLiteral("Tessaly/KvTNContainer/DeleteSelectedItems"));
    try {
        const QString prompt = ids.size() == 1 ? QStringLiteral("Are you sure you want to delete the selected file?")
                                               : QStringLiteral("Are you sure you want to delete all selected files?");
        // Only Yes deletes.
        if (FoundationMsgbox(prompt, 4, QStringLiteral("Confirm File Delete"), QString(), 0) != 6)
            return;
        QString folderName;
        host().GetCurrentFolder(folderName);
        folderName = withSeparator(folderName);
        QStringList doomed;
        for (qint32 id : ids) {
            QString filename;
            host().getFileName(id, filename);
            const QString path = joinPath(folderName, filename);
            if (!filename.isEmpty() && kindOf(path) == KindFile)
                doomed.append(path);
        }
        ids = QList<qint32>{0};
        if (doomed.isEmpty())
            return;
        {
            BusyPointer busy(this, true);
            forms::FileOperationOutcome outcome;
            QStringList list = doomed;
            ShellDelete(list, forms::FOF_NOCONFIRMATION, outcome);
            // Whatever the shell finished before it stopped is reported.
            bool any = false;
            for (const QString& path : doomed) {
                if (existsAtAll(path))
                    continue;
                if (!any)
                    forms::yield();
                any = true;
                host().FileSystemAction(path, QString(), protocol::ActionFileDelete);
            }
        }
        host().RefreshFolder(folderName);
    } catch (...) {
        unsetCursor();
        passTrapped(t);
    }
}

bool KvTNContainer::CopyMoveFiles(QStringList& paths, const QString& destination, bool move)
{
    automation::Trap t(QStringLiteral("Tessaly/KvTNContainer/CopyMoveFiles"));
    std::optional<BusyPointer> busy;
    try {
        busy.emplace(this, false);
        const QString destFolder = withSeparator(destination);
        QString conflicts;
        // Each item and its name in the destination are looked up once, here.
        QList<NameCheck> found;
        if (FindNameConflicts(paths, destination, conflicts, found)) {
            FoundationMsgbox(QStringLiteral("The destination contains files or folders with duplicate names. Lumori "
                                            "cannot resolve album operations!\r\n\r\nOperation abandoned. Duplicated "
                                            "filenames follow:\r\n\r\n") +
                                 conflicts,
                             0, CopyMoveTitle, QString(), 0);
            return false;
        }
        auto abandon = [&](const QString& reason) {
            FoundationMsgbox(reason + QStringLiteral("\r\n\r\nOperation abandoned."), 0, CopyMoveTitle, QString(), 0);
            return false;
        };
        QList<ItemKind> kinds;
        // What the name check saw of each item, handed to the move so that it does not
        // look again (only for a path that names the item the move will look at).
        QList<quint32> modes(paths.size(), forms::SourceNotSeen);
        for (qsizetype i = 0; i < paths.size(); ++i) {
            QString& element = paths[i];
            // The look-up of the name check holds unless more than one "/" is cut.
            bool seen = i < found.size();
            if (element.endsWith(QLatin1String("//")))
                seen = false;
            while (element.size() > 1 && element.endsWith(u'/'))
                element.chop(1);
            const ItemKind kind = seen ? ItemKind(found[i].kind) : kindOf(element);
            kinds.append(kind);
            if (seen && element.startsWith(u'/') && QDir::cleanPath(element) == element)
                modes[i] = found[i].mode;
            if (kind == KindFolder)
                ++CopyMoveFolderCount_;
            else if (kind == KindFile)
                ++CopyMoveFileCount_;
            if (move) {
                // Whole path components: Pics2 is not below Pics.
                if (destFolder.startsWith(element + u'/'))
                    return abandon(QStringLiteral("You cannot move a folder further down the tree to its own subfolders!"));
                if (element.left(element.lastIndexOf(u'/') + 1) == destFolder)
                    return abandon(QStringLiteral("The destination folder is the same as the source folder!"));
            }
            const bool destinationSeen = seen && found[i].destinationSeen;
            if ((destinationSeen ? ItemKind(found[i].atDestination) : kindOf(destFolder + nameOf(element))) ==
                KindFolder)
                return abandon(QStringLiteral("The destination folder already exists!"));
        }
        if (paths.isEmpty())
            return false;

        const qint32 flags = forms::FOF_NOCONFIRMATION | forms::FOF_RENAMEONCOLLISION;
        const QString firstDrive = scripting::GetDriveName(paths.first());
        const bool sameVolume = !firstDrive.isEmpty() && firstDrive == scripting::GetDriveName(destination);
        // Which items to report, and how.
        QList<bool> done(paths.size(), false);
        QList<bool> movedItem(paths.size(), false);
        bool reportAsMoves = false;
        bool ok = false;
        forms::FileOperationOutcome outcome;
        if (move && sameVolume) {
            ok = ShellMove(paths, destination, flags, outcome, modes);
            // The shell does the items in order and lists each one done with its new
            // path; an item it left where it was (a move into its own folder) has not
            // moved.
            for (qsizetype j = 0; j < paths.size() && j < outcome.done.size(); ++j)
                done[j] = kinds[j] != KindNone &&
                          outcome.done[j] != QDir::cleanPath(fsname::absolute(paths[j]));
            reportAsMoves = true;
        } else {
            ok = ShellCopy(paths, destination, flags, outcome);
            // The shell does the items in order: the first ones it lists are done.
            for (qsizetype j = 0; j < paths.size() && j < outcome.done.size(); ++j)
                done[j] = kinds[j] != KindNone;
            if (move && ok) {
                if (utilities::FolderIsWritable(paths.first(), false)) {
                    // The sources go to the trash only now that every copy is complete.
                    QStringList sources = paths;
                    ok = ShellDelete(sources, forms::FOF_NOCONFIRMATION);
                    // A source that went to the trash is reported as moved; when the
                    // trash stopped part-way, the others stay copies.
                    for (qsizetype j = 0; j < paths.size(); ++j)
                        movedItem[j] = done[j] && !existsAtAll(paths[j]);
                } else {
                    bool albumOpen = false;
                    host().IsAlbumOpen(albumOpen);
                    if (albumOpen &&
                        FoundationMsgbox(QStringLiteral("You have chosen to 'Move' items from a read only volume.\r\n"
                                                        "Do you wish to update any album entries for these items to "
                                                        "the new location?"),
                                         4, QStringLiteral("Move Folders from Readonly Volume"), QString(), 0) == 6)
                        reportAsMoves = true;
                }
            }
        }
        // The moves are reported with turns of the message loop in between: one before
        // the first report, then one whenever some time has passed.
        forms::StepTurn turn;
        for (qsizetype j = 0; j < paths.size(); ++j) {
            if (!done[j])
                continue;
            const QString& element = paths[j];
            const bool asMove = reportAsMoves || movedItem[j];
            if (move && sameVolume)
                turn();
            if (kinds[j] == KindFolder)
                host().FileSystemAction(element, destFolder + nameOf(element),
                                        asMove ? protocol::ActionFolderMove : protocol::ActionFolderCopy);
            else
                host().FileSystemAction(element, destination,
                                        asMove ? protocol::ActionFileMove : protocol::ActionFileCopy);
        }
        return ok;
    } catch (...) {
        busy.reset();
        passTrapped(t);
    }
}

} // namespace tessaly
