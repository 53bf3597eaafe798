/*
 * Maps the type a column was declared with to a data type number and a defined size, and converts
 * values between what a field takes or gives and what SQLite stores. columnTypeOf splits any
 * parenthesised size off the declaration, looks its first word up in Words, and otherwise falls
 * back on affinity rules. toStorage checks and normalises a value for its column type, raising
 * ErrMultipleStep through refuse when it cannot. fromStorage turns a stored value back into the
 * field's type and returns anything that does not fit unchanged. Dates go through dateStorageText
 * one way and parseDate the other.
 */
#include "platform/database/Types.h"

#include "platform/automation/Runtime.h"
#include "platform/automation/ValueText.h"
#include "platform/database/Ado.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace database {

namespace {

// The source that refuse's errors report.
const QString Source = QStringLiteral("database.Field");

struct Word {
    const char* name;
    qint32 type;
};

// Matched whole against the first word of the upper-cased declaration. TEXT is not here:
// columnTypeOf gives it its own rule after the look-up, and every other unlisted word falls to the
// affinity rules.
const Word Words[] = {
    {"INTEGER", adInteger}, {"INT", adInteger}, {"LONG", adInteger}, {"INTEGER4", adInteger},
    {"COUNTER", adInteger}, {"AUTOINCREMENT", adInteger}, {"IDENTITY", adInteger},
    {"SMALLINT", adSmallInt}, {"SHORT", adSmallInt}, {"INTEGER2", adSmallInt},
    {"BYTE", adUnsignedTinyInt}, {"TINYINT", adUnsignedTinyInt}, {"INTEGER1", adUnsignedTinyInt},
    {"BIGINT", adBigInt},
    {"SINGLE", adSingle}, {"REAL", adSingle}, {"FLOAT4", adSingle}, {"IEEESINGLE", adSingle},
    {"DOUBLE", adDouble}, {"FLOAT", adDouble}, {"FLOAT8", adDouble}, {"NUMBER", adDouble},
    {"IEEEDOUBLE", adDouble},
    {"CURRENCY", adCurrency}, {"MONEY", adCurrency},
    {"DECIMAL", adNumeric}, {"NUMERIC", adNumeric}, {"DEC", adNumeric},
    {"DATETIME", adDate}, {"DATE", adDate}, {"TIME", adDate}, {"TIMESTAMP", adDate},
    {"SMALLDATETIME", adDate},
    {"YESNO", adBoolean}, {"BIT", adBoolean}, {"LOGICAL", adBoolean}, {"LOGICAL1", adBoolean},
    {"BOOLEAN", adBoolean}, {"BOOL", adBoolean},
    {"NVARCHAR", adVarWChar}, {"VARWCHAR", adVarWChar}, {"STRING", adVarWChar},
    {"ALPHANUMERIC", adVarWChar},
    {"VARCHAR", adVarChar},
    {"NCHAR", adWChar}, {"WCHAR", adWChar},
    {"CHAR", adChar}, {"CHARACTER", adChar},
    {"MEMO", adLongVarWChar}, {"LONGTEXT", adLongVarWChar}, {"LONGCHAR", adLongVarWChar},
    {"NOTE", adLongVarWChar}, {"NTEXT", adLongVarWChar}, {"CLOB", adLongVarWChar},
    {"GUID", adGUID}, {"UNIQUEIDENTIFIER", adGUID},
    {"BINARY", adBinary}, {"VARBINARY", adVarBinary},
    {"BLOB", adLongVarBinary}, {"IMAGE", adLongVarBinary}, {"LONGBINARY", adLongVarBinary},
    {"OLEOBJECT", adLongVarBinary}, {"GENERAL", adLongVarBinary},
};

// The defined size of a type that takes no size from its declaration. It is 0 for the sized types,
// which columnTypeOf handles before calling this, and for any type not listed.
qint32 fixedSize(qint32 type)
{
    switch (type) {
    case adSmallInt: return 2;
    case adInteger: return 4;
    case adSingle: return 4;
    case adDouble: return 8;
    case adCurrency: return 8;
    case adDate: return 8;
    case adBoolean: return 2;
    case adUnsignedTinyInt: return 1;
    case adTinyInt: return 1;
    case adBigInt: return 8;
    case adNumeric: return 19;
    case adGUID: return 16;
    case adLongVarWChar: return 536870910;
    case adLongVarChar: return 1073741823;
    case adLongVarBinary: return 1073741823;
    default: return 0;
    }
}

// The reason is appended in parentheses to the standard description, e.g. "... (out of range)".
// Being noreturn, it ends each branch of toStorage that calls it.
[[noreturn]] void refuse(const QString& why)
{
    raiseError(ErrMultipleStep, Source, errorDescription(ErrMultipleStep) + QStringLiteral(" (") + why + u')');
}

bool isIntegerType(qint32 t)
{
    return t == adSmallInt || t == adInteger || t == adTinyInt || t == adUnsignedTinyInt || t == adBigInt;
}

bool isBinaryType(qint32 t) { return t == adBinary || t == adVarBinary || t == adLongVarBinary; }

// A number from a value: numbers as they are, truth values -1 and 0 (the run time's
// conversion), texts in the invariant form or the user's.
bool numberOf(const QVariant& v, double& out)
{
    if (v.typeId() == QMetaType::Bool) {
        out = v.toBool() ? -1 : 0;
        return true;
    }
    if (automation::isNumberType(v)) {
        out = v.toDouble();
        return true;
    }
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (t.isEmpty())
            return false;
        bool ok = false;
        // The invariant form is tried first, so "1.5" reads the same under any locale. The user's
        // form comes second, so "1,5" also reads under a locale with a decimal comma. Texts that
        // read as infinite or NaN are rejected.
        out = QLocale::c().toDouble(t, &ok);
        if (!ok)
            out = QLocale().toDouble(t, &ok);
        return ok && std::isfinite(out);
    }
    return false;
}

