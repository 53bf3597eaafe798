// The run: offscreen runs with a recording host and a recording mail program, the
// work area's copies, cancels, the manual description and the SMTP sink.

#include "EmailFixture.h"

#include "platform/mail/LoopbackSink.h"

#include "platform/automation/FileNames.h"
#include "platform/scripting/OutputFolders.h"
#include "tests/common/FullDisk.h"
#include "tests/common/Allowance.h"

#include <QBuffer>
#include <QCheckBox>
#include <QProgressBar>
#include <QThread>

#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace ombrell;
using namespace emailtest;

namespace {

class EmailRun : public EmailFixture {
protected:
    QImage copy(const QString& name) { return QImage(workArea + "/" + name); }
};

TEST_F(EmailRun, SetBelowSendsEveryCopyThroughTheMailProgram)
{
    EmailImages& c = make();
    pictures(3);
    options();
    c.txtEmailSubject->setText("Our trip");
    services.msgboxAnswers = {6}; // create the work area
    c.btnEmail_Click();
    EXPECT_TRUE(services.reports().isEmpty());
    EXPECT_EQ(filesIn(workArea), QStringList({"picture 1.png", "picture 2.png", "picture 3.png"}));
    EXPECT_EQ(host.detailsAsked, QList<qint32>({100, 101, 102}));
    EXPECT_EQ(host.textAsked, QList<qint32>({100, 101, 102}));
    EXPECT_EQ(host.completed, 1);
    EXPECT_TRUE(c.lastSent());
    EXPECT_FALSE(c.busy());
    // Sent: the inputs stay disabled.
    EXPECT_FALSE(c.btnEmail->isEnabled());
    const QImage first = copy("picture 1.png");
    EXPECT_EQ(first.width(), 320);
    EXPECT_GT(first.height(), 240 + 2); // both blocks
    EXPECT_EQ(c.ProgressBar1->value(), 3);
    EXPECT_TRUE(c.lblStatus->text().startsWith("Processed 3 of 3 time remaining: 0:00")) << c.lblStatus->text();
    EXPECT_TRUE(c.lblExpectedSize->text().startsWith("Running estimate of the size of the output images is "));
    const auto calls = composerCalls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(attachmentsOf(calls[0]), c.preparedFiles());
    EXPECT_TRUE(calls[0].contains("Our trip"));
    EXPECT_EQ(c.preparedFiles().size(), 3);
}

TEST_F(EmailRun, BlockHeightsForNoneAndABlankSender)
{
    EmailImages& c = make();
    pictures(1, 800, 600);
    options();
    QDir().mkpath(workArea);
    c.leadSourceSample->setBackColor(imaging::rgb(0, 0, 255));
    c.leadDescSample->setBackColor(imaging::rgb(255, 0, 0));

    // None and a blank sender: the picture alone.
    c.optDescription[1]->setChecked(true);
    c.txtSource->setText("   ");
    c.btnEmail_Click();
    EXPECT_EQ(copy("picture 1.png").size(), QSize(320, 240));

    // None with a sender: the sender block alone, in its colour.
    make();
    options();
    ctl->optDescription[1]->setChecked(true);
    ctl->txtSource->setText("From Sam & Kim");
    ctl->leadSourceSample->setBackColor(imaging::rgb(0, 0, 255));
    ctl->btnEmail_Click();
    QImage img = copy("picture 1.png");
    ASSERT_GT(img.height(), 242);
    EXPECT_EQ(QColor(img.pixel(1, 241)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(img.pixel(1, img.height() - 1)), QColor(0, 0, 255));
    EXPECT_EQ(filesIn(workArea), QStringList({"picture 1.png"})); // the earlier copy was replaced

    // An empty description from the host adds no description block either.
    make();
    options();
    host.descriptions = {""};
    ctl->optDescription[2]->setChecked(true);
    ctl->txtSource->setText("");
    ctl->btnEmail_Click();
    EXPECT_EQ(copy("picture 1.png").size(), QSize(320, 240));

    // A description: its block in its colour right under the picture.
    host.descriptions = {"A red block \u00ABbold\u00BBwith markup\u00AB/bold\u00BB"};
    make();
    options();
    ctl->optDescription[2]->setChecked(true);
    ctl->leadDescSample->setBackColor(imaging::rgb(255, 0, 0));
    ctl->btnEmail_Click();
    EXPECT_EQ(host.textAsked.size(), 2);
    img = copy("picture 1.png");
    ASSERT_GT(img.height(), 240);
    EXPECT_EQ(QColor(img.pixel(0, 240)), QColor(255, 0, 0));
}

TEST_F(EmailRun, BlocksKeepRoomAroundTheirText)
{
    EmailImages& c = make();
    pictures(1, 800, 600);
    options();
    QDir().mkpath(workArea);
    c.optDescription[2]->setChecked(true);
    c.txtSource->setText("From Sam & Kim");
    c.leadDescSample->setBackColor(imaging::rgb(255, 0, 0));
    c.leadSourceSample->setBackColor(imaging::rgb(0, 0, 255));
    c.btnEmail_Click();
    const QImage img = copy("picture 1.png").convertToFormat(QImage::Format_RGB32);
    ASSERT_GT(img.height(), 260);
    auto rowIs = [&](int y, QRgb colour) {
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != colour)
                return false;
        return true;
    };
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    int senderTop = 240;
    while (senderTop < img.height() && img.pixel(0, senderTop) != blue)
        ++senderTop;
    ASSERT_LT(senderTop, img.height() - 4);
    // The description: clear of the picture above it and of the sender bar below it.
    EXPECT_TRUE(rowIs(240, red) && rowIs(241, red));
    EXPECT_TRUE(rowIs(senderTop - 2, red) && rowIs(senderTop - 1, red));
    bool text = false;
    for (int y = 242; y < senderTop - 2 && !text; ++y)
        text = !rowIs(y, red);
    EXPECT_TRUE(text);
    // The sender bar: room above and below its line.
    EXPECT_TRUE(rowIs(senderTop, blue) && rowIs(senderTop + 1, blue));
    EXPECT_TRUE(rowIs(img.height() - 2, blue) && rowIs(img.height() - 1, blue));
    text = false;
    for (int y = senderTop + 2; y < img.height() - 2 && !text; ++y)
        text = !rowIs(y, blue);
    EXPECT_TRUE(text);
}

TEST_F(EmailRun, CopiesOfNamesFromTheWild)
{
    EmailImages& c = make();
    // Names that differ only in letter case, a device name, and a picture named relative
    // to the current folder.
    host.files.clear();
    ids.clear();
    int i = 0;
    for (const QString name : {"Case.jpg", "case.jpg", "CON.jpg", "rel.jpg"}) {
        QImage img(400, 300, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i * 60, 200, 220));
        img.save(disk + "/pics/" + name, "JPEG", 90);
        host.files << disk + "/pics/" + name;
        host.descriptions << name;
        ids << 100 + i++;
    }
    host.files[3] = "rel.jpg";
    c.ids(ids);
    options();
    QDir().mkpath(workArea);
    const QString kept = QDir::currentPath();
    QDir::setCurrent(disk + "/pics");
    c.btnEmail_Click();
    QDir::setCurrent(kept);
    EXPECT_TRUE(c.skippedFiles().isEmpty()) << c.skippedFiles().join(", ").toStdString();
    EXPECT_EQ(filesIn(workArea), QStringList({"CON (1).png", "Case.png", "case (1).png", "rel.png"}));
    EXPECT_EQ(c.preparedFiles().size(), 4);
}

