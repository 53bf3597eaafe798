#include "foundation/utilities/SqlDialect.h"

#include "foundation/services/ErrorProtocol.h"
#include "foundation/utilities/ValueRoutines.h"
#include "platform/automation/Error.h"
#include "platform/automation/Trap.h"
#include "platform/database/Types.h"

#include <QLocale>
#include <QRegularExpression>

namespace utilities {

using namespace automation;

namespace {

DateRecogniser& dateRecogniser()
{
    static DateRecogniser r;
    return r;
}

bool isDateText(const QString& text)
{
    if (dateRecogniser())
        return dateRecogniser()(text);
    bool ok = false;
    database::parseDate(text, &ok);
    if (ok)
        return true;
    const QLocale locale;
    return locale.toDateTime(text.trimmed(), QLocale::ShortFormat).isValid()
           || locale.toDate(text.trimmed(), QLocale::ShortFormat).isValid();
}

QString terminate(const QString& statement)
{
    QString t = TrimBlanks(statement);
    if (!t.endsWith(u';'))
        t += u';';
    return t;
}

// The end of a bracketed name that starts at i ("[" to the next "]"), or -1 when the
// "[" is not closed (then it is an ordinary character).
qsizetype bracketedNameEnd(const QString& text, qsizetype i)
{
    return text.at(i) == u'[' ? text.indexOf(u']', i + 1) : -1;
}

// Which characters of the text lie inside an apostrophe-quoted literal (the
// apostrophes themselves included; a doubled apostrophe stays inside) or inside a
// bracketed name (the brackets included): nothing there is rewritten. A bracketed name
// is a name, never a literal: an apostrophe in it ("[Owner's name]") opens nothing.
// With unpairedOpens false, apostrophes outside bracketed names are paired from the
// left as the date step counts them, so that one without a partner opens nothing: the
// text after it is outside (its bracketed names still masked).
QList<bool> literalMask(const QString& text, bool unpairedOpens = true)
{
    QList<bool> mask(text.size(), false);
    bool in = false;
    qsizetype opened = -1; // the apostrophe that opened the literal the scan is in
    auto maskBracketed = [&](qsizetype& i) {
        const qsizetype close = bracketedNameEnd(text, i);
        if (close <= i)
            return false;
        for (; i <= close; ++i)
            mask[i] = true;
        --i;
        return true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!in && maskBracketed(i))
            continue;
        if (text.at(i) == u'\'') {
            if (in && i + 1 < text.size() && text.at(i + 1) == u'\'') {
                mask[i] = mask[i + 1] = true;
                ++i;
                opened = i; // pairing: the second apostrophe opens the next pair
                continue;
            }
            mask[i] = true;
            in = !in;
            opened = i;
            continue;
        }
        mask[i] = in;
    }
    if (in && !unpairedOpens) {
        // No apostrophe follows the unpaired one, so the rest holds none: only its
        // bracketed names stay masked.
        mask[opened] = false;
        for (qsizetype i = opened + 1; i < text.size(); ++i)
            if (!maskBracketed(i))
                mask[i] = false;
    }
    return mask;
}

// Replace all, any case, leaving apostrophe-quoted literals as they are; the scan goes
// on behind each replaced occurrence.
void replaceAll(QString& text, const QString& find, const QString& with)
{
    if (find.isEmpty())
        return;
    QString out;
    const QList<bool> mask = literalMask(text);
    qsizetype i = 0;
    while (i < text.size()) {
        if (!mask[i] && text.mid(i, find.size()).compare(find, Qt::CaseInsensitive) == 0) {
            bool clear = true;
            for (qsizetype k = i; k < i + find.size(); ++k)
                clear = clear && !mask[k];
            if (clear) {
                out += with;
                i += find.size();
                continue;
            }
        }
        out += text.at(i);
        ++i;
    }
    text = out;
}

// The pattern test: the lower-cased text against a pattern where "*" is any run.
bool matches(const QString& text, const QString& pattern)
{
    QString re;
    for (const QString& part : pattern.split(u'*'))
        re += QRegularExpression::escape(part) + QStringLiteral(".*");
    re.chop(2);
    return QRegularExpression(QRegularExpression::anchoredPattern(re), QRegularExpression::DotMatchesEverythingOption)
        .match(text.toLower())
        .hasMatch();
}

// Records the caught error with the session-log lines, logs it without a message,
// clears the record and raises the error again with the routine's source.
[[noreturn]] void passOn(grenlow::IAppServices* services, const Trap& t, const QString& routine, const Error& caught,
                         const QStringList& sessionLines)
{
    if (services)
        grenlow::logAndClearError(*services, t, sessionLines);
    Err().clear();
    raise(caught.number, raisedSource(routine, t.line(), t.section()), caught.description, caught.helpFile,
          caught.helpContext);
}

} // namespace

