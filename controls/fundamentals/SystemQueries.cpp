/*
 * Turns the platform's version record into platform name, version, build and service-pack text,
 * returns the user's language name, and keeps one shared list of top-level window titles that
 * contain "lumori". AppWindowTitles holds current titles only after CollectWindowTitles runs.
 */
#include "controls/fundamentals/SystemQueries.h"

#include "platform/system/System.h"

namespace tessaly {

void GetWindowsVersionInfo(WindowsVersionInfo& info)
{
    const auto v = os::versionInfo();
    // A failed query leaves every field of info as the caller set it.
    if (!v)
        return;
    info.PlatformId = v->platformId;
    switch (v->platformId) {
    case 0:
        info.PlatformName = QStringLiteral("Win32s");
        break;
    case 1:
        if (v->minorVersion == 0)
            info.PlatformName = QStringLiteral("Windows 95");
        else if (v->minorVersion == 90)
            info.PlatformName = QStringLiteral("Windows ME");
        else
            info.PlatformName = QStringLiteral("Windows 98");
        break;
    case 2:
        info.PlatformName = QStringLiteral("Windows NT");
        // Only NT 5.0 and 5.1 get their own names; for example, 6.0 stays "Windows NT".
        if (v->majorVersion == 5 && v->minorVersion == 0)
            info.PlatformName = QStringLiteral("Windows 2000");
        else if (v->majorVersion == 5 && v->minorVersion == 1)
            info.PlatformName = QStringLiteral("Windows XP");
        break;
    default:
        break;
    }
    info.VersionNumber = QString::number(v->majorVersion) + u'.' + QString::number(v->minorVersion);
    // Keeps the low 16 bits: 0x0A280A28 gives "2600".
    info.BuildNumber = QString::number(v->buildNumber & 0xFFFF);
    // The platform's text is a 128-character buffer ended by a NUL.
    const qsizetype nul = v->servicePack.indexOf(QChar(0));
    // With no NUL, the text is kept only when it is shorter than 128 characters; otherwise
    // ServicePack stays unchanged.
    if (nul >= 0 && nul < 128)
        info.ServicePack = v->servicePack.left(nul);
    else if (v->servicePack.size() < 128)
        info.ServicePack = v->servicePack;
}

QString GetUserLanguage() { return os::userLanguageName(); }

QString& AppWindowTitles()
{
    static QString titles;
    return titles;
}

void CollectWindowTitles()
{
    QString& list = AppWindowTitles();
    // Cleared first, so each run replaces the previous list.
    list.clear();
    for (const QString& title : os::topLevelWindowTitles())
        if (title.contains(QLatin1String("lumori"), Qt::CaseInsensitive))
            list += u'\t' + title + QStringLiteral("\r\n");
}

} // namespace tessaly
