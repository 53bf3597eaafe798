// The system report: its sections, the database part, the verbose trace, secrets
// kept out of the log, and the log closed behind it.
#include "FundamentalsFixture.h"

#include "controls/fundamentals/SecretMask.h"
#include "controls/fundamentals/SystemQueries.h"
#include "platform/settings/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

using namespace fundtest;
using tessaly::Fundamentals;

namespace {

// Holds one Fundamentals under test, the path of its session log, and only the lines that the
// latest run added.
struct Report {
    std::unique_ptr<Fundamentals> f;
    QString path;
    QStringList lines; // the report's lines
};

// Each report gets a fresh folder. The processor speed is fixed at 1800 so the Memory section can
// be compared exactly, and a log keeping five cycles is opened before its name is stored.
Report setUp(const QString& name)
{
    const QString dir = testsupport::makeFolder(name);
    Report r{makeFundamentals(dir), {}, {}};
    r.f->CPUMhz(1800);
    r.f->SessionLogCreate("Lumori", ".txt", 5);
    r.path = r.f->GetSessionLogName();
    return r;
}

// Counting the log's lines before SetError and keeping only the later ones means each report is
// checked on its own, even when several runs share one log.
void run(Report& r)
{
    const qsizetype before = logLines(r.path).size();
    r.f->SetError();
    r.lines = logLines(r.path).mid(before);
}

// Returns count lines starting at the heading, or an empty list when the heading is absent. mid
// clips at the end, so fewer lines can come back near the log's end.
QStringList section(const QStringList& lines, const QString& heading, qsizetype count)
{
    const qsizetype at = lines.indexOf(heading);
    return at < 0 ? QStringList{} : lines.mid(at, count);
}

// Walks this process's /proc/self/fd links and counts those pointing at the log. This is a
// Linux-only way to see whether the report left its file open.
int openDescriptorsTo(const QString& path)
{
    int n = 0;
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == path)
            ++n;
    return n;
}

} // namespace

TEST(SystemReport, SectionsWithoutAConnection)
{
    auto r = setUp("plain");
    r.f->SetError(); // empties the verbose buffer (it holds the log's first line)
    // The saved transport shows up as the Confirmed Transport line of the EMail Status section.
    settings::saveSetting("Lumori Deluxe", "Email", "Carrier", "MAPI");
    // Of the two top-level widgets, only the one titled "LUMORI - Album" is listed, after a TAB.
    // The Notepad window is left out.
    QWidget album;
    album.setWindowTitle("LUMORI - Album");
    QWidget other;
    other.setWindowTitle("Notepad");
    run(r);

    EXPECT_EQ(section(r.lines, "Lumori APPLICATION:", 4),
              (QStringList{"Lumori APPLICATION:", "------------------:", "            Lumori Deluxe Version: 3.0.7", " "}));
    // The expected language line is built from GetUserLanguage, so this check follows whatever the
    // host reports.
    EXPECT_EQ(section(r.lines, "Operating System", 5),
              (QStringList{"Operating System", "--------------------- ",
                           "Windows XP Version: 5.1 Build: 2600 SP: Service Pack 2",
                           "Language: " + tessaly::GetUserLanguage(), " "}));
    EXPECT_EQ(section(r.lines, "EMail Status", 5),
              (QStringList{"EMail Status", "--------------------- ", "Confirmed Transport: MAPI",
                           "Confirmed Attachments: ", " "}));
    const QStringList windows = section(r.lines, "Open Lumori Windows", 4);
    EXPECT_EQ(windows.mid(0, 3), (QStringList{"Open Lumori Windows", "-------------------", "\tLUMORI - Album"}));
    EXPECT_EQ(windows.value(3), ""); // the list's own line end
    const QStringList memory = section(r.lines, "Memory and Processor", 6);
    ASSERT_EQ(memory.size(), 6);
    EXPECT_TRUE(memory[2].startsWith("Installed memory: ") && memory[2].endsWith(" mb"));
    EXPECT_TRUE(memory[3].startsWith("% memory in use: ") && memory[3].endsWith("%"));
    EXPECT_EQ(memory[4], "Approximate Processor Mhz: 1800");
    EXPECT_EQ(memory[5], " ");
    // Without a connection, the database part comes after the environment. It is a blank line, the
    // "No open ADO connection" heading and a dash line.
    const qsizetype env = r.lines.indexOf("Environment Variables");
    ASSERT_GT(env, 0);
    EXPECT_EQ(r.lines[env + 1], "--------------------- ");
    const qsizetype db = r.lines.indexOf("No open ADO connection");
    ASSERT_GT(db, env);
    EXPECT_EQ(r.lines[db + 1], "----------------------");
    EXPECT_EQ(r.lines[db - 1], " ");
    // An empty verbose buffer: the report ends with the database part.
    EXPECT_EQ(db + 2, r.lines.size());
    // Zero descriptors shows that SetError closed the log it appended to.
    EXPECT_EQ(openDescriptorsTo(r.path), 0);
}

