#pragma once
// The two adapters that hand the message to the desktop's mail composer (xdg-email,
// platform/mail Composer.h); the user checks and sends it in the mail program.
//
// MailOutlookAppl: OpenSession checks that the composer is installed; Send composes
// (subject rule, body as plain text, importance rule), adds the recipients only when
// one of the three lists holds an address, adds the attachments and opens the
// composer ("Display"); True once it opened. Its step lines are also copied to the
// verbose trace of the application-services object given to Context; its error lines
// carry the number in decimal and hexadecimal.
//
// MailMAPI: OpenSession ("Signed On") checks that the composer is installed; Send
// composes (subject rule, plain body, no importance), appends recipients and
// attachments and opens the composer (".send"); True once it opened.
//
// Both share MailComposerAdapter: the session flag, Send's open-session check,
// the hand-over to the composer at the end of Send and CloseSession; the step lines in
// between are each adapter's own.
//
// MailOutlookExpress has no members.

#include "foundation/mail/MailAdapter.h"
#include "foundation/services/AppServices.h"

namespace grenlow {

// What the composer adapters share. A session is open from a successful OpenSession to
// CloseSession; it only records that the composer was found.
class LUMORI_EXPORT MailComposerAdapter : public MailAdapter {
public:
    bool CloseSession();

protected:
    using MailAdapter::MailAdapter;
    // Raises 91 when no session is open.
    void requireSession(const QString& source) const;
    // Hands message_ to the composer (composeOrRaise), marks it handed over and writes
    // Send's "Normal Exit" line.
    void handToComposer(const QString& source);

    bool session_ = false; // set by the adapter's OpenSession once the composer is found
};

class LUMORI_EXPORT MailOutlookAppl : public MailComposerAdapter {
public:
    MailOutlookAppl();
    void Context(IAppServices* services) { services_ = services; }
    bool OpenSession();
    bool Send(const QString& From, const automation::TextList& addrTO, const automation::TextList& addrCC,
              const automation::TextList& addrBCC, const QString& Subject, const QString& Body,
              const automation::TextList& ATTACHMENTS = {}, qint32 Importance = 1, bool HTMLFormat = false);

protected:
    void MailLogAdd(const QString& text) override;
    bool transportAddRecipient(automation::Trap& t, const QString& address, qint32 code, const QString& kind) override;

private:
    bool isThereARecipient(const automation::TextList& to, const automation::TextList& cc,
                           const automation::TextList& bcc);
    IAppServices* services_ = nullptr;
};

class LUMORI_EXPORT MailMAPI : public MailComposerAdapter {
public:
    MailMAPI();
    void DefaultMailClient(const QString& name) { clientName_ = name; }
    bool OpenSession(const QString& Username, const QString& Password);
    bool Send(const QString& From, const automation::TextList& addrTO, const automation::TextList& addrCC,
              const automation::TextList& addrBCC, const QString& Subject, const QString& Body,
              const automation::TextList& ATTACHMENTS = {}, qint32 Importance = 1, bool HTMLFormat = false);

protected:
    bool transportAddAttachment(automation::Trap& t, const QString& path, const QString& name, qint32 index) override;

private:
    QString clientName_;
};

class LUMORI_EXPORT MailOutlookExpress {};

// Raises the composer's failure as a run-time error (its exit status, or 53 when it
// could not be started).
void composeOrRaise(const mail::Message& m, const QString& source);

} // namespace grenlow
