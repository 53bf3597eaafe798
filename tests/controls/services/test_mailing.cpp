// The mailing service controls through a recording xdg-email (and xdg-open) on PATH.

#include "tests/common/RecordingServices.h"
#include "tests/common/TestSupport.h"
#include "tests/platform/mail/MailTools.h"

#include "controls/fundamentals/Global.h"
#include "controls/services/ServiceMailing.h"
#include "platform/automation/FileNames.h"
#include "platform/forms/CaptionFit.h"
#include "platform/forms/Modal.h"
#include "platform/forms/Twips.h"
#include "platform/mail/Clients.h"
#include "platform/scripting/OutputFolders.h"
#include "platform/settings/Settings.h"
#include "platform/system/System.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaly;

namespace {

const QString Mailbox = QString::fromLatin1(DefaultErrorReportAddress);
const QString SendCaption = QStringLiteral("Yes, I will send the e-mail");

class Mailing : public ::testing::Test {
protected:
    void SetUp() override
    {
        path.add("xdg-email", 0);
        path.add("xdg-open", 0);
        services.applicationName = QStringLiteral("Mailing Test");
        services.applicationPath = testsupport::makeFolder(QStringLiteral("app"));
        for (const char* section : {"Email", "Mail Accounts", "SMTP Local"})
            settings::deleteSetting(services.applicationName, QLatin1String(section));
        mail::ClientTable t;
        t.clients = {{QStringLiteral("System mail program"), mail::Transport::Composer, {}}};
        t.defaultName = QStringLiteral("System mail program");
        mail::setClientTableForTests(t);
        setLibraryFoundation(&services);
        forms::clearAnswers();
        log = testsupport::writeFile(testsupport::testRoot() + QStringLiteral("/logs/Lumori 1.txt"),
                                     "05 Mar 26 start\r\n    HOME=/home/ann\r\n    DB_PASSWORD=hunter2\r\n"
                                     "ADO Errors on: Provider=SQLite;Password=abc123;Data Source=x\r\n"
                                     "SMTP said: auth with s3cr3tPW failed\r\n");
    }
    void TearDown() override
    {
        setLibraryFoundation(nullptr);
        mail::setClientTableForTests(std::nullopt);
    }
    // The attachment given to the composer (empty without one).
    static QString attachmentOf(const QStringList& args)
    {
        const int i = int(args.indexOf(QStringLiteral("--attach")));
        return i < 0 ? QString() : args.value(i + 1);
    }
    void answerReport(int option)
    {
        forms::queueAnswer([option](QWidget& w) {
            w.findChild<QRadioButton*>(QStringLiteral("OptInterest%1").arg(option))->setChecked(true);
            forms::clickButton(w, SendCaption);
        });
    }

    mailtest::RecordingPath path;
    testsupport::RecordingServices services;
    QString log;
};

TEST_F(Mailing, ErrorReportOptionTable)
{
    const struct {
        int option;
        QString subject;
        QString bodyStart;
    } cases[] = {
        {0, "Lumori Session Log Error Report", "I'm being generous"},
        {1, "Lumori Session Log Error Report", "Please keep me informed"},
        {2, "Lumori Session Log Error Report", "This impacts me."},
        {3, "URGENT Lumori Session Log Error Report", "This prevents me"},
    };
    for (const auto& c : cases) {
        path.clearCalls();
        EMailingErrors control;
        control.ApplicationName(QStringLiteral("Lumori"));
        control.SessionLogFile(log);
        answerReport(c.option);
        EXPECT_EQ(control.Send(), QVariant(true));
        const auto calls = path.calls("xdg-email");
        ASSERT_EQ(calls.size(), 1);
        const QStringList a = calls.first();
        EXPECT_EQ(a.value(a.indexOf("--subject") + 1), c.subject);
        EXPECT_TRUE(a.value(a.indexOf("--body") + 1).startsWith(c.bodyStart));
        EXPECT_EQ(a.last(), QStringLiteral("mailto:") + Mailbox); // the default mailbox
        EXPECT_EQ(control.logAddress(), Mailbox);
        // The masked copy is attached, never the log itself.
        const QString copy = attachmentOf(a);
        EXPECT_NE(copy, QFileInfo(log).absoluteFilePath());
        EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("Lumori 1.txt"));
    }
    // Option 1 keeps its trailing space in the body.
    EMailingErrors control;
    control.SessionLogFile(log);
    path.clearCalls();
    forms::queueClick(SendCaption);
    control.Send();
    const QStringList a = path.calls("xdg-email").value(0);
    EXPECT_TRUE(a.value(a.indexOf("--body") + 1).endsWith(QStringLiteral("regarding it. ")));
    EXPECT_EQ(a.value(a.indexOf("--subject") + 1), QStringLiteral(" Session Log Error Report"));
}

