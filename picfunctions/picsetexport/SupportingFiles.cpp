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

#include <dirent.h>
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
    DIR* d = ::opendir(native(folder).constData());
    if (!d)
        scripting::raiseFromErrno(errno, folder);
    std::vector<Entry> out;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            out.push_back({name, st.st_mode});
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return out;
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
            if (S_ISREG(e.mode) && !present(join(root, e.name)))
                scripting::CopyNewFile(join(source, e.name), join(root, e.name));
            if (turn)
                turn();
        }
        const QString player = QStringLiteral("_ISource2.dll");
        if (!present(root + QLatin1Char('/') + player))
            scripting::CopyNewFile(source + QLatin1Char('/') + player, root + QLatin1Char('/') + player);
        for (const Entry& e : list) {
            if (S_ISDIR(e.mode) && !present(join(root, e.name)))
                scripting::CopyFolder(join(source, e.name), join(root, e.name));
        }
        if (turn)
            turn();
    } catch (...) {
        routines::passTrapped(t);
    }
}

} // namespace ombrell
