#pragma once
// Text forms of the values a settings context stores (internal to the library).

#include <QString>
#include <QVariant>

namespace grenlow::contextvalues {

// The text a value is stored as: Null gives "", a truth value (or a text that spells
// one) "True" or "False", numbers their invariant form, texts themselves. Raises 13
// for a value without a text form (lists, maps, objects).
QString storedText(const QVariant& v);

// The ordinary text form of a value (the run time's CStr): truth values as "True" and
// "False", numbers in their invariant form, an empty QVariant "". Raises 94 for Null
// (a null pointer or other null value) and 13 for a value without a text form.
QString plainText(const QVariant& v);

// A number, or a text that reads as one.
bool isNumeric(const QVariant& v);

} // namespace grenlow::contextvalues
