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

const QString RsSource = QStringLiteral("database.Recordset");
const QString FieldSource = QStringLiteral("database.Field");
const QString RowKey = QStringLiteral("__rowkey");

using detail::ColumnInfo;
using detail::RecordsetData;

RecordsetData& need(const std::shared_ptr<RecordsetData>& d)
{
    if (!d)
        automation::raise(automation::ErrObjectNotSet, RsSource);
    return *d;
}

RecordsetData& needOpen(const std::shared_ptr<RecordsetData>& d, const QString& source = RsSource)
{
    RecordsetData& r = need(d);
    if (!r.isOpen())
        raiseError(ErrObjectClosed, source);
    return r;
}

qint32 rowCount(const RecordsetData& d) { return static_cast<qint32>(d.rows.size()); }
bool atBof(const RecordsetData& d) { return d.rows.isEmpty() || d.pos < 0; }
bool atEof(const RecordsetData& d) { return d.rows.isEmpty() || d.pos >= rowCount(d); }
bool hasCurrent(const RecordsetData& d) { return !atBof(d) && !atEof(d); }
bool updatable(const RecordsetData& d) { return d.keyed && d.lockType != adLockReadOnly; }

// The columns quoted, each followed by suffix, joined by ", ".
QString columnList(const QStringList& columns, const QString& suffix = {})
{
    QStringList quoted;
    for (const QString& c : columns)
        quoted.append(quoteName(c) + suffix);
    return quoted.join(QStringLiteral(", "));
}

bool isBaseColumn(const RecordsetData& d, const ColumnInfo& c)
{
    return d.keyed && !c.baseColumn.isEmpty() && c.baseTable.compare(d.resolved.table, Qt::CaseInsensitive) == 0;
}

// Whether the current row still exists in its table.
bool rowExists(RecordsetData& d)
{
    const detail::Result r = detail::run(*d.conn,
                                         QStringLiteral("SELECT 1 FROM ") + quoteName(d.resolved.table)
                                             + QStringLiteral(" WHERE _rowid_ = ?"),
                                         {d.rowids.at(d.pos)}, false, RsSource);
    return !r.rows.isEmpty();
}

// The stored value of column i of the current row, read from the table for a row of
// a table.
QVariant storedValue(RecordsetData& d, qint32 i)
{
    if (d.editMode == adEditAdd)
        return d.pending.value(i, storedNull());
    if (!hasCurrent(d))
        raiseError(ErrNoCurrentRecord, FieldSource);
    if (d.pending.contains(i))
        return d.pending.value(i);
    if (d.keyed) {
        detail::ConnectionData& c = detail::openConnection(d.conn, FieldSource);
        const ColumnInfo& col = d.columns.at(i);
        if (isBaseColumn(d, col)) {
            const detail::Result r = detail::run(c,
                                                 QStringLiteral("SELECT ") + quoteName(col.baseColumn)
                                                     + QStringLiteral(" FROM ") + quoteName(d.resolved.table)
                                                     + QStringLiteral(" WHERE _rowid_ = ?"),
                                                 {d.rowids.at(d.pos)}, false, FieldSource);
            if (r.rows.isEmpty())
                detail::raiseProviderError(&c, ErrRowDeleted, FieldSource);
            return r.rows.first().first();
        }
        if (!rowExists(d))
            detail::raiseProviderError(&c, ErrRowDeleted, FieldSource);
    }
    return d.rows.at(d.pos).at(i);
}

// Runs what the record set was opened on and takes its rows; the position goes to
// the first row.
void load(RecordsetData& d)
{
    detail::ConnectionData& c = detail::openConnection(d.conn, RsSource);
    d.rows.clear();
    d.rowids.clear();
    d.keyed = false;
    d.pending.clear();
    d.editMode = adEditNone;

    detail::Result r;
    if (d.resolved.isTable) {
        QString sql = QStringLiteral("SELECT _rowid_ AS ") + quoteName(RowKey) + QStringLiteral(", * FROM ")
                      + quoteName(d.resolved.table);
        if (!d.indexColumns.isEmpty())
            sql += QStringLiteral(" ORDER BY ") + columnList(d.indexColumns) + QStringLiteral(", _rowid_");
        r = detail::run(c, sql, {}, true, RsSource);
        d.keyed = true;
    } else if (!d.resolved.table.isEmpty()) {
        // A query of one table: select the row ids with it, so that its rows are known.
        const QList<SqlToken> toks = tokenize(d.resolved.sql);
        qsizetype at = 0;
        while (at < toks.size() && !toks[at].isWord("SELECT"))
            ++at;
        QList<SqlToken> injected = toks.mid(0, at + 1);
        injected.append(tokenize(QStringLiteral(" _rowid_ AS ") + quoteName(RowKey) + u','));
        injected.append(toks.mid(at + 1));
        const qsizetype before = c.errors.size();
        try {
            r = detail::run(c, joinTokens(injected), d.resolved.params, true, RsSource);
            d.keyed = true;
            for (const ColumnInfo& col : std::as_const(r.columns))
                if (!col.baseTable.isEmpty() && col.baseTable.compare(d.resolved.table, Qt::CaseInsensitive) != 0)
                    d.keyed = false;
        } catch (const automation::Error&) {
            // A view or a table without row ids: its rows are copied instead.
            automation::Err().clear();
            c.errors.resize(before);
            r = detail::run(c, d.resolved.sql, d.resolved.params, false, RsSource);
        }
    } else {
        r = detail::run(c, d.resolved.sql, d.resolved.params, false, RsSource);
    }
    if (!r.isSelect) {
        d.open = false;
        return;
    }
    d.columns = r.columns;
    d.rows = r.rows;
    d.rowids = r.rowids;
    if (!d.keyed)
        d.rowids.clear();
    d.pos = 0;
}