QString numberText(double d)
{
    // Whole numbers below 1e15 print without a decimal point or exponent, so 3.0 gives "3". The
    // bound keeps the cast to qint64 in range. Anything else prints shortest, so 1e20 gives
    // "1e+20".
    if (d == std::trunc(d) && std::fabs(d) < 1e15)
        return QString::number(static_cast<qint64>(d));
    return QLocale::c().toString(d, 'g', QLocale::FloatingPointShortest);
}

// The text a text or GUID column stores for any value. Dates take the storage form "yyyy-MM-dd
// HH:mm:ss", and byte arrays are read as UTF-8.
QString plainText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return automation::boolText(v.toBool());
    case QMetaType::Double:
        return numberText(v.toDouble());
    case QMetaType::Float:
        return automation::singleText(v.toFloat());
    case QMetaType::QDateTime:
        return dateStorageText(v.toDateTime());
    case QMetaType::QDate:
        return dateStorageText(v.toDate().startOfDay());
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

// OLE dates: days since 30 December 1899, the fraction the time of day.
QDateTime fromOleDate(double d)
{
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
    const double days = std::floor(d);
    const double frac = std::fabs(d - days);
    // Rounded to whole seconds. For example, 1.5 gives 31 December 1899 12:00:00: one day plus
    // 43200 seconds.
    const qint64 secs = static_cast<qint64>(std::llround(frac * 86400.0));
    return base.addDays(static_cast<qint64>(days)).addSecs(secs);
}

} // namespace

// Example: "text(50)" upper-cases to "TEXT(50)", giving size 50 and word "TEXT". The word is not
// in Words, and the affinity rule (contains TEXT) gives adVarWChar. The TEXT rule then keeps
// adVarWChar because a size was given, so definedSize is 50.
ColumnType columnTypeOf(const QString& declaredType)
{
    ColumnType ct;
    QString decl = declaredType.trimmed().toUpper();
    qint32 size = -1;
    const qsizetype paren = decl.indexOf(u'(');
    if (paren >= 0) {
        const qsizetype close = decl.indexOf(u')', paren);
        // Without a closing parenthesis, the rest of the text counts as the arguments.
        const QString args = decl.mid(paren + 1, close < 0 ? -1 : close - paren - 1);
        bool ok = false;
        // Only the first argument is read. "DECIMAL(18,4)" reads 18, but adNumeric is not a sized
        // type, so its definedSize still comes from fixedSize.
        const qint32 n = args.section(u',', 0, 0).trimmed().toInt(&ok);
        if (ok)
            size = n;
        decl = decl.left(paren).trimmed();
    }
    // Only the first word names the type, so "LONG NOT NULL" is LONG.
    const QString word = decl.section(u' ', 0, 0);
    ct.type = 0;
    for (const Word& w : Words) {
        if (word == QLatin1String(w.name)) {
            ct.type = w.type;
            break;
        }
    }
    // SQLite's affinity rules for unlisted words. "MEDIUMINT" contains INT and becomes adInteger.
    // A declaration that is only a parenthesis, such as "(10)", is empty here and becomes
    // adVarWChar.
    if (ct.type == 0) {
        if (decl.isEmpty())
            ct.type = adVarWChar;
        else if (decl.contains(QLatin1String("INT")))
            ct.type = adInteger;
        else if (decl.contains(QLatin1String("CHAR")) || decl.contains(QLatin1String("CLOB"))
                 || decl.contains(QLatin1String("TEXT")))
            ct.type = adVarWChar;
        else if (decl.contains(QLatin1String("REAL")) || decl.contains(QLatin1String("FLOA"))
                 || decl.contains(QLatin1String("DOUB")))
            ct.type = adDouble;
        else
            ct.type = adNumeric;
    }
    // TEXT with a size is the sized text of the Jet dialect; without, unbounded.
    if (word == QLatin1String("TEXT"))
        ct.type = size >= 0 ? adVarWChar : adLongVarWChar;

    // A sized type without a size, or with size 0, gets 255. So "VARCHAR" and "CHAR(0)" both give
    // 255.
    ct.definedSize = isSizedType(ct.type) ? (size > 0 ? size : 255) : fixedSize(ct.type);
    return ct;
}

