// The error protocol: the framed entry, call-history lines, the second-error block,
// the message and its answers, and the record handed back to the caller.
#include "FundamentalsFixture.h"

#include "foundation/services/ErrorProtocol.h"
#include "platform/forms/MessageBox.h"

#include <QFile>

using namespace fundtest;
using tessaly::Fundamentals;

namespace {

// Pairs the services object with the path of the session log it writes, so each test can both
// drive the error calls and read back what reached the file.
struct Logged {
    std::unique_ptr<Fundamentals> f;
    QString path;
};

// Builds a services object whose folder is a fresh test folder, opens a session log there and
// empties the recorded messages and queued answers, so each test sees only its own dialogs.
Logged withLog(const QString& name)
{
    const QString dir = testsupport::makeFolder(name);
    Logged l{makeFundamentals(dir), {}};
    // The log must exist before any error call; without it the protocol falls back to showing
    // notices instead of writing entries, as the no-log test below checks.
    l.f->SessionLogCreate("Lumori", ".txt", 5);
    l.path = l.f->GetSessionLogName();
    // Clears what creating the log may already have shown, so shownLog() indices in the tests
    // start at the first error message.
    forms::clearShownLog();
    forms::clearAnswers();
    return l;
}

// The lines from the first framed entry on.
QStringList entryLines(const QString& path)
{
    // Each framed entry starts with a blank line followed by a line of 52 asterisks, so the result
    // begins one line above the first frame line.
    QStringList lines = logLines(path);
    const qsizetype start = lines.indexOf(QString(52, u'*'));
    // If the frame line is missing (-1) or is the very first line (0), there is no blank line
    // above it and the result is empty; otherwise, with the frame at index 5, lines from index 4
    // on are returned.
    return start > 0 ? lines.mid(start - 1) : QStringList{};
}

// Three procedures: a reporting one that calls a passing one, which calls another
// passing one that fails with error 5.
void lowest(Fundamentals& f)
{
    automation::Trap t("Tessaly/Test/Lowest");
    try {
        t.at(10);
        t.at(20, "Divide");
        automation::raise(automation::ErrInvalidCall, "Tessaly/Test/Lowest");
    } catch (...) {
        t.capture();
        // Passes the error up instead of reporting it; the chain test expects this level to
        // produce the entry's main lines and the callers to add only call-history lines.
        grenlow::passError(&f, t);
    }
}

void middle(Fundamentals& f)
{
    automation::Trap t("Tessaly/Test/Middle");
    try {
        t.at(10, "Step");
        lowest(f);
    } catch (...) {
        t.capture();
        grenlow::passError(&f, t);
    }
}

// Top level: its at(10) names no sub-section, and the chain test expects its history line to read
// "Sub-Section: Initialize".
void reporting(Fundamentals& f)
{
    automation::Trap t("Tessaly/Test/Top");
    try {
        t.at(10);
        middle(f);
    } catch (...) {
        t.capture();
        // Only this level reports, so the one entry and the one message are produced here, after
        // both lower levels have passed the error.
        grenlow::reportError(&f, t);
    }
}

} // namespace

