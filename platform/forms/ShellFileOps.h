#pragma once
// The shell's file operation: move, copy and delete a list of files and folders, with
// the shell's flags, its questions and its trash.
//
// Move and copy put every item into the destination folder under its own name; a
// missing destination folder is created (after asking, unless FOF_NOCONFIRMATION or
// FOF_NOCONFIRMMKDIR). When the name is taken there:
//   - FOF_RENAMEONCOLLISION: the item gets a free name, "photo (2).jpg", "photo (3).jpg", ...;
//   - otherwise a folder is merged into the folder of that name (each item inside by
//     the same rules), and a file replaces the file of that name, after asking "Confirm
//     File Replace" (Yes replaces, No skips it, Cancel stops) unless FOF_NOCONFIRMATION;
//     a file and a folder never replace each other (a failure).
// A copy into the item's own folder always gets a free name; a move into its own
// folder leaves it where it is. A folder is never copied or moved into itself. A file
// is copied under a temporary name beside its target and renamed into place, keeping
// its permissions and last-modified time; links are copied as links. A file is looked at
// again once it is opened for the copy: one replaced meanwhile by anything but a regular
// file (a FIFO, a link to a device) fails the copy with what it is, and the copy holds
// the file as it was when opened (a file that gives more than its size says fails too). A move is a
// rename, or a copy followed by removing the source when the destination is on
// another volume.
//
// Delete with FOF_ALLOWUNDO moves every item to the trash (moveToTrash()); when an
// item cannot go to the trash the operation stops: nothing is ever deleted for good
// in its place. Without FOF_ALLOWUNDO items are deleted for good. Delete asks "Confirm
// Delete" first unless FOF_NOCONFIRMATION. The file-system root and the home folder
// are never moved or deleted.
//
// Every source is checked before anything is done: an empty or unknown operation, an
// empty path or a missing destination is FileOpInvalid, a missing source
// FileOpSourceMissing, and nothing happens. Then the items are done in order; the
// first failure stops the operation (what was done stays done) and, unless
// FOF_NOERRORUI, is shown. Questions and error messages go through the system message
// box (forms::systemMsgBox), so tests answer them; an unanswered question is taken as
// the safe answer (No, Cancel). No progress window is shown.

#include "platform/automation/Export.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace forms {

// Operations.
inline constexpr qint32 FO_MOVE = 1;
inline constexpr qint32 FO_COPY = 2;
inline constexpr qint32 FO_DELETE = 3;

// Flags (16 bits).
inline constexpr quint16 FOF_SILENT = 0x0004;            // no progress window (there is none anyway)
inline constexpr quint16 FOF_RENAMEONCOLLISION = 0x0008;
inline constexpr quint16 FOF_NOCONFIRMATION = 0x0010;    // answer Yes to every question
inline constexpr quint16 FOF_ALLOWUNDO = 0x0040;         // delete to the trash
inline constexpr quint16 FOF_NOCONFIRMMKDIR = 0x0200;
inline constexpr quint16 FOF_NOERRORUI = 0x0400;

// Results.
enum FileOpResult : qint32 {
    FileOpOk = 0,
    FileOpInvalid = 1,             // unknown operation, no items, an empty path, no destination
    FileOpSourceMissing = 2,
    FileOpDestinationUnusable = 3, // the destination is a file, or cannot be created
    FileOpIntoItself = 4,          // a folder into itself or one of its sub-folders
    FileOpFailed = 5,              // the file system refused (permissions, space, a file against a folder)
    FileOpCancelled = 6,           // the user said No or Cancel to a question that stops the operation
    FileOpNoTrash = 7,             // an item could not be moved to the trash
    FileOpProtected = 8,           // the root or the home folder
};

struct FileOperationOutcome {
    qint32 result = FileOpOk;
    // True when the user stopped the operation or skipped an item at a question.
    bool anyOperationsAborted = false;
    // For every item done, in order: its new path (move, copy), its path in the trash
    // (delete to the trash) or "" (deleted for good). Merged folders are not listed.
    QStringList done;
    // The first failure, in words ("" when none).
    QString failure;
};

LUMORI_EXPORT FileOperationOutcome shellFileOperation(qint32 operation, const QStringList& sources,
                                                      const QString& destination, quint16 flags);
// The same for sources the caller has just looked at itself without following a link
// (lstat): one entry per source, in order, with its st_mode, 0 for a missing source,
// or SourceNotSeen (also past the list's end) to have it looked at here. Each source
// given is looked at no more.
inline constexpr quint32 SourceNotSeen = 0xFFFFFFFFu;
LUMORI_EXPORT FileOperationOutcome shellFileOperation(qint32 operation, const QStringList& sources,
                                                      const QString& destination, quint16 flags,
                                                      const QList<quint32>& sourceModes);

// How many paths the file operations of this thread have resolved through their links
// (each folder of an operation is resolved once; tests count the work by it).
LUMORI_EXPORT quint64 pathResolutions();

// ---- the trash (the freedesktop.org trash layout that desktops share) ----
//
// An item on the same volume as the home trash ($XDG_DATA_HOME/Trash) goes there; an
// item on another volume goes to that volume's trash: "<top>/.Trash/<uid>" when
// "<top>/.Trash" is a real folder with the sticky bit, else "<top>/.Trash-<uid>"
// (created, mode 0700). The item is renamed into "files/" under a free name, and
// "info/<name>.trashinfo" records its original path (absolute in the home trash,
// relative to the volume's top in a volume's trash) and the deletion time.

struct TrashOutcome {
    bool ok = false;
    QString trashedPath; // the item's path in the trash
    QString infoFile;    // its .trashinfo file
    QString error;
};

LUMORI_EXPORT TrashOutcome moveToTrash(const QString& path);
// The home trash folder ($XDG_DATA_HOME/Trash).
LUMORI_EXPORT QString homeTrashFolder();

} // namespace forms
