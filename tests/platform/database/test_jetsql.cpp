// The Jet dialect made to run on SQLite: the translation as a table of cases, and
// the translated statements run against a real album.
#include "platform/automation/Error.h"
#include "platform/database/JetSql.h"
#include "platform/database/Recordset.h"
#include "platform/database/TestAlbum.h"
#include "platform/database/Types.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using namespace database;

namespace {

// One row of the translation table: a Jet statement and the exact SQLite text that
// translateStatement must return for it.
struct Case {
    const char* jet;
    const char* sqlite;
};

// Each case is checked for exact equality, so untouched text must come back unchanged, spacing and
// letter case included. Date literals are read month first: #1/2/2003# gives '2003-01-02
// 00:00:00', and 2:30 PM becomes 14:30:00. Text inside quotes or brackets is never translated.
const Case cases[] = {
    // statements without anything to translate come back as they are
    {"SELECT * FROM Pictures WHERE PicID = 5;", "SELECT * FROM Pictures WHERE PicID = 5;"},
    {"SELECT [Pic ID] FROM [My Table]", "SELECT [Pic ID] FROM [My Table]"},
    // string literals
    {"SELECT * FROM t WHERE a = \"O'Neil\"", "SELECT * FROM t WHERE a = 'O''Neil'"},
    {"SELECT * FROM t WHERE a = \"say \"\"hi\"\"\"", "SELECT * FROM t WHERE a = 'say \"hi\"'"},
    {"SELECT * FROM t WHERE a = 'it''s \"x\"'", "SELECT * FROM t WHERE a = 'it''s \"x\"'"},
    // dates
    {"SELECT * FROM t WHERE d > #1/2/2003#", "SELECT * FROM t WHERE d > '2003-01-02 00:00:00'"},
    {"SELECT * FROM t WHERE d = #2003-07-04 09:05:00#", "SELECT * FROM t WHERE d = '2003-07-04 09:05:00'"},
    {"SELECT * FROM t WHERE d = #7/4/2003 2:30 PM#", "SELECT * FROM t WHERE d = '2003-07-04 14:30:00'"},
    {"SELECT * FROM t WHERE a = '#1/2/2003#'", "SELECT * FROM t WHERE a = '#1/2/2003#'"},
    {"SELECT a # b FROM t", "SELECT a # b FROM t"},
    // truth values, never inside literals or names
    {"UPDATE t SET f = True WHERE g = False;", "UPDATE t SET f = 1 WHERE g = 0;"},
    {"INSERT INTO t VALUES (a, True, True, True)", "INSERT INTO t VALUES (a, 1, 1, 1)"},
    {"SELECT * FROM t WHERE a = 'x = True y'", "SELECT * FROM t WHERE a = 'x = True y'"},
    {"SELECT [True] FROM t", "SELECT [True] FROM t"},
    // operators and functions
    {"SELECT a & \"|\" & b FROM t", "SELECT a || '|' || b FROM t"},
    {"SELECT \"a\" & Chr(124) & \"b\";", "SELECT 'a' || char(124) || 'b';"},
    {"SELECT TOP 5 * FROM t ORDER BY a;", "SELECT * FROM t ORDER BY a LIMIT 5;"},
    {"SELECT DISTINCT TOP 1 a FROM t", "SELECT DISTINCT a FROM t LIMIT 1"},
    // indexes
    {"CREATE UNIQUE INDEX PK ON Pictures (PicID) WITH PRIMARY;", "CREATE UNIQUE INDEX PK ON Pictures (PicID);"},
    {"CREATE INDEX IDX_EXIF_fStop ON EXIF_Comments (EXIF_fStop ASC) WITH IGNORE NULL;",
     "CREATE INDEX IDX_EXIF_fStop ON EXIF_Comments (EXIF_fStop ASC);"},
    {"ALTER TABLE EXIF_Comments DROP CONSTRAINT IDX_EXIF_Make;", "DROP INDEX IDX_EXIF_Make;"},
    {"DROP INDEX IDX_a ON t", "DROP INDEX IDX_a"},
    {"ALTER TABLE Pictures ADD CONSTRAINT PK PRIMARY KEY (PicID);", "CREATE UNIQUE INDEX PK ON Pictures (PicID);"},
    // column definitions
    {"ALTER TABLE EXIF_Comments ADD COLUMN EXIF_Make Text(64) NULL;",
     "ALTER TABLE EXIF_Comments ADD COLUMN EXIF_Make Text(64) COLLATE NOCASE NULL;"},
    {"ALTER TABLE EXIF_Comments ADD COLUMN EXIF_fStop Single NULL;",
     "ALTER TABLE EXIF_Comments ADD COLUMN EXIF_fStop Single NULL;"},
    {"ALTER TABLE T ADD F bit default 0 not null", "ALTER TABLE T ADD COLUMN F bit default 0 not null"},
    {"CREATE TABLE T (A long, B text, C memo, D YESNO, E counter)",
     "CREATE TABLE T (A long, B TEXT(255) COLLATE NOCASE, C LONGTEXT COLLATE NOCASE, D YESNO, E INTEGER PRIMARY KEY "
     "AUTOINCREMENT)"},
    {"CREATE TABLE T (A counter, B long, CONSTRAINT pk PRIMARY KEY (B))",
     "CREATE TABLE T (A INTEGER, B long, CONSTRAINT pk PRIMARY KEY (B))"},
    {"CREATE TABLE T (A TEXT(10) WITH COMPRESSION, B CHAR(3) COLLATE BINARY)",
     "CREATE TABLE T (A TEXT(10) COLLATE NOCASE, B CHAR(3) COLLATE BINARY)"},
};

} // namespace

