#pragma once

#include "platform/mail/LoopbackSink.h"

#include <QString>

namespace lumorihost {

// A loopback SMTP sink for a host run, with a temporary SMTP account of the host's
// settings pointed at it. start() listens and adds the account; finish() removes it and
// puts the account list and the default back as they were before the run.
class LoopbackMail {
public:
    // account: the account's name; password: what the account logs in with.
    LoopbackMail(QString appName, QString account, QString password, int timeoutSeconds);

    // Listens on 127.0.0.1, keeps messages in folder and saves the account. False (with
    // a message on standard error naming runName) when the sink cannot start or the
    // account cannot be saved whole; the settings are then as they were.
    bool start(const QString& folder, const QString& runName);

    // The mail client name that sends through the account.
    QString clientName() const;

    // Removes the account and restores the list and the default. Empty when it worked,
    // otherwise why not.
    QString finish();

    // Prints a "Delivered:" line per message kept; the number of messages.
    qsizetype printDelivered(bool withSender) const;

    const mail::LoopbackSink& sink() const { return sink_; }

private:
    QString app_, account_, password_;
    int timeout_;
    QString oldAccounts_, oldDefault_;
    mail::LoopbackSink sink_;
};

} // namespace lumorihost
