#pragma once
// Stand-ins for the mail programs at the process boundary and helpers for the SMTP
// tests: recording scripts on PATH (each call's arguments kept, answer and exit status
// chosen by the test), a self-signed certificate for a STARTTLS sink, and the parts of
// a received message.

#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>

namespace mailtest {

// A folder of recording scripts that is the whole PATH while the object lives.
class RecordingPath {
public:
    RecordingPath()
        : bin_(testsupport::makeFolder(QStringLiteral("bin"))), rec_(testsupport::makeFolder(QStringLiteral("rec"))),
          oldPath_(qEnvironmentVariable("PATH"))
    {
        setenv("PATH", qPrintable(bin_), 1);
    }
    ~RecordingPath() { setenv("PATH", qPrintable(oldPath_), 1); }

    // A script "name" that records its arguments, prints output and exits with status.
    void add(const QString& name, int status = 0, const QString& output = {})
    {
        const QString script = QStringLiteral(
                                   "#!/bin/sh\nPATH=/usr/bin:/bin\nf=$(mktemp \"%1/%2.XXXXXX\")\n"
                                   "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$f\"\nprintf '%s' '%3'\nexit %4\n")
                                   .arg(rec_, name, output, QString::number(status));
        const QString path = bin_ + u'/' + name;
        testsupport::writeFile(path, script.toUtf8());
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void remove(const QString& name) { QFile::remove(bin_ + u'/' + name); }

    // The argument lists of every call of name (order of calls is not kept).
    QList<QStringList> calls(const QString& name) const
    {
        QList<QStringList> out;
        for (const QString& f : QDir(rec_).entryList({name + QStringLiteral(".*")}, QDir::Files)) {
            QByteArray data = testsupport::readFile(rec_ + u'/' + f);
            QStringList args;
            for (const QByteArray& a : data.split('\0'))
                args << QString::fromUtf8(a);
            if (!args.isEmpty())
                args.removeLast(); // after the last NUL
            out << args;
        }
        return out;
    }
    void clearCalls() const
    {
        for (const QString& f : QDir(rec_).entryList(QDir::Files))
            QFile::remove(rec_ + u'/' + f);
    }
    QString bin() const { return bin_; }

private:
    QString bin_, rec_, oldPath_;
};

// A self-signed certificate for 127.0.0.1; false when openssl is missing.
inline bool makeCertificate(const QString& cert, const QString& key)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
             QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

} // namespace mailtest
