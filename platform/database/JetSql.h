#pragma once
// The statements the components write are in the Jet dialect (with, on a SQL Server
// connection, the rewrites the components make for that dialect). SQLite differs in
// a few places; translateStatement makes such a statement run on SQLite. It works on
// tokens, so nothing inside a literal or a bracketed name is ever changed:
//
//   "text"                  a string literal (Jet): becomes 'text'
//   #1/2/2003#              a date literal: becomes '2003-01-02 00:00:00' (the stored form)
//   True / False            1 / 0
//   a & b, Chr(124)         a || b, char(124)
//   SELECT TOP n ...        ... LIMIT n
//   CREATE [UNIQUE] INDEX ... WITH PRIMARY | DISALLOW NULL | IGNORE NULL
//                           the WITH clause is dropped (SQLite indexes hold NULLs; a
//                           primary key cannot be added to an existing table)
//   ALTER TABLE t DROP CONSTRAINT n, DROP INDEX n ON t
//                           DROP INDEX n (the Jet system's constraints on a table
//                           are its indexes)
//   ALTER TABLE t ADD CONSTRAINT n PRIMARY KEY (c) | UNIQUE (c)
//                           CREATE UNIQUE INDEX n ON t (c)
//   column definitions (CREATE TABLE, ALTER TABLE ADD [COLUMN]):
//                           TEXT without a size becomes TEXT(255); MEMO, LONGCHAR and
//                           NOTE become LONGTEXT (text affinity); COUNTER and
//                           AUTOINCREMENT become INTEGER PRIMARY KEY AUTOINCREMENT (in a
//                           CREATE TABLE without another primary key) or INTEGER; text
//                           columns compare without regard to letter case, as Jet's do
//                           (COLLATE NOCASE, unless the definition names a collation).
//
// Every other word (the Jet type words YESNO, LONG, DATETIME, DOUBLE, SINGLE, ...)
// passes unchanged: SQLite keeps the declared type, from which the column's data type
// number is read (Types.h). Names travel in [brackets], as in Jet. Values from outside
// must not be written into statement text: they travel as bound parameters ("?").

#include "platform/automation/Export.h"

#include <QList>
#include <QString>

namespace database {

struct SqlToken {
    enum Kind { Space, Word, Bracketed, SQuoted, DQuoted, Date, Number, Param, Punct, Comment };
    Kind kind = Space;
    QString text; // as written

    bool isWord(const char* w) const;
    bool isPunct(const char* p) const;
};

// Splits a statement into tokens; joining their texts gives the statement back.
LUMORI_EXPORT QList<SqlToken> tokenize(const QString& sql);
LUMORI_EXPORT QString joinTokens(const QList<SqlToken>& tokens);

// The statement in a form SQLite runs (see above).
LUMORI_EXPORT QString translateStatement(const QString& jetSql);

// A name quoted for the statements the layer writes itself: "name", a double quote
// in it written twice.
LUMORI_EXPORT QString quoteName(const QString& name);

} // namespace database
