/*
 * Asks for a temporary thumbnail width and height in pixels. The constructor places its controls
 * from twip positions and wires the buttons; the host fills the boxes through tnWidth and
 * tnHeight, may set the message and help ids, shows the dialog, then reads Status and the two
 * values. OK validates height, then width, and only on success sets Status and hides; Cancel hides
 * with Status as it was. The getters raise automation errors for text that is no number or does
 * not fit 32 bits.
 */
#include "controls/thumbgrid/dialogs/TNSizeDialog.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "platform/forms/CaptionFit.h"
#include "platform/forms/Fonts.h"

#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWhatsThis>

#include <cmath>
#include <limits>
#include <optional>

namespace tessaly {

namespace {

// Places from the form's design, in twips (15 to the pixel).
QRect twips(int left, int top, int width, int height)
{
    // Integer division truncates: 2220 twips give 148 pixels, and 252 give 16.
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

// The number a text reads as, in the user's locale, else in the C locale.
std::optional<double> numeric(const QString& text)
{
    // Blank text is no number; the C locale is tried only when the user's locale rejects the text,
    // and infinities or NaN also count as no number.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    double v = QLocale().toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The dialog's own icon: a thumbnail in its frame with the arrows of a size change.
QIcon sizeDialogIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(64, 64, 64), 1));
    p.setBrush(QColor(250, 250, 250));
    p.drawRect(QRectF(3.5, 5.5, 20, 16));
    QLinearGradient sky(0, 6, 0, 21);
    sky.setColorAt(0, QColor(90, 150, 220));
    sky.setColorAt(1, QColor(200, 225, 250));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRect(QRectF(5, 7, 17, 13));
    p.setBrush(QColor(60, 140, 60));
    p.drawPolygon(QPolygonF({QPointF(5, 20), QPointF(11, 12), QPointF(16, 17), QPointF(19, 14), QPointF(22, 20)}));
    p.setPen(QPen(QColor(180, 40, 40), 2));
    p.drawLine(QPointF(20, 24), QPointF(29, 29));
    p.drawLine(QPointF(29, 29), QPointF(29, 24));
    p.drawLine(QPointF(29, 29), QPointF(24, 29));
    p.end();
    return QIcon(pm);
}

// Rounded to the nearest whole number, halves to the even neighbour.
double roundedEven(double v) { return std::nearbyint(v); }

qint32 toLong(const QString& text)
{
    // Example: "80.5" gives 80 and "81.5" gives 82; text that is no number raises error 13, and a
    // value beyond the qint32 range raises error 6.
    const std::optional<double> v = numeric(text);
    if (!v)
        automation::raise(13, QStringLiteral("Tessaly/TNSizeDialog"), QStringLiteral("Type mismatch"));
    const double r = roundedEven(*v);
    if (r < std::numeric_limits<qint32>::min() || r > std::numeric_limits<qint32>::max())
        automation::raise(6, QStringLiteral("Tessaly/TNSizeDialog"), QStringLiteral("Overflow"));
    return static_cast<qint32>(r);
}

} // namespace

