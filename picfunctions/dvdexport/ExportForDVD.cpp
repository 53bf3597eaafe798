// ExportForDVD: the face, the public members, set-up, help and preview handling,
// termination, and the stored preferences ("arDVDExport").

#include "picfunctions/dvdexport/ExportForDVD.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/foldertree/SelectingFolders.h"
#include "controls/textsel/KvTextSel.h"
#include "foundation/context/ContextCls.h"
#include "foundation/imageinfo/TextFormatting.h"
#include "foundation/utilities/LibraryState.h"
#include "foundation/utilities/ValueRoutines.h"
#include "picfunctions/Utilities.h"
#include "picfunctions/dvdexport/DvdInternal.h"
#include "picfunctions/dvdexport/DvdRules.h"
#include "platform/forms/OleColor.h"
#include "platform/forms/Twips.h"
#include "platform/forms/UpDown.h"
#include "platform/forms/Validation.h"
#include "platform/imaging/ImageControl.h"
#include "platform/scripting/Dictionary.h"
#include "platform/forms/Fonts.h"
#include "platform/forms/CaptionFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWhatsThis>

#include <cmath>

namespace ombrell {

using namespace dvd;

namespace {

// Converts a design rectangle given in twips to a pixel QRect, each of the four values on its own;
// the face's layout is written in the form's twips throughout.
QRect tw(double l, double t, double w, double h)
{
    return QRect(forms::twipsToPixels(l), forms::twipsToPixels(t), forms::twipsToPixels(w), forms::twipsToPixels(h));
}

// Creates a named line edit at its design place with a starting text; the parent owns it through
// Qt's parent-child tree.
QLineEdit* textBox(QWidget* parent, const char* name, QRect r, const QString& text = {})
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(r);
    return e;
}

// Check box with the given caption, place and first state; callers pass the design's checked
// value, which RestoreFormSettings later overrides for the stored boxes.
QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption, QRect r, bool checked)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    c->setLayoutDirection(Qt::RightToLeft); // caption on the left of the box
    c->setGeometry(r);
    c->setChecked(checked);
    return c;
}

QLabel* label(QWidget* parent, const QString& caption, QRect r)
{
    auto* l = new QLabel(caption, parent);
    l->setGeometry(r);
    return l;
}

QGroupBox* frame(QWidget* parent, const char* name, const QString& caption, QRect r)
{
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(QLatin1String(name));
    g->setGeometry(r);
    return g;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, QRect r)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(r);
    return b;
}

// Width of the primary screen in pixels, or 1024 when there is none; RestoreFormSettings uses it
// as the first-use output width.
int screenWidthPixels()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 1024;
}

// A stored check-box value: a 16-bit number (13 when it is none, 6 beyond 16 bits).
qint16 int16Of(const QString& text)
{
    double v = 0;
    if (!ParseNumber(text, v))
        automation::raise(automation::ErrTypeMismatch);
    v = RoundEven(v);
    if (v < -32768 || v > 32767)
        automation::raise(automation::ErrOverflow);
    return qint16(v);
}

// 0 clears the box, 2 makes it tristate and partly checked, and every other value checks it, so a
// stored 1 and a stored -1 both show as checked.
void setCheckValue(QCheckBox* c, qint16 v)
{
    c->setTristate(v == 2);
    c->setCheckState(v == 0 ? Qt::Unchecked : v == 2 ? Qt::PartiallyChecked : Qt::Checked);
}

// The inverse of setCheckValue, giving 0, 2 or 1; a stored -1 is therefore saved back as 1.
qint16 checkValue(const QCheckBox* c)
{
    return c->checkState() == Qt::Unchecked ? 0 : c->checkState() == Qt::PartiallyChecked ? 2 : 1;
}

} // namespace

// Builds the face, places the progress and status lines under the image settings, sizes the
// control to the face and sets the border defaults. The three image controls are owned here and
// cleared in the destructor.
ExportForDVD::ExportForDVD(QWidget* parent)
    : QWidget(parent), LEADTitle_(std::make_unique<imaging::ImageControl>(QStringLiteral("LEADTitle"))),
      LEADImage_(std::make_unique<imaging::ImageControl>(QStringLiteral("LEADImage"))),
      LEADSave_(std::make_unique<imaging::ImageControl>(QStringLiteral("LEADSave")))
{
    // Paired with libraryControlEnded at the end of the destructor.
    libraryControlStarted();
    buildFace();
    // Construction: the neutral gamma of the imaging layer, the progress and status
    // lines below the image settings, the face's size and the border defaults.
    paintGammaBase_ = 100;
    const QRect s = f_.frameOutputSize->geometry();
    f_.ProgressBar1->move(f_.ProgressBar1->x(), s.bottom() + 1 + forms::twipsToPixels(120));
    f_.lblStatus->move(f_.lblStatus->x(), f_.ProgressBar1->geometry().bottom() + 1 + forms::twipsToPixels(120));
    f_.picSurface->resize(f_.picSurface->width(),
                          f_.lblStatus->geometry().bottom() + 1 + forms::twipsToPixels(240));
    resize(f_.picSurface->size());
    // The defaults are written in the current locale, e.g. '2,2' where the decimal separator is a
    // comma. They replace the '2.2' text given in buildFace, and stored values replace them in
    // RestoreFormSettings.
    const QLocale loc;
    f_.txtBorderLeft->setText(loc.toString(2.2, 'f', 1));
    f_.txtBorderRight->setText(loc.toString(2.2, 'f', 1));
    f_.txtBorderTop->setText(loc.toString(2.2, 'f', 1));
    f_.txtBorderBottom->setText(loc.toString(3.8, 'f', 1));
    setRunningInDevelopment(false);
    forms::keepCaptionsWhole(this);
}

