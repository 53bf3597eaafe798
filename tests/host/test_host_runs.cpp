// lumori-host's runs that write files (--export, --dvd-export, --email-images, --print,
// --send-mail, --error-report) end with a non-zero code when the run reported a failure,
// here a file that could not be written whole past a file-size limit the host inherits
// or on a full volume, and leave the files they would have replaced as they were; whole
// runs end with 0.

#include "platform/settings/Settings.h"
#include "tests/common/FullDisk.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WidgetTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

#include <QProcess>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const QString Program = QStringLiteral(LUMORI_HOST_PROGRAM);

// Three noisy pictures: every converted copy, slide or printed page of them is larger
// than the limit below.
QString noisyPictures()
{
    const QString folder = testsupport::makeFolder(QStringLiteral("pictures"));
    quint32 seed = 7;
    for (int i = 1; i <= 3; ++i) {
        QImage img(640, 480, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                img.setPixel(x, y, seed >> 8);
            }
        img.save(folder + QStringLiteral("/noise %1.jpg").arg(i), "JPEG", 95);
    }
    return folder;
}

testsupport::ProgramRun runHost(const QStringList& args, qint64 fileSizeLimit = 0)
{
    QStringList all = args;
    all << QStringLiteral("--offscreen");
    if (fileSizeLimit <= 0)
        return testsupport::runProgram(Program, all);
    testsupport::FileSizeLimit limit(fileSizeLimit); // the host inherits it
    return testsupport::runProgram(Program, all);
}

constexpr qint64 Limit = 48 * 1024;

TEST(HostRuns, ExportPastTheLimitFails)
{
    const QString pictures = noisyPictures();
    const QString to = testsupport::makeFolder(QStringLiteral("disc"));
    const testsupport::ProgramRun run = runHost({QStringLiteral("--export"), pictures, QStringLiteral("--to"), to}, Limit);
    EXPECT_EQ(run.exitCode, 1) << qPrintable(run.out) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(QStringLiteral("--export failed"))) << qPrintable(run.err);
    EXPECT_TRUE(QDir(to + QStringLiteral("/Images")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_FALSE(run.out.contains(QStringLiteral("Processed 3 of 3"))) << qPrintable(run.out);
}

TEST(HostRuns, DvdExportPastTheLimitFails)
{
    const QString pictures = noisyPictures();
    const QString to = testsupport::makeFolder(QStringLiteral("dvd"));
    const testsupport::ProgramRun run =
        runHost({QStringLiteral("--dvd-export"), pictures, QStringLiteral("--to"), to}, Limit);
    EXPECT_EQ(run.exitCode, 1) << qPrintable(run.out) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(QStringLiteral("--dvd-export failed"))) << qPrintable(run.err);
}

TEST(HostRuns, EmailingPastTheLimitMailsNothing)
{
    const QString pictures = noisyPictures();
    const QString sink = testsupport::makeFolder(QStringLiteral("sink"));
    const testsupport::ProgramRun run =
        runHost({QStringLiteral("--email-images"), pictures, QStringLiteral("--mail-sink"), sink}, Limit);
    EXPECT_EQ(run.exitCode, 1) << qPrintable(run.out) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(QStringLiteral("--email-images failed"))) << qPrintable(run.err);
    EXPECT_TRUE(QDir(sink).entryList({QStringLiteral("*.eml")}, QDir::Files).isEmpty());
    EXPECT_FALSE(run.out.contains(QStringLiteral("Delivered:"))) << qPrintable(run.out);
}

TEST(HostRuns, PrintingPastTheLimitKeepsTheEarlierPdf)
{
    const QString pictures = noisyPictures();
    const QString pdf = testsupport::writeFile(testsupport::makeFolder(QStringLiteral("print")) + "/print.pdf",
                                               "%PDF-1.4 an earlier print");
    const testsupport::ProgramRun run = runHost({QStringLiteral("--print"), pictures, QStringLiteral("--pdf"), pdf}, Limit);
    EXPECT_EQ(run.exitCode, 1) << qPrintable(run.out) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(QStringLiteral("--print failed"))) << qPrintable(run.err);
    EXPECT_EQ(testsupport::readFile(pdf), QByteArray("%PDF-1.4 an earlier print"));
}

