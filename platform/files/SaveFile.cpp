#include "platform/files/SaveFile.h"
#include "platform/files/ReadFile.h"
#include "platform/files/ReadableText.h"

#include <QRandomGenerator>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray temporaryName(const QByteArray& folder)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QByteArray name = folder;
    if (!name.endsWith('/'))
        name += '/';
    name += ".lumori-save-";
    for (int i = 0; i < 8; ++i)
        name += digits[QRandomGenerator::global()->bounded(36)];
    return name;
}

// Whether the permission bits of a file leave this process no right to write it: its
// owner's bits for its owner, its group's for a member of its group, the others' for
// anyone else, as the kernel decides for a process without the right to override them.
// The super-user's override does not count: the mark is the user's word, whoever runs.
bool markedReadOnly(const struct stat& st)
{
    if (::geteuid() == st.st_uid)
        return !(st.st_mode & S_IWUSR);
    bool member = ::getegid() == st.st_gid;
    if (!member) {
        std::vector<gid_t> groups(size_t(std::max(0, ::getgroups(0, nullptr))));
        groups.resize(size_t(std::max(0, groups.empty() ? 0 : ::getgroups(int(groups.size()), groups.data()))));
        member = std::find(groups.begin(), groups.end(), st.st_gid) != groups.end();
    }
    return !(st.st_mode & (member ? S_IWGRP : S_IWOTH));
}

// Flushes the folder's entry of a renamed file. Best effort: the file itself is whole
// and in place already, and some file systems do not sync folders.
void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

int writeAll(int fd, const char* data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO; // a regular file that takes nothing is not writing
        done += n;
    }
    return 0;
}

LinkTarget followLinks(const QByteArray& path)
{
    LinkTarget found{path, 0};
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(found.path.constData(), &st) != 0) {
            if (errno != ENOENT)
                found.error = errno;
            return found; // nothing there yet: the file is made under this name
        }
        if (!S_ISLNK(st.st_mode))
            return found;
        if (links >= 40) {
            found.error = ELOOP;
            return found;
        }
        QByteArray next(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(found.path.constData(), next.data(), size_t(next.size()));
        if (n < 0 || n >= next.size()) {
            found.error = n < 0 ? errno : ENAMETOOLONG;
            return found;
        }
        next.truncate(n);
        if (!next.startsWith('/')) {
            QByteArray folder = folderOf(found.path);
            if (!folder.endsWith('/'))
                folder += '/';
            next.prepend(folder);
        }
        found.path = next;
    }
}

QString SaveStatus::reasonText() const
{
    return reason.isEmpty() ? QString::fromLocal8Bit(std::strerror(error)) : reason;
}

QString SaveStatus::message() const
{
    if (ok())
        return {};
    const QString name = readableText(path);
    const QString reason = reasonText();
    if (step == QLatin1String("folder"))
        return QStringLiteral("Cannot write in the folder ") + readableText(folder) + QStringLiteral(": ")
               + reason;
    if (step == QLatin1String("read"))
        return QStringLiteral("Cannot read ") + name + QStringLiteral(": ") + reason;
    if (step == QLatin1String("create") || step == QLatin1String("exists"))
        return QStringLiteral("Cannot create ") + name + QStringLiteral(": ") + reason;
    return QStringLiteral("Cannot write ") + name + QStringLiteral(": ") + reason;
}

SaveError::SaveError(SaveStatus status) : std::runtime_error(status.message().toStdString()), status_(std::move(status))
{
}

// ---- the staged form ----

PendingFile::PendingFile(QByteArray path, AtLink link, int mode)
    : path_(std::move(path)), target_(path_), link_(link), mode_(mode)
{
    status_.path = path_;
}

PendingFile::~PendingFile() { discard(); }

bool PendingFile::failWith(int error, const char* step)
{
    if (status_.ok()) {
        status_.error = error ? error : EIO;
        status_.step = QLatin1String(step);
    }
    return false;
}

void PendingFile::fail(int error, const QString& step)
{
    if (status_.ok()) {
        status_.error = error ? error : EIO;
        status_.step = step;
    }
}

bool PendingFile::replaceable(const struct stat& st) const
{
    return S_ISREG(st.st_mode) || (link_ == AtLink::Replace && S_ISLNK(st.st_mode));
}

bool PendingFile::refuseKind(const struct stat& st)
{
    if (status_.ok())
        status_.reason = (target_ == path_ ? QStringLiteral("it is ")
                                           : QStringLiteral("it leads to ") + readableText(target_) + QStringLiteral(", "))
                         + kindOf(st) + QStringLiteral(", not a regular file");
    return failWith(EINVAL, "kind");
}

bool PendingFile::refuseReadOnly()
{
    if (status_.ok())
        status_.reason = target_ == path_ ? QStringLiteral("it is read-only")
                                          : QStringLiteral("it leads to ") + readableText(target_)
                                                + QStringLiteral(", which is read-only");
    return failWith(EACCES, "write");
}

