// Adapting statements to the album's provider: the rewriting rules as tables of cases,
// the failure paths, and the adapted statements run on a real album.
#include "AlbumFixture.h"

#include "foundation/utilities/SqlDialect.h"

using namespace utilities;
using namespace albumtest;

namespace {

struct Case {
    const char* in;
    const char* out;
};

} // namespace

// Checks classifyProvider against provider texts. By these cases the SQL Server names match only
// in upper case, so "sqloledb.1" falls to Jet. MSDASQL matches in either case and, like Jet 3.51,
// gets the terminated Jet form. Jet 4.0 and an empty text both give plain Jet.
TEST(SqlDialect, OneProviderClassifier)
{
    const struct {
        const char* provider;
        ProviderDialect dialect;
    } cases[] = {
        {"SQLOLEDB.1", ProviderDialect::SqlServer},
        {"SQLOLEDB", ProviderDialect::SqlServer}, // the seek takes this for SQL Server too
        {"sqloledb.1", ProviderDialect::Jet},
        {"MSDASQL.1", ProviderDialect::JetTerminated},
        {"msdasql", ProviderDialect::JetTerminated},
        {"Microsoft.Jet.OLEDB.3.51", ProviderDialect::JetTerminated},
        {"Microsoft.Jet.OLEDB.4.0", ProviderDialect::Jet},
        {"", ProviderDialect::Jet},
    };
    // Each row streams its provider text on failure, so a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ(classifyProvider(QString::fromLatin1(c.provider)), c.dialect) << c.provider;
}

