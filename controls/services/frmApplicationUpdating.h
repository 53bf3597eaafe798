#pragma once
// The update check's status dialog: captionless, centred, not in the task bar. It
// shows the running check with its Cancel button, then one result: the failed check,
// the offered update (Download Update, Skip Update) or the service's message that
// nothing is to be updated (Close). Web addresses in the shown text open in the
// browser when clicked. Created by ApplicationUpdating only, one per check.

#include "platform/automation/Export.h"
#include "platform/forms/RichText.h"
#include "platform/net/Fetch.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QToolButton;

namespace tessaly {

class LUMORI_EXPORT frmApplicationUpdating : public QDialog {
    Q_OBJECT
public:
    enum class State { Checking, Failure, Offer, NoUpdate };

    explicit frmApplicationUpdating(QWidget* parent = nullptr);
    ~frmApplicationUpdating() override;

    bool mBlnCancelInd = false;
    bool mBlnApplyUpdate = false;

    void SetWhatsThisHelpContextId(qint32 lngCntxt);
    void setHelpContextId(qint32 id) { helpContextId_ = id; }
    qint32 helpContextId() const { return helpContextId_; }

    void showFailure(const QString& statusText, const QString& text);
    void showOffer(const QString& applicationName, const QString& version, const QString& scope);
    void showNoUpdate(const QString& scope);
    State state() const { return state_; }

    // The check's own closing: always goes ahead.
    void closeByCheck();

    net::TextFetch& Inet1() { return *inet_; }
    forms::RichTextBox* rtf() const { return rtf_; }
    QLabel* lblUpdate() const { return lblUpdate_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void reject() override;

private:
    void enterResultState();
    void rtfClick();
    // Sizes the dialog to end the margin right of and below w.
    void sizeBelow(QWidget* w, int marginTwips);

    State state_ = State::Checking;
    bool closingByCheck_ = false;
    qint32 helpContextId_ = 0;
    net::TextFetch* inet_;
    QToolButton* btnHelp_;
    QToolButton* btnWhatsThis_;
    QPushButton* btnApply_;
    QPushButton* btnSkip_;
    QPushButton* btnOK_;
    QPushButton* btnCancel_;
    forms::RichTextBox* rtf_;
    QLabel* lblHeading_;
    QLabel* lblUpdate_;
    QLabel* lblMessage_;
};

} // namespace tessaly
