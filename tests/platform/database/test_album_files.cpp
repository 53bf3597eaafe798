// The album's side files ("-journal", "-wal", "-shm") as they come in the wild: each is
// opened only where it is a regular file or absent. A FIFO, a folder, a link to a device
// or a socket at a side file's name, or put there (or at the album's own name) just as
// the engine opens it, is refused with a message naming the file; nothing waits on a
// FIFO. A journal left by a program that ended in a transaction is still played back.
// The hostile cases run in a child process of their own, which an alarm ends where it
// would wait for ever.

#include "platform/automation/Error.h"
#include "platform/database/Connection.h"
#include "platform/database/Recordset.h"
#include "platform/database/TestAlbum.h"
#include "tests/common/HostileFiles.h"
#include "tests/common/OpenIntruder.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace database;

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

using testsupport::Hostile;

struct ShapeCase {
    Hostile shape;
    const char* kind; // as the refusal names what stands there
} const Shapes[] = {
    {Hostile::Fifo, "a FIFO"},       {Hostile::LinkToFifo, "a link"}, {Hostile::Folder, "a folder"},
    {Hostile::LinkToNull, "a link"}, {Hostile::LinkToZero, "a link"}, {Hostile::Socket, "a socket"},
};

bool make(Hostile shape, const QString& path) { return testsupport::makeHostile(shape, path, 0); }

// An album in a folder of its own, closed; its path as the engine names it (no link in it).
QString closedAlbum(const QString& tag)
{
    const QString folder = testsupport::makeFolder(tag);
    char* real = ::realpath(native(folder).constData(), nullptr);
    const QString path = QFile::decodeName(real) + QStringLiteral("/album.mdb");
    std::free(real);
    createTestAlbum(path).Close();
    return path;
}

// What opening the album and reading it answered: "read 3" (its pictures), or the number
// and description of the error raised.
QByteArray openAndRead(const QString& path)
{
    try {
        Connection c;
        c.Open(albumConnectionString(path));
        Recordset rs = c.Execute(QStringLiteral("SELECT count(*) FROM Pictures"));
        return "read " + rs.Fields().Item(0).Value().toByteArray();
    } catch (const automation::Error& e) {
        return QByteArray::number(e.number) + ' ' + e.description.toUtf8();
    }
}

QByteArray refusedSide(const QString& side, const char* kind)
{
    return QByteArray::number(ErrUnspecified) + " The album's side file '" + native(side) + "' is " + kind
        + ", not a regular file.";
}

} // namespace

// Each hostile shape at each side file's name: the album is refused at once, the message
// naming the side file and what it is; what stands there stays as it was.
TEST(AlbumFiles, ASideFileThatIsNoRegularFileIsRefusedAtOnce)
{
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        for (const ShapeCase& c : Shapes) {
            SCOPED_TRACE(std::string(testsupport::hostileName(c.shape)) + " at " + suffix);
            const QString album = closedAlbum(QStringLiteral("side"));
            const QString side = album + QLatin1String(suffix);
            ASSERT_TRUE(make(c.shape, side));
            struct stat before {};
            ASSERT_EQ(::lstat(native(side).constData(), &before), 0);
            EXPECT_EQ(testsupport::inChild([&] { return openAndRead(album); }).toStdString(),
                      refusedSide(side, c.kind).toStdString());
            struct stat after {};
            ASSERT_EQ(::lstat(native(side).constData(), &after), 0);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
    }
}

// A journal that is a regular file when the album is opened but a FIFO (or another kind)
// when the engine opens it on the first read, and an album that becomes a FIFO as the
// engine opens it: refused with the message naming the file, nothing waits.
TEST(AlbumFiles, AFileSwappedInAsTheEngineOpensItIsRefused)
{
    struct Case {
        const char* what;
        const char* suffix; // "" for the album itself
        Hostile shape;
        const char* kind;
    } const cases[] = {
        {"the journal becomes a FIFO", "-journal", Hostile::Fifo, "a FIFO"},
        {"the journal becomes a link to a FIFO", "-journal", Hostile::LinkToFifo, "a link"},
        {"the journal becomes a folder", "-journal", Hostile::Folder, "a folder"},
        {"the album becomes a FIFO", "", Hostile::Fifo, "a FIFO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString album = closedAlbum(QStringLiteral("swapped"));
        const QString target = album + QLatin1String(c.suffix);
        // A journal the engine must look into: one left by a program that ended in a
        // transaction, as far as its name and first bytes tell.
        if (*c.suffix)
            testsupport::writeFile(target, QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) + QByteArray(504, '\0'));
        const QByteArray expected = *c.suffix ? refusedSide(target, c.kind)
                                              : QByteArray::number(ErrUnspecified) + " The album '" + native(target)
                                                    + "' is " + c.kind + ", not a regular file.";
        const QByteArray answer = testsupport::inChild([&] {
            testsupport::swapBeforeOpen(target, [&] {
                QFile::remove(target);
                make(c.shape, target);
            });
            const QByteArray said = openAndRead(album);
            return testsupport::swappedBeforeOpen() ? said : "never opened: " + said;
        });
        EXPECT_EQ(answer.toStdString(), expected.toStdString());
    }
}

// Absent and regular side files: the album opens and reads as ever, and a journal left
// by a program that ended in a transaction (the album changed, its first pages kept in
// the journal) is played back: the album reads as it was before the transaction.
TEST(AlbumFiles, AJournalLeftInATransactionIsStillPlayedBack)
{
    const QString album = closedAlbum(QStringLiteral("hot"));
    EXPECT_EQ(openAndRead(album), "read 3");

    Connection c;
    c.Open(albumConnectionString(album));
    const QByteArray before = testsupport::readFile(album);
    c.Execute(QStringLiteral("PRAGMA cache_size = 1"));
    c.BeginTrans();
    c.Execute(QStringLiteral("UPDATE Pictures SET PicDescription = ?"), nullptr, {QString(3000, u'x')});
    c.Execute(QStringLiteral("DELETE FROM Keywords"));
    c.Execute(QStringLiteral("DELETE FROM Pictures WHERE PicID > 1"));
    // The files as a program that ended here leaves them.
    const QString copy = testsupport::makeFolder(QStringLiteral("hot-copy")) + QStringLiteral("/album.mdb");
    const QByteArray changed = testsupport::readFile(album);
    const QByteArray journal = testsupport::readFile(album + QStringLiteral("-journal"));
    c.RollbackTrans();
    c.Close();
    ASSERT_NE(changed, before) << "the transaction's pages were not written to the album";
    ASSERT_FALSE(journal.isEmpty());
    testsupport::writeFile(copy, changed);
    testsupport::writeFile(copy + QStringLiteral("-journal"), journal);

    EXPECT_EQ(openAndRead(copy), "read 3");
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral("-journal")));
    Connection played;
    played.Open(albumConnectionString(copy));
    Recordset rs = played.Execute(QStringLiteral("SELECT count(*) FROM Keywords"));
    EXPECT_GT(rs.Fields().Item(0).Value().toInt(), 0);
}
