/*
 * Sends mail straight over SMTP. OpenSession stores an account in session_, either built from
 * Server and Mailbox or looked up by profile in app_'s per-user settings. Send needs that session
 * and raises ErrObjectNotSet without one. It rebuilds message_ from its arguments and fills
 * recipients and attachments through the base class's AddRecipients and AddAttachments, whose
 * per-entry steps this class overrides. It then asks the user to confirm and hands message_ to
 * sendSmtp. CloseSession drops the account, and each public member turns a raised error into a
 * logged false.
 */
#include "foundation/mail/MailMSOutlook.h"

#include "platform/automation/FileNames.h"
#include "platform/automation/Runtime.h"
#include "platform/forms/MessageBox.h"
#include "platform/mail/Attachments.h"
#include "platform/mail/Smtp.h"

#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

namespace grenlow {

namespace {

// The numbers the original transport used: a profile that does not exist, an address
// that does not resolve, the user's cancel.
constexpr qint32 ErrNotFound = static_cast<qint32>(0x8004010Fu);
// ErrAmbiguousRecipient is never raised, only written into the log line of an unresolved
// recipient; ErrUserCancel is raised on Cancel and caught again inside Send.
constexpr qint32 ErrAmbiguousRecipient = static_cast<qint32>(0x80040700u);
constexpr qint32 ErrUserCancel = static_cast<qint32>(0x80040113u);

} // namespace

bool mailAddressResolves(const QString& entry)
{
    static const QRegularExpression re(QStringLiteral(R"(^[^\s@<>(),;:"\[\]\\]+@[^\s@<>(),;:"\[\]\\]+\.[^\s@<>(),;:"\[\]\\]+$|^[^\s@<>(),;:"\[\]\\]+@localhost$)"));
    // Control characters are checked on the whole entry before addressOf takes the address out, so
    // one in the display name also fails the entry.
    if (mail::hasControlCharacter(entry))
        return false;
    return re.match(mail::addressOf(entry)).hasMatch();
}

MailMSOutlook::MailMSOutlook(QString applicationName)
    : MailAdapter(QStringLiteral("MailMSOutlook/SendMail"), false), app_(std::move(applicationName))
{
}

bool MailMSOutlook::OpenSession(const QString& Server, const QString& Mailbox, const QString& profile,
                                const QString& Password)
{
    automation::Trap t(source("OpenSession"));
    const QString& src = t.source();
    try {
        t.at(10);
        MailLogAdd(src + QStringLiteral(" - Entered"));
        t.at(40);
        // With a server given, the account is built directly: Mailbox serves as both login and
        // sender, and Password is used as it is, even when empty.
        if (!Server.isEmpty()) {
            MailLogAdd(src + QStringLiteral("- Logging on to ") + Server + u' ' + Mailbox);
            mail::SmtpAccount a;
            a.name = Server;
            a.server = Server;
            a.user = Mailbox;
            a.password = Password;
            a.from = Mailbox;
            session_ = a;
        } else {
            MailLogAdd(src + QStringLiteral("- Logging on to current open profile"));
            auto a = mail::smtpAccount(app_, profile);
            // An unknown profile raises into the catch below: the error is logged, false is
            // returned and session_ keeps its previous value.
            if (!a)
                automation::raise(ErrNotFound, src, QStringLiteral("The mail account '") + profile +
                                                        QStringLiteral("' is not configured"));
            // An empty Password keeps the password stored with the account.
            if (!Password.isEmpty())
                a->password = Password;
            session_ = *a;
        }
        t.at(50);
        // These lines only keep the step log's usual sequence; no folder is opened.
        MailLogAdd(src + QStringLiteral("- get GetDefaultFolder(CdoDefaultFolderInbox)"));
        t.at(60);
        MailLogAdd(src + QStringLiteral("-  get objInboxFolder.Messages"));
        MailLogAdd(src + QStringLiteral(" - Normal Exit"));
        return true;
    } catch (...) {
        MailLogError(t, false);
    }
    return false;
}

bool MailMSOutlook::CloseSession()
{
    automation::Trap t(source("CloseSession"));
    const QString& src = t.source();
    try {
        t.at(10);
        MailLogAdd(src + QStringLiteral(" - Entered"));
        t.at(20);
        // Closing without an open session is logged as an error and answers false.
        if (!session_)
            automation::raise(automation::ErrObjectNotSet, src);
        session_.reset();
        MailLogAdd(src + QStringLiteral(" - Normal Exit"));
        return true;
    } catch (...) {
        MailLogError(t, false);
    }
    return false;
}

QString MailMSOutlook::confirmationText(const mail::Message& m)
{
    // An empty list shows "(none)"; otherwise the entries are joined with "; ".
    auto list = [](const QStringList& l) { return l.isEmpty() ? QStringLiteral("(none)") : l.join(QStringLiteral("; ")); };
    QString names;
    for (const QString& f : m.attachments)
        names += (names.isEmpty() ? QString() : QStringLiteral("; ")) + mail::attachmentName(f);
    QString body = m.body;
    // Only the summary is cut: a 2500-character body shows its first 2000 characters and " ...",
    // while message_.body stays whole.
    if (body.size() > 2000)
        body = body.left(2000) + QStringLiteral(" ...");
    return QStringLiteral("Send this message now?\r\n\r\nTo: ") + list(m.to) + QStringLiteral("\r\nCc: ") + list(m.cc) +
           QStringLiteral("\r\nBcc: ") + list(m.bcc) + QStringLiteral("\r\nSubject: ") + m.subject +
           QStringLiteral("\r\nAttachments: ") + (names.isEmpty() ? QStringLiteral("(none)") : names) +
           QStringLiteral("\r\n\r\n") + body;
}

bool MailMSOutlook::Send(const QString& From, const automation::TextList& addrTO, const automation::TextList& addrCC,
                         const automation::TextList& addrBCC, const QString& Subject, const QString& Body,
                         const automation::TextList& ATTACHMENTS, qint32 Importance, bool HTMLFormat)
{
    automation::Trap t(source("Send"));
    const QString& src = t.source();
    // result starts true and is ANDed with each outcome, so one failing recipient or attachment
    // makes Send answer false while the sending still goes on.
    bool result = true;
    try {
        t.at(10);
        MailLogAdd(src + QStringLiteral(" - Entered"));
        t.at(20);
        MailLogAdd(src + QStringLiteral(" - objInboxMessages.Add"));
        if (!session_)
            automation::raise(automation::ErrObjectNotSet, src);
        // The message is reset so that nothing from a previous Send carries over.
        message_ = mail::Message{};
        t.at(30);
        MailLogAdd(src + QStringLiteral(" - with objInboxMessages"));
        MailLogAdd(QStringLiteral("MailMSOutlook/SendMail") + QStringLiteral("New Email") + QStringLiteral(".Subject") +
                   Subject);
        t.at(40);
        message_.subject = mailSubjectRule(From, Subject);
        message_.body = Body;
        message_.importance = mailImportanceRule(Importance);
        t.at(50);
        // The call comes before "&& result" so that every list is added even after an earlier
        // failure.
        result = AddRecipients(addrTO, QStringLiteral("To")) && result;
        result = AddRecipients(addrCC, QStringLiteral("CC")) && result;
        result = AddRecipients(addrBCC, QStringLiteral("BCC")) && result;
        t.at(60);
        MailLogAdd(src + QStringLiteral(" - Attachments"));
        result = AddAttachments(ATTACHMENTS) && result;
        t.at(90);
        MailLogAdd(src + QStringLiteral(" - .send"));
        const qint16 answer = forms::systemMsgBox(confirmationText(message_), forms::MbOKCancel | forms::MbQuestion,
                                                  QStringLiteral("Send E-Mail"));
        // Any answer but OK raises ErrUserCancel, so nothing is transferred.
        if (answer != forms::AnsOK)
            automation::raise(ErrUserCancel, src, QStringLiteral("The user cancelled the sending"));
        const mail::SmtpResult sent = mail::sendSmtp(*session_, message_, session_->from);
        if (!sent.sent)
            automation::raise(sent.curlCode, src, sent.errorText);
        handedOver_ = true;
        MailLogAdd(src + QStringLiteral(" - Normal Exit"));
        return result;
    } catch (...) {
        const automation::Error e = automation::currentException();
        // Cancel is the user's choice, not an error: Send answers result as it stood, which can be
        // true, and logs no error. handedOver_ stays unchanged.
        if (e.number == ErrUserCancel) {
            MailLogAdd(src + QStringLiteral(" - User Cancel"));
            return result;
        }
        MailLogError(t, false);
    }
    return false;
}

bool MailMSOutlook::transportAddRecipient(automation::Trap& t, const QString& address, qint32 code,
                                          const QString& kind)
{
    bool outcome = false;
    if (mailAddressResolves(address)) {
        (code == 1 ? message_.to : code == 2 ? message_.cc : message_.bcc) << address;
        outcome = true;
    } else {
        MailLogAdd(t.source() + QStringLiteral(" - Error resolving recipient: ") + address + u' ' +
                   automation::hex(ErrAmbiguousRecipient) + QStringLiteral(" The address could not be resolved"));
    }
    // "Normal Exit" is logged even for an unresolved address, which answers false.
    MailLogAdd(t.source() + QStringLiteral(" - Normal Exit"));
    return outcome;
}

bool MailMSOutlook::transportAddAttachment(automation::Trap& t, const QString& path, const QString& name, qint32 index)
{
    MailLogAdd(t.source() + QStringLiteral(" - Attach: ") + path);
    // The file's content is read at the sending; it must be readable now.
    const int fd = ::open(fsname::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        automation::raise(automation::ErrPermissionDenied, t.source(), QStringLiteral("Permission denied: ") + path);
    ::close(fd);
    // The path is stored in absolute form.
    message_.attachments << mail::absoluteFilePath(path);
    MailLogAdd(t.source() + QStringLiteral(" - Normal Exit"));
    return true;
}

} // namespace grenlow
