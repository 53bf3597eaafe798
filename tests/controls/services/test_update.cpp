// The update check: query building, decoding, the reply parser, validation, link
// detection, RTF conversion, and whole checks against a local HTTP server.

#include "tests/common/RecordingServices.h"
#include "tests/common/TestSupport.h"
#include "tests/controls/services/LocalHttp.h"
#include "tests/platform/mail/MailTools.h"

#include "controls/fundamentals/Global.h"
#include "controls/services/ApplicationUpdating.h"
#include "controls/services/UpdateService.h"
#include "controls/services/frmApplicationUpdating.h"
#include "platform/automation/FileNames.h"
#include "platform/forms/MessageBox.h"
#include "platform/forms/Modal.h"
#include "platform/forms/Yield.h"
#include "platform/forms/RichText.h"
#include "platform/net/Fetch.h"
#include "platform/system/Desktop.h"
#include "tests/common/Allowance.h"

#include <QFile>
#include <QLabel>
#include <QSslConfiguration>
#include <QSslKey>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaly;

namespace {

// Tests the update check at two levels. First, case tables drive the pure helpers directly:
// request URL building, entity decoding, version and size checks, the reply parser, link detection
// at a caret and RTF conversion. Then the UpdateCheck fixture runs CheckForUpdates end to end
// against a LocalHttp server, with RecordingServices installed as the library foundation. Dialog
// answers and button clicks are queued before the call that shows the dialog. Results are read
// from the server's recorded request paths, the arguments file the updater script writes, the last
// dialog's state and label, and the recorded reports and message boxes.
TEST(UpdateQuery, Table)
{
    // Each row gives host text, name, version and custom text, and the expected URL. Row two:
    // "&lang=en gb&ed=a+b#c" keeps & and = as separators but becomes %20, %2B and %23. Row three:
    // "A&B" becomes %26 inside prog, while "x&flag" is joined to the version with nothing between,
    // giving version=1betax&flag.
    struct Case {
        QString host, name, version, custom, expected;
    } cases[] = {
        {"updates.quorax.example", "Lumori Deluxe", "3.0.1", "",
         "https://updates.quorax.example/ProgramUpdates.asp?prog=Lumori%20Deluxe&version=3.0.1"},
        {"updates.quorax.example:8443/svc", "Lumori", "3", "&lang=en gb&ed=a+b#c",
         "https://updates.quorax.example:8443/svc/ProgramUpdates.asp?prog=Lumori&version=3&lang=en%20gb&ed=a%2Bb%23c"},
        {"updates.quorax.example", "A&B", "1beta", "x&flag",
         "https://updates.quorax.example/ProgramUpdates.asp?prog=A%26B&version=1betax&flag"},
        {"http://127.0.0.1:8080", "Lumori", "1", "", "http://127.0.0.1:8080/ProgramUpdates.asp?prog=Lumori&version=1"},
        {"http://127.3.2.1", "L", "1", "", "http://127.3.2.1/ProgramUpdates.asp?prog=L&version=1"},
        {"http://[::1]:8080", "L", "1", "", "http://[::1]:8080/ProgramUpdates.asp?prog=L&version=1"},
        {"http://localhost:8080", "L", "1", "", "http://localhost:8080/ProgramUpdates.asp?prog=L&version=1"},
    };
    // Results are compared in FullyEncoded form, so each percent escape must match exactly, not
    // just decode to the same text.
    for (const Case& c : cases) {
        const auto url = updateRequestUrl(c.host, c.name, c.version, c.custom);
        // The assert ends the test on a refused host before url is dereferenced on the next line.
        ASSERT_TRUE(url) << qPrintable(c.host);
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), c.expected) << qPrintable(url->toString(QUrl::FullyEncoded));
    }
    // Refused host texts: plain http to a remote host, other schemes, user info, queries.
    // Loopback is decided by the parsed address: names that merely begin like one are
    // remote hosts.
    for (const char* bad : {"http://updates.quorax.example", "ftp://x.example", "user@x.example", "x.example?a=1",
                            "x.example#f", "", "x example", "http://127.example.net", "http://127.0.0.1.example.net",
                            "http://127.0.0.1.nip.io:8080", "http://localhost.example.net"})
        EXPECT_FALSE(updateRequestUrl(QString::fromLatin1(bad), "A", "1", "")) << bad;
}

