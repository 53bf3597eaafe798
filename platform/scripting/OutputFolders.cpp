#include "platform/scripting/OutputFolders.h"

#include "platform/automation/FileNames.h"

#include <QSet>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <utility>

namespace scripting {

namespace {

// The identity of the folder at `path` relative to `at` (flags as statx takes them); not
// known for anything but a folder.
FolderIdentity folderIdentityAt(int at, const char* path, int flags)
{
    struct statx sx {};
    if (::statx(at, path, flags | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO | STATX_BTIME, &sx) != 0
        || !S_ISDIR(sx.stx_mode) || !(sx.stx_mask & STATX_INO))
        return {};
    FolderIdentity id;
    id.device = quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    id.inode = quint64(sx.stx_ino);
    if (sx.stx_mask & STATX_BTIME)
        id.bornNs = qint64(sx.stx_btime.tv_sec) * 1000000000 + qint64(sx.stx_btime.tv_nsec);
    return id;
}

bool plainName(const QByteArray& name)
{
    return !name.isEmpty() && !name.contains('/') && name != "." && name != "..";
}

QByteArray folderBytes(const QString& folder)
{
    QString path = folder;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return fsname::encode(path);
}

} // namespace

bool FolderIdentity::matches(const FolderIdentity& now) const
{
    return known() && device == now.device && inode == now.inode
        && (bornNs == 0 || now.bornNs == 0 || bornNs == now.bornNs);
}

QString FolderIdentity::text() const
{
    return known() ? QString::number(device) + u':' + QString::number(inode) + u':' + QString::number(bornNs)
                   : QString();
}

FolderIdentity FolderIdentity::fromText(const QString& text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() != 2 && parts.size() != 3)
        return {};
    bool okDevice = false, okInode = false, okBorn = true;
    FolderIdentity id{parts[0].toULongLong(&okDevice), parts[1].toULongLong(&okInode)};
    if (parts.size() == 3)
        id.bornNs = parts[2].toLongLong(&okBorn);
    return okDevice && okInode && okBorn ? id : FolderIdentity{};
}

FolderIdentity folderIdentity(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    return folderIdentityAt(AT_FDCWD, folderBytes(folder).constData(), 0);
}

ClearedFolder::ClearedFolder(const QString& folder, const FolderIdentity& expected)
{
    if (folder.isEmpty() || !expected.known())
        return;
    const int fd = ::open(folderBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    if (!expected.matches(folderIdentityAt(fd, "", AT_EMPTY_PATH))) {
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
    if (!plainName(name))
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

ClearedFolder::Removal ClearedFolder::removeWrittenFile(const QByteArray& name, const files::FileIdentity& written,
                                                       int* error) const
{
    if (fd_ < 0) {
        if (error)
            *error = EBADF;
        return Removal::Failed;
    }
    return files::removeWritten(fd_, name, written, error);
}

ClearedFolder::Removal RemoveWrittenFile(const QString& path, const files::FileIdentity& written, int* error)
{
    if (error)
        *error = 0;
    const QByteArray bytes = fsname::encode(path);
    const qsizetype slash = bytes.lastIndexOf('/');
    const QByteArray name = bytes.mid(slash + 1);
    const QByteArray folder = slash < 0    ? QByteArrayLiteral(".")
                              : slash == 0 ? QByteArrayLiteral("/")
                                           : bytes.left(slash);
    // The folder is the one its name leads to now; what decides is the file found in it.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return ClearedFolder::Removal::Absent;
        if (error)
            *error = err;
        return ClearedFolder::Removal::Failed;
    }
    const ClearedFolder::Removal r = files::removeWritten(fd, name, written, error);
    ::close(fd);
    return r;
}

QString WrittenFileNames(const QList<WrittenFile>& written)
{
    QStringList names;
    for (const WrittenFile& w : written)
        names << w.name;
    return names.join(u'/');
}

QString WrittenFileIdentities(const QList<WrittenFile>& written)
{
    QStringList ids;
    for (const WrittenFile& w : written)
        if (w.written.known())
            ids << w.written.text() + u':' + w.name;
    return ids.join(u'/');
}

QList<WrittenFile> WrittenFilesOfRecord(const QString& names, const QString& identities)
{
    // "<device>:<inode>:<size>:<modified>:<born>:<name>": the name follows the fifth ":".
    QHash<QString, files::FileIdentity> byName;
    for (const QString& entry : identities.split(u'/', Qt::SkipEmptyParts)) {
        qsizetype at = -1;
        for (int i = 0; i < 5 && (at = entry.indexOf(u':', at + 1)) >= 0; ++i) {
        }
        if (at < 0)
            continue;
        const files::FileIdentity id = files::FileIdentity::fromText(entry.left(at));
        if (id.known())
            byName.insert(entry.mid(at + 1), id);
    }
    QList<WrittenFile> out;
    for (const QString& name : names.split(u'/', Qt::SkipEmptyParts))
        out.append({name, byName.value(name)});
    return out;
}

namespace {

using FileKey = std::pair<dev_t, ino_t>;

// The identities of the picture files that exist (links followed: a picture is its file).
QSet<FileKey> identitiesOf(const QStringList& pictures)
{
    QSet<FileKey> out;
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
    const QSet<FileKey> ids = identitiesOf(pictures);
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
    const QSet<FileKey> ids = identitiesOf(files);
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
    const QSet<FileKey> keep = identitiesOf(pictures);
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
