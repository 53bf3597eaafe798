#pragma once
// The "Windows folder", the temporary folder and temporary files, registry values and
// subkeys, and the tests of the running release.
//
// The Windows folder is the per-user data folder of the system layer, the temporary
// folder QDir::tempPath(). Registry roots are given by their numeric handles
// (HKEY_CURRENT_USER 0x80000001, HKEY_LOCAL_MACHINE 0x80000002) and read from the
// settings layer's hives; keys are only ever opened for reading. Values read: REG_SZ
// as text, REG_EXPAND_SZ as text with its %NAME% references expanded, REG_DWORD as a
// 32-bit integer; any other type is not read.

#include "platform/settings/Settings.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace utilities {

// ---- folders and temporary files ----

// The Windows folder, or empty.
QString GetWindowsFolderPath();
// Text: the temporary folder ending in "/", or empty.
QVariant GetWindowsTempFolder();
// Text: the full path of a new, empty file in the temporary folder, named from the
// first three characters of the prefix, a hexadecimal number and ".tmp"; empty when
// no file was made. The file belongs to the caller.
QVariant GetTemporaryFileName(const QVariant& prefix);

// ---- registry ----

inline constexpr qint32 HKeyClassesRoot = static_cast<qint32>(0x80000000u);
inline constexpr qint32 HKeyCurrentUser = static_cast<qint32>(0x80000001u);
inline constexpr qint32 HKeyLocalMachine = static_cast<qint32>(0x80000002u);

// Result codes of QueryValueEx: the registry's own, and -1 for a type not read.
inline constexpr qint32 RegResultSuccess = 0;
inline constexpr qint32 RegResultFileNotFound = 2;
inline constexpr qint32 RegResultInvalidHandle = 6;
inline constexpr qint32 RegResultUnsupportedType = -1;

// The settings hive of a predefined root handle.
std::optional<settings::Root> rootFromHandle(qint32 hKey);

// An open registry key (read access). A key that could not be opened is the handle 0:
// every read through it fails with RegResultInvalidHandle.
struct RegistryKey {
    settings::Root root = settings::Root::CurrentUser;
    QString path;
    bool open = false;

    static RegistryKey openKey(qint32 hKey, const QString& subKey);
};

// The value, or Empty (an invalid QVariant) when the key or value is missing, is of
// another type or cannot be read. Errors inside are raised again with the source
// "MRegistryOperations/RegQueryValue".
QVariant RegQueryValue(qint32 hKey, const QString& subKey, const QString& valueName);

// The names of the key's subkeys in the registry's order; true when at least one was
// listed, otherwise the list holds one empty entry. The listing ends at a name of 255
// characters or more. Errors inside are raised again with the source
// "MRegistryOperations/RegGetKeys".
bool RegGetKeys(qint32 hKey, const QString& subKey, QStringList& list);

// Reads one value of an open key: 0 and value set; -1 for a type not read (value
// untouched); otherwise the registry's code (value untouched). Never raises.
qint32 QueryValueEx(const RegistryKey& key, const QString& valueName, QVariant& value);

// The text before its first null character.
QString StripAtNull(const QString& text);

// ---- release tests, over the system layer's version record ----

bool IsWin95();
bool IsWin98();   // also true on ME (4.90)
bool IsWinME();
bool IsWinNT4();
bool IsWin2000();
bool IsWinXP();

} // namespace utilities
