#include "platform/mail/Process.h"
#include "platform/mail/Attachments.h"
#include "platform/mail/Message.h"

#include "platform/automation/FileNames.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace mail {

namespace {

// A started program that is not waited for any more is reaped when it ends, so that it
// leaves no zombie; it is never killed.
void reapWhenDone(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Starts path with args, every argument as the file-name layer's bytes (a path that is
// not valid UTF-8 reaches the program as it stands on the disk). Standard input is
// empty; standard output goes nowhere unless keepOutput; standard error is shared.
// The child starts with the default handling of the usual signals and none blocked.
pid_t spawn(const QString& path, const QStringList& args, bool keepOutput, int* error)
{
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(args.size()) + 1);
    bytes.push_back(fsname::encode(path));
    for (const QString& a : args)
        bytes.push_back(fsname::encode(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!keepOutput)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGALRM, SIGXCPU, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv.front(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        if (error)
            *error = rc;
        return -1;
    }
    return pid;
}

} // namespace

bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

QString findProgram(const QString& name)
{
    if (name.isEmpty())
        return {};
    if (name.contains(u'/')) {
        const QByteArray bytes = fsname::encode(name);
        struct stat st {};
        if (::stat(bytes.constData(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(bytes.constData(), X_OK) != 0)
            return {};
        return absoluteFilePath(name);
    }
    return QStandardPaths::findExecutable(name);
}

RunResult runProgram(const QString& program, const QStringList& args, int waitMs)
{
    RunResult r;
    const QString path = findProgram(program);
    if (path.isEmpty()) {
        r.errorText = QStringLiteral("Program not found: ") + program;
        return r;
    }
    int error = 0;
    const pid_t pid = spawn(path, args, false, &error);
    if (pid < 0) {
        r.errorText = QStringLiteral("Could not start ") + program + QStringLiteral(": ") +
                      QString::fromLocal8Bit(std::strerror(error));
        return r;
    }
    r.started = true;
    // The program keeps running after the wait when it takes longer; it is reaped once
    // it ends, never killed.
    const QDeadlineTimer deadline(waitMs);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            r.errorText = QStringLiteral("Lost track of ") + program;
            return r;
        }
        if (deadline.hasExpired()) {
            reapWhenDone(pid);
            return r;
        }
        QCoreApplication::processEvents();
        ::usleep(20000);
    }
    r.finished = true;
    if (WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    else
        r.errorText = program + QStringLiteral(" ended abnormally");
    if (r.exitCode != 0 && r.errorText.isEmpty())
        r.errorText = program + QStringLiteral(" ended with status ") + QString::number(r.exitCode);
    return r;
}

bool startProgram(const QString& program, const QStringList& args, QString* errorText)
{
    const QString path = findProgram(program);
    if (path.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("Program not found: ") + program;
        return false;
    }
    int error = 0;
    const pid_t pid = spawn(path, args, true, &error);
    if (pid < 0) {
        if (errorText)
            *errorText = QStringLiteral("Could not start ") + program;
        return false;
    }
    reapWhenDone(pid);
    return true;
}

} // namespace mail
