#pragma once
// TNSizeDialog: "Temporary Change to Thumbnail Size", the small modal form in which
// the user enters a new thumbnail width and height in pixels. The grid loads it,
// fills in the size, an optional information text and the help ids, shows it
// modally (forms::execModal, so a test answers it) and afterwards reads Status and,
// when that is true, tnWidth and tnHeight. The dialog stores nothing itself.
//
// Validation, height first, then width; the first failure shows one message (title
// "Set Thumbnail Size") and puts the focus, with its whole text selected, in the box
// concerned: not numeric, below the minimum (60 high, 80 wide), or above half the
// screen. The limits are inclusive.
//
// Linux mapping: the half-screen limits are measured on the screen the dialog is on
// (its logical pixels), at the moment of the check. "Numeric" is a text that reads
// as a number in the user's locale, else in the C locale (blanks, a sign, digits, a
// decimal separator, an exponent). A value that does not fit 32 bits is not an
// error: a large one gets the half-screen message, a large negative one the minimum
// message, and the dialog stays open.

#include "platform/automation/Export.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tessaly {

class LUMORI_EXPORT TNSizeDialog : public QDialog {
    Q_OBJECT
public:
    explicit TNSizeDialog(QWidget* parent = nullptr);

    void SetInfoMessage(const QString& Message);
    // Pixels; reading converts the box's text, rounding halves to the even neighbour.
    qint32 tnHeight() const;
    void tnHeight(qint32 pixels);
    qint32 tnWidth() const;
    void tnWidth(qint32 pixels);
    // What's-this ids of the controls move by cWhatsThis; the form's help id is cHelp.
    void HelpSettings(qint32 cWhatsThis, qint32 cHelp);
    // True only after OK with valid values.
    bool Status = false;

    bool ValidateSettings();
    qint32 helpContextId() const { return helpContextId_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void btnOK_Click();
    void btnHelp_Click();

    QToolButton* btnWhatsThis_ = nullptr;
    QToolButton* btnHelp_ = nullptr;
    QLabel* lblInfo_ = nullptr;
    QLineEdit* txtWidth_ = nullptr;
    QLineEdit* txtHeight_ = nullptr;
    QPushButton* btnOK_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    qint32 whatsThisBase_ = 0;
    qint32 helpContextId_ = 0;
    bool faded_ = false;
};

} // namespace tessaly
