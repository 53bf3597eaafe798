#include "platform/files/ReadFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace files {

bool isNullDevice(const struct stat& st) { return S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3); }

QString kindOf(const struct stat& st)
{
    switch (st.st_mode & S_IFMT) {
    case S_IFIFO: return QStringLiteral("a FIFO");
    case S_IFSOCK: return QStringLiteral("a socket");
    case S_IFCHR: return QStringLiteral("a character device");
    case S_IFBLK: return QStringLiteral("a block device");
    case S_IFDIR: return QStringLiteral("a folder");
    case S_IFLNK: return QStringLiteral("a link");
    default: return QStringLiteral("a regular file");
    }
}

namespace {

QString sizeText(qint64 bytes)
{
    if (bytes >= MiB && bytes % MiB == 0)
        return QString::number(bytes / MiB) + QStringLiteral(" MiB");
    if (bytes >= KiB && bytes % KiB == 0)
        return QString::number(bytes / KiB) + QStringLiteral(" KiB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}

// "it is a FIFO, not a regular file"; "it leads to ..." where a link stands at path.
QString refusal(const QByteArray& path, const struct stat& st)
{
    struct stat at {};
    const bool link = ::lstat(path.constData(), &at) == 0 && S_ISLNK(at.st_mode);
    return (link ? QStringLiteral("it leads to ") : QStringLiteral("it is ")) + kindOf(st)
           + QStringLiteral(", not a regular file");
}

} // namespace

int openRegularFile(const QByteArray& path, struct stat& st, SaveStatus& status, int flags, bool acceptNull)
{
    st = {};
    status.path = path;
    status.error = 0;
    status.reason.clear();
    if (path.isEmpty()) {
        status.error = ENOENT;
        return -1;
    }
    const int fd = ::open(path.constData(), O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags, 0666);
    if (fd < 0) {
        status.error = errno;
        // A socket, or a device without its driver, cannot be opened at all; a link is
        // not followed where the caller said so: say what stands there.
        struct stat at {};
        if (status.error == ENXIO && ::stat(path.constData(), &at) == 0 && !S_ISREG(at.st_mode)) {
            st = at;
            status.reason = refusal(path, at);
        } else if (status.error == ELOOP && (flags & O_NOFOLLOW) && ::lstat(path.constData(), &at) == 0
                   && S_ISLNK(at.st_mode)) {
            st = at;
            status.reason = QStringLiteral("it is a link, not a regular file");
        }
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        status.error = errno;
        ::close(fd);
        st = {};
        return -1;
    }
    if (S_ISREG(st.st_mode) || (acceptNull && isNullDevice(st)))
        return fd;
    ::close(fd);
    status.error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    status.reason = refusal(path, st);
    return -1;
}

SaveStatus readFile(const QByteArray& path, QByteArray& out, qint64 bound, int flags)
{
    struct stat st {};
    return readFile(path, out, bound, flags, st);
}

SaveStatus readFile(const QByteArray& path, QByteArray& out, qint64 bound, int flags, struct stat& st)
{
    out.clear();
    SaveStatus status;
    status.step = QStringLiteral("read");
    const int fd = openRegularFile(path, st, status, flags, true);
    if (fd < 0)
        return status;
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return status; // the null device keeps nothing: read as empty
    }
    const QString tooLarge = QStringLiteral("it is larger than ") + sizeText(bound);
    if (st.st_size > bound) {
        ::close(fd);
        status.error = EOVERFLOW;
        status.reason = tooLarge;
        return status;
    }
    // The size is a hint: the file may grow or shrink while it is read. The bytes it
    // gives up to that size go straight into their place; more go through a buffer.
    out.resize(qsizetype(st.st_size));
    qsizetype got = 0;
    char buffer[65536];
    for (;;) {
        const bool inPlace = got < out.size();
        const ssize_t n = inPlace ? ::read(fd, out.data() + got, size_t(out.size() - got))
                                  : ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            status.error = errno;
            break;
        }
        if (got + n > bound) {
            status.error = EOVERFLOW;
            status.reason = tooLarge;
            break;
        }
        if (!inPlace)
            out.append(buffer, n);
        got += n;
    }
    out.truncate(got);
    ::close(fd);
    if (!status.ok())
        out.clear();
    return status;
}

} // namespace files
