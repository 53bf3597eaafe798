/*
 * Implements the scripting layer's File and Folder objects and its file-system functions directly
 * on POSIX calls. File and Folder hold only a path and query the file system again on every call,
 * so a vanished file raises when asked rather than when the object is built. Every failure goes
 * through errorFromErrno or raiseFromErrno, which turn an errno into a scripting error number.
 * Folder listings come from readFolderEntries, which walks an open folder descriptor and can add
 * creation times. CopyFile opens the source with openCopySource, checks and opens the destination
 * with openForWriting, then hands both descriptors to copyOpenedFile, which closes them.
 */
#include "platform/scripting/FileSystem.h"
#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/automation/SaveFailure.h"
#include "platform/files/CopyFile.h"
#include "platform/files/FileIdentity.h"
#include "platform/files/ReadFile.h"
#include "platform/scripting/FileCopy.h"
#include "platform/scripting/Paths.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace scripting {

using namespace automation;

namespace {

// The byte form of a path that every system call in this file is given.
QByteArray native(const QString& path) { return fsname::encode(path); }

bool statPath(const QString& path, struct stat& st)
{
    // Follows links, so a link to a folder counts as a folder here; an empty path is false without
    // a system call.
    return !path.isEmpty() && ::stat(native(path).constData(), &st) == 0;
}

// The birth time where the file system keeps one, else the last change of status.
qint64 createdSecs(const struct statx& sx)
{
    // A zero birth time is treated as unknown too, so the status-change time stands in for it.
    return (sx.stx_mask & STATX_BTIME) && sx.stx_btime.tv_sec != 0 ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
}

// Seconds since the epoch, all four filled from a single status call by fileTimes.
struct Times {
    qint64 modified = 0;
    qint64 created = 0;
    qint64 accessed = 0;
    quint64 size = 0;
};

// 53 when the file is gone (or is a folder).
Times fileTimes(const QString& path)
{
    struct statx sx {};
    const QByteArray p = native(path);
    // AT_STATX_SYNC_AS_STAT behaves like stat; only ENOSYS falls back to plain stat below.
    if (::statx(AT_FDCWD, p.constData(), AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_MTIME | STATX_CTIME | STATX_ATIME | STATX_BTIME | STATX_SIZE, &sx) == 0) {
        // A folder raises the same 53 as a missing file, so File never describes a folder.
        if (S_ISDIR(sx.stx_mode))
            raise(ErrFileNotFound);
        Times t;
        t.modified = sx.stx_mtime.tv_sec;
        t.accessed = sx.stx_atime.tv_sec;
        t.created = createdSecs(sx);
        t.size = sx.stx_size;
        return t;
    }
    // Missing entries give 53 directly, without errorFromErrno's parent check that could turn them
    // into path not found.
    if (errno != ENOSYS)
        raise(errno == ENOENT || errno == ENOTDIR ? ErrFileNotFound : errorFromErrno(errno, path));
    struct stat st {};
    if (::stat(p.constData(), &st) != 0)
        raise(errno == ENOENT || errno == ENOTDIR ? ErrFileNotFound : errorFromErrno(errno, path));
    if (S_ISDIR(st.st_mode))
        raise(ErrFileNotFound);
    // Field order is modified, created, accessed, size; plain stat has no birth time, so created
    // is the status-change time.
    return {st.st_mtime, st.st_ctime, st.st_atime, static_cast<quint64>(st.st_size)};
}

QDateTime localTime(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime); }

} // namespace