ExportForDVD::~ExportForDVD()
{
    // The focus watch ends first: the children go before the QObject part of this one.
    disconnect(qApp, nullptr, this, nullptr);
    automation::Trap t(src("UserControl_Terminate"));
    try {
        // The cleanup steps run in order inside one trap; a throw skips the rest but is reported,
        // and libraryControlEnded still runs after it.
        if (f_.KvTextSel1)
            f_.KvTextSel1->RemovePreview();
        f_.tmrPreviewWatch->stop();
        LEADTitle_->setBitmap(0);
        LEADImage_->setBitmap(0);
        LEADSave_->setBitmap(0);
        f_.leadThumb->clear();
        // Only the pointer is cleared; the context object itself is not deleted here.
        settings_ = nullptr;
    } catch (...) {
        reportTrapped(t);
    }
    libraryControlEnded();
}

// Creates every child of the face at its design place in twips, then wires the buttons, check-box
// rules, preview watch and field checks. It must run before anything touches f_, since all the
// widget pointers are set here.
void ExportForDVD::buildFace()
{
    setFocusPolicy(Qt::StrongFocus);
    // The captions are laid out for the form's design face.
    forms::useFormFont(this);
    f_.picSurface = new QWidget(this);
    f_.picSurface->setObjectName(QStringLiteral("picSurface"));
    // The face starts 48 twips above the control's top and is filtered so its paint events reach
    // picsurface_Paint.
    f_.picSurface->setGeometry(tw(0, -48, 9510, 12060));
    f_.picSurface->installEventFilter(this);
    QWidget* S = f_.picSurface;

    f_.frameCD = frame(S, "frameCD", QStringLiteral("DVD Assembly Location"), tw(360, 255, 8868, 1185));
    f_.Label1 = label(f_.frameCD, QStringLiteral("Output Image Location"), tw(120, 300, 1800, 285));
    f_.txtDVDoutput = textBox(f_.frameCD, "txtDVDoutput", tw(1965, 288, 5745, 300));
    label(f_.frameCD, QStringLiteral("Subfolder"), tw(120, 720, 1800, 285));
    f_.txtSubfolder = textBox(f_.frameCD, "txtSubfolder", tw(1965, 705, 5745, 300));
    f_.btnImageOutputLocn = button(f_.frameCD, "btnImageOutputLocn", QStringLiteral("Browse"), tw(7920, 300, 732, 372));

    f_.frameSlideShow = frame(S, "frameSlideShow", QStringLiteral("Slide Show Text"), tw(330, 1620, 8868, 3360));
    label(f_.frameSlideShow, QStringLiteral("Slide show title"), tw(210, 360, 2000, 285));
    f_.txtShowTitle = textBox(f_.frameSlideShow, "txtShowTitle", tw(2235, 345, 6240, 300));
    QWidget* F = f_.frameSlideShow;
    f_.chkGenerateTitle = checkBox(F, "chkGenerateTitle", QStringLiteral("Generate title slide"), tw(210, 765, 2270, 300), true);
    f_.ChkGenerateSubTitles =
        checkBox(F, "ChkGenerateSubTitles", QStringLiteral("Generate subtitle slides"), tw(210, 1130, 2270, 300), true);
    f_.chkCaptionImages = checkBox(F, "chkCaptionImages", QStringLiteral("Gen. captioned images"), tw(210, 1495, 2270, 300), true);
    f_.ChkOriginalImages =
        checkBox(F, "ChkOriginalImages", QStringLiteral("Follow with original image"), tw(210, 1860, 2270, 300), true);
    f_.chkGeneratePopup = checkBox(F, "chkGeneratePopup", QStringLiteral("Follow with popup"), tw(210, 2225, 2270, 300), true);
    f_.chkGenerateTheEnd =
        checkBox(F, "chkGenerateTheEnd", QStringLiteral("Generate 'The End' slide"), tw(210, 2590, 2270, 300), true);
    for (QCheckBox* c : {f_.chkGenerateTitle, f_.ChkGenerateSubTitles, f_.chkCaptionImages, f_.chkGeneratePopup,
                         f_.chkGenerateTheEnd})
        c->setToolTip(QStringLiteral("Add the caption to the exported image"));
    f_.ChkOriginalImages->setToolTip(QStringLiteral("Follow the captioned image with the unchanged original"));
    f_.KvTextSel1 = new tessaly::KvTextSel(F);
    f_.KvTextSel1->setObjectName(QStringLiteral("KvTextSel1"));
    f_.KvTextSel1->setGeometry(tw(2670, 780, 6105, 2055));
    label(F, QStringLiteral("Font  size adjustment %"), tw(210, 2970, 2000, 285));
    f_.txtFontSizAdjPct = textBox(F, "txtFontSizAdjPct", tw(2250, 2955, 435, 285));
    // The up-down's range is 100 to 1000. The box is then emptied, so it stays blank until
    // RestoreFormSettings writes the stored value or '200'.
    f_.udFontSize = new forms::UpDown(F);
    f_.udFontSize->setGeometry(tw(2640, 2955, 255, 285));
    f_.udFontSize->setRange(100, 1000);
    f_.udFontSize->setValue(100);
    f_.udFontSize->setBuddy(f_.txtFontSizAdjPct);
    f_.txtFontSizAdjPct->clear();
    f_.chkSuppressBlankCaptions = checkBox(F, "chkSuppressBlankCaptions", QStringLiteral("Suppress images with blank captions"),
                                           tw(3240, 2955, 3075, 270), false);

    f_.frameOutputSize = frame(S, "frameOutputSize", QStringLiteral("Image Settings"), tw(360, 5145, 5052, 1710));
    QWidget* O = f_.frameOutputSize;
    label(O, QStringLiteral("DVD aspect ratio supported"), tw(120, 390, 2250, 285));
    f_.txtAspectAdj = textBox(O, "txtAspectAdj", tw(2400, 375, 450, 285), QStringLiteral("4:3"));
    label(O, QStringLiteral("Gamma adj"), tw(2950, 390, 900, 285));
    f_.txtGammaAdj = textBox(O, "txtGammaAdj", tw(3900, 375, 285, 285), QStringLiteral("0"));
    f_.udGamma = new forms::UpDown(O);
    f_.udGamma->setGeometry(tw(4185, 375, 255, 285));
    // Gamma runs from -100 to 100 around the box's starting '0'.
    f_.udGamma->setRange(-100, 100);
    f_.udGamma->setBuddy(f_.txtGammaAdj);
    label(O, QStringLiteral("Width"), tw(120, 857, 540, 285))->setObjectName(QStringLiteral("lblOutputWidth"));
    f_.txtOutputWidth = textBox(O, "txtOutputWidth", tw(672, 842, 580, 285));
    label(O, QStringLiteral("Height"), tw(1300, 857, 620, 285))->setObjectName(QStringLiteral("lblOutputHeight"));
    f_.txtOutputHeight = textBox(O, "txtOutputHeight", tw(1932, 842, 580, 285));
    // The height is never typed: outputWidthLeft, checkRatioField and RestoreFormSettings write it
    // from the width and the ratio.
    f_.txtOutputHeight->setEnabled(false);
    f_.txtOutputHeight->setToolTip(QStringLiteral("The height is calculated from the width and the aspect ratio"));
    label(O, QStringLiteral("Aspect Adj:"), tw(2600, 857, 900, 285));
    label(O, QStringLiteral("W"), tw(3700, 857, 200, 285));
    f_.txtAspectAdjWidth = textBox(O, "txtAspectAdjWidth", tw(3912, 840, 400, 288), QStringLiteral("1.0"));
    f_.txtAspectAdjWidth->setToolTip(QStringLiteral("Reduces or expands the width by specified factor"));
    label(O, QStringLiteral("H"), tw(4360, 857, 200, 285));
    f_.txtAspectAdjHeight = textBox(O, "txtAspectAdjHeight", tw(4560, 840, 400, 288), QStringLiteral("1.0"));
    f_.txtAspectAdjHeight->setToolTip(QStringLiteral("Reduces or expands the height by specified factor"));
    label(O, QStringLiteral("Soften images"), tw(120, 1290, 1200, 285));
    f_.txtSoften = textBox(O, "txtSoften", tw(1350, 1275, 540, 285), QStringLiteral("0"));
    f_.txtSoften->setToolTip(QStringLiteral("Soften Images for DVD output. May give better results at reduced DVD "
                                            "resolutions. Set from 0 (no change) to 1000 for maximum softness."));
    f_.udSoften = new forms::UpDown(O);
    f_.udSoften->setGeometry(tw(1891, 1275, 255, 285));
    f_.udSoften->setRange(0, 1000);
    f_.udSoften->setBuddy(f_.txtSoften);
    f_.chkFixedSize = checkBox(O, "chkFixedSize", QStringLiteral("Fixed output image size"), tw(2395, 1260, 2055, 375), false);
    f_.chkFixedSize->setToolTip(
        QStringLiteral("Write all images with the above dimensions and fill with the border color to the right"));

    f_.FrameBorder = frame(S, "FrameBorder", QStringLiteral("Image Border Percentages"), tw(5580, 5145, 2436, 1710));
    QWidget* B = f_.FrameBorder;
    label(B, QStringLiteral("Left"), tw(120, 375, 500, 285));
    f_.txtBorderLeft = textBox(B, "txtBorderLeft", tw(630, 360, 400, 285), QStringLiteral("2.2"));
    f_.txtBorderLeft->setToolTip(QStringLiteral("The DVD player crops the TV output"));
    label(B, QStringLiteral("Right"), tw(120, 825, 500, 285));
    f_.txtBorderRight = textBox(B, "txtBorderRight", tw(630, 810, 400, 285), QStringLiteral("2.2"));
    label(B, QStringLiteral("Top"), tw(1300, 375, 500, 285));
    f_.txtBorderTop = textBox(B, "txtBorderTop", tw(1800, 360, 400, 285), QStringLiteral("2.2"));
    label(B, QStringLiteral("Bottom"), tw(1200, 825, 600, 285));
    f_.txtBorderBottom = textBox(B, "txtBorderBottom", tw(1800, 810, 400, 285), QStringLiteral("3.8"));
    label(B, QStringLiteral("Border color"), tw(120, 1290, 1050, 285));
    f_.picBorderColor = new QWidget(B);
    f_.picBorderColor->setObjectName(QStringLiteral("picBorderColor"));
    f_.picBorderColor->setGeometry(tw(1200, 1245, 456, 360));
    f_.picBorderColor->setAutoFillBackground(true);
    f_.btnSetBorderColor = button(B, "btnSetBorderColor", QStringLiteral("Set"), tw(1800, 1305, 372, 300));
    // The border colour starts at value 0 until RestoreFormSettings restores a stored one.
    setBorderColour(0);

    // The short number boxes show their value whole at every text size, as the boxes
    // with arrows do: each takes the room of the widest value it usually holds (their
    // values are set after the form shows, from the settings and the screen).
    for (auto [box, value] : {std::pair{f_.txtAspectAdj, "16:9"}, std::pair{f_.txtOutputWidth, "9999"},
                              std::pair{f_.txtOutputHeight, "9999"}, std::pair{f_.txtAspectAdjWidth, "0.00"},
                              std::pair{f_.txtAspectAdjHeight, "0.00"}, std::pair{f_.txtBorderLeft, "00.0"},
                              std::pair{f_.txtBorderRight, "00.0"}, std::pair{f_.txtBorderTop, "00.0"},
                              std::pair{f_.txtBorderBottom, "00.0"}})
        box->setProperty(forms::WholeValueProperty, QString::fromLatin1(value));

    f_.btnExport = button(S, "btnExport", QStringLiteral("Export"), tw(8190, 5595, 948, 588));
    // Cancel starts with the caption Close and gets Cancel only while an export runs; pressExport
    // turns Export into Close afterwards.
    f_.btnCancel = button(S, "btnCancel", QStringLiteral("Close"), tw(8190, 6345, 948, 588));
    forms::setCausesValidation(f_.btnCancel, false);
    f_.btnHelp = button(S, "btnHelp", QStringLiteral("?"), tw(4725, 0, 252, 252));
    f_.btnHelp->setToolTip(QStringLiteral("Help On Form      F3"));
    f_.btnWhatsThis = button(S, "btnWhatsThis", QStringLiteral("i"), tw(4995, 0, 240, 252));
    f_.btnWhatsThis->setToolTip(QStringLiteral("What's this help on fields      F1"));
    f_.tmrPreviewWatch = tessaly::makeTimer(this, "tmrPreviewWatch", 250);
    f_.SelectingFolders1 = new tessaly::SelectingFolders(S);
    f_.SelectingFolders1->setObjectName(QStringLiteral("SelectingFolders1"));
    // The folder dialog lives hidden on the face; btnImageOutputLocn_Click drives it.
    f_.SelectingFolders1->hide();
    f_.ProgressBar1 = new QProgressBar(S);
    f_.ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    f_.ProgressBar1->setGeometry(tw(315, 7050, 8820, 300));
    f_.ProgressBar1->setTextVisible(false);
    f_.ProgressBar1->hide();
    f_.lblStatus = label(S, QStringLiteral("status and time remaining"), tw(300, 7350, 8745, 300));
    f_.lblStatus->setObjectName(QStringLiteral("lblStatus"));
    f_.lblStatus->hide();
    f_.picBackground = new QWidget(S);
    f_.picBackground->setObjectName(QStringLiteral("picBackground"));
    f_.picBackground->setGeometry(tw(225, 8520, 6600, 5388));
    f_.picBackground->setAutoFillBackground(true);
    tessaly::setPaletteColour(f_.picBackground, QPalette::Window, forms::toQColor(forms::SysWindow));
    f_.picBackground->hide();
    f_.leadThumb = new QLabel(f_.picBackground);
    f_.leadThumb->setObjectName(QStringLiteral("leadThumb"));
    f_.leadThumb->setGeometry(tw(195, 180, 375, 300));
    f_.leadThumb->setScaledContents(true);
    f_.leadThumb->hide();

    // What's-this ids of the design, moved by SetContext's base.
    qint32 id = 1;
    for (QWidget* w : std::initializer_list<QWidget*>{
             f_.txtDVDoutput, f_.txtSubfolder, f_.btnImageOutputLocn, f_.txtShowTitle, f_.chkGenerateTitle,
             f_.ChkGenerateSubTitles, f_.chkCaptionImages, f_.ChkOriginalImages, f_.chkGeneratePopup,
             f_.chkGenerateTheEnd, f_.txtFontSizAdjPct, f_.chkSuppressBlankCaptions, f_.txtAspectAdj, f_.txtGammaAdj,
             f_.txtOutputWidth, f_.txtOutputHeight, f_.txtAspectAdjWidth, f_.txtAspectAdjHeight, f_.txtSoften,
             f_.chkFixedSize, f_.txtBorderLeft, f_.txtBorderRight, f_.txtBorderTop, f_.txtBorderBottom,
             f_.btnSetBorderColor, f_.btnExport, f_.btnCancel})
        tessaly::setDesignWhatsThis(w, id++);

    // ---- handlers ----
    connect(f_.btnCancel, &QPushButton::clicked, this, [this] { pressCancel(); });
    connect(f_.btnExport, &QPushButton::clicked, this, [this] { pressExport(); });
    connect(f_.btnHelp, &QPushButton::clicked, this, [this] { btnHelp_Click(); });
    connect(f_.btnWhatsThis, &QPushButton::clicked, this, [this] {
        automation::Trap t(src("btnWhatsThis_Click"));
        try {
            if (grenlow::IAppServices* f = LibraryFoundation())
                f->userInteraction(QStringLiteral("Help -"), QStringLiteral("What's This"));
            QWhatsThis::enterWhatsThisMode();
        } catch (...) {
            reportTrapped(t);
        }
    });
    connect(f_.btnSetBorderColor, &QPushButton::clicked, this, [this] { btnSetBorderColor_Click(); });
    connect(f_.btnImageOutputLocn, &QPushButton::clicked, this, [this] { btnImageOutputLocn_Click(); });
    // Toggling captioned images enables or disables the selector and re-applies the blank-caption
    // rule; toggling originals applies only the blank-caption rule.
    connect(f_.chkCaptionImages, &QCheckBox::stateChanged, this, [this] { captionRule(); });
    connect(f_.ChkOriginalImages, &QCheckBox::stateChanged, this, [this] { blankCaptionRule(); });
    // Each tick logs verbosely and calls previewTest, which stops the timer once the focus is
    // outside the selector.
    connect(f_.tmrPreviewWatch, &QTimer::timeout, this, [this] {
        automation::Trap t(src("tmrPreviewWatch_Timer"));
        try {
            if (grenlow::IAppServices* f = LibraryFoundation())
                f->SessionLogAddVerbose(src("tmrPreviewWatch_Timer"));
            previewTest();
        } catch (...) {
            reportTrapped(t);
        }
    });
    // Watches the whole application's focus. Moving into the selector or any of its children from
    // outside shows its preview and starts the watch timer. Moving out runs previewTest. Moves
    // within the selector, or entirely outside it, do nothing. The destructor disconnects this
    // first.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        auto inSel = [this](QWidget* w) { return w && (w == f_.KvTextSel1 || f_.KvTextSel1->isAncestorOf(w)); };
        if (!inSel(old) && inSel(now)) {
            automation::Trap t(src("KvTextSel1_GotFocus"));
            try {
                f_.KvTextSel1->ShowPreview();
                f_.tmrPreviewWatch->start();
            } catch (...) {
                reportTrapped(t);
            }
        } else if (inSel(old) && !inSel(now)) {
            automation::Trap t(src("KvTextSel1_LostFocus"));
            try {
                previewTest();
            } catch (...) {
                reportTrapped(t);
            }
        }
    });

    // Field checks when the focus leaves a field.
    struct Numeric {
        QLineEdit* box;
        const char* message;
        const char* source;
    };
    for (const Numeric& n : std::initializer_list<Numeric>{
             {f_.txtBorderLeft, "The left border percentage must be numeric", "txtBorderLeft_Validate"},
             {f_.txtBorderRight, "The right border percentage must be numeric", "txtBorderRight_Validate"},
             {f_.txtBorderTop, "The top border percentage must be numeric", "txtBorderTop_Validate"},
             {f_.txtBorderBottom, "The bottom border percentage must be numeric", "txtBorderBottom_Validate"},
             {f_.txtFontSizAdjPct, "The font size adjustment must be numeric", "txtFontSizAdjPct_Validate"},
             {f_.txtGammaAdj, "The gamma adjustment must be numeric", "txtGammaAdj_Validate"}}) {
        forms::watchValidation(n.box, [this, n](bool& cancel) {
            automation::Trap t(src(n.source));
            try {
                cancel = !numericField(n.box, n.message);
            } catch (...) {
                reportTrapped(t);
            }
        });
    }
    // Width, ratio and location have their own checks, and each sets cancel when its check
    // refuses.
    forms::watchValidation(f_.txtOutputWidth, [this](bool& cancel) { outputWidthLeft(cancel); });
    forms::watchValidation(f_.txtAspectAdj, [this](bool& cancel) { cancel = !checkRatioField(); });
    forms::watchValidation(f_.txtDVDoutput, [this](bool& cancel) { cancel = !checkOutputLocationField(); });
}

