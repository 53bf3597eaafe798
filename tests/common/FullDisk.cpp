/*
 * Test helpers for running out of space. FileSizeLimit lowers the process's file-size limit for
 * its lifetime. SmallVolume mounts a size-limited tmpfs on a folder when running as root and can
 * fill it to the last byte. Each destructor undoes what its constructor set up.
 */
#include "tests/common/FullDisk.h"
#include "tests/common/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // SIGXFSZ is ignored, so a write past the limit fails with an error instead of ending the
    // process.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &oldAction_);
    rlimit limit = old_;
    limit.rlim_cur = rlim_t(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::sigaction(SIGXFSZ, &oldAction_, nullptr);
}

SmallVolume::SmallVolume(const QString& name, qint64 bytes)
    : path_(name.startsWith(QLatin1Char('/')) ? name : makeFolder(name))
{
    QDir().mkpath(path_);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    // Only root tries the mount; otherwise mounted_ stays false and the folder is an ordinary one.
    mounted_ = ::geteuid() == 0
               && ::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                          options.constData())
                      == 0;
}

SmallVolume::~SmallVolume()
{
    if (mounted_)
        ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
}

void SmallVolume::fill() const
{
    const QByteArray filler = QFile::encodeName(path_ + QStringLiteral("/filler"));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    static const QByteArray block(4096, 'f');
    // Blocks are written until a write fails or writes nothing; an interrupted write is retried.
    for (;;) {
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    // Whatever is left is smaller than a block: take it byte by byte.
    while (::write(fd, "f", 1) == 1) {
    }
    ::close(fd);
}

} // namespace testsupport