// --dvd-export into the pictures' own folder, or through a link planted at the
// sub-folder's name: the "delete these" step (answered Yes) is refused before anything
// is deleted, the run says why and fails, and every file stays. A link at the
// sub-folder's name to a folder with nothing to delete is written through.
TEST(HostRuns, DvdExportNeverClearsPicturesOrAFolderBehindALink)
{
    const QString pictures = noisyPictures(); // .../pictures, the set "pictures"
    const QString base = QFileInfo(pictures).absolutePath();
    const QString out = testsupport::makeFolder(QStringLiteral("dvd-out"));
    const QString elsewhere = testsupport::makeFolder(QStringLiteral("elsewhere"));
    const QString letter = testsupport::writeFile(elsewhere + QStringLiteral("/letter.txt"), "a letter");
    ASSERT_TRUE(QFile::copy(pictures + QStringLiteral("/noise 1.jpg"), elsewhere + QStringLiteral("/kept.jpg")));
    ASSERT_TRUE(QFile::link(elsewhere, out + QStringLiteral("/pictures")));
    const QString outToEmpty = testsupport::makeFolder(QStringLiteral("dvd-out-empty"));
    const QString empty = testsupport::makeFolder(QStringLiteral("empty elsewhere"));
    ASSERT_TRUE(QFile::link(QStringLiteral("../empty elsewhere"), outToEmpty + QStringLiteral("/pictures")));
    struct Case {
        QString to, message; // message: "" for a run that exports
        QStringList kept;
    } cases[] = {
        {base, QStringLiteral("holds pictures of the set being exported."),
         {pictures + QStringLiteral("/noise 1.jpg"), pictures + QStringLiteral("/noise 2.jpg"),
          pictures + QStringLiteral("/noise 3.jpg")}},
        {out, QStringLiteral("is a link to another folder."), {letter, elsewhere + QStringLiteral("/kept.jpg")}},
        {outToEmpty, QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.to));
        QList<QByteArray> before;
        for (const QString& k : c.kept)
            before << testsupport::readFile(k);
        const testsupport::ProgramRun run = runHost({QStringLiteral("--dvd-export"), pictures, QStringLiteral("--to"), c.to});
        if (c.message.isEmpty()) {
            EXPECT_EQ(run.exitCode, 0) << qPrintable(run.out) << qPrintable(run.err);
            EXPECT_TRUE(run.out.contains(QStringLiteral(" slides in "))) << qPrintable(run.out);
        } else {
            EXPECT_EQ(run.exitCode, 1) << qPrintable(run.out) << qPrintable(run.err);
            EXPECT_TRUE(run.err.contains(QStringLiteral("--dvd-export failed: The output folder '"))) << qPrintable(run.err);
            EXPECT_TRUE(run.err.contains(c.message)) << qPrintable(run.err);
        }
        for (qsizetype i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(testsupport::readFile(c.kept[i]), before[i]) << qPrintable(c.kept[i]);
    }
    EXPECT_EQ(QDir(pictures).entryList(QDir::Files).size(), 3);
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files).size(), 2);
    // The slides went where the link leads.
    EXPECT_FALSE(QDir(empty).entryList(QDir::Files).filter(QStringLiteral("noise 1")).isEmpty())
        << qPrintable(QDir(empty).entryList(QDir::Files).join(u' '));
}

// Sets an environment variable for the programs started while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

