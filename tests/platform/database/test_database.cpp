// The album database layer against real SQLite album files.
#include "controls/fundamentals/ReportConnection.h"
#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/database/Catalog.h"
#include "platform/database/Command.h"
#include "platform/database/Connection.h"
#include "platform/database/Recordset.h"
#include "platform/database/ReportAdapter.h"
#include "platform/database/TestAlbum.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <functional>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace database;
using testsupport::errorRaisedBy;
using testsupport::raisedError;

namespace {

// Fixture shared by the tests below. SetUp creates the album at folder/album.mdb through
// createTestAlbum and keeps the open connection it returns, so every test starts with an open
// album. The tests rely on its three pictures: 1 beach.jpg, 2 castle.jpg and 3 garden.jpg.
class AlbumDatabase : public ::testing::Test {
protected:
    // The order matters: path is built from folder, and createTestAlbum needs path before it can
    // make the album.
    void SetUp() override
    {
        // Folder the album lives in. Tests also plant other files here, such as missing, junk or
        // link names and a Latin-1 subfolder.
        folder = testsupport::makeFolder(QStringLiteral("album"));
        path = folder + QStringLiteral("/album.mdb");
        album = createTestAlbum(path);
    }
    // Folder holding the album; other files a test makes go here too.
    QString folder;
    // The album file's path. Tests compare it with DataSource and ConnectionString and overwrite
    // it behind the connection in the disk error test.
    QString path;
    // Open connection to the album. Closing it also closes record sets opened on it, as
    // ClosedObjectsRefuseWork shows.
    Connection album;
};

} // namespace

// ---------------------------------------------------------------------------------
// Connection

