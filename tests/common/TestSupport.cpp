#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

QString testRoot() { return qEnvironmentVariable("LUMORI_TEST_ROOT", QDir::tempPath()); }

QString makeFolder(const QString& name)
{
    const QString p = testRoot() + QLatin1String("/work/") + name;
    QDir(p).removeRecursively();
    QDir().mkpath(p);
    return p;
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace testsupport
