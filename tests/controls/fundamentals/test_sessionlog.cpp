// The session log: cycles, line kinds, the verbose buffer, and the log's recovery
// from a deleted or denied file.
#include "FundamentalsFixture.h"

#include "platform/automation/FileNames.h"
#include "platform/automation/Runtime.h"
#include "tests/common/FullDisk.h"

#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fundtest;
using tessaly::Fundamentals;

namespace {

// Writes "old" into each named file, so earlier cycles exist before the log is created.
void touch(const QString& folder, const QStringList& names)
{
    for (const QString& n : names)
        testsupport::writeFile(folder + "/" + n, "old");
}

} // namespace

TEST(SessionLog, CyclesArePrunedAndNumbered)
{
    // The cases show the rule. The new cycle is one above the highest numbered name with the base,
    // in any extension and any letter case. Only the newest retained-1 earlier cycles stay.
    // Example: cycles 1 to 7 with retained 5 give new cycle 8, keep 4 to 7 and delete 1 to 3.
    struct Case {
        const char* what;
        QStringList present;
        // Counts the new cycle too. Files with other extensions count toward it but are never
        // deleted, and values below one act as one.
        qint16 retained;
        QStringList after; // every file of the folder afterwards
        QString newest;
    } cases[] = {
        {"seven cycles keep five",
         {"Lumori(1).txt", "Lumori(2).txt", "Lumori(3).txt", "Lumori(4).txt", "Lumori(5).txt", "Lumori(6).txt",
          "Lumori(7).txt"},
         5,
         {"Lumori(4).txt", "Lumori(5).txt", "Lumori(6).txt", "Lumori(7).txt", "Lumori(8).txt"},
         "Lumori(8).txt"},
        {"a gap stays", {"Lumori(2).txt", "Lumori(9).txt"}, 5, {"Lumori(10).txt", "Lumori(2).txt", "Lumori(9).txt"}, "Lumori(10).txt"},
        {"none present", {"Other(4).txt", "Lumori.txt"}, 5, {"Lumori(1).txt", "Lumori.txt", "Other(4).txt"}, "Lumori(1).txt"},
        {"other extensions count but stay",
         {"Lumori(1).txt", "Lumori(12).bak"},
         2,
         {"Lumori(12).bak", "Lumori(13).txt"},
         "Lumori(13).txt"},
        {"letter case is ignored", {"LUMORI(3).TXT", "lumori(4).txt"}, 2, {"Lumori(5).txt", "lumori(4).txt"}, "Lumori(5).txt"},
        {"retained one deletes every earlier cycle",
         {"Lumori(1).txt", "Lumori(2).txt", "Lumori(3).txt"},
         1,
         {"Lumori(4).txt"},
         "Lumori(4).txt"},
        {"retained below one is taken as one", {"Lumori(1).txt", "Lumori(2).txt"}, 0, {"Lumori(3).txt"}, "Lumori(3).txt"},
        {"not numeric", {"Lumori(x).txt", "Lumori(3.txt"}, 5, {"Lumori(1).txt", "Lumori(3.txt", "Lumori(x).txt"}, "Lumori(1).txt"},
        {"a number without a successor is no cycle",
         {"Lumori(2147483647).txt", "Lumori(4).txt"},
         5,
         {"Lumori(2147483647).txt", "Lumori(4).txt", "Lumori(5).txt"},
         "Lumori(5).txt"},
    };
    // Each case gets its own folder, so files from one case cannot change another.
    int i = 0;
    for (const auto& c : cases) {
        const QString dir = testsupport::makeFolder(QStringLiteral("cycles%1").arg(i++));
        touch(dir, c.present);
        auto f = makeFundamentals(dir);
        f->SessionLogCreate("Lumori", ".txt", c.retained);
        QStringList after = filesIn(dir);
        EXPECT_EQ(after, c.after) << c.what;
        EXPECT_EQ(f->GetSessionLogName(), dir + "/" + c.newest) << c.what;
    }
}