TEST_F(AlbumDatabase, ConnectionKeepsTheHostsProviderAndReportsItsProperties)
{
    // The connection reports the Jet provider text it was given, while DBMS Name below shows that
    // SQLite answers underneath.
    EXPECT_EQ(album.Provider(), QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    EXPECT_EQ(album.ConnectionString(), albumConnectionString(path));
    EXPECT_EQ(album.DataSource(), path);
    EXPECT_EQ(album.State(), adStateOpen);
    // Property lookup ignores letter case: the lowercase "dbms version" on the next line must
    // still return a non-empty value.
    EXPECT_EQ(album.Properties(QStringLiteral("DBMS Name")).toString(), QStringLiteral("SQLite"));
    EXPECT_FALSE(album.Properties(QStringLiteral("dbms version")).toString().isEmpty());
    // Every name that PropertyNames lists must resolve to a valid value, so the name list and the
    // lookup stay in step.
    for (const QString& name : album.PropertyNames())
        EXPECT_TRUE(album.Properties(name).isValid()) << qPrintable(name);
    // An unknown property name raises ErrItemNotFound instead of returning an empty value.
    EXPECT_EQ(raisedError([&] { album.Properties(QStringLiteral("No Such Property")); }), ErrItemNotFound);
    // The provider cannot change while the connection is open; setProvider raises ErrObjectOpen.
    EXPECT_EQ(raisedError([&] { album.setProvider(QStringLiteral("x")); }), ErrObjectOpen);

    // Another connection to the same file, under another provider text.
    Connection sql;
    // A second connection to the same file with another provider text; Provider gives that text
    // back as it was passed.
    sql.Open(albumConnectionString(path, QStringLiteral("SQLOLEDB.1")));
    EXPECT_EQ(sql.Provider(), QStringLiteral("SQLOLEDB.1"));
    sql.Close();
    EXPECT_EQ(sql.State(), adStateClosed);
    // Once closed, Execute raises ErrConnectionUnusable, while a second Close raises
    // ErrObjectClosed. The two misuses are told apart.
    EXPECT_EQ(raisedError([&] { sql.Execute(QStringLiteral("SELECT 1")); }), ErrConnectionUnusable);
    EXPECT_EQ(raisedError([&] { sql.Close(); }), ErrObjectClosed);
    // Nothing() yields a connection that is not set; any member on it raises
    // automation::ErrObjectNotSet.
    EXPECT_EQ(raisedError([&] { Connection::Nothing().Provider(); }), automation::ErrObjectNotSet);
}

// Both a missing file and a file that is no database fail with ErrUnspecified; only the
// description tells which.
TEST_F(AlbumDatabase, OpeningWhatIsNoAlbumFails)
{
    Connection c;
    // The failure also leaves exactly one entry in the connection's Errors collection.
    automation::Error e = errorRaisedBy([&] { c.Open(albumConnectionString(folder + QStringLiteral("/missing.mdb"))); });
    EXPECT_EQ(e.number, ErrUnspecified);
    EXPECT_TRUE(e.description.startsWith(QStringLiteral("Could not find file")));
    EXPECT_EQ(c.Errors().Count(), 1);

    // 4096 bytes of 'x' carry no database header, so the engine reports an unrecognized format and
    // the connection stays closed.
    const QString junk = testsupport::writeFile(folder + QStringLiteral("/junk.mdb"), QByteArray(4096, 'x'));
    e = errorRaisedBy([&] { c.Open(albumConnectionString(junk)); });
    EXPECT_EQ(e.number, ErrUnspecified);
    EXPECT_TRUE(e.description.startsWith(QStringLiteral("Unrecognized database format"))) << qPrintable(e.description);
    EXPECT_EQ(c.State(), adStateClosed);
}

// Each engine refusal raises an error and records the same error as the single item in Errors.
TEST_F(AlbumDatabase, EngineRefusalsFillTheErrorsCollection)
{
    automation::Error e = errorRaisedBy([&] { album.Execute(QStringLiteral("SELECT * FROM NoSuchTable")); });
    EXPECT_EQ(e.number, ErrNoSuchTable);
    ASSERT_EQ(album.Errors().Count(), 1);
    // The collected item mirrors the raised error's number, description and source; HelpContext is
    // 0 and HelpFile is empty.
    const ErrorItem item = album.Errors().Item(0);
    EXPECT_EQ(item.Number, ErrNoSuchTable);
    EXPECT_EQ(item.Description, e.description);
    EXPECT_EQ(item.Source, e.source);
    EXPECT_EQ(item.HelpContext, 0);
    EXPECT_TRUE(item.HelpFile.isEmpty());
    // With one item, index 1 is out of range and raises ErrItemNotFound.
    EXPECT_EQ(raisedError([&] { album.Errors().Item(1); }), ErrItemNotFound);

    // The misspelt keyword is a command text error. The count stays at 1, not 2, because each
    // operation clears the collection first.
    e = errorRaisedBy([&] { album.Execute(QStringLiteral("SELEC oops")); });
    EXPECT_EQ(e.number, ErrCommandText);
    EXPECT_EQ(album.Errors().Count(), 1); // each operation starts afresh

    e = errorRaisedBy([&] { album.Execute(QStringLiteral("CREATE UNIQUE INDEX PrimaryKey2 ON Keywords (PicId)")); });
    EXPECT_EQ(e.number, ErrUnspecified); // duplicate values (picture 1 has two keywords)
    // Clear empties the collection without a new operation.
    album.Errors().Clear();
    EXPECT_EQ(album.Errors().Count(), 0);
}

// The adapter presents the connection through the error report's interface, read through a plain
// interface pointer.
TEST_F(AlbumDatabase, ReportAdapterShowsTheConnectionToTheErrorReport)
{
    using Adapter = ReportAdapter<tessaly::IReportConnection, tessaly::ConnectionError>;
    // The adapter is built before the error happens yet reports it, so it reads the connection's
    // collection when asked.
    auto adapter = std::make_shared<Adapter>(album);
    std::shared_ptr<tessaly::IReportConnection> report = adapter;
    errorRaisedBy([&] { album.Execute(QStringLiteral("SELECT * FROM NoSuchTable")); });
    ASSERT_EQ(report->Errors().size(), 1);
    EXPECT_EQ(report->Errors().first().Number, ErrNoSuchTable);
    EXPECT_EQ(report->Provider(), album.Provider());
    EXPECT_EQ(report->ConnectionString(), album.ConnectionString());
    EXPECT_EQ(report->Property(QStringLiteral("DBMS Name")).toString(), QStringLiteral("SQLite"));
    // ClearErrors acts on the connection itself: afterwards the album's own collection is empty.
    report->ClearErrors();
    EXPECT_EQ(album.Errors().Count(), 0);
}

// ---------------------------------------------------------------------------------
// Record sets: position, fields, types

TEST_F(AlbumDatabase, FieldsCarryTheirTypesSizesAndValues)
{
    // openPicturesTable gives the Pictures table with an index (Seek works on it), positioned on
    // picture 1.
    Recordset rs = openPicturesTable(album);
    ASSERT_FALSE(rs.Eof());
    // Column types map to ADO type codes: integer, wide text, long wide text, date, boolean and
    // small integer.
    EXPECT_EQ(rs.Fields(QStringLiteral("PicID")).Type(), adInteger);
    EXPECT_EQ(rs.Fields(QStringLiteral("PicFilename")).Type(), adVarWChar);
    // DefinedSize gives a text column's declared length. The limit of 2 on PicDriveLetter is what
    // later refuses "CDE".
    EXPECT_EQ(rs.Fields(QStringLiteral("PicFilename")).DefinedSize(), 255);
    EXPECT_EQ(rs.Fields(QStringLiteral("PicDriveLetter")).DefinedSize(), 2);
    EXPECT_EQ(rs.Fields(QStringLiteral("PicDescription")).Type(), adLongVarWChar);
    EXPECT_EQ(rs.Fields(QStringLiteral("PicDate")).Type(), adDate);
    EXPECT_EQ(rs.Fields(QStringLiteral("PicDateConfirmed")).Type(), adBoolean);
    EXPECT_EQ(rs.Fields(QStringLiteral("PicDriveType")).Type(), adSmallInt);
    EXPECT_FALSE(rs.Fields(QStringLiteral("PicID")).Nullable());
    EXPECT_TRUE(rs.Fields(QStringLiteral("PicSource")).Nullable());

    // Field lookup by name ignores case: "picid" finds PicID.
    EXPECT_EQ(rs.Fields(QStringLiteral("picid")).Value(), QVariant(1));
    EXPECT_EQ(rs.Fields(QStringLiteral("PicFilename")).Value(), QVariant(QStringLiteral("beach.jpg")));
    EXPECT_EQ(rs.Fields(QStringLiteral("PicDate")).Value().toDateTime(), QDateTime(QDate(2003, 7, 4), QTime(9, 5)));
    EXPECT_EQ(rs.Fields(QStringLiteral("PicDateConfirmed")).Value(), QVariant(true));
    // PicSource holds no value, and isNull reports it as null rather than as empty text.
    EXPECT_TRUE(isNull(rs.Fields(QStringLiteral("PicSource")).Value()));
    // 0x1234ABCD is 305441741 and fits in an int, so the value comes back unchanged.
    EXPECT_EQ(rs.Fields(QStringLiteral("PicDriveSerial")).Value().toInt(), 0x1234ABCD);

    EXPECT_EQ(raisedError([&] { rs.Fields(QStringLiteral("Nope")); }), ErrItemNotFound);
    QStringList names;
    // Iterating Fields yields every column in table order: 20 in all, PicID first.
    for (const Field f : rs.Fields())
        names.append(f.Name());
    EXPECT_EQ(names.first(), QStringLiteral("PicID"));
    EXPECT_EQ(names.size(), 20);
}

TEST_F(AlbumDatabase, PositionBofEofAndNoCurrentRecord)
{
    Recordset rs = openPicturesTable(album);
    EXPECT_FALSE(rs.Bof());
    // This cursor knows its count: 3 pictures.
    EXPECT_EQ(rs.RecordCount(), 3);
    rs.MoveLast();
    // Moving past the last row sets Eof. There is then no current row, so both Value and another
    // MoveNext raise ErrNoCurrentRecord.
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(raisedError([&] { rs.Fields(QStringLiteral("PicID")).Value(); }), ErrNoCurrentRecord);
    EXPECT_EQ(raisedError([&] { rs.MoveNext(); }), ErrNoCurrentRecord);
    // MovePrevious from the end lands back on the last row, picture 3.
    rs.MovePrevious();
    EXPECT_EQ(rs.Fields(QStringLiteral("PicID")).Value().toInt(), 3);

    Recordset empty;
    // The parameter 99 matches no picture, so the set is at Bof and Eof at once, and even
    // MoveFirst has no row to reach.
    empty.Open(QStringLiteral("SELECT * FROM Pictures WHERE PicID = ?"), album, adOpenStatic, adLockReadOnly, adCmdText,
               {99});
    EXPECT_TRUE(empty.Bof());
    EXPECT_TRUE(empty.Eof());
    EXPECT_EQ(raisedError([&] { empty.MoveFirst(); }), ErrNoCurrentRecord);

    // Opened with the defaults, the set answers -1 for its count and refuses to move backward with
    // ErrContext.
    Recordset forward;
    forward.Open(QStringLiteral("SELECT PicID FROM Pictures"), album);
    EXPECT_EQ(forward.RecordCount(), -1);
    EXPECT_EQ(raisedError([&] { forward.MovePrevious(); }), ErrContext);
}

// After Close, every member that needs the open set raises ErrObjectClosed, including a second
// Close.
TEST_F(AlbumDatabase, ClosedObjectsRefuseWork)
{
    Recordset rs = openPicturesTable(album);
    // A Field taken before Close goes with its record set: its Value raises ErrObjectClosed too.
    Field f = rs.Fields(QStringLiteral("PicID"));
    rs.Close();
    EXPECT_EQ(rs.State(), adStateClosed);
    EXPECT_EQ(raisedError([&] { rs.Eof(); }), ErrObjectClosed);
    EXPECT_EQ(raisedError([&] { rs.MoveFirst(); }), ErrObjectClosed);
    EXPECT_EQ(raisedError([&] { f.Value(); }), ErrObjectClosed);
    EXPECT_EQ(raisedError([&] { rs.Supports(adSeek); }), ErrObjectClosed);
    EXPECT_EQ(raisedError([&] { rs.ActiveCommand(); }), ErrObjectClosed);
    EXPECT_EQ(raisedError([&] { rs.Close(); }), ErrObjectClosed);
    // Opened again as it was, with its index.
    rs.Open();
    // After reopening, the set supports Seek again, so the index was kept across Close.
    EXPECT_EQ(rs.State(), adStateOpen);
    EXPECT_TRUE(rs.Supports(adSeek));
    rs.Seek(QVariant(3));
    EXPECT_EQ(rs.Fields(QStringLiteral("PicID")).Value().toInt(), 3);
    // A closed connection closes its record sets.
    album.Close();
    EXPECT_EQ(rs.State(), adStateClosed);
    EXPECT_EQ(raisedError([&] { rs.Fields(QStringLiteral("PicID")).Value(); }), ErrObjectClosed);
}

// ---------------------------------------------------------------------------------
// Seek, Find, Requery, deleted rows

TEST_F(AlbumDatabase, SeekOnTheChosenIndex)
{
    // The table from openPicturesTable supports both Seek and Index.
    Recordset rs = openPicturesTable(album);
    EXPECT_TRUE(rs.Supports(adSeek));
    EXPECT_TRUE(rs.Supports(adIndex));
    // adSeekFirstEQ finds the first row whose key equals 2, which is castle.jpg.
    rs.Seek(QVariant(2), adSeekFirstEQ);
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Fields(QStringLiteral("PicFilename")).Value().toString(), QStringLiteral("castle.jpg"));
    // The text "3" is converted to the index column's integer type before the seek.
    rs.Seek(QVariant(QStringLiteral("3")));
    EXPECT_EQ(rs.Fields(QStringLiteral("PicID")).Value().toInt(), 3);
    // A key that no row has leaves the set at Eof.
    rs.Seek(QVariant(42));
    EXPECT_TRUE(rs.Eof());
    // adSeekAfter takes the first key greater than 2, which is 3; adSeekBefore takes the last key
    // less than 2, which is 1.
    rs.Seek(QVariant(2), adSeekAfter);
    EXPECT_EQ(rs.Fields(QStringLiteral("PicID")).Value().toInt(), 3);
    rs.Seek(QVariant(2), adSeekBefore);
    EXPECT_EQ(rs.Fields(QStringLiteral("PicID")).Value().toInt(), 1);

    // A key that cannot become the index column's type: a multiple-step failure.
    const automation::Error e = errorRaisedBy([&] { rs.Seek(QVariant(QStringLiteral("abc"))); });
    // The failed conversion also leaves one entry in the connection's Errors.
    EXPECT_EQ(e.number, ErrMultipleStep);
    EXPECT_EQ(album.Errors().Count(), 1);
    // Two key values against an index of one column also raise ErrMultipleStep.
    EXPECT_EQ(raisedError([&] { rs.Seek(QVariantList{1, 2}); }), ErrMultipleStep);

    // A row added since the record set was opened is found too.
    TestPicture p;
    // Picture 10 is added through the connection after the set was opened, and the following Seek
    // still reaches it.
    p.PicID = 10;
    p.PicFilename = QStringLiteral("new.jpg");
    addTestPicture(album, p);
    rs.Seek(QVariant(10));
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Fields(QStringLiteral("PicFilename")).Value().toString(), QStringLiteral("new.jpg"));

    // No seeking without a table opened directly.
    Recordset table;
    // Opened with adCmdTable the set cannot seek; only adCmdTableDirect offers Seek.
    table.Open(QStringLiteral("Pictures"), album, adOpenKeyset, adLockOptimistic, adCmdTable);
    EXPECT_FALSE(table.Supports(adSeek));
    EXPECT_EQ(raisedError([&] { table.Seek(QVariant(1)); }), ErrNotSupported);
    Recordset noIndex;
    // adCmdTableDirect without a chosen index still refuses Seek, and choosing an unknown index
    // raises ErrItemNotFound.
    noIndex.Open(QStringLiteral("Pictures"), album, adOpenKeyset, adLockOptimistic, adCmdTableDirect);
    EXPECT_EQ(raisedError([&] { noIndex.Seek(QVariant(1)); }), ErrNotSupported);
    EXPECT_EQ(raisedError([&] { noIndex.setIndex(QStringLiteral("NoSuchIndex")); }), ErrItemNotFound);
}

