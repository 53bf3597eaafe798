#pragma once
// A recording stand-in for the application-services object, for the tests of the
// components that report, log and ask through it. Every call is recorded with its
// arguments; Msgbox answers from a queue, then a default; getObject creates by ProgID
// through the automation layer and caches per ProgID, as the real object does.
//
// The error protocol is kept simple but faithful where callers depend on it:
// AppErrorPreserve records the thread's current error (when none is held),
// AppErrorClear puts it back into automation::Err() and empties the record, so that a
// passing procedure's raise of 60001 carries the right description.

#include "foundation/services/AppServices.h"
#include "platform/automation/Error.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <map>

namespace testsupport {

class RecordingServices : public grenlow::IAppServices {
public:
    struct Call {
        QString member;
        QStringList args;
    };

    // ---- what was called ----
    QList<Call> calls;
    QList<Call> callsTo(const QString& member) const;
    int count(const QString& member) const;
    // The lines given to SessionLogAdd, log, userInteraction and SessionLogAddVerbose
    // (as the log would hold them, without time stamps).
    QStringList logLines;
    // The first argument of every call to member, in order (the lines of "log",
    // "SessionLogAdd" or "SessionLogAddVerbose" alone).
    QStringList linesOf(const QString& member) const;
    // Every AppErrorPreserve with the error it recorded and the AppErrorLog after it.
    struct ErrorReport {
        QString source;    // gContext of AppErrorPreserve
        QString section;   // its activity
        qint32 number = 0;
        QString description;
        QString errSource; // the error's own source
        bool putMessage = false;
        bool informative = false;
        bool clearError = false;
    };
    QList<ErrorReport> reports() const;
    void clear();

    // ---- answers ----
    std::deque<qint16> msgboxAnswers; // taken first
    qint16 msgboxDefault = 1;         // then this
    qint16 appErrorLogAnswer = 0;

    // ---- values the components read ----
    QString applicationName = QStringLiteral("Lumori Test");
    QString applicationPath;
    QString helpLocation;
    grenlow::OleColor contrastColor = 0;
    grenlow::OleColor edgeColor = 0;
    bool windowsScheme = true;
    QString exifDistUnit;

    // ---- the error record ----
    automation::ErrState record;
    QString recordContext;
    QString recordSection;
    bool hasRecord() const { return record.number != 0; }
    // Every error recorded by AppErrorPreserve, in order.
    QList<automation::ErrState> preserved;

    // ---- the object cache ----
    std::map<QString, automation::ObjectPtr> cache;
    // When set, getObject fails with this text.
    QString getObjectFailure;

    // ---- IAppServices ----
    void AppErrorPreserve(const QString& gContext, const QString& activity) override;
    qint16 AppErrorLog(bool PutMessage, bool Informative = false, bool ClearError = false) override;
    QString AppErrorClear() override;
    void SetError() override;
    void SessionLogAdd(const QString& txtLine) override;
    void SessionLogAddVerbose(const QString& txtLine) override;
    void userInteraction(const QString& request, const QString& activity) override;
    void log(const QString& msg) override;
    qint16 Msgbox(const QString& inpPrompt, qint16 buttons = 0, const QString& Title = {},
                  const QString& helpfile = {}, qint32 helpContextId = 0) override;
    bool getObject(automation::ObjectPtr& obj, const QString& objName, QString& eMsg) override;
    QString ApplicationName() const override { return applicationName; }
    QString ApplicationPath() const override { return applicationPath; }
    QString HelpLocation() const override { return helpLocation; }
    grenlow::OleColor ContrastColor() const override { return windowsScheme ? 0x8000000Fu : contrastColor; }
    grenlow::OleColor EdgeColor() const override { return windowsScheme ? 0x80000010u : edgeColor; }
    bool WindowsScheme() const override { return windowsScheme; }
    QString EXIFDistUnit() const override { return exifDistUnit; }
    void FadeForm(QWidget* frmIn, qint32 fadeType = -1, qint64 sCol = -1, qint64 eCol = -1) override;
    void HTMLShowTopicID(QWidget* owner, qint16 intHelpFile, const QString& strWindow, qint32 lngTopicID) override;
    void Tutorial(QWidget* form, const QString& formName, const QString& pastEvent, bool PlayRegardLess = false,
                  bool blnPlayOnceRegardless = false) override;

private:
    void record_(const QString& member, QStringList args);
};

} // namespace testsupport
