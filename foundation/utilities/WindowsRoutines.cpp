/*
 * Wraps the system and settings layers for folder lookups, temporary files, read-only registry
 * access and release tests. A registry root handle is mapped to a settings hive by rootFromHandle;
 * RegistryKey::openKey records the hive, path and whether the key exists, and QueryValueEx,
 * RegQueryValue and RegGetKeys read through that record. Release tests run a predicate over the
 * system layer's version record, and all of them give false when that record is unavailable.
 */
#include "foundation/utilities/WindowsRoutines.h"
#include "platform/automation/Error.h"
#include "platform/scripting/Paths.h"
#include "platform/system/System.h"

namespace utilities {

using namespace automation;

// ---------------------------------------------------------------------------
// Folders and temporary files

QString GetWindowsFolderPath() { return os::windowsFolder(); }

QVariant GetWindowsTempFolder()
{
    return scripting::withSlash(os::tempFolder());
}

QVariant GetTemporaryFileName(const QVariant& prefix)
{
    const QString folder = GetWindowsTempFolder().toString();
    // An empty folder gives an empty text without calling into the system layer.
    if (folder.isEmpty())
        return QString(); // no folder, no file
    return os::createTempFile(folder, prefix.toString());
}

// ---------------------------------------------------------------------------
// Registry

std::optional<settings::Root> rootFromHandle(qint32 hKey)
{
    switch (hKey) {
    case HKeyClassesRoot: return settings::Root::ClassesRoot;
    case HKeyCurrentUser: return settings::Root::CurrentUser;
    case HKeyLocalMachine: return settings::Root::LocalMachine;
    // Any handle other than the three roots has no hive, which leaves the key unopened.
    default: return std::nullopt;
    }
}

RegistryKey RegistryKey::openKey(qint32 hKey, const QString& subKey)
{
    RegistryKey k;
    const auto root = rootFromHandle(hKey);
    // An unknown root returns the default key with open false, so every read through it gives
    // RegResultInvalidHandle.
    if (!root)
        return k;
    k.root = *root;
    k.path = subKey;
    // open only reflects whether the key existed when it was opened; the path is looked up again
    // on each read.
    k.open = settings::keyExists(*root, subKey);
    return k;
}

qint32 QueryValueEx(const RegistryKey& key, const QString& valueName, QVariant& value)
{
    try {
        if (!key.open)
            return RegResultInvalidHandle;
        const std::optional<settings::RegValue> v = settings::queryValue(key.root, key.path, valueName);
        if (!v)
            return RegResultFileNotFound;
        switch (v->type) {
        case settings::RegSz:
            // A null string value is turned into an empty string, so an existing but empty REG_SZ
            // reads as text rather than as an invalid variant.
            value = QVariant(v->text.isNull() ? QStringLiteral("") : v->text);
            return RegResultSuccess;
        case settings::RegExpandSz:
            value = QVariant(settings::expandEnvironment(v->text));
            return RegResultSuccess;
        case settings::RegDword:
            // The unsigned value is stored as a signed 32-bit integer, so 0xFFFFFFFF reads as -1.
            value = QVariant(static_cast<qint32>(v->dword));
            return RegResultSuccess;
        default:
            return RegResultUnsupportedType;
        }
    } catch (...) {
        Err().clear();
        // Any exception while reading is cleared and reported as a value that was not found, so
        // the function never raises.
        return RegResultFileNotFound;
    }
}

namespace {

[[noreturn]] void raiseAgain(const QString& source)
{
    const Error e = currentException();
    // The error keeps its number, description and help data and only the source is replaced.
    raise(Error(e.number, e.description, source, e.helpFile, e.helpContext));
}

} // namespace

QVariant RegQueryValue(qint32 hKey, const QString& subKey, const QString& valueName)
{
    try {
        const RegistryKey key = RegistryKey::openKey(hKey, subKey);
        QVariant value;
        // The result code is ignored: value stays an invalid QVariant unless the read succeeded.
        QueryValueEx(key, valueName, value);
        return value;
    } catch (...) {
        raiseAgain(QStringLiteral("MRegistryOperations/RegQueryValue"));
    }
}

bool RegGetKeys(qint32 hKey, const QString& subKey, QStringList& list)
{
    try {
        const RegistryKey key = RegistryKey::openKey(hKey, subKey);
        QStringList names;
        if (key.open) {
            for (const QString& n : settings::subKeys(key.root, key.path)) {
                // The listing stops at the first name of 255 characters or more; that name and
                // every later one are left out.
                if (n.size() >= 255) // does not fit the name buffer with its terminating null
                    break;
                names.append(StripAtNull(n));
            }
        }
        if (names.isEmpty()) {
            // With no names, the list still holds one empty entry and false is returned, for an
            // unopened key as for a key without subkeys.
            list = QStringList{QString()};
            return false;
        }
        list = names;
        return true;
    } catch (...) {
        raiseAgain(QStringLiteral("MRegistryOperations/RegGetKeys"));
    }
}

QString StripAtNull(const QString& text)
{
    const qsizetype i = text.indexOf(QChar(u'\0'));
    return i < 0 ? text : text.left(i);
}

// ---------------------------------------------------------------------------
// Release tests

namespace {

template <typename Test>
bool versionTest(Test test)
{
    const std::optional<os::VersionInfo> v = os::versionInfo();
    // A version record that cannot be read makes every release test false.
    return v ? test(*v) : false;
}

} // namespace

bool IsWin95()
{
    return versionTest([](const os::VersionInfo& v) { return v.platformId == 1 && v.majorVersion == 4 && v.minorVersion == 0; });
}

bool IsWin98()
{
    return versionTest([](const os::VersionInfo& v) {
        // Any 4.x release with a minor version above 0 passes whatever its platform, so 4.10 and
        // 4.90 both give true, as does any release above 4 on platform 1.
        return (v.majorVersion == 4 && v.minorVersion > 0) || (v.majorVersion > 4 && v.platformId == 1);
    });
}

bool IsWinME()
{
    return versionTest([](const os::VersionInfo& v) { return v.platformId == 1 && v.majorVersion == 4 && v.minorVersion == 90; });
}

bool IsWinNT4()
{
    return versionTest([](const os::VersionInfo& v) { return v.platformId == 2 && v.majorVersion == 4; });
}

bool IsWin2000()
{
    return versionTest([](const os::VersionInfo& v) { return v.platformId == 2 && v.majorVersion == 5 && v.minorVersion == 0; });
}

bool IsWinXP()
{
    return versionTest([](const os::VersionInfo& v) { return v.platformId == 2 && v.majorVersion == 5 && v.minorVersion == 1; });
}

} // namespace utilities