TEST_F(AlbumDatabase, IndexOrdersTheRows)
{
    Recordset rs;
    rs.Open(QStringLiteral("Pictures"), album, adOpenKeyset, adLockOptimistic, adCmdTableDirect);
    // The index is created after the set was opened; setIndex still finds it and reorders the
    // rows.
    album.Execute(QStringLiteral("CREATE INDEX ByName ON Pictures (PicFilename)"));
    rs.setIndex(QStringLiteral("ByName"));
    QStringList names;
    // Walking the set in ByName order gives the file names alphabetically.
    for (; !rs.Eof(); rs.MoveNext())
        names.append(rs.Fields(QStringLiteral("PicFilename")).Value().toString());
    EXPECT_EQ(names, (QStringList{QStringLiteral("beach.jpg"), QStringLiteral("castle.jpg"), QStringLiteral("garden.jpg")}));
    rs.Seek(QVariant(QStringLiteral("GARDEN.JPG"))); // texts compare without regard to letter case
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Fields(QStringLiteral("PicID")).Value().toInt(), 3);
}

// Find searches from the current row in the given direction. When nothing matches it ends at Eof;
// it does not wrap round.
TEST_F(AlbumDatabase, FindForwardFromTheCurrentRow)
{
    Recordset rs;
    rs.Open(QStringLiteral("SELECT * FROM Pictures ORDER BY PicID"), album, adOpenDynamic, adLockOptimistic);
    // The criterion has the form [Column]='value'; a quoted number matches the integer PicID 2.
    rs.Find(QStringLiteral("[PicID]='2'"));
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Fields(QStringLiteral("PicFilename")).Value().toString(), QStringLiteral("castle.jpg"));
    // forward only: picture 1 lies behind
    rs.Find(QStringLiteral("[PicID]='1'"));
    EXPECT_TRUE(rs.Eof());
    rs.MoveFirst();
    rs.Find(QStringLiteral("[PicID]='1'"));
    EXPECT_EQ(rs.Fields(QStringLiteral("PicID")).Value().toInt(), 1);
    rs.Find(QStringLiteral("[PicID]='1'"), 1); // skipping the current row
    EXPECT_TRUE(rs.Eof());

    rs.MoveFirst();
    // The string criterion picks picture 2 as the first row from the top that matches.
    rs.Find(QStringLiteral("PicDriveVolLab = 'holiday cd'"));
    EXPECT_EQ(rs.Fields(QStringLiteral("PicID")).Value().toInt(), 2);
    rs.MoveFirst();
    // In LIKE, '*' stands for any run of characters: 'gar*' matches garden.jpg, which is picture
    // 3.
    rs.Find(QStringLiteral("PicFilename LIKE 'gar*'"));
    EXPECT_EQ(rs.Fields(QStringLiteral("PicID")).Value().toInt(), 3);
    rs.MoveFirst();
    // A date between # signs. Picture 1 dates from 2003, so picture 3 is the first later than 1
    // January 2005.
    rs.Find(QStringLiteral("PicDate > #1/1/2005#"));
    EXPECT_EQ(rs.Fields(QStringLiteral("PicID")).Value().toInt(), 3);
    rs.MoveLast();
    // Searching backward from picture 3, the strict "< 3" skips the current row and stops at 2.
    rs.Find(QStringLiteral("[PicID] < 3"), 0, adSearchBackward);
    EXPECT_EQ(rs.Fields(QStringLiteral("PicID")).Value().toInt(), 2);

    // A criterion joined with OR, and one naming an unknown column, are both refused with
    // ErrArguments.
    EXPECT_EQ(raisedError([&] { rs.Find(QStringLiteral("PicID = 1 OR 1=1")); }), ErrArguments);
    EXPECT_EQ(raisedError([&] { rs.Find(QStringLiteral("[Nope]='1'")); }), ErrArguments);
}

