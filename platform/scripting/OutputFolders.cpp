#include "platform/scripting/OutputFolders.h"

#include "platform/automation/FileNames.h"

#include <QStringList>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scripting {

namespace {

FolderIdentity identityOf(const struct stat& st)
{
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

QByteArray folderBytes(const QString& folder)
{
    QString path = folder;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return fsname::encode(path);
}

} // namespace

QString FolderIdentity::text() const
{
    return known() ? QString::number(device) + u':' + QString::number(inode) : QString();
}

FolderIdentity FolderIdentity::fromText(const QString& text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() != 2)
        return {};
    bool okDevice = false, okInode = false;
    const FolderIdentity id{parts[0].toULongLong(&okDevice), parts[1].toULongLong(&okInode)};
    return okDevice && okInode ? id : FolderIdentity{};
}

FolderIdentity folderIdentity(const QString& folder)
{
    struct stat st {};
    if (folder.isEmpty() || ::stat(folderBytes(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return identityOf(st);
}

ClearedFolder::ClearedFolder(const QString& folder, const FolderIdentity& expected)
{
    if (folder.isEmpty() || !expected.known())
        return;
    const int fd = ::open(folderBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(identityOf(st) == expected)) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

ClearedFolder::~ClearedFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

QList<QByteArray> ClearedFolder::regularFiles() const
{
    QList<QByteArray> names;
    // The entries are read through a descriptor of their own, the folder's stays open.
    const int fd = fd_ < 0 ? -1 : ::dup(fd_);
    DIR* d = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!d) {
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    ::rewinddir(d);
    while (const dirent* e = ::readdir(d)) {
        struct stat st {};
        if (::fstatat(fd_, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            names << QByteArray(e->d_name);
    }
    ::closedir(d); // closes fd
    return names;
}

int ClearedFolder::removeFile(const QByteArray& name) const
{
    if (fd_ < 0)
        return EBADF;
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..")
        return 0;
    struct stat st {};
    if (::fstatat(fd_, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISREG(st.st_mode))
        return 0;
    if (::unlinkat(fd_, name.constData(), 0) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

} // namespace scripting