// A work area whose folder name is not valid UTF-8 is the existing folder it names:
// the copies are made in it and reach the mail program as they stand.
TEST_F(EmailRun, WorkAreaNamedWithBytesThatAreNotUtf8)
{
    EmailImages& c = make();
    pictures(2);
    const QByteArray folder = QFile::encodeName(disk) + "/bo\xeete";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    workArea = fsname::decode(folder);
    options();
    c.btnEmail_Click();
    for (const QString& m : messages())
        EXPECT_FALSE(m.contains("does not exist")) << qPrintable(m);
    const auto calls = path.rawCalls(QStringLiteral("xdg-email"));
    ASSERT_EQ(calls.size(), 1);
    QList<QByteArray> attached;
    for (qsizetype i = 0; i + 1 < calls[0].size(); ++i)
        if (calls[0][i] == "--attach")
            attached << calls[0][i + 1];
    EXPECT_EQ(attached, (QList<QByteArray>{folder + "/picture 1.png", folder + "/picture 2.png"}));
    for (const QByteArray& a : attached) {
        struct stat st {};
        EXPECT_EQ(::stat(a.constData(), &st), 0) << a.toStdString();
    }
}

TEST_F(EmailRun, JpegCopiesAtTheChosenQuality)
{
    EmailImages& c = make();
    pictures(2, 1000, 1500);
    options("jpg");
    c.cmbJpegQual->setCurrentText("60");
    c.cmbImageSize->setCurrentText("640 x 480");
    QDir().mkpath(workArea);
    c.btnEmail_Click();
    ASSERT_EQ(filesIn(workArea), QStringList({"picture 1.jpg", "picture 2.jpg"}));
    EXPECT_EQ(copy("picture 1.jpg").width(), 320); // the height follows from the width
    EXPECT_EQ(c.maxWidth(), 640);
    EXPECT_EQ(c.maxHeight(), 480);
}

