/*
 * Helpers for mail attachments: whether a path names a regular file, its absolute path, its shown
 * name, and a MIME type guessed from the name and the first 16 KiB.
 */
#include "platform/mail/Attachments.h"

#include "platform/automation/FileNames.h"

#include <QDir>
#include <QMimeDatabase>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mail {

bool isAttachableFile(const QString& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts, while directories and
    // devices do not.
    return !path.isEmpty() && ::stat(fsname::encode(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString absoluteFilePath(const QString& path)
{
    return QDir::cleanPath(fsname::absolute(path));
}

QString attachmentName(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return fsname::display(fsname::nameOf(p));
}

QByteArray attachmentType(const QString& path)
{
    QByteArray head;
    // The non-blocking open keeps a FIFO from stalling. A file that cannot be read still gets a
    // type from its name alone.
    const int fd = ::open(fsname::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        head.resize(16 * 1024);
        const ssize_t n = ::read(fd, head.data(), size_t(head.size()));
        head.resize(n > 0 ? qsizetype(n) : 0);
        ::close(fd);
    }
    const QByteArray name = QMimeDatabase().mimeTypeForFileNameAndData(attachmentName(path), head).name().toLatin1();
    return name.isEmpty() ? QByteArrayLiteral("application/octet-stream") : name;
}

} // namespace mail
