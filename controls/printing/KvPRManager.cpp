// KvPRManager: construction, the form, the host interface and the selector's focus watch.

#include "controls/printing/KvPRManager.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/printing/UpDown.h"
#include "controls/textsel/KvTextSel.h"
#include "foundation/context/ContextCls.h"
#include "foundation/utilities/LibraryState.h"
#include "platform/forms/CaptionFit.h"
#include "platform/forms/Fonts.h"
#include "platform/forms/Twips.h"
#include "platform/forms/Validation.h"
#include "platform/printing/Printing.h"
#include "platform/scripting/Dictionary.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cmath>

namespace tessaly {

namespace {

// The name of the widget property where placed stores each widget's design rectangle in twips, and
// where twips() reads it back.
const char* kTwips = forms::TwipsRectProperty;

// Records the twips rectangle on the widget, then sets its pixel geometry from the same four
// numbers. A widget that never went through placed has no such property, and twips() then returns
// an empty QRectF for it.
template <typename W>
W* placed(W* w, double l, double t, double wd, double h)
{
    w->setProperty(kTwips, QRectF(l, t, wd, h));
    w->setGeometry(forms::twipsToPixels(l), forms::twipsToPixels(t), forms::twipsToPixels(wd),
                   forms::twipsToPixels(h));
    return w;
}

// Labels get a default height of 240 twips and text boxes 285, which the side-by-side rows below
// rely on to line up.
QLabel* label(QWidget* parent, const char* name, const QString& caption, double l, double t, double w, double h = 240)
{
    auto* lb = new QLabel(caption, parent);
    lb->setObjectName(QLatin1String(name));
    return placed(lb, l, t, w, h);
}

QLineEdit* box(QWidget* parent, const QString& name, const QString& text, double l, double t, double w,
               double h = 285)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    return placed(e, l, t, w, h);
}

QGroupBox* frame(QWidget* parent, const char* name, const QString& caption, double l, double t, double w, double h)
{
    auto* f = new QGroupBox(caption, parent);
    f->setObjectName(QLatin1String(name));
    return placed(f, l, t, w, h);
}

QPushButton* button(QWidget* parent, const QString& name, const QString& caption, double l, double t, double w,
                    double h)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Auto-default is turned off, so pressing Enter in a text box does not click whichever button
    // last had focus.
    b->setAutoDefault(false);
    return placed(b, l, t, w, h);
}

// Marks a control as a stored layout setting, with a "Tag" of "id=Rows;" for example. With closed
// false the trailing ";" is left off, which only chkDisplyGrid uses. The "id=" prefix is what
// buildForm's last loop collects.
void tag(QWidget* w, const QString& key, bool closed = true)
{
    w->setProperty("Tag", QStringLiteral("id=") + key + (closed ? QStringLiteral(";") : QString()));
}

// Builds an array-style object name, e.g. indexed("lblInfo", 2) gives "lblInfo(2)".
QString indexed(const char* name, int i) { return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i); }

} // namespace

// Gives ceil((upperBound + 1) / cells) in floating point. For example, with 3 rows and 2 columns,
// an upperBound of 5 (six items) gives floor(11/6) = 1 page, and 6 gives floor(12/6) = 2. An
// upperBound of -1 gives 0, and a zero or negative grid returns 0 before any division.
qint32 PageCount(qint32 upperBound, qint32 rows, qint32 columns)
{
    const double cells = double(rows) * double(columns);
    if (cells <= 0)
        return 0;
    return qint32(std::floor((double(upperBound) + cells) / cells));
}

// Lists 28 fixed keys, then 24 built from two bands, four kinds and three regions, 52 in all. They
// match the tags buildForm puts on its controls.
QStringList PrintLayoutKeys()
{
    QStringList keys = {"UsePrinter", "Copies", "Collate", "PortraitOrientation", "LandscapeOrientation", "Rows",
        "Columns", "FrameWidth", "DropShadow", "RotateImages", "DisplayLayoutGrid", "TextAbove", "TextRHS",
        "TextBelow", "TextLHS", "TextLines", "InternalMargin", "TextFont", "TextFontSize", "MarginTop",
        "MarginBottom", "MarginLeft", "MarginRight", "Units", "HeaderSetting", "FooterSetting", "HeaderImage",
        "FooterImage"};
    const char* regions[] = {"LHS", "CENTRE", "RHS"};
    for (const char* band : {"Hdr", "Ftr"}) {
        for (const char* what : {"Content", "Font", "FontSize", "FontStyle"}) {
            for (const char* r : regions) {
                QString key = QLatin1String(band) + QLatin1String(what) + QLatin1String(r);
                // The header centre content key is spelled "Centre", the same spelling buildForm
                // tags txtHdrContent(1) with. Every other generated key keeps the upper-case
                // region.
                if (key == QLatin1String("HdrContentCENTRE"))
                    key = QStringLiteral("HdrContentCentre");
                keys << key;
            }
        }
    }
    return keys;
}

QRectF KvPRManager::twips(const QWidget* child) { return child->property(kTwips).toRectF(); }