// A trapped error, preserved with its sub-section and logged with a message, must produce exactly
// these framed lines and an OK/Help box titled with the current request.
TEST(ErrorProtocol, FramedEntryLines)
{
    auto l = withLog("entry");
    l.f->userInteraction("Show Folder", "Scan");
    trapError(91, "Object variable or With block variable not set", "Tessaly/KvTNBrowser/SetContext", 40);
    l.f->AppErrorPreserve("Tessaly/KvTNBrowser/SetContext", "Initialize");
    // Arguments (true, true) ask for a message with OK and Help; the tests expect 0 as its answer.
    EXPECT_EQ(l.f->AppErrorLog(true, true), 0);

    const QStringList e = entryLines(l.path);
    // The expected block below has 22 lines, so 24 leaves room and also makes every e[i] index in
    // the loop valid.
    ASSERT_GE(e.size(), 24);
    const QStringList expected = {
        " ",
        QString(52, u'*'),
        "<stamp>",
        QString(52, u'*'),
        " ",
        "ERROR:",
        "------",
        "An error has occurred in Lumori Deluxe, the error code associated with the error is 91",
        " ",
        "The standard error text for this error is:",
        " ",
        "  \"Object variable or With block variable not set\"",
        " ",
        "The error occurred in: Tessaly/KvTNBrowser/SetContext",
        " ",
        "The error occurred on line: 40",
        " ",
        "If the problem persists please report the error to Quorax.",
        " ",
        "The error most probably occurred in: Tessaly/KvTNBrowser/SetContext Sub-Section: Initialize",
        " ",
        "Lumori APPLICATION:",
    };
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (expected[i] == "<stamp>") {
            // The prefix " Error Entry Start.   Created at: " is 34 characters long, so mid(34)
            // leaves just the stamp for the pattern to match.
            EXPECT_TRUE(e[i].startsWith(" Error Entry Start.   Created at: "));
            EXPECT_TRUE(stampPattern().match(e[i].mid(34)).hasMatch()) << e[i].toStdString();
        } else {
            EXPECT_EQ(e[i], expected[i]) << "line " << i + 1;
        }
    }
    // The message: OK and Help, titled with the current request.
    ASSERT_EQ(forms::shownLog().size(), 1);
    const auto& shown = forms::shownLog()[0];
    EXPECT_EQ(shown.title, "Lumori Deluxe: Show Folder");
    EXPECT_EQ(shown.buttons, (QStringList{"OK", "Help"}));
    EXPECT_EQ(shown.text, "An error has been trapped during operation:\r\n\r\n91 - Object variable or With block "
                          "variable not set\r\n\r\nFor information on submitting error reports to Quorax click the "
                          "'Help' button.\r\nThe session log is in: " +
                              l.path);
    // After a shown message the record is emptied, yet the help context stays at 2900, the value
    // tied to the protocol's own message box.
    EXPECT_EQ(l.f->errorRecord().number, 0);
    EXPECT_EQ(l.f->errorRecord().helpContext, 2900);
}

TEST(ErrorProtocol, EntryWithoutSourceOrLineAndHexCode)
{
    auto l = withLog("hex");
    trapError(-2147217900, "Syntax error in query", QString(), 0);
    l.f->AppErrorPreserve("Grenlow/Test/Run", "Query");
    l.f->AppErrorLog(true, true);
    const QStringList e = entryLines(l.path);
    // The negative code is written as its 32-bit hex form: -2147217900 plus 2^32 is 2147749396,
    // which is 0x80040E14.
    EXPECT_EQ(e[7], "An error has occurred in Lumori Deluxe, the error code associated with the error is 80040E14");
    EXPECT_EQ(e[11], "  \"Syntax error in query\"");
    EXPECT_EQ(e[12], " ");
    EXPECT_EQ(e[13], "If the problem persists please report the error to Quorax.");
    ASSERT_EQ(forms::shownLog().size(), 1);
    EXPECT_TRUE(forms::shownLog()[0].text.contains("\r\n\r\n80040E14 - Syntax error in query\r\n"));
}

TEST(ErrorProtocol, PassingChainWritesOneEntryAndShowsOneMessage)
{
    auto l = withLog("chain");
    reporting(*l.f);

    const QStringList lines = logLines(l.path);
    // Each entry has two frame lines, so two means one entry for all three levels.
    EXPECT_EQ(lines.count(QString(52, u'*')), 2); // one entry: its two frame lines
    const QStringList e = entryLines(l.path);
    EXPECT_EQ(e[7], "An error has occurred in Lumori Deluxe, the error code associated with the error is 5");
    EXPECT_EQ(e[15], "The error occurred on line: 20");
    EXPECT_EQ(e[19], "The error most probably occurred in: Tessaly/Test/Lowest Sub-Section: Divide");
    const QStringList history = lines.filter(QRegularExpression("^Call History: "));
    EXPECT_EQ(history, (QStringList{"Call History: Tessaly/Test/Middle Sub-Section: Step",
                                    "Call History: Tessaly/Test/Top Sub-Section: Initialize"}));
    // The history lines come after the entry.
    EXPECT_GT(lines.indexOf(history[0]), lines.indexOf("Lumori APPLICATION:"));

    ASSERT_EQ(forms::shownLog().size(), 1);
    // A passed error is shown as 60001 followed by the original code and text, here "5 - Invalid
    // procedure call or argument".
    EXPECT_TRUE(forms::shownLog()[0].text.startsWith(
        "An error has been trapped during operation:\r\n\r\n60001 - 5 - Invalid procedure call or argument\r\n"))
        << forms::shownLog()[0].text.toStdString();
    EXPECT_EQ(l.f->errorRecord().number, 0);
    // Three errors are counted, one for each level that captured the trap.
    EXPECT_EQ(l.f->GetErrorCount(), 3);

    // The chain ended at the reporting level: a later error of the run gets its own entry.
    EXPECT_FALSE(l.f->alreadyLogged());
    // A fresh 60001 after the chain ended must get its own full entry, raising the frame line
    // count from 2 to 4.
    trapError(60001, "later");
    l.f->AppErrorPreserve("Tessaly/Test/Later", "Initialize");
    l.f->AppErrorLog(true, true);
    EXPECT_EQ(logLines(l.path).count(QString(52, u'*')), 4);
}

