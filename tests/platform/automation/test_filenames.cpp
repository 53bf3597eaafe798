// File names that are not valid UTF-8 go through the text the system works with and
// come back as the same bytes; their readable form reads them as Latin-1.
#include "platform/automation/FileNames.h"
#include "tests/common/TestSupport.h"

#include <QList>
#include <QMap>
#include <QStringList>
#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Each name must come back as its original bytes after decode then encode, and a path built from
// it must survive a trip through a file URL.
TEST(FileNames, BytesComeBackExactly)
{
    const QList<QByteArray> names = {
        "plain.jpg",
        "caf\xc3\xa9.jpg",               // valid UTF-8
        "caf\xe9.jpg",                   // Latin-1
        "\xff\xfe\x80.png",              // bytes that never start UTF-8
        "a\xc3",                         // a sequence cut short at the end
        "\xc3(",                         // a lead byte before ASCII
        "\xc0\xaf.jpg",                  // overlong "/"
        "\xed\xa0\x80x",                 // a surrogate written as UTF-8
        "\xf4\x90\x80\x80",              // beyond U+10FFFF
        "\xf0\x90\x82\x80\xe9",          // U+10080 (low half U+DC80) and an escaped byte
        "\xf0\x9f\x93\xb7 photo.jpg",    // a supplementary character
        "Gr\xfc\xdf" "e aus K\xf6ln.JPG",
    };
    for (const QByteArray& b : names) {
        const QString s = fsname::decode(b);
        // Failures print the bytes as hex, since the raw name may not print.
        EXPECT_EQ(fsname::encode(s), b) << b.toHex().constData();
        const QString path = fsname::decode("/pictures/" + b);
        EXPECT_EQ(fsname::fromFileUrl(fsname::toFileUrl(path)), path) << b.toHex().constData();
    }
    // Valid UTF-8 reads as Qt reads it.
    EXPECT_EQ(fsname::decode(QByteArray("caf\xc3\xa9.jpg")), QStringLiteral("caf\u00e9.jpg"));
    // A valid four-byte sequence decodes to a real surrogate pair, and hasEscapes must not mistake
    // its low half for an escaped byte.
    EXPECT_FALSE(fsname::hasEscapes(fsname::decode(QByteArray("\xf0\x90\x82\x80"))));
}

TEST(FileNames, ReadableFormReadsLatin1)
{
    // display turns each escaped byte into a readable character: 0xE9 becomes é, 0x80 becomes €
    // and 0x81, which has none, becomes U+FFFD.
    const QString s = fsname::decode(QByteArray("caf\xe9 \x80 \x81.jpg"));
    EXPECT_TRUE(fsname::hasEscapes(s));
    // The decoded text must differ from the text of the look-alike valid UTF-8 name, or encode
    // could not tell which bytes to restore.
    EXPECT_NE(s, QStringLiteral("caf\u00e9 \u20ac \ufffd.jpg")); // distinct from the valid UTF-8 name
    EXPECT_EQ(fsname::display(s), QStringLiteral("caf\u00e9 \u20ac \ufffd.jpg"));
    // Text without escapes passes through display unchanged.
    EXPECT_EQ(fsname::display(QStringLiteral("caf\u00e9.jpg")), QStringLiteral("caf\u00e9.jpg"));
}