// An integer such as 5000000000, outside qint32, gives adBigInt with size 8. Any text, and stored
// NULL (a null QString), gives adVarWChar with size 255. That case returns early because fixedSize
// would give 0 for it.
ColumnType columnTypeOfValue(const QVariant& stored)
{
    ColumnType ct;
    switch (stored.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int: {
        const qint64 v = stored.toLongLong();
        ct.type = v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()
                      ? adInteger : adBigInt;
        break;
    }
    case QMetaType::Double:
        ct.type = adDouble;
        break;
    case QMetaType::QByteArray:
        ct.type = adLongVarBinary;
        break;
    default:
        ct.type = adVarWChar;
        ct.definedSize = 255;
        return ct;
    }
    ct.definedSize = fixedSize(ct.type);
    return ct;
}

bool isSizedType(qint32 t)
{
    return t == adChar || t == adWChar || t == adVarChar || t == adVarWChar || t == adBinary || t == adVarBinary;
}

bool isTextType(qint32 t)
{
    return t == adChar || t == adWChar || t == adVarChar || t == adVarWChar || t == adLongVarChar
           || t == adLongVarWChar || t == adBSTR;
}

bool isNumericType(qint32 t)
{
    return isIntegerType(t) || t == adSingle || t == adDouble || t == adCurrency || t == adNumeric
           || t == adDecimal;
}

