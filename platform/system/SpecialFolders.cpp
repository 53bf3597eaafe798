/*
 * Maps folder identifiers to Qt's writable standard locations, cleaned of doubled and trailing
 * separators; the Windows folder is the per-user private data folder.
 */
#include "platform/system/Desktop.h"
#include "platform/system/System.h"

#include <QDir>
#include <QStandardPaths>

namespace os {

namespace {

QString location(QStandardPaths::StandardLocation which)
{
    return QDir::cleanPath(QStandardPaths::writableLocation(which));
}

} // namespace

QString specialFolderPath(qint32 id)
{
    // Paired identifiers share one location. An unknown identifier gives an empty string, and so
    // does a location Qt cannot determine.
    switch (id) {
    case FolderDesktop:
    case FolderDesktopDirectory:
        return location(QStandardPaths::DesktopLocation);
    case FolderDocuments:
        return location(QStandardPaths::DocumentsLocation);
    case FolderMusic:
        return location(QStandardPaths::MusicLocation);
    case FolderVideos:
        return location(QStandardPaths::MoviesLocation);
    case FolderPictures:
        return location(QStandardPaths::PicturesLocation);
    case FolderFonts:
        return location(QStandardPaths::FontsLocation);
    case FolderAppData:
    case FolderLocalAppData:
        return location(QStandardPaths::GenericDataLocation);
    case FolderInternetCache:
        return location(QStandardPaths::GenericCacheLocation);
    case FolderWindows:
        return windowsFolder();
    case FolderProfile:
        return location(QStandardPaths::HomeLocation);
    default:
        return {};
    }
}

} // namespace os
