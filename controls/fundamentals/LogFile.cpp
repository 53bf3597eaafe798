#include "controls/fundamentals/LogFile.h"

#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/files/SaveFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly::logfile {

namespace {

[[noreturn]] void fail(int err, const QString& path)
{
    qint32 n = automation::ErrPathFileAccess;
    switch (err) {
    case ENOENT: n = automation::ErrFileNotFound; break;
    case ENOTDIR: n = automation::ErrPathNotFound; break;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: n = automation::ErrPermissionDenied; break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: n = automation::ErrDiskFull; break;
    case ENOMEM: n = automation::ErrOutOfMemory; break;
    default: break;
    }
    throw automation::Error(n, {}, path);
}

// The log's folder is the application's, which the host names: paths go to the kernel
// as their bytes, so that a folder whose name is not valid UTF-8 keeps the log.
QByteArray native(const QString& path) { return fsname::encode(path); }

// Opens without waiting (a FIFO planted under the name would block the open for
// good) and accepts regular files only.
int openRegular(const QString& path, int flags)
{
    const int fd = ::open(native(path).constData(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
    if (fd < 0)
        fail(errno, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        fail(err, path);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

File::~File()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::unique_ptr<File> File::openAppend(const QString& path)
{
    if (path.isEmpty())
        fail(ENOENT, path);
    return std::unique_ptr<File>(new File(openRegular(path, O_WRONLY | O_APPEND)));
}

std::unique_ptr<File> File::create(const QString& path)
{
    if (path.isEmpty())
        fail(ENOENT, path);
    const int fd = openRegular(path, O_WRONLY | O_CREAT | O_TRUNC);
    ::fchmod(fd, 0600);
    return std::unique_ptr<File>(new File(fd));
}

void File::writeLine(const QString& text)
{
    if (fd_ < 0)
        throw automation::Error(automation::ErrBadFileNameOrNumber);
    const QByteArray bytes = (text + QStringLiteral("\r\n")).toUtf8();
    if (const int err = files::appendWhole(fd_, bytes))
        fail(err, {});
}

void File::close()
{
    const int fd = fd_;
    fd_ = -1;
    // A file system that reports a failed write only at close (a network volume) is
    // heard here.
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR)
        fail(errno, {});
}

bool exists(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st {};
    return ::stat(native(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void remove(const QString& path)
{
    if (::unlink(native(path).constData()) != 0)
        fail(errno, path);
}

} // namespace tessaly::logfile
