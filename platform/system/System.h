#pragma once
// Operating-system queries in the shape the components ask them.
//
// - The OS version record reports the NT family, version 5.1 (build 2600, "Service
//   Pack 2"), unless a test sets another.
// - The "Windows folder" is a per-user data folder ("<XDG data>/lumori/windows",
//   mode 0700); the temporary folder is QDir::tempPath().
// - Memory figures come from /proc/meminfo as 64-bit byte counts.

#include "platform/automation/Export.h"

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace os {

struct VersionInfo {
    qint32 platformId = 2;   // 0 Win32s, 1 the 95 family, 2 the NT family
    qint32 majorVersion = 5;
    qint32 minorVersion = 1;
    qint32 buildNumber = 2600;
    QString servicePack = QStringLiteral("Service Pack 2");
};

// The platform's version query; nullopt when it fails (a test can make it fail).
LUMORI_EXPORT std::optional<VersionInfo> versionInfo();
// Tests: report another version, or (nullopt) make the query fail; reset() restores the default.
LUMORI_EXPORT void setVersionInfo(std::optional<VersionInfo> v);
LUMORI_EXPORT void resetVersionInfo();

// A folder of this user's own below the user's data folder ("<XDG data>/" + relative),
// without a trailing separator: created with mode 0700 on the first call for that path
// in the process (a call that could not create it leaves the next one to try again).
LUMORI_EXPORT QString privateDataFolder(const QString& relative);
// The per-user "Windows folder" (a private data folder), without a trailing separator.
LUMORI_EXPORT QString windowsFolder();
// The temporary folder, with a trailing "/".
LUMORI_EXPORT QString tempFolder();
// Creates a new empty file exclusively in folder, named from the first three
// characters of prefix, a hexadecimal number and ".tmp"; mode 0600. Empty on failure.
LUMORI_EXPORT QString createTempFile(const QString& folder, const QString& prefix);

struct MemoryStatus {
    quint64 totalPhysical = 0;   // bytes
    quint64 availPhysical = 0;
    quint64 totalPageFile = 0;   // physical + swap
    quint64 availPageFile = 0;
    quint32 memoryLoad = 0;      // percent in use
};
LUMORI_EXPORT MemoryStatus memoryStatus();
// Free bytes available to this user on the volume holding path (0 when unknown).
LUMORI_EXPORT quint64 freeSpace(const QString& path);

// The name of the user's default language, as the locale gives it ("English (United States)").
LUMORI_EXPORT QString userLanguageName();

// Process environment: entry by position from 1 ("NAME=value"), empty past the end.
LUMORI_EXPORT QString environmentEntry(int position);
LUMORI_EXPORT QString environmentValue(const QString& name);

// Titles of this application's top-level windows, visible or not.
LUMORI_EXPORT QStringList topLevelWindowTitles();
// The top-level window with exactly that title, or null.
LUMORI_EXPORT QWidget* findTopLevelWindow(const QString& title);

} // namespace os
