/*
 * Runs the two service controls without a network or a person. runCheckUpdates reads a reply file,
 * serves it from a loopback HTTP server on a port the system picks, points the update control at
 * that server, and prints the check's result and the status its dialog shows. runErrorReport can
 * start a loopback mail sink, writes a line with the sink's password to the session log, and sends
 * the error report with its dialog answered Yes. The exit code comes from the send result, the
 * sink's deliveries and the run report. Both queue their answers before the call that opens a
 * dialog and clear them afterwards.
 */
#include "host/ServicesHost.h"
#include "host/HeadlessRun.h"

#include "controls/fundamentals/Fundamentals.h"
#include "controls/services/ApplicationUpdating.h"
#include "controls/services/ServiceMailing.h"
#include "controls/services/frmApplicationUpdating.h"
#include "host/LoopbackMail.h"
#include "host/RunReport.h"
#include "platform/forms/Modal.h"
#include "platform/forms/Yield.h"
#include "platform/automation/FileNames.h"
#include "platform/files/ReadFile.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>

namespace lumorihost {

namespace {

// An empty file name saves nothing; pending events run first so the window is painted when it is
// grabbed.
void save(QWidget& w, const QString& file)
{
    if (file.isEmpty())
        return;
    forms::yield();
    // Only a save that worked is printed here; a failure is left to saveScreenshot.
    if (saveScreenshot(w.grab(), file))
        std::printf("Saved %s\n", qPrintable(file));
}

} // namespace

int runCheckUpdates(tessaly::Fundamentals& fundamentals, const QString& replyFile, const QString& screenshot)
{
    QByteArray body;
    // The read is bounded by ReplyFileBound, so an oversized reply file fails here with the
    // reader's message.
    if (const files::SaveStatus read = files::readFile(fsname::encode(replyFile), body, files::ReplyFileBound);
        !read.ok()) {
        std::fprintf(stderr, "lumori-host: %s\n", qPrintable(read.message()));
        return 1;
    }
    QTcpServer server;
    // Each connection is answered once: as soon as a read holds the end of the request headers,
    // the whole body is sent and the connection is closed.
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &body] {
                if (!s->readAll().contains("\r\n\r\n"))
                    return;
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                s->disconnectFromHost();
            });
            // Each socket deletes itself once the connection is closed.
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    // No port is given, so the system picks a free one, read back below for the URL.
    if (!server.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "lumori-host: the loopback HTTP server could not start\n");
        return 1;
    }
    const QString host = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    std::printf("Update service on %s answering with %s\n", qPrintable(host), qPrintable(replyFile));

    tessaly::ApplicationUpdating control;
    control.Foundation(&fundamentals);
    control.ApplicationName(fundamentals.ApplicationName());
    control.ApplicationVersion(QStringLiteral("3.0.1"));
    control.ProdWebURL(host);
    control.TestWebURL(QStringLiteral("updates-test.quorax.example"));
    control.ForcedUpdate(true);
    if (!screenshot.isEmpty())
        forms::queueAnswer([screenshot](QWidget& w) {
            save(w, screenshot);
            // Skip Update answers the offer; a dialog without that button is closed instead.
            if (!forms::clickButton(w, QStringLiteral("Skip Update")))
                forms::clickButton(w, QStringLiteral("Close"));
        });
    const bool result = control.CheckForUpdates();
    forms::yield(); // a dialog the check closed goes now
    // The QPointer is null once the dialog has been deleted, so only a dialog still alive is
    // saved, read and closed.
    if (QPointer<tessaly::frmApplicationUpdating> d = control.lastDialog()) {
        // The failure state stays open after the check.
        save(*d, screenshot);
        std::printf("Status: %s\n", qPrintable(d->lblUpdate()->text()));
        d->close();
    }
    forms::clearAnswers();
    std::printf("CheckForUpdates: %s\n", result ? "True" : "False");
    // Always 0: the check's result is printed, not turned into the exit code.
    return 0;
}

int runErrorReport(tessaly::Fundamentals& fundamentals, const QString& sinkFolder, const QString& screenshot)
{
    const QString app = fundamentals.ApplicationName();
    LoopbackMail sink(app, QStringLiteral("Error report sink"), QStringLiteral("demo-sink-password"), 30);
    const bool useSink = !sinkFolder.isEmpty();
    // Without a sink folder no sink is started and every sink check below is skipped.
    if (useSink && !sink.start(sinkFolder, QStringLiteral("--error-report")))
        return 1;
    // A line with a secret in the session log, to show the masking of the copy.
    fundamentals.SessionLogAdd(QStringLiteral("Demonstration: SMTP login with demo-sink-password"));

    RunReport report(fundamentals);
    tessaly::EMailingErrors control;
    control.Foundation(&fundamentals);
    control.ApplicationName(app);
    control.SessionLogFile(fundamentals.GetSessionLogName());
    if (useSink)
        control.MailClient(sink.clientName());
    forms::queueAnswer([screenshot](QWidget& w) {
        save(w, screenshot);
        forms::clickButton(w, QStringLiteral("Yes, I will send the e-mail"));
    });
    if (useSink)
        forms::queueClick(QStringLiteral("OK")); // the direct transport's confirmation
    const QVariant result = control.Send();
    forms::clearAnswers();
    std::printf("Send: %s\n", result.toBool() ? "True" : "False");
    int code = result.toBool() ? 0 : 1;
    if (useSink) {
        if (const QString failure = sink.finish(); !failure.isEmpty())
            report.fail(failure);
        // No delivered message fails the run even when Send returned true.
        if (sink.printDelivered(false) == 0)
            code = 1;
        // A copy of the log that could not be written whole is not attached: the report
        // went without the log.
        for (const auto& r : sink.sink().received())
            if (!r.data.contains("Content-Disposition: attachment"))
                report.fail(QStringLiteral("the copy of the session log could not be written; the report went "
                                           "without it"));
    }
    // The run's own report decides as well: an error logged (a line of the session log
    // that could not be written among them) or the mail interface's failure.
    if (report.finish(QStringLiteral("--error-report"), {QStringLiteral("Lumori Email Error")}) != 0)
        code = 1;
    return code;
}

} // namespace lumorihost