// The user's settings file with a mail account and some window state.
QByteArray writeUserSettings(const QString& app)
{
    settings::saveSetting(app, QStringLiteral("Mail Accounts"), QStringLiteral("SMTP"), QStringLiteral("Home"));
    settings::saveSetting(app, QStringLiteral("Mail Accounts"), QStringLiteral("Default SMTP"), QStringLiteral("Home"));
    settings::saveSetting(app, QStringLiteral("SMTP Home"), QStringLiteral("Server"), QStringLiteral("smtp.example.org"));
    settings::saveSetting(app, QStringLiteral("SMTP Home"), QStringLiteral("Password"), QStringLiteral("secret"));
    for (int i = 0; i < 60; ++i)
        settings::saveSetting(app, QStringLiteral("WindowState"), QStringLiteral("Key%1").arg(i), QString(50, u'w'));
    return testsupport::readFile(settings::configFolder() + QStringLiteral("/lumori deluxe.ini"));
}

} // namespace

// The sink's account cannot be added to a settings file at a file-size limit or on a
// full volume: the mail runs say so and end, the file (with the user's own account) is
// left byte for byte, and nothing is mailed.
TEST(HostRuns, MailRunsKeepTheSettingsFileWhenItCannotBeWritten)
{
    const QString app = QStringLiteral("Lumori Deluxe");
    enum class Full { SizeLimit, SmallVolume };
    for (const char* mode : {"--send-mail", "--error-report"})
        for (const Full how : {Full::SizeLimit, Full::SmallVolume}) {
            SCOPED_TRACE(std::string(mode) + (how == Full::SizeLimit ? " size limit" : " full volume"));
            std::optional<testsupport::SmallVolume> volume;
            std::optional<ScopedEnv> config;
            if (how == Full::SmallVolume) {
                volume.emplace(QStringLiteral("config"), 64 * 1024);
                if (!volume->mounted()) {
                    std::printf("skipped the full volume: this process may not mount a tmpfs\n");
                    continue;
                }
                config.emplace("XDG_CONFIG_HOME", volume->path());
            } else {
                config.emplace("XDG_CONFIG_HOME", testsupport::makeFolder(QStringLiteral("config")));
            }
            const QByteArray old = writeUserSettings(app);
            const QString file = settings::configFolder() + QStringLiteral("/lumori deluxe.ini");
            ASSERT_GT(old.size(), 3000);
            const QString sink = testsupport::makeFolder(QStringLiteral("sink"));
            QStringList args{QLatin1String(mode), QStringLiteral("--mail-sink"), sink};
            if (QLatin1String(mode) == QLatin1String("--send-mail")) // a small attachment of its own
                args << QStringLiteral("--mail-attach")
                     << testsupport::writeFile(testsupport::makeFolder(QStringLiteral("attach")) + "/note.txt", "a note");
            testsupport::ProgramRun run;
            if (how == Full::SizeLimit) {
                run = runHost(args, old.size() + 64);
            } else {
                volume->fill();
                run = runHost(args);
            }
            EXPECT_EQ(run.exitCode, 1) << qPrintable(run.out) << qPrintable(run.err);
            EXPECT_TRUE(run.err.contains(QLatin1String(mode) + QStringLiteral(" failed"))) << qPrintable(run.err);
            EXPECT_TRUE(run.err.contains(QStringLiteral("could not be saved"))) << qPrintable(run.err);
            EXPECT_TRUE(run.err.contains(how == Full::SizeLimit ? QStringLiteral("File too large")
                                                                : QStringLiteral("No space left on device")))
                << qPrintable(run.err);
            EXPECT_EQ(testsupport::readFile(file), old);
            EXPECT_TRUE(QDir(sink).entryList({QStringLiteral("*.eml")}, QDir::Files).isEmpty());
        }
}

