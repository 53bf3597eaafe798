#pragma once
// The folders the system writes its outputs into and clears of earlier outputs (the
// e-mailing work area, the DVD export folder, the error report's log copies), and the
// rules every clearing step keeps.
//
// A clearing step deletes only through the folder opened once, without following a link
// at its name, and only where that folder is the very folder its files were written to
// (or counted in, where the user is asked first): the folder's identity, its device,
// inode and (where the file system gives them) birth time and generation number, is kept
// then and compared when the files go. A folder put in its place, or a link put anywhere
// on its path, gives another identity, and nothing there is deleted. Every deletion is by
// a name relative to the opened folder, so a change of the path after the folder was
// opened reaches nothing; and a name is moved aside before what bears it is checked and
// deleted (files::removeIf), so a file put at the name meanwhile is never deleted
// unchecked.
//
// A step that deletes files by the names it recorded when it wrote them also keeps each
// file's own identity as written (files::FileIdentity) and deletes a name only while the
// file standing there is that very file (removeWrittenFile, RemoveWrittenFile): the
// file system gives a freed inode number to the next new folder, so a folder of the
// user's can bear the identity a work area had, and a file of the user's can bear a
// recorded copy's name. Any other file at the name stays.

#include "platform/automation/Export.h"
#include "platform/files/FileIdentity.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace scripting {

struct LUMORI_EXPORT FolderIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    // Nanoseconds since the epoch; 0 where the file system gives no birth time (and in
    // records written before it was kept).
    qint64 bornNs = 0;
    // The inode's generation number, where the file system gives one (hasGeneration):
    // a file system such as ext4 draws it afresh for every new folder.
    quint32 generation = 0;
    bool hasGeneration = false;
    // No folder has inode 0: the identity of nothing.
    bool known() const { return inode != 0; }
    bool operator==(const FolderIdentity&) const = default;
    // True when `now` is this folder: same device and inode, and the same birth time and
    // generation where both have one.
    bool matches(const FolderIdentity& now) const;
    // As kept with a record of names: "device:inode:born", followed by "+generation"
    // where there is one ("device:inode" read as a record without a birth time); "" when
    // not known.
    QString text() const;
    // The identity a text() gave; not known for any other text.
    static FolderIdentity fromText(const QString& text);
};

// The identity of the folder `folder` names, links followed (the folder files written
// by that name now land in); not known when it names no folder.
LUMORI_EXPORT FolderIdentity folderIdentity(const QString& folder);

// A folder opened once for deleting some of its files: open only when a folder (not a
// link) stands at its name and it is the folder `expected`.
class LUMORI_EXPORT ClearedFolder {
public:
    ClearedFolder(const QString& folder, const FolderIdentity& expected);
    ~ClearedFolder();
    ClearedFolder(const ClearedFolder&) = delete;
    ClearedFolder& operator=(const ClearedFolder&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The opened folder's descriptor (for reading its entries); -1 when not open.
    int fd() const { return fd_; }
    // The names of the regular files directly in the folder (never a link, a folder or
    // another kind), as their bytes.
    QList<QByteArray> regularFiles() const;
    // Deletes the regular file `name` (one path component) directly in the folder; a
    // link, folder or other kind of that name stays, also one put there as the name is
    // moved aside for the check (files::removeIf). 0 when it is gone or no regular file
    // stood there, else the system's error number (EBADF when not open).
    int removeFile(const QByteArray& name) const;
    // Deletes `name` (one path component) directly in the folder only when the file
    // standing there is the file `written`, checked as it is moved aside
    // (files::removeWritten; Failed, EBADF, when not open). error, when given, receives
    // the errno of a failure; keptAs the name another file that had to make room now
    // bears.
    using Removal = files::Removal;
    Removal removeWrittenFile(const QByteArray& name, const files::FileIdentity& written, int* error = nullptr,
                              QByteArray* keptAs = nullptr) const;

private:
    int fd_ = -1;
};

// Deletes the file at `path` (its last component, in the folder the rest names) under
// the rule of ClearedFolder::removeWrittenFile: only while it is the file `written`.
// keptAs, when given, receives the name (in that folder) another file that had to make
// room now bears.
LUMORI_EXPORT ClearedFolder::Removal RemoveWrittenFile(const QString& path, const files::FileIdentity& written,
                                                       int* error = nullptr, QByteArray* keptAs = nullptr);

// A record of the files a step wrote into a folder, as the per-user settings keep it: the
// names joined by "/" under one key, and under another each file's identity as written,
// "<identity>:<name>" (FileIdentity::text), joined by "/". A name the identities do not
// give (a record of an earlier version, which kept names only) has no identity.
struct WrittenFile {
    QString name;
    files::FileIdentity written; // not known when the record has none for the name
};
LUMORI_EXPORT QString WrittenFileNames(const QList<WrittenFile>& written);
LUMORI_EXPORT QString WrittenFileIdentities(const QList<WrittenFile>& written);
// The files of a record, in the order of its names; empty names are passed over.
LUMORI_EXPORT QList<WrittenFile> WrittenFilesOfRecord(const QString& names, const QString& identities);

// The rule for a step that deletes the files of a folder before an export writes into
// it: the folder must be a real folder at its own name (no link there) and hold no
// picture being exported.
enum class ClearRefusal {
    None,
    Link,     // a link stands at the folder's name
    Picture,  // a file directly in it is one of the pictures (the same file, by identity)
};
// True when a link stands at the name of `path` (its last component).
LUMORI_EXPORT bool IsLinkAtName(const QString& path);
// Checks `folder` against the picture files `pictures` (names as the host gave them;
// files that do not exist are passed over). A folder that does not exist yet holds
// nothing: only the link rule applies.
LUMORI_EXPORT ClearRefusal FolderClearRefusal(const QString& folder, const QStringList& pictures);
// The index of the first of `paths` that names a regular file directly (no link at its
// name) that is one of `files` by identity (the same file under any name); -1 when none.
LUMORI_EXPORT qsizetype IndexOfOneOfFiles(const QStringList& paths, const QStringList& files);
// Deletes the regular files directly in `folder` (never a link, a sub-folder or another
// kind), read-only ones included, except any that is one of `pictures` by identity, each
// checked as it is moved aside (files::removeIf), so a picture put at a name meanwhile
// stays.
// The folder is opened once without following a link at its name and taken only when
// it is the folder `counted` (its identity when its files were counted for the user):
// a folder put in its place, at its name or anywhere on its path, is left as it is and
// the answer is -1. Otherwise the number deleted.
LUMORI_EXPORT qsizetype ClearFolderFiles(const QString& folder, const QStringList& pictures,
                                         const FolderIdentity& counted);

} // namespace scripting
