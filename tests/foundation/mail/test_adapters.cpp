// The adapters' shared shape: the step-log golden text, list kinds and outcomes, the
// subject and importance rules, and the command-line client's message file.
#include "tests/foundation/mail/EmailFixture.h"

#include "foundation/mail/MailComposerAdapters.h"
#include "foundation/mail/MailEudora.h"
#include "foundation/mail/MailMSOutlook.h"
#include "tests/common/Allowance.h"

#include <QFileInfo>
#include <QThread>

using namespace mailtest;
using automation::TextList;

// A non-empty first argument is joined before the subject with " | ", giving "Ann | Photos". The
// importance rule keeps 1 to 3 and maps 0, negatives and anything above 3 to 1.
TEST(MailRules, SubjectImportanceAndKinds)
{
    EXPECT_EQ(grenlow::mailSubjectRule("", "Photos"), "Photos");
    EXPECT_EQ(grenlow::mailSubjectRule("Ann", "Photos"), "Ann | Photos");
    struct {
        qint32 in, out;
    } importance[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 1}, {5, 1}, {-1, 1}, {12, 1}};
    for (auto c : importance)
        EXPECT_EQ(grenlow::mailImportanceRule(c.in), c.out) << c.in;
    EXPECT_EQ(grenlow::mailKindCode("To"), 1);
    EXPECT_EQ(grenlow::mailKindCode("CC"), 2);
    EXPECT_EQ(grenlow::mailKindCode("BCC"), 3);
    // A bare address or a display name with an address in angle brackets resolves. A name without
    // "@", an address with an embedded CR LF that would add a header line, and one with a blank
    // inside do not.
    EXPECT_TRUE(grenlow::mailAddressResolves("ann@x.org"));
    EXPECT_TRUE(grenlow::mailAddressResolves("Ann Example <ann@x.org>"));
    EXPECT_FALSE(grenlow::mailAddressResolves("Ann"));
    EXPECT_FALSE(grenlow::mailAddressResolves("ann@x.org\r\nBcc: y@z.org"));
    EXPECT_FALSE(grenlow::mailAddressResolves("a b@x.org"));
}

TEST_F(EmailTest, StepLogGoldenText)
{
    const QString dir = testsupport::makeFolder("att");
    const QString file = testsupport::writeFile(dir + "/a.jpg", "x");
    grenlow::MailMAPI m;
    ASSERT_TRUE(m.OpenSession("", ""));
    // The array has lower bound 1. Its second file does not exist, yet Send returns true; the
    // missing file is only logged and left out.
    ASSERT_TRUE(m.Send("Ann", TextList::text("bob@x.org"), TextList::text(""), TextList::text(""), "Photos",
                       "Secret body text", TextList::array({file, dir + "/missing.jpg"}, 1), 2, true));
    // Every step line is a tab, the 12-hour Stamp, two blanks, the class prefix, "Method - step"
    // and CR LF.
    const QString S = u'\t' + Stamp + QStringLiteral("  ");
    const QString P = QStringLiteral("Grenlow/MailMAPI/");
    // The body appears only as its length, 16 characters for "Secret body text". Empty CC and BCC
    // texts stop after "AddRecipient - Entered" with no exit line.
    const QString expected =
        S + P + "OpenSession - Entered\r\n" + S + P + "OpenSession - Signed On\r\n" + S + P + "OpenSession - Normal Exit\r\n" +
        S + P + "Send - Entered\r\n" + S + P + "Send - set SessionID\r\n" + S + P + "Send - set Compose\r\n" + S + P +
        "Send - set MsgSubject: 'Photos'\r\n" + S + P + "Send - set MsgNoteText: 16 characters\r\n" +
        // To
        S + P + "AddRecipients - Entered\r\n" + S + P + "AddRecipients - add recipient: bob@x.org\r\n" + S + P +
        "AddRecipient - Entered\r\n" + S + P + "AddRecipient - add recipient: bob@x.org\r\n" + S + P +
        "AddRecipient - Normal Exit\r\n" +
        // CC and BCC: empty texts count as done
        S + P + "AddRecipients - Entered\r\n" + S + P + "AddRecipients - add recipient: \r\n" + S + P +
        "AddRecipient - Entered\r\n" + S + P + "AddRecipients - Entered\r\n" + S + P + "AddRecipients - add recipient: \r\n" +
        S + P + "AddRecipient - Entered\r\n" +
        // attachments
        S + P + "Send - Attachments\r\n" + S + P + "AddAttachments - Entered\r\n" + S + P + "AddAttachments - add attachment: " +
        file + "\r\n" + S + P + "AddAttachment - Entered\r\n" + S + P + "AddAttachment - attachment: " + file + "\r\n" + S + P +
        "AddAttachment - Normal Exit\r\n" + S + P + "AddAttachments - add attachment: " + dir + "/missing.jpg\r\n" + S + P +
        "AddAttachment - Entered\r\n" + S + P + "AddAttachment - Attachment does not exist: " + dir + "/missing.jpg\r\n" + S +
        P + "AddAttachment - Normal Exit\r\n" + S + P + "AddAttachments - Normal Exit\r\n" + S + P + "Send - .send\r\n" + S + P +
        "Send - Normal Exit\r\n";
    EXPECT_EQ(m.GetLog(), expected);
    EXPECT_FALSE(m.GetLog().contains("Secret body"));
    // The composer got the subject rule's subject and the existing file only.
    ASSERT_EQ(path.calls("xdg-email").size(), 1);
    EXPECT_EQ(path.calls("xdg-email").first(),
              (QStringList{"--utf8", "--subject", "Ann | Photos", "--body", "Secret body text", "--attach",
                           QFileInfo(file).absoluteFilePath(), "mailto:bob@x.org"}));
}

