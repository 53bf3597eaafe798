#pragma once
// Module MGetSpecialfolder: the path of one of the user's special folders by its
// shell id (the folder tree asks for 5, the documents; the print manager for 26, the
// per-user application data).

#include "platform/automation/Export.h"

#include <QString>

namespace tessaly {

// The folder's path (the XDG location), "" for an id the system has no folder for.
LUMORI_EXPORT QString GetSpecialFolder(qint32 folderId);

} // namespace tessaly