bool PendingFile::open()
{
    if (!status_.ok())
        return false;
    if (fd_ >= 0 || !temp_.isEmpty() || discards_)
        return true;
    if (path_.isEmpty() || path_.endsWith('/'))
        return failWith(EISDIR, "create");

    // The user's own file is the one a link at its name leads to.
    if (link_ == AtLink::Follow) {
        const LinkTarget found = followLinks(path_);
        if (found.error != 0)
            return failWith(found.error, "create");
        target_ = found.path;
    }

    // What the name holds now: a folder is refused, a link (of an output) is replaced and
    // its target never touched, a file gives its permission bits to the new one. Nothing
    // else is ever replaced: the user's own file linked to /dev/null keeps nothing, and
    // its saves are discarded; a FIFO, socket or device is refused.
    int mode = mode_;
    struct stat st {};
    if (::lstat(target_.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return failWith(EISDIR, "create");
        if (link_ == AtLink::Follow && isNullDevice(st)) {
            discards_ = true;
            return true;
        }
        if (!replaceable(st))
            return refuseKind(st);
        // The user's own file marked read-only is not to be changed: the mark is a refusal,
        // as a file the user cannot write is.
        if (link_ == AtLink::Follow && S_ISREG(st.st_mode) && markedReadOnly(st))
            return refuseReadOnly();
        if (mode < 0 && S_ISREG(st.st_mode))
            mode = int(st.st_mode & 07777);
    } else if (errno != ENOENT) {
        return failWith(errno, "create");
    }

    const QByteArray folder = folderOf(target_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = temporaryName(folder);
        // A new file with no mode of its own takes 0666 less the umask; otherwise the
        // file is made private first and given its mode below.
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              mode < 0 ? 0666 : 0600);
        if (fd < 0) {
            const int err = errno;
            if (err == EEXIST)
                continue;
            // The folder refuses a new file (no write permission, a read-only volume):
            // the save names the folder, where the user can act.
            if (err == EACCES || err == EPERM || err == EROFS) {
                status_.folder = folder;
                return failWith(err, "folder");
            }
            return failWith(err, "create");
        }
        fd_ = fd;
        temp_ = candidate;
        if (mode >= 0 && ::fchmod(fd_, mode_t(mode)) != 0)
            return failWith(errno, "create");
        return true;
    }
    return failWith(EEXIST, "create");
}

bool PendingFile::write(const char* data, qsizetype size)
{
    if (!status_.ok() || (fd_ < 0 && !open()))
        return false;
    if (synced_)
        return failWith(EBADF, "write");
    if (discards_)
        return true;
    if (const int err = writeAll(fd_, data, size))
        return failWith(err, "write");
    return true;
}

bool PendingFile::sync()
{
    if (!status_.ok() || (fd_ < 0 && !open()))
        return false;
    if (synced_)
        return true;
    if (discards_) {
        synced_ = true;
        return true;
    }
    if (::fsync(fd_) != 0)
        return failWith(errno, "flush");
    // The file as written, from the descriptor that wrote it: nothing changes its size
    // or modification time after this, and the rename keeps both.
    written_ = identityOf(fd_);
    const int fd = fd_;
    fd_ = -1;
    // On Linux the descriptor is gone after close whatever it answers; an interrupted
    // close has still written what fsync flushed.
    if (::close(fd) != 0 && errno != EINTR)
        return failWith(errno, "close");
    synced_ = true;
    return true;
}

bool PendingFile::place(bool exclusive)
{
    if (committed_)
        return true;
    if (!sync())
        return false;
    if (discards_) {
        committed_ = true;
        return true;
    }
    // Looked at again just before the rename: what stands there now must be replaceable.
    struct stat st {};
    if (::lstat(target_.constData(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        if (!replaceable(st) || (link_ == AtLink::Follow && S_ISREG(st.st_mode) && markedReadOnly(st))) {
            replaceable(st) ? refuseReadOnly() : refuseKind(st);
            discard();
            return false;
        }
    }
    if (!exclusive) {
        if (::rename(temp_.constData(), target_.constData()) != 0)
            return failWith(errno, "replace");
    } else {
        // Only where nothing of that name exists, without looking through a link.
        if (::renameat2(AT_FDCWD, temp_.constData(), AT_FDCWD, target_.constData(), RENAME_NOREPLACE) != 0) {
            int err = errno;
            if (err == EINVAL || err == ENOSYS) {
                // A file system without the exclusive rename: a hard link is placed only
                // where the name is free as well.
                err = ::link(temp_.constData(), target_.constData()) == 0 ? 0 : errno;
                if (err == 0)
                    ::unlink(temp_.constData());
            }
            if (err != 0)
                return failWith(err, err == EEXIST ? "exists" : "replace");
        }
    }
    committed_ = true;
    temp_.clear();
    status_.written = written_;
    syncFolder(folderOf(target_));
    return true;
}

bool PendingFile::commit() { return place(false); }

bool PendingFile::commitNew() { return place(true); }

void PendingFile::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!committed_ && !temp_.isEmpty()) {
        ::unlink(temp_.constData());
        temp_.clear();
    }
}

// ---- whole saves ----

namespace {

SaveStatus save(const QByteArray& path, const QByteArray& bytes, AtLink link, int mode, bool exclusive)
{
    PendingFile file(path, link, mode);
    if (exclusive) {
        // Nothing is written for a name that is taken already.
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0) {
            file.fail(EEXIST, QStringLiteral("exists"));
            return file.status();
        }
    }
    if (file.open() && file.write(bytes))
        exclusive ? file.commitNew() : file.commit();
    return file.status();
}

} // namespace

SaveStatus saveFile(const QByteArray& path, const QByteArray& bytes, AtLink link, int mode)
{
    return save(path, bytes, link, mode, false);
}

SaveStatus saveNewFile(const QByteArray& path, const QByteArray& bytes, int mode)
{
    return save(path, bytes, AtLink::Replace, mode, true);
}

void saveFileOrThrow(const QByteArray& path, const QByteArray& bytes, AtLink link, int mode)
{
    const SaveStatus s = saveFile(path, bytes, link, mode);
    if (!s.ok())
        throw SaveError(s);
}

// ---- whole lines ----

int appendWhole(int fd, const QByteArray& bytes)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return errno;
    const int err = writeAll(fd, bytes.constData(), bytes.size());
    if (err != 0) {
        // Whatever part of the piece went in is taken out again.
        while (::ftruncate(fd, st.st_size) != 0 && errno == EINTR) {
        }
    }
    return err;
}

} // namespace files
