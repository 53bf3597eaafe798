#pragma once
// Stand-ins for the mail programs at the process boundary and helpers for the SMTP
// tests: recording scripts on PATH (each call's arguments kept, answer and exit status
// chosen by the test), a self-signed certificate for a STARTTLS sink, and the parts of
// a received message.

#include "tests/common/TestSupport.h"
#include "tests/common/Allowance.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>

namespace mailtest {

// A folder of recording scripts that is the whole PATH while the object lives.
class RecordingPath {
public:
    // Folders of its own, which no other recording path of the process uses: a program
    // an earlier one started and no longer waits for writes its record there, never
    // into a later one's.
    RecordingPath()
        : bin_(testsupport::makeFolder(QStringLiteral("bin-%1").arg(serial()))),
          rec_(testsupport::makeFolder(QStringLiteral("rec-%1").arg(serial()))), oldPath_(qEnvironmentVariable("PATH"))
    {
        setenv("PATH", qPrintable(bin_), 1);
    }
    ~RecordingPath() { setenv("PATH", qPrintable(oldPath_), 1); }

    // A script "name" that records its arguments, prints output and exits with status.
    // The record is written under a hidden name and then renamed, so that a record that
    // can be seen is always whole.
    void add(const QString& name, int status = 0, const QString& output = {})
    {
        const QString script = QStringLiteral(
                                   "#!/bin/sh\nPATH=/usr/bin:/bin\nf=$(mktemp \"%1/.%2.XXXXXX\")\n"
                                   "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$f\"\n"
                                   "mv \"$f\" \"%1/%2.${f##*.}\"\nprintf '%s' '%3'\nexit %4\n")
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
        for (const QList<QByteArray>& call : rawCalls(name)) {
            QStringList args;
            for (const QByteArray& a : call)
                args << QString::fromUtf8(a);
            out << args;
        }
        return out;
    }
    // The same, each argument as the bytes the program received.
    QList<QList<QByteArray>> rawCalls(const QString& name) const
    {
        QList<QList<QByteArray>> out;
        for (const QString& f : QDir(rec_).entryList({name + QStringLiteral(".*")}, QDir::Files)) {
            QList<QByteArray> args = testsupport::readFile(rec_ + u'/' + f).split('\0');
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
    static int serial()
    {
        static int next = 0;
        return ++next;
    }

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
    return p.waitForFinished(testsupport::ChildProgramAllowanceMs) && p.exitCode() == 0;
}

// A message as Python's email package reads it (the reader of many mail tools):
// "subject", "to" and "cc" (lists of [display name, address]), "attachments" (one object
// per attachment: "name" as a modern reader takes it, "plainName" as a reader without
// RFC 2231 takes it, "size"), "defects" (the message's and its parts' defect names, the
// duplicate file name of the RFC 2231 fallback left out), "longest" (the longest line)
// and "widths" (per top-level header, lower-case, its longest line). When Python cannot
// read it: an object with "error" alone.
inline QJsonObject readWithPython(const QByteArray& message)
{
    static const char* const script = R"PY(
import email, email.policy, json, sys
raw = sys.stdin.buffer.read()
m = email.message_from_bytes(raw, policy=email.policy.default)
old = email.message_from_bytes(raw, policy=email.policy.compat32)
def addresses(h):
    return [[a.display_name, a.addr_spec] for a in m[h].addresses] if m[h] is not None else []
defects = [type(d).__name__ for d in m.defects]
for p in m.walk():
    for h in p.values():
        defects += [str(d) for d in getattr(h, 'defects', []) if 'duplicate parameter' not in str(d)]
attachments = []
for new, plain in zip(m.iter_attachments(), [p for p in old.walk() if p.get_filename() is not None]):
    attachments.append({'name': new.get_filename(), 'plainName': plain.get_filename(),
                        'size': len(new.get_payload(decode=True))})
lines = raw.split(b'\r\n')
widths, name = {}, ''
for l in lines[:lines.index(b'')]:
    if l[:1] not in (b' ', b'\t'):
        name = l.split(b':')[0].decode().lower()
    widths[name] = max(widths.get(name, 0), len(l))
print(json.dumps({'subject': str(m['subject']), 'to': addresses('to'), 'cc': addresses('cc'),
                  'attachments': attachments, 'defects': defects,
                  'longest': max(len(l) for l in lines), 'widths': widths}))
)PY";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script)});
    if (!p.waitForStarted(testsupport::ChildProgramAllowanceMs))
        return {{QStringLiteral("error"), QStringLiteral("/usr/bin/python3 cannot be started")}};
    p.write(message);
    p.closeWriteChannel();
    if (!p.waitForFinished(testsupport::ChildProgramAllowanceMs) || p.exitCode() != 0)
        return {{QStringLiteral("error"), QString::fromUtf8(p.readAllStandardError())}};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace mailtest
