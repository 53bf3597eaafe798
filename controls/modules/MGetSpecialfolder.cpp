/*
 * Passes a shell folder id straight to the desktop layer's lookup.
 */
#include "controls/modules/MGetSpecialfolder.h"

#include "platform/system/Desktop.h"

namespace tessaly {

QString GetSpecialFolder(qint32 folderId) { return os::specialFolderPath(folderId); }

} // namespace tessaly
