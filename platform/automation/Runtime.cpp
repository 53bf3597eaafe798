#include "platform/automation/Runtime.h"
#include "platform/automation/Error.h"
#include "platform/automation/ValueText.h"

#include <QLocale>

namespace automation {

double roundHalfEven(double v)
{
    // nearbyint follows the current rounding mode, which is to-nearest-even by default.
    return std::nearbyint(v);
}

qint16 toInt16(double v)
{
    const double r = roundHalfEven(v);
    if (!(r >= -32768.0 && r <= 32767.0))
        raise(ErrOverflow);
    return static_cast<qint16>(r);
}

qint32 toInt32(double v)
{
    const double r = roundHalfEven(v);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        raise(ErrOverflow);
    return static_cast<qint32>(r);
}

namespace {

// "dd mmm yy" with the locale's abbreviated month.
QString logDate(const QDate& d)
{
    return QStringLiteral("%1 %2 %3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(QLocale().monthName(d.month(), QLocale::ShortFormat))
        .arg(d.year() % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

QString logTimeStamp(const QDateTime& when)
{
    const QTime t = when.time();
    const int h12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return logDate(when.date()) + u' '
           + QStringLiteral("%1:%2:%3 %4")
                 .arg(h12, 2, 10, QLatin1Char('0'))
                 .arg(t.minute(), 2, 10, QLatin1Char('0'))
                 .arg(t.second(), 2, 10, QLatin1Char('0'))
                 .arg(t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}

QString logTimeStamp24(const QDateTime& when)
{
    return logDate(when.date()) + u' ' + when.time().toString(QStringLiteral("HH:mm:ss"));
}

QString singleText(float f)
{
    // The fewest digits (up to seven) that read back as f; the number so rounded is then
    // written as seven digits are (plain up to the seventh place, exponent beyond it),
    // its trailing zeros dropped.
    for (int digits = 1; digits < 7; ++digits) {
        const QString t = QString::number(static_cast<double>(f), 'e', digits - 1);
        bool ok = false;
        if (t.toFloat(&ok) == f && ok)
            return QString::number(t.toDouble(), 'g', 7);
    }
    return QString::number(static_cast<double>(f), 'g', 7);
}

QString valueText(const QVariant& v)
{
    if (v.typeId() == QMetaType::Float)
        return singleText(v.toFloat());
    return v.toString();
}

bool isNumberType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString longTimeFormatWithoutZone(const QString& format)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            out += c;
            continue;
        }
        if (quoted || c != u't') {
            out += c;
            continue;
        }
        while (i + 1 < format.size() && format.at(i + 1) == u't')
            ++i;
        // The zone goes with the blanks before it (after it, when it comes first) and
        // with brackets it leaves empty.
        while (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
        if (out.endsWith(u'(') || out.endsWith(u'[')) {
            out.chop(1);
            if (i + 1 < format.size() && (format.at(i + 1) == u')' || format.at(i + 1) == u']'))
                ++i;
            while (!out.isEmpty() && out.back().isSpace())
                out.chop(1);
        }
        if (out.isEmpty())
            while (i + 1 < format.size() && format.at(i + 1).isSpace())
                ++i;
    }
    return out;
}

QString generalDate(const QDateTime& when)
{
    const QLocale loc;
    const QString date = loc.toString(when.date(), QLocale::ShortFormat);
    if (when.time() == QTime(0, 0))
        return date;
    // The locale's long time names the zone ("16:45:12 UTC"); the general form has none.
    return date + u' ' + loc.toString(when.time(), longTimeFormatWithoutZone(loc.timeFormat(QLocale::LongFormat)));
}

} // namespace automation
