#pragma once
// A CUPS scheduler of the test's own: a folder under /tmp with its configuration, two
// raw queues ("Capture-One", "Capture-Two") on a capture backend that copies each job
// into out/ (its copy count first, as job-ID.copies, then the job as job-ID.out), the
// socket in the folder (CUPS_SERVER points there). Skips when cups-daemon or
// cups-client is missing. The machine's /etc/cups/lpoptions is checked
// to be untouched at the end.
//
// libcups reads CUPS_SERVER once per thread and keeps its connection: a process that has
// already asked for printers (an earlier case) would go on asking the scheduler it found
// then. The scheduler is therefore also named to libcups itself (cupsSetServer, looked
// up in the libcups that Qt's printing has loaded), and the earlier one named again at
// the end.

#include "tests/common/TestSupport.h"
#include "tests/common/Allowance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>

namespace printtest {

// Names the scheduler libcups talks to from now on (null: the one CUPS_SERVER or the
// system names); drops the connection it holds.
inline void pointCupsAt(const QByteArray& server)
{
    void* lib = dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!lib)
        lib = dlopen("libcups.so.2", RTLD_NOW);
    if (!lib)
        return;
    using SetServer = void (*)(const char*);
    if (auto set = reinterpret_cast<SetServer>(dlsym(lib, "cupsSetServer")))
        set(server.isNull() ? nullptr : server.constData());
}

class PrivateCups {
public:
    QString root;
    QString skipReason;

    bool start()
    {
        if (QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/usr/bin"}).isEmpty()
            || QStandardPaths::findExecutable("lpadmin", {"/usr/sbin", "/usr/bin"}).isEmpty()) {
            skipReason = "cups-daemon and cups-client are not installed";
            return false;
        }
        systemOptionsExisted_ = QFile::exists("/etc/cups/lpoptions");
        if (systemOptionsExisted_)
            systemOptions_ = testsupport::readFile("/etc/cups/lpoptions");
        QByteArray tmpl = "/tmp/lumori-cups-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            return false;
        root = QString::fromLocal8Bit(tmpl);
        chmod(tmpl.constData(), 0755);
        for (const char* d : {"etc", "spool", "cache", "state", "tmp", "log", "out", "bin/backend"})
            QDir().mkpath(root + "/" + d);
        chmod(qPrintable(root + "/out"), 01777);
        chmod(qPrintable(root + "/tmp"), 01777);
        for (const char* d : {"filter", "daemon", "cgi-bin", "notifier", "monitor"})
            QFile::link(QString("/usr/lib/cups/") + d, root + "/bin/" + d);
        const QString backend = root + "/bin/backend/capture";
        testsupport::writeFile(backend,
            "#!/bin/sh\n"
            "if [ $# -eq 0 ]; then echo 'file capture \"Unknown\" \"Capture\"'; exit 0; fi\n"
            "dir=\"${DEVICE_URI#capture:}\"\n"
            "printf '%s' \"$4\" > \"$dir/job-$1.copies\" && chmod 0644 \"$dir/job-$1.copies\"\n"
            "if [ -n \"$6\" ]; then cp \"$6\" \"$dir/.job-$1\"; else cat > \"$dir/.job-$1\"; fi\n"
            "chmod 0644 \"$dir/.job-$1\" && mv \"$dir/.job-$1\" \"$dir/job-$1.out\"\n"
            "exit 0\n");
        chmod(qPrintable(backend), 0755);
        const QByteArray r = root.toLocal8Bit();
        testsupport::writeFile(root + "/etc/cupsd.conf",
            "Listen " + r + "/cups.sock\nWebInterface No\nLogLevel warn\n"
            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n");
        testsupport::writeFile(root + "/etc/cups-files.conf",
            "ServerRoot " + r + "/etc\nServerBin " + r + "/bin\nRequestRoot " + r + "/spool\n"
            "CacheDir " + r + "/cache\nStateDir " + r + "/state\nTempDir " + r + "/tmp\n"
            "ErrorLog " + r + "/log/error_log\nAccessLog " + r + "/log/access_log\n"
            "PageLog " + r + "/log/page_log\nSandboxing Relaxed\n");
        hadServer_ = qEnvironmentVariableIsSet("CUPS_SERVER");
        formerServer_ = qgetenv("CUPS_SERVER");
        qputenv("CUPS_SERVER", (root + "/cups.sock").toLocal8Bit());
        pointCupsAt((root + "/cups.sock").toLocal8Bit());
        pointed_ = true;
        cupsd_.start("cupsd", {"-f", "-c", root + "/etc/cupsd.conf", "-s", root + "/etc/cups-files.conf"});
        if (!cupsd_.waitForStarted(testsupport::ChildProgramAllowanceMs))
            return false;
        testsupport::waitUntil([&] {
            return QFileInfo::exists(root + "/cups.sock") || cupsd_.state() == QProcess::NotRunning;
        });
        if (!QFileInfo::exists(root + "/cups.sock"))
            return false;
        for (const char* q : {"Capture-One", "Capture-Two"})
            if (!run("lpadmin", {"-p", q, "-E", "-v", "capture:" + root + "/out", "-m", "raw"}))
                return false;
        return true;
    }

    void stop()
    {
        if (cupsd_.state() != QProcess::NotRunning) {
            ::kill(pid_t(cupsd_.processId()), SIGTERM);
            if (!cupsd_.waitForFinished(testsupport::ChildProgramAllowanceMs))
                cupsd_.kill();
            cupsd_.waitForFinished();
        }
        if (pointed_) {
            if (hadServer_)
                qputenv("CUPS_SERVER", formerServer_);
            else
                qunsetenv("CUPS_SERVER");
            pointCupsAt(hadServer_ ? formerServer_ : QByteArray());
            pointed_ = false;
        }
        if (!root.isEmpty())
            QDir(root).removeRecursively();
        if (systemOptionsExisted_)
            EXPECT_EQ(testsupport::readFile("/etc/cups/lpoptions"), systemOptions_);
        else
            EXPECT_FALSE(QFile::exists("/etc/cups/lpoptions"));
    }

private:
    static bool run(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(testsupport::ChildProgramAllowanceMs) && p.exitStatus() == QProcess::NormalExit
               && p.exitCode() == 0;
    }

    QProcess cupsd_;
    QByteArray formerServer_;
    bool hadServer_ = false;
    bool pointed_ = false;
    QByteArray systemOptions_;
    bool systemOptionsExisted_ = false;
};

} // namespace printtest