// Skip counts at the ends of the 32-bit range must neither overflow nor wrap round to a row.
TEST_F(AlbumDatabase, FindWithSkipsAtTheEdgesOf32Bits)
{
    Recordset rs;
    rs.Open(QStringLiteral("SELECT * FROM Pictures ORDER BY PicID"), album, adOpenDynamic, adLockOptimistic);
    rs.MoveLast();
    // The smallest skip has no opposite: refused, the position stays.
    EXPECT_EQ(raisedError([&] { rs.Find(QStringLiteral("[PicID] > 0"), std::numeric_limits<qint32>::min(), adSearchBackward); }),
              automation::ErrInvalidCall);
    EXPECT_EQ(raisedError([&] { rs.Find(QStringLiteral("[PicFilename] LIKE '*'"), std::numeric_limits<qint32>::min()); }),
              automation::ErrInvalidCall);
    // The refused calls did not move the set: it is still on picture 3, where MoveLast put it.
    EXPECT_EQ(rs.Fields(QStringLiteral("PicID")).Value().toInt(), 3);
    // Skips beyond either end find nothing.
    const struct {
        const char* criterion;
        qint32 skip;
        qint32 direction;
        bool eof;
    } cases[] = {
        {"[PicID] > 0", std::numeric_limits<qint32>::max(), adSearchForward, true},
        {"[PicID] > 0", std::numeric_limits<qint32>::max(), adSearchBackward, false},
        {"[PicID] > 0", std::numeric_limits<qint32>::min() + 1, adSearchBackward, false},
        {"[PicID] > 0", std::numeric_limits<qint32>::min() + 1, adSearchForward, true},
    };
    // Every case starts again from the last row. Whatever the skip's sign, a forward search ends
    // at Eof and a backward one at Bof.
    for (const auto& c : cases) {
        rs.MoveLast();
        rs.Find(QString::fromLatin1(c.criterion), c.skip, c.direction);
        EXPECT_EQ(rs.Eof(), c.eof) << c.skip << " " << c.direction;
        EXPECT_EQ(rs.Bof(), !c.eof) << c.skip << " " << c.direction;
    }
}

