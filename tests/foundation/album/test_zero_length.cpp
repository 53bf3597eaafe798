// Letting text columns accept empty texts, through the catalogue of a real album.
#include "AlbumFixture.h"

#include "foundation/utilities/PictureRecord.h"

using namespace utilities;
using namespace albumtest;
using namespace database;

namespace {

// Keeps only the CRLF-separated lines that begin with the routine's name, dropping empty lines and
// any property listing, so tests can count error lines.
QStringList errorLines(const QString& text)
{
    QStringList out;
    for (const QString& l : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        if (l.startsWith(QStringLiteral("Utilities/SetTextFieldsAllowZeroLength")))
            out.append(l);
    return out;
}

} // namespace

// Success returns an empty text. The final insert stores '' in T, showing the text column now
// accepts an empty text. An empty table name walks every table, and a Jet 3.51 connection is
// handled through the same catalogue.
TEST_F(AlbumFixture, OnlyTextColumnsGetTheSetting)
{
    // Memo and number columns that refuse empty text would fail if they were touched.
    album.Execute(QStringLiteral("CREATE TABLE Mixed (T TEXT(10), M MEMO CHECK (M <> ''), N LONG CHECK (N <> ''))"));
    EXPECT_EQ(SetTextFieldsAllowZeroLength(album, path, QStringLiteral("Mixed")), QString());
    EXPECT_EQ(SetTextFieldsAllowZeroLength(album, path, QStringLiteral("EXIF_Comments")), QString());
    // every provider text goes through the catalogue; every table without a name
    EXPECT_EQ(SetTextFieldsAllowZeroLength(connect(QStringLiteral("Microsoft.Jet.OLEDB.3.51")), path, QString()),
              QString());
    album.Execute(QStringLiteral("INSERT INTO Mixed (T, M, N) VALUES ('', 'x', 1)"));
}

// A missing table gives four error lines: the lookup failure and three follow-on failures from the
// unset table and the walk that never began. The text holds exactly four CRLFs, one per line, and
// no property listing.
TEST_F(AlbumFixture, AMissingTableGivesSeveralLinesAndNoPropertyList)
{
    const QString text = SetTextFieldsAllowZeroLength(album, path, QStringLiteral("NoSuchTable"));
    const QStringList l = errorLines(text);
    ASSERT_EQ(l.size(), 4) << qPrintable(text);
    EXPECT_EQ(l[0], QStringLiteral("Utilities/SetTextFieldsAllowZeroLength Field:  3265 at line: 50 ")
                        + errorDescription(ErrItemNotFound));
    EXPECT_TRUE(l[1].startsWith(QStringLiteral("Utilities/SetTextFieldsAllowZeroLength Field:  91 at line: 60 ")));
    // the walk that did not start: its type test fails and the item is skipped
    EXPECT_TRUE(l[2].startsWith(QStringLiteral("Utilities/SetTextFieldsAllowZeroLength Field:  91 at line: 70 ")));
    // and the walk's end, which has nothing to advance
    EXPECT_EQ(l[3], QStringLiteral("Utilities/SetTextFieldsAllowZeroLength Field:  92 at line: 120 For loop not initialized"));
    EXPECT_FALSE(text.contains(QStringLiteral("ADOX Property Error")));
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 4);
}

// A and B refuse '' through their CHECKs, so setting the property fails on both while C adds
// nothing. Only the first failure gets the "ADOX Property Error" header and its tab-indented name
// = value list. The text ends in CRLF, so the split leaves an empty last item.
TEST_F(AlbumFixture, TheFirstPropertyFailureListsTheColumnsProperties)
{
    album.Execute(QStringLiteral("CREATE TABLE Strict (A TEXT(5) CHECK (A <> ''), B TEXT(5) CHECK (length(B) > 0), C TEXT(5))"));
    const QString text = SetTextFieldsAllowZeroLength(album, path, QStringLiteral("Strict"));
    const QStringList all = text.split(QStringLiteral("\r\n"));
    ASSERT_GE(all.size(), 10) << qPrintable(text);
    EXPECT_TRUE(all[0].startsWith(QStringLiteral("Utilities/SetTextFieldsAllowZeroLength Field: A -2147217887 at line: 100 ")));
    EXPECT_EQ(all[1], QStringLiteral("ADOX Property Error on: Strict.A"));
    EXPECT_EQ(all[2], QStringLiteral("\tAutoincrement = False"));
    EXPECT_EQ(all[3], QStringLiteral("\tDefault = Error converting property value to string"));
    EXPECT_EQ(all[4], QStringLiteral("\tFixed Length = False"));
    EXPECT_EQ(all[5], QStringLiteral("\tNullable = True"));
    EXPECT_EQ(all[6], QStringLiteral("\tJet OLEDB:Allow Zero Length = False"));
    EXPECT_EQ(all[7], QStringLiteral("\tJet OLEDB:Compressed UNICODE Strings = False"));
    EXPECT_TRUE(all[8].startsWith(QStringLiteral("Utilities/SetTextFieldsAllowZeroLength Field: B -2147217887 at line: 100 ")));
    EXPECT_EQ(all[9], QString());
    EXPECT_EQ(text.count(QStringLiteral("ADOX Property Error")), 1);

    // across every table: the same two failures, named by their own table
    const QString every = SetTextFieldsAllowZeroLength(album, path, QString());
    EXPECT_EQ(errorLines(every).size(), 2);
    EXPECT_TRUE(every.contains(QStringLiteral("at line: 180 ")));
    EXPECT_TRUE(every.contains(QStringLiteral("ADOX Property Error on: Strict.A\r\n")));
}

// A connection with nothing behind it fails before any column is reached, so no property list can
// be added.
TEST_F(AlbumFixture, AFirstFailureElsewhereAddsNoPropertyList)
{
    album.Execute(QStringLiteral("CREATE TABLE Strict (A TEXT(5) CHECK (A <> ''))"));
    const QString text = SetTextFieldsAllowZeroLength(Connection::Nothing(), path, QStringLiteral("Strict"));
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains(QStringLiteral("ADOX Property Error")));
    EXPECT_TRUE(errorLines(text).first().contains(QStringLiteral(" 91 at line: 20 ")));
}

// All 120 columns refuse ''. The routine stops after 100 error lines, C0 through C99. The CRLF
// count is those 100 lines plus 7 for the single property block: its header and six properties.
TEST_F(AlbumFixture, OneHundredFailuresEndTheRoutine)
{
    QStringList cols;
    for (int i = 0; i < 120; ++i)
        cols.append(QStringLiteral("C%1 TEXT(5) CHECK (C%1 <> '')").arg(i));
    album.Execute(QStringLiteral("CREATE TABLE Wide (") + cols.join(QStringLiteral(", ")) + u')');
    const QString text = SetTextFieldsAllowZeroLength(album, path, QStringLiteral("Wide"));
    const QStringList l = errorLines(text);
    EXPECT_EQ(l.size(), 100);
    EXPECT_TRUE(l.last().contains(QStringLiteral("Field: C99 ")));
    EXPECT_EQ(text.count(QStringLiteral("ADOX Property Error on: Wide.C0\r\n")), 1);
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 100 + 7);
}
