/*
 * Answers operating-system queries from Qt and Linux sources: a version record that tests can
 * replace, private and temporary folders, exclusive temporary files, memory figures parsed from
 * /proc/meminfo, free disk space, the locale's language name, the environment, and this
 * application's top-level windows. The only process-wide state is the version override and the set
 * of private folders already made, and a mutex guards that set.
 */
#include "platform/system/System.h"
#include "platform/automation/FileNames.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QWidget>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

extern char** environ;

namespace os {

namespace {

struct VersionOverride {
    bool set = false;
    std::optional<VersionInfo> value;
};

VersionOverride& versionOverride()
{
    static VersionOverride v;
    return v;
}

} // namespace

std::optional<VersionInfo> versionInfo()
{
    // set tells an override of nullopt, which makes the query fail, apart from no override at all,
    // which gives the default record.
    if (versionOverride().set)
        return versionOverride().value;
    return VersionInfo{};
}

void setVersionInfo(std::optional<VersionInfo> v)
{
    versionOverride().set = true;
    versionOverride().value = std::move(v);
}

void resetVersionInfo() { versionOverride() = {}; }

QString privateDataFolder(const QString& relative)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' + relative;
    static QMutex mutex;
    static QSet<QString> made;
    const QMutexLocker lock(&mutex);
    // A path is remembered only after mkpath succeeds, so a failed creation is tried again on the
    // next call, and permissions are set once per path per process.
    if (!made.contains(path) && QDir().mkpath(path)) {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        made.insert(path);
    }
    return path;
}

QString windowsFolder() { return privateDataFolder(QStringLiteral("lumori/windows")); }

QString tempFolder()
{
    // TMPDIR as its bytes (Qt's own reading turns a byte that is not UTF-8 into U+FFFD),
    // made whole and with its links resolved, as Qt gives it; Qt's answer where TMPDIR is
    // unset or names no folder.
    QString t = fsname::realPath(fsname::decode(qgetenv("TMPDIR")));
    if (t.isEmpty())
        t = QDir::tempPath();
    if (!t.endsWith(u'/'))
        t += u'/';
    return t;
}

QString createTempFile(const QString& folder, const QString& prefix)
{
    QString dir = folder.isEmpty() ? tempFolder() : folder;
    if (!dir.endsWith(u'/'))
        dir += u'/';
    const QString pre = prefix.left(3);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Numbers run from 1 to 0xFFFE in upper-case hex without padding: prefix "tmpfile" and 255
        // give "tmpFF.tmp".
        const quint32 n = QRandomGenerator::global()->bounded(1u, 0xFFFFu);
        const QString path = dir + pre + QString::number(n, 16).toUpper() + QStringLiteral(".tmp");
        const QByteArray native = fsname::encode(path);
        // O_EXCL makes creation fail on an existing name. Only such a collision retries; any other
        // error, such as a missing folder, gives up at once.
        const int fd = ::open(native.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

MemoryStatus memoryStatus()
{
    MemoryStatus m;
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return m;
    quint64 total = 0, avail = 0, swapTotal = 0, swapFree = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        // /proc/meminfo counts in kB of 1024 bytes: "MemTotal: 16384 kB" becomes 16777216 bytes.
        const quint64 kb = parts[1].toULongLong();
        if (parts[0] == "MemTotal:")
            total = kb * 1024;
        else if (parts[0] == "MemAvailable:")
            avail = kb * 1024;
        else if (parts[0] == "SwapTotal:")
            swapTotal = kb * 1024;
        else if (parts[0] == "SwapFree:")
            swapFree = kb * 1024;
    }
    m.totalPhysical = total;
    m.availPhysical = avail;
    m.totalPageFile = total + swapTotal;
    m.availPageFile = avail + swapFree;
    // Load is the unavailable share in whole percent: a total of 8000 and 2000 available give 75.
    m.memoryLoad = total ? static_cast<quint32>((total - avail) * 100 / total) : 0;
    return m;
}

quint64 freeSpace(const QString& path)
{
    QStorageInfo s(path);
    return s.isValid() ? static_cast<quint64>(s.bytesAvailable()) : 0;
}

QString userLanguageName()
{
    const QLocale loc;
    return QLocale::languageToString(loc.language()) + QStringLiteral(" (") +
           QLocale::territoryToString(loc.territory()) + QStringLiteral(")");
}

QString environmentEntry(int position)
{
    if (position < 1)
        return {};
    for (int i = 0; environ && environ[i]; ++i)
        if (i + 1 == position)
            return QString::fromLocal8Bit(environ[i]);
    return {};
}

QString environmentValue(const QString& name) { return qEnvironmentVariable(name.toLocal8Bit().constData()); }

QStringList topLevelWindowTitles()
{
    QStringList out;
    // Only a QApplication has widgets; under any other application object the list stays empty.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isWindow())
            out.append(w->windowTitle());
    return out;
}

QWidget* findTopLevelWindow(const QString& title)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isWindow() && w->windowTitle() == title)
            return w;
    return nullptr;
}

} // namespace os