TEST_F(EmailRun, WorkAreaKeepsForeignFilesAndLinks)
{
    EmailImages& c = make();
    pictures(2);
    options();
    QDir().mkpath(workArea);
    const QString outside = testsupport::writeFile(root + "/outside.png", "precious");
    testsupport::writeFile(workArea + "/notes.txt", "mine");
    QFile::link(outside, workArea + "/planted.png");
    c.btnEmail_Click();
    EXPECT_EQ(filesIn(workArea), QStringList({"notes.txt", "picture 1.png", "picture 2.png", "planted.png"}));
    // A second Send replaces the earlier copies, nothing else; a link planted under a
    // copy's name stays a link and the copy takes the next name.
    QFile::remove(workArea + "/picture 2.png");
    QFile::link(outside, workArea + "/picture 2.png");
    make();
    options();
    ctl->btnEmail_Click();
    EXPECT_EQ(filesIn(workArea), QStringList({"notes.txt", "picture 1.png", "picture 2 (1).png", "picture 2.png",
                                              "planted.png"}));
    EXPECT_TRUE(QFileInfo(workArea + "/picture 2.png").isSymLink());
    EXPECT_EQ(testsupport::readFile(outside), "precious");
    EXPECT_EQ(testsupport::readFile(workArea + "/notes.txt"), "mine");
    // The mailto note and the advice name the copies, not the folder's other files.
    path.add("xdg-email", 1);
    path.add("xdg-open", 1);
    make();
    options();
    services.clear();
    ctl->btnEmail_Click();
    EXPECT_FALSE(ctl->lastSent());
    ASSERT_FALSE(messages().isEmpty());
    const QString advice = messages().last();
    EXPECT_TRUE(advice.startsWith("Lumori Email Error|The mail interface failed.")) << advice;
    EXPECT_TRUE(advice.contains("picture 1.png, picture 2 (1).png")) << advice;
    EXPECT_FALSE(advice.contains("notes.txt"));
    // Nothing was sent: the inputs come back.
    EXPECT_TRUE(ctl->btnEmail->isEnabled());
    EXPECT_EQ(host.completed, 3);
}

