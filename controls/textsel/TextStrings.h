#pragma once
// The text routines of the text selector: default strings and stored separators taken
// apart, the stored separator built from a row, and the separator rules.
//
// A default string is: formatting codes, "[", the default prefix, "]", the separator
// text. The bracket part runs from the first "[" to the last "]" and exists only when
// that "]" stands after that "["; a "]" before the first "[" is plain text. Codes are the
// eight two-character texts of FormattingCodes, compared case-sensitively; a "|" outside
// the brackets marks a multi-valued item.

#include "platform/automation/Export.h"

#include <QString>
#include <QStringList>

namespace tessaly::textsel {

// "\b", "\i", "\u", "\c", "\n", "\r", "\C", "\N": code i belongs to button i and bit i.
LUMORI_EXPORT const QStringList& FormattingCodes();

LUMORI_EXPORT QString Prefix(const QString& text);
LUMORI_EXPORT QString StripPrefix(const QString& text);
LUMORI_EXPORT QString Separator(const QString& text);
// The codes of the rest, each once, in the fixed order "\b\i\u\c\n\r\C\N".
LUMORI_EXPORT QString Formatting(const QString& text);

// Whether an item with this default string is multi-valued.
LUMORI_EXPORT bool isMultiValued(const QString& defaultString);

// The separator text a row stores for an item: rowText, with "|" appended for a
// multi-valued item whose text holds none. Whether the item counts as multi-valued here
// is read from the default string without its bracket part, cut before a "[" still in it
// for the stored settings (cutAtBracket), taken whole for the text-selection arrays.
LUMORI_EXPORT QString separatorTextFor(const QString& defaultString, const QString& rowText, bool cutAtBracket = true);
// The stored separator ("ShowTextSep" and the separator array): "\C" when the codes hold
// it, "\N" when they hold it, the separator text, then the other codes in their order.
LUMORI_EXPORT QString storedSeparator(const QString& defaultString, const QString& rowText, const QString& codes,
                                      bool cutAtBracket = true);

// The separator rules of a row: true when val is accepted; else eMsg says why.
LUMORI_EXPORT bool separatorAccepted(const QString& val, const QString& codes, bool multiValued, QString& eMsg);

} // namespace tessaly::textsel