TEST_F(AlbumDatabase, FindCriterionIsAValueNotStatementText)
{
    // The file name carries quotes and the text '1'='1, which the criterion must match as part of
    // a value.
    TestPicture p;
    p.PicID = 7;
    p.PicFilename = QStringLiteral("O'Neil's '1'='1.jpg");
    addTestPicture(album, p);
    Recordset rs;
    rs.Open(QStringLiteral("SELECT * FROM Pictures"), album, adOpenDynamic, adLockOptimistic);
    // Each quote inside the quoted literal is doubled. The search must find picture 7 by its exact
    // name and not treat '1'='1 as a condition.
    rs.Find(QStringLiteral("[PicFilename]='O''Neil''s ''1''=''1.jpg'"));
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Fields(QStringLiteral("PicID")).Value().toInt(), 7);
    // A copy of rows (a join) compares the same way.
    Recordset joined;
    // A join gives a static read-only copy of rows, so the set reports no update support.
    joined.Open(QStringLiteral("SELECT p.PicID, k.Keyword FROM Pictures p, Keywords k WHERE p.PicID = k.PicId"), album,
                adOpenStatic, adLockReadOnly);
    EXPECT_FALSE(joined.Supports(adUpdate));
    // On the copy too, the value comparison ignores letter case: 'SUMMER' finds 'summer'.
    joined.Find(QStringLiteral("[Keyword]='SUMMER'"));
    ASSERT_FALSE(joined.Eof());
    EXPECT_EQ(joined.Fields(QStringLiteral("Keyword")).Value().toString(), QStringLiteral("summer"));
}

TEST_F(AlbumDatabase, DeletedRowsShowThemselves)
{
    Recordset rs = openPicturesTable(album);
    // The set stands on picture 2 when a separate statement deletes that row.
    rs.Seek(QVariant(2));
    album.Execute(QStringLiteral("DELETE FROM Pictures WHERE PicID = 2"));
    // Reading the deleted current row raises ErrRowDeleted and records one error.
    automation::Error e = errorRaisedBy([&] { rs.Fields(QStringLiteral("PicID")).Value(); });
    EXPECT_EQ(e.number, ErrRowDeleted);
    EXPECT_EQ(album.Errors().Count(), 1);
    // Find cannot start from a deleted row either.
    EXPECT_EQ(raisedError([&] { rs.Find(QStringLiteral("[PicID]='3'")); }), ErrRowDeleted);
    // Moving on still works: the next row, picture 3, reads normally.
    rs.MoveNext();
    EXPECT_EQ(rs.Fields(QStringLiteral("PicID")).Value().toInt(), 3);
    // Requery rebuilds the set from the table: 2 rows remain, and it starts again on picture 1.
    rs.Requery();
    EXPECT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.Fields(QStringLiteral("PicID")).Value().toInt(), 1);

    // Deleting through the record set leaves the deleted row current.
    rs.Delete();
    EXPECT_EQ(raisedError([&] { rs.Fields(QStringLiteral("PicFilename")).Value(); }), ErrRowDeleted);
}

