// The error protocol's side in the application-services object: the one error record,
// the second-error block, the framed error entry or call-history line, the message to
// the user and its answers, and the error count.
#include "controls/fundamentals/Fundamentals.h"

#include "foundation/services/ErrorProtocol.h"
#include "platform/automation/Runtime.h"
#include "platform/forms/MessageBox.h"

namespace tessaly {

namespace {

// CrLf separates the paragraphs of the message boxes; Stars is the 52-asterisk rule that frames
// the header of a full error entry.
const QString CrLf = QStringLiteral("\r\n");
const QString Stars = QString(52, u'*');
// AppErrorLog shows StyleInformative (OK only) when Informative is true and StyleChoice (Abort,
// Retry, Ignore) otherwise; both carry the Help button.
constexpr qint16 StyleInformative = forms::MbMsgBoxHelpButton | forms::MbExclamation | forms::MbOKOnly;
constexpr qint16 StyleChoice = forms::MbMsgBoxHelpButton | forms::MbExclamation | forms::MbAbortRetryIgnore;

// The error code as the entry and the message write it: hexadecimal when not positive.
QString errorCode(qint32 number) { return grenlow::numberText(number, grenlow::NumberForm::HexWhenNotPositive); }

} // namespace

// A number of 0 marks the record as empty: AppErrorPreserve only fills an empty record, and
// AppErrorClear and AppErrorRestore do nothing while it is empty.
void Fundamentals::emptyRecord()
{
    // The help context stays.
    record_.number = 0;
    record_.line = 0;
    record_.description.clear();
    record_.source.clear();
    record_.context.clear();
    record_.section.clear();
}

// Err is cleared first, so the fields not copied here start from their cleared values; the
// record's line, context and section are not handed back.
void Fundamentals::putRecordBack() const
{
    automation::ErrState& err = automation::Err();
    err.clear();
    err.number = record_.number;
    err.description = record_.description;
    err.source = record_.source;
    err.helpContext = record_.helpContext;
}

// The current error is taken as a value copy before any log call runs.
void Fundamentals::AppErrorPreserve(const QString& gContext, const QString& activity)
{
    const automation::ErrState current = automation::Err();
    // Only an empty record takes the new error, so the first error is kept until AppErrorLog or
    // AppErrorClear empties the record.
    if (record_.number == 0) {
        record_.line = current.line;
        record_.number = current.number;
        record_.helpContext = current.helpContext;
        record_.description = current.description;
        record_.source = current.source;
        record_.context = gContext;
        record_.section = activity;
        return;
    }

    // A second error before the first was processed: both go to the log as one block;
    // the record keeps the first.
    struct CloseOnFailure {
        Fundamentals* f;
        bool done = false;
        ~CloseOnFailure()
        {
            if (!done)
                f->closeStream();
        }
    } guard{this};
    SessionLogOpen();
    SessionLogWrite(QStringLiteral("* * * A second error occurred before first was fully processed * * * "
                                   "/AppErrorCls/AppErrorPreserve"));
    SessionLogWrite(QStringLiteral("      First Error follows:"));
    SessionLogWrite(QString(8, u' ') + record_.context + u'/' + record_.section + QStringLiteral(" Line(") +
                    QString::number(record_.line) + QStringLiteral(") ") + QString::number(record_.number) + u' ' +
                    record_.description);
    SessionLogWrite(QStringLiteral("      Second Error follows:"));
    SessionLogWrite(QString(8, u' ') + gContext + u'/' + activity + QStringLiteral(" Line(") +
                    QString::number(current.line) + QStringLiteral(") ") + QString::number(current.number) + u' ' +
                    current.description);
    // With no log file path the request to contact support is written into the log itself; with a
    // path, the critical message below tells the user where the log is instead.
    if (logFilePath_.isEmpty()) {
        SessionLogWrite(QString());
        SessionLogWrite(QStringLiteral("Please contact support at ") + supportAddress_ +
                        QStringLiteral(" and copy and send this text to them for analysis."));
        SessionLogWrite(QString());
    }
    SessionLogClose();
    guard.done = true;

    if (!logFilePath_.isEmpty())
        Msgbox(QStringLiteral("Second error occurred before first was fully processed.") + CrLf + CrLf +
                   applicationName_ + QStringLiteral(" cannot continue.") + CrLf + CrLf +
                   QStringLiteral("Please contact support at ") + supportAddress_ +
                   QStringLiteral(" and arrange to send the session log to them for analysis.") + CrLf + CrLf +
                   QStringLiteral("The session log is stored in: ") + logFilePath_,
               forms::MbCritical, applicationName_ + QStringLiteral(" /AppErrorCls/PreserveError"), QString(), 0);
}

// Returns 0, or 1, 2 or 3 for Abort, Retry or Ignore when a choice box was shown and answered.
qint16 Fundamentals::AppErrorLog(bool PutMessage, bool Informative, bool ClearError)
{
    qint16 answer = 0;
    // section names the step that is running, so the catch at the end can report where logging
    // failed.
    QString section = QStringLiteral("UniqueMsg");

    // The host's database reporting this very error as its latest makes it a new one.
    try {
        // Failures while reading the connection's errors are swallowed so that logging goes on;
        // for example, a latest connection error with the same number as the record resets
        // alreadyLogged_ and forces a full entry.
        if (connection_) {
            const QList<ConnectionError> errors = connection_->Errors();
            if (!errors.isEmpty() && errors.last().Number == record_.number)
                alreadyLogged_ = false;
        }
    } catch (...) {
    }

    try {
        section = QStringLiteral("Logging");
        // The count stops at 32767, the largest qint16, so repeated errors never overflow it.
        if (errorCount_ < 32767)
            ++errorCount_;

        // An error numbered 60000 or more that has already had a full entry only gets a
        // call-history line naming its context and section, until the chain is ended below; every
        // other error writes the full framed entry and the system dump.
        if (record_.number >= 60000 && alreadyLogged_) {
            SessionLogAdd(QStringLiteral("Call History: ") + record_.context + QStringLiteral(" Sub-Section: ") +
                          record_.section);
        } else {
            alreadyLogged_ = true;
            SessionLogOpen();
            SessionLogWrite(QStringLiteral(" "));
            SessionLogWrite(Stars);
            SessionLogWrite(QStringLiteral(" Error Entry Start.   Created at: ") + automation::logTimeStamp());
            SessionLogWrite(Stars);
            SessionLogWrite(QStringLiteral(" "));
            SessionLogWrite(QStringLiteral("ERROR:"));
            SessionLogWrite(QStringLiteral("------"));
            SessionLogWrite(QStringLiteral("An error has occurred in ") + applicationName_ +
                            QStringLiteral(", the error code associated with ") + QStringLiteral("the error is ") +
                            errorCode(record_.number));
            SessionLogWrite(QStringLiteral(" "));
            SessionLogWrite(QStringLiteral("The standard error text for this error is:"));
            SessionLogWrite(QStringLiteral(" "));
            SessionLogWrite(QStringLiteral("  \"") + record_.description + u'"');
            section = QStringLiteral("eSource");
            if (!record_.source.isEmpty()) {
                SessionLogWrite(QStringLiteral(" "));
                SessionLogWrite(QStringLiteral("The error occurred in: ") + record_.source);
            }
            section = QStringLiteral("eLine");
            if (record_.line != 0) {
                SessionLogWrite(QStringLiteral(" "));
                SessionLogWrite(QStringLiteral("The error occurred on line: ") + QString::number(record_.line));
            }
            section = QStringLiteral("Report");
            SessionLogWrite(QStringLiteral(" "));
            SessionLogWrite(QStringLiteral("If the problem persists please report the error to ") + company_ + u'.');
            SessionLogWrite(QStringLiteral(" "));
            SessionLogWrite(QStringLiteral("The error most probably occurred in: ") + record_.context +
                            QStringLiteral(" Sub-Section: ") + record_.section);
            SessionLogWrite(QStringLiteral(" "));
            DumpSystemInfo();
        }
        SessionLogClose();

        section = QStringLiteral("Message");
        if (PutMessage) {
            QString prompt = QStringLiteral("An error has been trapped during operation:") + CrLf + CrLf;
            // ErrPassed shows its description alone; every other number is prefixed with its code,
            // in hexadecimal when it is not positive.
            if (record_.number == automation::ErrPassed)
                prompt += record_.description;
            else
                prompt += errorCode(record_.number) + QStringLiteral(" - ") + record_.description;
            prompt += CrLf + CrLf + QStringLiteral("For information on submitting error reports to ") + makerName_ +
                      QStringLiteral(" click the 'Help' button.") + CrLf + QStringLiteral("The session log is in: ") +
                      logFilePath_;
            const QString title = applicationName_ + QStringLiteral(": ") + currentRequest_;
            const qint16 style = Informative ? StyleInformative : StyleChoice;

            // Answers from AnsAbort to AnsIgnore map to 1 to 3 in that order; for example,
            // AnsAbort + 2 gives 3, "Ignore". Any other answer leaves answer at 0.
            auto mapAnswer = [&](qint16 shown, bool logIt) {
                static const char* const words[] = {"Abort", "Retry", "Ignore"};
                if (shown >= forms::AnsAbort && shown <= forms::AnsIgnore) {
                    answer = static_cast<qint16>(shown - forms::AnsAbort + 1);
                    if (logIt)
                        SessionLogAdd(automation::logTimeStamp() + QStringLiteral(" USER RESPONSE: ") +
                                      QLatin1String(words[answer - 1]));
                }
            };

            // A description containing "out of memory" in any case uses the plain system box, and
            // the prompt and the answer both go to the log. Other errors use Msgbox with the help
            // location, and ErrPassedHelpContext also becomes the record's help context.
            if (record_.description.toLower().contains(QLatin1String("out of memory"))) {
                SessionLogAdd(automation::logTimeStamp() + QStringLiteral(" MESSAGE TO USER: ") + CrLf + prompt);
                const qint16 shown = forms::systemMsgBox(prompt, style, title);
                if (!Informative)
                    mapAnswer(shown, true);
            } else {
                record_.helpContext = automation::ErrPassedHelpContext;
                const qint16 shown = Msgbox(prompt, style, title, helpLocation_, automation::ErrPassedHelpContext);
                if (!Informative)
                    mapAnswer(shown, false);
            }
            // A choice box that gave none of the three answers returns 0 before the record is
            // emptied, so the record stays for a later call.
            if (!Informative && answer == 0) {
                forms::systemMsgBox(QStringLiteral("Unexpected error"), forms::MbCritical, QStringLiteral("Error"));
                return 0;
            }
        }

        // Without a message or ClearError, the record and the logged flag stay, so a later
        // AppErrorLog of the same error adds call-history lines instead of a new entry.
        if (PutMessage || ClearError) {
            emptyRecord();
            // The chain of this error ends here: the next error gets its own entry.
            alreadyLogged_ = false;
        }
        return answer;
    } catch (...) {
        const automation::Error e = automation::currentException();
        closeStream();
        unmanagedError(QStringLiteral("/AppErrorLog. Section: ") + section, e);
        return answer;
    }
}

// Puts the record back into Err and returns "context/section", then empties the record. For
// example, context "frmMain" and section "Load" give "frmMain/Load". An empty record gives an
// empty string.
QString Fundamentals::AppErrorClear()
{
    try {
        if (record_.number == 0)
            return {};
        putRecordBack();
        const QString text = record_.context + u'/' + record_.section;
        emptyRecord();
        return text;
    } catch (...) {
        unmanagedError(QStringLiteral("/AppErrorClear."), automation::currentException());
        return {};
    }
}

// Same as AppErrorClear, but the record is kept, so the error can be handed back again.
QString Fundamentals::AppErrorRestore()
{
    try {
        if (record_.number == 0)
            return {};
        putRecordBack();
        return record_.context + u'/' + record_.section;
    } catch (...) {
        unmanagedError(QStringLiteral("/AppErrorRestore."), automation::currentException());
        return {};
    }
}

// Counts an error and dumps the system information without writing an entry or touching the
// record.
void Fundamentals::SetError()
{
    if (errorCount_ < 32767)
        ++errorCount_;
    DumpSystemInfo();
}

} // namespace tessaly
