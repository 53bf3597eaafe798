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
// No save follows a link at its target name: rename replaces the link itself, and a new
// file (saveNewFile, commitNew) is placed only where no file and no link of that name
// exists. A replaced file keeps its permission bits unless the save names its own mode;
// a new file gets 0666 less the process's umask, or the mode the save names.
//
// Paths are the kernel's bytes (fsname::encode of the automation layer turns a path the
// system keeps into them; this layer sits below it).
//
// Errors: a SaveStatus with the errno of the failure and the step that met it; the
// throwing forms throw SaveError, which the automation layer turns into the run time's
// numbers (61 disk full, 70 permission denied, 75 path/file access and the others of
// the file-system layer).

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace files {

struct SaveStatus {
    int error = 0;      // errno of the failure; 0 when the file was written whole
    QByteArray path;    // the file the save was for
    QString step;       // "create", "write", "flush", "close", "replace", "read" ...

    bool ok() const { return error == 0; }
    // "Cannot write /a/b.png: No space left on device" (empty when ok).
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

// Writes bytes as the whole content of path, replacing what is there.
SaveStatus saveFile(const QByteArray& path, const QByteArray& bytes, int mode = KeepMode);
// Writes bytes as a new file at path. When a file or link of that name exists the
// status is EEXIST and nothing is changed, so a caller may try the next free name.
SaveStatus saveNewFile(const QByteArray& path, const QByteArray& bytes, int mode = KeepMode);
// The same, throwing SaveError on failure.
void saveFileOrThrow(const QByteArray& path, const QByteArray& bytes, int mode = KeepMode);

// The staged form, for a writer that writes in pieces, lets another writer fill the
// temporary file by its name (a PDF printer), or has a step to take between writing
// and committing (a backup cycle of the old file):
//   open() -> write()... -> [sync()] -> commit() or commitNew()
// Each step answers false once anything failed; status() tells what. The destructor,
// and discard(), remove the temporary file unless it was committed.
class PendingFile {
public:
    explicit PendingFile(QByteArray path, int mode = KeepMode);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool open();
    bool write(const char* data, qsizetype size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    // Flushes the temporary file to the disk and closes it; after this the content is
    // complete and only the rename is left.
    bool sync();
    // Renames the temporary file into place, replacing the file or link of that name.
    bool commit();
    // Places the temporary file only where no file or link of that name exists (EEXIST).
    bool commitNew();
    void discard();
    // Records a failure found by the caller (a writer that checks its own output); the
    // commit is then refused.
    void fail(int error, const QString& step);

    const QByteArray& path() const { return path_; }
    const QByteArray& temporaryPath() const { return temp_; }
    const SaveStatus& status() const { return status_; }
    bool committed() const { return committed_; }

private:
    bool failWith(int error, const char* step);
    bool place(bool exclusive);

    QByteArray path_;
    QByteArray temp_;
    int mode_;
    int fd_ = -1;
    bool synced_ = false;
    bool committed_ = false;
    SaveStatus status_;
};

// Appends bytes at the end of the file open on fd as one whole piece: when any part of
// it cannot be written the file is cut back to its length before the call, so no piece
// of it stays. Returns 0 or the errno of the failure. For logs written line by line.
int appendWhole(int fd, const QByteArray& bytes);

} // namespace files
