// Named print layouts: the layout folder from the title, layout names as file names,
// hostile names, the list of a folder, and layouts saved and loaded as context files.

#include "controls/printing/PrintLayouts.h"
#include "foundation/context/ContextCls.h"
#include "platform/automation/FileNames.h"
#include "tests/common/RecordingServices.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace printmanager;

// The title becomes one path component under the base. A slash in it becomes "-", and a trailing
// slash on the base is not doubled. An empty base, or an empty, ".", "..", multi-line or
// 201-character title, gives "" rather than a folder.
TEST(PrintLayouts, FolderIsOneComponentNamedFromTheTitle)
{
    EXPECT_EQ(layoutFolder("/home/u/.local/share", "Lumori"), "/home/u/.local/share/Lumori");
    EXPECT_EQ(layoutFolder("/home/u/data/", "A/B Pictures"), "/home/u/data/A-B Pictures");
    EXPECT_EQ(layoutFolder("/", "T"), "/T");
    EXPECT_EQ(layoutFolder("", "Lumori"), "");
    for (const QString& title : {QString(), QString("."), QString(".."), QString("a\nb"),
                                 QString(201, u't')})
        EXPECT_EQ(layoutFolder("/data", title), "") << qPrintable(title);
    EXPECT_EQ(layoutFolder("/data", "/"), "/data/-");
}

TEST(PrintLayouts, NamesBecomeFilesInTheFolderOnly)
{
    // A layout file is "PRINT_" + name + ".kvx" in the folder, with the name used as given.
    EXPECT_EQ(layoutFile("/d/App", "Contact sheet"), "/d/App/PRINT_Contact sheet.kvx");
    EXPECT_EQ(layoutFile("/d/App", "x.txt"), "/d/App/PRINT_x.txt.kvx");
    EXPECT_EQ(layoutFile("/d/App", " spaced "), "/d/App/PRINT_ spaced .kvx"); // used unchanged
    // 200 characters are still accepted: 6 for "/d/App", 7 for "/PRINT_", 200 for the name and 4
    // for ".kvx".
    EXPECT_EQ(layoutFile("/d/App", QString(200, u'n')).size(), 6 + 7 + 200 + 4);
    const QString hostile[] = {"", ".", "..", "../../etc/passwd", "a/b", "/abs", "line\nbreak",
                               "tab\t", QString(201, u'n'), QString::fromUtf8("del\x7f")};
    // Every hostile name, including 201 characters and a DEL character, is refused by
    // isValidLayoutName, and layoutFile then gives "".
    for (const QString& name : hostile) {
        EXPECT_FALSE(isValidLayoutName(name)) << qPrintable(name);
        EXPECT_EQ(layoutFile("/d/App", name), "") << qPrintable(name);
    }
    EXPECT_EQ(layoutFile("", "ok"), "");
    // Letters outside ASCII and dots inside a name are allowed, unlike the names "." or ".."
    // alone.
    EXPECT_TRUE(isValidLayoutName(QString::fromUtf8("Überblick ..x")));
}

TEST(PrintLayouts, ListHoldsThePrintFilesOfTheFolder)
{
    const QString folder = testsupport::makeFolder("layouts");
    for (const char* f : {"PRINT_b.kvx", "PRINT_a.kvx", "PRINT_other.txt", "print_lower.kvx",
                          "PRINT_.kvx", "notes.kvx", "PRINT_x.KVX"})
        testsupport::writeFile(folder + "/" + f, "x");
    QDir().mkpath(folder + "/PRINT_dir.kvx");
    QFile::link(folder + "/PRINT_a.kvx", folder + "/PRINT_link.kvx");
    ASSERT_EQ(mkfifo(qPrintable(folder + "/PRINT_fifo.kvx"), 0600), 0);
    // Listed here are regular files starting with upper-case "PRINT_", sorted, with the prefix and
    // a lower-case ".kvx" ending removed. Lower-case "print_", other names, a directory, a link
    // and a FIFO are left out. "PRINT_.kvx" is also left out, since it would give an empty name.
    EXPECT_EQ(layoutNames(folder), (QStringList{"a", "b", "other.txt", "x.KVX"}));
    // A missing folder and an empty path both list nothing.
    EXPECT_EQ(layoutNames(folder + "/missing"), QStringList());
    EXPECT_EQ(layoutNames(""), QStringList());
    // A listed entry maps back to its file.
    EXPECT_EQ(layoutFile(folder, "a"), folder + "/PRINT_a.kvx");
    EXPECT_EQ(layoutFile(folder, "other.txt"), folder + "/PRINT_other.txt.kvx");
}

// ---- layout files through the settings context ----

namespace {

// One context item, compared as a whole, so two contexts match only with the same items in the
// same order.
struct LayoutRow {
    QString tag, id;
    qint16 instance;
    QString value;
    bool operator==(const LayoutRow&) const = default;
};

QList<LayoutRow> layoutRows(const grenlow::ContextCls& c)
{
    QList<LayoutRow> out;
    for (const grenlow::ContextItem& i : c.items())
        out.append({i.Tag, i.Id, i.Instance, i.Value});
    return out;
}

class LayoutFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder sits under a fresh test folder but is not created, so the first save must
        // make it.
        folder = testsupport::makeFolder("layoutfiles") + "/Lumori Pictures";
        ctx.SetApplicationContext(&services);
        ctx.Value("Print", "Rows", 3);
        ctx.Value("Print", "UsePrinter", "Office Laser");
        ctx.Value("Print", "ShowTextSep", " - ");
    }
    testsupport::RecordingServices services;
    grenlow::ContextCls ctx;
    QString folder;
};

} // namespace

