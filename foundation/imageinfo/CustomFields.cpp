/*
 * Reads and reshapes the album's custom EXIF and IPTC columns through the stored connection. Table
 * names come only from tableOf, and each column name passes isKnownFieldName and bracket before it
 * enters SQL text, while picture ids go as bound parameters. Statements pass through
 * utilities::sqdTrans so the provider can adapt them. Each public member traps its own errors
 * under a source naming itself and then either reports them or passes them on.
 * ModifyDatabaseStructure takes the current columns from getFieldTypeCollection and validates the
 * whole request with the two static checks before its transaction starts.
 */
#include "foundation/imageinfo/CustomFields.h"

#include "foundation/Grenlow.h"
#include "foundation/imageinfo/EXIFhandler.h"
#include "foundation/imageinfo/ErrorPassing.h"
#include "foundation/imageinfo/IPTChandler.h"
#include "foundation/imageinfo/InfoTextSupport.h"
#include "foundation/services/ErrorProtocol.h"
#include "foundation/utilities/PictureRecord.h"
#include "foundation/utilities/SqlDialect.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/ValueText.h"
#include "platform/database/Recordset.h"
#include "platform/scripting/Dictionary.h"

#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace grenlow {

namespace {

// Registers the factory under "Grenlow.CustomFields" during static initialisation; the flag itself
// is never read.
const bool registered = [] {
    classTable().add(QStringLiteral("Grenlow.CustomFields"), [] { return std::make_shared<CustomFields>(); });
    return true;
}();

// Raises ErrInvalidCall and never returns, so callers need no return after it.
[[noreturn]] void refuse(const QString& what)
{
    automation::raise(automation::ErrInvalidCall, QStringLiteral("Grenlow"), what);
}

// "[name]": the identifier as Jet writes it (the database layer and the SQL Server
// adaptation both keep bracketed names as they stand).
QString bracket(const QString& name)
{
    // Refusing either bracket keeps a name from closing its bracketed identifier early and leaking
    // into the statement.
    if (name.contains(u']') || name.contains(u'['))
        refuse(QStringLiteral("The column name is not allowed: ") + name);
    return u'[' + name + u']';
}

// ASCII only: digits, underscores and accented capitals count as not upper case.
bool isUpperLetter(QChar c) { return c >= u'A' && c <= u'Z'; }

} // namespace

// Unlisted types give an empty kind, which callers use to skip the column.
QString customFieldKind(qint32 type)
{
    switch (type) {
    case 3:
        return QStringLiteral("Numeric");
    case 4:
    case 5:
    case 6:
        return QStringLiteral("Decimal");
    case 7:
        return QStringLiteral("Date");
    case 11:
        return QStringLiteral("Boolean");
    case 129:
    case 130:
    case 200:
    case 202:
        return QStringLiteral("Text");
    default:
        return {};
    }
}

QString standardNumber(double value)
{
    return infotext::groupedNumber(value, 2);
}

CustomFields::CustomFields() = default;
CustomFields::~CustomFields() = default;

// Codes compare with letter case, so "exif" has no table.
QString CustomFields::tableOf(const QString& code) const
{
    if (code == QLatin1String("EXIF"))
        return QStringLiteral("EXIF_Comments");
    if (code == QLatin1String("IPTC"))
        return QStringLiteral("IPTC_Comments");
    return {};
}

bool CustomFields::isKnownFieldName(const QString& tbl, const QString& name)
{
    // Cheap shape check first; the prefix test then ties the name to the code, so "IPTC_x" is
    // refused for "EXIF".
    static const QRegularExpression pattern(QStringLiteral("^(EXIF|IPTC)_[A-Za-z0-9_]+$"));
    if (!pattern.match(name).hasMatch() || !name.startsWith(tbl + u'_'))
        return false;
    // Built once, on first call, from a handler with no application context; later calls reuse the
    // set.
    static const QSet<QString> exif = [] {
        EXIFhandler h;
        h.SetApplicationContext(nullptr);
        const QStringList n = h.FieldNames();
        return QSet<QString>(n.begin(), n.end());
    }();
    static const QSet<QString> iptc = [] {
        IPTChandler h;
        h.SetApplicationContext(nullptr);
        const QStringList n = h.FieldNames();
        return QSet<QString>(n.begin(), n.end());
    }();
    if (tbl == QLatin1String("EXIF"))
        return exif.contains(name);
    if (tbl == QLatin1String("IPTC"))
        return iptc.contains(name);
    return false;
}

