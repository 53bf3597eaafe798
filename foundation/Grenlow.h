#pragma once
// The foundation library's class table (ProgIDs "Grenlow.<class>").

#include "platform/automation/Object.h"

namespace grenlow {

LUMORI_EXPORT automation::ClassTable& classTable();

} // namespace grenlow
