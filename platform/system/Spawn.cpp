/*
 * Starts a program directly with posix_spawn. argv is built from the encoded program path and
 * arguments, and the child's standard streams, working folder, signal mask and signal handling are
 * set through spawn file actions and attributes. reapWhenDone lets a detached thread collect the
 * child's exit status.
 */
#include "platform/system/Spawn.h"

#include "platform/automation/FileNames.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace os {

pid_t spawnProgram(const QString& program, const QStringList& args, const SpawnOptions& options, int* error)
{
    // All byte arrays exist before any pointer into them is taken, and bytes outlives the
    // posix_spawn call, so every argv entry stays valid.
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(args.size()) + 1);
    bytes.push_back(fsname::encode(program));
    for (const QString& a : args)
        bytes.push_back(fsname::encode(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray folder = fsname::encode(options.folder);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A given descriptor takes precedence: with input 5, descriptor 5 is duplicated onto 0 and
    // emptyInput is ignored.
    if (options.input >= 0)
        posix_spawn_file_actions_adddup2(&actions, options.input, 0);
    else if (options.emptyInput)
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (options.output >= 0)
        posix_spawn_file_actions_adddup2(&actions, options.output, 1);
    else if (options.discardOutput)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (options.discardErrors)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Whatever else the process holds open (a pipe or file of a library that did not
    // ask for close-on-exec) stays with it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Set back to their default handling: the caller may ignore or catch them.
    for (int sig : {SIGPIPE, SIGALRM, SIGXCPU, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // argv[0] is the program path itself, and posix_spawn does not search PATH, so program must
    // name the file.
    const int rc = ::posix_spawn(&pid, argv.front(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn reports failure through its return value, not errno; a zero result without a pid
    // is reported as ECHILD.
    if (rc != 0 || pid <= 0) {
        if (error)
            *error = rc != 0 ? rc : ECHILD;
        return -1;
    }
    return pid;
}

void reapWhenDone(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        // Retries only on EINTR; any other error ends the thread.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace os