TEST(JetSql, TranslationTable)
{
    // Streaming c.jet into the failure message means a failing case names its own input.
    for (const Case& c : cases)
        EXPECT_EQ(translateStatement(QString::fromUtf8(c.jet)), QString::fromUtf8(c.sqlite)) << c.jet;
}

TEST(JetSql, TokensJoinBackToTheStatement)
{
    // The text holds every kind of token: a bracketed name, both quote styles with doubled quotes,
    // a date literal, a number with an exponent, a placeholder, and line and block comments.
    const QString sql = QStringLiteral("SELECT [a b], \"x\"\"y\", 'p''q', #1/2/2003#, 1.5e3, ? -- note\n FROM t /* c */;");
    // Joining the tokens must give the input back exactly, so tokenize keeps whitespace and
    // comments as tokens and drops nothing.
    EXPECT_EQ(joinTokens(tokenize(sql)), sql);
}

TEST(JetSql, TranslatedDefinitionsGiveTheJetTypes)
{
    const QString path = testsupport::makeFolder(QStringLiteral("jet")) + QStringLiteral("/a.mdb");
    Connection c = createTestAlbum(path, {});
    // The definitions pass through Execute, so every Jet type name is translated before SQLite
    // sees it; the record set then reads back how each column was declared.
    c.Execute(QStringLiteral("CREATE TABLE T (I INTEGER, L LONG, S SHORT, B BYTE, R SINGLE, D DOUBLE, M CURRENCY, "
                             "T8 DATETIME, Y YESNO, X TEXT(20), XX TEXT, N MEMO, C CHAR(4), V VARCHAR(9), "
                             "W NVARCHAR(7), G GUID, O LONGBINARY, K COUNTER)"));
    Recordset rs;
    rs.Open(QStringLiteral("T"), c, adOpenStatic, adLockReadOnly, adCmdTable);
    // Each entry holds a column name with the Type code and DefinedSize it must report. TEXT with
    // no length gets 255, matching the translation of a bare text column to TEXT(255), and COUNTER
    // reads back like LONG.
    const struct {
        const char* name;
        qint32 type;
        qint32 size;
    } expected[] = {{"I", 3, 4},     {"L", 3, 4},   {"S", 2, 2},     {"B", 17, 1},    {"R", 4, 4},  {"D", 5, 8},
                    {"M", 6, 8},     {"T8", 7, 8},  {"Y", 11, 2},    {"X", 202, 20},  {"XX", 202, 255},
                    {"N", 203, 536870910}, {"C", 129, 4}, {"V", 200, 9}, {"W", 202, 7}, {"G", 72, 16},
                    {"O", 205, 1073741823}, {"K", 3, 4}};
    // The column count is checked first, so a missing or extra column fails before the lookups by
    // name.
    ASSERT_EQ(rs.Fields().Count(), static_cast<qint32>(std::size(expected)));
    for (const auto& e : expected) {
        EXPECT_EQ(rs.Fields(QString::fromLatin1(e.name)).Type(), e.type) << e.name;
        EXPECT_EQ(rs.Fields(QString::fromLatin1(e.name)).DefinedSize(), e.size) << e.name;
    }
}

