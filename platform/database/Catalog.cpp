/*
 * Implements the schema catalogue over the album's SQLite connection. Each Table, Column, Property
 * and collection object holds only the shared connection data and the names it needs, and reads
 * the album again on each call. Property values come from the column's declared type, its flags
 * and its table's CREATE text. Only "Jet OLEDB:Allow Zero Length" can be set, and only to the
 * value it already has. Catalog::Create makes the database file exclusively, opens a connection to
 * it, and then checks that the file opened is the one it made.
 */
#include "platform/database/Catalog.h"

#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/database/Internal.h"
#include "platform/database/JetSql.h"
#include "platform/database/Types.h"

#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace database::adox {

namespace {

const QString Source = QStringLiteral("database.Catalog");
const QString AllowZeroLength = QStringLiteral("Jet OLEDB:Allow Zero Length");

// The property names in the order that Properties::Item(index) and items() present them, so Count
// is always six. Property::Value must answer each of these names or it raises 3265.
const QStringList& propertyNames()
{
    static const QStringList names = {QStringLiteral("Autoincrement"), QStringLiteral("Default"),
                                      QStringLiteral("Fixed Length"),  QStringLiteral("Nullable"),
                                      AllowZeroLength, QStringLiteral("Jet OLEDB:Compressed UNICODE Strings")};
    return names;
}

// Every catalogue read gets its connection through here, so a closed or absent connection is
// reported under the catalogue's source.
detail::ConnectionData& conn(const std::shared_ptr<detail::ConnectionData>& c)
{
    return detail::openConnection(c, Source);
}

// Looks the column up by name without regard to case, in the table's column list as it is now.
// Raises 3265 when nothing matches, which is how the Properties methods check that their column
// still exists.
detail::TableColumn column(const std::shared_ptr<detail::ConnectionData>& c, const QString& table, const QString& name)
{
    for (const detail::TableColumn& tc : detail::tableColumns(conn(c), table))
        if (tc.name.compare(name, Qt::CaseInsensitive) == 0)
            return tc;
    raiseError(ErrItemNotFound, Source);
}

// A table's name as stored and its kind, upper-cased: "TABLE" or "VIEW".
struct TableEntry {
    QString name;
    QString type;
};

QList<TableEntry> tableList(const std::shared_ptr<detail::ConnectionData>& c)
{
    detail::ConnectionData& d = conn(c);
    // Names starting with "sqlite_" belong to the engine and are left out. The underscore is
    // escaped because in LIKE it would match any one character. The order ignores letter case,
    // which fixes the index order of Tables::Item.
    const detail::Result r = detail::run(d,
                                         QStringLiteral("SELECT name, type FROM sqlite_master WHERE type IN ('table','view') "
                                                        "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name COLLATE NOCASE"),
                                         {}, false, Source);
    QList<TableEntry> out;
    for (const QVariantList& row : r.rows)
        out.append({row[0].toString(), row[1].toString().toUpper()});
    return out;
}

// Whether the table's definition forbids empty text in the column: a CHECK whose
// expression names the column and compares it with '' or tests its length.
bool forbidsEmptyText(const std::shared_ptr<detail::ConnectionData>& c, const QString& table, const QString& col)
{
    const QString sql = detail::tableSql(conn(c), table);
    const QString lowerCol = col.toLower();
    static const QRegularExpression check(QStringLiteral("\\bcheck\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    // For each "check(" found, the scan counts parentheses to find the one that closes it. In
    // "CHECK (length(Title) > 0)" the depth goes 1, 2 at "length(", back to 1, then 0 at the last
    // ")", so expr is "length(Title) > 0".
    QRegularExpressionMatchIterator it = check.globalMatch(sql);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        qsizetype i = m.capturedEnd();
        int depth = 1;
        const qsizetype start = i;
        while (i < sql.size() && depth > 0) {
            if (sql.at(i) == u'(')
                ++depth;
            else if (sql.at(i) == u')')
                --depth;
            ++i;
        }
        // i stands one past the closing parenthesis, hence the -1. The text is lower-cased and
        // spaces and quote characters are removed, so "[Title] <> ''" becomes "title<>''".
        QString expr = sql.mid(start, i - start - 1).toLower();
        expr.remove(u' ').remove(u'[').remove(u']').remove(u'"').remove(u'`');
        // The column must appear as a whole word: "title" matches in "title<>''" but not in
        // "subtitle<>''".
        const bool namesColumn = QRegularExpression(QStringLiteral("(^|[^a-z0-9_])") + QRegularExpression::escape(lowerCol)
                                                    + QStringLiteral("($|[^a-z0-9_])"))
                                     .match(expr)
                                     .hasMatch();
        // The comparisons are searched for anywhere in the check's expression, not only next to
        // the column's name.
        if (namesColumn
            && (expr.contains(QLatin1String("<>''")) || expr.contains(QLatin1String("!=''"))
                || expr.contains(QLatin1String(">''")) || expr.contains(QLatin1String("length("))))
            return true;
    }
    return false;
}

} // namespace

// ---- Property ----

QVariant Property::Value() const
{
    // Reads the column afresh, so a column dropped since this Property was made raises 3265.
    const detail::TableColumn tc = column(c_, table_, column_);
    const ColumnType type = columnTypeOf(tc.declaredType);
    auto is = [&](const QString& n) { return name_.compare(n, Qt::CaseInsensitive) == 0; };
    // True only when AUTOINCREMENT appears anywhere in the table's CREATE text and this column is
    // a primary key.
    if (is(QStringLiteral("Autoincrement")))
        return detail::tableSql(conn(c_), table_).contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive)
               && tc.primaryKey;
    if (is(QStringLiteral("Default")))
        return tc.defaultValue;
    if (is(QStringLiteral("Fixed Length")))
        return type.type == adChar || type.type == adWChar || type.type == adBinary;
    // A primary-key column is reported as not nullable even when it is declared without NOT NULL.
    if (is(QStringLiteral("Nullable")))
        return !tc.notNull && !tc.primaryKey;
    // A column that holds no text always reports false.
    if (is(AllowZeroLength))
        return isTextType(type.type) && !forbidsEmptyText(c_, table_, tc.name);
    if (is(QStringLiteral("Jet OLEDB:Compressed UNICODE Strings")))
        return false;
    raiseError(ErrItemNotFound, Source);
}

void Property::setValue(const QVariant& value)
{
    const detail::TableColumn tc = column(c_, table_, column_);
    detail::ConnectionData& d = conn(c_);
    // The connection's errors are cleared first, so any refusal below is the only error recorded
    // for this call.
    d.errors.clear();
    // Any property other than Allow Zero Length is refused with 0x80040E21, whatever the value.
    if (name_.compare(AllowZeroLength, Qt::CaseInsensitive) != 0)
        detail::raiseProviderError(&d, ErrMultipleStep, Source,
                                   QStringLiteral("The property '") + name_ + QStringLiteral("' of column '") + tc.name
                                       + QStringLiteral("' cannot be changed on this database."));
    if (!isTextType(columnTypeOf(tc.declaredType).type))
        detail::raiseProviderError(&d, ErrMultipleStep, Source,
                                   QStringLiteral("Column '") + tc.name + QStringLiteral("' holds no text."));
    const bool want = value.toBool();
    const bool has = !forbidsEmptyText(c_, table_, tc.name);
    // Asking for the state the column already has succeeds and changes nothing. Either other
    // request raises, with a message that says which way it was refused.
    if (want == has)
        return;
    detail::raiseProviderError(&d, ErrMultipleStep, Source,
                               want ? QStringLiteral("Column '") + tc.name
                                          + QStringLiteral("' cannot accept empty text: its table forbids it by a CHECK constraint.")
                                    : QStringLiteral("Column '") + tc.name
                                          + QStringLiteral("' cannot be made to refuse empty text on this database."));
}

// ---- Properties ----

qint32 Properties::Count() const
{
    // Called only to raise 3265 if the column has gone; the count itself is fixed.
    column(c_, table_, column_);
    return static_cast<qint32>(propertyNames().size());
}

Property Properties::Item(qint32 index) const
{
    column(c_, table_, column_);
    if (index < 0 || index >= propertyNames().size())
        raiseError(ErrItemNotFound, Source);
    return Property(c_, table_, column_, propertyNames().at(index));
}

Property Properties::Item(const QString& name) const
{
    column(c_, table_, column_);
    for (const QString& n : propertyNames())
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return Property(c_, table_, column_, n);
    raiseError(ErrItemNotFound, Source);
}

QList<Property> Properties::items() const
{
    QList<Property> out;
    // On each pass Count and Item both reread the column list.
    for (qint32 i = 0; i < Count(); ++i)
        out.append(Item(i));
    return out;
}

// ---- Column(s) ----

qint32 Column::Type() const { return columnTypeOf(column(c_, table_, name_).declaredType).type; }
qint32 Column::DefinedSize() const { return columnTypeOf(column(c_, table_, name_).declaredType).definedSize; }

qint32 Columns::Count() const { return static_cast<qint32>(items().size()); }

// tableName gives the table's stored spelling, or "" when it is absent (which raises 3265). The
// Column objects carry that stored spelling.
QList<Column> Columns::items() const
{
    QList<Column> out;
    const QString real = detail::tableName(conn(c_), table_);
    if (real.isEmpty())
        raiseError(ErrItemNotFound, Source);
    for (const detail::TableColumn& tc : detail::tableColumns(conn(c_), real))
        out.append(Column(c_, real, tc.name));
    return out;
}

Column Columns::Item(qint32 index) const
{
    // The index is checked against a list built afresh, so it reflects the album as it is now.
    const QList<Column> all = items();
    if (index < 0 || index >= all.size())
        raiseError(ErrItemNotFound, Source);
    return all.at(index);
}

Column Columns::Item(const QString& name) const
{
    for (const Column& c : items())
        if (c.Name().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    raiseError(ErrItemNotFound, Source);
}

// ---- Tables ----

qint32 Tables::Count() const { return static_cast<qint32>(tableList(c_).size()); }

QList<Table> Tables::items() const
{
    QList<Table> out;
    for (const TableEntry& e : tableList(c_))
        out.append(Table(c_, e.name, e.type));
    return out;
}

Table Tables::Item(qint32 index) const
{
    const QList<Table> all = items();
    if (index < 0 || index >= all.size())
        raiseError(ErrItemNotFound, Source);
    return all.at(index);
}

Table Tables::Item(const QString& name) const
{
    // Matches without regard to case and returns the name as stored.
    for (const TableEntry& e : tableList(c_))
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return Table(c_, e.name, e.type);
    raiseError(ErrItemNotFound, Source);
}

// ---- Catalog ----

Connection Catalog::ActiveConnection() const { return c_ ? Connection(c_) : Connection::Nothing(); }

// The connection must already be open; if it is not, the raise leaves the previous active
// connection in place.
void Catalog::setActiveConnection(const Connection& connection)
{
    detail::openConnection(connection.data(), Source);
    c_ = connection.data();
}

Connection Catalog::Create(const QString& connectionString)
{
    // Only "Data Source" is read from the string; an empty or missing one raises 3001.
    const QString file = connectionStringValue(connectionString, QStringLiteral("Data Source"));
    if (file.isEmpty())
        raiseError(ErrArguments, Source);
    // The new file is made exclusively: anything at its name, a link included (also one
    // that leads nowhere), means the database exists, and nothing is created through it.
    const QByteArray name = fsname::encode(file);
    // O_EXCL together with O_NOFOLLOW fails with EEXIST for anything at the name, a dangling link
    // included. The file is made empty, and the umask applies to mode 0666.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            raiseError(ErrUnspecified, Source, QStringLiteral("Database already exists."));
        // Every other failure to create the file, such as a missing folder or no permission, is
        // reported as a disk or network error.
        raiseError(ErrUnspecified, Source, QStringLiteral("Disk or network error."));
    }
    struct stat made {};
    // Keeps the device and inode of the file made here for the check after Open. If fstat fails,
    // known is false and that check refuses.
    const bool known = ::fstat(fd, &made) == 0;
    ::close(fd);
    Connection c;
    c.Open(connectionString);
    // The engine opens the file by its name: it must still be the file made here.
    struct stat now {};
    // If the name now holds anything other than the same regular file, the connection is closed
    // and the call reports that the database already exists.
    if (!known || ::lstat(name.constData(), &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != made.st_dev
        || now.st_ino != made.st_ino) {
        c.Close();
        raiseError(ErrUnspecified, Source, QStringLiteral("Database already exists."));
    }
    // Only once the check passes does the catalogue adopt the new connection.
    c_ = c.data();
    return c;
}

Tables Catalog::Tables() const
{
    detail::openConnection(c_, Source);
    return adox::Tables(c_);
}

} // namespace database::adox