// The top-level window holding this control; help and the selector's placement use it.
QWidget* ExportForDVD::hostForm() const { return window(); }

// ---- public members ----

void ExportForDVD::Settings(grenlow::ContextCls* ctx)
{
    // Stores the context and gives the selector the listener's text fields as defaults, then the
    // earlier settings, which come after the defaults so they win. Captioned images are then set
    // from the stored ShowText flag.
    automation::Trap t(src("Set_Settings"));
    try {
        settings_ = ctx;
        // The dictionary stays empty when there is no listener, and the selector still gets its
        // defaults from it.
        auto fields = std::make_shared<scripting::Dictionary>();
        if (listener_)
            listener_->GetAvailableTextFields(*fields);
        f_.KvTextSel1->ContextTag(StyleTag);
        f_.KvTextSel1->DefaultOptions(fields.get());
        if (settings_)
            f_.KvTextSel1->setPreviousSettings(*settings_);
        // Without settings, or with a ShowText value that EnglishBooleanValue doesn't read as
        // true, captioned images start off.
        const bool show = settings_ && utilities::EnglishBooleanValue(settings_->Value(StyleTag, QStringLiteral("ShowText")));
        f_.chkCaptionImages->setChecked(show);
    } catch (...) {
        const automation::Error e = t.capture();
        // An out-of-memory error is rethrown with the trap's source appended to its chain; every
        // other error is reported here.
        if (e.number == automation::ErrOutOfMemory) {
            automation::Err().clear();
            automation::raise(e.number, e.source + QStringLiteral(" -> ") + t.source(), e.description);
        }
        reportTrapped(t);
    }
}

