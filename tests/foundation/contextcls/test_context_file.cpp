// The context file: exact bytes, the reader's leniency and rejections, recovery
// through the second copy, load validation, backup cycles and context-file logging.

#include "foundation/context/ContextCls.h"
#include "platform/automation/FileNames.h"
#include "platform/system/System.h"
#include "tests/common/FullDisk.h"
#include "tests/common/HostileFiles.h"
#include "tests/common/TestSupport.h"
#include "tests/foundation/contextcls/ContextTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <optional>

using grenlow::ContextCls;
using grenlow::ContextItem;
using contexttest::FakeServices;
using contexttest::Row;
using contexttest::rows;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

void setModified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

QString copyPath(const QString& name) { return os::windowsFolder() + "/" + name; }

class ContextFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::makeFolder("ctx");
        ctx.SetApplicationContext(&fake);
    }
    // Loads text from a fresh file into a fresh context; true when it was read.
    bool loadText(ContextCls& into, const QByteArray& text, const QString& name = "Read.kvx")
    {
        const QString path = writeFile(dir + "/" + name, text);
        QFile::remove(copyPath(name));
        return into.Load(path);
    }
    QString dir;
    FakeServices fake;
    ContextCls ctx;
};

} // namespace

TEST_F(ContextFile, EmptyContextIsNineteenCharacters)
{
    const QString path = dir + "/Empty.kvx";
    ASSERT_TRUE(ctx.Save(path));
    EXPECT_EQ(readFile(path), QByteArray("<context></context>"));
    EXPECT_EQ(readFile(copyPath("Empty.kvx")), QByteArray("<context></context>"));
    // The second copy lives in a folder of this user alone.
    EXPECT_EQ(QFileInfo(os::windowsFolder()).permissions() & 0x0077, QFileDevice::Permissions());
    EXPECT_EQ(ctx.SaveLocation(), path);

    ContextCls back;
    back.SetApplicationContext(&fake);
    EXPECT_TRUE(back.Load(path));
    EXPECT_TRUE(back.items().isEmpty());
    EXPECT_TRUE(fake.errors().isEmpty());
}

TEST_F(ContextFile, ExactBytesWithEscapesAndInstances)
{
    ctx.Add("Print", "Rows", "3");
    ctx.Add("Print", "Rows", "4");
    ctx.Add("Text", "Mark", "a&b<c>d'e\"f &lt; x");
    ctx.Add("Text", "Lines", "one\r\ntwo\nthree\tfour");
    ctx.Add("Text", "Name", QString::fromUtf8("Zo\u00eb \u20ac"));
    ctx.CloneAdd("Neg", "", "", -3);
    const QString path = dir + "/Bytes.kvx";
    ASSERT_TRUE(ctx.Save(path));
    const QByteArray expected =
        "<context><Text id=\"Name\" instance=\"1\">Zo\xc3\xab \xe2\x82\xac</Text>\r\n"
        "<Text id=\"Lines\" instance=\"1\">one&#13;&#10;two&#10;three\tfour</Text>\r\n"
        "<Text id=\"Mark\" instance=\"1\">a&amp;b&lt;c&gt;d&apos;e&quot;f &amp;lt; x</Text>\r\n"
        "<Print id=\"Rows\" instance=\"1\">4</Print>\r\n"
        "<Print id=\"Rows\" instance=\"2\">3</Print>\r\n"
        "<Neg id=\"\" instance=\"-3\"></Neg>\r\n"
        "</context>";
    EXPECT_EQ(readFile(path), expected);
    EXPECT_EQ(readFile(copyPath("Bytes.kvx")), expected);
    EXPECT_FALSE(ctx.changed());
}

TEST_F(ContextFile, ValuesAndEmptyIdsSurviveASaveAndLoad)
{
    ctx.Add("T", "crlf", "a\r\nb");
    ctx.Add("T", "lf", "\nlead and trail\n");
    ctx.Add("T", "five", "&<>'\"");
    ctx.Add("T", "entity", "&lt;&#13;");
    ctx.Add("T", "blank", "  spaced  ");
    ctx.Add("T", "word spaced", QString::fromUtf8("\u00e9\u4e2d"));
    ctx.CloneAdd("T", "", "empty id", 1);
    const QString path = dir + "/Round.kvx";
    ASSERT_TRUE(ctx.Save(path));
    ContextCls back;
    back.SetApplicationContext(&fake);
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(rows(back), rows(ctx));
    EXPECT_FALSE(back.changed());
    EXPECT_TRUE(fake.logs().filter("LOAD of").isEmpty());
}

TEST_F(ContextFile, OldFilesAndOtherEncodingsReadAsBefore)
{
    // A line break written raw by an older writer is dropped with the line ends.
    ContextCls a;
    a.SetApplicationContext(&fake);
    ASSERT_TRUE(loadText(a, "<context><T id=\"I\" instance=\"1\">one\r\ntwo</T>\r\n</context>\r\n"));
    EXPECT_EQ(rows(a), (QList<Row>{{"T", "I", 1, "onetwo"}}));

    // Not UTF-8: Windows-1252.
    ContextCls b;
    b.SetApplicationContext(&fake);
    ASSERT_TRUE(loadText(b, "<context><T id=\"I\" instance=\"1\">caf\xe9 \x80 \x93q\x94</T>\r\n</context>"));
    EXPECT_EQ(b.Value("T", "I"), QString::fromUtf8("caf\u00e9 \u20ac \u201cq\u201d"));

    // A byte-order mark is dropped.
    ContextCls c;
    c.SetApplicationContext(&fake);
    ASSERT_TRUE(loadText(c, "\xef\xbb\xbf<context><T id=\"I\" instance=\"1\">v</T></context>"));
    EXPECT_EQ(rows(c), (QList<Row>{{"T", "I", 1, "v"}}));
}

TEST_F(ContextFile, ReaderIsLenient)
{
    struct Case {
        const char* text;
        QList<Row> items;
    } cases[] = {
        {"", {}},
        {"<context></context>\r\n\r\n", {}},
        {"<context><A extra=\"x\" instance=\"1\" id=Copies>v</A>  <B id=Rows instance=1>w</B></context>",
         {{"A", "Copies", 1, "v"}, {"B", "Rows", 1, "w"}}},
        {"<context><A ID=\"x\" instance=\"1\">v</A></context>", {{"A", "", 1, "v"}}},
        {"<context><A id=\"\" instance=\"1\">v</A></context>", {{"A", "", 1, "v"}}},
        {"<context><A id=\"a b=c\" instance=\" 1\">v</A></context>", {{"A", "a b=c", 1, "v"}}},
        {"<context><A id=\"a b>c\" instance=\" 1\">v</A></context>", {{"A", "a b>c", 1, "v"}}},
        {"<context><A id=\"a&amp;b&apos;c&lt\" instance=\"1\">v</A></context>", {{"A", "a&b'c&lt", 1, "v"}}},
        {"<settings><A id=\"x\" instance=\"1\">v</A></settings>", {{"settings", "", 1, ""}, {"A", "x", 1, "v"}}},
        {"<context></context>   <A id=\"x\" instance=\"1\">v</A>", {{"A", "x", 1, "v"}}},
        {"<context></context>junk<A id=\"x\" instance=\"1\">v</A>", {{"A", "x", 1, "v"}}},
        {"<context>junk<A id=\"x\" instance=\"1\">v</A></context>", {{"A", "x", 1, "v"}}},
        {"<context><A id=\"x\" instance=\"1\">v<B id=\"y\" instance=\"1\">w</B></A></context>",
         {{"A", "x", 1, "v"}, {"B", "y", 1, "w"}}},
    };
    for (const Case& c : cases) {
        ContextCls into;
        into.SetApplicationContext(&fake);
        fake.reset();
        EXPECT_TRUE(loadText(into, c.text)) << c.text;
        EXPECT_EQ(rows(into), c.items) << c.text;
        EXPECT_TRUE(fake.errors().isEmpty()) << c.text;
        EXPECT_TRUE(fake.boxes().isEmpty()) << c.text;
    }
}

