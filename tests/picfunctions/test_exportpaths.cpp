// Making the export's folders, and the rules that keep the export's writes inside the
// disc root: single-component folder names, ".." levels and links that lead out.

#include "picfunctions/Global.h"
#include "picfunctions/picsetexport/ExportPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace ombrell;

namespace {

QStringList tree(const QString& root)
{
    QStringList out;
    QDir d(root);
    for (const QFileInfo& fi : d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden)) {
        out << fi.fileName();
        if (fi.isDir() && !fi.isSymLink())
            for (const QString& sub : tree(fi.filePath()))
                out << fi.fileName() + QLatin1Char('/') + sub;
    }
    return out;
}

} // namespace

TEST(CreateFolder, ExistingFolderGivesTrueAndCreatesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("a")));
    const QString a = dir.path() + QStringLiteral("/a");
    EXPECT_TRUE(CreateFolder(a));
    EXPECT_TRUE(CreateFolder(a + QLatin1Char('/')));
    EXPECT_TRUE(CreateFolder(QStringLiteral("/")));
    EXPECT_EQ(tree(dir.path()), QStringList{QStringLiteral("a")});
}

TEST(CreateFolder, CreatesEveryMissingLevel)
{
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/one/two/three/");
    const QString before = path;
    EXPECT_TRUE(CreateFolder(path));
    EXPECT_EQ(path, before); // the caller's text stays as it was
    EXPECT_EQ(tree(dir.path()),
              (QStringList{QStringLiteral("one"), QStringLiteral("one/two"), QStringLiteral("one/two/three")}));
    // A doubled separator is no level of its own.
    EXPECT_TRUE(CreateFolder(dir.path() + QStringLiteral("/x//y")));
    EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/x/y")).isDir());
    // A name that is not valid UTF-8 on disk is created as the caller's text encodes it.
    const QString odd = QFile::decodeName(QByteArray("caf\xe9"));
    EXPECT_TRUE(CreateFolder(dir.path() + QLatin1Char('/') + odd + QStringLiteral("/inner")));
    EXPECT_TRUE(QFileInfo(dir.path() + QLatin1Char('/') + odd + QStringLiteral("/inner")).isDir());
}

TEST(CreateFolder, FailsWithoutMessageAndKeepsWhatItMade)
{
    QTemporaryDir dir;
    // No existing folder along a bare name or a relative path that does not exist.
    EXPECT_FALSE(CreateFolder(QString()));
    EXPECT_FALSE(CreateFolder(QStringLiteral("no-such-folder-here")));
    EXPECT_FALSE(CreateFolder(QStringLiteral("no-such-folder-here/below")));

    // A file in the middle: false, and the levels above it are untouched.
    QFile f(dir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(CreateFolder(dir.path() + QStringLiteral("/file/sub/deeper")));
    EXPECT_FALSE(CreateFolder(dir.path() + QStringLiteral("/file")));
    EXPECT_EQ(tree(dir.path()), QStringList{QStringLiteral("file")});

    // A level that cannot be made: the levels made before it stay.
    if (::geteuid() != 0) {
        ASSERT_TRUE(CreateFolder(dir.path() + QStringLiteral("/locked")));
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path() + QStringLiteral("/locked")).constData(), 0500), 0);
        EXPECT_FALSE(CreateFolder(dir.path() + QStringLiteral("/locked/a/b")));
        EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/locked/a")));
        ::chmod(QFile::encodeName(dir.path() + QStringLiteral("/locked")).constData(), 0700);
    }
}

TEST(ExportPaths, OneComponent)
{
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"Images", true},    {"my pictures", true}, {"caf\xc3\xa9", true}, {".hidden", true},
        {"", false},         {".", false},          {"..", false},         {"a/b", false},
        {"a\\b", false},     {"C:", false},         {"tab\there", false},  {"new\nline", false},
        {"del\x7f", false},  {"/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOneComponent(QString::fromUtf8(c.name)), c.ok) << c.name;
}

TEST(ExportPaths, WithinRoot)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString root = dir.path() + QStringLiteral("/disc");
    ASSERT_TRUE(CreateFolder(root + QStringLiteral("/Images")));
    ASSERT_TRUE(QFile::link(outside.path(), root + QStringLiteral("/escape")));

    EXPECT_TRUE(IsWithinRoot(root, root + QStringLiteral("/Images/a.jpg")));
    EXPECT_TRUE(IsWithinRoot(root + QLatin1Char('/'), root + QStringLiteral("/not/made/yet.png")));
    EXPECT_TRUE(IsWithinRoot(root, root + QStringLiteral("/Images/../slides.xml")));
    EXPECT_FALSE(IsWithinRoot(root, root));
    EXPECT_FALSE(IsWithinRoot(root, root + QStringLiteral("/..")));
    EXPECT_FALSE(IsWithinRoot(root, root + QStringLiteral("/../disc2/a.jpg")));
    EXPECT_FALSE(IsWithinRoot(root, dir.path() + QStringLiteral("/disc-other/a.jpg")));
    EXPECT_FALSE(IsWithinRoot(root, root + QStringLiteral("/escape/a.jpg")));
    EXPECT_FALSE(IsWithinRoot(root, root + QStringLiteral("/escape")));
    EXPECT_FALSE(IsWithinRoot(QString(), root + QStringLiteral("/a")));
}