KvPRManager::KvPRManager(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("KvPRManager"));
    // Construction: title and SetupPending are the members' start values.
    buildForm();
    // Minimum size: the right-hand frames stacked, and the header frame beside the
    // printer frame (8700 and 10710 at 15 twips per pixel).
    minHeight_ = twips(framePrinterSetup).height() + twips(FrameImageLayout).height()
        + twips(frameIncludedText).height() + twips(frameMargins).height() + 25.0 * forms::TwipsPerPixel;
    minWidth_ = 5670 + twips(framePrinterSetup).width() + 20.0 * forms::TwipsPerPixel;
    // Keeps each listed widget's design size in twips, keyed by widget.
    for (const QWidget* w : std::initializer_list<const QWidget*>{framePrinterSetup, FrameImageLayout,
             frameTextOrientation, frameIncludedText, frameMargins, lblHeader, lblFooter, btnHeader[0], btnHeader[1],
             btnPreview, btnPrint, btnClose})
        designSize_.insert(w, twips(w).size());
    st_.LayoutInProgress = false;
    st_.SuppressFieldEvents = false;
    chkCollate->setChecked(false);
    st_.CurrentPreviewPage = 1;
    // No document is open on a printer object this control has not yet used: nothing to end.
    connectHandlers();
    // Gives the control itself a design rectangle of 10680 by 8340 twips, like its children.
    placed(this, 0, 0, 10680, 8340);
    forms::keepCaptionsWhole(this);
}

KvPRManager::~KvPRManager()
{
    // The focus watch hangs on the application object. It is cut first, so a focus change while
    // the children are torn down cannot reach KvTextSel1 from a half-destroyed control.
    disconnect(focusWatch_);
    tmrPreviewWatch->stop();
    restoreDefaultPrinter();
    // The Unload notice goes to the foundation only when setup is no longer pending.
    if (!st_.SetupPending)
        if (grenlow::IAppServices* f = LibraryFoundation())
            f->userInteraction(QStringLiteral("Print Module -"), QStringLiteral("UnLoad"));
}