TEST_F(ContextFile, ItemBuilderReportsAndGoesOn)
{
    // Stray text between items, and an instance that is no number.
    fake.reset();
    ASSERT_TRUE(loadText(ctx, "<context><A id=\"x\" instance=\"1\">v</A>stray<B id=\"y\" instance=\"abc\">w</B></context>"));
    EXPECT_EQ(rows(ctx), (QList<Row>{{"A", "x", 1, "v"}, {"B", "y", 1, "w"}}));
    EXPECT_EQ(fake.errorSources(), (QStringList{"Grenlow/ContextCls/ProcessXML", "Grenlow/ContextCls/ProcessXML"}));
    EXPECT_EQ(fake.errors()[1].number, 13);
    EXPECT_TRUE(fake.errors()[0].putMessage && fake.errors()[0].informative);
    EXPECT_TRUE(ctx.changed()); // instance 0 repaired to 1
}

TEST_F(ContextFile, ReaderRejectsBrokenTexts)
{
    QByteArray deep = "<context>";
    for (int i = 0; i < 200; ++i)
        deep += "<e" + QByteArray::number(i) + " id=\"x\" instance=\"1\">";
    for (int i = 199; i >= 0; --i)
        deep += "</e" + QByteArray::number(i) + ">";
    deep += "</context>";
    const QByteArray cases[] = {
        "<context><A id=\"x\" instance=\"1\">v</context>",       // end tag missing
        "<context><A id=\"x\" instance=\"1\"",                   // no closing ">"
        "<context><A id=\"x\" instance=\"1\">v</A>tail</context>", // text after the last item
        "<context></context>trailing text",
        "no markup at all",
        deep,                                                    // nested too deeply
    };
    for (const QByteArray& text : cases) {
        ContextCls into;
        into.SetApplicationContext(&fake);
        into.CloneAdd("Held", "I", "before", 1);
        fake.reset();
        const QString path = writeFile(dir + "/Bad.kvx", text);
        QFile::remove(copyPath("Bad.kvx"));
        QFile::remove(path + "_corrupt(1)");
        EXPECT_FALSE(into.Load(path)) << text.left(60).constData();
        // The items held before the call stay; the file is put aside.
        EXPECT_EQ(rows(into), (QList<Row>{{"Held", "I", 1, "before"}})) << text.left(60).constData();
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(readFile(path + "_corrupt(1)"), text);
        EXPECT_TRUE(fake.sessionLines().contains("Error occurred loading: " + path));
        EXPECT_FALSE(fake.sessionLines().filter(QRegularExpression("^XML: ")).isEmpty());
        ASSERT_EQ(fake.boxes().size(), 1);
        EXPECT_EQ(fake.boxes()[0].prompt, "The backup configuration file: " + copyPath("Bad.kvx") + " does not exist.");
        EXPECT_EQ(fake.boxes()[0].title, "Grenlow Context File Error");
        EXPECT_TRUE(fake.errorSources().contains("Grenlow/ContextCls/DecodeXML"));
        for (const auto& e : fake.errors()) {
            if (e.source == "Grenlow/ContextCls/DecodeXML") {
                EXPECT_FALSE(e.putMessage);
            }
        }
        EXPECT_EQ(into.SaveLocation(), "");
    }

    // Sixty levels are still read.
    QByteArray sixty = "<context>";
    for (int i = 0; i < 60; ++i)
        sixty += "<e" + QByteArray::number(i) + " id=\"x\" instance=\"1\">";
    for (int i = 59; i >= 0; --i)
        sixty += "</e" + QByteArray::number(i) + ">";
    sixty += "</context>";
    ContextCls ok;
    ok.SetApplicationContext(&fake);
    EXPECT_TRUE(loadText(ok, sixty));
    EXPECT_EQ(ok.items().size(), 60);
}

TEST_F(ContextFile, MissingFileChangesNothing)
{
    ctx.Add("T", "I", "v");
    fake.reset();
    EXPECT_FALSE(ctx.Load(dir + "/none.kvx"));
    EXPECT_EQ(ctx.items().size(), 1);
    EXPECT_TRUE(fake.errors().isEmpty() && fake.boxes().isEmpty() && fake.sessionLines().isEmpty());
}

TEST_F(ContextFile, LoadAppendsAndSetsSaveLocation)
{
    ctx.Add("T", "I", "v");
    const QString path = dir + "/Twice.kvx";
    ASSERT_TRUE(ctx.Save(path));
    ContextCls c;
    c.SetApplicationContext(&fake);
    ASSERT_TRUE(c.Load(path));
    ASSERT_TRUE(c.Load(path));
    EXPECT_EQ(c.items().size(), 2);
    EXPECT_EQ(c.SaveLocation(), path);
    EXPECT_EQ(c.items()[0].Key, "A1");
    EXPECT_EQ(c.items()[1].Key, "A2");
}

TEST_F(ContextFile, RecoversFromTheSecondCopy)
{
    ctx.Add("T", "I", "good");
    const QString path = dir + "/Layout.kvx";
    ASSERT_TRUE(ctx.Save(path));
    const QByteArray good = readFile(path);
    writeFile(path, "<context><T id=\"I\" instance=\"1\">broken");
    writeFile(path + "_corrupt(1)", "taken");

    ContextCls c;
    c.SetApplicationContext(&fake);
    c.name("Layout");
    fake.reset();
    EXPECT_TRUE(c.Load(path));
    EXPECT_EQ(rows(c), (QList<Row>{{"T", "I", 1, "good"}}));
    EXPECT_EQ(c.SaveLocation(), ""); // not read directly
    EXPECT_EQ(readFile(path), good);  // the copy took the file's place
    EXPECT_EQ(readFile(path + "_corrupt(2)"), QByteArray("<context><T id=\"I\" instance=\"1\">broken"));
    ASSERT_EQ(fake.boxes().size(), 1);
    EXPECT_TRUE(fake.boxes()[0].prompt.startsWith("Error reading the context file: " + path + " dated: "));
    EXPECT_TRUE(fake.boxes()[0].prompt.contains("\r\n\r\nReverting to version saved on: "));
    EXPECT_EQ(fake.boxes()[0].buttons, 0);
    EXPECT_EQ(fake.boxes()[0].title, "Grenlow Context File Error");
}

TEST_F(ContextFile, BothFilesBrokenKeepsWhatWasHeld)
{
    const QString path = dir + "/Both.kvx";
    writeFile(path, "<context><T>");
    writeFile(copyPath("Both.kvx"), "<context><U>");
    ctx.CloneAdd("Held", "I", "v", 1);
    ctx.Add("Held", "J", "w");
    EXPECT_FALSE(ctx.Load(path));
    EXPECT_EQ(ctx.items().size(), 2);
    EXPECT_TRUE(ctx.changed());
    ASSERT_EQ(fake.boxes().size(), 2);
    EXPECT_TRUE(fake.boxes()[1].prompt.startsWith("Error reading the backup configuration file: " + copyPath("Both.kvx")
                                                + " dated: "));
    EXPECT_TRUE(fake.boxes()[1].prompt.endsWith("\r\n\r\nReverting to an empty configuration file."));
    EXPECT_EQ(readFile(copyPath("Both.kvx") + "_corrupt(1)"), QByteArray("<context><U>"));
    EXPECT_FALSE(QFileInfo::exists(copyPath("Both.kvx")));
    EXPECT_EQ(readFile(path + "_corrupt(1)"), QByteArray("<context><T>"));
}

