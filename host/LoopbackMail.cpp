/*
 * Points the host's settings at an in-process SMTP sink for one run and puts them back afterwards.
 * start listens, keeps the current account list and default, then writes a temporary account aimed
 * at the sink's port. finish deletes that account and writes the kept values back; printDelivered
 * reports what the sink kept. finish relies on the values start kept: when they are empty, it
 * deletes both keys.
 */
#include "host/LoopbackMail.h"

#include "platform/automation/SaveFailure.h"
#include "platform/mail/Clients.h"
#include "platform/settings/Settings.h"

#include <QDir>
#include <cstdio>
#include <utility>

namespace lumorihost {

namespace {
const QString AccountsSection = QStringLiteral("Mail Accounts");
const QString AccountsKey = QStringLiteral("SMTP");
const QString DefaultKey = QStringLiteral("Default SMTP");
} // namespace

// The values are kept for start, which writes them into the temporary account.
LoopbackMail::LoopbackMail(QString appName, QString account, QString password, int timeoutSeconds)
    : app_(std::move(appName)), account_(std::move(account)), password_(std::move(password)), timeout_(timeoutSeconds)
{
}

bool LoopbackMail::start(const QString& folder, const QString& runName)
{
    QDir().mkpath(folder);
    sink_.setFolder(folder);
    if (!sink_.listen()) {
        std::fprintf(stderr, "lumori-host: the loopback SMTP sink could not start\n");
        return false;
    }
    // The previous values are read before the account is written, so finish can put them back.
    oldAccounts_ = settings::getSetting(app_, AccountsSection, AccountsKey);
    oldDefault_ = settings::getSetting(app_, AccountsSection, DefaultKey);
    mail::SmtpAccount a;
    a.name = account_;
    a.server = QStringLiteral("127.0.0.1");
    // The sink's port, known once it listens, is where the account sends.
    a.port = sink_.port();
    a.security = mail::Security::None;
    a.user = QStringLiteral("demo");
    a.password = password_;
    a.from = QStringLiteral("lumori-host@localhost");
    a.timeoutSeconds = timeout_;
    // A settings file that cannot be written whole stays as it was; the run ends.
    try {
        mail::saveSmtpAccount(app_, a, false);
    } catch (const files::SaveError& e) {
        std::fprintf(stderr, "lumori-host: %s failed: the sink's mail account could not be saved: %s\n",
                     qPrintable(runName), qPrintable(automation::saveFailure(e.status()).description));
        return false;
    }
    std::printf("SMTP sink listening on 127.0.0.1:%u, keeping messages in %s\n", unsigned(sink_.port()),
                qPrintable(folder));
    return true;
}

QString LoopbackMail::clientName() const
{
    return account_ + QStringLiteral(" (SMTP)");
}

QString LoopbackMail::finish()
{
    try {
        // The account's own section is removed first; then each kept value is written back, and a
        // value that was empty before the run is deleted instead.
        settings::deleteSetting(app_, QStringLiteral("SMTP ") + account_);
        auto restore = [&](const QString& key, const QString& old) {
            if (old.isEmpty())
                settings::deleteSetting(app_, AccountsSection, key);
            else
                settings::saveSetting(app_, AccountsSection, key, old);
        };
        restore(AccountsKey, oldAccounts_);
        restore(DefaultKey, oldDefault_);
    } catch (const files::SaveError& e) {
        return QStringLiteral("the sink's mail account could not be removed: ")
               + automation::saveFailure(e.status()).description;
    }
    return {};
}

qsizetype LoopbackMail::printDelivered(bool withSender) const
{
    // Read once so the printed lines and the returned count agree.
    const auto received = sink_.received();
    for (const auto& r : received) {
        if (withSender)
            std::printf("Delivered: %s (from %s to %s, %lld bytes)\n", qPrintable(r.file), qPrintable(r.mailFrom),
                        qPrintable(r.rcptTo.join(QStringLiteral(", "))), static_cast<long long>(r.data.size()));
        else
            std::printf("Delivered: %s (to %s, %lld bytes)\n", qPrintable(r.file),
                        qPrintable(r.rcptTo.join(QStringLiteral(", "))), static_cast<long long>(r.data.size()));
    }
    return received.size();
}

} // namespace lumorihost