TEST_F(Mailing, ErrorReportMasksTheCopyAndNamesIt)
{
    mail::SmtpAccount account;
    account.name = QStringLiteral("Local");
    account.server = QStringLiteral("127.0.0.1");
    account.password = QStringLiteral("s3cr3tPW");
    mail::saveSmtpAccount(services.applicationName, account, false);

    EMailingErrors control;
    control.SessionLogFile(log);
    QString named;
    forms::queueAnswer([&](QWidget& w) {
        named = w.findChild<QLabel*>(QStringLiteral("lblCopy"))->text();
        forms::clickButton(w, SendCaption);
    });
    EXPECT_EQ(control.Send(), QVariant(true));
    const QString copy = attachmentOf(path.calls("xdg-email").value(0));
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_TRUE(named.endsWith(copy)) << qPrintable(named);
    const QString text = QString::fromUtf8(testsupport::readFile(copy));
    for (const char* secret : {"hunter2", "abc123", "s3cr3tPW"})
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret << "\n" << qPrintable(text);
    EXPECT_TRUE(text.contains(QLatin1String("    HOME=/home/ann\r\n")));
    EXPECT_TRUE(text.contains(QLatin1String("Data Source=x")));
    EXPECT_EQ(QFileInfo(copy).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                                QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // The original log is untouched; the next report replaces the earlier copy.
    EXPECT_TRUE(QString::fromUtf8(testsupport::readFile(log)).contains(QLatin1String("hunter2")));
    const QString other = testsupport::writeFile(testsupport::testRoot() + QStringLiteral("/logs/Lumori 2.txt"), "x\r\n");
    control.SessionLogFile(other);
    path.clearCalls();
    forms::queueClick(SendCaption);
    control.Send();
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_EQ(QDir(QFileInfo(copy).path()).entryList(QDir::Files), QStringList{QStringLiteral("Lumori 2.txt")});
}

// The folder of the log copies is cleared before each copy: a link planted at its name
// is not followed (the files it leads to stay) and no copy is made there.
TEST_F(Mailing, LogCopiesAreNeverClearedThroughALink)
{
    const QString folder = os::privateDataFolder(QStringLiteral("lumori/error-reports"));
    const QString elsewhere = testsupport::makeFolder(QStringLiteral("elsewhere"));
    const QString letter = testsupport::writeFile(elsewhere + QStringLiteral("/letter.txt"), "a letter");
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    EXPECT_EQ(makeMaskedLogCopy(log, services.applicationName), QString());
    EXPECT_EQ(testsupport::readFile(letter), QByteArray("a letter"));
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files), QStringList{QStringLiteral("letter.txt")});
    // The folder itself, once more, takes the copy.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(makeMaskedLogCopy(log, services.applicationName), folder + QStringLiteral("/Lumori 1.txt"));
}