TEST_F(ContextFile, SaveFailures)
{
    // No name and no SaveLocation.
    ctx.Add("T", "I", "v");
    EXPECT_FALSE(ctx.Save());
    ASSERT_EQ(fake.errors().size(), 1);
    EXPECT_EQ(fake.errors()[0].source, "Grenlow/ContextCls/Save");
    EXPECT_EQ(fake.errors()[0].number, -1);
    EXPECT_EQ(fake.errors()[0].errSource, "Grenlow/ContextCls/Save Default context save filename is blank");
    EXPECT_EQ(fake.errors()[0].description, "Application-defined or object-defined error");
    EXPECT_TRUE(fake.errors()[0].putMessage && fake.errors()[0].informative);
    EXPECT_EQ(fake.sessionLines(), QStringList{"Save File: "});
    EXPECT_TRUE(ctx.changed());

    // A folder that cannot be made: changed stays set, nothing was written.
    fake.reset();
    writeFile(dir + "/plain", "x");
    const QString target = dir + "/plain/sub/a.kvx";
    EXPECT_FALSE(ctx.Save(target));
    ASSERT_EQ(fake.errors().size(), 1);
    EXPECT_EQ(fake.errors()[0].source, "Grenlow/ContextCls/Save");
    EXPECT_EQ(fake.sessionLines(), QStringList{"Save File: " + target});
    EXPECT_TRUE(ctx.changed());
    EXPECT_EQ(ctx.SaveLocation(), target);

    // A target that cannot be written.
    fake.reset();
    QDir().mkpath(dir + "/isdir.kvx");
    EXPECT_FALSE(ctx.Save(dir + "/isdir.kvx"));
    EXPECT_EQ(fake.errors().size(), 1);
    EXPECT_TRUE(ctx.changed());
}

TEST_F(ContextFile, SecondCopyFailureIsReportedAfterOneRetry)
{
    ctx.Add("T", "I", "v");
    QDir().mkpath(copyPath("Blocked.kvx")); // a folder where the copy belongs
    const QString path = dir + "/Blocked.kvx";
    EXPECT_FALSE(ctx.Save(path));
    EXPECT_EQ(readFile(path).left(9), QByteArray("<context>"));
    EXPECT_FALSE(ctx.changed()); // the file itself was written
    ASSERT_EQ(fake.errors().size(), 1);
    EXPECT_EQ(fake.errors()[0].number, 75);
    QDir(copyPath("Blocked.kvx")).removeRecursively();
}

TEST_F(ContextFile, SaveWithoutNameWritesToSaveLocation)
{
    const QString path = dir + "/Again.kvx";
    ctx.Add("T", "I", "1");
    ASSERT_TRUE(ctx.Save(path));
    ctx.Value("T", "I", "2");
    ASSERT_TRUE(ctx.Save());
    EXPECT_TRUE(readFile(path).contains(">2</T>"));
}

TEST_F(ContextFile, ManyItemsSaveAndLoad)
{
    for (int i = 0; i < 40000; ++i)
        ctx.CloneAdd("T", "I" + QString::number(i), QString::number(i), 1);
    const QString path = dir + "/Many.kvx";
    ASSERT_TRUE(ctx.Save(path));
    EXPECT_TRUE(fake.errors().isEmpty());
    ContextCls back;
    back.SetApplicationContext(&fake);
    ASSERT_TRUE(back.Load(path));
    ASSERT_EQ(back.items().size(), 40000);
    EXPECT_EQ(back.items().last().Id, "I39999");
    EXPECT_EQ(back.items().last().Key, "A40000");
}

// ---------------------------------------------------------------------------------
// Load validation

TEST_F(ContextFile, LoadValidationOfInstanceSequences)
{
    struct Case {
        QString id;
        QList<int> instances; // in file order, values "v1", "v2", ...
        QList<std::pair<int, QString>> result;
        int logLines;
        bool changed;
    } cases[] = {
        {"Rows", {1, 2, 3}, {{1, "v1"}, {2, "v2"}, {3, "v3"}}, 0, false},
        {"Rows", {1, 3}, {{1, "v1"}, {2, "v2"}}, 1, true},
        {"Rows", {1, 3, 4}, {{1, "v1"}, {2, "v2"}, {3, "v3"}}, 2, true},
        {"Rows", {2, 1}, {{1, "v1"}}, 2, true},
        {"Rows", {1, 1}, {{1, "v1"}}, 1, false},
        {"Created", {1, 1}, {{1, "v1"}}, 0, false},
        {"Rows", {0}, {{1, "v1"}}, 1, true},
        {"ShowTextDesc", {1, 3}, {{1, "v1"}, {2, ""}, {3, "v2"}}, 1, true},
        {"ShowTextDesc", {1, 3, 4}, {{1, "v1"}, {2, ""}, {3, "v2"}, {4, "v3"}}, 1, true},
        {"ShowTextSep", {2}, {{1, ""}, {2, "v1"}}, 1, true},
        {"ShowTextInd", {0, 1}, {{0, "v1"}, {1, "v2"}}, 1, true},
    };
    for (const Case& c : cases) {
        QByteArray text = "<context>";
        for (int i = 0; i < c.instances.size(); ++i)
            text += QStringLiteral("<Caption id=\"%1\" instance=\"%2\">v%3</Caption>\r\n")
                        .arg(c.id)
                        .arg(c.instances[i])
                        .arg(i + 1)
                        .toUtf8();
        text += "</context>";
        ContextCls into;
        into.SetApplicationContext(&fake);
        into.name("Album");
        fake.reset();
        ASSERT_TRUE(loadText(into, text));
        QList<std::pair<int, QString>> got;
        for (const ContextItem& i : into.items())
            got.append({i.Instance, i.Value});
        EXPECT_EQ(got, c.result) << c.id.toStdString() << " " << text.constData();
        EXPECT_EQ(fake.logs().filter("ContextCls LOAD of").size(), c.logLines) << text.constData();
        EXPECT_EQ(into.changed(), c.changed) << text.constData();
    }
    fake.reset();
    ContextCls into;
    into.SetApplicationContext(&fake);
    into.name("Album");
    ASSERT_TRUE(loadText(into, "<context><P id=\"R\" instance=\"1\">a</P><P id=\"R\" instance=\"3\">b</P></context>"));
    EXPECT_EQ(fake.logs().filter("ContextCls LOAD of"),
              QStringList{"ContextCls LOAD of Album Tag: P Id: R Expected Instance: 2 Got: 3"});
}

TEST_F(ContextFile, LoadValidationTellsPairsApartExactly)
{
    ASSERT_TRUE(loadText(ctx, "<context><Print id=\"R\" instance=\"1\">a</Print><print id=\"R\" instance=\"1\">b</print>"
                              "<Print id=\"r\" instance=\"1\">c</Print></context>"));
    EXPECT_EQ(ctx.items().size(), 3);
    EXPECT_TRUE(fake.logs().filter("LOAD of").isEmpty());
}

TEST_F(ContextFile, CaptionSeparatorCleanUpInNewAlbumDefaults)
{
    const QByteArray text = "<context><caption id=\"showtextsep\" instance=\"1\">\\b\\C; \\c</caption></context>";
    ContextCls album;
    album.SetApplicationContext(&fake);
    album.name("NewAlbumDefaults");
    ASSERT_TRUE(loadText(album, text));
    EXPECT_EQ(album.items()[0].Value, "\\C; ");
    EXPECT_TRUE(album.changed());

    ContextCls other;
    other.SetApplicationContext(&fake);
    other.name("Other");
    ASSERT_TRUE(loadText(other, text));
    EXPECT_EQ(other.items()[0].Value, "\\b\\C; \\c");
    EXPECT_FALSE(other.changed());
}

