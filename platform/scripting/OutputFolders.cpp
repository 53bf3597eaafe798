/*
 * Keeps the identities of output folders and written files, and deletes files only through a
 * folder descriptor whose identity matches a recorded one. folderIdentity reads device, inode,
 * birth time and generation from an opened folder; ClearedFolder opens the folder once without
 * following a link at its name and stays open only on a match, and every removal then goes through
 * files::removeIf or files::removeWritten by a name relative to that descriptor. Folder and file
 * identities are turned into text for the settings records and read back from it. The picture
 * checks compare files by device and inode, so a picture under another name is still recognised.
 */
#include "platform/scripting/OutputFolders.h"

#include "platform/automation/FileNames.h"

#include <QSet>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <utility>

namespace scripting {

namespace {

// The identity of the folder open on fd, with its generation where the file system
// answers; not known for anything but a folder.
FolderIdentity folderIdentityOf(int fd)
{
    // statx on the descriptor itself (empty path with AT_EMPTY_PATH) describes exactly the opened
    // folder with no second path lookup. A failure, anything but a folder, or no inode in the mask
    // gives the unknown identity.
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO | STATX_BTIME, &sx) != 0
        || !S_ISDIR(sx.stx_mode) || !(sx.stx_mask & STATX_INO))
        return {};
    FolderIdentity id;
    // makedev rebuilds the single device number that stat's st_dev holds, from statx's split major
    // and minor.
    id.device = quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    id.inode = quint64(sx.stx_ino);
    // bornNs stays 0 when the file system reports no birth time, and matches then ignores it.
    // Example: tv_sec 2 and tv_nsec 5 give 2000000005.
    if (sx.stx_mask & STATX_BTIME)
        id.bornNs = qint64(sx.stx_btime.tv_sec) * 1000000000 + qint64(sx.stx_btime.tv_nsec);
    // The kernel writes an int.
    int generation = 0;
    // The ioctl fails on file systems without generation numbers; hasGeneration then stays false,
    // and matches ignores the generation.
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0) {
        id.generation = quint32(generation);
        id.hasGeneration = true;
    }
    return id;
}

QByteArray folderBytes(const QString& folder)
{
    QString path = folder;
    // Trailing slashes are cut, so "/a/b//" becomes "/a/b" while "/" stays. Without this, lstat in
    // IsLinkAtName would follow a link named with a trailing slash.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return fsname::encode(path);
}

} // namespace

bool FolderIdentity::matches(const FolderIdentity& now) const
{
    // An unknown recorded identity never matches. Birth time and generation decide only when both
    // sides have one.
    return known() && device == now.device && inode == now.inode
        && (bornNs == 0 || now.bornNs == 0 || bornNs == now.bornNs)
        && (!hasGeneration || !now.hasGeneration || generation == now.generation);
}

QString FolderIdentity::text() const
{
    if (!known())
        return {};
    // Example: device 2049, inode 12, bornNs 0 and generation 7 give "2049:12:0+7".
    QString text = QString::number(device) + u':' + QString::number(inode) + u':' + QString::number(bornNs);
    if (hasGeneration)
        text += u'+' + QString::number(generation);
    return text;
}

FolderIdentity FolderIdentity::fromText(const QString& text)
{
    const QStringList parts = text.split(u':');
    // Two parts are an older record without a birth time; bornNs then stays 0 and hasGeneration
    // false.
    if (parts.size() != 2 && parts.size() != 3)
        return {};
    bool okDevice = false, okInode = false, okBorn = true, okGeneration = true;
    FolderIdentity id{parts[0].toULongLong(&okDevice), parts[1].toULongLong(&okInode)};
    if (parts.size() == 3) {
        // "born+generation" in a record that has one.
        const QStringList last = parts[2].split(u'+');
        // A third part such as "5+6+7" is rejected.
        if (last.size() > 2)
            return {};
        id.bornNs = last[0].toLongLong(&okBorn);
        if (last.size() == 2) {
            id.generation = last[1].toUInt(&okGeneration);
            id.hasGeneration = true;
        }
    }
    // A field that fails to parse gives the unknown identity, never a partial one.
    return okDevice && okInode && okBorn && okGeneration ? id : FolderIdentity{};
}

