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

SaveStatus readFile(const QByteArray& path, QByteArray& out, qint64 bound, int flags)
{
    out.clear();
    SaveStatus status;
    status.path = path;
    status.step = QStringLiteral("read");
    if (path.isEmpty()) {
        status.error = ENOENT;
        return status;
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags, 0666);
    if (fd < 0) {
        status.error = errno;
        // A socket, or a device without its driver, cannot be opened at all: say what it is.
        struct stat st {};
        if (status.error == ENXIO && ::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            status.reason = refusal(path, st);
        return status;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        status.error = errno;
        ::close(fd);
        return status;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (isNullDevice(st))
            return status; // keeps nothing: read as empty
        status.error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        status.reason = refusal(path, st);
        return status;
    }
    const QString tooLarge = QStringLiteral("it is larger than ") + sizeText(bound);
    if (st.st_size > bound) {
        ::close(fd);
        status.error = EOVERFLOW;
        status.reason = tooLarge;
        return status;
    }
    // The size is a hint: the file may grow or shrink while it is read.
    out.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            status.error = errno;
            break;
        }
        if (out.size() + n > bound) {
            status.error = EOVERFLOW;
            status.reason = tooLarge;
            break;
        }
        out.append(buffer, n);
    }
    ::close(fd);
    if (!status.ok())
        out.clear();
    return status;
}

} // namespace files