// ---------------------------------------------------------------------------------
// Backup cycles

TEST_F(ContextFile, BackupCycles)
{
    struct Case {
        QString file;
        QStringList present;
        QStringList after; // every file of the folder afterwards
    } cases[] = {
        {"Layout.kvx", {}, {"Layout(1).kvx"}},
        {"Layout.kvx", {"Layout(1).kvx", "Layout(2).kvx", "Layout(3).kvx", "Layout(4).kvx"},
         {"Layout(2).kvx", "Layout(3).kvx", "Layout(4).kvx", "Layout(5).kvx"}},
        {"Layout.kvx", {"Layout(1).kvx", "Layout(2).kvx", "Layout(3).kvx", "Layout(4).kvx", "Layout(5).kvx"},
         {"Layout(3).kvx", "Layout(4).kvx", "Layout(5).kvx", "Layout(6).kvx"}},
        {"Layout.kvx", {"Layout(2).kvx", "Layout(7).kvx"}, {"Layout(2).kvx", "Layout(7).kvx", "Layout(8).kvx"}},
        // Matched without regard to case, deleted by the name found on disk.
        {"Layout.kvx", {"layout(1).KVX", "LAYOUT(2).KVX", "Layout(3).kvx", "Layout(4).kvx"},
         {"LAYOUT(2).KVX", "Layout(3).kvx", "Layout(4).kvx", "Layout(5).kvx"}},
        {"Layout.kvx", {"Layout(01).kvx", "Layout(2).kvx", "Layout(3).kvx", "Layout(4).kvx"},
         {"Layout(2).kvx", "Layout(3).kvx", "Layout(4).kvx", "Layout(5).kvx"}},
        // Not cycles.
        {"Layout.kvx", {"Layout(x).kvx", "Layout().kvx", "Layout.kvx_corrupt(1)", "Layout(2).kvx.bak", "Other(3).kvx"},
         {"Layout(1).kvx", "Layout().kvx", "Layout(2).kvx.bak", "Layout(x).kvx", "Layout.kvx_corrupt(1)", "Other(3).kvx"}},
        {"Settings", {"Settings(4)"}, {"Settings(4)", "Settings(5)"}},
    };
    for (const Case& c : cases) {
        const QString folder = testsupport::makeFolder("cycles");
        for (const QString& p : c.present)
            writeFile(folder + "/" + p, p.toUtf8());
        writeFile(folder + "/" + c.file, "current");
        fake.reset();
        ctx.RenameAsNextFileCycle(folder + "/" + c.file, 4);
        QStringList after = filesIn(folder);
        QStringList expected = c.after;
        after.sort();
        expected.sort();
        EXPECT_EQ(after, expected) << c.present.join(",").toStdString();
        EXPECT_TRUE(fake.errors().isEmpty());
    }
}

TEST_F(ContextFile, BackupCycleEndsSilentlyOrReports)
{
    const QString folder = testsupport::makeFolder("cycles2");
    writeFile(folder + "/Layout.kvx", "current");
    QDir().mkpath(folder + "/Layout(1).kvx"); // the new name is taken (by a folder)
    ctx.RenameAsNextFileCycle(folder + "/Layout.kvx", 4);
    EXPECT_TRUE(QFileInfo::exists(folder + "/Layout.kvx"));
    EXPECT_TRUE(fake.errors().isEmpty());

    ctx.RenameAsNextFileCycle("Layout.kvx", 4);
    ASSERT_EQ(fake.errors().size(), 1);
    EXPECT_EQ(fake.errors()[0].source, "Grenlow/ContextCls/RenameAsNextFileCycle");
    EXPECT_TRUE(fake.errors()[0].putMessage);

    fake.reset();
    ctx.RenameAsNextFileCycle(folder + "/Gone.kvx", 4); // file not found: silent
    EXPECT_TRUE(fake.errors().isEmpty());
}

TEST_F(ContextFile, SaveRotatesFilesOfAnEarlierDay)
{
    const QString path = dir + "/Daily.kvx";
    ctx.Add("T", "I", "old");
    ASSERT_TRUE(ctx.Save(path));
    const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
    setModified(path, yesterday);
    setModified(copyPath("Daily.kvx"), yesterday);
    ctx.Value("T", "I", "new");
    ASSERT_TRUE(ctx.Save(path));
    EXPECT_TRUE(readFile(dir + "/Daily(1).kvx").contains(">old<"));
    EXPECT_TRUE(readFile(path).contains(">new<"));
    EXPECT_TRUE(readFile(os::windowsFolder() + "/Daily(1).kvx").contains(">old<"));
    EXPECT_TRUE(readFile(copyPath("Daily.kvx")).contains(">new<"));
    // A second save on the same day overwrites.
    ASSERT_TRUE(ctx.Save(path));
    EXPECT_EQ(filesIn(dir), (QStringList{"Daily(1).kvx", "Daily.kvx"}));
}

// ---------------------------------------------------------------------------------
// Context-file logging

TEST_F(ContextFile, LogsLongTextsInPiecesEndingAfterEndTags)
{
    qsizetype length = 19;
    for (int i = 0; length < 40000; ++i) {
        ctx.CloneAdd("Tg", "Id" + QString::number(i), "some value text", 1);
        length += QStringLiteral("<Tg id=\"Id%1\" instance=\"1\">some value text</Tg>\r\n").arg(i).size();
    }
    const QString path = dir + "/Long.kvx";
    fake.reset();
    ASSERT_TRUE(ctx.Save(path));
    const QString whole = QString::fromUtf8(readFile(path)).replace("\r\n", "~");
    ASSERT_GT(whole.size(), 30002);
    ASSERT_LT(whole.size(), 45000);
    ASSERT_EQ(fake.logs().size(), 3);
    EXPECT_TRUE(fake.logs()[0].startsWith("Context log: Long.kvx <context>"));
    EXPECT_TRUE(fake.logs()[0].endsWith("</Tg>"));
    EXPECT_TRUE(fake.logs()[1].endsWith("</Tg>"));
    const QString prefix = "Context log: Long.kvx ";
    EXPECT_EQ(fake.logs()[0].mid(prefix.size()) + fake.logs()[1] + fake.logs()[2], whole);
}

TEST_F(ContextFile, LoggingAlwaysMakesProgress)
{
    // One item longer than a piece.
    ctx.Add("T", "Big", QString(40000, u'x'));
    ctx.Add("T", "Small", "s");
    fake.reset();
    ASSERT_TRUE(ctx.Save(dir + "/Big.kvx"));
    const QString whole = QString::fromUtf8(readFile(dir + "/Big.kvx")).replace("\r\n", "~");
    ASSERT_GE(fake.logs().size(), 3);
    QString joined;
    for (const QString& l : fake.logs()) {
        EXPECT_LE(l.size(), 15100);
        joined += l;
    }
    EXPECT_EQ(joined.mid(QString("Context log: Big.kvx ").size()), whole);

    // A text without end tags (logged before the reader rejects it).
    fake.reset();
    ContextCls c;
    c.SetApplicationContext(&fake);
    EXPECT_FALSE(loadText(c, QByteArray(40000, 'y'), "NoTags.kvx"));
    const QStringList pieces = fake.logs().filter(QRegularExpression("y{100}"));
    ASSERT_EQ(pieces.size(), 3);
    // The label holds the test folder's path, whose random part may hold a "y" too.
    const QString label = "Context log: " + dir + "/NoTags.kvx ";
    ASSERT_TRUE(pieces[0].startsWith(label));
    EXPECT_EQ(pieces.join("").mid(label.size()).count(u'y'), 40000);
}

