// CustomFields on real SQLite albums: display names, kinds, values, display texts and
// changing the custom columns.

#include "tests/foundation/infotext/InfoTextFixture.h"

#include "platform/automation/Object.h"
#include "foundation/Grenlow.h"

using grenlow::CustomFields;
using namespace infotexttest;

namespace {

// Per-test fixture that opens a fresh sample album and binds a CustomFields object to it. The
// object reports to s, and tests later read those reports. c is built from freshAlbum, which first
// deletes any file left under the same name, so each Album starts from the sample pictures.
struct Album {
    testsupport::RecordingServices s;
    database::Connection c;
    CustomFields cf;
    explicit Album(const QString& name) : c(freshAlbum(name))
    {
        // The services object must be set before the connection so that any report raised while
        // binding is recorded in s.
        cf.SetApplicationContext(&s);
        cf.connection(c);
    }
    // Pairs names with defs by index, so defs needs at least as many entries as names. The new
    // names are appended to the kinded columns already there because ModifyDatabaseStructure takes
    // the whole wanted list and drops kinded columns left out of it (see
    // ModifyStructureExampleStatements). On failure the assertion prints the recorded log.
    void addColumns(const QString& code, const QStringList& names, const QStringList& defs)
    {
        scripting::Dictionary d;
        for (qsizetype i = 0; i < names.size(); ++i)
            d.Add(names.at(i), defs.at(i));
        QStringList wanted = customColumns(cf, code);
        wanted += names;
        ASSERT_TRUE(cf.ModifyDatabaseStructure(code, wanted, d)) << s.logLines.join('\n').toStdString();
    }
};

} // namespace

// Display names split a known prefix off with a space and break camel case into words. Names with
// other prefixes keep their underscore unchanged.
TEST(CustomFields, DisplayNamesBothWays)
{
    CustomFields cf;
    const std::pair<QString, QString> names[] = {
        {"EXIF_DateTimeOriginal", "EXIF Date Time Original"},
        {"EXIF_ISOSpeedRating", "EXIF ISO Speed Rating"},
        {"EXIF_GPSLatitudeRef", "EXIF GPS Latitude Ref"},
        {"EXIF_fStop", "EXIF F-Stop"},
        {"IPTC_Caption", "IPTC Caption"},
        {"PicDescription", "PicDescription"},
        {"ABC_Def", "ABC_Def"},
        {"XMP_Title", "XMP_Title"},
        {"EXIF_", "EXIF "},
    };
    for (const auto& [field, display] : names) {
        EXPECT_EQ(cf.getFieldDisplayName(field), display) << field.toStdString();
        // The reverse check is skipped for names whose display form keeps the underscore (ABC_,
        // XMP_) and for "EXIF_", whose display form ends in a space. None of these map back to the
        // field name.
        if (field.contains(u'_') && !field.startsWith("ABC") && !field.startsWith("XMP") && field != "EXIF_") {
            EXPECT_EQ(cf.getFieldNameFromDisplayName(display), field) << display.toStdString();
        }
    }
    // A display name that matches no listed field still gets its space after EXIF turned back into
    // an underscore. A name without any space comes back as it is.
    EXPECT_EQ(cf.getFieldNameFromDisplayName("EXIF Date"), "EXIF_Date");
    EXPECT_EQ(cf.getFieldNameFromDisplayName("Caption"), "Caption");
    // Prefixed field names map to their prefix's _Comments table. XMP names and names without a
    // prefix give an empty table name.
    EXPECT_EQ(cf.getDatabaseName("EXIF_Make"), "EXIF_Comments");
    EXPECT_EQ(cf.getDatabaseName("IPTC_City"), "IPTC_Comments");
    EXPECT_EQ(cf.getDatabaseName("XMP_Title"), "");
    EXPECT_EQ(cf.getDatabaseName("Caption"), "");
}

// Only the type codes paired with a non-empty kind are kept by getFieldTypeCollection. Codes with
// an empty kind, such as 2 or 203, leave their columns out of every type collection.
TEST(CustomFields, KindsByTypeCode)
{
    const std::pair<qint32, const char*> kinds[] = {
        {3, "Numeric"}, {4, "Decimal"}, {5, "Decimal"}, {6, "Decimal"}, {7, "Date"}, {11, "Boolean"},
        {129, "Text"},  {130, "Text"},  {200, "Text"},  {202, "Text"},  {2, ""},     {203, ""},
        {201, ""},      {205, ""},
    };
    for (const auto& [type, kind] : kinds)
        EXPECT_EQ(grenlow::customFieldKind(type), QString::fromLatin1(kind)) << type;
}