// The data folder above the log copies' folder replaced by a link to a folder of the
// user's whose "error-reports" holds a file of the earlier copy's name: the folder is not
// the one the copy was written to, so nothing there is deleted, and the log says so.
TEST_F(Mailing, LogCopiesAreNeverClearedThroughALinkOnTheFoldersPath)
{
    const QString folder = os::privateDataFolder(QStringLiteral("lumori/error-reports"));
    const QString data = QFileInfo(folder).path();
    ASSERT_EQ(makeMaskedLogCopy(log, services.applicationName), folder + QStringLiteral("/Lumori 1.txt"));
    const QString elsewhere = testsupport::makeFolder(QStringLiteral("users data"));
    QDir().mkpath(elsewhere + QStringLiteral("/error-reports"));
    const QString letter = testsupport::writeFile(elsewhere + QStringLiteral("/error-reports/Lumori 1.txt"), "a letter");
    ASSERT_TRUE(QDir().rename(data, data + QStringLiteral(" before")));
    // The data folder comes back, its log copies' folder empty for the tests after.
    struct Restore {
        QString data;
        ~Restore()
        {
            QFile::remove(data);
            QDir().rename(data + QStringLiteral(" before"), data);
            QDir(data + QStringLiteral("/error-reports")).removeRecursively();
            QDir().mkpath(data + QStringLiteral("/error-reports"));
        }
    } restore{data};
    ASSERT_TRUE(QFile::link(elsewhere, data));
    const QString other = testsupport::writeFile(testsupport::testRoot() + QStringLiteral("/logs/Lumori 2.txt"), "x\r\n");
    services.clear();
    EXPECT_EQ(makeMaskedLogCopy(other, services.applicationName), folder + QStringLiteral("/Lumori 2.txt"));
    EXPECT_EQ(testsupport::readFile(letter), QByteArray("a letter"));
    EXPECT_EQ(services.logLines.filter(QStringLiteral("is not the folder the earlier log copies were written to: "
                                                      "nothing has been deleted.")).size(),
              1)
        << services.logLines.join(u'\n').toStdString();
    EXPECT_TRUE(QFile::exists(data + QStringLiteral(" before/error-reports/Lumori 1.txt")));
    // The copy's own folder, once more, is cleared of the copy written there; the user's
    // letter, which bears an earlier copy's name, stays, and the log says so.
    services.clear();
    const QString third =
        testsupport::writeFile(testsupport::testRoot() + QStringLiteral("/logs/Lumori 3.txt"), "y\r\n");
    EXPECT_EQ(makeMaskedLogCopy(third, services.applicationName), folder + QStringLiteral("/Lumori 3.txt"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              QStringList({QStringLiteral("Lumori 1.txt"), QStringLiteral("Lumori 3.txt")}));
    EXPECT_EQ(testsupport::readFile(letter), QByteArray("a letter"));
    EXPECT_EQ(services.logLines.filter(QStringLiteral("The file 'Lumori 1.txt' in the folder '") + folder
                                      + QStringLiteral("' is not recorded as a log copy written there: it has not been "
                                                       "deleted.")).size(),
              1)
        << services.logLines.join(u'\n').toStdString();
}

// The error reports' copies folder, empty and unrecorded: made so by reset(), and left so
// for the tests after (what stays there stays for good).
struct FreshReportFolder {
    QString folder, app;
    bool reset() const
    {
        testsupport::removeTree(folder);
        settings::deleteSetting(app, QStringLiteral("Error Reports"));
        return QDir().mkpath(folder);
    }
    ~FreshReportFolder() { reset(); }
};

// The earlier log copy goes only as the very file written: a file of the user's put in
// its place, the copy changed after it was written, a file of its name in a folder made
// again where the copies' folder was (and bearing its identity: the file system gives a
// freed inode number to the next new folder), and a file an earlier version's record
// does not name all stay, each with a line in the log.
TEST_F(Mailing, LogCopiesGoOnlyAsTheVeryFilesWritten)
{
    const QString app = services.applicationName;
    const QString folder = os::privateDataFolder(QStringLiteral("lumori/error-reports"));
    const QString copy = folder + QStringLiteral("/Lumori 1.txt");
    const QString other = testsupport::writeFile(testsupport::testRoot() + QStringLiteral("/logs/Lumori 2.txt"), "x\r\n");
    const QString notTheCopy = QStringLiteral("' is not the log copy written there earlier: it has not been deleted.");
    const QString notRecorded = QStringLiteral("' is not recorded as a log copy written there: it has not been deleted.");
    struct Case {
        const char* what;
        std::function<void()> change;
        QString why; // the log line's reason; empty: the copy goes
    } cases[] = {
        {"the copy as written", [] {}, QString()},
        {"a file of the user's put in its place",
         [&] {
             testsupport::writeFile(copy + QStringLiteral(".new"), "a letter");
             ASSERT_EQ(::rename(QFile::encodeName(copy + QStringLiteral(".new")).constData(),
                                QFile::encodeName(copy).constData()),
                       0);
         },
         notTheCopy},
        {"the copy changed after it was written",
         [&] {
             QFile f(copy);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("a note of the user's");
         },
         notTheCopy},
        {"the folder made again, with its identity, holding a file of the user's of the copy's name",
         [&] {
             ASSERT_TRUE(QDir(folder).removeRecursively());
             ASSERT_TRUE(QDir().mkpath(folder));
             testsupport::writeFile(copy, "a letter");
             settings::saveSetting(app, QStringLiteral("Error Reports"), QStringLiteral("Folder Identity"),
                                   scripting::folderIdentity(folder).text());
         },
         notTheCopy},
        {"a record of the folder only",
         [&] {
             settings::deleteSetting(app, QStringLiteral("Error Reports"), QStringLiteral("Copies"));
             settings::deleteSetting(app, QStringLiteral("Error Reports"), QStringLiteral("Copy Identities"));
         },
         notRecorded},
        // A file system that keeps no birth time, no generation and whole seconds: a new
        // file could bear all that the record holds.
        {"a record where the file system keeps seconds only",
         [&] {
             const struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(copy).constData(), times, 0), 0);
             files::FileIdentity weak = files::identityAt(AT_FDCWD, QFile::encodeName(copy));
             weak.bornNs = 0;
             weak.hasGeneration = false;
             settings::saveSetting(app, QStringLiteral("Error Reports"), QStringLiteral("Copy Identities"),
                                   scripting::WrittenFileIdentities({{QStringLiteral("Lumori 1.txt"), weak}}));
         },
         QStringLiteral("' cannot be told from a new file by what the file system keeps of the log copy written "
                        "there: it has not been deleted.")},
    };
    const FreshReportFolder fresh{folder, app};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fresh.reset());
        ASSERT_EQ(makeMaskedLogCopy(log, app), copy);
        c.change();
        const QByteArray before = testsupport::readFile(copy);
        services.clear();
        EXPECT_EQ(makeMaskedLogCopy(other, app), folder + QStringLiteral("/Lumori 2.txt"));
        const QStringList lines = services.logLines.filter(QStringLiteral("' in the folder '"));
        if (c.why.isEmpty()) {
            EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("Lumori 2.txt")});
            EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
        } else {
            EXPECT_EQ(QDir(folder).entryList(QDir::Files),
                      QStringList({QStringLiteral("Lumori 1.txt"), QStringLiteral("Lumori 2.txt")}));
            EXPECT_EQ(testsupport::readFile(copy), before);
            EXPECT_EQ(lines, QStringList{QStringLiteral("Tessaly/EMailErrors/Send The file 'Lumori 1.txt' in the folder '")
                                         + folder + c.why});
        }
    }
}

