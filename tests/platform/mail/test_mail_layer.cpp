// The mail layer: links, composer arguments, the message file and the command-line
// client, the client table, and SMTP against a sink on 127.0.0.1.
#include "tests/platform/mail/MailTools.h"

#include "platform/automation/FileNames.h"
#include "platform/mail/Clients.h"
#include "platform/mail/CommandLine.h"
#include "platform/mail/Composer.h"
#include "platform/mail/Link.h"
#include "platform/mail/LoopbackSink.h"
#include "tests/common/FullDisk.h"
#include "tests/common/HostileFiles.h"
#include "tests/common/OpenIntruder.h"
#include "tests/common/RenameIntruder.h"
#include "platform/mail/Smtp.h"
#include "platform/settings/Settings.h"
#include "tests/common/Allowance.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QThread>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace mailtest;

namespace {

// The application name under which the client-table test saves its SMTP accounts and command
// client, and under which clientTable and defaultSmtpAccount read them back.
const QString App = QStringLiteral("Mail Test");

// ---- a received message taken apart ----
struct Part {
    // A later header of the same name replaces an earlier one; a folded continuation is appended
    // to the value without its line break.
    QMap<QString, QString> headers; // lower-case names
    // Decoded by parse from base64 or quoted-printable as the part's Content-Transfer-Encoding
    // names; with any other encoding it is kept as sent.
    QByteArray body;                // decoded
};

// Splits on LF and drops a trailing CR, so it takes CR LF and bare LF lines alike; blank lines are
// skipped. Example: "Subject: a\r\n b" gives subject "a" from the first line, then the blank-led
// line is appended, giving "a b".
QMap<QString, QString> headersOf(const QByteArray& block)
{
    QMap<QString, QString> h;
    QString last;
    for (const QByteArray& raw : block.split('\n')) {
        QByteArray line = raw;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // A line starting with a blank or tab continues the previous header; before any header has
        // been seen it is read as a header line of its own.
        if ((line.startsWith(' ') || line.startsWith('\t')) && !last.isEmpty()) {
            h[last] += QString::fromUtf8(line);
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // Names are lower-cased so lookups such as "content-type" match whatever case the sender
        // used; the value is trimmed of the blanks after the colon.
        last = QString::fromUtf8(line.left(colon)).toLower();
        h[last] = QString::fromUtf8(line.mid(colon + 1)).trimmed();
    }
    return h;
}

// "=" followed by CR LF is a soft line break and is dropped, rejoining the line; "=" followed by
// two hex digits becomes that one byte, so "caf=C3=A9" gives "caf" plus the bytes C3 and A9;
// everything else is copied. Both branches skip two bytes besides the loop's own step.
QByteArray decodeQp(const QByteArray& in)
{
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size() && in[i + 1] == '\r' && in[i + 2] == '\n') {
            i += 2;
        } else if (in[i] == '=' && i + 2 < in.size()) {
            out += static_cast<char>(in.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out;
}

// The top-level headers and the MIME parts in the order they appear in the message.
struct Parsed {
    QMap<QString, QString> headers;
    QList<Part> parts;
};

// The header block ends at the first CR LF CR LF. Without a boundary parameter in Content-Type the
// message is single-part and no parts are returned. Otherwise each delimiter is found in turn and
// the text up to the CR LF before the next delimiter becomes one part. Example with boundary "b":
// "--b\r\nH: v\r\n\r\nbody\r\n--b--" gives one part with header h = "v" and body "body", then
// stops at "--b--".
Parsed parse(const QByteArray& message)
{
    Parsed p;
    const qsizetype split = message.indexOf("\r\n\r\n");
    p.headers = headersOf(message.left(split));
    // Takes the boundary whether quoted or not; the capture stops at a quote or a semicolon, so a
    // following parameter is not included.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("boundary=\"?([^\";]+)\"?")).match(p.headers.value(QStringLiteral("content-type")));
    if (!m.hasMatch())
        return p;
    // Delimiter lines are two hyphens followed by the boundary.
    const QByteArray boundary = "--" + m.captured(1).toLatin1();
    // Skips the four bytes of the blank line that ends the header block.
    QByteArray whole = message.mid(split + 4);
    qsizetype pos = whole.indexOf(boundary);
    while (pos >= 0) {
        const qsizetype start = pos + boundary.size();
        // A delimiter followed directly by "--" is the closing one and ends the walk.
        if (whole.mid(start, 2) == "--")
            break;
        // Searching for CR LF plus the delimiter keeps the line break that belongs to the
        // delimiter out of the part's body.
        const qsizetype next = whole.indexOf("\r\n" + boundary, start);
        // The part starts two bytes after the delimiter, past its CR LF.
        const QByteArray chunk = whole.mid(start + 2, next - start - 2);
        // Within a part the same blank-line split separates its headers from its body.
        const qsizetype hs = chunk.indexOf("\r\n\r\n");
        Part part;
        part.headers = headersOf(chunk.left(hs));
        const QByteArray raw = chunk.mid(hs + 4);
        const QString enc = part.headers.value(QStringLiteral("content-transfer-encoding")).toLower();
        part.body = enc == QLatin1String("base64") ? QByteArray::fromBase64(raw)
                    : enc == QLatin1String("quoted-printable") ? decodeQp(raw)
                                                               : raw;
        p.parts << part;
        // Moves past the CR LF so that pos points at the next delimiter; a missing next delimiter
        // ends the loop.
        pos = next < 0 ? -1 : next + 2;
    }
    return p;
}

// Decodes only UTF-8 base64 encoded words. The decoded text of all words is joined and anything
// between them, such as the fold blanks, is dropped, so it suits values that are wholly encoded.
// Example: "=?UTF-8?B?SGk=?=" gives "Hi". A value with no such word is returned unchanged.
QString decodeWords(const QString& value)
{
    QString out;
    static const QRegularExpression word(QStringLiteral(R"(=\?UTF-8\?B\?([^?]*)\?=)"));
    auto it = word.globalMatch(value);
    while (it.hasNext())
        out += QString::fromUtf8(QByteArray::fromBase64(it.next().captured(1).toLatin1()));
    return out.isEmpty() ? value : out;
}

mail::SmtpAccount loopbackAccount(quint16 port)
{
    mail::SmtpAccount a;
    a.name = QStringLiteral("Sink");
    a.server = QStringLiteral("127.0.0.1");
    a.port = port;
    a.security = mail::Security::None;
    a.from = QStringLiteral("me@example.org");
    a.timeoutSeconds = testsupport::ChildProgramAllowanceMs / 1000; // no test waits for it to run out
    return a;
}

} // namespace

// ---- the recording stand-ins ----

TEST(MailRecorder, ARecordIsSeenOnlyWhole)
{
    // A call with many arguments takes the script a while to write; a test that looks
    // as soon as a record appears must find every argument in it.
    RecordingPath path;
    // Exit status 0 and no output; only the record matters here.
    path.add("slowcli", 0);
    QStringList args;
    // 3000 arguments of about 100 characters each, roughly 300 KB, so writing the record takes
    // long enough that a partly written one could be caught.
    for (int i = 0; i < 3000; ++i)
        args << QStringLiteral("argument %1 ").arg(i).repeated(8);
    QProcess p;
    p.start(path.bin() + QStringLiteral("/slowcli"), args);
    ASSERT_TRUE(p.waitForStarted(testsupport::ChildProgramAllowanceMs));
    QList<QStringList> seen;
    // Looks as soon as any record is visible rather than after the program exits; the hidden
    // temporary name begins with a dot, so it is not matched until it is renamed.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        seen = path.calls("slowcli");
        return !seen.isEmpty();
    }));
    // The process is waited for only after the record has been read, so the read can overlap the
    // writing.
    p.waitForFinished(testsupport::ChildProgramAllowanceMs);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first().size(), args.size());
    // Every argument must arrive, in order and unchanged.
    EXPECT_TRUE(seen.first() == args);
}