TEST(CustomFields, TypeCollectionSortedSkipsAndClosedConnection)
{
    Album a("kinds");
    // A memo and a small-integer column have no kind; lower case sorts by upper case.
    run(a.c, "ALTER TABLE EXIF_Comments ADD COLUMN EXIF_aperture Single NULL;");
    // MEMO and SHORT columns get no kind, so neither appears in the keys checked below, while the
    // Single column is listed as a Decimal.
    run(a.c, "ALTER TABLE EXIF_Comments ADD COLUMN EXIF_UserComment MEMO;");
    run(a.c, "ALTER TABLE EXIF_Comments ADD COLUMN EXIF_ISOSpeedRating SHORT;");
    scripting::Dictionary sd;
    // The empty code and "XYZ" add nothing. The keys come back sorted without regard to case, so
    // "EXIF_aperture" sorts before "EXIF_DateTimeOriginal" (A before D) and "EXIF_fStop" before
    // "EXIF_Make".
    a.cf.getFieldTypeCollection({"EXIF", "", "XYZ", "IPTC", "EXIF"}, sd);
    EXPECT_EQ(sd.Keys(), QStringList({"EXIF_aperture", "EXIF_DateTimeOriginal", "EXIF_fStop", "EXIF_Make",
                                      "EXIF_Model", "IPTC_Caption"}));
    EXPECT_EQ(sd.Item("EXIF_fStop").toString(), "Decimal");
    EXPECT_EQ(sd.Item("EXIF_DateTimeOriginal").toString(), "Date");
    EXPECT_EQ(sd.Item("EXIF_Make").toString(), "Text");
    EXPECT_TRUE(a.s.reports().isEmpty()); // a code given twice is read once

    // With the connection closed the call changes nothing: the entry added beforehand stays, and
    // the dictionary is not cleared.
    a.c.Close();
    scripting::Dictionary kept;
    kept.Add("x", 1);
    a.cf.getFieldTypeCollection({"EXIF"}, kept);
    EXPECT_EQ(kept.Keys(), QStringList{"x"});
}

TEST(CustomFields, ValueCollections)
{
    Album a("values");
    a.addColumns("EXIF", {"EXIF_Artist"}, {"Text(64) NULL"});
    run(a.c, "ALTER TABLE IPTC_Comments ADD COLUMN IPTC_Urgency YESNO;");
    // Adds a second EXIF row, for picture 2, in which every custom column is Null.
    run(a.c, "INSERT INTO EXIF_Comments (PicId) VALUES (?);", {2});
    scripting::Dictionary col;
    col.Add("EXIF_Model", "Text");
    col.Add("EXIF_Make", "Text");
    col.Add("EXIF_Artist", "Text"); // all Null: no entry
    col.Add("IPTC_Urgency", "Boolean");
    col.Add("EXIF_fStop", "Decimal");
    scripting::Dictionary val;
    // Each kept key maps to the list of distinct non-Null values of that column, in the order col
    // was filled. Columns with no value in any row get no key, so EXIF_Artist and EXIF_fStop are
    // both absent here.
    a.cf.getFieldValuesCollection(col, val);
    EXPECT_EQ(val.Keys(), QStringList({"EXIF_Model", "EXIF_Make", "IPTC_Urgency"}));
    EXPECT_EQ(val.Item("EXIF_Make").toStringList(), QStringList{"Canon"});
    // Boolean columns are turned into "Yes" and "No" texts rather than raw truth values.
    EXPECT_EQ(val.Item("IPTC_Urgency").toStringList(), QStringList({"Yes", "No"}));
    // A second call with the same dictionary replaces its keys instead of failing.
    a.cf.getFieldValuesCollection(col, val);
    EXPECT_EQ(val.Count(), 3);
    EXPECT_TRUE(a.s.reports().isEmpty());

    // A column name that is no field name of its table is refused before any query.
    scripting::Dictionary bad;
    // The key holds SQL text after a real column name. It is checked against the table's field
    // names and refused, leaving out empty and one shown report.
    bad.Add("EXIF_Make FROM Pictures; --", "Text");
    scripting::Dictionary out;
    a.cf.getFieldValuesCollection(bad, out);
    EXPECT_EQ(out.Count(), 0);
    ASSERT_EQ(a.s.reports().size(), 1);
    EXPECT_EQ(a.s.reports().first().source, "Grenlow/CustomFields/getFieldValuesCollection");
    EXPECT_TRUE(a.s.reports().first().putMessage);
}

