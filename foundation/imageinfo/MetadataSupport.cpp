/*
 * Reads and stores picture metadata. exifDateFromText parses an EXIF date-time text and hands its
 * six numbers to dateTimeSerial, which rolls overflowing months, days and seconds into a valid
 * date or refuses it. ControlReadGuard switches off the imaging control's method errors for its
 * lifetime and can clear the control's comment slots on the way out. updateFields copies values
 * into album record fields one at a time, truncates over-long texts and gathers the fields that
 * fail into one closing message.
 */
#include "foundation/imageinfo/MetadataSupport.h"

#include "platform/database/Recordset.h"
#include "platform/forms/MessageBox.h"
#include "platform/imaging/ImageControl.h"
#include "platform/imaging/Metadata.h"

#include <QStringList>
#include <cmath>

namespace grenlow::metadata {

namespace {

// Rounds toward minus infinity, unlike C++ division, which truncates: floorDiv(-1, 12) gives -1,
// not 0.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

} // namespace

std::optional<QDateTime> dateTimeSerial(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute,
                                        qint64 second)
{
    // Months are counted from year 0, so out-of-range months roll into the year. Year 5, month 13
    // becomes year 6, month 1; month 0 becomes month 12 of year 4.
    const qint64 months = year * 12 + (month - 1);
    const qint64 y = floorDiv(months, 12);
    const qint64 m = months - y * 12 + 1;
    if (y < 1 || y > 9999)
        return std::nullopt;
    QDate date(int(y), int(m), 1);
    const qint64 seconds = hour * 3600 + minute * 60 + second;
    const qint64 extraDays = floorDiv(seconds, 86400);
    const qint64 rest = seconds - extraDays * 86400;
    // The day is added as an offset from the 1st, together with whole days taken from the time. So
    // day 0 gives the previous month's last day, and hour 25 gives 01:00 on the next day.
    date = date.addDays(day - 1 + extraDays);
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return std::nullopt;
    // A date from a file has no zone: its fields are kept as written (Qt::UTC holds them
    // without a look-up in the machine's zone, whose gap or repeated hour would change
    // or lose them).
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(rest * 1000)), Qt::UTC);
}

QVariant exifDateFromText(const QString& text)
{
    // Six numbers parted by spaces or colons ("YYYY:MM:DD HH:MM:SS"), read in place.
    qint64 v[6];
    int found = 0;
    qsizetype start = 0;
    // The loop runs one step past the end so the last number gets closed. An empty piece (as
    // between two separators) or a number outside -32768 to 32767 makes the whole value Null. Text
    // after the sixth number is ignored.
    for (qsizetype i = 0; i <= text.size() && found < 6; ++i) {
        if (i < text.size() && text[i] != QLatin1Char(' ') && text[i] != QLatin1Char(':'))
            continue;
        bool ok = false;
        const int n = QStringView(text).sliced(start, i - start).toInt(&ok);
        if (!ok || n < -32768 || n > 32767)
            return Null();
        v[found++] = n;
        start = i + 1;
    }
    if (found < 6)
        return Null();
    if (v[0] == 0 && v[1] == 0 && v[2] == 0)
        return Null(); // the EXIF form of an unknown date
    const auto d = dateTimeSerial(v[0], v[1], v[2], v[3], v[4], v[5]);
    return d ? QVariant(*d) : Null();
}

QString sampleDateText(const QDateTime& when)
{
    static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = when.date();
    const QTime t = when.time();
    int h12 = t.hour() % 12;
    if (h12 == 0)
        h12 = 12;
    // Day, month name, two-digit year and 12-hour time: 00:30 shows as "12:30 am" and 13:05 as
    // "01:05 pm".
    return QStringLiteral("%1 %2 %3 %4:%5 %6")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(months[d.month() - 1]))
        .arg(d.year() % 100, 2, 10, QLatin1Char('0'))
        .arg(h12, 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}

void clearCommentSlots(imaging::ImageControl& control)
{
    // Comment(i) = Empty for every i from 0 to 244, in one call.
    try {
        control.clearComments();
    } catch (...) {
    }
}

ControlReadGuard::ControlReadGuard(imaging::ImageControl& control, bool clearSlots)
    : control_(control), clearSlots_(clearSlots), methodErrors_(control.enableMethodErrors())
{
    control_.setEnableMethodErrors(false);
}

ControlReadGuard::~ControlReadGuard()
{
    // The slots are cleared before method errors are restored, so the clear still runs with them
    // switched off.
    if (clearSlots_)
        clearCommentSlots(control_);
    control_.setEnableMethodErrors(methodErrors_);
}

void updateFields(IAppServices* services, const QString& source, database::Fields& fields,
                  const std::function<QVariant(const QString&)>& value, const QString& kind)
{
    QStringList refused;
    const qint32 count = fields.Count();
    for (qint32 i = 0; i < count; ++i) {
        QString name;
        // A fresh trap for each field records where a failure happened: t.at marks the step and
        // t.section the field.
        automation::Trap t(source);
        try {
            t.at(10);
            database::Field f = fields.Item(i);
            name = f.Name();
            t.section(QStringLiteral("Field ") + name);
            QVariant v = value(name);
            // An invalid or Null value leaves the field's current content untouched.
            if (!v.isValid() || isNull(v))
                continue;
            t.at(20);
            const qint32 type = f.Type();
            if (type == database::adVarChar || type == database::adVarWChar) {
                const QString text = v.toString();
                const qint32 size = f.DefinedSize();
                // A negative defined size is not checked. A longer text is announced once for the
                // field, then cut to the size before it is written.
                if (size >= 0 && text.size() > size) {
                    forms::systemMsgBox(QStringLiteral("The ") + kind + QStringLiteral(" field ") + name +
                                            QStringLiteral(" is ") + QString::number(text.size()) +
                                            QStringLiteral(" characters long and exceeds the maximum field size of ") +
                                            QString::number(size) + QStringLiteral(" and has been truncated to:") +
                                            QStringLiteral("\r\n\r\n") + text.left(size),
                                        forms::MbOKOnly, QStringLiteral("EXIF Database Field"));
                    v = text.left(size);
                }
            }
            t.at(30);
            f.setValue(v);
        } catch (...) {
            t.capture();
            // A field that failed before its name was read is listed as "#" plus its index. The
            // loop then goes on with the next field.
            refused.append(name.isEmpty() ? QStringLiteral("#") + QString::number(i) : name);
            if (services) {
                services->AppErrorPreserve(t.source(), t.section());
                services->AppErrorLog(false, true, true);
            }
        }
    }
    if (!refused.isEmpty() && services)
        services->Msgbox(QStringLiteral("These ") + kind +
                             QStringLiteral(" fields could not be written to the album and were left as they were: ") +
                             refused.join(QStringLiteral(", ")),
                         qint16(forms::MbOKOnly | forms::MbExclamation), QStringLiteral("EXIF Database Field"));
}

} // namespace grenlow::metadata
