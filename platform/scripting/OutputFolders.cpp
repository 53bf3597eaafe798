#include "platform/scripting/OutputFolders.h"

#include "platform/automation/FileNames.h"

#include <QSet>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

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
    if (fd_ < 0)
        return names;
    fsname::walkFolderAt(fd_, [&](const fsname::FolderEntry& e) {
        struct stat st {};
        if (e.status(st, false) && S_ISREG(st.st_mode))
            names << e.bytes();
        return true;
    });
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

namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

// The identities of the picture files that exist (links followed: a picture is its file).
QSet<FileIdentity> identitiesOf(const QStringList& pictures)
{
    QSet<FileIdentity> out;
    for (const QString& p : pictures) {
        if (p.isEmpty())
            continue;
        struct stat st {};
        if (::stat(fsname::encode(p).constData(), &st) == 0 && S_ISREG(st.st_mode))
            out.insert({st.st_dev, st.st_ino});
    }
    return out;
}

} // namespace

bool IsLinkAtName(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st {};
    return ::lstat(folderBytes(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

ClearRefusal FolderClearRefusal(const QString& folder, const QStringList& pictures)
{
    if (IsLinkAtName(folder))
        return ClearRefusal::Link;
    const QSet<FileIdentity> ids = identitiesOf(pictures);
    if (ids.isEmpty())
        return ClearRefusal::None;
    ClearRefusal result = ClearRefusal::None;
    fsname::walkFolder(fsname::decode(folderBytes(folder)), [&](const fsname::FolderEntry& e) {
        struct stat st {};
        if (e.status(st, false) && S_ISREG(st.st_mode) && ids.contains({st.st_dev, st.st_ino}))
            result = ClearRefusal::Picture;
        return result == ClearRefusal::None;
    });
    return result;
}

qsizetype IndexOfOneOfFiles(const QStringList& paths, const QStringList& files)
{
    const QSet<FileIdentity> ids = identitiesOf(files);
    if (ids.isEmpty())
        return -1;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        struct stat st {};
        if (::lstat(fsname::encode(paths[i]).constData(), &st) == 0 && S_ISREG(st.st_mode)
            && ids.contains({st.st_dev, st.st_ino}))
            return i;
    }
    return -1;
}

qsizetype ClearFolderFiles(const QString& folder, const QStringList& pictures,
                           const FolderIdentity& counted)
{
    const ClearedFolder opened(folder, counted);
    if (!opened.isOpen())
        return -1;
    const QSet<FileIdentity> keep = identitiesOf(pictures);
    const QList<QByteArray> names = opened.regularFiles();
    qsizetype deleted = 0;
    for (const QByteArray& name : names) {
        // Checked again just before it goes: a picture put there meanwhile stays.
        struct stat st {};
        if (::fstatat(opened.fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && !keep.contains({st.st_dev, st.st_ino}) && opened.removeFile(name) == 0)
            ++deleted;
    }
    return deleted;
}

} // namespace scripting