// One pass means a decoded entity is never decoded again: "&amp;lt;" gives "&lt;", not "<".
// Unknown names, a bare & and "&amp" without its semicolon are left as they stand.
TEST(UpdateReplyText, DecodingInOnePass)
{
    const struct {
        QString in, out;
    } cases[] = {
        {"&lt;UPDATE&gt;", "<UPDATE>"},
        {"&amp;lt;", "&lt;"},
        {"&amp;quot;", "&quot;"},
        {"a &quot;b&quot;", "a \"b\""},
        {"&#8226; item", QString(QChar(0x2022)) + " item"},
        {"&unknown; & &amp", "&unknown; & &amp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeReplyEntities(c.in), c.out) << qPrintable(c.in);
}

// A version is one to four dot-separated parts of digits only. A ten-digit single part, any space,
// quote, comma or letter, an empty part, and a line break at either end are all refused.
TEST(UpdateReplyText, VersionAndSize)
{
    for (const char* ok : {"1", "3.0", "3.0.1", "10.20.30.40"})
        EXPECT_TRUE(isUpdateVersion(QString::fromLatin1(ok))) << ok;
    for (const char* bad : {"", "1.2.3.4.5", "1..2", "1.2 -x", "1,2", "v1", "1.2\"", "1.", "1234567890", "3.1\n",
                            "3.1\r\n", "\n3.1"})
        EXPECT_FALSE(isUpdateVersion(QString::fromLatin1(bad))) << bad;
    // A size must be plain decimal digits from 1 to 2147483647, the largest qint32. One more,
    // zero, a sign, whitespace or an exponent gives no value.
    EXPECT_EQ(updateSize("1024"), 1024);
    EXPECT_EQ(updateSize("2147483647"), 2147483647);
    for (const char* bad : {"", "0", "-5", "2147483648", "12a", " 12", "1e5", "99999999999", "12\n", "12 "})
        EXPECT_FALSE(updateSize(QString::fromLatin1(bad))) << bad;
}

// Each row gives the reply, then the failed and update flags, version, size and text. Text around
// the UPDATE element is ignored. A lowercase tag or an empty UPDATE fails, and text then holds the
// whole reply. A version without a valid size sets update but also failed, and text is the rest
// after the last accepted element. With two SCOPE elements, text runs from the first opening tag
// to the last closing one.
TEST(UpdateReplyText, Parser)
{
    const struct {
        QString reply;
        bool failed, update;
        QString version;
        qint32 size;
        QString text;
    } cases[] = {
        {"<UPDATE><VERSION>3.1</VERSION><SIZE>5000</SIZE><SCOPE>New things</SCOPE></UPDATE>", false, true, "3.1", 5000,
         "New things"},
        {"x<UPDATE><SCOPE>Nothing new</SCOPE></UPDATE>y", false, false, "", 0, "Nothing new"},
        {"<UPDATE><SCOPE></SCOPE></UPDATE>", false, false, "", 0, ""},
        {"<UPDATE></UPDATE>", true, false, "", 0, ""},
        {"<html>Not found</html>", true, false, "", 0, "<html>Not found</html>"},
        {"<update><SCOPE>a</SCOPE></update>", true, false, "", 0, "<update><SCOPE>a</SCOPE></update>"},
        {"<UPDATE><VERSION>3.1</VERSION><SCOPE>a</SCOPE></UPDATE>", true, true, "3.1", 0, "<SCOPE>a</SCOPE>"},
        {"<UPDATE><VERSION>3.1</VERSION><SIZE>big</SIZE><SCOPE>a</SCOPE></UPDATE>", true, true, "3.1", 0,
         "<SCOPE>a</SCOPE>"},
        {"<UPDATE><VERSION>3.1 --evil</VERSION><SIZE>5</SIZE><SCOPE>a</SCOPE></UPDATE>", true, true, "3.1 --evil", 0,
         "<SIZE>5</SIZE><SCOPE>a</SCOPE>"},
        {"<UPDATE><SCOPE>a</SCOPE> <SCOPE>b</SCOPE></UPDATE>", false, false, "", 0, "a</SCOPE> <SCOPE>b"},
    };
    for (const auto& c : cases) {
        const UpdateReply r = parseUpdateReply(c.reply);
        EXPECT_EQ(r.failed, c.failed) << qPrintable(c.reply);
        EXPECT_EQ(r.update, c.update) << qPrintable(c.reply);
        EXPECT_EQ(r.version, c.version) << qPrintable(c.reply);
        EXPECT_EQ(r.size, c.size) << qPrintable(c.reply);
        EXPECT_EQ(r.text, c.text) << qPrintable(c.reply);
    }
}

TEST(UpdateDialogLinks, WordAtCaret)
{
    const QString t = QStringLiteral("See www.quorax.example. or\r\nHTTP://quorax.example/news, www.abcde now\r\n"
                                     "javascript:alert(1) file:///etc/passwd www.a@b.example");
    // indexOf gives -1 for a missing word, so every word looked up here must occur in t.
    auto at = [&](const char* word, int offset = 1) { return linkAtCaret(t, int(t.indexOf(QLatin1String(word))) + offset); };
    EXPECT_EQ(at("www.quorax"), "http://www.quorax.example");           // full stop dropped
    EXPECT_EQ(at("HTTP://"), "HTTP://quorax.example/news");             // comma dropped, case kept
    EXPECT_EQ(at("www.abcde"), "");                                      // nine characters
    EXPECT_EQ(at("javascript"), "");
    EXPECT_EQ(at("file:"), "");
    EXPECT_EQ(at("www.a@b"), "");
    // The caret on the space after a word takes that word, not the next one.
    EXPECT_EQ(linkAtCaret(t, int(t.indexOf(QLatin1String(". or"))) + 1), "http://www.quorax.example");
    // At the very start and the very end.
    EXPECT_EQ(linkAtCaret(QStringLiteral("https://quorax.example"), 0), "https://quorax.example");
    // "go " is 3 characters and the link 22, so caret 25 equals the text length, one past the last
    // character, and still selects the last word.
    EXPECT_EQ(linkAtCaret(QStringLiteral("go https://quorax.example"), 25), "https://quorax.example");
    // Empty and whitespace-only text give no link, even with the caret inside the blanks.
    EXPECT_EQ(linkAtCaret(QString(), 0), "");
    EXPECT_EQ(linkAtCaret(QStringLiteral("   "), 1), "");
}

// The same RTF goes both to HTML through rtfToRichText and to plain text through a RichTextBox.
// Font and colour tables, field instructions and results, objects, pictures and starred groups
// must add no text. Literal markup in the document stays visible as text and never becomes an HTML
// element.
TEST(RichTextConversion, HostileAndOrdinaryInput)
{
    const QString rtf = QStringLiteral(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
        "\\b Bold\\b0  plain \\i it\\i0\\par \\ul under\\ulnone\\line caf\\'e9 \\u8226? <script>x</script>"
        "{\\field{\\*\\fldinst HYPERLINK \"javascript:x\"}{\\fldrslt clickme}}"
        "{\\object\\objemb{\\*\\objdata 0105000002}}{\\pict\\pngblip 89504e47}"
        "{\\*\\generator Hidden;}{{{{deep}}}}\\{braces\\}}");
    const QString html = forms::rtfToRichText(rtf);
    forms::RichTextBox box;
    box.setTextRTF(rtf);
    const QString text = box.Text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Bold plain it\r\nunder\r\ncaf\u00e9 \u2022 <script>x</script>")))
        << qPrintable(text);
    // Nested plain groups keep their text, and escaped braces come out as literal braces.
    EXPECT_TRUE(text.endsWith(QStringLiteral("deep{braces}"))) << qPrintable(text);
    for (const char* gone : {"Arial", "clickme", "HYPERLINK", "0105", "89504e47", "Hidden", "red255"})
        EXPECT_FALSE(text.contains(QLatin1String(gone))) << gone;
    EXPECT_FALSE(html.contains(QLatin1String("<script>")));
    EXPECT_TRUE(html.contains(QLatin1String("font-weight:bold")));
    EXPECT_TRUE(html.contains(QLatin1String("text-decoration:underline")));

    // Nesting far beyond the limit, unbalanced braces and a truncated escape: no crash.
    QString deep = QStringLiteral("{\\rtf1 ");
    // 100000 unclosed groups ending in a hex escape with one digit. The results are discarded: the
    // check is only that conversion returns.
    for (int i = 0; i < 100000; ++i)
        deep += u'{';
    deep += QStringLiteral("x\\'4");
    (void)forms::rtfToRichText(deep);
    (void)forms::rtfToRichText(QStringLiteral("{\\rtf1 }}}}} \\u-70000? \\bin999999 abc"));

    // Plain text stays plain: markup is shown, not interpreted.
    box.setTextRTF(QStringLiteral("<b>not bold</b>\r\nline two"));
    // Input without an RTF header round-trips exactly, tags and CRLF included.
    EXPECT_EQ(box.Text(), QStringLiteral("<b>not bold</b>\r\nline two"));
    // The offset of "two" counts the CRLF as two characters; setting and then reading SelStart
    // must agree on that count.
    box.setSelStart(int(box.Text().indexOf(QLatin1String("two"))));
    EXPECT_EQ(box.SelStart(), int(box.Text().indexOf(QLatin1String("two"))));
}

// ---- whole checks against a local server ----

class UpdateCheck : public ::testing::Test {
protected:
    // The server must listen before its host() is given to ProdWebURL. TestWebURL names a
    // different address, so only the production URL reaches this server unless a test changes it.
    // Launch recording is switched on and any earlier launch requests and queued answers are
    // cleared, so each test starts empty.
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        services.applicationPath = testsupport::makeFolder(QStringLiteral("app"));
        services.applicationName = QStringLiteral("Lumori Deluxe");
        services.msgboxDefault = forms::AnsOK;
        setLibraryFoundation(&services);
        os::setLaunchRecording(true);
        os::clearLaunchRequests();
        forms::clearAnswers();
        control.ApplicationName(QStringLiteral("Lumori Deluxe"));
        control.ApplicationVersion(QStringLiteral("3.0.1"));
        control.ProdWebURL(server.host());
        control.TestWebURL(QStringLiteral("127.0.0.2:1"));
        // A request's time limit is the allowance of a wait: a test that wants it to run
        // out sets a short one.
        net::setDefaultTimeLimitMs(testsupport::ChildProgramAllowanceMs);
    }
    // The foundation pointer is cleared before the services member it points to is destroyed.
    void TearDown() override { setLibraryFoundation(nullptr); }

    // A stand-in updater that writes its arguments beside itself.
    QString installUpdater()
    {
        // The script writes its argument count and then each argument, one per line, to args.tmp
        // and then renames it. So args.txt appears only once complete. QString::arg fills %1 only;
        // printf's %s is left alone.
        const QString path = services.applicationPath + QStringLiteral("/Brivant");
        testsupport::writeFile(path, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"%1/args.tmp\"\n"
                                                    "mv \"%1/args.tmp\" \"%1/args.txt\"\n")
                                         .arg(services.applicationPath)
                                         .toUtf8());
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return services.applicationPath + QStringLiteral("/args.txt");
    }
    // Relies on the writer creating the file whole, as the script's rename does; a partly written
    // file would be read early.
    QString waitForFile(const QString& path)
    {
        testsupport::waitUntil([&] { return QFile::exists(path); });
        return QString::fromUtf8(testsupport::readFile(path));
    }
    // The default offer is version 3.1.0 and size 123456, with a scope text that contains a www
    // link.
    void offer(const QByteArray& version = "3.1.0", const QByteArray& size = "123456")
    {
        server.body = "<UPDATE><VERSION>" + version + "</VERSION><SIZE>" + size +
                      "</SIZE><SCOPE>Faster folders. See www.quorax.example/notes</SCOPE></UPDATE>";
    }

    servicetest::LocalHttp server;
    testsupport::RecordingServices services;
    ApplicationUpdating control;
};