// A large file (here about 1.2 million characters) is logged as an excerpt by both Save
// and Load: at most four pieces, then one line that says how much was left out.
TEST_F(ContextFile, LargeFilesAreLoggedAsABoundedExcerpt)
{
    for (int i = 0; i < 20000; ++i)
        ctx.CloneAdd("Tg", "Id" + QString::number(i), "a value of a layout item, long enough", 1);
    const QString path = dir + "/Large.kvx";
    // `handed`: the text as the log received it (Save: the file; Load: its lines joined).
    auto check = [&](const QString& label, const QString& handed, const char* what) {
        SCOPED_TRACE(what);
        ASSERT_GT(handed.size(), 1000000);
        const QStringList logs = fake.logs();
        ASSERT_EQ(logs.size(), 5);
        const QString prefix = "Context log: " + label + " ";
        EXPECT_TRUE(logs[0].startsWith(prefix + "<context>"));
        for (qsizetype i = 0; i < 4; ++i)
            EXPECT_TRUE(logs[i].endsWith("</Tg>"));
        // The text logged is the beginning of the text, line breaks as "~".
        const QString excerpt = logs[0].mid(prefix.size()) + logs[1] + logs[2] + logs[3];
        EXPECT_LE(excerpt.size(), 4 * 15000 + 100);
        const qsizetype consumed = excerpt.size() + excerpt.count(u'~'); // "~" stands for CR LF
        EXPECT_EQ(excerpt, QString(handed.left(consumed)).replace("\r\n", "~"));
        EXPECT_EQ(logs[4], "Context log: " + label + " (the last " + QString::number(handed.size() - consumed) + " of "
                               + QString::number(handed.size()) + " characters are not logged)");
    };
    fake.reset();
    ASSERT_TRUE(ctx.Save(path));
    const QString file = QString::fromUtf8(readFile(path));
    check("Large.kvx", file, "save");
    fake.reset();
    ContextCls back;
    back.SetApplicationContext(&fake);
    ASSERT_TRUE(back.Load(path));
    check(path, QString(file).remove(u'\r').remove(u'\n'), "load");
}

TEST_F(ContextFile, CalibrationFileAndLogMember)
{
    for (int i = 0; i < 20; ++i)
        ctx.CloneAdd("Cal", "Id" + QString::number(i), "0.5", 1);
    fake.reset();
    ASSERT_TRUE(ctx.Save(dir + "/CalibrationSettings.kvx"));
    ASSERT_EQ(fake.logs().size(), 1);
    EXPECT_TRUE(fake.logs()[0].startsWith("Context Save: CalibrationSettings.kvx <context><Cal id="));
    EXPECT_EQ(fake.logs()[0].size(), QString("Context Save: CalibrationSettings.kvx ").size() + 200);
    EXPECT_TRUE(fake.logs()[0].contains("</Cal>~<Cal"));

    fake.reset();
    ContextCls back;
    back.SetApplicationContext(&fake);
    ASSERT_TRUE(back.Load(dir + "/CalibrationSettings.kvx"));
    ASSERT_EQ(fake.logs().size(), 1);
    EXPECT_EQ(fake.logs()[0].size(), QString("Context log: " + dir + "/CalibrationSettings.kvx ").size() + 200);

    fake.reset();
    ctx.log("CALIBRATION");
    ctx.log("Other");
    ASSERT_EQ(fake.logs().size(), 2);
    EXPECT_EQ(fake.logs()[0].size(), QString("Context log: CALIBRATION ").size() + 200);
    EXPECT_TRUE(fake.logs()[1].startsWith("Context log: Other <context><Cal"));
    EXPECT_TRUE(fake.logs()[1].endsWith("</Cal>~</context>"));
}

TEST_F(ContextFile, SecretValuesAreMaskedInLogs)
{
    ctx.Add("Email", "SmtpPassword", "hunter2");
    ctx.Add("Email", "PASSWORD", "s3cret&more");
    ctx.Add("Email", "Server", "mail.example");
    const QString path = dir + "/Mail.kvx";
    fake.reset();
    ASSERT_TRUE(ctx.Save(path));
    ctx.log("Mail");
    ContextCls back;
    back.SetApplicationContext(&fake);
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.Value("Email", "SmtpPassword"), "hunter2");
    ASSERT_EQ(fake.logs().size(), 3);
    for (const QString& line : fake.logs()) {
        EXPECT_FALSE(line.contains("hunter2")) << line.toStdString();
        EXPECT_FALSE(line.contains("s3cret")) << line.toStdString();
        EXPECT_TRUE(line.contains("mail.example"));
        EXPECT_EQ(line.count("********"), 2);
    }
    // And in the reader's log of a rejected text.
    fake.reset();
    ContextCls bad;
    bad.SetApplicationContext(&fake);
    EXPECT_FALSE(loadText(bad, "<context><E id=\"Password\" instance=\"1\">topsecret</E><X>", "Bad2.kvx"));
    for (const QString& line : fake.logs() + fake.sessionLines())
        EXPECT_FALSE(line.contains("topsecret")) << line.toStdString();
    // Under Tags that hold "<" or "/", which the file gives back as written.
    fake.reset();
    ContextCls odd;
    odd.SetApplicationContext(&fake);
    ASSERT_TRUE(loadText(odd,
                         "<context><a< id=\"Password\" instance=\"1\">topsecret</a<>\r\n"
                         "<x/y id=\"SmtpPassword\" instance=\"1\">topsecret</x/y>\r\n"
                         "<< id=\"password\" instance=\"1\">topsecret</<>\r\n</context>",
                         "Odd2.kvx"));
    EXPECT_EQ(odd.items().size(), 3);
    ASSERT_FALSE(fake.logs().isEmpty());
    for (const QString& line : fake.logs() + fake.sessionLines())
        EXPECT_FALSE(line.contains("topsecret")) << line.toStdString();
}

// Names and instances the file cannot hold

TEST_F(ContextFile, EveryItemTheReaderReadsIsKeptAndSavedSoThatItLoadsAgain)
{
    // Files written before Ids were escaped hold Ids with "<" and ">" (a quoted value may
    // hold them), and the writer writes Tags as they stand: an element named with a "<"
    // is read back as it was written. The reader keeps all those items.
    fake.reset();
    const QByteArray text = "<context><A id=\"a\" instance=\"1\">keep</A>\r\n"
                            "<Print id=\"Size > 10\" instance=\"1\">big</Print>\r\n"
                            "<SS id=\"a b>c<d\" instance=\" 1\">w</SS>\r\n</context>"
                            "<B id=\"x</context>\" instance=\"1\">v</B><C<D id=\"y\" instance=\"1\">w</C<D>";
    ASSERT_TRUE(loadText(ctx, text, "Odd.kvx"));
    const QList<Row> read{{"A", "a", 1, "keep"}, {"Print", "Size > 10", 1, "big"}, {"SS", "a b>c<d", 1, "w"},
                          {"B", "x</context>", 1, "v"}, {"C<D", "y", 1, "w"}};
    EXPECT_EQ(rows(ctx), read);
    EXPECT_FALSE(ctx.changed());
    EXPECT_TRUE(fake.logs().filter("ContextCls LOAD of").isEmpty()) << fake.logs().join(u'\n').toStdString();

    // Ids are escaped where they are written and read back unescaped; an empty Tag is
    // written as it stands and read back.
    ctx.CloneAdd("T", "R&D &lt; x", "v", 1);
    ctx.CloneAdd("", "I", "e", 1);
    // Items whose Tag the reader makes no item of are left out, with a line in the log.
    ctx.CloneAdd("context", "I", "c", 1);
    ctx.CloneAdd("CONTEXT", "I", "c", 1);
    const QString path = dir + "/Odd.kvx";
    fake.reset();
    ASSERT_TRUE(ctx.Save(path));
    EXPECT_EQ(fake.logs().filter("Dropped: a name the file cannot hold").size(), 2) << fake.logs().join(u'\n').toStdString();
    EXPECT_TRUE(readFile(path).contains("<T id=\"R&amp;D &amp;lt; x\" instance=\"1\">v</T>"));
    EXPECT_TRUE(readFile(path).contains("<Print id=\"Size &gt; 10\" instance=\"1\">big</Print>"));
    EXPECT_TRUE(readFile(path).contains("<C<D id=\"y\" instance=\"1\">w</C<D>\r\n"));
    for (const QString& file : {path, copyPath("Odd.kvx")}) {
        fake.reset();
        ContextCls back;
        back.SetApplicationContext(&fake);
        ASSERT_TRUE(back.Load(file));
        QList<Row> saved = read;
        saved.append({"T", "R&D &lt; x", 1, "v"});
        saved.append({"", "I", 1, "e"});
        EXPECT_EQ(rows(back), saved) << readFile(file).toStdString();
        EXPECT_TRUE(fake.boxes().isEmpty());
        EXPECT_TRUE(fake.errors().isEmpty());
    }
    EXPECT_TRUE(filesIn(dir).filter("corrupt").isEmpty());
    EXPECT_TRUE(filesIn(os::windowsFolder()).filter("Odd.kvx_corrupt").isEmpty());
}

