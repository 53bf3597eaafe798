/*
 * Opens an album file through Qt's SQLite driver and gives ADO-style access to it, turning engine
 * failures into provider error numbers and descriptions. ConnectionData holds a uniquely named Qt
 * connection. Open checks the file, guards its side files, registers and opens that connection,
 * then probes it with a first read. run and rowsOf prepare a statement, bind values in order and
 * copy rows out as stored values; run also derives column types, origins and nullability.
 * rowAddress decides how a table's rows can be addressed. Errors are added to the connection's
 * Errors collection before they are raised.
 */
#include "platform/database/Connection.h"

#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/database/AlbumFiles.h"
#include "platform/database/Internal.h"
#include "platform/database/JetSql.h"
#include "platform/database/Recordset.h"

#include <QAtomicInteger>
#include <QHash>
#include <QMap>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <sqlite3.h>
#include <sys/stat.h>

namespace database {

// ---------------------------------------------------------------------------------
// Errors and their descriptions

QString errorDescription(qint32 number)
{
    // The provider's own numbers map to fixed texts; any other number falls back to the automation
    // layer's standard description.
    switch (number) {
    case ErrRowDeleted:
        return QStringLiteral("Row handle referred to a deleted row or a row marked for deletion.");
    case ErrMultipleStep:
        return QStringLiteral("Multiple-step operation generated errors. Check each status value.");
    case ErrUnspecified:
        return QStringLiteral("Unspecified error");
    case ErrCommandText:
        return QStringLiteral("Syntax error in the statement.");
    case ErrNoSuchTable:
        return QStringLiteral("The database engine cannot find the input table or query.");
    case ErrMissingParameter:
        return QStringLiteral("No value given for one or more required parameters.");
    case ErrRowNotFound:
        return QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read.");
    case ErrNoCurrentRecord:
        return QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.");
    case ErrArguments:
        return QStringLiteral("Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another.");
    case ErrContext:
        return QStringLiteral("Operation is not allowed in this context.");
    case ErrNotSupported:
        return QStringLiteral("Current Recordset does not support this operation. This may be a limitation of the provider, or of the selected locktype.");
    case ErrItemNotFound:
        return QStringLiteral("Item cannot be found in the collection corresponding to the requested name or ordinal.");
    case ErrObjectClosed:
        return QStringLiteral("Operation is not allowed when the object is closed.");
    case ErrObjectOpen:
        return QStringLiteral("Operation is not allowed when the object is open.");
    case ErrParameterDefinition:
        return QStringLiteral("Parameter object is improperly defined. Inconsistent or incomplete information was provided.");
    case ErrConnectionUnusable:
        return QStringLiteral("The connection cannot be used to perform this operation. It is either closed or invalid in this context.");
    default:
        return automation::standardDescription(number);
    }
}

// Raises without recording the error on any connection; an empty description is replaced by the
// number's standard text, so callers pass one only to override it.
void raiseError(qint32 number, const QString& source, const QString& description)
{
    automation::raise(number, source, description.isEmpty() ? errorDescription(number) : description);
}

namespace detail {

namespace {
// Gives each opened connection a distinct Qt connection name; it is atomic, so two opens never
// draw the same number.
QAtomicInteger<quint64> connectionCounter;
// Kept as a named value because Open compares a caught error's description with it to tell a file
// that is no database from other failures.
const QString DiskError = QStringLiteral("Disk or network error.");
} // namespace

// Destroying the data closes and unregisters its Qt connection, so a connection dropped while open
// leaves no named database behind.
ConnectionData::~ConnectionData() { close(); }

// Looks the connection up by name without opening it; after close() the name is empty and this
// gives an invalid QSqlDatabase.
QSqlDatabase ConnectionData::db() const { return QSqlDatabase::database(dbName, false); }

void ConnectionData::close()
{
    // With no registered name there is nothing to remove, so repeated calls do nothing.
    if (dbName.isEmpty())
        return;
    {
        // The handle is scoped so it is destroyed before removeDatabase, which Qt warns about when
        // a copy of the connection is still alive.
        QSqlDatabase d = QSqlDatabase::database(dbName, false);
        if (d.isValid())
            d.close();
    }
    // After removal the name is cleared and open reset, so db() yields an invalid database and
    // openConnection raises ErrConnectionUnusable.
    QSqlDatabase::removeDatabase(dbName);
    dbName.clear();
    open = false;
}

namespace {

// Adds the error to the connection's errors (when there is a connection) and raises it.
[[noreturn]] void addAndRaise(ConnectionData* c, qint32 number, const QString& source, const QString& description,
                              qint32 nativeError = 0)
{
    // With no connection the error is only raised, not recorded.
    if (c) {
        ErrorItem e;
        e.Number = number;
        e.Description = description;
        e.Source = source;
        e.NativeError = nativeError;
        c->errors.append(e);
    }
    automation::raise(number, source, description);
}

} // namespace

// The recording counterpart of raiseError: raiseProviderError(&d, ErrConnectionUnusable, src, "")
// adds an item with "The connection cannot be used…" to d.errors and raises it.
void raiseProviderError(ConnectionData* c, qint32 number, const QString& source, const QString& description)
{
    addAndRaise(c, number, source, description.isEmpty() ? errorDescription(number) : description);
}

void raiseEngineError(ConnectionData& c, const QSqlError& e, const QString& source, const QString& statement)
{
    // Masking keeps SQLite's primary result code from an extended one, e.g. SQLITE_IOERR_READ
    // (266) becomes SQLITE_IOERR (10); a code that is not numeric becomes 0.
    const int code = e.nativeErrorCode().toInt() & 0xFF;
    // The engine's own text is preferred; the driver's combined text is used only when the engine
    // gave none.
    const QString message = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    qint32 number = ErrUnspecified;
    QString description = message;
    // The number stays ErrUnspecified unless a case below changes it; for file, space, lock and
    // read-only failures only the description differs.
    switch (code) {
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
        description = DiskError;
        // An album file the engine was refused, as it is no regular file, by its name.
        if (const QString why = takeGuardRefusal(); !why.isEmpty())
            description = why;
        break;
    case SQLITE_FULL:
        description = QStringLiteral("The disk is full.");
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        description = QStringLiteral("Could not update; currently locked.");
        break;
    case SQLITE_READONLY:
        description = QStringLiteral("Cannot update. Database or object is read-only.");
        break;
    // A binding outside the statement's markers is reported as a missing parameter value with its
    // standard text.
    case SQLITE_RANGE:
        number = ErrMissingParameter;
        description = errorDescription(number);
        break;
    // Constraint failures keep ErrUnspecified and the engine's own message.
    case SQLITE_CONSTRAINT:
        break;
    // A generic SQL error and an error with no native code are handled alike.
    case SQLITE_ERROR:
    case 0:
        // "no such table" from the engine gives the table-not-found number; every other generic
        // error counts as a syntax error in the statement.
        if (message.contains(QLatin1String("no such table"), Qt::CaseInsensitive))
            number = ErrNoSuchTable;
        else
            number = ErrCommandText;
        // The statement is appended so the description shows what was run, e.g. "near \"FORM\":
        // syntax error in: SELECT * FORM t".
        if (!statement.isEmpty())
            description = message + QStringLiteral(" in: ") + statement;
        break;
    default:
        break;
    }
    // The unmasked native code is stored as NativeError, so the extended code stays visible in the
    // Errors collection.
    addAndRaise(&c, number, source, description, e.nativeErrorCode().toInt());
}

// Precondition shared by operations that need a live connection: an unset object and a closed one
// raise different numbers.
ConnectionData& openConnection(const std::shared_ptr<ConnectionData>& c, const QString& source)
{
    if (!c)
        automation::raise(automation::ErrObjectNotSet, source);
    if (!c->open)
        raiseError(ErrConnectionUnusable, source);
    return *c;
}

namespace {

// Reaches the raw sqlite3_stmt behind a Qt query so that declared types and origin table and
// column can be read; null when the driver's handle is not a SQLite statement or there is no
// result.
sqlite3_stmt* statementOf(const QSqlQuery& q)
{
    const QSqlResult* r = q.result();
    if (!r)
        return nullptr;
    const QVariant h = r->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    // The handle QVariant holds the statement pointer itself, so its data is read as a
    // sqlite3_stmt*.
    return *static_cast<sqlite3_stmt* const*>(h.constData());
}

// SQLite returns null for a computed column's table or origin name; that becomes a null QString.
QString utf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// Prepares the statement, binds its parameters and runs it.
void runQuery(QSqlQuery& q, ConnectionData& c, const QString& sql, const QVariantList& params, const QString& source)
{
    // Forward-only lets the driver step rows without caching them; run and rowsOf read each row
    // once, in order.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        raiseEngineError(c, q.lastError(), source, sql);
    for (const QVariant& p : params)
        q.addBindValue(isNull(p) || !p.isValid() ? storedNull() : p);
    if (!q.exec())
        raiseEngineError(c, q.lastError(), source, sql);
}

// The query's rows of n columns in their stored values.
QList<QVariantList> readRows(QSqlQuery& q, int n, ConnectionData& c, const QString& sql, const QString& source)
{
    QList<QVariantList> rows;
    // Rows are copied out while the query is live; null columns become storedNull, the same value
    // the binder writes for a null.
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(q.isNull(i) ? storedNull() : q.value(i));
        rows.append(std::move(row));
    }
    // next() also returns false when a step fails, so lastError is checked after the loop to tell
    // an error from the end of rows.
    if (q.lastError().isValid())
        raiseEngineError(c, q.lastError(), source, sql);
    return rows;
}

} // namespace

// With keyRowid set, the statement's first column is taken as the row id: it is removed from
// columns and from every row and kept, as an integer, in rowids.
Result run(ConnectionData& c, const QString& sql, const QVariantList& params, bool keyRowid, const QString& source)
{
    Result r;
    QSqlDatabase db = c.db();
    QSqlQuery q(db);
    runQuery(q, c, sql, params, source);
    // A statement without result columns (INSERT, UPDATE, BEGIN) reports only its affected count.
    r.isSelect = q.isSelect();
    if (!r.isSelect) {
        r.affected = q.numRowsAffected();
        return r;
    }

    const QSqlRecord rec = q.record();
    const int n = rec.count();
    sqlite3_stmt* stmt = statementOf(q);
    QList<QString> decl(n);
    for (int i = 0; i < n; ++i) {
        ColumnInfo ci;
        // Without a SQLite statement handle the record's field name is used, and the declared type
        // and origin stay empty.
        ci.name = stmt ? utf8(sqlite3_column_name(stmt, i)) : rec.fieldName(i);
        if (stmt) {
            decl[i] = utf8(sqlite3_column_decltype(stmt, i));
            ci.baseTable = utf8(sqlite3_column_table_name(stmt, i));
            ci.baseColumn = utf8(sqlite3_column_origin_name(stmt, i));
        }
        r.columns.append(ci);
    }
    // Rows are read before types are settled, because a column without a declared type takes its
    // type from its first non-null value.
    r.rows = readRows(q, n, c, sql, source);

    // Types: declared ones, else from the first value.
    QHash<QString, QList<TableColumn>> tables;
    for (int i = 0; i < n; ++i) {
        ColumnInfo& ci = r.columns[i];
        // For "SELECT PicID, count(*) AS n FROM Pictures", PicID takes its declared type and n,
        // having none, the type of its first non-null value; with no rows first stays invalid.
        if (!decl[i].isEmpty()) {
            ci.type = columnTypeOf(decl[i]);
        } else {
            QVariant first;
            for (const QVariantList& row : std::as_const(r.rows)) {
                if (!row[i].isNull()) {
                    first = row[i];
                    break;
                }
            }
            ci.type = columnTypeOfValue(first);
        }
        // Nullability is set only for columns traced to a table, whose column list is fetched once
        // per result through the tables cache; computed columns keep the ColumnInfo default.
        if (!ci.baseTable.isEmpty()) {
            if (!tables.contains(ci.baseTable))
                tables.insert(ci.baseTable, tableColumns(c, ci.baseTable));
            for (const TableColumn& tc : tables.value(ci.baseTable))
                if (tc.name.compare(ci.baseColumn, Qt::CaseInsensitive) == 0)
                    ci.nullable = !tc.notNull && !tc.primaryKey;
        }
    }

    // Dropping the row id keeps each row's positions in line with columns; n > 0 keeps removeFirst
    // off an empty list.
    if (keyRowid && n > 0) {
        r.columns.removeFirst();
        r.rowids.reserve(r.rows.size());
        for (QVariantList& row : r.rows) {
            r.rowids.append(row.takeFirst().toLongLong());
        }
    }
    return r;
}

// Like run without metadata: only the stored values of every column of each row.
QList<QVariantList> rowsOf(ConnectionData& c, const QString& sql, const QVariantList& params, const QString& source)
{
    QSqlDatabase db = c.db();
    QSqlQuery q(db);
    runQuery(q, c, sql, params, source);
    return readRows(q, q.record().count(), c, sql, source);
}

QList<TableColumn> tableColumns(ConnectionData& c, const QString& table)
{
    QList<TableColumn> out;
    QSqlDatabase db = c.db();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA table_info(") + quoteName(table) + u')'))
        raiseEngineError(c, q.lastError(), QStringLiteral("database.Connection"));
    while (q.next()) {
        TableColumn tc;
        tc.name = q.value(1).toString();
        tc.declaredType = q.value(2).toString();
        tc.notNull = q.value(3).toInt() != 0;
        tc.defaultValue = q.isNull(4) ? Null() : q.value(4);
        tc.primaryKey = q.value(5).toInt() != 0;
        out.append(tc);
    }
    return out;
}

namespace {

// The first row's value of a one-column look-up with the table's name bound; "" when none.
QString lookUp(ConnectionData& c, const QString& sql, const QString& table)
{
    QSqlDatabase db = c.db();
    QSqlQuery q(db);
    q.prepare(sql);
    q.addBindValue(table);
    if (!q.exec())
        raiseEngineError(c, q.lastError(), QStringLiteral("database.Connection"));
    return q.next() ? q.value(0).toString() : QString();
}

} // namespace

// A view is flagged only; a WITHOUT ROWID table is addressed by its key columns; other tables by
// the first row id alias no column has taken, else by an INTEGER PRIMARY KEY column that is the
// row id. Columns stay empty when the table is missing or none applies.
RowAddress rowAddress(ConnectionData& c, const QString& table)
{
    RowAddress a;
    QSqlDatabase db = c.db();
    const QString source = QStringLiteral("database.Connection");
    QString type;
    bool withoutRowid = false;
    {
        QSqlQuery q(db);
        // table_list gives the object's type in column 2 and the WITHOUT ROWID flag in column 4.
        if (!q.exec(QStringLiteral("PRAGMA table_list(") + quoteName(table) + u')'))
            raiseEngineError(c, q.lastError(), source);
        // No flags and no columns, so callers find no way to address the table's rows.
        if (!q.next())
            return a; // no such table
        type = q.value(2).toString();
        withoutRowid = q.value(4).toInt() != 0;
    }
    if (type.compare(QLatin1String("view"), Qt::CaseInsensitive) == 0) {
        a.view = true;
        return a;
    }
    a.virtualTable = type.compare(QLatin1String("virtual"), Qt::CaseInsensitive) == 0;
    // Every column, hidden and generated ones too: any of them takes its name.
    QStringList names;
    QMap<int, QString> primaryKey; // by position in the key
    QString primaryKeyType;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA table_xinfo(") + quoteName(table) + u')'))
            raiseEngineError(c, q.lastError(), source);
        while (q.next()) {
            names.append(q.value(1).toString());
            // Column 5 of table_xinfo is the key position, 0 outside the key, so the map orders
            // key columns by their place in the key, not their place in the table.
            if (q.value(5).toInt() > 0) {
                primaryKey.insert(q.value(5).toInt(), q.value(1).toString());
                // Overwritten by each key column; it is read only when the key has exactly one
                // column.
                primaryKeyType = q.value(2).toString();
            }
        }
    }
    // Without a rowid the primary key is the only way to find a row.
    if (withoutRowid) {
        a.columns = primaryKey.values();
        return a;
    }
    // Each alias reaches the rowid unless a real column took the name; the first free one wins,
    // e.g. a table with a column named _rowid_ is addressed by rowid.
    for (const char* alias : {"_rowid_", "rowid", "oid"}) {
        if (!names.contains(QLatin1String(alias), Qt::CaseInsensitive)) {
            a.columns = QStringList{QString::fromLatin1(alias)};
            a.rowid = true;
            return a;
        }
    }
    // A primary key of one column declared INTEGER is the row id, unless it needed an
    // index of its own (INTEGER PRIMARY KEY DESC written on the column).
    if (primaryKey.size() != 1 || primaryKeyType.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) != 0)
        return a;
    // Reached only when all three aliases name real columns.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA index_list(") + quoteName(table) + u')'))
        raiseEngineError(c, q.lastError(), source);
    // Column 3 of index_list is the index origin; "pk" means the key was given its own index, so
    // it is not the row id and no address is given.
    while (q.next())
        if (q.value(3).toString() == QLatin1String("pk"))
            return a;
    // The single INTEGER key column is the row id itself, so it addresses rows directly.
    a.columns = primaryKey.values();
    a.rowid = true;
    return a;
}

// Matches regardless of case and gives the name as stored in the schema; "" when no table or view
// matches.
QString tableName(ConnectionData& c, const QString& table)
{
    return lookUp(c, QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view') AND name = ? COLLATE NOCASE"),
                  table);
}

// The CREATE statement of a table, not a view, as stored; "" when none matches.
QString tableSql(ConnectionData& c, const QString& table)
{
    return lookUp(c, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                  table);
}

// The name "PrimaryKey" gives the table's key columns when no real index has that name; any other
// unknown name gives an empty list.
QStringList indexColumns(ConnectionData& c, const QString& table, const QString& index)
{
    QSqlDatabase db = c.db();
    QString found;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA index_list(") + quoteName(table) + u')'))
            raiseEngineError(c, q.lastError(), QStringLiteral("database.Recordset"));
        while (q.next()) {
            const QString name = q.value(1).toString();
            // The stored spelling is kept for the index_info look-up below.
            if (name.compare(index, Qt::CaseInsensitive) == 0)
                found = name;
        }
    }
    if (!found.isEmpty()) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA index_info(") + quoteName(found) + u')'))
            raiseEngineError(c, q.lastError(), QStringLiteral("database.Recordset"));
        QMap<int, QString> bySeq;
        // index_info gives seqno (0), cid (1) and name (2); keying by seqno orders columns as the
        // index does.
        while (q.next())
            bySeq.insert(q.value(0).toInt(), q.value(2).toString());
        return bySeq.values();
    }
    if (index.compare(QLatin1String("PrimaryKey"), Qt::CaseInsensitive) != 0)
        return {};
    // The table's primary key, its columns in key order.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA table_info(") + quoteName(table) + u')'))
        raiseEngineError(c, q.lastError(), QStringLiteral("database.Recordset"));
    QMap<int, QString> byPk;
    while (q.next())
        if (q.value(5).toInt() > 0)
            byPk.insert(q.value(5).toInt(), q.value(1).toString());
    return byPk.values();
}

} // namespace detail

