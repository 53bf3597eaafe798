#pragma once
// Small routines for numbers, dates, truth values and field names.
//
// Variants: an invalid QVariant is the run time's Empty, a QVariant holding nullptr
// (QVariant::fromValue(nullptr)) its Null. Truth values stored as settings are the
// exact English words "True" and "False" whatever the locale.
//
// Colon dates: year:month:day:hour:minute:second in decimal without leading zeros,
// whatever the locale (4 July 2003 09:05:00 is "2003:7:4:9:5:0").

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace utilities {

// The largest / smallest of the values, with its own type; among equal values the
// first. Numbers compare numerically. An empty list raises 9.
QVariant MaxOf(const QVariantList& values);
QVariant MinOf(const QVariantList& values);

// Waits the given seconds while the message loop runs (events, timers and calls from
// the host may run meanwhile); returns once more than that time has passed. Zero or a
// negative time gives the message loop one turn. A wait of a day or more is refused:
// the message loop gets one turn and the call returns at once. Raises nothing.
void Pause(float seconds);

// Raises 13 for an invalid date.
QString DateToColonString(const QDateTime& date);
// Fewer than six pieces raise 9, a piece that is no number 13, a piece outside the
// 16-bit range 6, a date outside the years 100 to 9999 5. A month or day beyond its
// range carries into the next month or year (2003:13:1:0:0:0 is 1 January 2004); years
// 0 to 29 are 2000 to 2029, 30 to 99 are 1930 to 1999. Pieces beyond the sixth are
// ignored.
QDateTime ColonStringToDate(const QString& text);

// The value as a truth value: numbers are true when not zero, texts "True"/"False" in
// any letter case or a number, Empty false; anything else (Null, "yes") false.
bool EnglishBooleanValue(const QVariant& value);
// Whether the value holds a truth value or a text that spells one ("True", "false");
// false for numbers, number texts, Empty and dates.
bool IsBoolean(const QVariant& value);
// False only for the exact texts "True" and "False".
bool IsNotEnglishBoolean(const QVariant& value);
// "True" or "False": a truth value as it is, a text through EnglishBooleanValue,
// anything else (numbers included) "False".
QString BooleanToEnglish(const QVariant& value);

// The field name of an information item from its display name: "EXIF Exposure Time"
// gives "EXIF_ExposureTime", "EXIF F-Number" "EXIF_fNumber"; a name whose first word
// is not all capitals, shorter than 4 characters or not all letters comes back as it is.
QString DisplayNameToFieldName(const QString& displayName);
// Whether every character has distinct upper-case and lower-case forms (true for "").
bool IsAllLetters(const QString& text);

// The fraction in lowest terms; left as it is when either part is less than 2.
void ReduceFraction(qint32& numerator, qint32& denominator);

// The text without leading and trailing blanks (character 32 only: tabs and other
// white space stay), as the run time's Trim.
QString TrimBlanks(const QString& text);

} // namespace utilities