// CloneAdd stores every name it is given; a save leaves out, each with a line in the log,
// the items the file cannot hold, so that the saved file loads as it was saved.
TEST_F(ContextFile, ClonedItemsTheFileCannotHoldAreKeptButLeftOutOfTheSave)
{
    fake.reset();
    const struct {
        QString tag, id;
    } cannot[] = {{"a b", "i"}, {"x>y", "i"}, {"line\nbreak", "i"}, {"x</context", "i"}, {"T", " lead"}};
    ctx.CloneAdd("Kept", "i", "k", 1);
    for (const auto& c : cannot)
        ctx.CloneAdd(c.tag, c.id, "v", 1);
    ASSERT_EQ(ctx.items().size(), qsizetype(1 + std::size(cannot)));
    for (const auto& c : cannot)
        EXPECT_EQ(ctx.Item(c.tag, c.id, 1).toString(), "v") << c.tag.toStdString() << "/" << c.id.toStdString();
    EXPECT_TRUE(fake.errors().isEmpty() && fake.boxes().isEmpty());
    const QString path = dir + "/Cloned.kvx";
    ASSERT_TRUE(ctx.Save(path));
    EXPECT_EQ(fake.logs().filter("Dropped: a name the file cannot hold").size(), qsizetype(std::size(cannot)))
        << fake.logs().join(u'\n').toStdString();
    EXPECT_EQ(readFile(path), QByteArray("<context><Kept id=\"i\" instance=\"1\">k</Kept>\r\n</context>"));
    // The items stay in the context.
    EXPECT_EQ(ctx.items().size(), qsizetype(1 + std::size(cannot)));
}

// Tags as the writer writes them (as they stand) come back from the file as they were,
// however odd; the file holds them as written.
TEST_F(ContextFile, TagsTheWriterWritesAreReadBackAsTheyWere)
{
    const QString tags[] = {
        "a<b", "<", "<<x", "a</b", "Tab\there", "bell\x07", "esc\x1b[0m", QString::fromUtf8("no\u00a0break"),
        QString::fromUtf8("ideo\u3000graphic"), QString::fromUtf8("Zo\u00eb"), "q\"uote", "/x", "a=b", "Context2", "",
    };
    QByteArray expected = "<context>";
    for (const QString& tag : tags) {
        ctx.CloneAdd(tag, "Id", "v", 1);
        expected += "<" + tag.toUtf8() + " id=\"Id\" instance=\"1\">v</" + tag.toUtf8() + ">\r\n";
    }
    expected += "</context>";
    ASSERT_EQ(ctx.items().size(), qsizetype(std::size(tags)));
    const QString path = dir + "/Tags.kvx";
    ASSERT_TRUE(ctx.Save(path));
    EXPECT_EQ(readFile(path), expected);
    fake.reset();
    ContextCls back;
    back.SetApplicationContext(&fake);
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(rows(back), rows(ctx));
    EXPECT_FALSE(back.changed());
    EXPECT_TRUE(fake.logs().filter("LOAD of").isEmpty()) << fake.logs().join(u'\n').toStdString();
    EXPECT_TRUE(fake.errors().isEmpty() && fake.boxes().isEmpty());
}

// Items read from a file can be cloned, copied and changed, whatever their names hold.
TEST_F(ContextFile, ItemsReadFromAFileCanBeClonedCopiedAndChanged)
{
    const QByteArray text = "<context><SS id=\"a b>c<d\" instance=\"1\">w</SS>\r\n"
                            "<SS id=\"say &quot;hi&quot;\" instance=\"1\">q</SS>\r\n"
                            "<C<D id=\"line&#13;&#10;break\" instance=\"1\">y</C<D>\r\n"
                            "<Tab\tX id=\"z\" instance=\"1\">t</Tab\tX>\r\n</context>";
    ASSERT_TRUE(loadText(ctx, text));
    const QList<Row> read{{"SS", "a b>c<d", 1, "w"}, {"SS", "say \"hi\"", 1, "q"}, {"C<D", "line\r\nbreak", 1, "y"},
                          {"Tab\tX", "z", 1, "t"}};
    ASSERT_EQ(rows(ctx), read);
    fake.reset();
    std::shared_ptr<ContextCls> clone;
    ctx.Clone(clone);
    ASSERT_TRUE(clone);
    EXPECT_EQ(rows(*clone), read);
    ContextCls other;
    other.SetApplicationContext(&fake);
    ctx.Copy(&other, "SS");
    ctx.Copy(&other, "C<D");
    EXPECT_EQ(rows(other), read.first(3));
    QList<Row> changed;
    for (const Row& r : read) {
        ctx.Value(r.tag, r.id, r.value + "2");
        changed.prepend({r.tag, r.id, 1, r.value + "2"});
    }
    EXPECT_EQ(rows(ctx), changed);
    EXPECT_TRUE(fake.errors().isEmpty()) << qPrintable(fake.errors().value(0).description);
    EXPECT_TRUE(fake.boxes().isEmpty()) << qPrintable(fake.boxes().value(0).prompt);
}