// Expected updater arguments: "$#" is 1, and the single argument joins host, application name,
// offered version and size with commas. The request carries the control's own version, 3.0.1.
TEST_F(UpdateCheck, OfferAcceptedStartsTheUpdaterWithCheckedArguments)
{
    const QString args = installUpdater();
    offer();
    QString status;
    // The answer runs on the shown dialog, reading the status label before pressing the button.
    forms::queueAnswer([&](QWidget& w) {
        status = w.findChild<QLabel*>(QStringLiteral("lblUpdate"))->text();
        forms::clickButton(w, QStringLiteral("Download Update"));
    });
    EXPECT_TRUE(control.CheckForUpdates());
    EXPECT_EQ(status, QStringLiteral("There is an update available to Lumori Deluxe V3.1.0.\r\nDo you wish to apply this update?"));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0], QStringLiteral("/ProgramUpdates.asp?prog=Lumori%20Deluxe&version=3.0.1"));
    EXPECT_EQ(waitForFile(args), QStringLiteral("1\n%1,Lumori Deluxe,3.1.0,123456\n").arg(server.host()));
    EXPECT_TRUE(services.reports().isEmpty());
}

// The folder name ends in byte 0xE9, which is not valid UTF-8, so it is built and read with POSIX
// calls on raw bytes. fsname::decode gives the QString form the control uses. The script writes
// relative to its working folder, and its last line, from pwd, must equal the folder's bytes.
TEST_F(UpdateCheck, UpdaterInAnApplicationFolderNamedInLatin1Starts)
{
    // The updater is found and started in its folder, whose name is not valid UTF-8; it
    // writes its arguments and its working folder into that folder.
    const QByteArray folder = QFile::encodeName(testsupport::makeFolder(QStringLiteral("latinapp"))) + "/caf\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    services.applicationPath = fsname::decode(folder);
    const QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" \"$(pwd)\" > args.tmp\nmv args.tmp args.txt\n";
    const int fd = ::open((folder + "/Brivant").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0700);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, script.constData(), size_t(script.size())), script.size());
    ::close(fd);
    offer();
    forms::queueClick(QStringLiteral("Download Update"));
    EXPECT_TRUE(control.CheckForUpdates());
    const QByteArray args = folder + "/args.txt";
    // stat is polled until args.txt exists; the script's rename makes existence mean the file is
    // complete.
    struct stat st {};
    testsupport::waitUntil([&] { return ::stat(args.constData(), &st) == 0; });
    QByteArray written;
    const int in = ::open(args.constData(), O_RDONLY);
    ASSERT_GE(in, 0);
    char buffer[4096];
    for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;)
        written.append(buffer, n);
    ::close(in);
    EXPECT_EQ(written, "1\n" + server.host().toUtf8() + ",Lumori Deluxe,3.1.0,123456\n" + folder + "\n");
    EXPECT_TRUE(services.reports().isEmpty());
}

