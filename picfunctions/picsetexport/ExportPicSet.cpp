// ExportPicSet: the control as a component (its form, members, context hand-over,
// initialisation, preferences, font list, preview watch and help keys).

#include "picfunctions/picsetexport/ExportPicSet.h"

#include "controls/shared/Trapping.h"
#include "controls/foldertree/SelectingFolders.h"
#include "controls/shared/SharedRoutines.h"
#include "controls/textsel/KvTextSel.h"
#include "foundation/context/ContextCls.h"
#include "foundation/services/ErrorProtocol.h"
#include "foundation/utilities/LibraryState.h"
#include "foundation/utilities/ValueRoutines.h"
#include "picfunctions/Global.h"
#include "picfunctions/Utilities.h"
#include "platform/automation/Error.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/Trap.h"
#include "platform/forms/Twips.h"
#include "platform/forms/Validation.h"
#include "platform/imaging/ImageControl.h"
#include "platform/scripting/Dictionary.h"
#include "platform/forms/Fonts.h"
#include "platform/forms/CaptionFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWhatsThis>

#include <memory>

namespace ombrell {

namespace {

// The property under which each widget keeps its design What's-this number; InitializeControl adds
// the starting id to it.
const char* const kDesignId = "designWhatsThisID";

// Builds the trap source text, the class prefix followed by the routine name.
QString src(const char* name) { return QStringLiteral("Ombrell/ExportPicSet/") + QLatin1String(name); }

// Sets the parent and converts the design's twips geometry to pixels. A design id of 0 sets no
// property, so that widget gets no What's-this id later.
template <typename W>
W* place(W* w, QWidget* parent, int left, int top, int width, int height, qint32 whatsThis = 0)
{
    w->setParent(parent);
    w->setGeometry(forms::twipsToPixels(left), forms::twipsToPixels(top), forms::twipsToPixels(width),
                   forms::twipsToPixels(height));
    if (whatsThis)
        w->setProperty(kDesignId, whatsThis);
    return w;
}

QLabel* label(QWidget* parent, const QString& text, int l, int t, int w, int h)
{
    auto* lbl = place(new QLabel(text), parent, l, t, w, h);
    lbl->setWordWrap(text.size() > 40); // the short captions stay on their line
    return lbl;
}

// addItems selects the first entry, so the index is set back to -1 and the list shows nothing
// until restore or the user picks. The change handlers are connected later in buildForm, so these
// selections run no handler.
QComboBox* list(QWidget* parent, const QStringList& entries, int l, int t, int w, int h, qint32 id)
{
    auto* c = place(new QComboBox, parent, l, t, w, h, id);
    c->addItems(entries);
    c->setCurrentIndex(-1);
    return c;
}

// A set high bit marks a system colour, read here as the palette's button colour. Otherwise the
// low three bytes are red, green and blue, so 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
QColor oleColour(quint32 c)
{
    if (c & 0x80000000u)
        return QApplication::palette().color(QPalette::Button);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

void setBackColour(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    // Without auto-fill the Window colour set in the palette is not painted behind the widget.
    w->setAutoFillBackground(true);
}

// Tries the user's locale first and then the C-locale form, so "1,5" under a comma-decimal locale
// and "1.5" both count. *value is written only on success.
bool isNumber(const QString& text, double* value = nullptr)
{
    bool ok = false;
    double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        v = text.trimmed().toDouble(&ok);
    if (ok && value)
        *value = v;
    return ok;
}

} // namespace

// libraryControlStarted is paired with libraryControlEnded in the destructor.
ExportPicSet::ExportPicSet(QWidget* parent) : QWidget(parent), leadLoad(std::make_unique<imaging::ImageControl>(QStringLiteral("leadLoad")))
{
    libraryControlStarted();
    buildForm();
    forms::keepCaptionsWhole(this);
    // The filter is installed application-wide so that key releases in any child reach
    // eventFilter.
    qApp->installEventFilter(this);
    // Compares old and new focus against KvTextSel1 and its descendants, so its got and lost
    // handlers run only when focus crosses its boundary. Moving between two fields inside it runs
    // neither.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        const bool wasSel = old && (old == KvTextSel1 || KvTextSel1->isAncestorOf(old));
        const bool isSel = now && (now == KvTextSel1 || KvTextSel1->isAncestorOf(now));
        if (!wasSel && isSel)
            KvTextSel1_GotFocus();
        else if (wasSel && !isSel)
            KvTextSel1_LostFocus();
        const bool wasMine = old && isAncestorOf(old);
        const bool isMine = now && isAncestorOf(now);
        if (wasMine && !isMine) { // the control's own focus loss
            automation::Trap t(src("UserControl_LostFocus"));
            try {
                // The preview is removed whenever focus leaves the whole control. A failure is
                // reported through the trap rather than escaping the slot.
                KvTextSel1->RemovePreview();
            } catch (...) {
                routines::reportTrapped(t);
            }
        }
    });
}

