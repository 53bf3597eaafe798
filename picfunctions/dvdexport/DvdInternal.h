#pragma once
// Shared between the DVD export's source files: the two ends of its trapping
// procedures through the library-wide application-services object, and the texts and
// ids it uses in more than one place.

#include "controls/shared/Trapping.h"
#include "foundation/services/ErrorProtocol.h"
#include "picfunctions/Global.h"
#include "platform/automation/Trap.h"

#include <QString>

namespace ombrell::dvd {

inline const QString Source = QStringLiteral("Ombrell/ExportForDVD/");
inline QString src(const char* procedure) { return Source + QLatin1String(procedure); }

inline const QString SettingsTag = QStringLiteral("arDVDExport");
inline const QString StyleTag = QStringLiteral("SS");
inline const QString ValidationTitle = QStringLiteral("Export Validation");
inline const QString FormValidationTitle = QStringLiteral("Form Validation");

// The two ends of a trapping procedure, through the library's services reference, and
// the same ends for a trap armed only outside the development environment.
using routines::passOrRethrow;
using routines::passTrapped;
using routines::reportTrapped;

} // namespace ombrell::dvd
