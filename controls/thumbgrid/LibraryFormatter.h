#pragma once
// The library-wide reference to the shared text formatter ("Grenlow.TextFormatting"),
// one in Tessaly30 for all its display controls. The grid's SetContext replaces it
// with what the application-services object's object cache holds (getObject); it
// stays until replaced. Null until a SetContext obtained one.

#include "platform/automation/Export.h"
#include "platform/automation/Object.h"

namespace tessaly {

LUMORI_EXPORT automation::ObjectPtr LibraryTextFormatter();
LUMORI_EXPORT void setLibraryTextFormatter(automation::ObjectPtr formatter);

} // namespace tessaly