TEST(CustomFields, DisplayTextAndColumnsInThreeDistanceModes)
{
    Album a("display");
    a.addColumns("EXIF", {"EXIF_SubjectDistance", "EXIF_ExposureBiasValue", "EXIF_ISOSpeedRating"},
                 {"Single NULL", "Single NULL", "Long NULL"});
    run(a.c, "ALTER TABLE EXIF_Comments ADD COLUMN EXIF_Flagged YESNO;");
    run(a.c,
        "UPDATE EXIF_Comments SET EXIF_SubjectDistance = ?, EXIF_ExposureBiasValue = ?, EXIF_Flagged = ?, "
        "EXIF_DateTimeOriginal = ?, EXIF_ISOSpeedRating = ? WHERE PicId = ?;",
        {2.5, -0.5, true, QDateTime(QDate(1990, 4, 13), QTime(16, 45, 12)), 200, 1});

    // Pairs a distance mode with the subject-distance text it should give for the stored value of
    // 2.5.
    struct Mode {
        QString mode, distance;
    };
    // Feet and yards are shown with two decimals, while the empty mode keeps the stored metre
    // value as "2.5m".
    for (const Mode& m : {Mode{"Feet", "8.20'"}, Mode{"Yards", "2.73y"}, Mode{"", "2.5m"}}) {
        a.cf.EXIFDistanceMode(m.mode);
        QString details;
        // The text opens with the table's header, then one "Label: value" line per non-Null
        // column, each ending in CRLF.
        a.cf.getDisplayText("EXIF", 1, details);
        EXPECT_TRUE(details.startsWith("EXIF INFORMATION\r\n")) << details.toStdString();
        EXPECT_TRUE(details.contains("Make: Canon\r\n")) << details.toStdString();
        EXPECT_TRUE(details.contains("Subject Distance: " + m.distance + "\r\n")) << details.toStdString();
        EXPECT_TRUE(details.contains("Exposure Bias: -0.5\r\n")) << details.toStdString();
        EXPECT_TRUE(details.contains("Flagged: Yes\r\n")) << details.toStdString();
        EXPECT_TRUE(details.contains("ISO Speed Rating: 200\r\n")) << details.toStdString();
        EXPECT_FALSE(details.contains("F-Stop")) << details.toStdString(); // Null

        scripting::Dictionary vals;
        // The same values, keyed by column name. Null columns and the PicId key are left out.
        a.cf.getFieldDisplayColn("EXIF", 1, vals);
        EXPECT_EQ(vals.Item("EXIF_SubjectDistance").toString(), m.distance);
        EXPECT_EQ(vals.Item("EXIF_DateTimeOriginal").toString(), "13 Apr 1990 04:45:12 pm");
        EXPECT_FALSE(vals.Exists("EXIF_fStop"));
        EXPECT_FALSE(vals.Exists("PicId"));
    }
    a.cf.EXIFDistanceMode("Yards");
    // With 500 stored in yards mode the text is "546.80y", still with two decimals.
    run(a.c, "UPDATE EXIF_Comments SET EXIF_SubjectDistance = ? WHERE PicId = ?;", {500, 1});
    scripting::Dictionary vals;
    a.cf.getFieldDisplayColn("EXIF", 1, vals);
    EXPECT_EQ(vals.Item("EXIF_SubjectDistance").toString(), "546.80y");

    // Existing text, then a picture without a row.
    QString details = "before";
    // New text is joined to what the string already holds with CRLF. Picture 3 has no IPTC row, so
    // the body is just "None".
    a.cf.getDisplayText("IPTC", 3, details);
    EXPECT_EQ(details, "before\r\nIPTC INFORMATION\r\nNone");

    // An unknown table code is passed on with "<number> - " in front.
    QString none;
    // The header is appended before the error is raised, so the caller's string is changed even
    // though the call fails.
    const automation::Error e = testsupport::errorRaisedBy([&] { a.cf.getDisplayText("XYZ", 1, none); });
    EXPECT_EQ(e.number, automation::ErrInvalidCall);
    EXPECT_TRUE(e.description.startsWith("5 - ")) << e.description.toStdString();
    EXPECT_EQ(none, "XYZ INFORMATION\r\n");
}