// ---------------------------------------------------------------------------------
// Errors collection

qint32 Errors::Count() const { return d_ ? static_cast<qint32>(d_->errors.size()) : 0; }

// Indexes start at 0; an index out of range, or a missing connection, raises ErrItemNotFound.
ErrorItem Errors::Item(qint32 index) const
{
    if (!d_ || index < 0 || index >= d_->errors.size())
        raiseError(ErrItemNotFound, QStringLiteral("database.Errors"));
    return d_->errors.at(index);
}

// Gives a copy, so clearing the connection's errors later leaves it unchanged.
QList<ErrorItem> Errors::items() const { return d_ ? d_->errors : QList<ErrorItem>(); }

void Errors::Clear()
{
    if (d_)
        d_->errors.clear();
}

// ---------------------------------------------------------------------------------
// Connection

namespace {
const QString ConnSource = QStringLiteral("database.Connection");

// Only checks that the object is set; unlike openConnection it does not require the connection to
// be open.
detail::ConnectionData& need(const std::shared_ptr<detail::ConnectionData>& d)
{
    if (!d)
        automation::raise(automation::ErrObjectNotSet, ConnSource);
    return *d;
}
} // namespace

// Parts without "=" are skipped; keys match regardless of case and surrounding blanks; the first
// match wins and one pair of matching quotes is stripped, e.g. key "data source" in "Provider=X;
// Data Source='a b.db'" gives a b.db. An absent key gives a null string.
QString connectionStringValue(const QString& connectionString, const QString& key)
{
    const QStringList parts = connectionString.split(u';');
    for (const QString& part : parts) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq < 0)
            continue;
        if (part.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            QString v = part.mid(eq + 1).trimmed();
            if (v.size() >= 2 && ((v.startsWith(u'"') && v.endsWith(u'"')) || (v.startsWith(u'\'') && v.endsWith(u'\''))))
                v = v.mid(1, v.size() - 2);
            return v;
        }
    }
    return {};
}

