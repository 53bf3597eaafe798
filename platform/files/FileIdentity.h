#pragma once
// The identity of one file as this system wrote it: what a step that deletes by a name
// it remembered (in the settings, or across a wait) compares before it deletes, so that
// it deletes only that very file, whatever file now bears the name.
//
// A device and inode number alone do not tell: the file system gives a freed inode
// number to the next new file or folder. The identity also holds the file's size, its
// modification time to the nanosecond, where the file system gives one (statx
// STATX_BTIME) its birth time, and where it answers (FS_IOC_GETVERSION on the open file)
// the inode's generation number, which a file system such as ext4 draws afresh for every
// new inode. Another file under the same inode number was born later or has another
// generation; a copy changed after it was written has another size or modification
// time; either is no longer "the file written", and stays. Where the identity holds none
// of birth time, generation or a modification time finer than the second, a new file
// that gets the freed inode number, the size and the second could pass for it: such an
// identity is weak, and a file that only it would tell is never deleted.
//
// The identity is taken from the written file itself (its descriptor, once the last
// byte is written and flushed). At deletion the name is first moved aside to a private
// name in the same folder (never replacing anything), and the file moved is checked
// through its own descriptor: only that file is deleted, and any other goes back to its
// name. So a file swapped in at the name meanwhile is never deleted unchecked.
//
// A name is moved aside only where what bears it can go back without replacing a file
// put at the name meanwhile: by a rename that never replaces, or where the file system
// has none (NFS, FUSE file systems without it) by a hard link, so there only where a
// hard link of what stands at the name can be made (the file system makes them, and
// its rules let this process link that file), and never a folder. Where none can be
// made, nothing is moved: what stands at the name is checked through a descriptor
// opened on it, and a deletion that only a look followed by a deletion by name could
// make is refused (Removal::Failed, ENOTSUP). A file swapped in just before the move
// that cannot be linked goes back by a rename onto a file of this process's made at the
// name (or beside it). Only a put-back that fails for another reason (no free name, a
// right to the folder taken away meanwhile) leaves what was moved under its private
// name: Removal::Failed, with that name as *keptAs.
//
// Kept as text in the per-user settings: "device:inode:size:modified:born", followed by
// "+generation" where the file system gave one (decimal; modified and born in
// nanoseconds since the epoch, born 0 where the file system gives no birth time, size -1
// for a file whose size is no part of its identity). A text without the generation, as
// earlier versions kept it, reads as an identity without one.

#include <QByteArray>
#include <QString>

#include <functional>

namespace files {

struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    // Bytes; -1: the size is not compared (a file its writer keeps extending, which
    // holds its modification time as recorded instead).
    qint64 size = -1;
    qint64 modifiedNs = 0;
    // 0 where the file system gives no birth time.
    qint64 bornNs = 0;
    // The inode's generation number, where the file system gave one (hasGeneration).
    quint32 generation = 0;
    bool hasGeneration = false;

    // No file has inode 0: the identity of nothing (no record, or no regular file).
    bool known() const { return inode != 0; }
    // True when `now` (the file standing at the name) is this very file: same device,
    // inode, modification time, size (unless not compared), birth time and generation
    // (each where this identity has one; a generation where `now` has none is not that
    // file's). Never true for an identity that is not known.
    bool matches(const FileIdentity& now) const;
    // True for a known identity that a new file could share by chance: no birth time, no
    // generation and a modification time in whole seconds (a file system that keeps
    // neither and counts time in seconds).
    bool weak() const;

    QString text() const;
    // The identity a text() gave; not known for any other text.
    static FileIdentity fromText(const QString& text);
};

// The identity of the regular file open on fd, with its generation where the file
// system answers for that descriptor (not for one opened O_PATH); not known for another
// kind or when the file system does not answer.
FileIdentity identityOf(int fd);

// The identity of what stands at `name` in the folder open on folderFd (AT_FDCWD: name
// is a path), a link at the name not followed; its generation where the file, opened
// without waiting, gives one. Known only for a regular file. error, when given, receives
// 0 when something other than a regular file stands there, ENOENT when nothing does, or
// the errno of the look-up.
FileIdentity identityAt(int folderFd, const QByteArray& name, int* error = nullptr);

// Deletes `name` (one path component) in the folder open on folderFd only when the file
// standing there is the file `written`. The name is moved aside to a private name first
// and what was moved is checked through its own descriptor: it is deleted only when it
// is that file, and anything else goes back to the name (never replacing a file put
// there meanwhile: it then stays beside under a free name, "<stem> (n)<extension>").
enum class Removal {
    Removed,      // it was that file, and it is gone
    Absent,       // nothing stands at the name (or the name is no plain name)
    NotWritten,   // another file, a changed one, a link or another kind: it stays
    KeptBeside,   // as NotWritten, but another file took the name meanwhile: it stays as *keptAs
    WeakIdentity, // the file at the name has the identity `written`, but that identity is
                  // weak (FileIdentity::weak): it stays
    Failed,       // the look-up or the deletion failed (error says why; ENOTSUP: the
                  // folder's file system can neither rename without replacing nor make
                  // hard links, and the file is not deleted); the file stays, at its name
                  // or, where another file took the name meanwhile, as *keptAs
};
Removal removeWritten(int folderFd, const QByteArray& name, const FileIdentity& written, int* error = nullptr,
                      QByteArray* keptAs = nullptr);

// Deletes `name` as removeWritten does, only when isIt holds for the regular file moved
// aside (its identity through its own descriptor); Removal::NotWritten (or KeptBeside)
// for a file it does not hold for, or for anything but a regular file.
Removal removeIf(int folderFd, const QByteArray& name, const std::function<bool(const FileIdentity&)>& isIt,
                 int* error = nullptr, QByteArray* keptAs = nullptr);

// Deletes `name` only while a link stands there, as removeIf does for a file: the name
// is moved aside and what was moved is looked at under its private name; a link goes,
// anything else goes back (Removal::NotWritten, or KeptBeside with *keptAs).
Removal removeLink(int folderFd, const QByteArray& name, int* error = nullptr, QByteArray* keptAs = nullptr);

// Renames `from` to `to` in the folder open on folderFd, never replacing what stands at
// `to`: 0, or the errno (EEXIST where `to` is taken).
int renameNoReplace(int folderFd, const QByteArray& from, const QByteArray& to);

} // namespace files