void ExportForDVD::PictureSetName(const QString& name)
{
    automation::Trap t(src("Let_PictureSetName"));
    try {
        // The set's name becomes the slide-show title as given and, through SubfolderFromName, the
        // export sub-folder.
        f_.txtShowTitle->setText(name);
        f_.txtSubfolder->setText(SubfolderFromName(name));
    } catch (...) {
        reportTrapped(t);
    }
}

// Stored as given; exportChain skips the first entry when it looks up the set's picture files.
void ExportForDVD::ids(const QList<qint32>& PictureIDs) { pictureIds_ = PictureIDs; }
void ExportForDVD::OrigSeqIds(const QList<qint32>& PictureIDs) { showOrderIds_ = PictureIDs; }

void ExportForDVD::SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID,
                              qint32 HelpContextBaseId, const QString& ApplicationName)
{
    // The foundation is set first, so the trap and everything after it can use it. The method then
    // records the what's-this base and help id, gives the selector its context and screen offsets,
    // and finally runs InitializeControl.
    setLibraryFoundation(FoundationApp);
    automation::Trap t(src("SetContext"), QStringLiteral("Initialise"));
    try {
        whatsThisBase_ = WhatsThisStartingID;
        QWidget* form = hostForm();
        // Stored on the host form; showHelpTopic reads it back.
        form->setProperty("HelpContextID", HelpContextBaseId);
        utilities::LibraryState& ls = libraryState();
        ls.applicationTitle = ApplicationName;
        if (FoundationApp)
            ls.helpFile = FoundationApp->HelpLocation();
        f_.KvTextSel1->SetContext(FoundationApp, 30800, HelpContextBaseId, ApplicationName);
        // The selector's preview is placed in screen twips: the control's place on the
        // host form plus the form's frame.
        QWidget* me = form->findChild<QWidget*>(QStringLiteral("ExportForDVD1"));
        if (!me)
            me = this;
        // Half the width difference between frame and client is taken as the left border, and the
        // whole height difference less two pixels as the top edge. Example: a frame 16 pixels
        // wider and 30 taller than the client adds 8 pixels across and 28 down, in twips, to the
        // control's place on the form.
        const QRect frameG = form->frameGeometry(), clientG = form->geometry();
        const qint32 frameX = forms::pixelsToTwips(frameG.width() - clientG.width());
        const qint32 frameY = forms::pixelsToTwips(frameG.height() - clientG.height());
        const QPoint at = me->mapTo(form, QPoint(0, 0));
        f_.KvTextSel1->ParentFormAndOffSet(form, forms::pixelsToTwips(at.x()) + frameX / 2,
                                           forms::pixelsToTwips(at.y()) + frameY - 2 * forms::TwipsPerPixel);
        // The selector's own offsets are its place inside the slide-show frame plus the frame's
        // place on the face.
        f_.KvTextSel1->LeftOffset(forms::pixelsToTwips(f_.KvTextSel1->x() + f_.frameSlideShow->x()));
        f_.KvTextSel1->TopOffset(forms::pixelsToTwips(f_.KvTextSel1->y() + f_.frameSlideShow->y()));
        f_.KvTextSel1->FormattingOptions(255);
        // Runs last, since it reads whatsThisBase_ and the foundation set above.
        InitializeControl();
    } catch (...) {
        reportTrapped(t);
    }
}

