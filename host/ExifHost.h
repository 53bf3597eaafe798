#pragma once
// lumori-host --exif FILE: prints every EXIF and IPTC field of FILE with its value, the
// time stamps and the EXIF byte form in hex, as EXIFhandler and IPTChandler read them
// through an imaging control. --make-exif-sample FILE writes a small JPEG with the full
// EXIF, GPS and IPTC sample set (scripts/demo --exif uses it).

#include "foundation/services/AppServices.h"

#include <QString>

namespace lumorihost {

int runExif(grenlow::IAppServices& services, const QString& file);
int makeExifSample(const QString& file);

} // namespace lumorihost
