/*
 * The application's message dialog. The constructor creates its controls and places them from twip
 * rectangles. load() then routes key presses through eventFilter and fills the icon map. A click
 * on an answer button records that button's caption and hides the window. Help and background
 * painting go through LibraryFoundation(), and help raises an error when none is set. Enter and
 * Escape act on the buttons given to setDefaultButton and setCancelButton.
 */
#include "controls/fundamentals/frmMessage.h"

#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "platform/automation/Trap.h"
#include "platform/forms/Twips.h"
#include "platform/forms/Yield.h"
#include "platform/forms/Fonts.h"
#include "platform/forms/CaptionFit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <cmath>

namespace tessaly {

namespace {

// Each of the four fields is converted to pixels on its own with forms::twipsToPixels.
QRect toPixels(const TwipRect& r)
{
    return QRect(forms::twipsToPixels(r.left), forms::twipsToPixels(r.top), forms::twipsToPixels(r.width),
                 forms::twipsToPixels(r.height));
}

} // namespace

frmMessage::frmMessage(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmMessage"));
    setWindowTitle(QStringLiteral("Msgbox Window"));
    setSizeGripEnabled(false);
    // The message and its buttons are measured and drawn in the form's design face.
    forms::useFormFont(this);

    LEAD1 = new QLabel(this);
    LEAD1->setObjectName(QStringLiteral("LEAD1"));
    LEAD1->setAlignment(Qt::AlignCenter);
    LEAD1->setAttribute(Qt::WA_TranslucentBackground);
    LEAD1->hide();

    // The text is read-only but can still be selected. Because wrapping follows the widget width
    // and both scroll bars are off, text that does not fit is cut off rather than scrolled.
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    Text1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Text1->setFrameShape(QFrame::NoFrame);
    Text1->document()->setDocumentMargin(0);
    Text1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Text1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette tp = Text1->palette();
    // The text area's base takes the button colour so that it matches the dialog's background.
    tp.setColor(QPalette::Base, QApplication::palette().color(QPalette::Button));
    Text1->setPalette(tp);

    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->hide();

    // Every button starts with the caption "Command1" until it is filled in. Each index is
    // captured by value so that btns_Click knows which button was pressed. Auto-default is off, so
    // that focus never makes a button the default; only setDefaultButton does.
    for (int i = 0; i < 3; ++i) {
        btns[i] = new QPushButton(QStringLiteral("Command1"), this);
        btns[i]->setObjectName(QStringLiteral("btns_%1").arg(i));
        btns[i]->setAutoDefault(false);
        connect(btns[i], &QPushButton::clicked, this, [this, i] { btns_Click(i); });
    }
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setAutoDefault(false);
    btnHelp->hide();
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelp_Click(); });

    applyLayout();
    forms::keepCaptionsWhole(this);
}

frmMessage::~frmMessage() = default;

void frmMessage::load()
{
    // The window sees keys before its controls.
    installEventFilter(this);
    // Only children that exist when load runs get the filter; a control added later does not.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);

    QStyle* st = style();
    // The icon side comes from lead1Twips.width, so changing that rectangle before load changes
    // the size of the icons.
    const int side = forms::twipsToPixels(lead1Twips.width);
    ImageList1.insert(QStringLiteral("Question"), st->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(side, side));
    ImageList1.insert(QStringLiteral("Exclamation"), st->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(side, side));
    ImageList1.insert(QStringLiteral("Critical"), st->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(side, side));
    ImageList1.insert(QStringLiteral("Information"),
                      st->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(side, side));
    setWindowIcon(st->standardIcon(QStyle::SP_MessageBoxInformation));
}

int frmMessage::text1PixelWidth(qint32 twips)
{
    // At 15 twips per pixel, 4932 twips gives 328.8, which rounds up to 329, plus one, so 330
    // pixels.
    return static_cast<int>(std::ceil(double(twips) / forms::TwipsPerPixel)) + 1;
}

void frmMessage::applyLayout()
{
    QRect text = toPixels(text1Twips);
    // The text area's width is replaced by text1PixelWidth rather than the rounded conversion, so
    // it is never narrower than its twips.
    text.setWidth(text1PixelWidth(text1Twips.width));
    Text1->setGeometry(text);
    Picture1->setGeometry(toPixels(picture1Twips));
    for (int i = 0; i < 3; ++i)
        btns[i]->setGeometry(toPixels(btnsTwips[i]));
    btnHelp->setGeometry(toPixels(btnHelpTwips));
    LEAD1->setGeometry(toPixels(lead1Twips));
    // To move or resize the dialog, change windowTwips and call applyLayout again.
    setFixedSize(forms::twipsToPixels(windowTwips.width), forms::twipsToPixels(windowTwips.height));
    move(forms::twipsToPixels(windowTwips.left), forms::twipsToPixels(windowTwips.top));
}

void frmMessage::setDefaultButton(QPushButton* b)
{
    // The old default button loses its flag, so at most one button shows as the default.
    if (default_)
        default_->setDefault(false);
    default_ = b;
    if (b)
        b->setDefault(true);
}

void frmMessage::btns_Click(int index)
{
    automation::Trap t(QStringLiteral("Tessaly/frmMessage/btns_Click"));
    try {
        t.at(10);
        // The caller learns the answer by comparing this caption. Hiding the window, rather than
        // deleting it, leaves the window and this field readable.
        msgboxButtonPressed = btns[index]->text();
        t.at(20);
        hide();
        t.at(30);
        forms::yield();
    } catch (...) {
        // Errors are reported here and are not thrown back into Qt's signal dispatch.
        reportTrapped(t);
    }
}

void frmMessage::showHelp()
{
    // The help topic is opened with id 1 and "main", and the current HelpContextID is passed
    // along.
    if (grenlow::IAppServices* f = LibraryFoundation())
        f->HTMLShowTopicID(this, 1, QStringLiteral("main"), HelpContextID);
    else
        automation::raise(automation::ErrObjectNotSet);
}

void frmMessage::btnHelp_Click()
{
    automation::Trap t(QStringLiteral("Tessaly/frmMessage/btnHelp_Click"));
    try {
        t.at(10);
        showHelp();
    } catch (...) {
        reportTrapped(t);
    }
}

bool frmMessage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    automation::Trap t(QStringLiteral("Tessaly/frmMessage/Form_KeyDown"));
    try {
        switch (key->key()) {
        // F1 and F3 both open help, and the key is consumed.
        case Qt::Key_F1:
        case Qt::Key_F3:
            t.at(10);
            showHelp();
            return true;
        case Qt::Key_Escape:
            // Only a Cancel button answers Escape; otherwise the key does nothing.
            if (cancel_ && cancel_->isVisible())
                cancel_->click();
            // Escape is always consumed, so QDialog's own reject on Escape never runs.
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // The focused push button of this window wins over the default button. Returning true
            // stops QDialog from also pressing its default.
            auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
            if (focused && focused->window() == this && focused->isVisible())
                focused->click();
            else if (default_ && default_->isVisible())
                default_->click();
            return true;
        }
        default:
            break;
        }
    } catch (...) {
        // A failure while opening help is reported and the key is still consumed.
        reportTrapped(t);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmMessage::paintEvent(QPaintEvent* event)
{
    // FadeForm runs before every base paint, but only while a library foundation is set.
    if (grenlow::IAppServices* f = LibraryFoundation())
        f->FadeForm(this);
    QDialog::paintEvent(event);
}

} // namespace tessaly