TEST_F(LayoutFiles, SaveMakesTheFolderAndListedFileAndLoadGivesItBack)
{
    ASSERT_TRUE(saveLayout(ctx, folder, "Contact sheet"));
    EXPECT_TRUE(QFileInfo(folder + "/PRINT_Contact sheet.kvx").isFile());
    EXPECT_EQ(layoutNames(folder), QStringList{"Contact sheet"});

    grenlow::ContextCls other;
    other.SetApplicationContext(&services);
    other.Value("Print", "Rows", 9);
    other.Value("Print", "Columns", 4); // not in the file: gone after the load
    ASSERT_TRUE(loadLayout(other, folder, "Contact sheet"));
    // Loading replaces the target's items with the file's. Rows 9 is overwritten and Columns is
    // dropped, so the rows equal the saved context's.
    EXPECT_EQ(layoutRows(other), layoutRows(ctx));

    // Saving again under the name replaces the file; the list keeps one entry.
    ctx.Value("Print", "Rows", 5);
    ASSERT_TRUE(saveLayout(ctx, folder, "Contact sheet"));
    EXPECT_EQ(layoutNames(folder), QStringList{"Contact sheet"});
    ASSERT_TRUE(loadLayout(other, folder, "Contact sheet"));
    // The value reads back as the string "5".
    EXPECT_EQ(other.Value("Print", "Rows"), "5");
}

TEST_F(LayoutFiles, NothingReadableLeavesTheContextAndNothingIsWrittenForBadNames)
{
    grenlow::ContextCls target;
    target.SetApplicationContext(&services);
    target.Value("Print", "Rows", 2);
    const auto before = layoutRows(target);

    // Each failed load leaves the target as it was: a missing file, an empty or escaping name, and
    // a directory or FIFO named like a layout.
    EXPECT_FALSE(loadLayout(target, folder, "never saved"));
    EXPECT_FALSE(loadLayout(target, folder, ""));
    EXPECT_FALSE(loadLayout(target, folder, "../escape"));
    ASSERT_TRUE(QDir().mkpath(folder + "/PRINT_dir.kvx"));
    EXPECT_FALSE(loadLayout(target, folder, "dir"));
    ASSERT_EQ(mkfifo(qPrintable(folder + "/PRINT_pipe.kvx"), 0600), 0);
    EXPECT_FALSE(loadLayout(target, folder, "pipe")); // returns, does not block on the FIFO
    EXPECT_EQ(layoutRows(target), before);

    // Bad names are refused before anything is written.
    for (const QString& name : {QString(), QString(".."), QString("a/b"), QString("x\ny")})
        EXPECT_FALSE(saveLayout(ctx, folder, name)) << qPrintable(name);
    EXPECT_FALSE(saveLayout(ctx, "", "ok"));
    // The failed saves wrote no regular file into the folder.
    EXPECT_EQ(QDir(folder).entryList({"*"}, QDir::Files), QStringList{});
    // The escaping name created nothing beside the folder.
    EXPECT_FALSE(QFileInfo::exists(folder + "/../PRINT_a"));
}

TEST_F(LayoutFiles, AFolderThatCannotBeMadeFailsTheSave)
{
    // A regular file sits where a parent folder is needed, so the layout folder cannot be created
    // beneath it.
    const QString blocker = testsupport::makeFolder("layoutblock") + "/file";
    testsupport::writeFile(blocker, "not a folder");
    EXPECT_FALSE(saveLayout(ctx, blocker + "/Lumori", "Sheet"));
    EXPECT_FALSE(QFileInfo::exists(blocker + "/Lumori"));
}

// A layout folder named in Latin-1 ("café") and a layout file named so by an older system
// ("PRINT_Fran\xe7ais.kvx"): the folder is made as it stands and nothing else beside it,
// and both layouts are listed and loaded by their bytes.
TEST_F(LayoutFiles, NamesThatAreNotUtf8AreTakenAsTheirBytes)
{
    const QByteArray parent = fsname::encode(testsupport::makeFolder("layoutlatin"));
    const QByteArray latin = parent + "/caf\xe9";
    // The folder's bytes are turned into a QString the way the file-name layer does it. The save
    // must turn them back into the same bytes.
    const QString where = fsname::decode(latin);
    ASSERT_TRUE(saveLayout(ctx, where, "Contact sheet"));
    struct stat st {};
    ASSERT_EQ(::stat((latin + "/PRINT_Contact sheet.kvx").constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    const auto entries = [](const QByteArray& folder) {
        QByteArrayList names;
        if (DIR* d = ::opendir(folder.constData())) {
            while (const dirent* e = ::readdir(d))
                if (QByteArray(e->d_name) != "." && QByteArray(e->d_name) != "..")
                    names << e->d_name;
            ::closedir(d);
        }
        return names;
    };
    // readdir gives raw names, so the folder is compared as bytes, without passing through
    // QString.
    EXPECT_EQ(entries(parent), QByteArrayList{"caf\xe9"});

    const QByteArray french8 = latin + "/PRINT_Fran\xe7" "ais.kvx";
    // A hard link gives the saved contents a second name that is not UTF-8, without saving again.
    ASSERT_EQ(::link((latin + "/PRINT_Contact sheet.kvx").constData(), french8.constData()), 0);
    const QString french = fsname::decode(QByteArray("Fran\xe7" "ais"));
    // The French name is listed in decoded form after "Contact sheet".
    EXPECT_EQ(layoutNames(where), (QStringList{"Contact sheet", french}));
    grenlow::ContextCls other;
    other.SetApplicationContext(&services);
    ASSERT_TRUE(loadLayout(other, where, french));
    EXPECT_EQ(layoutRows(other), layoutRows(ctx));
}
