#pragma once
// File lists on the clipboard, as file managers exchange them:
//
//   "text/uri-list"                 the files as file: URLs, one a line;
//   "x-special/gnome-copied-files"  "copy" or "cut", then the same URLs, one a line;
//   "Preferred DropEffect"          the drop effect as 4 bytes, little-endian
//                                   (1 copy, 2 move; the value of the other platform's
//                                   registered format of that name);
//   "application/x-kde-cutselection" "1" when the files were cut.
//
// Reading takes the files from "text/uri-list", else from the copied-files list;
// only local files count. The drop effect is the stored 4-byte value when there is
// one (whatever its value), else "cut" gives 2 and "copy" 1 (from either marker);
// without any of them there is no drop effect.

#include "platform/automation/Export.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace forms {

inline constexpr quint32 DropEffectNone = 0;
inline constexpr quint32 DropEffectCopy = 1;
inline constexpr quint32 DropEffectMove = 2;
inline constexpr quint32 DropEffectLink = 4;

inline constexpr const char* UriListFormat = "text/uri-list";
inline constexpr const char* CopiedFilesFormat = "x-special/gnome-copied-files";
inline constexpr const char* DropEffectFormat = "Preferred DropEffect";
inline constexpr const char* CutSelectionFormat = "application/x-kde-cutselection";

// A "text/uri-list" of the paths (a relative one taken from the current folder, "."
// and ".." taken out of each, a closing "/" kept): one
// "file:" URL a line, each name's bytes percent-encoded as they stand on the disk, so a
// name that is not valid UTF-8 keeps them (QUrl would write its replacement character).
LUMORI_EXPORT QByteArray uriListOf(const QStringList& paths);
// The local paths of a "text/uri-list", in its order, byte for byte; lines that are
// comments or no "file:" URL are passed over.
LUMORI_EXPORT QStringList pathsOfUriList(const QByteArray& list);

// Replaces the clipboard's contents with the files and the drop effect. False when
// there is no clipboard (no graphical application) or no path was given.
LUMORI_EXPORT bool putFilesOnClipboard(const QStringList& paths, quint32 dropEffect);

struct ClipboardFiles {
    QStringList paths;          // absolute local paths, in the list's order
    std::optional<quint32> dropEffect;
};

// The file list on the clipboard; nullopt when there is none (or no clipboard).
LUMORI_EXPORT std::optional<ClipboardFiles> filesOnClipboard();

} // namespace forms