// The step that deletes the earlier copies never deletes a picture being mailed and
// never acts through a link at the work area's name: the work area is refused with its
// message before anything is deleted, and nothing is written or mailed.
TEST_F(EmailRun, ClearingTheWorkAreaKeepsPicturesAndRefusesLinks)
{
    struct Case {
        const char* what;
        std::function<QStringList()> setUp; // the files that must stay as they are
        QString refusal;
    } cases[] = {
        {"a picture of the set under an earlier copy's name",
         [&] {
             // The copy of picture 2 from the first send is now itself a picture of the set.
             host.files[1] = workArea + "/picture 2.png";
             return QStringList{workArea + "/picture 2.png"};
         },
         "holds a picture being mailed under the name of an earlier copy ('picture 2.png')."},
        {"a link at the work area's name",
         [&] {
             const QString elsewhere = root + "/elsewhere";
             QDir().mkpath(elsewhere);
             testsupport::writeFile(elsewhere + "/picture 1.png", "a file of the user's");
             QDir(workArea).removeRecursively();
             EXPECT_TRUE(QFile::link(elsewhere, workArea));
             return QStringList{elsewhere + "/picture 1.png"};
         },
         "is a link to another folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(workArea);
        QDir(workArea).removeRecursively();
        QDir(root + "/elsewhere").removeRecursively();
        EmailImages& first = make();
        pictures(2);
        options();
        QDir().mkpath(workArea);
        first.btnEmail_Click(); // the first send records its copies
        ASSERT_EQ(filesIn(workArea), QStringList({"picture 1.png", "picture 2.png"}));
        const QStringList kept = c.setUp();
        QList<QByteArray> before;
        for (const QString& k : kept)
            before << testsupport::readFile(k);
        make();
        options();
        services.clear();
        path.clearCalls();
        ctl->btnEmail_Click();
        for (qsizetype i = 0; i < kept.size(); ++i)
            EXPECT_EQ(testsupport::readFile(kept[i]), before[i]) << kept[i].toStdString();
        ASSERT_FALSE(messages().isEmpty());
        EXPECT_EQ(messages().last(), "Clear Email Workarea|The work area '" + workArea + "/' " + c.refusal
                                         + "\r\n\r\nNothing has been deleted. Please choose another work area.");
        EXPECT_TRUE(composerCalls().isEmpty());
    }
}

// A folder on the work area's path replaced by a link after the copies were written: the
// work area is now another folder, whose files bear the copies' names. Nothing there is
// deleted, the log says so, and the new copies take names of their own.
TEST_F(EmailRun, EarlierCopiesAreNeverDeletedThroughALinkOnTheWorkAreasPath)
{
    workArea = disk + "/mail/outbox";
    QDir().mkpath(workArea);
    EmailImages& first = make();
    pictures(2);
    options();
    first.btnEmail_Click();
    ASSERT_EQ(filesIn(workArea), QStringList({"picture 1.png", "picture 2.png"}));
    ASSERT_TRUE(QDir().rename(disk + "/mail", disk + "/mail before"));
    const QString users = disk + "/letters";
    QDir().mkpath(users + "/outbox");
    const QStringList kept{testsupport::writeFile(users + "/outbox/picture 1.png", "a file of the user's"),
                           testsupport::writeFile(users + "/outbox/picture 2.png", "another file of the user's")};
    ASSERT_TRUE(QFile::link(users, disk + "/mail"));
    make();
    options();
    services.clear();
    path.clearCalls();
    ctl->btnEmail_Click();
    EXPECT_EQ(testsupport::readFile(kept[0]), "a file of the user's");
    EXPECT_EQ(testsupport::readFile(kept[1]), "another file of the user's");
    EXPECT_EQ(filesIn(disk + "/mail before/outbox"), QStringList({"picture 1.png", "picture 2.png"}));
    QStringList log;
    for (const auto& c : services.callsTo("SessionLogAdd"))
        log << c.args.value(0);
    EXPECT_EQ(log.filter("is not the folder the earlier copies were written to: nothing has been deleted.").size(), 1)
        << log.join(u'\n').toStdString();
    EXPECT_EQ(filesIn(users + "/outbox"),
              QStringList({"picture 1 (1).png", "picture 1.png", "picture 2 (1).png", "picture 2.png"}));
    EXPECT_EQ(composerCalls().size(), 1);
    EXPECT_TRUE(messages().filter("Clear Email Workarea").isEmpty()) << messages().join('|').toStdString();
}

// The earlier copies go only as the very files written: a file of the user's that bears
// a copy's name, in the work area or in a folder of the user's that now bears the work
// area's identity (the file system gives a freed inode number to the next new folder),
// a copy changed after it was written, and a name recorded without its copy's identity
// (an earlier version's record) all stay, each with a line in the log. The true copies
// go, so the new ones take their names again.
TEST_F(EmailRun, EarlierCopiesGoOnlyAsTheVeryFilesWritten)
{
    const QString app = services.applicationName;
    const QString one = workArea + "/picture 1.png", two = workArea + "/picture 2.png";
    auto replaceWith = [](const QString& path, const QByteArray& bytes) {
        testsupport::writeFile(path + ".new", bytes);
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QFile::rename(path + ".new", path));
    };
    const QString notTheCopy = "' is not the copy written there earlier: it has not been deleted.";
    const QString noIdentity = "' is recorded without the identity of the copy written there: it has not been deleted.";
    struct Case {
        const char* what;
        std::function<void()> change;
        QStringList filesAfter;
        QStringList kept;                       // files that stay as they are after the change
        QList<std::pair<QString, QString>> log; // the names logged, and why
    } cases[] = {
        {"the work area deleted and a folder of the user's made there with its identity",
         [&] {
             ASSERT_TRUE(QDir(workArea).removeRecursively());
             QDir().mkpath(workArea);
             testsupport::writeFile(one, "a file of the user's");
             testsupport::writeFile(two, "another file of the user's");
             // The identity the work area had, now the folder's of the user's.
             settings::saveSetting(app, "Email Images", "Work Area Identity",
                                   scripting::folderIdentity(workArea).text());
         },
         {"picture 1 (1).png", "picture 1.png", "picture 2 (1).png", "picture 2.png"},
         {one, two},
         {{"picture 1.png", notTheCopy}, {"picture 2.png", notTheCopy}}},
        {"a copy replaced by a file of the user's", [&] { replaceWith(one, "a file of the user's"); },
         {"picture 1 (1).png", "picture 1.png", "picture 2.png"},
         {one},
         {{"picture 1.png", notTheCopy}}},
        {"a copy changed after it was written",
         [&] {
             QFile f(two);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("the user's notes");
         },
         {"picture 1.png", "picture 2 (1).png", "picture 2.png"},
         {two},
         {{"picture 2.png", notTheCopy}}},
        {"a record of the names only", [&] { settings::deleteSetting(app, "Email Images", "Copy Identities"); },
         {"picture 1 (1).png", "picture 1.png", "picture 2 (1).png", "picture 2.png"},
         {one, two},
         {{"picture 1.png", noIdentity}, {"picture 2.png", noIdentity}}},
        // A file system that keeps no birth time, no generation and whole seconds: a new
        // file could bear all that the record holds.
        {"a copy recorded where the file system keeps seconds only",
         [&] {
             const struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(one).constData(), times, 0), 0);
             QList<scripting::WrittenFile> record =
                 scripting::WrittenFilesOfRecord(settings::getSetting(app, "Email Images", "Copies"),
                                                 settings::getSetting(app, "Email Images", "Copy Identities"));
             ASSERT_EQ(record.size(), 2);
             record[0].written = files::identityAt(AT_FDCWD, QFile::encodeName(one));
             record[0].written.bornNs = 0;
             record[0].written.hasGeneration = false;
             settings::saveSetting(app, "Email Images", "Copy Identities", scripting::WrittenFileIdentities(record));
         },
         {"picture 1 (1).png", "picture 1.png", "picture 2.png"},
         {one},
         {{"picture 1.png", "' cannot be told from a new file by what the file system keeps of the copy written "
                            "there: it has not been deleted."}}},
    };
    make();
    pictures(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(workArea).removeRecursively();
        settings::deleteSetting(app, "Email Images");
        QDir().mkpath(workArea);
        EmailImages& first = make();
        options();
        first.btnEmail_Click(); // the first send writes and records its copies
        ASSERT_EQ(filesIn(workArea), QStringList({"picture 1.png", "picture 2.png"}));
        c.change();
        QList<QByteArray> before;
        for (const QString& k : c.kept)
            before << testsupport::readFile(k);
        make();
        options();
        services.clear();
        path.clearCalls();
        ctl->btnEmail_Click();
        EXPECT_EQ(filesIn(workArea), c.filesAfter);
        for (qsizetype i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(testsupport::readFile(c.kept[i]), before[i]) << c.kept[i].toStdString();
        QStringList log;
        for (const auto& call : services.callsTo("SessionLogAdd"))
            if (call.args.value(0).contains("' in the work area '"))
                log << call.args.value(0);
        QStringList expected;
        for (const auto& [name, why] : c.log)
            expected << "ActiveX: Ombrell/EmailImages/btnEmail_Click The file '" + name + "' in the work area '"
                            + workArea + "/" + why;
        EXPECT_EQ(log, expected);
        EXPECT_EQ(composerCalls().size(), 1);
        EXPECT_TRUE(messages().filter("Clear Email Workarea").isEmpty()) << messages().join('|').toStdString();
    }
}

