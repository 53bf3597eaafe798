#pragma once
// OLE colours as the components pass them: 0x00BBGGRR, or a system colour with the
// top bit set, whose low byte is the system colour index (0x8000000F button face,
// 0x80000010 button shadow, ...). System colours map to the application palette.

#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"

#include <QColor>

namespace tessaly {

inline constexpr grenlow::OleColor SysButtonFace = 0x8000000Fu;
inline constexpr grenlow::OleColor SysButtonShadow = 0x80000010u;
inline constexpr grenlow::OleColor SysDarkShadow = 0x80000015u;

LUMORI_EXPORT QColor toQColor(grenlow::OleColor c);

} // namespace tessaly