// ---- links ----

TEST(MailLink, EveryPartStaysInsideItsField)
{
    // Each input and its expected percent-encoded form inside a single mailto field.
    struct Case {
        QString in, out;
    } cases[] = {
        {"a&bcc=evil@x.org", "a%26bcc%3Devil%40x.org"},
        {"why?", "why%3F"},
        {"100%", "100%25"},
        {"one\ntwo", "one%0D%0Atwo"},
        {"one\r\ntwo\rthree", "one%0D%0Atwo%0D%0Athree"},
        {"-leading dash", "-leading%20dash"},
        {"Grüße #1", "Gr%C3%BC%C3%9Fe%20%231"},
        // A path whose name is not valid UTF-8 (the attachment note), in its readable form.
        {fsname::decode(QByteArray("/p/caf\xe9.jpg")), "%2Fp%2Fcaf%C3%A9.jpg"},
    };
    // CR LF, bare LF and bare CR all become %0D%0A, and "&", "=", "?", "#" and "%" are escaped so
    // no text can start a new field.
    for (const Case& c : cases)
        EXPECT_EQ(mail::encodeLinkPart(c.in), c.out) << qPrintable(c.in);
    // The commas between addresses stay bare as list separators, while a comma, "&" or "=" inside
    // one address is escaped; "@" is kept here, unlike in encodeLinkPart, which gives %40.
    EXPECT_EQ(mail::encodeAddressList({"ann@x.org", "b&cc=c@y.org", "d,e@z.org"}),
              "ann@x.org,b%26cc%3Dc@y.org,d%2Ce@z.org");
}

TEST(MailLink, OpenedWithXdgOpenAndTrueOnlyOnSuccess)
{
    RecordingPath path;
    path.add("xdg-open", 0);
    EXPECT_TRUE(mail::openLink("mailto:a@b.org?Subject=x").handedOver());
    ASSERT_EQ(path.calls("xdg-open").size(), 1);
    EXPECT_EQ(path.calls("xdg-open").first(), QStringList{"mailto:a@b.org?Subject=x"});
    // Adding under the same name overwrites the script, now exiting with status 3.
    path.add("xdg-open", 3);
    EXPECT_FALSE(mail::openLink("mailto:a@b.org").handedOver());
    // With no xdg-open on the PATH the program cannot start, so started is false as well, telling
    // that apart from a program that ran and failed.
    path.remove("xdg-open");
    const mail::RunResult r = mail::openLink("mailto:a@b.org");
    EXPECT_FALSE(r.handedOver());
    EXPECT_FALSE(r.started);
}

// ---- composer ----

