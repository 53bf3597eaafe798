/*
 * Every interface member appends a Call with its arguments turned into text by b, n and w, so
 * tests compare strings. The error members share record, recordContext and recordSection.
 * AppErrorPreserve copies automation::Err() into the record when none is held, and AppErrorLog
 * empties it when a message is shown or the error is cleared. AppErrorClear moves the record back
 * into Err(). reports() rebuilds each preserve and the log that followed it from calls and
 * preserved. getObject creates through automation::createObject and caches by name.
 */
#include "tests/common/RecordingServices.h"

#include "platform/automation/Object.h"

#include <QWidget>

namespace testsupport {

namespace {
// "True" and "False" are the strings reports() compares against.
QString b(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }
QString n(qint64 v) { return QString::number(v); }
// A null widget is recorded as "Nothing".
QString w(const QWidget* widget) { return widget ? widget->objectName() : QStringLiteral("Nothing"); }
} // namespace

void RecordingServices::record_(const QString& member, QStringList args) { calls.append({member, std::move(args)}); }

QList<RecordingServices::Call> RecordingServices::callsTo(const QString& member) const
{
    QList<Call> out;
    for (const Call& c : calls)
        if (c.member == member)
            out.append(c);
    return out;
}

int RecordingServices::count(const QString& member) const { return static_cast<int>(callsTo(member).size()); }

QStringList RecordingServices::linesOf(const QString& member) const
{
    QStringList out;
    for (const Call& c : calls)
        if (c.member == member)
            out.append(c.args.value(0));
    return out;
}

QList<RecordingServices::ErrorReport> RecordingServices::reports() const
{
    QList<ErrorReport> out;
    for (const Call& c : calls) {
        // A log before any preserve is ignored; when several logs follow one preserve, the last
        // one's flags win.
        if (c.member == QLatin1String("AppErrorPreserve")) {
            ErrorReport r;
            r.source = c.args[0];
            r.section = c.args[1];
            // The number was stored as text by n(), so it is parsed back here.
            r.number = c.args[2].toInt();
            r.description = c.args[3];
            // The n-th preserve call pairs with preserved[n], since AppErrorPreserve appends to
            // both.
            r.errSource = preserved.value(out.size()).source;
            out.append(r);
        } else if (c.member == QLatin1String("AppErrorLog") && !out.isEmpty()) {
            out.last().putMessage = c.args[0] == QLatin1String("True");
            out.last().informative = c.args[1] == QLatin1String("True");
            out.last().clearError = c.args[2] == QLatin1String("True");
        }
    }
    return out;
}

// logLines and preserved are cleared together with calls so reports() stays aligned. The error
// record, the answers and the cache are kept.
void RecordingServices::clear()
{
    calls.clear();
    logLines.clear();
    preserved.clear();
}

void RecordingServices::AppErrorPreserve(const QString& gContext, const QString& activity)
{
    const automation::ErrState& e = automation::Err();
    record_(QStringLiteral("AppErrorPreserve"), {gContext, activity, n(e.number), e.description});
    preserved.append(e);
    // Only the first error is held: a later preserve still goes into calls and preserved but does
    // not replace it. hasRecord tests number != 0, so an error numbered 0 never becomes the
    // record.
    if (!hasRecord()) {
        record = e;
        recordContext = gContext;
        recordSection = activity;
    }
}

qint16 RecordingServices::AppErrorLog(bool PutMessage, bool Informative, bool ClearError)
{
    record_(QStringLiteral("AppErrorLog"), {b(PutMessage), b(Informative), b(ClearError)});
    // Showing or clearing ends the record, keeping only helpContext; e.g. after Preserve of error
    // 5 and AppErrorLog(true), the next Preserve records afresh.
    if (PutMessage || ClearError) {
        const qint32 helpContext = record.helpContext;
        record.clear();
        record.helpContext = helpContext;
        recordContext.clear();
        recordSection.clear();
    }
    // Only a shown, non-informative message returns appErrorLogAnswer; every other call returns 0.
    return PutMessage && !Informative ? appErrorLogAnswer : 0;
}

QString RecordingServices::AppErrorClear()
{
    record_(QStringLiteral("AppErrorClear"), {});
    // With no record, Err() is left untouched and the text is empty.
    if (!hasRecord())
        return {};
    automation::ErrState& err = automation::Err();
    // Clearing first resets the fields not copied back; number, description, source and
    // helpContext then come from the record.
    err.clear();
    err.number = record.number;
    err.description = record.description;
    err.source = record.source;
    err.helpContext = record.helpContext;
    // E.g. context "frmMain" and section "Load" give "frmMain/Load".
    const QString text = recordContext + u'/' + recordSection;
    record.clear();
    recordContext.clear();
    recordSection.clear();
    return text;
}

void RecordingServices::SetError() { record_(QStringLiteral("SetError"), {}); }

void RecordingServices::SessionLogAdd(const QString& txtLine)
{
    record_(QStringLiteral("SessionLogAdd"), {txtLine});
    logLines.append(txtLine);
}

void RecordingServices::SessionLogAddVerbose(const QString& txtLine)
{
    record_(QStringLiteral("SessionLogAddVerbose"), {txtLine});
    logLines.append(txtLine);
}

void RecordingServices::userInteraction(const QString& request, const QString& activity)
{
    record_(QStringLiteral("userInteraction"), {request, activity});
    // E.g. request "Open" and activity "Import" log "OPERATION: Open Import".
    logLines.append(QStringLiteral("OPERATION: ") + request + u' ' + activity);
}

void RecordingServices::log(const QString& msg)
{
    record_(QStringLiteral("log"), {msg});
    logLines.append(msg);
}

qint16 RecordingServices::Msgbox(const QString& inpPrompt, qint16 buttons, const QString& Title,
                                 const QString& helpfile, qint32 helpContextId)
{
    record_(QStringLiteral("Msgbox"), {inpPrompt, n(buttons), Title, helpfile, n(helpContextId)});
    // Answers are used up in order, one per call; once the queue is empty, every call gets
    // msgboxDefault.
    if (!msgboxAnswers.empty()) {
        const qint16 a = msgboxAnswers.front();
        msgboxAnswers.pop_front();
        return a;
    }
    return msgboxDefault;
}

bool RecordingServices::getObject(automation::ObjectPtr& obj, const QString& objName, QString& eMsg)
{
    record_(QStringLiteral("getObject"), {objName});
    eMsg.clear();
    // A set failure wins even over objects already cached.
    if (!getObjectFailure.isEmpty()) {
        eMsg = getObjectFailure;
        return false;
    }
    const auto it = cache.find(objName);
    if (it != cache.end()) {
        obj = it->second;
        return true;
    }
    // Err() is saved first and restored on failure, so a failed creation leaves the thread's error
    // as it was.
    const automation::ErrState before = automation::Err();
    try {
        automation::ObjectPtr made = automation::createObject(objName);
        obj = made;
        // Only a successful creation is cached, so a failed name is tried again on the next call.
        cache[objName] = std::move(made);
        return true;
    } catch (const automation::Error& e) {
        // E.g. error 13 with description "x" gives "getObject, Function: Create failed with error
        // 13 x".
        eMsg = QStringLiteral("getObject, Function: Create failed with error ") + n(e.number) + u' ' + e.description;
        automation::Err() = before;
        return false;
    }
}

void RecordingServices::FadeForm(QWidget* frmIn, qint32 fadeType, qint64 sCol, qint64 eCol)
{
    record_(QStringLiteral("FadeForm"), {w(frmIn), n(fadeType), n(sCol), n(eCol)});
}

void RecordingServices::HTMLShowTopicID(QWidget* owner, qint16 intHelpFile, const QString& strWindow,
                                        qint32 lngTopicID)
{
    record_(QStringLiteral("HTMLShowTopicID"), {w(owner), n(intHelpFile), strWindow, n(lngTopicID)});
}

void RecordingServices::Tutorial(QWidget* form, const QString& formName, const QString& pastEvent,
                                 bool PlayRegardLess, bool blnPlayOnceRegardless)
{
    record_(QStringLiteral("Tutorial"), {w(form), formName, pastEvent, b(PlayRegardLess), b(blnPlayOnceRegardless)});
}

} // namespace testsupport
