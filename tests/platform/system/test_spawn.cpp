// Starting another program: what the started program holds of the caller.

#include "platform/system/Spawn.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The descriptor numbers a program started by the routine finds open, as it lists them.
QList<int> descriptorsOfAStartedProgram(const QString& listFile, os::SpawnOptions options = {})
{
    const pid_t pid = os::spawnProgram(QStringLiteral("/bin/sh"),
                                       {QStringLiteral("-c"), QStringLiteral("ls /proc/$$/fd > \"$1\""),
                                        QStringLiteral("sh"), listFile},
                                       options);
    EXPECT_GT(pid, 0);
    EXPECT_EQ(waitFor(pid), 0);
    QList<int> fds;
    for (const QByteArray& line : testsupport::readFile(listFile).split('\n'))
        if (!line.isEmpty())
            fds << line.toInt();
    return fds;
}

} // namespace

// A descriptor the caller opened without close-on-exec (as a library may) stays with the
// caller; standard input, output and error reach the program.
TEST(Spawn, AProgramHoldsNoDescriptorOfTheCallerBeyondItsStandardOnes)
{
    const QString folder = testsupport::makeFolder(QStringLiteral("spawn-fds"));
    const QByteArray kept = QFile::encodeName(folder + QStringLiteral("/open.txt"));
    const int leaked = ::open(kept.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(leaked, 3);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const QList<int> fds = descriptorsOfAStartedProgram(folder + QStringLiteral("/list.txt"));
    EXPECT_FALSE(fds.contains(leaked)) << leaked;
    EXPECT_FALSE(fds.contains(pipeFds[0]) || fds.contains(pipeFds[1]));
    for (int standard : {0, 1, 2})
        EXPECT_TRUE(fds.contains(standard)) << standard;
    ::close(leaked);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

// A descriptor handed over on purpose becomes the program's standard input or output.
TEST(Spawn, DescriptorsGivenAsInputAndOutputReachTheProgram)
{
    const QString folder = testsupport::makeFolder(QStringLiteral("spawn-io"));
    const QString input = testsupport::writeFile(folder + QStringLiteral("/in.txt"), "through the pipe\n");
    const int in = ::open(QFile::encodeName(input).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    os::SpawnOptions options;
    options.input = in;
    options.output = pipeFds[1];
    options.discardErrors = true;
    const pid_t pid = os::spawnProgram(QStringLiteral("/bin/cat"), {}, options);
    ASSERT_GT(pid, 0);
    ::close(pipeFds[1]);
    QByteArray got;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        ASSERT_GT(n, 0);
        got.append(buffer, n);
    }
    EXPECT_EQ(waitFor(pid), 0);
    EXPECT_EQ(got, QByteArray("through the pipe\n"));
    ::close(pipeFds[0]);
    ::close(in);
}