TEST(MailComposer, ArgumentListKeepsHostileTextInsideItsValue)
{
    // A name starting with "-" and holding a blank, to show it cannot be taken for an option.
    const QString dir = testsupport::makeFolder("att");
    const QString file = testsupport::writeFile(dir + "/-photo one.jpg", "x");
    mail::Message m;
    // The second address carries query text that must stay encoded inside the mailto link.
    m.to = QStringList{"ann@x.org", "b&bcc=evil@x.org"};
    m.cc = QStringList{"-c@x.org"};
    m.bcc = QStringList{"d@x.org"};
    m.subject = "--body injected";
    m.body = "Line 1\nLine 2 & more";
    m.attachments = QStringList{file};
    // Each value follows its own option, so a value starting with "-" cannot be read as one; the
    // attachment goes as an absolute path, and only the To addresses go into the mailto link,
    // which comes last.
    const QStringList expected{"--utf8",     "--cc",   "-c@x.org",   "--bcc", "d@x.org", "--subject", "--body injected",
                               "--body",     "Line 1\nLine 2 & more", "--attach", QFileInfo(file).absoluteFilePath(),
                               "mailto:ann@x.org,b%26bcc%3Devil@x.org"};
    EXPECT_EQ(mail::composerArguments(m), expected);

    mail::Message empty;
    EXPECT_EQ(mail::composerArguments(empty), QStringList{"--utf8"}); // xdg-email refuses empty values

    // Line breaks go as LF alone (the mail program makes CR LF of each, so a CR LF
    // would arrive as CR CR LF).
    mail::Message lines;
    // CR LF, a lone CR and the "\n\r\n" pair each become one LF, giving "One\nTwo\nThree\n\nFour".
    lines.body = "One\r\nTwo\rThree\n\r\nFour";
    EXPECT_EQ(mail::composerArguments(lines), (QStringList{"--utf8", "--body", "One\nTwo\nThree\n\nFour"}));

    // The recording PATH is set up only after the pure argument checks, which start no program.
    RecordingPath path;
    path.add("xdg-email", 0);
    EXPECT_TRUE(mail::composerAvailable());
    EXPECT_TRUE(mail::runComposer(m).handedOver());
    ASSERT_EQ(path.calls("xdg-email").size(), 1);
    // The program receives exactly the list composerArguments built.
    EXPECT_EQ(path.calls("xdg-email").first(), expected);
    // The script is replaced by one that exits with status 4, so the handover counts as failed.
    path.add("xdg-email", 4);
    EXPECT_FALSE(mail::runComposer(m).handedOver());
}

// Attachment paths that are not valid UTF-8 reach the mail program byte for byte.
TEST(MailComposer, AttachmentPathsReachTheProgramAsTheyStand)
{
    // The folder and file names carry the byte 0xE9 alone, which is not valid UTF-8; they are made
    // with mkdir and open on the raw bytes.
    const QByteArray folder = QFile::encodeName(testsupport::makeFolder("att")) + "/caf\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QByteArray file = folder + "/r\xe9sum\xe9.jpg";
    // close returns 0 only if open gave a real descriptor, so this also checks that the new file
    // was created.
    ASSERT_EQ(::close(::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644)), 0);
    mail::Message m;
    m.to = QStringList{"ann@x.org"};
    // fsname::decode gives the readable QString form that the rest of the program passes around.
    m.attachments = QStringList{fsname::decode(file)};

    RecordingPath path;
    path.add("xdg-email", 0);
    EXPECT_TRUE(mail::runComposer(m).handedOver());
    // rawCalls compares bytes; calls would convert through UTF-8 and could not show the original
    // byte.
    ASSERT_EQ(path.rawCalls("xdg-email").size(), 1);
    const QList<QByteArray> args = path.rawCalls("xdg-email").first();
    const qsizetype at = args.indexOf(QByteArray("--attach"));
    ASSERT_GE(at, 0);
    // The argument after --attach must be the file's original bytes.
    EXPECT_EQ(args.value(at + 1), file);
    ::unlink(file.constData());
    ::rmdir(folder.constData());
}

// ---- message file and command-line client ----

TEST(MailCommandLine, MessageFileByteForByte)
{
    // Arguments are the To list, the subject, Cc, Bcc, the attachments and the body. The CR LF
    // inside the subject becomes two blanks, so no Bcc header can be smuggled in; To is joined
    // with "; "; From, Cc and Bcc lines are written even when empty; the body loses its leading
    // and trailing white space.
    const QString text = mail::messageFileText({"ann@x.org", "bob@y.org"}, "Hi\r\nBcc: evil@x.org", {}, {},
                                               {"/tmp/a b.jpg"}, "  Body line 1\r\nline 2\r\n  ");
    EXPECT_EQ(text, QStringLiteral("To: ann@x.org; bob@y.org\r\nFrom: \r\nSubject: Hi  Bcc: evil@x.org\r\nCc: \r\n"
                                   "Bcc: \r\nX-Attachments: /tmp/a b.jpg\r\n\r\nBody line 1\r\nline 2"));

    // " é" checks that the file holds UTF-8 bytes.
    const QString file = mail::writeMessageFile(text + QStringLiteral(" é"));
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith("Lum"));
    EXPECT_TRUE(file.endsWith(".msg"));
    EXPECT_EQ(testsupport::readFile(file), (text + QStringLiteral(" é")).toUtf8());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // Only the owner may read or write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The next sending removes the earlier file (and only files of that pattern).
    const QString other = testsupport::writeFile(QFileInfo(file).absolutePath() + "/Lumber.msg", "keep");
    // Lumber.msg fits the "Lum…msg" shape but was not written by this process, so it stays while
    // the earlier message file goes.
    const QString second = mail::writeMessageFile("second");
    EXPECT_NE(second, file);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(other));
    // An attachment path that is not valid UTF-8 is written as its bytes.
    const QString latin = mail::writeMessageFile(
        mail::messageFileText({"ann@x.org"}, "s", {}, {}, {fsname::decode(QByteArray("/p/caf\xe9.jpg"))}, "b"));
    EXPECT_TRUE(testsupport::readFile(latin).contains("\r\nX-Attachments: /p/caf\xe9.jpg\r\n"));
}