TEST_F(EmailTest, ErrorLinesAndFrame)
{
    // A Send without a session fails on its first use of it: one error line, False.
    grenlow::MailMAPI m;
    // Send fails at its first use of the missing session, just after "set SessionID". The error
    // line uses the 24-hour Stamp24 with no tab prefix and ends with the standard description of
    // the number.
    EXPECT_FALSE(m.Send("", TextList::text("a@b.org"), {}, {}, "s", "b"));
    const QStringList lines = m.GetLog().split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].endsWith("Grenlow/MailMAPI/Send - set SessionID"));
    EXPECT_EQ(lines[2], Stamp24 + "  Error: 91 in Grenlow/MailMAPI/Send at line 20 " +
                            automation::standardDescription(91));

    // The application-object adapter writes the number twice and copies step lines to the verbose trace.
    grenlow::MailOutlookAppl o;
    o.Context(&services);
    EXPECT_FALSE(o.Send("", TextList::text("a@b.org"), {}, {}, "s", "b"));
    // "91(5B)" gives the number in decimal and then in hexadecimal, since 0x5B is 91.
    EXPECT_TRUE(o.GetLog().contains("  Error: 91(5B) in MailOutlookAppl/SendMail/Send at line 20"));
    EXPECT_TRUE(services.linesOf("SessionLogAddVerbose").contains("MailOutlookAppl/SendMail/Send - olApp.CreateItem"));

    // Composer not installed: OpenSession fails with an error line.
    path.remove("xdg-email");
    grenlow::MailMAPI none;
    EXPECT_FALSE(none.OpenSession("", ""));
    EXPECT_TRUE(none.GetLog().contains("Error: 429 in Grenlow/MailMAPI/OpenSession at line 20"));
}