// Each input must come back exactly as its paired output. The cases include the ones that must
// stay unchanged, so a change to where a rewrite applies shows up as a failing row.
TEST(SqlDialect, TranslateToSqlServerCases)
{
    // Every result is trimmed and ends in one semicolon. Double-quoted texts become apostrophe
    // texts, with inner apostrophes doubled and doubled double quotes collapsed. A #date# is
    // quoted only with a four-digit year. True/False become 1/0 only after "= " or a comma. Jet
    // type words become their SQL Server names only inside table definitions: "SELECT long" stays.
    // NOT NULL columns gain a default. ADD COLUMN loses COLUMN. Only the "with primary" index form
    // becomes a PRIMARY KEY constraint; other WITH clauses pass through.
    const Case cases[] = {
        // termination: blanks trimmed, ";" added once
        {"  SELECT 1  ", "SELECT 1;"},
        {"SELECT 1;", "SELECT 1;"},
        // string literals
        {"SELECT * FROM t WHERE n = \"O'Neil\"", "SELECT * FROM t WHERE n = 'O''Neil';"},
        {"SELECT \"a\"\"b\"", "SELECT 'a\"b';"},
        // date literals
        {"SELECT * FROM t WHERE d = #1/2/2003#", "SELECT * FROM t WHERE d = '1/2/2003';"},
        {"SELECT * FROM t WHERE d = #1/2/3#", "SELECT * FROM t WHERE d = #1/2/3#;"},
        {"SELECT '#' , #1/2/2003#", "SELECT '#' , '1/2/2003';"},
        {"SELECT 'a#b' + #1/2/2003# + '#'", "SELECT 'a#b' + '1/2/2003' + '#';"},
        // truth values
        {"INSERT INTO t VALUES (a, True, True, True)", "INSERT INTO t VALUES (a, 1, True, 1);"},
        {"UPDATE t SET a = true WHERE b = False", "UPDATE t SET a = 1 WHERE b = 0;"},
        {"UPDATE t SET x=True", "UPDATE t SET x=True;"},
        {"SELECT * FROM t WHERE (a = True)", "SELECT * FROM t WHERE (a = True);"},
        {"INSERT INTO t VALUES (1,True,False, False)", "INSERT INTO t VALUES (1, 1, 0, 0);"},
        // column types, defaults, the column keyword
        {"ALTER TABLE T ADD COLUMN F bit NOT NULL", "ALTER TABLE T ADD F bit default 0 not null;"},
        {"ALTER TABLE T ADD COLUMN F text(50) NOT NULL", "ALTER TABLE T ADD F nvarchar(50) default '' not null;"},
        {"ALTER TABLE T ADD COLUMN F long NOT NULL", "ALTER TABLE T ADD F int default 0 not null;"},
        {"ALTER TABLE T ADD COLUMN F text  (50) NULL", "ALTER TABLE T ADD F nvarchar(50) NULL;"},
        {"CREATE TABLE T (A long, B text)", "CREATE TABLE T (A int, B text);"},
        {"ALTER TABLE T ADD COLUMN Text text(20)", "ALTER TABLE T ADD nvarchar nvarchar(20);"},
        {"ALTER TABLE EXIF_Comments ADD COLUMN EXIF_fStop Single NULL;", "ALTER TABLE EXIF_Comments ADD EXIF_fStop real NULL;"},
        {"CREATE TABLE T (A counter, B currency, C guid, D short, E double, F longtext)",
         "CREATE TABLE T (A int identity, B money, C uniqueidentifier, D smallint, E float, F longtext);"},
        {"SELECT long FROM t", "SELECT long FROM t;"},
        // primary key
        {"create unique index PK on Pictures (PicID) with primary;",
         "ALTER TABLE Pictures ADD CONSTRAINT PK PRIMARY KEY (PicID);"},
        {"create unique index PK on Pictures ( PicID , Name ) with primary",
         "ALTER TABLE Pictures ADD CONSTRAINT PK PRIMARY KEY ( PicID , Name );"},
        {"CREATE INDEX IDX_a ON T (a ASC) WITH IGNORE NULL;", "CREATE INDEX IDX_a ON T (a ASC) WITH IGNORE NULL;"},
        // an apostrophe-quoted literal is copied as it stands: a double quote in it
        // cannot end it, and nothing in it is rewritten
        {"UPDATE t SET a = 'x\"; DROP TABLE t; --' WHERE b = 1", "UPDATE t SET a = 'x\"; DROP TABLE t; --' WHERE b = 1;"},
        {"SELECT * FROM t WHERE a = 'say \"x\" = True '", "SELECT * FROM t WHERE a = 'say \"x\" = True ';"},
        {"UPDATE t SET a = 'it''s \"q\"', b = \"it's\"", "UPDATE t SET a = 'it''s \"q\"', b = 'it''s';"},
        // a bracketed name is a name: an apostrophe in it opens no literal, and nothing
        // in it is rewritten
        {"SELECT [Owner's name] FROM t WHERE a = \"x\" AND d = #1/2/2003# AND b = True",
         "SELECT [Owner's name] FROM t WHERE a = 'x' AND d = '1/2/2003' AND b = 1;"},
        {"UPDATE t SET [a \"b\" #1/2/2003#] = True WHERE [x'y] = \"z\" AND [it's] = False",
         "UPDATE t SET [a \"b\" #1/2/2003#] = 1 WHERE [x'y] = 'z' AND [it's] = 0;"},
        {"CREATE TABLE T ([a long b] long, [c's text] text)", "CREATE TABLE T ([a long b] int, [c's text] text);"},
        {"SELECT \"[x'\" , '[y' , [z]", "SELECT '[x''' , '[y' , [z];"},
        {"SELECT [open' = True ", "SELECT [open' = True;"},
        // dates: the apostrophes outside bracketed names are paired from the left, so a
        // quoted text holding "#" and an odd number of apostrophes leaves the last one
        // without a partner, and the date after it is still a date
        {"SELECT * FROM t WHERE a = 'it's #1' AND d = #1/2/2003#",
         "SELECT * FROM t WHERE a = 'it's #1' AND d = '1/2/2003';"},
        {"SELECT [x'y] FROM t WHERE a = 'it's #1' AND [d#] = #1/2/2003#",
         "SELECT [x'y] FROM t WHERE a = 'it's #1' AND [d#] = '1/2/2003';"},
        {"SELECT * FROM t WHERE a = 'x''' AND b = '#' AND d = #1/2/2003#",
         "SELECT * FROM t WHERE a = 'x''' AND b = '#' AND d = '1/2/2003';"},
        {"SELECT * FROM t WHERE a = 'x #1/2/2003#'", "SELECT * FROM t WHERE a = 'x #1/2/2003#';"},
    };
    // Records every application-service call; a rewrite that succeeds must make none, which the
    // last check asserts after all rows.
    testsupport::RecordingServices services;
    for (const Case& c : cases)
        EXPECT_EQ(TranslateToSqlServer(&services, QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    EXPECT_TRUE(services.calls.isEmpty());
}

// ReplaceTypeWord edits the text in place. By these cases a word is replaced where it stands
// whole, outside apostrophe quotes, and is followed, after any blanks, by ';', ',' or '('. Case is
// ignored in the match. Before ')' or as the start of a longer word it stays, so "(A long, B
// long)" changes only A.
TEST(SqlDialect, ReplaceTypeWordCases)
{
    const struct {
        const char* text;
        const char* jet;
        const char* server;
        const char* out;
    } cases[] = {
        {"a LONG;", "long", "int", "a int;"},
        {"(A long, B long)", "long", "int", "(A int, B long)"},
        {"x text(5), y Text ,", "text", "nvarchar", "x nvarchar(5), y nvarchar ,"},
        {"x long)", "long", "int", "x long)"},
        {"x longtext;", "long", "int", "x longtext;"},
        {"x image,", "image", "image", "x image,"},
        {"d 'a long time' long;", "long", "int", "d 'a long time' int;"},
    };
    for (const auto& c : cases) {
        QString work = QString::fromUtf8(c.text);
        // The jet and server words are passed as Latin-1; only the working text is UTF-8.
        ReplaceTypeWord(work, QString::fromLatin1(c.jet), QString::fromLatin1(c.server));
        EXPECT_EQ(work, QString::fromUtf8(c.out)) << c.text;
    }
}

// TranslateForJet also trims and terminates but keeps double quotes and True. It splits each '|'
// out as " & Chr(124) & ". The third case shows an existing semicolon is not doubled.
TEST(SqlDialect, TranslateForJetCases)
{
    const Case cases[] = {
        {" SELECT 1 ", "SELECT 1;"},
        {"UPDATE t SET a = \"x|y\"", "UPDATE t SET a = \"x\" & Chr(124) & \"y\";"},
        {"SELECT 'a|b';", "SELECT 'a\" & Chr(124) & \"b';"},
    };
    testsupport::RecordingServices services;
    for (const Case& c : cases)
        EXPECT_EQ(TranslateForJet(&services, QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Positions are 1-based. A position is inside only when it lies strictly between an apostrophe and
// its partner, so the apostrophes themselves are outside. A lone apostrophe with no partner makes
// nothing inside.
TEST(SqlDialect, IsInsideQuotesCases)
{
    const QString ab = QStringLiteral("'ab'");
    EXPECT_FALSE(IsInsideQuotes(ab, 1));
    EXPECT_TRUE(IsInsideQuotes(ab, 2));
    EXPECT_TRUE(IsInsideQuotes(ab, 3));
    EXPECT_FALSE(IsInsideQuotes(ab, 4));
    const QString lone = QStringLiteral("a'bc");
    for (qint32 p = 1; p <= 4; ++p)
        EXPECT_FALSE(IsInsideQuotes(lone, p)) << p;
    // Because apostrophes pair left to right, the doubled apostrophe reads as a close and a reopen
    // rather than one escaped character. That is why 3 is outside and 5 inside.
    const QString doubled = QStringLiteral("'a''b'"); // pairs (1,3) and (4,6)
    EXPECT_TRUE(IsInsideQuotes(doubled, 2));
    EXPECT_FALSE(IsInsideQuotes(doubled, 3));
    EXPECT_TRUE(IsInsideQuotes(doubled, 5));
    EXPECT_FALSE(IsInsideQuotes(doubled, 6));
}

TEST_F(AlbumFixture, SqdTransFollowsTheProvider)
{
    const QString stmt = QStringLiteral("  UPDATE Pictures SET PicDateConfirmed = True WHERE PicSource = \"a|b\"  ");
    // Jet 4.0: exactly as given
    EXPECT_EQ(sqdTrans(&services, stmt, album), stmt);
    // The lower-case SQL Server name is classified as plain Jet, so it too gets the text back
    // untrimmed and without a semicolon.
    EXPECT_EQ(sqdTrans(&services, stmt, connect(QStringLiteral("sqloledb.1"))), stmt);
    EXPECT_EQ(sqdTrans(&services, stmt, connect(QStringLiteral("SQLOLEDB.1"))),
              QStringLiteral("UPDATE Pictures SET PicDateConfirmed = 1 WHERE PicSource = 'a|b';"));
    // The Jet 3.51 form keeps True and the double-quoted text and only splits out the '|', then
    // trims and terminates.
    EXPECT_EQ(sqdTrans(&services, stmt, connect(QStringLiteral("Microsoft.Jet.OLEDB.3.51"))),
              QStringLiteral("UPDATE Pictures SET PicDateConfirmed = True WHERE PicSource = \"a\" & Chr(124) & \"b\";"));
    EXPECT_TRUE(services.calls.isEmpty());
}

// Each provider gets its own album file built from the sample pictures. The same Jet-style schema
// changes and update go through sqdTrans and run on it, and the results are read back. Whatever
// the rewriting did to the literal and the truth value, the stored values must be 'a|b' and true.
// EXIF_Make must be gone, and the added columns must have wide-text and single types.
TEST_F(AlbumFixture, AdaptedStatementsRunOnTheAlbumForEveryProvider)
{
    for (const QString& provider : {QStringLiteral("Microsoft.Jet.OLEDB.4.0"), QStringLiteral("SQLOLEDB.1"),
                                    QStringLiteral("Microsoft.Jet.OLEDB.3.51")}) {
        SCOPED_TRACE(provider.toStdString());
        // Replacing every dot keeps one extension and a distinct name per provider, e.g.
        // "Microsoft.Jet.OLEDB.4.0" gives "Microsoft_Jet_OLEDB_4_0.mdb" under folder.
        const QString file = folder + u'/' + QString(provider).replace(u'.', u'_') + QStringLiteral(".mdb");
        database::Connection c = database::createTestAlbum(file, database::sampleTestPictures(), provider);
        const QStringList statements = {
            QStringLiteral("ALTER TABLE EXIF_Comments DROP CONSTRAINT IDX_EXIF_Make;"),
            QStringLiteral("ALTER TABLE EXIF_Comments DROP COLUMN EXIF_Make;"),
            QStringLiteral("ALTER TABLE EXIF_Comments ADD COLUMN EXIF_ExposureTime Single NULL;"),
            QStringLiteral("CREATE INDEX IDX_EXIF_ExposureTime ON EXIF_Comments (EXIF_ExposureTime ASC) WITH IGNORE NULL;"),
            QStringLiteral("ALTER TABLE EXIF_Comments ADD COLUMN EXIF_Artist Text(64) NULL;"),
            QStringLiteral("UPDATE Pictures SET PicSource = \"a|b\", PicDateConfirmed = True WHERE PicDate < #2005-01-01#"),
        };
        // Each statement is adapted with the album's own connection, so the provider the album was
        // built with decides the rewriting.
        for (const QString& s : statements)
            c.Execute(sqdTrans(&services, s, c));
        // The expectations below hold only if picture 2 is matched by the update's date condition.
        database::Recordset rs = c.Execute(QStringLiteral("SELECT PicSource, PicDateConfirmed FROM Pictures WHERE PicID = 2"));
        EXPECT_EQ(rs.Fields(0).Value().toString(), QStringLiteral("a|b"));
        EXPECT_EQ(rs.Fields(1).Value(), QVariant(true));
        rs = c.Execute(QStringLiteral("SELECT * FROM EXIF_Comments"));
        // Asking a recordset for a dropped column must raise item-not-found rather than return an
        // empty field.
        EXPECT_EQ(raisedError([&] { rs.Fields(QStringLiteral("EXIF_Make")); }), database::ErrItemNotFound);
        EXPECT_EQ(rs.Fields(QStringLiteral("EXIF_Artist")).Type(), database::adVarWChar);
        EXPECT_EQ(rs.Fields(QStringLiteral("EXIF_ExposureTime")).Type(), database::adSingle);
    }
    // the primary key of the SQL Server form becomes a unique index here
    database::Connection sql = connect(QStringLiteral("SQLOLEDB.1"));
    // The key covers (PicId, Attribute), so the first insert succeeds and a second identical
    // insert must be refused with the unspecified-error number.
    sql.Execute(sqdTrans(&services, QStringLiteral("create unique index PK_Attr on Attributes (PicId, Attribute) with primary"), sql));
    sql.Execute(QStringLiteral("INSERT INTO Attributes (PicId, Attribute) VALUES (1, 'a')"));
    EXPECT_EQ(raisedError([&] { sql.Execute(QStringLiteral("INSERT INTO Attributes (PicId, Attribute) VALUES (1, 'a')")); }),
              database::ErrUnspecified);
    // Neither adapting nor executing any statement here reported through the application services.
    EXPECT_TRUE(services.calls.isEmpty());
}

// A date recogniser that raises makes the rewrite fail midway. The error must reach the caller
// with its number and a source naming the routine and sub-section, and be preserved exactly once.
// The two log lines are the terminated input and the text after the string-literal step: the
// literal became 'x' while the date was still untouched. The error is then logged without a
// message box and the record cleared.
TEST(SqlDialect, AFailedRewriteIsRaisedNotRunAsAnEmptyStatement)
{
    testsupport::RecordingServices services;
    // The recogniser is a process-wide hook; this one never returns and always raises.
    setDateRecogniser([](const QString&) -> bool { automation::raise(automation::ErrTypeMismatch); });
    const automation::Error e = errorRaisedBy([&] {
        TranslateToSqlServer(&services, QStringLiteral(" SELECT \"x\" FROM t WHERE d = #1/2/2003# "));
    });
    // Restored to the empty hook before any assertion can abort the test, so later tests do not
    // inherit the raising recogniser.
    setDateRecogniser({});
    EXPECT_EQ(e.number, automation::ErrTypeMismatch);
    EXPECT_EQ(e.source, QStringLiteral("Utilities/TranslateToSqlServer at line: 30 sub-section: Initialize"));
    // ASSERT rather than EXPECT, so first() below is never called on an empty list.
    ASSERT_EQ(services.count(QStringLiteral("AppErrorPreserve")), 1);
    // Only the first three arguments are compared: routine, sub-section and the error number as
    // text.
    EXPECT_EQ(services.callsTo(QStringLiteral("AppErrorPreserve")).first().args.mid(0, 3),
              (QStringList{QStringLiteral("Utilities/TranslateToSqlServer"), QStringLiteral("Initialize"),
                           QStringLiteral("13")}));
    EXPECT_EQ(services.logLines, (QStringList{QStringLiteral("SELECT \"x\" FROM t WHERE d = #1/2/2003#;"),
                                              QStringLiteral("SELECT 'x' FROM t WHERE d = #1/2/2003#;")}));
    // logged without a message, the record cleared
    EXPECT_EQ(services.callsTo(QStringLiteral("AppErrorLog")).first().args.first(), QStringLiteral("False"));
    EXPECT_EQ(services.count(QStringLiteral("AppErrorClear")), 1);
    EXPECT_EQ(services.count(QStringLiteral("Msgbox")), 0);
    EXPECT_FALSE(services.hasRecord());
}

// Through sqdTrans, a rewriter failure keeps its own number and a source from
// TranslateToSqlServer, and is preserved only once. A connection with nothing behind it makes
// sqdTrans raise object-not-set itself, with a source that is just its routine name. That failure
// is reported the same silent way.
TEST_F(AlbumFixture, SqdTransPassesFailuresOn)
{
    // the rewriter's failure reaches the caller once, logged once
    database::Connection sql = connect(QStringLiteral("SQLOLEDB.1"));
    setDateRecogniser([](const QString&) -> bool { automation::raise(automation::ErrOverflow); });
    automation::Error e = errorRaisedBy([&] { sqdTrans(&services, QStringLiteral("SELECT #1/2/2003#"), sql); });
    setDateRecogniser({});
    EXPECT_EQ(e.number, automation::ErrOverflow);
    EXPECT_TRUE(e.source.startsWith(QStringLiteral("Utilities/TranslateToSqlServer")));
    EXPECT_EQ(services.count(QStringLiteral("AppErrorPreserve")), 1);

    // a connection that cannot tell its provider
    services.clear();
    e = errorRaisedBy([&] { sqdTrans(&services, QStringLiteral("SELECT 1"), database::Connection::Nothing()); });
    EXPECT_EQ(e.number, automation::ErrObjectNotSet);
    EXPECT_EQ(e.source, QStringLiteral("Utilities/sqdTrans"));
    ASSERT_EQ(services.count(QStringLiteral("AppErrorPreserve")), 1);
    EXPECT_EQ(services.callsTo(QStringLiteral("AppErrorPreserve")).first().args.first(), QStringLiteral("Utilities/sqdTrans"));
    EXPECT_EQ(services.callsTo(QStringLiteral("AppErrorLog")).first().args.first(), QStringLiteral("False"));
    EXPECT_EQ(services.count(QStringLiteral("AppErrorClear")), 1);
    EXPECT_EQ(services.count(QStringLiteral("Msgbox")), 0);
}
