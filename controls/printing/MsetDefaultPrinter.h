#pragma once
// Making a printer the default one and pointing the library's printer object at it.
//
// Linux mapping. The system reports the NT family, so SetDefaultPrinter always takes the
// profile way; the 95-family way (spooler attributes, StringFromPointer) has no
// counterpart here. The "PrinterPorts" entry of a printer is built from CUPS: its make
// and model as the driver and its device URI as the port ("file:" + the file for a PDF
// destination); a printer CUPS does not know has no entry. Writing the "Device" value
// is writing the user's CUPS default ($HOME/.cups/lpoptions, printing layer); CUPS
// clients read the file anew, so there is nothing to broadcast.
//
// The user's default changes only on an explicit choice (makeUserDefault): the "Use:"
// list and the print dialog. The set-up and a loaded layout only point the printer
// object at the printer, and the control's end gives the user's default back.

#include "platform/automation/Export.h"

#include <QString>

namespace tessaly {

// Points the printer object at name and, with makeUserDefault, makes it the user's
// default printer. An empty or unknown name changes nothing. Errors of the printing
// layer reach the caller.
LUMORI_EXPORT void SetDefaultPrinter(const QString& name, bool makeUserDefault);
LUMORI_EXPORT void SetDefaultPrinterByProfile(const QString& name, bool makeUserDefault);
// The printer's "PrinterPorts" entry: driver + "," + port; "" when it has none.
LUMORI_EXPORT QString PrinterPortsEntry(const QString& name);
// The user's default becomes name (driver and port only name the device, as the profile did).
LUMORI_EXPORT void WriteDefaultDevice(const QString& name, const QString& driver, const QString& port);
// The first two comma-separated fields of a "PrinterPorts" entry; both empty without a
// comma, the port empty without a second one.
LUMORI_EXPORT void SplitDriverAndPort(const QString& entry, QString& driver, QString& port);
// Points the printer object at the first printer whose name equals name exactly.
LUMORI_EXPORT void SelectPrinterObject(const QString& name);

} // namespace tessaly