bool CustomFields::isKnownDefinition(const QString& text)
{
    static const QRegularExpression fixed(
        QStringLiteral("^(Text\\(([1-9][0-9]{0,2})\\) NULL|Integer NULL|Long NULL|Single NULL|DateTime NULL)$"));
    const auto m = fixed.match(text);
    if (!m.hasMatch())
        return false;
    // Only the Text alternative fills group 2; the pattern allows up to three digits, so
    // "Text(300) NULL" matches but is refused here.
    if (m.capturedLength(2) > 0)
        return m.captured(2).toInt() <= 255;
    return true;
}

QString CustomFields::valueText(const QString& column, qint32 type, const QVariant& value, bool dateAsStored) const
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (type) {
    case 4:
    case 5:
    case 6:
        // The value is taken as metres: 2.5 gives 8.202 feet, shown with two decimals and "'", or
        // 2.734 yards with "y".
        if (column == QLatin1String("EXIF_SubjectDistance")) {
            const double v = value.toDouble();
            if (distanceMode_ == QLatin1String("Feet"))
                return standardNumber(v * 3.2808) + u'\'';
            if (distanceMode_ == QLatin1String("Yards"))
                return standardNumber(v * 3.2808 / 3) + u'y';
            return infotext::plainNumber(value, type) + u'm';
        }
        return infotext::plainNumber(value, type);
    case 3:
        return QString::number(value.toLongLong());
    case 7:
        // getDisplayText asks for the stored general date, getFieldDisplayColn for the formatted
        // text.
        return dateAsStored ? automation::generalDate(value.toDateTime())
                            : infotext::formatDate(value.toDateTime(), QStringLiteral("dd mmm yyyy hh:nn:ss am/pm"));
    case 11:
        return value.toBool() ? QStringLiteral("Yes") : QStringLiteral("No");
    default:
        return automation::valueText(value);
    }
}

void CustomFields::getFieldTypeCollection(const QStringList& CustomTables, scripting::Dictionary& sd)
{
    automation::Trap t(QStringLiteral("Grenlow/CustomFields/getFieldTypeCollection"));
    try {
        // Returns before sd is emptied, so an unusable connection leaves the caller's dictionary
        // untouched.
        if (conn_.isNothing() || conn_.State() == database::adStateClosed)
            return;
        sd = scripting::Dictionary();
        QSet<QString> done;
        for (const QString& code : CustomTables) {
            const QString table = tableOf(code);
            // Unknown codes and repeats are skipped; done keeps a code given twice from being read
            // twice.
            if (code.isEmpty() || table.isEmpty() || done.contains(code))
                continue;
            done.insert(code);
            database::Recordset rs;
            // Opens the table directly only to read its field list; no rows are used.
            rs.Open(table, conn_, database::adOpenStatic, database::adLockReadOnly, database::adCmdTableDirect);
            QStringList names;
            QHash<QString, qint32> types;
            const database::Fields fields = rs.Fields();
            for (const database::Field f : fields) {
                // A column counts as custom only when its name holds "_", so PicId is never
                // listed.
                if (f.Name().contains(u'_')) {
                    names.append(f.Name());
                    types.insert(f.Name(), f.Type());
                }
            }
            rs.Close();
            // Stable and case-blind: "EXIF_abc" sorts before "EXIF_B", and names that differ only
            // in case keep their table order.
            std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
                return a.toUpper() < b.toUpper();
            });
            for (const QString& n : names) {
                const QString kind = customFieldKind(types.value(n));
                if (!kind.isEmpty())
                    sd.setItem(n, kind);
            }
        }
    } catch (...) {
        t.capture();
        reportError(services_, t);
    }
}