// Clears the cancel and started flags, restores the stored face, applies the foundation's colour
// scheme and shifts the face's what's-this ids. SetContext runs it each time SetContext is called.
void ExportForDVD::InitializeControl()
{
    automation::Trap t(src("InitializeControl"));
    try {
        cancelRequested_ = false;
        exportStarted_ = false;
        RestoreFormSettings();
        grenlow::IAppServices* f = LibraryFoundation();
        // Outside the Windows scheme, the frames, check boxes, preview background and status line
        // get the foundation's contrast colour and the face gets its gradient. Within the scheme
        // only the preview background changes.
        if (f && !f->WindowsScheme()) {
            const QColor c = forms::toQColor(f->ContrastColor());
            for (QWidget* w : std::initializer_list<QWidget*>{
                     f_.frameCD, f_.frameOutputSize, f_.frameSlideShow, f_.FrameBorder, f_.chkCaptionImages,
                     f_.ChkGenerateSubTitles, f_.ChkOriginalImages, f_.chkSuppressBlankCaptions, f_.chkGenerateTitle,
                     f_.chkGeneratePopup, f_.chkGenerateTheEnd, f_.chkFixedSize, f_.picBackground, f_.lblStatus}) {
                w->setAutoFillBackground(true);
                tessaly::setPaletteColour(w, QPalette::Window, c);
            }
            // The face's gradient background (what its paint handler asks for).
            f->FadeForm(f_.picSurface);
        } else {
            tessaly::setPaletteColour(f_.picBackground, QPalette::Window, forms::toQColor(forms::SysButtonFace));
        }
        // A failure while moving the ids is cleared silently and never reaches the outer report.
        try {
            // The face's own fields; the selector and the folder dialog move theirs.
            for (QWidget* w : f_.picSurface->findChildren<QWidget*>())
                if (!f_.KvTextSel1->isAncestorOf(w) && !f_.SelectingFolders1->isAncestorOf(w))
                    tessaly::moveWhatsThisId(w, whatsThisBase_);
        } catch (...) {
            automation::Err().clear();
        }
    } catch (...) {
        reportTrapped(t);
    }
}