// Copies of a Connection share one data object; Nothing() has none, and every member reached
// through need() then raises ErrObjectNotSet.
Connection::Connection() : d_(std::make_shared<detail::ConnectionData>()) {}

Connection Connection::Nothing() { return Connection(std::shared_ptr<detail::ConnectionData>()); }

const std::shared_ptr<detail::ConnectionData>& Connection::data() const { return d_; }

QString Connection::Provider() const { return need(d_).provider; }

void Connection::setProvider(const QString& provider)
{
    detail::ConnectionData& d = need(d_);
    // Provider and connection string cannot change while the connection is open.
    if (d.open)
        raiseError(ErrObjectOpen, ConnSource);
    d.provider = provider;
}

QString Connection::ConnectionString() const { return need(d_).connectionString; }

void Connection::setConnectionString(const QString& text)
{
    detail::ConnectionData& d = need(d_);
    if (d.open)
        raiseError(ErrObjectOpen, ConnSource);
    d.connectionString = text;
    // A Provider key overrides the property only when present, but Data Source is always replaced
    // and becomes empty when the string lacks it.
    const QString provider = connectionStringValue(text, QStringLiteral("Provider"));
    if (!provider.isEmpty())
        d.provider = provider;
    d.dataSource = connectionStringValue(text, QStringLiteral("Data Source"));
}

