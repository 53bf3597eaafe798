#pragma once
// Shared between the DVD export's source files: the two ends of its trapping
// procedures through the library-wide application-services object, and the texts and
// ids it uses in more than one place.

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

// Inside a catch block: logs and shows the caught error; nothing reaches the caller.
inline void reportTrapped(const automation::Trap& t)
{
    const automation::Error e = t.capture();
    if (grenlow::IAppServices* f = LibraryFoundation()) {
        grenlow::reportError(f, t);
        return;
    }
    qWarning("%s (%s): error %d - %s", qPrintable(t.source()), qPrintable(t.section()), e.number,
             qPrintable(e.description));
    automation::Err().clear();
}

// Inside a catch block: logs the caught error, clears the record and raises 60001.
[[noreturn]] inline void passTrapped(const automation::Trap& t)
{
    t.capture();
    grenlow::passError(LibraryFoundation(), t, grenlow::NumberForm::Decimal);
}

// The same ends for a trap armed only outside the development environment.
[[noreturn]] inline void passOrRethrow(const automation::Trap& t)
{
    if (RunningInDevelopment())
        throw;
    passTrapped(t);
}

} // namespace ombrell::dvd