TEST_F(Mailing, LogCopyOfALogInAFolderNamedInLatin1)
{
    // The session log of an application folder whose name is not valid UTF-8 is copied, masked.
    const QByteArray folder = QFile::encodeName(testsupport::makeFolder(QStringLiteral("latinlog"))) + "/caf\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QByteArray bytes = testsupport::readFile(log);
    const int fd = ::open((folder + "/Lumori(4).txt").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
    const QString copy = makeMaskedLogCopy(fsname::decode(folder + "/Lumori(4).txt"), services.applicationName);
    EXPECT_EQ(copy, os::privateDataFolder(QStringLiteral("lumori/error-reports")) + QStringLiteral("/Lumori(4).txt"));
    const QByteArray masked = testsupport::readFile(copy);
    EXPECT_TRUE(masked.startsWith("05 Mar 26 start\r\n")) << masked.toStdString();
    EXPECT_FALSE(masked.contains("hunter2"));
}

TEST_F(Mailing, ErrorReportDeclinedAndRefused)
{
    EMailingErrors control;
    control.SessionLogFile(log);
    control.LogAddress(QStringLiteral("ops@quorax.example"));
    forms::queueClick(QStringLiteral("No, I do not wish to e-mail any information"));
    EXPECT_EQ(control.Send(), QVariant(true));
    EXPECT_TRUE(path.calls("xdg-email").isEmpty());

    // Neither the composer nor the link takes the message: False, and the hint names
    // the address used and the copy.
    path.add("xdg-email", 2);
    path.add("xdg-open", 3);
    forms::queueClick(SendCaption);
    EXPECT_EQ(control.Send(), QVariant(false));
    ASSERT_EQ(services.callsTo("Msgbox").size(), 1);
    const QStringList m = services.callsTo("Msgbox").first().args;
    EXPECT_EQ(m.value(2), QStringLiteral("Lumori Email Error"));
    EXPECT_TRUE(m.value(0).startsWith(QStringLiteral(
        "The mail interface failed. Using your normal email system please send a mail message to ops@quorax.example "
        "attaching the file ")))
        << qPrintable(m.value(0));
    EXPECT_TRUE(m.value(0).endsWith(QStringLiteral("/Lumori 1.txt")));
    EXPECT_FALSE(m.value(0).endsWith(log));
}

TEST_F(Mailing, SuggestionArguments)
{
    const struct {
        QString app, address;
        QStringList args;
    } cases[] = {
        {"Lumori", "ideas@quorax.example", {"--utf8", "--subject", "Lumori Suggestion", "mailto:ideas@quorax.example"}},
        {"", "a&b@quorax.example", {"--utf8", "--subject", " Suggestion", "mailto:a%26b@quorax.example"}},
    };
    for (const auto& c : cases) {
        path.clearCalls();
        EMailingSuggestions control;
        control.ApplicationName(c.app);
        control.emailAddress(c.address);
        EXPECT_FALSE(control.Send().isValid());
        ASSERT_EQ(path.calls("xdg-email").size(), 1);
        EXPECT_EQ(path.calls("xdg-email").first(), c.args);
        EXPECT_EQ(control.cursor().shape(), Qt::ArrowCursor);
    }
    path.add("xdg-email", 2);
    path.add("xdg-open", 3);
    EMailingSuggestions control;
    control.emailAddress(QStringLiteral("ideas@quorax.example"));
    control.Send();
    ASSERT_EQ(services.callsTo("Msgbox").size(), 1);
    EXPECT_EQ(services.callsTo("Msgbox").first().args.value(0),
              QStringLiteral("The mail interface failed. Please send a message using your normal email system to: "
                             "ideas@quorax.example"));
}

TEST_F(Mailing, FilesListAttachmentsAndClearing)
{
    const QString a = testsupport::writeFile(testsupport::testRoot() + QStringLiteral("/pics/a b.jpg"), "jpg");
    const QString b = testsupport::writeFile(testsupport::testRoot() + QStringLiteral("/pics/b.png"), "png");
    EmailingFiles control;
    control.Attachment(a);
    control.Attachment(b);
    control.Attachment(a);
    for (const QString& bad : {testsupport::testRoot() + QStringLiteral("/pics/missing.jpg"),
                               testsupport::testRoot() + QStringLiteral("/pics"), QString()}) {
        const automation::Error e = testsupport::errorRaisedBy([&] { control.Attachment(bad); });
        EXPECT_EQ(e.number, 60001);
        EXPECT_TRUE(e.description.startsWith(QStringLiteral("53 - "))) << qPrintable(e.description);
    }
    EXPECT_EQ(control.files(), (QStringList{a, b, a}));
    control.Send();
    ASSERT_EQ(path.calls("xdg-email").size(), 1);
    EXPECT_EQ(path.calls("xdg-email").first(),
              (QStringList{"--utf8", "--subject", "Images for you", "--attach", a, "--attach", b, "--attach", a,
                           QStringLiteral("mailto:") + Mailbox}));
    EXPECT_TRUE(control.files().isEmpty());
    EXPECT_EQ(control.cursor().shape(), Qt::ArrowCursor);

    // An empty list: a message without attachments, no failure.
    path.clearCalls();
    control.Send();
    EXPECT_EQ(path.calls("xdg-email").value(0),
              (QStringList{"--utf8", "--subject", "Images for you", QStringLiteral("mailto:") + Mailbox}));
    EXPECT_EQ(services.count("Msgbox"), 0);

    // Not taken: the list stays for another try, the hint is shown.
    control.Attachment(b);
    path.add("xdg-email", 2);
    path.add("xdg-open", 3);
    control.Send();
    EXPECT_EQ(control.files(), QStringList{b});
    ASSERT_EQ(services.callsTo("Msgbox").size(), 1);
    EXPECT_EQ(services.callsTo("Msgbox").first().args.value(0), QStringLiteral("The mail interface failed."));
    EXPECT_EQ(control.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(Mailing, AttachmentNamedInLatin1)
{
    // A picture whose name is not valid UTF-8 is taken and reaches the mail program as its bytes.
    const QByteArray bytes = QFile::encodeName(testsupport::makeFolder(QStringLiteral("latin"))) + "/caf\xe9.jpg";
    const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "jpg", 3), 3);
    ::close(fd);
    const QString picture = fsname::decode(bytes);
    EmailingFiles control;
    control.Attachment(picture);
    EXPECT_EQ(control.files(), QStringList{picture});
    control.Send();
    ASSERT_EQ(path.rawCalls("xdg-email").size(), 1);
    EXPECT_TRUE(path.rawCalls("xdg-email").first().contains(bytes));
}

} // namespace