TNSizeDialog::TNSizeDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TNSizeDialog"));
    setWindowTitle(QStringLiteral("Temporary Change to Thumbnail Size"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(4515 / 15, 136);
    setWindowIcon(sizeDialogIcon());
    // The captions are laid out for the form's design face.
    forms::useFormFont(this);

    btnWhatsThis_ = new QToolButton(this);
    btnWhatsThis_->setObjectName(QStringLiteral("btnWhatsThis"));
    btnWhatsThis_->setToolTip(QStringLiteral("What's this help on fields      F1"));
    btnWhatsThis_->setText(QStringLiteral("?"));
    btnWhatsThis_->setGeometry(twips(2220, 0, 240, 252));
    btnHelp_ = new QToolButton(this);
    btnHelp_->setObjectName(QStringLiteral("btnHelp"));
    btnHelp_->setToolTip(QStringLiteral("Help On Form      F3"));
    btnHelp_->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    btnHelp_->setGeometry(twips(1944, 0, 252, 252));

    lblInfo_ = new QLabel(this);
    lblInfo_->setObjectName(QStringLiteral("lblInfo"));
    lblInfo_->setText(QStringLiteral("Larger thumbnail sizes result in slower generation of thumbnails as the size "
                                     "directly affects the computing power required to resample them."));
    lblInfo_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblInfo_->setWordWrap(true);
    lblInfo_->setGeometry(twips(432, 360, 3540, 660));

    auto* label1 = new QLabel(QStringLiteral("Width in Pixels"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setGeometry(twips(432, 1128, 1164, 228));
    // Text1 and Text2 stand until the host writes the boxes through tnWidth and tnHeight; read
    // before that, they raise error 13.
    txtWidth_ = new QLineEdit(QStringLiteral("Text1"), this);
    txtWidth_->setObjectName(QStringLiteral("txtWidth"));
    txtWidth_->setGeometry(twips(1656, 1080, 660, 300));
    auto* label2 = new QLabel(QStringLiteral("Height in Pixels"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setGeometry(twips(432, 1656, 1164, 228));
    txtHeight_ = new QLineEdit(QStringLiteral("Text2"), this);
    txtHeight_->setObjectName(QStringLiteral("txtHeight"));
    txtHeight_->setGeometry(twips(1656, 1620, 660, 300));

    btnOK_ = new QPushButton(QStringLiteral("OK"), this);
    btnOK_->setObjectName(QStringLiteral("btnOK"));
    btnOK_->setGeometry(twips(2736, 1056, 1215, 375));
    // Default button, so Enter in either box runs btnOK_Click.
    btnOK_->setDefault(true);
    btnCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    btnCancel_->setGeometry(twips(2736, 1584, 1215, 375));

    // Relative What's-this ids of the design.
    setDesignWhatsThis(lblInfo_, 1);
    setDesignWhatsThis(txtWidth_, 2);
    setDesignWhatsThis(txtHeight_, 3);
    setDesignWhatsThis(btnOK_, 4);
    setDesignWhatsThis(btnCancel_, 5);

    // Through eventFilter, a box selects its whole text whenever it takes the focus.
    for (QLineEdit* box : {txtWidth_, txtHeight_})
        box->installEventFilter(this);
    connect(btnOK_, &QPushButton::clicked, this, [this] { btnOK_Click(); });
    // Cancel only hides; Status keeps what it held, false unless an earlier OK set it.
    connect(btnCancel_, &QPushButton::clicked, this, [this] { hide(); });
    connect(btnHelp_, &QToolButton::clicked, this, [this] { btnHelp_Click(); });
    connect(btnWhatsThis_, &QToolButton::clicked, this, [] { QWhatsThis::enterWhatsThisMode(); });
    Status = false;
    forms::keepCaptionsWhole(this);
}

void TNSizeDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Painting: outside the system colour scheme the dialog wears the application's
    // gradient, as the other forms do; under it the system colours stay.
    if (faded_)
        return;
    // faded_ limits the fade to the first showing; later showings leave the form as it is.
    faded_ = true;
    if (grenlow::IAppServices* f = LibraryFoundation())
        if (!f->WindowsScheme())
            f->FadeForm(this);
}

void TNSizeDialog::SetInfoMessage(const QString& Message) { lblInfo_->setText(Message); }

// Reads the box anew at each call, so the value follows later edits; see toLong for the errors.
qint32 TNSizeDialog::tnHeight() const { return toLong(txtHeight_->text()); }
void TNSizeDialog::tnHeight(qint32 pixels) { txtHeight_->setText(QString::number(pixels)); }
qint32 TNSizeDialog::tnWidth() const { return toLong(txtWidth_->text()); }
void TNSizeDialog::tnWidth(qint32 pixels) { txtWidth_->setText(QString::number(pixels)); }

void TNSizeDialog::HelpSettings(qint32 cWhatsThis, qint32 cHelp)
{
    whatsThisBase_ = cWhatsThis;
    helpContextId_ = cHelp;
    // The ids are recomputed from each child's design id, so repeated calls do not add up: with
    // cWhatsThis 5000, txtWidth gets 5002 at every call. Children with no design id or a zero one
    // are left alone.
    for (QObject* o : findChildren<QObject*>()) {
        const QVariant design = o->property(DesignWhatsThisProperty);
        if (design.isValid() && design.toInt() != 0)
            o->setProperty(WhatsThisProperty, design.toInt() + cWhatsThis);
    }
}

bool TNSizeDialog::ValidateSettings()
{
    // Falls back to 1024 x 768 when the dialog has no screen.
    QSize screenSize(1024, 768);
    if (QScreen* s = screen())
        screenSize = s->size();
    struct Step {
        QLineEdit* box;
        double minimum;
        double half;
        QString what;
    };
    // Height is checked before width, and the first failure ends the check, so only one message
    // shows.
    const Step steps[] = {
        {txtHeight_, 60, screenSize.height() / 2.0, QStringLiteral("Height")},
        {txtWidth_, 80, screenSize.width() / 2.0, QStringLiteral("Width")},
    };
    for (const Step& s : steps) {
        QString message;
        const std::optional<double> v = numeric(s.box->text());
        if (!v) {
            message = s.what + QStringLiteral(" must be numeric");
        } else {
            // The limits apply to the rounded value, as the getters return it: on 1920 x 1080, a
            // height of 540 passes and 541 fails; "59.5" rounds to 60 and passes, "58.5" rounds to
            // 58 and fails.
            const double r = roundedEven(*v);
            if (r < s.minimum)
                message = s.what + QStringLiteral(" must be at least %1 pixels").arg(s.minimum);
            else if (r > s.half)
                message = s.what + QStringLiteral(" must be less than half the screen size");
        }
        if (!message.isEmpty()) {
            // The failing box gets the focus with its text selected, so the user can type over it.
            FoundationMsgbox(message, 0, QStringLiteral("Set Thumbnail Size"), QString(), 0);
            s.box->setFocus(Qt::OtherFocusReason);
            s.box->selectAll();
            return false;
        }
    }
    return true;
}

void TNSizeDialog::btnOK_Click()
{
    automation::Trap t(QStringLiteral("Tessaly/TNSizeDialog/btnOK_Click"));
    try {
        // Only a valid pair sets Status and hides; otherwise the dialog stays open behind the
        // message.
        if (ValidateSettings()) {
            Status = true;
            hide();
        }
    } catch (...) {
        // Nothing above the button takes a failure: it is reported and the dialog
        // stays open.
        reportTrapped(t);
    }
}

void TNSizeDialog::btnHelp_Click()
{
    reporting("Tessaly/TNSizeDialog/btnHelp_Click", [&](automation::Trap&) {
        // Opens the topic of the context id that HelpSettings stored; with no application
        // services, nothing opens.
        if (grenlow::IAppServices* f = LibraryFoundation())
            f->HTMLShowTopicID(this, 1, QStringLiteral("main"), helpContextId_);
    });
}

bool TNSizeDialog::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusIn) {
        if (auto* box = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, box, [box] { box->selectAll(); });
    }
    // The event still goes on to the box; the filter only adds the selection.
    return QDialog::eventFilter(watched, e);
}

} // namespace tessaly
