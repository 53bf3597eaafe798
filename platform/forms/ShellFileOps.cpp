#include "platform/forms/ShellFileOps.h"

#include "platform/automation/FileNames.h"
#include "platform/files/CopyFile.h"
#include "platform/files/ReadFile.h"
#include "platform/forms/MessageBox.h"
#include "platform/scripting/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace forms {

namespace {

using scripting::joinPath;

QByteArray native(const QString& path) { return fsname::encode(path); }

bool lstatPath(const QString& path, struct stat& st) { return ::lstat(native(path).constData(), &st) == 0; }

bool lexists(const QString& path)
{
    struct stat st {};
    return lstatPath(path, st);
}

// A real folder (not a link to one).
bool isRealDir(const QString& path)
{
    struct stat st {};
    return lstatPath(path, st) && S_ISDIR(st.st_mode);
}

// "<path>: <the system's text for err>".
QString sysFailure(const QString& path, int err = errno)
{
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err)));
}

// The path made absolute (from the current folder, read as bytes) and clean.
QString absoluteClean(const QString& path) { return QDir::cleanPath(fsname::absolute(path)); }

using fsname::nameOf;

quint64& resolutions()
{
    thread_local quint64 count = 0;
    return count;
}

// The path with links resolved; for a path that does not exist (yet), its deepest
// existing folder resolved and the rest added.
QString canonical(const QString& path)
{
    ++resolutions();
    QString head = absoluteClean(path);
    QString tail;
    for (;;) {
        const QString c = fsname::realPath(head);
        if (!c.isEmpty())
            return tail.isEmpty() ? c : QDir::cleanPath(c + u'/' + tail);
        const QString parent = fsname::folderOf(head);
        if (parent == head)
            return absoluteClean(path);
        const QString name = nameOf(head);
        tail = tail.isEmpty() ? name : name + u'/' + tail;
        head = parent;
    }
}

// The root, and the home folder under any name (through links). itemStat, when
// given, is the item's lstat: a plain file is never the home folder, and an item
// that is not the home folder's inode cannot resolve to it, so only the home folder
// itself (or a link to it) pays for resolving both paths.
bool isProtected(const QString& absPath, const struct stat* itemStat = nullptr)
{
    if (absPath == QLatin1String("/"))
        return true;
    if (itemStat && !S_ISDIR(itemStat->st_mode) && !S_ISLNK(itemStat->st_mode))
        return false;
    const QString home = QDir::cleanPath(QDir::homePath());
    struct stat item {};
    struct stat homeStat {};
    if (::stat(native(absPath).constData(), &item) == 0 && ::stat(native(home).constData(), &homeStat) == 0 &&
        (item.st_dev != homeStat.st_dev || item.st_ino != homeStat.st_ino))
        return false;
    return canonical(absPath) == canonical(home);
}

// "photo.jpg" numbered n: "photo (n).jpg" (n 1: the name itself). A name that would
// pass maxBytes bytes is cut before its number and extension, so that it fits.
QString numberedName(const QString& name, int n, qsizetype maxBytes)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString number = n == 1 ? QString() : QStringLiteral(" (%1)").arg(n);
    QString ext = dot > 0 ? name.mid(dot) : QString();
    const QString whole = ext.isEmpty() ? name + number : name.left(dot) + number + ext;
    if (fsname::encode(whole).size() <= maxBytes)
        return whole;
    if (fsname::encode(ext).size() > maxBytes / 2)
        ext.clear(); // so long an "extension" is part of the name
    const QString base = ext.isEmpty() ? name : name.left(dot);
    return fsname::fitName(base, maxBytes - fsname::encode(number).size() - fsname::encode(ext).size()) + number + ext;
}

// "photo (2).jpg", "photo (3).jpg", ... the first name free in folder.
QString freeName(const QString& folder, const QString& name)
{
    const qsizetype limit = fsname::nameLimit(folder);
    for (int n = 2;; ++n) {
        const QString candidate = numberedName(name, n, limit);
        if (!lexists(joinPath(folder, candidate)))
            return candidate;
    }
}

