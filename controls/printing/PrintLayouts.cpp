/*
 * Turns layout names and an application title into checked folder and file paths, lists the
 * layouts found in a folder, creates that folder, and saves a settings context to a layout file or
 * loads one from it. Every name or title goes through isOneComponent before it becomes part of a
 * path, so layoutFolder and layoutFile give "" instead of a path for bad input, and saveLayout and
 * loadLayout treat "" as failure. The existence checks, directory creation and listing use the
 * path's bytes (fsname) rather than a converted QString.
 */
#include "controls/printing/PrintLayouts.h"

#include "foundation/context/ContextCls.h"
#include "platform/automation/FileNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace printmanager {

namespace {

bool isOneComponent(const QString& name)
{
    // Rejecting "." and ".." keeps a name from pointing at the folder itself or its parent once it
    // is joined with "/".
    if (name.isEmpty() || name.size() > MaxLayoutNameLength || name == u"." || name == u"..")
        return false;
    // Characters below 0x20, DEL (0x7f) and any other Unicode control character make the name
    // invalid, as does a "/".
    for (QChar c : name)
        if (c == u'/' || c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return false;
    return true;
}

const QString kPrefix = QStringLiteral("PRINT_");
const QString kExtension = QStringLiteral(".kvx");

// The layout folder and its files are looked for, listed and made by their bytes
// (fsname), so that a folder or layout name that is not valid UTF-8 is found as it stands.
bool isKind(const QString& path, mode_t kind)
{
    struct stat st {};
    return ::stat(fsname::encode(path).constData(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

} // namespace

bool isValidLayoutName(const QString& name)
{
    return isOneComponent(name);
}

QString layoutFolder(const QString& appDataFolder, const QString& title)
{
    QString component = title;
    // A title such as "A/B" becomes "A-B", so a slash never adds a folder level; any other
    // forbidden character still gives "".
    component.replace(u'/', u'-');
    if (appDataFolder.isEmpty() || !isOneComponent(component))
        return {};
    QString base = appDataFolder;
    // Trailing slashes are cut but a lone "/" is kept: "/data//" gives "/data/Title", and "/"
    // gives "/Title" with no doubled slash.
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    return base == u"/" ? base + component : base + u'/' + component;
}

QString layoutFile(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || !isValidLayoutName(name))
        return {};
    // For example, folder "/d/App" and name "Mine" give "/d/App/PRINT_Mine.kvx".
    return folder + u'/' + kPrefix + name + kExtension;
}

QStringList layoutNames(const QString& folder)
{
    QStringList names;
    if (folder.isEmpty())
        return names;
    fsname::walkFolder(folder, [&](const fsname::FolderEntry& e) {
        const QString file = fsname::decode(e.bytes());
        struct stat st {};
        // Entries without the exact-case prefix, entries whose status cannot be read and anything
        // that is not a regular file are passed over.
        if (!file.startsWith(kPrefix, Qt::CaseSensitive) || !e.status(st, false) || !S_ISREG(st.st_mode))
            return true;
        QString name = file.mid(kPrefix.size());
        // "PRINT_a.kvx" lists as "a", while "PRINT_a.txt" lists as "a.txt" because only the ".kvx"
        // ending is cut.
        if (name.endsWith(kExtension, Qt::CaseSensitive))
            name.chop(kExtension.size());
        // The name is checked again, so "PRINT_.kvx" (empty name) or an over-long name is not
        // listed.
        if (isValidLayoutName(name))
            names << name;
        return true;
    });
    names.sort();
    return names;
}

bool makeLayoutFolder(const QString& folder)
{
    // An existing folder returns true at once; an empty path returns false.
    if (folder.isEmpty() || isKind(folder, S_IFDIR))
        return !folder.isEmpty();
    const qsizetype cut = folder.lastIndexOf(u'/');
    // Parents are made first by recursion; cut > 0 stops before a leading root "/", so "/a/b"
    // makes "/a" and then "/a/b".
    if (cut > 0 && !makeLayoutFolder(folder.left(cut)))
        return false;
    // A failed mkdir still counts as success when the path is a directory afterwards, for example
    // one created between the check and the call.
    return ::mkdir(fsname::encode(folder).constData(), 0777) == 0 || isKind(folder, S_IFDIR);
}

bool layoutFolderExists(const QString& folder)
{
    return !folder.isEmpty() && isKind(folder, S_IFDIR);
}

bool saveLayout(grenlow::ContextCls& context, const QString& folder, const QString& name)
{
    const QString file = layoutFile(folder, name);
    // The name is checked before the folder is made, so an invalid name creates no folder.
    if (file.isEmpty() || !makeLayoutFolder(folder))
        return false;
    return context.Save(file);
}

bool loadLayout(grenlow::ContextCls& context, const QString& folder, const QString& name)
{
    const QString file = layoutFile(folder, name);
    // Only a regular file is handed to Load.
    if (file.isEmpty() || !isKind(file, S_IFREG))
        return false;
    // Read into a context of its own first, so that a file that cannot be read leaves
    // the caller's layout as it was.
    grenlow::ContextCls loaded;
    // The scratch context shares the caller's application context, so it loads under the same
    // settings as the caller's.
    loaded.SetApplicationContext(context.applicationContext());
    if (!loaded.Load(file))
        return false;
    // The caller's context is cleared only after Load has succeeded.
    context.Clear();
    for (const grenlow::ContextItem& item : loaded.items())
        context.CloneAdd(item.Tag, item.Id, item.Value, item.Instance);
    return true;
}

} // namespace printmanager
