// A table opened directly reads its rows as they are asked for: the rows the engine
// hands out are counted at the engine itself, for a table of a few thousand rows.
#include "platform/automation/Error.h"
#include "platform/database/Connection.h"
#include "platform/database/Internal.h"
#include "platform/database/Recordset.h"
#include "platform/database/TestAlbum.h"
#include "tests/common/TestSupport.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <cstring>
#include <functional>

#include <sqlite3.h>

using namespace database;

namespace {

// SetUp's recursive insert writes the literal 3000 rather than this constant, so the two must be
// changed together.
constexpr int BigRows = 3000;

// Fixture giving each test a fresh album holding BigTable, plus an engine trace that adds to
// `rows` for each row a BigTable statement hands out; a test zeroes `rows` before the step it
// measures.
class TableRows : public ::testing::Test {
public:
    void SetUp() override
    {
        const QString folder = testsupport::makeFolder(QStringLiteral("rows"));
        album = createTestAlbum(folder + QStringLiteral("/album.mdb"));
        QSqlDatabase db = album.data()->db();
        QSqlQuery q(db);
        // Names repeat and every seventh is missing, so the index on them holds equal
        // keys and NULLs.
        for (const char* sql :
             {"CREATE TABLE BigTable (Id INTEGER NOT NULL, Name TEXT(64), Size INTEGER)",
              "CREATE UNIQUE INDEX BigKey ON BigTable (Id)", "CREATE INDEX ByName ON BigTable (Name)",
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
              "INSERT INTO BigTable SELECT i, CASE WHEN i % 7 = 0 THEN NULL ELSE 'n' || (i % 97) END, i * 10 FROM n"})
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
        // The Qt SQLite driver's handle() holds the engine's sqlite3 pointer inside a QVariant;
        // data() points at that pointer, so one dereference gives the raw connection the trace is
        // put on.
        handle = *static_cast<sqlite3* const*>(db.driver()->handle().data());
        // Installed only after the table is filled, so setup statements add nothing;
        // SQLITE_TRACE_ROW calls onRow once for each row a statement steps to, passing `this` back
        // as the context.
        sqlite3_trace_v2(handle, SQLITE_TRACE_ROW, &TableRows::onRow, this);
    }
    // Removes the callback so the engine stops calling onRow with a pointer to a destroyed
    // fixture; skipped when SetUp stopped before it had the handle.
    void TearDown() override { if (handle) sqlite3_trace_v2(handle, 0, nullptr, nullptr); }

    // Each row a statement on the big table hands out (the schema's look-ups aside).
    static int onRow(unsigned, void* self, void* stmt, void*)
    {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        if (sql && std::strstr(sql, "BigTable") && std::strncmp(sql, "PRAGMA", 6) != 0)
            ++static_cast<TableRows*>(self)->rows;
        // trace_v2 callbacks are expected to return 0.
        return 0;
    }

    // Keyset with optimistic locking, so rows can be moved through and edited; an empty name
    // leaves the table in its own order, and any other index is set before Open.
    Recordset openBig(const QString& index = {})
    {
        Recordset rs;
        if (!index.isEmpty())
            rs.setIndex(index);
        rs.Open(QStringLiteral("BigTable"), album, adOpenKeyset, adLockOptimistic, adCmdTableDirect);
        return rs;
    }
    // The ids in the order SQL gives them.
    QList<int> idsBy(const QString& order)
    {
        // Reads through plain Qt SQL, bypassing Recordset, to get the reference order; a failed
        // query records a nonfatal failure and gives an empty list.
        QSqlQuery q(album.data()->db());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT Id FROM BigTable ORDER BY ") + order));
        QList<int> ids;
        while (q.next())
            ids.append(q.value(0).toInt());
        return ids;
    }

    Connection album;
    sqlite3* handle = nullptr;
    // Filled by onRow; each case sets it back to 0.
    int rows = 0;
};

} // namespace