// A damaged file surfaces as ErrUnspecified with the text "Disk or network error.".
TEST_F(AlbumDatabase, DiskErrorsAreReportedAsSuch)
{
    Recordset rs = openPicturesTable(album);
    // The album's file is overwritten behind the connection's back.
    {
        // The first 8192 bytes of the album file are overwritten with 0xA5 while the record set
        // stays open.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(QByteArray(8192, '\xA5'));
    }
    // The Seek has to read the damaged file, so this is where the error shows.
    const automation::Error e = errorRaisedBy([&] { rs.Seek(QVariant(2)); });
    EXPECT_EQ(e.number, ErrUnspecified);
    EXPECT_EQ(e.description, QStringLiteral("Disk or network error."));
}

// ---------------------------------------------------------------------------------
// Changing rows

TEST_F(AlbumDatabase, FieldWritesConvertOrAreRefused)
{
    Recordset rs = openPicturesTable(album);
    // Texts are converted to each column's type: "1200" to an integer, and an ISO date text to a
    // date.
    rs.Fields(QStringLiteral("PicHeight")).setValue(QStringLiteral("1200"));
    rs.Fields(QStringLiteral("PicDateConfirmed")).setValue(false);
    rs.Fields(QStringLiteral("PicDate")).setValue(QStringLiteral("2001-02-03T04:05:06"));
    // The first write starts an edit. Value shows the new 1200, while OriginalValue keeps the
    // stored 480 until the edit is written.
    EXPECT_EQ(rs.EditMode(), adEditInProgress);
    EXPECT_EQ(rs.Fields(QStringLiteral("PicHeight")).Value(), QVariant(1200));
    EXPECT_EQ(rs.Fields(QStringLiteral("PicHeight")).OriginalValue(), QVariant(480));

    // refused: the field keeps its value
    EXPECT_EQ(raisedError([&] { rs.Fields(QStringLiteral("PicWidth")).setValue(QStringLiteral("wide")); }),
              ErrMultipleStep);
    EXPECT_EQ(rs.Fields(QStringLiteral("PicWidth")).Value(), QVariant(640));
    // "CDE" has 3 characters, but PicDriveLetter holds at most 2.
    EXPECT_EQ(raisedError([&] { rs.Fields(QStringLiteral("PicDriveLetter")).setValue(QStringLiteral("CDE")); }),
              ErrMultipleStep);
    EXPECT_EQ(raisedError([&] { rs.Fields(QStringLiteral("PicDate")).setValue(QStringLiteral("someday")); }),
              ErrMultipleStep);
    EXPECT_EQ(raisedError([&] { rs.Fields(QStringLiteral("PicRotate")).setValue(70000); }), ErrMultipleStep);

    rs.MoveNext(); // moving writes the edit
    EXPECT_EQ(rs.EditMode(), adEditNone);
    // A separate query shows what reached the album: the three converted values, and PicWidth
    // unchanged at 640.
    Recordset check = album.Execute(
        QStringLiteral("SELECT PicHeight, PicDateConfirmed, PicDate, PicWidth FROM Pictures WHERE PicID = 1"));
    EXPECT_EQ(check.Fields(0).Value(), QVariant(1200));
    EXPECT_EQ(check.Fields(1).Value(), QVariant(false));
    EXPECT_EQ(check.Fields(2).Value().toDateTime(), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
    EXPECT_EQ(check.Fields(3).Value(), QVariant(640));
}

TEST_F(AlbumDatabase, AddNewUpdateDeleteAndReadOnlySets)
{
    Recordset rs = openPicturesTable(album);
    // AddNew, then Update, writes the new row and leaves it current; the count rises from 3 to 4.
    rs.AddNew();
    rs.Fields(QStringLiteral("PicID")).setValue(20);
    rs.Fields(QStringLiteral("PicFilename")).setValue(QStringLiteral("added.jpg"));
    rs.Update();
    EXPECT_EQ(rs.Fields(QStringLiteral("PicFilename")).Value().toString(), QStringLiteral("added.jpg"));
    EXPECT_EQ(rs.RecordCount(), 4);

    // The engine's refusal: a second picture 20 breaks the unique index.
    rs.AddNew();
    rs.Fields(QStringLiteral("PicID")).setValue(20);
    // The engine refuses the duplicate on Update with ErrUnspecified, and the new row remains
    // pending.
    EXPECT_EQ(raisedError([&] { rs.Update(); }), ErrUnspecified);
    EXPECT_EQ(raisedError([&] { rs.Close(); }), ErrContext); // the edit is still pending
    // CancelUpdate discards the pending row; without it the set could not be closed.
    rs.CancelUpdate();

    Recordset ro;
    // A static read-only set refuses both a field write and AddNew with ErrNotSupported.
    ro.Open(QStringLiteral("SELECT * FROM Pictures"), album, adOpenStatic, adLockReadOnly);
    EXPECT_FALSE(ro.Supports(adUpdate));
    EXPECT_EQ(raisedError([&] { ro.Fields(QStringLiteral("PicFilename")).setValue(QStringLiteral("x")); }),
              ErrNotSupported);
    EXPECT_EQ(raisedError([&] { ro.AddNew(); }), ErrNotSupported);
}

// ---------------------------------------------------------------------------------
// Commands and the album's procedure

TEST_F(AlbumDatabase, StoredProcedureRunsAsItsQuery)
{
    // A stored procedure command is run as its query, with the @PicID parameter supplying the key.
    Command cmd;
    cmd.setActiveConnection(album);
    cmd.setCommandType(adCmdStoredProc);
    cmd.setCommandText(QStringLiteral("uspGetPicturesById"));
    // CreateParameter takes name, type, direction, size and value; the value 2 selects castle.jpg.
    cmd.Parameters().Append(cmd.CreateParameter(QStringLiteral("@PicID"), adInteger, adParamInput, 1, 2));
    Recordset rs;
    rs.Open(cmd, adOpenDynamic, adLockOptimistic, adOptionUnspecified);
    ASSERT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Fields(QStringLiteral("PicFilename")).Value().toString(), QStringLiteral("castle.jpg"));
    EXPECT_EQ(rs.ActiveCommand().CommandText(), QStringLiteral("uspGetPicturesById"));
    // The procedure's rows can be updated but not sought.
    EXPECT_TRUE(rs.Supports(adUpdate));
    EXPECT_FALSE(rs.Supports(adSeek));
    // PicSource is written here and read back below through a second command, which shows the
    // update reached the album.
    rs.Fields(QStringLiteral("PicSource")).setValue(QStringLiteral("scanner"));
    rs.Update();
    rs.Close();

    // a text key finds the same picture
    Command byText;
    byText.setActiveConnection(album);
    byText.setCommandType(adCmdStoredProc);
    byText.setCommandText(QStringLiteral("uspGetPicturesById"));
    // The same key as text "2" of size 1 finds the same picture.
    byText.Parameters().Append(byText.CreateParameter(QStringLiteral("@PicID"), adVarChar, adParamInput, 1,
                                                      QStringLiteral("2")));
    rs.Open(byText, adOpenDynamic, adLockOptimistic);
    EXPECT_EQ(rs.Fields(QStringLiteral("PicSource")).Value().toString(), QStringLiteral("scanner"));
    rs.Close();

    // a parameter the procedure does not take
    byText.Parameters().Append(byText.CreateParameter(QStringLiteral("@0"), adInteger, adParamInput, 1, 5));
    EXPECT_EQ(raisedError([&] { rs.Open(byText, adOpenDynamic, adLockOptimistic); }), ErrCommandText);
    // no size for a text parameter
    EXPECT_EQ(errorRaisedBy([&] {
                  byText.Parameters().Append(byText.CreateParameter(QStringLiteral("@x"), adVarChar, adParamInput, 0,
                                                                    QString()));
              }).number,
              ErrParameterDefinition);

    // A plain text command fills its ? marks in the order the parameters were appended: drive type
    // 4, then PicID greater than 0.
    Command text;
    text.setActiveConnection(album);
    text.setCommandType(adCmdText);
    text.setCommandText(QStringLiteral("SELECT PicFilename FROM Pictures WHERE PicDriveType = ? AND PicID > ?"));
    text.Parameters().Append(text.CreateParameter(QString(), adInteger, adParamInput, 4, 4));
    text.Parameters().Append(text.CreateParameter(QString(), adInteger, adParamInput, 4, 0));
    // Execute returns the rows; picture 2 is the first that matches.
    Recordset out = text.Execute();
    EXPECT_EQ(out.Fields(0).Value().toString(), QStringLiteral("castle.jpg"));
}