// The earlier message files go only as the very files this process wrote: a file of
// that pattern from another process (or the user) stays, and so does a file put at the
// name of this process's earlier message file.
TEST(MailCommandLine, EarlierMessageFilesGoOnlyAsWritten)
{
    const QString first = mail::writeMessageFile("first");
    ASSERT_FALSE(first.isEmpty());
    const QString folder = QFileInfo(first).absolutePath();
    // A file of the message-file pattern that this process never wrote.
    const QString foreign = testsupport::writeFile(folder + "/LumABCDEF.msg", "another process's message");
    testsupport::writeFile(folder + "/letter.txt", "the user's own");
    // The user's file now sits under the earlier message file's name, replacing what this process
    // wrote.
    ASSERT_EQ(::rename(QFile::encodeName(folder + "/letter.txt").constData(), QFile::encodeName(first).constData()), 0);
    // This write must not delete the swapped-in file even though it carries the expected name.
    const QString second = mail::writeMessageFile("second");
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(testsupport::readFile(foreign), "another process's message");
    EXPECT_EQ(testsupport::readFile(first), "the user's own");
    // The second file was this process's own and unchanged, so it is removed; the foreign file and
    // the swapped one stay.
    const QString third = mail::writeMessageFile("third");
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_EQ(testsupport::readFile(third), "third");
    EXPECT_EQ(testsupport::readFile(foreign), "another process's message");
    EXPECT_EQ(testsupport::readFile(first), "the user's own");
}

// A file of the user's exchanged with the earlier message file just as it is removed is
// checked as it is moved aside and goes back; where another file took the name
// meanwhile, it stays beside under a free name, and the notes name both.
TEST(MailCommandLine, AFileSwappedInForTheEarlierMessageFileStaysAndIsTold)
{
    const QString first = mail::writeMessageFile("first");
    ASSERT_FALSE(first.isEmpty());
    const QString folder = QFileInfo(first).absolutePath();
    const QString name = QFileInfo(first).fileName();
    const QString letter = testsupport::writeFile(folder + "/letter.txt", "the user's own");
    // Just before a rename of this name, the message file and letter.txt swap places atomically,
    // so what is moved aside is the user's file.
    testsupport::actBeforeRenameOf(QFile::encodeName(name), [&] {
        ASSERT_EQ(::syscall(SYS_renameat2, AT_FDCWD, QFile::encodeName(first).constData(), AT_FDCWD,
                            QFile::encodeName(letter).constData(), RENAME_EXCHANGE),
                  0);
    });
    // Puts a file reading "a newcomer" under the name before a rename, so the moved-aside file
    // cannot go back to it.
    testsupport::intrudeBeforeRename(name, "a newcomer");
    QStringList notes;
    const QString second = mail::writeMessageFile("second", nullptr, &notes);
    // Clearing both hooks keeps them from firing in later tests.
    testsupport::actBeforeRenameOf({}, {});
    testsupport::intrudeBeforeRename({}, {});
    ASSERT_FALSE(second.isEmpty());
    // The free name: ".msg" removed, " (1)" and ".msg" added.
    const QString beside = folder + "/" + name.chopped(4) + " (1).msg";
    EXPECT_EQ(testsupport::readFile(first), "a newcomer");
    EXPECT_EQ(testsupport::readFile(beside), "the user's own");
    // letter.txt now holds the message file's content, swapped in by the exchange.
    EXPECT_EQ(testsupport::readFile(letter), "first");
    // One note names both the original path and the one the user's file now has.
    EXPECT_EQ(notes, QStringList{"The file '" + first
                                 + "' is not the message file written there earlier: it has not been deleted; another "
                                   "file took its name meanwhile, so it is now '"
                                 + beside + "'."});
    for (const QString& f : {first, beside, letter, second})
        QFile::remove(f);
}

TEST(MailCommandLine, ClientStartedWithArgumentList)
{
    RecordingPath path;
    path.add("mailcli", 0);
    // "%f" stands for the message file; the shell-looking text goes as one argument and reaches no
    // shell.
    mail::CommandClient c{"CLI", "mailcli", {"-send", "%f", "--now; rm -rf /"}};
    EXPECT_EQ(mail::commandArguments(c, "/tmp/Lum1.msg"), (QStringList{"-send", "/tmp/Lum1.msg", "--now; rm -rf /"}));
    mail::CommandClient noPlace{"CLI", "mailcli", {"-q"}};
    // With no "%f" in the list, the path is added as the last argument.
    EXPECT_EQ(mail::commandArguments(noPlace, "/tmp/x y.msg"), (QStringList{"-q", "/tmp/x y.msg"}));

    ASSERT_TRUE(mail::startCommandClient(c, "/tmp/with space.msg"));
    // startCommandClient does not wait for the client, so the record is polled for.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !path.calls("mailcli").isEmpty(); }));
    ASSERT_EQ(path.calls("mailcli").size(), 1);
    EXPECT_EQ(path.calls("mailcli").first(), (QStringList{"-send", "/tmp/with space.msg", "--now; rm -rf /"}));
    QString why;
    // A program that cannot be started gives false and a reason in why.
    EXPECT_FALSE(mail::startCommandClient({"CLI", "no-such-client", {}}, "/tmp/x", &why));
    EXPECT_FALSE(why.isEmpty());
}

// ---- client table ----

