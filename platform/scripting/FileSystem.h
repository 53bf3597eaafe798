#pragma once
// Files and folders in the shape of the scripting run time's FileSystemObject, File
// and Folder objects, with the run time's error numbers:
//
//   52 bad file name or number   58 file already exists   70 permission denied
//   53 file not found            61 disk full             71 disk not ready
//   68 device unavailable        75 path/file access error  76 path not found
//
// Paths are POSIX. A file's dates are whole seconds in local time (the run time's
// dates carry no fraction, and file dates are compared with dates written as text).
// Permission errors come from the system itself (EACCES, EPERM, EROFS), so a file
// without write permission for this user is what the run time called read-only.

#include "platform/automation/Export.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace scripting {

class Folder;

class LUMORI_EXPORT File {
public:
    explicit File(QString path);

    QString Name() const;          // the last part of the path
    QString Path() const { return path_; }
    QString ParentFolder() const;  // the folder's path
    // The following raise 53 when the file no longer exists.
    quint64 Size() const;
    QDateTime DateLastModified() const;
    // The birth time where the file system keeps one, else the last change of the
    // file's status.
    QDateTime DateCreated() const;
    QDateTime DateLastAccessed() const;
    // Rename within the folder: 53 when the file is gone, 58 when the new name is
    // taken, 52 for a name that is empty or holds "/".
    void setName(const QString& newName);

private:
    QString path_;
};

class LUMORI_EXPORT Folder {
public:
    explicit Folder(QString path);

    QString Name() const;
    QString Path() const { return path_; }
    QString ParentFolder() const;
    bool IsRootFolder() const { return path_ == QLatin1String("/"); }
    // The files (hidden ones too), in name order; 76 when the folder no longer exists.
    QList<File> Files() const;
    // The sub-folders (hidden ones too), in name order. Raises as readFolderEntries.
    QList<Folder> SubFolders() const;
    // Rename within the parent folder (the folder object's Name). The new name is one
    // path component: empty, "/", NUL, "." or ".." raise 5 (invalid argument). 76 when
    // the folder is gone, 58 when an item of the new name exists beside it (a name
    // that differs only in letter case is another name on this file system), 70 when
    // the folder is a volume's root or the file system refuses. Nothing is replaced.
    void setName(const QString& newName);

private:
    QString path_;
};

// A file (anything but a folder) / a folder at path; false for an empty path.
LUMORI_EXPORT bool FileExists(const QString& path);
LUMORI_EXPORT bool FolderExists(const QString& path);

// 58 when anything exists at path, 76 when its parent folder is missing.
LUMORI_EXPORT Folder CreateFolder(const QString& path);
// 76 when there is no such folder.
LUMORI_EXPORT Folder GetFolder(const QString& path);
// 53 when there is no such file.
LUMORI_EXPORT File GetFile(const QString& path);

// "/a/b/c" and "/a/b/c/" give "/a/b"; "/a" gives "/"; "/" and "c" give "".
LUMORI_EXPORT QString GetParentFolderName(const QString& path);
// "/a/b/c" and "/a/b/c/" give "c"; "/" gives "".
LUMORI_EXPORT QString GetFileName(const QString& path);

// 53 when there is no such file (a folder is no file). Without force, a file this
// user may not write is refused with 70; with force it is deleted when its folder
// allows. Any refusal by the system is 70.
LUMORI_EXPORT void DeleteFile(const QString& path, bool force = false);

// Copies a file to destination; a destination ending in "/" is a folder that receives
// the file under its own name. The copy keeps the source's last-modified date.
// 53 no source, 58 destination exists and overwrite is false, 76 destination folder
// missing, 70 destination may not be written (or is the source itself).
// The source is a regular file (a link followed to one), looked at once it is open:
// anything else (a folder, a FIFO, a socket, a device, a link that leads nowhere) is
// 53 with the reason in the description ("File not found: /a/pipe: it is a FIFO, not a
// regular file"), before the destination is touched; nothing waits on a FIFO. A copy
// holds the source as it was when opened (a file that grows meanwhile is copied up to
// that size); a file that gives more than its size says is refused alike. The
// destination is opened without waiting and written only where it is a regular file (a
// link followed to one) or a new one: anything else (a FIFO, a socket, a device, a link
// to one) is 75 with the reason ("Cannot write /a/pipe: it is a FIFO, not a regular
// file"), and nothing is written to it.
LUMORI_EXPORT void CopyFile(const QString& source, const QString& destination, bool overwrite = true);

// Copies a folder whole into destination, which must not exist yet (58 when anything,
// also a link, stands there): its files and its sub-folders with everything in them,
// the files keeping their last-modified dates. Only regular files and folders are
// copied: a link is neither followed nor copied, and neither are FIFOs, sockets or
// devices (nor a file that turns out to be one of them when it is opened); every new
// folder and file is created exclusively, so nothing is replaced.
// 76 when the source is no folder (a link to one included); other refusals as the
// system reports them (70, 61 ...). What was copied before a failure stays; a file cut
// short by it is removed.
LUMORI_EXPORT void CopyFolder(const QString& source, const QString& destination);

// Copies one regular file to a new file: neither end is reached through a link, no
// existing file is replaced (58), and a failed copy leaves no part of the new file. The
// copy keeps the source's last-modified date. 53 when the source is no regular file (a
// link among them), with the reason in the description, as CopyFile.
LUMORI_EXPORT void CopyNewFile(const QString& source, const QString& destination);

// One entry of a folder: its name and whether it is a folder (a link to a folder
// counts as one).
struct FolderEntry {
    QString name;
    bool folder = false;
    // Read only when asked for (readFolderEntries with creation times), for entries
    // that are not folders: the creation time as creationTime() takes it, in seconds
    // since the epoch; -1 when unknown or not read.
    qint64 created = -1;
};

// The entries of a folder (hidden ones too; "." and ".." never), in the order the
// system gives them, read in one pass: the kind comes with the entry, and only links
// and file systems that do not report kinds need a look at the entry itself. Raises
// 76 when the folder does not exist, 70 when it may not be read, others as the system
// reports them (also for a failure part-way).
// With creationTimes, each entry that is not a folder also gets its creation time,
// looked up beside the entry (relative to the open folder, without walking the path).
// proceed, when given, is called after every 256 entries (a caller gives the message
// loop its turn there, so that reading a huge folder can be interrupted); when it
// answers false the reading stops and the entries read so far are returned.
LUMORI_EXPORT std::vector<FolderEntry> readFolderEntries(const QString& folder, bool creationTimes = false,
                                                         const std::function<bool()>& proceed = {});
// The names of the sub-folders of a folder, in name order. Raises as readFolderEntries.
LUMORI_EXPORT QStringList readSubFolderNames(const QString& folder);

// A file's creation time as DateCreated gives it (the birth time where the file system
// keeps one, else the last change of the file's status), in one system call without
// waiting for a remote file system to bring its times up to date; invalid when the
// file cannot be examined. Raises nothing.
LUMORI_EXPORT QDateTime creationTime(const QString& path);
// The same time in seconds since the epoch (no local date made); -1 when the file
// cannot be examined.
LUMORI_EXPORT qint64 creationSecs(const QString& path);

// The run-time error number for a failed system call on path (errno err).
LUMORI_EXPORT qint32 errorFromErrno(int err, const QString& path = {});
[[noreturn]] LUMORI_EXPORT void raiseFromErrno(int err, const QString& path = {});

} // namespace scripting