TEST(SessionLog, ApplicationFolderNamedInLatin1KeepsTheLog)
{
    // The log stays in an application folder whose name is not valid UTF-8, its earlier
    // cycles there are counted and pruned.
    const QByteArray dir = QFile::encodeName(testsupport::makeFolder("latinlog")) + "/caf\xe9";
    // The folder name is Latin-1 and not valid UTF-8, so raw byte paths are used with mkdir and
    // open. fsname::decode gives the QString form that Fundamentals takes.
    ASSERT_EQ(::mkdir(dir.constData(), 0755), 0);
    for (const char* name : {"Lumori(1).txt", "Lumori(2).txt", "Lumori(3).txt"}) {
        const int fd = ::open((dir + "/" + name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    auto f = makeFundamentals(fsname::decode(dir));
    // With retained 2, the new cycle 4 and cycle 3 remain. The checks below show cycle 2 deleted.
    f->SessionLogCreate("Lumori", ".txt", 2);
    EXPECT_EQ(f->GetSessionLogName(), fsname::decode(dir + "/Lumori(4).txt"));
    struct stat st {};
    EXPECT_NE(::stat((dir + "/Lumori(2).txt").constData(), &st), 0);
    EXPECT_EQ(::stat((dir + "/Lumori(3).txt").constData(), &st), 0);
    ASSERT_EQ(::stat((dir + "/Lumori(4).txt").constData(), &st), 0);
    EXPECT_GT(st.st_size, 0); // "Logfile created on ..."
}

TEST(SessionLog, NewFileHeaderModeAndLineKinds)
{
    const QString dir = testsupport::makeFolder("kinds");
    auto f = makeFundamentals(dir);
    f->SessionLogCreate("Lumori", ".txt", 5);
    const QString path = f->GetSessionLogName();
    EXPECT_EQ(path, dir + "/Lumori(1).txt");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The new log is created with owner-only read and write, mode 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The write-test file is gone.
    EXPECT_EQ(filesIn(dir), QStringList{"Lumori(1).txt"});

    // One call of each kind. The calls give an OPERATION line, a stamped line, plain text split at
    // CR LF into two unstamped lines, a verbose trace that is skipped while verbose mode is off,
    // and one that is written once it is on.
    f->userInteraction("Open Album", "Reading");
    f->log("hello");
    f->SessionLogAdd("plain\r\ntwo lines");
    f->SessionLogAddVerbose("not in the file");
    f->Verbose(true);
    f->SessionLogAddVerbose("traced");

    const QStringList lines = logLines(path);
    ASSERT_EQ(lines.size(), 6) << lines.join("|").toStdString();
    EXPECT_TRUE(lines[0].startsWith("Logfile created on "));
    // Some text must follow the 19-character "Logfile created on " prefix.
    EXPECT_EQ(lines[0].mid(19).size() > 0, true);
    const auto stamp = stampPattern();
    EXPECT_TRUE(stamp.match(lines[1]).hasMatch());
    EXPECT_TRUE(lines[1].endsWith(" OPERATION: Open Album Reading")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(" hello"));
    // The stamp takes 21 characters, so " hello" after it makes a line of 27.
    EXPECT_EQ(lines[2].size(), 21 + 6);
    EXPECT_EQ(lines[3], "plain");
    EXPECT_EQ(lines[4], "two lines");
    EXPECT_TRUE(stamp.match(lines[5]).hasMatch());
    EXPECT_TRUE(lines[5].endsWith("\ttraced"));
    // userInteraction also keeps the request and activity for later queries.
    EXPECT_EQ(f->currentRequest(), "Open Album");
    EXPECT_EQ(f->currentActivity(), "Reading");
}

TEST(SessionLog, NothingIsWrittenOrBufferedWithoutALog)
{
    Fundamentals f;
    f.ReadProperties();
    f.SessionLogAdd("lost");
    f.log("lost too");
    f.userInteraction("Request", "Activity");
    // Without a log, plain lines are neither written nor buffered. userInteraction still records
    // the request.
    EXPECT_EQ(f.verboseBuffer(), "");
    EXPECT_EQ(f.currentRequest(), "Request");
    // Verbose traces still fill the buffer.
    f.SessionLogAddVerbose("kept");
    // A verbose trace enters the buffer starting with a TAB and ending with a TAB, its text and CR
    // LF.
    EXPECT_TRUE(f.verboseBuffer().startsWith("\t"));
    EXPECT_TRUE(f.verboseBuffer().endsWith("\tkept\r\n"));
}

TEST(SessionLog, VerboseBufferRules)
{
    const QString dir = testsupport::makeFolder("buffer");
    auto f = makeFundamentals(dir);
    f->SessionLogCreate("Lumori", ".txt", 5);
    const QString created = f->verboseBuffer(); // the "Logfile created on" line
    EXPECT_TRUE(created.startsWith("\tLogfile created on "));

    // A 499-character text enters the buffer. A 500-character one is written to the file but left
    // out of the buffer, so only texts under 500 characters are buffered.
    const QString t499(499, u'a'), t500(500, u'b');
    f->SessionLogAdd(t499);
    EXPECT_TRUE(f->verboseBuffer().endsWith("\t" + t499 + "\r\n"));
    const QString before = f->verboseBuffer();
    f->SessionLogAdd(t500);
    EXPECT_EQ(f->verboseBuffer(), before);
    EXPECT_EQ(logLines(f->GetSessionLogName()).last(), t500);

    // Line breaks inside a text continue with a TAB.
    f->SessionLogAdd("one\r\ntwo");
    EXPECT_TRUE(f->verboseBuffer().endsWith("\tone\r\n\ttwo\r\n"));

    // Bounded at 16,000 characters, whole lines dropped from the front.
    for (int i = 0; i < 60; ++i)
        f->SessionLogAdd(QString(300, QChar('0' + i % 10)));
    const QString& buf = f->verboseBuffer();
    // Sixty 300-character lines, each 303 with TAB and CR LF, come to 18180 characters. Whole
    // lines are dropped from the front until at most 16000 remain, which leaves less than one
    // line's worth short of the bound. The creation line is among those dropped.
    EXPECT_LE(buf.size(), 16000);
    EXPECT_TRUE(buf.startsWith("\t"));
    EXPECT_TRUE(buf.endsWith("\r\n"));
    EXPECT_GT(buf.size(), 16000 - 303);
    EXPECT_FALSE(buf.contains("Logfile created on"));

    // Verbose mode on: neither kind enters the buffer.
    const QString frozen = f->verboseBuffer();
    f->Verbose(true);
    f->SessionLogAdd("x");
    f->SessionLogAddVerbose("y");
    EXPECT_EQ(f->verboseBuffer(), frozen);
}

TEST(SessionLog, NonFixedApplicationFolderUsesTheTemporaryFolder)
{
    const QString media = testsupport::makeFolder("media");
    const QString temp = testsupport::makeFolder("tempdir");
    // The application folder is on a removable volume, so the log goes to the TEMP folder. Nothing
    // is written on the volume, not even the write test.
    scripting::Volume card;
    card.letter = "D";
    card.mountPoint = media;
    card.type = scripting::Removable;
    auto f = makeFundamentals(media);
    useVolumes({card});
    setenv("TEMP", qPrintable(temp), 1);
    f->SessionLogCreate("Lumori", ".txt", 5);
    EXPECT_EQ(f->GetSessionLogName(), temp + "/Lumori(1).txt");
    EXPECT_TRUE(QFileInfo::exists(temp + "/Lumori(1).txt"));
    EXPECT_TRUE(filesIn(media).isEmpty());
    unsetenv("TEMP");
}

TEST(SessionLog, UnwritableApplicationFolderUsesTheTemporaryFolder)
{
    const QString temp = testsupport::makeFolder("tempdir2");
    // TMP ends in a slash, yet the expected name has a single separator. The one line in the file
    // is the creation line.
    setenv("TMP", qPrintable(temp + "/"), 1);
    // This folder does not exist, so the write test fails and the log is created under TMP.
    auto f = makeFundamentals(testsupport::testRoot() + "/no/such/folder");
    f->SessionLogCreate("Lumori", ".txt", 5);
    EXPECT_EQ(f->GetSessionLogName(), temp + "/Lumori(1).txt");
    EXPECT_EQ(logLines(f->GetSessionLogName()).size(), 1);
    unsetenv("TMP");
}

TEST(SessionLog, NoDriveForTheFolderIsReported)
{
    // Here SessionLogCreate raises an automation::Error. Its source is the procedure and its
    // description starts with the class module notice, and afterwards no log name is set.
    auto f = makeFundamentals();
    try {
        f->SessionLogCreate("Lumori", ".txt", 5);
        FAIL() << "expected the raised report";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.source, "Tessaly/Fundamentals/SessionLogCreate");
        EXPECT_TRUE(e.description.startsWith(
            "The error has occurred in the class module Tessaly/Fundamentals/SessionLogCreate.\r\n\r\nThe error was: "
            "\r\n\r\nError No: "));
    }
    EXPECT_EQ(f->GetSessionLogName(), "");
}

TEST(SessionLog, DeletedLogIsRecreated)
{
    const QString dir = testsupport::makeFolder("dropped");
    auto f = makeFundamentals(dir);
    f->SessionLogCreate("Lumori", ".txt", 5);
    const QString path = f->GetSessionLogName();
    // With the file deleted between writes, the next SessionLogAdd recreates it at the same path,
    // mode 0600. It shows one notice numbered #1, and the new file starts with a DROPPED line
    // before the text.
    QFile::remove(path);
    forms::clearShownLog();
    f->SessionLogAdd("after the loss");
    ASSERT_EQ(forms::shownLog().size(), 1);
    EXPECT_EQ(forms::shownLog()[0].text, "DROPPED Logfile RECREATED #1");
    const QStringList lines = logLines(path);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("DROPPED Logfile RECREATED on "));
    EXPECT_EQ(lines[1], "after the loss");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A log is written line by line: a line that does not fit (here past a file-size limit)
// leaves no fragment, counts as an error, and is noted with the next line that fits.
TEST(SessionLog, ALineThatCannotBeWrittenLeavesNoPieceAndIsNoted)
{
    const QString dir = testsupport::makeFolder("fulllog");
    auto f = makeFundamentals(dir);
    f->SessionLogCreate("Lumori", ".txt", 5);
    const QString path = f->GetSessionLogName();
    f->SessionLogAdd("before");
    const QByteArray before = testsupport::readFile(path);
    const qint16 errors = f->GetErrorCount();
    const qint32 logFailures = f->GetLogFailureCount();
    {
        // The limit holds only inside this block. Twenty bytes over the current size cannot take
        // the 200-character line, and the file must stay byte for byte as it was.
        testsupport::FileSizeLimit limit(before.size() + 20);
        f->SessionLogAdd(QString(200, u'x'));
        EXPECT_EQ(testsupport::readFile(path), before);
    }
    // The lost line adds one to the error count.
    EXPECT_EQ(f->GetErrorCount(), errors + 1);
    // Counted as the log's own failure too, so a run judged by its errors leaves it out.
    EXPECT_EQ(f->GetLogFailureCount(), logFailures + 1);
    // The next line that fits is preceded by a note giving the count of lost lines, here 1, and
    // further detail.
    f->SessionLogAdd("after");
    const QStringList lines = logLines(path);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[lines.size() - 3], "before");
    EXPECT_TRUE(lines[lines.size() - 2].startsWith("Session log: 1 earlier line(s) could not be written (61 "))
        << lines[lines.size() - 2].toStdString();
    EXPECT_EQ(lines.last(), "after");
}

TEST(SessionLog, PlantedFifosAreRefusedWithoutWaiting)
{
    // A FIFO under the write test's name: the test fails and the log goes to the
    // temporary folder, instead of the open waiting for a reader for good.
    const QString dir = testsupport::makeFolder("fifo");
    const QString temp = testsupport::makeFolder("fifotemp");
    setenv("TEMP", qPrintable(temp), 1);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/$Lumori_Deluxe$.txt").constData(), 0666), 0);
    auto f = makeFundamentals(dir);
    f->SessionLogCreate("Lumori", ".txt", 5);
    const QString path = f->GetSessionLogName();
    // Because the FIFO makes the write test fail, the log is created in the TEMP folder.
    EXPECT_EQ(path, temp + "/Lumori(1).txt");

    // The log replaced by a FIFO: the line is lost, the call returns.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
    forms::clearShownLog();
    // The line is dropped without a notice and the call returns. The FIFO stays in place rather
    // than being replaced by a regular file.
    f->SessionLogAdd("not written");
    EXPECT_TRUE(forms::shownLog().isEmpty());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    unsetenv("TEMP");
}

TEST(SessionLog, DeniedLogContinuesInASessionCycle)
{
    const QString dir = testsupport::makeFolder("denied");
    auto f = makeFundamentals(dir);
    f->SessionLogCreate("Lumori", ".txt", 5);
    const QString first = f->GetSessionLogName();
    ::chmod(QFile::encodeName(first).constData(), 0400);
    {
        testsupport::FilePermissionsCount permissions;
        ASSERT_TRUE(permissions.active());
        // With the log read-only, writing moves to Session(1).log in the same folder. That file
        // starts with its own creation line and a Permission Denied line before the text, while
        // the first log keeps its single line.
        f->SessionLogAdd("after the denial");
    }
    EXPECT_EQ(f->GetSessionLogName(), dir + "/Session(1).log");
    const QStringList lines = logLines(f->GetSessionLogName());
    ASSERT_EQ(lines.size(), 3) << lines.join("|").toStdString();
    EXPECT_TRUE(lines[0].startsWith("Logfile created on "));
    EXPECT_TRUE(lines[1].startsWith("Permission Denied, next cycle of Logfile RECREATED on "));
    EXPECT_EQ(lines[2], "after the denial");
    EXPECT_EQ(logLines(first).size(), 1);
}

TEST(SessionLog, DeniedFallbackDoesNotRecurse)
{
    // The folder itself refuses new files: the fallback cycle cannot be written either.
    const QString dir = testsupport::makeFolder("denied2");
    const QString temp = testsupport::makeFolder("denied2temp");
    setenv("TEMP", qPrintable(temp), 1);
    auto f = makeFundamentals(dir);
    f->SessionLogCreate("Lumori", ".txt", 5);
    const QString first = f->GetSessionLogName();
    ::chmod(QFile::encodeName(first).constData(), 0400);
    ::chmod(QFile::encodeName(dir).constData(), 0555);
    ::chmod(QFile::encodeName(temp).constData(), 0555);
    {
        testsupport::FilePermissionsCount permissions;
        ASSERT_TRUE(permissions.active());
        // The folder, its log and TEMP all refuse writes, so the Session fallback cannot be
        // created either, yet SessionLogAdd still returns.
        f->SessionLogAdd("lost, but the call returns");
    }
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    ::chmod(QFile::encodeName(temp).constData(), 0755);
    // After the call the log name points at the Session(1).log fallback cycle.
    EXPECT_TRUE(f->GetSessionLogName().endsWith("Session(1).log")) << f->GetSessionLogName().toStdString();
    unsetenv("TEMP");
}