QString Connection::DataSource() const { return need(d_).dataSource; }

qint32 Connection::State() const { return need(d_).open ? adStateOpen : adStateClosed; }

void Connection::Open(const QString& connectionString)
{
    detail::ConnectionData& d = need(d_);
    if (d.open)
        raiseError(ErrObjectOpen, ConnSource);
    // An empty argument keeps the connection string already set.
    if (!connectionString.isEmpty())
        setConnectionString(connectionString);
    // Cleared first, so the collection holds only this attempt's errors.
    d.errors.clear();
    const QString file = d.dataSource;
    // The album is found and opened by the bytes of its path (fsname), so that a path that
    // is not valid UTF-8 reaches the engine as it stands: the engine takes it as a "file:"
    // address, whose escaped bytes it restores.
    struct stat st {};
    // The path is checked by its encoded bytes; an empty path, a missing file or one that is not
    // regular (a directory, a device) all raise "Could not find file".
    if (file.isEmpty() || ::stat(fsname::encode(file).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        detail::raiseProviderError(&d, ErrUnspecified, ConnSource,
                                   QStringLiteral("Could not find file '") + file + QStringLiteral("'."));
    // The album and its side files are opened only where each is a regular file (or a
    // side file is absent): looked at now, and checked again as the engine opens each.
    const QByteArray enginePath = detail::enginePath(fsname::encode(fsname::absolute(file)));
    detail::guardAlbumFiles(enginePath);
    if (const QString why = detail::sideFileRefusal(enginePath); !why.isEmpty())
        detail::raiseProviderError(&d, ErrUnspecified, ConnSource, why);
    // The result is dropped here; raiseEngineError takes the guard's refusal when the engine
    // reports a file error.
    detail::takeGuardRefusal();

    // The pre-increment gives the new value, so the first connection is named lumori_database_1,
    // the next lumori_database_2.
    d.dbName = QStringLiteral("lumori_database_%1").arg(++detail::connectionCounter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), d.dbName);
        db.setDatabaseName(QString::fromLatin1(fsname::toFileUrl(fsname::absolute(file))));
        // The URI option makes the engine read the "file:" address built above instead of a plain
        // path.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        if (!db.open()) {
            const QSqlError e = db.lastError();
            // The local handle is released before d.close() removes the named connection; the
            // error is copied out first, since it is lost with it.
            db = QSqlDatabase();
            d.close();
            detail::raiseEngineError(d, e, ConnSource);
        }
    }
    d.open = true;
    // A file that is no database shows itself at the first read.
    try {
        detail::run(d, QStringLiteral("SELECT count(*) FROM sqlite_master"), {}, false, ConnSource);
    } catch (const automation::Error& e) {
        // On failure the connection is closed and the probe's recorded error dropped, leaving one
        // provider error; a disk-class failure such as SQLITE_NOTADB becomes "Unrecognized
        // database format", any other description passes through.
        d.close();
        d.errors.clear();
        detail::raiseProviderError(&d, ErrUnspecified, ConnSource,
                                   e.description == detail::DiskError
                                       ? QStringLiteral("Unrecognized database format '") + file + QStringLiteral("'.")
                                       : e.description);
    }
}

