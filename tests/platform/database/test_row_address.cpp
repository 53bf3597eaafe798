// A record set knows a table's rows by an address that no column can take over: tables
// whose columns are named after the row id, tables without row ids and views.
#include "platform/automation/Error.h"
#include "platform/database/Connection.h"
#include "platform/database/Internal.h"
#include "platform/database/Recordset.h"
#include "platform/database/TestAlbum.h"
#include "tests/common/TestSupport.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace database;
using testsupport::errorRaisedBy;
using testsupport::raisedError;

namespace {

// The table's shapes: columns that take names of the row id, and how the rows are
// told apart then. Each shape has the columns Id, Grp and Name besides.
struct Shape {
    const char* what;
    const char* create;
    QStringList shadows;  // the columns named after the row id
    bool queryKeyed;      // a query of the table knows its rows (else it holds a copy)
    bool idKey = false;   // Id is the primary key
};

const Shape Shapes[] = {
    {"an integer primary key and no such column", "CREATE TABLE Shadowed (Id INTEGER PRIMARY KEY, Grp INTEGER, Name TEXT)",
     {}, true, true},
    {"a column rowid", "CREATE TABLE Shadowed (Id INTEGER NOT NULL, Grp INTEGER, Name TEXT, rowid INTEGER)",
     {QStringLiteral("rowid")}, true},
    {"a column oid", "CREATE TABLE Shadowed (Id INTEGER NOT NULL, Grp INTEGER, Name TEXT, oid INTEGER)",
     {QStringLiteral("oid")}, true},
    {"a column _rowid_", "CREATE TABLE Shadowed (Id INTEGER NOT NULL, Grp INTEGER, Name TEXT, _rowid_ INTEGER)",
     {QStringLiteral("_rowid_")}, true},
    {"columns _ROWID_ and Rowid",
     "CREATE TABLE Shadowed (Id INTEGER NOT NULL, Grp INTEGER, Name TEXT, _ROWID_ INTEGER, Rowid INTEGER)",
     {QStringLiteral("_ROWID_"), QStringLiteral("Rowid")}, true},
    {"all three names and an integer primary key",
     "CREATE TABLE Shadowed (Id INTEGER PRIMARY KEY, Grp INTEGER, Name TEXT, rowid INTEGER, oid INTEGER, "
     "_rowid_ INTEGER)",
     {QStringLiteral("rowid"), QStringLiteral("oid"), QStringLiteral("_rowid_")}, true, true},
    {"all three names and no row ids",
     "CREATE TABLE Shadowed (Id INTEGER NOT NULL PRIMARY KEY, Grp INTEGER, Name TEXT, rowid INTEGER, oid INTEGER, "
     "_rowid_ INTEGER) WITHOUT ROWID",
     {QStringLiteral("rowid"), QStringLiteral("oid"), QStringLiteral("_rowid_")}, false, true},
    {"no row ids and a primary key of two columns",
     "CREATE TABLE Shadowed (Id INTEGER NOT NULL, Grp INTEGER NOT NULL, Name TEXT, _rowid_ INTEGER, "
     "PRIMARY KEY (Grp, Id)) WITHOUT ROWID",
     {QStringLiteral("_rowid_")}, false},
};

class RowAddress : public ::testing::Test {
protected:
    void SetUp() override
    {
        album = createTestAlbum(testsupport::makeFolder(QStringLiteral("address")) + QStringLiteral("/album.mdb"));
    }

    void exec(const QString& sql)
    {
        QSqlQuery q(album.data()->db());
        ASSERT_TRUE(q.exec(sql)) << qPrintable(sql) << " " << qPrintable(q.lastError().text());
    }

    // Rows Id 1 to 4 in groups 1, 1, 2, 2; the columns named after the row id hold values
    // that repeat and run against the rows' order (7, 7, 7, 3).
    void makeTable(const Shape& s)
    {
        exec(QStringLiteral("DROP TABLE IF EXISTS Shadowed"));
        exec(QString::fromLatin1(s.create));
        exec(QStringLiteral("CREATE INDEX ByGrp ON Shadowed (Grp)"));
        exec(QStringLiteral("INSERT INTO Shadowed (Id, Grp, Name) VALUES (1, 1, 'a'), (2, 1, 'b'), (3, 2, 'c'), (4, 2, 'd')"));
        for (const QString& c : s.shadows)
            exec(QStringLiteral("UPDATE Shadowed SET \"") + c + QStringLiteral("\" = CASE WHEN Id = 4 THEN 3 ELSE 7 END"));
    }