TEST(FileNames, FileUrls)
{
    const QString s = fsname::decode(QByteArray("/tmp/a b/caf\xe9.jpg"));
    // toFileUrl percent-encodes by the original bytes, so the escaped character becomes the single
    // byte %E9 and the space becomes %20.
    EXPECT_EQ(fsname::toFileUrl(s), QByteArray("file:///tmp/a%20b/caf%E9.jpg"));
    // fromFileUrl accepts a localhost host and the single-slash form, decodes %41, and gives an
    // empty string for any other scheme.
    EXPECT_EQ(fsname::fromFileUrl("file://localhost/tmp/x%41"), QStringLiteral("/tmp/xA"));
    EXPECT_EQ(fsname::fromFileUrl("file:/tmp/x"), QStringLiteral("/tmp/x"));
    EXPECT_EQ(fsname::fromFileUrl("http://host/x"), QString());
    // Text that decode cannot produce (a lone high surrogate) is written as U+FFFD.
    QString odd = QStringLiteral("a");
    odd.append(QChar(char16_t(0xD800)));
    // encode writes the three UTF-8 bytes of U+FFFD instead of dropping the surrogate or treating
    // it as an escape.
    EXPECT_EQ(fsname::encode(odd), QByteArray("a\xef\xbf\xbd"));
}

TEST(FileNames, FolderNameAndStemOfAPath)
{
    // No slash gives folder "." and a trailing slash gives an empty name; the stem drops only the
    // last extension, so x.tar.gz keeps x.tar and .hidden has an empty stem.
    const struct {
        QByteArray path, folder, name, stem;
    } cases[] = {
        {"/pictures/caf\xe9.jpg", "/pictures", "caf\xe9.jpg", "caf\xe9"},
        {"/a.b/c", "/a.b", "c", "c"},
        {"/x.tar.gz", "/", "x.tar.gz", "x.tar"},
        {"/", "/", "", ""},
        {"/folder/", "/folder", "", ""},
        {"name.jpg", ".", "name.jpg", "name"},
        {".hidden", ".", ".hidden", ""},
        {"a/b", "a", "b", "b"},
        {"", ".", "", ""},
    };
    for (const auto& c : cases) {
        const QString path = fsname::decode(c.path);
        EXPECT_EQ(fsname::folderOf(path), fsname::decode(c.folder)) << c.path.constData();
        EXPECT_EQ(fsname::nameOf(path), fsname::decode(c.name)) << c.path.constData();
        EXPECT_EQ(fsname::stemOf(path), fsname::decode(c.stem)) << c.path.constData();
    }
}

