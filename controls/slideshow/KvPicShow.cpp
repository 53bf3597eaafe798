// KvPicShow: construction, configuration, the "SS" settings, layout and the pointer.
#include "controls/slideshow/KvPicShow.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/slideshow/ShowView.h"
#include "foundation/context/ContextCls.h"
#include "foundation/imageinfo/TextFormatting.h"
#include "foundation/utilities/LibraryState.h"
#include "platform/imaging/Effects.h"
#include "platform/forms/MessageBox.h"
#include "platform/forms/PointerCounter.h"
#include "platform/forms/Fonts.h"
#include "platform/forms/Twips.h"
#include "platform/system/ScreenSaver.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace tessaly {

namespace {

// The plain system box of the creation, resize and termination, which cannot rely on
// the application-services object.
void unmanagedError(const char* where, const automation::Error& e)
{
    forms::systemMsgBox(QStringLiteral("Un-Managed Error. Please copy the text and advise Quorax of the error.\r\n\r\n"
                                       "The error occurred in PictureShow/%1.\r\n\r\nThe error was: \r\n\r\n"
                                       "Error No: %2 Description: %3")
                            .arg(QLatin1String(where))
                            .arg(e.number)
                            .arg(e.description),
                        forms::MbExclamation, QStringLiteral("Lumori: UNMANAGED ERROR"));
}

// Shared by every KvPicShow in this library: whether the last pointer call showed the pointer
// (false until then), and the counter that CursorShow restores.
bool g_pointerShown = false;
qint32 g_savedShowCount = 0;

} // namespace

// An automation::Error here is shown in the system box and not passed on, so a construction that
// fails part-way still leaves an object behind.
KvPicShow::KvPicShow(QWidget* parent) : QWidget(parent)
{
    try {
        setObjectName(QStringLiteral("KvPicShow"));
        setAutoFillBackground(true);
        setPaletteColour(this, QPalette::Window, QColor(0, 0, 255)); // blue until a show starts
        setFocusPolicy(Qt::StrongFocus);

        leadShow_ = new ShowView(QStringLiteral("leadShow"), this);
        // The preload control is not a child widget; the unique_ptr owns it, and preloadControl
        // hands out a reference.
        leadPreLoad_ = std::make_unique<imaging::ImageControl>(QStringLiteral("leadPreLoad"));
        connect(leadShow_, &ShowView::mouseDown, this, [this](int button) { QueueMouseCommand(button); });
        leadShow_->progressHandler = [this] { return progressTick(); };

        imgGo_ = new QWidget(this);
        imgGo_->setObjectName(QStringLiteral("imgGo"));
        imgGo_->resize(forms::twipsToPixels(600), forms::twipsToPixels(600));
        imgGo_->hide();
        imgStop_ = new QWidget(this);
        imgStop_->setObjectName(QStringLiteral("imgStop"));
        imgStop_->resize(imgGo_->size());
        imgStop_->hide();

        // Three bars 240 twips apart and 135 twips wide, hidden until needed. paused() reads
        // shape1_'s visibility, and Resize measures the gap between them from these positions.
        QWidget** bars[] = {&shape1_, &shape2_, &shape3_};
        for (int i = 0; i < 3; ++i) {
            auto* bar = new QWidget(this);
            bar->setObjectName(QStringLiteral("shape%1").arg(i + 1));
            bar->setAutoFillBackground(true);
            setPaletteColour(bar, QPalette::Window, QColor(230, 230, 230));
            bar->setGeometry(forms::twipsToPixels(240 * i), 0, forms::twipsToPixels(135), forms::twipsToPixels(615));
            bar->setEnabled(false);
            bar->hide();
            *bars[i] = bar;
        }

        buildHelpPanel();

        tmrEditDetails_ = makeTimer(this, "tmrEditDetails", 1);
        tmrEndPictureShow_ = makeTimer(this, "tmrEndPictureShow", 400);
        tmrHelp_ = makeTimer(this, "tmrHelp", 5000);
        tmrPics_ = makeTimer(this, "tmrPics", 0);
        tmrText_ = makeTimer(this, "tmrText", 0);
        connect(tmrEditDetails_, &QTimer::timeout, this, [this] { tmrEditDetails_Timer(); });
        connect(tmrEndPictureShow_, &QTimer::timeout, this, [this] { tmrEndPictureShow_Timer(); });
        connect(tmrHelp_, &QTimer::timeout, this, [this] { tmrHelp_Timer(); });
        connect(tmrPics_, &QTimer::timeout, this, [this] { tmrPics_Timer(); });
        connect(tmrText_, &QTimer::timeout, this, [this] { tmrText_Timer(); });

        // Screen-saver inhibition logs through verboseLine; the destructor undoes it.
        inhibition_ = std::make_unique<os::ScreenSaverInhibition>([](const QString& line) { verboseLine(line); });
        // rnd_ returns a value in [0, 1) from Qt's global generator.
        rnd_ = [] { return QRandomGenerator::global()->generateDouble(); };
    } catch (const automation::Error& e) {
        unmanagedError("UserControl_Initialize.", e);
    }
}

