#pragma once
// The mailing service controls: the error report (EMailingErrors, with its dialog
// frmErrorLogSend), the suggestion (EMailingSuggestions) and the file message
// (EmailingFiles). Each Send creates one Email (foundation/mail) and relies only on
// its answer: False leads to the control's advice to send the message by hand.
//
// How it maps onto this system:
// - the maker's error-report mailbox is a deployment value of the application-
//   services object (Fundamentals::ErrorReportAddress, beside MakerName and
//   SupportAddress); without one the built-in DefaultErrorReportAddress is used.
// - the error report never attaches the session log itself: it attaches a copy in a
//   private folder ("<XDG data>/lumori/error-reports", mode 0700; the copy 0600;
//   earlier copies removed at the next report) in which every line passed through
//   the system report's masks and every SMTP password of the application's mail
//   accounts is masked. The dialog names that copy; the user sees the message with
//   the copy attached in the mail program (or in the direct transport's
//   confirmation) before it leaves.
// - the dialog's note for one mail program's address-book prompt is hidden: no
//   transport here has that prompt.
// - EMailingErrors.Send answers False when the mail program did not take the
//   message, and the hint names the address actually used and the copy's path.
// - EmailingFiles clears its list after a hand-over; an empty list sends no
//   attachment; its busy pointer comes back on every path.

#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"

#include <QDialog>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QLabel;
class QRadioButton;

namespace tessaly {

inline constexpr const char* DefaultErrorReportAddress = "lumori-errors@quorax.example";

// The maker's error-report mailbox of the given application-services object.
LUMORI_EXPORT QString errorReportAddress(grenlow::IAppServices* services);

// Makes the masked copy of the session log for a report; empty when the log cannot
// be read or the copy cannot be written. application names the mail accounts whose
// passwords are masked.
LUMORI_EXPORT QString makeMaskedLogCopy(const QString& sessionLogFile, const QString& application);
// The masks applied to one line of the log.
LUMORI_EXPORT QString maskLogLine(const QString& line, const QStringList& secrets);

class LUMORI_EXPORT frmErrorLogSend : public QDialog {
    Q_OBJECT
public:
    explicit frmErrorLogSend(QWidget* parent = nullptr);

    bool mBlnCancel = true;
    QLabel* lblInfo = nullptr;
    QLabel* lblCopy = nullptr;
    QRadioButton* OptInterest[4] = {};

    void SetWhatsThisHelpContextId(qint32 lngCntxt);
    void setHelpContextId(qint32 id) { helpContextId_ = id; }
    // Gives every wrapped text the height it needs at the dialog's width.
    void fitTexts();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    qint32 helpContextId_ = 0;
};

class LUMORI_EXPORT EMailingErrors : public QWidget {
    Q_OBJECT
public:
    explicit EMailingErrors(QWidget* parent = nullptr);

    void LogAddress(const QString& v) { logAddress_ = v; }
    QString logAddress() const { return logAddress_; }
    void SessionLogFile(const QString& v) { sessionLogFile_ = v; }
    void ApplicationName(const QString& v) { applicationName_ = v; }
    void MailClient(const QString& v) { mailClient_ = v; }
    void formHelpContextId(qint32 v) { formHelpContextId_ = v; }
    void ownerHwnd(qint64 v);
    void Foundation(grenlow::IAppServices* services);
    void WhatsThisHelpContext(qint32 v) { whatsThisHelpContext_ = v; }

    // True when the user declined or the message was handed over; False when the mail
    // program did not take it; empty only after an out-of-memory failure.
    QVariant Send();

private:
    QString logAddress_, sessionLogFile_, applicationName_, mailClient_;
    qint32 formHelpContextId_ = 0;
    qint32 whatsThisHelpContext_ = 0;
};

class LUMORI_EXPORT EMailingSuggestions : public QWidget {
    Q_OBJECT
public:
    explicit EMailingSuggestions(QWidget* parent = nullptr);

    void emailAddress(const QString& v) { emailAddress_ = v; }
    void ApplicationName(const QString& v) { applicationName_ = v; }
    void MailClient(const QString& v) { mailClient_ = v; }
    void ownerHwnd(qint64 v);
    void Foundation(grenlow::IAppServices* services);

    QVariant Send();

private:
    QString emailAddress_, applicationName_, mailClient_;
};

class LUMORI_EXPORT EmailingFiles : public QWidget {
    Q_OBJECT
public:
    explicit EmailingFiles(QWidget* parent = nullptr);

    void ownerHwnd(qint64 v);
    void Foundation(grenlow::IAppServices* services);
    void MailClient(const QString& v) { mailClient_ = v; }
    // Adds an existing file; 60001 (from 53) for a path that is no file.
    void Attachment(const QString& strFile);
    QVariant Send();

    const QStringList& files() const { return files_; }

private:
    QString mailClient_;
    QStringList files_;
};

// The owner window value the three mailing controls share; nothing reads it.
LUMORI_EXPORT qint64 mailingOwnerHwnd();

} // namespace tessaly