    // The ids of the rows whose Name is name, as the table holds them.
    QList<int> idsNamed(const QString& name)
    {
        QSqlQuery q(album.data()->db());
        q.prepare(QStringLiteral("SELECT Id FROM Shadowed WHERE Name = ? ORDER BY Id"));
        q.addBindValue(name);
        EXPECT_TRUE(q.exec());
        QList<int> ids;
        while (q.next())
            ids.append(q.value(0).toInt());
        return ids;
    }
    QList<int> allIds()
    {
        QSqlQuery q(album.data()->db());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT Id FROM Shadowed ORDER BY Id")));
        QList<int> ids;
        while (q.next())
            ids.append(q.value(0).toInt());
        return ids;
    }

    Recordset openTable(const QString& index = {})
    {
        Recordset rs;
        if (!index.isEmpty())
            rs.setIndex(index);
        rs.Open(QStringLiteral("Shadowed"), album, adOpenKeyset, adLockOptimistic, adCmdTableDirect);
        return rs;
    }

    // The table's rows through a cursor on the table, or through a query of it.
    Recordset openRows(const QString& table, bool cursor)
    {
        Recordset rs;
        if (cursor)
            rs.Open(table, album, adOpenKeyset, adLockOptimistic, adCmdTableDirect);
        else
            rs.Open(QStringLiteral("SELECT * FROM ") + table, album, adOpenKeyset, adLockOptimistic);
        return rs;
    }

    static int id(const Recordset& rs) { return rs.Fields(QStringLiteral("Id")).Value().toInt(); }
    static QList<int> walk(Recordset& rs)
    {
        QList<int> ids;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            ids.append(id(rs));
        return ids;
    }
    static QList<int> walkBack(Recordset& rs)
    {
        QList<int> ids;
        for (rs.MoveLast(); !rs.Bof(); rs.MovePrevious())
            ids.prepend(id(rs));
        return ids;
    }

    Connection album;
};

} // namespace

TEST_F(RowAddress, TheCursorStandsOnOneRowOfATableWhateverItsColumnsAreNamed)
{
    for (const Shape& s : Shapes) {
        SCOPED_TRACE(s.what);
        makeTable(s);

        // Walk: each row once, in both directions, on the table and on an index whose
        // keys repeat.
        Recordset rs = openTable();
        EXPECT_EQ(walk(rs), (QList<int>{1, 2, 3, 4}));
        EXPECT_EQ(walkBack(rs), (QList<int>{1, 2, 3, 4}));
        EXPECT_EQ(rs.RecordCount(), 4);
        rs.setIndex(QStringLiteral("ByGrp"));
        EXPECT_EQ(walk(rs), (QList<int>{1, 2, 3, 4}));
        EXPECT_EQ(walkBack(rs), (QList<int>{1, 2, 3, 4}));

        // Seek: the first and the last row of a key, and the rows beside them.
        rs.Seek(QVariant(2));
        ASSERT_FALSE(rs.Eof());
        EXPECT_EQ(id(rs), 3);
        EXPECT_EQ(rs.AbsolutePosition(), 3);
        rs.MovePrevious();
        EXPECT_EQ(id(rs), 2);
        rs.Seek(QVariant(1), adSeekLastEQ);
        EXPECT_EQ(id(rs), 2);
        rs.MoveNext();
        EXPECT_EQ(id(rs), 3);

        // Update: the row sought, and no other; the cursor stays on it.
        rs.Seek(QVariant(1), adSeekLastEQ);
        rs.Fields(QStringLiteral("Name")).setValue(QStringLiteral("changed"));
        rs.Update();
        EXPECT_EQ(idsNamed(QStringLiteral("changed")), QList<int>{2});
        EXPECT_EQ(id(rs), 2);
        // An update that moves the row within the index's order.
        rs.Fields(QStringLiteral("Grp")).setValue(3);
        rs.Update();
        EXPECT_EQ(id(rs), 2);
        rs.MoveNext();
        EXPECT_TRUE(rs.Eof());

        // Delete: that row alone; it stays current and reads as deleted.
        rs.Seek(QVariant(2));
        EXPECT_EQ(id(rs), 3);
        rs.Delete();
        EXPECT_EQ(allIds(), (QList<int>{1, 2, 4}));
        EXPECT_EQ(raisedError([&] { rs.Fields(QStringLiteral("Name")).Value(); }), ErrRowDeleted);
        rs.MoveNext();
        EXPECT_EQ(id(rs), 4);

        // AddNew: the new row is current and reads back.
        rs.AddNew();
        rs.Fields(QStringLiteral("Id")).setValue(5);
        rs.Fields(QStringLiteral("Grp")).setValue(1);
        rs.Fields(QStringLiteral("Name")).setValue(QStringLiteral("added"));
        rs.Update();
        EXPECT_EQ(id(rs), 5);
        EXPECT_EQ(rs.Fields(QStringLiteral("Name")).Value().toString(), QStringLiteral("added"));
        rs.MoveNext();
        EXPECT_EQ(id(rs), 4); // group 2 after group 1

        // Requery, then Find: the same rows again.
        rs.Requery();
        EXPECT_EQ(walk(rs), (QList<int>{1, 5, 4, 2}));
        rs.MoveFirst();
        rs.Find(QStringLiteral("[Name] = 'd'"));
        EXPECT_EQ(id(rs), 4);
        rs.Close();

        // The primary key's rows, the address part of the key; a changed key column
        // gives the row another address, and the cursor follows it.
        if (s.idKey) {
            Recordset pk = openTable(QStringLiteral("PrimaryKey"));
            pk.Seek(QVariant(4));
            ASSERT_FALSE(pk.Eof());
            pk.Fields(QStringLiteral("Name")).setValue(QStringLiteral("by key"));
            pk.Update();
            EXPECT_EQ(idsNamed(QStringLiteral("by key")), QList<int>{4});
            pk.Fields(QStringLiteral("Id")).setValue(6);
            pk.Update();
            EXPECT_EQ(idsNamed(QStringLiteral("by key")), QList<int>{6});
            EXPECT_EQ(pk.Fields(QStringLiteral("Name")).Value().toString(), QStringLiteral("by key"));
            pk.MovePrevious();
            EXPECT_EQ(id(pk), 5);
            EXPECT_EQ(walk(pk), (QList<int>{1, 2, 5, 6}));
        }
    }
}

