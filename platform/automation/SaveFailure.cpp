/*
 * Maps errno values to run-time error numbers and builds the error for a failed save. The error
 * names the folder when the failing step is "folder" and the file otherwise, each shown through
 * fsname::display. The save wrappers encode the path for the files layer, and saveWholeOrRaise
 * joins a save to raiseSaveFailure.
 */
#include "platform/automation/SaveFailure.h"

#include "platform/automation/FileNames.h"

#include <cerrno>
#include <cstring>

namespace automation {

qint32 fileErrorNumber(int error)
{
    // Example: ENOENT, a missing folder, matches no case and gives 75.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ErrDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return ErrPermissionDenied;
    case EEXIST:
        return ErrFileExists;
    case EIO:
        return ErrDeviceIO;
    case ENOMEM:
        return ErrOutOfMemory;
    default:
        return ErrPathFileAccess;
    }
}

Error saveFailure(const files::SaveStatus& status, const QString& source)
{
    const QString reason = status.reasonText();
    // A failure to make a file in the folder reports status.folder, not the file's path.
    if (status.step == QLatin1String("folder"))
        return Error(fileErrorNumber(status.error),
                     QStringLiteral("Cannot write in the folder ") + fsname::display(fsname::decode(status.folder))
                         + QStringLiteral(": ") + reason,
                     source);
    const QString name = fsname::display(fsname::decode(status.path));
    QString verb = QStringLiteral("Cannot write ");
    // Example: step "exists" with EEXIST gives 58 and "Cannot create /a/b.png: …"; any step not
    // named here keeps "Cannot write ".
    if (status.step == QLatin1String("read"))
        verb = QStringLiteral("Cannot read ");
    else if (status.step == QLatin1String("create") || status.step == QLatin1String("exists"))
        verb = QStringLiteral("Cannot create ");
    return Error(fileErrorNumber(status.error), verb + name + QStringLiteral(": ") + reason, source);
}

void raiseSaveFailure(const files::SaveStatus& status, const QString& source)
{
    raise(saveFailure(status, source));
}

files::SaveStatus saveWhole(const QString& path, const QByteArray& bytes, files::AtLink link, int mode)
{
    return files::saveFile(fsname::encode(path), bytes, link, mode);
}

files::SaveStatus saveWholeNew(const QString& path, const QByteArray& bytes, int mode)
{
    return files::saveNewFile(fsname::encode(path), bytes, mode);
}

files::FileIdentity saveWholeOrRaise(const QString& path, const QByteArray& bytes, files::AtLink link,
                                     const QString& source, int mode)
{
    const files::SaveStatus s = saveWhole(path, bytes, link, mode);
    // raiseSaveFailure does not return, so s.written is returned only for a save that succeeded.
    if (!s.ok())
        raiseSaveFailure(s, source);
    return s.written;
}

} // namespace automation
