/*
 * The update check's status dialog. It builds its widgets at twip-based positions and starts in
 * the checking layout, where only the message and Cancel are visible. One of showFailure,
 * showOffer or showNoUpdate then switches to a result layout through enterResultState and resizes
 * the dialog to fit the lowest button. Cancel, Esc, or a refused close while Cancel is visible
 * sets mBlnCancelInd and cancels the fetch object the dialog owns; closeByCheck always closes.
 * Download Update sets mBlnApplyUpdate before hiding, and clicking the text launches any web
 * address that linkAtCaret finds at the caret.
 */
#include "controls/services/frmApplicationUpdating.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/modules/LaunchAppl.h"
#include "controls/services/UpdateService.h"
#include "platform/forms/Twips.h"
#include "platform/forms/Yield.h"
#include "platform/forms/Fonts.h"
#include "platform/forms/CaptionFit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QWhatsThis>

namespace tessaly {

namespace {

// Converts a design rectangle in twips to pixels, each of the four values separately, so a
// rectangle's right edge may differ by rounding from the converted sum of left and width.
QRect twips(int left, int top, int width, int height)
{
    using forms::twipsToPixels;
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

// Relative What's-this ids of the dialog's controls.
enum : qint32 { WtRtf = 1, WtApply = 2, WtSkip = 3, WtOK = 4, WtCancel = 5 };

} // namespace

// The fetch object is created with the dialog as its Qt parent, so it is deleted with the dialog;
// the header's Inet1 hands out a reference to it.
frmApplicationUpdating::frmApplicationUpdating(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), inet_(new net::TextFetch(this))
{
    reporting("Tessaly/frmApplicationUpdating/Form_Load", [&](automation::Trap&) {});
    setObjectName(QStringLiteral("frmApplicationUpdating"));
    setWindowTitle(QStringLiteral("Application Update Status"));
    // Every child inherits this 9.75-point base font; the heading alone gets a bold copy of it.
    const QFont base = forms::designFont(QStringLiteral("MS Sans Serif"), 9.75);
    setFont(base);

    btnHelp_ = new QToolButton(this);
    btnHelp_->setGeometry(twips(2748, 264, 252, 252));
    btnHelp_->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    btnHelp_->setToolTip(QStringLiteral("Help On Form      F3"));
    btnWhatsThis_ = new QToolButton(this);
    btnWhatsThis_->setGeometry(twips(3000, 264, 240, 252));
    btnWhatsThis_->setText(QStringLiteral("?"));
    btnWhatsThis_->setToolTip(QStringLiteral("What's this help on fields      F1"));
    btnApply_ = new QPushButton(QStringLiteral("Download Update"), this);
    btnApply_->setGeometry(twips(3828, 4668, 996, 564));
    btnApply_->setToolTip(QStringLiteral("Click here to download the update"));
    btnSkip_ = new QPushButton(QStringLiteral("Skip Update"), this);
    btnSkip_->setGeometry(twips(5160, 4692, 996, 564));
    btnSkip_->setToolTip(QStringLiteral("Don't download the update now"));
    btnOK_ = new QPushButton(QStringLiteral("Close"), this);
    btnOK_->setGeometry(twips(5160, 3960, 996, 564));
    btnOK_->setToolTip(QStringLiteral("Close the form"));
    btnCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel_->setGeometry(twips(4104, 855, 996, 564));
    btnCancel_->setToolTip(QStringLiteral("Cancel the check"));
    rtf_ = new forms::RichTextBox(this);
    rtf_->setObjectName(QStringLiteral("rtf"));
    rtf_->setGeometry(twips(252, 600, 5892, 3216));
    lblHeading_ = new QLabel(QStringLiteral("Application Update Status"), this);
    // The negative offsets are only a starting point: resizeEvent moves the heading to 0,0 and
    // stretches it to the dialog's full width.
    lblHeading_->setGeometry(twips(-12, -24, 6372, 300));
    lblHeading_->setAlignment(Qt::AlignCenter);
    lblHeading_->setAutoFillBackground(true);
    {
        QPalette p = lblHeading_->palette();
        // The heading takes the application's active highlight colours, so it follows the current
        // palette rather than fixed colours.
        p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::Active, QPalette::HighlightedText));
        lblHeading_->setPalette(p);
        QFont f = base;
        f.setBold(true);
        lblHeading_->setFont(f);
    }
    lblUpdate_ = new QLabel(this);
    lblUpdate_->setObjectName(QStringLiteral("lblUpdate"));
    lblUpdate_->setGeometry(twips(276, 3936, 5892, 732));
    // Plain text, so a version read from the reply and the "\r\n" of the offer text are shown as
    // characters, not markup.
    lblUpdate_->setTextFormat(Qt::PlainText);
    lblUpdate_->setWordWrap(true);
    lblMessage_ = new QLabel(QStringLiteral("Checking for application updates over the Internet"), this);
    lblMessage_->setGeometry(twips(1296, 864, 2412, 492));
    lblMessage_->setWordWrap(true);