// The error-report dialog keeps its designed width while the captions that cannot wrap
// (its buttons') fit it, and widens by as much as they need where they do not: in the
// face in use (the text size the test runs at), and in a face larger than any design's
// (the refusal's button holds its whole caption).
TEST(ErrorReportDialog, WidensForAButtonCaptionThatDoesNotFit)
{
    tessaly::frmErrorLogSend dlg;
    const int designed = forms::twipsToPixels(6480);
    // The width the buttons' captions ask for in the dialog's face, with its margins.
    const auto buttonsNeed = [&] {
        const QMargins m = dlg.layout()->contentsMargins();
        int most = 0;
        for (const QPushButton* b : dlg.findChildren<QPushButton*>())
            most = std::max(most, b->sizeHint().width());
        return most + m.left() + m.right();
    };
    const auto holdsItsButtons = [&](const char* face) {
        SCOPED_TRACE(face);
        dlg.show();
        QCoreApplication::processEvents();
        for (const QPushButton* b : dlg.findChildren<QPushButton*>())
            EXPECT_EQ(forms::captionShortfall(b).width(), 0) << b->text().toStdString() << ", " << b->width() << " px wide";
        dlg.hide();
    };
    dlg.fitTexts();
    EXPECT_EQ(dlg.width(), std::max(designed, buttonsNeed())) << "buttons need " << buttonsNeed() << " px";
    holdsItsButtons("the face in use");
    QFont large = dlg.font();
    large.setPixelSize(30);
    dlg.setFont(large);
    dlg.fitTexts();
    ASSERT_GT(buttonsNeed(), designed);
    EXPECT_EQ(dlg.width(), buttonsNeed());
    holdsItsButtons("a large face");
}