// A work area reached through a link holds no earlier copy to clear on its first send:
// nothing is deleted there, so it is used as the user named it.
TEST_F(EmailRun, ALinkedWorkAreaWithNothingToClearIsUsed)
{
    const QString real = root + "/real work area";
    QDir().mkpath(real);
    testsupport::writeFile(real + "/notes.txt", "a file of the user's");
    QFile::remove(workArea);
    QDir(workArea).removeRecursively();
    ASSERT_TRUE(QFile::link(real, workArea));
    EmailImages& c = make();
    pictures(2);
    options();
    c.btnEmail_Click();
    EXPECT_EQ(testsupport::readFile(real + "/notes.txt"), "a file of the user's");
    EXPECT_EQ(filesIn(real), QStringList({"notes.txt", "picture 1.png", "picture 2.png"}));
    EXPECT_EQ(composerCalls().size(), 1);
    EXPECT_TRUE(messages().filter("Clear Email Workarea").isEmpty()) << messages().join('|').toStdString();
}

TEST_F(EmailRun, SkippedPicturesStepTheProgressAndAreNamed)
{
    EmailImages& c = make();
    pictures(3);
    host.files[1] = disk + "/pics/gone.jpg";
    testsupport::writeFile(disk + "/pics/broken.jpg", "not a picture");
    host.files[2] = disk + "/pics/broken.jpg";
    options();
    QDir().mkpath(workArea);
    int progressSeen = 0;
    host.onDetails = [&](int) { progressSeen = c.ProgressBar1->value(); };
    c.btnEmail_Click();
    EXPECT_EQ(progressSeen, 2); // the skipped second picture stepped the bar
    EXPECT_EQ(c.ProgressBar1->value(), 3);
    EXPECT_EQ(filesIn(workArea), QStringList({"picture 1.png"}));
    EXPECT_EQ(c.skippedFiles(), QStringList({disk + "/pics/gone.jpg", disk + "/pics/broken.jpg"}));
    const QStringList shown = messages();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), "Email Images|These pictures could not be read and are not in the message:\r\n\r\n" + disk
                                + "/pics/gone.jpg\r\n" + disk + "/pics/broken.jpg");
    EXPECT_EQ(attachmentsOf(composerCalls().value(0)).size(), 1);
}