FolderIdentity folderIdentity(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    const int fd = ::open(folderBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    const FolderIdentity id = folderIdentityOf(fd);
    ::close(fd);
    return id;
}

ClearedFolder::ClearedFolder(const QString& folder, const FolderIdentity& expected)
{
    if (folder.isEmpty() || !expected.known())
        return;
    // O_NOFOLLOW makes the open fail when a link stands at the last component, which leaves the
    // object closed.
    const int fd = ::open(folderBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // On a mismatch the descriptor is closed, so isOpen is false and later removals report EBADF.
    if (!expected.matches(folderIdentityOf(fd))) {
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
    // Entries are read relative to the open descriptor. Only those whose status shows a regular
    // file are kept.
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
    // Checked as it is moved aside: a link or folder put at the name meanwhile goes back.
    int error = 0;
    // The predicate accepts any regular file found once the name is moved aside; kinds that may
    // not be deleted are handled by files::removeIf.
    files::removeIf(fd_, name, [](const files::FileIdentity&) { return true; }, &error);
    return error;
}

ClearedFolder::Removal ClearedFolder::removeWrittenFile(const QByteArray& name, const files::FileIdentity& written,
                                                       int* error, QByteArray* keptAs) const
{
    if (fd_ < 0) {
        if (keptAs)
            keptAs->clear();
        if (error)
            *error = EBADF;
        return Removal::Failed;
    }
    return files::removeWritten(fd_, name, written, error, keptAs);
}

ClearedFolder::Removal RemoveWrittenFile(const QString& path, const files::FileIdentity& written, int* error,
                                         QByteArray* keptAs)
{
    // The outputs are reset first, so a caller never reads values left from before the call.
    if (error)
        *error = 0;
    if (keptAs)
        keptAs->clear();
    const QByteArray bytes = fsname::encode(path);
    // Example: "x.pdf" gives folder "." and name "x.pdf"; "/x" gives "/" and "x"; "/a/b/x" gives
    // "/a/b" and "x".
    const qsizetype slash = bytes.lastIndexOf('/');
    const QByteArray name = bytes.mid(slash + 1);
    const QByteArray folder = slash < 0    ? QByteArrayLiteral(".")
                              : slash == 0 ? QByteArrayLiteral("/")
                                           : bytes.left(slash);
    // The folder is the one its name leads to now; what decides is the file found in it.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // A missing folder cannot hold the file, so this is Absent rather than a failure, and
        // error stays 0.
        if (err == ENOENT || err == ENOTDIR)
            return ClearedFolder::Removal::Absent;
        if (error)
            *error = err;
        return ClearedFolder::Removal::Failed;
    }
    const ClearedFolder::Removal r = files::removeWritten(fd, name, written, error, keptAs);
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
        // The loop stops at the fifth colon, or leaves at at -1 when there are fewer. Example:
        // "2049:12:300:5:0:a:b.txt" gives the name "a:b.txt", so a name may hold colons.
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
        // stat follows links, so a picture named through a link counts as the file it leads to.
        // Only regular files enter the set.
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
    // The link rule is checked first, so a link at the folder's name refuses even when there are
    // no pictures.
    if (IsLinkAtName(folder))
        return ClearRefusal::Link;
    const QSet<FileKey> ids = identitiesOf(pictures);
    if (ids.isEmpty())
        return ClearRefusal::None;
    ClearRefusal result = ClearRefusal::None;
    // The callback returns false once a picture is found, which ends the walk. When the folder is
    // missing, the walk's result is not looked at and the answer stays None.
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
        // lstat, unlike the stat in identitiesOf, never follows a link, so a path that is a link
        // never counts even when it leads to one of files.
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
    // -1 tells a replaced or unopened folder apart from a folder where nothing was deleted.
    if (!opened.isOpen())
        return -1;
    const QSet<FileKey> keep = identitiesOf(pictures);
    const QList<QByteArray> names = opened.regularFiles();
    qsizetype deleted = 0;
    for (const QByteArray& name : names) {
        // Checked again as it goes, moved aside: a picture put there meanwhile stays.
        const files::Removal r = files::removeIf(opened.fd(), name, [&](const files::FileIdentity& now) {
            // The identity is read after the name is moved aside, so a picture standing there at
            // that moment stays. Only Removed is counted.
            return !keep.contains({dev_t(now.device), ino_t(now.inode)});
        });
        if (r == files::Removal::Removed)
            ++deleted;
    }
    return deleted;
}

} // namespace scripting
