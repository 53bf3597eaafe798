#include "host/MailHost.h"

#include "controls/fundamentals/Fundamentals.h"
#include "foundation/mail/Email.h"
#include "foundation/services/AppServices.h"
#include "host/RunReport.h"
#include "platform/automation/SaveFailure.h"
#include "platform/forms/Modal.h"
#include "platform/mail/Clients.h"
#include "platform/mail/LoopbackSink.h"
#include "platform/settings/Settings.h"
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
    p.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    const QString picture = folder + QStringLiteral("/Sample picture.jpg");
    const QString note = folder + QStringLiteral("/Notes.txt");
    for (const auto& [path, bytes] : {std::pair{picture, jpeg}, std::pair{note, QByteArray("Sample notes sent by lumori-host.\r\n")}})
        if (const files::SaveStatus saved = automation::saveWhole(path, bytes); !saved.ok()) {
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
    const QStringList attachments =
        files.isEmpty() ? makeAttachments(os::privateDataFolder(QStringLiteral("lumori/mail-samples")), samplesFailure)
                        : files;
    if (!samplesFailure.isEmpty()) {
        std::fprintf(stderr, "lumori-host: --send-mail failed: the sample attachments could not be written: %s\n",
                     qPrintable(samplesFailure));
        return 1;
    }

    // With a sink: a temporary SMTP account pointed at it, removed again at the end.
    mail::LoopbackSink sink;
    const QString oldAccounts = settings::getSetting(app, QStringLiteral("Mail Accounts"), QStringLiteral("SMTP"));
    const QString oldDefault = settings::getSetting(app, QStringLiteral("Mail Accounts"), QStringLiteral("Default SMTP"));
    const bool useSink = !sinkFolder.isEmpty();
    if (useSink) {
        QDir().mkpath(sinkFolder);
        sink.setFolder(sinkFolder);
        if (!sink.listen()) {
            std::fprintf(stderr, "lumori-host: the loopback SMTP sink could not start\n");
            return 1;
        }
        mail::SmtpAccount a;
        a.name = SinkAccount;
        a.server = QStringLiteral("127.0.0.1");
        a.port = sink.port();
        a.security = mail::Security::None;
        a.user = QStringLiteral("demo");
        a.password = QStringLiteral("demo-password");
        a.from = QStringLiteral("lumori-host@localhost");
        a.timeoutSeconds = 30;
        // A settings file that cannot be written whole stays as it was; the run ends.
        try {
            mail::saveSmtpAccount(app, a, false);
        } catch (const files::SaveError& e) {
            std::fprintf(stderr, "lumori-host: --send-mail failed: the sink's mail account could not be saved: %s\n",
                         qPrintable(automation::saveFailure(e.status()).description));
            return 1;
        }
        std::printf("SMTP sink listening on 127.0.0.1:%u, keeping messages in %s\n", unsigned(sink.port()),
                    qPrintable(sinkFolder));
    }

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
        email.ClientToUse(SinkAccount + QStringLiteral(" (SMTP)"));
        forms::queueClick(QStringLiteral("OK")); // the confirmation of the sending
    }
    const bool sent = email.Send(QString(), automation::TextList::text(to), automation::TextList::text(QString()),
                                 automation::TextList::text(QString()), subject,
                                 QStringLiteral("Hello,\r\n\r\nhere are the pictures.\r\n"),
                                 automation::TextList::array(attachments));
    std::printf("Send: %s\n", sent ? "True" : "False");

    int code = sent ? 0 : 1;
    if (useSink) {
        try {
            settings::deleteSetting(app, QStringLiteral("SMTP ") + SinkAccount);
            auto restore = [&](const QString& key, const QString& old) {
                if (old.isEmpty())
                    settings::deleteSetting(app, QStringLiteral("Mail Accounts"), key);
                else
                    settings::saveSetting(app, QStringLiteral("Mail Accounts"), key, old);
            };
            restore(QStringLiteral("SMTP"), oldAccounts);
            restore(QStringLiteral("Default SMTP"), oldDefault);
        } catch (const files::SaveError& e) {
            report.fail(QStringLiteral("the sink's mail account could not be removed: ")
                        + automation::saveFailure(e.status()).description);
        }
        const auto received = sink.received();
        for (const auto& r : received)
            std::printf("Delivered: %s (from %s to %s, %lld bytes)\n", qPrintable(r.file), qPrintable(r.mailFrom),
                        qPrintable(r.rcptTo.join(QStringLiteral(", "))), static_cast<long long>(r.data.size()));
        if (received.isEmpty())
            code = 1;
    }
    if (report.finish(QStringLiteral("--send-mail"), {}) != 0)
        code = 1;
    return code;
}

} // namespace lumorihost