// ---------------------------------------------------------------------------------
// The catalogue

TEST_F(AlbumDatabase, CatalogListsTablesColumnsAndProperties)
{
    // The catalogue reads the album's structure through the same connection.
    adox::Catalog cat;
    cat.setActiveConnection(album);
    QStringList tables;
    // The tables come back in alphabetical order, and an unknown name raises ErrItemNotFound.
    for (const adox::Table& t : cat.Tables().items())
        tables.append(t.Name());
    EXPECT_EQ(tables, (QStringList{QStringLiteral("Attributes"), QStringLiteral("EXIF_Comments"),
                                   QStringLiteral("IPTC_Comments"), QStringLiteral("Keywords"), QStringLiteral("Pictures"),
                                   QStringLiteral("RemovableVolumes")}));
    EXPECT_EQ(raisedError([&] { cat.Tables().Item(QStringLiteral("Nope")); }), ErrItemNotFound);

    // Table lookup ignores case: "exif_comments" finds EXIF_Comments.
    const adox::Table exif = cat.Tables().Item(QStringLiteral("exif_comments"));
    EXPECT_EQ(exif.Type(), QStringLiteral("TABLE"));
    // EXIF_Make is wide text of length 64, and EXIF_fStop is a single-precision number.
    const adox::Column make = exif.Columns().Item(QStringLiteral("EXIF_Make"));
    EXPECT_EQ(make.Type(), adVarWChar);
    EXPECT_EQ(make.DefinedSize(), 64);
    EXPECT_EQ(exif.Columns().Item(QStringLiteral("EXIF_fStop")).Type(), adSingle);
    EXPECT_EQ(make.Properties().Item(QStringLiteral("JET OLEDB:Allow Zero Length")).Value(), QVariant(true));
    // Nullable follows the column's definition: true for EXIF_Make, false for PicId.
    EXPECT_EQ(make.Properties().Item(QStringLiteral("Nullable")).Value(), QVariant(true));
    EXPECT_EQ(exif.Columns().Item(QStringLiteral("PicId")).Properties().Item(QStringLiteral("Nullable")).Value(),
              QVariant(false));
    EXPECT_TRUE(isNull(make.Properties().Item(QStringLiteral("Default")).Value()));
    // A text column carries exactly 6 properties.
    EXPECT_EQ(make.Properties().Count(), 6);

    // text columns accept empty text already: setting it changes nothing
    make.Properties().Item(QStringLiteral("JET OLEDB:Allow Zero Length")).setValue(true);
    // The update with empty text succeeds, which confirms the property's true value.
    album.Execute(QStringLiteral("UPDATE EXIF_Comments SET EXIF_Make = '' WHERE PicId = 1"));
    // On a numeric column the zero-length property cannot be set, so ErrMultipleStep is raised.
    EXPECT_EQ(errorRaisedBy([&] {
                  exif.Columns().Item(QStringLiteral("EXIF_fStop")).Properties().Item(
                      QStringLiteral("Jet OLEDB:Allow Zero Length")).setValue(true);
              }).number,
              ErrMultipleStep);

    // a table that forbids empty text
    album.Execute(QStringLiteral("CREATE TABLE Strict (Name TEXT(20) CHECK (Name <> ''), Other TEXT(5))"));
    const adox::Column name = cat.Tables().Item(QStringLiteral("Strict")).Columns().Item(QStringLiteral("Name"));
    EXPECT_EQ(name.Properties().Item(QStringLiteral("Jet OLEDB:Allow Zero Length")).Value(), QVariant(false));
    EXPECT_EQ(raisedError([&] { name.Properties().Item(QStringLiteral("Jet OLEDB:Allow Zero Length")).setValue(true); }),
              ErrMultipleStep);
    EXPECT_EQ(cat.Tables().Item(QStringLiteral("Strict")).Columns().Item(QStringLiteral("Other")).Properties().Item(
                  QStringLiteral("Jet OLEDB:Allow Zero Length")).Value(),
              QVariant(true));
}

