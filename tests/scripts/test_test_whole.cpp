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
        testsupport::writeFile(path, QStringLiteral("#!/bin/sh\necho ran >> \"$(dirname \"$0\")/../ran\"\nexit %1\n")
                                         .arg(code)
                                         .toUtf8());
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    }
    return build;
}

testsupport::ProgramRun testWhole(const QString& build, const QString& ways)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUMORI_TEST_BUILD"), build);
    env.insert(QStringLiteral("LUMORI_WHOLE_WAYS"), ways);
    env.insert(QStringLiteral("LUMORI_WHOLE_SEED"), QStringLiteral("1"));
    env.insert(QStringLiteral("TMPDIR"), build);
    return testsupport::runProgram(QStringLiteral(LUMORI_SOURCE_DIR "/scripts/test-whole"), {}, env);
}

int runs(const QString& build)
{
    return testsupport::readFile(build + QStringLiteral("/ran")).count("ran");
}

} // namespace

TEST(TestWhole, PassesWhenEveryProgramPassedEveryWay)
{
    const QString build = buildWith(QStringLiteral("pass"), {{"test_one", 0}, {"test_two", 0}});
    const auto run = testWhole(build, QStringLiteral("order shuffle oddtmp"));
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(run.out.contains(QLatin1String("all passed"))) << run.out;
    EXPECT_EQ(runs(build), 6);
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