// Every case starts from zero and allows at most `most` rows, far below the 3000 a full read would
// hand out; listing field names alone must read none.
TEST_F(TableRows, OpeningATableReadsOnlyTheRowsAskedFor)
{
    const struct {
        const char* what;
        std::function<void(TableRows&)> act;
        int most;
    } cases[] = {
        {"its fields' names and types",
         [](TableRows& t) {
             Recordset rs;
             rs.Open(QStringLiteral("BigTable"), t.album, adOpenStatic, adLockReadOnly, adCmdTableDirect);
             QStringList names;
             for (const Field f : rs.Fields())
                 names.append(f.Name() + QString::number(f.Type()));
             EXPECT_EQ(names.size(), 3);
             rs.Close();
         },
         0},
        {"the first row",
         [](TableRows& t) { EXPECT_EQ(t.openBig().Fields(QStringLiteral("Id")).Value().toInt(), 1); }, 2},
        {"three rows on",
         [](TableRows& t) {
             Recordset rs = t.openBig();
             for (int i = 0; i < 3; ++i)
                 rs.MoveNext();
             // The first row has Id 1; three moves reach Id 4, whose Size is 4 * 10 = 40.
             EXPECT_EQ(rs.Fields(QStringLiteral("Size")).Value().toInt(), 40);
         },
         5},
        {"the last row",
         [](TableRows& t) {
             Recordset rs = t.openBig();
             rs.MoveLast();
             EXPECT_EQ(rs.Fields(QStringLiteral("Id")).Value().toInt(), BigRows);
         },
         2},
        {"a row sought near the end",
         [](TableRows& t) {
             Recordset rs = t.openBig(QStringLiteral("BigKey"));
             // Seek through BigKey to Id 2990 gives Size 2990 * 10 = 29900 while reading at most
             // two rows.
             rs.Seek(QVariant(2990));
             EXPECT_EQ(rs.Fields(QStringLiteral("Size")).Value().toInt(), 29900);
         },
         2},
        {"a row found near the end",
         [](TableRows& t) {
             Recordset rs = t.openBig();
             rs.Find(QStringLiteral("[Id] = 2990"));
             EXPECT_EQ(rs.Fields(QStringLiteral("Size")).Value().toInt(), 29900);
         },
         4},
        {"a row added",
         [](TableRows& t) {
             Recordset rs = t.openBig();
             rs.AddNew();
             // 3001 lies past every existing id, so the unique BigKey index accepts the row.
             rs.Fields(QStringLiteral("Id")).setValue(BigRows + 1);
             rs.Update();
             EXPECT_EQ(rs.Fields(QStringLiteral("Id")).Value().toInt(), BigRows + 1);
             rs.Close();
         },
         2},
    };
    // Zeroing before each action measures every case on its own; the message names the case that
    // went over.
    for (const auto& c : cases) {
        rows = 0;
        c.act(*this);
        EXPECT_LE(rows, c.most) << c.what;
    }
}

// Covers no index, ByName and BigKey; ids were inserted as 1..3000, so rowid order matches id
// order for the no-index and BigKey runs.
TEST_F(TableRows, TheRowsComeInTheIndexsOrderEachOnce)
{
    for (const QString& index : {QString(), QStringLiteral("ByName"), QStringLiteral("BigKey")}) {
        // SQLite sorts NULLs first in ascending order, and equal names are broken by rowid; this
        // is the order the recordset must reproduce.
        const QList<int> expected = idsBy(index == QLatin1String("ByName") ? QStringLiteral("Name, _rowid_")
                                                                          : QStringLiteral("_rowid_"));
        Recordset rs = openBig(index);
        EXPECT_EQ(rs.RecordCount(), BigRows) << index.toStdString();
        QList<int> forward;
        for (; !rs.Eof(); rs.MoveNext())
            forward.append(rs.Fields(QStringLiteral("Id")).Value().toInt());
        EXPECT_EQ(forward, expected) << index.toStdString();
        // The position reported once the rows have been run past the end.
        EXPECT_EQ(rs.AbsolutePosition(), -3);

        QList<int> backward;
        for (rs.MoveLast(); !rs.Bof(); rs.MovePrevious())
            backward.prepend(rs.Fields(QStringLiteral("Id")).Value().toInt());
        EXPECT_EQ(backward, expected) << index.toStdString();
        // The position reported once the rows have been run past the start.
        EXPECT_EQ(rs.AbsolutePosition(), -1);

        // Positions and searches count in the same order.
        rs.MoveFirst();
        for (int i = 0; i < 6; ++i)
            rs.MoveNext();
        // Positions are 1-based: six moves from the first row give 7, which is expected.at(6) in
        // the 0-based list.
        EXPECT_EQ(rs.AbsolutePosition(), 7);
        EXPECT_EQ(rs.Fields(QStringLiteral("Id")).Value().toInt(), expected.at(6));
        // Every row has Size = id * 10 > 0, so a search matches at the row it starts on: 5 on from
        // index 6 is index 11.
        rs.Find(QStringLiteral("[Size] > 0"), 5);
        EXPECT_EQ(rs.Fields(QStringLiteral("Id")).Value().toInt(), expected.at(11));
        // Backward with skip 3 from index 11 starts at index 8.
        rs.Find(QStringLiteral("[Size] > 0"), 3, adSearchBackward);
        EXPECT_EQ(rs.Fields(QStringLiteral("Id")).Value().toInt(), expected.at(8));
        // A negative skip backward starts 2 rows forward, at index 10, and matches there.
        rs.Find(QStringLiteral("[Size] > 0"), -2, adSearchBackward);
        EXPECT_EQ(rs.Fields(QStringLiteral("Id")).Value().toInt(), expected.at(10));
        // Skipping 3000 from index 10 leaves every row behind.
        rs.Find(QStringLiteral("[Size] > 0"), BigRows);
        EXPECT_TRUE(rs.Eof());
    }
}

// In ByName order the first row is Id 7, the smallest rowid whose Name is NULL; 'zzz' sorts after
// every 'n…' name, so the edit moves it to the end while it stays current.
TEST_F(TableRows, AnEditedRowTakesItsPlaceInTheIndexAndStaysCurrent)
{
    Recordset rs = openBig(QStringLiteral("ByName"));
    rs.MoveFirst();
    const int id = rs.Fields(QStringLiteral("Id")).Value().toInt();
    rs.Fields(QStringLiteral("Name")).setValue(QStringLiteral("zzz"));
    rs.Update();
    EXPECT_EQ(rs.Fields(QStringLiteral("Id")).Value().toInt(), id);
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    rs.MovePrevious();
    EXPECT_EQ(rs.Fields(QStringLiteral("Name")).Value().toString(), QStringLiteral("zzz"));
}
