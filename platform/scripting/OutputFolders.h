#pragma once
// The folders the system writes its outputs into and clears of earlier outputs (the
// e-mailing work area, the DVD export folder, the error report's log copies).
//
// A clearing step deletes only through the folder opened once, without following a link
// at its name, and only where that folder is the very folder its files were written to
// (or counted in, where the user is asked first): the folder's identity, its device and
// inode, is kept then and compared when the files go. A folder put in its place, or a
// link put anywhere on its path, gives another identity, and nothing there is deleted.
// Every deletion is by a name relative to the opened folder, so a change of the path
// after the folder was opened reaches nothing.

#include "platform/automation/Export.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace scripting {

struct LUMORI_EXPORT FolderIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    // No folder has inode 0: the identity of nothing.
    bool known() const { return inode != 0; }
    bool operator==(const FolderIdentity&) const = default;
    // As kept with a record of names: "device:inode"; "" when not known.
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
    // link, folder or other kind of that name stays. 0 when it is gone or no regular
    // file stood there, else the system's error number (EBADF when not open).
    int removeFile(const QByteArray& name) const;

private:
    int fd_ = -1;
};

} // namespace scripting