TEST(ErrorProtocol, PassedErrorWhileNotLoggedGetsAFullEntry)
{
    auto l = withLog("passed");
    // A 60001 arriving while nothing is logged yet gets a full entry, with the description
    // carrying the "5 - ..." prefix itself.
    trapError(60001, "5 - Invalid procedure call or argument", "Tessaly/X/Y");
    l.f->AppErrorPreserve("Tessaly/X/Z", "Initialize");
    l.f->AppErrorLog(true, true);
    const QStringList e = entryLines(l.path);
    ASSERT_FALSE(e.isEmpty());
    EXPECT_EQ(e[7], "An error has occurred in Lumori Deluxe, the error code associated with the error is 60001");
    // For 60001 the message shows the description alone.
    EXPECT_TRUE(forms::shownLog()[0].text.startsWith(
        "An error has been trapped during operation:\r\n\r\n5 - Invalid procedure call or argument\r\n"));
}

TEST(ErrorProtocol, AnswersOfTheThreeButtonMessage)
{
    // Abort, Retry and Ignore answer 1, 2 and 3, and each answer is appended to the log as a "USER
    // RESPONSE" line.
    struct Case { QString click; qint16 answer; QString logged; } cases[] = {
        {"Abort", 1, " USER RESPONSE: Abort"},
        {"Retry", 2, " USER RESPONSE: Retry"},
        {"Ignore", 3, " USER RESPONSE: Ignore"},
    };
    auto l = withLog("answers");
    for (const auto& c : cases) {
        trapError(13, "Type mismatch");
        l.f->AppErrorPreserve("Tessaly/T/A", "Initialize");
        forms::clearShownLog();
        forms::queueClick(c.click);
        // (true, false) asks for the three-button box with Help instead of OK and Help.
        EXPECT_EQ(l.f->AppErrorLog(true, false), c.answer) << c.click.toStdString();
        ASSERT_EQ(forms::shownLog().size(), 1);
        EXPECT_EQ(forms::shownLog()[0].buttons, (QStringList{"Abort", "Retry", "Ignore", "Help"}));
        EXPECT_TRUE(logLines(l.path).last().endsWith(c.logged));
        EXPECT_EQ(l.f->errorRecord().number, 0);
    }
    // Without a message nothing is shown and the answer is 0; the record stays unless cleared.
    trapError(13, "Type mismatch");
    l.f->AppErrorPreserve("Tessaly/T/A", "Initialize");
    forms::clearShownLog();
    // A single false logs without a message, answers 0 and keeps the record; the third argument
    // true then empties it.
    EXPECT_EQ(l.f->AppErrorLog(false), 0);
    EXPECT_TRUE(forms::shownLog().isEmpty());
    EXPECT_EQ(l.f->errorRecord().number, 13);
    EXPECT_EQ(l.f->AppErrorLog(false, false, true), 0);
    EXPECT_EQ(l.f->errorRecord().number, 0);
}

TEST(ErrorProtocol, ClosingTheMessageDoesNotTrapTheRecord)
{
    auto l = withLog("closed");
    trapError(13, "Type mismatch");
    l.f->AppErrorPreserve("Tessaly/T/A", "Initialize");
    forms::queueClose();
    // The window closed without a button answers its default button (Abort here).
    EXPECT_EQ(l.f->AppErrorLog(true, false), 1);
    EXPECT_EQ(l.f->errorRecord().number, 0);
    for (const auto& s : forms::shownLog())
        EXPECT_NE(s.text, "Unexpected error");
    // So the next error is a first error, not a second one.
    trapError(5, "Invalid procedure call or argument");
    l.f->AppErrorPreserve("Tessaly/T/B", "Initialize");
    // Because the record was emptied, the next preserve becomes the current record instead of
    // starting the second-error block.
    EXPECT_EQ(l.f->errorRecord().context, "Tessaly/T/B");
    EXPECT_FALSE(logLines(l.path).join("\n").contains("A second error occurred"));
}

