#pragma once
// Module LaunchAppl: opens a web address or a document with the program the desktop
// associates with it (the update dialog's links, the browser's web page).
//
// Only http and https addresses and existing local documents are opened; programs,
// scripts, launchers, installers and every other kind of address are refused (the
// system layer's launch rules).

#include "platform/automation/Export.h"

#include <QString>

namespace tessaly {

// Opens file (a path or a web address). Answers whether it was handed to the
// desktop; when it was not, failure (when given) receives the reason in the shell's
// words ("File not found", "Access denied", ...). Nothing is shown or logged for a
// refusal; a run-time failure is passed on as 60001 (source "LaunchAppl/LaunchApp").
LUMORI_EXPORT bool LaunchApp(const QString& file, QString* failure = nullptr);

// The shell's words for a launch result of 32 or less.
LUMORI_EXPORT QString LaunchResultText(qint32 result);

} // namespace tessaly