// The entries of a folder in name order, names read without loss.
QStringList entriesOf(const QString& folder)
{
    QStringList names;
    fsname::walkFolder(folder, [&](const fsname::FolderEntry& e) {
        names.append(fsname::decode(e.bytes()));
        return true;
    });
    std::sort(names.begin(), names.end());
    return names;
}

// Creates a folder with its missing parents; true when it stands as a folder.
bool makePath(const QString& path)
{
    struct stat st {};
    if (::stat(native(path).constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const QString parent = fsname::folderOf(path);
    if (parent != path && !parent.isEmpty() && !makePath(parent))
        return false;
    return ::mkdir(native(path).constData(), 0777) == 0 || (errno == EEXIST && ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode));
}

// Renames from to to only where nothing of that name exists (fsname::renameNoReplace), so
// that an item made there meanwhile is never replaced; on a file system without the
// exclusive rename a file gets its new name as a hard link, and only a folder, or a file
// where no hard link can be made, is renamed after its new name was looked at. 0, or the
// errno (EEXIST: the name is taken; EXDEV: another volume).
int renameExclusive(const QString& from, const QString& to) { return fsname::renameNoReplace(from, to); }

// ---- copying ----

// Copies one file, link or folder (with everything inside) to target, which must not
// exist unless replace is true (a file only). Returns "" or the failure.
QString copyTree(const QString& src, const QString& target, bool replace)
{
    struct stat st {};
    if (!lstatPath(src, st))
        return sysFailure(src);
    if (S_ISLNK(st.st_mode)) {
        QByteArray buf(4096, '\0');
        const ssize_t n = ::readlink(native(src).constData(), buf.data(), buf.size() - 1);
        if (n < 0)
            return sysFailure(src);
        buf.truncate(n);
        if (replace)
            ::unlink(native(target).constData());
        if (::symlink(buf.constData(), native(target).constData()) != 0)
            return sysFailure(target);
        return {};
    }
    if (S_ISDIR(st.st_mode)) {
        if (::mkdir(native(target).constData(), (st.st_mode & 07777) | S_IRWXU) != 0)
            return sysFailure(target);
        for (const QString& e : entriesOf(src)) {
            const QString err = copyTree(joinPath(src, e), joinPath(target, e), false);
            if (!err.isEmpty())
                return err;
        }
        ::chmod(native(target).constData(), st.st_mode & 07777);
        return {};
    }
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("%1: not a file or folder").arg(src);

    // A file: under a temporary name beside the target, then renamed into place. A long
    // name is cut in the temporary one, so that it stays within the file system's limit.
    const QString folder = fsname::folderOf(target);
    const QString targetName = nameOf(target);
    const qsizetype limit = fsname::nameLimit(folder);
    QString temp;
    for (int n = 0; n < 1000; ++n) {
        const QString part = QStringLiteral(".part%1").arg(n);
        temp = joinPath(folder, u'.' + fsname::fitName(targetName, limit - 1 - part.size()) + part);
        if (!lexists(temp))
            break;
    }
    // The source is looked at again through its open descriptor: what stood at its name
    // may have been replaced since (a FIFO would be copied as an empty file, a link to an
    // endless device until the disk is full).
    struct stat opened {};
    files::SaveStatus status;
    const int inFd = files::openRegularFile(native(src), opened, status, O_RDONLY | O_NOFOLLOW);
    if (inFd < 0)
        return status.reason.isEmpty() ? sysFailure(src, status.error) : QStringLiteral("%1: %2").arg(src, status.reason);
    const int fd = ::open(native(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int err = errno;
        ::close(inFd);
        return sysFailure(target, err);
    }
    // The file as it was when opened; the kernel copies the bytes itself where it can
    // (files::copyOpenFile).
    QString failure;
    const files::SaveStatus copied = files::copyOpenFile(inFd, opened, fd);
    ::close(inFd);
    if (!copied.ok())
        failure = !copied.reason.isEmpty() ? QStringLiteral("%1: %2").arg(src, copied.reason)
                  : copied.step == QLatin1String("read") ? sysFailure(src, copied.error)
                                                         : sysFailure(target, copied.error);
    if (::close(fd) != 0 && failure.isEmpty())
        failure = sysFailure(target);
    if (failure.isEmpty()) {
        ::chmod(native(temp).constData(), opened.st_mode & 07777);
        const struct timespec times[2] = {opened.st_atim, opened.st_mtim};
        ::utimensat(AT_FDCWD, native(temp).constData(), times, 0);
        if (replace) {
            if (::rename(native(temp).constData(), native(target).constData()) != 0)
                failure = sysFailure(target);
        } else if (const int err = renameExclusive(temp, target)) {
            failure = sysFailure(target, err);
        }
    }
    if (!failure.isEmpty())
        ::unlink(native(temp).constData());
    return failure;
}

// Deletes a file, a link (not what it points to) or a folder with everything inside.
QString removeTree(const QString& path)
{
    struct stat st {};
    if (!lstatPath(path, st))
        return sysFailure(path);
    if (S_ISDIR(st.st_mode)) {
        for (const QString& e : entriesOf(path)) {
            const QString err = removeTree(joinPath(path, e));
            if (!err.isEmpty())
                return err;
        }
        if (::rmdir(native(path).constData()) != 0)
            return sysFailure(path);
        return {};
    }
    if (::unlink(native(path).constData()) != 0)
        return sysFailure(path);
    return {};
}

// ---- the operation ----

enum class Step { Done, Skipped, Stop };

class Operation {
public:
    Operation(qint32 op, quint16 flags, FileOperationOutcome& out) : op_(op), flags_(flags), out_(out) {}

    // A folder's canonical path, resolved once per operation: the items of one
    // operation come from one or a few folders and go to one, and resolving a path
    // costs a look-up of every component.
    QString canonicalFolder(const QString& folder)
    {
        auto it = folders_.constFind(folder);
        if (it == folders_.cend())
            it = folders_.insert(folder, canonical(folder));
        return *it;
    }

    // Moves or copies src into destFolder.
    Step transfer(const QString& src, const QString& destFolder, bool topLevel)
    {
        const bool move = op_ == FO_MOVE;
        const QString name = nameOf(src);
        QString target = joinPath(destFolder, name);
        bool replace = false;
        // For a move: the errno of the first try to put the item in place (EXDEV:
        // another volume; -1: not tried yet).
        int moved = -1;

        if (canonicalFolder(fsname::folderOf(src)) == canonicalFolder(destFolder)) {
            if (move) {
                if (topLevel)
                    out_.done.append(src);
                return Step::Done;
            }
            target = joinPath(destFolder, freeName(destFolder, name));
        } else {
            bool taken = false;
            if (move) {
                // Most moves end here: one rename that takes the name only while it is
                // free. A taken name goes to the rules below.
                moved = renameExclusive(src, target);
                if (moved == 0)
                    return placed(target, topLevel);
                if (moved == EEXIST)
                    taken = true;
                else if (moved == EXDEV)
                    taken = lexists(target);
                else
                    return fail(FileOpFailed, sysFailure(src, moved));
            } else {
                taken = lexists(target);
            }
            if (taken) {
                if (flags_ & FOF_RENAMEONCOLLISION) {
                    target = joinPath(destFolder, freeName(destFolder, name));
                } else {
                    const bool srcDir = isRealDir(src);
                    const bool targetDir = isRealDir(target);
                    if (srcDir && targetDir)
                        return merge(src, target);
                    if (srcDir != targetDir)
                        return fail(FileOpFailed, QStringLiteral("%1: a file and a folder cannot replace each other")
                                                      .arg(target));
                    if (!(flags_ & FOF_NOCONFIRMATION)) {
                        const qint16 answer = systemMsgBox(
                            QStringLiteral("This folder already contains a file named '%1'.\n\n"
                                           "Would you like to replace the existing file?")
                                .arg(fsname::display(name)),
                            MbYesNoCancel | MbQuestion | MbDefaultButton2, QStringLiteral("Confirm File Replace"));
                        if (answer == AnsNo) {
                            out_.anyOperationsAborted = true;
                            return Step::Skipped;
                        }
                        if (answer != AnsYes) {
                            out_.anyOperationsAborted = true;
                            out_.result = FileOpCancelled;
                            return Step::Stop;
                        }
                    }
                    replace = true;
                }
            }
        }

        QString err;
        if (move) {
            if (moved != EXDEV) {
                if (replace) {
                    moved = ::rename(native(src).constData(), native(target).constData()) == 0 ? 0 : errno;
                } else {
                    moved = renameExclusive(src, target);
                    // A free name taken meanwhile: the next free one.
                    for (int n = 0; moved == EEXIST && (flags_ & FOF_RENAMEONCOLLISION) && n < 100; ++n) {
                        target = joinPath(destFolder, freeName(destFolder, name));
                        moved = renameExclusive(src, target);
                    }
                }
                if (moved != 0 && moved != EXDEV)
                    return fail(FileOpFailed, sysFailure(moved == EEXIST ? target : src, moved));
            }
            if (moved == EXDEV) {
                // Another volume: copy, then remove the source.
                err = copyTree(src, target, replace);
                if (err.isEmpty())
                    err = removeTree(src);
            }
        } else {
            err = copyTree(src, target, replace);
        }
        if (!err.isEmpty())
            return fail(FileOpFailed, err);
        return placed(target, topLevel);
    }

    Step placed(const QString& target, bool topLevel)
    {
        if (topLevel)
            out_.done.append(target);
        return Step::Done;
    }

    Step merge(const QString& srcFolder, const QString& targetFolder)
    {
        bool all = true;
        for (const QString& e : entriesOf(srcFolder)) {
            const Step s = transfer(joinPath(srcFolder, e), targetFolder, false);
            if (s == Step::Stop)
                return s;
            all = all && s == Step::Done;
        }
        if (op_ == FO_MOVE && all && ::rmdir(native(srcFolder).constData()) != 0)
            return fail(FileOpFailed, sysFailure(srcFolder));
        return Step::Done;
    }

    Step fail(qint32 result, const QString& text)
    {
        out_.result = result;
        out_.failure = text;
        return Step::Stop;
    }

private:
    qint32 op_;
    quint16 flags_;
    FileOperationOutcome& out_;
    QHash<QString, QString> folders_;
};

QString errorTitle(qint32 op)
{
    switch (op) {
    case FO_MOVE: return QStringLiteral("Error Moving File or Folder");
    case FO_COPY: return QStringLiteral("Error Copying File or Folder");
    default: return QStringLiteral("Error Deleting File or Folder");
    }
}

void showFailure(qint32 op, quint16 flags, const FileOperationOutcome& out)
{
    if (out.failure.isEmpty() || (flags & FOF_NOERRORUI))
        return;
    const QString verb = op == FO_MOVE ? QStringLiteral("move") : op == FO_COPY ? QStringLiteral("copy")
                                                                                : QStringLiteral("delete");
    systemMsgBox(QStringLiteral("Cannot %1: %2").arg(verb, fsname::display(out.failure)), MbOKOnly | MbCritical, errorTitle(op));
}

// folders: for each source, whether it is a real folder (from the look-up that checked it).
FileOperationOutcome transferAll(qint32 op, const QStringList& sources, const QList<bool>& folders,
                                 const QString& destination, quint16 flags)
{
    FileOperationOutcome out;
    Operation operation(op, flags, out);
    const QString dest = absoluteClean(destination);
    // No folder into itself: checked for all items before anything is done. (A
    // destination still to be made resolves to the same path once it is made.)
    const QString realDest = operation.canonicalFolder(dest);
    for (qsizetype i = 0; i < sources.size(); ++i) {
        if (!folders[i])
            continue;
        const QString& src = sources[i];
        const QString realSrc = canonical(src);
        if (realDest == realSrc || realDest.startsWith(realSrc + u'/')) {
            out.result = FileOpIntoItself;
            out.failure = QStringLiteral("%1: the destination folder is inside the source folder").arg(src);
            return out;
        }
    }
    struct stat st {};
    struct stat target {};
    if (lstatPath(dest, st) || ::stat(native(dest).constData(), &target) == 0) {
        if (::stat(native(dest).constData(), &target) != 0 || !S_ISDIR(target.st_mode)) {
            out.result = FileOpDestinationUnusable;
            out.failure = QStringLiteral("%1: not a folder").arg(dest);
            return out;
        }
    } else {
        if (!(flags & (FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR))) {
            const qint16 answer = systemMsgBox(
                QStringLiteral("The folder '%1' does not exist.\n\nDo you want to create it?").arg(dest),
                MbYesNo | MbQuestion | MbDefaultButton2, QStringLiteral("Confirm Create Folder"));
            if (answer != AnsYes) {
                out.anyOperationsAborted = true;
                out.result = FileOpCancelled;
                return out;
            }
        }
        if (!makePath(dest)) {
            out.result = FileOpDestinationUnusable;
            out.failure = QStringLiteral("%1: the folder cannot be created").arg(dest);
            return out;
        }
    }
    for (const QString& src : sources)
        if (operation.transfer(src, dest, true) == Step::Stop)
            break;
    return out;
}

FileOperationOutcome deleteAll(const QStringList& sources, quint16 flags)
{
    FileOperationOutcome out;
    const bool toTrash = flags & FOF_ALLOWUNDO;
    if (!(flags & FOF_NOCONFIRMATION)) {
        const QString what = sources.size() == 1 ? QStringLiteral("'%1'").arg(fsname::display(nameOf(sources[0])))
                                                 : QStringLiteral("these %1 items").arg(sources.size());
        const QString prompt = toTrash ? QStringLiteral("Are you sure you want to move %1 to the Trash?").arg(what)
                                       : QStringLiteral("Are you sure you want to delete %1 for good?").arg(what);
        const qint16 answer = systemMsgBox(prompt, MbYesNo | MbQuestion | MbDefaultButton2,
                                           QStringLiteral("Confirm Delete"));
        if (answer != AnsYes) {
            out.anyOperationsAborted = true;
            out.result = FileOpCancelled;
            return out;
        }
    }
    for (const QString& src : sources) {
        if (toTrash) {
            const TrashOutcome t = moveToTrash(src);
            if (!t.ok) {
                out.result = FileOpNoTrash;
                out.failure = t.error;
                break;
            }
            out.done.append(t.trashedPath);
        } else {
            const QString err = removeTree(src);
            if (!err.isEmpty()) {
                out.result = FileOpFailed;
                out.failure = err;
                break;
            }
            out.done.append(QString());
        }
    }
    return out;
}

// ---- the trash ----

// The top folder of the volume holding path: the last folder upwards on its device.
QString volumeTop(const QString& absPath, dev_t device)
{
    QString top = absPath;
    for (;;) {
        const QString parent = fsname::folderOf(top);
        if (parent == top)
            return top;
        struct stat st {};
        if (::stat(native(parent).constData(), &st) != 0 || st.st_dev != device)
            return top;
        top = parent;
    }
}

bool makePrivateFolder(const QString& path)
{
    if (::mkdir(native(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    return lstatPath(path, st) && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

} // namespace

quint64 pathResolutions() { return resolutions(); }

QString homeTrashFolder()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) +
           QStringLiteral("/Trash");
}

TrashOutcome moveToTrash(const QString& path)
{
    TrashOutcome r;
    if (path.isEmpty()) {
        r.error = QStringLiteral("no file named");
        return r;
    }
    const QString abs = absoluteClean(path);
    struct stat item {};
    if (!lstatPath(abs, item)) {
        r.error = sysFailure(abs);
        return r;
    }
    if (isProtected(abs, &item)) {
        r.error = QStringLiteral("%1: this folder is never moved to the trash").arg(abs);
        return r;
    }

    // The home trash, when the item is on its volume.
    QString trash = homeTrashFolder();
    QString recorded = abs;
    makePath(fsname::folderOf(trash));
    makePrivateFolder(trash);
    struct stat home {};
    const bool homeUsable = ::stat(native(trash).constData(), &home) == 0 && S_ISDIR(home.st_mode);
    if (!homeUsable || home.st_dev != item.st_dev) {
        // The volume's own trash.
        const QString top = volumeTop(abs, item.st_dev);
        const QString uid = QString::number(::getuid());
        const QString shared = joinPath(top, QStringLiteral(".Trash"));
        struct stat sh {};
        trash.clear();
        if (lstatPath(shared, sh) && S_ISDIR(sh.st_mode) && (sh.st_mode & S_ISVTX) &&
            makePrivateFolder(joinPath(shared, uid)))
            trash = joinPath(shared, uid);
        else if (makePrivateFolder(joinPath(top, QStringLiteral(".Trash-") + uid)))
            trash = joinPath(top, QStringLiteral(".Trash-") + uid);
        if (trash.isEmpty()) {
            r.error = QStringLiteral("%1: the volume at %2 has no trash that can be used").arg(abs, top);
            return r;
        }
        recorded = top == QLatin1String("/") ? abs.mid(1) : abs.mid(top.size() + 1);
    }
    const QString files = joinPath(trash, QStringLiteral("files"));
    const QString info = joinPath(trash, QStringLiteral("info"));
    if (!makePrivateFolder(files) || !makePrivateFolder(info)) {
        r.error = QStringLiteral("%1: the trash cannot be used").arg(trash);
        return r;
    }

    // A free name: its info file is created exclusively first, so that no other
    // program takes the same name meanwhile. The name in the trash may be any unique
    // one: a long name is cut so that its info file's name (".trashinfo" added) stays
    // within the file system's limit; the info file's Path keeps the whole name.
    const QString name = nameOf(abs);
    const qsizetype room = std::min(fsname::nameLimit(files), fsname::nameLimit(info)) - qsizetype(sizeof ".trashinfo" - 1);
    const QByteArray text = "[Trash Info]\nPath=" + native(recorded).toPercentEncoding("/") +
                            "\nDeletionDate=" +
                            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() +
                            "\n";
    for (int n = 1; n < 100000; ++n) {
        const QString candidate = numberedName(name, n, room);
        const QString infoFile = joinPath(info, candidate + QStringLiteral(".trashinfo"));
        const QString target = joinPath(files, candidate);
        if (lexists(target))
            continue;
        const int fd = ::open(native(infoFile).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            r.error = sysFailure(infoFile);
            return r;
        }
        const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
        ::close(fd);
        if (!written || ::rename(native(abs).constData(), native(target).constData()) != 0) {
            const int err = written ? errno : EIO;
            ::unlink(native(infoFile).constData());
            r.error = sysFailure(abs, err);
            return r;
        }
        r.ok = true;
        r.trashedPath = target;
        r.infoFile = infoFile;
        return r;
    }
    r.error = QStringLiteral("%1: no free name in the trash").arg(abs);
    return r;
}

FileOperationOutcome shellFileOperation(qint32 operation, const QStringList& sources, const QString& destination,
                                        quint16 flags)
{
    return shellFileOperation(operation, sources, destination, flags, {});
}

FileOperationOutcome shellFileOperation(qint32 operation, const QStringList& sources, const QString& destination,
                                        quint16 flags, const QList<quint32>& sourceModes)
{
    FileOperationOutcome out;
    if ((operation != FO_MOVE && operation != FO_COPY && operation != FO_DELETE) || sources.isEmpty() ||
        (operation != FO_DELETE && destination.isEmpty())) {
        out.result = FileOpInvalid;
        out.failure = QStringLiteral("nothing to do");
        return out;
    }
    QStringList items;
    QList<bool> folders;
    items.reserve(sources.size());
    folders.reserve(sources.size());
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString& s = sources[i];
        if (s.isEmpty()) {
            out.result = FileOpInvalid;
            out.failure = QStringLiteral("an empty path");
            return out;
        }
        const QString abs = absoluteClean(s);
        struct stat st {};
        const quint32 seen = i < sourceModes.size() ? sourceModes[i] : SourceNotSeen;
        if (seen != SourceNotSeen)
            st.st_mode = mode_t(seen);
        if (seen == SourceNotSeen ? !lstatPath(abs, st) : seen == 0) {
            out.result = FileOpSourceMissing;
            out.failure = QStringLiteral("%1: no such file or folder").arg(abs);
            showFailure(operation, flags, out);
            return out;
        }
        if (operation != FO_COPY && isProtected(abs, &st)) {
            out.result = FileOpProtected;
            out.failure = QStringLiteral("%1: this folder is never moved or deleted").arg(abs);
            showFailure(operation, flags, out);
            return out;
        }
        items.append(abs);
        folders.append(S_ISDIR(st.st_mode));
    }
    out = operation == FO_DELETE ? deleteAll(items, flags)
                                 : transferAll(operation, items, folders, destination, flags);
    showFailure(operation, flags, out);
    return out;
}

} // namespace forms
