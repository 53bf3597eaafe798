// The help viewer: help files as folders of pages, topics by name and by context id,
// the engine's file argument, and the record of every request.

#include "platform/automation/FileNames.h"
#include "platform/help/Help.h"
#include "platform/system/Desktop.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A help file "<root>/App/Lumori.chm" with its folder of pages.
struct HelpFixture : ::testing::Test {
    // app is the program folder, chm is the help file in it, and folder is the folder of pages
    // beside it, named with .help in place of the extension.
    QString app;
    QString chm;
    QString folder;

    void SetUp() override
    {
        app = testsupport::makeFolder(QStringLiteral("App"));
        chm = app + QStringLiteral("/Lumori.chm");
        folder = app + QStringLiteral("/Lumori.help");
        testsupport::writeFile(chm, "");
        testsupport::writeFile(folder + "/index.htm", "<html>start</html>");
        testsupport::writeFile(folder + "/errors.htm", "<html>errors</html>");
        testsupport::writeFile(folder + "/other.htm", "<html>other</html>");
        testsupport::writeFile(folder + "/sub/page.htm", "<html>page</html>");
        testsupport::writeFile(folder + "/WhatsThis.txt", "what");
        // The map mixes comment lines starting with ; and #, a blank line, a repeated id 2900,
        // spaces around a pair, a line with no "=", a negative id ending in CRLF, and an id whose
        // page does not exist.
        testsupport::writeFile(folder + "/topics.map",
                               "; context ids\n"
                               "# and their pages\n"
                               "\n"
                               "2900=errors.htm\n"
                               "  15 = sub/page.htm#sec  \n"
                               "2900=other.htm\n"
                               "not a line\n"
                               "-7=other.htm\r\n"
                               "99=missing.htm\n");
        // This page lies outside the pages folder. It is the target of the escape attempts in
        // TopicsStayInsideTheHelpFolder.
        testsupport::writeFile(app + "/secret.htm", "<html>outside</html>");
        help::clearRequests();
        help::closeAll();
        // Cleared again after closeAll, so requests() holds only the calls each test makes itself.
        help::clearRequests();
        os::clearLaunchRequests();
    }
};

} // namespace

