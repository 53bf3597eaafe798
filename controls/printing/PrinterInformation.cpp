/*
 * Turns printer values into the texts shown for them: a paper name by code, a sheet size in whole
 * millimetres, a quality name, a page-range string and a distance in the user's number format.
 * Each function stands alone and keeps no state.
 */
#include "controls/printing/PrinterInformation.h"

#include <QLocale>

#include <cmath>

namespace tessaly {

const QString PrinterInformationMessage = QStringLiteral(
    "There was a problem getting printer information from your system.\n"
    "Make sure the printer is set up correctly and\n"
    "if it is a network printer you have the correct permissions to access it.");

QString PaperSizeName(qint32 code)
{
    // Indexed by code - 1: code 1 gives "Letter", 9 gives "A4" and 41 "German Legal Fanfold";
    // codes 42 to 255, 0 and negative codes get "".
    static const char* const names[] = {"Letter", "Letter Small", "Tabloid", "Ledger", "Legal", "Statement",
        "Executive", "A3", "A4", "Small", "A5", "B4", "B5", "Folio", "Quarto", "10 x 14 in.", "11 x 17 in.", "Note",
        "Envelope #9", "Envelope #10", "Envelope #11", "Envelope #12", "Envelope #14", "C size sheet",
        "D size sheet", "E size sheet", "Envelope DL", "Envelope C5", "Envelope C3", "Envelope C4", "Envelope C6",
        "Envelope C65", "Envelope B4", "Envelope B5", "Envelope B6", "Envelope, 110 x 230 mm", "Envelope Monarch",
        "Envelope, 3 5/8 x 6 1/2 in.", "U.S. Standard Fanfold", "German Standard Fanfold", "German Legal Fanfold"};
    if (code >= 1 && code <= 41)
        return QString::fromLatin1(names[code - 1]);
    if (code == 256)
        return QStringLiteral("User-defined");
    return {};
}

QString MeasuredPaperSize(qint32 widthTwips, qint32 heightTwips)
{
    // Twips to millimetres by 25.4 / 1440, rounded to the nearest whole: 11906 twips gives
    // 210.009, shown as 210.
    const auto mm = [](qint32 tw) { return qint64(std::nearbyint(double(tw) * 25.4 / 1440.0)); };
    return QString::number(mm(widthTwips)) + QStringLiteral("mm x ") + QString::number(mm(heightTwips))
        + QStringLiteral("mm");
}

QString PrintQualityName(qint32 quality)
{
    switch (quality) {
    case -1: return QStringLiteral("Draft resolution");
    case -2: return QStringLiteral("Low resolution");
    case -3: return QStringLiteral("Medium resolution");
    case -4: return QStringLiteral("High resolution");
    default: return {};
    }
}

QString PrintRangeText(qint32 from, qint32 to)
{
    // A range whose end is not above its start shows only its start: (5, 5) and (5, 2) both give
    // "5".
    if (from < to)
        return QString::number(from) + QStringLiteral(" - ") + QString::number(to);
    return QString::number(from);
}

QString UnitText(double value)
{
    // The added 0.005 rounds upwards: 1.234 becomes 1.239, times 100 is 123.9, rounded 124, shown
    // "1.24".
    const double rounded = std::nearbyint((value + 0.005) * 100.0) / 100.0;
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    // Shortest precision drops trailing zeros (1.0 shows "1"), and 1234.5 shows without a group
    // separator.
    return loc.toString(rounded, 'f', QLocale::FloatingPointShortest);
}

} // namespace tessaly
