/*
 * Answers the grid's drop questions: the key rules mask the drag's effect word by Shift, by Ctrl,
 * and otherwise by whether the first dragged file is on the target folder's volume.
 */
#include "controls/thumbgrid/DropRules.h"

#include "foundation/utilities/DriveFolderRoutines.h"
#include "platform/automation/FileNames.h"
#include "platform/scripting/Drives.h"

#include <unistd.h>

namespace tessaly::droprules {

bool folderTakesFiles(const QString& folder)
{
    // An empty folder that passes this check skips the access test.
    if (!utilities::FolderIsWritable(folder, true))
        return false;
    return folder.isEmpty() || ::access(fsname::encode(folder).constData(), W_OK | X_OK) == 0;
}

bool sameVolume(const QString& a, const QString& b)
{
    const QString d = scripting::GetDriveName(a);
    // An empty drive name never matches, even for two paths that both give one.
    return !d.isEmpty() && d == scripting::GetDriveName(b);
}

qint32 cellKeyRule(qint32 effect, qint32 shift, const QStringList& files, const QString& folder)
{
    // 0x22 keeps move plus the positional bit and 0x21 copy plus it; e.g. effect 0x23 without keys
    // from the same volume gives 0x22.
    if (shift & KeyShift)
        return effect & 0x22;
    if (shift & KeyCtrl)
        return effect & 0x21;
    if (files.isEmpty())
        return effect & 0x21;
    if (sameVolume(files.first(), folder))
        return (effect & 2) ? (effect & 0x22) : (effect & 0x21);
    return effect & 0x21;
}

qint32 surfaceKeyRule(qint32 effect, qint32 shift, const QStringList& files, const QString& folder)
{
    if (shift & KeyShift)
        return effect & 2;
    if (shift & KeyCtrl)
        return effect & 1;
    if (files.isEmpty())
        return effect & 1;
    if (sameVolume(files.first(), folder))
        return (effect & 2) ? 2 : (effect & 1);
    return effect & 1;
}

bool below(const QString& path, const QString& folder)
{
    QString f = folder;
    // Trailing slashes go, but a lone "/" stays, so "/pics//" tests the prefix "/pics/".
    while (f.size() > 1 && f.endsWith(u'/'))
        f.chop(1);
    if (f.isEmpty())
        return false;
    return path.startsWith(f == QLatin1String("/") ? f : f + u'/');
}

} // namespace tessaly::droprules
