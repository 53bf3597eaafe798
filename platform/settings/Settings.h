#pragma once
// Per-user settings store and registry hives.
//
// Per-user settings are addressed by application, section and key, one INI file per
// application under the XDG configuration folder ("lumori/<application>.ini").
// Names compare without regard to letter case and keep the case they were first
// written with, as the original store did.
//
// The registry is a set of file-backed hives (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,
// HKEY_LOCAL_MACHINE) under "lumori/registry/". Values are REG_SZ, REG_EXPAND_SZ or
// REG_DWORD. Tests point XDG_CONFIG_HOME at a temporary folder.
//
// Every change (saveSetting, deleteSetting, createKey, deleteKey, setValue, deleteValue)
// rewrites its file whole through the files layer's save routine. A change that cannot
// be written whole, or whose file exists but cannot be read, throws files::SaveError
// (the automation layer raises it as the run time's error: 61 disk full, 70 permission
// denied, 75 path/file access) and the file stays exactly as it was; so does a change to
// a file the user marked read-only. Reads answer the default when the file cannot be
// read. A change that changes nothing (a value saved as the file holds it) leaves the file
// untouched. A file is read and split once per change: a read of a file that has not
// changed since it was read or written takes the lines kept of it (IniStore.h).

#include "platform/files/SaveFile.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace settings {

// The folder that holds this system's settings files ("<XDG config>/lumori").
QString configFolder();

QString getSetting(const QString& app, const QString& section, const QString& key,
                   const QString& defaultValue = {});
void saveSetting(const QString& app, const QString& section, const QString& key, const QString& value);
// Several values in one change of the file, and the keys `removed` (those there) removed
// before them in the same change: all of it is written, or (when the file cannot be
// written whole) none of it.
struct SettingValue {
    QString section;
    QString key;
    QString value;
};
struct SettingKey {
    QString section;
    QString key;
};
void saveSettings(const QString& app, const QList<SettingValue>& values, const QList<SettingKey>& removed = {});
// key empty: the whole section. Returns false when nothing of that name existed
// (the run time raises error 5 there; callers decide).
bool deleteSetting(const QString& app, const QString& section, const QString& key = {});
// Every key and value of a section, in the order they were first written.
QList<QPair<QString, QString>> getAllSettings(const QString& app, const QString& section);

// ---- registry hives ----
enum class Root { ClassesRoot, CurrentUser, LocalMachine };

enum ValueType : qint32 {
    RegNone = 0,
    RegSz = 1,
    RegExpandSz = 2,
    RegBinary = 3,
    RegDword = 4,
};

struct RegValue {
    ValueType type = RegNone;
    QString text;     // RegSz, RegExpandSz (unexpanded)
    quint32 dword = 0; // RegDword
};

// Parse "HKEY_LOCAL_MACHINE", "HKLM", ... (case-insensitive).
std::optional<Root> rootFromName(const QString& name);

bool keyExists(Root root, const QString& path);
bool createKey(Root root, const QString& path);
bool deleteKey(Root root, const QString& path); // with every subkey
QStringList subKeys(Root root, const QString& path);
QStringList valueNames(Root root, const QString& path);
// name empty: the key's default value.
std::optional<RegValue> queryValue(Root root, const QString& path, const QString& name);
void setValue(Root root, const QString& path, const QString& name, const RegValue& value);
bool deleteValue(Root root, const QString& path, const QString& name);

// Expand %NAME% references from the environment, as REG_EXPAND_SZ values are read.
QString expandEnvironment(const QString& text);

} // namespace settings