KvPicShow::~KvPicShow()
{
    try {
        inhibition_->uninhibit();
    } catch (const automation::Error& e) {
        unmanagedError("UserControl_Terminate.", e);
    }
}

imaging::ImageControl& KvPicShow::preloadControl() const { return *leadPreLoad_; }

// Paused means shape1_ exists and is shown.
bool KvPicShow::paused() const { return shape1_ && !shape1_->isHidden(); }

void KvPicShow::SetGammaCorrection(qint16 gamma)
{
    gamma_ = gamma;
    leadShow_->setDisplayGamma(gamma);
}

void KvPicShow::ImageArray(const automation::IdList& imageLst)
{
    reporting("KvPicShow/ImageArray", [&](automation::Trap&) {
        // Every list is made zero-based, whatever its lower bound.
        ids_ = imageLst.ids;
    });
}

// ctx_ is stored and ss_ reset before the null check, so a null context leaves default settings
// and a null ctx_ before ErrObjectNotSet is raised. The formatter must be a TextFormatting. The
// four text arrays are replaced only after GetRequiredTextArrays returns.
void KvPicShow::ctxSSSettings(grenlow::ContextCls* ctx)
{
    reporting("KvPicShow/ctxSSSettings", [&](automation::Trap& t) {
        ctx_ = ctx;
        ss_ = slideshow::ShowSettings();
        if (!ctx)
            automation::raise(automation::ErrObjectNotSet);
        t.at(10, QStringLiteral("Read"));
        slideshow::readShowSettings(*ctx, ss_);
        t.at(20, QStringLiteral("TextArrays"));
        auto* formatter = dynamic_cast<grenlow::TextFormatting*>(LibraryTextFormatter().get());
        if (!formatter)
            automation::raise(automation::ErrObjectNotSet);
        QList<bool> req;
        QStringList desc, prefix, sep;
        formatter->GetRequiredTextArrays(ctx, slideshow::SSTag, req, desc, prefix, sep);
        textRequired_ = req;
        textDescriptor_ = desc;
        textPrefix_ = prefix;
        textSeparator_ = sep;
    });
}

