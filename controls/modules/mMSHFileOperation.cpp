/*
 * Runs move, copy and delete through the forms layer's shellFileOperation. The overloads without
 * an outcome make a local FileOperationOutcome, call the outcome overload and drop what it
 * reports. The outcome overloads for copy, delete and the plain move pass through
 * ShellFileOperation. The move with source modes calls shellFileOperation itself. Every path
 * returns true only when the result is FileOpOk and anyOperationsAborted is false.
 */
#include "controls/modules/mMSHFileOperation.h"

#include "platform/forms/ShellFileOps.h"

namespace tessaly {

bool ShellMove(const QStringList& paths, const QString& destination, qint32 flags)
{
    forms::FileOperationOutcome outcome;
    return ShellMove(paths, destination, flags, outcome);
}

bool ShellCopy(const QStringList& paths, const QString& destination, qint32 flags)
{
    forms::FileOperationOutcome outcome;
    return ShellCopy(paths, destination, flags, outcome);
}

bool ShellDelete(QStringList& paths, qint32 flags)
{
    forms::FileOperationOutcome outcome;
    return ShellDelete(paths, flags, outcome);
}

bool ShellFileOperation(const QStringList& paths, const QString& destination, qint32 operation, qint32 flags)
{
    forms::FileOperationOutcome outcome;
    return ShellFileOperation(paths, destination, operation, flags, outcome);
}

bool ShellMove(const QStringList& paths, const QString& destination, qint32 flags,
               forms::FileOperationOutcome& outcome)
{
    return ShellFileOperation(paths, destination, FO_MOVE, flags, outcome);
}

bool ShellMove(const QStringList& paths, const QString& destination, qint32 flags,
               forms::FileOperationOutcome& outcome, const QList<quint32>& sourceModes)
{
    // The cast keeps only the low 16 bits of flags, so 0x10018 reaches the shell as 24.
    outcome = forms::shellFileOperation(FO_MOVE, paths, destination, static_cast<quint16>(flags), sourceModes);
    return outcome.result == forms::FileOpOk && !outcome.anyOperationsAborted;
}

bool ShellCopy(const QStringList& paths, const QString& destination, qint32 flags,
               forms::FileOperationOutcome& outcome)
{
    return ShellFileOperation(paths, destination, FO_COPY, flags, outcome);
}

bool ShellDelete(QStringList& paths, qint32 flags, forms::FileOperationOutcome& outcome)
{
    // Only one trailing slash goes from each entry: "a/b/" becomes "a/b", but "a//" becomes "a/".
    for (QString& p : paths)
        if (p.endsWith(u'/'))
            p.chop(1);
    // A delete has no destination, so an empty QString is passed in its place.
    return ShellFileOperation(paths, QString(), FO_DELETE, flags | forms::FOF_ALLOWUNDO, outcome);
}

bool ShellFileOperation(const QStringList& paths, const QString& destination, qint32 operation, qint32 flags,
                        forms::FileOperationOutcome& outcome)
{
    // The outcome is overwritten whole, so nothing the caller left in it survives the call.
    outcome = forms::shellFileOperation(operation, paths, destination, static_cast<quint16>(flags));
    return outcome.result == forms::FileOpOk && !outcome.anyOperationsAborted;
}

} // namespace tessaly