TEST(MailClients, TableFromDesktopAccountsAndCommand)
{
    RecordingPath path;
    path.add("xdg-email");
    // xdg-settings prints the desktop file name of the default mailto handler.
    path.add("xdg-settings", 0, "testmail.desktop");
    // The table takes the program's name from this desktop entry; the plain Name value is expected
    // below.
    testsupport::writeFile(qEnvironmentVariable("XDG_DATA_HOME") + "/applications/testmail.desktop",
                           "[Desktop Entry]\nType=Application\nName[de]=Testpost\nName=Test Mail\nExec=true %u\n");
    mail::SmtpAccount a;
    a.name = "Work";
    a.server = "smtp.example.org";
    mail::saveSmtpAccount(App, a, false);
    a.name = "Home";
    // true makes Home the default account, which takes over once no desktop program is there.
    mail::saveSmtpAccount(App, a, true);
    settings::saveSetting(App, "Mail Command", "Program", "mailcli");
    settings::saveSetting(App, "Mail Command", "Name", "Mutt");

    mail::ClientTable t = mail::clientTable(App);
    // Desktop program first, then the SMTP accounts in saving order with " (SMTP)", then the
    // command client under its Name.
    EXPECT_EQ(t.names(), (QStringList{"Test Mail", "Work (SMTP)", "Home (SMTP)", "Mutt"}));
    EXPECT_EQ(t.defaultName, "Test Mail");
    EXPECT_EQ(t.find("Home (SMTP)")->account, "Home");
    // The default handler is asked for the mailto scheme.
    EXPECT_EQ(path.calls("xdg-settings").first(),
              (QStringList{"get", "default-url-scheme-handler", "mailto"}));

    // When xdg-settings fails, a generic name is shown instead.
    path.add("xdg-settings", 1);
    EXPECT_EQ(mail::desktopMailProgramName(), "System mail program");
    // Without xdg-email the desktop entry leaves the table and the default falls to the default
    // SMTP account.
    path.remove("xdg-email");
    t = mail::clientTable(App);
    EXPECT_EQ(t.names(), (QStringList{"Work (SMTP)", "Home (SMTP)", "Mutt"}));
    EXPECT_EQ(t.defaultName, "Home (SMTP)");
    EXPECT_EQ(mail::defaultSmtpAccount(App), "Home");
}

// ---- SMTP ----

TEST(MailSmtp, HeaderValuesNeverCarryLineBreaks)
{
    // Plain ASCII text is returned unchanged.
    EXPECT_EQ(mail::encodeHeaderValue("Plain subject"), "Plain subject");
    const QByteArray enc = mail::encodeHeaderValue("Hi\r\nBcc: evil@x.org");
    EXPECT_FALSE(enc.contains("\r\nBcc"));
    EXPECT_EQ(decodeWords(QString::fromLatin1(enc)), "Hi\r\nBcc: evil@x.org");
    // 40 "é" take 80 bytes in UTF-8; with "end" that is 83 bytes, whose base64 does not fit one
    // encoded word of at most 75 characters, so the value must be split over folded lines.
    const QString longText = QString(40, u'é') + QStringLiteral("end");
    const QByteArray words = mail::encodeHeaderValue(longText);
    for (const QByteArray& w : words.split('\n'))
        EXPECT_LE(w.trimmed().size(), 75);
    // Removing the folds and decoding each word gives the text back whole, which holds only if no
    // character is split between words.
    EXPECT_EQ(decodeWords(QString::fromLatin1(words).remove("\r\n ")), longText);
    EXPECT_TRUE(mail::isLoopbackHost("127.0.0.1"));
    EXPECT_TRUE(mail::isLoopbackHost("localhost"));
    EXPECT_TRUE(mail::isLoopbackHost("::1"));
    EXPECT_FALSE(mail::isLoopbackHost("192.168.1.1"));
    // Only exact loopback names count, not a name that merely starts with 127.0.0.1.
    EXPECT_FALSE(mail::isLoopbackHost("127.0.0.1.example.org"));
    EXPECT_EQ(mail::addressOf("Ann <ann@x.org>"), "ann@x.org");
}

TEST(MailSmtp, DeliversEnvelopeHeadersBodyAndAttachments)
{
    mail::LoopbackSink sink;
    ASSERT_TRUE(sink.listen());
    const QString dir = testsupport::makeFolder("files");
    QByteArray binary;
    // Because 7 is odd, (i * 7) & 0xFF runs through all 256 byte values, so the file holds NUL, CR
    // and LF bytes that must survive base64.
    for (int i = 0; i < 70000; ++i)
        binary += static_cast<char>((i * 7) & 0xFF);
    const QString f1 = testsupport::writeFile(dir + "/picture one.jpg", binary);
    // A line of "." alone would end SMTP DATA, and a line starting with "." must keep it, so
    // dot-stuffing must be done on the way.
    const QString f2 = testsupport::writeFile(dir + "/notes é.txt", "line\r\n.\r\n.leading dot\r\n");
    mail::Message m;
    m.to = QStringList{"Ann <ann@x.org>", "bob@y.org"};
    m.cc = QStringList{"cc@z.org"};
    m.bcc = QStringList{"hidden@z.org"};
    m.subject = QStringLiteral("Photos from Zürich");
    m.body = QStringLiteral("Hello,\n.\nsee the attached pictures. é\n");
    m.attachments = QStringList{f1, f2};
    m.importance = 2;
    mail::SmtpAccount a = loopbackAccount(sink.port());
    a.user = "me";
    // The colon shows the password reaches AUTH as it stands.
    a.password = "pa55:word";
    const mail::SmtpResult r = mail::sendSmtp(a, m, QString());
    ASSERT_TRUE(r.sent) << qPrintable(r.errorText) << qPrintable(sink.commands().join(" | "));
    ASSERT_EQ(sink.received().size(), 1);
    const auto got = sink.received().first();
    EXPECT_EQ(got.mailFrom, "<me@example.org>");
    // Recipients go in To, Cc, Bcc order; the Bcc address is only an envelope recipient.
    EXPECT_EQ(got.rcptTo, (QStringList{"<ann@x.org>", "<bob@y.org>", "<cc@z.org>", "<hidden@z.org>"}));
    EXPECT_EQ(got.authUser, "me");
    EXPECT_EQ(got.authPassword, "pa55:word");

    const Parsed p = parse(got.data);
    EXPECT_EQ(p.headers.value("to"), "Ann <ann@x.org>, bob@y.org");
    EXPECT_EQ(p.headers.value("cc"), "cc@z.org");
    EXPECT_FALSE(p.headers.contains("bcc"));
    // The Bcc address must not appear anywhere in the transmitted data.
    EXPECT_FALSE(got.data.contains("hidden@z.org"));
    EXPECT_EQ(decodeWords(p.headers.value("subject")), m.subject);
    EXPECT_EQ(p.headers.value("importance"), "high");
    EXPECT_TRUE(p.headers.contains("date"));
    ASSERT_EQ(p.parts.size(), 3);
    // The body's LF endings arrive as CR LF, and the lone "." line survives.
    EXPECT_EQ(QString::fromUtf8(p.parts[0].body), QStringLiteral("Hello,\r\n.\r\nsee the attached pictures. é\r\n"));
    EXPECT_EQ(p.parts[1].body, binary);
    EXPECT_TRUE(p.parts[1].headers.value("content-disposition").contains("picture one.jpg"));
    EXPECT_EQ(p.parts[2].body, QByteArray("line\r\n.\r\n.leading dot\r\n"));
}

