#pragma once
// Module Utilities of the picture-functions library: small text routines its controls share.

#include "platform/automation/Export.h"

#include <QString>

namespace ombrell {

// The default when text, trimmed of blanks at both ends, is empty; otherwise text
// itself, untrimmed.
LUMORI_EXPORT QString ValueOrDefault(const QString& text, const QString& defaultText);

} // namespace ombrell