ExportPicSet::~ExportPicSet()
{
    // The filter is removed first, so no application event reaches a control that is being torn
    // down.
    qApp->removeEventFilter(this);
    // Its controls go after this destructor, and one that has the focus gives it up as
    // it goes: that focus change is no longer the control's.
    disconnect(qApp, nullptr, this, nullptr);
    automation::Trap t(src("UserControl_Terminate"));
    try {
        // Any failure while removing the preview is reported through the trap and does not leave
        // the destructor.
        if (KvTextSel1)
            KvTextSel1->RemovePreview();
    } catch (...) {
        routines::reportTrapped(t);
    }
    // Ends the library count raised in the constructor.
    libraryControlEnded();
}

void ExportPicSet::buildForm()
{
    setObjectName(QStringLiteral("ExportPicSet"));
    // The captions are laid out for the form's design face.
    forms::useFormFont(this);
    // The form measures 9510 by 8145 twips, the same as picSurface below.
    resize(forms::twipsToPixels(9510), forms::twipsToPixels(8145));
    // The 250 ms watch starts when the text selector gains focus. Each tick calls
    // KvTextSel1_LostFocus, which stops the timer only once focus has really left.
    tmrPreviewWatch = new QTimer(this);
    tmrPreviewWatch->setInterval(250);
    connect(tmrPreviewWatch, &QTimer::timeout, this, &ExportPicSet::tmrPreviewWatch_Timer);

    // The drawing surface is offset by -45 and -15 twips. Its filter routes paint events to
    // picsurface_Paint.
    picSurface = place(new QWidget, this, -45, -15, 9510, 8145);
    picSurface->setObjectName(QStringLiteral("picSurface"));
    picSurface->installEventFilter(this);
    // Kept hidden; its design id 1200 still gives it a What's-this id at initialisation.
    SelectingFolders1 = new tessaly::SelectingFolders(picSurface);
    SelectingFolders1->setProperty(kDesignId, 1200);
    SelectingFolders1->hide();

    frameCD = place(new QGroupBox(QStringLiteral("CD Assembly Location")), picSurface, 285, 270, 8868, 1164, 1000);
    Label1 = label(frameCD, QStringLiteral("CD - Root Directory Location"), 192, 264, 2172, 204);
    auto* l16 = label(frameCD, QStringLiteral("(c:\\TestCD or E:\\ for a CD)"), 165, 450, 2130, 255);
    l16->setAlignment(Qt::AlignCenter);
    txtCDRoot = place(new QLineEdit, frameCD, 2376, 288, 5340, 300, 1001);
    btnCDRoot = place(new QPushButton(QStringLiteral("Browse")), frameCD, 7920, 300, 732, 372, 1002);
    label(frameCD, QStringLiteral("Image folder under CD - Root"), 204, 756, 2100, 252);
    txtImageFolder = place(new QLineEdit(QStringLiteral("Images")), frameCD, 2376, 720, 2460, 300, 1003);
    btnBrowseImageFolder = place(new QPushButton(QStringLiteral("Browse")), frameCD, 5040, 720, 732, 372, 1004);
    // The image-folder Browse button starts disabled.
    btnBrowseImageFolder->setEnabled(false);
    label(frameCD, QStringLiteral("(e.g. Images, Photos)"), 5904, 792, 1740, 300);

    frameSlideShow = place(new QGroupBox(QStringLiteral("Slide Show Details")), picSurface, 300, 1500, 8868, 2760, 1010);
    label(frameSlideShow, QStringLiteral("Slide Show Title"), 180, 270, 1455, 255);
    txtShowTitle = place(new QLineEdit, frameSlideShow, 2235, 225, 6240, 300, 1011);
    label(frameSlideShow, QStringLiteral("Slide time in seconds"), 180, 600, 1935, 240);
    txtDisplayTime = place(new QLineEdit, frameSlideShow, 2235, 570, 372, 300, 1012);
    label(frameSlideShow, QStringLiteral("Percent of time to show slide descriptions"), 180, 885, 1920, 450);
    txtPerDesc = place(new QLineEdit, frameSlideShow, 2235, 930, 372, 300, 1013);
    // These short number boxes show their value whole at every text size, as the boxes
    // with arrows do: each takes the room of the widest value it usually holds.
    txtDisplayTime->setProperty(forms::WholeValueProperty, QStringLiteral("99"));
    txtPerDesc->setProperty(forms::WholeValueProperty, QStringLiteral("100"));
    auto check = [&](const QString& text, int top, qint32 id) {
        auto* c = place(new QCheckBox(text), frameSlideShow, 180, top, 2270, 300, id);
        c->setChecked(true);
        return c;
    };
    chkExportDescriptions = check(QStringLiteral("Export slide descriptions"), 1305, 1014);
    chkShowDescriptions = check(QStringLiteral("Show slide descriptions"), 1583, 1015);
    chkSuppressTransitions = check(QStringLiteral("Suppress Transitions"), 1861, 1016);
    chkManualAdvance = check(QStringLiteral("Manual Advance"), 2139, 1017);
    chkAutoStart = check(QStringLiteral("Autostart if one slideshow"), 2415, 1018);
    KvTextSel1 = new tessaly::KvTextSel(frameSlideShow);
    KvTextSel1->setObjectName(QStringLiteral("KvTextSel1"));
    // The selector gets its pixel geometry from place and its own twips size as well.
    place(KvTextSel1, frameSlideShow, 2670, 585, 6105, 2055, 1019);
    KvTextSel1->setSizeTwips(6105, 2055);

    frameOutputFormat = place(new QGroupBox(QStringLiteral("Output Image Format")), picSurface, 300, 4344, 4908, 1164, 1020);
    // Index 0 is PNG and index 1 is JPEG; SaveFormSettings writes "PNG" only when option 0 is
    // checked.
    optImageFormat[0] = place(new QRadioButton(QStringLiteral("Use PNG (required if copyright options are used)")),
                              frameOutputFormat, 144, 288, 3756, 228, 1021);
    optImageFormat[1] = place(new QRadioButton(QStringLiteral("Use JPEG")), frameOutputFormat, 144, 576, 1092, 228, 1022);
    optImageFormat[0]->setChecked(true);
    // The JPEG quality caption and list start disabled, since PNG is the option checked at build.
    Label8 = label(frameOutputFormat, QStringLiteral("JPEG quality to use"), 2376, 720, 1452, 228);
    Label8->setEnabled(false);
    // Qualities run from 95 down to 60 in steps of 5; InitializeControl selects 90.
    cmbJpegQual = list(frameOutputFormat, {QStringLiteral("95"), QStringLiteral("90"), QStringLiteral("85"),
                                           QStringLiteral("80"), QStringLiteral("75"), QStringLiteral("70"),
                                           QStringLiteral("65"), QStringLiteral("60")},
                       3888, 720, 804, 315, 1023);
    cmbJpegQual->setEnabled(false);

    frameOutputSize = place(new QGroupBox(QStringLiteral("Output Image Size")), picSurface, 5340, 4335, 3828, 1164, 1030);
    label(frameOutputSize, QStringLiteral("Optimize image size to"), 144, 336, 1812, 228);
    cmbImageSize = list(frameOutputSize, {QStringLiteral("1600 x 1200"), QStringLiteral("1280 x 960"),
                                          QStringLiteral("1024 x 768"), QStringLiteral("800 x 600"),
                                          QStringLiteral("640 x 480")},
                        2016, 288, 1596, 315, 1031);
    label(frameOutputSize, QStringLiteral("(4:3 ratio only)"), 2520, 648, 1092, 300);
    // Index 0 reduces larger images and index 1 expands smaller ones; both start checked.
    chkResize[0] = place(new QCheckBox(QStringLiteral("Reduce larger images")), frameOutputSize, 144, 576, 2172, 228, 1032);
    chkResize[1] = place(new QCheckBox(QStringLiteral("Expand smaller images")), frameOutputSize, 144, 864, 2172, 228, 1033);
    chkResize[0]->setChecked(true);
    chkResize[1]->setChecked(true);

    frameCopyright = place(new QGroupBox(QStringLiteral("Copyright Protect Images")), picSurface, 315, 5550, 6348, 1524, 1040);
    label(frameCopyright, QStringLiteral("Use Copyright to"), 144, 312, 1308, 228);
    cmbCopyrightUsage = list(frameCopyright, {QStringLiteral("Not used"), QStringLiteral("Display only"),
                                              QStringLiteral("Protect only"), QStringLiteral("Display and Protect")},
                             1512, 288, 2028, 315, 1041);
    label(frameCopyright, QStringLiteral("Copyright clause to apply"), 120, 756, 1884, 228);
    txtCopyright = place(new QLineEdit(QStringLiteral("Copyright \u00A9")), frameCopyright, 2088, 720, 4116, 300, 1042);
    label(frameCopyright, QStringLiteral("Font"), 144, 1188, 588, 300);
    // The font list starts empty; FillListWithFonts fills it during initialisation.
    cmbCopyrightFont = list(frameCopyright, {}, 576, 1152, 2820, 315, 1043);
    label(frameCopyright, QStringLiteral("Size"), 3456, 1188, 372, 228);
    cmbCopyrightFontSize = list(frameCopyright,
                                {QStringLiteral("8"), QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("14"),
                                 QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("20"), QStringLiteral("24"),
                                 QStringLiteral("30"), QStringLiteral("36"), QStringLiteral("48"), QStringLiteral("56"),
                                 QStringLiteral("64"), QStringLiteral("72")},
                                3888, 1152, 660, 315, 1044);
    label(frameCopyright, QStringLiteral("Weight"), 4692, 1188, 516, 228);
    cmbCopyrightFontWeight = list(frameCopyright, {QStringLiteral("Normal"), QStringLiteral("Bold")}, 5256, 1152, 948,
                                  315, 1045);

    btnExport = place(new QPushButton(QStringLiteral("Export")), picSurface, 7005, 6495, 948, 588, 1050);
    btnCancel = place(new QPushButton(QStringLiteral("Cancel")), picSurface, 8160, 6495, 948, 588, 1051);
    btnHelp = place(new QPushButton(QStringLiteral("?")), picSurface, 4725, 0, 252, 252, 1052);
    btnHelp->setToolTip(QStringLiteral("Help On Form      F3"));
    btnWhatsThis = place(new QPushButton(QStringLiteral("i")), picSurface, 4995, 0, 240, 252, 1053);
    btnWhatsThis->setToolTip(QStringLiteral("What's this help on fields      F1"));
    lblExpectedSize = label(picSurface, QStringLiteral("Expected CD output size"), 7140, 5550, 1890, 735);
    lblExpectedSize->setWordWrap(true);
    // The speed note occupies the same place as ProgressBar1, which starts hidden.
    lblSpeedInfo = label(picSurface,
                         QStringLiteral("Image re-sampling to produce high quality images at a new resolution is slow. "
                                        "Copyright options require PNG (Portable Network Graphics format which is a "
                                        "lossless compression format). Saving in PNG format is also slow. On a 400 Mhz "
                                        "Pentium you can expect each image to take about 1 second for JPEG and 6 "
                                        "seconds for PNG."),
                         300, 7215, 8865, 660);
    ProgressBar1 = place(new QProgressBar, picSurface, 300, 7215, 8865, 300);
    ProgressBar1->hide();
    lblStatus = label(picSurface, QStringLiteral("status and time remaining"), 300, 7575, 8865, 300);
    lblStatus->hide();
    // The background picture and the two export-time labels below start hidden.
    picBackground = place(new QLabel, picSurface, 300, 540, 6600, 5388);
    picBackground->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picBackground->hide();
    lblExportStart = label(picSurface, QStringLiteral("Commencing generation of export images"), 795, 855, 2970, 1530);
    lblExportStart->setFont(forms::designFont(QStringLiteral("MS Sans Serif"), 13.5));
    lblExportStart->setWordWrap(true); // the designed box is two lines high
    lblExportStart->hide();
    lblResample = label(picSurface,
                        QStringLiteral("Images are resampled to the specified size to provide the maximum quality on the "
                                       "target machine and to require the least processing on that machine."),
                        7125, 930, 1890, 2025);
    lblResample->hide();

    // Handlers. Selecting an option or an entry in code runs its click, as a person's would.
    connect(btnExport, &QPushButton::clicked, this, &ExportPicSet::btnExport_Click);
    connect(btnCancel, &QPushButton::clicked, this, &ExportPicSet::btnCancel_Click);
    connect(btnCDRoot, &QPushButton::clicked, this, &ExportPicSet::btnCDRoot_Click);
    connect(btnBrowseImageFolder, &QPushButton::clicked, this, &ExportPicSet::btnBrowseImageFolder_Click);
    connect(btnHelp, &QPushButton::clicked, this, &ExportPicSet::btnHelp_Click);
    connect(btnWhatsThis, &QPushButton::clicked, this, &ExportPicSet::btnWhatsThis_Click);
    // These lambdas drop the new index and just run the click handler.
    connect(cmbImageSize, &QComboBox::currentIndexChanged, this, [this] { cmbImageSize_Click(); });
    connect(cmbJpegQual, &QComboBox::currentIndexChanged, this, [this] { cmbJpegQual_Click(); });
    connect(cmbCopyrightUsage, &QComboBox::currentIndexChanged, this, [this] { cmbCopyrightUsage_Click(); });
    // Only the option switched on runs its click, so a change of format runs one click, not two.
    for (int i = 0; i < 2; ++i)
        connect(optImageFormat[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optImageFormat_Click(i);
        });
    connect(chkExportDescriptions, &QCheckBox::toggled, this, [this] { chkExportDescriptions_Click(); });
    // Pressing Cancel does not run txtCDRoot_Validate, so a bad root never blocks cancelling.
    forms::setCausesValidation(btnCancel, false);
    forms::watchValidation(txtCDRoot, [this](bool& cancel) { txtCDRoot_Validate(cancel); });
}

