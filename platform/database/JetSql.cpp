/*
 * Translates statements in the Jet dialect into SQLite's form by cutting the text into tokens,
 * rewriting some of them and joining them again. tokenize consumes every character into exactly
 * one token, so joinTokens(tokenize(s)) gives back s, and each rewrite only replaces, drops or
 * inserts tokens. translateStatement first rewrites literals, truth values and operators one token
 * at a time. It then picks a form by its leading significant words: SELECT TOP, CREATE INDEX …
 * WITH, DROP INDEX … ON, CREATE TABLE and ALTER TABLE. Column definitions in CREATE TABLE and
 * ALTER TABLE ADD go through columnDefinition, which maps Jet's type words and gives text columns
 * NOCASE collation; any other statement keeps only the token rewrites.
 */
#include "platform/database/JetSql.h"

#include "platform/database/Types.h"

#include <QSet>

namespace database {

// Only Word tokens match, without regard to case, so a bracketed or quoted name never counts as a
// keyword.
bool SqlToken::isWord(const char* w) const
{
    return kind == Word && text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
}

// Unlike isWord this compares exactly; punctuation has no letter case.
bool SqlToken::isPunct(const char* p) const
{
    return kind == Punct && text == QLatin1String(p);
}

namespace {

// A word may not start with a digit or '$', though both may follow, so "1abc" tokenizes as a
// number then a word.
bool isWordStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// The end (exclusive) of a quoted run starting at i with quote q; a doubled quote
// stays inside. Unterminated: the end of the text.
qsizetype quotedEnd(const QString& s, qsizetype i, QChar q)
{
    // Trace for 'a''b' at i=0: j=1 is 'a'; j=2 and j=3 are a doubled quote, so j jumps to 4; 'b'
    // at 4; the closing quote at 5 returns 6.
    qsizetype j = i + 1;
    while (j < s.size()) {
        if (s.at(j) == q) {
            if (j + 1 < s.size() && s.at(j + 1) == q) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return s.size();
}

QString unquote(const QString& quoted, QChar q)
{
    // The last character is dropped only when it is the quote, so an unterminated run loses just
    // its opening quote; then doubled quotes become single, e.g. "a""b" gives a"b.
    QString inner = quoted.mid(1);
    if (inner.endsWith(q))
        inner.chop(1);
    return inner.replace(QString(2, q), QString(q));
}

QString sQuote(const QString& text)
{
    // Doubling each single quote keeps the text one literal: it's becomes 'it''s'.
    QString t = text;
    return u'\'' + t.replace(u'\'', QLatin1String("''")) + u'\'';
}

SqlToken make(SqlToken::Kind k, const QString& text)
{
    SqlToken t;
    t.kind = k;
    t.text = text;
    return t;
}

bool significant(const SqlToken& t) { return t.kind != SqlToken::Space && t.kind != SqlToken::Comment; }

// Indices of the significant tokens.
QList<qsizetype> sigIndex(const QList<SqlToken>& toks)
{
    QList<qsizetype> out;
    for (qsizetype i = 0; i < toks.size(); ++i)
        if (significant(toks[i]))
            out.append(i);
    return out;
}

const QSet<QString>& textTypeWords()
{
    // Upper-case names, checked against the upper-cased type word; membership decides whether
    // COLLATE NOCASE is added.
    static const QSet<QString> s = {
        QStringLiteral("TEXT"),    QStringLiteral("CHAR"),     QStringLiteral("VARCHAR"),
        QStringLiteral("NVARCHAR"), QStringLiteral("NCHAR"),   QStringLiteral("CHARACTER"),
        QStringLiteral("STRING"),  QStringLiteral("ALPHANUMERIC"), QStringLiteral("MEMO"),
        QStringLiteral("LONGTEXT"), QStringLiteral("LONGCHAR"), QStringLiteral("NOTE"),
        QStringLiteral("NTEXT"),   QStringLiteral("VARWCHAR"), QStringLiteral("WCHAR"),
        QStringLiteral("CLOB")};
    return s;
}

// Rewrites one column definition (tokens [from, to) of toks, the column's name first).
QList<SqlToken> columnDefinition(const QList<SqlToken>& toks, qsizetype from, qsizetype to, bool allowPrimaryKey)
{
    QList<SqlToken> def;
    {
        // Jet's Unicode compression (WITH COMP[RESSION]) has no meaning here.
        const QList<SqlToken> raw = toks.mid(from, to - from);
        // Indices in rs and drop refer to raw, not to def, which is built only after all drops are
        // chosen.
        const QList<qsizetype> rs = sigIndex(raw);
        QSet<qsizetype> drop;
        for (qsizetype k = 0; k + 1 < rs.size(); ++k) {
            if (raw[rs[k]].isWord("WITH") && (raw[rs[k + 1]].isWord("COMPRESSION") || raw[rs[k + 1]].isWord("COMP"))) {
                // The blanks before WITH are dropped too, so "Name TEXT WITH COMP NOT NULL" leaves
                // one blank before NOT, not two.
                for (qsizetype i = rs[k] - 1; i >= 0 && raw[i].kind == SqlToken::Space; --i)
                    drop.insert(i);
                for (qsizetype i = rs[k]; i <= rs[k + 1]; ++i)
                    drop.insert(i);
            }
        }
        for (qsizetype i = 0; i < raw.size(); ++i)
            if (!drop.contains(i))
                def.append(raw[i]);
    }
    const QList<qsizetype> sig = sigIndex(def);
    // Without a second significant word there is no type to map (a bare name, or a type in
    // brackets), so the definition stays as it is apart from the compression removal.
    if (sig.size() < 2 || def[sig[1]].kind != SqlToken::Word)
        return def;

    const qsizetype typeAt = sig[1];
    const QString word = def[typeAt].text.toUpper();
    qsizetype argsEnd = typeAt + 1; // one past the type (and its size)
    bool hasArgs = false;
    // The size runs from "(" to the first ")"; for "Name TEXT(50) NOT NULL", argsEnd points just
    // past ")" and the rest is " NOT NULL". An unclosed "(" takes the size to the end.
    if (sig.size() > 2 && def[sig[2]].isPunct("(")) {
        hasArgs = true;
        qsizetype k = 2;
        while (k < sig.size() && !def[sig[k]].isPunct(")"))
            ++k;
        argsEnd = k < sig.size() ? sig[k] + 1 : def.size();
    }
    // An explicit COLLATE anywhere in the definition stops NOCASE from being added, so a column
    // never gets two collations.
    bool hasCollate = false;
    for (qsizetype k : sig)
        if (def[k].isWord("COLLATE"))
            hasCollate = true;

    QString typeText;
    bool replace = false;
    // Any size after COUNTER is dropped with the type, since only def.mid(argsEnd) follows;
    // "COUNTER(1,1)" becomes one type word.
    if (word == QLatin1String("COUNTER") || word == QLatin1String("AUTOINCREMENT")) {
        typeText = allowPrimaryKey ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT") : QStringLiteral("INTEGER");
        replace = true;
    } else if ((word == QLatin1String("TEXT") || word == QLatin1String("ALPHANUMERIC")
                || word == QLatin1String("STRING"))
               && !hasArgs) {
        // Only a text type without a size gets 255; "TEXT(50)" is kept as written.
        typeText = QStringLiteral("TEXT(255)");
        replace = true;
    } else if (word == QLatin1String("MEMO") || word == QLatin1String("LONGCHAR") || word == QLatin1String("NOTE")) {
        typeText = QStringLiteral("LONGTEXT");
        replace = true;
    }
    // Membership is tested on the original word, so "Note MEMO" becomes "Note LONGTEXT COLLATE
    // NOCASE".
    const bool text = textTypeWords().contains(word);
    QList<SqlToken> out;
    out.append(def.mid(0, typeAt));
    if (replace) {
        out.append(make(SqlToken::Word, typeText));
    } else {
        out.append(def.mid(typeAt, argsEnd - typeAt));
    }
    // The token's leading blank separates it from the type, and the collation lands before the
    // constraints: "Name TEXT NOT NULL" becomes "Name TEXT(255) COLLATE NOCASE NOT NULL".
    if (text && !hasCollate)
        out.append(make(SqlToken::Word, QStringLiteral(" COLLATE NOCASE")));
    out.append(def.mid(argsEnd));
    return out;
}

// Rewrites the body of CREATE TABLE name ( ... ): each column definition.
QList<SqlToken> createTable(const QList<SqlToken>& toks, const QList<qsizetype>& sig)
{
    // sig[0..2] = CREATE TABLE name; sig[3] = "("
    if (sig.size() < 5 || !toks[sig[3]].isPunct("("))
        return toks;
    // sig[2] is taken as the table name; sig.size() of at least 5 means the body has at least one
    // token.
    const qsizetype open = sig[3];
    // Top-level elements of the body.
    QList<std::pair<qsizetype, qsizetype>> elements;
    // depth counts parentheses inside the body, so commas inside "TEXT(10,2)" or a CHECK do not
    // split elements; close stays at the end when the body is unclosed.
    int depth = 0;
    qsizetype start = open + 1, close = toks.size();
    for (qsizetype i = open + 1; i < toks.size(); ++i) {
        const SqlToken& t = toks[i];
        if (t.isPunct("(")) {
            ++depth;
        } else if (t.isPunct(")")) {
            if (depth == 0) {
                close = i;
                break;
            }
            --depth;
        } else if (t.isPunct(",") && depth == 0) {
            elements.append({start, i});
            start = i + 1;
        }
    }
    // The last element is always added, so an empty body gives one empty element, which
    // columnDefinition returns unchanged.
    elements.append({start, close});

    // Another primary key (a table constraint or a column's own) keeps a counter plain.
    bool otherPrimaryKey = false;
    // PRIMARY KEY on the counter's own line counts too; that counter gets plain INTEGER followed
    // by its own PRIMARY KEY, so the key is never declared twice.
    int counters = 0;
    for (const auto& [a, b] : elements) {
        QList<qsizetype> es;
        for (qsizetype i = a; i < b; ++i)
            if (significant(toks[i]))
                es.append(i);
        for (qsizetype k = 0; k + 1 < es.size(); ++k)
            if (toks[es[k]].isWord("PRIMARY") && toks[es[k + 1]].isWord("KEY"))
                otherPrimaryKey = true;
        if (es.size() >= 2 && (toks[es[1]].isWord("COUNTER") || toks[es[1]].isWord("AUTOINCREMENT")))
            ++counters;
    }
    // With two or more counters no column can be the row id, so every counter becomes plain
    // INTEGER.
    const bool allowPk = !otherPrimaryKey && counters == 1;

    QList<SqlToken> out = toks.mid(0, open + 1);
    for (qsizetype e = 0; e < elements.size(); ++e) {
        const auto [a, b] = elements[e];
        qsizetype first = a;
        while (first < b && !significant(toks[first]))
            ++first;
        // A table constraint is copied unchanged, blanks and comments included.
        const bool constraint = first < b
                                && (toks[first].isWord("CONSTRAINT") || toks[first].isWord("PRIMARY")
                                    || toks[first].isWord("UNIQUE") || toks[first].isWord("CHECK")
                                    || toks[first].isWord("FOREIGN"));
        if (constraint)
            out.append(toks.mid(a, b - a));
        else
            out.append(columnDefinition(toks, a, b, allowPk));
        // The original commas were left out of the element ranges, so one "," is written back
        // between elements and none after the last.
        if (e + 1 < elements.size())
            out.append(make(SqlToken::Punct, QStringLiteral(",")));
    }
    // The closing ")" and anything after it, such as ";", are kept as written.
    out.append(toks.mid(close));
    return out;
}

// The trailing ";" (and blanks) of a statement, as the index where they start.
qsizetype tailStart(const QList<SqlToken>& toks)
{
    // For "DROP TABLE t; " this stops at the index of ";", so the ";" and the trailing blank form
    // the tail.
    qsizetype i = toks.size();
    while (i > 0 && (!significant(toks[i - 1]) || toks[i - 1].isPunct(";")))
        --i;
    return i;
}

} // namespace

// Characters that match no other rule become one-character Punct tokens, so no input is lost and
// tokenize never fails.
QList<SqlToken> tokenize(const QString& s)
{
    QList<SqlToken> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const QChar c = s.at(i);
        qsizetype j = i + 1;
        SqlToken::Kind kind = SqlToken::Punct;
        if (c.isSpace()) {
            while (j < n && s.at(j).isSpace())
                ++j;
            kind = SqlToken::Space;
        } else if (c == u'-' && i + 1 < n && s.at(i + 1) == u'-') {
            // A line comment stops before its newline, which then starts a Space token.
            while (j < n && s.at(j) != u'\n')
                ++j;
            kind = SqlToken::Comment;
        } else if (c == u'/' && i + 1 < n && s.at(i + 1) == u'*') {
            // An unterminated block comment runs to the end of the text.
            const qsizetype e = s.indexOf(QLatin1String("*/"), i + 2);
            j = e < 0 ? n : e + 2;
            kind = SqlToken::Comment;
        } else if (isWordStart(c)) {
            // Keywords, names and function names are all Word tokens; only isWord tells keywords
            // apart.
            while (j < n && isWordChar(s.at(j)))
                ++j;
            kind = SqlToken::Word;
        } else if (c == u'[') {
            // A bracketed name ends at the first "]" with no escape, or at the end of the text
            // when unclosed, and is left as written.
            const qsizetype e = s.indexOf(u']', i + 1);
            j = e < 0 ? n : e + 1;
            kind = SqlToken::Bracketed;
        } else if (c == u'\'') {
            j = quotedEnd(s, i, c);
            kind = SqlToken::SQuoted;
        } else if (c == u'"') {
            j = quotedEnd(s, i, c);
            kind = SqlToken::DQuoted;
        } else if (c == u'#') {
            // '#' starts a date only when a second '#' follows with non-empty text, on one line,
            // that parseDate accepts; otherwise the '#' is a one-character Punct token.
            const qsizetype e = s.indexOf(u'#', i + 1);
            if (e > i + 1) {
                const QString inner = s.mid(i + 1, e - i - 1);
                bool ok = false;
                if (!inner.contains(u'\n'))
                    parseDate(inner, &ok);
                if (ok) {
                    j = e + 1;
                    kind = SqlToken::Date;
                }
            }
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s.at(i + 1).isDigit())) {
            // Digits and dots are taken together, so "1.2.3" is one token; an exponent is taken
            // only when digits follow, so in "1e" the e becomes a Word.
            while (j < n && (s.at(j).isDigit() || s.at(j) == u'.'))
                ++j;
            // For "2E-3" the run stops at E, k skips the sign, and the digits after it end the
            // token at the end of the text.
            if (j < n && (s.at(j) == u'e' || s.at(j) == u'E')) {
                qsizetype k = j + 1;
                if (k < n && (s.at(k) == u'+' || s.at(k) == u'-'))
                    ++k;
                if (k < n && s.at(k).isDigit()) {
                    j = k;
                    while (j < n && s.at(j).isDigit())
                        ++j;
                }
            }
            kind = SqlToken::Number;
        } else if (c == u'?') {
            // A bare "?" is a positional parameter; ":name" and "@name" are named parameters kept
            // as written.
            kind = SqlToken::Param;
        } else if ((c == u':' || c == u'@') && i + 1 < n && isWordChar(s.at(i + 1))) {
            while (j < n && isWordChar(s.at(j)))
                ++j;
            kind = SqlToken::Param;
        } else if (i + 1 < n) {
            // Only these two-character operators are kept whole; "<" followed by anything else
            // stays a single character.
            const QString two = s.mid(i, 2);
            if (two == QLatin1String("<>") || two == QLatin1String("<=") || two == QLatin1String(">=")
                || two == QLatin1String("!=") || two == QLatin1String("||") || two == QLatin1String("=="))
                j = i + 2;
        }
        out.append(make(kind, s.mid(i, j - i)));
        i = j;
    }
    return out;
}

// Concatenates the token texts with nothing between them.
QString joinTokens(const QList<SqlToken>& tokens)
{
    QString s;
    for (const SqlToken& t : tokens)
        s += t.text;
    return s;
}

// Doubling each double quote keeps the name one identifier: a"b becomes "a""b".
QString quoteName(const QString& name)
{
    QString n = name;
    return u'"' + n.replace(u'"', QLatin1String("\"\"")) + u'"';
}

QString translateStatement(const QString& jetSql)
{
    // The first pass replaces tokens in place and never changes their count, so indices into toks
    // keep their meaning.
    QList<SqlToken> toks = tokenize(jetSql);

    // Literals, truth values and operators, token by token.
    {
        const QList<qsizetype> sig = sigIndex(toks);
        for (qsizetype k = 0; k < sig.size(); ++k) {
            SqlToken& t = toks[sig[k]];
            const SqlToken* prev = k > 0 ? &toks[sig[k - 1]] : nullptr;
            const SqlToken* next = k + 1 < sig.size() ? &toks[sig[k + 1]] : nullptr;
            switch (t.kind) {
            case SqlToken::DQuoted:
                // In Jet a double-quoted run is a string, so it becomes a single-quoted literal:
                // "it's" becomes 'it''s'.
                t = make(SqlToken::SQuoted, sQuote(unquote(t.text, u'"')));
                break;
            case SqlToken::Date: {
                // The date goes in as its stored text, as a quoted literal, so it compares with
                // the stored values.
                const QDateTime d = parseDate(t.text.mid(1, t.text.size() - 2));
                t = make(SqlToken::SQuoted, sQuote(dateStorageText(d)));
                break;
            }
            case SqlToken::Word:
                // True and False become 1 and 0 unless a "." comes before them (a qualified
                // column) or a "(" after them (a call).
                if ((t.isWord("True") || t.isWord("False")) && !(prev && prev->isPunct("."))
                    && !(next && next->isPunct("(")))
                    t = make(SqlToken::Number, t.isWord("True") ? QStringLiteral("1") : QStringLiteral("0"));
                else if ((t.isWord("Chr") || t.isWord("ChrW")) && next && next->isPunct("("))
                    t.text = QStringLiteral("char");
                else if (t.isWord("DISTINCTROW"))
                    t.text = QStringLiteral("DISTINCT");
                break;
            case SqlToken::Punct:
                // Jet's string join "&" becomes SQLite's "||".
                if (t.text == QLatin1String("&"))
                    t.text = QStringLiteral("||");
                break;
            default:
                break;
            }
        }
    }

    const QList<qsizetype> sig = sigIndex(toks);
    // Both helpers return false or "" beyond the last token, so the pattern checks below need no
    // bounds checks.
    auto w = [&](qsizetype k, const char* word) { return k < sig.size() && toks[sig[k]].isWord(word); };
    auto text = [&](qsizetype k) { return k < sig.size() ? toks[sig[k]].text : QString(); };
    // The tail (";" and blanks) is cut off before a clause is added, so LIMIT goes before the ";".
    const qsizetype tail = tailStart(toks);
    const QString tailText = joinTokens(toks.mid(tail));

    // SELECT [DISTINCT] TOP n ...  ->  ... LIMIT n
    if (w(0, "SELECT")) {
        // DISTINCT or ALL may come between SELECT and TOP.
        qsizetype k = 1;
        if (w(k, "DISTINCT") || w(k, "ALL"))
            ++k;
        // Only a numeric count is moved; "TOP 10 PERCENT" and a parameter count are left
        // unchanged.
        if (w(k, "TOP") && k + 1 < sig.size() && toks[sig[k + 1]].kind == SqlToken::Number
            && !w(k + 2, "PERCENT")) {
            const QString n = text(k + 1);
            // For "SELECT TOP 5 * FROM t;" out is "SELECT ", the blank after 5 is skipped, and the
            // result is "SELECT * FROM t LIMIT 5;".
            QList<SqlToken> out = toks.mid(0, sig[k]);
            qsizetype after = sig[k + 1] + 1;
            if (after < tail && toks[after].kind == SqlToken::Space)
                ++after; // the blank behind n goes with it
            out.append(toks.mid(after, tail - after));
            return joinTokens(out) + QStringLiteral(" LIMIT ") + n + tailText;
        }
        // Any SELECT returns here, with or without TOP.
        return joinTokens(toks);
    }

    // CREATE [UNIQUE] INDEX n ON t (...) WITH ...
    if (w(0, "CREATE") && (w(1, "INDEX") || (w(1, "UNIQUE") && w(2, "INDEX")))) {
        // Only a WITH outside parentheses and before the tail starts Jet's index options.
        int depth = 0;
        for (qsizetype k = 0; k < sig.size(); ++k) {
            const SqlToken& t = toks[sig[k]];
            if (t.isPunct("("))
                ++depth;
            else if (t.isPunct(")"))
                --depth;
            else if (depth == 0 && t.isWord("WITH") && sig[k] < tail) {
                // Everything from WITH up to the tail is dropped, along with the blanks before it.
                QList<SqlToken> out = toks.mid(0, sig[k]);
                while (!out.isEmpty() && out.last().kind == SqlToken::Space)
                    out.removeLast();
                return joinTokens(out) + tailText;
            }
        }
        return joinTokens(toks);
    }

    // DROP INDEX n ON t
    if (w(0, "DROP") && w(1, "INDEX") && w(3, "ON"))
        return QStringLiteral("DROP INDEX ") + text(2) + tailText;

    // CREATE TABLE t ( ... )
    if (w(0, "CREATE") && w(1, "TABLE"))
        return joinTokens(createTable(toks, sig));

    // ALTER TABLE t ...
    if (w(0, "ALTER") && w(1, "TABLE") && sig.size() > 3) {
        // The table name is taken as written, brackets or quotes included.
        const QString table = text(2);
        // ALTER TABLE t DROP CONSTRAINT n becomes DROP INDEX n.
        if (w(3, "DROP") && w(4, "CONSTRAINT"))
            return QStringLiteral("DROP INDEX ") + text(5) + tailText;
        if (w(3, "ADD") && w(4, "CONSTRAINT") && (w(6, "UNIQUE") || (w(6, "PRIMARY") && w(7, "KEY")))) {
            // The column list follows UNIQUE at significant word 7, and PRIMARY KEY at 8.
            const qsizetype listAt = w(6, "UNIQUE") ? 7 : 8;
            if (listAt < sig.size() && toks[sig[listAt]].isPunct("(")) {
                // "ALTER TABLE Pics ADD CONSTRAINT PK PRIMARY KEY (ID)" becomes "CREATE UNIQUE
                // INDEX PK ON Pics (ID)"; other ADD CONSTRAINT forms fall through unchanged.
                const QString cols = joinTokens(toks.mid(sig[listAt], tail - sig[listAt]));
                return QStringLiteral("CREATE UNIQUE INDEX ") + text(5) + QStringLiteral(" ON ") + table
                       + u' ' + cols + tailText;
            }
        }
        if (w(3, "ADD") && !w(4, "CONSTRAINT")) {
            // The definition starts after COLUMN when it is written, otherwise right after ADD.
            const qsizetype defAt = w(4, "COLUMN") ? 5 : 4;
            if (defAt < sig.size()) {
                QList<SqlToken> out = toks.mid(0, sig[defAt]);
                // COLUMN is added when Jet left it out: "ALTER TABLE t ADD Note MEMO" becomes
                // "ALTER TABLE t ADD COLUMN Note LONGTEXT COLLATE NOCASE".
                if (defAt == 4)
                    out.append(tokenize(QStringLiteral("COLUMN ")));
                // A counter added to an existing table becomes plain INTEGER, since
                // allowPrimaryKey is false here.
                out.append(columnDefinition(toks, sig[defAt], tail, false));
                out.append(toks.mid(tail));
                return joinTokens(out);
            }
        }
    }
    // Any other statement, including ALTER TABLE forms not matched above, keeps only the token
    // rewrites of the first pass.
    return joinTokens(toks);
}

} // namespace database