void KvPRManager::buildForm()
{
    // The captions are laid out for the form's design face.
    forms::useFormFont(this);

    // ---- Printer Setup ----
    framePrinterSetup = frame(this, "framePrinterSetup", QStringLiteral("Printer Setup"), 5840, 30, 4740, 2175);
    // p is the parent of each control that follows. It is moved to each frame in turn, and every
    // coordinate is in twips relative to that frame.
    QWidget* p = framePrinterSetup;
    Label1 = label(p, "Label1", QStringLiteral("Use:"), 100, 270, 400);
    cmbUsePrinter = placed(new QComboBox(p), 520, 230, 2900, 300);
    cmbUsePrinter->setObjectName(QStringLiteral("cmbUsePrinter"));
    tag(cmbUsePrinter, QStringLiteral("UsePrinter"));
    btnPrinterSetup = button(p, QStringLiteral("btnPrinterSetup"), QStringLiteral("Setup"), 3500, 220, 1140, 320);
    Label6 = label(p, "Label6", QStringLiteral("Revert at end"), 100, 620, 1000);
    cmbRevertPrinter = placed(new QComboBox(p), 1120, 580, 2300, 300);
    cmbRevertPrinter->setObjectName(QStringLiteral("cmbRevertPrinter"));
    Label7 = label(p, "Label7", QStringLiteral("Print"), 100, 970, 400);
    txtPrintRange = box(p, QStringLiteral("txtPrintRange"), QString(), 520, 940, 900);
    txtPrintRange->setReadOnly(true);
    Label2 = label(p, "Label2", QStringLiteral("Copies:"), 1500, 970, 600);
    txtCopies = box(p, QStringLiteral("txtCopies"), QStringLiteral("1"), 2120, 940, 450);
    tag(txtCopies, QStringLiteral("Copies"));
    Label3 = label(p, "Label3", QStringLiteral("Collate:"), 2650, 970, 600);
    chkCollate = placed(new QCheckBox(p), 3260, 960, 240, 240);
    chkCollate->setObjectName(QStringLiteral("chkCollate"));
    tag(chkCollate, QStringLiteral("Collate"));
    FrameOrientation = frame(p, "FrameOrientation", QStringLiteral("Orientation"), 3500, 600, 1140, 700);
    optOrientation[0] = placed(new QRadioButton(QStringLiteral("Portrait"), FrameOrientation), 100, 230, 1000, 220);
    optOrientation[1] = placed(new QRadioButton(QStringLiteral("Landscape"), FrameOrientation), 100, 450, 1000, 220);
    optOrientation[0]->setChecked(true);
    tag(optOrientation[0], QStringLiteral("PortraitOrientation"));
    tag(optOrientation[1], QStringLiteral("LandscapeOrientation"));
    lblConfigs = label(p, "lblConfigs", QStringLiteral("Layout"), 100, 1380, 600);
    cmbPrintConfig = placed(new QComboBox(p), 720, 1340, 1980, 300);
    cmbPrintConfig->setObjectName(QStringLiteral("cmbPrintConfig"));
    cmbPrintConfig->setEditable(true);
    cmbPrintConfig->setInsertPolicy(QComboBox::NoInsert);
    btnLoadPrintConfig = button(p, QStringLiteral("btnLoadPrintConfig"), QStringLiteral("Load"), 2780, 1330, 880, 320);
    btnSavePrintConfig = button(p, QStringLiteral("btnSavePrintConfig"), QStringLiteral("Save"), 3720, 1330, 920, 320);
    const QString infoCaptions[4] = {QStringLiteral("Info: Resolution"), QStringLiteral("Info: color or B&W"),
        QStringLiteral("Info: Paper Size"), QStringLiteral("Info: Quality")};
    for (int i = 0; i < 4; ++i) {
        // The four info labels sit 1160 twips apart at x = 100, 1260, 2420 and 3580. Each is 1120
        // wide, so the last ends at 4700, inside the 4740-wide frame.
        lblInfo[i] = label(p, "lblInfo", infoCaptions[i], 100 + i * 1160, 1750, 1120, 330);
        lblInfo[i]->setTextFormat(Qt::PlainText); // printer texts are shown as they are
        // The label was created under the shared name "lblInfo" and is renamed here to its indexed
        // name, e.g. "lblInfo(0)".
        lblInfo[i]->setObjectName(indexed("lblInfo", i));
        lblInfo[i]->setWordWrap(true);
    }

    // ---- Image Layout ----
    FrameImageLayout = frame(this, "FrameImageLayout", QStringLiteral("Image Layout"), 5840, 2300, 2310, 1845);
    p = FrameImageLayout;
    Label4 = label(p, "Label4", QStringLiteral("Rows"), 100, 280, 800);
    Label5 = label(p, "Label5", QStringLiteral("Columns"), 100, 590, 800);
    const char* rowKeys[2] = {"Rows", "Columns"};
    for (int i = 0; i < 2; ++i) {
        // The rows box starts at 3 and the columns box at 2, at y = 250 and 560. Each has an
        // UpDown bounded to 1..20.
        txtRows[i] = box(p, indexed("txtRows", i), i == 0 ? QStringLiteral("3") : QStringLiteral("2"), 1000,
                         250 + i * 310, 450);
        tag(txtRows[i], QLatin1String(rowKeys[i]));
        UpDownRows[i] = placed(new UpDown(p, txtRows[i], 1, 20), 1450, 250 + i * 310, 240, 285);
        UpDownRows[i]->setObjectName(indexed("UpDownRows", i));
    }
    Label18 = label(p, "Label18", QStringLiteral("Frame Width"), 100, 900, 900);
    txtFrameWidth = box(p, QStringLiteral("txtFrameWidth"), QStringLiteral("0"), 1000, 870, 450);
    tag(txtFrameWidth, QStringLiteral("FrameWidth"));
    // The frame width steps from 0 to 72, with the "Points" label kept beside the spinner.
    UpDown2 = placed(new UpDown(p, txtFrameWidth, 0, 72), 1450, 870, 240, 285);
    UpDown2->setObjectName(QStringLiteral("UpDown2"));
    UpDown2->keepBeside(label(p, "lblPoints", QStringLiteral("Points"), 1720, 900, 560));
    optDropShadow = placed(new QCheckBox(QStringLiteral("Drop Shadow"), p), 100, 1190, 2150, 220);
    optDropShadow->setObjectName(QStringLiteral("optDropShadow"));
    optDropShadow->setEnabled(false);
    tag(optDropShadow, QStringLiteral("DropShadow"));
    chkDisplyGrid = placed(new QCheckBox(QStringLiteral("Display Layout Grid"), p), 100, 1410, 2150, 220);
    chkDisplyGrid->setObjectName(QStringLiteral("chkDisplyGrid"));
    // Left open, so this is the one tag without its closing ";".
    tag(chkDisplyGrid, QStringLiteral("DisplayLayoutGrid"), false);
    chkRotatemages = placed(new QCheckBox(QStringLiteral("Rotate L/P Images"), p), 100, 1620, 2150, 220);
    chkRotatemages->setObjectName(QStringLiteral("chkRotatemages"));
    tag(chkRotatemages, QStringLiteral("RotateImages"));

    // ---- Text Orientation ----
    frameTextOrientation =
        frame(this, "frameTextOrientation", QStringLiteral("Text Orientation"), 8330, 2300, 2250, 1575);
    p = frameTextOrientation;
    Label12 = label(p, "Label12", QStringLiteral("Text position relative to image"), 100, 230, 2050, 380);
    Label12->setWordWrap(true);
    const char* posNames[4] = {"Above", "Right", "Below", "Left"};
    const char* posKeys[4] = {"TextAbove", "TextRHS", "TextBelow", "TextLHS"};
    for (int i = 0; i < 4; ++i) {
        // The four positions form a 2 by 2 grid: Above (100, 640), Right (1150, 640), Below (100,
        // 900) and Left (1150, 900).
        optTextPosition[i] = placed(new QRadioButton(QLatin1String(posNames[i]), p), i % 2 ? 1150 : 100,
                                    i < 2 ? 640 : 900, 1000, 240);
        optTextPosition[i]->setObjectName(indexed("optTextPosition", i));
        tag(optTextPosition[i], QLatin1String(posKeys[i]));
    }
    lblTextLines = label(p, "lblTextLines", QStringLiteral("Text Lines"), 100, 1210, 900);
    txtLines = box(p, QStringLiteral("txtLines"), QString(), 1050, 1180, 500);
    tag(txtLines, QStringLiteral("TextLines"));
    UpDownRowsText = placed(new UpDown(p, txtLines, 0, 25), 1550, 1180, 240, 285);
    UpDownRowsText->setObjectName(QStringLiteral("UpDownRowsText"));

    // ---- Text Information ----
    frameIncludedText = frame(this, "frameIncludedText", QStringLiteral("Text Information"), 5840, 4200, 4740, 2385);
    p = frameIncludedText;
    Label21 = label(p, "Label21", QStringLiteral("Text Font"), 100, 270, 800);
    cmbFonts = placed(new QComboBox(p), 900, 230, 2100, 300);
    cmbFonts->setObjectName(QStringLiteral("cmbFonts"));
    tag(cmbFonts, QStringLiteral("TextFont"));
    Label14 = label(p, "Label14", QStringLiteral("Size:"), 3100, 270, 450);
    txtFontSize = box(p, QStringLiteral("txtFontSize"), QStringLiteral("8"), 3560, 240, 450);
    tag(txtFontSize, QStringLiteral("TextFontSize"));
    // Slot 2 stays empty. Each loop over UpDownRows has to skip it, as connectHandlers and the
    // What's-this list do.
    UpDownRows[2] = nullptr;
    // The text size steps only between 8 and 24.
    UpDownRows[3] = placed(new UpDown(p, txtFontSize, 8, 24), 4010, 240, 240, 285);
    UpDownRows[3]->setObjectName(indexed("UpDownRows", 3));
    KvTextSel1 = new KvTextSel(p);
    KvTextSel1->setObjectName(QStringLiteral("KvTextSel1"));
    placed(KvTextSel1, 90, 570, 4560, 1740);

    // ---- Margins ----
    frameMargins = frame(this, "frameMargins", QStringLiteral("Margins"), 5840, 6360, 2250, 1920);
    p = frameMargins;
    Label16 = label(p, "Label16", QStringLiteral("Units"), 100, 250, 650);
    cmbUnits = placed(new QComboBox(p), 800, 210, 1300, 300);
    cmbUnits->setObjectName(QStringLiteral("cmbUnits"));
    cmbUnits->addItems({QStringLiteral("inches"), QStringLiteral("cm"), QStringLiteral("pixels"),
                        QStringLiteral("points")});
    // No unit is selected after the items are added, so the unit labels start without a choice.
    cmbUnits->setCurrentIndex(-1);
    tag(cmbUnits, QStringLiteral("Units"));
    const char* sideNames[4] = {"Top", "Bottom", "Left", "Right"};
    const char* sideLabels[4] = {"Label8", "Label9", "Label10", "Label11"};
    QLabel** sideLabelPtr[4] = {&Label8, &Label9, &Label10, &Label11};
    for (int i = 0; i < 4; ++i) {
        // The side rows are 270 twips apart, at y = 510, 780, 1050 and 1320, with each label 30
        // lower than its box.
        const double y = 510 + i * 270;
        *sideLabelPtr[i] = label(p, sideLabels[i], QLatin1String(sideNames[i]), 100, y + 30, 650);
        txtMargins[i] = box(p, indexed("txtMargins", i), QString(), 800, y, 700, 255);
        // A margin shows whole (two digits and two decimals at most, as in points).
        txtMargins[i]->setProperty(forms::WholeValueProperty, QStringLiteral("00.00"));
        tag(txtMargins[i], QStringLiteral("Margin") + QLatin1String(sideNames[i]));
        // Index 0 of lblUnits belongs to the internal margin, so the four sides use 1 to 4.
        lblUnits[i + 1] = label(p, "lblUnits", QString(), 1550, y + 30, 650);
        lblUnits[i + 1]->setObjectName(indexed("lblUnits", i + 1));
    }
    // (690 wide: at 15 twips per pixel a 700 twips label would reach a pixel into its box.)
    Label17 = label(p, "Label17", QStringLiteral("Internal Margin"), 100, 1620, 690, 270);
    Label17->setWordWrap(true);
    txtInternalMargin = box(p, QStringLiteral("txtInternalMargin"), QString(), 800, 1590, 700, 255);
    txtInternalMargin->setProperty(forms::WholeValueProperty, QStringLiteral("00.00"));
    tag(txtInternalMargin, QStringLiteral("InternalMargin"));
    lblUnits[0] = label(p, "lblUnits", QString(), 1550, 1620, 650);
    lblUnits[0]->setObjectName(indexed("lblUnits", 0));

    // ---- Page Header and Footer ----
    frameHdrFtr = frame(this, "frameHdrFtr", QStringLiteral("Page Header and Footer"), 100, 7200, 5600, 1050);
    p = frameHdrFtr;
    lblHeader = label(p, "lblHeader", QStringLiteral("Header"), 100, 280, 645, 225);
    lblFooter = label(p, "lblFooter", QStringLiteral("Footer"), 100, 665, 645, 210);
    for (int i = 0; i < 2; ++i) {
        txtHFDisplay[i] = box(p, indexed("txtHFDisplay", i), QString(), 845, 280 + i * 385, 3800);
        txtHFDisplay[i]->setEnabled(false);
        txtHFDisplay[i]->setAlignment(Qt::AlignCenter);
        tag(txtHFDisplay[i], i == 0 ? QStringLiteral("HeaderSetting") : QStringLiteral("FooterSetting"));
        btnHeader[i] = button(p, indexed("btnHeader", i), QStringLiteral("Set"), 4800, 280 + i * 385, 444, 285);
    }
    // Header and footer settings live in invisible line edits. They carry tags like the visible
    // fields, so they are stored and loaded with the rest of the layout.
    auto hidden = [p](const QString& name, const QString& key, const QString& text) {
        QLineEdit* e = box(p, name, text, 0, 0, 300);
        e->setVisible(false);
        tag(e, key);
        return e;
    };
    txtHeaderImage = hidden(QStringLiteral("txtHeaderImage"), QStringLiteral("HeaderImage"), QString());
    txtFooterImage = hidden(QStringLiteral("txtFooterImage"), QStringLiteral("FooterImage"), QString());
    const char* regions[3] = {"LHS", "CENTRE", "RHS"};
    // The header's centre is "{PS}" at size 18 in bold, with both sides at size 10. Every footer
    // region is at size 8 in Times New Roman.
    const QString hdrContent[3] = {QString(), QStringLiteral("{PS}"), QString()};
    const QString hdrSize[3] = {QStringLiteral("10"), QStringLiteral("18"), QStringLiteral("10")};
    const QString hdrStyle[3] = {QString(), QStringLiteral("Bold"), QString()};
    const QString ftrContent[3] = {QStringLiteral("{Lumori}"), QStringLiteral("Page {#}"), QStringLiteral("{Date}")};
    for (int i = 0; i < 3; ++i) {
        const QString r = QLatin1String(regions[i]);
        txtHdrContent[i] = hidden(indexed("txtHdrContent", i),
                                  i == 1 ? QStringLiteral("HdrContentCentre") : QStringLiteral("HdrContent") + r,
                                  hdrContent[i]);
        txtHdrFont[i] = hidden(indexed("txtHdrFont", i), QStringLiteral("HdrFont") + r, QStringLiteral("Times New Roman"));
        txtHdrFontSize[i] = hidden(indexed("txtHdrFontSize", i), QStringLiteral("HdrFontSize") + r, hdrSize[i]);
        txtHdrFontStyle[i] = hidden(indexed("txtHdrFontStyle", i), QStringLiteral("HdrFontStyle") + r, hdrStyle[i]);
    }
    for (int i = 0; i < 3; ++i) {
        const QString r = QLatin1String(regions[i]);
        txtFtrContent[i] = hidden(indexed("txtFtrContent", i), QStringLiteral("FtrContent") + r, ftrContent[i]);
        txtFtrFont[i] = hidden(indexed("txtFtrFont", i), QStringLiteral("FtrFont") + r, QStringLiteral("Times New Roman"));
        txtFtrFontSize[i] = hidden(indexed("txtFtrFontSize", i), QStringLiteral("FtrFontSize") + r, QStringLiteral("8"));
        txtFtrFontStyle[i] = hidden(indexed("txtFtrFontStyle", i), QStringLiteral("FtrFontStyle") + r, QString());
    }

    // ---- commands and preview ----
    btnPreview = button(this, QStringLiteral("btnPreview"), QStringLiteral("Update Preview"), 9560, 6816, 1020, 468);
    btnPrint = button(this, QStringLiteral("btnPrint"), QStringLiteral("Print"), 9560, 7344, 1020, 468);
    btnClose = button(this, QStringLiteral("btnClose"), QStringLiteral("Close"), 9560, 7872, 1020, 468);
    picPreview = placed(new QLabel(this), 300, 100, 5200, 6900);
    picPreview->setObjectName(QStringLiteral("picPreview"));
    picPreview->setAutoFillBackground(true);
    setPaletteColour(picPreview, QPalette::Window, Qt::white);
    btnPreviewPrior = button(this, QStringLiteral("btnPreviewPrior"), QStringLiteral("\u00ab"), 0, 6670, 285, 330);
    btnPreviewNext = button(this, QStringLiteral("btnPreviewNext"), QStringLiteral("\u00bb"), 5500, 6670, 285, 330);
    for (QPushButton* b : {btnPreviewPrior, btnPreviewNext}) {
        b->setFont(forms::designFont(QStringLiteral("MS Sans Serif"), 9.75, true));
        // Both page buttons start disabled: no preview page exists until one has been drawn.
        b->setEnabled(false);
    }
    forms::setCausesValidation(btnPreviewNext, false);

    // ---- print status panel ----
    picPrintStatus = placed(new QFrame(this), 2670, 2085, 5340, 4170);
    picPrintStatus->setObjectName(QStringLiteral("picPrintStatus"));
    static_cast<QFrame*>(picPrintStatus)->setFrameShape(QFrame::Box);
    picPrintStatus->setAutoFillBackground(true);
    // The panel lies over the settings the run locks, by design: no caption fit moves them
    // out from under it (which would make the control, and its window, larger at a run).
    picPrintStatus->setProperty(forms::OverlayProperty, true);
    lblPrintTo = label(picPrintStatus, "lblPrintTo", QStringLiteral("Printing to ..."), 200, 300, 4900, 300);
    lblPrintTo->setTextFormat(Qt::PlainText);
    lblPageProgress = label(picPrintStatus, "lblPageProgress", QStringLiteral("Page 1 of n"), 200, 800, 4900, 300);
    prgPrintProgress = placed(new QProgressBar(picPrintStatus), 200, 1300, 4900, 300);
    prgPrintProgress->setObjectName(QStringLiteral("prgPrintProgress"));
    btnPrintCancel = button(picPrintStatus, QStringLiteral("btnPrintCancel"), QStringLiteral("Cancel"), 2150, 2000,
                            1020, 468);
    picPrintStatus->setVisible(false);
    // Mouse tracking makes move events arrive without a button held down. The event filter then
    // turns them into picPrintStatus_MouseMove calls.
    picPrintStatus->setMouseTracking(true);
    picPrintStatus->installEventFilter(this);

    tmrPreviewWatch = makeTimer(this, "tmrPreviewWatch", 250);

    // ---- design What's-this ids ----
    const QList<QPair<QWidget*, qint32>> ids = {{Label1, 1}, {btnPrinterSetup, 2}, {Label16, 3}, {cmbUnits, 3},
        {FrameOrientation, 4}, {optOrientation[0], 4}, {optOrientation[1], 4}, {Label2, 5}, {txtCopies, 5},
        {Label3, 6}, {chkCollate, 6}, {Label4, 7}, {txtRows[0], 7}, {UpDownRows[0], 7}, {Label5, 8},
        {txtRows[1], 8}, {UpDownRows[1], 8}, {chkDisplyGrid, 9}, {chkRotatemages, 10}, {Label12, 11},
        {optTextPosition[0], 11}, {optTextPosition[1], 11}, {optTextPosition[2], 11}, {optTextPosition[3], 11},
        {lblTextLines, 12}, {txtLines, 12}, {UpDownRowsText, 12}, {Label17, 13}, {txtInternalMargin, 13},
        {lblUnits[0], 13}, {lblHeader, 14}, {txtHFDisplay[0], 14}, {lblFooter, 15}, {txtHFDisplay[1], 15},
        {btnHeader[1], 16}, {Label21, 18}, {cmbFonts, 18}, {Label14, 19}, {txtFontSize, 19}, {UpDownRows[3], 19},
        {Label8, 20}, {txtMargins[0], 20}, {lblUnits[1], 20}, {Label9, 21}, {txtMargins[1], 21},
        {lblUnits[2], 21}, {Label10, 22}, {txtMargins[2], 22}, {lblUnits[3], 22}, {Label11, 23},
        {txtMargins[3], 23}, {lblUnits[4], 23}, {btnPreview, 24}, {btnPrint, 25}, {btnHeader[0], 26},
        {picPreview, 27}, {lblInfo[0], 28}, {lblInfo[1], 28}, {lblInfo[2], 28}, {lblInfo[3], 28},
        {cmbPrintConfig, 29}, {btnLoadPrintConfig, 30}, {btnSavePrintConfig, 31}, {cmbUsePrinter, 32},
        {cmbRevertPrinter, 33}, {txtPrintRange, 34}, {txtFrameWidth, 35}, {optDropShadow, 36}, {KvTextSel1, 37},
        {btnClose, 38}, {btnPreviewPrior, 39}, {btnPreviewNext, 40}};
    // Each listed widget gets its design id through setDesignWhatsThis.
    for (const auto& [w, id] : ids)
        setDesignWhatsThis(w, id);

    // The tagged controls in the form's order.
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("Tag").toString().startsWith(QStringLiteral("id=")))
            tagged_controls_ << w;
}