qint32 ExportPicSet::whatsThisId(const QWidget* w)
{
    // Gives 0 for a widget that never got an id.
    return w->property("WhatsThisHelpID").toInt();
}

// ---------------------------------------------------------------- members

void ExportPicSet::Settings(grenlow::ContextCls* context)
{
    automation::Trap t(src("Set_Settings"));
    try {
        mSettings = context;
        // The field dictionary is new on each call; it stays empty when no events_ object is set.
        auto dict = std::make_shared<scripting::Dictionary>();
        if (events_)
            events_->GetAvailableTextFields(dict);
        mTextFields = dict;
        // The selector uses the same "SS" section the values below are read from.
        KvTextSel1->ContextTag(QStringLiteral("SS"));
        KvTextSel1->DefaultOptions(mTextFields.get());
        if (mSettings)
            KvTextSel1->setPreviousSettings(*mSettings);
        // Without a context every value reads as an empty string.
        auto value = [&](const char* id) {
            return mSettings ? mSettings->Value(QStringLiteral("SS"), QLatin1String(id)) : QString();
        };
        txtDisplayTime->setText(value("PicTime"));
        txtPerDesc->setText(value("TextPerTime"));
        // A missing or non-numeric maximum reads as 1000 percent; the work goes on.
        double mag = 0;
        // "250" gives 250, while "abc" or "3e9" (outside the 32-bit range) gives 1000.
        mMaxMagnification = isNumber(value("MaxMagnification"), &mag) && std::abs(mag) < 2147483647.0
                                ? automation::toInt32(mag)
                                : 1000;
        chkManualAdvance->setChecked(utilities::EnglishBooleanValue(value("ManualAdvance")));
        chkShowDescriptions->setChecked(utilities::EnglishBooleanValue(value("ShowText")));
        // Only the exact value "None" checks Suppress Transitions.
        chkSuppressTransitions->setChecked(value("Transition") == QLatin1String("None"));
    } catch (...) {
        // An out-of-memory error is raised again with this trap's source appended after " -> ";
        // any other error is reported through the foundation.
        const automation::Error e = t.capture();
        if (e.number == automation::ErrOutOfMemory)
            automation::raise(e.number, e.source + QStringLiteral(" -> ") + t.source(), e.description);
        grenlow::reportError(LibraryFoundation(), t);
    }
}

