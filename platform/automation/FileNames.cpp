#include "platform/automation/FileNames.h"

#include <QFile>

namespace fsname {

QByteArray encode(const QString& name)
{
    return QFile::encodeName(name);
}

QString decode(const QByteArray& bytes)
{
    return QFile::decodeName(bytes);
}

} // namespace fsname
