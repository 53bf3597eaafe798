/*
 * Implements the two composer adapters. OpenSession checks that xdg-email is available and sets
 * session_. Send requires that session, resets message_, fills in the subject and body
 * (MailOutlookAppl also the format and importance) and adds recipients and attachments through the
 * shared list procedures. handToComposer then runs the composer and marks the message handed over.
 * A failure at any step is caught in Send, logged once more, and turned into False; handedOver_ is
 * set only after the composer has accepted the message.
 */
#include "foundation/mail/MailComposerAdapters.h"

#include "platform/mail/Composer.h"


namespace grenlow {

void composeOrRaise(const mail::Message& m, const QString& source)
{
    // A composer that cannot be started raises ErrFileNotFound, with the reason the runner gives.
    const mail::RunResult r = mail::runComposer(m);
    if (!r.started)
        automation::raise(automation::ErrFileNotFound, source, r.errorText);
    // A positive exit status is raised as it stands, for example 3 raises error 3; any other
    // non-handed-over result raises ErrInternal.
    if (!r.handedOver())
        automation::raise(r.exitCode > 0 ? r.exitCode : automation::ErrInternal, source, r.errorText);
}

namespace {

void requireComposer(const QString& source)
{
    // Called from both OpenSession members, so a session is opened only when xdg-email is present.
    if (!mail::composerAvailable())
        automation::raise(automation::ErrCannotCreateObject, source,
                          QStringLiteral("The desktop's mail composer (xdg-email) is not installed"));
}

} // namespace

// ---- MailComposerAdapter ----

void MailComposerAdapter::requireSession(const QString& source) const
{
    // Send calls this first, so Send before OpenSession, or after CloseSession, raises
    // ErrObjectNotSet and returns False.
    if (!session_)
        automation::raise(automation::ErrObjectNotSet, source);
}

void MailComposerAdapter::handToComposer(const QString& source)
{
    composeOrRaise(message_, source);
    // Set only after composeOrRaise returns without raising, so a failed composer run leaves
    // handedOver_ False.
    handedOver_ = true;
    MailLogAdd(source + QStringLiteral(" - Normal Exit"));
}

bool MailComposerAdapter::CloseSession()
{
    automation::Trap t(source("CloseSession"));
    MailLogAdd(t.source() + QStringLiteral(" - Entered"));
    // Has no error trap and always returns True. The next Send fails until OpenSession is called
    // again.
    session_ = false;
    MailLogAdd(t.source() + QStringLiteral(" - Normal Exit"));
    return true;
}

// ---- MailOutlookAppl ----

MailOutlookAppl::MailOutlookAppl() : MailComposerAdapter(QStringLiteral("MailOutlookAppl/SendMail"), true) {}

void MailOutlookAppl::MailLogAdd(const QString& text)
{
    MailAdapter::MailLogAdd(text);
    // Without Context, services_ is null and lines go only to the step log.
    if (services_)
        services_->SessionLogAddVerbose(text);
}

bool MailOutlookAppl::OpenSession()
{
    automation::Trap t(source("OpenSession"));
    const QString& src = t.source();
    try {
        t.at(10);
        MailLogAdd(src + QStringLiteral(" - Entered"));
        t.at(20);
        MailLogAdd(src + QStringLiteral(" - pre CreateObject"));
        // The only real check; steps 30 and 40 write their log lines and do nothing else.
        requireComposer(src);
        t.at(30);
        MailLogAdd(src + QStringLiteral(" - pre GetNamespace"));
        t.at(40);
        MailLogAdd(src + QStringLiteral(" - pre Logon"));
        session_ = true;
        MailLogAdd(src + QStringLiteral(" - Normal Exit"));
        return true;
    } catch (...) {
        // reRaise is false because OpenSession ends the error chain and returns False to its
        // caller.
        MailLogError(t, false);
    }
    return false;
}

bool MailOutlookAppl::isThereARecipient(const automation::TextList& to, const automation::TextList& cc,
                                        const automation::TextList& bcc)
{
    automation::Trap t(source("isThereARecipient"));
    const QString& src = t.source();
    try {
        t.at(10);
        MailLogAdd(src + QStringLiteral(" - Entered"));
        // Checks To, then CC, then BCC, and returns True at the first non-blank entry. A list that
        // is neither text nor array ends the check with False even when a later list holds
        // addresses. For example, a missing To list with CC "a@b" gives False, so no recipients
        // are added at all.
        const automation::TextList* lists[] = {&to, &cc, &bcc};
        for (int i = 0; i < 3; ++i) {
            t.at(20 + i);
            const automation::TextList& l = *lists[i];
            if (l.isText() || l.isTextArray()) {
                for (const QString& e : l.entries())
                    if (!e.trimmed().isEmpty())
                        return true;
                continue;
            }
            // i is 0 for To, 1 for CC and 2 for BCC.
            MailLogAdd(src + QStringLiteral(" - Recipient ") + QString::number(i) + QStringLiteral(" did not resolve: "));
            return false;
        }
        return false;
    } catch (...) {
        // Raises again so that Send's catch writes a second line and returns False.
        MailLogError(t, true);
    }
    return false;
}

bool MailOutlookAppl::transportAddRecipient(automation::Trap& t, const QString& address, qint32 code,
                                            const QString& kind)
{
    // Writes an extra "Type" line, then lets the base hook append the address.
    MailLogAdd(t.source() + QStringLiteral(" - Type ") + kind);
    return MailAdapter::transportAddRecipient(t, address, code, kind);
}

bool MailOutlookAppl::Send(const QString& From, const automation::TextList& addrTO, const automation::TextList& addrCC,
                           const automation::TextList& addrBCC, const QString& Subject, const QString& Body,
                           const automation::TextList& ATTACHMENTS, qint32 Importance, bool HTMLFormat)
{
    automation::Trap t(source("Send"));
    const QString& src = t.source();
    try {
        t.at(10);
        MailLogAdd(src + QStringLiteral(" - Entered"));
        t.at(20);
        MailLogAdd(src + QStringLiteral(" - olApp.CreateItem"));
        requireSession(src);
        // Starts from an empty message, so a second Send on the same object does not carry over
        // earlier recipients or attachments.
        message_ = mail::Message{};
        t.at(30);
        MailLogAdd(src + QStringLiteral(" - with objNewMail"));
        MailLogAdd(QStringLiteral("MailOutlookAppl/SendMail") + QStringLiteral(" - New Email") +
                   QStringLiteral(" .Subject = \"") + Subject + u'"');
        t.at(40);
        message_.subject = mailSubjectRule(From, Subject);
        message_.body = Body; // an HTML body goes as it is, as plain text
        message_.html = HTMLFormat;
        message_.importance = mailImportanceRule(Importance);
        t.at(50);
        // The list results are not checked. Only a raised error stops Send; a refused or missing
        // entry is logged, and the composer still opens.
        if (isThereARecipient(addrTO, addrCC, addrBCC)) {
            AddRecipients(addrTO, QStringLiteral("To"));
            AddRecipients(addrCC, QStringLiteral("CC"));
            AddRecipients(addrBCC, QStringLiteral("BCC"));
        }
        t.at(60);
        MailLogAdd(src + QStringLiteral(" - Attachments"));
        AddAttachments(ATTACHMENTS);
        t.at(70);
        MailLogAdd(src + QStringLiteral(" - .Display"));
        // Returns True only after the composer has accepted the message.
        handToComposer(src);
        return true;
    } catch (...) {
        MailLogError(t, false);
    }
    return false;
}

// ---- MailMAPI ----

MailMAPI::MailMAPI() : MailComposerAdapter(QStringLiteral("Grenlow/MailMAPI"), false) {}

bool MailMAPI::OpenSession(const QString& Username, const QString& Password)
{
    // Username and Password are not used, so neither reaches the log or the message.
    automation::Trap t(source("OpenSession"));
    const QString& src = t.source();
    try {
        t.at(10);
        MailLogAdd(src + QStringLiteral(" - Entered"));
        t.at(20);
        requireComposer(src);
        session_ = true;
        t.at(30);
        MailLogAdd(src + QStringLiteral(" - Signed On"));
        MailLogAdd(src + QStringLiteral(" - Normal Exit"));
        return true;
    } catch (...) {
        MailLogError(t, false);
    }
    return false;
}

bool MailMAPI::Send(const QString& From, const automation::TextList& addrTO, const automation::TextList& addrCC,
                    const automation::TextList& addrBCC, const QString& Subject, const QString& Body,
                    const automation::TextList& ATTACHMENTS, qint32 Importance, bool HTMLFormat)
{
    automation::Trap t(source("Send"));
    const QString& src = t.source();
    try {
        t.at(10);
        MailLogAdd(src + QStringLiteral(" - Entered"));
        t.at(20);
        MailLogAdd(src + QStringLiteral(" - set SessionID"));
        requireSession(src);
        t.at(30);
        MailLogAdd(src + QStringLiteral(" - set Compose"));
        message_ = mail::Message{};
        t.at(40);
        MailLogAdd(src + QStringLiteral(" - set MsgSubject: '") + Subject + u'\'');
        message_.subject = mailSubjectRule(From, Subject);
        t.at(50);
        // Logs only the body's length, which keeps the body out of the step log.
        MailLogAdd(src + QStringLiteral(" - set MsgNoteText: ") + QString::number(Body.size()) +
                   QStringLiteral(" characters"));
        message_.body = Body;
        t.at(60);
        // Unlike MailOutlookAppl, the lists are added with no prior check for a recipient.
        AddRecipients(addrTO, QStringLiteral("To"));
        AddRecipients(addrCC, QStringLiteral("CC"));
        AddRecipients(addrBCC, QStringLiteral("BCC"));
        t.at(70);
        MailLogAdd(src + QStringLiteral(" - Attachments"));
        AddAttachments(ATTACHMENTS);
        t.at(80);
        MailLogAdd(src + QStringLiteral(" - .send"));
        handToComposer(src);
        return true;
    } catch (...) {
        MailLogError(t, false);
    }
    return false;
}

bool MailMAPI::transportAddAttachment(automation::Trap& t, const QString& path, const QString& name, qint32 index)
{
    // Logs the path as given; the base hook then stores its absolute form.
    MailLogAdd(t.source() + QStringLiteral(" - attachment: ") + path);
    return MailAdapter::transportAddAttachment(t, path, name, index);
}

} // namespace grenlow