// The copy is named after the log, so each report writes the same name: a file that stays
// there (an earlier version's copy, which no record names, or the last copy changed since
// it was written) keeps its name and content, and the report's copy takes a free name,
// which the next report clears as a copy written there.
TEST_F(Mailing, AFileThatStaysAtTheLogsNameLeavesTheReportItsCopy)
{
    const QString app = services.applicationName;
    const QString folder = os::privateDataFolder(QStringLiteral("lumori/error-reports"));
    const QString copy = folder + QStringLiteral("/Lumori 1.txt");
    const QString other = folder + QStringLiteral("/Lumori 1 (1).txt");
    struct Case {
        const char* what;
        std::function<void()> before;
    } cases[] = {
        {"an earlier version's copy, only its folder recorded",
         [&] {
             testsupport::writeFile(copy, "an earlier version's copy");
             settings::saveSetting(app, QStringLiteral("Error Reports"), QStringLiteral("Folder Identity"),
                                   scripting::folderIdentity(folder).text());
         }},
        {"the last copy, changed after it was written",
         [&] {
             ASSERT_EQ(makeMaskedLogCopy(log, app), copy);
             QFile f(copy);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("a note of the user's");
         }},
    };
    const FreshReportFolder fresh{folder, app};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fresh.reset());
        c.before();
        const QByteArray staying = testsupport::readFile(copy);
        EXPECT_EQ(makeMaskedLogCopy(log, app), other);
        EXPECT_EQ(testsupport::readFile(copy), staying);
        EXPECT_TRUE(testsupport::readFile(other).contains("05 Mar 26 start"));
        // The next report clears that copy and takes its name again.
        EXPECT_EQ(makeMaskedLogCopy(log, app), other);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({QStringLiteral("Lumori 1 (1).txt"),
                                                                    QStringLiteral("Lumori 1.txt")}));
        EXPECT_EQ(testsupport::readFile(copy), staying);
    }
}