TEST_F(EmailRun, HostAnswersDoNotCarryOver)
{
    EmailImages& c = make();
    pictures(3);
    options();
    QDir().mkpath(workArea);
    host.onDetails = [&](int i) {
        if (i == 0)
            host.answer = false; // answers the first picture only
    };
    c.btnEmail_Click();
    EXPECT_EQ(host.filenameOnEntry, QList<QString>({"", "", ""}));
    EXPECT_EQ(filesIn(workArea), QStringList({"picture 1.png"}));
    EXPECT_EQ(c.skippedFiles(), QStringList({"(picture 101)", "(picture 102)"}));
}

TEST_F(EmailRun, ManualDescriptionsWithGo)
{
    EmailImages& c = make();
    pictures(3);
    options();
    QDir().mkpath(workArea);
    c.optDescription[0]->setChecked(true);
    int waits = 0;
    host.onDetails = [&](int i) {
        QTimer::singleShot(0, &c, [&, i] {
            EXPECT_TRUE(c.waitingForDescription());
            EXPECT_TRUE(!c.btnGo->isHidden() && c.btnGo->isEnabled());
            EXPECT_FALSE(c.btnEmail->isEnabled());
            ++waits;
            c.txtDescription->setPlainText(QStringLiteral("Typed \u00ABbold\u00BB %1 & more").arg(i));
            c.btnGo->click();
        });
    };
    c.btnEmail_Click();
    EXPECT_EQ(waits, 3);
    EXPECT_TRUE(host.textAsked.isEmpty());
    EXPECT_EQ(filesIn(workArea).size(), 3);
    EXPECT_GT(copy("picture 3.png").height(), 242);
    EXPECT_FALSE(c.btnGo->isEnabled());
    EXPECT_FALSE(c.btnGo->isHidden());
    EXPECT_EQ(host.completed, 1);
}

TEST_F(EmailRun, CancelWhileTheThirdDescriptionIsAwaited)
{
    EmailImages& c = make();
    pictures(4);
    options();
    QDir().mkpath(workArea);
    c.optDescription[0]->setChecked(true);
    host.onDetails = [&](int i) {
        QTimer::singleShot(0, &c, [&, i] {
            if (i == 2)
                c.btnCancel->click();
            else
                c.btnGo->click();
        });
    };
    c.btnEmail_Click();
    EXPECT_EQ(filesIn(workArea), QStringList({"picture 1.png", "picture 2.png"}));
    EXPECT_EQ(host.detailsAsked.size(), 3);
    EXPECT_EQ(host.completed, 0);
    EXPECT_TRUE(composerCalls().isEmpty());
    EXPECT_FALSE(c.busy());
    EXPECT_TRUE(c.btnGo->isEnabled());
    EXPECT_TRUE(c.txtDescription->isEnabled());
    // Nothing was sent: the inputs are back, and the next Send runs whole.
    EXPECT_TRUE(c.btnEmail->isEnabled());
    host.onDetails = [&](int) { QTimer::singleShot(0, &c, [&] { c.btnGo->click(); }); };
    host.detailsAsked.clear();
    c.btnEmail_Click();
    // The earlier copies are deleted: that step first asks for the set's files, then
    // the run asks for every picture.
    EXPECT_EQ(host.detailsAsked, QList<qint32>({100, 101, 102, 103, 100, 101, 102, 103}));
    EXPECT_EQ(filesIn(workArea).size(), 4);
    EXPECT_EQ(host.completed, 1);
}

TEST_F(EmailRun, CancelMidRunThenASecondSend)
{
    EmailImages& c = make();
    pictures(4);
    options();
    QDir().mkpath(workArea);
    host.onDetails = [&](int i) {
        if (i == 1)
            QTimer::singleShot(0, &c, [&] { c.btnCancel->click(); });
    };
    c.btnEmail_Click();
    EXPECT_EQ(filesIn(workArea), QStringList({"picture 1.png", "picture 2.png"}));
    EXPECT_EQ(host.completed, 0);
    EXPECT_TRUE(c.cancelRequested());
    EXPECT_TRUE(c.btnEmail->isEnabled());
    host.onDetails = {};
    c.btnEmail_Click();
    EXPECT_EQ(filesIn(workArea), QStringList({"picture 1.png", "picture 2.png", "picture 3.png", "picture 4.png"}));
    EXPECT_EQ(host.completed, 1);
    EXPECT_EQ(attachmentsOf(composerCalls().value(0)).size(), 4);
}