// The loopback sink keeps each message under the lowest free number, created anew:
// an earlier run's message and a link planted under the next number are passed over,
// never replaced or followed. A message it cannot write whole is refused (452), so the
// sender does not count it as sent.
TEST(MailSink, NumbersFromTheLowestFreeNameAndRefusesWhatItCannotKeep)
{
    const QString folder = testsupport::makeFolder("sink");
    const QString victim = testsupport::writeFile(testsupport::makeFolder("outside") + "/victim.txt", "keep me");
    // A message from an earlier run, under the lowest number.
    testsupport::writeFile(folder + "/1.eml", "an earlier run's message");
    // A symbolic link under the next number, pointing at a file outside the folder, which must be
    // neither written through nor replaced.
    ASSERT_TRUE(QFile::link(victim, folder + "/2.eml"));
    mail::Message m;
    m.to = QStringList{"ann@x.org"};
    m.subject = QStringLiteral("Kept");
    m.body = QStringLiteral("Hello\n");
    {
        mail::LoopbackSink sink;
        sink.setFolder(folder);
        ASSERT_TRUE(sink.listen());
        // Two messages take 3.eml and 4.eml, passing over both names already in use.
        for (int i = 0; i < 2; ++i) {
            const mail::SmtpResult r = mail::sendSmtp(loopbackAccount(sink.port()), m, QString());
            ASSERT_TRUE(r.sent) << qPrintable(r.errorText);
        }
        ASSERT_EQ(sink.received().size(), 2);
        EXPECT_EQ(sink.received()[0].file, folder + "/3.eml");
        EXPECT_EQ(sink.received()[1].file, folder + "/4.eml");
    }
    {
        // A new sink counts again from the lowest free number and so takes 5.eml.
        mail::LoopbackSink again; // a later run
        again.setFolder(folder);
        ASSERT_TRUE(again.listen());
        ASSERT_TRUE(mail::sendSmtp(loopbackAccount(again.port()), m, QString()).sent);
        ASSERT_EQ(again.received().size(), 1);
        EXPECT_EQ(again.received()[0].file, folder + "/5.eml");

        // Past a file-size limit the message is not kept and the sender learns it.
        m.body = QString(20000, u'x');
        {
            // File size is capped at 4096 bytes while limit lives; a body of 20000 characters
            // cannot be written whole.
            testsupport::FileSizeLimit limit(4096);
            const mail::SmtpResult r = mail::sendSmtp(loopbackAccount(again.port()), m, QString());
            EXPECT_FALSE(r.sent);
        }
        // The refused message is not counted as received.
        EXPECT_EQ(again.received().size(), 1);
    }
    EXPECT_EQ(testsupport::readFile(folder + "/1.eml"), "an earlier run's message");
    EXPECT_TRUE(QFileInfo(folder + "/2.eml").isSymLink());
    EXPECT_EQ(testsupport::readFile(victim), "keep me");
    EXPECT_TRUE(testsupport::readFile(folder + "/3.eml").contains("Subject: Kept"));
    // Hidden and system names are listed too, so any leftover from the refused message would show
    // here.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              (QStringList{"1.eml", "2.eml", "3.eml", "4.eml", "5.eml"}));
}