TEST(FileNames, RealPathResolvesByTheBytes)
{
    const QString scratch = testsupport::makeFolder(QStringLiteral("realpath"));
    const auto cleanup = qScopeGuard([&] { testsupport::removeTree(scratch); });
    // The scratch folder is resolved first so the expected paths below are compared against its
    // fully resolved form.
    const QString root = fsname::realPath(scratch);
    ASSERT_FALSE(root.isEmpty());
    const QByteArray r = fsname::encode(root);
    ASSERT_EQ(::mkdir(r + "/caf\xe9", 0700), 0);
    // A relative link to the folder with a non-UTF-8 name and a link to a missing target;
    // following the first needs the exact bytes.
    ASSERT_EQ(::symlink("caf\xe9", r + "/link"), 0);
    ASSERT_EQ(::symlink("gone", r + "/dangling"), 0);
    const QString folder = fsname::decode(r + "/caf\xe9");
    // Anything that does not resolve gives an empty string rather than a partial path, including
    // missing/.., so ".." is not applied to the text before the missing part is checked.
    const struct {
        QByteArray path;
        QString resolved;
    } cases[] = {
        {r + "/link", folder},
        {r + "/caf\xe9/./", folder},
        {r + "/link/..", root},
        {r + "/missing", QString()},
        {r + "/dangling", QString()},
        {r + "/missing/..", QString()},
        {QByteArray(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fsname::realPath(fsname::decode(c.path)), c.resolved) << c.path.constData();
}

TEST(FileNames, WalkingAFolderGivesEachEntryByItsBytes)
{
    const QString scratch = testsupport::makeFolder(QStringLiteral("walk"));
    const auto cleanup = qScopeGuard([&] { testsupport::removeTree(scratch); });
    const QByteArray r = fsname::encode(scratch);
    ASSERT_EQ(::mkdir(r + "/sub", 0700), 0);
    const int fd = ::open(r + "/caf\xe9.jpg", O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(::symlink("sub", r + "/to-sub"), 0);
    ASSERT_EQ(::symlink("gone", r + "/dangling"), 0);
    const QString folder = fsname::decode(r);

    // Each entry's kind is recorded without following links (false) and following them (true); a
    // dangling link gives 0 for the followed kind.
    struct Seen {
        mode_t lstatKind, statKind;
    };
    QMap<QByteArray, Seen> seen;
    // Starts true so the test sees walkFolder clear it when the folder opens.
    bool openFailed = true;
    // Only the four created entries arrive, so "." and ".." are never passed to the callback.
    EXPECT_EQ(fsname::walkFolder(folder, [&](const fsname::FolderEntry& e) {
        seen.insert(e.bytes(), {e.kind(false), e.kind(true)});
        return true;
    }, fsname::FolderLink::Follow, &openFailed), 0);
    EXPECT_FALSE(openFailed);
    const struct {
        QByteArray name;
        mode_t lstatKind, statKind;
    } expected[] = {
        {"caf\xe9.jpg", S_IFREG, S_IFREG},
        {"dangling", S_IFLNK, 0},
        {"sub", S_IFDIR, S_IFDIR},
        {"to-sub", S_IFLNK, S_IFDIR},
    };
    ASSERT_EQ(seen.size(), qsizetype(std::size(expected)));
    for (const auto& x : expected) {
        ASSERT_TRUE(seen.contains(x.name)) << x.name.constData();
        EXPECT_EQ(seen[x.name].lstatKind, x.lstatKind) << x.name.constData();
        EXPECT_EQ(seen[x.name].statKind, x.statKind) << x.name.constData();
    }

    // Stopped by the callback after the first entry.
    int calls = 0;
    // The callback returns false after the first entry, which ends the walk early with result 0.
    EXPECT_EQ(fsname::walkFolder(folder, [&](const fsname::FolderEntry&) { return ++calls < 1; }), 0);
    EXPECT_EQ(calls, 1);

    // A link at the folder's name is followed or refused; a missing folder fails to open.
    const struct {
        QByteArray path;
        fsname::FolderLink link;
        int error;
        int entries;
    } opening[] = {
        {r + "/to-sub", fsname::FolderLink::Follow, 0, 0},
        {r + "/to-sub", fsname::FolderLink::Refuse, ELOOP, 0},
        {r + "/missing", fsname::FolderLink::Follow, ENOENT, 0},
        {r + "/caf\xe9.jpg", fsname::FolderLink::Follow, ENOTDIR, 0},
        {r, fsname::FolderLink::Refuse, 0, 4},
    };
    for (const auto& o : opening) {
        int n = 0;
        bool failed = false;
        const int err = fsname::walkFolder(fsname::decode(o.path), [&](const fsname::FolderEntry&) { return ++n, true; },
                                           o.link, &failed);
        // Refusing a link may fail as ELOOP or ENOTDIR; both are accepted. The failed flag must be
        // set exactly when an error is expected, and a failed open reports no entries.
        EXPECT_TRUE(err == o.error || (o.error == ELOOP && err == ENOTDIR)) << o.path.constData() << " " << err;
        EXPECT_EQ(failed, o.error != 0) << o.path.constData();
        EXPECT_EQ(n, o.entries) << o.path.constData();
    }

    // Through a descriptor the caller holds: it stays open, and a second walk starts over.
    const int dir = ::open(r.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    for (int round = 0; round < 2; ++round) {
        int n = 0;
        EXPECT_EQ(fsname::walkFolderAt(dir, [&](const fsname::FolderEntry& e) {
            // Each entry carries the descriptor of the folder it was read from.
            EXPECT_EQ(e.folder, dir);
            return ++n, true;
        }), 0);
        EXPECT_EQ(n, 4) << round;
    }
    struct stat st {};
    EXPECT_EQ(::fstat(dir, &st), 0);
    ::close(dir);
}

} // namespace