QList<QWidget*> KvPRManager::taggedControls() const { return tagged_controls_; }

void KvPRManager::connectHandlers()
{
    connect(btnClose, &QPushButton::clicked, this, [this] { btnClose_Click(); });
    connect(cmbFonts, &QComboBox::currentIndexChanged, this, [this](int) {
        // While fontListBusy_ is set, index changes caused by filling the list are not passed on
        // to the text selector.
        if (!fontListBusy_)
            cmbFonts_Click();
    });
    connect(cmbRevertPrinter, &QComboBox::currentIndexChanged, this, [this](int) { cmbRevertPrinter_Click(); });
    // activated is emitted only when the user picks an entry, so programmatic changes to the
    // printer list run no cmbUsePrinter_Click.
    connect(cmbUsePrinter, qOverload<int>(&QComboBox::activated), this, [this](int) { cmbUsePrinter_Click(); });
    connect(btnPrinterSetup, &QPushButton::clicked, this, [this] { btnPrinterSetup_Click(); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrint_Click(); });
    connect(btnPrintCancel, &QPushButton::clicked, this, [this] { btnPrintCancel_Click(); });
    connect(btnPreviewPrior, &QPushButton::clicked, this, [this] { btnPreviewPrior_Click(); });
    connect(btnPreviewNext, &QPushButton::clicked, this, [this] { btnPreviewNext_Click(); });
    connect(btnPreview, &QPushButton::clicked, this, [this] { btnPreview_Click(); });
    connect(btnLoadPrintConfig, &QPushButton::clicked, this, [this] { btnLoadPrintConfig_Click(); });
    connect(btnSavePrintConfig, &QPushButton::clicked, this, [this] { btnSavePrintConfig_Click(); });
    connect(cmbUnits, &QComboBox::currentIndexChanged, this, [this](int) { cmbUnits_Click(); });
    connect(txtFrameWidth, &QLineEdit::textChanged, this, [this] { txtFrameWidth_Change(); });
    connect(txtLines, &QLineEdit::textChanged, this, [this] { txtLines_Change(); });
    for (int i = 0; i < 2; ++i) {
        connect(txtRows[i], &QLineEdit::textChanged, this, [this, i] { txtRows_Change(i); });
        forms::watchValidation(txtRows[i], [this, i](bool& c) { txtRows_Validate(i, c); });
        connect(optOrientation[i], &QRadioButton::toggled, this, [this, i](bool on) {
            // toggled fires for the button turned off as well as the one turned on. Only the one
            // turned on is passed on, so each choice gives a single click call.
            if (on)
                optOrientation_Click(i);
        });
        connect(btnHeader[i], &QPushButton::clicked, this, [this, i] { btnHeader_Click(qint16(i)); });
    }
    for (int i = 0; i < 4; ++i) {
        connect(optTextPosition[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optTextPosition_Click(i);
        });
        forms::watchValidation(txtMargins[i], [this, i](bool& c) { txtMargins_Validate(i, c); });
    }
    forms::watchValidation(txtInternalMargin, [this](bool& c) { txtInternalMargin_Validate(c); });
    forms::watchValidation(txtFontSize, [this](bool& c) { txtFontSize_Validate(c); });
    forms::watchValidation(txtFrameWidth, [this](bool& c) { txtFrameWidth_Validate(c); });
    forms::watchValidation(txtLines, [this](bool& c) { txtLines_Validate(c); });
    forms::watchValidation(txtCopies, [this](bool& c) { txtCopies_Validate(c); });
    for (UpDown* u : {UpDownRows[0], UpDownRows[1], UpDownRows[3], UpDownRowsText, UpDown2})
        u->onChange = [this, u] { UpDown_Change(u->buddy()); };
    connect(tmrPreviewWatch, &QTimer::timeout, this, [this] { tmrPreviewWatch_Timer(); });
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Focus counts as inside the selector when it is on KvTextSel1 or any of its descendants.
        // Moving between its own children triggers neither handler.
        const bool wasIn = old && (old == KvTextSel1 || KvTextSel1->isAncestorOf(old));
        const bool isIn = now && (now == KvTextSel1 || KvTextSel1->isAncestorOf(now));
        if (isIn && !wasIn)
            KvTextSel1_GotFocus();
        else if (wasIn && !isIn)
            KvTextSel1_LostFocus();
        // Leaving the control as a whole removes the selector preview, even when the focus was not
        // in the selector.
        if (old && isAncestorOf(old) && !(now && isAncestorOf(now)))
            KvTextSel1->RemovePreview(); // the focus left the control
    });
}