TEST_F(EmailRun, StoredClientDecidesOnlyWhenSet)
{
    path.add("mailcli", 0);
    mail::ClientTable t;
    t.clients = {mail::Client{"Desktop mail", mail::Transport::Composer, {}},
                 mail::Client{"Other mail", mail::Transport::CommandLine, {}}};
    t.defaultName = "Desktop mail";
    mail::setClientTableForTests(t);
    settings::saveSetting(services.applicationName, "Mail Command", "Program", path.bin() + "/mailcli");
    EmailImages& c = make();
    pictures(1);
    options();
    QDir().mkpath(workArea);
    ctx.Value("User", "EmailClient", "Other mail");
    services.msgboxAnswers = {6}; // the command-line client's "is it in the outbox?"
    c.btnEmail_Click();
    EXPECT_TRUE(c.lastSent()) << services.logLines.join("\n").toStdString();
    EXPECT_TRUE(composerCalls().isEmpty());
    // The client may still be writing its record when the hand-over counts as done.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !path.calls("mailcli").isEmpty(); }));
    EXPECT_EQ(path.calls("mailcli").size(), 1);
    settings::deleteSetting(services.applicationName, "Mail Command");
}

TEST_F(EmailRun, SmtpSinkReceivesEveryCopyByteForByte)
{
    mail::LoopbackSink sink;
    ASSERT_TRUE(sink.listen());
    mail::SmtpAccount a;
    a.name = "Sink";
    a.server = "127.0.0.1";
    a.port = sink.port();
    a.security = mail::Security::None;
    a.from = "me@localhost";
    a.timeoutSeconds = testsupport::ChildProgramAllowanceMs / 1000;
    mail::saveSmtpAccount(services.applicationName, a, true);
    mail::ClientTable t;
    t.clients = {mail::Client{"Sink (SMTP)", mail::Transport::Smtp, "Sink"}};
    t.defaultName = "Sink (SMTP)";
    mail::setClientTableForTests(t);
    EmailImages& c = make();
    c.MailClient("Sink (SMTP)");
    pictures(3);
    options("jpg");
    c.cmbJpegQual->setCurrentText("85");
    c.txtEmailSubject->setText("Pictures");
    QDir().mkpath(workArea);
    forms::queueClick("OK"); // the direct transport's confirmation
    c.btnEmail_Click();
    EXPECT_TRUE(c.lastSent());
    const auto received = sink.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].rcptTo, QStringList({"<me@localhost>"}));
    QByteArray flat = received[0].data;
    flat.replace("\r\n", "");
    ASSERT_EQ(c.preparedFiles().size(), 3);
    for (const QString& f : c.preparedFiles())
        EXPECT_TRUE(flat.contains(testsupport::readFile(f).toBase64())) << f;
    settings::deleteSetting(services.applicationName, "SMTP Sink");
    settings::deleteSetting(services.applicationName, "Mail Accounts");
}

// A copy that cannot be written whole, past a file-size limit or on a full volume, ends
// the run through its error path before anything is mailed: no mail program is called,
// Completed is not raised, and the failure is reported with its reason.
TEST_F(EmailRun, AFullDiskMailsNothing)
{
    reportsExpected = true;
    enum class Full { SizeLimit, SmallVolume };
    for (const Full how : {Full::SizeLimit, Full::SmallVolume}) {
        SCOPED_TRACE(how == Full::SizeLimit ? "size limit" : "full volume");
        std::optional<testsupport::SmallVolume> volume;
        workArea = disk + QStringLiteral("/outbox-limit");
        if (how == Full::SmallVolume) {
            volume.emplace(disk + QStringLiteral("/outbox-volume")); // on the host's drive
            if (!volume->mounted()) {
                std::printf("skipped the full volume: this process may not mount a tmpfs\n");
                continue;
            }
            workArea = volume->path() + QStringLiteral("/outbox");
        }
        QDir().mkpath(workArea);
        services.clear();
        path.clearCalls();
        host.completed = 0;
        EmailImages& c = make();
        // Noisy pictures, so that every copy is larger than the limit.
        host.files.clear();
        ids.clear();
        for (int i = 0; i < 3; ++i) {
            QImage img(800, 600, QImage::Format_RGB32);
            quint32 seed = 12345u + quint32(i);
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    img.setPixel(x, y, seed >> 8);
                }
            const QString f = disk + QStringLiteral("/pics/noise %1.jpg").arg(i + 1);
            ASSERT_TRUE(img.save(f, "JPEG", 95));
            host.files << f;
            host.descriptions << QStringLiteral("Picture number %1").arg(i + 1);
            ids << 100 + i;
        }
        c.ids(ids);
        options();
        {
            std::optional<testsupport::FileSizeLimit> limit;
            if (how == Full::SizeLimit)
                limit.emplace(64 * 1024);
            else
                volume->fill();
            c.btnEmail_Click();
        }
        EXPECT_TRUE(composerCalls().isEmpty());
        EXPECT_FALSE(c.lastSent());
        EXPECT_EQ(host.completed, 0);
        EXPECT_TRUE(c.preparedFiles().isEmpty());
        QStringList left = filesIn(workArea);
        EXPECT_TRUE(left.isEmpty()) << qPrintable(left.join(", "));
        // Logged at each level it passed, shown to the user once.
        EXPECT_EQ(testsupport::errorMessages(services), 1);
        const auto reports = services.reports();
        ASSERT_FALSE(reports.isEmpty());
        const QString reason = how == Full::SizeLimit ? QStringLiteral("File too large")
                                                      : QStringLiteral("No space left on device");
        EXPECT_TRUE(reports.last().description.contains(reason)) << qPrintable(reports.last().description);
        EXPECT_FALSE(c.lblStatus->text().startsWith(QStringLiteral("Processed 3 of 3")));
    }
}

} // namespace

