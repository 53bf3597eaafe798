#pragma once
// Where the print manager keeps its named layouts: the files "PRINT_" + name + ".kvx" in
// the layout folder, a folder of the per-user application-data folder named after the
// application title with every "/" replaced by "-".
//
// Names are checked before they become paths: a layout name, typed by the user or read
// back from "LastPrintConfig", must be one path component (not empty, at most 200
// characters, no "/" or control character, not "." or ".."), and so must the title's
// folder name. Anything else gives no path at all.

#include "platform/automation/Export.h"

#include <QString>
#include <QStringList>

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
// names that would not be valid layout names are left out.
LUMORI_EXPORT QStringList layoutNames(const QString& folder);

} // namespace printmanager