TEST(MailSmtp, NamesAndLongHeadersAsAMailReaderReadsThem)
{
    // Attachment names as other programs make them, a subject and a list of addresses
    // longer than a header line, sent through the sink and read back by Python's email
    // package: every name, the subject and every address come back exactly, and no line
    // is longer than RFC 5322 allows.
    mail::LoopbackSink sink;
    ASSERT_TRUE(sink.listen());
    const QString dir = testsupport::makeFolder("names");
    // The name as written to disk and the name a reader without RFC 2231 shows.
    struct Attachment {
        QString name;
        QString plainName; // what a reader without RFC 2231 shows
    } attachments[] = {
        {QStringLiteral("Ünïcode café.jpg"), QStringLiteral("Unicode cafe.jpg")},
        {QStringLiteral("plain.jpg"), QStringLiteral("plain.jpg")},
        {QStringLiteral("say \"hi\" \\ =?x?= ok.txt"), QStringLiteral("say _hi_ _ =?x?= ok.txt")},
        {QStringLiteral("写真 2024.png"), QStringLiteral("__ 2024.png")},
        {QString(60, u'é') + QStringLiteral(".jpg"), QString(60, u'e') + QStringLiteral(".jpg")},
        {QString(200, u'a') + QStringLiteral(" b.jpg"), QString(200, u'a') + QStringLiteral(" b.jpg")},
    };
    mail::Message m;
    int n = 0;
    for (const Attachment& a : attachments)
        m.attachments << testsupport::writeFile(dir + u'/' + a.name, QByteArray(++n * 10, 'x'));
    // Twelve plain addresses plus three more make 15, too many for one header line.
    for (int i = 0; i < 12; ++i)
        m.to << QStringLiteral("Person %1 <person%1@example.org>").arg(i);
    // Display names with commas must be quoted, or a reader would split them into two addresses.
    m.to << QStringLiteral("Müller, Ännchen <ann@example.org>") << QStringLiteral("Smith, John <js@example.org>")
         << QStringLiteral("bare@example.org");
    m.cc = QStringList{QStringLiteral("\"Already, quoted\" <q@example.org>"),
                       QStringLiteral("\"Zoë \\\"the\\\" editor\" <z@example.org>")};
    // A long subject with blanks, a repeated non-ASCII one, 1200 characters with no blank, and
    // text that looks like an encoded word but must stay literal.
    for (const QString& subject :
         {QStringLiteral("Holiday pictures ") + QStringLiteral("from the lakes and the mountains ").repeated(8),
          QStringLiteral("Bilder aus Zürich ").repeated(12), QString(1200, u'x'), QStringLiteral("=?not?= a word")}) {
        // Each failure is labelled with the first 40 characters of its subject.
        SCOPED_TRACE(subject.left(40).toStdString());
        m.subject = subject;
        const qsizetype before = sink.received().size();
        const mail::SmtpResult r = mail::sendSmtp(loopbackAccount(sink.port()), m, QString());
        ASSERT_TRUE(r.sent) << qPrintable(r.errorText);
        ASSERT_EQ(sink.received().size(), before + 1);
        // The received message is read by Python's email package, in a second process.
        const QJsonObject read = readWithPython(sink.received().last().data);
        ASSERT_FALSE(read.contains("error")) << qPrintable(read["error"].toString());
        EXPECT_EQ(read["subject"].toString().toStdString(), subject.toStdString());
        QStringList to;
        for (const QJsonValue& a : read["to"].toArray())
            to << a[0].toString() + QStringLiteral(" / ") + a[1].toString();
        EXPECT_EQ(to.size(), 15);
        EXPECT_EQ(to.value(0).toStdString(), "Person 0 / person0@example.org");
        EXPECT_EQ(to.value(12).toStdString(), "Müller, Ännchen / ann@example.org");
        EXPECT_EQ(to.value(13).toStdString(), "Smith, John / js@example.org");
        // The bare address has an empty display name, hence nothing before " / ".
        EXPECT_EQ(to.value(14).toStdString(), " / bare@example.org");
        EXPECT_EQ(read["cc"].toArray().at(0)[0].toString().toStdString(), "Already, quoted");
        EXPECT_EQ(read["cc"].toArray().at(1)[0].toString().toStdString(), "Zoë \"the\" editor");
        const QJsonArray got = read["attachments"].toArray();
        ASSERT_EQ(got.size(), std::size(attachments));
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i]["name"].toString().toStdString(), attachments[i].name.toStdString());
            EXPECT_EQ(got[i]["plainName"].toString().toStdString(), attachments[i].plainName.toStdString());
            EXPECT_EQ(got[i]["size"].toInt(), (i + 1) * 10);
        }
        // Any defect is printed as JSON to show which one.
        EXPECT_TRUE(read["defects"].toArray().isEmpty()) << QJsonDocument(read["defects"].toArray()).toJson().constData();
        // No line of the whole message may exceed MaxHeaderLine.
        EXPECT_LE(read["longest"].toInt(), mail::MaxHeaderLine);
        // These headers can all be folded at 78 characters (a subject without a blank
        // goes as encoded words).
        for (const char* header : {"from", "to", "cc", "subject"})
            EXPECT_LE(read["widths"][header].toInt(), 78) << header;
    }
}

TEST(MailSmtp, RefusesPlainToOtherHostsAndMasksThePassword)
{
    // Port 25 is never contacted; the refusal comes first.
    mail::SmtpAccount a = loopbackAccount(25);
    a.server = "192.0.2.1"; // never contacted: refused before any connection
    a.password = "s3cret-pw";
    mail::Message m;
    m.to = QStringList{"a@b.org"};
    mail::SmtpResult r = mail::sendSmtp(a, m, QString());
    EXPECT_FALSE(r.sent);
    EXPECT_TRUE(r.errorText.contains("only to this machine"));
    a.server = "127.0.0.1"; // refused before any connection as well
    // A sender with a line break and a Bcc text is refused, and the error names the sender.
    r = mail::sendSmtp(a, m, "Ann\r\nBcc: evil@x.org <ann@x.org>");
    EXPECT_FALSE(r.sent);
    EXPECT_TRUE(r.errorText.contains("sender"));

    // A server that is not listening: the error names neither the password nor the login.
    quint16 port = 0;
    {
        // A port just used by the sink and freed again, so a connection there is refused.
        mail::LoopbackSink closed;
        ASSERT_TRUE(closed.listen());
        port = closed.port();
    } // nothing listens on port any more
    a = loopbackAccount(port);
    // User and password are the same text, so a leak of either would show.
    a.user = "s3cret-pw";
    a.password = "s3cret-pw";
    r = mail::sendSmtp(a, m, QString());
    EXPECT_FALSE(r.sent);
    EXPECT_FALSE(r.errorText.contains("s3cret-pw"));
}

