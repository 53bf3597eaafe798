// The dispatcher: list texts, the link, the branches over a client table of the test's
// own with outcomes made at the process and network boundaries, and the settings it
// records.
#include "tests/foundation/mail/EmailFixture.h"

#include "platform/automation/FileNames.h"

#include <QFile>
#include <QJsonArray>
#include <QUrl>
#include <QUrlQuery>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mailtest;
using automation::TextList;

// StringArrayVar turns a list into text after the prefix. A single text gives the prefix plus the
// text, or nothing at all when it is blank. An array gives the prefix and its non-blank entries
// joined by commas, untrimmed, so {"A", " B "} becomes "A, B "; it gives the bare prefix when
// every entry is blank. A value of another kind gives nothing and one log line.
TEST_F(EmailTest, ListTexts)
{
    grenlow::Email e;
    // The recording services catch the unknown-type line that is checked after the loop.
    e.SetApplicationContext(&services);
    struct Case {
        TextList list;
        QString prefix, out;
    } cases[] = {
        {TextList::array({"A", " ", "B"}), "&CC=", "&CC=A,B"},
        {TextList::array({"A", " B "}, 5), "", "A, B "},
        {TextList::text(" "), "&CC=", ""},
        {TextList::text("A"), "&CC=", "&CC=A"},
        {TextList::array({" ", ""}), "&CC=", "&CC="},
        {TextList::unbounded(), "&CC=", "&CC="},
        {TextList::other("42"), "&CC=", ""},
        {TextList(), "&CC=", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(e.StringArrayVar(c.prefix, c.list), c.out) << qPrintable(c.out);
    // Exactly one line appears: the default-constructed TextList yields nothing without being
    // logged, unlike the value of another kind.
    EXPECT_EQ(log(), QStringList{"Grenlow/EMail/StringArrayVar Unknown Type: &CC= 42"});
}

// MailToLink puts the recipients in the path, then Subject, Body, CC and BCC as query items, each
// left out when blank, so a subject of one space drops out. With attachments and no alternate
// message, the body is the request to attach the comma-joined paths. With an alternate message,
// the body here reads "Pictures attached.  Hi there". Addresses keep '@' and ',' as they stand,
// while subject and body encode '@', and a line feed in the body becomes CRLF.
TEST_F(EmailTest, LinksEncodedInThePartsOrder)
{
    grenlow::Email e;
    const TextList none = TextList::text("");
    struct Case {
        TextList to, cc, bcc;
        QString subject, body;
        TextList attachments;
        QString alternate;
        QString link;
    } cases[] = {
        {TextList::text("A@x.org"), none, none, "S", "", TextList::text("/p/P.jpg"), "",
         "mailto:A@x.org?Subject=S&Body=BEFORE%20SENDING%20PLEASE%20ATTACH%20THESE%20FILES%3A%20%2Fp%2FP.jpg"},
        {none, none, none, "S", "", none, "", "mailto:?Subject=S"},
        {TextList::text("A@x.org"), none, none, " ", "", none, "", "mailto:A@x.org"},
        {TextList::text("A@x.org"), none, none, "", "", TextList::array({"/p1", "/p2"}), "",
         "mailto:A@x.org?Body=BEFORE%20SENDING%20PLEASE%20ATTACH%20THESE%20FILES%3A%20%2Fp1%2C%2Fp2"},
        {TextList::text("A@x.org"), none, none, "", "", TextList::array({" ", ""}), "", "mailto:A@x.org"},
        {TextList::text("A@x.org"), none, none, "", "  Hi there  ", TextList::text("/p1"), "Pictures attached",
         "mailto:A@x.org?Body=Pictures%20attached.%20%20Hi%20there"},
        {TextList::array({"a@x.org", "b@y.org"}), TextList::text("c@z.org"), TextList::text("d@z.org"), "S", "B",
         none, "", "mailto:a@x.org,b@y.org?Subject=S&Body=B&CC=c@z.org&BCC=d@z.org"},
        // Hostile parts stay inside their field.
        {TextList::text("a@x.org&bcc=evil@x.org"), none, none, "x&bcc=evil@x.org?#%", "line1\nline2&to=e@x.org",
         none, "",
         "mailto:a@x.org%26bcc%3Devil@x.org?Subject=x%26bcc%3Devil%40x.org%3F%23%25&Body=line1%0D%0Aline2%26to%3De%40x.org"},
    };
    for (const Case& c : cases) {
        // Set on every pass because e is reused across all the cases.
        e.AlternateAttachmentMessage(c.alternate);
        const QString link = e.MailToLink(c.to, c.cc, c.bcc, c.subject, c.body, c.attachments);
        EXPECT_EQ(link, c.link);
        // Read back as a link, each field holds exactly its part.
        const QUrl url(link);
        const QUrlQuery q(url);
        EXPECT_FALSE(q.hasQueryItem("bcc"));
        EXPECT_FALSE(q.hasQueryItem("to"));
    }
    // cases[7] is the case whose parts hold '&', '?', '#', '%' and a line break. Fully decoded,
    // Subject and Body give back the text put in, with the body's line feed as CRLF.
    const QUrlQuery hostile(QUrl(cases[7].link));
    EXPECT_EQ(hostile.queryItemValue("Subject", QUrl::FullyDecoded), "x&bcc=evil@x.org?#%");
    EXPECT_EQ(hostile.queryItemValue("Body", QUrl::FullyDecoded), "line1\r\nline2&to=e@x.org");
}

TEST_F(EmailTest, LinkTakesTheListTextsEntries)
{
    // The link's lists are the list texts: entries as they stand (blank ones skipped), a
    // value of another kind logged as an unknown type; an address with a line break is
    // refused there as every transport refuses it.
    table({}, "");
    grenlow::Email e;
    e.SetApplicationContext(&services);
    EXPECT_TRUE(e.Send(QString(), TextList::array({" a@x.org", " ", "b@y.org "}),
                       TextList::array({"c@z.org\r\nBcc: e@x.org", "d@z.org", "f@z.org\n"}), TextList::other("7"), "S",
                       "", TextList::array({"/p/one.jpg ", " "})));
    ASSERT_EQ(path.calls("xdg-open").size(), 1);
    EXPECT_EQ(path.calls("xdg-open").first(),
              QStringList{"mailto:%20a@x.org,b@y.org%20?Subject=S&Body=BEFORE%20SENDING%20PLEASE%20ATTACH%20THESE%20"
                          "FILES%3A%20%2Fp%2Fone.jpg%20&CC=d@z.org"});
    const QStringList lines = log();
    // In the log line each control character of a refused address shows as a space, so CR LF shows
    // as two.
    EXPECT_TRUE(lines.contains("Grenlow/EMail/MailTo - refused (control character in the address): c@z.org  Bcc: e@x.org"))
        << qPrintable(lines.join(u'\n'));
    EXPECT_TRUE(lines.contains("Grenlow/EMail/MailTo - refused (control character in the address): f@z.org "));
    EXPECT_EQ(lines.filter("Unknown Type").size(), 1);
    EXPECT_TRUE(lines.contains("Grenlow/EMail/StringArrayVar Unknown Type: &BCC= 7"));
    // The log gives the body only by its length: the 42-character attach request plus the
    // 11-character "/p/one.jpg " makes 53.
    EXPECT_TRUE(lines.contains("Grenlow/EMail/MailTo mailto:%20a@x.org,b@y.org%20?Subject=S&Body=(53 characters)&CC=d@z.org"))
        << qPrintable(lines.join(u'\n'));
}

// With no clients the chosen client is ignored and the link is used. The log shows the body only
// by its length, 11 for "Secret body", and Carrier stays unset because sending by link records no
// carrier.
TEST_F(EmailTest, NoClientsSendsByLinkAndRecordsNothing)
{
    table({}, "");
    grenlow::Email e;
    e.ClientToUse("Some Client");
    EXPECT_TRUE(send(e, TextList::text("a@x.org"), TextList::text(""), "S", "Secret body"));
    EXPECT_EQ(log(), (QStringList{"Grenlow/EMail/Send - Entry", "Grenlow/EMail/Send - could not find the installed mail clients",
                                  "Grenlow/EMail/MailTo - Entry",
                                  "Grenlow/EMail/MailTo mailto:a@x.org?Subject=S&Body=(11 characters)",
                                  "Grenlow/EMail/MailTo - Normal Exit", "Grenlow/EMail/Send - Normal Exit"}));
    ASSERT_EQ(path.calls("xdg-open").size(), 1);
    EXPECT_EQ(path.calls("xdg-open").first(), QStringList{"mailto:a@x.org?Subject=S&Body=Secret%20body"});
    EXPECT_EQ(setting("Carrier"), "(unset)");

    // The link counts only when xdg-open reported success.
    path.add("xdg-open", 4);
    grenlow::Email again;
    // With xdg-open set to status 4 just before, this second Send returns false.
    EXPECT_FALSE(send(again, TextList::text("a@x.org"), TextList::text("")));
}

// Each case sets the client table, its default and an optional ClientToUse, and gives xdg-email
// the exit status composerStatus. It then sends to one address with one file and checks the
// outcome, the number of links opened, the recorded Carrier and Attachments, and log lines. A
// nonzero composer status fails the desktop route and falls back to the link, which records
// nothing. A chosen client wins when listed, "[System Default]" keeps the default, and an unlisted
// choice with no default ends at the link. Some client names take a route of their own whatever
// the table says.
TEST_F(EmailTest, BranchesOverTheClientTable)
{
    using mail::Transport;
    const QString dir = testsupport::makeFolder("att");
    const QString file = testsupport::writeFile(dir + "/a.jpg", "x");
    // Configures a mail command program; without it the command-line case hands nothing over, as
    // NoLinkAfterAHandOver shows.
    settings::saveSetting(services.applicationName, "Mail Command", "Program", "mailcli");
    struct Case {
        const char* name;
        QList<mail::Client> clients;
        QString defaultName;
        std::optional<QString> clientToUse;
        int composerStatus;
        bool outcome;
        int links;
        QString carrier;
        QString attachments;
        QStringList lines; // must appear in order
    } cases[] = {
        {"desktop program", {{"Test Mail", Transport::Composer, {}}}, "Test Mail", std::nullopt, 0, true, 0,
         "Test Mail MAPI ", "Yes",
         {"Default Client: Test Mail", "Sending E-Mail by Test Mail using MAPI", "Grenlow/EMail/Send - Normal Exit"}},
        {"composer fails: link", {{"Test Mail", Transport::Composer, {}}}, "Test Mail", std::nullopt, 3, true, 1,
         "(unset)", "(unset)", {"* FAIL * MAPI Send Failure", "Grenlow/EMail/MailTo - Entry"}},
        {"application object", {{"Microsoft Outlook", Transport::Composer, {}}}, "Microsoft Outlook", std::nullopt, 0,
         true, 0, "Microsoft Outlook - Application Object", "Yes",
         {"Sending E-Mail by Microsoft Outlook Application Object"}},
        {"lotus: link alone", {{"Lotus Notes 8.5", Transport::Composer, {}}}, "Lotus Notes 8.5", std::nullopt, 0, true,
         1, "(unset)", "(unset)", {"Default Client: Lotus Notes 8.5", "Grenlow/EMail/MailTo - Entry"}},
        {"override", {{"Test Mail", Transport::Composer, {}}, {"Other", Transport::Composer, {}}}, "Test Mail",
         QString("Other"), 0, true, 0, "Other MAPI ", "Yes",
         {"Default Client overridden by specified client: Other", "Sending E-Mail by Other using MAPI"}},
        {"[System Default] keeps the default", {{"Test Mail", Transport::Composer, {}}}, "Test Mail",
         QString("[System Default]"), 0, true, 0, "Test Mail MAPI ", "Yes", {"Sending E-Mail by Test Mail using MAPI"}},
        {"no default, listed choice honoured", {{"Other", Transport::Composer, {}}}, "", QString("Other"), 0, true, 0,
         "Other MAPI ", "Yes", {"Default Client: ", "Default Client overridden by specified client: Other"}},
        {"no default, unlisted choice: link", {{"Other", Transport::Composer, {}}}, "", QString("Unknown"), 0, true, 1,
         "(unset)", "(unset)", {"Grenlow/EMail/Send - no default mail client located"}},
        {"command-line entry", {{"Mutt", Transport::CommandLine, {}}}, "Mutt", std::nullopt, 0, true, 0,
         "Eudora Command Line", "Yes", {"Sending E-Mail by Eudora using Command Line"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets each case: services and recorded calls are cleared, and answer 6 is queued for
        // the command-line client's question (NoLinkAfterAHandOver treats 7 as No). The Email
        // section is deleted so the previous case's Carrier and Attachments do not show.
        services.clear();
        path.clearCalls();
        services.msgboxAnswers = {6};
        settings::deleteSetting(services.applicationName, "Email");
        path.add("xdg-email", c.composerStatus);
        table(c.clients, c.defaultName);
        grenlow::Email e;
        if (c.clientToUse)
            e.ClientToUse(*c.clientToUse);
        EXPECT_EQ(send(e, TextList::text("a@x.org"), TextList::array({file})), c.outcome);
        EXPECT_EQ(path.calls("xdg-open").size(), c.links);
        EXPECT_EQ(setting("Carrier"), c.carrier);
        EXPECT_EQ(setting("Attachments"), c.attachments);
        const QStringList l = log();
        // at moves past each found line, so the wanted lines must appear in the listed order, with
        // other lines allowed between them. A missing line leaves at where it was, so the rest are
        // still checked.
        qsizetype at = 0;
        for (const QString& want : c.lines) {
            const qsizetype found = l.indexOf(want, at);
            EXPECT_GE(found, 0) << "missing: " << qPrintable(want) << "\n" << qPrintable(l.join("\n"));
            if (found >= 0)
                at = found + 1;
        }
        // Every route, fallbacks included, starts and ends with Send's entry and normal-exit
        // lines.
        EXPECT_EQ(l.first(), "Grenlow/EMail/Send - Entry");
        EXPECT_EQ(l.last(), "Grenlow/EMail/Send - Normal Exit");
    }
}

TEST_F(EmailTest, NoLinkAfterAHandOver)
{
    // The command-line client got the file and the user answered No: False, no link.
    settings::saveSetting(services.applicationName, "Mail Command", "Program", "mailcli");
    table({{"Eudora", mail::Transport::CommandLine, {}}}, "Eudora");
    // 7 answers No to the question asked after the hand-over.
    services.msgboxAnswers = {7};
    grenlow::Email e;
    // Returns false and opens no link: once the command-line client has the message, the link is
    // not tried as a second route, and Carrier stays unset.
    EXPECT_FALSE(send(e, TextList::text("a@x.org"), TextList::text("")));
    EXPECT_TRUE(path.calls("xdg-open").isEmpty());
    EXPECT_TRUE(log().contains("* FAIL * Command Line Send Failure"));
    EXPECT_EQ(setting("Carrier"), "(unset)");

    // Without a configured program nothing was handed over: the link follows.
    settings::deleteSetting(services.applicationName, "Mail Command");
    services.clear();
    grenlow::Email e2;
    EXPECT_TRUE(send(e2, TextList::text("a@x.org"), TextList::text("")));
    EXPECT_EQ(path.calls("xdg-open").size(), 1);
}

// The setup message appears only when the composer ran and reported failure (status 4). When
// xdg-email is absent the session fails to open and no message is shown. In both halves the link
// still makes Send return true.
TEST_F(EmailTest, NetscapeMessageOnlyOnSendFailure)
{
    table({{"Netscape Messenger", mail::Transport::Composer, {}}}, "Netscape Messenger");
    path.add("xdg-email", 4);
    grenlow::Email e;
    EXPECT_TRUE(send(e, TextList::text("a@x.org"), TextList::text("")));
    ASSERT_EQ(services.count("Msgbox"), 1);
    EXPECT_EQ(services.callsTo("Msgbox").first().args[2], "Using Netscape for Email");
    EXPECT_TRUE(services.callsTo("Msgbox").first().args[0].startsWith("To enable Lumori Email support in Netscape:\r\n\r\n"));

    services.clear();
    path.remove("xdg-email"); // the session cannot open: no message
    grenlow::Email e2;
    EXPECT_TRUE(send(e2, TextList::text("a@x.org"), TextList::text("")));
    EXPECT_EQ(services.count("Msgbox"), 0);
    EXPECT_TRUE(log().contains("* FAIL * MAPI Open Session Failure"));
}

// Adds a loopback SMTP sink and one saved account pointing at it. The client table holds two SMTP
// entries: the default names no account, and the second names Sink.
class EmailSmtpTest : public EmailTest {
protected:
    void SetUp() override
    {
        EmailTest::SetUp();
        // A failed ASSERT in SetUp ends the test before its body runs when the sink cannot listen.
        ASSERT_TRUE(sink.listen());
        mail::SmtpAccount a;
        a.name = "Sink";
        a.server = "127.0.0.1";
        a.port = sink.port();
        a.security = mail::Security::None;
        a.user = "me";
        a.password = "Pw-never-logged-42";
        a.from = "me@x.org";
        mail::saveSmtpAccount(services.applicationName, a, true);
        // Only one account is saved, so the default entry, which names none, also sends through
        // Sink, as the Carrier in SentRecordedAndConfirmed shows.
        table({{"Microsoft Outlook - CDO", mail::Transport::Smtp, {}}, {"Sink (SMTP)", mail::Transport::Smtp, "Sink"}},
              "Microsoft Outlook - CDO");
    }
    mail::LoopbackSink sink;
};

// The queued OK confirms the form shown before sending, whose title and text are checked through
// shownLog. The Carrier joins the entry name and the account, and Attachments reads Yes.
TEST_F(EmailSmtpTest, SentRecordedAndConfirmed)
{
    const QString dir = testsupport::makeFolder("att");
    const QString file = testsupport::writeFile(dir + "/a.jpg", "JPEGDATA");
    forms::queueClick("OK");
    grenlow::Email e;
    EXPECT_TRUE(send(e, TextList::text("bob@y.org"), TextList::array({file}), "Photos", "Hello Bob"));
    ASSERT_EQ(sink.received().size(), 1);
    EXPECT_EQ(setting("Carrier"), "Microsoft Outlook - CDO profile: Sink");
    EXPECT_EQ(setting("Attachments"), "Yes");
    const QStringList l = log();
    EXPECT_TRUE(l.contains("Sending E-Mail by Microsoft Outlook profile 'Sink'"));
    ASSERT_EQ(forms::shownLog().size(), 1);
    EXPECT_EQ(forms::shownLog().first().title, "Send E-Mail");
    EXPECT_TRUE(forms::shownLog().first().text.contains("To: bob@y.org"));
    EXPECT_TRUE(forms::shownLog().first().text.contains("Attachments: a.jpg"));
    EXPECT_TRUE(forms::shownLog().first().text.contains("Hello Bob"));

    // A later sending without attachments clears "Attachments".
    forms::queueClick("OK");
    grenlow::Email e2;
    e2.ClientToUse("Sink (SMTP)");
    EXPECT_TRUE(send(e2, TextList::text("bob@y.org"), TextList::text("")));
    EXPECT_EQ(setting("Carrier"), "Sink (SMTP) profile: Sink");
    // Cleared to the empty string, not left unset.
    EXPECT_EQ(setting("Attachments"), "");
}

// Cancel on the form sends nothing and opens no link, yet Send returns true and the Carrier is
// still recorded, since the user stopped the sending rather than a failure.
TEST_F(EmailSmtpTest, CancelIsTheUsersDecision)
{
    forms::queueClick("Cancel");
    grenlow::Email e;
    EXPECT_TRUE(send(e, TextList::text("bob@y.org"), TextList::text("")));
    EXPECT_TRUE(sink.received().isEmpty());
    EXPECT_TRUE(path.calls("xdg-open").isEmpty());
    EXPECT_EQ(setting("Carrier"), "Microsoft Outlook - CDO profile: Sink");
}

// One of the two attachments does not exist. The message goes out without it, but the reported
// failure makes Send return false. Because the message already reached the transport, no link
// follows and no Carrier is recorded.
TEST_F(EmailSmtpTest, FailureAfterTheHandOverOpensNoLink)
{
    const QString dir = testsupport::makeFolder("att");
    const QString file = testsupport::writeFile(dir + "/a.jpg", "x");
    forms::queueClick("OK");
    grenlow::Email e;
    EXPECT_FALSE(send(e, TextList::text("bob@y.org"), TextList::array({file, dir + "/missing.jpg"})));
    EXPECT_EQ(sink.received().size(), 1); // sent without the missing file
    EXPECT_TRUE(path.calls("xdg-open").isEmpty());
    EXPECT_EQ(setting("Carrier"), "(unset)");
    EXPECT_TRUE(log().contains("Grenlow/EMail/Send - * FAIL * the message reached its transport but the sending "
                               "reported a failure; no link is opened"));
}

// An attachment whose folder and name are not valid UTF-8 (a Latin-1 archive): found,
// sent with its content, and named in the message by its readable form (RFC 2231).
TEST_F(EmailSmtpTest, AttachmentNamesThatAreNotUtf8GoWithTheMessage)
{
    // The folder and file are made with raw bytes through POSIX calls so their names stay
    // non-UTF-8. O_EXCL makes the ASSERT fail if a file of that name is left over from before.
    const QByteArray folder = QFile::encodeName(testsupport::makeFolder("att")) + "/caf\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QByteArray bytes = folder + "/r\xe9sum\xe9 2024.jpg";
    const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "JPEGDATA", 8), 8);
    ::close(fd);
    // fsname::decode gives the QString form of those bytes, which Send receives as the attachment.
    const QString file = fsname::decode(bytes);
    forms::queueClick("OK");
    grenlow::Email e;
    EXPECT_TRUE(send(e, TextList::text("bob@y.org"), TextList::array({file})));
    for (const QString& line : log())
        EXPECT_FALSE(line.contains("Attachment does not exist")) << qPrintable(line);
    ASSERT_EQ(forms::shownLog().size(), 1);
    EXPECT_TRUE(forms::shownLog().first().text.contains(QStringLiteral("Attachments: r\u00E9sum\u00E9 2024.jpg")));
    ASSERT_EQ(sink.received().size(), 1);
    // The received message is parsed outside the code under test, and an "error" key means the
    // parsing failed. The attachment must come back with its readable name, the 8 bytes written,
    // and no defects.
    const QJsonObject m = readWithPython(sink.received().first().data);
    ASSERT_FALSE(m.contains("error")) << qPrintable(m.value("error").toString());
    const QJsonArray attachments = m.value("attachments").toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].toObject().value("name").toString(), QStringLiteral("r\u00E9sum\u00E9 2024.jpg"));
    EXPECT_EQ(attachments[0].toObject().value("size").toInt(), 8);
    EXPECT_TRUE(m.value("defects").toArray().isEmpty());
    EXPECT_TRUE(sink.received().first().data.contains("filename*=UTF-8''r%C3%A9sum%C3%A9%202024.jpg"));
    ::unlink(bytes.constData());
    ::rmdir(folder.constData());
}