// A settings file whose last line ends in a lone CR (a CR LF file cut before its last
// LF): the sink's account goes on lines of its own, so --send-mail reaches the sink, and
// the user's lines read as they were.
TEST(HostRuns, SendMailWithASettingsFileCutBeforeItsLastLineFeed)
{
    const ScopedEnv config("XDG_CONFIG_HOME", testsupport::makeFolder(QStringLiteral("cut-config")));
    const QString file = settings::configFolder() + QStringLiteral("/lumori deluxe.ini");
    testsupport::writeFile(file, "[WindowState]\r\nMain_Left=120\r\nMain_Top=80\r");
    const QString sink = testsupport::makeFolder(QStringLiteral("cut-sink"));
    const QString note = testsupport::writeFile(testsupport::makeFolder(QStringLiteral("cut-attach")) + "/note.txt", "a note");
    const testsupport::ProgramRun run =
        runHost({QStringLiteral("--send-mail"), QStringLiteral("--mail-sink"), sink, QStringLiteral("--mail-attach"), note});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.out) << qPrintable(run.err);
    EXPECT_TRUE(QFileInfo::exists(sink + QStringLiteral("/1.eml"))) << qPrintable(run.out);
    EXPECT_EQ(settings::getSetting(QStringLiteral("Lumori Deluxe"), QStringLiteral("WindowState"), QStringLiteral("Main_Top")),
              QStringLiteral("80"));
    const QByteArray kept = testsupport::readFile(file);
    EXPECT_TRUE(kept.startsWith("[WindowState]\r\nMain_Left=120\r\nMain_Top=80\r\n")) << kept.toStdString();
}

// The error report's copy of the session log cannot be written (a file stands at the
// name of the copies' folder): the report goes without it, and the run is a failed one.
TEST(HostRuns, ErrorReportWithoutItsLogCopyFails)
{
    const QString data = testsupport::makeFolder(QStringLiteral("data"));
    const ScopedEnv dataHome("XDG_DATA_HOME", data);
    // A fresh data folder: this run's session log is the first of its cycle.
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/lumori")));
    testsupport::writeFile(data + QStringLiteral("/lumori/error-reports"), "not a folder");
    const QString sink = testsupport::makeFolder(QStringLiteral("sink"));
    const testsupport::ProgramRun run = runHost({QStringLiteral("--error-report"), QStringLiteral("--mail-sink"), sink});
    EXPECT_EQ(run.exitCode, 1) << qPrintable(run.out) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(QStringLiteral("--error-report failed: the copy of the session log could not be written")))
        << qPrintable(run.err);
    const QByteArray sent = testsupport::readFile(sink + QStringLiteral("/1.eml"));
    EXPECT_TRUE(sent.contains("Session Log Error Report")) << sent.constData();
    EXPECT_FALSE(sent.contains("Content-Disposition: attachment")) << sent.constData();
}

// Whole runs: exit code 0, so the failures above are the runs' own.
TEST(HostRuns, WholeRunsEndWithZero)
{
    const QString pictures = noisyPictures();
    const QString work = testsupport::makeFolder(QStringLiteral("whole"));
    const QList<QStringList> runs = {
        {QStringLiteral("--export"), pictures, QStringLiteral("--to"), work + QStringLiteral("/disc")},
        {QStringLiteral("--dvd-export"), pictures, QStringLiteral("--to"), work + QStringLiteral("/dvd")},
        {QStringLiteral("--email-images"), pictures, QStringLiteral("--mail-sink"), work + QStringLiteral("/sink")},
        {QStringLiteral("--print"), pictures, QStringLiteral("--pdf"), work + QStringLiteral("/print.pdf")},
        {QStringLiteral("--send-mail"), QStringLiteral("--mail-sink"), work + QStringLiteral("/sink")},
        {QStringLiteral("--error-report"), QStringLiteral("--mail-sink"), work + QStringLiteral("/sink")},
    };
    for (const QStringList& args : runs) {
        const testsupport::ProgramRun run = runHost(args);
        EXPECT_EQ(run.exitCode, 0) << qPrintable(args.first()) << "\n" << qPrintable(run.out) << qPrintable(run.err);
    }
    // The sink kept the three messages, numbered from the lowest free name.
    EXPECT_EQ(QDir(work + QStringLiteral("/sink")).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("1.eml"), QStringLiteral("2.eml"), QStringLiteral("3.eml")}));
}

