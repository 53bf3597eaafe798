#pragma once
// The run time's text of a value where Qt's differs: a Single written as it was stored.

#include <QString>
#include <QVariant>

namespace automation {

// The text of a Single as the run time writes it: the shortest text that reads back as
// the same Single, to at most seven significant digits ("5.6" for the Single nearest
// 5.6, not the digits of its exact binary value).
QString singleText(float f);
// The ordinary text of a value: a Single by singleText, anything else as Qt converts it.
QString valueText(const QVariant& v);

} // namespace automation
