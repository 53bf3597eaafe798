#pragma once
// The connection to the album database.
//
// The host opens the album with a connection string such as
//     Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/home/u/Pictures/album.mdb
// The provider text stays what the host gave (Provider reads it back unchanged), so
// that the components adapt their statements to it as they would to that provider;
// the file named by "Data Source=" is an SQLite database, whatever its extension.
//
// Objects of this layer are references, like the automation objects they stand for:
// copying a Connection, Recordset or Command gives another reference to the same
// object; a default-constructed one is a new object; Nothing() refers to none, and
// using it raises 91.
//
// Statements given to Execute, to Recordset.Open and to a Command's text are in the
// Jet dialect (JetSql.h). Values from outside travel as parameters bound to "?".
//
// Errors are raised as automation::Error with the numbers of Ado.h; a refusal of the
// engine is also added to Errors, which every operation that reaches the engine
// empties first.

#include "platform/automation/Export.h"
#include "platform/database/Ado.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace database {

namespace detail {
struct ConnectionData;
}
class Recordset;

// One error of the Errors collection.
struct LUMORI_EXPORT ErrorItem {
    qint32 Number = 0;
    QString Description;
    QString Source;
    qint32 HelpContext = 0;
    QString HelpFile;
    QString SQLState;
    qint32 NativeError = 0;
};

class LUMORI_EXPORT Errors {
public:
    explicit Errors(std::shared_ptr<detail::ConnectionData> d) : d_(std::move(d)) {}
    qint32 Count() const;
    // 0-based; 3265 outside the collection.
    ErrorItem Item(qint32 index) const;
    QList<ErrorItem> items() const;
    void Clear();

private:
    std::shared_ptr<detail::ConnectionData> d_;
};

class LUMORI_EXPORT Connection {
public:
    Connection();
    static Connection Nothing();
    bool isNothing() const { return !d_; }

    // Provider and ConnectionString can be set only while the connection is closed
    // (3705). A connection string's "Provider=" sets Provider.
    QString Provider() const;
    void setProvider(const QString& provider);
    QString ConnectionString() const;
    void setConnectionString(const QString& text);
    // The file named by "Data Source=".
    QString DataSource() const;

    qint32 State() const;
    // Opens the album named by the connection string (the one given, else the one
    // set). 0x80004005 when the file does not exist or is no database.
    void Open(const QString& connectionString = {});
    void Close();

    database::Errors Errors() const;

    // The dynamic properties by name, without regard to letter case: "DBMS Name",
    // "DBMS Version", "Provider Name", "Provider Version", "OLE DB Version",
    // "Data Source". 3265 for another name.
    QVariant Properties(const QString& name) const;
    QStringList PropertyNames() const;

    // Runs a statement (Jet dialect, parameters bound to "?" in order). A query gives
    // an open, forward-only, read-only record set; any other statement a closed one.
    Recordset Execute(const QString& commandText, qint64* recordsAffected = nullptr,
                      const QVariantList& parameters = {});

    // Transactions, as the data access interface has them: BeginTrans starts one and
    // returns its level (1; SQLite does not nest them, a second BeginTrans raises
    // 3219), CommitTrans keeps and RollbackTrans undoes what ran since, table changes
    // (ALTER TABLE, CREATE and DROP INDEX) included. Commit and rollback without a
    // transaction raise 3219. Closing the connection undoes an open transaction.
    qint32 BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const;

    bool operator==(const Connection& other) const { return d_ == other.d_; }
    bool operator!=(const Connection& other) const { return d_ != other.d_; }

    const std::shared_ptr<detail::ConnectionData>& data() const;
    explicit Connection(std::shared_ptr<detail::ConnectionData> d) : d_(std::move(d)) {}

private:
    std::shared_ptr<detail::ConnectionData> d_;
};

// The value of "Key=" in a connection string (the key without regard to letter
// case; "" when absent).
LUMORI_EXPORT QString connectionStringValue(const QString& connectionString, const QString& key);

} // namespace database