TEST(ErrorProtocol, OutOfMemoryUsesThePlainBox)
{
    auto l = withLog("memory");
    // A description holding "Out Of Memory" makes the protocol use the plain message box, still
    // with the same four buttons.
    trapError(7, "Out Of Memory while decoding");
    l.f->AppErrorPreserve("Tessaly/T/Decode", "Initialize");
    forms::queueClick("Retry");
    EXPECT_EQ(l.f->AppErrorLog(true, false), 2);
    ASSERT_EQ(forms::shownLog().size(), 1);
    EXPECT_EQ(forms::shownLog()[0].buttons, (QStringList{"Abort", "Retry", "Ignore", "Help"}));
    const QStringList lines = logLines(l.path);
    // The message text is logged on the lines after a line ending in "MESSAGE TO USER: ", so the
    // line after it is the message's first line.
    const qsizetype msg = lines.indexOf(QRegularExpression(".* MESSAGE TO USER: $"));
    ASSERT_GT(msg, 0);
    EXPECT_EQ(lines[msg + 1], "An error has been trapped during operation:");
    EXPECT_TRUE(lines.last().endsWith(" USER RESPONSE: Retry"));
    // The plain box leaves the help context at 0.
    EXPECT_EQ(l.f->errorRecord().helpContext, 0); // only the own message box sets 2900
}

TEST(ErrorProtocol, SecondErrorBlockAndMessage)
{
    auto l = withLog("second");
    trapError(9, "Subscript out of range", "S", 30);
    l.f->AppErrorPreserve("Tessaly/A/First", "Load");
    trapError(11, "Division by zero", "S", 70);
    // Preserving a second error while the first record is still set writes the second-error block
    // instead of replacing the record.
    l.f->AppErrorPreserve("Tessaly/B/Second", "Paint");

    const QStringList lines = logLines(l.path);
    const qsizetype at = lines.indexOf(
        "* * * A second error occurred before first was fully processed * * * /AppErrorCls/AppErrorPreserve");
    ASSERT_GT(at, 0);
    EXPECT_EQ(lines.mid(at + 1, 4), (QStringList{"      First Error follows:",
                                                 "        Tessaly/A/First/Load Line(30) 9 Subscript out of range",
                                                 "      Second Error follows:",
                                                 "        Tessaly/B/Second/Paint Line(70) 11 Division by zero"}));
    ASSERT_GT(lines.size(), at + 5);
    EXPECT_TRUE(lines[at + 5].endsWith(" MESSAGE TO USER: ")); // then the message and its answer
    // The record still holds the first error, number 9; the second is only logged and shown.
    EXPECT_EQ(l.f->errorRecord().number, 9);
    ASSERT_EQ(forms::shownLog().size(), 1);
    // The critical message names the preserve path in its title and points to the session log for
    // support.
    EXPECT_EQ(forms::shownLog()[0].title, "Lumori Deluxe /AppErrorCls/PreserveError");
    EXPECT_EQ(forms::shownLog()[0].text,
              "Second error occurred before first was fully processed.\r\n\r\nLumori Deluxe cannot continue.\r\n\r\n"
              "Please contact support at https://support.example/lumori and arrange to send the session log to them "
              "for analysis.\r\n\r\nThe session log is stored in: " +
                  l.path);
}

