/*
 * Starts the mail programs as separate processes through os::spawnProgram. runProgram waits for
 * the program for a bounded time, and startProgram does not wait at all. Both resolve the name
 * with findProgram first, so a missing program is reported before anything starts. Both hand a
 * child they stop watching to os::reapWhenDone, so none is left unreaped.
 */
#include "platform/mail/Process.h"
#include "platform/mail/Attachments.h"
#include "platform/mail/Message.h"

#include "platform/automation/FileNames.h"
#include "platform/system/Spawn.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mail {

namespace {

// Starts path with args (see os::spawnProgram). Standard input is empty; standard
// output goes nowhere unless keepOutput; standard error is shared.
pid_t spawn(const QString& path, const QStringList& args, bool keepOutput, int* error)
{
    os::SpawnOptions options;
    options.discardOutput = !keepOutput;
    return os::spawnProgram(path, args, options, error);
}

} // namespace

// Any code point below 0x20 counts, so tab, CR and LF are all reported; e.g. "a\tb" gives true.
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
    // A name with a slash is taken as a path, not searched on PATH. It must name a regular file
    // the caller may execute, so a directory or a non-executable script gives empty.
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
    // Polls without blocking every 20 ms so the message loop keeps running; an EINTR just tries
    // again.
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            r.errorText = QStringLiteral("Lost track of ") + program;
            return r;
        }
        // At the deadline the result stays started but not finished, which handedOver() counts as
        // handed over.
        if (deadline.hasExpired()) {
            os::reapWhenDone(pid);
            return r;
        }
        QCoreApplication::processEvents();
        ::usleep(20000);
    }
    r.finished = true;
    // A program ended by a signal keeps exitCode -1 and gets the abnormal text. A nonzero exit
    // gets its status in the text instead.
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
    // Unlike runProgram, output is kept here, and the child is left to reapWhenDone because nobody
    // waits for it.
    os::reapWhenDone(pid);
    return true;
}

} // namespace mail
