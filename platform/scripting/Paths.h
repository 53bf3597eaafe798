#pragma once
// Paths are POSIX. One helper joins them, so that a folder given with or without a
// trailing "/" and a name given with or without a leading "/" give one separator.

#include <QString>

namespace scripting {

inline QString joinPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    if (name.isEmpty())
        return folder;
    const bool a = folder.endsWith(u'/');
    const bool b = name.startsWith(u'/');
    if (a && b)
        return folder + name.mid(1);
    if (a || b)
        return folder + name;
    return folder + u'/' + name;
}

// The folder with a trailing "/" (unchanged when it has one; empty stays empty).
inline QString withSlash(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

// The path without trailing "/" ("/" itself stays).
inline QString withoutSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace scripting
