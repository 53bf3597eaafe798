/*
 * Implements the command-line adapter. Send finds the configured client for the application's name
 * and turns each list into entries through StringArrayVar. It then builds the message text, writes
 * it to a file, starts the client on that file and marks the message handed over. Next it asks the
 * user in a message box whether the message reached the client's outbox, and the answer becomes
 * Send's result. Which box appears depends on the "Carrier" and "Attachments" values stored in the
 * settings.
 */
#include "foundation/mail/MailEudora.h"

#include "platform/mail/Clients.h"
#include "platform/mail/CommandLine.h"
#include "platform/settings/Settings.h"

namespace grenlow {

MailEudora::MailEudora() : MailAdapter(QStringLiteral("Grenlow/MailEudora"), false) {}

QStringList MailEudora::StringArrayVar(const QString& prefix, const automation::TextList& list)
{
    // Unlike the list text of Email, this returns the entries without the prefix; the prefix
    // appears only in the "Unknown Type" log line.
    QStringList out;
    if (list.isText() || list.isTextArray()) {
        for (const QString& e : list.entries()) {
            if (e.trimmed().isEmpty())
                continue;
            if (mail::hasControlCharacter(e)) {
                MailLogAdd(source("StringArrayVar") + QStringLiteral(" - refused (control character): ") +
                           mail::headerSafe(e));
                continue;
            }
            out << e;
        }
    } else if (list.kind() == automation::TextList::Kind::Other) {
        MailLogAdd(source("StringArrayVar") + QStringLiteral(" Unknown Type: ") + prefix + u' ' +
                   list.otherText().value_or(QStringLiteral("(no text)")));
    }
    return out;
}

bool MailEudora::Send(const QString& From, const automation::TextList& addrTO, const automation::TextList& addrCC,
                      const automation::TextList& addrBCC, const QString& Subject, const QString& Body,
                      const automation::TextList& ATTACHMENTS, qint32 Importance, bool HTMLFormat)
{
    automation::Trap t(source("Send"));
    const QString& src = t.source();
    bool result = false;
    try {
        t.at(10);
        MailLogAdd(src + QStringLiteral(" - Entry"));
        t.at(20);
        // Without services_, the client lookup and the settings reads use an empty application
        // name.
        const QString app = services_ ? services_->ApplicationName() : QString();
        const auto client = mail::commandClient(app);
        MailLogAdd(QStringLiteral("Eudora path: ") + (client ? client->program : QString()));
        t.at(30);
        // Kept in its own variable because step 80 checks it again.
        const QStringList attachments = StringArrayVar(QStringLiteral("X-Attachments: "), ATTACHMENTS);
        const QString text = mail::messageFileText(StringArrayVar(QStringLiteral("To: "), addrTO), Subject,
                                                   StringArrayVar(QStringLiteral("Cc: "), addrCC),
                                                   StringArrayVar(QStringLiteral("Bcc: "), addrBCC), attachments, Body);
        MailLogAdd(QStringLiteral("Message: ") + QString::number(text.size()) + QStringLiteral(" characters"));
        t.at(40);
        // The client is checked only after the text is built, so the "Message" line is logged even
        // when no client is configured.
        if (!client)
            automation::raise(automation::ErrFileNotFound, src,
                              QStringLiteral("No command-line mail program is configured"));
        QString why;
        QStringList notes;
        // An empty result means the file was not written, and why holds the reason; the notes are
        // logged in both cases.
        file_ = mail::writeMessageFile(text, &why, &notes);
        for (const QString& note : std::as_const(notes))
            MailLogAdd(note);
        if (file_.isEmpty())
            automation::raise(automation::ErrPathFileAccess, src, why);
        MailLogAdd(QStringLiteral("Write: ") + file_);
        t.at(60);
        MailLogAdd(QStringLiteral("Shell: ") + client->program + u' ' +
                   mail::commandArguments(*client, file_).join(u' '));
        if (!mail::startCommandClient(*client, file_, &why))
            automation::raise(automation::ErrFileNotFound, src, why);
        // Set as soon as the client has started, so a later error, such as a missing services_,
        // still leaves the message counted as handed over while Send returns False.
        handedOver_ = true;
        t.at(70);
        const QString carrier = settings::getSetting(app, QStringLiteral("Email"), QStringLiteral("Carrier"));
        const QString hadAttachments = settings::getSetting(app, QStringLiteral("Email"), QStringLiteral("Attachments"));
        t.at(80);
        // StringArrayVar already dropped blank entries, so any remaining attachment makes this
        // true.
        const bool some = !attachments.join(u',').trimmed().isEmpty();
        const bool viaClient = carrier == QLatin1String("Eudora Command Line");
        const QString crlf = QStringLiteral("\r\n");
        if (!services_)
            automation::raise(automation::ErrObjectNotSet, src);
        // When the stored carrier is this client, and either there are no attachments now or the
        // last recorded run had some, an information box is shown and Send succeeds. For example,
        // Carrier "Eudora Command Line", Attachments "Yes" and two attachments now give the
        // information box and True.
        if (viaClient && (!some || hadAttachments == QLatin1String("Yes"))) {
            services_->Msgbox(QStringLiteral("There is a mail item in your Eudora output mailbox"), 0,
                              QStringLiteral("Send mail by Eudora"));
            result = true;
        } else if (!some) {
            // True only when Msgbox returns 6; any other answer gives False.
            result = services_->Msgbox(QStringLiteral("Lumori should have created an email message in the outbox of Eudora.") +
                                           crlf + crlf +
                                           QStringLiteral("Please confirm it is there by answering Yes, if not answer No"),
                                       4, QStringLiteral("Eudora Email")) == 6;
        } else {
            result = services_->Msgbox(QStringLiteral("Lumori should have created an email message in the outbox of Eudora") +
                                           crlf + QStringLiteral("with at least one attachment.") + crlf + crlf +
                                           QStringLiteral("Please confirm it is there with an attachment by answering Yes, "
                                                          "if not answer No"),
                                       4, QStringLiteral("Eudora Email")) == 6;
        }
        t.at(90);
        MailLogAdd(src + QStringLiteral(" - Normal Exit"));
        // The result is the user's answer, not whether the client actually sent anything.
        return result;
    } catch (...) {
        MailLogError(t, false);
    }
    return false;
}

} // namespace grenlow
