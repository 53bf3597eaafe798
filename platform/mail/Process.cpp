#include "platform/mail/Process.h"
#include "platform/mail/Message.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace mail {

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
        const QFileInfo fi(name);
        return fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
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
    // The process object outlives this call when the program keeps running: it is
    // released once the program ends, without killing it.
    auto* p = new QProcess(QCoreApplication::instance());
    p->setProgram(path);
    p->setArguments(args);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardInputFile(QProcess::nullDevice());
    p->start();
    if (!p->waitForStarted(10000)) {
        r.errorText = QStringLiteral("Could not start ") + program + QStringLiteral(": ") + p->errorString();
        delete p;
        return r;
    }
    r.started = true;
    const QDeadlineTimer deadline(waitMs);
    while (p->state() != QProcess::NotRunning && !deadline.hasExpired()) {
        p->waitForFinished(20);
        QCoreApplication::processEvents();
    }
    if (p->state() == QProcess::NotRunning) {
        r.finished = true;
        if (p->exitStatus() == QProcess::NormalExit)
            r.exitCode = p->exitCode();
        else
            r.errorText = program + QStringLiteral(" ended abnormally");
        if (r.exitCode != 0 && r.errorText.isEmpty())
            r.errorText = program + QStringLiteral(" ended with status ") + QString::number(r.exitCode);
        delete p;
    } else {
        QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
    }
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
    QProcess p;
    p.setProgram(path);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    if (!p.startDetached()) {
        if (errorText)
            *errorText = QStringLiteral("Could not start ") + program;
        return false;
    }
    return true;
}

} // namespace mail