// Plain setters; the values are stored for the export without any check.
void ExportPicSet::ContrastColor(qint32 colour) { mContrastColor = colour; }
void ExportPicSet::EdgeColor(qint32 colour) { mEdgeColor = colour; }
void ExportPicSet::ImageFormatAddins(scripting::Dictionary* addins) { mImageFormatAddins = addins; }
void ExportPicSet::Manual(bool value) { mManual = value; }
void ExportPicSet::Random(bool value) { mRandom = value; }
void ExportPicSet::ids(const automation::IdList& PictureIDs) { mIds = PictureIDs; }
void ExportPicSet::OrigSeqIds(const automation::IdList& PictureIDs) { mOrigSeqIds = PictureIDs; }

void ExportPicSet::PictureSetName(const QString& name)
{
    automation::Trap t(src("Let_PictureSetName"));
    try {
        // The slide-show title box takes the picture set's name.
        txtShowTitle->setText(name);
    } catch (...) {
        routines::reportTrapped(t);
    }
}

void ExportPicSet::ReadProperties()
{
    setRunningInDevelopment(routines::InDevelopmentEnvironment());
}

void ExportPicSet::SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID,
                              qint32 HelpContextBaseId, const QString& ApplicationName)
{
    // The foundation is set before the trap so that errors caught below can be reported through
    // it.
    setLibraryFoundation(FoundationApp);
    automation::Trap t(src("SetContext"), QStringLiteral("Initialise"));
    try {
        mWhatsThisStartingID = WhatsThisStartingID;
        QWidget* form = window();
        // The help context goes on the top window, where the help handlers read it.
        form->setProperty("HelpContextID", HelpContextBaseId);
        libraryState().applicationTitle = ApplicationName;
        libraryState().helpFile = FoundationApp ? FoundationApp->HelpLocation() : QString();
        // The selector gets its own What's-this base, 30800.
        KvTextSel1->SetContext(FoundationApp, 30800, HelpContextBaseId, ApplicationName);
        QWidget* placed = form->objectName() == QLatin1String("exportpicset1")
                              ? form
                              : form->findChild<QWidget*>(QStringLiteral("exportpicset1"));
        // Only a child of the form named "exportpicset1" passes; no such widget, or the form
        // itself, raises error 730.
        if (!placed || placed == form)
            automation::raise(730, QString(), QStringLiteral("Control 'exportpicset1' not found"));
        const QPoint at = placed->mapTo(form, QPoint(0, 0));
        const double border = form->frameGeometry().width() - form->width();
        const double caption = form->frameGeometry().height() - form->height();
        // x adds half the frame-minus-client width, one side's border. y adds the whole height
        // difference (caption and borders) less two pixels' worth of twips.
        const double x = forms::pixelsToTwips(at.x()) + forms::pixelsToTwips(border) / 2.0;
        const double y = forms::pixelsToTwips(at.y()) + forms::pixelsToTwips(caption) - 2.0 * forms::TwipsPerPixel;
        KvTextSel1->ParentFormAndOffSet(form, automation::toInt32(x), automation::toInt32(y));
        // The selector's position is its offset inside frameSlideShow plus the frame's offset, in
        // twips.
        KvTextSel1->LeftOffset(automation::toInt32(forms::pixelsToTwips(KvTextSel1->x() + frameSlideShow->x())));
        KvTextSel1->TopOffset(automation::toInt32(forms::pixelsToTwips(KvTextSel1->y() + frameSlideShow->y())));
        KvTextSel1->FormattingOptions(255);
        // Runs last, after the foundation, help data and selector are set up.
        InitializeControl();
    } catch (...) {
        routines::reportTrapped(t);
    }
}

