#pragma once
// The texts the print manager shows of its printer: paper names by the Windows paper
// codes (QPageSize::windowsId on Linux), the measured size of other sheets, the print
// quality names, the page-range text and distances in the user's number format.

#include "platform/automation/Export.h"

#include <QString>

namespace tessaly {

// Shown (OK only, titled "Printer Error Altering Orientation") when the printer's
// information cannot be read (error 485).
LUMORI_EXPORT extern const QString PrinterInformationMessage;

// The name of a paper code 1 to 41 or 256; "" for any other code.
LUMORI_EXPORT QString PaperSizeName(qint32 code);
// A sheet measured in whole millimetres: "210mm x 297mm".
LUMORI_EXPORT QString MeasuredPaperSize(qint32 widthTwips, qint32 heightTwips);
// -1 to -4: "Draft resolution" ... "High resolution"; a resolution in dpi: "".
LUMORI_EXPORT QString PrintQualityName(qint32 quality);
// "2 - 5" for a range, "3" for a single page (or a range whose end is not above its start).
LUMORI_EXPORT QString PrintRangeText(qint32 from, qint32 to);
// A distance shown in a unit: value + 0.005 rounded to two decimals (halves to even), in
// the user's number format without trailing zeros ("0.17", "2.5", "1").
LUMORI_EXPORT QString UnitText(double value);

} // namespace tessaly