// The account is moved to the port of a sink that listened and was destroyed at the end of the
// block, so connecting fails. Send falls back to the link and still returns true, logging error 7
// without the account's password.
TEST_F(EmailSmtpTest, TransferFailureFallsBackAndNeverLogsThePassword)
{
    mail::SmtpAccount a = *mail::smtpAccount(services.applicationName, "Sink");
    {
        mail::LoopbackSink gone;
        ASSERT_TRUE(gone.listen());
        a.port = gone.port();
    }
    mail::saveSmtpAccount(services.applicationName, a, true);
    forms::queueClick("OK");
    grenlow::Email e;
    EXPECT_TRUE(send(e, TextList::text("bob@y.org"), TextList::text("")));
    EXPECT_EQ(path.calls("xdg-open").size(), 1);
    const QString all = services.logLines.join("\n");
    EXPECT_TRUE(all.contains("Error: 7 in MailMSOutlook/SendMail/Send")) << qPrintable(all);
    EXPECT_FALSE(all.contains("Pw-never-logged-42"));
    // CloseSession ran after the link.
    EXPECT_EQ(setting("Carrier"), "(unset)");
}

// With an empty table GetMailClients returns false and leaves both outputs as they were. With
// entries it fills the list in table order, sets the default, and logs each name after " - ".
TEST_F(EmailTest, GetMailClients)
{
    grenlow::Email e;
    e.SetApplicationContext(&services);
    QStringList list{"kept"};
    QString def = "kept";
    table({}, "");
    EXPECT_FALSE(e.GetMailClients(list, def));
    EXPECT_EQ(list, QStringList{"kept"});
    EXPECT_EQ(def, "kept");
    table({{"Test Mail", mail::Transport::Composer, {}}, {"Work (SMTP)", mail::Transport::Smtp, "Work"}}, "Test Mail");
    services.clear();
    EXPECT_TRUE(e.GetMailClients(list, def));
    EXPECT_EQ(list, (QStringList{"Test Mail", "Work (SMTP)"}));
    EXPECT_EQ(def, "Test Mail");
    EXPECT_EQ(log(), (QStringList{"Grenlow/EMail/GetMailClients - Entry", "HKEY_LOCAL_MACHINE\\Software\\Clients\\Mail",
                                  " - Test Mail", " - Work (SMTP)", "Default Client: Test Mail",
                                  "Grenlow/EMail/GetMailClients - Normal exit"}));
}