// A new database file is made exclusively: a file, a folder or a link (also one that
// leads nowhere) at its name is an existing database, and nothing is created or written
// through a link.
TEST_F(AlbumDatabase, CatalogCreatesNewFilesOnlyAndNeverThroughALink)
{
    // target does not exist; the dangling link points to it, so any file appearing there would
    // show a write through a link.
    const QString target = folder + QStringLiteral("/elsewhere.mdb");
    // other's text must stay untouched after the case that links to it.
    const QString other = testsupport::writeFile(folder + QStringLiteral("/other.txt"), "not an album");
    struct Case {
        const char* what;
        std::function<void(const QString& at)> plant;
    } cases[] = {
        {"a dangling link", [&](const QString& at) { ASSERT_TRUE(QFile::link(target, at)); }},
        {"a link to a file", [&](const QString& at) { ASSERT_TRUE(QFile::link(other, at)); }},
        {"a file", [&](const QString& at) { testsupport::writeFile(at, "a file"); }},
    };
    // n numbers the names new1, new2 and new3, so each case plants at a name of its own.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString at = folder + QStringLiteral("/new%1.mdb").arg(++n);
        c.plant(at);
        adox::Catalog cat;
        // Create refuses whatever stands at the name, even a link that leads nowhere, and reports
        // that the database already exists.
        const automation::Error e = errorRaisedBy([&] { cat.Create(albumConnectionString(at)); });
        EXPECT_EQ(e.number, ErrUnspecified);
        EXPECT_EQ(e.description, QStringLiteral("Database already exists."));
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_EQ(testsupport::readFile(other), QByteArray("not an album"));
    }
    // A free name is created, as before.
    const QString fresh = folder + QStringLiteral("/fresh.mdb");
    adox::Catalog cat;
    // A free name is created as a regular file, and Create returns an open connection to it.
    Connection c = cat.Create(albumConnectionString(fresh));
    EXPECT_EQ(c.State(), adStateOpen);
    EXPECT_TRUE(QFileInfo(fresh).isFile());
}

TEST_F(AlbumDatabase, AlbumsWhosePathIsNotUtf8)
{
    // Albums in a folder named in Latin-1, under names the engine's own address form
    // gives a meaning to, made, filled and opened again at the bytes of their paths.
    const QByteArray latin = QFile::encodeName(folder) + "/caf\xe9";
    ASSERT_EQ(::mkdir(latin.constData(), 0755), 0);
    // The working directory is saved so it can be restored at the end. The third case's path is
    // relative and resolves inside the Latin-1 folder.
    char was[4096];
    ASSERT_NE(::getcwd(was, sizeof was), nullptr);
    ASSERT_EQ(::chdir(latin.constData()), 0);
    struct Case {
        QByteArray name;  // in the folder
        QString given;    // the path handed over
    } cases[] = {
        {"album.mdb", fsname::decode(latin + "/album.mdb")},
        {"caf\xe9 #1?x=%41.mdb", fsname::decode(latin + "/caf\xe9 #1?x=%41.mdb")},
        {"relative\xe9.mdb", fsname::decode(QByteArray("relative\xe9.mdb"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Connection made = createTestAlbum(c.given);
        EXPECT_EQ(made.State(), adStateOpen);
        made.Execute(QStringLiteral("INSERT INTO Keywords (PicId, Keyword) VALUES (7, 'x')"));
        made.Close();
        struct stat st {};
        // The file must exist as a regular, non-empty file at the exact bytes of its name within
        // the folder.
        ASSERT_EQ(::stat((latin + "/" + c.name).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_GT(st.st_size, 0);
        Connection again;
        // Reopening the album by the given path finds the inserted keyword, and DataSource returns
        // that path unchanged.
        again.Open(albumConnectionString(c.given));
        EXPECT_EQ(again.DataSource(), c.given);
        Recordset rs = again.Execute(QStringLiteral("SELECT Keyword FROM Keywords WHERE PicId = 7"));
        ASSERT_FALSE(rs.Eof());
        EXPECT_EQ(rs.Fields(QStringLiteral("Keyword")).Value().toString(), QStringLiteral("x"));
        rs.Close();
        again.Close();
    }
    // Restores the working directory saved before the cases ran.
    ASSERT_EQ(::chdir(was), 0);
}
