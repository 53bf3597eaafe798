#pragma once
// Small helpers shared by the browser's sources.

#include "controls/fundamentals/Trapping.h"
#include "platform/forms/Twips.h"

#include <QString>

namespace scripting {
class Drive;
}

namespace tessaly::browser {

// Twips to pixels.
inline int px(double twips) { return forms::twipsToPixels(twips); }

// A count as the format "###,###" writes it: digits grouped by "," and nothing for 0.
QString formatCount(qint64 n);

// The identity of the volume in a drive: its serial number as signed decimal text,
// ":" and its volume label ("1234:photos").
QString volumeIdentity(const scripting::Drive& drive);

} // namespace tessaly::browser