// ENOENT is split by the parent: for "/no/such/f" with "/no/such" missing the answer is path not
// found, for "/tmp/f" with "/tmp" present it is file not found. Any errno not listed gives
// ErrPathFileAccess.
qint32 errorFromErrno(int err, const QString& path)
{
    switch (err) {
    case ENOENT:
        if (!path.isEmpty()) {
            const QString parent = GetParentFolderName(path);
            if (!parent.isEmpty() && !FolderExists(parent))
                return ErrPathNotFound;
        }
        return ErrFileNotFound;
    case ENOTDIR:
        return ErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
    case EBUSY:
        return ErrPermissionDenied;
    case EEXIST:
    case ENOTEMPTY:
        return ErrFileExists;
    case ENOSPC:
    case EDQUOT:
        return ErrDiskFull;
    case EIO:
        return ErrDeviceIO;
    case ENOMEDIUM:
    case ENOTCONN:
    case ESTALE:
        return ErrDiskNotReady;
    case ENODEV:
    case ENXIO:
        return ErrDeviceUnavailable;
    case ENAMETOOLONG:
    case EINVAL:
        return ErrBadFileNameOrNumber;
    case EMFILE:
    case ENFILE:
        return ErrTooManyFiles;
    case EXDEV:
        return ErrRenameAcrossDisks;
    default:
        return ErrPathFileAccess;
    }
}

void raiseFromErrno(int err, const QString& path)
{
    // A name longer than the file system takes is a bad file name, and says why.
    if (err == ENAMETOOLONG)
        raise(ErrBadFileNameOrNumber, {}, QString::fromLocal8Bit(std::strerror(err)));
    raise(errorFromErrno(err, path));
}

// ---------------------------------------------------------------------------
// File

File::File(QString path) : path_(withoutSlash(std::move(path))) {}

QString File::Name() const { return GetFileName(path_); }
QString File::ParentFolder() const { return GetParentFolderName(path_); }
// Each accessor calls fileTimes anew, so reading Size and then DateLastModified costs two status
// calls and either may raise 53.
quint64 File::Size() const { return fileTimes(path_).size; }
QDateTime File::DateLastModified() const { return localTime(fileTimes(path_).modified); }
QDateTime File::DateCreated() const { return localTime(fileTimes(path_).created); }
QDateTime File::DateLastAccessed() const { return localTime(fileTimes(path_).accessed); }

// Checks in order: a bad name, a missing source (lstat, so a link that leads nowhere can still be
// renamed), the same name, an existing target; path_ changes only after the rename succeeds.
void File::setName(const QString& newName)
{
    if (newName.isEmpty() || newName.contains(u'/') || newName == QLatin1String(".") || newName == QLatin1String(".."))
        raise(ErrBadFileNameOrNumber);
    struct stat st {};
    if (::lstat(native(path_).constData(), &st) != 0)
        raise(ErrFileNotFound);
    const QString target = joinPath(ParentFolder(), newName);
    // Renaming to the current name is a no-op rather than a "file exists" error.
    if (target == path_)
        return;
    struct stat other {};
    // lstat also finds a link that leads nowhere at the target, which a following stat would miss.
    if (::lstat(native(target).constData(), &other) == 0)
        raise(ErrFileExists);
    // A file made there meanwhile is not replaced.
    if (const int err = fsname::renameNoReplace(path_, target))
        raiseFromErrno(err, target);
    path_ = target;
}

// ---------------------------------------------------------------------------
// Folder

Folder::Folder(QString path) : path_(withoutSlash(std::move(path))) {}

QString Folder::Name() const { return GetFileName(path_); }