void ExportPicSet::InitializeControl()
{
    automation::Trap t(src("InitializeControl"));
    grenlow::IAppServices* f = LibraryFoundation();
    bool prepared = false;
    try {
        // The quality is set to 90 before mInitialising is raised, so its click runs in the normal
        // state.
        routines::SelectComboValue(QStringLiteral("90"), cmbJpegQual);
        // While this flag is set, clicks caused by restoring settings see initialisation in
        // progress.
        mInitialising = true;
        mCancelled = false;
        mExportStarted = false;
        FillListWithFonts(cmbCopyrightFont);
        // RestoreFormSettings passes its errors up; they are caught and reported below.
        RestoreFormSettings();
        const QList<QWidget*> coloured = {frameCD, frameCopyright, frameOutputFormat, frameOutputSize, frameSlideShow,
                                          chkExportDescriptions, chkResize[0], chkResize[1], chkShowDescriptions,
                                          chkSuppressTransitions, chkManualAdvance, chkAutoStart, optImageFormat[0],
                                          optImageFormat[1], picBackground, lblStatus, lblExpectedSize};
        // Without the Windows scheme every listed widget takes the foundation's contrast colour;
        // otherwise only picBackground gets the button colour.
        if (f && !f->WindowsScheme()) {
            for (QWidget* w : coloured)
                setBackColour(w, oleColour(f->ContrastColor()));
        } else {
            setBackColour(picBackground, QApplication::palette().color(QPalette::Button));
        }
        // Set only after every step succeeded; after a failure the What's-this numbering is
        // skipped.
        prepared = true;
    } catch (...) {
        t.capture();
        grenlow::reportError(f, t);
    }
    // The What's-this ids come from the design values, so a second initialisation
    // gives the same ids as the first.
    if (prepared) {
        const auto children = findChildren<QWidget*>();
        for (QWidget* w : children) {
            // With design 1011 and starting id 5000 the widget gets 6011.
            const qint32 design = w->property(kDesignId).toInt();
            if (design != 0)
                w->setProperty("WhatsThisHelpID", design + mWhatsThisStartingID);
        }
    }
    // The flags are cleared on every path, so the clicks compute the estimate again.
    mInitialising = false;
}

