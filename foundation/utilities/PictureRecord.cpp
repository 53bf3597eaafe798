/*
 * Positions a pictures record set on one picture's record and lets the text columns of album
 * tables accept empty texts, with each routine catching its own failures. SeekPicturesTable either
 * reopens the set on a stored procedure (SQL Server providers) or moves to the first record when
 * the current key lies beyond the sought one, then seeks or finds. Each of its decisions is added
 * to a trace, which a KeepTrace guard copies to lastTrace on every exit and which reaches the
 * session log when something fails. fnGetDatabaseRecord skips the search when the current record
 * already holds the PicID, and otherwise calls SeekPicturesTable. SetTextFieldsAllowZeroLength
 * walks the catalogue through ZeroLengthRun, which turns each failing step into a line of text,
 * with AdoxPropertiesText supplying the column dump for the first failure.
 */
#include "foundation/utilities/PictureRecord.h"

#include "foundation/utilities/SqlDialect.h"
#include "platform/automation/Error.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/ValueText.h"
#include "platform/automation/Trap.h"
#include "platform/database/Command.h"

#include <QLocale>
#include <optional>

namespace utilities {

using namespace automation;
using namespace database;

namespace {

// Every trace line and failure line ends with this pair.
const QString CrLf = QStringLiteral("\r\n");

// The library's search-logic report: made once per loaded library.
bool searchLogicReported = false;
// The trace of the most recent SeekPicturesTable call, written only by KeepTrace's destructor and
// read by LastSeekTrace.
QString lastTrace;

// Declared after the trace it refers to, so it is destroyed first and the reference is still valid
// when the destructor copies it; this happens on a normal return, on a caught failure and when the
// disk error is raised out.
struct KeepTrace {
    const QString& trace;
    ~KeepTrace() { lastTrace = trace; }
};

// The text form of a value, as the run time converts it (Null gives "").
QString textOf(const QVariant& v)
{
    // An invalid or Null value gives an empty text rather than the word for Null, so a Null key
    // compares as "".
    if (!v.isValid() || isNull(v))
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool:
        return boolText(v.toBool());
    case QMetaType::Double:
        // The C locale and the shortest form keep the text independent of the system locale: 0.5
        // gives "0.5", never "0,5".
        return QLocale::c().toString(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Float:
        return automation::singleText(v.toFloat());
    case QMetaType::QDateTime:
        return generalDate(v.toDateTime());
    case QMetaType::QDate:
        // A bare date is taken as midnight, so it prints as a date-time value would.
        return generalDate(v.toDate().startOfDay());
    default:
        return v.toString();
    }
}

// Numbers, truth values and dates compare by value.
bool isNumberLike(const QVariant& v)
{
    // Any of these types is compared through numberOf, never as text.
    const int t = v.typeId();
    return isNumberType(v) || t == QMetaType::Bool || t == QMetaType::QDateTime || t == QMetaType::QDate;
}

// Dates become a day count from 1899-12-30 plus the fraction of the day; for example, 1900-01-01
// 12:00 gives 2 + 43200/86400 = 2.5. Milliseconds are dropped by the integer division. True gives
// -1 and false gives 0.
double numberOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? -1 : 0;
    if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate) {
        const QDateTime d = v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
        // By its fields: a date from a file (no zone) and a local one compare alike.
        return double(QDate(1899, 12, 30).daysTo(d.date())) + double(d.time().msecsSinceStartOfDay() / 1000) / 86400.0;
    }
    return v.toDouble();
}

// a > b by the run time's comparison of values: numbers by value, texts by character
// codes, a number below any text; Null compares as false.
bool greaterThan(const QVariant& a, const QVariant& b)
{
    // With either side missing or Null the answer is false, so a Null key never triggers the move
    // to the first record.
    if (!a.isValid() || !b.isValid() || isNull(a) || isNull(b))
        return false;
    const bool an = isNumberLike(a), bn = isNumberLike(b);
    if (an && bn)
        return numberOf(a) > numberOf(b);
    if (!an && !bn)
        return QString::compare(a.toString(), b.toString(), Qt::CaseSensitive) > 0;
    // Mixed kinds: a=5 and b="abc" gives false, while a="abc" and b=5 gives true.
    return !an; // the text is the greater
}

