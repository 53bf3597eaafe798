#pragma once
// The host's mail mode: lists the mail programs of this machine and sends one message
// with two sample attachments (or the files given) through Email. With a sink folder the message goes over
// SMTP to a loopback sink that keeps it there as an .eml file; without one it goes to
// the user's own mail program.

#include <QString>
#include <QStringList>

namespace grenlow {
class IAppServices;
}

namespace lumorihost {

// 0 when the message was handed over (and, with a sink, delivered into sinkFolder).
int runSendMail(grenlow::IAppServices& services, const QString& sinkFolder, const QString& to,
                const QString& subject, const QStringList& files);

} // namespace lumorihost
