// lumori-host's command line: --help prints the usage and ends; an unknown option, or
// an option whose value is missing (the next option in its place), prints it as an
// error and ends with a failure, opening no window (offscreen, a run that opened the
// browser would never end by itself). On a platform that shows nothing a run ends by
// itself without --offscreen, and so does one where no display is named. An empty value
// is a missing value.

#include "host/BrowserHost.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WidgetTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

testsupport::ProgramRun host(const QStringList& args)
{
    return testsupport::runProgram(QStringLiteral(LUMORI_HOST_PROGRAM), args);
}

// The current folder changed to `folder` while the object lives.
struct InFolder {
    QString before = QDir::currentPath();
    bool entered;
    explicit InFolder(const QString& folder) : entered(QDir::setCurrent(folder)) {}
    ~InFolder() { QDir::setCurrent(before); }
};

// A command line whose option `missing` lacks its value: refused with the usage, status 2.
struct MissingValue {
    QStringList args;
    const char* missing;
};

void expectRefused(const MissingValue& c)
{
    const auto run = host(c.args);
    EXPECT_EQ(run.exitCode, 2) << c.args.join(' ').toStdString() << '\n' << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("Usage: lumori-host"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String(c.missing))) << c.missing << '\n' << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
}

} // namespace

TEST(HostUsage, HelpPrintsTheFormsAndEnds)
{
    for (const QString& flag : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const auto run = host({flag});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        for (const char* form : {"--print-manager", "--landscape", "--export", "--dvd-export", "--email-images",
                                 "--textsel", "--select-folder", "--size-dialog", "--menu grid|tree", "--slideshow",
                                 "--check-updates", "--error-report", "--screenshot FILE"})
            EXPECT_TRUE(run.out.contains(QLatin1String(form))) << form;
        EXPECT_TRUE(run.err.isEmpty()) << run.err;
    }
}