// Runs f with failures ignored; returns the number of the failure (0 when none).
template <typename F>
qint32 ignoring(F&& f)
{
    try {
        f();
    } catch (...) {
        // The failure is read before Err is cleared, so the number returned is the one that was
        // thrown.
        const Error e = currentException();
        Err().clear();
        return e.number;
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------------

bool SeekPicturesTable(grenlow::IAppServices* services, Recordset& rs, bool seekFlag, const QString& procedureName,
                       const QString& keyColumn, const QVariant& keyValue, const QVariantList& furtherParameters)
{
    // t.at(n, section) records the step that the catch block reports; the section names
    // "MoveFirst", "Seek" and "Find" mark the branch that was running.
    Trap t(QStringLiteral("Utilities/SeekPicturesTable"));
    QString trace;
    const KeepTrace keep{trace};
    auto add = [&](const QString& line) { trace += line + CrLf; };
    // Only a text key is quoted in Find and sent as a varchar parameter; every other type is
    // treated as an integer.
    const bool isText = keyValue.typeId() == QMetaType::QString;
    const QString keyText = textOf(keyValue);
    try {
        t.at(10);
        const Connection connection = rs.ActiveConnection();
        const QString provider = connection.Provider();
        add(provider + QStringLiteral(" Seek: ") + keyText);

        if (isSqlServerProvider(provider)) {
            // Reopened on the stored procedure with the key as its parameter.
            t.at(20);
            Command cmd;
            cmd.setActiveConnection(connection);
            cmd.setCommandType(adCmdStoredProc);
            cmd.setCommandText(procedureName);
            t.at(30);
            // The declared size is the length of the key's text: key 12345 gives 5 and "abc" gives
            // 3.
            cmd.Parameters().Append(cmd.CreateParameter(u'@' + keyColumn, isText ? adVarChar : adInteger, adParamInput,
                                                        static_cast<qint32>(keyText.size()), keyValue));
            for (qsizetype i = 0; i < furtherParameters.size(); ++i) {
                t.at(40);
                const QVariant& v = furtherParameters.at(i);
                // The extra parameters are named by their position, "@0", "@1" and so on, in list
                // order.
                cmd.Parameters().Append(cmd.CreateParameter(u'@' + QString::number(i),
                                                            v.typeId() == QMetaType::QString ? adVarChar : adInteger,
                                                            adParamInput, static_cast<qint32>(textOf(v).size()), v));
            }
            t.at(50);
            // The set must be closed before it is opened on the command.
            if (rs.State() == adStateOpen)
                rs.Close();
            add(QStringLiteral("Stored Procedure: ") + procedureName);
            t.at(60);
            rs.Open(cmd, adOpenDynamic, adLockOptimistic, adOptionUnspecified);
        } else {
            // Position check: a forward search must start from the first record when
            // the current one lies beyond the key.
            t.at(70, QStringLiteral("MoveFirst"));
            // When both flags are set the set is empty, so there is nothing to position and the
            // search runs straight away.
            if (!(rs.Eof() && rs.Bof())) {
                add(QStringLiteral("Check position in recordset"));
                if (rs.Eof()) {
                    add(QStringLiteral("EOF : MoveFirst"));
                    rs.MoveFirst();
                } else {
                    t.at(80);
                    // The default keeps the key's kind (an empty text or 0) when the field cannot
                    // be read.
                    QVariant current = isText ? QVariant(QString()) : QVariant(0);
                    auto readKey = [&] {
                        return ignoring([&] { current = rs.Fields(keyColumn).Value(); });
                    };
                    qint32 failure = readKey();
                    // Deleted rows make the read fail, so they are skipped forward until a
                    // readable row or the end is reached.
                    while (failure == ErrRowDeleted && !rs.Eof()) {
                        add(QStringLiteral("Error &H80040E23 : MoveNext"));
                        rs.MoveNext();
                        failure = readKey();
                    }
                    t.at(90);
                    if (rs.Eof()) {
                        add(QStringLiteral("EOF : MoveFirst"));
                        rs.MoveFirst();
                    } else {
                        t.at(100);
                        const QString cur = textOf(current);
                        const bool null = isNull(current);
                        const bool beyond = greaterThan(current, keyValue);
                        const qint32 type1 = rs.Fields(keyColumn).Type();
                        // For an integer column with current 120 and key 50, the current record
                        // lies beyond the key and the search restarts from the first record.
                        if (beyond && type1 == adInteger) {
                            add(QStringLiteral("thisKey adInteger [") + cur + QStringLiteral("] > KeyVal : MoveFirst"));
                            rs.MoveFirst();
                        } else {
                            // Equal also counts here: for a wide-text column, "Beta" against key
                            // "beta" moves to the first record as well.
                            const bool atOrBeyond = !null && QString::compare(cur, keyText, Qt::CaseInsensitive) >= 0;
                            const qint32 type2 = rs.Fields(keyColumn).Type();
                            if (atOrBeyond && type2 == adVarWChar) {
                                add(QStringLiteral("lcase(thisKey) adVarWChar [") + cur + QStringLiteral("] > lcase(KeyVal) [")
                                    + keyText + QStringLiteral("] : MoveFirst"));
                                rs.MoveFirst();
                            } else {
                                // This final test applies to any column type and compares the
                                // lowercased texts, so "Gamma" against key "alpha" moves first.
                                const bool textBeyond =
                                    !null && QString::compare(cur.toLower(), keyText.toLower(), Qt::CaseSensitive) > 0;
                                const qint32 type3 = rs.Fields(keyColumn).Type();
                                if (textBeyond) {
                                    add(QStringLiteral("lcase(thisKey) UNKNOWN(") + QString::number(type3) + QStringLiteral(") [")
                                        + cur + QStringLiteral("] > lcase(KeyVal) : MoveFirst"));
                                    rs.MoveFirst();
                                } else {
                                    add(QStringLiteral("thisKey [") + cur + QStringLiteral("] Type: ") + QString::number(type3));
                                }
                            }
                        }
                    }
                }
            }

            // The search.
            if (seekFlag) {
                t.at(110, QStringLiteral("Seek"));
                const QVariant now = rs.Fields(keyColumn).Value();
                // The seek is skipped when the current record already holds the key, compared
                // case-insensitively by text.
                if (!isNull(now) && QString::compare(textOf(now), keyText, Qt::CaseInsensitive) == 0) {
                    add(QStringLiteral("Seek Unnecessary - correct record"));
                } else {
                    add(QStringLiteral("Seek"));
                    t.at(120);
                    rs.Seek(keyValue, adSeekFirstEQ);
                }
            } else {
                t.at(130, QStringLiteral("Find"));
                add(QStringLiteral("Find"));
                QString criterionKey = keyText;
                if (isText)
                    criterionKey.replace(u'\'', QLatin1String("''"));
                const QString criterion = u'[' + keyColumn + QStringLiteral("]='") + criterionKey + u'\'';
                // Only a deleted row is acted on; any other failure of this first Find is dropped,
                // and the EOF test below decides what happens next.
                const qint32 failure = ignoring([&] { rs.Find(criterion, 0, adSearchForward); });
                if (failure == ErrRowDeleted) {
                    add(QStringLiteral("Requery"));
                    t.at(140);
                    // Requery refreshes the set after a deleted row; the Find is then repeated
                    // from the first record without protection, so a further failure reaches the
                    // catch block.
                    rs.Requery(adOptionUnspecified);
                    rs.MoveFirst();
                    rs.Find(criterion, 0, adSearchForward);
                } else if (rs.Eof()) {
                    t.at(150);
                    add(QStringLiteral("EOF, MoveFirst, Find"));
                    rs.MoveFirst();
                    rs.Find(criterion, 0, adSearchForward);
                    // A second Find from the first record that succeeds means the forward search
                    // began past the record.
                    if (!rs.Eof()) {
                        // The record lies before the position the first search started
                        // from: the position check missed it.
                        try {
                            add(QStringLiteral("Active Command: ") + rs.ActiveCommand().CommandText());
                        } catch (...) {
                            const Error e = currentException();
                            Err().clear();
                            // The failure is appended to the trace in place of the command text,
                            // so the report still goes on.
                            trace += QStringLiteral("Active Command: Error ") + QString::number(e.number) + u' '
                                     + e.description;
                        }
                        add(QStringLiteral("Search Logic Failed"));
                        // Reported once per loaded library, so repeated misses do not flood the
                        // session log.
                        if (!searchLogicReported) {
                            if (services) {
                                services->SessionLogAddVerbose(trace);
                                services->SetError();
                            }
                            searchLogicReported = true;
                        }
                    }
                }
            }
        }

        t.at(160);
        // The result is true only on a current record; the branches above can end at EOF without
        // any failure.
        if (!rs.Eof() && !rs.Bof()) {
            add(QStringLiteral("Search OK"));
            return true;
        }
        return false;
    } catch (...) {
        // Each handler clears Err before returning, so the caller sees only the false result.
        const Error e = t.capture();
        auto verbose = [&] {
            if (services)
                services->SessionLogAddVerbose(trace);
        };
        // Only this case and the reopen case write the trace; the no-current-record case just
        // requeries.
        if (e.number == ErrRowDeleted) {
            rs.Requery(adOptionUnspecified);
            add(QStringLiteral("StdErrHandler: &H80040E23"));
            verbose();
            Err().clear();
            return false;
        }
        if (e.number == ErrNoCurrentRecord) {
            rs.Requery(adOptionUnspecified);
            Err().clear();
            return false;
        }
        // The section name set at step 110 limits this recovery to failures on the seek path.
        if (e.number == ErrMultipleStep && t.section() == QLatin1String("Seek")) {
            // The record set is closed and opened again as it was, so that the caller
            // keeps a usable record set; should that fail, the failure reaches the
            // caller.
            rs.Close();
            add(QStringLiteral("StdErrHandler: &H80040E21 Multiple-step OLE DB operation error. Closed recordset."));
            rs.Open();
            add(QStringLiteral("Reopened recordset."));
            verbose();
            Err().clear();
            return false;
        }
        if (e.number == ErrUnspecified && e.description.contains(QLatin1String("Disk or network error"), Qt::CaseInsensitive)) {
            // Raised only: the caller reports it.
            verbose();
            Err().clear();
            // Raised with this routine's own name as the source; the trace has already been
            // written.
            raise(e.number, QStringLiteral("Utilities/SeekPicturesTable"), e.description, e.helpFile, e.helpContext);
        }
        if (services) {
            // Every other failure is preserved, logged with its trace and reported, and the
            // routine gives false.
            services->AppErrorPreserve(QStringLiteral("Utilities/SeekPicturesTable"), t.section());
            services->SessionLogAddVerbose(trace);
            services->AppErrorLog(true, true);
        }
        Err().clear();
        return false;
    }
}

// Reads the value left by the most recent call, including one that ended in a failure.
QString LastSeekTrace() { return lastTrace; }

bool fnGetDatabaseRecord(grenlow::IAppServices* services, Recordset& rs, qint32 picId)
{
    Trap t(QStringLiteral("Utilities/fnGetDatabaseRecord"));
    try {
        t.at(50);
        // When the set is already on the picture's record, the search is not needed.
        const bool positioned = !rs.Bof() && !rs.Eof();
        if (positioned) {
            t.at(60);
            const QVariant v = rs.Fields(QStringLiteral("PicID")).Value();
            bool ok = false;
            // A Null or non-numeric PicID leaves ok false, so it never matches, even for picId 0.
            const double n = isNull(v) ? 0 : v.toDouble(&ok);
            if (ok && n == picId)
                return true;
        }
        t.at(130);
        // Seek is used only where the set supports it; otherwise SeekPicturesTable falls back to
        // Find.
        const bool canSeek = rs.Supports(adSeek);
        return SeekPicturesTable(services, rs, canSeek, QStringLiteral("uspGetPicturesById"), QStringLiteral("PicID"),
                                 QVariant(picId), {});
    } catch (...) {
        const Error e = t.capture();
        Err().clear();
        if (e.number == ErrRowDeleted)
            return false;
        // This also catches the disk or network error that SeekPicturesTable raises, and raises it
        // again under this routine's source, line and section.
        raise(e.number, raisedSource(QStringLiteral("fnGetDatabaseRecord"), t.line(), t.section()), e.description,
              e.helpFile, e.helpContext);
    }
}

// ---------------------------------------------------------------------------------

namespace {

// The failures of SetTextFieldsAllowZeroLength, collected as the routine goes on.
struct ZeroLengthRun {
    // Thrown at the hundredth failure to leave every nested walk at once.
    struct Stop {};

    QString text;
    // Counts every failed step; at 100 the run ends.
    qint32 failures = 0;
    QString lastColumn;
    // Non-empty only between the step that names the table and the step that clears it, so the
    // property dump is added only for a failure around setting the property.
    QString tableForLog;
    // The column being changed, kept for the property dump.
    std::optional<adox::Column> currentColumn;

    // Runs one step; a failure is counted and written down, and the routine goes on
    // (false) until the hundredth, which ends it.
    template <typename F>
    bool step(qint32 line, F&& f)
    {
        try {
            f();
            return true;
        } catch (const Stop&) {
            // A Stop that passes through is not counted as a failure.
            throw;
        } catch (...) {
            const Error e = currentException();
            Err().clear();
            ++failures;
            text += QStringLiteral("Utilities/SetTextFieldsAllowZeroLength") + QStringLiteral(" Field: ") + lastColumn
                    + u' ' + QString::number(e.number)
                    + (line ? QStringLiteral(" at line: ") + QString::number(line) : QString()) + u' ' + e.description
                    + CrLf;
            if (failures >= 100)
                throw Stop{};
            // Only the first failure gets the column's full property list.
            if (failures == 1 && !tableForLog.isEmpty() && currentColumn)
                text += AdoxPropertiesText(tableForLog, *currentColumn);
            return false;
        }
    }
};

[[noreturn]] void noObject() { raise(ErrObjectNotSet); }
[[noreturn]] void loopNotStarted() { raise(92, {}, QStringLiteral("For loop not initialized")); }

// The walk of one table's columns; lines are the step numbers of: starting the walk,
// the type test, remembering the name, setting the table name for the log, setting
// the property, clearing the table name, advancing.
void walkColumns(ZeroLengthRun& run, const std::optional<adox::Table>& table, const QString* givenName,
                 const qint32 (&lines)[7])
{
    std::optional<QList<adox::Column>> columns;
    // When this step fails, the walk still runs the body once with no column and then records an
    // unstarted loop. A failed start therefore costs three lines: start, type and loop.
    const bool started = run.step(lines[0], [&] {
        if (!table)
            noObject();
        columns = table->Columns().items();
    });
    auto body = [&](const std::optional<adox::Column>& col) {
        bool isText = false;
        // A column whose type cannot be read is left alone.
        if (!run.step(lines[1], [&] {
                if (!col)
                    noObject();
                const qint32 type = col->Type();
                isText = type == adVarChar || type == adVarWChar;
            }))
            return;
        if (!isText)
            return;
        run.step(lines[2], [&] { run.lastColumn = col->Name(); });
        run.step(lines[3], [&] {
            if (givenName) {
                run.tableForLog = *givenName;
            } else {
                if (!table)
                    noObject();
                run.tableForLog = table->Name();
            }
        });
        // Set before the property step so that a failure there can dump this column.
        run.currentColumn = col;
        run.step(lines[4], [&] { col->Properties().Item(QStringLiteral("JET OLEDB:Allow Zero Length")).setValue(true); });
        // Cleared after each column so that a later failure does not add the dump.
        run.step(lines[5], [&] { run.tableForLog.clear(); });
    };
    if (!started) {
        body(std::nullopt);
        run.step(lines[6], [] { loopNotStarted(); });
        return;
    }
    for (const adox::Column& c : *columns)
        body(c);
}

} // namespace

QString SetTextFieldsAllowZeroLength(const Connection& connection, const QString& databasePath, const QString& tableName)
{
    // The engine of Jet 3.51 files is not needed: every album here, whatever its
    // provider text, is reached through the connection and its catalogue.
    Q_UNUSED(databasePath);
    ZeroLengthRun run;
    try {
        // The provider text is read only so that a failure to read it is recorded.
        run.step(20, [&] { connection.Provider(); });
        std::optional<adox::Catalog> catalog;
        run.step(30, [&] { catalog.emplace(); });
        run.step(40, [&] {
            if (!catalog)
                noObject();
            catalog->setActiveConnection(connection);
        });
        if (!tableName.isEmpty()) {
            std::optional<adox::Table> table;
            run.step(50, [&] {
                if (!catalog)
                    noObject();
                table = catalog->Tables().Item(tableName);
            });
            // With a given table name, that name appears in the log rather than the one the
            // catalogue reports. For example, a missing table fails at steps 50, 60, 70 and 120.
            walkColumns(run, table, &tableName, {60, 70, 80, 90, 100, 110, 120});
        } else {
            std::optional<QList<adox::Table>> tables;
            const bool started = run.step(130, [&] {
                if (!catalog)
                    noObject();
                tables = catalog->Tables().items();
            });
            if (started) {
                for (const adox::Table& t : *tables)
                    walkColumns(run, t, nullptr, {140, 150, 160, 170, 180, 190, 200});
            } else {
                // If the table list cannot be read, one walk without a table is recorded, then the
                // unstarted loop at step 210.
                walkColumns(run, std::nullopt, nullptr, {140, 150, 160, 170, 180, 190, 200});
                run.step(210, [] { loopNotStarted(); });
            }
        }
        // The catalogue is released as a recorded step, so a failure here also becomes a line.
        run.step(220, [&] { catalog.reset(); });
    } catch (const ZeroLengthRun::Stop&) {
    }
    // When the run stopped early, the text holds exactly 100 failure lines, plus the first
    // property dump.
    return run.text;
}

QString AdoxPropertiesText(const QString& tableName, const adox::Column& column)
{
    QString text;
    try {
        // A failure to read the header leaves the text empty, and the property lines still follow.
        text = QStringLiteral("ADOX Property Error on: ") + tableName + u'.' + column.Name() + CrLf;
    } catch (...) {
        Err().clear();
    }
    try {
        for (const adox::Property& p : column.Properties().items()) {
            // Kept when the value cannot be read or is Null.
            QString value = QStringLiteral("Error converting property value to string");
            try {
                const QVariant v = p.Value();
                if (isNull(v))
                    raise(94); // Null has no text form
                value = textOf(v);
            } catch (...) {
                Err().clear();
            }
            try {
                text += u'\t' + p.Name() + QStringLiteral(" = ") + value + CrLf;
            } catch (...) {
                Err().clear();
            }
        }
    } catch (...) {
        // A failure while listing properties keeps the lines already collected.
        Err().clear();
    }
    return text;
}

} // namespace utilities
