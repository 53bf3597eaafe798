#pragma once
// lumori-host --info FILE [--album DB] [--screenshot OUT]: the picture information
// texts of FILE. The host opens (or creates) a small album (DB, or one in the temporary
// folder), adds a fixed set of EXIF and IPTC columns (CustomFields), enters FILE with
// its EXIF and IPTC values, then composes the file text, the album text and the sample
// preview for one set of items, prints their markup and, with --screenshot, writes the
// three drawn side by side by the markup renderer into OUT (PNG).

#include "foundation/services/AppServices.h"

#include <QString>

namespace lumorihost {

int runInfo(grenlow::IAppServices& services, const QString& file, const QString& album, const QString& screenshot);

} // namespace lumorihost