QString dateStorageText(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The fixed ISO forms are tried first in the C locale, then Qt's ISO parser, then a time alone,
// then "M/d/y", then "d MMM y". On failure it returns an invalid QDateTime with *ok false.
QDateTime parseDate(const QString& input, bool* ok)
{
    if (ok)
        *ok = false;
    const QString text = input.trimmed().simplified();
    if (text.isEmpty())
        return {};
    const QLocale c = QLocale::c();

    // Dates with the time in the ISO forms.
    static const char* const isoForms[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm",
                                           "yyyy-MM-ddTHH:mm", "yyyy-MM-dd", "yyyy/M/d H:mm:ss", "yyyy/M/d"};
    for (const char* f : isoForms) {
        const QDateTime d = c.toDateTime(text, QString::fromLatin1(f));
        if (d.isValid()) {
            if (ok)
                *ok = true;
            return d;
        }
    }
    {
        // Qt's ISO parser also takes what the fixed forms do not, such as zones ("Z", "+02:00")
        // and milliseconds. The result is shifted to local time, matching the storage form, and
        // cut to whole seconds.
        QDateTime d = QDateTime::fromString(text, Qt::ISODate);
        if (d.isValid()) {
            d = d.toLocalTime();
            if (ok)
                *ok = true;
            return QDateTime(d.date(), QTime(d.time().hour(), d.time().minute(), d.time().second()));
        }
    }

    // A date part and an optional time part.
    static const QRegularExpression timeRe(
        QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*([AaPp][Mm])?$"));
    // With AM/PM the hour must be 1 to 12: "12:30 AM" gives 00:30 and "1:05 PM" gives 13:05.
    // Without it, QTime's validity rejects hour 24 or minute 60.
    auto parseTime = [&](const QString& t, QTime& out) {
        const QRegularExpressionMatch m = timeRe.match(t.trimmed());
        if (!m.hasMatch())
            return false;
        int h = m.captured(1).toInt();
        const int mi = m.captured(2).toInt();
        const int s = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
        const QString ap = m.captured(4).toLower();
        if (!ap.isEmpty()) {
            if (h < 1 || h > 12)
                return false;
            if (ap == QLatin1String("pm") && h != 12)
                h += 12;
            if (ap == QLatin1String("am") && h == 12)
                h = 0;
        }
        out = QTime(h, mi, s);
        return out.isValid();
    };

    QTime timeOnly;
    // A time alone is placed on 30 December 1899, so "14:00" gives 1899-12-30 14:00:00.
    if (parseTime(text, timeOnly)) {
        if (ok)
            *ok = true;
        return QDateTime(QDate(1899, 12, 30), timeOnly);
    }

    static const QRegularExpression mdyRe(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{2}|\\d{4})(?:\\s+(.*))?$"));
    static const QRegularExpression dmyRe(
        QStringLiteral("^(\\d{1,2})[ -]([A-Za-z]{3,9})[ -](\\d{2}|\\d{4})(?:\\s+(.*))?$"));
    // A two-digit year is 1930 to 2029.
    auto year = [](const QString& digits) {
        const int y = digits.toInt();
        // "29" gives 2029 and "30" gives 1930.
        return digits.size() == 2 ? y + (y < 30 ? 2000 : 1900) : y;
    };
    QDate date;
    QString rest;
    QRegularExpressionMatch m = mdyRe.match(text);
    if (m.hasMatch()) {
        // Month first: "3/4/21" is 4 March 2021. "13/1/2021" makes an invalid QDate, and the parse
        // fails.
        date = QDate(year(m.captured(3)), m.captured(1).toInt(), m.captured(2).toInt());
        rest = m.captured(4);
    } else if ((m = dmyRe.match(text)).hasMatch()) {
        const int y = year(m.captured(3));
        // Only the first three letters count, so "Sep", "Sept" and "September" all give 9.
        const QString mon = m.captured(2).left(3).toLower();
        static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                             "jul", "aug", "sep", "oct", "nov", "dec"};
        int month = 0;
        for (int i = 0; i < 12; ++i)
            if (mon == QLatin1String(months[i]))
                month = i + 1;
        if (month)
            date = QDate(y, month, m.captured(1).toInt());
        rest = m.captured(4);
    }
    if (!date.isValid())
        return {};
    QTime time(0, 0);
    // Text after the date that is not a time fails the whole parse rather than being ignored.
    if (!rest.isEmpty() && !parseTime(rest, time))
        return {};
    if (ok)
        *ok = true;
    return QDateTime(date, time);
}

QVariant toStorage(const ColumnType& ct, const QVariant& value)
{
    if (!value.isValid() || isNull(value))
        return storedNull();
    const qint32 t = ct.type;

    if (isIntegerType(t)) {
        double d = 0;
        if (!numberOf(value, d))
            refuse(QStringLiteral("not a number"));
        // Rounded half to even before the range check: 2.5 gives 2 and 3.5 gives 4. So 32767.5 for
        // a SHORT column rounds to 32768 and is refused.
        const double r = automation::roundHalfEven(d);
        double lo = -2147483648.0, hi = 2147483647.0;
        if (t == adSmallInt) {
            lo = -32768;
            hi = 32767;
        } else if (t == adUnsignedTinyInt) {
            lo = 0;
            hi = 255;
        } else if (t == adTinyInt) {
            lo = -128;
            hi = 127;
        } else if (t == adBigInt) {
            lo = -9.2233720368547758e18;
            hi = 9.2233720368547758e18;
        }
        if (r < lo || r > hi)
            refuse(QStringLiteral("out of range"));
        return QVariant(static_cast<qint64>(r));
    }
    if (t == adSingle || t == adDouble || t == adCurrency || t == adNumeric || t == adDecimal) {
        double d = 0;
        if (!numberOf(value, d))
            refuse(QStringLiteral("not a number"));
        // A single only has its magnitude checked; it is stored as a double without rounding to
        // float.
        if (t == adSingle && std::fabs(d) > std::numeric_limits<float>::max())
            refuse(QStringLiteral("out of range"));
        return QVariant(d);
    }
    if (t == adDate) {
        QDateTime when;
        if (value.typeId() == QMetaType::QDateTime) {
            when = value.toDateTime();
        } else if (value.typeId() == QMetaType::QDate) {
            when = value.toDate().startOfDay();
        } else if (automation::isNumberType(value)) {
            when = fromOleDate(value.toDouble());
        } else if (value.typeId() == QMetaType::QString) {
            bool ok = false;
            when = parseDate(value.toString(), &ok);
            if (!ok)
                refuse(QStringLiteral("not a date"));
        }
        if (!when.isValid())
            refuse(QStringLiteral("not a date"));
        return dateStorageText(when);
    }
    // Stored as 1 and 0. "True" and "False" match in any case; other texts go through numberOf, so
    // "-1" stores 1, "0" stores 0, and "yes" is refused.
    if (t == adBoolean) {
        if (value.typeId() == QMetaType::Bool)
            return QVariant(qint64(value.toBool() ? 1 : 0));
        if (value.typeId() == QMetaType::QString) {
            const QString s = value.toString().trimmed();
            if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                return QVariant(qint64(1));
            if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                return QVariant(qint64(0));
        }
        double d = 0;
        if (!numberOf(value, d))
            refuse(QStringLiteral("not a truth value"));
        return QVariant(qint64(d != 0 ? 1 : 0));
    }
    if (isTextType(t) || t == adGUID) {
        const QString s = plainText(value);
        // The length is checked in QString characters and only for sized types: a TEXT(2) column
        // refuses "ABC", while MEMO takes any length.
        if (isSizedType(t) && ct.definedSize > 0
            && s.size() > ct.definedSize)
            refuse(QStringLiteral("text longer than %1 characters").arg(ct.definedSize));
        return s;
    }
    // Only byte arrays are taken; every other value for a binary column is refused.
    if (isBinaryType(t)) {
        if (value.typeId() == QMetaType::QByteArray)
            return value.toByteArray();
        refuse(QStringLiteral("not binary data"));
    }
    // Types none of the branches know are stored unchanged.
    return value;
}

QVariant fromStorage(const ColumnType& ct, const QVariant& stored)
{
    // Both invalid values and null variants, such as storedNull's null text, give Null().
    if (!stored.isValid() || stored.isNull())
        return Null();
    const qint32 t = ct.type;
    if (isIntegerType(t) || isNumericType(t) || t == adBoolean) {
        double d = 0;
        bool isNumber = automation::isNumberType(stored);
        if (isNumber) {
            d = stored.toDouble();
        } else if (stored.typeId() == QMetaType::QString) {
            bool ok = false;
            // A stored text in a number column is read only in the invariant form, unlike numberOf
            // on writing.
            d = QLocale::c().toDouble(stored.toString().trimmed(), &ok);
            isNumber = ok;
        }
        if (!isNumber)
            return stored; // something else was stored here; give it as it is
        if (t == adBoolean)
            return QVariant(d != 0);
        // Taken from the stored value rather than through the double, so values beyond 2^53 keep
        // all their digits.
        if (t == adBigInt)
            return QVariant(stored.toLongLong());
        if (isIntegerType(t)) {
            // A whole value within qint32 gives qint32; anything else gives a truncated qint64.
            // For example, 3e9 stored in a LONG column reads as 3000000000.
            if (std::fabs(d) <= 2147483647.0 && d == std::trunc(d))
                return QVariant(static_cast<qint32>(d));
            return QVariant(static_cast<qint64>(d));
        }
        if (t == adSingle)
            return QVariant(static_cast<float>(d));
        return QVariant(d);
    }
    if (t == adDate) {
        // Dates stored as numbers read as OLE dates. A text that parseDate cannot read is returned
        // as stored.
        if (automation::isNumberType(stored))
            return fromOleDate(stored.toDouble());
        bool ok = false;
        const QDateTime d = parseDate(stored.toString(), &ok);
        return ok ? QVariant(d) : stored;
    }
    if (isTextType(t) || t == adGUID) {
        // A double in a text column reads as numberText gives it, so 3.0 reads "3".
        if (stored.typeId() == QMetaType::Double)
            return numberText(stored.toDouble());
        if (stored.typeId() == QMetaType::QByteArray)
            return QString::fromUtf8(stored.toByteArray());
        return stored.toString();
    }
    if (isBinaryType(t)) {
        // A text in a binary column gives its UTF-8 bytes, the reverse of plainText.
        if (stored.typeId() == QMetaType::QString)
            return stored.toString().toUtf8();
        return stored.toByteArray();
    }
    return stored;
}

} // namespace database