TEST(SystemReport, NoMatchingWindowGivesAnEmptyLine)
{
    auto r = setUp("nowindows");
    // With no matching window the list is a single empty line, and the next section's heading
    // follows it directly.
    run(r);
    const QStringList windows = section(r.lines, "Open Lumori Windows", 4);
    EXPECT_EQ(windows.value(2), "");
    EXPECT_EQ(windows.value(3), "Memory and Processor");
}

TEST(SystemReport, VerboseTraceIsCopiedAndEmptied)
{
    auto r = setUp("verbose");
    // The buffer already holds the "Logfile created on" line from SessionLogCreate, so the trace
    // comes after it. Once the report copies the buffer, the buffer is emptied.
    r.f->SessionLogAddVerbose("trace one");
    run(r);
    const qsizetype at = r.lines.indexOf("Verbose Log Content");
    ASSERT_GT(at, 0);
    EXPECT_EQ(r.lines[at - 1], " ");
    EXPECT_EQ(r.lines[at + 1], "--------------------- ");
    EXPECT_TRUE(r.lines[at + 2].startsWith("\tLogfile created on "));
    EXPECT_TRUE(r.lines[at + 3].endsWith("\ttrace one"));
    EXPECT_EQ(r.f->verboseBuffer(), "");
}

TEST(SystemReport, EnvironmentIsLimitedTo200Entries)
{
    // The 250 extra variables exceed the cap of 200. The count runs over indented lines after the
    // heading and its dash line, and the first line past them must be the blank closer.
    for (int i = 0; i < 250; ++i)
        setenv(qPrintable(QStringLiteral("LUMORI_FILL_%1").arg(i)), "x", 1);
    auto r = setUp("environment");
    run(r);
    const qsizetype at = r.lines.indexOf("Environment Variables");
    ASSERT_GT(at, 0);
    qsizetype n = 0;
    while (r.lines[at + 2 + n].startsWith("    "))
        ++n;
    EXPECT_EQ(n, 200);
    EXPECT_EQ(r.lines[at + 2 + n], " ");
    // Unset here so later tests in this process do not see the extra variables.
    for (int i = 0; i < 250; ++i)
        unsetenv(qPrintable(QStringLiteral("LUMORI_FILL_%1").arg(i)));
}

