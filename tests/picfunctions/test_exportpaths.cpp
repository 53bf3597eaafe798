// Making the export's folders, and the rules that keep the export's writes inside the
// disc root: single-component folder names, ".." levels and links that lead out.

#include "picfunctions/Global.h"
#include "picfunctions/picsetexport/ExportPaths.h"
#include "picfunctions/picsetexport/ExportPicSet.h"
#include "platform/automation/FileNames.h"
#include "platform/system/System.h"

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
    // Below an existing folder whose name is not valid UTF-8, named as the file layer
    // names it: the new level is made inside that folder.
    const QByteArray latin = QFile::encodeName(dir.path()) + "/d\xe9j\xe0";
    ASSERT_EQ(::mkdir(latin.constData(), 0755), 0);
    EXPECT_TRUE(CreateFolder(fsname::decode(latin) + QStringLiteral("/inner")));
    struct stat st {};
    EXPECT_EQ(::stat((latin + "/inner").constData(), &st), 0);
    ::rmdir((latin + "/inner").constData());
    ::rmdir(latin.constData());
}

TEST(CreateFolder, NamesThatAreNotUtf8AreFoundAndMadeByTheirBytes)
{
    QTemporaryDir dir;
    // café in Latin-1 exists; a level below it is made with its own Latin-1 byte.
    const QByteArray cafe = fsname::encode(dir.path()) + "/caf\xe9";
    ASSERT_EQ(::mkdir(cafe.constData(), 0755), 0);
    EXPECT_TRUE(CreateFolder(fsname::decode(cafe + "/\xe9t\xe9/inner")));
    struct stat st {};
    EXPECT_EQ(::stat((cafe + "/\xe9t\xe9/inner").constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ::rmdir((cafe + "/\xe9t\xe9/inner").constData());
    ::rmdir((cafe + "/\xe9t\xe9").constData());
    ::rmdir(cafe.constData());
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

// The one "is the folder or lies below it" test of the exports (the DVD export's
// Windows folder, letter case ignored; the disc root's protected areas and the
// within-root rule, exact): whole components, the texts as written, no link followed.
TEST(ExportPaths, AtOrUnderByWholeComponents)
{
    constexpr Qt::CaseSensitivity Exact = Qt::CaseSensitive, AnyCase = Qt::CaseInsensitive;
    const struct {
        const char* path;
        const char* folder;
        Qt::CaseSensitivity cs;
        bool in;
    } cases[] = {
        {"/home/u/.local/share/lumori/windows/x", "/home/u/.local/share/lumori/Windows", AnyCase, true},
        {"/home/u/.local/share/lumori/windows/x", "/home/u/.local/share/lumori/Windows", Exact, false},
        {"/data/windows/", "/data/Windows", AnyCase, true},
        {"/data/Windows", "/data/Windows/", Exact, true},
        {"/data//Windows/./a/../b", "/data/Windows", Exact, true},
        {"/data/Windows/../x", "/data/Windows", Exact, false},
        {"/data/Windows Backup", "/data/Windows", AnyCase, false},
        {"/data", "/data/Windows", AnyCase, false},
        {"/any/where", "/", Exact, true},
        {"data/Windows/x", "/data/Windows", AnyCase, false},
        {"", "/data", Exact, false},
        {"/data", "", Exact, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAtOrUnder(QString::fromUtf8(c.path), QString::fromUtf8(c.folder), c.cs), c.in)
            << c.path << " in " << c.folder;
}

// The disc root's refusals: a system program area (1), the Windows folder or the
// application folder (2), each the folder itself or below it by whole components, with
// links resolved; a relative root is left to the drive check.
TEST(ExportPaths, ProtectedRootAreas)
{
    QTemporaryDir dir;
    const QString windows = os::windowsFolder();
    ASSERT_TRUE(QDir().mkpath(windows));
    const QString app = dir.path() + QStringLiteral("/app");
    ASSERT_TRUE(QDir().mkpath(app));
    ASSERT_TRUE(QFile::link(windows, dir.path() + QStringLiteral("/into-windows")));
    const struct {
        QString root;
        QString app;
        int kind;
    } cases[] = {
        {QStringLiteral("/usr/local/disc"), app, 1},
        {QStringLiteral("/opt"), app, 1},
        {windows, app, 2},
        {windows + QStringLiteral("/"), app, 2},
        {windows + QStringLiteral("/disc/new"), app, 2},
        {windows + QStringLiteral(" Backup/disc"), app, 0},
        {dir.path() + QStringLiteral("/into-windows/disc"), app, 2},
        {app + QStringLiteral("/disc"), app, 2},
        {app + QStringLiteral("-old/disc"), app, 0},
        {dir.path() + QStringLiteral("/disc"), QStringLiteral("/"), 0}, // "/" is no application folder
        {dir.path() + QStringLiteral("/disc"), QString(), 0},
        {QStringLiteral("disc"), app, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProtectedRootKind(c.root, c.app), c.kind) << qPrintable(c.root) << " / " << qPrintable(c.app);
}

TEST(ExportPaths, OutputBaseNames)
{
    const QString sixtyWithTenBlanks = QStringLiteral("a b c d e f g h i j k") + QString(39, QLatin1Char('x'));
    ASSERT_EQ(sixtyWithTenBlanks.size(), 60);
    const QString sixty(60, QLatin1Char('y'));
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("/pics/Harbour.png"), QStringLiteral("Harbour")},
        {QStringLiteral("/pics/archive.tar.gz"), QStringLiteral("archive.tar")},
        {QStringLiteral("/pics/no extension"), QStringLiteral("no extension")},
        {QStringLiteral("/pics/what? a:b*c\"d<e>f|g\\h.jpg"), QStringLiteral("what_ a_b_c_d_e_f_g_h")},
        {QStringLiteral("/pics/tab\there\x01.jpg"), QStringLiteral("tab_here_")},
        {QStringLiteral("/pics/caf\u00e9 \u65e5\u672c.jpg"), QStringLiteral("caf\u00e9 \u65e5\u672c")},
        // Over 55: the first (length - 55) blanks go, from the left; then the cut.
        {QStringLiteral("/p/") + sixtyWithTenBlanks + QStringLiteral(".jpg"),
         QStringLiteral("abcdef g h i j k") + QString(39, QLatin1Char('x'))},
        {QStringLiteral("/p/") + sixty + QStringLiteral(".jpg"), QString(55, QLatin1Char('y'))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportBaseName(c.in), c.out) << c.in.toStdString();
    EXPECT_EQ(ExportBaseName(QStringLiteral("/p/") + sixtyWithTenBlanks + QStringLiteral(".jpg")).size(), 55);
    EXPECT_EQ(WindowsSafeName(QStringLiteral("\\/:*?\"<>|\x7f ok")), QStringLiteral("_________\x7f ok"));
}

// The names that the slide-show file lists and the DVD slides carry: the name on the
// disc is the name an XML reader reads from the file.
TEST(ExportPaths, DiscNamesReadTheSameOnTheDiscAndInTheFile)
{
    const QString fifty(50, QLatin1Char('z'));
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {fsname::decode(QByteArrayLiteral("/p/caf\xe9.jpg")), QStringLiteral("caf\u00E9")}, // Latin-1 byte
        {fsname::decode(QByteArrayLiteral("/p/\x81x.jpg")), QStringLiteral("\uFFFDx")},     // no Windows-1252 character
        {QStringLiteral("/p/Holiday  2024.jpg"), QStringLiteral("Holiday 2024")},
        {QStringLiteral("/p/   lead and trail   .jpg"), QStringLiteral("lead and trail")},
        {QStringLiteral("/p/\u00ABBest\u00BB.jpg"), QStringLiteral("_Best_")},
        {QStringLiteral("/p/a:b?c|d<e>f*g\"h\\i.jpg"), QStringLiteral("a_b_c_d_e_f_g_h_i")},
        {QStringLiteral("/p/tab\tand\nline\r.jpg"), QStringLiteral("tab_and_line_")},
        {QStringLiteral("/p/odd\uFFFF.jpg"), QStringLiteral("odd_")},
        {QStringLiteral("/p/archive.tar.gz"), QStringLiteral("archive.tar")},
        // Runs of blanks count once towards the 55 characters.
        {QStringLiteral("/p/") + fifty + QStringLiteral("  ab  cd  ef.jpg"), fifty + QStringLiteral("abcde")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DiscBaseName(c.in), c.out) << c.in.toStdString();
        EXPECT_EQ(PortableName(DiscBaseName(c.in)), DiscBaseName(c.in)) << c.in.toStdString();
    }
    EXPECT_EQ(PortableName(QStringLiteral("  a  b\tc  ")), QStringLiteral("a b_c"));
}

TEST(ExportPaths, NumbersTakenNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(CreateFolder(dir.path() + QStringLiteral("/Images")));
    auto touch = [&](const QString& rel) {
        QFile f(dir.path() + QLatin1Char('/') + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    const QString base = QStringLiteral("Images/Harbour");
    EXPECT_EQ(UniqueOutputName(dir.path(), base, QStringLiteral(".jpg")), QStringLiteral("Images/Harbour.jpg"));
    touch(QStringLiteral("Images/Harbour.jpg"));
    EXPECT_EQ(UniqueOutputName(dir.path(), base, QStringLiteral(".jpg")), QStringLiteral("Images/Harbour (1).jpg"));
    EXPECT_EQ(UniqueOutputName(dir.path(), base, QStringLiteral(".png")), QStringLiteral("Images/Harbour.png"));
    touch(QStringLiteral("Images/Harbour (1).jpg"));
    // A dangling link left by an earlier export is taken too: nothing is written through it.
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/gone"), dir.path() + QStringLiteral("/Images/Harbour (2).jpg")));
    EXPECT_EQ(UniqueOutputName(dir.path(), base, QStringLiteral(".jpg")), QStringLiteral("Images/Harbour (3).jpg"));
}

TEST(ExportPaths, DeviceNamesAsWindowsTakesThem)
{
    for (const char* name : {"CON.jpg", "con", "Prn.png", "AUX.tar.jpg", "nul .jpg", "COM1.jpg", "com9", "LPT1.png",
                             "lpt9.jpg"})
        EXPECT_TRUE(IsReservedDeviceName(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(IsReservedDeviceName(QStringLiteral("COM\u00B9.jpg")));
    for (const char* name : {"CON (1).jpg", "CONSOLE.jpg", "COM0.jpg", "COM10.jpg", "LPT.jpg", "xCON.jpg", "NULL",
                             ".jpg", ""})
        EXPECT_FALSE(IsReservedDeviceName(QString::fromLatin1(name))) << name;
}

TEST(ExportPaths, NamesUniqueAsWindowsComparesThem)
{
    QTemporaryDir dir;
    auto touch = [&](const QString& name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    touch(QStringLiteral("Harbour.JPG"));
    touch(QStringLiteral("caf\u00C9.jpg"));
    OutputNames names(dir.path());
    struct Case {
        QString base, extension, expected;
    } cases[] = {
        {"harbour", ".jpg", "harbour (1).jpg"},          // an earlier file, another letter case
        {"Case", ".jpg", "Case.jpg"},
        {"case", ".jpg", "case (1).jpg"},                // given out in this run
        {"CASE", ".jpg", "CASE (2).jpg"},
        {"caf\u00E9", ".jpg", "caf\u00E9 (1).jpg"},      // letter case beyond ASCII
        {"CON", ".jpg", "CON (1).jpg"},                  // device names
        {"nul", ".png", "nul (1).png"},
        {"Lpt1", ".jpg", "Lpt1 (1).jpg"},
        {"con.tar", ".jpg", "con (1).tar.jpg"},          // the number follows the device name
        {"CONSOLE", ".jpg", "CONSOLE.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names.claim(c.base, c.extension), c.expected) << c.base.toStdString();
    // A file that appears after the listing is not written over.
    touch(QStringLiteral("late.jpg"));
    EXPECT_EQ(names.claim(QStringLiteral("late"), QStringLiteral(".jpg")), QStringLiteral("late (1).jpg"));
    // The one-off form looks at the folder as it stands.
    EXPECT_EQ(UniqueOutputName(dir.path(), QStringLiteral("HARBOUR"), QStringLiteral(".jpg")),
              QStringLiteral("HARBOUR (1).jpg"));
}
