#pragma once
// The schema catalogue of the album: its tables, their columns with data type
// numbers and sizes (Types.h), and each column's properties by name (without regard
// to letter case):
//
//   "Autoincrement"                          whether the column numbers new rows
//   "Default"                                the default as written, Null when none
//   "Fixed Length"                           true for the fixed-length text types
//   "Nullable"                               whether the column accepts Null
//   "Jet OLEDB:Allow Zero Length"            whether a text column accepts empty text
//   "Jet OLEDB:Compressed UNICODE Strings"   always false
//
// SQLite's text columns accept empty text; a column does not when its table forbids
// it with a CHECK constraint (CHECK (c <> ''), CHECK (length(c) > 0)). Setting "Allow
// Zero Length" to the value it has succeeds and changes nothing; any other setting is
// refused with 0x80040E21 (SQLite cannot change a column's constraints), and so is a
// property that is not "Allow Zero Length", or that property on a column that holds
// no text.
//
// The objects read the album when asked, so they always show it as it is.

#include "platform/automation/Export.h"
#include "platform/database/Connection.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

namespace database::adox {

class LUMORI_EXPORT Property {
public:
    Property(std::shared_ptr<detail::ConnectionData> c, QString table, QString column, QString name)
        : c_(std::move(c)), table_(std::move(table)), column_(std::move(column)), name_(std::move(name)) {}
    QString Name() const { return name_; }
    QVariant Value() const;
    void setValue(const QVariant& value);

private:
    std::shared_ptr<detail::ConnectionData> c_;
    QString table_, column_, name_;
};

class LUMORI_EXPORT Properties {
public:
    Properties(std::shared_ptr<detail::ConnectionData> c, QString table, QString column)
        : c_(std::move(c)), table_(std::move(table)), column_(std::move(column)) {}
    qint32 Count() const;
    Property Item(qint32 index) const;       // 3265 when absent
    Property Item(const QString& name) const; // 3265 when absent
    QList<Property> items() const;

private:
    std::shared_ptr<detail::ConnectionData> c_;
    QString table_, column_;
};

class LUMORI_EXPORT Column {
public:
    Column(std::shared_ptr<detail::ConnectionData> c, QString table, QString name)
        : c_(std::move(c)), table_(std::move(table)), name_(std::move(name)) {}
    QString Name() const { return name_; }
    qint32 Type() const;
    qint32 DefinedSize() const;
    adox::Properties Properties() const { return adox::Properties(c_, table_, name_); }

private:
    std::shared_ptr<detail::ConnectionData> c_;
    QString table_, name_;
};

class LUMORI_EXPORT Columns {
public:
    Columns(std::shared_ptr<detail::ConnectionData> c, QString table) : c_(std::move(c)), table_(std::move(table)) {}
    qint32 Count() const;
    Column Item(qint32 index) const;       // 3265 when absent
    Column Item(const QString& name) const; // 3265 when absent
    QList<Column> items() const;

private:
    std::shared_ptr<detail::ConnectionData> c_;
    QString table_;
};

class LUMORI_EXPORT Table {
public:
    Table(std::shared_ptr<detail::ConnectionData> c, QString name, QString type)
        : c_(std::move(c)), name_(std::move(name)), type_(std::move(type)) {}
    QString Name() const { return name_; }
    // "TABLE" or "VIEW".
    QString Type() const { return type_; }
    adox::Columns Columns() const { return adox::Columns(c_, name_); }

private:
    std::shared_ptr<detail::ConnectionData> c_;
    QString name_, type_;
};

class LUMORI_EXPORT Tables {
public:
    explicit Tables(std::shared_ptr<detail::ConnectionData> c) : c_(std::move(c)) {}
    qint32 Count() const;
    Table Item(qint32 index) const;       // in name order; 3265 when absent
    Table Item(const QString& name) const; // without regard to letter case; 3265 when absent
    QList<Table> items() const;

private:
    std::shared_ptr<detail::ConnectionData> c_;
};

class LUMORI_EXPORT Catalog {
public:
    Catalog() = default;
    Connection ActiveConnection() const;
    // 3709 for a connection that is not open.
    void setActiveConnection(const Connection& connection);
    // Creates a new, empty album named by the connection string's "Data Source=" and
    // opens a connection to it, which becomes the active connection. 0x80004005 when
    // the file exists already.
    Connection Create(const QString& connectionString);
    // 3709 without an open active connection.
    adox::Tables Tables() const;

private:
    std::shared_ptr<detail::ConnectionData> c_;
};

} // namespace database::adox
