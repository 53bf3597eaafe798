#include "controls/modules/mMSHFileOperation.h"

#include "platform/forms/ShellFileOps.h"

namespace tessaly {

bool ShellMove(const QStringList& paths, const QString& destination, qint32 flags)
{
    return ShellFileOperation(paths, destination, FO_MOVE, flags);
}

bool ShellCopy(const QStringList& paths, const QString& destination, qint32 flags)
{
    return ShellFileOperation(paths, destination, FO_COPY, flags);
}

bool ShellDelete(QStringList& paths, qint32 flags)
{
    for (QString& p : paths)
        if (p.endsWith(u'/'))
            p.chop(1);
    return ShellFileOperation(paths, QString(), FO_DELETE, flags | forms::FOF_ALLOWUNDO);
}

bool ShellFileOperation(const QStringList& paths, const QString& destination, qint32 operation, qint32 flags)
{
    const forms::FileOperationOutcome out =
        forms::shellFileOperation(operation, paths, destination, static_cast<quint16>(flags));
    return out.result == forms::FileOpOk && !out.anyOperationsAborted;
}

} // namespace tessaly
