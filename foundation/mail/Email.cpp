/*
 * Sends a message through a transport chosen from the table of installed mail clients, writing
 * each step to the session log, and falls back to opening a mailto link. Send reads the table,
 * lets a chosen client (clientToUse_) override the default, maps the client's name or table entry
 * to a kind, then runs that adapter's open, send and close. A success records the carrier in the
 * settings. A failed opening, or a failed send that never reached its transport, goes to MailTo.
 * buildLink composes the link that MailTo and MailToLink share, along with a logged form that
 * shows only the body's length. Errors caught by the Trap go to reportError, and the result keeps
 * the value it had reached.
 */
#include "foundation/mail/Email.h"

#include "foundation/mail/MailAdapter.h"
#include "foundation/mail/MailComposerAdapters.h"
#include "foundation/mail/MailEudora.h"
#include "foundation/mail/MailMSOutlook.h"
#include "foundation/services/ErrorProtocol.h"
#include "foundation/utilities/WindowsRoutines.h"
#include "platform/automation/Runtime.h"
#include "platform/mail/Clients.h"
#include "platform/mail/CommandLine.h"
#include "platform/mail/Link.h"
#include "platform/mail/Message.h"
#include "platform/settings/Settings.h"

namespace grenlow {

namespace {

const QString SendSource = QStringLiteral("Grenlow/EMail/Send");
const QString ClientsSource = QStringLiteral("Grenlow/EMail/GetMailClients");
const QString MailToSource = QStringLiteral("Grenlow/EMail/MailTo");
const QString ListSource = QStringLiteral("Grenlow/EMail/StringArrayVar");
// A mailto link carries no files, so attachment names are written into the body instead.
const QString AttachNote = QStringLiteral("BEFORE SENDING PLEASE ATTACH THESE FILES: ");
// Only written to the log as a heading for the client names.
const QString ClientsKey = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Clients\\Mail");

} // namespace

Email::Email() = default;
Email::~Email() = default;

void Email::EmailLogAdd(const QString& text)
{
    // Each entry is a timestamp, a tab, then the text; nothing is logged without services_.
    if (services_)
        services_->SessionLogAdd(automation::logTimeStamp(mailNow()) + u'\t' + text);
}

// A text or text array yields its entries with blank ones dropped; kept entries are not trimmed. A
// list of kind Other is logged with the prefix for context, and every non-text kind yields an
// empty list.
QStringList Email::listEntries(const QString& prefix, const automation::TextList& list)
{
    if (list.isText() || list.isTextArray()) {
        QStringList out;
        for (const QString& e : list.entries())
            if (!e.trimmed().isEmpty())
                out << e;
        return out;
    }
    if (list.kind() == automation::TextList::Kind::Other)
        EmailLogAdd(ListSource + QStringLiteral(" Unknown Type: ") + prefix + u' ' +
                    list.otherText().value_or(QStringLiteral("(no text)")));
    return {};
}

// A text array returns the prefix even when no entries are left, so "&CC=" with only blanks gives
// "&CC=". Other kinds give an empty text when nothing is left. For example, {"a", "", "b"} with
// prefix "x" gives "xa,b".
QString Email::StringArrayVar(const QString& prefix, const automation::TextList& list)
{
    const QStringList entries = listEntries(prefix, list);
    if (list.isTextArray())
        return prefix + entries.join(u',');
    return entries.isEmpty() ? QString() : prefix + entries.join(u',');
}

// True only when the table lists clients; otherwise ClientList and Default are left untouched.
bool Email::GetMailClients(QStringList& ClientList, QString& Default)
{
    automation::Trap t(ClientsSource);
    bool result = false;
    try {
        t.at(10);
        EmailLogAdd(ClientsSource + QStringLiteral(" - Entry"));
        t.at(20);
        const mail::ClientTable table = mail::clientTable(services_ ? services_->ApplicationName() : QString());
        if (!table.clients.isEmpty()) {
            t.at(30);
            EmailLogAdd(ClientsKey);
            for (const QString& n : table.names())
                EmailLogAdd(QStringLiteral(" - ") + n);
            ClientList = table.names();
            t.at(40);
            EmailLogAdd(QStringLiteral("Default Client: ") + table.defaultName);
            Default = table.defaultName;
            result = true;
        }
        EmailLogAdd(ClientsSource + QStringLiteral(" - Normal exit"));
    } catch (...) {
        t.capture();
        reportError(services_, t);
    }
    return result;
}

Email::Link Email::buildLink(const automation::TextList& addrTO, const automation::TextList& addrCC,
                             const automation::TextList& addrBCC, const QString& Subject, const QString& Body,
                             const automation::TextList& ATTACHMENTS)
{
    // The list texts' entries as they stand (blank ones skipped), each part percent-
    // encoded; an address holding a line break or another control character is refused,
    // as every transport refuses it.
    auto addresses = [&](const QString& prefix, const automation::TextList& list) {
        QStringList kept;
        for (const QString& e : listEntries(prefix, list)) {
            if (mail::hasControlCharacter(e))
                EmailLogAdd(MailToSource + QStringLiteral(" - refused (control character in the address): ") +
                            mail::headerSafe(e));
            else
                kept << e;
        }
        // Refused addresses have been dropped and logged in their header-safe form, so only kept
        // ones are encoded.
        return mail::encodeAddressList(kept);
    };
    Link l;
    // To addresses follow "mailto:" directly; the empty prefix only feeds the Unknown Type log.
    l.link = QStringLiteral("mailto:") + addresses(QString(), addrTO);
    // A subject is added only if it is not blank, but it is encoded untrimmed.
    if (!Subject.trimmed().isEmpty())
        l.link += QStringLiteral("&Subject=") + mail::encodeLinkPart(Subject);
    QString note;
    // Whenever alternate_ is set, it replaces the attachment note.
    if (!alternate_.isEmpty())
        note = alternate_;
    else if (const QStringList files = listEntries(QStringLiteral("&Body=") + AttachNote, ATTACHMENTS);
             !files.isEmpty())
        note = AttachNote + files.join(u',');
    const QString b = Body.trimmed();
    QString bodyText;
    // Example: a note "BEFORE SENDING PLEASE ATTACH THESE FILES: a.pdf" with body " Hi " gives the
    // note, then ".  Hi"; the body is trimmed.
    if (!note.isEmpty() && !b.isEmpty())
        bodyText = note + QStringLiteral(".  ") + b;
    else if (!b.isEmpty())
        bodyText = b;
    else
        bodyText = note;
    // The logged copy is taken before the body, so it carries only a count: a 12-character body
    // logs as "&Body=(12 characters)".
    l.logged = l.link;
    if (!bodyText.isEmpty()) {
        l.link += QStringLiteral("&Body=") + mail::encodeLinkPart(bodyText);
        l.logged += QStringLiteral("&Body=(") + QString::number(bodyText.size()) + QStringLiteral(" characters)");
    }
    QString copies;
    // CC and BCC come after the body in both texts, and each is added only when its encoded list
    // is not empty.
    if (const QString cc = addresses(QStringLiteral("&CC="), addrCC); !cc.isEmpty())
        copies += QStringLiteral("&CC=") + cc;
    if (const QString bcc = addresses(QStringLiteral("&BCC="), addrBCC); !bcc.isEmpty())
        copies += QStringLiteral("&BCC=") + bcc;
    for (QString* text : {&l.link, &l.logged}) {
        *text += copies;
        // Parts are joined with '&', and the first one becomes the query's '?':
        // "mailto:a@x&Subject=Hi" becomes "mailto:a@x?Subject=Hi". With no '&' the text is left as
        // it is.
        const qsizetype amp = text->indexOf(u'&');
        if (amp >= 0)
            (*text)[amp] = u'?';
    }
    return l;
}

QString Email::MailToLink(const automation::TextList& addrTO, const automation::TextList& addrCC,
                          const automation::TextList& addrBCC, const QString& Subject, const QString& Body,
                          const automation::TextList& ATTACHMENTS, bool bodyless)
{
    const Link l = buildLink(addrTO, addrCC, addrBCC, Subject, Body, ATTACHMENTS);
    // bodyless returns the logged form, where the body appears only as its length.
    return bodyless ? l.logged : l.link;
}

// Builds the link, logs its bodyless form and opens it. The result is whether the link was handed
// over to the system.
bool Email::MailTo(const QString& From, const automation::TextList& addrTO, const automation::TextList& addrCC,
                   const automation::TextList& addrBCC, const QString& Subject, const QString& Body,
                   const automation::TextList& ATTACHMENTS, qint32 Importance, bool HTMLFormat)
{
    automation::Trap t(MailToSource);
    bool result = false;
    try {
        t.at(10);
        EmailLogAdd(MailToSource + QStringLiteral(" - Entry"));
        t.at(20);
        const Link link = buildLink(addrTO, addrCC, addrBCC, Subject, Body, ATTACHMENTS);
        t.at(80);
        EmailLogAdd(MailToSource + u' ' + link.logged);
        t.at(90);
        const mail::RunResult r = mail::openLink(link.link);
        result = r.handedOver();
        if (!result)
            EmailLogAdd(MailToSource + QStringLiteral(" - * FAIL * the link was not opened: ") + r.errorText);
        EmailLogAdd(MailToSource + QStringLiteral(" - Normal Exit"));
    } catch (...) {
        t.capture();
        reportError(services_, t);
    }
    return result;
}

void Email::recordTransport(const QString& carrier, const automation::TextList& ATTACHMENTS)
{
    const QString app = services_ ? services_->ApplicationName() : QString();
    // Saved under the application's "Email" section. Attachments is "Yes" only when the attachment
    // list has a non-blank entry, and empty otherwise.
    settings::saveSetting(app, QStringLiteral("Email"), QStringLiteral("Carrier"), carrier);
    settings::saveSetting(app, QStringLiteral("Email"), QStringLiteral("Attachments"),
                          StringArrayVar(QString(), ATTACHMENTS).trimmed().isEmpty() ? QString() : QStringLiteral("Yes"));
}

bool Email::Send(const QString& From, const automation::TextList& addrTO, const automation::TextList& addrCC,
                 const automation::TextList& addrBCC, const QString& Subject, const QString& Body,
                 const automation::TextList& ATTACHMENTS, qint32 Importance, bool HTMLFormat)
{
    automation::Trap t(SendSource);
    bool outcome = false;
    // The link fallback; outcome becomes whatever MailTo returns.
    auto byLink = [&] {
        outcome = MailTo(From, addrTO, addrCC, addrBCC, Subject, Body, ATTACHMENTS, Importance, HTMLFormat);
    };
    // After an adapter's False: the link, unless the message already reached its transport.
    auto afterFailure = [&](const MailAdapter& adapter) {
        // Once a message has reached its transport, sending it again by link could deliver it
        // twice, so outcome stays false.
        if (adapter.HandedOver()) {
            EmailLogAdd(SendSource + QStringLiteral(" - * FAIL * the message reached its transport but the sending "
                                                    "reported a failure; no link is opened"));
            outcome = false;
        } else {
            byLink();
        }
    };
    try {
        t.at(10);
        EmailLogAdd(SendSource + QStringLiteral(" - Entry"));
        const QString app = services_ ? services_->ApplicationName() : QString();
        t.at(20);
        const mail::ClientTable table = mail::clientTable(app);
        // An empty client table goes straight to the link.
        if (table.clients.isEmpty()) {
            EmailLogAdd(SendSource + QStringLiteral(" - could not find the installed mail clients"));
            byLink();
        } else {
            t.at(30);
            EmailLogAdd(ClientsKey);
            for (const QString& n : table.names())
                EmailLogAdd(QStringLiteral(" - ") + n);
            t.at(40);
            QString client = table.defaultName;
            EmailLogAdd(QStringLiteral("Default Client: ") + client);
            // A chosen client counts only when it is set, not empty, and not "[System Default]".
            const bool chosen = clientToUse_ && !clientToUse_->isEmpty() && *clientToUse_ != QLatin1String("[System Default]");
            // Sending goes on when there is a default, or when the chosen client is in the table.
            // If a default exists, a chosen client missing from the table is still used by name.
            if (client.isEmpty() && !(chosen && table.find(*clientToUse_))) {
                EmailLogAdd(SendSource + QStringLiteral(" - no default mail client located"));
                byLink();
            } else {
                t.at(50);
                if (chosen) {
                    EmailLogAdd(QStringLiteral("Default Client overridden by specified client: ") + *clientToUse_);
                    client = *clientToUse_;
                }
                t.at(60);
                // Any client name containing "lotus", in any case, becomes "Lotus Notes" and is
                // sent by link.
                if (client.toLower().contains(QLatin1String("lotus")))
                    client = QStringLiteral("Lotus Notes");
                const mail::Client* entry = table.find(client);
                // Exact names are checked first, then the table entry's transport; anything else,
                // including a name with no entry, uses MAPI.
                enum class Kind { Smtp, Composer, Command, Link, Mapi } kind = Kind::Mapi;
                QString profile;
                if (client == QLatin1String("Microsoft Outlook - CDO")) {
                    kind = Kind::Smtp;
                    // The CDO client uses the default SMTP account; other SMTP entries use the
                    // account recorded in their table entry.
                    profile = mail::defaultSmtpAccount(app);
                } else if (client == QLatin1String("Microsoft Outlook")) {
                    kind = Kind::Composer;
                } else if (client == QLatin1String("Eudora")) {
                    kind = Kind::Command;
                } else if (client == QLatin1String("Lotus Notes")) {
                    kind = Kind::Link;
                } else if (entry && entry->transport == mail::Transport::Smtp) {
                    kind = Kind::Smtp;
                    profile = entry->account;
                } else if (entry && entry->transport == mail::Transport::CommandLine) {
                    kind = Kind::Command;
                }
                t.at(70);
                switch (kind) {
                case Kind::Smtp: {
                    // The key is only logged; it is chosen by the Windows version.
                    const QString key = (utilities::IsWin95() || utilities::IsWin98())
                                            ? QStringLiteral("Software\\Microsoft\\Windows Messaging Subsystem\\Profiles")
                                            : QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows "
                                                             "Messaging Subsystem\\Profiles");
                    const QStringList accounts = mail::smtpAccountNames(app);
                    if (!accounts.isEmpty()) {
                        EmailLogAdd(QStringLiteral(" - HKEY_CURRENT_USER\\") + key);
                        for (const QString& a : accounts)
                            EmailLogAdd(QStringLiteral(" - ") + a);
                    }
                    MailMSOutlook adapter(app);
                    EmailLogAdd(QStringLiteral("Sending E-Mail by Microsoft Outlook profile '") + profile + u'\'');
                    // If the session cannot be opened nothing has been sent, so the link follows
                    // directly.
                    if (adapter.OpenSession(QString(), QString(), profile, QString())) {
                        if (adapter.Send(From, addrTO, addrCC, addrBCC, Subject, Body, ATTACHMENTS, Importance,
                                         HTMLFormat)) {
                            outcome = true;
                            recordTransport(client + QStringLiteral(" profile: ") + profile, ATTACHMENTS);
                        } else {
                            EmailLogAdd(adapter.GetLog());
                            afterFailure(adapter);
                        }
                    } else {
                        EmailLogAdd(adapter.GetLog());
                        byLink();
                    }
                    // CloseSession is called after every opening attempt, failed ones included.
                    adapter.CloseSession();
                    break;
                }
                case Kind::Composer: {
                    MailOutlookAppl adapter;
                    adapter.Context(services_);
                    EmailLogAdd(QStringLiteral("Sending E-Mail by Microsoft Outlook Application Object"));
                    if (adapter.OpenSession()) {
                        if (adapter.Send(From, addrTO, addrCC, addrBCC, Subject, Body, ATTACHMENTS, Importance,
                                         HTMLFormat)) {
                            outcome = true;
                            recordTransport(client + QStringLiteral(" - Application Object"), ATTACHMENTS);
                        } else {
                            EmailLogAdd(adapter.GetLog());
                            afterFailure(adapter);
                        }
                    } else {
                        EmailLogAdd(adapter.GetLog());
                        byLink();
                    }
                    adapter.CloseSession();
                    break;
                }
                case Kind::Command: {
                    MailEudora adapter;
                    adapter.SetApplicationContext(services_);
                    EmailLogAdd(QStringLiteral("Sending E-Mail by Eudora using Command Line"));
                    // The command-line path opens no session, so there is nothing to close.
                    if (adapter.Send(From, addrTO, addrCC, addrBCC, Subject, Body, ATTACHMENTS, Importance, HTMLFormat)) {
                        outcome = true;
                        recordTransport(QStringLiteral("Eudora Command Line"), ATTACHMENTS);
                    } else {
                        EmailLogAdd(QStringLiteral("* FAIL * Command Line Send Failure"));
                        EmailLogAdd(adapter.GetLog());
                        afterFailure(adapter);
                    }
                    break;
                }
                case Kind::Link:
                    byLink();
                    break;
                case Kind::Mapi: {
                    MailMAPI adapter;
                    adapter.DefaultMailClient(client);
                    EmailLogAdd(QStringLiteral("Sending E-Mail by ") + client + QStringLiteral(" using MAPI"));
                    if (adapter.OpenSession(QString(), QString())) {
                        if (adapter.Send(From, addrTO, addrCC, addrBCC, Subject, Body, ATTACHMENTS, Importance,
                                         HTMLFormat)) {
                            outcome = true;
                            recordTransport(client + QStringLiteral(" MAPI "), ATTACHMENTS);
                        } else {
                            EmailLogAdd(QStringLiteral("* FAIL * MAPI Send Failure"));
                            EmailLogAdd(adapter.GetLog());
                            // The Netscape help box appears only when the message did not reach
                            // its transport, and before the link fallback.
                            if (client == QLatin1String("Netscape Messenger") && services_ && !adapter.HandedOver())
                                services_->Msgbox(
                                    QStringLiteral("To enable Lumori Email support in Netscape:\r\n\r\n"
                                                   "In Netscape go to the menu item Edit, Preferences then click on\r\n"
                                                   "'mail and newsgroups'. On the bottom right there is an option\r\n"
                                                   "'Use Netscape Messenger from MAPI based applications'. Enable\r\n"
                                                   "this option and Lumori should now be able to use Netscape\r\n"
                                                   "for email."),
                                    0, QStringLiteral("Using Netscape for Email"));
                            afterFailure(adapter);
                        }
                    } else {
                        EmailLogAdd(QStringLiteral("* FAIL * MAPI Open Session Failure"));
                        EmailLogAdd(adapter.GetLog());
                        byLink();
                    }
                    // Closed whether or not the session opened, as in the other adapter cases.
                    adapter.CloseSession();
                    break;
                }
                }
            }
        }
        // Logged even when the link fallback was used.
        EmailLogAdd(SendSource + QStringLiteral(" - Normal Exit"));
    } catch (...) {
        t.capture();
        // After an exception, outcome keeps the last value it was given.
        reportError(services_, t);
    }
    return outcome;
}

} // namespace grenlow
