#pragma once
// Saving a file whole: the one way this system writes a file that others read as a
// whole (settings and registry hives, settings contexts, print layouts, pictures and
// slide-show files, mail copies and messages, PDF prints, the printer defaults file).
//
// A save writes a temporary file in the target's own folder (".lumori-save-XXXXXXXX",
// created exclusively, never through a link), checks every write, flushes it to the
// disk (fsync), closes it and checks that too, and only then renames it into place.
// Any failure is a failure: the temporary file is removed and the file of that name is
// left exactly as it was. Buffered writers (QSaveFile of Qt 6.4 among them) can report
// success after a small write failed when the buffer was flushed at close on a full
// disk; nothing here is buffered.
//
// A link at the target name: every save says what it does with one (AtLink).
//  - An output (slides, exported pictures, mail copies, the sink's messages, PDF prints)
//    replaces the link itself (AtLink::Replace): the rename puts the file where the link
//    was, and the link's target is never opened or changed.
//  - The user's own file (the settings store and registry hives, settings contexts, print
//    layouts, the printer defaults file), which a user may keep elsewhere and link into
//    place, follows the link (AtLink::Follow) through any chain of links to its final
//    target (a relative link read against the link's own folder) and replaces that file
//    in its own folder; the link stays as the user made it. A dangling link gets its
//    target made. A link to /dev/null keeps no such file: the save is discarded, with
//    no message, and /dev/null is left alone.
// A save never replaces anything but a regular file (or, for an output, a link at its
// name): a FIFO, socket or device at the name, or at the end of the link a user's file
// follows, is refused (step "kind", EINVAL) with a message naming it, before any rename.
// The user's own file (AtLink::Follow) that its permission bits mark read-only for this
// process (the owner's write bit for its owner, and so on; the super-user's override does
// not count) is not replaced either: the save is refused (EACCES, step "write", "it is
// read-only") and the file stays byte for byte, mode and all. An output is replaced
// whatever its mode: it is the system's own file.
// A new file (saveNewFile, commitNew) is placed only where no file and no link of that
// name exists. A replaced file keeps its permission bits unless the save names its own
// mode; a new file gets 0666 less the process's umask, or the mode the save names.
//
// A save refused because the folder takes no new file (no write permission, a read-only
// volume) names the folder (step "folder"), not the file: "Cannot write in the folder
// /a: Permission denied". Other failures name the file: "Cannot create /a/b.png: No such
// file or directory".
//
// Paths are the kernel's bytes (fsname::encode of the automation layer turns a path the
// system keeps into them; this layer sits below it).
//
// A save that succeeded reports the identity of the file it wrote (FileIdentity.h: taken
// from its descriptor once the last byte was flushed), for a step that later deletes
// that file by its name.
//
// Errors: a SaveStatus with the errno of the failure and the step that met it; the
// throwing forms throw SaveError, which the automation layer turns into the run time's
// numbers (61 disk full, 70 permission denied, 75 path/file access and the others of
// the file-system layer).

#include "platform/files/FileIdentity.h"

#include <QByteArray>
#include <QString>
#include <stdexcept>

struct stat;

namespace files {

// Writes everything to an open file, going on after an interruption or a short write:
// 0, or the errno of the failure (EIO for a regular file that takes nothing).
int writeAll(int fd, const char* data, qsizetype size);

struct SaveStatus {
    int error = 0;      // errno of the failure; 0 when the file was written whole
    QByteArray path;    // the file the save was for
    QString step;       // "folder", "create", "write", "flush", "close", "replace", "read" ...
    QByteArray folder;  // step "folder": the folder that could not be written in
    QString reason;     // why, where the errno alone does not say ("it is a FIFO, not a regular file")
    // Once ok: the file written, as it was placed (not known when the save was discarded).
    FileIdentity written;