// ---- check-box rules ----

void ExportForDVD::captionRule()
{
    // The selector is enabled only while captioned images are checked; the blank-caption rule
    // follows, since it also depends on that box.
    f_.KvTextSel1->Enabled(BoxChecked(f_.chkCaptionImages));
    blankCaptionRule();
}

void ExportForDVD::blankCaptionRule()
{
    // The suppress box is shown and enabled only when captioned and original images are both
    // checked; its own state is kept, and still saved, while it is hidden.
    const bool both = BoxChecked(f_.chkCaptionImages) && BoxChecked(f_.ChkOriginalImages);
    f_.chkSuppressBlankCaptions->setVisible(both);
    f_.chkSuppressBlankCaptions->setEnabled(both);
}

void ExportForDVD::setBorderColour(quint32 c)
{
    // Only the low 24 bits are kept, so 0xFF123456 becomes 0x123456 and the stored number is never
    // negative.
    borderColour_ = c & 0x00FFFFFFu;
    tessaly::setPaletteColour(f_.picBorderColor, QPalette::Window, forms::toQColor(borderColour_));
}

// ---- buttons, keys, focus ----

void ExportForDVD::pressCancel()
{
    automation::Trap t(src("btnCancel_Click"));
    try {
        // Before an export starts, Cancel raises Completed at once; after it has started, only
        // cancelRequested_ is set.
        cancelRequested_ = true;
        if (!exportStarted_ && listener_)
            listener_->Completed();
    } catch (...) {
        reportTrapped(t);
    }
}

