#include "platform/files/FileIdentity.h"

#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace files {

// Where the file system has no flag against replacing, a hard link (which never
// replaces) and the removal of `from` do the same.
int renameNoReplace(int folderFd, const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(folderFd, from.constData(), folderFd, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::linkat(folderFd, from.constData(), folderFd, to.constData(), 0) != 0)
        return errno;
    ::unlinkat(folderFd, from.constData(), 0);
    return 0;
}

namespace {

constexpr unsigned Needed = STATX_INO | STATX_SIZE | STATX_MTIME;
constexpr unsigned Wanted = STATX_TYPE | Needed | STATX_BTIME;
constexpr qint64 NsPerSecond = 1000000000;

qint64 nanoseconds(const struct statx_timestamp& t) { return qint64(t.tv_sec) * NsPerSecond + qint64(t.tv_nsec); }

FileIdentity identityFrom(const struct statx& sx)
{
    FileIdentity id;
    if (!S_ISREG(sx.stx_mode) || (sx.stx_mask & Needed) != Needed)
        return id;
    id.device = quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    id.inode = quint64(sx.stx_ino);
    id.size = qint64(sx.stx_size);
    id.modifiedNs = nanoseconds(sx.stx_mtime);
    id.bornNs = (sx.stx_mask & STATX_BTIME) ? nanoseconds(sx.stx_btime) : 0;
    return id;
}

// The identity of what stands at `name`, looked up without opening it (so without its
// generation), as identityAt gives it otherwise.
FileIdentity lookAt(int folderFd, const QByteArray& name, int* error = nullptr)
{
    struct statx sx {};
    if (name.isEmpty()
        || ::statx(folderFd, name.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, Wanted, &sx) != 0) {
        if (error)
            *error = name.isEmpty() ? ENOENT : errno;
        return {};
    }
    if (error)
        *error = 0;
    return identityFrom(sx);
}

// The same file as `now` in all but the generation, which a look-up by name does not give.
bool sameButGeneration(const FileIdentity& written, const FileIdentity& now)
{
    return written.known() && written.device == now.device && written.inode == now.inode
        && written.modifiedNs == now.modifiedNs && (written.size < 0 || written.size == now.size)
        && (written.bornNs == 0 || written.bornNs == now.bornNs);
}

bool plainName(const QByteArray& name)
{
    return !name.isEmpty() && !name.contains('/') && name != "." && name != "..";
}

// A name for a file moved aside that no program foresees: 128 random bits.
QByteArray privateName()
{
    quint64 bits[2];
    QRandomGenerator::system()->fillRange(bits);
    return ".lumori-aside-" + QByteArray::number(bits[0], 16).rightJustified(16, '0')
        + QByteArray::number(bits[1], 16).rightJustified(16, '0');
}

// Makes a file of ours at `name` (never replacing anything): its descriptor, or -1 with
// errno (EEXIST where the name is taken).
int makeOwnFile(int folderFd, const QByteArray& name)
{
    return ::openat(folderFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Whether what stands at `name` is the file open on `own` (a link at the name not followed).
bool ownFileAt(int folderFd, const QByteArray& name, int own)
{
    struct stat at {}, mine {};
    return ::fstatat(folderFd, name.constData(), &at, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(own, &mine) == 0
        && at.st_dev == mine.st_dev && at.st_ino == mine.st_ino;
}

// Renames `from` onto `to` where a file of ours, made there first, is all a plain rename
// can replace: where the file system has no flag against replacing and makes no hard
// link of the file (a file of someone else's under protected hard links, a link count
// at its bound), this still puts a file at a name without replacing a file of anyone
// else's. 0, or the errno (EEXIST where `to` is taken). A rename that reports a failure
// but was made all the same (a network file system answering a request sent again) has
// left `from` and replaced our file: it counts as made; our file is removed only while
// it stands at `to`.
int renameOntoOwnFile(int folderFd, const QByteArray& from, const QByteArray& to)
{
    const int own = makeOwnFile(folderFd, to);
    if (own < 0)
        return errno;
    int err = 0;
    if (::renameat(folderFd, from.constData(), folderFd, to.constData()) != 0) {
        err = errno;
        struct stat st {};
        if (ownFileAt(folderFd, to, own))
            ::unlinkat(folderFd, to.constData(), 0);
        else if (::fstatat(folderFd, from.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            err = 0;
    }
    ::close(own);
    return err;
}

// Renames what stands at `name` onto `aside`, where the file system has no flag against
// replacing: a file put back from there goes back by a hard link (renameNoReplace), so
// this is done only for what a hard link of this folder's file system can put back, as
// tried on what stands at the name itself (a hard link to a private name, removed at
// once); a folder, which no hard link and no rename onto a file can put back, stays
// where it is. 0, or the errno: ENOENT where nothing stands at the name, EISDIR where a
// folder does, ENOTSUP where no hard link of it can be made (nothing is moved then).
// A refusal seen with something else than a folder at the name is tried again a few
// times: a folder may have stood there for the try, exchanged meanwhile.
int moveOntoOwnFile(int folderFd, const QByteArray& name, const QByteArray& aside)
{
    const QByteArray probe = privateName();
    for (int attempt = 0;; ++attempt) {
        if (::linkat(folderFd, name.constData(), folderFd, probe.constData(), 0) == 0)
            break;
        struct stat st {};
        if (errno == ENOENT)
            return ENOENT;
        if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            return EISDIR;
        if (attempt == 7)
            return ENOTSUP;
    }
    ::unlinkat(folderFd, probe.constData(), 0);
    const int err = renameOntoOwnFile(folderFd, name, aside);
    return err == ENOTDIR ? EISDIR : err;
}

// Moves what stands at `name` to a new private name (aside), only where it can go back
// to its name without replacing anything: 0, or the errno (ENOENT where nothing stands
// there; where the file system has no flag against replacing, EISDIR for a folder at
// the name and ENOTSUP where it makes no hard links either, as moveOntoOwnFile).
int moveAside(int folderFd, const QByteArray& name, QByteArray& aside)
{
    int err = EEXIST;
    for (int attempt = 0; attempt < 8 && err == EEXIST; ++attempt) {
        aside = privateName();
        if (::renameat2(folderFd, name.constData(), folderFd, aside.constData(), RENAME_NOREPLACE) == 0)
            return 0;
        err = errno;
        if (err == EINVAL || err == ENOSYS)
            err = moveOntoOwnFile(folderFd, name, aside);
    }
    return err;
}

// Puts the file moved aside back at `name`; where another file took the name meanwhile,
// beside it under the first free name "<stem> (n)<extension>". The name it then bears:
// empty when it is back at `name`, and `aside` where it could not be put back (*err
// says why: no free name, or the put-back itself failed).
QByteArray putBack(int folderFd, const QByteArray& aside, const QByteArray& name, int* err)
{
    // A rename that never replaces, or its hard link; where the file moved cannot be
    // linked (another file was swapped in before the move, one the hard-link rules keep
    // from this process), a rename onto a file of ours made at the name.
    auto putAt = [&](const QByteArray& to) {
        const int e = renameNoReplace(folderFd, aside, to);
        return e == 0 || e == EEXIST ? e : renameOntoOwnFile(folderFd, aside, to);
    };
    *err = putAt(name);
    if (*err == 0)
        return {};
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray stem = dot > 0 ? name.left(dot) : name;
    const QByteArray extension = dot > 0 ? name.mid(dot) : QByteArray();
    for (int n = 1; n < 100 && *err == EEXIST; ++n) {
        const QByteArray beside = stem + " (" + QByteArray::number(n) + ')' + extension;
        *err = putAt(beside);
        if (*err == 0)
            return beside;
    }
    return aside;
}

// Opens what stands at `name` (moved aside, or where it cannot be, at its own name)
// without following a link and without waiting (a FIFO opens at once and is no regular
// file); a file this process may not read is looked at through an O_PATH descriptor,
// which gives no generation.
int openChecked(int folderFd, const QByteArray& name)
{
    const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || (errno != EACCES && errno != EPERM))
        return fd;
    return ::openat(folderFd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

bool FileIdentity::matches(const FileIdentity& now) const
{
    return sameButGeneration(*this, now) && (!hasGeneration || (now.hasGeneration && generation == now.generation));
}

bool FileIdentity::weak() const
{
    return known() && bornNs == 0 && !hasGeneration && modifiedNs % NsPerSecond == 0;
}

QString FileIdentity::text() const
{
    if (!known())
        return {};
    QString text = QString::number(device) + u':' + QString::number(inode) + u':' + QString::number(size) + u':'
        + QString::number(modifiedNs) + u':' + QString::number(bornNs);
    if (hasGeneration)
        text += u'+' + QString::number(generation);
    return text;
}

FileIdentity FileIdentity::fromText(const QString& text)
{
    QStringList parts = text.split(u':');
    if (parts.size() != 5)
        return {};
    // "born+generation" in a text that has one.
    const QStringList last = parts[4].split(u'+');
    if (last.size() > 2)
        return {};
    parts[4] = last[0];
    bool ok[6] = {false, false, false, false, false, true};
    FileIdentity id;
    id.device = parts[0].toULongLong(&ok[0]);
    id.inode = parts[1].toULongLong(&ok[1]);
    id.size = parts[2].toLongLong(&ok[2]);
    id.modifiedNs = parts[3].toLongLong(&ok[3]);
    id.bornNs = parts[4].toLongLong(&ok[4]);
    if (last.size() == 2) {
        id.generation = last[1].toUInt(&ok[5]);
        id.hasGeneration = true;
    }
    for (bool b : ok)
        if (!b)
            return {};
    if (id.size < -1)
        return {};
    return id;
}

FileIdentity identityOf(int fd)
{
    struct statx sx {};
    if (fd < 0 || ::statx(fd, "", AT_EMPTY_PATH, Wanted, &sx) != 0)
        return {};
    FileIdentity id = identityFrom(sx);
    // The kernel writes an int; a descriptor opened O_PATH, or a file system that keeps
    // no generation, does not answer.
    int generation = 0;
    if (id.known() && ::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0) {
        id.generation = quint32(generation);
        id.hasGeneration = true;
    }
    return id;
}

namespace {

// What was moved aside and not deleted goes back under its name (or beside it, where
// the name was taken meanwhile); `failure` is what stopped the removal, if anything.
Removal putBackAfter(int folderFd, const QByteArray& aside, const QByteArray& name, int failure, int* error,
                     QByteArray* keptAs)
{
    int err = 0;
    const QByteArray kept = putBack(folderFd, aside, name, &err);
    if (keptAs)
        *keptAs = kept;
    if (failure || err) {
        if (error)
            *error = failure ? failure : err;
        return Removal::Failed;
    }
    return kept.isEmpty() ? Removal::NotWritten : Removal::KeptBeside;
}

// The end of a removal whose move aside was not made (`moved`, moveAside's errno). On a
// file system that can neither rename without replacing nor make hard links, nothing is
// moved aside, since nothing could go back without replacing what took the name
// meanwhile: `stays` looks at what stands at the name, and the name is never deleted
// by itself there (a deletion by name deletes whatever was put there after the look).
Removal notMoved(int moved, const std::function<Removal()>& stays, int* error)
{
    if (moved == ENOENT)
        return Removal::Absent;
    if (moved == EISDIR)
        return Removal::NotWritten;
    if (moved == ENOTSUP)
        return stays();
    if (error)
        *error = moved;
    return Removal::Failed;
}

} // namespace

FileIdentity identityAt(int folderFd, const QByteArray& name, int* error)
{
    FileIdentity id = lookAt(folderFd, name, error);
    if (!id.known())
        return id;
    // The generation comes from an open descriptor: taken only where what was opened is
    // the file looked at.
    const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return id;
    const FileIdentity opened = identityOf(fd);
    ::close(fd);
    return opened.device == id.device && opened.inode == id.inode ? opened : id;
}

Removal removeIf(int folderFd, const QByteArray& name, const std::function<bool(const FileIdentity&)>& isIt,
                 int* error, QByteArray* keptAs)
{
    if (error)
        *error = 0;
    if (keptAs)
        keptAs->clear();
    if (!plainName(name))
        return Removal::Absent;
    int err = 0;
    if (!lookAt(folderFd, name, &err).known()) {
        if (err == ENOENT)
            return Removal::Absent;
        if (err == 0)
            return Removal::NotWritten; // a link, a folder or another kind
        if (error)
            *error = err;
        return Removal::Failed;
    }
    // What is deleted is what is checked: the name is moved aside, and the file moved is
    // checked through its own descriptor, so a file swapped in at the name meanwhile is
    // checked as well, and goes back.
    QByteArray aside;
    if (const int moved = moveAside(folderFd, name, aside)) {
        // Checked where it stands, through its own descriptor: anything but the file
        // asked for stays as it is, and so does that file, with ENOTSUP.
        return notMoved(moved, [&] {
            const int fd = openChecked(folderFd, name);
            if (fd < 0) {
                const int err = errno;
                if (err == ENOENT)
                    return Removal::Absent;
                if (err == ELOOP || err == ENXIO)
                    return Removal::NotWritten;
                if (error)
                    *error = err;
                return Removal::Failed;
            }
            const FileIdentity now = identityOf(fd);
            ::close(fd);
            if (!now.known() || !isIt(now))
                return Removal::NotWritten;
            if (error)
                *error = ENOTSUP;
            return Removal::Failed;
        }, error);
    }
    int failure = 0;
    const int fd = openChecked(folderFd, aside);
    if (fd < 0) {
        // A link or a socket is no regular file; anything else could not be looked at.
        if (errno != ELOOP && errno != ENXIO)
            failure = errno;
    } else {
        struct stat before {};
        const FileIdentity now = identityOf(fd);
        if (::fstat(fd, &before) != 0) {
            failure = errno;
        } else if (now.known() && isIt(now)) {
            if (::unlinkat(folderFd, aside.constData(), 0) != 0) {
                failure = errno;
            } else {
                // The link count of the file checked tells that the name deleted was its.
                struct stat after {};
                const bool itsName = ::fstat(fd, &after) == 0 && after.st_nlink < before.st_nlink;
                ::close(fd);
                if (itsName)
                    return Removal::Removed;
                // Another file was put at the private name between the check and the
                // deletion: the file checked was not deleted, wherever it stands now.
                if (error)
                    *error = EAGAIN;
                return Removal::Failed;
            }
        }
        ::close(fd);
    }
    return putBackAfter(folderFd, aside, name, failure, error, keptAs);
}

Removal removeLink(int folderFd, const QByteArray& name, int* error, QByteArray* keptAs)
{
    if (error)
        *error = 0;
    if (keptAs)
        keptAs->clear();
    if (!plainName(name))
        return Removal::Absent;
    struct stat st {};
    // The end of the removal when no link stands at the name.
    auto noLinkAtName = [&]() -> std::optional<Removal> {
        if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return Removal::Absent;
            if (error)
                *error = errno;
            return Removal::Failed;
        }
        if (!S_ISLNK(st.st_mode))
            return Removal::NotWritten;
        return std::nullopt;
    };
    if (const std::optional<Removal> end = noLinkAtName())
        return *end;
    QByteArray aside;
    if (const int moved = moveAside(folderFd, name, aside)) {
        // A link that cannot be moved aside stays (ENOTSUP), and anything else at the name.
        return notMoved(moved, [&] {
            if (const std::optional<Removal> end = noLinkAtName())
                return *end;
            if (error)
                *error = ENOTSUP;
            return Removal::Failed;
        }, error);
    }
    int failure = 0;
    if (::fstatat(folderFd, aside.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        failure = errno;
    else if (S_ISLNK(st.st_mode) && ::unlinkat(folderFd, aside.constData(), 0) == 0)
        return Removal::Removed;
    else if (S_ISLNK(st.st_mode))
        failure = errno;
    return putBackAfter(folderFd, aside, name, failure, error, keptAs);
}

Removal removeWritten(int folderFd, const QByteArray& name, const FileIdentity& written, int* error,
                      QByteArray* keptAs)
{
    if (error)
        *error = 0;
    if (keptAs)
        keptAs->clear();
    if (!plainName(name))
        return Removal::Absent;
    // A first look by name, which moves and opens nothing: another file stays as it is,
    // and so does the file a weak identity would take for the one written.
    const FileIdentity now = lookAt(folderFd, name);
    if (now.known() && !sameButGeneration(written, now))
        return Removal::NotWritten;
    if (now.known() && written.weak())
        return Removal::WeakIdentity;
    return removeIf(folderFd, name, [&](const FileIdentity& opened) { return written.matches(opened); }, error,
                    keptAs);
}

} // namespace files