TEST(HelpNames, FolderAndLocationParts)
{
    // The extension is replaced by .help whatever its case and added when missing. Dots in folder
    // names stay as they are, ".." is resolved, and an empty name gives an empty folder.
    struct Case {
        QString helpFile;
        QString folder;
    } cases[] = {
        {"/x/Lumori.chm", "/x/Lumori.help"},
        {"/x/Lumori", "/x/Lumori.help"},
        {"/x/a.b/Lumori.CHM", "/x/a.b/Lumori.help"},
        {"/x/y/../Lumori.chm", "/x/Lumori.help"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(help::helpFolder(c.helpFile), c.folder) << c.helpFile.toStdString();

    // "::" splits a location into the file and a topic that keeps its leading slash. Without "::"
    // the topic is empty.
    EXPECT_EQ(help::locationFile("/App/App.chm::/WhatsThis.txt"), "/App/App.chm");
    EXPECT_EQ(help::locationTopic("/App/App.chm::/WhatsThis.txt"), "/WhatsThis.txt");
    EXPECT_EQ(help::locationFile("/App/App.chm"), "/App/App.chm");
    EXPECT_EQ(help::locationTopic("/App/App.chm"), "");
}

// Launches are recorded instead of opened, which is what lets the later tests read
// os::launchRequests().
TEST(HelpNames, TestsOpenNothing) { EXPECT_TRUE(os::launchRecording()); }

TEST_F(HelpFixture, Availability)
{
    EXPECT_TRUE(help::helpAvailable(chm));
    // With the file gone the folder of pages still makes help available. Other.chm, which has no
    // pages, is available only once the file itself exists.
    QFile::remove(chm);
    EXPECT_TRUE(help::helpAvailable(chm)); // the pages are enough
    EXPECT_FALSE(help::helpAvailable(app + "/Other.chm"));
    testsupport::writeFile(app + "/Other.chm", "");
    EXPECT_TRUE(help::helpAvailable(app + "/Other.chm"));
    EXPECT_FALSE(help::helpAvailable(""));
}

TEST_F(HelpFixture, ContextIdsFollowTheTopicMap)
{
    // The second 2900 line is ignored. Spaces around id and page are trimmed, and the CR ending
    // the -7 line is not part of the page.
    EXPECT_EQ(help::pageForContext(chm, 2900), "errors.htm"); // the first line of an id counts
    EXPECT_EQ(help::pageForContext(chm, 15), "sub/page.htm#sec");
    EXPECT_EQ(help::pageForContext(chm, -7), "other.htm");
    EXPECT_EQ(help::pageForContext(chm, 1234), "");
    EXPECT_EQ(help::pageForContext(app + "/None.chm", 2900), "");

    EXPECT_TRUE(help::showContext(chm, "main", 2900));
    EXPECT_TRUE(help::showContext(chm, "main", 15));
    // Both failing calls are still recorded, giving four requests, but only the first two launch
    // anything.
    EXPECT_FALSE(help::showContext(chm, "main", 1234)); // no such id
    EXPECT_FALSE(help::showContext(chm, "main", 99));   // a page that is not there

    const auto& r = help::requests();
    ASSERT_EQ(r.size(), 4);
    EXPECT_EQ(r[0].command, help::HelpContext);
    EXPECT_EQ(r[0].contextId, 2900);
    EXPECT_EQ(r[0].window, "main");
    EXPECT_EQ(r[0].page, folder + "/errors.htm");
    EXPECT_TRUE(r[0].opened);
    // The request for id 1234 has no topic, because the map has no page for it. The request for id
    // 99 carries the mapped page but was not opened.
    EXPECT_EQ(r[2].topic, "");
    EXPECT_FALSE(r[2].opened);
    EXPECT_EQ(r[3].topic, "missing.htm");
    EXPECT_FALSE(r[3].opened);

    const QList<QUrl> opened = os::launchRequests();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(folder + "/errors.htm"));
    // The anchor becomes the URL fragment, so the local path ends at the page file.
    EXPECT_EQ(opened[1].toLocalFile(), folder + "/sub/page.htm");
    EXPECT_EQ(opened[1].fragment(), "sec");
}

TEST_F(HelpFixture, TopicsStayInsideTheHelpFolder)
{
    // This link sits inside the pages folder but points at the page outside it.
    QFile::link(app + "/secret.htm", folder + "/link.htm");
    struct Case {
        QString topic;
        bool opens;
    } cases[] = {
        {"errors.htm", true},
        {"/WhatsThis.txt", true},
        {"sub/page.htm#sec", true},
        {"sub/../errors.htm", true},
        {"../secret.htm", false},
        {"sub/../../secret.htm", false},
        {"link.htm", false}, // a link that leads out of the folder
        {"nothere.htm", false},
        {"sub", false},
        {"", false},
    };
    // "sub/../errors.htm" still resolves inside the folder and opens. "sub" is a folder, not a
    // page, and is refused.
    for (const Case& c : cases)
        EXPECT_EQ(help::showTopic(chm, "UsageGuide", c.topic), c.opens) << c.topic.toStdString();
    // Every launch that did happen lies under the pages folder, so no refused case opened
    // anything.
    for (const QUrl& u : os::launchRequests())
        EXPECT_TRUE(u.toLocalFile().startsWith(folder + "/")) << u.toString().toStdString();
}

TEST_F(HelpFixture, ContentsAndIndex)
{
    EXPECT_TRUE(help::showContents(chm, "main"));
    EXPECT_TRUE(help::showIndex(chm, "main")); // no keyword page: the start page
    testsupport::writeFile(folder + "/keywords.htm", "<html>keywords</html>");
    EXPECT_TRUE(help::showIndex(chm, "main"));
    EXPECT_FALSE(help::showContents(app + "/Other.chm", "main")); // no pages beside it

    const QList<QUrl> opened = os::launchRequests();
    // Contents and the first index both open index.htm; the index opens keywords.htm once that
    // page exists. The failed Other.chm call adds a fourth request but no launch.
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0].toLocalFile(), folder + "/index.htm");
    EXPECT_EQ(opened[1].toLocalFile(), folder + "/index.htm");
    EXPECT_EQ(opened[2].toLocalFile(), folder + "/keywords.htm");
    ASSERT_EQ(help::requests().size(), 4);
    EXPECT_EQ(help::requests()[0].command, help::DisplayToc);
    EXPECT_EQ(help::requests()[1].command, help::DisplayIndex);
    EXPECT_EQ(help::requests()[3].helpFile, app + "/Other.chm");
}

