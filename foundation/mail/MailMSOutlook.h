#pragma once
// The direct-sending adapter: the message goes out over SMTP to an account of the
// per-user settings (platform/mail Smtp.h). The default SMTP account stands for the
// default profile; OpenSession with a server and a mailbox makes an account for that
// server with the mailbox as its login.
//
// Flow: OpenSession (the account is looked up: "logged on"), Send (the message is
// composed: subject rule, plain body, importance rule; recipients are resolved, that
// is checked to be addresses, and an address that does not resolve is logged and left
// out; each attachment is checked; then the user confirms a summary of the message
// through the forms layer; on OK the SMTP transfer runs, giving the message loop a
// turn, within the account's time limit), CloseSession. A Cancel in the confirmation
// is the user's decision: line " - User Cancel" and the outcome as it stood.
//
// Send answers the AND of all recipient and attachment outcomes; HandedOver() tells
// that the message went out even when Send answers False.

#include "foundation/mail/MailAdapter.h"
#include "platform/mail/Clients.h"

#include <optional>

namespace grenlow {

class LUMORI_EXPORT MailMSOutlook : public MailAdapter {
public:
    // applicationName: the per-user settings application that holds the accounts.
    explicit MailMSOutlook(QString applicationName);

    bool OpenSession(const QString& Server, const QString& Mailbox, const QString& profile, const QString& Password);
    bool CloseSession();
    bool Send(const QString& From, const automation::TextList& addrTO, const automation::TextList& addrCC,
              const automation::TextList& addrBCC, const QString& Subject, const QString& Body,
              const automation::TextList& ATTACHMENTS = {}, qint32 Importance = 1, bool HTMLFormat = false);

    // The text of the confirmation (recipients, subject, attachments and body).
    static QString confirmationText(const mail::Message& m);

protected:
    bool transportAddRecipient(automation::Trap& t, const QString& address, qint32 code, const QString& kind) override;
    bool transportAddAttachment(automation::Trap& t, const QString& path, const QString& name, qint32 index) override;

private:
    QString app_;
    std::optional<mail::SmtpAccount> session_;
};

// Whether an address entry resolves: "local@domain" or "Name <local@domain>", no
// blanks or control characters in the address.
LUMORI_EXPORT bool mailAddressResolves(const QString& entry);

} // namespace grenlow