// A pending edit is written before the record set moves.
void flush(const std::shared_ptr<RecordsetData>& p)
{
    if (p->editMode != adEditNone)
        Recordset(p).Update();
}

qint32 columnIndex(const RecordsetData& d, const QString& name)
{
    for (qint32 i = 0; i < d.columns.size(); ++i)
        if (d.columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---- Find ----

struct Criterion {
    QString column;
    QString op; // = <> < > <= >= LIKE
    QVariant value;
};

bool parseCriterion(const QString& text, Criterion& out)
{
    const QList<SqlToken> all = tokenize(text);
    QList<SqlToken> t;
    for (const SqlToken& tok : all)
        if (tok.kind != SqlToken::Space)
            t.append(tok);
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
    if (k + 1 != t.size())
        return false;
    const SqlToken& v = t[k];
    switch (v.kind) {
    case SqlToken::SQuoted:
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
    comparable = !a.isNull() && !b.isNull();
    if (!comparable)
        return 0;
    bool an = false, bn = false;
    const double ad = a.toString().toDouble(&an);
    const double bd = b.toString().toDouble(&bn);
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
    return QRegularExpression(QRegularExpression::anchoredPattern(re), QRegularExpression::CaseInsensitiveOption
                                                                         | QRegularExpression::DotMatchesEverythingOption)
        .match(value)
        .hasMatch();
}

bool rowMatches(const QVariant& stored, const Criterion& c, const QVariant& wanted)
{
    if (isNull(c.value) || !wanted.isValid() || wanted.isNull())
        return c.op == QLatin1String("=") ? stored.isNull() : !stored.isNull();
    if (c.op == QLatin1String("LIKE"))
        return !stored.isNull() && likeMatch(stored.toString(), wanted.toString());
    bool ok = false;
    const int r = compareStored(stored, wanted, ok);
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
qint32 Field::Type() const { return needOpen(d_, FieldSource).columns.at(i_).type.type; }
qint32 Field::DefinedSize() const { return needOpen(d_, FieldSource).columns.at(i_).type.definedSize; }
bool Field::Nullable() const { return needOpen(d_, FieldSource).columns.at(i_).nullable; }

QVariant Field::Value() const
{
    RecordsetData& d = needOpen(d_, FieldSource);
    return fromStorage(d.columns.at(i_).type, storedValue(d, i_));
}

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

void Field::setValue(const QVariant& value)
{
    RecordsetData& d = needOpen(d_, FieldSource);
    if (!updatable(d))
        raiseError(ErrNotSupported, FieldSource,
                   QStringLiteral("Current Recordset does not support updating. This may be a limitation of the "
                                  "provider, or of the selected locktype."));
    const ColumnInfo& col = d.columns.at(i_);
    if (!isBaseColumn(d, col))
        detail::raiseProviderError(d.conn.get(), ErrMultipleStep, FieldSource,
                                   errorDescription(ErrMultipleStep) + QStringLiteral(" (the field cannot be updated)"));
    if (d.editMode == adEditNone && !hasCurrent(d))
        raiseError(ErrNoCurrentRecord, FieldSource);
    QVariant stored;
    try {
        stored = toStorage(col.type, value);
    } catch (const automation::Error& e) {
        detail::raiseProviderError(d.conn.get(), e.number, FieldSource, e.description);
    }
    if (d.editMode == adEditNone)
        d.editMode = adEditInProgress;
    d.pending.insert(i_, stored);
}

// ---------------------------------------------------------------------------------
// Fields

qint32 Fields::Count() const { return static_cast<qint32>(needOpen(d_, FieldSource).columns.size()); }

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

Recordset Recordset::Nothing() { return Recordset(std::shared_ptr<RecordsetData>()); }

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

void Recordset::Open()
{
    RecordsetData& d = need(d_);
    if (d.isOpen())
        raiseError(ErrObjectOpen, RsSource);
    if (d.source.isEmpty() || !d.conn)
        raiseError(ErrArguments, RsSource);
    detail::ConnectionData& c = detail::openConnection(d.conn, RsSource);
    c.errors.clear();

    if (d.command) {
        d.resolved = detail::resolveCommand(*d.command, d.source);
    } else {
        detail::CommandData cmd;
        cmd.conn = d.conn;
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
    d.tableDirect = d.resolved.isTable && d.options == adCmdTableDirect;
    if (!d.index.isEmpty() && d.resolved.isTable)
        d.indexColumns = detail::indexColumns(c, d.resolved.table, d.index);
    else
        d.indexColumns.clear();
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
    if (d.editMode != adEditNone && d.isOpen())
        raiseError(ErrContext, RsSource);
    d.open = false;
    d.rows.clear();
    d.rowids.clear();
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

void Recordset::MoveFirst()
{
    RecordsetData& d = needOpen(d_);
    flush(d_);
    if (d.rows.isEmpty())
        raiseError(ErrNoCurrentRecord, RsSource);
    d.pos = 0;
}

void Recordset::MoveLast()
{
    RecordsetData& d = needOpen(d_);
    flush(d_);
    if (d.rows.isEmpty())
        raiseError(ErrNoCurrentRecord, RsSource);
    d.pos = rowCount(d) - 1;
}

void Recordset::MoveNext()
{
    RecordsetData& d = needOpen(d_);
    flush(d_);
    if (atEof(d))
        raiseError(ErrNoCurrentRecord, RsSource);
    ++d.pos;
}

void Recordset::MovePrevious()
{
    RecordsetData& d = needOpen(d_);
    if (d.cursorType == adOpenForwardOnly)
        raiseError(ErrContext, RsSource);
    flush(d_);
    if (atBof(d))
        raiseError(ErrNoCurrentRecord, RsSource);
    d.pos = std::min(d.pos, rowCount(d)) - 1;
}

qint32 Recordset::RecordCount() const
{
    const RecordsetData& d = needOpen(d_);
    return d.cursorType == adOpenForwardOnly ? -1 : rowCount(d);
}

qint32 Recordset::AbsolutePosition() const
{
    const RecordsetData& d = needOpen(d_);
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

bool Recordset::Supports(qint32 option) const
{
    const RecordsetData& d = needOpen(d_);
    const bool scrollable = d.cursorType != adOpenForwardOnly;
    switch (option) {
    case adSeek:
    case adIndex:
        return d.tableDirect;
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
        if (cols.isEmpty())
            raiseError(ErrItemNotFound, RsSource);
    }
    d.index = index;
    d.indexColumns = cols;
    load(d);
}

void Recordset::Seek(const QVariantList& keyValues, qint32 seekOption)
{
    RecordsetData& d = needOpen(d_);
    if (!d.tableDirect || d.indexColumns.isEmpty())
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
    const QString sql = QStringLiteral("SELECT _rowid_ FROM ") + quoteName(d.resolved.table) + QStringLiteral(" WHERE ")
                        + lhs + u' ' + op + u' ' + rhs + QStringLiteral(" ORDER BY ") + columnList(d.indexColumns, direction)
                        + QStringLiteral(", _rowid_") + direction + QStringLiteral(" LIMIT 1");
    const detail::Result r = detail::run(c, sql, keys, false, RsSource);
    if (r.rows.isEmpty()) {
        d.pos = rowCount(d);
        return;
    }
    const qint64 rowid = r.rows.first().first().toLongLong();
    qsizetype at = d.rowids.indexOf(rowid);
    if (at < 0) {
        load(d); // a row added since the record set was opened
        at = d.rowids.indexOf(rowid);
    }
    d.pos = at < 0 ? rowCount(d) : static_cast<qint32>(at);
}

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
    const qint32 col = columnIndex(d, crit.column);
    if (col < 0)
        raiseError(ErrArguments, RsSource);
    if (!hasCurrent(d))
        raiseError(ErrNoCurrentRecord, RsSource);
    detail::ConnectionData& c = detail::openConnection(d.conn, RsSource);
    c.errors.clear();
    if (d.keyed && !rowExists(d))
        detail::raiseProviderError(&c, ErrRowDeleted, RsSource);

    const ColumnInfo& ci = d.columns.at(col);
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

    const qint32 step = searchDirection == adSearchBackward ? -1 : 1;
    // Counted in 64 bits: a start beyond either end finds nothing.
    qint64 i = qint64(d.pos) + qint64(step) * skipRecords;
    if (isBaseColumn(d, ci)) {
        // Rows of a table: the database decides which rows match.
        QString where;
        QVariantList params;
        if (isNull(wanted)) {
            where = quoteName(ci.baseColumn) + (crit.op == QLatin1String("=") ? QStringLiteral(" IS NULL")
                                                                                 : QStringLiteral(" IS NOT NULL"));
        } else if (crit.op == QLatin1String("LIKE")) {
            QString pattern = wanted.toString();
            pattern.replace(u'*', u'%').replace(u'?', u'_');
            where = quoteName(ci.baseColumn) + QStringLiteral(" LIKE ?");
            params.append(pattern);
        } else {
            where = quoteName(ci.baseColumn) + u' ' + crit.op + QStringLiteral(" ?");
            params.append(wanted);
        }
        const detail::Result r = detail::run(c,
                                             QStringLiteral("SELECT _rowid_ FROM ") + quoteName(d.resolved.table)
                                                 + QStringLiteral(" WHERE ") + where,
                                             params, false, RsSource);
        QSet<qint64> hits;
        for (const QVariantList& row : r.rows)
            hits.insert(row.first().toLongLong());
        for (; i >= 0 && i < rowCount(d); i += step) {
            if (hits.contains(d.rowids.at(i))) {
                d.pos = static_cast<qint32>(i);
                return;
            }
        }
    } else {
        for (; i >= 0 && i < rowCount(d); i += step) {
            if (rowMatches(d.rows.at(i).at(col), crit, wanted)) {
                d.pos = static_cast<qint32>(i);
                return;
            }
        }
    }
    d.pos = step > 0 ? rowCount(d) : -1;
}

void Recordset::Requery(qint32 /*options*/)
{
    RecordsetData& d = needOpen(d_);
    d.pending.clear();
    d.editMode = adEditNone;
    detail::openConnection(d.conn, RsSource).errors.clear();
    load(d);
}

qint32 Recordset::EditMode() const { return needOpen(d_).editMode; }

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

void Recordset::Update()
{
    RecordsetData& d = needOpen(d_);
    if (d.editMode == adEditNone)
        return;
    detail::ConnectionData& c = detail::openConnection(d.conn, RsSource);
    c.errors.clear();
    const QList<qint32> cols = d.pending.keys();
    if (d.editMode == adEditAdd) {
        QStringList names;
        QVariantList values;
        for (qint32 i : cols) {
            names.append(d.columns.at(i).baseColumn);
            values.append(d.pending.value(i));
        }
        const QString marks = QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", "));
        const QString sql = names.isEmpty()
                                ? QStringLiteral("INSERT INTO ") + quoteName(d.resolved.table) + QStringLiteral(" DEFAULT VALUES")
                                : QStringLiteral("INSERT INTO ") + quoteName(d.resolved.table) + QStringLiteral(" (")
                                      + columnList(names) + QStringLiteral(") VALUES (") + marks + u')';
        detail::run(c, sql, values, false, RsSource);
        const detail::Result id = detail::run(c, QStringLiteral("SELECT last_insert_rowid()"), {}, false, RsSource);
        const qint64 rowid = id.rows.first().first().toLongLong();
        QVariantList row;
        for (qint32 i = 0; i < d.columns.size(); ++i)
            row.append(d.pending.value(i, storedNull()));
        d.rows.append(row);
        d.rowids.append(rowid);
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
        values.append(d.rowids.at(d.pos));
        const detail::Result r = detail::run(c,
                                             QStringLiteral("UPDATE ") + quoteName(d.resolved.table) + QStringLiteral(" SET ")
                                                 + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE _rowid_ = ?"),
                                             values, false, RsSource);
        if (r.affected == 0)
            detail::raiseProviderError(&c, ErrRowDeleted, RsSource);
        for (qint32 i : cols)
            d.rows[d.pos][i] = d.pending.value(i);
    }
    d.pending.clear();
    d.editMode = adEditNone;
}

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
    d.pending.clear();
    d.editMode = adEditNone;
    const detail::Result r = detail::run(c,
                                         QStringLiteral("DELETE FROM ") + quoteName(d.resolved.table)
                                             + QStringLiteral(" WHERE _rowid_ = ?"),
                                         {d.rowids.at(d.pos)}, false, RsSource);
    if (r.affected == 0)
        detail::raiseProviderError(&c, ErrRowDeleted, RsSource);
}

// ---------------------------------------------------------------------------------

namespace detail {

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
    d->resolved.table.clear(); // a copy of the rows
    d->resolved.isTable = false;
    d->open = true;
    detail::Result res = run(*conn, r.sql, r.params, false, RsSource);
    if (recordsAffected)
        *recordsAffected = res.isSelect ? -1 : res.affected;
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
