#include "platform/files/FileIdentity.h"

#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace files {

namespace {

constexpr unsigned Needed = STATX_INO | STATX_SIZE | STATX_MTIME;
constexpr unsigned Wanted = STATX_TYPE | Needed | STATX_BTIME;

qint64 nanoseconds(const struct statx_timestamp& t) { return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_nsec); }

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

} // namespace

bool FileIdentity::matches(const FileIdentity& now) const
{
    return known() && device == now.device && inode == now.inode && modifiedNs == now.modifiedNs
        && (size < 0 || size == now.size) && (bornNs == 0 || bornNs == now.bornNs);
}

QString FileIdentity::text() const
{
    if (!known())
        return {};
    return QString::number(device) + u':' + QString::number(inode) + u':' + QString::number(size) + u':'
        + QString::number(modifiedNs) + u':' + QString::number(bornNs);
}

FileIdentity FileIdentity::fromText(const QString& text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() != 5)
        return {};
    bool ok[5] = {};
    FileIdentity id;
    id.device = parts[0].toULongLong(&ok[0]);
    id.inode = parts[1].toULongLong(&ok[1]);
    id.size = parts[2].toLongLong(&ok[2]);
    id.modifiedNs = parts[3].toLongLong(&ok[3]);
    id.bornNs = parts[4].toLongLong(&ok[4]);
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
    return identityFrom(sx);
}

FileIdentity identityAt(int folderFd, const QByteArray& name, int* error)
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

Removal removeWritten(int folderFd, const QByteArray& name, const FileIdentity& written, int* error)
{
    if (error)
        *error = 0;
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..")
        return Removal::Absent;
    int err = 0;
    const FileIdentity now = identityAt(folderFd, name, &err);
    if (!now.known()) {
        if (err == ENOENT)
            return Removal::Absent;
        if (err == 0)
            return Removal::NotWritten; // a link, a folder or another kind
        if (error)
            *error = err;
        return Removal::Failed;
    }
    if (!written.matches(now))
        return Removal::NotWritten;
    if (::unlinkat(folderFd, name.constData(), 0) != 0) {
        if (errno == ENOENT)
            return Removal::Absent;
        if (error)
            *error = errno;
        return Removal::Failed;
    }
    return Removal::Removed;
}

} // namespace files