QString raisedSource(const QString& routine, qint32 line, const QString& section)
{
    QString s = QStringLiteral("Utilities/") + routine;
    if (line != 0)
        s += QStringLiteral(" at line: ") + QString::number(line);
    s += QStringLiteral(" sub-section: ") + section;
    return s;
}

void setDateRecogniser(DateRecogniser recogniser) { dateRecogniser() = std::move(recogniser); }

ProviderDialect classifyProvider(const QString& provider)
{
    if (provider.left(8) == QLatin1String("SQLOLEDB"))
        return ProviderDialect::SqlServer;
    if (provider.contains(QLatin1String("MSDASQL"), Qt::CaseInsensitive) || provider.contains(QLatin1String("3.51")))
        return ProviderDialect::JetTerminated;
    return ProviderDialect::Jet;
}

QString sqdTrans(grenlow::IAppServices* services, const QString& statement, const database::Connection& connection)
{
    Trap t(QStringLiteral("Utilities/sqdTrans"));
    const QString copy = statement;
    ProviderDialect dialect = ProviderDialect::Jet;
    try {
        t.at(10);
        dialect = classifyProvider(connection.Provider());
    } catch (...) {
        const Error caught = t.capture();
        if (services)
            grenlow::logAndClearError(*services, t);
        Err().clear();
        raise(caught.number, QStringLiteral("Utilities/sqdTrans"), caught.description, caught.helpFile,
              caught.helpContext);
    }
    switch (dialect) {
    case ProviderDialect::SqlServer:
        return TranslateToSqlServer(services, copy);
    case ProviderDialect::JetTerminated:
        return TranslateForJet(services, copy);
    case ProviderDialect::Jet:
        break;
    }
    return copy;
}

