#pragma once
// The identity of one file as this system wrote it: what a step that deletes by a name
// it remembered (in the settings, or across a wait) compares before it deletes, so that
// it deletes only that very file, whatever file now bears the name.
//
// A device and inode number alone do not tell: the file system gives a freed inode
// number to the next new file or folder. The identity also holds the file's size, its
// modification time to the nanosecond and, where the file system gives one (statx
// STATX_BTIME), its birth time. Another file under the same inode number was born
// later; a copy changed after it was written has another size or modification time;
// either is no longer "the file written", and stays.
//
// The identity is taken from the written file itself (its descriptor, once the last
// byte is written and flushed) and checked at the name through the folder, without
// following a link at the name, just before the name is deleted.
//
// Kept as text in the per-user settings: "device:inode:size:modified:born" (decimal;
// modified and born in nanoseconds since the epoch, born 0 where the file system gives
// no birth time, size -1 for a file whose size is no part of its identity).

#include <QByteArray>
#include <QString>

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

    // No file has inode 0: the identity of nothing (no record, or no regular file).
    bool known() const { return inode != 0; }
    // True when `now` (the file standing at the name) is this very file: same device,
    // inode, modification time, size (unless not compared) and birth time (where this
    // identity has one). Never true for an identity that is not known.
    bool matches(const FileIdentity& now) const;

    QString text() const;
    // The identity a text() gave; not known for any other text.
    static FileIdentity fromText(const QString& text);
};

// The identity of the regular file open on fd; not known for another kind or when the
// file system does not answer.
FileIdentity identityOf(int fd);

// The identity of what stands at `name` in the folder open on folderFd (AT_FDCWD: name
// is a path), a link at the name not followed. Known only for a regular file. error, when
// given, receives 0 when something other than a regular file stands there, ENOENT when
// nothing does, or the errno of the look-up.
FileIdentity identityAt(int folderFd, const QByteArray& name, int* error = nullptr);

// Deletes `name` (one path component) in the folder open on folderFd only when the file
// standing there, looked at just before without following a link, is the file `written`.
enum class Removal {
    Removed,    // it was that file, and it is gone
    Absent,     // nothing stands at the name (or the name is no plain name)
    NotWritten, // another file, a changed one, a link or another kind: it stays
    Failed,     // the look-up or the deletion failed (error says why)
};
Removal removeWritten(int folderFd, const QByteArray& name, const FileIdentity& written, int* error = nullptr);

} // namespace files
