#pragma once
// OLE colours as the components pass them (platform/forms/OleColor.h): the system
// colours the library names and their conversion through the application palette.

#include "platform/forms/OleColor.h"

namespace tessaly {

using forms::SysButtonFace;
using forms::SysButtonShadow;
using forms::SysDarkShadow;
// The system highlight colour, the grid cells' marker colour under the Windows scheme.
using forms::SysHighlight;
using forms::toQColor;

} // namespace tessaly