    // The ids are relative, 1 to 5; SetWhatsThisHelpContextId later adds the base to every nonzero
    // id, giving the real topics.
    setDesignWhatsThis(rtf_, WtRtf);
    setDesignWhatsThis(btnApply_, WtApply);
    setDesignWhatsThis(btnSkip_, WtSkip);
    setDesignWhatsThis(btnOK_, WtOK);
    setDesignWhatsThis(btnCancel_, WtCancel);

    // Only lblMessage_ and btnCancel_ stay visible: the checking layout. The result methods show
    // the controls their own layout needs.
    for (QWidget* w : {static_cast<QWidget*>(btnHelp_), static_cast<QWidget*>(btnWhatsThis_),
                       static_cast<QWidget*>(btnApply_), static_cast<QWidget*>(btnSkip_),
                       static_cast<QWidget*>(btnOK_), static_cast<QWidget*>(rtf_), static_cast<QWidget*>(lblHeading_),
                       static_cast<QWidget*>(lblUpdate_)})
        w->hide();

    // Cancel only records the request and stops the fetch; the dialog stays open, and closeEvent
    // then refuses a plain close while Cancel is still visible.
    connect(btnCancel_, &QPushButton::clicked, this, [this] {
        reporting("Tessaly/frmApplicationUpdating/btnCancel_Click", [&](automation::Trap&) {
            if (auto* f = LibraryFoundation())
                f->userInteraction(QStringLiteral("Internet Updates"), QStringLiteral("Cancel"));
            mBlnCancelInd = true;
            inet_->cancel();
        });
    });
    connect(btnApply_, &QPushButton::clicked, this, [this] {
        reporting("Tessaly/frmApplicationUpdating/btnApply_Click", [&](automation::Trap&) {
            // The flag is set before hiding, so it is already true by the time the dialog
            // disappears; Skip leaves it false.
            mBlnApplyUpdate = true;
            hide();
        });
    });
    connect(btnSkip_, &QPushButton::clicked, this,
            [this] { reporting("Tessaly/frmApplicationUpdating/btnSkip_Click", [&](automation::Trap&) { hide(); }); });
    // Close goes through closeEvent, which accepts here because btnOK_ is visible whenever this
    // button can be clicked.
    connect(btnOK_, &QPushButton::clicked, this,
            [this] { reporting("Tessaly/frmApplicationUpdating/btnOK_Click", [&](automation::Trap&) { close(); }); });
    connect(btnHelp_, &QToolButton::clicked, this, [this] {
        reporting("Tessaly/frmApplicationUpdating/btnHelp_Click", [&](automation::Trap&) {
            if (auto* f = LibraryFoundation())
                f->HTMLShowTopicID(this, 1, QStringLiteral("main"), helpContextId_);
        });
    });
    connect(btnWhatsThis_, &QToolButton::clicked, this, [] {
        reporting("Tessaly/frmApplicationUpdating/btnWhatsThis_Click",
                  [&](automation::Trap&) { QWhatsThis::enterWhatsThisMode(); });
    });
    connect(rtf_, &forms::RichTextBox::clicked, this, [this] { rtfClick(); });

    // Checking state.
    sizeBelow(btnCancel_, 250);
    // rect() already reflects the fixed size set by sizeBelow just above, so the checking layout,
    // not the design size, is what gets centred.
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    forms::keepCaptionsWhole(this);
}

frmApplicationUpdating::~frmApplicationUpdating() = default;

// Width is w's right edge plus the margin, height its bottom edge plus the margin. For btnCancel_
// at 4104 + 996 twips across and 855 + 564 down, with 250 twips of margin, that gives about 5350
// by 1669 twips in pixels.
void frmApplicationUpdating::sizeBelow(QWidget* w, int marginTwips)
{
    const int m = forms::twipsToPixels(marginTwips);
    setFixedSize(w->x() + w->width() + m, w->y() + w->height() + m);
}

// Adds lngCntxt to the What's-this id of every descendant that has a nonzero one; missing or zero
// ids stay untouched. Each call adds again, so calling it twice shifts the ids twice.
void frmApplicationUpdating::SetWhatsThisHelpContextId(qint32 lngCntxt)
{
    for (QObject* o : findChildren<QObject*>()) {
        const QVariant id = o->property(WhatsThisProperty);
        if (id.isValid() && id.toInt() != 0)
            o->setProperty(WhatsThisProperty, id.toInt() + lngCntxt);
    }
}

// Common start of all three result layouts. Hiding btnCancel_ here is what makes Esc and close
// requests close the dialog instead of cancelling.
void frmApplicationUpdating::enterResultState()
{
    lblMessage_->hide();
    btnCancel_->hide();
    lblHeading_->show();
}