// Resets the control's text settings to the style's defaults, keeping only its rectangle. "Title"
// gets 36-point bold white, "Subt" 30, "Popup" 12-point black, any other style 18; all but "Popup"
// get a 2-by-2 shadow. Each stored value at positions 0 to 7 of textStyleIds then overrides one
// setting; an empty or unreadable value keeps the default.
void KvPicShow::GetTextOptions(const QString& style, imaging::ImageControl& ctrl)
{
    automation::Trap t(QStringLiteral("KvPicShow/GetTextOptions"));
    try {
        imaging::TextSettings& ts = ctrl.text();
        // What an id that is not stored leaves: the style's own size and colours.
        const QRect keptRect = ts.rect;
        ts = imaging::TextSettings();
        QFont base = forms::designFont(QStringLiteral("Arial"));
        const bool popup = style == QLatin1String("Popup");
        base.setPointSizeF(style == QLatin1String("Title") ? 36 : style == QLatin1String("Subt") ? 30 : popup ? 12 : 18);
        base.setBold(style == QLatin1String("Title"));
        ts.font = base;
        ts.textColor = popup ? imaging::rgb(0, 0, 0) : imaging::rgb(255, 255, 255);
        if (!popup) {
            ts.shadowXDepth = 2;
            ts.shadowYDepth = 2;
        }
        ts.rect = keptRect;
        // Without a stored style: a drop shadow, and plain pop-up notes.
        qint32 textStyle = popup ? imaging::TextPlain : imaging::TextDropShadow;
        const QStringList ids = slideshow::textStyleIds(style);
        auto value = [&](int i) { return ctx_ ? ctx_->Value(slideshow::SSTag, ids[i]) : QString(); };
        auto number = [&](int i, double& out) {
            bool ok = false;
            // The C locale reads "1.5" the same under any user locale; surrounding spaces are
            // trimmed first.
            const double v = QLocale::c().toDouble(value(i).trimmed(), &ok);
            if (ok)
                out = v;
            return ok;
        };
        double n = 0;
        // Below 1e9 in magnitude the conversion fits in qint32, whose limit is about 2.1e9.
        if (number(0, n) && std::fabs(n) < 1e9)
            textStyle = qint32(n);
        if (number(1, n))
            ts.shadowXDepth = qint32(n);
        if (number(2, n))
            ts.shadowYDepth = qint32(n);
        // Only the low 24 bits are kept: 16777471 (0x10000FF) gives 255, and -1 gives 0xFFFFFF.
        if (number(3, n))
            ts.shadowColor = imaging::Color(qint64(n) & 0xFFFFFF);
        const QString font = value(4).trimmed();
        if (!font.isEmpty())
            forms::setFace(ts.font, font);
        if (number(5, n) && n > 0)
            ts.font.setPointSizeF(n);
        if (number(6, n))
            ts.textColor = imaging::Color(qint64(n) & 0xFFFFFF);
        if (number(7, n))
            ts.hiliteColor = imaging::Color(qint64(n) & 0xFFFFFF);
        // The three fixed layout settings: centred, wrapped, whole lines.
        ts.alignment = Qt::AlignHCenter | Qt::AlignTop;
        ts.wordWrap = true;
        // Styles are keyed by control address; textStyleOf gives TextPlain for a control never
        // passed here.
        textStyles_[&ctrl] = textStyle;
    } catch (...) {
        passOrRethrow(t);
    }
}

qint32 KvPicShow::textStyleOf(const imaging::ImageControl& ctrl) const
{
    const auto it = textStyles_.find(&ctrl);
    return it == textStyles_.end() ? qint32(imaging::TextPlain) : it->second;
}

void KvPicShow::drawStyled(imaging::ImageControl& ctrl, const QString& text)
{
    imaging::drawStyledText(ctrl, text, textStyleOf(ctrl));
}

void KvPicShow::GraphicsMode(bool ChangeDisplayMode, const QString& NewMode, const QString& RevertMode)
{
    changeDisplayMode_ = ChangeDisplayMode;
    newMode_ = NewMode;
    revertMode_ = RevertMode;
}

QSize KvPicShow::formSize() const
{
    const QWidget* form = window();
    return form ? form->size() : size();
}

// The control and the show view fill the whole screen geometry (800 by 600 when there is no
// screen), and SW_ and SH_ record it. The go and stop images share the bottom-right corner 50
// pixels in. The bars sit 1.5 bar heights above the bottom, starting three bar widths and three
// gaps in from the right edge.
void KvPicShow::Resize()
{
    automation::Trap t(QStringLiteral("KvPicShow/Resize"));
    try {
        QScreen* screen = window() && window()->screen() ? window()->screen() : QGuiApplication::primaryScreen();
        const QSize s = screen ? screen->geometry().size() : QSize(800, 600);
        setGeometry(0, 0, s.width(), s.height());
        SW_ = s.width();
        SH_ = s.height();
        leadShow_->setGeometry(0, 0, s.width(), s.height());
        imgGo_->move(s.width() - imgGo_->width() - 50, s.height() - imgGo_->height() - 50);
        imgStop_->move(imgGo_->pos());
        const int gap = shape2_->x() - shape1_->x();
        const int top = int(s.height() - 1.5 * shape1_->height());
        const int left = s.width() - (3 * shape1_->width() + 3 * gap);
        shape1_->move(left, top);
        shape2_->move(left + gap, top);
        shape3_->move(left + 2 * gap, top);
    } catch (...) {
        passOrRethrow(t);
    }
}

