// Copying the autorun disc's supporting files into an export's root: nothing in the
// root replaced, links neither followed nor copied, whole folders, and the failures.

#include "picfunctions/picsetexport/SupportingFiles.h"
#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "tests/common/RenameIntruder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ombrell;

namespace {

void write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

qint32 errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const automation::Error& e) {
        return e.number;
    }
    return 0;
}

} // namespace

TEST(SupportingFiles, CopiesFilesAndFoldersWithoutReplacingOrFollowingLinks)
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString src = dir.path() + QStringLiteral("/AutoPlayCD");
    const QString root = dir.path() + QStringLiteral("/disc");
    write(src + QStringLiteral("/autorun.inf"), "[autorun]\r\n");
    write(src + QStringLiteral("/_ISource2.dll"), "player");
    write(src + QStringLiteral("/readme.txt"), "new readme");
    write(src + QStringLiteral("/skins/default/back.png"), "png");
    write(src + QStringLiteral("/skins/list.txt"), "list");
    write(src + QStringLiteral("/fonts/a.ttf"), "new font");
    write(elsewhere.path() + QStringLiteral("/secret"), "secret");
    ASSERT_TRUE(QFile::link(elsewhere.path() + QStringLiteral("/secret"), src + QStringLiteral("/linked.txt")));
    ASSERT_TRUE(QFile::link(elsewhere.path(), src + QStringLiteral("/linkedfolder")));
    ASSERT_TRUE(QFile::link(elsewhere.path() + QStringLiteral("/secret"), src + QStringLiteral("/skins/inner-link")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(src + QStringLiteral("/pipe")).constData(), 0600), 0);

    // The root already holds a readme, a fonts folder and a link where autorun.inf goes.
    write(root + QStringLiteral("/readme.txt"), "old readme");
    write(root + QStringLiteral("/fonts/b.ttf"), "old font");
    ASSERT_TRUE(QFile::link(elsewhere.path() + QStringLiteral("/target"), root + QStringLiteral("/autorun.inf")));

    int turns = 0;
    CopySupportingFiles(src, root, [&] { ++turns; });

    EXPECT_EQ(read(root + QStringLiteral("/_ISource2.dll")), "player");
    EXPECT_EQ(read(root + QStringLiteral("/readme.txt")), "old readme");
    EXPECT_FALSE(QFileInfo::exists(elsewhere.path() + QStringLiteral("/target"))); // nothing written through the link
    EXPECT_EQ(read(root + QStringLiteral("/skins/default/back.png")), "png");
    EXPECT_EQ(read(root + QStringLiteral("/skins/list.txt")), "list");
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/fonts/a.ttf"))); // an existing folder is not merged
    EXPECT_EQ(read(root + QStringLiteral("/fonts/b.ttf")), "old font");
    for (const char* name : {"/linked.txt", "/linkedfolder", "/skins/inner-link", "/pipe"})
        EXPECT_FALSE(QFileInfo(root + QLatin1String(name)).exists() || QFileInfo(root + QLatin1String(name)).isSymLink())
            << name;
    // One turn per entry directly in the source folder that is no folder, one at the end.
    EXPECT_EQ(turns, 6 + 1);
    EXPECT_EQ(read(elsewhere.path() + QStringLiteral("/secret")), "secret");

    // A second run changes nothing and fails on nothing.
    EXPECT_EQ(errorOf([&] { CopySupportingFiles(src, root); }), 0);
}

TEST(SupportingFiles, Failures)
{
    QTemporaryDir dir;
    const QString src = dir.path() + QStringLiteral("/AutoPlayCD");
    const QString root = dir.path() + QStringLiteral("/disc");
    ASSERT_TRUE(QDir().mkpath(root));
    // Without the services object the caught error reaches the caller as it is.
    EXPECT_EQ(errorOf([&] { CopySupportingFiles(src, root); }), automation::ErrPathNotFound);

    write(src + QStringLiteral("/autorun.inf"), "x");
    EXPECT_EQ(errorOf([&] { CopySupportingFiles(src, root); }), automation::ErrFileNotFound);
    EXPECT_EQ(read(root + QStringLiteral("/autorun.inf")), "x"); // what was copied stays

    // The player already in the root is enough.
    write(root + QStringLiteral("/_ISource2.dll"), "old player");
    EXPECT_EQ(errorOf([&] { CopySupportingFiles(src, root); }), 0);
    EXPECT_EQ(read(root + QStringLiteral("/_ISource2.dll")), "old player");
}

