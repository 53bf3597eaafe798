// The built program, run as a disc would run it: from its own folder's copy, from
// another current folder, with and without a copy already running.

#include "tests/common/TestSupport.h"
#include "wrapper/MainLoop.h"
#include "tests/common/Allowance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A disc folder with a copy of the program and a stand-in player that writes its
// arguments, one a line, beside itself, and runs on until the test lets it end (a file
// "release" beside it; at most the allowance of a child program).
QString makeDisc()
{
    const QString disc = QDir(testsupport::makeFolder("disc")).canonicalPath();
    const auto exec = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    if (!QFile::copy(QStringLiteral(VANTREL_PROGRAM), disc + "/Vantrel"))
        return {};
    QFile::setPermissions(disc + "/Vantrel", exec);
    testsupport::writeFile(disc + "/Pivash",
                           "#!/bin/sh\n"
                           "[ \"$(cut -d' ' -f6 /proc/$$/stat)\" = \"$$\" ] && touch \"$(dirname \"$0\")/own-session\"\n"
                           "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/recorded.tmp\"\n"
                           "mv \"$(dirname \"$0\")/recorded.tmp\" \"$(dirname \"$0\")/recorded.txt\"\n"
                           "i=0\nwhile [ ! -e \"$(dirname \"$0\")/release\" ] && [ $i -lt "
                           + QByteArray::number(testsupport::ChildProgramAllowanceMs / 100)
                           + " ]; do sleep 0.1; i=$((i + 1)); done\n"
                           "touch \"$(dirname \"$0\")/ended\"\n");
    QFile::setPermissions(disc + "/Pivash", exec);
    return disc;
}

struct ProcessRun
{
    int exitCode = -1;
    QByteArray err;
};

ProcessRun runFrom(const QString& program, const QString& currentFolder,
                   const QProcessEnvironment& extra = QProcessEnvironment())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(currentFolder);
    p.start(program, {QStringLiteral("ignored"), QStringLiteral("/S")});
    ProcessRun r;
    if (!p.waitForFinished(testsupport::ChildProgramAllowanceMs) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.err = p.readAllStandardError();
    return r;
}

QByteArray waitForFile(const QString& path)
{
    testsupport::waitUntil([&] { return QFile::exists(path); });
    return testsupport::readFile(path);
}

// Lets the disc's player end, and waits until it has.
void releasePlayer(const QString& disc)
{
    testsupport::writeFile(disc + "/release", "");
    EXPECT_TRUE(testsupport::waitUntil([&] { return QFile::exists(disc + "/ended"); }));
}

} // namespace

TEST(VantrelProcess, StartsThePlayerOfItsOwnFolderWithExactlyItsTwoArguments)
{
    const QString disc = makeDisc();
    ASSERT_FALSE(disc.isEmpty());
    const QString elsewhere = testsupport::makeFolder("elsewhere");
    // A decoy in the current folder must not be the one started.
    QFile::copy(disc + "/Pivash", elsewhere + "/Pivash");
    const ProcessRun r = runFrom(disc + "/Vantrel", elsewhere);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(waitForFile(disc + "/recorded.txt"), QByteArray("/S\nAUTORUN\n"));
    EXPECT_FALSE(QFile::exists(elsewhere + "/recorded.txt"));
    EXPECT_TRUE(QFile::exists(disc + "/own-session")); // the player leads a session of its own
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    // The player runs on and does not hold the lock: another copy could start.
    const int fd = ::open(vantrel::lockFilePath().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(QFile::exists(disc + "/ended"));
    ::close(fd);
    releasePlayer(disc);
}

TEST(VantrelProcess, ASecondCopyEndsAtOnceAndStartsNothing)
{
    const QString disc = makeDisc();
    ASSERT_FALSE(disc.isEmpty());
    const std::string lockPath = vantrel::lockFilePath();
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const ProcessRun r = runFrom(disc + "/Vantrel", testsupport::makeFolder("elsewhere"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    QThread::msleep(300);
    EXPECT_FALSE(QFile::exists(disc + "/recorded.txt"));
    ::close(fd);

    // Once the lock is free again, the program runs.
    EXPECT_EQ(runFrom(disc + "/Vantrel", testsupport::makeFolder("elsewhere")).exitCode, 0);
    EXPECT_EQ(waitForFile(disc + "/recorded.txt"), QByteArray("/S\nAUTORUN\n"));
    releasePlayer(disc);
}

TEST(VantrelProcess, AMissingLibraryWithNoOneToAskIsReportedAndNothingRuns)
{
    const QString disc = makeDisc();
    ASSERT_FALSE(disc.isEmpty());
    const auto exec = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QFile::setPermissions(testsupport::writeFile(disc + "/Install/setup", "#!/bin/sh\ntouch \"$0.ran\"\n"), exec);
    // A broken file of the same name, found first, stands for a missing library.
    const QString broken = testsupport::makeFolder("broken");
    testsupport::writeFile(broken + "/libexiv2.so.27", "");
    for (const char* display : {"", ":99"}) { // none, and one that cannot be reached
        SCOPED_TRACE(display);
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("LD_LIBRARY_PATH"), broken);
        if (*display) {
            extra.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
            extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        }
        const ProcessRun r = runFrom(disc + "/Vantrel", testsupport::makeFolder("elsewhere"), extra);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The question names the installer, and no one answers it.
        EXPECT_TRUE(r.err.contains("\"" + QFile::encodeName(disc) + "/Install/setup\" now?")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("Vantrel: no one can answer without a display: No")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("Vantrel: Installation of required components failed. Slide show cannot run\n"))
            << r.err.toStdString();
        QThread::msleep(200);
        EXPECT_FALSE(QFile::exists(disc + "/Install/setup.ran"));
        EXPECT_FALSE(QFile::exists(disc + "/recorded.txt"));
    }
}
