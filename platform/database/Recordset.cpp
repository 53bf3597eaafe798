/*
 * Implements a record set, its fields and its field collection over a database connection, holding
 * rows in one of two ways. A table opened by name is read as it is asked for: the position is a
 * key (the chosen index's columns, then the columns that address a row), and every move is a
 * one-row ordered query for the next key. Any other source is run once and its rows are copied
 * into memory, with an integer position and, for one-table queries that can be addressed, each
 * row's row id. Field objects share the record set's data and read values through storedValue, and
 * edits collect in a pending map keyed by column index until Update writes one INSERT or UPDATE
 * and takes the row's key back. Moves, AddNew, Seek, Find and setIndex write a pending edit first,
 * while Requery discards it.
 */
#include "platform/database/Recordset.h"

#include "platform/automation/Error.h"
#include "platform/database/Command.h"
#include "platform/database/Internal.h"
#include "platform/database/JetSql.h"

#include <QRegularExpression>
#include <QSet>
#include <limits>

namespace database {

namespace {

// Sources passed with every raised error, so that a failure names the record set or a field.
const QString RsSource = QStringLiteral("database.Recordset");
const QString FieldSource = QStringLiteral("database.Field");
// Alias under which load adds the address column to a one-table query, right after its first
// SELECT word.
const QString RowKey = QStringLiteral("__rowkey");

using detail::ColumnInfo;
using detail::RecordsetData;

// Every member goes through need, so any call on a Nothing record set (null data) raises
// ErrObjectNotSet instead of dereferencing null.
RecordsetData& need(const std::shared_ptr<RecordsetData>& d)
{
    if (!d)
        automation::raise(automation::ErrObjectNotSet, RsSource);
    return *d;
}

// Like need, and raises ErrObjectClosed when the set is not open; field calls pass FieldSource so
// that their errors name the field.
RecordsetData& needOpen(const std::shared_ptr<RecordsetData>& d, const QString& source = RsSource)
{
    RecordsetData& r = need(d);
    if (!r.isOpen())
        raiseError(ErrObjectClosed, source);
    return r;
}

using Place = RecordsetData::Place;

// The columns quoted, each followed by suffix, joined by ", ".
QString columnList(const QStringList& columns, const QString& suffix = {})
{
    // Example: columns a and b with suffix " DESC" give "a" DESC, "b" DESC; an empty list gives an
    // empty string.
    QStringList quoted;
    for (const QString& c : columns)
        quoted.append(quoteName(c) + suffix);
    return quoted.join(QStringLiteral(", "));
}

// ---- A row's address ----

// The current row's address: for a table's rows the end of its key, for a query's rows
// its row id.
QVariantList currentAddress(const RecordsetData& d)
{
    // A cursor's key holds the index columns' values first, so what follows them is the address; a
    // copied row's address is its one row id, so pos must point at a row.
    if (d.cursor)
        return d.key.mid(d.indexColumns.size());
    return {d.rowids.at(d.pos)};
}

// The condition that picks the one row with this address.
QString addressIs(const RecordsetData& d, const QVariantList& address, QVariantList& params)
{
    // Appends the address values to params in column order, so the caller must already have put
    // its statement's earlier parameters in params; address needs at least as many values as
    // d.address has columns.
    QStringList terms;
    for (qsizetype i = 0; i < d.address.size(); ++i) {
        terms.append(quoteName(d.address.at(i)) + QStringLiteral(" = ?"));
        params.append(address.at(i));
    }
    return terms.join(QStringLiteral(" AND "));
}

// The condition on the rows whose address comes after (forward) or before this one, or
// is this one when inclusive. An address is never NULL.
QString addressBeyond(const RecordsetData& d, const QVariantList& address, bool forward, bool inclusive,
                      QVariantList& params)
{
    const QString op = QString(forward ? u'>' : u'<') + (inclusive ? QStringLiteral("=") : QString());
    // marks is used only for several address columns, where the comparison is a row value such as
    // ("a", "b") > (?, ?), which compares column by column from the left.
    const QString marks = QStringList(d.address.size(), QStringLiteral("?")).join(QStringLiteral(", "));
    params.append(address);
    // One column: "x" > ? (or >= when inclusive) with its one value.
    if (d.address.size() == 1)
        return quoteName(d.address.first()) + u' ' + op + QStringLiteral(" ?");
    return u'(' + columnList(d.address) + QStringLiteral(") ") + op + QStringLiteral(" (") + marks + u')';
}

// ---- A table's rows, read as they are asked for ----

// The key's columns: the index's, then the address.
QString keyList(const RecordsetData& d, const QString& suffix = {})
{
    // The order of the key is also the order of every ORDER BY the cursor runs; the address at the
    // end makes it total, since it picks exactly one row.
    return columnList(d.indexColumns + d.address, suffix);
}

// The rows after the key (forward) or before it, in the order of the key; with the key's
// own row when inclusive. NULL sorts before every value, as the database orders it.
QString beyondKey(const RecordsetData& d, const QVariantList& key, bool forward, bool inclusive, QVariantList& params)
{
    QStringList terms;
    QString equal; // the earlier columns equal to the key's
    QVariantList equalParams;
    // Builds the comparison in the key's order as OR terms, one per index column and a last one
    // for the address. Example forward, index (a), key [5, 12], address rowid: ((a > ?) OR (a IS ?
    // AND rowid > ?)) with params 5, 5, 12. IS is used for the equal prefix so that NULL equals
    // NULL.
    for (qsizetype i = 0; i < d.indexColumns.size(); ++i) {
        const QString c = quoteName(d.indexColumns.at(i));
        const QVariant& v = key.at(i);
        QString cmp;
        // Forward from NULL every non-NULL value is later; backward from a value both smaller
        // values and NULLs are earlier; backward from NULL nothing is earlier, so that column adds
        // no term.
        if (forward)
            cmp = v.isNull() ? c + QStringLiteral(" IS NOT NULL") : c + QStringLiteral(" > ?");
        else if (!v.isNull())
            cmp = u'(' + c + QStringLiteral(" < ? OR ") + c + QStringLiteral(" IS NULL)");
        // Each term's params are its equal prefix's values, then its own value when it compares
        // against one, which matches the order of its ? marks.
        if (!cmp.isEmpty()) {
            terms.append(u'(' + equal + cmp + u')');
            params.append(equalParams);
            if (!v.isNull())
                params.append(v);
        }
        // The prefix grows by one column per step, so term i requires columns 0 to i-1 to equal
        // the key's.
        equal += c + QStringLiteral(" IS ? AND ");
        equalParams.append(v);
    }
    // The last term requires every index column to be equal; its prefix params go in before those
    // that addressBeyond appends.
    params.append(equalParams);
    terms.append(u'(' + equal + addressBeyond(d, key.mid(d.indexColumns.size()), forward, inclusive, params) + u')');
    return u'(' + terms.join(QStringLiteral(" OR ")) + u')';
}

// The key of the first row (the last when backward) that meets where, after skipping
// `skip` rows; empty when there is none.
QVariantList findKey(RecordsetData& d, const QString& where, const QVariantList& params, bool backward = false,
                     qint64 skip = 0)
{
    // Example backward, index (a), address rowid: SELECT "a", "rowid" FROM "t" WHERE ... ORDER BY
    // "a" DESC, "rowid" DESC LIMIT 1. SQLite puts NULLs first ascending and last descending, which
    // keeps NULL before every value both ways.
    const QString dir = backward ? QStringLiteral(" DESC") : QString();
    QString sql = QStringLiteral("SELECT ") + keyList(d) + QStringLiteral(" FROM ") + quoteName(d.resolved.table);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY ") + keyList(d, dir) + QStringLiteral(" LIMIT 1");
    QVariantList all = params;
    // The offset is bound after where's params; skip 2 passes over two matching rows and returns
    // the third.
    if (skip > 0) {
        sql += QStringLiteral(" OFFSET ?");
        all.append(skip);
    }
    const QList<QVariantList> rows = detail::rowsOf(*d.conn, sql, all, RsSource);
    return rows.isEmpty() ? QVariantList() : rows.first();
}

// The neighbour of the current row (or the first, or last, row from outside the rows).
// Looked for nearest first, each look a range of the index: rows equal to the key in
// every column but with another address, then rows equal in all but the last column and
// beyond it there, and so on to the first column.
void moveKey(RecordsetData& d, bool forward)
{
    // From outside the rows (Before, After or the unsettled First) the neighbour is simply the
    // first row (forward) or the last; finding none marks the table as known to be empty.
    if (d.place != Place::Row) {
        d.key = findKey(d, {}, {}, !forward);
        if (d.key.isEmpty())
            d.empty = 1;
    } else {
        // A copy, since each look overwrites d.key with its result.
        const QVariantList key = d.key;
        const qsizetype n = d.indexColumns.size();
        QStringList equal;
        QVariantList equalParams;
        for (qsizetype i = 0; i < n; ++i) {
            equal.append(quoteName(d.indexColumns.at(i)) + QStringLiteral(" IS ?"));
            equalParams.append(key.at(i));
        }
        // look(columns, beyond, params) asks for the nearest row whose first `columns` index
        // columns equal the key's and which also meets beyond; it leaves the found key, or an
        // empty one, in d.key.
        auto look = [&](qsizetype columns, const QString& beyond, const QVariantList& beyondParams) {
            QStringList where = equal.mid(0, columns);
            where.append(beyond);
            d.key = findKey(d, where.join(QStringLiteral(" AND ")), equalParams.mid(0, columns) + beyondParams, !forward);
            return !d.key.isEmpty();
        };
        QVariantList addressParams;
        const QString nextAddress = addressBeyond(d, key.mid(n), forward, false, addressParams);
        bool found = look(n, nextAddress, addressParams);
        // Then the range widens one column at a time from the last. Example: index (a, b), key [1,
        // 2, 9], forward: first a IS 1 AND b IS 2 AND the address beyond 9, then a IS 1 AND b > 2,
        // then a > 1.
        for (qsizetype i = n - 1; i >= 0 && !found; --i) {
            const QString c = quoteName(d.indexColumns.at(i));
            const QVariant& v = key.at(i);
            // Backward from a value, smaller values are nearer than NULLs, so NULLs are tried only
            // when no smaller value exists; backward from NULL this column has nothing earlier.
            if (forward)
                found = v.isNull() ? look(i, c + QStringLiteral(" IS NOT NULL"), {}) : look(i, c + QStringLiteral(" > ?"), {v});
            else if (!v.isNull()) // NULL comes before every value
                found = look(i, c + QStringLiteral(" < ?"), {v}) || look(i, c + QStringLiteral(" IS NULL"), {});
        }
    }
    // With no row found the position goes past the end it moved towards: After forward, Before
    // backward. empty is only cleared here, because rows may still lie behind the position.
    d.place = !d.key.isEmpty() ? Place::Row : (forward ? Place::After : Place::Before);
    if (!d.key.isEmpty())
        d.empty = 0;
}

// MoveFirst (first) or MoveLast of a table's rows.
void moveToEnd(RecordsetData& d, bool first)
{
    // Standing outside the rows first makes moveKey take the plain first or last row; on an empty
    // table ErrNoCurrentRecord is raised, and the position stays outside.
    d.place = first ? Place::Before : Place::After;
    moveKey(d, first);
    if (d.place != Place::Row)
        raiseError(ErrNoCurrentRecord, RsSource);
}

// empty is -1 until known, then 0 or 1; it costs one query, and moves that find a row keep it at
// 0.
bool tableEmpty(RecordsetData& d)
{
    if (d.empty < 0)
        d.empty = findKey(d, {}, {}).isEmpty() ? 1 : 0;
    return d.empty == 1;
}

// The first row is looked up when first asked for.
void settle(RecordsetData& d)
{
    // load leaves a cursor at First without running a query; any call that needs the position
    // resolves it here to the first row, or to After with the table known to be empty.
    if (d.cursor && d.place == Place::First) {
        d.place = Place::Before;
        moveKey(d, true);
    }
}

// Copied rows only: a cursor's d.rows stays empty.
qint32 rowCount(const RecordsetData& d) { return static_cast<qint32>(d.rows.size()); }

// An empty table is both BOF and EOF: its cursor stands Before or After, and tableEmpty makes the
// other end report true too. Copied rows are BOF at pos -1 or when there are none.
bool atBof(RecordsetData& d)
{
    if (!d.cursor)
        return d.rows.isEmpty() || d.pos < 0;
    settle(d);
    return d.place == Place::Before || (d.place == Place::After && tableEmpty(d));
}

// Copied rows are EOF at a pos equal to the row count, where MoveNext past the last row and a
// failed forward Find leave them.
bool atEof(RecordsetData& d)
{
    if (!d.cursor)
        return d.rows.isEmpty() || d.pos >= rowCount(d);
    settle(d);
    return d.place == Place::After || (d.place == Place::Before && tableEmpty(d));
}

// For copied rows a current row needs 0 <= pos < row count.
bool hasCurrent(RecordsetData& d)
{
    if (!d.cursor)
        return !atBof(d) && !atEof(d);
    settle(d);
    return d.place == Place::Row;
}

// Changes need rows that can be addressed in their table (keyed) and a lock other than read-only;
// the cursor type plays no part.
bool updatable(const RecordsetData& d) { return d.keyed && d.lockType != adLockReadOnly; }

// Only a column read straight from the set's own table can be written back or re-read; an
// expression or a column of another table fails this.
bool isBaseColumn(const RecordsetData& d, const ColumnInfo& c)
{
    return d.keyed && !c.baseColumn.isEmpty() && c.baseTable.compare(d.resolved.table, Qt::CaseInsensitive) == 0;
}

// Whether the current row still exists in its table.
bool rowExists(RecordsetData& d)
{
    // One query by address, used to report ErrRowDeleted for a row that another statement removed.
    QVariantList params;
    const QString where = addressIs(d, currentAddress(d), params);
    const QList<QVariantList> rows = detail::rowsOf(
        *d.conn, QStringLiteral("SELECT 1 FROM ") + quoteName(d.resolved.table) + QStringLiteral(" WHERE ") + where,
        params, RsSource);
    return !rows.isEmpty();
}

// The stored value of column i of the current row, read from the table for a row of
// a table.
QVariant storedValue(RecordsetData& d, qint32 i)
{
    // A row being added has no stored values yet: columns not set read as the stored NULL.
    if (d.editMode == adEditAdd)
        return d.pending.value(i, storedNull());
    if (!hasCurrent(d))
        raiseError(ErrNoCurrentRecord, FieldSource);
    // Values set by Field::setValue but not yet written hide the stored ones.
    if (d.pending.contains(i))
        return d.pending.value(i);
    // Keyed rows are checked against the table on every read: a base column is re-read by address,
    // so changes made elsewhere show, and any other column is served from the copy only while the
    // row still exists.
    if (d.keyed) {
        detail::ConnectionData& c = detail::openConnection(d.conn, FieldSource);
        const ColumnInfo& col = d.columns.at(i);
        if (isBaseColumn(d, col)) {
            QVariantList params;
            const QString where = addressIs(d, currentAddress(d), params);
            const QList<QVariantList> rows = detail::rowsOf(c,
                                                 QStringLiteral("SELECT ") + quoteName(col.baseColumn)
                                                     + QStringLiteral(" FROM ") + quoteName(d.resolved.table)
                                                     + QStringLiteral(" WHERE ") + where,
                                                 params, FieldSource);
            if (rows.isEmpty())
                detail::raiseProviderError(&c, ErrRowDeleted, FieldSource);
            return rows.first().first();
        }
        if (!rowExists(d))
            detail::raiseProviderError(&c, ErrRowDeleted, FieldSource);
    }
    // Rows copied at load, or changed since by Update, are served from d.rows at pos.
    return d.rows.at(d.pos).at(i);
}

// Runs what the record set was opened on and takes its rows; the position goes to
// the first row.
void load(RecordsetData& d)
{
    // Every piece of position and edit state is reset before running, so a reload from Requery or
    // setIndex starts clean.
    detail::ConnectionData& c = detail::openConnection(d.conn, RsSource);
    d.rows.clear();
    d.rowids.clear();
    d.keyed = false;
    d.cursor = false;
    d.address.clear();
    d.key.clear();
    d.pending.clear();
    d.editMode = adEditNone;

    detail::Result r;
    // rowAddress describes how the named table's rows are addressed: which columns, whether by row
    // id, and whether the name is a view or a virtual table; a source without a table gets a
    // default RowAddress.
    const detail::RowAddress address =
        d.resolved.table.isEmpty() ? detail::RowAddress() : detail::rowAddress(c, d.resolved.table);
    d.virtualTable = address.virtualTable;
    if (d.resolved.isTable && address.view) {
        // A view's rows have no address: they are copied, and cannot be changed.
        r = detail::run(c, QStringLiteral("SELECT * FROM ") + quoteName(d.resolved.table), {}, false, RsSource);
    } else if (d.resolved.isTable) {
        if (address.columns.isEmpty())
            detail::raiseProviderError(
                &c, ErrUnspecified, RsSource,
                QStringLiteral("The rows of the table '") + d.resolved.table
                    + QStringLiteral("' cannot be told apart: its columns take every name of the row id (rowid, oid, "
                                     "_rowid_) and it has no INTEGER PRIMARY KEY."));
        // Every query the cursor makes orders and picks rows by these columns, after the index's.
        d.address = address.columns;
        // The table's columns only: its rows are read as they are asked for.
        r = detail::run(c, QStringLiteral("SELECT * FROM ") + quoteName(d.resolved.table) + QStringLiteral(" LIMIT 0"),
                        {}, false, RsSource);
        // Every column is the table's own (named so where the engine keeps no origin).
        for (ColumnInfo& col : r.columns) {
            // A column reported without an origin takes its own name and the table as its origin,
            // so that setValue and isBaseColumn treat it as writable.
            if (col.baseColumn.isEmpty()) {
                col.baseColumn = col.name;
                col.baseTable = d.resolved.table;
            }
        }
        // A column declared without a type takes the type of its first value.
        for (const detail::TableColumn& tc : detail::tableColumns(c, d.resolved.table)) {
            if (!tc.declaredType.isEmpty())
                continue;
            for (ColumnInfo& col : r.columns) {
                if (col.baseColumn.compare(tc.name, Qt::CaseInsensitive) != 0)
                    continue;
                const QList<QVariantList> first = detail::rowsOf(
                    c,
                    QStringLiteral("SELECT ") + quoteName(tc.name) + QStringLiteral(" FROM ") + quoteName(d.resolved.table)
                        + QStringLiteral(" WHERE ") + quoteName(tc.name) + QStringLiteral(" IS NOT NULL ORDER BY ")
                        + keyList(d) + QStringLiteral(" LIMIT 1"),
                    {}, RsSource);
                // The first non-NULL value in key order decides the type; when the column holds
                // only NULLs, columnTypeOfValue gets an invalid value.
                col.type = columnTypeOfValue(first.isEmpty() ? QVariant() : first.first().first());
            }
        }
        // From here the set is a cursor: the position lives in d.key, d.rows stays empty (the
        // query used LIMIT 0), and settle finds the first row.
        d.keyed = true;
        d.cursor = true;
        d.place = Place::First;
        d.empty = -1;
    } else if (address.rowid) {
        // A query of one table: select the row ids with it, so that its rows are known.
        const QList<SqlToken> toks = tokenize(d.resolved.sql);
        // The address column goes right after the first SELECT word, aliased as RowKey, with the
        // query's own columns behind it. Example: SELECT [a] FROM t becomes SELECT "<address
        // column>" AS "__rowkey", [a] FROM t.
        qsizetype at = 0;
        while (at < toks.size() && !toks[at].isWord("SELECT"))
            ++at;
        QList<SqlToken> injected = toks.mid(0, at + 1);
        injected.append(tokenize(u' ' + quoteName(address.columns.first()) + QStringLiteral(" AS ") + quoteName(RowKey)
                                 + u','));
        injected.append(toks.mid(at + 1));
        // The count of connection errors before the attempt, so that a failure can be taken back
        // out of the connection's list and out of Err, and only the fallback's outcome is
        // reported.
        const qsizetype before = c.errors.size();
        try {
            r = detail::run(c, joinTokens(injected), d.resolved.params, true, RsSource);
            d.keyed = true;
            d.address = address.columns;
            // A column taken from another table (as in a join) makes the rows unwritable; a column
            // with no origin table, such as an expression, does not.
            for (const ColumnInfo& col : std::as_const(r.columns))
                if (!col.baseTable.isEmpty() && col.baseTable.compare(d.resolved.table, Qt::CaseInsensitive) != 0)
                    d.keyed = false;
        } catch (const automation::Error&) {
            // A statement the row id cannot join: its rows are copied instead.
            automation::Err().clear();
            c.errors.resize(before);
            d.keyed = false;
            d.address.clear();
            r = detail::run(c, d.resolved.sql, d.resolved.params, false, RsSource);
        }
    } else {
        // Any other statement, also a query of a view or of a table whose rows have no
        // row id to tell them apart: its rows are copied.
        r = detail::run(c, d.resolved.sql, d.resolved.params, false, RsSource);
    }
    // A statement that returns no rows leaves the record set closed.
    if (!r.isSelect) {
        d.open = false;
        return;
    }
    d.columns = r.columns;
    d.rows = r.rows;
    d.rowids = r.rowids;
    // Row ids are kept only for copied rows that can be addressed; a cursor addresses rows by its
    // key.
    if (!d.keyed || d.cursor)
        d.rowids.clear();
    if (!d.keyed)
        d.address.clear();
    // Copied rows start on the first row; with none, pos 0 counts as both BOF and EOF.
    d.pos = 0;
}

// A pending edit is written before the record set moves.
void flush(const std::shared_ptr<RecordsetData>& p)
{
    // Writes through a full Update, so a failing write throws out of the call that is about to
    // move.
    if (p->editMode != adEditNone)
        Recordset(p).Update();
}

// The first column whose name matches without regard to letter case; -1 when none does.
qint32 columnIndex(const RecordsetData& d, const QString& name)
{
    for (qint32 i = 0; i < d.columns.size(); ++i)
        if (d.columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---- Find ----

struct Criterion {
    // The column name as written, without its brackets.
    QString column;
    QString op; // = <> < > <= >= LIKE
    // A QString, a double, a parsed date, or Null() for NULL.
    QVariant value;
};

// Accepts only: a column (a word or a [bracketed] name), a comparison operator or LIKE, then one
// value, which is a single-quoted string, a #date#, a number with an optional minus, or NULL after
// = or <>. Example: [Unit Price] >= 10 gives column Unit Price, op >=, value 10.0. Anything else
// returns false.
bool parseCriterion(const QString& text, Criterion& out)
{
    const QList<SqlToken> all = tokenize(text);
    QList<SqlToken> t;
    for (const SqlToken& tok : all)
        if (tok.kind != SqlToken::Space)
            t.append(tok);
    // Spaces are dropped first, so at least a column, an operator and a value must remain.
    if (t.size() < 3)
        return false;
    if (t[0].kind == SqlToken::Bracketed)
        out.column = t[0].text.mid(1, t[0].text.size() - 2);
    else if (t[0].kind == SqlToken::Word)
        out.column = t[0].text;
    else
        return false;
    qsizetype k = 1;
    if (t[k].kind == SqlToken::Punct && (t[k].text == QLatin1String("=") || t[k].text == QLatin1String("<>")
                                         || t[k].text == QLatin1String("<") || t[k].text == QLatin1String(">")
                                         || t[k].text == QLatin1String("<=") || t[k].text == QLatin1String(">="))) {
        out.op = t[k].text;
    } else if (t[k].isWord("LIKE")) {
        out.op = QStringLiteral("LIKE");
    } else {
        return false;
    }
    ++k;
    bool negative = false;
    if (k < t.size() && t[k].isPunct("-")) {
        negative = true;
        ++k;
    }
    // The value has to be the last token: a trailing word or operator rejects the whole criterion.
    if (k + 1 != t.size())
        return false;
    const SqlToken& v = t[k];
    switch (v.kind) {
    case SqlToken::SQuoted:
        // A quote left open fails here; inside the literal a doubled quote stands for one.
        if (!v.text.endsWith(u'\'') || v.text.size() < 2 || negative)
            return false;
        out.value = v.text.mid(1, v.text.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
        return true;
    case SqlToken::Date:
        if (negative)
            return false;
        out.value = parseDate(v.text.mid(1, v.text.size() - 2));
        return true;
    case SqlToken::Number: {
        bool ok = false;
        const double d = v.text.toDouble(&ok);
        if (!ok)
            return false;
        out.value = negative ? -d : d;
        return true;
    }
    default:
        // NULL is accepted only with = or <>, which become IS NULL and IS NOT NULL, and never
        // after a minus.
        if (v.isWord("NULL") && !negative && (out.op == QLatin1String("=") || out.op == QLatin1String("<>"))) {
            out.value = Null();
            return true;
        }
        return false;
    }
}

// Compares two stored values as the database does: numbers by value, texts without
// regard to letter case, NULL never equal.
int compareStored(const QVariant& a, const QVariant& b, bool& comparable)
{
    // Example: "10" against 9 compares as numbers and gives 1; "abc" against 9 compares as texts,
    // letter case aside.
    comparable = !a.isNull() && !b.isNull();
    if (!comparable)
        return 0;
    bool an = false, bn = false;
    const double ad = a.toString().toDouble(&an);
    const double bd = b.toString().toDouble(&bn);
    // A text counts as a number when it parses as one, so numbers stored as text still compare by
    // value.
    const bool aNum = a.typeId() == QMetaType::LongLong || a.typeId() == QMetaType::Double || an;
    const bool bNum = b.typeId() == QMetaType::LongLong || b.typeId() == QMetaType::Double || bn;
    if (aNum && bNum) {
        const double x = a.typeId() == QMetaType::QString ? ad : a.toDouble();
        const double y = b.typeId() == QMetaType::QString ? bd : b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
}

bool likeMatch(const QString& value, const QString& pattern)
{
    QString re;
    for (QChar ch : pattern) {
        if (ch == u'%' || ch == u'*')
            re += QStringLiteral(".*");
        else if (ch == u'_' || ch == u'?')
            re += u'.';
        else
            re += QRegularExpression::escape(QString(ch));
    }
    // Example: pattern A* becomes A.* anchored at both ends, so it matches apple but not banana; ?
    // and _ each match one character, and every other character matches only itself.
    return QRegularExpression(QRegularExpression::anchoredPattern(re), QRegularExpression::CaseInsensitiveOption
                                                                         | QRegularExpression::DotMatchesEverythingOption)
        .match(value)
        .hasMatch();
}

bool rowMatches(const QVariant& stored, const Criterion& c, const QVariant& wanted)
{
    // A NULL criterion (or a wanted value that is NULL or invalid) tests for NULL: = finds NULLs
    // and any other operator finds non-NULLs.
    if (isNull(c.value) || !wanted.isValid() || wanted.isNull())
        return c.op == QLatin1String("=") ? stored.isNull() : !stored.isNull();
    if (c.op == QLatin1String("LIKE"))
        return !stored.isNull() && likeMatch(stored.toString(), wanted.toString());
    bool ok = false;
    const int r = compareStored(stored, wanted, ok);
    // A NULL stored value meets no comparison, as in SQL.
    if (!ok)
        return false;
    if (c.op == QLatin1String("="))
        return r == 0;
    if (c.op == QLatin1String("<>"))
        return r != 0;
    if (c.op == QLatin1String("<"))
        return r < 0;
    if (c.op == QLatin1String(">"))
        return r > 0;
    if (c.op == QLatin1String("<="))
        return r <= 0;
    return r >= 0;
}

} // namespace

// ---------------------------------------------------------------------------------
// Field

QString Field::Name() const { return needOpen(d_, FieldSource).columns.at(i_).name; }
// Column metadata comes from d.columns, so it can be read on any open set, even without a current
// row.
qint32 Field::Type() const { return needOpen(d_, FieldSource).columns.at(i_).type.type; }
qint32 Field::DefinedSize() const { return needOpen(d_, FieldSource).columns.at(i_).type.definedSize; }
bool Field::Nullable() const { return needOpen(d_, FieldSource).columns.at(i_).nullable; }

// The stored value (pending, re-read from the table or copied) is converted from its stored form
// to the column's type.
QVariant Field::Value() const
{
    RecordsetData& d = needOpen(d_, FieldSource);
    return fromStorage(d.columns.at(i_).type, storedValue(d, i_));
}

// Hides the pending value for the read so that storedValue returns what the table or copy holds,
// and puts it back whether the read succeeds or throws.
QVariant Field::OriginalValue() const
{
    RecordsetData& d = needOpen(d_, FieldSource);
    if (d.editMode == adEditAdd)
        return Null();
    const QVariant pending = d.pending.value(i_);
    const bool had = d.pending.contains(i_);
    d.pending.remove(i_);
    QVariant v;
    try {
        v = fromStorage(d.columns.at(i_).type, storedValue(d, i_));
    } catch (...) {
        if (had)
            d.pending.insert(i_, pending);
        throw;
    }
    if (had)
        d.pending.insert(i_, pending);
    return v;
}

// Strings report their length in QString units, byte arrays their bytes, and every other type the
// column's defined size.
qint32 Field::ActualSize() const
{
    const QVariant v = Value();
    if (isNull(v))
        return 0;
    if (v.typeId() == QMetaType::QString)
        return static_cast<qint32>(v.toString().size());
    if (v.typeId() == QMetaType::QByteArray)
        return static_cast<qint32>(v.toByteArray().size());
    return DefinedSize();
}

// Only records the converted value in pending; nothing reaches the table before Update.
void Field::setValue(const QVariant& value)
{
    RecordsetData& d = needOpen(d_, FieldSource);
    if (!updatable(d))
        raiseError(ErrNotSupported, FieldSource,
                   QStringLiteral("Current Recordset does not support updating. This may be a limitation of the "
                                  "provider, or of the selected locktype."));
    const ColumnInfo& col = d.columns.at(i_);
    // Only columns of the set's own table may be changed; others raise ErrMultipleStep as a
    // provider error.
    if (!isBaseColumn(d, col))
        detail::raiseProviderError(d.conn.get(), ErrMultipleStep, FieldSource,
                                   errorDescription(ErrMultipleStep) + QStringLiteral(" (the field cannot be updated)"));
    // The first change needs a current row; during AddNew, or once an edit has begun, this is not
    // checked here.
    if (d.editMode == adEditNone && !hasCurrent(d))
        raiseError(ErrNoCurrentRecord, FieldSource);
    QVariant stored;
    try {
        // A value that does not convert to the column's type raises a provider error with the
        // conversion's number and description.
        stored = toStorage(col.type, value);
    } catch (const automation::Error& e) {
        detail::raiseProviderError(d.conn.get(), e.number, FieldSource, e.description);
    }
    // The first setValue on a current row starts an edit; during AddNew the mode stays adEditAdd.
    if (d.editMode == adEditNone)
        d.editMode = adEditInProgress;
    d.pending.insert(i_, stored);
}

// ---------------------------------------------------------------------------------
// Fields

qint32 Fields::Count() const { return static_cast<qint32>(needOpen(d_, FieldSource).columns.size()); }

// Indexes run from 0 to Count - 1; the Field keeps only the shared data and the index, so it reads
// the current row whenever it is used.
Field Fields::Item(qint32 index) const
{
    const RecordsetData& d = needOpen(d_, FieldSource);
    if (index < 0 || index >= d.columns.size())
        raiseError(ErrItemNotFound, FieldSource);
    return Field(d_, index);
}

Field Fields::Item(const QString& name) const
{
    const RecordsetData& d = needOpen(d_, FieldSource);
    const qint32 i = columnIndex(d, name);
    if (i < 0)
        raiseError(ErrItemNotFound, FieldSource);
    return Field(d_, i);
}

// ---------------------------------------------------------------------------------
// Recordset

Recordset::Recordset() : d_(std::make_shared<RecordsetData>()) {}

// A record set without data: every member call raises ErrObjectNotSet through need.
Recordset Recordset::Nothing() { return Recordset(std::shared_ptr<RecordsetData>()); }

// Records the source and options, then opens through Open(); an unspecified cursor type becomes
// forward-only and an unspecified lock becomes read-only.
void Recordset::Open(const QString& source, const Connection& connection, qint32 cursorType, qint32 lockType,
                     qint32 options, const QVariantList& parameters)
{
    RecordsetData& d = need(d_);
    if (d.isOpen())
        raiseError(ErrObjectOpen, RsSource);
    if (connection.isNothing())
        raiseError(ErrConnectionUnusable, RsSource);
    d.conn = connection.data();
    d.command.reset();
    d.source = source;
    d.options = options;
    d.cursorType = cursorType == adOpenUnspecified ? adOpenForwardOnly : cursorType;
    d.lockType = lockType == adLockUnspecified ? adLockReadOnly : lockType;
    d.sourceParams = parameters;
    Open();
}

// Takes the text, the connection and, when options is unspecified, the command type from the
// command; sourceParams is emptied because Open() resolves the command itself.
void Recordset::Open(const Command& command, qint32 cursorType, qint32 lockType, qint32 options)
{
    RecordsetData& d = need(d_);
    if (d.isOpen())
        raiseError(ErrObjectOpen, RsSource);
    if (command.isNothing())
        automation::raise(automation::ErrObjectNotSet, RsSource);
    d.command = command.data();
    d.conn = command.data()->conn;
    d.source = command.CommandText();
    d.options = options == adOptionUnspecified ? command.CommandType() : options;
    d.cursorType = cursorType == adOpenUnspecified ? adOpenForwardOnly : cursorType;
    d.lockType = lockType == adLockUnspecified ? adLockReadOnly : lockType;
    d.sourceParams.clear();
    Open();
}

// Needs a source and a connection, resolves the source into a table or a statement, and loads it.
void Recordset::Open()
{
    RecordsetData& d = need(d_);
    if (d.isOpen())
        raiseError(ErrObjectOpen, RsSource);
    if (d.source.isEmpty() || !d.conn)
        raiseError(ErrArguments, RsSource);
    detail::ConnectionData& c = detail::openConnection(d.conn, RsSource);
    // Errors from earlier calls are dropped, so that after a failure only this open's errors
    // remain.
    c.errors.clear();

    if (d.command) {
        d.resolved = detail::resolveCommand(*d.command, d.source);
    } else {
        detail::CommandData cmd;
        cmd.conn = d.conn;
        // Any other options value leaves it to resolveCommand to decide what the source is.
        cmd.type = d.options == adCmdTableDirect || d.options == adCmdTable || d.options == adCmdText
                           || d.options == adCmdStoredProc
                       ? d.options
                       : adCmdUnknown;
        cmd.text = d.source;
        for (const QVariant& v : std::as_const(d.sourceParams)) {
            auto p = std::make_shared<detail::ParameterData>();
            p->value = v;
            cmd.parameters.append(p);
        }
        d.resolved = detail::resolveCommand(cmd, d.source);
    }
    // Seek and Index work only on a table opened with adCmdTableDirect.
    d.tableDirect = d.resolved.isTable && d.options == adCmdTableDirect;
    if (!d.index.isEmpty() && d.resolved.isTable)
        d.indexColumns = detail::indexColumns(c, d.resolved.table, d.index);
    else
        d.indexColumns.clear();
    // open is set before load so that load can clear it for a statement without rows; if load
    // throws, the set stays closed.
    d.open = true;
    try {
        load(d);
    } catch (...) {
        d.open = false;
        throw;
    }
}

void Recordset::Close()
{
    RecordsetData& d = need(d_);
    if (!d.open)
        raiseError(ErrObjectClosed, RsSource);
    // Closing with an edit pending raises ErrContext; the edit must first be written or cancelled.
    if (d.editMode != adEditNone && d.isOpen())
        raiseError(ErrContext, RsSource);
    d.open = false;
    d.rows.clear();
    d.rowids.clear();
    d.key.clear();
    d.place = Place::First;
    d.columns.clear();
    d.pending.clear();
    d.editMode = adEditNone;
}

qint32 Recordset::State() const { return need(d_).isOpen() ? adStateOpen : adStateClosed; }

Connection Recordset::ActiveConnection() const
{
    const RecordsetData& d = need(d_);
    return d.conn ? Connection(d.conn) : Connection::Nothing();
}

// Without a command, each call builds a new CommandData that describes the source; an unspecified
// options value reads as adCmdUnknown.
Command Recordset::ActiveCommand() const
{
    const RecordsetData& d = needOpen(d_);
    if (d.command)
        return Command(d.command);
    auto c = std::make_shared<detail::CommandData>();
    c->conn = d.conn;
    c->text = d.source;
    c->type = d.options == adCmdUnspecified ? adCmdUnknown : d.options;
    return Command(c);
}

QString Recordset::Source() const { return need(d_).source; }
qint32 Recordset::CursorType() const { return need(d_).cursorType; }
qint32 Recordset::LockType() const { return need(d_).lockType; }

bool Recordset::Bof() const { return atBof(needOpen(d_)); }
bool Recordset::Eof() const { return atEof(needOpen(d_)); }

// Writes a pending edit first; an empty set raises ErrNoCurrentRecord.
void Recordset::MoveFirst()
{
    RecordsetData& d = needOpen(d_);
    flush(d_);
    if (d.cursor) {
        moveToEnd(d, true);
        return;
    }
    if (d.rows.isEmpty())
        raiseError(ErrNoCurrentRecord, RsSource);
    d.pos = 0;
}

void Recordset::MoveLast()
{
    RecordsetData& d = needOpen(d_);
    flush(d_);
    if (d.cursor) {
        moveToEnd(d, false);
        return;
    }
    if (d.rows.isEmpty())
        raiseError(ErrNoCurrentRecord, RsSource);
    d.pos = rowCount(d) - 1;
}

// From the last copied row pos becomes the row count (EOF); a cursor goes After when there is no
// next key.
void Recordset::MoveNext()
{
    RecordsetData& d = needOpen(d_);
    flush(d_);
    if (atEof(d))
        raiseError(ErrNoCurrentRecord, RsSource);
    if (d.cursor)
        moveKey(d, true);
    else
        ++d.pos;
}

// Forward-only sets refuse to go back with ErrContext, before any pending edit is written.
void Recordset::MovePrevious()
{
    RecordsetData& d = needOpen(d_);
    if (d.cursorType == adOpenForwardOnly)
        raiseError(ErrContext, RsSource);
    flush(d_);
    if (atBof(d))
        raiseError(ErrNoCurrentRecord, RsSource);
    // From EOF (pos equal to the row count, say 3) the step lands on the last row, pos 2.
    if (d.cursor)
        moveKey(d, false);
    else
        d.pos = std::min(d.pos, rowCount(d)) - 1;
}

// Forward-only sets report -1; a cursor counts the table's rows with a query on each call, so the
// count follows rows added or deleted elsewhere.
qint32 Recordset::RecordCount() const
{
    RecordsetData& d = needOpen(d_);
    if (d.cursorType == adOpenForwardOnly)
        return -1;
    if (d.cursor) {
        const QList<QVariantList> rows = detail::rowsOf(
            *d.conn, QStringLiteral("SELECT COUNT(*) FROM ") + quoteName(d.resolved.table), {}, RsSource);
        return static_cast<qint32>(rows.first().first().toLongLong());
    }
    return rowCount(d);
}

qint32 Recordset::AbsolutePosition() const
{
    RecordsetData& d = needOpen(d_);
    if (d.cursor) {
        if (hasCurrent(d)) {
            QVariantList params;
            // The position is one more than the number of rows before the current key in index
            // order. Example: two rows before it give 3.
            const QString before = beyondKey(d, d.key, false, false, params);
            const QList<QVariantList> rows = detail::rowsOf(*d.conn,
                                                 QStringLiteral("SELECT COUNT(*) FROM ") + quoteName(d.resolved.table)
                                                     + QStringLiteral(" WHERE ") + before,
                                                 params, RsSource);
            return static_cast<qint32>(rows.first().first().toLongLong()) + 1;
        }
        // Outside the rows it reports -2 for an empty table, -1 before the first row and -3 after
        // the last.
        if (tableEmpty(d))
            return -2;
        return d.place == Place::Before ? -1 : -3;
    }
    // Copied rows use the same numbers: -1 before the first row, -2 when there are none, -3 after
    // the last.
    if (atBof(d) && !d.rows.isEmpty())
        return -1;
    if (atEof(d))
        return d.rows.isEmpty() ? -2 : -3;
    return d.pos + 1;
}

Fields Recordset::Fields() const
{
    needOpen(d_);
    return database::Fields(d_);
}

Field Recordset::Fields(const QString& name) const { return database::Fields(d_).Item(name); }
Field Recordset::Fields(qint32 index) const { return database::Fields(d_).Item(index); }

// Find is always offered; Seek and Index only on a table-direct cursor; the scrolling features on
// any cursor type but forward-only; changes when updatable, with batch changes also needing
// adLockBatchOptimistic.
bool Recordset::Supports(qint32 option) const
{
    const RecordsetData& d = needOpen(d_);
    const bool scrollable = d.cursorType != adOpenForwardOnly;
    switch (option) {
    case adSeek:
    case adIndex:
        return d.tableDirect && d.cursor;
    case adFind:
        return true;
    case adMovePrevious:
    case adBookmark:
    case adApproxPosition:
    case adResync:
    case adHoldRecords:
        return scrollable;
    case adAddNew:
    case adDelete:
    case adUpdate:
        return updatable(d);
    case adUpdateBatch:
        return updatable(d) && d.lockType == adLockBatchOptimistic;
    default:
        return false;
    }
}

QString Recordset::Index() const { return need(d_).index; }

// On a closed set the name is only stored for the next Open; on an open table it is checked,
// applied, and the rows reloaded, which puts the position back on the first row.
void Recordset::setIndex(const QString& index)
{
    RecordsetData& d = need(d_);
    if (!d.isOpen()) {
        d.index = index;
        return;
    }
    if (!d.resolved.isTable)
        raiseError(ErrNotSupported, RsSource);
    flush(d_);
    detail::ConnectionData& c = detail::openConnection(d.conn, RsSource);
    QStringList cols;
    if (!index.isEmpty()) {
        cols = detail::indexColumns(c, d.resolved.table, index);
        // An index name the table lacks raises ErrItemNotFound and leaves the current index as it
        // was.
        if (cols.isEmpty())
            raiseError(ErrItemNotFound, RsSource);
    }
    d.index = index;
    d.indexColumns = cols;
    load(d);
}

// Needs a table-direct cursor with an index; it takes from 1 up to as many values as the index has
// columns, matched against its leading columns.
void Recordset::Seek(const QVariantList& keyValues, qint32 seekOption)
{
    RecordsetData& d = needOpen(d_);
    if (!d.tableDirect || !d.cursor || d.indexColumns.isEmpty())
        raiseError(ErrNotSupported, RsSource);
    flush(d_);
    detail::ConnectionData& c = detail::openConnection(d.conn, RsSource);
    c.errors.clear();
    if (keyValues.isEmpty() || keyValues.size() > d.indexColumns.size())
        detail::raiseProviderError(&c, ErrMultipleStep, RsSource);

    const QList<detail::TableColumn> tcols = detail::tableColumns(c, d.resolved.table);
    const QStringList keyColumns = d.indexColumns.mid(0, keyValues.size());
    QVariantList keys;
    for (qsizetype i = 0; i < keyValues.size(); ++i) {
        // Each value is converted by its column's declared type; a column name not found among the
        // table's columns leaves a default ColumnType.
        ColumnType type;
        for (const detail::TableColumn& tc : tcols)
            if (tc.name.compare(keyColumns.at(i), Qt::CaseInsensitive) == 0)
                type = columnTypeOf(tc.declaredType);
        try {
            keys.append(toStorage(type, keyValues.at(i)));
        } catch (const automation::Error& e) {
            detail::raiseProviderError(&c, ErrMultipleStep, RsSource, e.description);
        }
    }
    // One key compares as a value, several as a row value: (a, b) >= (?, ?).
    const QString marks = QStringList(keys.size(), QStringLiteral("?")).join(QStringLiteral(", "));
    const QString lhs = keys.size() == 1 ? columnList(keyColumns) : u'(' + columnList(keyColumns) + u')';
    const QString rhs = keys.size() == 1 ? marks : u'(' + marks + u')';

    // Example: index (a, b), keys [3], adSeekAfterEQ give WHERE "a" >= ? ORDER BY "a", "b",
    // address LIMIT 1, the first row at or after 3. adSeekLastEQ keeps = and orders descending, so
    // it takes the last equal row. Any other option raises ErrArguments before a query runs.
    QString op = QStringLiteral("=");
    bool descending = false;
    switch (seekOption) {
    case adSeekFirstEQ: break;
    case adSeekLastEQ: descending = true; break;
    case adSeekAfterEQ: op = QStringLiteral(">="); break;
    case adSeekAfter: op = QStringLiteral(">"); break;
    case adSeekBeforeEQ: op = QStringLiteral("<="); descending = true; break;
    case adSeekBefore: op = QStringLiteral("<"); descending = true; break;
    default: raiseError(ErrArguments, RsSource);
    }
    const QString direction = descending ? QStringLiteral(" DESC") : QString();
    const QString sql = QStringLiteral("SELECT ") + keyList(d) + QStringLiteral(" FROM ") + quoteName(d.resolved.table)
                        + QStringLiteral(" WHERE ") + lhs + u' ' + op + u' ' + rhs + QStringLiteral(" ORDER BY ")
                        + keyList(d, direction) + QStringLiteral(" LIMIT 1");
    const QList<QVariantList> rows = detail::rowsOf(c, sql, keys, RsSource);
    d.key = rows.isEmpty() ? QVariantList() : rows.first();
    // No match leaves the cursor After the rows, whatever the direction, with no current row.
    d.place = d.key.isEmpty() ? Place::After : Place::Row;
    if (!d.key.isEmpty())
        d.empty = 0;
}

// The search starts skipRecords rows away from the current row in the search direction and
// includes the row it starts on, so skipRecords 0 can find the current row itself.
void Recordset::Find(const QString& criteria, qint32 skipRecords, qint32 searchDirection)
{
    RecordsetData& d = needOpen(d_);
    // The smallest skip has no opposite in 32 bits: counted backwards it would overflow.
    if (skipRecords == std::numeric_limits<qint32>::min())
        automation::raise(automation::ErrInvalidCall, RsSource);
    flush(d_);
    Criterion crit;
    if (!parseCriterion(criteria, crit))
        raiseError(ErrArguments, RsSource);
    // An unknown column raises ErrArguments, just like a malformed criterion.
    const qint32 col = columnIndex(d, crit.column);
    if (col < 0)
        raiseError(ErrArguments, RsSource);
    if (!hasCurrent(d))
        raiseError(ErrNoCurrentRecord, RsSource);
    detail::ConnectionData& c = detail::openConnection(d.conn, RsSource);
    c.errors.clear();
    // Keyed rows: the current row must still be in its table, or ErrRowDeleted is raised.
    if (d.keyed && !rowExists(d))
        detail::raiseProviderError(&c, ErrRowDeleted, RsSource);

    const ColumnInfo& ci = d.columns.at(col);
    // The criterion's value is converted to the column's stored type so that comparisons run
    // between like values; LIKE patterns and NULL stay as written.
    QVariant wanted = crit.value;
    if (!isNull(wanted)) {
        try {
            if (crit.op != QLatin1String("LIKE"))
                wanted = toStorage(ci.type, crit.value);
        } catch (const automation::Error&) {
            automation::Err().clear();
            wanted = crit.value; // compares as it is (and so matches nothing of another type)
        }
    }

    // skipRecords counts in the search direction: backward with skipRecords 1 gives skip -1, so
    // the search starts one row before the current.
    const qint32 step = searchDirection == adSearchBackward ? -1 : 1;
    // Counted in 64 bits: a start beyond either end finds nothing.
    const qint64 skip = qint64(step) * skipRecords;
    // For copied rows i is the first index tested; a cursor starts from its key instead.
    qint64 i = d.cursor ? 0 : qint64(d.pos) + skip;
    if (isBaseColumn(d, ci)) {
        // Rows of a table: the database decides which rows match.
        QString where;
        QVariantList params;
        // NULL becomes IS NULL for = and IS NOT NULL for <>.
        if (isNull(wanted)) {
            where = quoteName(ci.baseColumn) + (crit.op == QLatin1String("=") ? QStringLiteral(" IS NULL")
                                                                                 : QStringLiteral(" IS NOT NULL"));
        } else if (crit.op == QLatin1String("LIKE")) {
            // The Jet wildcards * and ? become SQLite's % and _.
            QString pattern = wanted.toString();
            pattern.replace(u'*', u'%').replace(u'?', u'_');
            where = quoteName(ci.baseColumn) + QStringLiteral(" LIKE ?");
            params.append(pattern);
        } else {
            where = quoteName(ci.baseColumn) + u' ' + crit.op + QStringLiteral(" ?");
            params.append(wanted);
        }
        if (d.cursor) {
            // The row the search starts from, `skip` rows away from the current one,
            // then the first match from there on.
            QVariantList start = d.key;
            // Example: skip 2 forward takes the rows from the current one inclusive with offset 2,
            // which is the second row after it; a skip past the end leaves start empty.
            if (skip != 0) {
                QVariantList p;
                const QString from = beyondKey(d, d.key, skip > 0, true, p);
                start = findKey(d, from, p, skip < 0, skip > 0 ? skip : -skip);
            }
            d.key.clear();
            // Searches from start, inclusive, in the search direction; where's params come before
            // the key's, in the order of their marks.
            if (!start.isEmpty()) {
                const QString from = beyondKey(d, start, step > 0, true, params);
                d.key = findKey(d, u'(' + where + QStringLiteral(") AND ") + from, params, step < 0);
            }
            d.place = !d.key.isEmpty() ? Place::Row : (step > 0 ? Place::After : Place::Before);
            return;
        }
        // Copied rows of a table: the database lists the addresses of the matching rows, then the
        // copy is walked from i until a row's id is among them.
        const detail::Result r = detail::run(c,
                                             QStringLiteral("SELECT ") + columnList(d.address) + QStringLiteral(" FROM ")
                                                 + quoteName(d.resolved.table) + QStringLiteral(" WHERE ") + where,
                                             params, false, RsSource);
        QSet<qint64> hits;
        for (const QVariantList& row : r.rows)
            hits.insert(row.first().toLongLong());
        // A start outside 0 to row count - 1 tests nothing and falls through to no match.
        for (; i >= 0 && i < rowCount(d); i += step) {
            if (hits.contains(d.rowids.at(i))) {
                d.pos = static_cast<qint32>(i);
                return;
            }
        }
    } else {
        // Columns not read from the table, and copied rows of other sources, are matched in memory
        // against the copied values.
        for (; i >= 0 && i < rowCount(d); i += step) {
            if (rowMatches(d.rows.at(i).at(col), crit, wanted)) {
                d.pos = static_cast<qint32>(i);
                return;
            }
        }
    }
    // No match: EOF when searching forward, BOF when searching backward.
    d.pos = step > 0 ? rowCount(d) : -1;
}

// Drops a pending edit without writing it and reruns the source; the position goes back to the
// first row.
void Recordset::Requery(qint32 /*options*/)
{
    RecordsetData& d = needOpen(d_);
    d.pending.clear();
    d.editMode = adEditNone;
    detail::openConnection(d.conn, RsSource).errors.clear();
    load(d);
}

qint32 Recordset::EditMode() const { return needOpen(d_).editMode; }

// A previous edit is written first; values set from now on go to pending, and columns not set read
// as NULL until Update.
void Recordset::AddNew()
{
    RecordsetData& d = needOpen(d_);
    if (!updatable(d))
        raiseError(ErrNotSupported, RsSource);
    flush(d_);
    d.pending.clear();
    d.editMode = adEditAdd;
}

void Recordset::CancelUpdate()
{
    RecordsetData& d = needOpen(d_);
    d.pending.clear();
    d.editMode = adEditNone;
}

namespace {

// A virtual table returns no rows from a change: its row id is its address (a virtual
// table has neither index nor key of its own), which an insert gives the new row as the
// connection's last row id, and an update keeps, unless it gave the row another (the id
// column of some virtual tables is their row id): then the row is the one at the new id
// among the values set.
QList<QVariantList> insertedIntoVirtual(detail::ConnectionData& c, const QString& sql, const QVariantList& values)
{
    // A change the virtual table ignored affects no rows and gives no row, which Update reports as
    // a missing row.
    if (detail::run(c, sql, values, false, RsSource).affected == 0)
        return {};
    // Read on the same connection right after the insert.
    return detail::rowsOf(c, QStringLiteral("SELECT last_insert_rowid()"), {}, RsSource);
}

QList<QVariantList> updatedInVirtual(detail::ConnectionData& c, const RecordsetData& d, const QString& sql,
                                     const QVariantList& values, const QVariant& rowid)
{
    if (detail::run(c, sql, values, false, RsSource).affected == 0)
        return {};
    const QString find = QStringLiteral("SELECT 1 FROM ") + quoteName(d.resolved.table) + QStringLiteral(" WHERE ")
                         + quoteName(d.address.first()) + QStringLiteral(" = ?");
    const auto stands = [&](const QVariant& id) { return !detail::rowsOf(c, find, {id}, RsSource).isEmpty(); };
    // The row still stands at its old id.
    if (stands(rowid))
        return {{rowid}};
    // Otherwise the whole numbers among the values set that name an existing row are collected;
    // exactly one such id is taken as the row's, and anything else falls back to the old id.
    QList<qint64> moved;
    for (const QVariant& v : d.pending) {
        bool whole = false;
        const qint64 id = v.toLongLong(&whole);
        if (whole && !moved.contains(id) && stands(id))
            moved.append(id);
    }
    return {{moved.size() == 1 ? QVariant(moved.first()) : rowid}};
}

} // namespace

// Writes the pending edit in one statement, then puts the position on the written row as the table
// returns its key or address.
void Recordset::Update()
{
    RecordsetData& d = needOpen(d_);
    if (d.editMode == adEditNone)
        return;
    detail::ConnectionData& c = detail::openConnection(d.conn, RsSource);
    c.errors.clear();
    // Only columns that were given a value are written; in an insert the others take the table's
    // defaults.
    const QList<qint32> cols = d.pending.keys();
    if (d.editMode == adEditAdd) {
        QStringList names;
        QVariantList values;
        for (qint32 i : cols) {
            names.append(d.columns.at(i).baseColumn);
            values.append(d.pending.value(i));
        }
        const QString marks = QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", "));
        // With nothing set, the row is inserted with DEFAULT VALUES.
        const QString sql = (names.isEmpty()
                                 ? QStringLiteral("INSERT INTO ") + quoteName(d.resolved.table) + QStringLiteral(" DEFAULT VALUES")
                                 : QStringLiteral("INSERT INTO ") + quoteName(d.resolved.table) + QStringLiteral(" (")
                                       + columnList(names) + QStringLiteral(") VALUES (") + marks + u')');
        // RETURNING gives the new row's key (cursor) or its address (copied rows) as stored, with
        // any values the table filled in.
        const QString returning = QStringLiteral(" RETURNING ") + (d.cursor ? keyList(d) : columnList(d.address));
        // The new row's key (or row id) as the table holds it.
        const QList<QVariantList> added = d.virtualTable ? insertedIntoVirtual(c, sql, values)
                                                         : detail::rowsOf(c, sql + returning, values, RsSource);
        if (added.isEmpty()) // an insert that a trigger dropped
            detail::raiseProviderError(&c, ErrRowNotFound, RsSource);
        // A cursor moves to the new row, wherever its key falls in the index order.
        if (d.cursor) {
            d.key = added.first();
            d.place = Place::Row;
            d.empty = 0;
            d.pending.clear();
            d.editMode = adEditNone;
            return;
        }
        // Copied rows: the new row goes at the end of the copy, holding the pending values and
        // NULL for columns not set, and becomes current.
        QVariantList row;
        for (qint32 i = 0; i < d.columns.size(); ++i)
            row.append(d.pending.value(i, storedNull()));
        d.rows.append(row);
        // The first returned value is kept as the new row's id.
        d.rowids.append(added.first().first().toLongLong());
        d.pos = rowCount(d) - 1;
    } else {
        if (!hasCurrent(d))
            raiseError(ErrNoCurrentRecord, RsSource);
        QStringList sets;
        QVariantList values;
        for (qint32 i : cols) {
            sets.append(quoteName(d.columns.at(i).baseColumn) + QStringLiteral(" = ?"));
            values.append(d.pending.value(i));
        }
        // The address params follow the SET values, matching the order of the marks in UPDATE ...
        // SET ... WHERE.
        const QString where = addressIs(d, currentAddress(d), values);
        // The row's key (or row id) afterwards: a changed index column moves the row
        // within the index's order, a changed key column gives it another address.
        const QString sql = QStringLiteral("UPDATE ") + quoteName(d.resolved.table) + QStringLiteral(" SET ")
                            + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + where;
        // The row id handed over for a virtual table is the cursor key's first value or the copied
        // row's id.
        const QList<QVariantList> changed =
            d.virtualTable ? updatedInVirtual(c, d, sql, values, d.cursor ? d.key.first() : QVariant(d.rowids.at(d.pos)))
                           : detail::rowsOf(c, sql + QStringLiteral(" RETURNING ") + (d.cursor ? keyList(d) : columnList(d.address)),
                                            values, RsSource);
        if (changed.isEmpty())
            detail::raiseProviderError(&c, ErrRowDeleted, RsSource);
        // The cursor takes the new key, so a changed index value moves the row within the order; a
        // copied row keeps its place and takes the new values and id.
        if (d.cursor) {
            d.key = changed.first();
        } else {
            d.rowids[d.pos] = changed.first().first().toLongLong();
            for (qint32 i : cols)
                d.rows[d.pos][i] = d.pending.value(i);
        }
    }
    d.pending.clear();
    d.editMode = adEditNone;
}

// During AddNew, Delete only discards the new row; otherwise it deletes the current row by its
// address. The position stays on the deleted row: a cursor keeps its key, from which moveKey still
// finds neighbours by range, and reading a deleted keyed copied row raises ErrRowDeleted.
void Recordset::Delete()
{
    RecordsetData& d = needOpen(d_);
    if (!updatable(d))
        raiseError(ErrNotSupported, RsSource);
    if (d.editMode == adEditAdd) {
        CancelUpdate();
        return;
    }
    if (!hasCurrent(d))
        raiseError(ErrNoCurrentRecord, RsSource);
    detail::ConnectionData& c = detail::openConnection(d.conn, RsSource);
    c.errors.clear();
    // A pending edit on the row is discarded, not written.
    d.pending.clear();
    d.editMode = adEditNone;
    QVariantList params;
    const QString where = addressIs(d, currentAddress(d), params);
    const detail::Result r = detail::run(
        c, QStringLiteral("DELETE FROM ") + quoteName(d.resolved.table) + QStringLiteral(" WHERE ") + where, params,
        false, RsSource);
    // No row removed means the row was already gone: ErrRowDeleted.
    if (r.affected == 0)
        detail::raiseProviderError(&c, ErrRowDeleted, RsSource);
}

// ---------------------------------------------------------------------------------

namespace detail {

// Runs a statement once and wraps its result as a forward-only, read-only copy of its rows;
// recordsAffected gets -1 for a query and the changed row count otherwise.
Recordset execute(const std::shared_ptr<ConnectionData>& conn, const Resolved& r, qint64* recordsAffected,
                  const std::shared_ptr<CommandData>& command)
{
    auto d = std::make_shared<RecordsetData>();
    d->conn = conn;
    d->command = command;
    d->source = command ? command->text : r.sql;
    d->options = command ? command->type : adCmdText;
    d->cursorType = adOpenForwardOnly;
    d->lockType = adLockReadOnly;
    d->resolved = r;
    // With no table and isTable false, the set is never treated as a table; setIndex, for one,
    // refuses it.
    d->resolved.table.clear(); // a copy of the rows
    d->resolved.isTable = false;
    d->open = true;
    detail::Result res = run(*conn, r.sql, r.params, false, RsSource);
    if (recordsAffected)
        *recordsAffected = res.isSelect ? -1 : res.affected;
    // A statement without rows gives a closed record set.
    if (res.isSelect) {
        d->columns = res.columns;
        d->rows = res.rows;
        d->pos = 0;
    } else {
        d->open = false;
    }
    return Recordset(d);
}

} // namespace detail

} // namespace database
