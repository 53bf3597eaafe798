#pragma once
// The album's picture records: making one picture's record the current record of a
// pictures record set (by seeking, finding or, on SQL Server, the stored procedure),
// and letting the text columns of album tables accept empty texts.

#include "foundation/services/AppServices.h"
#include "platform/database/Catalog.h"
#include "platform/database/Connection.h"
#include "platform/database/Recordset.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace utilities {

// Makes the record whose keyColumn holds keyValue the current record of rs; true
// when rs ends on a current record. On SQL Server the record set is reopened on the
// stored procedure procedureName (parameters "@" + keyColumn, then "@0", "@1", ...
// for furtherParameters); otherwise it seeks (seekFlag) or finds forward, after
// moving to the first record when the current one lies beyond the key. A trace of
// its decisions reaches the session log (verbose) when something goes wrong.
//
// Failures: a deleted row (0x80040E23) or no current record (3021) requery the
// record set and give false; a multiple-step failure while seeking closes the record
// set and opens it again as it was, and gives false; "Disk or network error"
// (0x80004005) is raised to the caller, who reports it; anything else is reported
// here with a message and gives false.
bool SeekPicturesTable(grenlow::IAppServices* services, database::Recordset& rs, bool seekFlag,
                       const QString& procedureName, const QString& keyColumn, const QVariant& keyValue,
                       const QVariantList& furtherParameters);

// The trace of the latest SeekPicturesTable call of this library, as far as it went
// (diagnostics).
QString LastSeekTrace();

// Makes the picture's record (column "PicID") the current record of rs: true when it
// is. A deleted current record gives false; any other failure is raised again with
// the source "Utilities/fnGetDatabaseRecord at line: N sub-section: Initialize".
bool fnGetDatabaseRecord(grenlow::IAppServices* services, database::Recordset& rs, qint32 picId);

// Sets "Jet OLEDB:Allow Zero Length" on every text column (types 200 and 202) of the
// table, or of every table when tableName is empty, through the schema catalogue.
// Returns the failures, one line each (the first followed by the column's properties
// when it happened while the property was being set), at most 100; "" when all
// went well. Raises nothing. databasePath is not needed: every album here is reached
// through its connection.
QString SetTextFieldsAllowZeroLength(const database::Connection& connection, const QString& databasePath,
                                     const QString& tableName);

// "ADOX Property Error on: table.column" and one line per property of the column
// (tab, name, " = ", value as text); never fails.
QString AdoxPropertiesText(const QString& tableName, const database::adox::Column& column);

} // namespace utilities