TEST(HostUsage, AnUnknownOptionOrAMissingValueIsRefused)
{
    for (const QStringList& args : {QStringList{"--offscreen", "--frobnicate"}, QStringList{"--offscreen", "--grid"},
                                    QStringList{"--offscreen", "/tmp", "/usr"}}) {
        const auto run = host(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(' ') << run.err;
        EXPECT_TRUE(run.err.contains(QLatin1String("Usage: lumori-host"))) << run.err;
        EXPECT_TRUE(run.err.contains(args.last())) << run.err;
        EXPECT_TRUE(run.out.isEmpty()) << run.out;
    }
}

TEST(HostUsage, TheNextOptionIsNoValue)
{
    // Run in a folder of its own: a value taken wrongly would be a file "--offscreen" here.
    const QString here = testsupport::makeFolder(QStringLiteral("usage"));
    const QString pictures = here + QStringLiteral("/pictures");
    ASSERT_GT(lumorihost::makeSamplePictures(pictures, 320), 0);
    const InFolder in(here);
    ASSERT_TRUE(in.entered);
    const MissingValue cases[] = {
        {{"--print", pictures, "--pdf", "--offscreen"}, "--pdf"},
        {{"--check-updates", "--offscreen"}, "--check-updates"},
        {{"--export", pictures, "--to", "--offscreen"}, "--to"},
        {{"--offscreen", "--textsel", "--screenshot", "--offscreen"}, "--screenshot"},
        {{"--offscreen", "--grid", "--select", "1-3"}, "--grid"},
    };
    for (const auto& c : cases)
        expectRefused(c);
    EXPECT_FALSE(QFile::exists(here + QStringLiteral("/--offscreen")));
    EXPECT_FALSE(QFile::exists(here + QStringLiteral("/--offscreen.png")));
}

TEST(HostUsage, APlatformThatShowsNothingEndsTheRunWithoutOffscreen)
{
    const QString here = testsupport::makeFolder(QStringLiteral("platform"));
    const QString pictures = here + QStringLiteral("/pictures");
    ASSERT_GT(lumorihost::makeSamplePictures(pictures, 320), 0);
    const QByteArray before = qgetenv("QT_QPA_PLATFORM");
    struct Back {
        QByteArray value;
        ~Back() { qputenv("QT_QPA_PLATFORM", value); }
    } back{before};
    for (const char* platform : {"offscreen", "minimal"}) {
        qputenv("QT_QPA_PLATFORM", platform); // the host inherits it
        const QString pdf = here + QStringLiteral("/%1.pdf").arg(QLatin1String(platform));
        const auto run = host({"--print", pictures, "--pdf", pdf});
        EXPECT_EQ(run.exitCode, 0) << platform << '\n' << run.err.toStdString();
        EXPECT_GT(QFileInfo(pdf).size(), 0) << platform;
    }
}

TEST(HostUsage, AnEmptyValueIsAMissingValue)
{
    // Run in a folder of its own: a value taken wrongly would open the home folder or
    // write a file here.
    const QString here = testsupport::makeFolder(QStringLiteral("empty-values"));
    const InFolder in(here);
    ASSERT_TRUE(in.entered);
    const MissingValue cases[] = {
        {{"--screenshot", ""}, "--screenshot"},
        {{"--grid", ""}, "--grid"},
        {{"--grid", here, "--select", ""}, "--select"},
        {{"--grid", here, "--focus", ""}, "--focus"},
        {{"--grid", here, "--hover", ""}, "--hover"},
        {{"--grid", here, "--fullscreen", ""}, "--fullscreen"},
        {{"--grid", here, "--menu", ""}, "--menu"},
        {{"--hint", ""}, "--hint"},
        {{"--file-work", ""}, "--file-work"},
        {{"--slideshow", ""}, "--slideshow"},
        {{"--slideshow", here, "--transition", ""}, "--transition"},
        {{"--export", here, "--to", ""}, "--to"},
        {{"--make-samples", ""}, "--make-samples"},
        {{"--send-mail", "--mail-sink", ""}, "--mail-sink"},
        {{"--send-mail", "--mail-to", ""}, "--mail-to"},
        {{"--send-mail", "--mail-subject", ""}, "--mail-subject"},
        {{"--send-mail", "--mail-attach", ""}, "--mail-attach"},
        {{"--make-wild-files", ""}, "--make-wild-files"},
        {{"--exif", ""}, "--exif"},
        {{"--info", ""}, "--info"},
        {{"--info", here + "/a.jpg", "--album", ""}, "--album"},
        {{"--make-exif-sample", ""}, "--make-exif-sample"},
        {{"--tree-work", ""}, "--tree-work"},
        {{"--check-updates", ""}, "--check-updates"},
        {{"--print", here, "--pdf", ""}, "--pdf"},
        {{""}, "''"}, // an empty FOLDER
    };
    for (const auto& c : cases)
        expectRefused({QStringList{QStringLiteral("--offscreen")} + c.args, c.missing});
    EXPECT_TRUE(QDir(here).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST(HostUsage, WithoutADisplayEveryModeRunsOffscreen)
{
    // No display named and no platform chosen: the host shows nothing and ends by itself
    // (a run that waited for a display would abort in the platform plugin).
    const QString here = testsupport::makeFolder(QStringLiteral("no-display"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    const QString pictures = here + QStringLiteral("/pictures");
    const QString pic = here + QStringLiteral("/sample.jpg");
    const struct {
        QStringList args;
        QString writes; // a file the run writes, or empty
    } cases[] = {
        {{"--make-samples", pictures}, pictures + "/"},
        {{"--make-exif-sample", pic}, pic},
        {{"--exif", pic}, {}},
        {{pictures}, {}}, // the browser
        {{"--grid", pictures, "--screenshot", here + "/grid.png"}, here + "/grid.png"},
        {{"--print", pictures, "--pdf", here + "/print.pdf"}, here + "/print.pdf"},
    };
    for (const auto& c : cases) {
        const auto run = testsupport::runProgram(QStringLiteral(LUMORI_HOST_PROGRAM), c.args, env);
        EXPECT_EQ(run.exitCode, 0) << c.args.join(' ').toStdString() << '\n' << run.err.toStdString();
        if (c.writes.endsWith(u'/')) {
            EXPECT_FALSE(QDir(c.writes).isEmpty()) << c.writes.toStdString();
        } else if (!c.writes.isEmpty()) {
            EXPECT_GT(QFileInfo(c.writes).size(), 0) << c.writes.toStdString();
        }
    }
}
