#pragma once
// The number, text and date rules of the original run time that results depend on,
// kept in one place: rounding half to even, Int and Fix, 16-bit range checks, the
// invariant truth words, which variants hold numbers, and the time stamps the logs use.

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cmath>

namespace automation {

// CInt/CLng/CLng-style conversion: round half to even.
double roundHalfEven(double v);
// Conversion to a 16-bit integer; error 6 (overflow) outside -32768..32767.
qint16 toInt16(double v);
// Conversion to a 32-bit integer; error 6 outside its range.
qint32 toInt32(double v);
// Int(): the largest whole number not above v.
inline double vbInt(double v) { return std::floor(v); }
// Fix(): v without its fraction.
inline double vbFix(double v) { return std::trunc(v); }

// Whether the variant holds a number type (integers of any width, Single, Double);
// truth values, dates and texts do not count.
bool isNumberType(const QVariant& v);

// "True" / "False" whatever the locale.
inline QString boolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// "dd mmm yy hh:nn:ss am/pm" with the locale's abbreviated month and lower-case am/pm.
QString logTimeStamp(const QDateTime& when = QDateTime::currentDateTime());
// "dd mmm yy hh:nn:ss" (24-hour clock).
QString logTimeStamp24(const QDateTime& when = QDateTime::currentDateTime());
// The general date-and-time rendering: short date, a blank and long time (without a
// time-zone name); the time is left out at exactly midnight.
QString generalDate(const QDateTime& when);
// A locale's long time format (QLocale::timeFormat) without its time-zone part.
QString longTimeFormatWithoutZone(const QString& format);

} // namespace automation