// An attachment is sent as the regular file that was looked at: one replaced by a FIFO
// just as it is opened is refused with the reason before any mail goes out, and nothing
// waits on the FIFO.
TEST(MailSmtp, AnAttachmentThatIsNoRegularFileWhenOpenedIsRefused)
{
    mail::LoopbackSink sink;
    ASSERT_TRUE(sink.listen());
    const QString file = testsupport::writeFile(testsupport::makeFolder("swapped") + "/picture.jpg", "jpeg");
    // The sending runs inside inChild, which hands back the bytes the lambda returns; the sink
    // stays in this test and is checked afterwards.
    const QByteArray answer = testsupport::inChild([&] {
        // Just before the attachment is opened, the checked file is deleted and a FIFO takes its
        // path.
        testsupport::swapBeforeOpen(file, [&] {
            ::unlink(QFile::encodeName(file).constData());
            testsupport::makeHostile(testsupport::Hostile::Fifo, file, 0);
        });
        mail::Message m;
        m.to = QStringList{"ann@x.org"};
        m.attachments = QStringList{file};
        const mail::SmtpResult r = mail::sendSmtp(loopbackAccount(sink.port()), m, QString());
        return QByteArray(r.sent ? "sent" : "refused") + ": " + r.errorText.toUtf8();
    });
    // The refusal names the path and says it is a FIFO, before any mail goes out.
    EXPECT_EQ(answer.toStdString(), ("refused: Attachment is not a readable file: " + QFile::encodeName(file)
                                      + ": it is a FIFO, not a regular file")
                                         .toStdString());
    EXPECT_TRUE(sink.received().isEmpty());
}

// The account's CA file is read the checked way: a FIFO named there is refused with the
// reason before the connection, and nothing waits on it.
TEST(MailSmtp, ACaFileThatIsNoRegularFileIsRefused)
{
    const QString dir = testsupport::makeFolder("tls-fifo");
    const QString cert = dir + "/cert.pem", key = dir + "/key.pem";
    if (!makeCertificate(cert, key))
        GTEST_SKIP() << "openssl is not available";
    mail::LoopbackSink sink;
    if (!sink.setTls(cert, key))
        GTEST_SKIP() << "no TLS backend";
    ASSERT_TRUE(sink.listen());
    const QString fifo = dir + "/ca.pem";
    // The CA file path is a FIFO from the start.
    ASSERT_TRUE(testsupport::makeHostile(testsupport::Hostile::Fifo, fifo, 0));
    const QByteArray answer = testsupport::inChild([&] {
        mail::SmtpAccount a = loopbackAccount(sink.port());
        a.security = mail::Security::StartTls;
        a.caFile = fifo;
        mail::Message m;
        m.to = QStringList{"ann@x.org"};
        const mail::SmtpResult r = mail::sendSmtp(a, m, QString());
        return QByteArray(r.sent ? "sent" : "refused") + ": " + r.errorText.toUtf8();
    });
    // The CA file is refused before any connection, with the path and the reason.
    EXPECT_EQ(answer.toStdString(),
              ("refused: The CA file cannot be read: " + QFile::encodeName(fifo) + ": it is a FIFO, not a regular file")
                  .toStdString());
    EXPECT_TRUE(sink.received().isEmpty());
}

TEST(MailSmtp, StartTlsChecksTheCertificate)
{
    const QString dir = testsupport::makeFolder("tls");
    const QString cert = dir + "/cert.pem", key = dir + "/key.pem";
    if (!makeCertificate(cert, key))
        GTEST_SKIP() << "openssl is not available";
    mail::LoopbackSink sink;
    if (!sink.setTls(cert, key))
        GTEST_SKIP() << "no TLS backend";
    // The sink insists on TLS.
    sink.setRequireTls(true);
    ASSERT_TRUE(sink.listen());
    mail::Message m;
    m.to = QStringList{"a@b.org"};
    m.subject = "tls";
    m.body = "over tls";

    mail::SmtpAccount a = loopbackAccount(sink.port());
    a.security = mail::Security::StartTls;
    a.user = "me";
    a.password = "tls-pass-123";
    mail::SmtpResult r = mail::sendSmtp(a, m, QString());
    // The self-signed certificate is not trusted without a CA file, so the sending fails.
    EXPECT_FALSE(r.sent); // self-signed: not trusted
    EXPECT_TRUE(sink.received().isEmpty());
    EXPECT_FALSE(r.errorText.contains("tls-pass-123"));
    // No AUTH command may reach the sink before TLS is set up.
    for (const QString& c : sink.commands())
        EXPECT_FALSE(c.contains("AUTH")) << "credentials offered before TLS";

    // The certificate is its own CA, so it is trusted now.
    a.caFile = cert; // trusted now: delivered over TLS with the login
    r = mail::sendSmtp(a, m, QString());
    ASSERT_TRUE(r.sent) << qPrintable(r.errorText);
    ASSERT_EQ(sink.received().size(), 1);
    // The message came over TLS, and the password arrived unchanged.
    EXPECT_TRUE(sink.received().first().overTls);
    EXPECT_EQ(sink.received().first().authPassword, "tls-pass-123");
}
