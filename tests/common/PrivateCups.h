/*
 * Runs a throwaway cupsd in a mkdtemp folder under /tmp, listening on a Unix socket there, with
 * CUPS_SERVER pointed at it. start lays out the folder tree, links the system's CUPS helper
 * folders, and writes a shell capture backend and both config files. It then launches cupsd in the
 * foreground, waits for the socket, and adds each queue as a raw printer on the capture backend.
 * captured polls out/ for job files. The destructor stops cupsd, deletes the folder and unsets
 * CUPS_SERVER, and this also covers a start that failed halfway.
 */
#pragma once
// A private CUPS scheduler for tests (shared/design/PRINTING.md): its own folder, a
// socket there, raw queues on a capture backend that copies each job into out/.
// Clients of the process find it through CUPS_SERVER. Skips (available() false) when
// cups-daemon or cups-client is missing.

#include "tests/common/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>

namespace testsupport {

class PrivateCups {
public:
    // Checks only that both programs exist in /usr/sbin or /usr/bin; the /usr/lib/cups folders
    // that start links to are not checked.
    bool available() const
    {
        return !QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/usr/bin"}).isEmpty()
            && !QStandardPaths::findExecutable("lpadmin", {"/usr/sbin", "/usr/bin"}).isEmpty();
    }

    // Starts the scheduler with the named queues; false (with why) when it cannot.
    bool start(const QStringList& queues, QString* why)
    {
        QByteArray tmpl = "/tmp/lumori-cups-XXXXXX"; // short: the socket path is short too
        // mkdtemp fills in the XXXXXX inside tmpl's own buffer, so tmpl then holds the path it
        // made.
        if (!mkdtemp(tmpl.data())) {
            *why = "mkdtemp";
            return false;
        }
        root = QString::fromLocal8Bit(tmpl);
        // mkdtemp makes the folder 0700; 0755 lets processes not running as this user enter it.
        chmod(tmpl.constData(), 0755);
        for (const char* d : {"etc", "spool", "cache", "state", "tmp", "log", "out", "bin/backend"})
            QDir().mkpath(root + "/" + d);
        // out and tmp are world-writable with the sticky bit, so the backend can write job files
        // there whatever user it runs as.
        chmod(qPrintable(root + "/out"), 01777);
        chmod(qPrintable(root + "/tmp"), 01777);
        // ServerBin is root/bin: the standard helper folders come from the system through links,
        // while backend holds only capture.
        for (const char* d : {"filter", "daemon", "cgi-bin", "notifier", "monitor"})
            QFile::link(QString("/usr/lib/cups/") + d, root + "/bin/" + d);
        const QString backend = root + "/bin/backend/capture";
        // With no arguments the backend prints its device line. Otherwise $1 is the job id and $6
        // the file if given, else the job comes on stdin. The output folder is the device URI
        // without "capture:", so job 7 on "capture:<root>/out" becomes <root>/out/job-7.out.
        writeFile(backend, "#!/bin/sh\n"
                           "if [ $# -eq 0 ]; then echo 'file capture \"Unknown\" \"Capture\"'; exit 0; fi\n"
                           "dir=\"${DEVICE_URI#capture:}\"\n"
                           "if [ -n \"$6\" ]; then cp \"$6\" \"$dir/job-$1.out\"; else cat > \"$dir/job-$1.out\"; fi\n"
                           "exit 0\n");
        chmod(qPrintable(backend), 0755);
        const QByteArray r = root.toLocal8Bit();
        // cupsd listens only on the socket in root, and both blocks allow every client and
        // operation, so lpadmin needs no login.
        writeFile(root + "/etc/cupsd.conf",
                  "Listen " + r + "/cups.sock\nWebInterface No\nLogLevel warn\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n");
        // Every path cupsd uses is put under root, so nothing of the machine's own CUPS setup is
        // read or written.
        writeFile(root + "/etc/cups-files.conf",
                  "ServerRoot " + r + "/etc\nServerBin " + r + "/bin\nRequestRoot " + r + "/spool\n"
                  "CacheDir " + r + "/cache\nStateDir " + r + "/state\nTempDir " + r + "/tmp\n"
                  "ErrorLog " + r + "/log/error_log\nAccessLog " + r + "/log/access_log\n"
                  "PageLog " + r + "/log/page_log\nSandboxing Relaxed\n");
        // Set before cupsd and lpadmin start, so lpadmin and every later CUPS client of this
        // process reach this socket.
        qputenv("CUPS_SERVER", (root + "/cups.sock").toLocal8Bit());
        // -f keeps cupsd in the foreground, so QProcess owns it and the destructor can stop it.
        cupsd.start("cupsd", {"-f", "-c", root + "/etc/cupsd.conf", "-s", root + "/etc/cups-files.conf"});
        if (!cupsd.waitForStarted()) {
            *why = "cupsd did not start";
            return false;
        }
        QElapsedTimer t;
        t.start();
        // The socket appearing is taken as readiness, checked every 50 ms for up to 15 s.
        while (!QFileInfo::exists(root + "/cups.sock") && t.elapsed() < 15000)
            QThread::msleep(50);
        if (!QFileInfo::exists(root + "/cups.sock")) {
            *why = QString::fromLocal8Bit(cupsd.readAllStandardError());
            return false;
        }
        for (const QString& q : queues) {
            QProcess p;
            // -E enables each queue, the URI aims the capture backend at out/, and the raw model
            // sends jobs unfiltered.
            p.start("lpadmin", {"-p", q, "-E", "-v", "capture:" + root + "/out", "-m", "raw"});
            if (!p.waitForFinished(20000) || p.exitCode() != 0) {
                *why = "lpadmin " + q;
                return false;
            }
        }
        return true;
    }

    // The captured jobs, waiting up to timeoutMs for count of them.
    QStringList captured(int count, int timeoutMs = 20000) const
    {
        QElapsedTimer t;
        t.start();
        QStringList files;
        do {
            // QDir::Name sorts as text, so job-10.out comes before job-2.out. At timeout whatever
            // is there is returned, possibly fewer than count.
            files = QDir(root + "/out").entryList({"job-*.out"}, QDir::Files, QDir::Name);
            if (files.size() >= count)
                break;
            QThread::msleep(100);
        } while (t.elapsed() < timeoutMs);
        for (QString& f : files)
            f = root + "/out/" + f;
        return files;
    }

    ~PrivateCups()
    {
        if (cupsd.state() != QProcess::NotRunning) {
            ::kill(pid_t(cupsd.processId()), SIGTERM);
            if (!cupsd.waitForFinished(10000))
                cupsd.kill();
            cupsd.waitForFinished();
        }
        // root is empty only when start never ran or mkdtemp failed.
        if (!root.isEmpty())
            QDir(root).removeRecursively();
        qunsetenv("CUPS_SERVER");
    }

    QString root;
    QProcess cupsd;
};

} // namespace testsupport
