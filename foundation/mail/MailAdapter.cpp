/*
 * Holds what every mail adapter shares: a replaceable clock for log time stamps, the subject,
 * importance and recipient-kind rules, the two log-line writers, and the list procedures.
 * AddRecipients and AddAttachments walk a TextList and call AddRecipient or AddAttachment for each
 * entry. Those run the shared checks (blank entry, control character, file existence) and then
 * call the virtual transportAdd hooks, whose default versions append to message_. Each procedure
 * marks its step with t.at, so that an error line names the step. The list procedures write their
 * error line and raise again, so the public member above them writes a second line.
 */
#include "foundation/mail/MailAdapter.h"

#include "platform/automation/Runtime.h"
#include "platform/mail/Attachments.h"

#include <QRegularExpression>

namespace grenlow {

namespace {

std::function<QDateTime()>& clock()
{
    // A function-local static exists before its first use, whatever the initialisation order; it
    // stays empty until setMailClock stores a function.
    static std::function<QDateTime()> c;
    return c;
}

} // namespace

void setMailClock(std::function<QDateTime()> c)
{
    clock() = std::move(c);
}

QDateTime mailNow()
{
    // An empty function falls back to the system clock, so setMailClock({}) restores it.
    return clock() ? clock()() : QDateTime::currentDateTime();
}

QString mailSubjectRule(const QString& From, const QString& Subject)
{
    // Example: From "Ann" and Subject "Report" give "Ann | Report"; an empty From gives "Report"
    // alone.
    return From.isEmpty() ? Subject : From + QStringLiteral(" | ") + Subject;
}

qint32 mailImportanceRule(qint32 Importance)
{
    // The number is wrapped in dots and searched for in the fixed text, so only 1, 2 and 3 match.
    // For example, 2 gives ".2.", which is found, so 2 is returned; 12 gives ".12.", which is not
    // found, so 1 is returned; 0 and negatives also give 1.
    return QStringLiteral(".1.2.3.").contains(u'.' + QString::number(Importance) + u'.') ? Importance : 1;
}

qint32 mailKindCode(const QString& kind)
{
    if (kind == QLatin1String("To"))
        return 1;
    if (kind == QLatin1String("CC"))
        return 2;
    if (kind == QLatin1String("BCC"))
        return 3;
    // The comparison is case-sensitive, so "to" or "Cc" give 0, and the default
    // transportAddRecipient files code 0 under BCC.
    return 0;
}

void MailAdapter::MailLogAdd(const QString& text)
{
    // Appends to log_ rather than replacing it, so GetLog returns every line the adapter has
    // written over its lifetime.
    log_ += u'\t' + automation::logTimeStamp(mailNow()) + QStringLiteral("  ") + text + QStringLiteral("\r\n");
}

void MailAdapter::MailLogError(const automation::Trap& t, bool reRaise)
{
    const automation::Error e = t.capture();
    // hexNumbers_ comes from the constructor; when it is set, the number is followed by its
    // hexadecimal form in parentheses.
    const QString number = hexNumbers_ ? QString::number(e.number) + u'(' + automation::hex(e.number) + u')'
                                       : QString::number(e.number);
    log_ += automation::logTimeStamp24(mailNow()) + QStringLiteral("  Error: ") + number + QStringLiteral(" in ") +
            t.source() + QStringLiteral(" at line ") + QString::number(t.line()) + u' ' + e.description +
            QStringLiteral("\r\n");
    // Throws the captured automation::Error value, so the caller's catch receives that value and
    // not the original exception object.
    if (reRaise)
        throw e;
}

bool MailAdapter::AddRecipients(const automation::TextList& list, const QString& kind)
{
    automation::Trap t(source("AddRecipients"));
    const QString& src = t.source();
    try {
        t.at(10);
        MailLogAdd(src + QStringLiteral(" - Entered"));
        // Only a text or a text array is walked. Any other kind, a missing list included, is
        // logged as unresolved and gives False.
        if (list.isTextArray() || list.isText()) {
            bool result = true;
            t.at(20);
            for (const QString& entry : list.entries()) {
                MailLogAdd(src + QStringLiteral(" - add recipient: ") + entry);
                t.at(30);
                const bool one = AddRecipient(entry.trimmed(), kind);
                // AddRecipient is called before the results are combined, so a failed entry does
                // not stop the later entries being added. Writing result && AddRecipient(...)
                // would short-circuit and skip them.
                result = result && one;
            }
            // An array without entries leaves result True.
            return result;
        }
        t.at(40);
        MailLogAdd(src + QStringLiteral(" - Recipient ") + kind + QStringLiteral(" did not resolve: "));
        return false;
    } catch (...) {
        MailLogError(t, true);
    }
    return false;
}

bool MailAdapter::AddRecipient(const QString& address, const QString& kind)
{
    automation::Trap t(source("AddRecipient"));
    const QString& src = t.source();
    try {
        t.at(10);
        MailLogAdd(src + QStringLiteral(" - Entered"));
        // A blank address counts as done and never reaches the transport.
        if (address.trimmed().isEmpty())
            return true;
        t.at(20);
        if (mail::hasControlCharacter(address)) {
            MailLogAdd(src + QStringLiteral(" - refused (control character in the address): ") +
                       QString(address).replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")), QStringLiteral(" ")));
            return false;
        }
        const qint32 code = mailKindCode(kind);
        t.at(30);
        MailLogAdd(src + QStringLiteral(" - add recipient: ") + address);
        t.at(40);
        return transportAddRecipient(t, address, code, kind);
    } catch (...) {
        MailLogError(t, true);
    }
    return false;
}

bool MailAdapter::AddAttachments(const automation::TextList& list)
{
    automation::Trap t(source("AddAttachments"));
    const QString& src = t.source();
    try {
        t.at(10);
        MailLogAdd(src + QStringLiteral(" - Entered"));
        bool result = false;
        // Each array entry gets its position as an index, starting at the array's lower bound. For
        // example, a lower bound of 1 with three paths gives indexes 1, 2 and 3.
        if (list.isTextArray()) {
            result = true;
            qint32 i = list.lowerBound();
            t.at(20);
            for (const QString& entry : list.items()) {
                MailLogAdd(src + QStringLiteral(" - add attachment: ") + entry);
                t.at(30);
                // i advances even for blank or refused entries, so the indexes keep matching the
                // array positions.
                const bool one = AddAttachment(entry, i++); // a path is taken as it stands
                result = result && one;
            }
        } else if (list.isText()) {
            t.at(40);
            MailLogAdd(src + QStringLiteral(" - add attachment: ") + list.textValue());
            // A single text is always passed index 0.
            result = AddAttachment(list.textValue(), 0);
        } else if (list.kind() == automation::TextList::Kind::Missing) {
            // A missing list is a success here, unlike in AddRecipients.
            result = true; // no attachments
        } else {
            // Any other kind leaves result False.
            t.at(50);
            MailLogAdd(src + QStringLiteral(" - Attachment ") + list.otherText().value_or(QStringLiteral("(no text)")) +
                       QStringLiteral(" did not resolve: "));
        }
        t.at(60);
        MailLogAdd(src + QStringLiteral(" - Normal Exit"));
        return result;
    } catch (...) {
        MailLogError(t, true);
    }
    return false;
}

bool MailAdapter::AddAttachment(const QString& path, qint32 index)
{
    automation::Trap t(source("AddAttachment"));
    const QString& src = t.source();
    try {
        t.at(10);
        MailLogAdd(src + QStringLiteral(" - Entered"));
        // A blank path counts as done, so an empty slot in the array does not fail the list.
        if (path.trimmed().isEmpty()) {
            MailLogAdd(src + QStringLiteral(" - blank attachment - exit"));
            return true;
        }
        t.at(20);
        if (mail::hasControlCharacter(path)) {
            MailLogAdd(src + QStringLiteral(" - refused (control character in the path)"));
            return false;
        }
        t.at(30);
        // A path that is not an attachable file gives False and writes its own "Normal Exit" line;
        // no error is raised.
        if (!mail::isAttachableFile(path)) {
            MailLogAdd(src + QStringLiteral(" - Attachment does not exist: ") + path);
            MailLogAdd(src + QStringLiteral(" - Normal Exit"));
            return false;
        }
        t.at(40);
        // The attachment's name is derived from the path here; the default hook ignores both the
        // name and the index.
        return transportAddAttachment(t, path, mail::attachmentName(path), index);
    } catch (...) {
        MailLogError(t, true);
    }
    return false;
}

bool MailAdapter::transportAddRecipient(automation::Trap& t, const QString& address, qint32 code, const QString& kind)
{
    (code == 1 ? message_.to : code == 2 ? message_.cc : message_.bcc) << address;
    MailLogAdd(t.source() + QStringLiteral(" - Normal Exit"));
    return true;
}

bool MailAdapter::transportAddAttachment(automation::Trap& t, const QString& path, const QString& name, qint32 index)
{
    // The message stores the absolute form of the path, not the path as it was given.
    message_.attachments << mail::absoluteFilePath(path);
    MailLogAdd(t.source() + QStringLiteral(" - Normal Exit"));
    return true;
}

} // namespace grenlow
