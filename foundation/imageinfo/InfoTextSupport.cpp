/*
 * Shapes items of the information-text markup. splitSeparator breaks a separator into parts and
 * ExtractFormatting pulls the codes out of them; FormatBefore and FormatAfter then turn those
 * codes into opening and closing tags in mirrored order, so the tags nest. EscapeMarkup protects
 * values and TrimTrailingBreaks tidies the end of a composed text. The number and date helpers
 * give forms that do not depend on the machine's locale.
 */
#include "foundation/imageinfo/InfoTextSupport.h"

#include "platform/automation/ValueText.h"

#include <QLocale>
#include <QStringList>

namespace grenlow::infotext {

QString EscapeMarkup(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    QString s = value.toString();
    s.replace(QStringLiteral("«"), QStringLiteral("µdlt;"));
    s.replace(QStringLiteral("»"), QStringLiteral("µdgt;"));
    return s;
}

QString ExtractFormatting(QString& text)
{
    QString codes;
    // Every code is detected before any is removed. "\C" and "\N" are recorded as "\c" and "\n",
    // so the tag builders only test lower-case codes.
    for (const char* c : {"\\b", "\\i", "\\u", "\\c", "\\n", "\\r"})
        if (text.contains(QLatin1String(c)))
            codes += QLatin1String(c);
    if (text.contains(QLatin1String("\\C")))
        codes += QLatin1String("\\c");
    if (text.contains(QLatin1String("\\N")))
        codes += QLatin1String("\\n");
    // For example, text "\b, \N" gives codes "\b\n" and is left as ", ".
    for (const char* c : {"\\b", "\\i", "\\u", "\\n", "\\c", "\\r", "\\C", "\\N"})
        text.remove(QLatin1String(c));
    return codes;
}

QString FormatBefore(const QString& codes)
{
    QString r;
    if (codes.contains(QLatin1String("\\b")))
        r += QStringLiteral("«bold»");
    if (codes.contains(QLatin1String("\\i")))
        r += QStringLiteral("«italic»");
    if (codes.contains(QLatin1String("\\u")))
        r += QStringLiteral("«ul»");
    if (codes.contains(QLatin1String("\\c")))
        r += QStringLiteral("«center»");
    if (codes.contains(QLatin1String("\\r")))
        r += QStringLiteral("«right»");
    return r;
}

QString FormatAfter(const QString& codes)
{
    QString r;
    if (codes.contains(QLatin1String("\\r")))
        r += QStringLiteral("«/right»");
    if (codes.contains(QLatin1String("\\c")))
        r += QStringLiteral("«/center»");
    if (codes.contains(QLatin1String("\\u")))
        r += QStringLiteral("«/ul»");
    if (codes.contains(QLatin1String("\\i")))
        r += QStringLiteral("«/italic»");
    if (codes.contains(QLatin1String("\\b")))
        r += QStringLiteral("«/bold»");
    if (codes.contains(QLatin1String("\\n")))
        r += QStringLiteral("«br»");
    return r;
}

QString PickPrefixPart(const QString& prefix, qint32 n, const QString& name)
{
    const QString bad = u'{' + name + QStringLiteral(" bad prefix}");
    // A prefix without "|" is refused even for n = 1. For "a|b|c", n = 2 gives "b" and n = 4 gives
    // the bad-prefix text.
    if (!prefix.contains(u'|'))
        return bad;
    const QStringList parts = prefix.split(u'|');
    if (n < 1 || n > parts.size())
        return bad;
    return parts.at(n - 1);
}

QString TrimTrailingBreaks(const QString& text)
{
    QString s = text;
    // Loops until a pass changes nothing. "x, «br» " loses its spaces and "«br»" in the first
    // pass, then the space and "," in the second, ending as "x".
    for (;;) {
        const QString before = s;
        if (s.endsWith(u' ')) {
            qsizetype n = s.size();
            while (n > 0 && s.at(n - 1) == u' ')
                --n;
            s.truncate(n);
        }
        if (s.endsWith(QStringLiteral("«br»")))
            s.chop(4);
        // The ";" that ends an escaped guillemet belongs to the value.
        if (s.endsWith(u',') || (s.endsWith(u';') && !s.endsWith(QStringLiteral("µdlt;"))
                                 && !s.endsWith(QStringLiteral("µdgt;"))))
            s.chop(1);
        if (s == before)
            return s;
    }
}

SeparatorParts splitSeparator(const QString& separator)
{
    const QString sep = separator.isEmpty() ? QStringLiteral("|") : separator;
    QStringList parts = sep.split(u'|');
    SeparatorParts r;
    r.itemCodes = ExtractFormatting(parts[0]);
    // With no "|" the single part serves as both item and end separator, and there are no list
    // codes.
    if (parts.size() >= 2)
        r.listCodes = ExtractFormatting(parts[1]);
    r.itemSeparator = parts.first();
    // With three or more parts the end part skips ExtractFormatting, and only its "\n" becomes a
    // break. E.g. "\b, |\n|; \n" gives item codes "\b", item separator ", ", list codes "\n" and
    // end separator "; «br»".
    r.endSeparator = parts.last();
    r.itemSeparator.replace(QLatin1String("\\n"), QStringLiteral("«br»"));
    r.endSeparator.replace(QLatin1String("\\n"), QStringLiteral("«br»"));
    return r;
}

QString groupedNumber(double value, int decimals)
{
    // A fixed US English locale groups thousands with "," and uses "." for decimals on any
    // machine: 1640.4 with 2 decimals gives "1,640.40".
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(value, 'f', decimals);
}

QString plainNumber(const QVariant& value, qint32 adoType)
{
    // Type 4 or a float variant is written at single precision; any other value is written as a
    // double with up to 15 significant digits.
    if (adoType == 4 || value.typeId() == QMetaType::Float)
        return automation::singleText(value.toFloat());
    return QString::number(value.toDouble(), 'g', 15);
}

QString formatDate(const QDateTime& when, const QString& format)
{
    static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const bool ampm = format.contains(QLatin1String("am/pm"));
    const QDate d = when.date();
    const QTime t = when.time();
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    QString r;
    qsizetype i = 0;
    // Tokens are tried in a fixed order at each position, so "yyyy" beats "yy". "mm" and any other
    // unmatched characters are copied as they stand.
    auto at = [&](const char* token) { return format.mid(i).startsWith(QLatin1String(token)); };
    while (i < format.size()) {
        if (at("am/pm")) {
            r += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            i += 5;
        } else if (at("yyyy")) {
            r += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
            i += 4;
        } else if (at("yy")) {
            r += two(d.year() % 100);
            i += 2;
        } else if (at("mmm")) {
            r += QLatin1String(months[d.month() - 1]);
            i += 3;
        } else if (at("dd")) {
            r += two(d.day());
            i += 2;
        } else if (at("hh")) {
            int h = t.hour();
            // When am/pm is in the format, 13:05 under "hh:nn am/pm" gives "01:05 pm", and hour 0
            // shows as 12.
            if (ampm) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            r += two(h);
            i += 2;
        } else if (at("nn")) {
            r += two(t.minute());
            i += 2;
        } else if (at("ss")) {
            r += two(t.second());
            i += 2;
        } else {
            r += format.at(i);
            ++i;
        }
    }
    return r;
}

} // namespace grenlow::infotext