TEST_F(RowAddress, AQueryOfOneTableChangesTheOneRow)
{
    for (const Shape& s : Shapes) {
        SCOPED_TRACE(s.what);
        makeTable(s);
        Recordset rs;
        rs.Open(QStringLiteral("SELECT * FROM Shadowed ORDER BY Id"), album, adOpenKeyset, adLockOptimistic);
        EXPECT_EQ(rs.Supports(adUpdate), s.queryKeyed);
        EXPECT_EQ(walk(rs), (QList<int>{1, 2, 3, 4}));
        rs.MoveFirst();
        rs.Find(QStringLiteral("[Name] = 'b'"));
        ASSERT_FALSE(rs.Eof());
        EXPECT_EQ(id(rs), 2);
        if (!s.queryKeyed) {
            // A copy of the rows: nothing to change through it.
            EXPECT_EQ(raisedError([&] { rs.Fields(QStringLiteral("Name")).setValue(QStringLiteral("x")); }),
                      ErrNotSupported);
            continue;
        }
        rs.Fields(QStringLiteral("Name")).setValue(QStringLiteral("changed"));
        rs.Update();
        EXPECT_EQ(idsNamed(QStringLiteral("changed")), QList<int>{2});
        EXPECT_EQ(rs.Fields(QStringLiteral("Name")).Value().toString(), QStringLiteral("changed"));

        rs.AddNew();
        rs.Fields(QStringLiteral("Id")).setValue(5);
        rs.Fields(QStringLiteral("Name")).setValue(QStringLiteral("added"));
        rs.Update();
        rs.Fields(QStringLiteral("Name")).setValue(QStringLiteral("added and changed"));
        rs.Update();
        EXPECT_EQ(idsNamed(QStringLiteral("added and changed")), QList<int>{5});

        rs.MoveFirst();
        rs.MoveNext();
        rs.MoveNext();
        EXPECT_EQ(id(rs), 3);
        rs.Delete();
        EXPECT_EQ(allIds(), (QList<int>{1, 2, 4, 5}));
        EXPECT_EQ(raisedError([&] { rs.Fields(QStringLiteral("Name")).Value(); }), ErrRowDeleted);
    }
}

TEST_F(RowAddress, ATableWhoseRowsCannotBeToldApartIsRefusedByName)
{
    // Every name of the row id taken, and no INTEGER PRIMARY KEY (an INT key, or one
    // written DESC on its column, is no row id).
    for (const char* create :
         {"CREATE TABLE Shadowed (Id INTEGER NOT NULL, Grp INTEGER, Name TEXT, rowid INTEGER, oid INTEGER, _rowid_ INTEGER)",
          "CREATE TABLE Shadowed (Id INT PRIMARY KEY, Grp INTEGER, Name TEXT, rowid INTEGER, oid INTEGER, _rowid_ INTEGER)",
          "CREATE TABLE Shadowed (Id INTEGER PRIMARY KEY DESC, Grp INTEGER, Name TEXT, rowid INTEGER, oid INTEGER, "
          "_rowid_ INTEGER)"}) {
        SCOPED_TRACE(create);
        makeTable(Shape{"", create, {QStringLiteral("rowid"), QStringLiteral("oid"), QStringLiteral("_rowid_")}, false});
        Recordset rs;
        const automation::Error e = errorRaisedBy([&] {
            rs.Open(QStringLiteral("Shadowed"), album, adOpenKeyset, adLockOptimistic, adCmdTableDirect);
        });
        EXPECT_EQ(e.number, ErrUnspecified);
        EXPECT_TRUE(e.description.contains(QLatin1String("'Shadowed'"))) << qPrintable(e.description);
        EXPECT_EQ(album.Errors().Count(), 1);
        EXPECT_EQ(rs.State(), adStateClosed);

        // A query of it holds a copy of its rows.
        rs.Open(QStringLiteral("SELECT * FROM Shadowed ORDER BY Id"), album, adOpenKeyset, adLockOptimistic);
        EXPECT_FALSE(rs.Supports(adUpdate));
        EXPECT_EQ(walk(rs), (QList<int>{1, 2, 3, 4}));
    }
}