// ---------------------------------------------------------------- preferences

void ExportPicSet::SaveFormSettings()
{
    automation::Trap t(src("SaveFormSettings"));
    try {
        // Without a user context, ErrObjectNotSet is raised and passed up to the caller.
        if (!mUserContext)
            automation::raise(automation::ErrObjectNotSet, QString(), QStringLiteral("Object variable not set"));
        // The same section name is used by RestoreFormSettings.
        const QString tag = QStringLiteral("arCDExport");
        auto put = [&](const char* key, const QString& v) { mUserContext->Value(tag, QLatin1String(key), v); };
        put("CDRoot", txtCDRoot->text());
        put("ImageFolder", txtImageFolder->text());
        put("ImageFormat", optImageFormat[0]->isChecked() ? QStringLiteral("PNG") : QStringLiteral("JPG"));
        put("JpegQual", cmbJpegQual->currentText());
        put("ImageSize", cmbImageSize->currentText());
        put("ReduceLarger", automation::boolText(BoxChecked(chkResize[0])));
        put("ExpandSmaller", automation::boolText(BoxChecked(chkResize[1])));
        put("CopyrightUsage", cmbCopyrightUsage->currentText());
        put("CopyrightText", txtCopyright->text());
        put("CopyrightFont", cmbCopyrightFont->currentText());
        put("CopyrightFontSize", cmbCopyrightFontSize->currentText());
        put("CopyrightFontWeight", cmbCopyrightFontWeight->currentText());
    } catch (...) {
        routines::passTrapped(t);
    }
}