// ---- the host interface ----

void KvPRManager::ParentFormAndOffSet(QWidget* ParentForm, qint32 xOffSet, qint32 yOffSet)
{
    reporting("Tessaly/KvPRManager/ParentFormAndOffSet", [&](automation::Trap&) {
        // The form and offsets are kept here and also handed to the text selector, which needs the
        // same frame of reference.
        parentForm_ = ParentForm;
        xOffset_ = xOffSet;
        yOffset_ = yOffSet;
        KvTextSel1->ParentFormAndOffSet(ParentForm, xOffSet, yOffSet);
    });
}

void KvPRManager::SetGammaCorrection(qint16 gamma) { st_.gammaCorrection = gamma; }

void KvPRManager::ImageFormatAddins(scripting::Dictionary* addIns) { st_.imageFormatAddins = addIns; }

void KvPRManager::SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID,
                             qint32 HelpContextBaseId, const QString& ApplicationName)
{
    // The foundation is set before the Trap is made, outside the try, so it holds even when setup
    // later fails.
    setLibraryFoundation(FoundationApp);
    automation::Trap t(QStringLiteral("Tessaly/KvPRManager/SetContext"));
    try {
        t.section(QStringLiteral("Shared Objects"));
        automation::ObjectPtr formatter = LibraryTextFormatter();
        QString eMsg;
        // The library's formatter is replaced only when the foundation supplies one. eMsg, empty
        // or not, is then recorded as the next trap section.
        if (FoundationApp && FoundationApp->getObject(formatter, QStringLiteral("Grenlow.TextFormatting"), eMsg))
            setLibraryTextFormatter(formatter);
        t.section(eMsg);
        whatsThisBase_ = WhatsThisStartingID;
        helpBase_ = HelpContextBaseId;
        applicationName_ = ApplicationName;
        libraryState().applicationTitle = ApplicationName;
        if (FoundationApp)
            libraryState().helpFile = FoundationApp->HelpLocation();
        KvTextSel1->SetContext(FoundationApp, 30800, HelpContextBaseId, ApplicationName);
        const QRectF sel = twips(KvTextSel1), fr = twips(frameIncludedText);
        // The selector's offsets are its position within the control, e.g. 90 + 5840 = 5930 across
        // and 570 + 4200 = 4770 down.
        KvTextSel1->LeftOffset(qint32(std::nearbyint(sel.left() + fr.left())));
        KvTextSel1->TopOffset(qint32(std::nearbyint(sel.top() + fr.top())));
        KvTextSel1->FormattingOptions(255);
        // A fresh ContextCls replaces any earlier one, so a repeated SetContext starts from the
        // new foundation.
        ctx_ = std::make_unique<grenlow::ContextCls>();
        ctx_->SetApplicationContext(FoundationApp);
        // The flag is raised for exactly the InitializeControl call and lowered again after it.
        st_.SuppressFieldEvents = true;
        InitializeControl();
        st_.SuppressFieldEvents = false;
        if (FoundationApp)
            FoundationApp->userInteraction(QStringLiteral("Print Module -"), QStringLiteral("Load"));
    } catch (...) {
        reportTrapped(t);
    }
}