// An empty file loads (it adds nothing), but where the second copy beside it holds items
// the copy is what is read, and written back, with a line in the log: the next save
// would otherwise write the empty context over both.
TEST_F(ContextFile, AnEmptyFileGivesWayToASecondCopyThatHoldsItems)
{
    ctx.Add("Print", "Layout", "2 x 3");
    const QString path = dir + "/Emptied.kvx";
    ASSERT_TRUE(ctx.Save(path));
    const QByteArray good = readFile(copyPath("Emptied.kvx"));
    writeFile(path, "");
    ContextCls c;
    c.SetApplicationContext(&fake);
    fake.reset();
    EXPECT_TRUE(c.Load(path));
    EXPECT_EQ(rows(c), (QList<Row>{{"Print", "Layout", 1, "2 x 3"}}));
    EXPECT_EQ(c.SaveLocation(), path);
    EXPECT_FALSE(c.changed());
    EXPECT_EQ(readFile(path), good);
    EXPECT_EQ(readFile(copyPath("Emptied.kvx")), good);
    const QStringList said = fake.logs().filter("Context file empty: " + path);
    ASSERT_EQ(said.size(), 1) << fake.logs().join(u'\n').toStdString();
    EXPECT_TRUE(said[0].contains(copyPath("Emptied.kvx")));
    EXPECT_TRUE(fake.boxes().isEmpty() && fake.errors().isEmpty());

    // Without a copy that holds items, the empty file loads as it is, without a word;
    // the copy is left as it was.
    const std::optional<QByteArray> copies[] = {std::nullopt, QByteArray(""), QByteArray("<context></context>"),
                                                QByteArray("<context><T id=\"I\"")};
    for (const std::optional<QByteArray>& copy : copies) {
        SCOPED_TRACE(copy ? copy->constData() : "no copy");
        writeFile(path, "");
        QFile::remove(copyPath("Emptied.kvx"));
        if (copy)
            writeFile(copyPath("Emptied.kvx"), *copy);
        ContextCls d;
        d.SetApplicationContext(&fake);
        fake.reset();
        EXPECT_TRUE(d.Load(path));
        EXPECT_TRUE(d.items().isEmpty());
        EXPECT_FALSE(d.changed());
        EXPECT_EQ(d.SaveLocation(), path);
        EXPECT_EQ(readFile(path), QByteArray());
        if (copy) {
            EXPECT_EQ(readFile(copyPath("Emptied.kvx")), *copy);
        }
        EXPECT_TRUE(fake.logs().filter("Context file empty").isEmpty());
        EXPECT_TRUE(fake.boxes().isEmpty());
    }
    EXPECT_TRUE(filesIn(dir).filter("corrupt").isEmpty());
    EXPECT_TRUE(filesIn(os::windowsFolder()).filter("Emptied.kvx_corrupt").isEmpty());
}

