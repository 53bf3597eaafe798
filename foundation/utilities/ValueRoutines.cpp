/*
 * Helpers for variant values as the run time treats them (Empty, Null, truth values, dates as day
 * serials) feed the public routines: MaxOf/MinOf scan a list with compareValues,
 * EnglishBooleanValue and IsBoolean go through toBoolean, and ColonStringToDate parses six pieces
 * with pieceValue and builds the date with serialDate. Pause waits by running nested event loops
 * against a monotonic clock. Failures are reported through raise with a "Utilities/<routine>"
 * source, and the anonymous helpers keep no state between calls.
 */
#include "foundation/utilities/ValueRoutines.h"
#include "platform/automation/Error.h"
#include "platform/automation/Runtime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QTimer>

#include <cmath>
#include <numeric>
#include <optional>
#include <thread>

namespace utilities {

using namespace automation;

namespace {

bool isEmptyValue(const QVariant& v) { return !v.isValid(); }
bool isNullValue(const QVariant& v) { return v.metaType().id() == QMetaType::Nullptr; }
bool isText(const QVariant& v) { return v.metaType().id() == QMetaType::QString; }
bool isBool(const QVariant& v) { return v.metaType().id() == QMetaType::Bool; }
bool isDate(const QVariant& v)
{
    const int t = v.metaType().id();
    return t == QMetaType::QDateTime || t == QMetaType::QDate;
}

// A text that reads as a number, in the user's locale or the invariant form.
std::optional<double> numberFromText(const QString& text)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The user's locale is tried first, and the C locale only when it fails, so a text in either
    // form is accepted.
    double d = QLocale().toDouble(s, &ok);
    if (!ok)
        d = QLocale::c().toDouble(s, &ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// A date as the run time's day count from 30 December 1899, with the time as fraction.
double dateSerial(const QDateTime& dt)
{
    // Day 0 is 30 December 1899, so 31 December 1899 at noon gives 1.5, and dates before the epoch
    // give negative serials.
    static const QDate epoch(1899, 12, 30);
    const double days = static_cast<double>(epoch.daysTo(dt.date()));
    return days + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

// The platform's conversion to a truth value; nullopt where it fails.
std::optional<bool> toBoolean(const QVariant& v)
{
    // Empty is false, but Null has no truth value, so callers can tell the two apart through
    // nullopt.
    if (isEmptyValue(v))
        return false;
    if (isNullValue(v))
        return std::nullopt;
    if (isBool(v))
        return v.toBool();
    if (isNumberType(v))
        return v.toDouble() != 0.0;
    // Only the exact moment 30 December 1899 00:00 has serial 0 and is false; every other date is
    // true.
    if (v.metaType().id() == QMetaType::QDateTime)
        return dateSerial(v.toDateTime()) != 0.0;
    if (v.metaType().id() == QMetaType::QDate)
        return dateSerial(QDateTime(v.toDate(), QTime(0, 0))) != 0.0;
    if (isText(v)) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        // A number text such as "0" or " 2 " is read through numberFromText, giving false and
        // true.
        if (const auto d = numberFromText(s))
            return *d != 0.0;
        return std::nullopt;
    }
    return std::nullopt;
}

// -1, 0, 1; 0 also when the two cannot be ordered.
int compareValues(const QVariant& a, const QVariant& b)
{
    auto numeric = [](const QVariant& v) -> std::optional<double> {
        // Because True maps to -1, True orders below False (0) and below Empty (0).
        if (isBool(v))
            return v.toBool() ? -1.0 : 0.0; // the run time's True is -1
        if (isNumberType(v))
            return v.toDouble();
        if (isEmptyValue(v))
            return 0.0;
        return std::nullopt;
    };
    const auto na = numeric(a), nb = numeric(b);
    // Booleans, numbers and Empty are compared as numbers with each other, so Empty equals 0 and
    // False.
    if (na && nb)
        return *na < *nb ? -1 : (*na > *nb ? 1 : 0);
    if (isText(a) && isText(b)) {
        const int c = QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (isDate(a) && isDate(b)) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Any other pairing, such as text against a number, falls back to Qt's partial ordering, where
    // unordered pairs give 0.
    const QPartialOrdering o = QVariant::compare(a, b);
    if (o == QPartialOrdering::Less)
        return -1;
    if (o == QPartialOrdering::Greater)
        return 1;
    return 0;
}

// Only a strictly better value replaces result, so among equal values the earliest is kept; wanted
// is 1 for the largest and -1 for the smallest.
QVariant pick(const QVariantList& values, int wanted, const char* routine)
{
    if (values.isEmpty())
        raise(ErrSubscript, QStringLiteral("Utilities/") + QLatin1String(routine));
    QVariant result = values.first();
    for (qsizetype i = 1; i < values.size(); ++i)
        if (compareValues(values[i], result) == wanted)
            result = values[i];
    return result;
}

// A piece of a colon date as a 16-bit integer (13 when it is no number, 6 outside the range).
qint16 pieceValue(const QString& piece)
{
    const auto d = numberFromText(piece);
    if (!d)
        raise(ErrTypeMismatch, QStringLiteral("Utilities/ColonStringToDate"));
    // The value is rounded to the nearest integer before the range check, so "7.4" gives 7.
    const double r = std::nearbyint(*d);
    // The negated form also sends a NaN to the overflow error.
    if (!(r >= -32768.0 && r <= 32767.0))
        raise(ErrOverflow, QStringLiteral("Utilities/ColonStringToDate"));
    return static_cast<qint16>(r);
}

void requireDateRange(const QDate& d)
{
    if (!d.isValid() || d.year() < 100 || d.year() > 9999)
        raise(ErrInvalidCall, QStringLiteral("Utilities/ColonStringToDate"));
}

// The run time's DateSerial, with its carrying of months and days.
QDate serialDate(int year, int month, int day)
{
    // Two-digit years are windowed: 3 becomes 2003 and 45 becomes 1945; years 100 and above stay
    // as they are.
    if (year >= 0 && year <= 29)
        year += 2000;
    else if (year >= 30 && year <= 99)
        year += 1900;
    // Months are counted from year 0 so that an out-of-range month carries into the year: 2003 and
    // 13 give 2003*12+12 = 24048, so y = 2004 and m = 1, and month 0 gives December of the year
    // before.
    const int months = year * 12 + (month - 1);
    // floor rather than integer division keeps m between 1 and 12 when months is negative.
    const int y = static_cast<int>(std::floor(months / 12.0));
    const int m = months - y * 12 + 1;
    if (y < 1)
        raise(ErrInvalidCall, QStringLiteral("Utilities/ColonStringToDate"));
    // Days carry by adding day - 1 to the first of the month: day 32 of January is 1 February and
    // day 0 is the last day of the month before.
    const QDate d = QDate(y, m, 1).addDays(day - 1);
    requireDateRange(d);
    return d;
}

} // namespace

QVariant MaxOf(const QVariantList& values) { return pick(values, 1, "MaxOf"); }
QVariant MinOf(const QVariantList& values) { return pick(values, -1, "MinOf"); }

void Pause(float seconds)
{
    QElapsedTimer clock;
    clock.start();
    QCoreApplication* app = QCoreApplication::instance();
    // The message loop gets one turn before the time is checked, so zero, negative and refused
    // waits still process pending events.
    if (app)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A wait of a day or more is refused (it could never be meant); NaN likewise.
    if (!(seconds < 86400.0f))
        return;
    // The limit is in nanoseconds and a negative one skips the loop, so a negative time returns
    // after that single turn.
    const qint64 limit = static_cast<qint64>(static_cast<double>(seconds) * 1e9);
    while (clock.nsecsElapsed() <= limit) {
        // The rest is rounded up to whole milliseconds with at least 1, so each round waits out
        // the time left rather than returning early.
        const qint64 remainingMs = std::max<qint64>(1, (limit - clock.nsecsElapsed()) / 1000000 + 1);
        if (!app) {
            std::this_thread::sleep_for(std::chrono::milliseconds(remainingMs));
            continue;
        }
        // The wait runs the message loop: timers and events keep running, no processor
        // is kept busy, and a monotonic clock does not care about midnight.
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        // The cap of one day keeps the count within int; the loop goes on until the clock passes
        // the limit, because a timer may fire early or events may end a round.
        timer.start(static_cast<int>(std::min<qint64>(remainingMs, 86400000)));
        if (loop.exec() == -1)
            return; // the application is ending: its event loops no longer run
    }
}

QString DateToColonString(const QDateTime& date)
{
    if (!date.isValid())
        raise(ErrTypeMismatch, QStringLiteral("Utilities/DateToColonString"));
    const QDate d = date.date();
    const QTime t = date.time();
    return QStringLiteral("%1:%2:%3:%4:%5:%6")
        .arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(t.hour())
        .arg(t.minute())
        .arg(t.second());
}

QDateTime ColonStringToDate(const QString& text)
{
    const QStringList pieces = text.split(u':');
    // Pieces are read in order, so the date pieces are validated and the date is built before the
    // time pieces are read.
    auto piece = [&](int i) -> qint16 {
        if (i >= pieces.size())
            raise(ErrSubscript, QStringLiteral("Utilities/ColonStringToDate"));
        return pieceValue(pieces[i]);
    };
    const qint16 year = piece(0), month = piece(1), day = piece(2);
    const QDate date = serialDate(year, month, day);
    const qint16 hour = piece(3), minute = piece(4), second = piece(5);
    // Hours, minutes and seconds may each be out of range or negative; their total in seconds is
    // split into whole days and the rest.
    qint64 secs = static_cast<qint64>(hour) * 3600 + static_cast<qint64>(minute) * 60 + second;
    // The day shift is rounded towards minus infinity: 25:0:0 gives 1 day and 3600 seconds, and
    // 0:0:-1 gives -1 day and 86399 seconds, so secs ends up in 0 to 86399.
    const qint64 dayShift = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    secs -= dayShift * 86400;
    const QDate result = date.addDays(dayShift);
    // The range is checked again because the time's day shift can move the date past year 9999 or
    // before year 100.
    requireDateRange(result);
    return QDateTime(result, QTime::fromMSecsSinceStartOfDay(static_cast<int>(secs * 1000)));
}

bool EnglishBooleanValue(const QVariant& value)
{
    return toBoolean(value).value_or(false);
}

bool IsBoolean(const QVariant& value)
{
    if (isBool(value))
        return true;
    // Numbers, number texts and Empty all convert to truth values, but only real booleans and the
    // words count, so they are excluded before toBoolean.
    if (isNumberType(value) || isEmptyValue(value) || (isText(value) && numberFromText(value.toString())))
        return false;
    if (isDate(value))
        return false;
    // What reaches here is a non-number text or another type; a text counts only when it spells
    // True or False in any case, and Null has no truth value.
    return toBoolean(value).has_value();
}

bool IsNotEnglishBoolean(const QVariant& value)
{
    if (!isText(value))
        return true;
    const QString s = value.toString();
    // The comparison is case-sensitive, so "true" is not English here.
    return !(s == QLatin1String("True") || s == QLatin1String("False"));
}

QString BooleanToEnglish(const QVariant& value)
{
    if (isBool(value))
        return boolText(value.toBool());
    // Numbers and other non-text values give "False" even when non-zero, since only texts go
    // through EnglishBooleanValue.
    return boolText(isText(value) && EnglishBooleanValue(value));
}

bool IsAllLetters(const QString& text)
{
    for (const QChar c : text)
        if (c.toLower() == c.toUpper())
            return false;
    return true;
}

QString DisplayNameToFieldName(const QString& displayName)
{
    const qsizetype space = displayName.indexOf(u' ');
    if (space < 0)
        return displayName;
    const QString first = displayName.left(space);
    if (!(first == first.toUpper() && first.size() >= 4 && IsAllLetters(first)))
        return displayName;
    QString r = displayName;
    // The first space becomes the underscore and every later space is removed: "EXIF Exposure
    // Time" gives "EXIF_ExposureTime".
    r[space] = u'_';
    r.remove(u' ');
    if (first.startsWith(QLatin1String("EXIF"))) {
        const qsizetype dash = r.indexOf(u'-');
        if (dash > 0)
            r = r.left(dash - 1) + r.mid(dash - 1, 1).toLower() + r.mid(dash + 1);
    }
    return r;
}

void ReduceFraction(qint32& numerator, qint32& denominator)
{
    // Both parts being at least 2 makes the gcd at least 1, so the divisions below cannot be by
    // zero and never see a negative part; 6/8 becomes 3/4.
    if (numerator < 2 || denominator < 2)
        return;
    const qint32 g = std::gcd(numerator, denominator);
    numerator /= g;
    denominator /= g;
}

QString TrimBlanks(const QString& text)
{
    qsizetype a = 0, b = text.size();
    // Only the blank character is trimmed, unlike QString::trimmed, which also drops tabs and line
    // breaks.
    while (a < b && text.at(a) == u' ')
        ++a;
    while (b > a && text.at(b - 1) == u' ')
        --b;
    return text.mid(a, b - a);
}

} // namespace utilities
