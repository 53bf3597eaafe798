// lumori-host's command line: --help prints the usage and ends; an unknown option
// prints it as an error and ends with a failure, opening no window (offscreen, a run
// that opened the browser would never end by itself).

#include "tests/common/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace {

testsupport::ProgramRun host(const QStringList& args)
{
    return testsupport::runProgram(QStringLiteral(LUMORI_HOST_PROGRAM), args, 60000);
}

} // namespace

TEST(HostUsage, HelpPrintsTheFormsAndEnds)
{
    for (const QString& flag : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const auto run = host({flag});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        for (const char* form : {"--print-manager", "--export", "--dvd-export", "--email-images", "--textsel",
                                 "--select-folder", "--size-dialog", "--menu grid|tree", "--slideshow",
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