// A context file linked to /dev/null keeps nothing: the save is discarded without a
// report. Linked to a FIFO or a socket, the save is refused with a report naming it,
// which stays as it was.
TEST_F(ContextFile, ALinkToWhatIsNoRegularFileIsNeverReplaced)
{
    const QString nodes = testsupport::makeFolder("ctx-nodes");
    for (const testsupport::SpecialNode& c : testsupport::specialNodes()) {
        SCOPED_TRACE(c.name);
        const QByteArray node = QFile::encodeName(nodes + "/" + c.name);
        if (!testsupport::makeSpecialNode(c, QFile::decodeName(node)))
            continue;
        const QString link = dir + "/" + c.name + ".kvx";
        ASSERT_TRUE(QFile::link(QFile::decodeName(node), link));
        fake.reset();
        ctx.Value("Email", "Server", "mail.example");
        EXPECT_EQ(ctx.Save(link), c.kind == nullptr);
        if (c.kind) {
            ASSERT_EQ(fake.errors().size(), 1);
            EXPECT_TRUE(fake.errors()[0].description.contains(QStringLiteral(", ") + c.kind + ", not a regular file"))
                << qPrintable(fake.errors()[0].description);
        } else {
            EXPECT_TRUE(fake.errors().isEmpty());
        }
        struct stat st {};
        ASSERT_EQ(::lstat(node.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.type);
        EXPECT_EQ(st.st_rdev, dev_t(c.device));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
    EXPECT_TRUE(QDir(nodes).entryList({".lumori-save-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

// A context file the user keeps in a folder of their own and links into place: a save
// writes where the link leads, keeps the file's mode (it may hold a password) and its
// backups beside it; a file rejected on load is put aside there and the second copy takes
// its place there; the link stays as the user made it.
TEST_F(ContextFile, ALinkedFileIsWrittenWhereTheLinkLeadsModeKept)
{
    const QString dots = testsupport::makeFolder("ctx-dotfiles");
    const QString real = dots + "/Linked.kvx";
    ctx.Add("Email", "Server", "mail.example");
    ASSERT_TRUE(ctx.Save(real));
    ASSERT_TRUE(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString link = dir + "/Linked.kvx";
    ASSERT_TRUE(QFile::link(real, link));
    setModified(real, QDateTime::currentDateTime().addDays(-1));
    auto privateToTheUser = [](const QString& p) {
        return QFileInfo(p).permissions()
               == (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    };

    ctx.Value("Email", "Server", "smtp.example");
    fake.reset();
    ASSERT_TRUE(ctx.Save(link));
    EXPECT_TRUE(fake.errors().isEmpty());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(readFile(real).contains(">smtp.example<"));
    EXPECT_TRUE(privateToTheUser(real));
    EXPECT_EQ(filesIn(dots), (QStringList{"Linked(1).kvx", "Linked.kvx"}));
    EXPECT_TRUE(readFile(dots + "/Linked(1).kvx").contains(">mail.example<"));
    EXPECT_EQ(filesIn(dir), QStringList{"Linked.kvx"});

    const QByteArray saved = readFile(real);
    writeFile(real, "<context><broken");
    ContextCls c;
    c.SetApplicationContext(&fake);
    fake.reset();
    EXPECT_TRUE(c.Load(link));
    EXPECT_EQ(rows(c), (QList<Row>{{"Email", "Server", 1, "smtp.example"}}));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(dots + "/Linked.kvx_corrupt(1)"), QByteArray("<context><broken"));
    EXPECT_EQ(readFile(real), saved);
    EXPECT_TRUE(privateToTheUser(real));
    EXPECT_EQ(filesIn(dir), QStringList{"Linked.kvx"});
}

// The one Tag the reader gives that the writer cannot write so that it is read back: an
// element after the root whose name ends in "</context" (its end tag would end the root
// early). The item is dropped with a log line, and the file is kept aside once, before
// the save that replaces it.
TEST_F(ContextFile, AnItemThatCannotBeWrittenBackIsDroppedAndTheFileKeptAsideBeforeTheSave)
{
    const QByteArray text = "<context><A id=\"a\" instance=\"1\">keep</A>\r\n</context>"
                            "<x</context id=\"y\" instance=\"1\">lost</x</context>";
    ASSERT_TRUE(loadText(ctx, text, "Aside.kvx"));
    EXPECT_EQ(rows(ctx), (QList<Row>{{"A", "a", 1, "keep"}}));
    EXPECT_TRUE(ctx.changed());
    const QStringList dropped = fake.logs().filter("ContextCls LOAD of");
    ASSERT_EQ(dropped.size(), 1) << fake.logs().join(u'\n').toStdString();
    EXPECT_TRUE(dropped[0].contains("Tag: x</context Id: y Dropped")) << dropped[0].toStdString();
    EXPECT_TRUE(filesIn(dir).filter("corrupt").isEmpty()); // nothing moves until a save

    const QString path = dir + "/Aside.kvx";
    fake.reset();
    ASSERT_TRUE(ctx.Save());
    EXPECT_EQ(readFile(path + "_corrupt(1)"), text);
    EXPECT_EQ(readFile(path), QByteArray("<context><A id=\"a\" instance=\"1\">keep</A>\r\n</context>"));
    ASSERT_EQ(fake.logs().filter("kept as").size(), 1);
    EXPECT_TRUE(fake.logs().filter("kept as")[0].endsWith(path + "_corrupt(1)"));
    // Once: the file now holds all the context has.
    ASSERT_TRUE(ctx.Save());
    EXPECT_EQ(filesIn(dir), (QStringList{"Aside.kvx", "Aside.kvx_corrupt(1)"}));
}

TEST_F(ContextFile, TextSelectionGapsAreFilledOnlyUpToTheRowsARealSelectionHas)
{
    // Row 1000 is still filled; a row beyond it, or a gap wider than that, is a damaged
    // item and dropped (instance 32767 under many tags once made millions of rows).
    QByteArray text = "<context>";
    text += "<Print id=\"ShowTextDesc\" instance=\"1\">a</Print><Print id=\"ShowTextDesc\" instance=\"1000\">b</Print>";
    text += "<SS id=\"ShowTextDesc\" instance=\"1\">c</SS><SS id=\"ShowTextDesc\" instance=\"1001\">d</SS>";
    text += "<SS id=\"ShowTextDesc\" instance=\"2\">e</SS>";
    text += "<N id=\"ShowTextSep\" instance=\"-32768\">f</N><N id=\"ShowTextSep\" instance=\"5\">g</N>";
    for (int i = 0; i < 400; ++i)
        text += "<T" + QByteArray::number(i) + " id=\"ShowTextInd\" instance=\"32767\">x</T" + QByteArray::number(i) + ">";
    text += "</context>";
    ASSERT_TRUE(loadText(ctx, text));
    EXPECT_EQ(ctx.items().size(), 1000 + 2 + 1);
    EXPECT_EQ(ctx.Count("Print", "ShowTextDesc"), 1001);
    EXPECT_EQ(ctx.Item("Print", "ShowTextDesc", 999).toString(), "");
    EXPECT_EQ(ctx.Item("Print", "ShowTextDesc", 1000).toString(), "b");
    QList<Row> ss;
    for (const Row& r : rows(ctx))
        if (r.tag != "Print")
            ss.append(r);
    EXPECT_EQ(ss, (QList<Row>{{"SS", "ShowTextDesc", 1, "c"}, {"SS", "ShowTextDesc", 2, "e"},
                              {"N", "ShowTextSep", -32768, "f"}}));
    EXPECT_TRUE(ctx.changed());
    EXPECT_EQ(fake.logs().filter("ContextCls LOAD of").size(), 1 + 1 + 1 + 1 + 400);
}

// A save that cannot be written whole, past a file-size limit or on a full volume, is
// reported and leaves the file where and as it was: not shortened, and an earlier day's
// file not moved to a backup cycle either.
TEST_F(ContextFile, AFailedSaveLeavesTheFileWhereAndAsItWas)
{
    enum class Full { SizeLimit, SmallVolume };
    for (const Full how : {Full::SizeLimit, Full::SmallVolume}) {
        SCOPED_TRACE(how == Full::SizeLimit ? "size limit" : "full volume");
        std::optional<testsupport::SmallVolume> volume;
        QString folder = testsupport::makeFolder("ctx-limit");
        if (how == Full::SmallVolume) {
            volume.emplace(QStringLiteral("ctx-volume"));
            if (!volume->mounted()) {
                std::printf("skipped the full volume: this process may not mount a tmpfs\n");
                continue;
            }
            folder = volume->path();
        }
        ContextCls c;
        c.SetApplicationContext(&fake);
        c.Add("Print", "Layout", "2 x 3");
        const QString path = folder + "/PRINT_Sheet.kvx";
        ASSERT_TRUE(c.Save(path));
        setModified(path, QDateTime::currentDateTime().addDays(-1));
        const QByteArray old = readFile(path);
        c.Add("Print", "Caption", QString(6000, u'c'));
        fake.reset();
        {
            std::optional<testsupport::FileSizeLimit> limit;
            if (how == Full::SizeLimit)
                limit.emplace(old.size() + 100);
            else
                volume->fill();
            EXPECT_FALSE(c.Save(path));
        }
        EXPECT_EQ(readFile(path), old);
        QStringList left = filesIn(folder);
        left.removeAll("filler");
        EXPECT_EQ(left, QStringList{"PRINT_Sheet.kvx"});
        ASSERT_EQ(fake.errors().size(), 1);
        EXPECT_EQ(fake.errors()[0].number, 61);
        EXPECT_TRUE(fake.errors()[0].description.contains("PRINT_Sheet.kvx")) << qPrintable(fake.errors()[0].description);
        EXPECT_TRUE(c.changed());
    }
}

// A context file (here a print layout) the user marked read-only is not replaced: the
// save is refused as for a file the user cannot write (permission denied, said once), the
// file stays byte for byte with its mode, and no backup cycle takes it away.
TEST_F(ContextFile, AFileMarkedReadOnlyIsLeftWhereAndAsItWas)
{
    const QString layout = dir + "/PRINT_Sheet.kvx";
    ctx.Add("Print", "Layout", "2 x 3");
    ASSERT_TRUE(ctx.Save(layout));
    setModified(layout, QDateTime::currentDateTime().addDays(-1));
    ASSERT_EQ(::chmod(QFile::encodeName(layout).constData(), 0444), 0);
    const QByteArray before = readFile(layout);
    ctx.Value("Print", "Layout", "3 x 4");
    fake.reset();
    EXPECT_FALSE(ctx.Save(layout));
    EXPECT_EQ(readFile(layout), before);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(layout).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0444));
    EXPECT_EQ(filesIn(dir), QStringList{"PRINT_Sheet.kvx"});
    ASSERT_EQ(fake.errors().size(), 1);
    EXPECT_EQ(fake.errors()[0].number, 70);
    EXPECT_EQ(fake.errors()[0].description, "Cannot write " + layout + ": it is read-only");
    EXPECT_TRUE(ctx.changed());
}

// ---------------------------------------------------------------------------------
// Names that are not valid UTF-8

namespace {

void putBytes(const QByteArray& path, const QByteArray& data)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
    ::close(fd);
}

QByteArray bytesOf(const QByteArray& path)
{
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, n);
    ::close(fd);
    return out;
}

bool presentBytes(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

} // namespace

// A context file named in Latin-1 in a folder named in Latin-1 ("café"), as a host hands
// it over: saved, loaded, recovered from its second copy and cycled there, each by the
// names' own bytes.
TEST_F(ContextFile, AFileInAFolderWhoseNameIsNotUtf8)
{
    const QByteArray folder = fsname::encode(dir) + "/caf\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QByteArray file = folder + "/r\xe9glages.kvx";
    const QString path = fsname::decode(file);

    ctx.Add("T", "I", "caf\u00e9");
    fake.reset();
    ASSERT_TRUE(ctx.Save(path)) << (fake.errors().isEmpty() ? "" : qPrintable(fake.errors()[0].description));
    EXPECT_TRUE(bytesOf(file).contains(">caf\xc3\xa9<"));

    ContextCls c;
    c.SetApplicationContext(&fake);
    ASSERT_TRUE(c.Load(path));
    EXPECT_EQ(rows(c), (QList<Row>{{"T", "I", 1, "caf\u00e9"}}));
    EXPECT_EQ(c.SaveLocation(), path);

    // A broken file is put aside beside itself and its second copy takes its place.
    putBytes(file, "<context><T>");
    ContextCls r;
    r.SetApplicationContext(&fake);
    EXPECT_TRUE(r.Load(path));
    EXPECT_EQ(rows(r), (QList<Row>{{"T", "I", 1, "caf\u00e9"}}));
    EXPECT_EQ(bytesOf(file + "_corrupt(1)"), QByteArray("<context><T>"));
    EXPECT_TRUE(bytesOf(file).contains(">caf\xc3\xa9<"));

    // Backup cycles are found, removed and numbered in that folder.
    for (const char* n : {"(1)", "(2)", "(3)", "(4)"})
        putBytes(folder + "/r\xe9glages" + n + ".kvx", n);
    fake.reset();
    ctx.RenameAsNextFileCycle(path, 4);
    EXPECT_TRUE(fake.errors().isEmpty());
    EXPECT_FALSE(presentBytes(file));
    EXPECT_FALSE(presentBytes(folder + "/r\xe9glages(1).kvx"));
    EXPECT_EQ(bytesOf(folder + "/r\xe9glages(2).kvx"), QByteArray("(2)"));
    EXPECT_TRUE(bytesOf(folder + "/r\xe9glages(5).kvx").contains(">caf\xc3\xa9<"));
}