// Only the session log's disk is full: the runs write their output whole and end with
// 0, saying that log lines were lost; a run that fails for itself still ends with 1.
TEST(HostRuns, AFullSessionLogFailsNoRun)
{
    const QString data = testsupport::makeFolder(QStringLiteral("logdata"));
    const ScopedEnv dataHome("XDG_DATA_HOME", data);
    testsupport::SmallVolume volume(data + QStringLiteral("/lumori"), 512 * 1024);
    if (!volume.mounted())
        GTEST_SKIP() << "this process may not mount a tmpfs";
    const QString pictures = noisyPictures();
    const QString work = testsupport::makeFolder(QStringLiteral("logfull"));
    // A first run sets up the application folder (the disc's supporting files).
    ASSERT_EQ(runHost({QStringLiteral("--export"), pictures, QStringLiteral("--to"), work + QStringLiteral("/first")}).exitCode,
              0);
    volume.fill();
    const QList<QStringList> runs = {
        {QStringLiteral("--export"), pictures, QStringLiteral("--to"), work + QStringLiteral("/disc")},
        {QStringLiteral("--dvd-export"), pictures, QStringLiteral("--to"), work + QStringLiteral("/dvd")},
        {QStringLiteral("--print"), pictures, QStringLiteral("--pdf"), work + QStringLiteral("/print.pdf")},
    };
    bool saidLost = false;
    for (const QStringList& args : runs) {
        const testsupport::ProgramRun run = runHost(args);
        EXPECT_EQ(run.exitCode, 0) << qPrintable(args.first()) << "\n" << qPrintable(run.out) << qPrintable(run.err);
        EXPECT_FALSE(run.err.contains(QStringLiteral("error(s) logged"))) << qPrintable(run.err);
        saidLost = saidLost || run.err.contains(QStringLiteral("could not be written to the session log"));
    }
    EXPECT_TRUE(saidLost);
    EXPECT_EQ(QDir(work + QStringLiteral("/disc/Images")).entryList(QDir::Files).size(), 3);
    EXPECT_GT(QFileInfo(work + QStringLiteral("/print.pdf")).size(), 0);
    // A run that fails for itself still fails.
    const testsupport::ProgramRun failed =
        runHost({QStringLiteral("--export"), pictures, QStringLiteral("--to"), work + QStringLiteral("/limited")}, Limit);
    EXPECT_EQ(failed.exitCode, 1) << qPrintable(failed.out) << qPrintable(failed.err);
    EXPECT_TRUE(failed.err.contains(QStringLiteral("--export failed"))) << qPrintable(failed.err);
}

// The session log and the e-mailing settings file on one full disk (a file-size limit
// that the log reaches at once, or a filled volume): an error that cannot be logged
// stays recorded (on the volume: the settings file that cannot be written), and the
// report of the next error fails in turn inside the click. The run ends with 1 and says why instead of
// aborting, and mails nothing.
TEST(HostRuns, AFullDiskUnderTheLogAndTheSettingsEndsTheRunWithoutAnAbort)
{
    const QString pictures = noisyPictures();
    enum class Full { SizeLimit, SmallVolume };
    for (const Full how : {Full::SizeLimit, Full::SmallVolume}) {
        SCOPED_TRACE(how == Full::SizeLimit ? "size limit" : "full volume");
        const QString data = testsupport::makeFolder(QStringLiteral("full-data"));
        const ScopedEnv dataHome("XDG_DATA_HOME", data);
        // A settings file of its own: only the sink's account, which fits below the limit.
        const ScopedEnv config("XDG_CONFIG_HOME", testsupport::makeFolder(QStringLiteral("full-config")));
        std::optional<testsupport::SmallVolume> volume;
        testsupport::ProgramRun run;
        const QString sink = testsupport::makeFolder(QStringLiteral("full-sink"));
        const QStringList args{QStringLiteral("--email-images"), pictures, QStringLiteral("--mail-sink"), sink};
        if (how == Full::SizeLimit) {
            run = runHost(args, 512);
        } else {
            volume.emplace(data + QStringLiteral("/lumori"), 512 * 1024);
            if (!volume->mounted()) {
                std::printf("skipped the full volume: this process may not mount a tmpfs\n");
                continue;
            }
            // A first run sets up the data folder and its session log; the settings file
            // is then to be written again onto the filled volume.
            ASSERT_EQ(runHost(args).exitCode, 0);
            ASSERT_TRUE(QFile::remove(data + QStringLiteral("/lumori/emailimages.kvx")));
            for (const QString& eml : QDir(sink).entryList({QStringLiteral("*.eml")}, QDir::Files))
                ASSERT_TRUE(QFile::remove(sink + u'/' + eml));
            volume->fill();
            run = runHost(args);
        }
        EXPECT_EQ(run.exitCode, 1) << qPrintable(run.out) << qPrintable(run.err);
        EXPECT_TRUE(run.err.contains(QStringLiteral("the run ended on an error that could not be reported: 61 - ")))
            << qPrintable(run.err);
        EXPECT_FALSE(run.err.contains(QStringLiteral("terminate"))) << qPrintable(run.err);
        EXPECT_TRUE(QDir(sink).entryList({QStringLiteral("*.eml")}, QDir::Files).isEmpty());
        if (how == Full::SmallVolume) {
            EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/lumori/emailimages.kvx")));
        }
    }
}

