#pragma once
// Shared state of the database layer's objects (not part of its interface).

#include "platform/database/Ado.h"
#include "platform/database/Connection.h"
#include "platform/database/Types.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <memory>

namespace database {
class Recordset;
}

namespace database::detail {

struct ConnectionData {
    QString provider;
    QString connectionString;
    QString dataSource;
    QString dbName; // Qt Sql connection name while open
    bool open = false;
    QList<ErrorItem> errors;

    ~ConnectionData();
    QSqlDatabase db() const;
    void close();
};

struct ColumnInfo {
    QString name;
    ColumnType type;
    QString baseTable;  // the table the column comes from ("" for an expression)
    QString baseColumn; // its name there
    bool nullable = true;
};

struct Result {
    QList<ColumnInfo> columns;
    QList<QVariantList> rows; // stored values
    QList<qint64> rowids;     // when the statement selected the row ids (keyRowid)
    qint64 affected = 0;
    bool isSelect = false;
};

// Runs a statement in SQLite's form with positional parameters. When keyRowid is
// true the first result column is a row id, taken out of the columns and rows.
// A refusal of the engine is added to the connection's errors and raised.
Result run(ConnectionData& c, const QString& sql, const QVariantList& params, bool keyRowid = false,
           const QString& source = QStringLiteral("database.Connection"));

// The rows of a query in their stored values, without the columns' descriptions (for
// the layer's own look-ups). Refusals as for run.
QList<QVariantList> rowsOf(ConnectionData& c, const QString& sql, const QVariantList& params,
                           const QString& source = QStringLiteral("database.Connection"));

// The error that a refusal of the engine becomes.
[[noreturn]] void raiseEngineError(ConnectionData& c, const QSqlError& e, const QString& source,
                                   const QString& statement = {});
// Adds an error of the layer's own to the connection's errors and raises it.
[[noreturn]] void raiseProviderError(ConnectionData* c, qint32 number, const QString& source,
                                     const QString& description = {});

// The connection, checked to be open (3709 otherwise).
ConnectionData& openConnection(const std::shared_ptr<ConnectionData>& c, const QString& source);

// The declared columns of a table (PRAGMA table_info), in order; empty when no such table.
struct TableColumn {
    QString name;
    QString declaredType;
    bool notNull = false;
    QVariant defaultValue; // the default's text as written, Null when none
    bool primaryKey = false;
};
QList<TableColumn> tableColumns(ConnectionData& c, const QString& table);
// How the rows of a table are told apart. SQLite's names of the row id (_rowid_, rowid,
// oid) mean a column of that name wherever the table has one, so the first name that no
// column takes serves; when the columns take all three, the table's integer primary key
// (which is the row id under its own name). A table without row ids is told apart by the
// columns of its primary key. A view, or a table that none of these reach, has none.
struct RowAddress {
    QStringList columns; // the names to select and compare; empty when there is none
    bool rowid = false;  // columns is one name of the row id
    bool view = false;
    bool virtualTable = false; // a virtual table's statements return no rows (no RETURNING)
};
RowAddress rowAddress(ConnectionData& c, const QString& table);

// The table's name as stored (matched without regard to letter case); "" when none.
QString tableName(ConnectionData& c, const QString& table);
// The CREATE statement of a table as stored.
QString tableSql(ConnectionData& c, const QString& table);
// The columns of an index of the table: the named index, or for "PrimaryKey" the
// index of that name or else the table's primary key. Empty when there is none.
QStringList indexColumns(ConnectionData& c, const QString& table, const QString& index);

// A procedure of the album in the form of a query (Command.h).
struct Procedure {
    QString sql;              // SQLite statement with "?" for each use of a parameter
    QStringList parameters;   // the parameters it takes ("@PicID")
    QStringList uses;         // the parameter bound to each "?", in order
};
bool findProcedure(const QString& name, Procedure& out);

struct ParameterData {
    QString name;
    qint32 type = adEmpty;
    qint32 direction = adParamInput;
    qint32 size = 0;
    QVariant value;
};

struct CommandData {
    std::shared_ptr<ConnectionData> conn;
    qint32 type = adCmdUnknown;
    QString text;
    QList<std::shared_ptr<ParameterData>> parameters;
};

// What a source comes to: the statement SQLite runs, its parameters, and the table
// whose rows it selects (when it selects rows of one table, "" otherwise).
struct Resolved {
    QString sql;
    QVariantList params;
    bool isTable = false;     // opened on a table
    QString table;            // the table, for a table or a one-table query
};
// A command's statement (stored procedures looked up, parameters in order).
Resolved resolveCommand(CommandData& c, const QString& source);

struct RecordsetData {
    std::shared_ptr<ConnectionData> conn;
    bool open = false;

    // How it was opened (kept for Open() and Requery).
    QString source;
    qint32 options = adCmdUnspecified;
    qint32 cursorType = adOpenForwardOnly;
    qint32 lockType = adLockReadOnly;
    QVariantList sourceParams;
    std::shared_ptr<CommandData> command; // the command it was opened from, if any
    bool tableDirect = false;

    // What it holds.
    Resolved resolved;
    bool keyed = false; // rows are rows of resolved.table, known by their address
    QStringList address; // the names that tell the table's rows apart (rowAddress)
    bool virtualTable = false; // resolved.table is a virtual table
    QString index;
    QStringList indexColumns;
    QList<ColumnInfo> columns;
    QList<QVariantList> rows;
    QList<qint64> rowids; // a query's rows: their row ids (address is one name of the row id)
    qint32 pos = 0; // -1 before the first row, rows.size() after the last

    // A table's rows are read as they are asked for (rows and rowids stay empty): the
    // current row is known by its key, the values of the index's columns and then its
    // address, and a move reads the neighbouring key from the table. First: the first
    // row, not looked up yet.
    bool cursor = false;
    enum class Place { First, Before, Row, After };
    Place place = Place::First;
    QVariantList key;
    // Whether the table had no row when last looked at from outside its rows: a row
    // once seen makes it not empty until it is read again (Requery). -1 not known.
    qint8 empty = -1;

    // The edit under way.
    qint32 editMode = adEditNone;
    QHash<qint32, QVariant> pending; // column -> stored value

    bool isOpen() const { return open && conn && conn->open; }
};

// Connection.Execute and Command.Execute.
Recordset execute(const std::shared_ptr<ConnectionData>& conn, const Resolved& r, qint64* recordsAffected,
                  const std::shared_ptr<CommandData>& command);

} // namespace database::detail
