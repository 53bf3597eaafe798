#pragma once
// Module mMSHFileOperation: move, copy and delete lists of files and folders through
// the shell's file operation (the forms layer's shellFileOperation: its flags, its
// questions, its handling of names already taken, and the trash).
//
// The callers pass 24 (FOF_NOCONFIRMATION + FOF_RENAMEONCOLLISION) for move and copy
// and 16 for delete; ShellDelete always adds FOF_ALLOWUNDO, so deleted items go to the
// trash.

#include "platform/automation/Export.h"
#include "platform/forms/ShellFileOps.h"

#include <QString>
#include <QStringList>

namespace tessaly {

using forms::FO_COPY;
using forms::FO_DELETE;
using forms::FO_MOVE;

LUMORI_EXPORT bool ShellMove(const QStringList& paths, const QString& destination, qint32 flags);
LUMORI_EXPORT bool ShellCopy(const QStringList& paths, const QString& destination, qint32 flags);
// Removes one trailing "/" from every entry of paths (in the caller's list), then
// moves them to the trash (flags with FOF_ALLOWUNDO added).
LUMORI_EXPORT bool ShellDelete(QStringList& paths, qint32 flags);
// The common worker: True only when every item was done and nothing was cancelled or
// skipped. flags are 16 bits.
LUMORI_EXPORT bool ShellFileOperation(const QStringList& paths, const QString& destination, qint32 operation,
                                      qint32 flags);

// The same routines with the shell operation's per-item outcome: which items were
// done (in order) before a failure or a stop, and the failure in words.
LUMORI_EXPORT bool ShellMove(const QStringList& paths, const QString& destination, qint32 flags,
                             forms::FileOperationOutcome& outcome);
// A move of items the caller has just looked at (their lstat modes, as
// forms::shellFileOperation takes them).
LUMORI_EXPORT bool ShellMove(const QStringList& paths, const QString& destination, qint32 flags,
                             forms::FileOperationOutcome& outcome, const QList<quint32>& sourceModes);
LUMORI_EXPORT bool ShellCopy(const QStringList& paths, const QString& destination, qint32 flags,
                             forms::FileOperationOutcome& outcome);
LUMORI_EXPORT bool ShellDelete(QStringList& paths, qint32 flags, forms::FileOperationOutcome& outcome);
LUMORI_EXPORT bool ShellFileOperation(const QStringList& paths, const QString& destination, qint32 operation,
                                      qint32 flags, forms::FileOperationOutcome& outcome);

} // namespace tessaly
