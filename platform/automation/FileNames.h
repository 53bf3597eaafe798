#pragma once
// File names between the file system (bytes) and the text the system works with (QString).
// Every layer that turns a path into bytes for the kernel, or a directory entry into text,
// goes through these two, so that a name that is not valid UTF-8 survives the round trip.
//
// Names are UTF-8. A byte that is not part of a valid UTF-8 sequence (a Latin-1 name from
// an old archive, a camera or a network share) becomes the lone low surrogate U+DC00 + the
// byte (U+DC80..U+DCFF); valid UTF-8 never decodes to a lone surrogate, so encode turns
// each such code unit back into its byte, and the bytes on disk come back exactly. Qt's
// own conversion (QFile::encodeName/decodeName) puts U+FFFD in the place of such a byte
// and cannot find the file again: paths that may hold such names are opened through
// these functions, never through QFile, QFileInfo or QDir with a path.
//
// The decoded text is for the system to keep and hand back. What a person reads (a
// caption, a tree node, a message) is display(): each escaped byte shown as the
// Windows-1252 / Latin-1 character of that byte, the reading such names were written in.
#include "platform/automation/Export.h"

#include <QByteArray>
#include <QString>

#include <functional>

#include <sys/stat.h>

namespace fsname {

// The bytes to hand to the kernel for `name`. Text that decode() cannot have produced
// (a lone surrogate outside U+DC80..U+DCFF) is written as U+FFFD.
LUMORI_EXPORT QByteArray encode(const QString& name);
// The text for the bytes of a directory entry or path; encode(decode(b)) == b.
LUMORI_EXPORT QString decode(const QByteArray& bytes);
LUMORI_EXPORT QString decode(const char* bytes, qsizetype size);
// The readable form of a decoded name: escaped bytes read as Windows-1252 (Latin-1).
// The same text for a name that is valid UTF-8.
LUMORI_EXPORT QString display(const QString& name);
// Whether the name holds bytes that are not valid UTF-8.
LUMORI_EXPORT bool hasEscapes(const QString& name);

// A local path as a "file://" URL and back, byte for byte (percent-encoded bytes).
LUMORI_EXPORT QByteArray toFileUrl(const QString& path);
// The path of a "file:" URL, or an empty text for any other URL.
LUMORI_EXPORT QString fromFileUrl(const QByteArray& url);

// The parts of a path, as text (nothing is looked up): its folder, the text before its
// last "/" ("/" for an item at the root, "." for a name without a "/"); its name, the
// text after its last "/" (all of it when there is none); and that name without its
// extension (the text from its last ".").
LUMORI_EXPORT QString folderOf(const QString& path);
LUMORI_EXPORT QString nameOf(const QString& path);
LUMORI_EXPORT QString stemOf(const QString& path);

// The path as the kernel takes it: a relative path joined to the current folder (read
// byte for byte, so a folder whose name is not valid UTF-8 keeps it); an absolute or
// empty path unchanged. Nothing is resolved or cleaned.
LUMORI_EXPORT QString absolute(const QString& path);

// The path with every link, "." and ".." resolved by the kernel (realpath), read and given
// back byte for byte; an empty text when it, or a folder on its way, does not exist or
// cannot be looked at.
LUMORI_EXPORT QString realPath(const QString& path);

// One entry of a folder being walked (walkFolder), valid during the call that gives it.
struct FolderEntry {
    const char* name = nullptr; // the name's bytes as the folder holds them, NUL-ended
    unsigned char type = 0;     // readdir's d_type (DT_UNKNOWN where the file system does not tell)
    int folder = -1;            // the open folder, for the *at calls relative to it

    QByteArray bytes() const { return QByteArray(name); }
    // The entry's status (fstatat beside it), the link itself or what it leads to; false
    // when it cannot be looked at.
    LUMORI_EXPORT bool status(struct ::stat& st, bool followLinks) const;
    // The entry's kind (S_IFDIR, S_IFREG, S_IFLNK ...): readdir's type where it tells it
    // (and, following links, the entry is no link), else its status's; 0 when that
    // cannot be looked at.
    LUMORI_EXPORT mode_t kind(bool followLinks) const;
};

// Whether walkFolder opens a folder through a symbolic link at its name.
enum class FolderLink { Follow, Refuse };

// Calls each for every entry of the folder but "." and "..", in the order the folder
// gives them, until each returns false. The folder is found by its bytes; with
// FolderLink::Refuse a link at its name is not followed (ENOTDIR or ELOOP). 0, or the
// errno of opening the folder or of reading it (*openFailed tells which).
LUMORI_EXPORT int walkFolder(const QString& folder, const std::function<bool(const FolderEntry&)>& each,
                             FolderLink link = FolderLink::Follow, bool* openFailed = nullptr);
// The same through a folder the caller holds open (fd stays open and the caller's, for
// the *at calls it makes after the walk). 0, or the errno of reading.
LUMORI_EXPORT int walkFolderAt(int fd, const std::function<bool(const FolderEntry&)>& each);

// Renames from to to, never replacing anything at to: renameat2 with RENAME_NOREPLACE; on
// a file system without it, a file gets its new name as a hard link and loses the old
// one (both refuse a taken name), and only a folder, or a file where no hard link can be
// made, is renamed after its new name was looked at. 0, or the errno (EEXIST: to is taken).
LUMORI_EXPORT int renameNoReplace(const QString& from, const QString& to);

// The longest name, in bytes, that the file system holding `folder` takes (255 when
// it does not say).
LUMORI_EXPORT qsizetype nameLimit(const QString& folder);
// `name` cut at its end to at most maxBytes bytes as encode() writes it, whole
// characters only (an escaped byte counts one byte, a character never loses a part).
LUMORI_EXPORT QString fitName(const QString& name, qsizetype maxBytes);

} // namespace fsname