// Skipping returns false and starts nothing. Accepting with no updater file raises error 60001,
// caught through errorRaisedBy, and its description begins with 53.
TEST_F(UpdateCheck, OfferSkippedAndMissingUpdater)
{
    offer();
    forms::queueClick(QStringLiteral("Skip Update"));
    EXPECT_FALSE(control.CheckForUpdates());
    EXPECT_FALSE(QFile::exists(services.applicationPath + QStringLiteral("/args.txt")));
    // Accepted without an updater: error 60001 to the host, naming error 53.
    forms::queueClick(QStringLiteral("Download Update"));
    const automation::Error e = testsupport::errorRaisedBy([&] { control.CheckForUpdates(); });
    EXPECT_EQ(e.number, 60001);
    EXPECT_TRUE(e.description.startsWith(QStringLiteral("53 - "))) << qPrintable(e.description);
}

// Without ForcedUpdate a reply with no update shows no dialog. With it, the scope text is shown,
// and zero pending answers confirms the queued answer was used.
TEST_F(UpdateCheck, NoUpdateWithAndWithoutForcedUpdate)
{
    server.body = "<UPDATE><SCOPE>You have the newest version.</SCOPE></UPDATE>";
    EXPECT_FALSE(control.CheckForUpdates());
    EXPECT_EQ(forms::pendingAnswers(), 0);
    control.ForcedUpdate(true);
    QString shown;
    forms::queueAnswer([&](QWidget& w) {
        shown = w.findChild<forms::RichTextBox*>()->Text();
        forms::clickButton(w, QStringLiteral("Close"));
    });
    EXPECT_FALSE(control.CheckForUpdates());
    EXPECT_EQ(shown, QStringLiteral("You have the newest version."));
    EXPECT_EQ(forms::pendingAnswers(), 0);
}

