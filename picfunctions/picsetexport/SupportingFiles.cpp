#include "picfunctions/picsetexport/SupportingFiles.h"

#include "controls/shared/Trapping.h"
#include "foundation/services/ErrorProtocol.h"
#include "picfunctions/Global.h"
#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/automation/Trap.h"
#include "platform/files/FileIdentity.h"
#include "platform/scripting/FdIo.h"
#include "platform/scripting/FileSystem.h"

#include <QRandomGenerator>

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

// The folder of `path` (open to act on its names) and the name in it.
struct Place {
    int folderFd = -1;
    QByteArray name;
    explicit Place(const QString& path)
    {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        folderFd = ::open(native(slash > 0 ? path.left(slash) : QStringLiteral("/")).constData(),
                          O_PATH | O_DIRECTORY | O_CLOEXEC);
        name = native(path.mid(slash + 1));
        if (folderFd < 0)
            scripting::raiseFromErrno(errno, path);
    }
    ~Place() { ::close(folderFd); }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
};

// Deletes a link standing at `path` (also one that leads nowhere): true when it went, or
// when nothing stands there any more. What is deleted is what was looked at: another
// kind of file put at the name meanwhile stays (false).
bool removeLinkAt(const Place& at, const QString& path)
{
    int error = 0;
    switch (files::removeLink(at.folderFd, at.name, &error)) {
    case files::Removal::Removed:
    case files::Removal::Absent: return true;
    case files::Removal::Failed: scripting::raiseFromErrno(error, path);
    default: return false;
    }
}

// Puts a copy of the file `from` at `to`, where a link stands: the copy is made as a new
// file beside it, the link goes, and the copy takes the name, never replacing what
// stands there then (nothing is written through the link, and a file put at the name
// meanwhile stays).
void replaceLinkWithCopy(const QString& from, const QString& to)
{
    const Place at(to);
    for (int n = 0;; ++n) {
        // A name nobody foresees, so that what is deleted under it is the copy made.
        quint64 bits[2];
        QRandomGenerator::system()->fillRange(bits);
        const QByteArray temp = ".lumori-copy-" + QByteArray::number(bits[0], 16) + QByteArray::number(bits[1], 16);
        const QString tempPath = to.left(to.lastIndexOf(QLatin1Char('/')) + 1) + fsname::decode(temp);
        try {
            scripting::CopyNewFile(from, tempPath);
        } catch (const automation::Error& e) {
            if (e.number == automation::ErrFileExists && n < 8)
                continue;
            throw;
        }
        int err = 0;
        if (removeLinkAt(at, to))
            err = files::renameNoReplace(at.folderFd, temp, at.name);
        if (err != 0 || present(tempPath)) {
            ::unlinkat(at.folderFd, temp.constData(), 0);
            if (err != 0 && err != EEXIST)
                scripting::raiseFromErrno(err, to);
        }
        return;
    }
}

// Copies the file `from` to `to` unless the root holds a file (or a folder or another
// kind) there already; a link there is no file of the disc and is replaced.
void copyUnlessPresent(const QString& from, const QString& to)
{
    struct stat st {};
    if (::lstat(native(to).constData(), &st) != 0)
        scripting::CopyNewFile(from, to);
    else if (S_ISLNK(st.st_mode))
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
            if (present(to) && !removeLinkAt(Place(to), to))
                continue;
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
