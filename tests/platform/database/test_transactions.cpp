// Transactions on the album connection, table changes included.
#include "platform/automation/Error.h"
#include "platform/database/Connection.h"
#include "platform/database/Recordset.h"
#include "platform/database/TestAlbum.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace database;

namespace {

// The old file is removed first, so each test starts from the album createTestAlbum makes and not
// from one left by an earlier run.
Connection freshAlbum(const QString& name)
{
    const QString path = testsupport::makeFolder(QStringLiteral("transactions")) + u'/' + name;
    QFile::remove(path);
    return createTestAlbum(path);
}

// True when any field's name equals the column name exactly, with QString's case-sensitive
// comparison.
bool hasColumn(const Connection& c, const QString& table, const QString& column)
{
    Recordset rs;
    rs.Open(table, c, adOpenStatic, adLockReadOnly, adCmdTableDirect);
    for (const Field f : rs.Fields())
        if (f.Name() == column)
            return true;
    return false;
}

} // namespace

// Two schema changes, an index drop and a row delete in a single transaction are all undone; the
// album still has its 3 pictures.
TEST(Transactions, RollbackUndoesTableChangesAndRows)
{
    Connection c = freshAlbum(QStringLiteral("rollback.mdb"));
    EXPECT_FALSE(c.InTransaction());
    // The first BeginTrans answers 1.
    EXPECT_EQ(c.BeginTrans(), 1);
    EXPECT_TRUE(c.InTransaction());
    c.Execute(QStringLiteral("ALTER TABLE EXIF_Comments ADD COLUMN EXIF_Artist Text(64) NULL;"));
    c.Execute(QStringLiteral("DROP INDEX IDX_EXIF_Make;"));
    c.Execute(QStringLiteral("ALTER TABLE EXIF_Comments DROP COLUMN EXIF_Make;"));
    c.Execute(QStringLiteral("DELETE FROM Pictures"));
    c.RollbackTrans();
    EXPECT_FALSE(c.InTransaction());
    EXPECT_FALSE(hasColumn(c, QStringLiteral("EXIF_Comments"), QStringLiteral("EXIF_Artist")));
    EXPECT_TRUE(hasColumn(c, QStringLiteral("EXIF_Comments"), QStringLiteral("EXIF_Make")));
    Recordset rs = c.Execute(QStringLiteral("SELECT COUNT(*) FROM Pictures"));
    EXPECT_EQ(rs.Fields(0).Value().toInt(), 3);
}

// Commit or rollback with no open transaction, and a second BeginTrans inside one, raise
// ErrContext; once the connection is closed, BeginTrans raises ErrConnectionUnusable instead.
TEST(Transactions, CommitKeepsAndMisuseIsRefused)
{
    Connection c = freshAlbum(QStringLiteral("commit.mdb"));
    EXPECT_EQ(testsupport::raisedError([&] { c.CommitTrans(); }), ErrContext);
    EXPECT_EQ(testsupport::raisedError([&] { c.RollbackTrans(); }), ErrContext);
    c.BeginTrans();
    EXPECT_EQ(testsupport::raisedError([&] { c.BeginTrans(); }), ErrContext);
    c.Execute(QStringLiteral("ALTER TABLE EXIF_Comments ADD COLUMN EXIF_Artist Text(64) NULL;"));
    c.CommitTrans();
    EXPECT_TRUE(hasColumn(c, QStringLiteral("EXIF_Comments"), QStringLiteral("EXIF_Artist")));
    c.Close();
    EXPECT_EQ(testsupport::raisedError([&] { c.BeginTrans(); }), ErrConnectionUnusable);
}
