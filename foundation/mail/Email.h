#pragma once
// Email: the one sending interface of the library. A caller creates one object per
// sending, hands it the application-services object (SetApplicationContext), may name
// a mail program (ClientToUse) and a note for the link (AlternateAttachmentMessage),
// then calls Send.
//
// Send reads the mail programs of this machine (platform/mail Clients.h: the
// desktop's mail program, the SMTP accounts and the command-line client of the
// per-user settings) and the default one, takes the caller's choice when it names
// one, and hands the message to the adapter that fits the name:
//   "Microsoft Outlook - CDO"  SMTP with the default account   MailMSOutlook
//   "Microsoft Outlook"        the desktop's composer          MailOutlookAppl
//   "Eudora"                   the command-line client         MailEudora
//   a name with "lotus"        the link alone
//   any other name             by the entry's transport: SMTP MailMSOutlook (its
//                              account), command line MailEudora, else MailMAPI
//                              (the desktop's composer)
// When no program is listed, when none is the default and none is chosen, for
// Lotus Notes, and when an adapter fails before the message reached its transport,
// the message goes as a "mailto:" link (xdg-open, every part percent-encoded). A
// message that reached its transport is never followed by the link: a failure after
// the hand-over is logged and Send returns False. After an adapter's successful
// sending the transport is recorded in the per-user settings (section "Email",
// "Carrier"; "Attachments" = "Yes" or empty). Every step writes a time-stamped line
// to the session log, and a failing adapter's step log is copied there.
//
// Lists (addresses and attachments) are automation::TextList values: one text or a
// text array; blank entries are skipped; an unbounded array has no entries.
//
// How the registered mail programs of the original platform map onto this machine:
// - the registry's mail clients are the mail layer's client table; the default SMTP
//   account stands for the default profile;
// - the composer adapters (MailMAPI, MailOutlookAppl) run xdg-email with an argument
//   list: status 0, or still running after a bounded wait, is the hand-over; an HTML
//   body goes as plain text;
// - the direct-sending adapter (MailMSOutlook) submits over SMTP (libcurl) after the
//   user confirmed a summary of the message through the forms layer (its Cancel is
//   the user's cancel); the transfer yields to the message loop within a time limit;
// - the command-line adapter (MailEudora) starts the configured client with an
//   argument list and a UTF-8 message file made exclusively (mode 0600);
// - the link is opened with xdg-open, every part percent-encoded, and counts only when
//   xdg-open reported success.
// No shell is used anywhere; no step log holds a message body or a password.

#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"
#include "platform/automation/TextList.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace grenlow {

class LUMORI_EXPORT Email {
public:
    Email();
    ~Email();

    void AlternateAttachmentMessage(const QString& text) { alternate_ = text; }
    void SetApplicationContext(IAppServices* services) { services_ = services; }
    void ClientToUse(const QString& name) { clientToUse_ = name; }

    // The listed mail programs and the default one; False (both left as they were)
    // when none is listed.
    bool GetMailClients(QStringList& ClientList, QString& Default);

    bool Send(const QString& From, const automation::TextList& addrTO, const automation::TextList& addrCC,
              const automation::TextList& addrBCC, const QString& Subject, const QString& Body,
              const automation::TextList& ATTACHMENTS = {}, qint32 Importance = 1, bool HTMLFormat = false);

    // The list text: the prefix and the non-blank entries, as they stand, joined by ","
    // (empty for a blank text; the prefix alone for an array without such entries). A
    // value of another kind gives an empty text and the session-log line
    // "Grenlow/EMail/StringArrayVar Unknown Type: " + prefix + " " + its text.
    QString StringArrayVar(const QString& prefix, const automation::TextList& list);
    // The link MailTo opens, built from the list texts' entries (as they stand, each
    // percent-encoded; an address with a control character is refused and logged);
    // bodyless: the same with the body's value replaced by its length (what the log
    // shows). Each call logs what building the link logs.
    QString MailToLink(const automation::TextList& addrTO, const automation::TextList& addrCC,
                       const automation::TextList& addrBCC, const QString& Subject, const QString& Body,
                       const automation::TextList& ATTACHMENTS, bool bodyless = false);

private:
    void EmailLogAdd(const QString& text);
    bool MailTo(const QString& From, const automation::TextList& addrTO, const automation::TextList& addrCC,
                const automation::TextList& addrBCC, const QString& Subject, const QString& Body,
                const automation::TextList& ATTACHMENTS, qint32 Importance, bool HTMLFormat);
    void recordTransport(const QString& carrier, const automation::TextList& ATTACHMENTS);
    // StringArrayVar's entries (its "Unknown Type" line included), without the prefix.
    QStringList listEntries(const QString& prefix, const automation::TextList& list);
    struct Link {
        QString link;   // as opened
        QString logged; // the body's value replaced by its length
    };
    Link buildLink(const automation::TextList& addrTO, const automation::TextList& addrCC,
                   const automation::TextList& addrBCC, const QString& Subject, const QString& Body,
                   const automation::TextList& ATTACHMENTS);

    IAppServices* services_ = nullptr;
    std::optional<QString> clientToUse_;
    QString alternate_;
};

} // namespace grenlow
