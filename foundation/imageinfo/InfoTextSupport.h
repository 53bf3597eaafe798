#pragma once
// The item formatting shared by the information-text composers of ImageInfoText, and
// the number and date forms of the custom-field texts.
//
// Formatting codes in a separator: "\b" bold, "\i" italic, "\u" underlined, "\c" (or
// "\C") centred, "\r" right-aligned, "\n" (or "\N") a line break after the item. A
// separator "a|b|...|z" splits into the item part (a: the item codes and the item
// separator), the list part (b: the list codes) and the end part (z: the end
// separator, after a list's last value); an empty separator counts as "|".

#include "platform/automation/Export.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace grenlow::infotext {

// The empty text for Empty and Null; otherwise the value's text with "«" and "»"
// written as "µdlt;" and "µdgt;", which the renderer draws as the characters.
LUMORI_EXPORT QString EscapeMarkup(const QVariant& value);
// The codes found in text (each once, in the order \b \i \u \c \n \r, then \c for "\C"
// and \n for "\N"); every code is removed from text.
LUMORI_EXPORT QString ExtractFormatting(QString& text);
LUMORI_EXPORT QString FormatBefore(const QString& codes);
LUMORI_EXPORT QString FormatAfter(const QString& codes);
// Part n (from 1) of the "|"-separated prefix alternatives; "{name bad prefix}" when
// the prefix holds no "|" or fewer than n parts.
LUMORI_EXPORT QString PickPrefixPart(const QString& prefix, qint32 n, const QString& name);
// Removes trailing spaces, one trailing "«br»" and one trailing "," or ";", as long as
// anything changes. The ";" that ends an escaped guillemet ("µdlt;", "µdgt;") is part
// of the value and stays: removing it would show the escape's letters.
LUMORI_EXPORT QString TrimTrailingBreaks(const QString& text);

struct SeparatorParts {
    QString itemCodes;
    QString listCodes;
    QString itemSeparator;
    QString endSeparator;
};
LUMORI_EXPORT SeparatorParts splitSeparator(const QString& separator);

// value with "," between thousands and the given number of decimals ("#,##0.00").
LUMORI_EXPORT QString groupedNumber(double value, int decimals);
// The plain text of a number column's value (single precision for type 4).
LUMORI_EXPORT QString plainNumber(const QVariant& value, qint32 adoType);
// A date in a format made of dd, mmm, yyyy, yy, hh, nn, ss and am/pm (hours 1 to 12
// when am/pm is present), English month names, other characters as they stand.
LUMORI_EXPORT QString formatDate(const QDateTime& when, const QString& format);

} // namespace grenlow::infotext
