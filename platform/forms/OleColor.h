#pragma once
// OLE colours as the components pass them: 0x00BBGGRR, or a system colour with the
// top bit set, whose low byte is the system colour index. System colours map to the
// roles of a palette (the application's unless one is given).

#include "platform/automation/Export.h"

#include <QColor>
#include <QPalette>

namespace forms {

using OleColor = quint32;

inline constexpr OleColor SysWindow = 0x80000005u;          // window background
inline constexpr OleColor SysWindowText = 0x80000008u;
inline constexpr OleColor SysHighlight = 0x8000000Du;
inline constexpr OleColor SysHighlightText = 0x8000000Eu;
inline constexpr OleColor SysButtonFace = 0x8000000Fu;
inline constexpr OleColor SysButtonShadow = 0x80000010u;
inline constexpr OleColor SysButtonText = 0x80000012u;
inline constexpr OleColor SysButtonHighlight = 0x80000014u;
inline constexpr OleColor SysDarkShadow = 0x80000015u;

inline constexpr bool isSystemColor(OleColor c) { return (c & 0x80000000u) != 0; }

// The colour c stands for; a system colour index without a role of its own gives the
// palette's window colour.
LUMORI_EXPORT QColor toQColor(OleColor c, const QPalette& palette);
LUMORI_EXPORT QColor toQColor(OleColor c);
// The plain OLE colour of a colour (its alpha dropped).
LUMORI_EXPORT OleColor fromQColor(const QColor& c);

} // namespace forms