// Unlike File::setName, a bad name here raises ErrInvalidCall, a NUL character is refused, and
// lstat means a link to a folder is not accepted as the folder.
void Folder::setName(const QString& newName)
{
    if (newName.isEmpty() || newName.contains(u'/') || newName.contains(QChar(0)) || newName == QLatin1String(".") ||
        newName == QLatin1String(".."))
        raise(ErrInvalidCall);
    struct stat st {};
    if (::lstat(native(path_).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        raise(ErrPathNotFound);
    // The root has no parent folder to rename it within.
    if (path_ == QLatin1String("/"))
        raise(ErrPermissionDenied);
    const QString target = joinPath(ParentFolder(), newName);
    if (target == path_)
        return;
    struct stat other {};
    if (::lstat(native(target).constData(), &other) == 0)
        raise(ErrFileExists);
    if (const int err = fsname::renameNoReplace(path_, target))
        raiseFromErrno(err, target);
    path_ = target;
}
QString Folder::ParentFolder() const { return GetParentFolderName(path_); }

// Raises path not found for a missing folder before any listing; the file names are sorted by
// QString ordering and joined onto this folder's path.
QList<File> Folder::Files() const
{
    if (!FolderExists(path_))
        raise(ErrPathNotFound);
    // Every entry that is not a folder, read without loss (Qt's own listing would put
    // U+FFFD in names that are not valid UTF-8).
    QStringList names;
    for (FolderEntry& e : readFolderEntries(path_))
        if (!e.folder)
            names.append(std::move(e.name));
    std::sort(names.begin(), names.end());
    QList<File> out;
    out.reserve(names.size());
    for (const QString& n : std::as_const(names))
        out.append(File(joinPath(path_, n)));
    return out;
}

// A missing folder raises path not found from readFolderEntries, through readSubFolderNames.
QList<Folder> Folder::SubFolders() const
{
    QList<Folder> out;
    for (const QString& n : readSubFolderNames(path_))
        out.append(Folder(joinPath(path_, n)));
    return out;
}

// ---------------------------------------------------------------------------
// Folder entries

namespace {

// The creation times of the entries that are not folders, looked up beside each entry
// in the open folder fd (one system call per file, the bulk of reading a large folder
// with its dates). The caller's thread does it all, as everything of the libraries runs
// on the user-interface thread; proceed is asked between blocks of 256 entries. False
// when proceed stopped it.
bool readCreationTimes(int fd, std::vector<FolderEntry>& entries, const std::function<bool()>& proceed)
{
    constexpr size_t Block = 256;
    for (size_t from = 0; from < entries.size(); from += Block) {
        const size_t to = std::min(entries.size(), from + Block);
        for (size_t k = from; k < to; ++k) {
            FolderEntry& e = entries[k];
            if (e.folder)
                continue;
            struct statx sx {};
            // The name is resolved against the open folder descriptor, so each lookup stays in the
            // folder that was walked; an entry whose statx fails keeps the creation time it had.
            if (::statx(fd, fsname::encode(e.name).constData(), AT_STATX_DONT_SYNC, STATX_BTIME | STATX_CTIME, &sx)
                == 0)
                e.created = createdSecs(sx);
        }
        // proceed is asked after each block, the last included: 600 entries ask it after 256, 512
        // and 600.
        if (proceed && !proceed())
            return false;
    }
    return true;
}

} // namespace

std::vector<FolderEntry> readFolderEntries(const QString& folder, bool creationTimes,
                                          const std::function<bool()>& proceed)
{
    // Kept open after the walk for the creation times, looked up beside each entry.
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            raise(ErrPathNotFound);
        raiseFromErrno(err, folder);
    }
    // Closes the descriptor on every exit, a raised error included.
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    std::vector<FolderEntry> entries;
    bool stopped = false;
    const int err = fsname::walkFolderAt(fd, [&](const fsname::FolderEntry& e) {
        // Asked before the 257th, 513th, ... entry; a stop ends the walk and returns what was read
        // so far.
        if (proceed && !entries.empty() && entries.size() % 256 == 0 && !proceed()) {
            stopped = true;
            return false;
        }
        FolderEntry entry;
        entry.name = fsname::decode(e.bytes());
        entry.folder = e.kind(true) == S_IFDIR;
        entries.push_back(std::move(entry));
        return true;
    });
    // A stopped walk is not an error and reads no creation times; only the caller's proceed tells
    // it apart from a complete one.
    if (stopped)
        return entries;
    if (err != 0)
        raiseFromErrno(err, folder);
    // Whether the creation times were stopped part way is not reported; entries not reached keep
    // their default.
    if (creationTimes)
        readCreationTimes(fd, entries, proceed);
    return entries;
}

QStringList readSubFolderNames(const QString& folder)
{
    QStringList names;
    for (FolderEntry& e : readFolderEntries(folder))
        if (e.folder)
            names.append(std::move(e.name));
    std::sort(names.begin(), names.end());
    return names;
}

// -1 for an empty path or a failed lookup; links are followed to their target.
qint64 creationSecs(const QString& path)
{
    struct statx sx {};
    if (path.isEmpty()
        || ::statx(AT_FDCWD, native(path).constData(), AT_STATX_DONT_SYNC, STATX_BTIME | STATX_CTIME, &sx) != 0)
        return -1;
    return createdSecs(sx);
}

QDateTime creationTime(const QString& path)
{
    const qint64 secs = creationSecs(path);
    // A null QDateTime stands for an unknown creation time.
    return secs < 0 ? QDateTime() : localTime(secs);
}

// ---------------------------------------------------------------------------
// FileSystemObject

bool FileExists(const QString& path)
{
    struct stat st {};
    // Anything but a folder counts, a FIFO or device included; a link that leads nowhere is false
    // because stat follows it.
    return statPath(path, st) && !S_ISDIR(st.st_mode);
}

bool FolderExists(const QString& path)
{
    struct stat st {};
    return statPath(path, st) && S_ISDIR(st.st_mode);
}

// lstat first, so any entry at the name, even a link that leads nowhere, raises 58; a missing
// parent makes mkdir fail with ENOENT, which errorFromErrno turns into path not found.
Folder CreateFolder(const QString& path)
{
    const QString p = withoutSlash(path);
    if (p.isEmpty())
        raise(ErrInvalidCall);
    struct stat st {};
    if (::lstat(native(p).constData(), &st) == 0)
        raise(ErrFileExists);
    if (::mkdir(native(p).constData(), 0777) != 0)
        raiseFromErrno(errno, p);
    return Folder(p);
}

Folder GetFolder(const QString& path)
{
    if (!FolderExists(path))
        raise(ErrPathNotFound);
    return Folder(path);
}

File GetFile(const QString& path)
{
    if (!FileExists(path))
        raise(ErrFileNotFound);
    return File(path);
}

// "/" and a name without any slash both have no parent and give an empty string.
QString GetParentFolderName(const QString& path)
{
    const QString p = withoutSlash(path);
    if (p == QLatin1String("/"))
        return {};
    if (!p.contains(u'/'))
        return {};
    return withoutSlash(fsname::folderOf(p));
}

QString GetFileName(const QString& path)
{
    const QString p = withoutSlash(path);
    if (p == QLatin1String("/"))
        return {};
    return fsname::nameOf(p);
}

// lstat means a link itself is removed, never its target, and a folder raises 53.
void DeleteFile(const QString& path, bool force)
{
    const QString p = withoutSlash(path);
    struct stat st {};
    if (p.isEmpty() || ::lstat(native(p).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        raise(ErrFileNotFound);
    // Without force a file the caller may not write is refused with 70, although unlink depends
    // only on the folder's permissions; other faccessat failures are left for unlink to report.
    if (!force && !S_ISLNK(st.st_mode) && ::faccessat(AT_FDCWD, native(p).constData(), W_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EROFS || errno == EPERM))
        raise(ErrPermissionDenied);
    if (::unlink(native(p).constData()) != 0)
        raiseFromErrno(errno, p);
}

int openCopySource(const QString& from, struct stat& src, int flags, files::SaveStatus& status)
{
    const int fd = files::openRegularFile(native(from), src, status, O_RDONLY | flags);
    // ENOENT without a reason may be a missing name or a link to nothing; lstat tells the two
    // apart so the latter gets a description.
    if (fd < 0 && status.error == ENOENT && status.reason.isEmpty()) {
        struct stat at {};
        if (::lstat(native(from).constData(), &at) == 0 && S_ISLNK(at.st_mode))
            status.reason = QStringLiteral("it is a link that leads nowhere");
    }
    return fd;
}

void raiseSourceFailure(const QString& from, const files::SaveStatus& status)
{
    if (!status.reason.isEmpty())
        raise(ErrFileNotFound, {},
              QStringLiteral("File not found: ") + fsname::display(from) + QStringLiteral(": ") + status.reason);
    raiseFromErrno(status.error, from);
}

// The source is opened before anything about the destination is looked at, and its status from
// that open is what the identity check below compares.
void CopyFile(const QString& source, const QString& destination, bool overwrite)
{
    // The source is looked at through its open descriptor, never by its name first: a
    // FIFO or device put in its place meanwhile is refused, never waited on or read.
    struct stat src {};
    files::SaveStatus opened;
    const int in = openCopySource(source, src, 0, opened);
    if (in < 0) {
        const int err = opened.error;
        // A plain missing source, a missing folder on its path or a link loop raises a bare 53
        // without description.
        if (opened.reason.isEmpty() && (err == ENOENT || err == ENOTDIR || err == ELOOP))
            raise(ErrFileNotFound);
        raiseSourceFailure(source, opened);
    }
    auto closing = qScopeGuard([in] { ::close(in); });
    QString dest = destination;
    // A destination ending in "/" takes the source's name: "/a/f.txt" copied to "/b/" goes to
    // "/b/f.txt".
    if (dest.endsWith(u'/'))
        dest += GetFileName(source);
    if (dest.isEmpty())
        raise(ErrInvalidCall);

    struct stat dst {};
    // statPath follows links, so a link at the destination that leads to the source is caught by
    // the identity check.
    const bool exists = statPath(dest, dst);
    if (exists) {
        if (S_ISDIR(dst.st_mode))
            raise(ErrPermissionDenied);
        if (!overwrite)
            raise(ErrFileExists);
        // Same device and inode is the same file under any name or hard link; opening it with
        // O_TRUNC would empty the source before it was read.
        if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)
            raise(ErrPermissionDenied); // a file cannot be copied onto itself
    }

    // Opened without waiting and looked at once open: a FIFO, a device or a link to one
    // at the name (or put there meanwhile) is refused, and nothing is written to it.
    const int out = openForWriting(dest, O_WRONLY | O_CREAT | (overwrite ? O_TRUNC : O_EXCL));
    const QByteArray destNative = native(dest);
    // From here copyOpenedFile owns and closes in; if openForWriting raises above, the guard still
    // closes it.
    closing.dismiss();
    copyOpenedFile(in, src, source, out, destNative, dest);
}

int openForWriting(const QString& path, int flags, bool acceptNull)
{
    struct stat st {};
    files::SaveStatus status;
    status.step = QStringLiteral("write");
    const int fd = files::openRegularFile(native(path), st, status, flags, acceptNull);
    if (fd >= 0) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    if (status.error == EISDIR)
        raise(ErrPermissionDenied);
    if (!status.reason.isEmpty())
        raise(automation::saveFailure(status));
    raiseFromErrno(status.error, path);
}

// The written file's identity is taken before it is closed so a failed copy removes exactly that
// file; dates are set only after a full copy, and both descriptors are closed on every path.
void copyOpenedFile(int in, const struct stat& src, const QString& from, int out, const QByteArray& toNative,
                    const QString& to)
{
    files::SaveStatus copied = files::copyOpenFile(in, src, out);
    const files::FileIdentity written = files::identityOf(out);
    if (copied.ok()) {
        const struct timespec times[2] = {src.st_atim, src.st_mtim};
        ::futimens(out, times);
    }
    // A failure reported at close counts as a write failure of the copy.
    if (::close(out) != 0 && copied.ok()) {
        copied.error = errno;
        copied.step = QStringLiteral("write");
    }
    ::close(in);
    if (copied.ok())
        return;
    // No half copy stays behind: the very file written goes, whatever was put at its name
    // meanwhile stays.
    const qsizetype slash = toNative.lastIndexOf('/');
    // The folder of the destination: "f" gives ".", "/f" gives "/", "/a/f" gives "/a".
    const int folder = ::open(slash < 0 ? "." : slash == 0 ? "/" : toNative.left(slash).constData(),
                              O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        files::removeWritten(folder, toNative.mid(slash + 1), written);
        ::close(folder);
    }
    if (!copied.reason.isEmpty())
        raiseSourceFailure(from, copied);
    // A read failure is reported against the source path, any other against the destination, which
    // decides errorFromErrno's parent check.
    raiseFromErrno(copied.error, copied.step == QLatin1String("read") ? from : to);
}

} // namespace scripting