// The only layout that shows the help and What's-this buttons.
void frmApplicationUpdating::showFailure(const QString& statusText, const QString& text)
{
    using forms::twipsToPixels;
    enterResultState();
    state_ = State::Failure;
    lblUpdate_->setText(statusText);
    lblUpdate_->show();
    rtf_->setTextRTF(text);
    rtf_->show();
    btnOK_->show();
    btnHelp_->show();
    btnWhatsThis_->show();
    // Width repeats the text box's left offset as a right margin, and height uses the same offset
    // below the Close button, rather than sizeBelow's 250 twips.
    setFixedSize(2 * rtf_->x() + rtf_->width(), btnOK_->y() + btnOK_->height() + rtf_->x());
}

void frmApplicationUpdating::showOffer(const QString& applicationName, const QString& version, const QString& scope)
{
    enterResultState();
    state_ = State::Offer;
    lblUpdate_->setText(QStringLiteral("There is an update available to ") + applicationName + QStringLiteral(" V") +
                        version + QStringLiteral(".\r\nDo you wish to apply this update?"));
    lblUpdate_->show();
    rtf_->setTextRTF(scope);
    rtf_->show();
    btnApply_->show();
    btnSkip_->show();
    // btnSkip_ ends lowest (4692 + 564 = 5256 twips, against Download Update's 5232) and furthest
    // right, so sizing below it covers both buttons.
    sizeBelow(btnSkip_, 250);
}

void frmApplicationUpdating::showNoUpdate(const QString& scope)
{
    enterResultState();
    state_ = State::NoUpdate;
    // The status text is set but the label is hidden: in this layout only the service's scope text
    // and Close are shown.
    lblUpdate_->setText(QStringLiteral("No updates available"));
    lblUpdate_->hide();
    rtf_->setTextRTF(scope);
    rtf_->show();
    btnOK_->show();
    sizeBelow(btnOK_, 250);
}

// The flag must be set before close(), because closeEvent reads it to let the close through even
// while Cancel is visible.
void frmApplicationUpdating::closeByCheck()
{
    closingByCheck_ = true;
    close();
}

// A close goes ahead only when it comes from closeByCheck or Close is visible, as in the failure
// and no-update layouts. Otherwise, while checking or while an update is offered, it is refused
// and acts like Cancel. An accepted close also cancels the fetch.
void frmApplicationUpdating::closeEvent(QCloseEvent* e)
{
    bool accept = true;
    reporting("Tessaly/frmApplicationUpdating/Form_QueryUnload", [&](automation::Trap&) {
        if (auto* f = LibraryFoundation())
            f->userInteraction(QStringLiteral("Internet Updates"), QStringLiteral("Form_QueryUnload"));
        if (closingByCheck_ || btnOK_->isVisible())
            return;
        accept = false;
        mBlnCancelInd = true;
        inet_->cancel();
    });
    if (accept) {
        inet_->cancel();
        e->accept();
    } else {
        e->ignore();
    }
}

void frmApplicationUpdating::reject()
{
    // Esc: the Cancel button while checking; otherwise a close request.
    if (btnCancel_->isVisible())
        btnCancel_->click();
    else
        close();
}

// F3 opens the form's help topic on key release and is consumed; every other key goes to QDialog.
void frmApplicationUpdating::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F3) {
        reporting("Tessaly/frmApplicationUpdating/Form_KeyUp", [&](automation::Trap&) {
            if (auto* f = LibraryFoundation())
                f->HTMLShowTopicID(this, 1, QStringLiteral("main"), helpContextId_);
        });
        return;
    }
    QDialog::keyReleaseEvent(e);
}

// After each resize the heading spans the full width and the two help buttons sit directly under
// it, side by side at the help button's x. Clearing "faded" lets the next paint fade the form
// again.
void frmApplicationUpdating::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    reporting("Tessaly/frmApplicationUpdating/Form_Resize", [&](automation::Trap&) {
        setProperty("faded", false);
        lblHeading_->setGeometry(0, 0, width(), lblHeading_->height());
        btnHelp_->move(btnHelp_->x(), lblHeading_->height());
        btnWhatsThis_->move(btnHelp_->x() + btnHelp_->width(), lblHeading_->height());
    });
}

// Fades at most once per resize, and never when WindowsScheme answers true. The property is set
// before FadeForm, so a paint that FadeForm itself causes does not fade again.
void frmApplicationUpdating::paintEvent(QPaintEvent* e)
{
    QDialog::paintEvent(e);
    if (auto* f = LibraryFoundation())
        if (!f->WindowsScheme() && !property("faded").toBool()) {
            setProperty("faded", true);
            f->FadeForm(this);
        }
}

// The caret is read after the click has placed it; linkAtCaret gives an empty text when no address
// is under it, and then nothing is launched.
void frmApplicationUpdating::rtfClick()
{
    reporting("Tessaly/frmApplicationUpdating/rtf_Click", [&](automation::Trap&) {
        const QString address = linkAtCaret(rtf_->Text(), rtf_->SelStart());
        if (!address.isEmpty())
            LaunchApp(address);
    });
}

} // namespace tessaly