// --info's default album in the temporary folder is made as a new file: a link planted
// at its name (leading nowhere) is refused, and nothing is created where it leads.
TEST(HostRuns, InfoNeverCreatesItsAlbumThroughALink)
{
    const QString tmp = testsupport::makeFolder(QStringLiteral("info-tmp"));
    const ScopedEnv tmpDir("TMPDIR", tmp);
    const QString target = testsupport::makeFolder(QStringLiteral("info-elsewhere")) + QStringLiteral("/album.mdb");
    ASSERT_TRUE(QFile::link(target, tmp + QStringLiteral("/lumori-info-album.mdb")));
    const QString picture = noisyPictures() + QStringLiteral("/noise 1.jpg");
    const testsupport::ProgramRun run = runHost({QStringLiteral("--info"), picture});
    EXPECT_EQ(run.exitCode, 1) << qPrintable(run.out) << qPrintable(run.err);
    EXPECT_TRUE(run.err.contains(QStringLiteral("Database already exists."))) << qPrintable(run.err);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo(tmp + QStringLiteral("/lumori-info-album.mdb")).isSymLink());
}

// Links planted in the disc folder under the names of the disc's supporting files are
// replaced by the files, as every output replaces a link at its name.
TEST(HostRuns, ExportReplacesLinksAtTheSupportingFilesNames)
{
    const QString pictures = noisyPictures();
    const QString disc = testsupport::makeFolder(QStringLiteral("linked-disc"));
    const QString elsewhere = testsupport::makeFolder(QStringLiteral("linked-elsewhere"));
    const QString mine = testsupport::writeFile(elsewhere + QStringLiteral("/mine.txt"), "a file of the user's");
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/nowhere"), disc + QStringLiteral("/autorun.inf")));
    ASSERT_TRUE(QFile::link(mine, disc + QStringLiteral("/_ISource2.dll")));
    const testsupport::ProgramRun run = runHost({QStringLiteral("--export"), pictures, QStringLiteral("--to"), disc});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.out) << qPrintable(run.err);
    for (const char* name : {"/autorun.inf", "/_ISource2.dll"}) {
        const QFileInfo file(disc + QLatin1String(name));
        EXPECT_FALSE(file.isSymLink()) << name;
        EXPECT_TRUE(file.isFile()) << name;
    }
    EXPECT_TRUE(testsupport::readFile(disc + QStringLiteral("/autorun.inf")).startsWith("[autorun]"));
    EXPECT_EQ(testsupport::readFile(mine), QByteArray("a file of the user's"));
    EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/nowhere")));
}

// ---- every form with a settings file it cannot keep ----
//
// The per-user settings file is read-only in a read-only folder, marked read-only in a
// folder the user may write (a mark of the user's, whoever runs), a FIFO, or a folder:
// each form runs to its end by itself (no signal, no sanitizer report) and tells the
// user at most once that the settings could not be kept; the browser, which keeps its
// divider's position from the layout it runs while it is shown, tells it once, and the
// e-mailing host, which must keep its sink's account, fails saying so. The session log
// holds one error entry at most, however many pictures the form shows (the thumbnail
// cache works without its record). The file stays as it was.