void ExportPicSet::RestoreFormSettings()
{
    automation::Trap t(src("RestoreFormSettings"));
    try {
        if (!mUserContext)
            automation::raise(automation::ErrObjectNotSet, QString(), QStringLiteral("Object variable not set"));
        const QString tag = QStringLiteral("arCDExport");
        auto get = [&](const char* key) { return mUserContext->Value(tag, QLatin1String(key)); };
        txtCDRoot->setText(get("CDRoot"));
        txtImageFolder->setText(get("ImageFolder"));
        // Anything but "PNG", including an empty value, selects JPEG.
        if (get("ImageFormat") == QLatin1String("PNG"))
            optImageFormat[0]->setChecked(true);
        else
            optImageFormat[1]->setChecked(true);
        const QString q = get("JpegQual");
        // A non-numeric stored quality falls back to 90.
        routines::SelectComboValue(isNumber(q) ? q : QStringLiteral("90"), cmbJpegQual);
        routines::SelectComboValue(ValueOrDefault(get("ImageSize"), QStringLiteral("1024 x 768")), cmbImageSize);
        // The boxes are checked only on the exact text "True".
        chkResize[0]->setChecked(get("ReduceLarger") == QLatin1String("True"));
        chkResize[1]->setChecked(get("ExpandSmaller") == QLatin1String("True"));
        // An empty stored value takes the default.
        auto orDefault = [](const QString& v, const QString& d) { return v.isEmpty() ? d : v; };
        routines::SelectComboValue(orDefault(get("CopyrightUsage"), QStringLiteral("Not used")), cmbCopyrightUsage);
        txtCopyright->setText(orDefault(get("CopyrightText"), QStringLiteral("Copyright \u00A9")));
        routines::SelectComboValue(orDefault(get("CopyrightFont"), QStringLiteral("Arial")), cmbCopyrightFont);
        routines::SelectComboValue(orDefault(get("CopyrightFontSize"), QStringLiteral("10")), cmbCopyrightFontSize);
        routines::SelectComboValue(orDefault(get("CopyrightFontWeight"), QStringLiteral("Normal")),
                                   cmbCopyrightFontWeight);
        // The box is already checked from build, so setChecked(true) emits no toggle; the click is
        // run directly so its effect always applies.
        chkExportDescriptions->setChecked(true);
        chkExportDescriptions_Click();
        // Autostart always starts unchecked, whatever was saved.
        chkAutoStart->setChecked(false);
    } catch (...) {
        routines::passTrapped(t);
    }
}

void ExportPicSet::FillListWithFonts(QComboBox* combo)
{
    automation::Trap t(src("FillListWithFonts"));
    try {
        // Clearing first keeps a second initialisation from listing faces twice.
        combo->clear();
        for (const QString& family : forms::faceList())
            EnumFontFamProc(family, combo);
        // Nothing is selected until RestoreFormSettings picks the saved font or Arial.
        combo->setCurrentIndex(-1);
    } catch (...) {
        routines::passTrapped(t);
    }
}

// ---------------------------------------------------------------- preview watch, help