TEST_F(HelpFixture, EngineFileArgumentAndWindows)
{
    // "file>window" with a context id.
    EXPECT_TRUE(help::htmlHelp(chm + ">main", help::HelpContext, 2900));
    // A "::" part is the topic when the call names none.
    EXPECT_TRUE(help::htmlHelp(chm + "::/WhatsThis.txt>main", help::DisplayTopic, QVariant()));
    // The window name follows ">". Of these calls only the first three open a page, in the windows
    // main, main and UsageGuide.
    EXPECT_TRUE(help::htmlHelp(chm + ">UsageGuide", help::DisplayTopic, "other.htm"));
    // No help file: nothing opens, the request is still recorded.
    EXPECT_FALSE(help::htmlHelp(">main", help::HelpContext, 2900));
    // An unknown command opens nothing.
    EXPECT_FALSE(help::htmlHelp(chm + ">main", 99, "errors.htm"));
    // Each window is listed once, in the order it first opened, although main was used twice.
    EXPECT_EQ(help::openWindows(), QStringList({"main", "UsageGuide"}));

    const auto& r = help::requests();
    ASSERT_EQ(r.size(), 5);
    // The help file is recorded without its "::" and ">" parts, and the topic comes from the "::"
    // part.
    EXPECT_EQ(r[1].helpFile, chm);
    EXPECT_EQ(r[1].topic, "/WhatsThis.txt");
    EXPECT_EQ(r[2].window, "UsageGuide");
    EXPECT_EQ(r[3].helpFile, "");
    EXPECT_FALSE(r[3].opened);
    EXPECT_EQ(r[4].command, 99);

    // Close every help window: "0" and command 18, as the engine is asked.
    help::htmlHelp("0", help::CloseAll, 0);
    EXPECT_TRUE(help::openWindows().isEmpty());
    EXPECT_EQ(help::requests().last().command, help::CloseAll);
    // Closing all windows launches nothing, so only the three successful calls appear.
    EXPECT_EQ(os::launchRequests().size(), 3);
}

TEST_F(HelpFixture, PagesThatArePrograms)
{
    // run.htm starts with a script line and tool.htm carries the owner's execute bit. Both are
    // refused, and neither launches anything nor opens a window.
    testsupport::writeFile(folder + "/run.htm", "#!/bin/sh\necho hi\n");
    testsupport::writeFile(folder + "/tool.htm", "<html></html>");
    QFile::setPermissions(folder + "/tool.htm", QFile::permissions(folder + "/tool.htm") | QFileDevice::ExeOwner);
    EXPECT_FALSE(help::showTopic(chm, "main", "run.htm"));
    EXPECT_FALSE(help::showTopic(chm, "main", "tool.htm"));
    EXPECT_TRUE(os::launchRequests().isEmpty());
    EXPECT_TRUE(help::openWindows().isEmpty());
}

TEST(HelpNames, HelpFolderNamedInLatin1)
{
    // A help file and its pages in a folder whose name is not valid UTF-8.
    const QByteArray app = QFile::encodeName(testsupport::makeFolder("Latin")) + "/caf\xe9";
    // The folders and files are made with raw bytes through POSIX calls, so the é stays a single
    // Latin-1 byte on disk. fsname::decode gives the QString the help calls take.
    const QByteArray pages = app + "/Lumori.help";
    for (const QByteArray& dir : {app, pages, pages + "/sub"})
        ASSERT_TRUE(::mkdir(dir.constData(), 0755) == 0 || errno == EEXIST);
    auto write = [](const QByteArray& path, const QByteArray& bytes) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    };
    write(app + "/Lumori.chm", "");
    write(pages + "/index.htm", "<html>start</html>");
    write(pages + "/sub/page.htm", "<html>page</html>");
    write(pages + "/topics.map", "15=sub/page.htm#sec\n");
    // A ".topic 7" header precedes the text, and textPopup for id 7 returns the text after it.
    write(pages + "/WhatsThis.txt", ".topic 7\nA word of help.\n");
    const QString chm = fsname::decode(app + "/Lumori.chm");
    help::clearRequests();
    os::clearLaunchRequests();

    EXPECT_TRUE(help::helpAvailable(chm));
    EXPECT_EQ(help::pageForContext(chm, 15), "sub/page.htm#sec");
    EXPECT_EQ(help::pageFile(chm, "sub/page.htm"), fsname::decode(pages + "/sub/page.htm"));
    EXPECT_TRUE(help::showContext(chm, "main", 15));
    EXPECT_TRUE(help::showContents(chm, "main"));
    EXPECT_EQ(help::textPopup(fsname::decode(app + "/Lumori.chm::/WhatsThis.txt"), 7), "A word of help.");
    const QList<QUrl> opened = os::launchRequests();
    ASSERT_EQ(opened.size(), 2);
    // The encoded URL is compared with toFileUrl's bytes, so the Latin-1 byte must travel
    // percent-encoded as it stands on disk, with the fragment after it.
    EXPECT_EQ(opened[0].toEncoded(), fsname::toFileUrl(fsname::decode(pages + "/sub/page.htm")) + "#sec");
    EXPECT_EQ(opened[1].toEncoded(), fsname::toFileUrl(fsname::decode(pages + "/index.htm")));
}