TEST(SystemReport, SecretsAreMasked)
{
    // Values whose names hold TOKEN or Password are shown as eight asterisks. PLAIN_SETTING
    // appears unchanged.
    setenv("LUMORI_API_TOKEN", "tok-123456", 1);
    setenv("DB_Password", "hunter2", 1);
    setenv("MY_SECRET_KEY", "k", 1);
    setenv("PLAIN_SETTING", "visible", 1);
    auto r = setUp("secrets");
    // The connection string has a plain Password value, a pwd value quoted around a semicolon, and
    // a key containing spaces and a colon. The expected line shows each value masked whole,
    // including the quoted ";x".
    auto conn = std::make_shared<FakeConnection>();
    conn->connectionString =
        "Provider=SQLOLEDB.1;Data Source=srv;User ID=sa;Password=hunter2;pwd = 'quoted;x';"
        "Jet OLEDB:Database Password=s3cret";
    r.f->ADODBconnection(conn);
    run(r);
    const QString text = r.lines.join("\n");
    EXPECT_FALSE(text.contains("tok-123456"));
    EXPECT_FALSE(text.contains("hunter2"));
    EXPECT_FALSE(text.contains("s3cret"));
    EXPECT_FALSE(text.contains("quoted"));
    EXPECT_TRUE(r.lines.contains("    LUMORI_API_TOKEN=********"));
    EXPECT_TRUE(r.lines.contains("    DB_Password=********"));
    EXPECT_TRUE(r.lines.contains("    PLAIN_SETTING=visible"));
    EXPECT_TRUE(r.lines.contains("ADO Errors on: Provider=SQLOLEDB.1;Data Source=srv;User ID=sa;Password=********;"
                                 "pwd = ********;Jet OLEDB:Database Password=********"));

    // The whole value after the first '=' becomes one mask: AWS_CREDENTIALS=a=b gives a single
    // ********. An entry without '=' is left as it is.
    struct Case { QString in, out; } cases[] = {
        {"HOME=/home/u", "HOME=/home/u"},
        {"GITHUB_TOKEN=abc", "GITHUB_TOKEN=********"},
        {"ssh_passphrase=abc", "ssh_passphrase=********"},
        {"AWS_CREDENTIALS=a=b", "AWS_CREDENTIALS=********"},
        {"NOVALUE", "NOVALUE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tessaly::maskEnvironmentEntry(c.in), c.out);
    // Key matching ignores letter case, so PWD is masked. An empty password stays empty and does
    // not become a mask.
    EXPECT_EQ(tessaly::maskConnectionString("PWD=x"), "PWD=********");
    EXPECT_EQ(tessaly::maskConnectionString("Data Source=a;Password="), "Data Source=a;Password=");
}

TEST(SystemReport, DatabaseErrorsLastFirstThenCleared)
{
    auto r = setUp("dberrors");
    auto conn = std::make_shared<FakeConnection>();
    // Errors are reported last first, each with its number, text, source, help context and help
    // file. The five provider properties follow between dash lines.
    conn->errors = {{1, "one", "s1", 11, "f1.hlp"}, {2, "two", "s2", 22, "f2.hlp"}, {3, "three", "s3", 33, "f3.hlp"}};
    r.f->ADODBconnection(conn);
    run(r);
    // The 13 lines are the heading, three dash lines, three errors, five properties and the
    // closing blank.
    const QStringList db = section(r.lines, "ADO Errors on: Provider=SQLOLEDB.1;Data Source=albums", 13);
    EXPECT_EQ(db, (QStringList{
                      "ADO Errors on: Provider=SQLOLEDB.1;Data Source=albums",
                      "----------",
                      "Db Error #3: three.  Source: s3.  F1 for Help: 33 in file f3.hlp.",
                      "Db Error #2: two.  Source: s2.  F1 for Help: 22 in file f2.hlp.",
                      "Db Error #1: one.  Source: s1.  F1 for Help: 11 in file f1.hlp.",
                      "----------",
                      "DBMS Name: DBMS Name value",
                      "DBMS Version: DBMS Version value",
                      "Provider Name: Provider Name value",
                      "OLE DB Version: OLE DB Version value",
                      "Provider Version: Provider Version value",
                      "----------",
                      " ",
                  }));
    // The report clears the connection's error collection, so the next run finds no errors.
    EXPECT_TRUE(conn->errors.isEmpty());

    // No errors, and a failing property ends the database part quietly.
    conn->failProperties = true;
    // The verbose line gives the second report a Verbose Log Content section. That section has to
    // follow the database part's blank line directly, which shows no property lines were written.
    r.f->SessionLogAddVerbose("after");
    run(r);
    const qsizetype at = r.lines.indexOf(" No ADO Errors");
    ASSERT_GT(at, 0);
    EXPECT_EQ(r.lines[at + 1], "----------");
    EXPECT_EQ(r.lines[at + 2], " ");
    EXPECT_EQ(r.lines[at + 3], "Verbose Log Content");
}

TEST(SystemReport, FreeResourcesOnlyOnThe95Family)
{
    auto r = setUp("resources");
    // On platform 1, version 4.90 gets no free-resource lines and no MEMORY GOT line. Version 4.10
    // on the same platform does try to read the resources.
    os::VersionInfo me;
    me.platformId = 1;
    me.majorVersion = 4;
    me.minorVersion = 90;
    os::setVersionInfo(me);
    run(r);
    EXPECT_TRUE(r.lines.filter("Free ").isEmpty());
    EXPECT_TRUE(r.lines.filter("MEMORY GOT").isEmpty());

    os::VersionInfo w98 = me;
    w98.minorVersion = 10;
    os::setVersionInfo(w98);
    run(r);
    // The resource meter does not exist here: its first line fails and is reported.
    const QStringList memory = section(r.lines, "Memory and Processor", 6);
    ASSERT_EQ(memory.size(), 6);
    // The failure is written as one MEMORY GOT line before the processor speed, so the section
    // still has six lines.
    EXPECT_EQ(memory[4], "MEMORY GOT Error No: 53 Description: File not found: RSRC32");
    EXPECT_EQ(memory[5], "Approximate Processor Mhz: 1800");
    // Restores the default version data for later tests.
    os::resetVersionInfo();
}

TEST(SystemReport, WithoutALogTheReportIsShownOnce)
{
    auto f = makeFundamentals();
    // With no session log, SetError shows the whole report as one notice whose lines are joined
    // with CR LF.
    forms::clearShownLog();
    f->SetError();
    ASSERT_EQ(forms::shownLog().size(), 1);
    EXPECT_TRUE(forms::shownLog()[0].text.contains("\r\nLumori APPLICATION:\r\n"));

    // Inside an error entry too: one notice with the entry and its report.
    trapError(5, "x");
    f->AppErrorPreserve("Tessaly/R/S", "Initialize");
    forms::clearShownLog();
    f->AppErrorLog(false, false, true);
    ASSERT_EQ(forms::shownLog().size(), 1);
    EXPECT_TRUE(forms::shownLog()[0].text.contains("Lumori APPLICATION:"));
}

TEST(SystemReport, AWriteFailingPartWayClosesTheLog)
{
    // The file-size limit lets the report begin and stops it part-way: the write fails
    // (EFBIG; the signal that would end the process is ignored), the report ends with
    // its notice, and the log it opened is closed behind it.
    Report r = setUp("report_fsize");
    // before is the log size just after creation. The limit allows 200 more bytes, enough for the
    // report to start but not to finish.
    const qint64 before = QFileInfo(r.path).size();
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
    rlimit limit{}, saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    limit = saved;
    limit.rlim_cur = static_cast<rlim_t>(before + 200);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    forms::clearShownLog();
    r.f->SetError();
    // Both values are taken while the limit is still in force, so they show the state the failure
    // path left behind.
    const int openAfterFailure = openDescriptorsTo(r.path);
    const qint64 written = QFileInfo(r.path).size();
    // The limit and the signal handler are put back before any expectation is checked, so a
    // failing check cannot leave the process limited.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_GT(written, before);       // the report began
    EXPECT_LE(written, before + 200); // and was stopped part-way
    EXPECT_EQ(openAfterFailure, 0);
    ASSERT_EQ(forms::shownLog().size(), 1);
    // The notice names DumpSystemInfo and the section that was being written when the write
    // failed.
    EXPECT_TRUE(forms::shownLog()[0].text.contains("/DumpSystemInfo. Section: ")) << forms::shownLog()[0].text.toStdString();

    // The next report opens the log afresh and is written whole.
    r.f->SetError();
    // The second report comes after the limit is gone, so it reaches the Environment Variables
    // section and closes the log again.
    EXPECT_TRUE(logLines(r.path).contains("Environment Variables"));
    EXPECT_EQ(openDescriptorsTo(r.path), 0);
}