void ExportForDVD::btnHelp_Click()
{
    automation::Trap t(src("btnHelp_Click"));
    try {
        if (grenlow::IAppServices* f = LibraryFoundation())
            f->userInteraction(QStringLiteral("Help -"), QStringLiteral("Display Topic"));
        showHelpTopic();
    } catch (...) {
        reportTrapped(t);
    }
}

void ExportForDVD::showHelpTopic()
{
    // Uses the help id stored by SetContext; toInt gives 0 when the property was never set.
    if (grenlow::IAppServices* f = LibraryFoundation())
        f->HTMLShowTopicID(this, 1, QStringLiteral("main"), hostForm()->property("HelpContextID").toInt());
}

void ExportForDVD::keyReleaseEvent(QKeyEvent* e)
{
    // F3 is handled on release and not passed on; every other key goes to QWidget.
    if (e->key() == Qt::Key_F3) {
        automation::Trap t(src("UserControl_KeyUp"));
        try {
            showHelpTopic();
        } catch (...) {
            reportTrapped(t);
        }
        return;
    }
    QWidget::keyReleaseEvent(e);
}

void ExportForDVD::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The control is pinned to the face's size. Any other size is undone at once, and the second
    // resize matches, so this does not recurse.
    if (size() != f_.picSurface->size())
        resize(f_.picSurface->size());
}

bool ExportForDVD::eventFilter(QObject* o, QEvent* e)
{
    // A paint of the face runs picsurface_Paint first and is not consumed, so the face still
    // paints as usual.
    if (o == f_.picSurface && e->type() == QEvent::Paint)
        picsurface_Paint();
    return QWidget::eventFilter(o, e);
}

// The face's gradient fills the face at whatever size it has now (a wider face, where
// captions needed room, included); an unchanged face keeps the gradient it shows.
void ExportForDVD::picsurface_Paint()
{
    automation::Trap t(src("picsurface_Paint"));
    try {
        fadeFace(f_.picSurface);
    } catch (...) {
        reportTrapped(t);
    }
}

void ExportForDVD::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    automation::Trap t(src("UserControl_LostFocus"));
    try {
        // Losing focus removes the selector's preview; the watch timer is left to previewTest.
        f_.KvTextSel1->RemovePreview();
    } catch (...) {
        reportTrapped(t);
    }
}

void ExportForDVD::previewTest()
{
    // Keeps the preview and timer while the focus is in the selector, or in one of its children
    // inside this control. Otherwise it stops the timer and removes the preview; for example, a
    // move from the selector to the title box stops both.
    QWidget* active = QApplication::focusWidget();
    if (active && isAncestorOf(active) && (active == f_.KvTextSel1 || f_.KvTextSel1->isAncestorOf(active)))
        return;
    f_.tmrPreviewWatch->stop();
    f_.KvTextSel1->RemovePreview();
}

// ---- stored preferences ----

void ExportForDVD::SaveFormSettings()
{
    // Writes the face under SettingsTag in the user context. Check boxes are stored as 0, 1 or 2
    // through checkValue, text boxes as typed and the colour as a decimal. The height is not
    // stored, since RestoreFormSettings derives it. Without a user context, ErrObjectNotSet is
    // raised and handed to passOrRethrow.
    automation::Trap t(src("SaveFormSettings"));
    try {
        if (!userContext_)
            automation::raise(automation::ErrObjectNotSet);
        grenlow::ContextCls& c = *userContext_;
        auto put = [&](const char* id, const QVariant& v) { c.Value(SettingsTag, QLatin1String(id), v); };
        put("DVDRoot", f_.txtDVDoutput->text());
        put("GenerateTitle", checkValue(f_.chkGenerateTitle));
        put("GenerateSubTitles", checkValue(f_.ChkGenerateSubTitles));
        put("CaptionImages", checkValue(f_.chkCaptionImages));
        put("OriginalImages", checkValue(f_.ChkOriginalImages));
        put("GeneratePopup", checkValue(f_.chkGeneratePopup));
        put("SuppressBlankCaptions", checkValue(f_.chkSuppressBlankCaptions));
        put("AspectAdj", f_.txtAspectAdj->text());
        put("GammaAdj", f_.txtGammaAdj->text());
        put("OutputWidth", f_.txtOutputWidth->text());
        put("AspectAdjWidth", f_.txtAspectAdjWidth->text());
        put("AspectAdjHeight", f_.txtAspectAdjHeight->text());
        put("FontSizAdjPct", f_.txtFontSizAdjPct->text());
        put("Soften", f_.txtSoften->text());
        put("FixedSize", checkValue(f_.chkFixedSize));
        put("BorderLeft", f_.txtBorderLeft->text());
        put("BorderRight", f_.txtBorderRight->text());
        put("BorderTop", f_.txtBorderTop->text());
        put("BorderBottom", f_.txtBorderBottom->text());
        // The colour was masked to 24 bits, so the decimal is never negative; for example 0x123456
        // is stored as 1193046.
        put("BorderColor", QString::number(qint32(borderColour_)));
    } catch (...) {
        passOrRethrow(t);
    }
}

