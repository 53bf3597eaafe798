// Copying a folder whole (FileSystem.h): regular files and folders only, nothing
// followed through a link, nothing replaced.

#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/scripting/FileCopy.h"
#include "platform/scripting/FileSystem.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scripting {

namespace {

QByteArray native(const QString& path) { return fsname::encode(path); }

QString join(const QString& folder, const QByteArray& name) { return folder + QLatin1Char('/') + fsname::decode(name); }

struct Entry {
    QByteArray name;
    mode_t mode = 0;
};

std::vector<Entry> entriesOf(const QString& folder)
{
    std::vector<Entry> out;
    bool openFailed = false;
    const int err = fsname::walkFolder(folder, [&](const fsname::FolderEntry& e) {
        struct stat st {};
        if (e.status(st, false))
            out.push_back({e.bytes(), st.st_mode});
        return true;
    }, fsname::FolderLink::Refuse, &openFailed);
    if (openFailed)
        raiseFromErrno(err == ENOTDIR || err == ELOOP ? ENOENT : err, folder);
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return out;
}


// Copies one regular file to a new file. A source that is found to be no regular file
// when it is opened is passed over (false) where passOver says so, as the folder copy
// passes over what its listing shows to be no regular file; else refused.
bool copyNew(const QString& from, const QString& to, bool passOver)
{
    struct stat src {};
    files::SaveStatus opened;
    const int in = openCopySource(from, src, O_NOFOLLOW, opened);
    if (in < 0) {
        if (passOver && !opened.reason.isEmpty())
            return false;
        raiseSourceFailure(from, opened);
    }
    const QByteArray toNative = native(to);
    const int out = ::open(toNative.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        raiseFromErrno(e, to);
    }
    copyOpenedFile(in, src, from, out, toNative, to);
    return true;
}

void copyTree(const QString& from, const QString& to)
{
    const std::vector<Entry> list = entriesOf(from);
    if (::mkdir(native(to).constData(), 0777) != 0)
        raiseFromErrno(errno, to);
    for (const Entry& e : list) {
        if (S_ISREG(e.mode))
            copyNew(join(from, e.name), join(to, e.name), true);
        else if (S_ISDIR(e.mode))
            copyTree(join(from, e.name), join(to, e.name));
    }
}

} // namespace

void CopyNewFile(const QString& from, const QString& to) { copyNew(from, to, false); }

void CopyFolder(const QString& source, const QString& destination)
{
    QString from = source, to = destination;
    while (from.size() > 1 && from.endsWith(QLatin1Char('/')))
        from.chop(1);
    while (to.size() > 1 && to.endsWith(QLatin1Char('/')))
        to.chop(1);
    struct stat st {};
    if (::lstat(native(from).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        automation::raise(automation::ErrPathNotFound, QString(), QStringLiteral("Path not found: ") + source);
    if (::lstat(native(to).constData(), &st) == 0)
        automation::raise(automation::ErrFileExists, QString(), QStringLiteral("File already exists: ") + destination);
    // A destination inside the source would copy itself without end.
    const QString parent = fsname::folderOf(to);
    const QString canonFrom = fsname::realPath(from);
    const QString canonParent = fsname::realPath(parent);
    if (canonFrom == QLatin1String("/") || canonParent == canonFrom || canonParent.startsWith(canonFrom + QLatin1Char('/')))
        automation::raise(automation::ErrPermissionDenied, QString(), QStringLiteral("Permission denied: ") + destination);
    copyTree(from, to);
}

} // namespace scripting