void KvPRManager::ImageArray(const QList<qint32>& imageLst, qint32 lowerBound)
{
    // Every list is stored from 0, whatever its lower bound, so that page p always holds
    // the entries R*C*(p-1) to R*C*p-1.
    Q_UNUSED(lowerBound);
    // The list is kept as given; only the stored lower bound is forced to 0.
    st_.pictureIds = imageLst;
    st_.pictureLowerBound = 0;
}

void KvPRManager::Show()
{
    reporting("Tessaly/KvPRManager/Show", [&](automation::Trap&) {
        // With no printer selected there is nothing to preview. Only the grid size is read,
        // rounding each box to the nearest whole number, e.g. "2.6" gives 3. Text the locale
        // cannot read gives 0.
        if (cmbUsePrinter->currentIndex() < 0) {
            st_.LayoutRows = qint32(std::nearbyint(QLocale().toDouble(txtRows[0]->text())));
            st_.LayoutColumns = qint32(std::nearbyint(QLocale().toDouble(txtRows[1]->text())));
            return;
        }
        btnPreview_Click();
    });
}

void KvPRManager::SetFileName(const QString& strFilename, qint32 rotation, qint32 driveSerial, const QString& volLab)
{
    st_.details.filename = strFilename;
    st_.details.rotation = rotation;
    st_.details.sn = driveSerial;
    st_.details.volLab = volLab;
}