void ExportForDVD::RestoreFormSettings()
{
    // Reads the face back, with defaults for first use. An unreadable stored value, a bad ratio or
    // a check value outside 16 bits raises, and the error goes to passOrRethrow, so fields after
    // that point are left as they were.
    automation::Trap t(src("RestoreFormSettings"));
    try {
        if (!userContext_)
            automation::raise(automation::ErrObjectNotSet);
        grenlow::ContextCls& c = *userContext_;
        auto get = [&](const char* id) { return c.Value(SettingsTag, QLatin1String(id)); };
        auto orDefault = [&](const char* id, const char* def) {
            return ValueOrDefault(get(id), QLatin1String(def));
        };
        // No default applies: a missing location leaves the box empty for exportChain to ask for.
        f_.txtDVDoutput->setText(get("DVDRoot"));
        setCheckValue(f_.chkGenerateTitle, int16Of(orDefault("GenerateTitle", "1")));
        setCheckValue(f_.ChkGenerateSubTitles, int16Of(orDefault("GenerateSubTitles", "1")));
        setCheckValue(f_.chkCaptionImages, int16Of(orDefault("CaptionImages", "1")));
        setCheckValue(f_.ChkOriginalImages, int16Of(orDefault("OriginalImages", "1")));
        setCheckValue(f_.chkGeneratePopup, int16Of(orDefault("GeneratePopup", "1")));
        setCheckValue(f_.chkSuppressBlankCaptions, int16Of(orDefault("SuppressBlankCaptions", "0")));
        f_.txtAspectAdj->setText(orDefault("AspectAdj", "4:3"));
        t.section(QStringLiteral("GetOutputSize"));
        // The ratio is checked before the width, so a bad stored ratio stops the restore with the
        // width and height untouched.
        const RatioCheck r = CheckRatio(f_.txtAspectAdj->text());
        if (!r.ok())
            automation::raise(automation::ErrTypeMismatch, {}, QStringLiteral("The stored aspect ratio is not a ratio"));
        aspectRatio_ = r.ratio;
        const QString width = get("OutputWidth");
        // The stored width is used only when it exists and is numeric; otherwise the primary
        // screen's width, e.g. 1920, is used, and the height follows from it through HeightText.
        if (c.Exists(SettingsTag, QStringLiteral("OutputWidth")) && IsNumeric(width))
            f_.txtOutputWidth->setText(width);
        else
            f_.txtOutputWidth->setText(QString::number(screenWidthPixels()));
        double w = 0;
        if (!ParseNumber(f_.txtOutputWidth->text(), w))
            automation::raise(automation::ErrTypeMismatch);
        f_.txtOutputHeight->setText(HeightText(w, aspectRatio_));
        f_.txtGammaAdj->setText(orDefault("GammaAdj", "0"));
        // First use: the factors' design value "1.0".
        f_.txtAspectAdjWidth->setText(orDefault("AspectAdjWidth", "1.0"));
        f_.txtAspectAdjHeight->setText(orDefault("AspectAdjHeight", "1.0"));
        f_.txtFontSizAdjPct->setText(orDefault("FontSizAdjPct", "200"));
        f_.txtSoften->setText(orDefault("Soften", "500"));
        setCheckValue(f_.chkFixedSize, int16Of(orDefault("FixedSize", "0")));
        // Border values replace the constructor's locale defaults only when stored and not empty.
        for (auto [id, box] : {std::pair{"BorderLeft", f_.txtBorderLeft}, std::pair{"BorderRight", f_.txtBorderRight},
                               std::pair{"BorderTop", f_.txtBorderTop}, std::pair{"BorderBottom", f_.txtBorderBottom}}) {
            const QString v = get(id);
            if (!v.isEmpty())
                box->setText(v);
        }
        const QString colour = get("BorderColor");
        if (!colour.isEmpty()) {
            double v = 0;
            // The colour must parse within signed 32 bits; it is then rounded, taken as qint32 and
            // masked by setBorderColour.
            if (!ParseNumber(colour, v) || v < -2147483648.0 || v > 2147483647.0)
                automation::raise(automation::ErrTypeMismatch);
            setBorderColour(quint32(qint32(RoundEven(v))));
        }
        // Applied explicitly because setChecked emits stateChanged only when the state changes, so
        // an unchanged caption box would not otherwise re-apply the rules.
        captionRule();
    } catch (...) {
        passOrRethrow(t);
    }
}

} // namespace ombrell
