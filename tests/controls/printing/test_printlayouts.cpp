// Named print layouts: the layout folder from the title, layout names as file names,
// hostile names, and the list of a folder.

#include "controls/printing/PrintLayouts.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace printmanager;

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
    EXPECT_EQ(layoutFile("/d/App", "Contact sheet"), "/d/App/PRINT_Contact sheet.kvx");
    EXPECT_EQ(layoutFile("/d/App", "x.txt"), "/d/App/PRINT_x.txt.kvx");
    EXPECT_EQ(layoutFile("/d/App", " spaced "), "/d/App/PRINT_ spaced .kvx"); // used unchanged
    EXPECT_EQ(layoutFile("/d/App", QString(200, u'n')).size(), 6 + 7 + 200 + 4);
    const QString hostile[] = {"", ".", "..", "../../etc/passwd", "a/b", "/abs", "line\nbreak",
                               "tab\t", QString(201, u'n'), QString::fromUtf8("del\x7f")};
    for (const QString& name : hostile) {
        EXPECT_FALSE(isValidLayoutName(name)) << qPrintable(name);
        EXPECT_EQ(layoutFile("/d/App", name), "") << qPrintable(name);
    }
    EXPECT_EQ(layoutFile("", "ok"), "");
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
    EXPECT_EQ(layoutNames(folder), (QStringList{"a", "b", "other.txt", "x.KVX"}));
    EXPECT_EQ(layoutNames(folder + "/missing"), QStringList());
    EXPECT_EQ(layoutNames(""), QStringList());
    // A listed entry maps back to its file.
    EXPECT_EQ(layoutFile(folder, "a"), folder + "/PRINT_a.kvx");
    EXPECT_EQ(layoutFile(folder, "other.txt"), folder + "/PRINT_other.txt.kvx");
}