TEST_F(RowAddress, AViewOpenedAsATableHoldsACopyOfItsRows)
{
    makeTable(Shapes[1]);
    exec(QStringLiteral("CREATE VIEW Named AS SELECT Id, Name FROM Shadowed WHERE Name <> 'c'"));
    for (const qint32 options : {adCmdTableDirect, adCmdTable}) {
        Recordset rs;
        rs.Open(QStringLiteral("Named"), album, adOpenKeyset, adLockOptimistic, options);
        EXPECT_EQ(walk(rs), (QList<int>{1, 2, 4}));
        EXPECT_EQ(walkBack(rs), (QList<int>{1, 2, 4}));
        EXPECT_EQ(rs.RecordCount(), 3);
        EXPECT_FALSE(rs.Supports(adUpdate));
        EXPECT_FALSE(rs.Supports(adSeek));
        EXPECT_EQ(raisedError([&] { rs.Fields(QStringLiteral("Name")).setValue(QStringLiteral("x")); }), ErrNotSupported);
        rs.MoveFirst();
        rs.Find(QStringLiteral("[Name] = 'd'"));
        EXPECT_EQ(id(rs), 4);
    }
}

// A virtual table (full-text search) returns no rows from a change: its rows are changed,
// deleted and added through a cursor and through a query, one row each time.
TEST_F(RowAddress, AVirtualTablesRowsChangeOneAtATime)
{
    QSqlQuery q(album.data()->db());
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE VIRTUAL TABLE Docs USING fts5(Name)")));
    const auto names = [&] {
        QSqlQuery n(album.data()->db());
        EXPECT_TRUE(n.exec(QStringLiteral("SELECT Name FROM Docs ORDER BY rowid")));
        QStringList out;
        while (n.next())
            out << n.value(0).toString();
        return out;
    };
    for (const bool cursor : {true, false}) {
        SCOPED_TRACE(cursor ? "a cursor" : "a query");
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM Docs")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO Docs (Name) VALUES ('a'), ('b'), ('c')")));
        Recordset rs = openRows(QStringLiteral("Docs"), cursor);
        rs.MoveFirst();
        rs.MoveNext();
        rs.Fields(QStringLiteral("Name")).setValue(QStringLiteral("changed"));
        rs.Update();
        EXPECT_EQ(names(), (QStringList{"a", "changed", "c"}));
        rs.Fields(QStringLiteral("Name")).setValue(QStringLiteral("changed again"));
        rs.Update();
        EXPECT_EQ(names(), (QStringList{"a", "changed again", "c"}));
        rs.Delete();
        EXPECT_EQ(names(), (QStringList{"a", "c"}));
        rs.AddNew();
        rs.Fields(QStringLiteral("Name")).setValue(QStringLiteral("added"));
        rs.Update();
        rs.Fields(QStringLiteral("Name")).setValue(QStringLiteral("added and changed"));
        rs.Update();
        EXPECT_EQ(names(), (QStringList{"a", "c", "added and changed"}));
    }
}

// An R*Tree's id column is its row id: a record set that changes it, through a query and
// through a cursor, stands on the row at its new id.
TEST_F(RowAddress, AVirtualTablesRowKeepsItsPlaceWhenItsIdChanges)
{
    QSqlQuery q(album.data()->db());
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE VIRTUAL TABLE Boxes USING rtree(id, minX, maxX)")));
    for (const bool cursor : {true, false}) {
        SCOPED_TRACE(cursor ? "a cursor" : "a query");
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM Boxes")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO Boxes VALUES (1, 0, 1), (2, 0, 2), (3, 0, 3)")));
        Recordset rs = openRows(QStringLiteral("Boxes"), cursor);
        rs.MoveFirst();
        rs.MoveNext();
        rs.Fields(QStringLiteral("id")).setValue(20);
        rs.Update();
        rs.Fields(QStringLiteral("maxX")).setValue(5.0);
        EXPECT_NO_THROW(rs.Update());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT id, maxX FROM Boxes ORDER BY id")));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString() + u':' + q.value(1).toString();
        EXPECT_EQ(rows, (QStringList{"1:1", "3:3", "20:5"}));
    }
}
