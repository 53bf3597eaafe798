#include "platform/database/AlbumFiles.h"

#include "platform/automation/FileNames.h"
#include "platform/files/ReadFile.h"

#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace database::detail {

namespace {

const char* const SideSuffixes[] = {"-journal", "-wal", "-shm"};

// The guarded names: true for a side file, false for an album.
std::mutex guardedLock;
QHash<QByteArray, bool>& guardedNames()
{
    static QHash<QByteArray, bool> names;
    return names;
}

thread_local QString lastRefusal;

// The engine's own open, which the guard hands every other file.
using OpenCall = int (*)(const char*, int, int);
OpenCall engineOpen = nullptr;

sqlite3_vfs* unixFiles()
{
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    return vfs ? vfs : sqlite3_vfs_find(nullptr);
}

// "The album's side file '/a/album.mdb-journal' is a FIFO, not a regular file."
QString refusal(const QByteArray& path, bool side, const struct stat& st)
{
    return (side ? QStringLiteral("The album's side file '") : QStringLiteral("The album '"))
        + fsname::display(fsname::decode(path)) + QStringLiteral("' is ") + files::kindOf(st)
        + QStringLiteral(", not a regular file.");
}

// The guard: a file of an album this layer opened is opened without waiting and without
// following a link at its name, and given to the engine only where it is a regular file.
int guardedOpen(const char* path, int flags, int mode)
{
    bool side = false;
    {
        const std::lock_guard<std::mutex> lock(guardedLock);
        const auto it = path ? guardedNames().constFind(QByteArray(path)) : guardedNames().constEnd();
        if (it == guardedNames().constEnd())
            return engineOpen(path, flags, mode);
        side = it.value();
    }
    const int fd = engineOpen(path, flags | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, mode);
    struct stat st {};
    if (fd < 0) {
        // A link at the name, a socket (which cannot be opened) or a folder: say what
        // stands there.
        const int err = errno;
        if ((err == ELOOP || err == ENXIO || err == EISDIR) && ::lstat(path, &st) == 0)
            lastRefusal = refusal(path, side, st);
        errno = err;
        return fd;
    }
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (!(flags & O_NONBLOCK))
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (st.st_mode != 0)
        lastRefusal = refusal(path, side, st);
    ::close(fd);
    errno = err;
    return -1;
}

void setGuard()
{
    sqlite3_vfs* vfs = unixFiles();
    if (!vfs || vfs->iVersion < 3 || !vfs->xGetSystemCall || !vfs->xSetSystemCall)
        return;
    engineOpen = reinterpret_cast<OpenCall>(vfs->xGetSystemCall(vfs, "open"));
    if (engineOpen)
        vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&guardedOpen));
}

} // namespace

QByteArray enginePath(const QByteArray& path)
{
    sqlite3_vfs* vfs = unixFiles();
    if (!vfs || path.isEmpty())
        return path;
    QByteArray full(vfs->mxPathname + 1, '\0');
    if (vfs->xFullPathname(vfs, path.constData(), int(full.size()), full.data()) != SQLITE_OK)
        return path;
    full.truncate(qsizetype(qstrlen(full.constData())));
    return full;
}

void guardAlbumFiles(const QByteArray& albumPath)
{
    static std::once_flag once;
    std::call_once(once, setGuard);
    const std::lock_guard<std::mutex> lock(guardedLock);
    guardedNames().insert(albumPath, false);
    for (const char* suffix : SideSuffixes)
        guardedNames().insert(albumPath + suffix, true);
}

QString sideFileRefusal(const QByteArray& albumPath)
{
    for (const char* suffix : SideSuffixes) {
        const QByteArray side = albumPath + suffix;
        struct stat st {};
        if (::lstat(side.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return refusal(side, true, st);
    }
    return {};
}

QString takeGuardRefusal()
{
    QString text;
    text.swap(lastRefusal);
    return text;
}

} // namespace database::detail
