#pragma once
// Adapting the statements the components write (in the Jet dialect) to the album's
// provider: rewritten for SQL Server, terminated and "|"-escaped for the Jet 3.51 and
// ODBC providers, or unchanged. The rewriting is textual, rule by rule, as the
// callers' statements expect it; it is meant for statement text the system writes
// itself: values from outside travel as parameters of the database layer and never
// pass through here.
//
// Positions are 1-based character positions.

#include "foundation/services/AppServices.h"
#include "platform/database/Connection.h"

#include <QString>
#include <functional>

namespace utilities {

// The album's dialect, from the connection's provider text. One rule for every
// routine that needs to know: SQL Server when the text starts with "SQLOLEDB"
// (letter case counting, "SQLOLEDB.1" as reported); Jet 3.51 or ODBC when it holds
// "MSDASQL" in any letter case or "3.51"; otherwise Jet.
enum class ProviderDialect { SqlServer, JetTerminated, Jet };
ProviderDialect classifyProvider(const QString& provider);
inline bool isSqlServerProvider(const QString& provider)
{
    return classifyProvider(provider) == ProviderDialect::SqlServer;
}

// The statement for the connection's provider (the caller's text is not changed).
// A failure to read the provider is logged without a message, the record cleared and
// the error raised again with the source "Utilities/sqdTrans". A failure of the
// rewriting reaches the caller as the rewriter raised it.
QString sqdTrans(grenlow::IAppServices* services, const QString& statement, const database::Connection& connection);

// The SQL Server form of a Jet statement. Apostrophe-quoted literals and bracketed
// names ("[Owner's name]") are copied as they stand and never rewritten; an apostrophe
// inside a bracketed name opens no literal. For "#" dates the apostrophes outside
// bracketed names are paired from the left: one without a partner opens nothing, so
// a date after it is still rewritten. A failure is logged (the terminated
// statement and the text as converted so far, without a message), the record
// cleared, and the error raised again with the source "Utilities/TranslateToSqlServer"
// and its line and section; no empty statement is ever returned for a failure.
QString TranslateToSqlServer(grenlow::IAppServices* services, const QString& statement);
// Rewrites a Jet type word J as the SQL Server word S in the working text, where it
// stands with a blank before it and a blank, "," or ";" after it (and, for "text",
// "(" after it), in any letter case, outside apostrophe-quoted literals.
void ReplaceTypeWord(QString& workingText, const QString& jetWord, const QString& sqlServerWord);
// The statement trimmed, terminated by ";" and with every "|" replaced by the
// character expression " & Chr(124) & " (closing and reopening a double-quoted
// literal). Failures as for TranslateToSqlServer, with the source
// "Utilities/TranslateForJet".
QString TranslateForJet(grenlow::IAppServices* services, const QString& statement);
// Whether position lies strictly between the two apostrophes of a pair (pairs taken
// from the left: first with second, third with fourth, ...).
bool IsInsideQuotes(const QString& text, qint32 position);

// Which texts between two "#" count as a date or time for the SQL Server rewriting.
// The default accepts the forms the database layer reads as dates (M/d/yyyy,
// yyyy-MM-dd, d MMM yyyy, with or without a time, and a time alone) and the user's
// short date format. An empty function restores the default.
using DateRecogniser = std::function<bool(const QString&)>;
void setDateRecogniser(DateRecogniser recogniser);

// "Utilities/" + routine, then " at line: " + line when it is known (not 0), then
// " sub-section: " + section: the source of an error that a utility routine raises
// again.
QString raisedSource(const QString& routine, qint32 line, const QString& section);

} // namespace utilities