QString TranslateToSqlServer(grenlow::IAppServices* services, const QString& statement)
{
    Trap t(QStringLiteral("Utilities/TranslateToSqlServer"));
    QString terminated;
    QString work;
    try {
        // 1. Termination.
        t.at(10);
        terminated = terminate(statement);
        work = terminated;

        // 2. String literals: double-quoted literals become apostrophe-quoted ones. An
        // apostrophe-quoted literal is copied as it stands, so that a double quote
        // inside one cannot end it.
        t.at(20);
        {
            QString out;
            bool inDouble = false;
            bool inSingle = false;
            const qsizetype n = work.size();
            for (qsizetype i = 0; i < n; ++i) {
                const QChar c = work.at(i);
                if (!inSingle && !inDouble) {
                    // A bracketed name is copied as it stands.
                    const qsizetype close = bracketedNameEnd(work, i);
                    if (close > i) {
                        out += QStringView(work).sliced(i, close - i + 1);
                        i = close;
                        continue;
                    }
                }
                if (inSingle) {
                    out += c;
                    if (c == u'\'') {
                        if (i + 1 < n && work.at(i + 1) == u'\'') {
                            out += u'\'';
                            ++i;
                        } else {
                            inSingle = false;
                        }
                    }
                    continue;
                }
                if (c == u'"') {
                    if (!inDouble) {
                        out += u'\'';
                        inDouble = true;
                    } else if (i + 1 < n && work.at(i + 1) == u'"') {
                        out += u'"';
                        ++i;
                    } else {
                        out += u'\'';
                        inDouble = false;
                    }
                } else if (c == u'\'') {
                    if (inDouble) {
                        out += QStringLiteral("''");
                    } else {
                        out += c;
                        inSingle = true;
                    }
                } else {
                    out += c;
                }
            }
            work = out;
        }

        // 3. Date literals.
        t.at(30);
        {
            // "#" inside a literal or a bracketed name is no date delimiter. Outside
            // bracketed names the apostrophes are paired from the left, so that one
            // without a partner opens no literal.
            const QList<bool> inside = literalMask(work, false);
            qsizetype p = work.indexOf(u'#');
            while (p >= 0) {
                if (inside[p]) {
                    p = work.indexOf(u'#', p + 1);
                    continue;
                }
                const qsizetype q = work.indexOf(u'#', p + 1);
                if (q < 0)
                    break;
                if (inside[q]) {
                    p = work.indexOf(u'#', q + 1);
                    continue;
                }
                const QString d = work.mid(p + 1, q - p - 1);
                if (d.size() >= 6 && isDateText(d)) {
                    work[p] = u'\'';
                    work[q] = u'\'';
                    p = work.indexOf(u'#', q + 1);
                } else {
                    p = q;
                }
            }
        }

        // 4. Truth values.
        t.at(40);
        static const char* const truth[][2] = {
            {" = True ", " = 1 "}, {" = False ", " = 0 "}, {" = True;", " = 1;"}, {" = False;", " = 0;"},
            {", True,", ", 1,"},   {", False,", ", 0,"},   {",True,", ", 1,"},    {",False,", ", 0,"},
            {", True)", ", 1)"},   {", False)", ", 0)"}};
        for (const auto& pass : truth)
            replaceAll(work, QString::fromLatin1(pass[0]), QString::fromLatin1(pass[1]));

        // 5. Column types.
        t.at(50);
        const QString lower = work.toLower();
        if (lower.left(12) == QLatin1String("create table") || lower.left(11) == QLatin1String("alter table")) {
            replaceAll(work, QStringLiteral(" text  ("), QStringLiteral(" text("));
            static const char* const types[][2] = {{"long", "int"},      {"text", "nvarchar"},  {"single", "real"},
                                                   {"integer", "int"},   {"longtext", "ntext"}, {"double", "float"},
                                                   {"short", "smallint"}, {"currency", "money"},
                                                   {"guid", "uniqueidentifier"}, {"counter", "int identity"}};
            for (const auto& pair : types)
                ReplaceTypeWord(work, QString::fromLatin1(pair[0]), QString::fromLatin1(pair[1]));
        }

        // 6. Defaults for new mandatory columns.
        t.at(60);
        if (matches(work, QStringLiteral("alter table * add column * not null*"))) {
            static const char* const defaults[][2] = {
                {"alter table * bit not null*", " default 0 not null"},
                {"alter table * int not null*", " default 0 not null"},
                {"alter table * real not null*", " default 0 not null"},
                {"alter table * nvarchar*) not null*", " default '' not null"}};
            for (const auto& d : defaults)
                if (matches(work, QString::fromLatin1(d[0])))
                    replaceAll(work, QStringLiteral(" not null"), QString::fromLatin1(d[1]));
        }

        // 7. Column keyword.
        t.at(70);
        if (matches(work, QStringLiteral("alter table * add column *")))
            replaceAll(work, QStringLiteral(" column "), QStringLiteral(" "));

        // 8. Primary key.
        t.at(80);
        if (matches(work, QStringLiteral("create unique index * on * with primary*"))) {
            const QStringList words = work.split(u' ');
            bool inList = false;
            QString columns, index, table;
            for (qsizetype i = 0; i < words.size(); ++i) {
                const QString& w = words.at(i);
                if (w.startsWith(u'(')) {
                    columns = w;
                    inList = !w.endsWith(u')');
                } else if (w.endsWith(u')')) {
                    columns += u' ' + w;
                    inList = false;
                } else if (inList) {
                    columns += u' ' + w;
                } else if (w.compare(QLatin1String("index"), Qt::CaseInsensitive) == 0) {
                    index = i + 1 < words.size() ? words.at(i + 1) : QString();
                } else if (w.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0) {
                    table = i + 1 < words.size() ? words.at(i + 1) : QString();
                }
            }
            work = QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD CONSTRAINT ") + index
                   + QStringLiteral(" PRIMARY KEY ") + columns + u';';
        }
        return work;
    } catch (...) {
        const Error caught = t.capture();
        passOn(services, t, QStringLiteral("TranslateToSqlServer"), caught, {terminated, work});
    }
}

void ReplaceTypeWord(QString& workingText, const QString& jetWord, const QString& sqlServerWord)
{
    if (jetWord == sqlServerWord)
        return;
    if (jetWord.toLower() == QLatin1String("text"))
        replaceAll(workingText, u' ' + jetWord + u'(', u' ' + sqlServerWord + u'(');
    replaceAll(workingText, u' ' + jetWord + u' ', u' ' + sqlServerWord + u' ');
    replaceAll(workingText, u' ' + jetWord + u',', u' ' + sqlServerWord + u',');
    replaceAll(workingText, u' ' + jetWord + u';', u' ' + sqlServerWord + u';');
}

QString TranslateForJet(grenlow::IAppServices* services, const QString& statement)
{
    Trap t(QStringLiteral("Utilities/TranslateForJet"));
    QString work;
    try {
        t.at(10);
        work = terminate(statement);
        t.at(20);
        if (work.contains(u'|'))
            work.replace(u'|', QStringLiteral("\" & Chr(124) & \""));
        return work;
    } catch (...) {
        const Error caught = t.capture();
        passOn(services, t, QStringLiteral("TranslateForJet"), caught, {work, statement});
    }
}

bool IsInsideQuotes(const QString& text, qint32 position)
{
    qsizetype open = text.indexOf(u'\'');
    while (open >= 0) {
        const qsizetype close = text.indexOf(u'\'', open + 1);
        if (close < 0)
            return false; // an apostrophe without a partner
        if (position > open + 1 && position < close + 1)
            return true;
        open = text.indexOf(u'\'', close + 1);
    }
    return false;
}

} // namespace utilities
