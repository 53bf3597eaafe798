/*
 * Splits default strings and stored separators into a bracketed prefix, separator text and
 * formatting codes, builds a row's stored separator, and checks a separator against the row's
 * rules. All splitting rests on one bracket rule in brackets, used by Prefix and StripPrefix.
 * Separator and Formatting call StripPrefix first and then work on the rest. storedSeparator puts
 * "\C" and "\N" before the text from separatorTextFor and the remaining codes after it.
 */
#include "controls/textsel/TextStrings.h"

namespace tessaly::textsel {

const QStringList& FormattingCodes()
{
    // Built once, on the first call, and shared by reference after that.
    static const QStringList codes = {QStringLiteral("\\b"), QStringLiteral("\\i"), QStringLiteral("\\u"),
                                      QStringLiteral("\\c"), QStringLiteral("\\n"), QStringLiteral("\\r"),
                                      QStringLiteral("\\C"), QStringLiteral("\\N")};
    return codes;
}

namespace {

// Positions (0-based) of the bracket part, or false when there is none.
bool brackets(const QString& text, qsizetype& open, qsizetype& close)
{
    open = text.indexOf(QLatin1Char('['));
    close = text.lastIndexOf(QLatin1Char(']'));
    // With "a]b[c]", open is 3 and close is 5. With "]x[", close 0 is not after open 2, so there
    // is no bracket part.
    return open >= 0 && close > open;
}

} // namespace

QString Prefix(const QString& text)
{
    qsizetype o, c;
    if (!brackets(text, o, c))
        return text;
    // For "\b[Date: ], " the result is "Date: ".
    return text.mid(o + 1, c - o - 1);
}

QString StripPrefix(const QString& text)
{
    qsizetype o, c;
    if (!brackets(text, o, c))
        return text;
    // The same example gives "\b, ": the text before "[" joined to the text after "]".
    return text.left(o) + text.mid(c + 1);
}

QString Separator(const QString& text)
{
    QString s = StripPrefix(text);
    // Removed one code after the other, in this order.
    for (const char* code : {"\\b", "\\i", "\\u", "\\n", "\\c", "\\r", "\\C", "\\N"})
        s.remove(QLatin1String(code), Qt::CaseSensitive);
    // Every occurrence of every code is removed wherever it stands, so "\b, \n" leaves ", ".
    return s;
}

QString Formatting(const QString& text)
{
    const QString s = StripPrefix(text);
    QString out;
    // Only presence counts, so duplicates collapse and the output follows this order, not the
    // input's: "\n\b\n" gives "\b\n".
    for (const char* code : {"\\b", "\\i", "\\u", "\\c", "\\n", "\\r", "\\C", "\\N"})
        if (s.contains(QLatin1String(code), Qt::CaseSensitive))
            out += QLatin1String(code);
    return out;
}

// A "|" inside the bracket part is prefix text and does not count.
bool isMultiValued(const QString& defaultString) { return StripPrefix(defaultString).contains(QLatin1Char('|')); }

QString separatorTextFor(const QString& defaultString, const QString& rowText, bool cutAtBracket)
{
    QString stripped = StripPrefix(defaultString);
    const qsizetype open = stripped.indexOf(QLatin1Char('['));
    // For "[P]a[b|c", the stripped text is "a[b|c". Cut at "[" it is "a", with no "|", so rowText
    // is returned unchanged; uncut it holds "|", so rowText gains one.
    if (cutAtBracket && open >= 0)
        stripped.truncate(open);
    // A rowText that already holds "|" is kept as written.
    if (stripped.contains(QLatin1Char('|')) && !rowText.contains(QLatin1Char('|')))
        return rowText + QLatin1Char('|');
    return rowText;
}

QString storedSeparator(const QString& defaultString, const QString& rowText, const QString& codes, bool cutAtBracket)
{
    QString rest = codes;
    QString lead;
    if (rest.contains(QLatin1String("\\C"), Qt::CaseSensitive)) {
        lead += QLatin1String("\\C");
        rest.remove(QLatin1String("\\C"), Qt::CaseSensitive);
    }
    if (rest.contains(QLatin1String("\\N"), Qt::CaseSensitive)) {
        lead += QLatin1String("\\N");
        rest.remove(QLatin1String("\\N"), Qt::CaseSensitive);
    }
    // Codes "\b\C\r\N" with separator ", |" give "\C\N, |\b\r". Every occurrence of "\C" and "\N"
    // is removed, so each leads at most once.
    return lead + separatorTextFor(defaultString, rowText, cutAtBracket) + rest;
}

bool separatorAccepted(const QString& val, const QString& codes, bool multiValued, QString& eMsg)
{
    eMsg.clear();
    // Length counts UTF-16 code units, and 5 is the most allowed.
    if (val.size() >= 6) {
        eMsg = QStringLiteral("The separator between items can only be a maximum of 5 characters,\r\nthe input here is ") +
               QString::number(val.size()) + QStringLiteral(" characters long.");
        return false;
    }
    // An empty separator passes this check only when the codes hold "\N", "\r" or "\n".
    if (val.isEmpty() && !codes.contains(QLatin1String("\\N"), Qt::CaseSensitive) &&
        !codes.contains(QLatin1String("\\r"), Qt::CaseSensitive) &&
        !codes.contains(QLatin1String("\\n"), Qt::CaseSensitive)) {
        eMsg = QStringLiteral("The separator between items must be between 1 and 5 characters long.");
        return false;
    }
    // The stored separator cannot carry brackets or codes: they would be read back as a
    // prefix part or as formatting.
    bool unstorable = val.contains(QLatin1Char('[')) || val.contains(QLatin1Char(']'));
    // Codes match case-sensitively, so "\B" is allowed while "\b" is not.
    for (const QString& code : FormattingCodes())
        unstorable = unstorable || val.contains(code, Qt::CaseSensitive);
    if (unstorable) {
        eMsg = QStringLiteral("The separator cannot hold \"[\", \"]\" or a formatting code such as \\b.");
        return false;
    }
    // The bar test comes last, so a separator that is too long or holds a code reports that reason
    // first.
    if (multiValued && !val.contains(QLatin1Char('|'))) {
        eMsg = QStringLiteral("This is a multi-valued item. A separator between entries\r\n"
                              "must be provided before a vertical bar | and be followed\r\n"
                              "after the bar by the separator to go after the complete entry.");
        return false;
    }
    return true;
}

} // namespace tessaly::textsel
