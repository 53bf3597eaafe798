// Seeking a picture's record, fetching it by id, and the allow-zero-length setting,
// against real album files.
#include "AlbumFixture.h"

#include "foundation/utilities/PictureRecord.h"
#include "platform/database/Command.h"

#include <QFile>
#include <functional>

using namespace utilities;
using namespace albumtest;
using namespace database;

namespace {

// Seek trace lines end in CR LF.
const QString CrLf = QStringLiteral("\r\n");

// Joins with CR LF and adds a final one, matching LastSeekTrace: {"a","b"} gives "a\r\nb\r\n".
QString lines(const QStringList& l) { return l.join(CrLf) + CrLf; }

qint32 currentId(Recordset& rs) { return rs.Fields(QStringLiteral("PicID")).Value().toInt(); }

} // namespace

// ---------------------------------------------------------------------------------
// fnGetDatabaseRecord and SeekPicturesTable

TEST_F(AlbumFixture, RecordFetchSeeksOnATableOpenedDirectly)
{
    // openPicturesTable yields a Seek-capable recordset, so the fetch takes the Seek path. The
    // trace shows provider and key, the position check, the current key with its type, then Seek.
    Recordset rs = openPicturesTable(album);
    ASSERT_TRUE(rs.Supports(adSeek));
    EXPECT_TRUE(fnGetDatabaseRecord(&services, rs, 3));
    EXPECT_EQ(currentId(rs), 3);
    EXPECT_EQ(LastSeekTrace(), lines({QStringLiteral("Microsoft.Jet.OLEDB.4.0 Seek: 3"),
                                      QStringLiteral("Check position in recordset"), QStringLiteral("thisKey [1] Type: 3"),
                                      QStringLiteral("Seek"), QStringLiteral("Search OK")}));
    // already there: nothing is searched
    EXPECT_TRUE(fnGetDatabaseRecord(&services, rs, 3));
    // The trace is rebuilt on each call, and a second fetch of 3 while on 3 yields the same lines.
    EXPECT_EQ(LastSeekTrace(), lines({QStringLiteral("Microsoft.Jet.OLEDB.4.0 Seek: 3"),
                                      QStringLiteral("Check position in recordset"), QStringLiteral("thisKey [1] Type: 3"),
                                      QStringLiteral("Seek"), QStringLiteral("Search OK")}));
    // backwards: the integer test moves to the first record
    EXPECT_TRUE(fnGetDatabaseRecord(&services, rs, 2));
    EXPECT_EQ(currentId(rs), 2);
    // Key 2 is below the current 3 as integers, so the position check moves to the first record
    // before seeking.
    EXPECT_TRUE(LastSeekTrace().contains(QStringLiteral("thisKey adInteger [3] > KeyVal : MoveFirst\r\n")));
    // at the end
    rs.MoveLast();
    // Moving past the last record leaves the recordset at EOF. The check moves first, and since
    // the first record is 1, no seek is needed.
    rs.MoveNext();
    EXPECT_TRUE(fnGetDatabaseRecord(&services, rs, 1));
    EXPECT_TRUE(LastSeekTrace().contains(QStringLiteral("EOF : MoveFirst\r\nSeek Unnecessary - correct record\r\n")));
    // a picture without a record
    EXPECT_FALSE(fnGetDatabaseRecord(&services, rs, 99));
    EXPECT_TRUE(rs.Eof());
    EXPECT_TRUE(services.calls.isEmpty());
}

TEST_F(AlbumFixture, RecordFetchFindsOnAQuery)
{
    Recordset rs;
    // A query recordset cannot Seek, so the fetch falls back to Find. Ordering by PicID keeps the
    // backward move from 2 to 1 meaningful.
    rs.Open(QStringLiteral("SELECT * FROM Pictures ORDER BY PicID"), album, adOpenDynamic, adLockOptimistic);
    ASSERT_FALSE(rs.Supports(adSeek));
    EXPECT_TRUE(fnGetDatabaseRecord(&services, rs, 2));
    EXPECT_EQ(currentId(rs), 2);
    EXPECT_TRUE(LastSeekTrace().endsWith(QStringLiteral("Find\r\nSearch OK\r\n")));
    EXPECT_TRUE(fnGetDatabaseRecord(&services, rs, 1));
    EXPECT_EQ(currentId(rs), 1);
    EXPECT_FALSE(fnGetDatabaseRecord(&services, rs, 42));
    EXPECT_TRUE(rs.Eof());
    EXPECT_TRUE(services.calls.isEmpty());
}