TEST(JetSql, StatementsOfTheCustomFieldRoutinesRun)
{
    const QString path = testsupport::makeFolder(QStringLiteral("jet")) + QStringLiteral("/b.mdb");
    Connection c = createTestAlbum(path);
    // drop a custom column: its index first, then the column
    c.Execute(QStringLiteral("ALTER TABLE EXIF_Comments DROP CONSTRAINT IDX_EXIF_Make;"));
    // The index is dropped before its column. The DROP CONSTRAINT statement above is translated to
    // DROP INDEX, as in the translation table.
    c.Execute(QStringLiteral("ALTER TABLE EXIF_Comments DROP COLUMN EXIF_Make;"));
    // a constraint that does not exist is refused
    EXPECT_THROW(c.Execute(QStringLiteral("ALTER TABLE EXIF_Comments DROP CONSTRAINT IDX_EXIF_Make;")),
                 automation::Error);
    // The column and its index are added the same way the custom-field statements add them; the
    // WITH IGNORE NULL clause is removed by the translation.
    c.Execute(QStringLiteral("ALTER TABLE EXIF_Comments ADD COLUMN EXIF_ISOSpeedRating Long NULL;"));
    c.Execute(QStringLiteral(
        "CREATE INDEX IDX_EXIF_ISOSpeedRating ON EXIF_Comments (EXIF_ISOSpeedRating ASC) WITH IGNORE NULL;"));

    // The keywords are written in lower and mixed case, and the query must still run after
    // translation; the first distinct model in the test album is expected to be PowerShot.
    Recordset rs = c.Execute(QStringLiteral("Select Distinct EXIF_Model from EXIF_Comments where EXIF_Model is not null "
                                            "order by EXIF_Model;"));
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Fields(QStringLiteral("EXIF_Model")).Value().toString(), QStringLiteral("PowerShot"));

    // Jet compares text without regard to letter case; so do the translated columns.
    rs = c.Execute(QStringLiteral("SELECT PicID FROM Pictures WHERE PicDriveVolLab = \"HOLIDAY cd\";"));
    // The stored label differs in letter case from "HOLIDAY cd". It matches only because
    // translated text columns carry COLLATE NOCASE.
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Fields(0).Value().toInt(), 2);

    // Both the date literal and False are translated here; the rows expected are 2 and then 3, in
    // PicID order.
    rs = c.Execute(QStringLiteral("SELECT PicID FROM Pictures WHERE PicDate > #1/1/2004# AND PicDateConfirmed = False "
                                  "ORDER BY PicID;"));
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Fields(0).Value().toInt(), 2);
    rs.MoveNext();
    EXPECT_EQ(rs.Fields(0).Value().toInt(), 3);
}

TEST(JetSql, ValuesTravelAsParameters)
{
    const QString path = testsupport::makeFolder(QStringLiteral("jet")) + QStringLiteral("/c.mdb");
    Connection c = createTestAlbum(path);
    // The value contains a quote, a statement separator and a comment start. Because it is bound
    // as a parameter, it is stored as plain text and runs nothing.
    const QString hostile = QStringLiteral("x'; DROP TABLE Pictures; --");
    // n starts at -5, so the check below shows that Execute wrote the affected row count, which is
    // 1.
    qint64 n = -5;
    // Parameters bind to the ? marks in order: hostile goes to PicDescription and 1 goes to PicID.
    c.Execute(QStringLiteral("UPDATE Pictures SET PicDescription = ? WHERE PicID = ?"), &n, {hostile, 1});
    EXPECT_EQ(n, 1);
    // nullptr is passed where no affected-row count is wanted.
    Recordset rs = c.Execute(QStringLiteral("SELECT PicDescription FROM Pictures WHERE PicID = ?"), nullptr, {1});
    EXPECT_EQ(rs.Fields(0).Value().toString(), hostile);
    // two statements in one text are refused
    EXPECT_THROW(c.Execute(QStringLiteral("SELECT 1; DROP TABLE Pictures")), automation::Error);
    // A count of 3 shows that neither the stored value nor the refused two-statement text dropped
    // Pictures.
    rs = c.Execute(QStringLiteral("SELECT count(*) FROM Pictures"));
    EXPECT_EQ(rs.Fields(0).Value().toInt(), 3);
}