TEST(ErrorProtocol, WithoutALogTheLinesAreShownAndKept)
{
    // No session log is created here, so each logging request is shown as a notice naming the
    // lines it could not write.
    auto f = makeFundamentals();
    forms::clearShownLog();
    trapError(9, "Subscript out of range", "S", 30);
    f->AppErrorPreserve("Tessaly/A/First", "Load");
    trapError(11, "Division by zero", "S", 70);
    f->AppErrorPreserve("Tessaly/B/Second", "Paint");
    ASSERT_EQ(forms::shownLog().size(), 1); // the notice only, no critical message
    const auto notice = forms::shownLog()[0];
    EXPECT_EQ(notice.title, "Lumori Deluxe /AppErrorCls");
    EXPECT_TRUE(notice.text.startsWith("Session logging is inoperative, a request was made to log:\r\n\r\n* * * A "
                                       "second error"));
    EXPECT_TRUE(notice.text.endsWith(
        "\r\n\r\nPlease contact support at https://support.example/lumori and copy and send this text to them for "
        "analysis.\r\n\r\n"));

    // Two entries: the second notice repeats the first's lines.
    f->AppErrorLog(false, false, true);
    trapError(5, "first entry");
    f->AppErrorPreserve("Tessaly/C/One", "Initialize");
    f->AppErrorLog(false, false, true);
    trapError(6, "second entry");
    f->AppErrorPreserve("Tessaly/C/Two", "Initialize");
    forms::clearShownLog();
    // The notice for the second entry repeats the first entry's lines too, so both quoted texts
    // appear in one message.
    f->AppErrorLog(false, false, true);
    ASSERT_GE(forms::shownLog().size(), 1);
    const QString text = forms::shownLog()[0].text;
    EXPECT_TRUE(text.contains("  \"first entry\"") && text.contains("  \"second entry\""));
}

TEST(ErrorProtocol, DatabaseReportingTheErrorClearsTheLoggedFlag)
{
    auto l = withLog("database");
    auto conn = std::make_shared<FakeConnection>();
    l.f->ADODBconnection(conn);
    trapError(5, "first");
    l.f->AppErrorPreserve("Tessaly/D/A", "Initialize");
    // Logging without a message sets the already-logged flag, so a following 60001 would normally
    // add only history lines.
    l.f->AppErrorLog(false); // logged, flag set, record kept
    l.f->AppErrorClear();
    ASSERT_TRUE(l.f->alreadyLogged());

    trapError(60001, "5 - first");
    l.f->AppErrorPreserve("Tessaly/D/B", "Initialize");
    // An error of the same number reported by the database connection clears that flag, so the
    // 60001 gets a second full entry and no "Call History" line.
    conn->errors = {{60001, "the database's own", "db", 0, ""}};
    l.f->AppErrorLog(false);
    l.f->AppErrorClear();
    EXPECT_EQ(logLines(l.path).count(QString(52, u'*')), 4); // a second full entry
    EXPECT_TRUE(logLines(l.path).filter("Call History").isEmpty());
}

TEST(ErrorProtocol, ClearAndRestoreHandTheRecordBack)
{
    auto l = withLog("clear");
    // With no record set, Clear returns an empty string.
    EXPECT_EQ(l.f->AppErrorClear(), "");
    trapError(76, "Path not found", "Tessaly/KvTNBrowser/SetContext", 50);
    l.f->AppErrorPreserve("Tessaly/KvTNBrowser/SetContext", "Initialize");
    automation::Err().clear();

    // Restore returns context and sub-section joined by "/", puts the error back as the current
    // error and keeps the record.
    EXPECT_EQ(l.f->AppErrorRestore(), "Tessaly/KvTNBrowser/SetContext/Initialize");
    EXPECT_EQ(automation::Err().number, 76);
    EXPECT_EQ(l.f->errorRecord().number, 76);
    automation::Err().clear();

    // Clear also returns the context and restores the current error, but then empties the record,
    // so a second Clear returns "".
    EXPECT_EQ(l.f->AppErrorClear(), "Tessaly/KvTNBrowser/SetContext/Initialize");
    EXPECT_EQ(automation::Err().number, 76);
    EXPECT_EQ(automation::Err().description, "Path not found");
    EXPECT_EQ(automation::Err().source, "Tessaly/KvTNBrowser/SetContext");
    EXPECT_EQ(l.f->errorRecord().number, 0);
    EXPECT_EQ(l.f->AppErrorClear(), "");
}

TEST(ErrorProtocol, ErrorCountAndSetError)
{
    auto l = withLog("count");
    for (int i = 0; i < 3; ++i) {
        trapError(5, "x");
        l.f->AppErrorPreserve("Tessaly/E/F", "Initialize");
        l.f->AppErrorLog(false, false, true);
    }
    const qsizetype before = logLines(l.path).size();
    // SetError adds one to the count of three logged errors and starts its log lines with the
    // application heading, placed right after the old last line.
    l.f->SetError();
    EXPECT_EQ(l.f->GetErrorCount(), 4);
    const QStringList lines = logLines(l.path);
    EXPECT_EQ(lines[before], "Lumori APPLICATION:");
}