namespace {

class EmailWildFiles : public emailtest::EmailFixture {};

// Pictures as other programs and old disks leave them: a grey PNG, a 16-bit PNG, a
// Latin-1 name, a FIFO, an empty and a truncated JPEG, and a PNG named .jpg.
TEST_F(EmailWildFiles, PicturesFromTheWild)
{
    ombrell::EmailImages& c = make();
    const QString pics = disk + "/wild";
    QDir().mkpath(pics);
    QImage grey(400, 300, QImage::Format_Grayscale8);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            grey.scanLine(y)[x] = uchar((x + y) % 256);
    grey.save(pics + "/grey.png");
    QImage deep(400, 300, QImage::Format_RGBA64);
    deep.fill(QColor::fromRgbF(0.2f, 0.4f, 0.6f));
    deep.save(pics + "/deep.png");
    QImage colour(500, 400, QImage::Format_RGB32);
    colour.fill(Qt::darkGreen);
    const QByteArray latin1 = QFile::encodeName(pics) + "/caf\xe9 au lait.jpg";
    {
        QFile f;
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        colour.save(&buf, "JPEG", 90);
        const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
        testsupport::writeFile(pics + "/truncated.jpg", bytes.left(bytes.size() / 3));
    }
    colour.save(pics + "/lying.jpg", "PNG");
    testsupport::writeFile(pics + "/empty.jpg", "");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pics + "/fifo.jpg").constData(), 0644), 0);

    host.files = {pics + "/grey.png", pics + "/deep.png", fsname::decode(latin1), pics + "/lying.jpg",
                  pics + "/fifo.jpg", pics + "/empty.jpg", pics + "/truncated.jpg"};
    host.descriptions = QStringList(host.files.size(), QStringLiteral("From the wild"));
    QList<qint32> all;
    for (int i = 0; i < host.files.size(); ++i)
        all << 100 + i;
    c.ids(all);
    options();
    c.cmbImageSize->setCurrentText("640 x 480");
    c.leadSourceSample->setBackColor(imaging::rgb(40, 40, 40));
    QDir().mkpath(workArea);
    c.btnEmail_Click();
    // A truncated JPEG shows what it holds, as viewers show it; a PNG under a JPEG name is
    // read by its content.
    EXPECT_EQ(filesIn(workArea), QStringList({QStringLiteral("caf\u00e9 au lait.png"), "deep.png", "grey.png",
                                              "lying.png", "truncated.png"}));
    EXPECT_EQ(c.skippedFiles(), QStringList({pics + "/fifo.jpg", pics + "/empty.jpg"}));
    // The grey picture between grey blocks stays grey, 8 bits; the others keep colour.
    const QImage g(workArea + "/grey.png");
    EXPECT_EQ(g.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(g.width(), 400);
    EXPECT_GT(g.height(), 300);
    EXPECT_FALSE(QImage(workArea + "/truncated.png").isGrayscale());
    EXPECT_EQ(QImage(workArea + "/deep.png").width(), 400);
    const auto calls = composerCalls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(attachmentsOf(calls[0]).size(), 5);
    EXPECT_EQ(host.completed, 1);
    ::unlink(QFile::encodeName(pics + "/fifo.jpg").constData());
    ::unlink(latin1.constData());
}

} // namespace
