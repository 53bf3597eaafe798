/*
 * Turns a Command's text into what the engine runs: a translated statement, a table to open, or a
 * registered stored procedure. When the command type leaves the choice open, it guesses which.
 * Procedures are compiled when registered into SQL with positional "?" marks and the list of named
 * parameters in the order they are used. At resolution the command's parameters are matched to
 * those names and converted to their declared types. Parameter, Parameters and Command are handles
 * over shared data, so copies see the same state, and a handle without data raises object-not-set.
 */
#include "platform/database/Command.h"

#include "platform/automation/Error.h"
#include "platform/database/Internal.h"
#include "platform/database/JetSql.h"
#include "platform/database/Recordset.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>

namespace database {

namespace {

const QString CmdSource = QStringLiteral("database.Command");

// Removes one enclosing pair of [] or "" quotes: "[Pictures]" gives "Pictures". A lone "[" or an
// unmatched pair is left as it is.
QString unbracket(const QString& name)
{
    if (name.size() >= 2
        && ((name.startsWith(u'[') && name.endsWith(u']')) || (name.startsWith(u'"') && name.endsWith(u'"'))))
        return name.mid(1, name.size() - 2);
    return name;
}

// Decides by the first word only. The section stops at the first character that is not a letter,
// so "select*from x" yields "SELECT". Text that opens with "(" is always taken as a statement.
bool isStatement(const QString& text)
{
    static const char* const words[] = {"SELECT", "WITH",  "INSERT", "UPDATE",    "DELETE", "CREATE", "ALTER",
                                        "DROP",   "PRAGMA", "VALUES", "TRANSFORM", "PARAMETERS", "REPLACE"};
    const QString t = text.trimmed();
    if (t.startsWith(u'('))
        return true;
    static const QRegularExpression nonLetter(QStringLiteral("[^A-Za-z]"));
    const QString first = t.section(nonLetter, 0, 0).toUpper();
    for (const char* w : words)
        if (first == QLatin1String(w))
            return true;
    return false;
}

// The mutex guards the procedures, which registerProcedure and findProcedure may reach from
// different threads.
struct ProcedureTable {
    QMutex mutex;
    QHash<QString, detail::Procedure> procedures; // by lower-case name
};

// Each @name or :name token becomes "?" and is recorded in uses in "@" form, in order of
// appearance, so a name used twice is bound twice. For example, "WHERE PicID = @PicID" becomes
// "WHERE PicID = ?" with uses ["@PicID"].
detail::Procedure compile(const QString& sql, const QStringList& parameters)
{
    detail::Procedure p;
    p.parameters = parameters;
    QList<SqlToken> toks = tokenize(sql);
    for (SqlToken& t : toks) {
        if (t.kind == SqlToken::Param && (t.text.startsWith(u'@') || t.text.startsWith(u':'))) {
            p.uses.append(u'@' + t.text.mid(1));
            t.text = QStringLiteral("?");
        }
    }
    p.sql = translateStatement(joinTokens(toks));
    return p;
}

ProcedureTable& procedureTable()
{
    // Built on the first call, which also registers the album's own procedure. It is allocated
    // once and never freed, and its keys are lower-case.
    static ProcedureTable* table = [] {
        auto* t = new ProcedureTable;
        // The album's procedures.
        t->procedures.insert(QStringLiteral("uspgetpicturesbyid"),
                             compile(QStringLiteral("SELECT * FROM Pictures WHERE PicID = @PicID"),
                                     {QStringLiteral("@PicID")}));
        return t;
    }();
    return *table;
}

// A parameter's value as the engine takes it.
QVariant boundValue(const detail::ParameterData& p)
{
    // Values pass through unchanged when the type is Empty or Variant, or when the value is Empty
    // or Null. Otherwise the value is converted as a column of that type would store it, with the
    // parameter's Size acting as the defined size for text types.
    if (p.type == adEmpty || p.type == adVariant || !p.value.isValid() || isNull(p.value))
        return p.value;
    ColumnType ct;
    ct.type = p.type;
    ct.definedSize = isTextType(p.type) ? p.size : 0;
    return toStorage(ct, p.value);
}

} // namespace

// A name differing only in letter case replaces the earlier procedure.
void registerProcedure(const QString& name, const QString& sql, const QStringList& parameters)
{
    ProcedureTable& t = procedureTable();
    QMutexLocker lock(&t.mutex);
    t.procedures.insert(name.toLower(), compile(sql, parameters));
}

namespace detail {

bool findProcedure(const QString& name, Procedure& out)
{
    ProcedureTable& t = procedureTable();
    QMutexLocker lock(&t.mutex);
    // The name is trimmed, one quote pair is removed, and it is lower-cased: "
    // [uspGetPicturesByID] " finds "uspgetpicturesbyid". The entry is copied out while the lock is
    // held.
    const auto it = t.procedures.constFind(unbracket(name.trimmed()).toLower());
    if (it == t.procedures.cend())
        return false;
    out = *it;
    return true;
}

namespace {

// The table of a query that selects rows of one table and nothing but them
// (no joins, groups, aggregates, DISTINCT or compound queries); "" otherwise.
QString oneTable(const QString& sql)
{
    const QList<SqlToken> all = tokenize(sql);
    QList<SqlToken> t;
    for (const SqlToken& tok : all)
        if (tok.kind != SqlToken::Space && tok.kind != SqlToken::Comment)
            t.append(tok);
    if (t.isEmpty() || !t[0].isWord("SELECT") || (t.size() > 1 && t[1].isWord("DISTINCT")))
        return {};
    static const char* const aggregates[] = {"COUNT", "SUM", "AVG", "MIN", "MAX", "TOTAL", "GROUP_CONCAT",
                                             "FIRST", "LAST"};
    // depth keeps keywords inside parentheses, such as a subquery's FROM or JOIN, from counting.
    int depth = 0;
    qsizetype from = -1;
    for (qsizetype i = 1; i < t.size(); ++i) {
        const SqlToken& k = t[i];
        if (k.isPunct("("))
            ++depth;
        else if (k.isPunct(")"))
            --depth;
        // A word followed by "(" is checked against the aggregates at any depth, including inside
        // subqueries.
        if (k.kind == SqlToken::Word && i + 1 < t.size() && t[i + 1].isPunct("(")) {
            for (const char* a : aggregates)
                if (k.isWord(a))
                    return {};
        }
        if (depth != 0)
            continue;
        if (k.isWord("UNION") || k.isWord("EXCEPT") || k.isWord("INTERSECT") || k.isWord("GROUP")
            || k.isWord("HAVING") || k.isWord("JOIN") || k.isWord("WINDOW"))
            return {};
        // Only the first FROM at the top level counts.
        if (k.isWord("FROM") && from < 0)
            from = i;
    }
    if (from < 0 || from + 1 >= t.size())
        return {};
    const SqlToken& table = t[from + 1];
    // The table must be a plain, bracketed or double-quoted name; "FROM (SELECT ...)" gives "".
    if (table.kind != SqlToken::Word && table.kind != SqlToken::Bracketed && table.kind != SqlToken::DQuoted)
        return {};
    // What may follow the table: an alias, then WHERE / ORDER / LIMIT / ";".
    qsizetype i = from + 2;
    if (i < t.size() && t[i].isWord("AS"))
        i += 2;
    else if (i < t.size() && t[i].kind == SqlToken::Word && !t[i].isWord("WHERE") && !t[i].isWord("ORDER")
             && !t[i].isWord("LIMIT"))
        i += 1;
    // "SELECT * FROM Pictures p WHERE PicID = ?" gives "Pictures". "SELECT * FROM Pictures,
    // Albums" gives "" because of the ",".
    if (i < t.size() && !t[i].isWord("WHERE") && !t[i].isWord("ORDER") && !t[i].isWord("LIMIT") && !t[i].isPunct(";"))
        return {};
    return unbracket(table.text);
}

} // namespace

Resolved resolveCommand(CommandData& c, const QString& source)
{
    ConnectionData& conn = openConnection(c.conn, CmdSource);
    const QString text = source.trimmed();
    auto noSuchTable = [&](const QString& name) {
        raiseProviderError(&conn, ErrNoSuchTable, CmdSource,
                           QStringLiteral("The database engine cannot find the input table or query '") + name
                               + QStringLiteral("'."));
    };
    // Types other than the four explicit ones are guessed, tried in this order: a statement, an
    // existing table, then a registered procedure. When none fits, the call raises 0x80040E37.
    qint32 type = c.type;
    if (type != adCmdText && type != adCmdTable && type != adCmdTableDirect && type != adCmdStoredProc) {
        Procedure p;
        if (isStatement(text))
            type = adCmdText;
        else if (!tableName(conn, unbracket(text)).isEmpty())
            type = adCmdTable;
        else if (findProcedure(text, p))
            type = adCmdStoredProc;
        else
            noSuchTable(text);
    }

    Resolved r;
    // A conversion failure in boundValue is reported as 0x80040E21 on the connection, carrying the
    // conversion's own description.
    auto bind = [&](const ParameterData& p) {
        try {
            return boundValue(p);
        } catch (const automation::Error& e) {
            raiseProviderError(&conn, ErrMultipleStep, CmdSource, e.description);
        }
    };

    // A table command resolves to the stored table name alone; no SQL is made and the parameters
    // are not used.
    if (type == adCmdTable || type == adCmdTableDirect) {
        const QString name = unbracket(text);
        const QString real = tableName(conn, name);
        if (real.isEmpty())
            noSuchTable(name);
        r.isTable = true;
        r.table = real;
        return r;
    }

    if (type == adCmdStoredProc) {
        Procedure p;
        if (!findProcedure(text, p))
            raiseProviderError(&conn, ErrCommandText, CmdSource,
                               QStringLiteral("Could not find stored procedure '") + text + QStringLiteral("'."));
        QHash<QString, QVariant> values;
        // Return-value parameters are skipped. Every other parameter must match a declared name,
        // ignoring case, or the call is refused as too many arguments. A later parameter with the
        // same name overwrites an earlier one.
        for (const auto& pd : std::as_const(c.parameters)) {
            if (pd->direction == adParamReturnValue)
                continue;
            bool known = false;
            for (const QString& name : std::as_const(p.parameters))
                if (name.compare(pd->name, Qt::CaseInsensitive) == 0) {
                    values.insert(name.toLower(), bind(*pd));
                    known = true;
                }
            if (!known)
                raiseProviderError(&conn, ErrCommandText, CmdSource,
                                   QStringLiteral("Procedure ") + text + QStringLiteral(" has too many arguments specified."));
        }
        // Values are emitted in the order of uses, so that they fill the "?" marks in turn. A used
        // name with no value raises 0x80040E10.
        for (const QString& use : std::as_const(p.uses)) {
            if (!values.contains(use.toLower()))
                raiseProviderError(&conn, ErrMissingParameter, CmdSource,
                                   QStringLiteral("Procedure ") + text + QStringLiteral(" expects parameter '") + use
                                       + QStringLiteral("', which was not supplied."));
            r.params.append(values.value(use.toLower()));
        }
        r.sql = p.sql;
        r.table = oneTable(r.sql);
        return r;
    }

    // For plain text the parameters are bound by position in collection order, and their names
    // play no part.
    r.sql = translateStatement(text);
    for (const auto& pd : std::as_const(c.parameters))
        if (pd->direction != adParamReturnValue)
            r.params.append(bind(*pd));
    r.table = oneTable(r.sql);
    return r;
}

} // namespace detail

// ---------------------------------------------------------------------------------
// Parameter

Parameter::Parameter() : d_(std::make_shared<detail::ParameterData>()) {}

namespace {
// A handle made without data, as Command::Nothing makes for commands, raises object-not-set on
// every access.
detail::ParameterData& needP(const std::shared_ptr<detail::ParameterData>& d)
{
    if (!d)
        automation::raise(automation::ErrObjectNotSet, QStringLiteral("database.Parameter"));
    return *d;
}
} // namespace

QString Parameter::Name() const { return needP(d_).name; }
// The setters accept any value; the size rule is checked only by Parameters::Append.
void Parameter::setName(const QString& name) { needP(d_).name = name; }
qint32 Parameter::Type() const { return needP(d_).type; }
void Parameter::setType(qint32 type) { needP(d_).type = type; }
qint32 Parameter::Direction() const { return needP(d_).direction; }
void Parameter::setDirection(qint32 direction) { needP(d_).direction = direction; }
qint32 Parameter::Size() const { return needP(d_).size; }
void Parameter::setSize(qint32 size) { needP(d_).size = size; }
QVariant Parameter::Value() const { return needP(d_).value; }
void Parameter::setValue(const QVariant& value) { needP(d_).value = value; }

// ---------------------------------------------------------------------------------
// Parameters

namespace {
detail::CommandData& needC(const std::shared_ptr<detail::CommandData>& d)
{
    if (!d)
        automation::raise(automation::ErrObjectNotSet, CmdSource);
    return *d;
}
} // namespace

qint32 Parameters::Count() const { return static_cast<qint32>(needC(d_).parameters.size()); }

Parameter Parameters::Item(qint32 index) const
{
    const detail::CommandData& c = needC(d_);
    if (index < 0 || index >= c.parameters.size())
        raiseError(ErrItemNotFound, CmdSource);
    // The returned handle shares the command's parameter data, so setting its Value changes what
    // the next Execute binds.
    return Parameter(c.parameters.at(index));
}

Parameter Parameters::Item(const QString& name) const
{
    const detail::CommandData& c = needC(d_);
    for (const auto& p : c.parameters)
        if (p->name.compare(name, Qt::CaseInsensitive) == 0)
            return Parameter(p);
    raiseError(ErrItemNotFound, CmdSource);
}

// A sized type with a size of zero or less raises 3708. Names are not checked for duplicates, and
// Item(name) returns the first match.
void Parameters::Append(const Parameter& p)
{
    detail::CommandData& c = needC(d_);
    const detail::ParameterData& pd = needP(p.data());
    if (isSizedType(pd.type) && pd.size <= 0)
        raiseError(ErrParameterDefinition, CmdSource);
    c.parameters.append(p.data());
}

void Parameters::Delete(qint32 index)
{
    detail::CommandData& c = needC(d_);
    if (index < 0 || index >= c.parameters.size())
        raiseError(ErrItemNotFound, CmdSource);
    c.parameters.removeAt(index);
}

// ---------------------------------------------------------------------------------
// Command

Command::Command() : d_(std::make_shared<detail::CommandData>()) {}
Command Command::Nothing() { return Command(std::shared_ptr<detail::CommandData>()); }

Connection Command::ActiveConnection() const
{
    const detail::CommandData& c = needC(d_);
    return c.conn ? Connection(c.conn) : Connection::Nothing();
}

// The connection is stored without checking; whether it is open is checked when the command runs.
void Command::setActiveConnection(const Connection& connection) { needC(d_).conn = connection.data(); }
qint32 Command::CommandType() const { return needC(d_).type; }
void Command::setCommandType(qint32 type) { needC(d_).type = type; }
QString Command::CommandText() const { return needC(d_).text; }
void Command::setCommandText(const QString& text) { needC(d_).text = text; }
Parameters Command::Parameters() const { return database::Parameters(d_); }

Parameter Command::CreateParameter(const QString& name, qint32 type, qint32 direction, qint32 size,
                                   const QVariant& value) const
{
    // Raises for a command without data. The new parameter is not appended to this command.
    needC(d_);
    Parameter p;
    p.setName(name);
    p.setType(type);
    p.setDirection(direction);
    p.setSize(size);
    p.setValue(value);
    return p;
}

Recordset Command::Execute(qint64* recordsAffected)
{
    detail::CommandData& c = needC(d_);
    detail::ConnectionData& conn = detail::openConnection(c.conn, CmdSource);
    // Clears the connection's errors, so only this execution's errors remain afterwards.
    conn.errors.clear();
    const detail::Resolved r = detail::resolveCommand(c, c.text);
    // A table command opens as a forward-only, read-only record set on this command, and reports
    // -1 records affected.
    if (r.isTable) {
        Recordset rs;
        rs.Open(*this, adOpenForwardOnly, adLockReadOnly);
        if (recordsAffected)
            *recordsAffected = -1;
        return rs;
    }
    return detail::execute(c.conn, r, recordsAffected, d_);
}

} // namespace database
