/*
 * Runs the --send-mail mode: it prepares attachments, optionally routes mail through a
 * LoopbackMail sink, lists the mail programs Email finds and sends one message. A RunReport is
 * opened first so that errors during the run count toward the exit code. With a sink, the
 * temporary account is set up before Email is asked for clients and removed after sending, before
 * the delivered messages are counted.
 */
#include "host/MailHost.h"

#include "controls/fundamentals/Fundamentals.h"
#include "foundation/mail/Email.h"
#include "foundation/services/AppServices.h"
#include "host/LoopbackMail.h"
#include "host/RunReport.h"
#include "platform/automation/SaveFailure.h"
#include "platform/forms/Modal.h"
#include "platform/system/System.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <utility>

namespace lumorihost {

namespace {

const QString SinkAccount = QStringLiteral("Loopback sink");

// Two sample attachments, each written whole: a small picture and a note. Empty (and
// why in failure) when one of them cannot be written; nothing is mailed then.
QStringList makeAttachments(const QString& folder, QString& failure)
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(0x78, 0xA0, 0xC8));
    QPainter p(&image);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Lumori sample"));
    // Ended before the image is encoded so the text is on it.
    p.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded as JPEG at quality 90 into memory, then written to disk along with
    // the note below.
    image.save(&buffer, "JPEG", 90);
    const QString picture = folder + QStringLiteral("/Sample picture.jpg");
    const QString note = folder + QStringLiteral("/Notes.txt");
    // Each file is written whole, replacing one of the same name; the first failure stops the
    // loop, so if the picture fails the note is not written.
    for (const auto& [path, bytes] : {std::pair{picture, jpeg}, std::pair{note, QByteArray("Sample notes sent by lumori-host.\r\n")}})
        if (const files::SaveStatus saved = automation::saveWhole(path, bytes, files::AtLink::Replace); !saved.ok()) {
            failure = automation::saveFailure(saved).description;
            return {};
        }
    return {picture, note};
}

} // namespace

int runSendMail(tessaly::Fundamentals& services, const QString& sinkFolder, const QString& to,
                const QString& subject, const QStringList& files)
{
    RunReport report(services);
    const QString app = services.ApplicationName();
    // The samples stay: the user's mail program may read them after Send returns.
    QString samplesFailure;
    // Given files are sent as they are; samples are written only when none are given.
    const QStringList attachments =
        files.isEmpty() ? makeAttachments(os::privateDataFolder(QStringLiteral("lumori/mail-samples")), samplesFailure)
                        : files;
    if (!samplesFailure.isEmpty()) {
        std::fprintf(stderr, "lumori-host: --send-mail failed: the sample attachments could not be written: %s\n",
                     qPrintable(samplesFailure));
        return 1;
    }

    // With a sink: a temporary SMTP account pointed at it, removed again at the end.
    LoopbackMail sink(app, SinkAccount, QStringLiteral("demo-password"), 30);
    const bool useSink = !sinkFolder.isEmpty();
    if (useSink && !sink.start(sinkFolder, QStringLiteral("--send-mail")))
        return 1;

    grenlow::Email email;
    email.SetApplicationContext(&services);
    QStringList clients;
    QString defaultClient;
    if (email.GetMailClients(clients, defaultClient)) {
        std::printf("Mail programs:\n");
        for (const QString& c : clients)
            std::printf("  %s\n", qPrintable(c));
        std::printf("Default: %s\n", qPrintable(defaultClient));
    } else {
        std::printf("No mail program is listed; the message goes as a mailto: link.\n");
    }

    if (useSink) {
        email.ClientToUse(sink.clientName());
        // Queued before Send so the confirmation dialog it raises is answered without a user.
        forms::queueClick(QStringLiteral("OK")); // the confirmation of the sending
    }
    const bool sent = email.Send(QString(), automation::TextList::text(to), automation::TextList::text(QString()),
                                 automation::TextList::text(QString()), subject,
                                 QStringLiteral("Hello,\r\n\r\nhere are the pictures.\r\n"),
                                 automation::TextList::array(attachments));
    std::printf("Send: %s\n", sent ? "True" : "False");

    // The exit code is 1 when Send fails, when the sink received nothing, or when the run report
    // finds an error; an account that could not be removed is added to the report.
    int code = sent ? 0 : 1;
    if (useSink) {
        if (const QString failure = sink.finish(); !failure.isEmpty())
            report.fail(failure);
        if (sink.printDelivered(true) == 0)
            code = 1;
    }
    if (report.finish(QStringLiteral("--send-mail"), {}) != 0)
        code = 1;
    return code;
}

} // namespace lumorihost