TEST(CustomFields, ModifyStructureExampleStatements)
{
    Album a("modify");
    scripting::Dictionary def;
    def.Add("EXIF_fStop", "Single NULL");
    // Start from Make and Model only.
    ASSERT_FALSE(a.cf.ModifyDatabaseStructure("EXIF", {"EXIF_Make", "EXIF_Model"}, def));
    EXPECT_EQ(customColumns(a.cf, "EXIF"), QStringList({"EXIF_Make", "EXIF_Model"}));

    EXPECT_TRUE(a.cf.ModifyDatabaseStructure("EXIF", {"EXIF_Model", "EXIF_fStop"}, def));
    // Statements are recorded in the order they ran. For each dropped column its IDX_ constraint
    // goes first, then the column. For each added column the column comes first, then an IDX_
    // index that ignores Null.
    EXPECT_EQ(a.cf.LastStatements(),
              QStringList({"ALTER TABLE EXIF_Comments DROP CONSTRAINT [IDX_EXIF_Make];",
                           "ALTER TABLE EXIF_Comments DROP COLUMN [EXIF_Make];",
                           "ALTER TABLE EXIF_Comments ADD COLUMN [EXIF_fStop] Single NULL;",
                           "CREATE INDEX [IDX_EXIF_fStop] ON EXIF_Comments ([EXIF_fStop] ASC) WITH IGNORE NULL;"}));
    EXPECT_EQ(customColumns(a.cf, "EXIF"), QStringList({"EXIF_fStop", "EXIF_Model"}));
    EXPECT_TRUE(indexExists(a.c, "EXIF_Comments", "IDX_EXIF_fStop"));
    EXPECT_FALSE(indexExists(a.c, "EXIF_Comments", "IDX_EXIF_Make"));

    // An unchanged choice runs no statement and answers False.
    EXPECT_FALSE(a.cf.ModifyDatabaseStructure("EXIF", {"EXIF_Model", "EXIF_fStop"}, def));
    EXPECT_TRUE(a.cf.LastStatements().isEmpty());
    // A wanted name without a definition (or an empty one) is not added.
    scripting::Dictionary emptyDef;
    emptyDef.Add("EXIF_Artist", "");
    // Model and fStop are still listed, so nothing is dropped either. The call runs no statement
    // and files no report.
    EXPECT_FALSE(a.cf.ModifyDatabaseStructure("EXIF", {"EXIF_Model", "EXIF_fStop", "EXIF_Artist", "EXIF_Make"},
                                              emptyDef));
    EXPECT_EQ(customColumns(a.cf, "EXIF"), QStringList({"EXIF_fStop", "EXIF_Model"}));
    EXPECT_TRUE(a.s.reports().isEmpty());

    // A column without its IDX_ index is still dropped.
    run(a.c, "DROP INDEX IDX_EXIF_Model;");
    // Dropping EXIF_Model succeeds even though its constraint drop has nothing to remove, and no
    // report is filed.
    EXPECT_FALSE(a.cf.ModifyDatabaseStructure("EXIF", {"EXIF_fStop"}, def));
    EXPECT_EQ(customColumns(a.cf, "EXIF"), QStringList{"EXIF_fStop"});
    EXPECT_TRUE(a.s.reports().isEmpty());
    // An empty list drops every kinded column.
    EXPECT_FALSE(a.cf.ModifyDatabaseStructure("EXIF", {}, def));
    EXPECT_TRUE(customColumns(a.cf, "EXIF").isEmpty());
}

TEST(CustomFields, ModifyStructureRefusesBeforeAnyStatement)
{
    struct Case {
        const char* what;
        QString tbl;
        QStringList names;
        QString defName, def;
    };
    const Case cases[] = {
        {"unknown code", "XYZ", {"EXIF_Make"}, "EXIF_Artist", "Text(64) NULL"},
        {"code in the wrong case", "exif", {"EXIF_Make"}, "EXIF_Artist", "Text(64) NULL"},
        {"duplicate name", "EXIF", {"EXIF_Artist", "EXIF_Artist"}, "EXIF_Artist", "Text(64) NULL"},
        {"name of another table", "EXIF", {"IPTC_City"}, "IPTC_City", "Text(64) NULL"},
        {"name no handler knows", "EXIF", {"EXIF_Bogus"}, "EXIF_Bogus", "Text(64) NULL"},
        {"statement in a name", "EXIF", {"EXIF_Make; DROP TABLE Pictures"}, "x", "Text(64) NULL"},
        {"definition with a statement", "EXIF", {"EXIF_Artist"}, "EXIF_Artist", "Text(64) NULL; DROP TABLE Pictures"},
        {"text too long", "EXIF", {"EXIF_Artist"}, "EXIF_Artist", "Text(256) NULL"},
        {"unknown type", "EXIF", {"EXIF_Artist"}, "EXIF_Artist", "Memo NULL"},
    };
    // Every case reuses the name "refuse". freshAlbumPath deletes the previous file first, so each
    // case starts from the sample album.
    for (const Case& c : cases) {
        Album a(QStringLiteral("refuse"));
        scripting::Dictionary def;
        def.Add(c.defName, c.def);
        // Each case fails a check made before any statement runs. The checks cover an exact-case
        // table code, unique names, names belonging to the table and known to a handler, no
        // statement text, a text length limit (256 is refused where 64 passes) and accepted types
        // (Memo is refused).
        EXPECT_FALSE(a.cf.ModifyDatabaseStructure(c.tbl, c.names, def)) << c.what;
        EXPECT_TRUE(a.cf.LastStatements().isEmpty()) << c.what;
        // Nothing changed: the existing columns stay.
        EXPECT_EQ(customColumns(a.cf, "EXIF"),
                  QStringList({"EXIF_DateTimeOriginal", "EXIF_fStop", "EXIF_Make", "EXIF_Model"}))
            << c.what;
        ASSERT_EQ(a.s.reports().size(), 1) << c.what;
        EXPECT_EQ(a.s.reports().first().source, "Grenlow/CustomFields/ModifyDatabaseStructure");
        EXPECT_TRUE(a.s.reports().first().putMessage) << c.what;
    }
}

