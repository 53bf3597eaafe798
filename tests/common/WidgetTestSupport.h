#pragma once
// Helpers shared by the tests of the controls: readable QString failures,
// running a control's timer at once, counting the error messages a user saw, and
// running a program of the build (lumori-host) to its end.

#include "tests/common/RecordingServices.h"
#include "tests/common/Allowance.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QTimerEvent>
#include <ostream>

inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }
inline std::ostream& operator<<(std::ostream& os, const QStringList& l)
{
    return os << l.join(QStringLiteral(" | ")).toStdString();
}
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << "[\"" << l.join(QStringLiteral("\" | \"")).toStdString() << "\"]";
}

namespace testsupport {

// Runs a running timer's handler now, as its tick would; false when it is not running.
inline bool fire(QTimer* timer)
{
    if (!timer || !timer->isActive())
        return false;
    QTimerEvent e(timer->timerId());
    QCoreApplication::sendEvent(timer, &e);
    return true;
}

// Error messages the user saw through the error protocol.
inline int errorMessages(const RecordingServices& services)
{
    int n = 0;
    for (const auto& c : services.callsTo(QStringLiteral("AppErrorLog")))
        if (c.args.value(0) == QLatin1String("True"))
            ++n;
    return n;
}

struct ProgramRun {
    int exitCode = -1; // -1 when it crashed or timed out
    QString out;
    QString err;
};

// Runs the program with the arguments (in env, by default this process's environment)
// and waits for its end; one still running after the allowance is killed.
inline ProgramRun runProgram(const QString& program, const QStringList& args,
                             const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    ProgramRun r;
    if (!p.waitForFinished(ChildProgramAllowanceMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace testsupport
