/*
 * Maps the per-user settings and the registry hives onto INI files under configFolder(), one file
 * per application and one per hive, and answers each call with a single IniStore::read or
 * IniStore::update of that file. Each change runs as a lambda over the store, and the bool it
 * returns is handed to update. Registry keys become section names with backslash separators, and
 * value names become INI keys ("@" or "v:" plus the name). Registry values are stored as text that
 * carries their type as a prefix.
 */
#include "platform/settings/Settings.h"
#include "platform/settings/IniStore.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

namespace settings {

namespace {

QString appFile(const QString& app)
{
    // Application names compare without regard to case, as the original store did.
    QString name = app.toLower();
    name.replace(u'/', u'_');
    // The prefix keeps a name from being empty or a folder reference: "" becomes "_" and ".."
    // becomes "_..".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_") + name;
    return configFolder() + QStringLiteral("/") + name + QStringLiteral(".ini");
}

QString hiveFile(Root root)
{
    // Any root other than ClassesRoot or CurrentUser falls to the local-machine file.
    const char* name = root == Root::ClassesRoot ? "HKEY_CLASSES_ROOT"
                       : root == Root::CurrentUser ? "HKEY_CURRENT_USER"
                                                   : "HKEY_LOCAL_MACHINE";
    return configFolder() + QStringLiteral("/registry/") + QLatin1String(name) + QStringLiteral(".ini");
}

QString normalKey(QString path)
{
    // Both separators are accepted and edge separators dropped, so "/Software/X/" and "Software\X"
    // name the same section, "Software\X".
    path.replace(u'/', u'\\');
    while (path.startsWith(u'\\'))
        path.remove(0, 1);
    while (path.endsWith(u'\\'))
        path.chop(1);
    return path;
}

// Whether a section names the key itself or one of its sub-keys.
bool isKeyOrSubKey(const QString& section, const QString& key)
{
    // The backslash check keeps key "Soft" from matching section "Software", while "Soft\X"
    // matches; the character read exists because a case-insensitive prefix that is not equal makes
    // the section longer.
    return section.compare(key, Qt::CaseInsensitive) == 0
           || (section.startsWith(key, Qt::CaseInsensitive) && section.at(key.size()) == u'\\');
}

// valueNames undoes this by dropping the first two characters of every entry that is not "@".
QString valueKey(const QString& name) { return name.isEmpty() ? QStringLiteral("@") : QStringLiteral("v:") + name; }

QString encodeValue(const RegValue& v)
{
    switch (v.type) {
    case RegDword: return QStringLiteral("dword:") + QString::number(v.dword);
    case RegExpandSz: return QStringLiteral("expand:") + v.text;
    case RegBinary: return QStringLiteral("hex:") + v.text;
    // RegNone and RegSz both land here, so a RegNone value reads back as RegSz.
    default: return QStringLiteral("sz:") + v.text;
    }
}

RegValue decodeValue(const QString& s)
{
    RegValue v;
    // With no colon, colon is -1: left(-1) and mid(0) both give the whole text, so "abc" decodes
    // as RegSz "abc".
    const qsizetype colon = s.indexOf(u':');
    const QString kind = s.left(colon);
    const QString data = s.mid(colon + 1);
    if (kind == QLatin1String("dword")) {
        v.type = RegDword;
        // Text that is not a number decodes as 0.
        v.dword = data.toUInt();
    } else if (kind == QLatin1String("expand")) {
        v.type = RegExpandSz;
        v.text = data;
    } else if (kind == QLatin1String("hex")) {
        v.type = RegBinary;
        v.text = data;
    } else {
        v.type = RegSz;
        v.text = data;
    }
    return v;
}

} // namespace

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/lumori");
}

QString getSetting(const QString& app, const QString& section, const QString& key, const QString& defaultValue)
{
    // The default is answered when the store has no such section or key.
    return IniStore::read(appFile(app)).value(section, key).value_or(defaultValue);
}

void saveSetting(const QString& app, const QString& section, const QString& key, const QString& value)
{
    IniStore::update(appFile(app), [&](IniStore& store) {
        store.setValue(section, key, value);
        return true;
    });
}

void saveSettings(const QString& app, const QList<SettingValue>& values, const QList<SettingKey>& removed)
{
    IniStore::update(appFile(app), [&](IniStore& store) {
        // Removals go first, so a key that is both removed and given a value ends with the value.
        for (const SettingKey& k : removed)
            store.removeValue(k.section, k.key);
        for (const SettingValue& v : values)
            store.setValue(v.section, v.key, v.value);
        return true;
    });
}