// A bad size, a quote in the version, a trailing line break in version or size, and an empty
// UPDATE each leave the dialog open in the Failure state, showing unreadableReplyText. Each dialog
// is closed and events are yielded before the next check.
TEST_F(UpdateCheck, UnreadableRepliesShowTheFailureState)
{
    const QByteArray bodies[] = {"<UPDATE><VERSION>3.1</VERSION><SIZE>lots</SIZE><SCOPE>a</SCOPE></UPDATE>",
                                 "<UPDATE><VERSION>3.1\" /S</VERSION><SIZE>5</SIZE><SCOPE>a</SCOPE></UPDATE>",
                                 // a line break after the version or the size: no offer whose
                                 // status line breaks where the reply says
                                 "<UPDATE><VERSION>3.1\n</VERSION><SIZE>5</SIZE><SCOPE>a</SCOPE></UPDATE>",
                                 "<UPDATE><VERSION>3.1</VERSION><SIZE>12\n</SIZE><SCOPE>a</SCOPE></UPDATE>",
                                 "<UPDATE></UPDATE>"};
    for (const QByteArray& b : bodies) {
        server.body = b;
        EXPECT_FALSE(control.CheckForUpdates());
        ASSERT_TRUE(control.lastDialog());
        EXPECT_EQ(control.lastDialog()->state(), frmApplicationUpdating::State::Failure);
        EXPECT_EQ(control.lastDialog()->lblUpdate()->text(), ApplicationUpdating::unreadableReplyText());
        control.lastDialog()->close(); // Close is visible: the user may close it
        forms::yield();
    }
    EXPECT_TRUE(services.reports().isEmpty());
}

