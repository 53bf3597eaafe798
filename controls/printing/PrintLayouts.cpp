#include "controls/printing/PrintLayouts.h"

#include "foundation/context/ContextCls.h"

#include <QDir>
#include <QFileInfo>

namespace printmanager {

namespace {

bool isOneComponent(const QString& name)
{
    if (name.isEmpty() || name.size() > MaxLayoutNameLength || name == u"." || name == u"..")
        return false;
    for (QChar c : name)
        if (c == u'/' || c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return false;
    return true;
}

const QString kPrefix = QStringLiteral("PRINT_");
const QString kExtension = QStringLiteral(".kvx");

} // namespace

bool isValidLayoutName(const QString& name)
{
    return isOneComponent(name);
}

QString layoutFolder(const QString& appDataFolder, const QString& title)
{
    QString component = title;
    component.replace(u'/', u'-');
    if (appDataFolder.isEmpty() || !isOneComponent(component))
        return {};
    QString base = appDataFolder;
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    return base == u"/" ? base + component : base + u'/' + component;
}

QString layoutFile(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || !isValidLayoutName(name))
        return {};
    return folder + u'/' + kPrefix + name + kExtension;
}

QStringList layoutNames(const QString& folder)
{
    QStringList names;
    if (folder.isEmpty())
        return names;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System,
                                                             QDir::Name);
    for (const QFileInfo& info : entries) {
        const QString file = info.fileName();
        if (!file.startsWith(kPrefix, Qt::CaseSensitive) || !info.isFile() || info.isSymLink())
            continue;
        QString name = file.mid(kPrefix.size());
        if (name.endsWith(kExtension, Qt::CaseSensitive))
            name.chop(kExtension.size());
        if (isValidLayoutName(name))
            names << name;
    }
    return names;
}

bool saveLayout(grenlow::ContextCls& context, const QString& folder, const QString& name)
{
    const QString file = layoutFile(folder, name);
    if (file.isEmpty() || !QDir().mkpath(folder))
        return false;
    return context.Save(file);
}

bool loadLayout(grenlow::ContextCls& context, const QString& folder, const QString& name)
{
    const QString file = layoutFile(folder, name);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return false;
    // Read into a context of its own first, so that a file that cannot be read leaves
    // the caller's layout as it was.
    grenlow::ContextCls loaded;
    loaded.SetApplicationContext(context.applicationContext());
    if (!loaded.Load(file))
        return false;
    context.Clear();
    for (const grenlow::ContextItem& item : loaded.items())
        context.CloneAdd(item.Tag, item.Id, item.Value, item.Instance);
    return true;
}

} // namespace printmanager