bool deleteSetting(const QString& app, const QString& section, const QString& key)
{
    return IniStore::update(appFile(app), [&](IniStore& store) {
        // An empty key removes the whole section, and false from either remove becomes the answer
        // of deleteSetting.
        return key.isEmpty() ? store.removeSection(section) : store.removeValue(section, key);
    });
}

QList<QPair<QString, QString>> getAllSettings(const QString& app, const QString& section)
{
    return IniStore::read(appFile(app)).entries(section);
}

std::optional<Root> rootFromName(const QString& name)
{
    const QString n = name.toUpper();
    if (n == QLatin1String("HKEY_CLASSES_ROOT") || n == QLatin1String("HKCR"))
        return Root::ClassesRoot;
    if (n == QLatin1String("HKEY_CURRENT_USER") || n == QLatin1String("HKCU"))
        return Root::CurrentUser;
    if (n == QLatin1String("HKEY_LOCAL_MACHINE") || n == QLatin1String("HKLM"))
        return Root::LocalMachine;
    return std::nullopt;
}

bool keyExists(Root root, const QString& path)
{
    const QString key = normalKey(path);
    // The empty path is the root itself, which is taken to exist even in an empty hive.
    if (key.isEmpty())
        return true;
    return IniStore::read(hiveFile(root)).anySection([&](const QString& name) { return isKeyOrSubKey(name, key); });
}

bool createKey(Root root, const QString& path)
{
    const QString key = normalKey(path);
    if (!key.isEmpty())
        IniStore::update(hiveFile(root), [&](IniStore& store) { return store.addSection(key); });
    // The answer is true whether or not a section was added, for example when it already existed.
    return true;
}

bool deleteKey(Root root, const QString& path)
{
    const QString key = normalKey(path);
    if (key.isEmpty())
        return false;
    return IniStore::update(hiveFile(root), [&](IniStore& store) {
        // Every section under the key goes in one update, and false is answered only when nothing
        // matched.
        return store.removeSections([&](const QString& name) { return isKeyOrSubKey(name, key); }) > 0;
    });
}

QStringList subKeys(Root root, const QString& path)
{
    const QString key = normalKey(path);
    const QString prefix = key.isEmpty() ? QString() : key + u'\\';
    QStringList out;
    QSet<QString> seen; // each child once, in the spelling met first
    IniStore::read(hiveFile(root)).anySection([&](const QString& name) {
        if (!prefix.isEmpty() && !name.startsWith(prefix, Qt::CaseInsensitive))
            return false;
        // Only the first part below the key is kept: under "A", section "A\B\C" yields "B".
        const QString child = name.mid(prefix.size()).section(u'\\', 0, 0);
        // Case-folded duplicates are skipped, so "B" and "b" give one child.
        if (!child.isEmpty() && !seen.contains(child.toCaseFolded())) {
            seen.insert(child.toCaseFolded());
            out.append(child);
        }
        return false;
    });
    return out;
}

QStringList valueNames(Root root, const QString& path)
{
    QStringList out;
    for (const auto& e : IniStore::read(hiveFile(root)).entries(normalKey(path)))
        out.append(e.first == QLatin1String("@") ? QString() : e.first.mid(2));
    return out;
}

std::optional<RegValue> queryValue(Root root, const QString& path, const QString& name)
{
    const std::optional<QString> v = IniStore::read(hiveFile(root)).value(normalKey(path), valueKey(name));
    return v ? std::optional<RegValue>(decodeValue(*v)) : std::nullopt;
}

void setValue(Root root, const QString& path, const QString& name, const RegValue& value)
{
    IniStore::update(hiveFile(root), [&](IniStore& store) {
        store.setValue(normalKey(path), valueKey(name), encodeValue(value));
        return true;
    });
}

bool deleteValue(Root root, const QString& path, const QString& name)
{
    return IniStore::update(hiveFile(root),
                            [&](IniStore& store) { return store.removeValue(normalKey(path), valueKey(name)); });
}

QString expandEnvironment(const QString& text)
{
    // "[^%]+" needs one character, so "%%" is never a reference.
    static const QRegularExpression re(QStringLiteral("%([^%]+)%"));
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const QByteArray value = qgetenv(m.captured(1).toLocal8Bit().constData());
        // An unset variable keeps its "%NAME%" text, while one set to empty is replaced by
        // nothing.
        out += value.isNull() ? m.captured(0) : QString::fromLocal8Bit(value);
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

} // namespace settings