// Every row holds 1 in the added _rowid_ column. The fetches, and the Update after them, must
// still land on the row chosen by PicID.
TEST_F(AlbumFixture, RecordFetchFindsThePictureWhenAColumnIsNamedAfterTheRowId)
{
    // The column holds the same value in every row.
    album.Execute(QStringLiteral("ALTER TABLE Pictures ADD COLUMN _rowid_ LONG"));
    album.Execute(QStringLiteral("UPDATE Pictures SET _rowid_ = 1"));
    const struct {
        const char* what;
        std::function<Recordset()> open;
    } cases[] = {
        {"a table opened directly", [&] { return openPicturesTable(album); }},
        {"a query", [&] {
             Recordset rs;
             rs.Open(QStringLiteral("SELECT * FROM Pictures ORDER BY PicID"), album, adOpenDynamic, adLockOptimistic);
             return rs;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recordset rs = c.open();
        // The order 2, 3, 1 makes the fetch move both forward and backward.
        for (const qint32 id : {2, 3, 1}) {
            ASSERT_TRUE(fnGetDatabaseRecord(&services, rs, id));
            EXPECT_EQ(currentId(rs), id);
        }
        EXPECT_EQ(rs.Fields(QStringLiteral("PicFilename")).Value().toString(), QStringLiteral("beach.jpg"));
        rs.Fields(QStringLiteral("PicDescription")).setValue(QStringLiteral("fetched"));
        rs.Update();
        Recordset check = album.Execute(QStringLiteral("SELECT PicID FROM Pictures WHERE PicDescription = 'fetched'"));
        // Only picture 1 carries the description, so the Update hit the fetched row and no row
        // sharing the _rowid_ value.
        EXPECT_EQ(currentId(check), 1);
        check.MoveNext();
        EXPECT_TRUE(check.Eof());
        // Clears the description so the next case starts from the same table.
        album.Execute(QStringLiteral("UPDATE Pictures SET PicDescription = NULL"));
    }
    EXPECT_TRUE(services.calls.isEmpty());
}

// In descending order the recordset sits on 9 while 10 is sought. The trace shows a lowercase text
// comparison: as text "9" sorts after "10", because '9' is above '1', so the check moves first and
// then Finds.
TEST_F(AlbumFixture, IntegerKeyNineBeforeTenMovesByTheTextTest)
{
    TestPicture p9, p10;
    p9.PicID = 9;
    p10.PicID = 10;
    addTestPicture(album, p9);
    addTestPicture(album, p10);
    Recordset rs;
    rs.Open(QStringLiteral("SELECT * FROM Pictures ORDER BY PicID DESC"), album, adOpenDynamic, adLockOptimistic);
    rs.MoveNext(); // on 9
    ASSERT_EQ(currentId(rs), 9);
    EXPECT_TRUE(SeekPicturesTable(&services, rs, false, QStringLiteral("uspGetPicturesById"), QStringLiteral("PicID"),
                                  QVariant(10), {}));
    EXPECT_EQ(currentId(rs), 10);
    EXPECT_EQ(LastSeekTrace(),
              lines({QStringLiteral("Microsoft.Jet.OLEDB.4.0 Seek: 10"), QStringLiteral("Check position in recordset"),
                     QStringLiteral("lcase(thisKey) UNKNOWN(3) [9] > lcase(KeyVal) : MoveFirst"), QStringLiteral("Find"),
                     QStringLiteral("Search OK")}));
}

TEST_F(AlbumFixture, TextKeysMoveFirstWhenAtOrBeyondAndKeepTheirApostrophes)
{
    TestPicture p;
    p.PicID = 7;
    p.PicFilename = QStringLiteral("O'Neil.jpg");
    addTestPicture(album, p);
    Recordset rs;
    rs.Open(QStringLiteral("SELECT * FROM Pictures ORDER BY PicID"), album, adOpenDynamic, adLockOptimistic);
    // Now on castle.jpg. Lowercased, castle.jpg equals CASTLE.JPG, and "at or beyond" also
    // triggers MoveFirst, after which the search finds picture 2.
    rs.MoveNext(); // castle.jpg
    EXPECT_TRUE(SeekPicturesTable(&services, rs, false, QString(), QStringLiteral("PicFilename"),
                                  QVariant(QStringLiteral("CASTLE.JPG")), {}));
    EXPECT_EQ(currentId(rs), 2);
    EXPECT_TRUE(LastSeekTrace().contains(
        QStringLiteral("lcase(thisKey) adVarWChar [castle.jpg] > lcase(KeyVal) [CASTLE.JPG] : MoveFirst\r\n")));

    // A filename containing an apostrophe is found, so the quote survives into the search
    // criterion.
    EXPECT_TRUE(SeekPicturesTable(&services, rs, false, QString(), QStringLiteral("PicFilename"),
                                  QVariant(QStringLiteral("O'Neil.jpg")), {}));
    EXPECT_EQ(currentId(rs), 7);
    EXPECT_TRUE(services.calls.isEmpty());
}

TEST_F(AlbumFixture, DeletedRowsAreSteppedOverOrEndTheFetch)
{
    Recordset rs = openPicturesTable(album);
    // The seek puts the recordset on 2, which is then deleted underneath it.
    rs.Seek(QVariant(2));
    album.Execute(QStringLiteral("DELETE FROM Pictures WHERE PicID = 2"));
    // the record fetch meets the deleted current record: false at once, nothing reported
    EXPECT_FALSE(fnGetDatabaseRecord(&services, rs, 3));
    EXPECT_TRUE(services.calls.isEmpty());
    // the seek steps over it to the next readable record
    EXPECT_TRUE(SeekPicturesTable(&services, rs, true, QString(), QStringLiteral("PicID"), QVariant(3), {}));
    EXPECT_EQ(currentId(rs), 3);
    EXPECT_EQ(LastSeekTrace(),
              lines({QStringLiteral("Microsoft.Jet.OLEDB.4.0 Seek: 3"), QStringLiteral("Check position in recordset"),
                     QStringLiteral("Error &H80040E23 : MoveNext"), QStringLiteral("thisKey [3] Type: 3"),
                     QStringLiteral("Seek Unnecessary - correct record"), QStringLiteral("Search OK")}));
    EXPECT_TRUE(services.calls.isEmpty());
}

TEST_F(AlbumFixture, SqlServerReopensOnTheStoredProcedure)
{
    // Both provider texts take the SQL Server path: the recordset is reopened on the stored
    // procedure with one @PicID parameter.
    for (const QString& provider : {QStringLiteral("SQLOLEDB.1"), QStringLiteral("SQLOLEDB")}) {
        SCOPED_TRACE(provider.toStdString());
        Connection sql = connect(provider);
        Recordset rs = openPicturesTable(sql);
        // the seek flag is ignored
        EXPECT_TRUE(SeekPicturesTable(&services, rs, true, QStringLiteral("uspGetPicturesById"), QStringLiteral("PicID"),
                                      QVariant(2), {}));
        EXPECT_EQ(currentId(rs), 2);
        EXPECT_EQ(rs.Source(), QStringLiteral("uspGetPicturesById"));
        const Parameters params = rs.ActiveCommand().Parameters();
        ASSERT_EQ(params.Count(), 1);
        EXPECT_EQ(params.Item(0).Name(), QStringLiteral("@PicID"));
        EXPECT_EQ(params.Item(0).Type(), adInteger);
        EXPECT_EQ(params.Item(0).Size(), 1);
        EXPECT_EQ(LastSeekTrace(), lines({provider + QStringLiteral(" Seek: 2"),
                                          QStringLiteral("Stored Procedure: uspGetPicturesById"), QStringLiteral("Search OK")}));
        // through the record fetch, with a fraction as key: an integer parameter
        EXPECT_TRUE(fnGetDatabaseRecord(&services, rs, 3));
        EXPECT_EQ(currentId(rs), 3);
        EXPECT_TRUE(SeekPicturesTable(&services, rs, false, QStringLiteral("uspGetPicturesById"), QStringLiteral("PicID"),
                                      QVariant(1.0), {}));
        EXPECT_EQ(rs.ActiveCommand().Parameters().Item(0).Type(), adInteger);
        EXPECT_EQ(currentId(rs), 1);
        // a text key: a text parameter
        EXPECT_TRUE(SeekPicturesTable(&services, rs, false, QStringLiteral("uspGetPicturesById"), QStringLiteral("PicID"),
                                      QVariant(QStringLiteral("2")), {}));
        EXPECT_EQ(rs.ActiveCommand().Parameters().Item(0).Type(), adVarChar);
        EXPECT_EQ(currentId(rs), 2);
    }
    EXPECT_TRUE(services.calls.isEmpty());

    // further parameters the procedure does not take: reported, false
    Connection sql = connect(QStringLiteral("SQLOLEDB.1"));
    Recordset rs = openPicturesTable(sql);
    // An extra parameter the procedure does not take makes the reopen fail with ErrCommandText.
    // This is reported with a message and logged, and the call returns false.
    EXPECT_FALSE(SeekPicturesTable(&services, rs, true, QStringLiteral("uspGetPicturesById"), QStringLiteral("PicID"),
                                   QVariant(2), {QVariant(5)}));
    EXPECT_EQ(services.count(QStringLiteral("AppErrorPreserve")), 1);
    EXPECT_EQ(services.callsTo(QStringLiteral("AppErrorPreserve")).first().args.mid(0, 3),
              (QStringList{QStringLiteral("Utilities/SeekPicturesTable"), QStringLiteral("Initialize"),
                           QString::number(ErrCommandText)}));
    EXPECT_EQ(services.callsTo(QStringLiteral("AppErrorLog")).first().args.mid(0, 2),
              (QStringList{QStringLiteral("True"), QStringLiteral("True")}));
    EXPECT_TRUE(services.logLines.first().contains(QStringLiteral("Stored Procedure: uspGetPicturesById")));
}

TEST_F(AlbumFixture, SearchLogicFailureIsReportedOncePerLibrary)
{
    Recordset rs;
    rs.Open(QStringLiteral("SELECT * FROM Pictures ORDER BY PicID DESC"), album, adOpenDynamic, adLockOptimistic);
    // Order is descending and the recordset is on 2. Since 3 lies behind it but is larger, the
    // check does not move first, and the forward Find runs off the end.
    rs.MoveNext(); // on 2; picture 3 lies behind, and the position check cannot tell
    EXPECT_TRUE(SeekPicturesTable(&services, rs, false, QString(), QStringLiteral("PicID"), QVariant(3), {}));
    EXPECT_EQ(currentId(rs), 3);
    // Running off the end leads to MoveFirst and Find again, which succeeds. The whole trace is
    // logged once with SetError and tagged "Search Logic Failed".
    const QString expected = lines({QStringLiteral("Microsoft.Jet.OLEDB.4.0 Seek: 3"),
                                    QStringLiteral("Check position in recordset"), QStringLiteral("thisKey [2] Type: 3"),
                                    QStringLiteral("Find"), QStringLiteral("EOF, MoveFirst, Find"),
                                    QStringLiteral("Active Command: SELECT * FROM Pictures ORDER BY PicID DESC"),
                                    QStringLiteral("Search Logic Failed")});
    EXPECT_EQ(services.callsTo(QStringLiteral("SessionLogAddVerbose")).size(), 1);
    EXPECT_EQ(services.logLines, QStringList{expected});
    EXPECT_EQ(services.count(QStringLiteral("SetError")), 1);
    EXPECT_EQ(LastSeekTrace(), expected + QStringLiteral("Search OK\r\n"));

    // the second time: the lines only
    rs.MoveLast();
    services.clear();
    // A repeat of the same search failure makes no service calls; the trace alone still records
    // it.
    EXPECT_TRUE(SeekPicturesTable(&services, rs, false, QString(), QStringLiteral("PicID"), QVariant(2), {}));
    EXPECT_TRUE(services.calls.isEmpty());
    EXPECT_TRUE(LastSeekTrace().contains(QStringLiteral("Search Logic Failed")));
}

TEST_F(AlbumFixture, OtherFailuresAreReportedWithAMessage)
{
    Recordset rs = openPicturesTable(album);
    // A column that does not exist fails in the MoveFirst sub-section with ErrItemNotFound. This
    // is reported, logged verbosely and messaged, and the error state is cleared afterwards.
    EXPECT_FALSE(SeekPicturesTable(&services, rs, true, QString(), QStringLiteral("NoSuchColumn"), QVariant(2), {}));
    ASSERT_EQ(services.count(QStringLiteral("AppErrorPreserve")), 1);
    EXPECT_EQ(services.callsTo(QStringLiteral("AppErrorPreserve")).first().args.mid(0, 3),
              (QStringList{QStringLiteral("Utilities/SeekPicturesTable"), QStringLiteral("MoveFirst"),
                           QString::number(ErrItemNotFound)}));
    EXPECT_EQ(services.count(QStringLiteral("SessionLogAddVerbose")), 1);
    EXPECT_EQ(services.callsTo(QStringLiteral("AppErrorLog")).first().args.mid(0, 2),
              (QStringList{QStringLiteral("True"), QStringLiteral("True")}));
    EXPECT_EQ(automation::Err().number, 0);
}

TEST_F(AlbumFixture, NoCurrentRecordRequeriesQuietly)
{
    Recordset rs;
    rs.Open(QStringLiteral("Pictures"), album, adOpenKeyset, adLockOptimistic, adCmdTableDirect);
    album.Execute(QStringLiteral("DELETE FROM Pictures"));
    rs.Requery();
    ASSERT_TRUE(rs.Eof() && rs.Bof());
    // With the table empty after Requery, both Eof and Bof hold. Either seek flag returns false
    // before any position check, reports nothing and leaves the recordset open.
    EXPECT_FALSE(SeekPicturesTable(&services, rs, true, QString(), QStringLiteral("PicID"), QVariant(2), {}));
    EXPECT_FALSE(SeekPicturesTable(&services, rs, false, QString(), QStringLiteral("PicID"), QVariant(2), {}));
    EXPECT_FALSE(LastSeekTrace().contains(QStringLiteral("Check position")));
    EXPECT_TRUE(services.calls.isEmpty());
    EXPECT_EQ(rs.State(), adStateOpen);
}

TEST_F(AlbumFixture, MultipleStepFailureWhileSeekingLeavesTheRecordsetUsable)
{
    Recordset rs = openPicturesTable(album);
    // Text that is not a number used as an integer key raises a multiple-step error. The recordset
    // is closed and reopened, logged verbosely only, without a message.
    EXPECT_FALSE(SeekPicturesTable(&services, rs, true, QString(), QStringLiteral("PicID"),
                                   QVariant(QStringLiteral("abc")), {}));
    ASSERT_EQ(services.count(QStringLiteral("SessionLogAddVerbose")), 1);
    EXPECT_TRUE(services.logLines.first().endsWith(
        QStringLiteral("Seek\r\nStdErrHandler: &H80040E21 Multiple-step OLE DB operation error. Closed recordset.\r\n"
                       "Reopened recordset.\r\n")));
    EXPECT_EQ(services.count(QStringLiteral("Msgbox")) + services.count(QStringLiteral("AppErrorLog")), 0);
    // opened again as it was: seekable, on its index
    EXPECT_EQ(rs.State(), adStateOpen);
    // After the reopen the recordset again supports Seek on PrimaryKey, and a normal fetch works.
    EXPECT_TRUE(rs.Supports(adSeek));
    EXPECT_EQ(rs.Index(), QStringLiteral("PrimaryKey"));
    EXPECT_TRUE(fnGetDatabaseRecord(&services, rs, 2));
    EXPECT_EQ(currentId(rs), 2);
}

TEST_F(AlbumFixture, DiskErrorReachesTheCallerWithoutAMessage)
{
    Recordset rs = openPicturesTable(album);
    rs.MoveLast();
    // At EOF the fetch goes on to the search, which must read the file.
    rs.MoveNext(); // at the end: the fetch goes on to the search
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Overwrites the start of the album file so the search's read fails with the disk error.
        f.write(QByteArray(8192, '\x5A'));
    }
    // The error reaches the caller with the routine, its position and the sub-section in the
    // source. Only a verbose log line is made here.
    const automation::Error e = errorRaisedBy([&] { fnGetDatabaseRecord(&services, rs, 3); });
    EXPECT_EQ(e.number, ErrUnspecified);
    EXPECT_EQ(e.description, QStringLiteral("Disk or network error."));
    EXPECT_EQ(e.source, QStringLiteral("Utilities/fnGetDatabaseRecord at line: 130 sub-section: Initialize"));
    // not reported here: the caller that catches it reports it once
    EXPECT_EQ(services.count(QStringLiteral("AppErrorPreserve")), 0);
    EXPECT_EQ(services.count(QStringLiteral("AppErrorLog")), 0);
    EXPECT_EQ(services.count(QStringLiteral("SessionLogAddVerbose")), 1);
}

TEST_F(AlbumFixture, RecordFetchRaisesOtherFailuresWithItsLine)
{
    Recordset rs = openPicturesTable(album);
    rs.Close();
    // A closed recordset fails at once. The error is raised with ErrObjectClosed and its standard
    // description, and no service call is made.
    const automation::Error e = errorRaisedBy([&] { fnGetDatabaseRecord(&services, rs, 1); });
    EXPECT_EQ(e.number, ErrObjectClosed);
    EXPECT_EQ(e.source, QStringLiteral("Utilities/fnGetDatabaseRecord at line: 50 sub-section: Initialize"));
    EXPECT_EQ(e.description, errorDescription(ErrObjectClosed));
    EXPECT_TRUE(services.calls.isEmpty());
}