// The services object is stored even when null, before ErrObjectNotSet is raised. A missing
// formatter is raised only after InitializeControl and the Load interaction, so the control is
// still set up without one. reportTrapped handles every failure, so none reaches the caller.
void KvPicShow::SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID, qint32 HelpContextBaseId,
                           const QString& ApplicationName)
{
    automation::Trap t(QStringLiteral("KvPicShow/SetContext"));
    try {
        setLibraryFoundation(FoundationApp);
        if (!FoundationApp)
            automation::raise(automation::ErrObjectNotSet);
        t.at(10, QStringLiteral("Formatter"));
        automation::ObjectPtr formatter;
        QString eMsg = QStringLiteral("Shared Objects");
        const bool got = FoundationApp->getObject(formatter, QStringLiteral("Grenlow.TextFormatting"), eMsg);
        setLibraryTextFormatter(formatter);
        t.at(20, QStringLiteral("Identity"));
        whatsThisStart_ = WhatsThisStartingID;
        helpContextBase_ = HelpContextBaseId;
        applicationName_ = ApplicationName;
        libraryState().applicationTitle = ApplicationName;
        libraryState().helpFile = FoundationApp->HelpLocation();
        InitializeControl();
        FoundationApp->userInteraction(QStringLiteral("Slide Show Module -"), QStringLiteral("Load"));
        if (!got) {
            t.at(30, QStringLiteral("Formatter"));
            automation::raise(automation::ErrCannotCreateObject, QStringLiteral("KvPicShow/SetContext"),
                              QStringLiteral("The shared text formatter could not be obtained: ") + eMsg);
        }
    } catch (...) {
        reportTrapped(t);
    }
}

// Sets the development flag, resets the starting index, and shifts the What's-this id of every
// descendant by whatsThisStart_.
void KvPicShow::InitializeControl()
{
    reporting("KvPicShow/InitializeControl", [&](automation::Trap&) {
        setRunningInDevelopment(InDevelopmentEnvironment());
        startingIndex_ = 0;
        for (QObject* o : findChildren<QObject*>())
            moveWhatsThisId(o, whatsThisStart_);
    });
}

// The depth of the window's screen, or of the primary screen when the window has none; 24 when
// there is no screen at all.
qint16 KvPicShow::ColorDepth()
{
    automation::Trap t(QStringLiteral("KvPicShow/ColorDepth"));
    try {
        QScreen* screen = window() && window()->screen() ? window()->screen() : QGuiApplication::primaryScreen();
        return screen ? qint16(screen->depth()) : qint16(24);
    } catch (...) {
        passTrapped(t);
    }
}

void KvPicShow::raiseShow()
{
    // Calls Show only when there is no top-level window or it is hidden.
    if (!window() || !window()->isVisible())
        ev().Show();
}

// ---- the pointer (MMouseCursor) ----

void KvPicShow::CursorHide()
{
    // Reading each showCursor result as the counter after that call: the first result plus one is
    // saved as the starting count. The counter is then lowered until it is below -1 and raised
    // back to exactly -1. Starting from 0: -1, saved 0, then -2, then -1.
    qint32 c = forms::showCursor(false);
    g_savedShowCount = c + 1;
    while (c >= -1)
        c = forms::showCursor(false);
    while (c < -1)
        c = forms::showCursor(true);
    g_pointerShown = false;
}

void KvPicShow::CursorShow()
{
    // Lowers the counter until it is below the saved count, then raises it until it is above it,
    // ending one above. With 0 saved and -1 current: -2, then -1, 0, 1.
    qint32 c = forms::showCursor(false);
    while (c >= g_savedShowCount)
        c = forms::showCursor(false);
    while (c <= g_savedShowCount)
        c = forms::showCursor(true);
    g_pointerShown = true;
}

// Reports what the last CursorHide or CursorShow in this library left, not the pointer's actual
// state.
bool KvPicShow::pointerShown() { return g_pointerShown; }

} // namespace tessaly
