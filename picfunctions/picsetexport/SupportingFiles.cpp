#include "picfunctions/picsetexport/SupportingFiles.h"

#include "controls/shared/Trapping.h"
#include "foundation/services/ErrorProtocol.h"
#include "picfunctions/Global.h"
#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/automation/Trap.h"
#include "platform/scripting/FdIo.h"
#include "platform/scripting/FileSystem.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrell {

namespace {

QByteArray native(const QString& path) { return fsname::encode(path); }

QString join(const QString& folder, const QByteArray& name)
{
    return folder + QLatin1Char('/') + fsname::decode(name);
}

// True when anything (also a dangling link) stands at path.
bool present(const QString& path)
{
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0;
}

// The entries of a folder as the system names them, without "." and "..", with their
// kind as lstat gives it (links are not followed).
struct Entry {
    QByteArray name;
    mode_t mode = 0;
};

std::vector<Entry> entries(const QString& folder)
{
    std::vector<Entry> out;
    bool openFailed = false;
    const int err = fsname::walkFolder(folder, [&](const fsname::FolderEntry& e) {
        struct stat st {};
        if (e.status(st, false))
            out.push_back({e.bytes(), st.st_mode});
        return true;
    }, fsname::FolderLink::Follow, &openFailed);
    if (openFailed)
        scripting::raiseFromErrno(err, folder);
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return out;
}

// A link (also one that leads nowhere) stands at path.
bool linkAt(const QString& path)
{
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Puts a copy of the file `from` at `to`, where a link stands: the copy is made as a new
// file beside it and renamed onto the name, which replaces the link itself (nothing is
// written through it).
void replaceLinkWithCopy(const QString& from, const QString& to)
{
    const QString folder = to.left(to.lastIndexOf(QLatin1Char('/')) + 1);
    for (quint32 n = 0;; ++n) {
        const QString temp = folder + QStringLiteral(".lumori-copy-%1-%2").arg(::getpid()).arg(n);
        try {
            scripting::CopyNewFile(from, temp);
        } catch (const automation::Error& e) {
            if (e.number == automation::ErrFileExists && n < 1000)
                continue;
            throw;
        }
        if (::rename(native(temp).constData(), native(to).constData()) != 0) {
            const int err = errno;
            ::unlink(native(temp).constData());
            scripting::raiseFromErrno(err, to);
        }
        return;
    }
}

// Copies the file `from` to `to` unless the root holds a file (or a folder or another
// kind) there already; a link there is no file of the disc and is replaced.
void copyUnlessPresent(const QString& from, const QString& to)
{
    if (!present(to))
        scripting::CopyNewFile(from, to);
    else if (linkAt(to))
        replaceLinkWithCopy(from, to);
}

} // namespace

void CopySupportingFiles(const QString& source, const QString& root, const std::function<void()>& turn)
{
    automation::Trap t(QStringLiteral("Ombrell/ExportPicSet/CopySupportingFiles"));
    try {
        struct stat st {};
        if (::stat(native(source).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            automation::raise(automation::ErrPathNotFound, QString(), QStringLiteral("Path not found: ") + source);
        const std::vector<Entry> list = entries(source);

        for (const Entry& e : list) {
            if (S_ISDIR(e.mode))
                continue;
            if (S_ISREG(e.mode))
                copyUnlessPresent(join(source, e.name), join(root, e.name));
            if (turn)
                turn();
        }
        const QString player = QStringLiteral("_ISource2.dll");
        copyUnlessPresent(source + QLatin1Char('/') + player, root + QLatin1Char('/') + player);
        for (const Entry& e : list) {
            if (!S_ISDIR(e.mode))
                continue;
            const QString to = join(root, e.name);
            // A link at the folder's name is no folder of the disc: it goes, and the
            // folder is copied in its place.
            if (linkAt(to) && ::unlink(native(to).constData()) != 0)
                scripting::raiseFromErrno(errno, to);
            if (!present(to))
                scripting::CopyFolder(join(source, e.name), to);
        }
        if (turn)
            turn();
    } catch (...) {
        routines::passTrapped(t);
    }
}

} // namespace ombrell