void KvPRManager::SetDescriptiveText(const QString& strDescription) { st_.descriptiveText = strDescription; }

void KvPRManager::SetTitleText(const QString& strDescription) { st_.titleText = strDescription; }

void KvPRManager::GetOptimalSize(qint32& optWidth, qint32& optHeight)
{
    reporting("Tessaly/KvPRManager/GetOptimalSize", [&](automation::Trap&) {
        const QSize least = minimumSizeHint();
        // The control is only ever grown to its minimum here, never shrunk. The optimal size is
        // returned in twips, rounded up to whole twips.
        if (least.height() > height())
            resize(width(), least.height());
        if (least.width() > width())
            resize(least.width(), height());
        const QSizeF m = minimumTwips();
        optWidth = qint32(std::ceil(m.width()));
        optHeight = qint32(std::ceil(m.height()));
    });
}

QSize KvPRManager::minimumSizeHint() const
{
    // Whole pixels that hold the twips.
    const QSizeF m = minimumTwips();
    // The tiny subtraction keeps an exact multiple from rounding up through floating error: 10710
    // twips at 15 per pixel stays 714 pixels, not 715.
    return QSize(int(std::ceil(m.width() / forms::TwipsPerPixel - 1e-9)),
                 int(std::ceil(m.height() / forms::TwipsPerPixel - 1e-9)));
}