    bool ok() const { return error == 0; }
    // The reason, or the text of the errno.
    QString reasonText() const;
    // "Cannot write /a/b.png: No space left on device" (empty when ok); for step
    // "folder": "Cannot write in the folder /a: Permission denied".
    QString message() const;
};

class SaveError : public std::runtime_error {
public:
    explicit SaveError(SaveStatus status);
    const SaveStatus& status() const { return status_; }
    int error() const { return status_.error; }

private:
    SaveStatus status_;
};

// The permission bits a save gives its file: the replaced file's (or 0666 less the
// umask for a new one) when negative.
inline constexpr int KeepMode = -1;

// What a save does with a link at its name (see above).
enum class AtLink {
    Replace, // an output: the link is replaced, its target never touched
    Follow,  // the user's own file: the link's final target is replaced, mode kept
};

// The name a link at path leads to, through every link of a chain (a relative link read
// against the folder of the link that holds it); path itself when no link stands there.
// The name found may not exist yet (a dangling link). error is ELOOP after 40 links, or
// the errno of a name that cannot be looked at.
struct LinkTarget {
    QByteArray path;
    int error = 0;
};
LinkTarget followLinks(const QByteArray& path);

// Writes bytes as the whole content of path, replacing what is there.
SaveStatus saveFile(const QByteArray& path, const QByteArray& bytes, AtLink link, int mode = KeepMode);
// Writes bytes as a new file at path. When a file or link of that name exists the
// status is EEXIST and nothing is changed, so a caller may try the next free name.
SaveStatus saveNewFile(const QByteArray& path, const QByteArray& bytes, int mode = KeepMode);
// The same, throwing SaveError on failure.
void saveFileOrThrow(const QByteArray& path, const QByteArray& bytes, AtLink link, int mode = KeepMode);

// The staged form, for a writer that writes in pieces, lets another writer fill the
// temporary file by its name (a PDF printer), or has a step to take between writing
// and committing (a backup cycle of the old file):
//   open() -> write()... -> [sync()] -> commit() or commitNew()
// Each step answers false once anything failed; status() tells what. The destructor,
// and discard(), remove the temporary file unless it was committed.
class PendingFile {
public:
    PendingFile(QByteArray path, AtLink link, int mode = KeepMode);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool open();
    bool write(const char* data, qsizetype size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    // Flushes the temporary file to the disk and closes it; after this the content is
    // complete and only the rename is left.
    bool sync();
    // Renames the temporary file into place, replacing the file or link of that name
    // (AtLink::Replace) or the file the link leads to (AtLink::Follow).
    bool commit();
    // Places the temporary file only where no file or link of that name exists (EEXIST).
    bool commitNew();
    void discard();
    // Records a failure found by the caller (a writer that checks its own output); the
    // commit is then refused.
    void fail(int error, const QString& step);

    const QByteArray& path() const { return path_; }
    // The name the commit replaces: path(), or the final target of a link there when
    // the save follows links (known once open() succeeded).
    const QByteArray& target() const { return target_; }
    const QByteArray& temporaryPath() const { return temp_; }
    const SaveStatus& status() const { return status_; }
    bool committed() const { return committed_; }
    // The file written, as flushed (known once sync() succeeded; the rename keeps it).
    const FileIdentity& written() const { return written_; }

private:
    bool failWith(int error, const char* step);
    bool place(bool exclusive);
    bool replaceable(const struct stat& st) const;
    bool refuseKind(const struct stat& st);
    bool refuseReadOnly();

    QByteArray path_;
    QByteArray target_;
    QByteArray temp_;
    AtLink link_;
    int mode_;
    int fd_ = -1;
    bool synced_ = false;
    bool committed_ = false;
    bool discards_ = false; // the user's file is /dev/null: nothing is written
    FileIdentity written_;
    SaveStatus status_;
};

// Appends bytes at the end of the file open on fd as one whole piece: when any part of
// it cannot be written the file is cut back to its length before the call, so no piece
// of it stays. Returns 0 or the errno of the failure. For logs written line by line.
int appendWhole(int fd, const QByteArray& bytes);

} // namespace files
