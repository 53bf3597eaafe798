#pragma once
// Starting the mail programs: always with an argument list, never through a shell.
// Every argument reaches the program as the file-name layer's bytes (fsname::encode),
// so that a path whose name is not valid UTF-8 arrives as it stands on the disk.

#include <QString>
#include <QStringList>

namespace mail {

struct RunResult {
    bool started = false;     // the program was found and started
    bool finished = false;    // it ended within the wait
    int exitCode = -1;        // when it finished normally
    QString errorText;        // why it did not start or did not end well
    // Handed over: it ended with status 0, or it is still running after the wait.
    bool handedOver() const { return started && (!finished || exitCode == 0); }
};

// The program's path on PATH (or the path itself when it holds a "/" and is
// executable); empty when there is none.
QString findProgram(const QString& name);

// Starts program with args and waits up to waitMs for it to end, giving the message
// loop a turn meanwhile. A program still running after the wait is left running.
RunResult runProgram(const QString& program, const QStringList& args, int waitMs);

// Starts program with args without waiting; false when it could not be started.
bool startProgram(const QString& program, const QStringList& args, QString* errorText = nullptr);

} // namespace mail
