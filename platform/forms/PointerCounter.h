#pragma once
// The mouse pointer's display counter: the pointer is shown while the counter is 0 or
// more. showCursor(false) lowers it by one, showCursor(true) raises it, and both
// return the new value. While the counter is below 0 the application shows a blank
// pointer over all of its windows (an override cursor); at 0 or above its own
// pointers come back. The counter is one per process and starts at 0.

#include "platform/automation/Export.h"

#include <QtGlobal>

namespace forms {

LUMORI_EXPORT qint32 showCursor(bool show);
LUMORI_EXPORT qint32 cursorCounter();
// Tests: back to 0 with the application's own pointer.
LUMORI_EXPORT void resetCursorCounter();

} // namespace forms
