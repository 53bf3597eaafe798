#pragma once
// The key rules and path tests of drops on the thumbnail grid, shared by its cells
// and its own surface.
//
// Linux mapping: "the same drive" is the same mounted volume (GetDriveName of both
// paths), not the first two characters of the paths; paths compare with letter case,
// as the file system does, and by whole path components.

#include "platform/automation/Export.h"

#include <QString>
#include <QStringList>

namespace tessaly::droprules {

// Key-state bits of a drag.
inline constexpr qint32 KeyShift = 1;
inline constexpr qint32 KeyCtrl = 2;

// True when the current folder can take dropped files: it exists on a volume with
// space for this user (FolderIsWritable without its write test) and this user may
// write in it (a read-only folder counts as a read-only medium).
LUMORI_EXPORT bool folderTakesFiles(const QString& folder);

// True when both paths lie on the same mounted volume.
LUMORI_EXPORT bool sameVolume(const QString& a, const QString& b);

// The key rule of a cell (the positional bit is kept): Shift (also with Ctrl) moves,
// Ctrl copies; without keys an empty list copies, a list from the folder's volume
// moves when the drag allows it and copies else, a list from another volume copies.
LUMORI_EXPORT qint32 cellKeyRule(qint32 effect, qint32 shift, const QStringList& files, const QString& folder);

// The key rule of the grid's surface (no positional bit): as the cell's, but a drag
// from the folder's volume that allows only copy is copied.
LUMORI_EXPORT qint32 surfaceKeyRule(qint32 effect, qint32 shift, const QStringList& files, const QString& folder);

// True when path lies below folder (in it or in a folder under it), by whole path
// components: "/pics/sub/a" is below "/pics", "/pics2/a" is not.
LUMORI_EXPORT bool below(const QString& path, const QString& folder);

} // namespace tessaly::droprules
