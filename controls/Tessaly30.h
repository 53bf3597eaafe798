#pragma once
// The control library's class table (ProgIDs "Tessaly30.<class>").

#include "platform/automation/Object.h"

namespace tessaly {

LUMORI_EXPORT automation::ClassTable& classTable();

} // namespace tessaly
