#include "platform/settings/Settings.h"
#include "platform/settings/IniStore.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

namespace settings {

namespace {

QString appFile(const QString& app)
{
    // Application names compare without regard to case, as the original store did.
    QString name = app.toLower();
    name.replace(u'/', u'_');
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_") + name;
    return configFolder() + QStringLiteral("/") + name + QStringLiteral(".ini");
}

QString hiveFile(Root root)
{
    const char* name = root == Root::ClassesRoot ? "HKEY_CLASSES_ROOT"
                       : root == Root::CurrentUser ? "HKEY_CURRENT_USER"
                                                   : "HKEY_LOCAL_MACHINE";
    return configFolder() + QStringLiteral("/registry/") + QLatin1String(name) + QStringLiteral(".ini");
}

QString normalKey(QString path)
{
    path.replace(u'/', u'\\');
    while (path.startsWith(u'\\'))
        path.remove(0, 1);
    while (path.endsWith(u'\\'))
        path.chop(1);
    return path;
}

QString valueKey(const QString& name) { return name.isEmpty() ? QStringLiteral("@") : QStringLiteral("v:") + name; }

QString encodeValue(const RegValue& v)
{
    switch (v.type) {
    case RegDword: return QStringLiteral("dword:") + QString::number(v.dword);
    case RegExpandSz: return QStringLiteral("expand:") + v.text;
    case RegBinary: return QStringLiteral("hex:") + v.text;
    default: return QStringLiteral("sz:") + v.text;
    }
}

RegValue decodeValue(const QString& s)
{
    RegValue v;
    const qsizetype colon = s.indexOf(u':');
    const QString kind = s.left(colon);
    const QString data = s.mid(colon + 1);
    if (kind == QLatin1String("dword")) {
        v.type = RegDword;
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
    IniStore store(appFile(app));
    store.load();
    const IniStore::Section* s = store.find(section);
    if (!s)
        return defaultValue;
    const int i = IniStore::indexOfKey(*s, key);
    return i < 0 ? defaultValue : s->entries[i].second;
}

void saveSetting(const QString& app, const QString& section, const QString& key, const QString& value)
{
    IniStore::update(appFile(app), [&](IniStore& store) {
        IniStore::Section& s = store.findOrAdd(section);
        const int i = IniStore::indexOfKey(s, key);
        if (i < 0)
            s.entries.append({key, value});
        else
            s.entries[i].second = value;
        return true;
    });
}

bool deleteSetting(const QString& app, const QString& section, const QString& key)
{
    return IniStore::update(appFile(app), [&](IniStore& store) {
        if (key.isEmpty())
            return store.removeSection(section);
        IniStore::Section* s = store.find(section);
        if (!s)
            return false;
        const int i = IniStore::indexOfKey(*s, key);
        if (i < 0)
            return false;
        s->entries.removeAt(i);
        return true;
    });
}

QList<QPair<QString, QString>> getAllSettings(const QString& app, const QString& section)
{
    IniStore store(appFile(app));
    store.load();
    const IniStore::Section* s = store.find(section);
    return s ? s->entries : QList<QPair<QString, QString>>{};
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
    if (key.isEmpty())
        return true;
    IniStore store(hiveFile(root));
    store.load();
    const QString prefix = key + u'\\';
    for (const auto& s : store.sections())
        if (s.name.compare(key, Qt::CaseInsensitive) == 0 || s.name.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    return false;
}

bool createKey(Root root, const QString& path)
{
    const QString key = normalKey(path);
    if (key.isEmpty())
        return true;
    return IniStore::update(hiveFile(root), [&](IniStore& store) {
        if (store.find(key))
            return false;
        store.findOrAdd(key);
        return true;
    }) || keyExists(root, key);
}

bool deleteKey(Root root, const QString& path)
{
    const QString key = normalKey(path);
    if (key.isEmpty())
        return false;
    return IniStore::update(hiveFile(root), [&](IniStore& store) {
        const QString prefix = key + u'\\';
        bool removed = false;
        auto& secs = store.sections();
        for (qsizetype i = secs.size() - 1; i >= 0; --i)
            if (secs[i].name.compare(key, Qt::CaseInsensitive) == 0 || secs[i].name.startsWith(prefix, Qt::CaseInsensitive)) {
                secs.removeAt(i);
                removed = true;
            }
        return removed;
    });
}

QStringList subKeys(Root root, const QString& path)
{
    const QString key = normalKey(path);
    IniStore store(hiveFile(root));
    store.load();
    const QString prefix = key.isEmpty() ? QString() : key + u'\\';
    QStringList out;
    for (const auto& s : store.sections()) {
        if (!prefix.isEmpty() && !s.name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QString child = s.name.mid(prefix.size()).section(u'\\', 0, 0);
        if (child.isEmpty())
            continue;
        bool seen = false;
        for (const QString& c : out)
            if (c.compare(child, Qt::CaseInsensitive) == 0)
                seen = true;
        if (!seen)
            out.append(child);
    }
    return out;
}

QStringList valueNames(Root root, const QString& path)
{
    IniStore store(hiveFile(root));
    store.load();
    QStringList out;
    if (const IniStore::Section* s = store.find(normalKey(path)))
        for (const auto& e : s->entries)
            out.append(e.first == QLatin1String("@") ? QString() : e.first.mid(2));
    return out;
}

std::optional<RegValue> queryValue(Root root, const QString& path, const QString& name)
{
    IniStore store(hiveFile(root));
    store.load();
    const IniStore::Section* s = store.find(normalKey(path));
    if (!s)
        return std::nullopt;
    const int i = IniStore::indexOfKey(*s, valueKey(name));
    if (i < 0)
        return std::nullopt;
    return decodeValue(s->entries[i].second);
}

void setValue(Root root, const QString& path, const QString& name, const RegValue& value)
{
    IniStore::update(hiveFile(root), [&](IniStore& store) {
        IniStore::Section& s = store.findOrAdd(normalKey(path));
        const QString k = valueKey(name);
        const int i = IniStore::indexOfKey(s, k);
        if (i < 0)
            s.entries.append({k, encodeValue(value)});
        else
            s.entries[i].second = encodeValue(value);
        return true;
    });
}

bool deleteValue(Root root, const QString& path, const QString& name)
{
    return IniStore::update(hiveFile(root), [&](IniStore& store) {
        IniStore::Section* s = store.find(normalKey(path));
        if (!s)
            return false;
        const int i = IniStore::indexOfKey(*s, valueKey(name));
        if (i < 0)
            return false;
        s->entries.removeAt(i);
        return true;
    });
}

QString expandEnvironment(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("%([^%]+)%"));
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const QByteArray value = qgetenv(m.captured(1).toLocal8Bit().constData());
        out += value.isNull() ? m.captured(0) : QString::fromLocal8Bit(value);
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

} // namespace settings
