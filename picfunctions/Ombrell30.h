#pragma once
// The picture-functions library's class table (ProgIDs "Ombrell30a.<class>": the
// library's type-library name, not its file name).

#include "platform/automation/Object.h"

namespace ombrell {

LUMORI_EXPORT automation::ClassTable& classTable();

} // namespace ombrell