namespace {

enum class Unkept { ReadOnly, ReadOnlyFile, Fifo, Folder };
const char* const UnkeptNames[] = {"read-only", "read-only file", "FIFO", "folder"};

struct FormRun {
    const char* name;
    QStringList args;  // "PICTURES" and "OUT" stand for the test's folders
    bool saysItOnce;   // the run keeps a setting, so it must say once that it cannot
    int exitCode;      // its exit code when it cannot
};

void PrintTo(const FormRun& f, std::ostream* os) { *os << f.name; }

const FormRun FormRuns[] = {
    {"browser", {"PICTURES"}, true, 0},
    {"grid", {"--grid", "PICTURES"}, false, 0},
    {"printManager", {"--print-manager", "PICTURES"}, false, 0},
    {"textSelector", {"--textsel"}, false, 0},
    {"slideShow", {"--slideshow", "PICTURES"}, false, 0},
    {"pictureSetExport", {"--export", "PICTURES", "--to", "OUT"}, false, 0},
    {"dvdExport", {"--dvd-export", "PICTURES", "--to", "OUT"}, false, 0},
    {"emailing", {"--email-images", "PICTURES", "--mail-sink", "OUT"}, true, 1},
};

// True when a run as the super-user can be kept from writing into a folder: a user
// namespace of its own leaves it without the right to override a file's mode there.
void dropOverride()
{
    if (::geteuid() == 0)
        (void)::unshare(CLONE_NEWUSER);
}

bool readOnlyHolds(const QString& file)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        dropOverride();
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK);
        ::_exit(fd < 0 ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The messages of the session logs in `data` whose text names `path` (the settings file,
// or its folder that refuses a new file).
int messagesNaming(const QString& data, const QString& path)
{
    int n = 0;
    for (const QFileInfo& log : QDir(data + QStringLiteral("/lumori")).entryInfoList({QStringLiteral("*.txt")}, QDir::Files)) {
        const QStringList lines = QString::fromUtf8(testsupport::readFile(log.filePath())).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // A message's own entry (copies in later error entries are indented).
            if (lines[i].startsWith(u'\t') || !lines[i].contains(QStringLiteral(" MESSAGE TO USER: ")))
                continue;
            for (qsizetype j = i + 1; j < lines.size() && j < i + 12; ++j)
                if (lines[j].contains(path)) {
                    ++n;
                    break;
                }
        }
    }
    return n;
}

// The error entries of the session logs in `data`.
int errorEntries(const QString& data)
{
    int n = 0;
    for (const QFileInfo& log : QDir(data + QStringLiteral("/lumori")).entryInfoList({QStringLiteral("*.txt")}, QDir::Files))
        n += int(testsupport::readFile(log.filePath()).count(" Error Entry Start. "));
    return n;
}

class FormsWithUnkeptSettings : public ::testing::TestWithParam<FormRun> {};

TEST_P(FormsWithUnkeptSettings, EndByThemselvesAndSayItOnce)
{
    const FormRun& form = GetParam();
    const QString pictures = testsupport::makeFolder(QStringLiteral("pictures"));
    for (int i = 1; i <= 3; ++i) {
        QImage img(160, 120, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i * 100, 200, 200));
        ASSERT_TRUE(img.save(pictures + QStringLiteral("/picture %1.jpg").arg(i), "JPEG"));
    }
    struct Run {
        Unkept kind;
        QString root, settings;
        std::unique_ptr<QProcess> process;
    };
    std::vector<Run> runs;
    for (Unkept kind : {Unkept::ReadOnly, Unkept::ReadOnlyFile, Unkept::Fifo, Unkept::Folder}) {
        Run r{kind, testsupport::makeFolder(QStringLiteral("%1 %2").arg(QLatin1String(form.name),
                                                                    QLatin1String(UnkeptNames[int(kind)]))), {}, {}};
        for (const char* sub : {"config/lumori", "data", "tmp", "runtime", "out"})
            ASSERT_TRUE(QDir().mkpath(r.root + u'/' + QLatin1String(sub)));
        ::chmod(QFile::encodeName(r.root + QStringLiteral("/runtime")).constData(), 0700);
        r.settings = r.root + QStringLiteral("/config/lumori/lumori deluxe.ini");
        const QByteArray name = QFile::encodeName(r.settings);
        switch (kind) {
        case Unkept::ReadOnly:
            testsupport::writeFile(r.settings, "[WindowState]\nkept=1\n");
            ::chmod(name.constData(), 0444);
            ::chmod(QFile::encodeName(r.root + QStringLiteral("/config/lumori")).constData(), 0555);
            if (!readOnlyHolds(r.settings)) {
                std::printf("(the read-only case is left out: this user may write a read-only folder)\n");
                continue;
            }
            break;
        case Unkept::ReadOnlyFile:
            testsupport::writeFile(r.settings, "[WindowState]\nkept=1\n");
            ::chmod(name.constData(), 0444);
            break;
        case Unkept::Fifo: ASSERT_EQ(::mkfifo(name.constData(), 0600), 0); break;
        case Unkept::Folder: ASSERT_TRUE(QDir().mkdir(r.settings)); break;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), r.root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), r.root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), r.root + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("TMPDIR"), r.root + QStringLiteral("/tmp"));
        QStringList args;
        for (const QString& a : form.args)
            args << (a == QLatin1String("PICTURES") ? pictures : a == QLatin1String("OUT") ? r.root + QStringLiteral("/out") : a);
        args << QStringLiteral("--offscreen");
        r.process = std::make_unique<QProcess>();
        r.process->setProcessEnvironment(env);
        if (kind == Unkept::ReadOnly)
            r.process->setChildProcessModifier(dropOverride);
        r.process->start(Program, args);
        runs.push_back(std::move(r));
    }
    // The runs side by side, each waited for to its end.
    for (Run& r : runs) {
        SCOPED_TRACE(UnkeptNames[int(r.kind)]);
        QProcess& p = *r.process;
        ASSERT_TRUE(p.waitForFinished(testsupport::ChildProgramAllowanceMs)) << "did not end by itself";
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << qPrintable(err);
        EXPECT_EQ(p.exitCode(), form.exitCode) << qPrintable(out) << qPrintable(err);
        EXPECT_FALSE(err.contains(QStringLiteral("Sanitizer")) || err.contains(QStringLiteral("runtime error")))
            << qPrintable(err);
        EXPECT_FALSE(err.contains(QStringLiteral("inside a layout or paint pass"))) << qPrintable(err);
        const int said = messagesNaming(r.root + QStringLiteral("/data"), r.root + QStringLiteral("/config/lumori")) +
                         int(err.count(QStringLiteral("could not be saved: ")));
        EXPECT_EQ(said, form.saysItOnce ? 1 : 0) << qPrintable(err);
        // One failure, one entry, however many pictures the form shows.
        EXPECT_LE(errorEntries(r.root + QStringLiteral("/data")), 1);
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(r.settings).constData(), &st), 0);
        switch (r.kind) {
        case Unkept::ReadOnly:
        case Unkept::ReadOnlyFile:
            EXPECT_EQ(testsupport::readFile(r.settings), QByteArray("[WindowState]\nkept=1\n"));
            EXPECT_EQ(st.st_mode & 07777, mode_t(0444));
            break;
        case Unkept::Fifo: EXPECT_TRUE(S_ISFIFO(st.st_mode)); break;
        case Unkept::Folder: EXPECT_TRUE(S_ISDIR(st.st_mode)); break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(HostRuns, FormsWithUnkeptSettings, ::testing::ValuesIn(FormRuns),
                         [](const ::testing::TestParamInfo<FormRun>& i) { return std::string(i.param.name); });

} // namespace