void ExportPicSet::KvTextSel1_GotFocus()
{
    automation::Trap t(src("KvTextSel1_GotFocus"));
    try {
        // The preview shows as soon as the selector gains focus, and the watch starts so it can be
        // removed later.
        KvTextSel1->ShowPreview();
        tmrPreviewWatch->start();
    } catch (...) {
        routines::reportTrapped(t);
    }
}

void ExportPicSet::KvTextSel1_LostFocus()
{
    automation::Trap t(src("KvTextSel1_LostFocus"));
    try {
        QWidget* active = QApplication::focusWidget();
        // Focus still inside the selector keeps the preview and timer. No focus widget counts as
        // having left.
        if (active && (active == KvTextSel1 || KvTextSel1->isAncestorOf(active)))
            return;
        tmrPreviewWatch->stop();
        KvTextSel1->RemovePreview();
    } catch (...) {
        routines::reportTrapped(t);
    }
}

void ExportPicSet::tmrPreviewWatch_Timer()
{
    // Every tick is logged verbosely, every 250 ms while the timer runs.
    if (grenlow::IAppServices* f = LibraryFoundation())
        f->SessionLogAddVerbose(src("tmrPreviewWatch_Timer"));
    KvTextSel1_LostFocus();
}

void ExportPicSet::btnHelp_Click()
{
    grenlow::IAppServices* f = LibraryFoundation();
    if (!f)
        return;
    automation::Trap t(src("btnHelp_Click"));
    try {
        f->userInteraction(QStringLiteral("Help -"), QStringLiteral("Display Topic"));
        // The topic comes from the HelpContextID set on the window by SetContext.
        f->HTMLShowTopicID(this, 1, QStringLiteral("main"), window()->property("HelpContextID").toInt());
    } catch (...) {
        t.capture();
        grenlow::reportError(f, t);
    }
}

void ExportPicSet::btnWhatsThis_Click()
{
    grenlow::IAppServices* f = LibraryFoundation();
    if (!f)
        return;
    automation::Trap t(src("btnWhatsThis_Click"));
    try {
        f->userInteraction(QStringLiteral("Help -"), QStringLiteral("What's This"));
        QWhatsThis::enterWhatsThisMode();
    } catch (...) {
        t.capture();
        grenlow::reportError(f, t);
    }
}

void ExportPicSet::UserControl_KeyUp(int keyCode)
{
    grenlow::IAppServices* f = LibraryFoundation();
    // eventFilter passes 114 for F3; any other code, or no foundation, does nothing.
    if (keyCode != 114 || !f)
        return;
    automation::Trap t(src("UserControl_KeyUp"));
    try {
        f->HTMLShowTopicID(this, 1, QStringLiteral("main"), window()->property("HelpContextID").toInt());
    } catch (...) {
        t.capture();
        grenlow::reportError(f, t);
    }
}

void ExportPicSet::Activate()
{
    if (mTutorialShown)
        return;
    // The flag is set before the foundation check, so a first show without a foundation uses up
    // the single tutorial.
    mTutorialShown = true;
    grenlow::IAppServices* f = LibraryFoundation();
    if (!f)
        return;
    automation::Trap t(src("UserControl_Activate"));
    try {
        f->Tutorial(this, QStringLiteral("frmExport"), QStringLiteral("CD"));
    } catch (...) {
        t.capture();
        grenlow::reportError(f, t);
    }
}

void ExportPicSet::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Every show calls Activate; mTutorialShown limits the tutorial to one showing.
    Activate();
}

void ExportPicSet::keyReleaseEvent(QKeyEvent* e) { QWidget::keyReleaseEvent(e); }
void ExportPicSet::focusOutEvent(QFocusEvent* e) { QWidget::focusOutEvent(e); }

bool ExportPicSet::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyRelease) {
        auto* w = qobject_cast<QWidget*>(o);
        auto* k = static_cast<QKeyEvent*>(e);
        // Once per key release: at the widget that has the focus (the event then travels
        // up through its parents).
        QWidget* focus = QApplication::focusWidget();
        // A release travels up through the parents; only the focus widget inside this control, or
        // the control itself when nothing has focus, counts. Auto-repeats are ignored.
        if (w && (w == this || isAncestorOf(w)) && (w == focus || (!focus && w == this)) && !k->isAutoRepeat()
            && k->key() == Qt::Key_F3)
            UserControl_KeyUp(114);
    } else if (o == picSurface && e->type() == QEvent::Paint) {
        picsurface_Paint();
    }
    // Events are never consumed here: the base filter's result is returned, so painting and keys
    // go on as usual.
    return QWidget::eventFilter(o, e);
}

} // namespace ombrell
