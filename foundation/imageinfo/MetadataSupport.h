#pragma once
// What the EXIF and IPTC handlers share: Null and Empty, calendar arithmetic with
// roll-over, the sample date text, the guard around a read through the imaging
// control, and the copy of values into an album record.

#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"
#include "platform/automation/Trap.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace imaging {
class ImageControl;
}
namespace database {
class Fields;
}

namespace grenlow::metadata {

inline QVariant Null() { return QVariant::fromValue(nullptr); }
inline bool isNull(const QVariant& v) { return v.isValid() && v.metaType() == QMetaType::fromType<std::nullptr_t>(); }
inline bool isEmpty(const QVariant& v) { return !v.isValid(); }

// The date year-month-day plus the time hour:minute:second, every part carrying into
// the next larger unit as calendar arithmetic does (month 0 is December of the year
// before, day 0 the last day of the month before, hour 24 midnight of the next day).
// Years are taken literally; nullopt outside the years 1 to 9999. The result has no
// zone: its date and time are the fields given, held as a Qt::UTC date-time so that
// they stay whole whatever the machine's zone (a local time in a daylight-saving gap
// would be invalid, and each local date costs a zone look-up). Callers take its
// fields (date(), time(), the album's text form), never its instant.
LUMORI_EXPORT std::optional<QDateTime> dateTimeSerial(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute,
                                        qint64 second);

// An EXIF date text ("YYYY:MM:DD HH:MM:SS"): blanks become ":", the first six parts are
// year, month, day, hour, minute and second (16-bit whole numbers). Null for fewer
// parts, a part that is no number, a date outside the calendar, and for the
// "unknown" forms: all blank, or year, month and day all 0.
LUMORI_EXPORT QVariant exifDateFromText(const QString& text);

// "dd mmm yy hh:nn am/pm" with English month names (13 Apr 90 04:45 pm).
LUMORI_EXPORT QString sampleDateText(const QDateTime& when);

// A read through the imaging control: turns its method errors off, and on every way
// out clears the 245 comment slots (when asked) and restores the method-error switch.
class LUMORI_EXPORT ControlReadGuard {
public:
    ControlReadGuard(imaging::ImageControl& control, bool clearSlots);
    ~ControlReadGuard();
    ControlReadGuard(const ControlReadGuard&) = delete;
    ControlReadGuard& operator=(const ControlReadGuard&) = delete;

private:
    imaging::ImageControl& control_;
    bool clearSlots_;
    bool methodErrors_;
};

// Clears the control's 245 comment slots, ignoring failures.
LUMORI_EXPORT void clearCommentSlots(imaging::ImageControl& control);

// Copies values into the fields of one album record: value(name) gives the value of a
// field (Null or Empty: the field is left alone). A variable-length text field (200,
// 202) gets at most DefinedSize characters, after the plain system message box titled
// "EXIF Database Field" has said so ("The <kind> field ..."). A field that refuses its
// value is logged (error protocol, no message) and skipped; the later fields are still
// written; at the end one message names every refused field.
LUMORI_EXPORT void updateFields(IAppServices* services, const QString& source, database::Fields& fields,
                  const std::function<QVariant(const QString&)>& value, const QString& kind);

} // namespace grenlow::metadata