// A 404 page is still parsed as a reply: it fails, and its entities are decoded for display.
TEST_F(UpdateCheck, ErrorPageIsAReplyWithItsTextShown)
{
    server.status = 404;
    server.body = "<html><body>Not found &amp; gone &#8226;</body></html>";
    EXPECT_FALSE(control.CheckForUpdates());
    ASSERT_TRUE(control.lastDialog());
    EXPECT_EQ(control.lastDialog()->state(), frmApplicationUpdating::State::Failure);
    EXPECT_EQ(control.lastDialog()->rtf()->Text(),
              QStringLiteral("<html><body>Not found & gone \u2022</body></html>"));
    // Clicking a word of the error page opens nothing.
    control.lastDialog()->rtf()->setSelStart(5);
    emit control.lastDialog()->rtf()->clicked();
    EXPECT_TRUE(os::launchRequests().isEmpty());
    control.lastDialog()->close();
}

// The server never answers and the limit is 300 ms. Running out is reported nowhere, shows no
// message box and leaves no dialog after a yield.
TEST_F(UpdateCheck, TimeOutIsSilent)
{
    server.hang = true;
    net::setDefaultTimeLimitMs(300);
    EXPECT_FALSE(control.CheckForUpdates());
    EXPECT_TRUE(services.reports().isEmpty());
    EXPECT_EQ(services.count(QStringLiteral("Msgbox")), 0);
    forms::yield();
    EXPECT_FALSE(control.lastDialog());
}

// After one second a second check is started while the first still waits: it returns false and
// sends at most one request in all. An outside close request then cancels the first check. The
// second part cancels with the dialog's Cancel button, and the log must mention Cancel.
TEST_F(UpdateCheck, CancelAndReentryDuringTheRequest)
{
    server.hang = true;
    bool second = true;
    QTimer::singleShot(1000, [&] {
        second = control.CheckForUpdates(); // a second check while the first waits
        // A close request from outside is refused while checking and cancels.
        control.lastDialog()->close();
    });
    EXPECT_FALSE(control.CheckForUpdates());
    EXPECT_FALSE(second);
    EXPECT_LE(server.requests.size(), 1);
    EXPECT_TRUE(services.reports().isEmpty());
    forms::yield();
    EXPECT_FALSE(control.lastDialog());

    QTimer::singleShot(1000, [&] { forms::clickButton(*control.lastDialog(), QStringLiteral("Cancel")); });
    EXPECT_FALSE(control.CheckForUpdates());
    EXPECT_TRUE(services.logLines.join(u'\n').contains(QStringLiteral("Cancel"))) << qPrintable(services.logLines.join(u'\n'));
}

