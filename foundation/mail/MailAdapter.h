#pragma once
// What the mail adapters share: the step log and its two line writers, the frame of
// every procedure, the list procedures that add recipients and attachments, the
// recipient codes and the subject and importance rules.
//
// Step line: TAB, "dd mmm yy hh:nn:ss am/pm", two blanks, the text, CR LF.
// Error line: "dd mmm yy hh:nn:ss" (24-hour), "  Error: ", the number ("n(HEX)" for
// the application-object adapter), " in ", the source text, " at line ", the step, a
// blank, the description, CR LF.
//
// A public member (OpenSession, CloseSession, Send) traps every error, writes the error
// line and returns False; a private procedure writes its error line and raises the
// error again, so that the member above writes a second line. No adapter member
// raises to its caller.
//
// A list's outcome is the AND of its entries (a blank entry counts as done); an
// unbounded text array has no entries; an entry holding a control character is
// refused, logged and skipped. Addresses are trimmed; attachment paths are taken as
// they stand (a file name may end with a blank). The step log never holds a message body or a password.

#include "platform/automation/Export.h"
#include "platform/automation/TextList.h"
#include "platform/automation/Trap.h"
#include "platform/mail/Message.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace grenlow {

// The clock of the mail log lines; tests set a fixed one (an empty function restores
// the system clock).
LUMORI_EXPORT void setMailClock(std::function<QDateTime()> clock);
QDateTime mailNow();

// "From | Subject" when From is not empty, else Subject.
LUMORI_EXPORT QString mailSubjectRule(const QString& From, const QString& Subject);
// Importance 1, 2 or 3 unchanged, anything else 1.
LUMORI_EXPORT qint32 mailImportanceRule(qint32 Importance);
// "To" 1, "CC" 2, "BCC" 3 (0 for anything else).
LUMORI_EXPORT qint32 mailKindCode(const QString& kind);

class LUMORI_EXPORT MailAdapter {
public:
    virtual ~MailAdapter() = default;
    // The step log.
    QString GetLog() const { return log_; }
    // True once the message has reached the transport (sent, composer opened, file
    // handed to the client), whatever Send then answered.
    bool HandedOver() const { return handedOver_; }

protected:
    MailAdapter(QString prefix, bool hexNumbers) : prefix_(std::move(prefix)), hexNumbers_(hexNumbers) {}

    QString source(const char* procedure) const { return prefix_ + u'/' + QLatin1String(procedure); }
    virtual void MailLogAdd(const QString& text);
    // Inside a catch block: the caught error becomes the current error at t's step;
    // one error line; raised again when reRaise is set.
    void MailLogError(const automation::Trap& t, bool reRaise);

    bool AddRecipients(const automation::TextList& list, const QString& kind);
    bool AddRecipient(const QString& address, const QString& kind);
    bool AddAttachments(const automation::TextList& list);
    bool AddAttachment(const QString& path, qint32 index);

    // The transport's part of AddRecipient and AddAttachment (after the shared steps);
    // they return the entry's outcome and may raise.
    virtual bool transportAddRecipient(automation::Trap& t, const QString& address, qint32 code, const QString& kind);
    virtual bool transportAddAttachment(automation::Trap& t, const QString& path, const QString& name, qint32 index);

    QString prefix_;
    bool hexNumbers_;
    QString log_;
    bool handedOver_ = false;
    mail::Message message_; // the message being composed
};

} // namespace grenlow
