#pragma once
// Module mMSHFileOperation: move, copy and delete lists of files and folders through
// the shell's file operation (the forms layer's shellFileOperation: its flags, its
// questions, its handling of names already taken, and the trash).
//
// The callers pass 24 (FOF_NOCONFIRMATION + FOF_RENAMEONCOLLISION) for move and copy
// and 16 for delete; ShellDelete always adds FOF_ALLOWUNDO, so deleted items go to the
// trash.

#include "platform/automation/Export.h"

#include <QString>
#include <QStringList>

namespace tessaly {

inline constexpr qint32 FO_MOVE = 1;
inline constexpr qint32 FO_COPY = 2;
inline constexpr qint32 FO_DELETE = 3;

LUMORI_EXPORT bool ShellMove(const QStringList& paths, const QString& destination, qint32 flags);
LUMORI_EXPORT bool ShellCopy(const QStringList& paths, const QString& destination, qint32 flags);
// Removes one trailing "/" from every entry of paths (in the caller's list), then
// moves them to the trash (flags with FOF_ALLOWUNDO added).
LUMORI_EXPORT bool ShellDelete(QStringList& paths, qint32 flags);
// The common worker: True only when every item was done and nothing was cancelled or
// skipped. flags are 16 bits.
LUMORI_EXPORT bool ShellFileOperation(const QStringList& paths, const QString& destination, qint32 operation,
                                      qint32 flags);

} // namespace tessaly