// Names that are not valid UTF-8, in the application's folder, in the supporting files
// and in the disc root: copied as they stand.
TEST(SupportingFiles, NamesThatAreNotUtf8AreCopiedAsTheyStand)
{
    QTemporaryDir dir;
    const QByteArray base = QFile::encodeName(dir.path());
    const QByteArray src = base + "/caf\xe9/AutoPlayCD", root = base + "/d\xefsque";
    ASSERT_EQ(::mkdir((base + "/caf\xe9").constData(), 0755), 0);
    for (const QByteArray& folder : {src, src + "/Gr\xfc\xdf" "e", root})
        ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    auto put = [](const QByteArray& path, const QByteArray& data) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
        ::close(fd);
    };
    put(src + "/_ISource2.dll", "player");
    put(src + "/r\xe9sum\xe9.txt", "resume");
    put(src + "/Gr\xfc\xdf" "e/\xe9t\xe9.txt", "summer");

    EXPECT_EQ(errorOf([&] { CopySupportingFiles(fsname::decode(src), fsname::decode(root), {}); }), 0);
    auto content = [](const QByteArray& path) {
        QByteArray data(64, '\0');
        const int fd = ::open(path.constData(), O_RDONLY);
        const ssize_t n = fd >= 0 ? ::read(fd, data.data(), size_t(data.size())) : -1;
        if (fd >= 0)
            ::close(fd);
        return n >= 0 ? data.left(n) : QByteArray("<none>");
    };
    EXPECT_EQ(content(root + "/_ISource2.dll"), "player");
    EXPECT_EQ(content(root + "/r\xe9sum\xe9.txt"), "resume");
    EXPECT_EQ(content(root + "/Gr\xfc\xdf" "e/\xe9t\xe9.txt"), "summer");
    EXPECT_EQ(::nftw(base.constData(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
                     FTW_DEPTH | FTW_PHYS),
              0);
}

// A link at the name of a supporting file or folder (leading nowhere, to a file or to a
// folder elsewhere) is none of the disc's own: the copy replaces the link, what it led
// to is left untouched, and no temporary file stays behind.
TEST(SupportingFiles, LinksAtTheirNamesAreReplacedByTheCopies)
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString src = dir.path() + QStringLiteral("/AutoPlayCD");
    const QString root = dir.path() + QStringLiteral("/disc");
    write(src + QStringLiteral("/autorun.inf"), "[autorun]\r\n");
    write(src + QStringLiteral("/_ISource2.dll"), "player");
    write(src + QStringLiteral("/skins/list.txt"), "list");
    write(elsewhere.path() + QStringLiteral("/a file"), "a file of the user");
    write(elsewhere.path() + QStringLiteral("/folder/inside"), "inside");
    ASSERT_TRUE(QDir().mkpath(root));
    struct Case {
        const char* name;
        QString target;
        QByteArray copied;
    } cases[] = {
        {"autorun.inf", elsewhere.path() + QStringLiteral("/nowhere"), "[autorun]\r\n"},
        {"_ISource2.dll", elsewhere.path() + QStringLiteral("/a file"), "player"},
        {"skins", elsewhere.path() + QStringLiteral("/folder"), ""},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(QFile::link(c.target, root + u'/' + QLatin1String(c.name)));

    EXPECT_EQ(errorOf([&] { CopySupportingFiles(src, root); }), 0);

    for (const Case& c : cases) {
        const QFileInfo at(root + u'/' + QLatin1String(c.name));
        EXPECT_FALSE(at.isSymLink()) << c.name;
        if (!c.copied.isEmpty()) {
            EXPECT_EQ(read(at.filePath()), c.copied) << c.name;
        }
    }
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/skins")).isDir());
    EXPECT_EQ(read(root + QStringLiteral("/skins/list.txt")), "list");
    EXPECT_FALSE(QFileInfo::exists(elsewhere.path() + QStringLiteral("/nowhere")));
    EXPECT_EQ(read(elsewhere.path() + QStringLiteral("/a file")), "a file of the user");
    EXPECT_EQ(QDir(elsewhere.path() + QStringLiteral("/folder")).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("inside")});
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("_ISource2.dll"), QStringLiteral("autorun.inf"), QStringLiteral("skins")}));
}

// A file put at a link's name after the link was seen (as another program could) is no
// link: it stays as it is, and neither the copy nor its temporary file takes its place.
TEST(SupportingFiles, AFileSwappedInForALinkStays)
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString src = dir.path() + QStringLiteral("/AutoPlayCD");
    const QString root = dir.path() + QStringLiteral("/disc");
    write(src + QStringLiteral("/autorun.inf"), "[autorun]\r\n");
    write(src + QStringLiteral("/_ISource2.dll"), "player");
    write(src + QStringLiteral("/skins/list.txt"), "list");
    ASSERT_TRUE(QDir().mkpath(root));
    for (const char* name : {"autorun.inf", "skins"}) {
        SCOPED_TRACE(name);
        const QString at = root + u'/' + QLatin1String(name);
        const QString users = elsewhere.path() + QStringLiteral("/users-") + QLatin1String(name);
        write(users, "a file of the user");
        ASSERT_TRUE(QFile::link(elsewhere.path() + QStringLiteral("/nowhere"), at));
        bool swapped = false;
        testsupport::actBeforeRenameOf(name, [&] {
            swapped = ::rename(QFile::encodeName(users).constData(), QFile::encodeName(at).constData()) == 0;
        });

        EXPECT_EQ(errorOf([&] { CopySupportingFiles(src, root); }), 0);

        EXPECT_TRUE(swapped);
        EXPECT_FALSE(QFileInfo(at).isSymLink());
        EXPECT_EQ(read(at), "a file of the user");
        EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                       QDir::Name),
                  (QStringList{QStringLiteral("_ISource2.dll"), QStringLiteral("autorun.inf"), QStringLiteral("skins")}));
        ASSERT_TRUE(QDir(root).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(root));
    }
}