// Each case opens a fresh adapter on the saved loopback SMTP account "Sink" and queues an "OK"
// answer before Send. It then checks the return value and that the log holds the given fragment;
// an empty fragment always matches.
TEST_F(EmailTest, ListKindsAndOutcomes)
{
    const QString dir = testsupport::makeFolder("att");
    const QString file = testsupport::writeFile(dir + "/a.jpg", "x");
    testsupport::writeFile(dir + "/b.jpg ", "y"); // a name that ends with a blank
    mail::LoopbackSink sink;
    ASSERT_TRUE(sink.listen());
    mail::SmtpAccount a;
    a.name = "Sink";
    a.server = "127.0.0.1";
    a.port = sink.port();
    a.security = mail::Security::None;
    a.from = "me@x.org";
    mail::saveSmtpAccount(services.applicationName, a, true);

    // The outcome is the AND over every entry. Whitespace-only entries are passed over without
    // failing, while one unresolvable address, a non-text, non-array list, a missing attachment or
    // a control character makes it false, even when later entries succeed.
    struct Case {
        const char* name;
        TextList to;
        TextList attachments;
        bool outcome;
        const char* logPiece;
    } cases[] = {
        {"one text", TextList::text("a@b.org"), TextList::text(file), true, ""},
        {"array, lower bound 1", TextList::array({"a@b.org", "  ", "c@d.org"}, 1), TextList::array({file}, 3), true, ""},
        // The AND of every entry: a bad entry early is not hidden by a good one at the end.
        {"bad address first", TextList::array({"nobody", "c@d.org"}), TextList::text(""), false,
         "Error resolving recipient: nobody 80040700"},
        {"array of variants", TextList::other("(array)"), TextList::text(""), false,
         "AddRecipients - Recipient To did not resolve: "},
        {"unbounded attachments", TextList::text("a@b.org"), TextList::unbounded(), true, ""},
        {"missing attachment", TextList::text("a@b.org"), TextList::array({dir + "/gone.jpg", file}), false,
         "Attachment does not exist: "},
        // A path is taken as it stands: the blank at its end belongs to the name.
        {"path ending with a blank", TextList::text("a@b.org"), TextList::text(dir + "/b.jpg "), true, "b.jpg \r\n"},
        {"control character", TextList::array({"a@b.org\r\nRCPT TO:<x@y.org>", "c@d.org"}), TextList::text(""), false,
         "refused (control character in the address)"},
    };
    for (const Case& c : cases) {
        grenlow::MailMSOutlook m(services.applicationName);
        // OpenSession's third argument names the account saved above.
        ASSERT_TRUE(m.OpenSession("", "", "Sink", ""));
        forms::queueClick("OK");
        EXPECT_EQ(m.Send("", c.to, TextList::text(""), TextList::text(""), "s", "b", c.attachments), c.outcome)
            << c.name << "\n" << qPrintable(m.GetLog());
        EXPECT_TRUE(m.GetLog().contains(QLatin1String(c.logPiece))) << c.name;
        EXPECT_TRUE(m.CloseSession());
    }
    // Every sending with a resolvable recipient went out; the refused entry never reached the envelope.
    for (const auto& r : sink.received())
        EXPECT_FALSE(r.rcptTo.contains("<x@y.org>"));
}

// The saved arguments are passed to mailcli in order, with %f replaced by the message file's path.
// The file is CR LF header lines: To entries joined by "; " with the blank one dropped, the
// subject's newline flattened to a blank so "Bcc:" cannot open a header, and after the empty line
// the body with its surrounding blanks trimmed.
TEST_F(EmailTest, CommandClientMessageFileAndArguments)
{
    settings::saveSetting(services.applicationName, "Mail Command", "Program", "mailcli");
    settings::saveSetting(services.applicationName, "Mail Command", "Argument1", "--compose");
    settings::saveSetting(services.applicationName, "Mail Command", "Argument2", "%f");
    services.msgboxAnswers = {6};
    grenlow::MailEudora e;
    e.SetApplicationContext(&services);
    const QString secret = "Body that must not be logged";
    ASSERT_TRUE(e.Send("Ann", TextList::array({"ann@x.org", " ", "bob@y.org"}), TextList::text(""),
                       TextList::other("7"), "Hi\nBcc: evil@x.org", "  " + secret + "  ",
                       TextList::text("/tmp/p 1.jpg")));
    const QString file = e.MessageFile();
    EXPECT_EQ(testsupport::readFile(file),
              QByteArray("To: ann@x.org; bob@y.org\r\nFrom: \r\nSubject: Hi Bcc: evil@x.org\r\nCc: \r\nBcc: \r\n"
                         "X-Attachments: /tmp/p 1.jpg\r\n\r\n") + secret.toUtf8());
    EXPECT_FALSE(e.GetLog().contains(secret));
    // A BCC list given as TextList::other is neither text nor array, so it is logged as an unknown
    // type and left out of the Bcc header.
    EXPECT_TRUE(e.GetLog().contains("Grenlow/MailEudora/StringArrayVar Unknown Type: Bcc:  7"));
    // mailcli may be recorded only after Send returns, so the test waits for a call before
    // checking there is exactly one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !path.calls("mailcli").isEmpty(); }));
    ASSERT_EQ(path.calls("mailcli").size(), 1);
    EXPECT_EQ(path.calls("mailcli").first(), (QStringList{"--compose", file}));
    // The question with attachments (no earlier Eudora sending).
    ASSERT_EQ(services.count("Msgbox"), 1);
    EXPECT_EQ(services.callsTo("Msgbox").first().args[1], "4");
    EXPECT_TRUE(services.callsTo("Msgbox").first().args[0].contains("with at least one attachment."));
}

