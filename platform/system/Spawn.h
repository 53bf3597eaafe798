#pragma once
// Starting another program: always with an argument list, never through a shell. The
// program, every argument and the working folder reach the system as the file-name
// layer's bytes (fsname::encode), so that a path whose name is not valid UTF-8 arrives
// as it stands on the disk. The child starts with the default handling of the usual
// signals and none of them blocked, and holds no descriptor of the caller beyond its
// standard input, output and error: every other one is closed in the child, whether it
// carries close-on-exec or not.

#include "platform/automation/Export.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace os {

struct SpawnOptions {
    QString folder;             // the working folder; the caller's when empty
    bool emptyInput = true;     // standard input from /dev/null, else the caller's
    bool discardOutput = true;  // standard output to /dev/null, else the caller's
    bool discardErrors = false; // standard error to /dev/null, else the caller's
    int input = -1;             // a descriptor given as standard input (before emptyInput)
    int output = -1;            // a descriptor given as standard output (before discardOutput)
};

// Starts program (a path) with args; its process id, or -1 with the system's error
// number in *error.
LUMORI_EXPORT pid_t spawnProgram(const QString& program, const QStringList& args, const SpawnOptions& options,
                                 int* error = nullptr);

// A started program that is not waited for any more is reaped when it ends (by a small
// waiting thread), so that it leaves no zombie; it is never killed.
LUMORI_EXPORT void reapWhenDone(pid_t pid);

} // namespace os
