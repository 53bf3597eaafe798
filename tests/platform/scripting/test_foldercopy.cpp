// Copying a folder whole: everything regular comes along, links and special files do
// not, nothing is replaced, and the refusals carry the run time's numbers.

#include "platform/scripting/FileSystem.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::makeFolder;
using testsupport::raisedError;
using testsupport::readFile;
using testsupport::writeFile;

namespace {
// Makes a symbolic link at `at` that points to `target`. The target need not exist, which the
// dangling-link case relies on. A failed symlink call ends only this helper, not the calling test.
void link(const QString& target, const QString& at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}
} // namespace

TEST(FolderCopy, CopiesRegularFilesAndFoldersOnly)
{
    const QString src = makeFolder(QStringLiteral("src"));
    // The file lies outside src, so a copy that followed file-link would bring "secret" into dst.
    const QString outside = writeFile(testsupport::testRoot() + QStringLiteral("/outside.txt"), "secret");
    writeFile(src + QStringLiteral("/a.txt"), "A");
    // The nested path checks that folders on the way are made as the copy descends.
    writeFile(src + QStringLiteral("/deep/er/b.bin"), QByteArray(200000, 'b'));
    QDir().mkpath(src + QStringLiteral("/empty"));
    link(outside, src + QStringLiteral("/file-link"));
    // folder-link points at the test root, which holds src and dst themselves, so following it
    // would copy the tree into itself.
    link(testsupport::testRoot(), src + QStringLiteral("/folder-link"));
    // A FIFO no program writes: opening it for reading would block, so the copy must pass it over
    // without opening it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(src + QStringLiteral("/pipe")).constData(), 0600), 0);
    // A name that is not valid UTF-8 comes along unchanged.
    const QByteArray odd = QFile::encodeName(src) + "/caf\xe9.txt";
    { QFile f(QFile::decodeName(odd)); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write("latin"); }

    const QString dst = testsupport::testRoot() + QStringLiteral("/dst");
    // The source ends in a slash. The checks below show its content lands directly in dst, not in
    // a src folder inside dst.
    scripting::CopyFolder(src + QLatin1Char('/'), dst);
    EXPECT_EQ(readFile(dst + QStringLiteral("/a.txt")), QByteArray("A"));
    EXPECT_EQ(readFile(dst + QStringLiteral("/deep/er/b.bin")).size(), 200000);
    EXPECT_TRUE(QFileInfo(dst + QStringLiteral("/empty")).isDir());
    EXPECT_EQ(readFile(QFile::decodeName(QFile::encodeName(dst) + "/caf\xe9.txt")), QByteArray("latin"));
    // lstat does not follow links, so a nonzero result means nothing at all stands at the name in
    // dst, not even a link.
    for (const char* absent : {"/file-link", "/folder-link", "/pipe"}) {
        struct stat st {};
        EXPECT_NE(::lstat(QFile::encodeName(dst + QLatin1String(absent)).constData(), &st), 0) << absent;
    }
}

TEST(FolderCopy, Refusals)
{
    const QString src = makeFolder(QStringLiteral("src"));
    writeFile(src + QStringLiteral("/a.txt"), "A");
    const QString taken = makeFolder(QStringLiteral("taken"));
    writeFile(taken + QStringLiteral("/a.txt"), "mine");
    // The other tests pair 58 with "File already exists". a.txt must keep "mine", so nothing is
    // merged into an existing folder.
    EXPECT_EQ(raisedError([&] { scripting::CopyFolder(src, taken); }), 58);
    EXPECT_EQ(readFile(taken + QStringLiteral("/a.txt")), QByteArray("mine"));
    // A dangling link at the destination counts as taken and is not followed.
    const QString dangling = testsupport::testRoot() + QStringLiteral("/dangling");
    link(testsupport::testRoot() + QStringLiteral("/nowhere"), dangling);
    EXPECT_EQ(raisedError([&] { scripting::CopyFolder(src, dangling); }), 58);
    // Had the copy followed the dangling link, the missing target "nowhere" would now exist.
    EXPECT_FALSE(QFileInfo::exists(testsupport::testRoot() + QStringLiteral("/nowhere")));
    // No source, a file as source, a link to a folder as source.
    EXPECT_EQ(raisedError([&] { scripting::CopyFolder(src + QStringLiteral("/none"), src + QStringLiteral("/x")); }), 76);
    EXPECT_EQ(raisedError([&] { scripting::CopyFolder(src + QStringLiteral("/a.txt"), src + QStringLiteral("/x")); }), 76);
    const QString folderLink = testsupport::testRoot() + QStringLiteral("/srclink");
    link(src, folderLink);
    // A link to a real folder is refused with the same number as a missing source or a file.
    EXPECT_EQ(raisedError([&] { scripting::CopyFolder(folderLink, testsupport::testRoot() + QStringLiteral("/y")); }), 76);
    // Into itself.
    EXPECT_EQ(raisedError([&] { scripting::CopyFolder(src, src + QStringLiteral("/inside")); }), 70);
    // The refusal comes before anything is made, so no "inside" folder is left behind.
    EXPECT_FALSE(QFileInfo::exists(src + QStringLiteral("/inside")));
}