void CustomFields::getFieldValuesCollection(const scripting::Dictionary& fldCol, scripting::Dictionary& fldVal)
{
    automation::Trap t(QStringLiteral("Grenlow/CustomFields/getFieldValuesCollection"));
    const QStringList keys = fldCol.Keys();
    for (const QString& column : keys) {
        // The try is per column, so one refused or failing column is reported and the rest are
        // still read.
        try {
            const QString kind = fldCol.Item(column).toString();
            // Boolean columns get the fixed pair without a query; kinds other than Text and
            // Boolean are skipped.
            if (kind == QLatin1String("Boolean")) {
                fldVal.setItem(column, QVariant(QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
                continue;
            }
            if (kind != QLatin1String("Text"))
                continue;
            // The code is the text before the first "_"; isKnownFieldName then requires a known
            // field of that code, so tableOf below cannot be empty.
            const QString code = column.section(u'_', 0, 0);
            if (!isKnownFieldName(code, column))
                refuse(QStringLiteral("The column name is not allowed: ") + column);
            const QString table = tableOf(code);
            const QString col = bracket(column);
            const QString sql = QStringLiteral("Select Distinct ") + col + QStringLiteral(" from ") + bracket(table)
                                + QStringLiteral(" where ") + col + QStringLiteral(" is not null order by ") + col
                                + u';';
            database::Recordset rs;
            rs.Open(utilities::sqdTrans(services_, sql, conn_), conn_, database::adOpenForwardOnly,
                    database::adLockReadOnly, database::adCmdText);
            QStringList values;
            while (!rs.Eof()) {
                values.append(rs.Fields(0).Value().toString());
                rs.MoveNext();
            }
            rs.Close();
            // An empty column adds nothing, so a value already under that key stays.
            if (!values.isEmpty())
                fldVal.setItem(column, QVariant(values));
        } catch (...) {
            t.capture();
            reportError(services_, t);
        }
    }
}

QString CustomFields::getFieldDisplayName(const QString& fldName)
{
    automation::Trap t(QStringLiteral("Grenlow/CustomFields/getFieldDisplayName"));
    try {
        const qsizetype us = fldName.indexOf(u'_');
        // No "_" or an unknown code returns the name unchanged.
        if (us < 0 || tableOf(fldName.left(us)).isEmpty())
            return fldName;
        QString r = fldName.left(us + 1);
        // Traces: "EXIF_DateTimeOriginal" gives "EXIF Date Time Original"; "EXIF_fStop" gives
        // "EXIF F-Stop"; "EXIF_ISOSpeed" gives "EXIF ISO Speed".
        if (us + 1 < fldName.size()) {
            const QChar c = fldName.at(us + 1);
            const QChar up = c.toUpper();
            r += up;
            // The dash marks a first letter that was lower case, so getFieldNameFromDisplayName
            // can restore it.
            if (up != c)
                r += u'-';
            bool prevUpper = true;
            for (qsizetype i = us + 2; i < fldName.size(); ++i) {
                const QChar ch = fldName.at(i);
                const bool last = i == fldName.size() - 1;
                // In a run of capitals a space goes before the capital that starts a word, the one
                // followed by a lower-case letter, and never right after the dash.
                if (prevUpper) {
                    if (!isUpperLetter(ch)) {
                        prevUpper = false;
                        r += ch;
                    } else if (!last) {
                        if (!r.endsWith(u'-') && !isUpperLetter(fldName.at(i + 1)))
                            r += u' ';
                        r += ch;
                    } else {
                        r += ch;
                    }
                } else if (isUpperLetter(ch)) {
                    prevUpper = true;
                    r += u' ';
                    r += ch;
                } else {
                    r += ch;
                }
            }
        }
        // The "_" after the code becomes the space that getFieldNameFromDisplayName looks for.
        r[us] = u' ';
        return r;
    } catch (...) {
        t.capture();
        reportError(services_, t);
        return {};
    }
}

QString CustomFields::getFieldNameFromDisplayName(const QString& DisplayName)
{
    automation::Trap t(QStringLiteral("Grenlow/CustomFields/getFieldNameFromDisplayName"));
    QString r = DisplayName;
    try {
        const qsizetype sp = DisplayName.indexOf(u' ');
        if (sp < 0 || tableOf(DisplayName.left(sp)).isEmpty())
            return DisplayName;
        // Spaces after the code are removed: "EXIF Date Time Original" gives
        // "EXIF_DateTimeOriginal".
        r = DisplayName.left(sp) + u'_' + DisplayName.mid(sp + 1).remove(u' ');
        const qsizetype dash = r.indexOf(u'-');
        // The letter before the dash is lowered and the dash dropped: "EXIF_F-Stop" gives
        // "EXIF_fStop".
        if (dash > 0)
            r = r.left(dash - 1) + r.at(dash - 1).toLower() + r.mid(dash + 1);
        else if (dash == 0)
            r = r.mid(1);
        return r;
    } catch (...) {
        t.capture();
        reportError(services_, t);
        return r;
    }
}

// No "_" or an unknown code gives an empty table name.
QString CustomFields::getDatabaseName(const QString& fldName)
{
    const qsizetype us = fldName.indexOf(u'_');
    return us < 0 ? QString() : tableOf(fldName.left(us));
}

void CustomFields::getDisplayText(const QString& tbl, qint32 PicID, QString& details)
{
    automation::Trap t(QStringLiteral("Grenlow/CustomFields/getDisplayText"));
    try {
        // A CRLF separates this block from text already in details.
        if (!details.isEmpty())
            details += QStringLiteral("\r\n");
        details += tbl + QStringLiteral(" INFORMATION\r\n");
        const QString table = tableOf(tbl);
        if (table.isEmpty())
            refuse(QStringLiteral("Unknown custom table code: ") + tbl);
        const QString sql = QStringLiteral("SELECT ") + table + QStringLiteral(".* From ") + table
                            + QStringLiteral(" where ") + table + QStringLiteral(".PicId = ?;");
        database::Recordset rs;
        rs.Open(utilities::sqdTrans(services_, sql, conn_), conn_, database::adOpenForwardOnly,
                database::adLockReadOnly, database::adCmdText, {PicID});
        if (rs.Eof()) {
            details += QStringLiteral("None");
        } else {
            for (const database::Field f : rs.Fields()) {
                const QVariant v = f.Value();
                // Unlike getFieldDisplayColn, columns whose type has no kind are left out here.
                if (!f.Name().contains(u'_') || v.isNull() || customFieldKind(f.Type()).isEmpty())
                    continue;
                QString label = getFieldDisplayName(f.Name());
                // The label drops the code and " Value": "EXIF_DateTimeOriginal" becomes "Date
                // Time Original".
                label = label.mid(label.indexOf(u' ') + 1).remove(QStringLiteral(" Value"));
                details += label + QStringLiteral(": ") + valueText(f.Name(), f.Type(), v, true)
                           + QStringLiteral("\r\n");
            }
        }
        rs.Close();
    } catch (...) {
        t.capture();
        // Passed on rather than reported, so the caller's own trap sees the error.
        passCaughtError(services_, t);
    }
}

// fldVals is emptied first, so a picture without a row, or a failure, leaves it with only what was
// built.
void CustomFields::getFieldDisplayColn(const QString& tbl, qint32 PicID, scripting::Dictionary& fldVals)
{
    automation::Trap t(QStringLiteral("Grenlow/CustomFields/getFieldDisplayColn"));
    try {
        fldVals = scripting::Dictionary();
        const QString table = tableOf(tbl);
        if (table.isEmpty())
            refuse(QStringLiteral("Unknown custom table code: ") + tbl);
        const QString sql = QStringLiteral("SELECT ") + table + QStringLiteral(".* From ") + table
                            + QStringLiteral(" where ") + table + QStringLiteral(".PicId = ?;");
        database::Recordset rs;
        rs.Open(utilities::sqdTrans(services_, sql, conn_), conn_, database::adOpenForwardOnly,
                database::adLockReadOnly, database::adCmdText, {PicID});
        if (!rs.Eof()) {
            for (const database::Field f : rs.Fields()) {
                const QVariant v = f.Value();
                if (!f.Name().contains(u'_') || v.isNull())
                    continue;
                fldVals.setItem(f.Name(), valueText(f.Name(), f.Type(), v, false));
            }
        }
        rs.Close();
    } catch (...) {
        t.capture();
        passCaughtError(services_, t);
    }
}

bool CustomFields::ModifyDatabaseStructure(const QString& tbl, const QStringList& newFieldList,
                                           const scripting::Dictionary& fldDef)
{
    automation::Trap t(QStringLiteral("Grenlow/CustomFields/ModifyDatabaseStructure"));
    bool result = false;
    // Cleared first, so after a refused request LastStatements holds only what actually ran.
    lastStatements_.clear();
    bool began = false;
    try {
        // The whole request is checked before any statement runs.
        const QString T = tableOf(tbl);
        if (T.isEmpty())
            refuse(QStringLiteral("Unknown custom table code: \"") + tbl + u'"');
        QSet<QString> wanted;
        for (const QString& name : newFieldList) {
            // A name given twice raises 457 with its standard description.
            if (wanted.contains(name))
                automation::raise(457, QStringLiteral("Grenlow"), automation::standardDescription(457));
            if (!isKnownFieldName(tbl, name))
                refuse(QStringLiteral("The column name is not allowed: ") + name);
            wanted.insert(name);
        }
        // Checked after the names, so a malformed request is refused even without a connection.
        if (conn_.isNothing() || conn_.State() == database::adStateClosed)
            automation::raise(database::ErrConnectionUnusable, QStringLiteral("Grenlow"),
                              database::errorDescription(database::ErrConnectionUnusable));
        scripting::Dictionary existingKinds;
        // existing holds only columns with a kind, so a "_" column of another data type is never
        // dropped.
        getFieldTypeCollection({tbl}, existingKinds);
        QStringList existing = existingKinds.Keys();
        struct Add {
            QString name, definition;
        };
        QList<Add> adds;
        // Names already present, or without a definition, are not added; being in wanted, they are
        // not dropped either.
        for (const QString& name : newFieldList) {
            if (existing.contains(name))
                continue;
            const QString def = fldDef.Exists(name) ? fldDef.Item(name).toString() : QString();
            if (def.isEmpty())
                continue;
            if (!isKnownDefinition(def))
                refuse(QStringLiteral("The column definition is not allowed: ") + name + u' ' + def);
            adds.append({name, def});
        }
        QStringList drops;
        // Every drop name is checked before the transaction opens, so a bad name stops the request
        // with nothing run.
        for (const QString& name : existing)
            if (!wanted.contains(name)) {
                bracket(name); // checked now, before any statement
                drops.append(name);
            }

        // Records the statement as written, before the provider adapts it.
        auto exec = [&](const QString& sql) {
            lastStatements_.append(sql);
            conn_.Execute(utilities::sqdTrans(services_, sql, conn_));
        };
        // setIndex failing with ErrItemNotFound means no such index; any other error goes on up
        // and aborts the change.
        auto indexExists = [&](const QString& index) {
            database::Recordset rs;
            rs.Open(T, conn_, database::adOpenStatic, database::adLockReadOnly, database::adCmdTableDirect);
            bool found = true;
            try {
                rs.setIndex(index);
            } catch (const automation::Error& e) {
                if (e.number != database::ErrItemNotFound)
                    throw;
                found = false;
            }
            rs.Close();
            return found;
        };

        // No transaction is opened when nothing is to change, and the result stays false.
        if (!drops.isEmpty() || !adds.isEmpty()) {
            conn_.BeginTrans();
            began = true;
            bool added = false;
            // Each index is dropped before its column, since the column cannot go while the index
            // still uses it.
            for (const QString& name : drops) {
                if (indexExists(QStringLiteral("IDX_") + name))
                    exec(QStringLiteral("ALTER TABLE ") + T + QStringLiteral(" DROP CONSTRAINT ")
                         + bracket(QStringLiteral("IDX_") + name) + u';');
                exec(QStringLiteral("ALTER TABLE ") + T + QStringLiteral(" DROP COLUMN ") + bracket(name) + u';');
            }
            for (const Add& a : adds) {
                exec(QStringLiteral("ALTER TABLE ") + T + QStringLiteral(" ADD COLUMN ") + bracket(a.name) + u' '
                     + a.definition + u';');
                // Each added column gets an ascending IDX_ index that skips nulls.
                exec(QStringLiteral("CREATE INDEX ") + bracket(QStringLiteral("IDX_") + a.name) + QStringLiteral(" ON ")
                     + T + QStringLiteral(" (") + bracket(a.name) + QStringLiteral(" ASC) WITH IGNORE NULL;"));
                added = true;
            }
            conn_.CommitTrans();
            began = false;
            // True only when a column was added; drops alone give false.
            result = added;
        }

        // Text columns accept empty strings (Jet albums).
        if (!conn_.Provider().startsWith(QLatin1String("SQLOLEDB"))) {
            // "Data Source=" is 12 characters: "Provider=x;Data Source=C:\a.mdb;Mode=y" gives
            // "C:\a.mdb".
            const QString cs = conn_.ConnectionString();
            QString path;
            const qsizetype at = cs.indexOf(QLatin1String("Data Source="));
            if (at >= 0) {
                const qsizetype from = at + 12;
                const qsizetype end = cs.indexOf(u';', from);
                path = end < 0 ? cs.mid(from) : cs.mid(from, end - from);
            }
            utilities::SetTextFieldsAllowZeroLength(conn_, path, T);
        }
        return result;
    } catch (...) {
        // Captured first, so the error reported is the statement's and not anything the rollback
        // raises.
        const automation::Error caught = t.capture();
        if (began) {
            // A refused statement undoes the others.
            try {
                // A rollback failure is swallowed, and the captured error is set again below for
                // reportError.
                if (conn_.InTransaction())
                    conn_.RollbackTrans();
            } catch (...) {
            }
            automation::Err().set(caught);
        }
        reportError(services_, t);
        return false;
    }
}

} // namespace grenlow
