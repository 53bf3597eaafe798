#pragma once
// Masking of secrets in the texts the system report writes to the session log.

#include "platform/automation/Export.h"

#include <QString>

namespace tessaly {

// "NAME=value" with the value replaced by asterisks when the name contains PASS,
// SECRET, TOKEN, KEY or CREDENTIAL (any letter case).
LUMORI_EXPORT QString maskEnvironmentEntry(const QString& entry);
// The connection string with the values of its password fields masked (Password=,
// Pwd=, Jet OLEDB:Database Password=, any letter case).
LUMORI_EXPORT QString maskConnectionString(const QString& text);

} // namespace tessaly
