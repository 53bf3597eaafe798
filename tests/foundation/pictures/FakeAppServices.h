/*
 * Error reporting runs in two steps: AppErrorPreserve copies the current automation error into a
 * new Report, then AppErrorLog stamps its three flags onto the newest Report, so a log call only
 * shows in reports after a preserve. getObject counts every call, fails early with failGetObject's
 * text, and otherwise fills cache by name. All state is public fields that tests set or read
 * directly; the display and path queries return fixed values.
 */
#pragma once
// A small application-services object for the picture and thumbnail-cache tests: it
// records what the routines log and report, and keeps an object cache like the real
// one (getObject creates on first request, then hands out the same object).

#include "foundation/services/AppServices.h"
#include "platform/automation/Error.h"

#include <QMap>
#include <QStringList>

namespace testfakes {

class FakeAppServices : public grenlow::IAppServices {
public:
    // One preserved error: where it came from, the error number and text at that moment, and the
    // flags a later AppErrorLog added.
    struct Report {
        QString source, section;
        qint32 number = 0;
        QString description;
        bool putMessage = false, informative = false, clearError = false;
    };

    QStringList verbose, logLines, sessionLines;
    QList<Report> reports;
    int setErrorCalls = 0;
    QMap<QString, automation::ObjectPtr> cache;
    QString failGetObject; // when set, getObject fails with this text
    int getObjectCalls = 0;
    QString appName = QStringLiteral("LumoriTest");

    void AppErrorPreserve(const QString& gContext, const QString& activity) override
    {
        const automation::ErrState& e = automation::Err();
        reports.append({gContext, activity, e.number, e.description});
    }
    // Flags go onto the newest Report only; with no Report yet they are dropped, though ClearError
    // still clears the error state.
    qint16 AppErrorLog(bool PutMessage, bool Informative, bool ClearError) override
    {
        if (!reports.isEmpty()) {
            reports.last().putMessage = PutMessage;
            reports.last().informative = Informative;
            reports.last().clearError = ClearError;
        }
        if (ClearError)
            automation::Err().clear();
        return 0;
    }
    QString AppErrorClear() override { automation::Err().clear(); return {}; }
    void SetError() override { ++setErrorCalls; }
    void SessionLogAdd(const QString& txtLine) override { sessionLines << txtLine; }
    void SessionLogAddVerbose(const QString& txtLine) override { verbose << txtLine; }
    void userInteraction(const QString&, const QString&) override {}
    void log(const QString& msg) override { logLines << msg; }
    // Answers every message box with 1 without showing anything.
    qint16 Msgbox(const QString&, qint16, const QString&, const QString&, qint32) override { return 1; }
    bool getObject(automation::ObjectPtr& obj, const QString& objName, QString& eMsg) override
    {
        ++getObjectCalls;
        // Checked before the cache, so even a name already cached fails while failGetObject is
        // set.
        if (!failGetObject.isEmpty()) {
            eMsg = failGetObject;
            return false;
        }
        if (!cache.contains(objName)) {
            // A failed creation stores nothing, so the next request for that name tries again.
            try {
                cache.insert(objName, automation::createObject(objName));
            } catch (const automation::Error& e) {
                eMsg = e.description;
                return false;
            }
        }
        obj = cache.value(objName);
        return true;
    }
    QString ApplicationName() const override { return appName; }
    QString ApplicationPath() const override { return {}; }
    QString HelpLocation() const override { return {}; }
    grenlow::OleColor ContrastColor() const override { return 0; }
    grenlow::OleColor EdgeColor() const override { return 0; }
    bool WindowsScheme() const override { return true; }
    QString EXIFDistUnit() const override { return {}; }
    void FadeForm(QWidget*, qint32, qint64, qint64) override {}
    void HTMLShowTopicID(QWidget*, qint16, const QString&, qint32) override {}
    void Tutorial(QWidget*, const QString&, const QString&, bool, bool) override {}
};

} // namespace testfakes