// A StartTLS account meets a sink whose certificate the client does not trust. The session is
// refused before any AUTH command, so the password is neither sent nor logged, and Send falls back
// to the link. The test is skipped where no certificate can be made or no TLS backend exists.
TEST_F(EmailTest, UntrustedStartTlsServerIsRefusedWithoutLeakingThePassword)
{
    const QString dir = testsupport::makeFolder("tls");
    const QString cert = dir + "/cert.pem", key = dir + "/key.pem";
    if (!makeCertificate(cert, key))
        GTEST_SKIP() << "openssl is not available";
    mail::LoopbackSink sink;
    if (!sink.setTls(cert, key))
        GTEST_SKIP() << "no TLS backend";
    ASSERT_TRUE(sink.listen());
    mail::SmtpAccount a;
    a.name = "Tls";
    a.server = "127.0.0.1";
    a.port = sink.port();
    a.security = mail::Security::StartTls;
    a.user = "me";
    a.password = "Tls-Secret-77";
    a.from = "me@x.org";
    mail::saveSmtpAccount(services.applicationName, a, true);
    table({{"Tls (SMTP)", mail::Transport::Smtp, "Tls"}}, "Tls (SMTP)");
    forms::queueClick("OK");
    grenlow::Email e;
    EXPECT_TRUE(send(e, TextList::text("bob@y.org"), TextList::text(""))); // by the link
    EXPECT_TRUE(sink.received().isEmpty());
    EXPECT_EQ(path.calls("xdg-open").size(), 1);
    const QString all = services.logLines.join("\n");
    EXPECT_TRUE(all.contains("in MailMSOutlook/SendMail/Send")) << qPrintable(all);
    EXPECT_FALSE(all.contains("Tls-Secret-77"));
    for (const QString& c : sink.commands())
        EXPECT_FALSE(c.startsWith("AUTH"));
}
