// scripts/test-whole passes only when every program ran every way and passed: it fails
// when it found no program to run, when a way is not one it knows (before running
// anything), and when a program fails.

#include "tests/common/TestSupport.h"
#include "tests/common/WidgetTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// A build folder whose bin holds stand-in test programs: name, exit code.
QString buildWith(const QString& name, const QList<std::pair<QString, int>>& programs)
{
    const QString build = testsupport::makeFolder(name);
    QDir().mkpath(build + QStringLiteral("/bin"));
    for (const auto& [program, code] : programs) {
        const QString path = build + QStringLiteral("/bin/") + program;
        // Each run notes "ran", its name, its temporary folder, its arguments and whether
        // it was told it runs whole.
        testsupport::writeFile(path, QStringLiteral("#!/bin/sh\necho \"ran $(basename \"$0\") $TMPDIR $* "
                                                    "whole=$LUMORI_WHOLE_RUN\" >> "
                                                    "\"$(dirname \"$0\")/../ran\"\nexit %1\n")
                                         .arg(code)
                                         .toUtf8());
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    }
    return build;
}

testsupport::ProgramRun testWhole(const QString& build, const QString& ways, const QString& jobs = QStringLiteral("2"))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUMORI_TEST_BUILD"), build);
    env.insert(QStringLiteral("LUMORI_WHOLE_WAYS"), ways);
    env.insert(QStringLiteral("LUMORI_WHOLE_JOBS"), jobs);
    env.insert(QStringLiteral("LUMORI_WHOLE_SEED"), QStringLiteral("1"));
    env.insert(QStringLiteral("TMPDIR"), build);
    return testsupport::runProgram(QStringLiteral(LUMORI_SOURCE_DIR "/scripts/test-whole"), {}, env);
}

int runs(const QString& build)
{
    return testsupport::readFile(build + QStringLiteral("/ran")).count("ran ");
}

QStringList ranLines(const QString& build)
{
    return QString::fromUtf8(testsupport::readFile(build + QStringLiteral("/ran"))).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(TestWhole, PassesWhenEveryProgramPassedEveryWay)
{
    const QString build = buildWith(QStringLiteral("pass"), {{"test_one", 0}, {"test_two", 0}});
    const auto run = testWhole(build, QStringLiteral("order shuffle oddtmp"));
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(run.out.contains(QLatin1String("all passed"))) << run.out;
    EXPECT_EQ(runs(build), 6);
    // Each program is told that it runs whole (after ctest ran its cases one by one).
    for (const QString& l : ranLines(build))
        EXPECT_TRUE(l.endsWith(QStringLiteral(" whole=1"))) << l;
}

TEST(TestWhole, FailsWhenItRanNothingOrWasGivenAnUnknownWay)
{
    const struct {
        const char* name;
        QList<std::pair<QString, int>> programs;
        const char* ways;
        const char* says;
    } cases[] = {
        {"none", {}, "order shuffle oddtmp", "no test program"},
        {"not-programs", {{"helper", 0}}, "order", "no test program"},
        {"misspelt", {{"test_fails", 1}}, "shufle", "unknown way \"shufle\""},
        {"one-misspelt", {{"test_passes", 0}}, "order shufle", "unknown way \"shufle\""},
        {"no-way", {{"test_passes", 0}}, " ", "no way"},
        {"fails", {{"test_passes", 0}, {"test_fails", 1}}, "order", "failures"},
    };
    for (const auto& c : cases) {
        const QString build = buildWith(QString::fromLatin1(c.name), c.programs);
        const auto run = testWhole(build, QString::fromLatin1(c.ways));
        EXPECT_NE(run.exitCode, 0) << c.name << '\n' << run.out << run.err;
        EXPECT_FALSE(run.out.contains(QLatin1String("all passed"))) << c.name << '\n' << run.out;
        EXPECT_TRUE((run.out + run.err).contains(QLatin1String(c.says))) << c.name << '\n' << run.out << run.err;
        if (QLatin1String(c.name) != QLatin1String("fails")) {
            EXPECT_EQ(runs(build), 0) << c.name;
        }
    }
}

// The one run that does all three: each program once, shuffled, in a temporary folder
// whose path holds a dot, a blank and a non-ASCII letter.
TEST(TestWhole, AllIsOneShuffledRunInAnOddFolder)
{
    const QString build = buildWith(QStringLiteral("all"), {{"test_one", 0}, {"test_two", 0}});
    const auto run = testWhole(build, QStringLiteral("all"));
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(run.out.contains(QLatin1String("all passed"))) << run.out;
    const QStringList lines = ranLines(build);
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n');
    for (const QString& l : lines) {
        EXPECT_TRUE(l.contains(QStringLiteral("/a.b c/\u00e9 "))) << l;
        EXPECT_TRUE(l.contains(QStringLiteral("--gtest_shuffle --gtest_random_seed=1"))) << l;
    }
}

// After a ctest run, the programs whose cases took longest start first.
TEST(TestWhole, TheLongestProgramsStartFirst)
{
    const QString build = buildWith(QStringLiteral("cost"), {{"test_a_quick", 0}, {"test_b_slow", 0}, {"test_c_mid", 0}});
    testsupport::writeFile(build + QStringLiteral("/CTestTestfile.cmake"),
                           QStringLiteral("add_test(Quick.Case \"%1/bin/test_a_quick\")\n"
                                          "add_test(Slow.One \"%1/bin/test_b_slow\")\n"
                                          "add_test(Slow.Two \"%1/bin/test_b_slow\")\n"
                                          "add_test(Mid.Case \"%1/bin/test_c_mid\")\n")
                               .arg(build)
                               .toUtf8());
    QDir().mkpath(build + QStringLiteral("/Testing/Temporary"));
    testsupport::writeFile(build + QStringLiteral("/Testing/Temporary/CTestCostData.txt"),
                           "Quick.Case 1 0.5\nSlow.One 1 20\nSlow.Two 1 30\nMid.Case 1 40\n---\n");
    const auto run = testWhole(build, QStringLiteral("order"), QStringLiteral("1"));
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const QStringList lines = ranLines(build);
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n');
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("ran test_b_slow "))) << lines.join(u'\n');
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("ran test_c_mid "))) << lines.join(u'\n');
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("ran test_a_quick "))) << lines.join(u'\n');
}
