#pragma once
// ApplicationUpdating: asks the maker's update service whether a newer version of
// the application exists, shows the answer in its status dialog and, when the user
// accepts the offered update, starts the updater.
//
// How it maps onto this system:
// - the request goes through the web layer (platform/net) as an HTTPS GET of
//   host + "/ProgramUpdates.asp" with a query built by QUrlQuery (UpdateService.h);
//   plain http only for a loopback host written "http://..." (tests, demonstration).
//   A certificate error is a request error, never ignored. The request yields to the
//   message loop (the dialog's Cancel stays live) and has a 30-second limit; a
//   time-out ends the check silently.
// - an HTTP error status with a body is a reply like any other (an error page then
//   shows as a failed check); only transport failures take the request-error path
//   (an entry in the session log, no message, False).
// - bodies are read up to 1 MiB (beyond: a failed check), as UTF-8, or Windows-1252
//   when not valid UTF-8.
// - every reply that cannot be read (missing tags, a version that is not 1 to 4
//   dot-separated numbers, a size that is not a positive 32-bit number) is a failed
//   check shown as "The update service's reply could not be read."; nothing is
//   raised to the host for it.
// - the scope text is shown as Qt rich text converted from RTF, any other text as
//   plain text (platform/forms RichText.h).
// - the updater is ApplicationPath + "/Brivant", which must be a regular executable
//   file; it is started (QProcess, no shell) only after Download Update, with one
//   argument "host,name,version,size", and not waited for.
// - CheckForUpdates while a check of this control runs returns False at once.

#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"

#include <QPointer>
#include <QWidget>

namespace tessaly {

class frmApplicationUpdating;

class LUMORI_EXPORT ApplicationUpdating : public QWidget {
    Q_OBJECT
public:
    explicit ApplicationUpdating(QWidget* parent = nullptr);
    ~ApplicationUpdating() override;

    void Foundation(grenlow::IAppServices* services);
    void formHelpContextId(qint32 id) { formHelpContextId_ = id; }
    void ApplicationName(const QString& v) { applicationName_ = v; }
    void ApplicationVersion(const QString& v) { applicationVersion_ = v; }
    void TestWebURL(const QString& v) { testWebURL_ = v; }
    void ProdWebURL(const QString& v) { prodWebURL_ = v; }
    void TestMode(bool v) { testMode_ = v; }
    void CustomParameters(const QString& v) { customParameters_ = v; }
    void ForcedUpdate(bool v) { forcedUpdate_ = v; }
    void WhatsThisHelpContext(qint32 v) { whatsThisHelpContext_ = v; }

    bool CheckForUpdates();

    void ReadProperties();

    // The status line of a failed check.
    static QString unreadableReplyText() { return QStringLiteral("The update service's reply could not be read."); }
    // Tests and the demonstration: the dialog of the last check (null once closed).
    frmApplicationUpdating* lastDialog() const { return dialog_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    bool check();

    qint32 formHelpContextId_ = 0;
    QString applicationName_, applicationVersion_, testWebURL_, prodWebURL_, customParameters_;
    bool testMode_ = false;
    bool forcedUpdate_ = false;
    qint32 whatsThisHelpContext_ = 0;
    QString chosenHost_;
    QString updateVersion_;
    qint32 updateSize_ = 0;
    bool busy_ = false;
    QPointer<frmApplicationUpdating> dialog_;
};

} // namespace tessaly