// In TestMode a Yes answer to the message box picks the test host. The typed "2.9 beta" replaces
// the version in the request. In the custom text spaces become %20 while & stays raw.
TEST_F(UpdateCheck, TestHostWithTheVersionPrompt)
{
    control.TestMode(true);
    control.TestWebURL(server.host());
    control.ProdWebURL(QStringLiteral("updates.quorax.example"));
    control.CustomParameters(QStringLiteral("&edition=Home & Pro"));
    services.msgboxAnswers.push_back(forms::AnsYes);
    forms::queueTextAnswer(QStringLiteral("2.9 beta"));
    server.body = "<UPDATE><SCOPE></SCOPE></UPDATE>";
    EXPECT_FALSE(control.CheckForUpdates());
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0],
              QStringLiteral("/ProgramUpdates.asp?prog=Lumori%20Deluxe&version=2.9%20beta&edition=Home%20&%20Pro")) << qPrintable(server.requests[0]);
    ASSERT_EQ(services.callsTo(QStringLiteral("Msgbox")).size(), 1);
    EXPECT_EQ(services.callsTo(QStringLiteral("Msgbox"))[0].args.value(0),
              QStringLiteral("Reply Yes to use local system. No for production web site."));
}

// A certificate made just for this test is not trusted by the client, so the request fails before
// any path reaches the server. It gives one report with ErrRequestFailed in section NetAccess and
// no message. The test is skipped when the certificate cannot be made.
TEST_F(UpdateCheck, UntrustedCertificateIsARequestError)
{
    const QString cert = testsupport::testRoot() + QStringLiteral("/cert.pem");
    const QString key = testsupport::testRoot() + QStringLiteral("/key.pem");
    if (!mailtest::makeCertificate(cert, key))
        GTEST_SKIP() << "openssl is missing";
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    QFile c(cert), k(key);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly) && k.open(QIODevice::ReadOnly));
    tls.setLocalCertificate(QSslCertificate(&c, QSsl::Pem));
    tls.setPrivateKey(QSslKey(&k, QSsl::Rsa, QSsl::Pem));
    servicetest::LocalHttp tlsServer(tls);
    ASSERT_TRUE(tlsServer.listen());
    tlsServer.body = "<UPDATE><VERSION>9</VERSION><SIZE>1</SIZE><SCOPE>x</SCOPE></UPDATE>";
    // A host without a scheme is requested over https.
    control.ProdWebURL(QStringLiteral("127.0.0.1:%1").arg(tlsServer.port())); // https
    EXPECT_FALSE(control.CheckForUpdates());
    EXPECT_TRUE(tlsServer.requests.isEmpty());
    ASSERT_EQ(services.reports().size(), 1);
    EXPECT_EQ(services.reports()[0].number, net::ErrRequestFailed);
    EXPECT_EQ(services.reports()[0].section, QStringLiteral("NetAccess"));
    EXPECT_FALSE(services.reports()[0].putMessage);
}

// 1 << 20 = 1048576 bytes before an otherwise valid reply still end in the Failure state.
TEST_F(UpdateCheck, OversizedAndLegacyEncodedBodies)
{
    server.body = QByteArray(1 << 20, 'x') + "<UPDATE><SCOPE>a</SCOPE></UPDATE>";
    EXPECT_FALSE(control.CheckForUpdates());
    ASSERT_TRUE(control.lastDialog());
    EXPECT_EQ(control.lastDialog()->state(), frmApplicationUpdating::State::Failure);
    control.lastDialog()->close();
    // Bytes that are not valid UTF-8 are read as a single-byte encoding in which 0xE9 is é and
    // 0x80 the euro sign; valid UTF-8 is decoded as UTF-8.
    EXPECT_EQ(net::decodeText("caf\xe9 \x80"), QStringLiteral("caf\u00e9 \u20ac"));
    EXPECT_EQ(net::decodeText("caf\xc3\xa9"), QStringLiteral("caf\u00e9"));
}

} // namespace