// Exactly one box appears in each row. For the command-line carrier value it is the told form,
// second argument "0", unless an attachment is given while the Attachments setting is not "Yes";
// then it asks. For "Other" it always asks, and the outcome follows the answer: 6 gives true, 7
// false. HandedOver is true in every row, even with a false outcome.
TEST_F(EmailTest, CommandClientConfirmOrTellTable)
{
    settings::saveSetting(services.applicationName, "Mail Command", "Program", "mailcli");
    struct Case {
        const char* carrier;
        const char* attachmentsSetting;
        bool withAttachment;
        qint16 answer;
        bool told;
        bool outcome;
    } cases[] = {
        {"Eudora Command Line", "", false, 7, true, true},
        {"Other", "", false, 6, false, true},
        {"Other", "", false, 7, false, false},
        {"Eudora Command Line", "Yes", true, 7, true, true},
        {"Eudora Command Line", "", true, 6, false, true},
        {"Other", "Yes", true, 7, false, false},
    };
    for (const Case& c : cases) {
        settings::saveSetting(services.applicationName, "Email", "Carrier", c.carrier);
        settings::saveSetting(services.applicationName, "Email", "Attachments", c.attachmentsSetting);
        // Clearing recorded calls makes count("Msgbox") see only this row's box.
        services.clear();
        services.msgboxAnswers = {c.answer};
        grenlow::MailEudora e;
        e.SetApplicationContext(&services);
        EXPECT_EQ(e.Send("", TextList::text("a@b.org"), {}, {}, "s", "b",
                         TextList::text(c.withAttachment ? "/tmp/x.jpg" : "")),
                  c.outcome);
        ASSERT_EQ(services.count("Msgbox"), 1);
        const auto call = services.callsTo("Msgbox").first();
        EXPECT_EQ(call.args[1], c.told ? "0" : "4") << c.carrier;
        EXPECT_EQ(call.args[2], c.told ? "Send mail by Eudora" : "Eudora Email");
        EXPECT_TRUE(e.HandedOver());
    }
}

// Recipient arguments appear only when some list holds a real address. Blank texts give none, and
// a variant array in To makes isThereARecipient fail, so even the CC address is dropped. Otherwise
// CC goes as --cc and To as a trailing mailto:. Send returns true each time, and the body is
// passed unchanged.
TEST_F(EmailTest, ApplicationObjectAddsRecipientsOnlyWhenThereAreAny)
{
    struct Case {
        const char* name;
        TextList to, cc;
        QStringList args;
        const char* logPiece;
    } cases[] = {
        {"all lists empty", TextList::text(""), TextList::text(" "), {"--utf8", "--subject", "s", "--body", "<b>b</b>"}, ""},
        {"variant array first: nothing added", TextList::other("(array)"), TextList::text("c@x.org"),
         {"--utf8", "--subject", "s", "--body", "<b>b</b>"}, "isThereARecipient - Recipient 0 did not resolve: "},
        {"addresses", TextList::array({"a@x.org", ""}), TextList::text("c@x.org"),
         {"--utf8", "--cc", "c@x.org", "--subject", "s", "--body", "<b>b</b>", "mailto:a@x.org"}, " - Type CC"},
    };
    for (const Case& c : cases) {
        path.clearCalls();
        grenlow::MailOutlookAppl o;
        ASSERT_TRUE(o.OpenSession());
        EXPECT_TRUE(o.Send("", c.to, c.cc, TextList::text(""), "s", "<b>b</b>", TextList::text(""), 7, true)) << c.name;
        ASSERT_EQ(path.calls("xdg-email").size(), 1) << c.name;
        EXPECT_EQ(path.calls("xdg-email").first(), c.args) << c.name;
        EXPECT_TRUE(o.GetLog().contains(QLatin1String(c.logPiece))) << c.name;
        EXPECT_TRUE(o.HandedOver());
        EXPECT_TRUE(o.CloseSession());
    }
    // The composer failing: False, not handed over.
    path.add("xdg-email", 2);
    grenlow::MailOutlookAppl o;
    ASSERT_TRUE(o.OpenSession());
    EXPECT_FALSE(o.Send("", TextList::text("a@x.org"), {}, {}, "s", "b"));
    EXPECT_FALSE(o.HandedOver());
    EXPECT_TRUE(o.GetLog().contains("Error: 2(2) in MailOutlookAppl/SendMail/Send at line 70"));
}
