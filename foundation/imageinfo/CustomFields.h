#pragma once
// CustomFields: the album's custom EXIF and IPTC columns.
//
// The album keeps, beside its own tables, two custom tables: EXIF_Comments and
// IPTC_Comments (the table map: code "EXIF" or "IPTC" to table name, the only place the
// table names live; codes compare with letter case). Each has one row per picture,
// keyed by PicId, and one column per EXIF tag or IPTC dataset the user keeps, named
// "EXIF_" or "IPTC_" and the tag's name. A custom column is any column whose name holds
// "_". Its kind follows its data type: 3 "Numeric"; 4, 5, 6 "Decimal"; 7 "Date";
// 11 "Boolean"; 129, 130, 200, 202 "Text"; columns of other types have no kind.
//
// The host asks which custom columns exist (getFieldTypeCollection), the distinct
// values of the text columns (getFieldValuesCollection), a column's display name and
// back ("EXIF_DateTimeOriginal" <-> "EXIF Date Time Original", "EXIF_fStop" <->
// "EXIF F-Stop"), a column's table, one picture's values as a text block
// (getDisplayText) or a dictionary (getFieldDisplayColn), and changes the set of
// columns (ModifyDatabaseStructure). The subject distance is shown in the unit of
// EXIFDistanceMode: "Feet" (times 3.2808, "'"), "Yards" ("y"), otherwise metres ("m").
//
// Where this class differs from the plain reading of its design, and why:
// - ModifyDatabaseStructure checks its whole request before the first statement: the
//   table code must be "EXIF" or "IPTC", every name one of the EXIF (or IPTC)
//   handler's field names for that table (^(EXIF|IPTC)_[A-Za-z0-9_]+$), given once,
//   and every definition one of the fixed texts the handlers' GetFieldDefinitions
//   give ("Text(n) NULL" with n from 1 to 255, "Integer NULL", "Long NULL",
//   "Single NULL", "DateTime NULL"). Anything else is refused with a message and
//   nothing is done. Names travel as [bracketed] identifiers, never as values.
// - All its statements run in one transaction: a statement the database refuses
//   undoes the others and the result is False. An IDX_ index is dropped only when it
//   exists. "Data Source=" is read up to ";" or the end of the connection string.
// - getFieldValuesCollection replaces a key it already holds; a column name that is
//   no field name of its table is refused (reported) and the rest go on.
//   getFieldTypeCollection reads a table code given twice once.
// - A picture id travels as a bound parameter.
//
// Errors: getFieldTypeCollection, getFieldValuesCollection, getFieldDisplayName,
// getFieldNameFromDisplayName, getDatabaseName and ModifyDatabaseStructure report
// theirs (sources "Grenlow/CustomFields/<member>", a message to the user) and return
// what they had built; getDisplayText and getFieldDisplayColn log without a message
// and raise the caught number again with the description "<number> - <description>".

#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"
#include "platform/automation/Object.h"
#include "platform/database/Connection.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace scripting {
class Dictionary;
}

namespace grenlow {

class LUMORI_EXPORT CustomFields : public automation::Object {
public:
    CustomFields();
    ~CustomFields() override;
    QString typeName() const override { return QStringLiteral("CustomFields"); }

    void SetApplicationContext(IAppServices* services) { services_ = services; }
    void connection(const database::Connection& conn) { conn_ = conn; }
    void EXIFDistanceMode(const QString& mode) { distanceMode_ = mode; }

    // sd becomes the custom columns with a kind of the tables named (codes), column
    // name to kind, table by table, columns sorted by their upper-case names. An empty
    // or closed connection leaves sd as it was.
    void getFieldTypeCollection(const QStringList& CustomTables, scripting::Dictionary& sd);
    // For each "Text" column of fldCol its distinct non-null values (an array of
    // text), for each "Boolean" column ("Yes", "No"), added to fldVal.
    void getFieldValuesCollection(const scripting::Dictionary& fldCol, scripting::Dictionary& fldVal);
    QString getFieldDisplayName(const QString& fldName);
    QString getFieldNameFromDisplayName(const QString& DisplayName);
    QString getDatabaseName(const QString& fldName);
    // Appends "<tbl> INFORMATION", then one line "Label: value" per non-null custom
    // column of the picture's row, or "None".
    void getDisplayText(const QString& tbl, qint32 PicID, QString& details);
    // fldVals becomes the picture's non-null custom columns with their display texts.
    void getFieldDisplayColn(const QString& tbl, qint32 PicID, scripting::Dictionary& fldVals);
    // Makes the table's custom columns the names of newFieldList (definitions from
    // fldDef); true when a column was added.
    bool ModifyDatabaseStructure(const QString& tbl, const QStringList& newFieldList,
                                 const scripting::Dictionary& fldDef);

    // The statements the last ModifyDatabaseStructure ran (as written, before the
    // provider's adaptation), for the host's display and the tests.
    const QStringList& LastStatements() const { return lastStatements_; }
    const database::Connection& Connection() const { return conn_; }

    // Whether name is a field name of the EXIF or IPTC handler for the table code.
    static bool isKnownFieldName(const QString& tbl, const QString& name);
    // Whether text is one of the column definitions the handlers give.
    static bool isKnownDefinition(const QString& text);
    // The text of a column value by its data type (Null: empty).
    QString valueText(const QString& column, qint32 type, const QVariant& value, bool dateAsStored) const;

private:
    QString tableOf(const QString& code) const;

    IAppServices* services_ = nullptr;
    database::Connection conn_ = database::Connection::Nothing();
    QString distanceMode_;
    QStringList lastStatements_;
};

// The kind of an ADO data type ("" when it has none).
LUMORI_EXPORT QString customFieldKind(qint32 adoType);
// A number in the "Standard" form: thousands separated by ",", two decimals.
LUMORI_EXPORT QString standardNumber(double value);

} // namespace grenlow
