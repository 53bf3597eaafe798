#include "host/MailHost.h"

#include "foundation/mail/Email.h"
#include "foundation/services/AppServices.h"
#include "platform/forms/Modal.h"
#include "platform/mail/Clients.h"
#include "platform/mail/LoopbackSink.h"
#include "platform/settings/Settings.h"
#include "platform/system/System.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace lumorihost {

namespace {

const QString SinkAccount = QStringLiteral("Loopback sink");

// Two sample attachments: a small picture and a note.
QStringList makeAttachments(const QString& folder)
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(0x78, 0xA0, 0xC8));
    QPainter p(&image);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Lumori sample"));
    p.end();
    const QString picture = folder + QStringLiteral("/Sample picture.jpg");
    image.save(picture, "JPEG", 90);
    const QString note = folder + QStringLiteral("/Notes.txt");
    QFile f(note);
    if (f.open(QIODevice::WriteOnly))
        f.write("Sample notes sent by lumori-host.\r\n");
    return {picture, note};
}

} // namespace

int runSendMail(grenlow::IAppServices& services, const QString& sinkFolder, const QString& to,
                const QString& subject, const QStringList& files)
{
    const QString app = services.ApplicationName();
    // The samples stay: the user's mail program may read them after Send returns.
    const QStringList attachments =
        files.isEmpty() ? makeAttachments(os::privateDataFolder(QStringLiteral("lumori/mail-samples"))) : files;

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
        mail::saveSmtpAccount(app, a, false);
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

    if (useSink) {
        settings::deleteSetting(app, QStringLiteral("SMTP ") + SinkAccount);
        auto restore = [&](const QString& key, const QString& old) {
            if (old.isEmpty())
                settings::deleteSetting(app, QStringLiteral("Mail Accounts"), key);
            else
                settings::saveSetting(app, QStringLiteral("Mail Accounts"), key, old);
        };
        restore(QStringLiteral("SMTP"), oldAccounts);
        restore(QStringLiteral("Default SMTP"), oldDefault);
        const auto received = sink.received();
        for (const auto& r : received)
            std::printf("Delivered: %s (from %s to %s, %lld bytes)\n", qPrintable(r.file), qPrintable(r.mailFrom),
                        qPrintable(r.rcptTo.join(QStringLiteral(", "))), static_cast<long long>(r.data.size()));
        return sent && !received.isEmpty() ? 0 : 1;
    }
    return sent ? 0 : 1;
}

} // namespace lumorihost
