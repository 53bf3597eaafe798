#pragma once
// The library's questions about the system that the system report and the
// WindowsVersion property ask: the version record, the user's language and the list
// of this application's open windows.

#include "platform/automation/Export.h"

#include <QString>

namespace tessaly {

struct WindowsVersionInfo {
    qint32 PlatformId = 0;
    QString PlatformName;  // "Win32s", "Windows 95", "Windows 98", "Windows ME", "Windows NT", "Windows 2000", "Windows XP"
    QString VersionNumber; // "5.1"
    QString ServicePack;
    QString BuildNumber;   // low 16 bits, decimal
};

// Fills info from the platform's version query; leaves it as it was when the query fails.
LUMORI_EXPORT void GetWindowsVersionInfo(WindowsVersionInfo& info);
// The name of the user's language ("English (United States)"); "" when none.
LUMORI_EXPORT QString GetUserLanguage();

// The library-wide list of open application windows: TAB, title, CR LF for each
// top-level window whose title contains "lumori" in any letter case.
LUMORI_EXPORT QString& AppWindowTitles();
// Empties AppWindowTitles and fills it from the top-level windows, visible or not.
LUMORI_EXPORT void CollectWindowTitles();

} // namespace tessaly
