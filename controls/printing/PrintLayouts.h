#pragma once
// Where the print manager keeps its named layouts: the files "PRINT_" + name + ".kvx" in
// the layout folder, a folder of the per-user application-data folder named after the
// application title with every "/" replaced by "-".
//
// Names are checked before they become paths: a layout name, typed by the user or read
// back from "LastPrintConfig", must be one path component (not empty, at most 200
// characters, no "/" or control character, not "." or ".."), and so must the title's
// folder name. Anything else gives no path at all.
//
// A layout file is a settings-context file (ContextCls) holding the layout's values under
// the tag "Print". Its contents are untrusted: whoever applies them checks each value.

#include "platform/automation/Export.h"

#include <QString>
#include <QStringList>

namespace grenlow {
class ContextCls;
}

namespace printmanager {

inline constexpr qsizetype MaxLayoutNameLength = 200;

// True when name can name a layout file (see above).
LUMORI_EXPORT bool isValidLayoutName(const QString& name);
// The layout folder for an application title below the application-data folder, without
// a trailing "/"; "" when either is empty or the title gives no single folder name.
LUMORI_EXPORT QString layoutFolder(const QString& appDataFolder, const QString& title);
// The file of a named layout; "" when the folder is empty or the name is not valid.
LUMORI_EXPORT QString layoutFile(const QString& folder, const QString& name);
// The layouts of a folder: every regular file whose name starts with "PRINT_" (exact
// case), without "PRINT_" and a trailing ".kvx" (other extensions stay), in name order;
// names that would not be valid layout names are left out. Names are taken as their
// bytes (fsname): a name that is not valid UTF-8 is listed as decode() gives it and is
// shown as display() gives it.
LUMORI_EXPORT QStringList layoutNames(const QString& folder);

// Whether the layout folder stands as a folder (looked for by the path's bytes).
LUMORI_EXPORT bool layoutFolderExists(const QString& folder);
// Makes the layout folder and its missing parents by the path's bytes; true when the
// folder stands afterwards.
LUMORI_EXPORT bool makeLayoutFolder(const QString& folder);

// Writes context to the named layout's file, creating the layout folder and its parents
// when missing; an existing file of that name is replaced (with the context file's backup
// cycle). False, with nothing written, when the folder or name gives no file or the folder
// cannot be made; false when the context could not write the file (it reports that
// itself). The caller remembers the name only on true.
LUMORI_EXPORT bool saveLayout(grenlow::ContextCls& context, const QString& folder, const QString& name);
// Replaces what context holds by the named layout's file. False, with context unchanged,
// when the folder or name gives no file, the file is not a regular file (a FIFO would
// block the reader), or neither the file nor its second copy could be read. A damaged
// file that the context file's recovery repairs or empties loads as repaired.
LUMORI_EXPORT bool loadLayout(grenlow::ContextCls& context, const QString& folder, const QString& name);

} // namespace printmanager