TEST(CustomFields, ModifyStructureRollsBackAFailingStatement)
{
    Album a("rollback");
    // A column of the same name in another letter case makes the ADD fail after the
    // drops of this call have run.
    run(a.c, "ALTER TABLE EXIF_Comments ADD COLUMN exif_artist LONGBINARY;");
    scripting::Dictionary def;
    def.Add("EXIF_Artist", "Text(64) NULL");
    def.Add("EXIF_Copyright", "Text(64) NULL");
    EXPECT_FALSE(a.cf.ModifyDatabaseStructure("EXIF", {"EXIF_Copyright", "EXIF_Artist"}, def));
    // Statements that ran before the failure stay in LastStatements, but everything is rolled
    // back. No transaction is left open, the dropped columns and index come back, and the added
    // index is gone.
    EXPECT_GE(a.cf.LastStatements().size(), 4);
    EXPECT_FALSE(a.c.InTransaction());
    EXPECT_EQ(customColumns(a.cf, "EXIF"),
              QStringList({"EXIF_DateTimeOriginal", "EXIF_fStop", "EXIF_Make", "EXIF_Model"}));
    EXPECT_TRUE(indexExists(a.c, "EXIF_Comments", "IDX_EXIF_Make"));
    EXPECT_FALSE(indexExists(a.c, "EXIF_Comments", "IDX_EXIF_Copyright"));
    ASSERT_EQ(a.s.reports().size(), 1);
    // The data survived.
    database::Recordset rs;
    // Rows in EXIF_Comments keep their values through the rollback.
    rs.Open("SELECT EXIF_Make FROM EXIF_Comments WHERE PicId = ?", a.c, database::adOpenForwardOnly,
            database::adLockReadOnly, database::adCmdText, {1});
    EXPECT_EQ(rs.Fields(0).Value().toString(), "Canon");
}

TEST(CustomFields, ModifyStructureOnClosedConnectionAndDataSourceAtTheEnd)
{
    Album a("closed");
    a.c.Close();
    scripting::Dictionary def;
    // A closed connection gives False and one report.
    EXPECT_FALSE(a.cf.ModifyDatabaseStructure("EXIF", {}, def));
    EXPECT_EQ(a.s.reports().size(), 1);

    // "Data Source=" as the last part of the connection string.
    testsupport::RecordingServices s;
    const QString path = freshAlbumPath("datasource-last");
    database::createTestAlbum(path).Close();
    database::Connection c;
    // The connection string ends with the data source path, with no trailing semicolon.
    c.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
    CustomFields cf;
    cf.SetApplicationContext(&s);
    cf.connection(c);
    def.Add("EXIF_Artist", "Text(64) NULL");
    // On a connection opened this way the call works: it adds Artist, drops the other kinded
    // columns and files no report.
    EXPECT_TRUE(cf.ModifyDatabaseStructure("EXIF", {"EXIF_Make", "EXIF_Artist"}, def));
    EXPECT_TRUE(s.reports().isEmpty());
}

TEST(CustomFields, RegisteredUnderItsProgId)
{
    // Both classes can be created by name from the class table.
    EXPECT_TRUE(grenlow::classTable().create("Grenlow.CustomFields") != nullptr);
    EXPECT_TRUE(grenlow::classTable().create("Grenlow.ImageInfoText") != nullptr);
}