// Closing a closed connection raises ErrObjectClosed instead of doing nothing.
void Connection::Close()
{
    detail::ConnectionData& d = need(d_);
    if (!d.open)
        raiseError(ErrObjectClosed, ConnSource);
    d.close();
}

Errors Connection::Errors() const { return database::Errors(d_); }

// The names Properties answers to.
QStringList Connection::PropertyNames() const
{
    return {QStringLiteral("DBMS Name"),      QStringLiteral("DBMS Version"),   QStringLiteral("Provider Name"),
            QStringLiteral("Provider Version"), QStringLiteral("OLE DB Version"), QStringLiteral("Data Source")};
}

// Names match regardless of case; only DBMS Version and Data Source vary, and an unknown name
// raises ErrItemNotFound.
QVariant Connection::Properties(const QString& name) const
{
    const detail::ConnectionData& d = need(d_);
    auto is = [&](const char* n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    if (is("DBMS Name"))
        return QStringLiteral("SQLite");
    if (is("DBMS Version"))
        return QString::fromLatin1(sqlite3_libversion());
    if (is("Provider Name"))
        return QStringLiteral("liblumori_database.so");
    if (is("Provider Version"))
        return QStringLiteral("03.00.0000");
    if (is("OLE DB Version"))
        return QStringLiteral("02.10");
    if (is("Data Source"))
        return d.dataSource;
    raiseError(ErrItemNotFound, ConnSource);
}

// The text is translated from the Jet dialect before running, and the given values bind in order
// to its "?" markers.
Recordset Connection::Execute(const QString& commandText, qint64* recordsAffected, const QVariantList& parameters)
{
    detail::ConnectionData& d = detail::openConnection(d_, ConnSource);
    d.errors.clear();
    detail::Resolved r;
    r.sql = translateStatement(commandText);
    r.params = parameters;
    return detail::execute(d_, r, recordsAffected, nullptr);
}

// Transactions do not nest: a begin inside one raises ErrContext, and the level returned is always
// 1.
qint32 Connection::BeginTrans()
{
    detail::ConnectionData& d = detail::openConnection(d_, ConnSource);
    d.errors.clear();
    if (InTransaction())
        raiseError(ErrContext, ConnSource);
    detail::run(d, QStringLiteral("BEGIN"), {}, false, ConnSource);
    return 1;
}

// Committing with no transaction open raises ErrContext before the engine is reached.
void Connection::CommitTrans()
{
    detail::ConnectionData& d = detail::openConnection(d_, ConnSource);
    d.errors.clear();
    if (!InTransaction())
        raiseError(ErrContext, ConnSource);
    detail::run(d, QStringLiteral("COMMIT"), {}, false, ConnSource);
}

// As with commit, a rollback with no transaction open raises ErrContext.
void Connection::RollbackTrans()
{
    detail::ConnectionData& d = detail::openConnection(d_, ConnSource);
    d.errors.clear();
    if (!InTransaction())
        raiseError(ErrContext, ConnSource);
    detail::run(d, QStringLiteral("ROLLBACK"), {}, false, ConnSource);
}

// An unset or closed connection answers false instead of raising.
bool Connection::InTransaction() const
{
    if (!d_ || !d_->open)
        return false;
    // SQLite is in autocommit mode exactly when no transaction is open.
    QVariant h = d_->db().driver()->handle();
    // Only a SQLite driver handle is read; any other gives false.
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0) {
        if (sqlite3* s = *static_cast<sqlite3* const*>(h.data()))
            return sqlite3_get_autocommit(s) == 0;
    }
    return false;
}

} // namespace database