QSize KvPRManager::sizeHint() const { return minimumSizeHint(); }

// The page count comes from the stored grid size, not from what the boxes show at the moment.
qint32 KvPRManager::pageCount() const { return PageCount(st_.upperBound(), st_.LayoutRows, st_.LayoutColumns); }

// ---- focus of the text selector ----

QWidget* KvPRManager::activeChild() const
{
    QWidget* f = QApplication::focusWidget();
    // Only focus inside this control counts, so focus elsewhere in the application reads as none.
    return f && isAncestorOf(f) ? f : nullptr;
}

void KvPRManager::KvTextSel1_GotFocus()
{
    reporting("Tessaly/KvPRManager/KvTextSel1_GotFocus", [&](automation::Trap&) {
        KvTextSel1->ShowPreview();
        // The timer checks the focus again while the selector is active, which catches moves the
        // focus handlers do not remove a preview for.
        tmrPreviewWatch->start();
    });
}

void KvPRManager::KvTextSel1_LostFocus()
{
    reporting("Tessaly/KvPRManager/KvTextSel1_LostFocus", [&](automation::Trap&) {
        QWidget* a = activeChild();
        // With no focus inside the control the watch is stopped. When focus went to another child
        // outside the selector, only the preview is removed and the timer runs on until its own
        // next check stops it.
        if (!a) {
            tmrPreviewWatch->stop();
            KvTextSel1->RemovePreview();
        } else if (a != KvTextSel1 && !KvTextSel1->isAncestorOf(a)) {
            KvTextSel1->RemovePreview();
        }
    });
}

void KvPRManager::tmrPreviewWatch_Timer()
{
    reporting("Tessaly/KvPRManager/tmrPreviewWatch_Timer", [&](automation::Trap&) {
        verboseLine(QStringLiteral("Tessaly/KvPRManager/tmrPreviewWatch_Timer"));
        QWidget* a = activeChild();
        // Nothing focused in the control, or focus outside the selector's subtree, stops the watch
        // and removes the preview. The timer runs on only while the selector keeps focus.
        if (!a || (a != KvTextSel1 && !KvTextSel1->isAncestorOf(a))) {
            tmrPreviewWatch->stop();
            KvTextSel1->RemovePreview();
        }
    });
}

void KvPRManager::focusOutEvent(QFocusEvent* e)
{
    // The preview is dropped before the base handler runs whenever the control itself loses focus.
    KvTextSel1->RemovePreview();
    QWidget::focusOutEvent(e);
}

void KvPRManager::btnClose_Click()
{
    reporting("Tessaly/KvPRManager/btnClose_Click", [&](automation::Trap&) {
        // Completion is announced only when an events sink has been set; otherwise Close does
        // nothing.
        if (events_)
            events_->Completed();
    });
}

void KvPRManager::cmbFonts_Click()
{
    reporting("Tessaly/KvPRManager/cmbFonts_Click", [&](automation::Trap&) {
        KvTextSel1->FontNameSetting(cmbFonts->currentText());
    });
}

void KvPRManager::cmbRevertPrinter_Click() { cmbRevertPrinter_Change(); }

bool KvPRManager::eventFilter(QObject* o, QEvent* e)
{
    if (o == picPrintStatus && e->type() == QEvent::MouseMove)
        picPrintStatus_MouseMove(static_cast<QMouseEvent*>(e)->position().x());
    // The event is never consumed here: the base filter still decides what becomes of it.
    return QWidget::eventFilter(o, e);
}

void KvPRManager::picPrintStatus_MouseMove(double x)
{
    reporting("Tessaly/KvPRManager/picPrintStatus_MouseMove", [&](automation::Trap&) {
        // The arrow over the status panel (its Cancel button must look usable), the
        // hourglass at its very edge.
        setCursor(x != 0 ? Qt::ArrowCursor : Qt::WaitCursor);
    });
}

void KvPRManager::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The base resize runs first, so UserControl_Resize sees the new size.
    UserControl_Resize();
}

void KvPRManager::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The layout passes before the form was shown could not yet fit its captions: a
    // caption that needs more room gets it now, and the pass arranges the form again
    // with the grown sizes (a form whose captions all fit keeps its layout and preview).
    if (!st_.SetupPending && !forms::fitCaptions(this).isEmpty())
        UserControl_Resize();
}

} // namespace tessaly
