/*
 * A dialog for the three header or footer regions (left, centre, right) and a header or footer
 * image. Each region has a text box and a sample label; the sample shows the text with its field
 * tokens given sample values, and the sample's font is that region's font. Focus in a region's
 * box, or a click on its sample, makes it the active region (mFocusIndex) and loads the font, size
 * and style controls from that sample; those controls then write back only to the active sample.
 * The field buttons insert a token at the cursor of the focused box, and Browse test-loads an
 * image before taking its path. Set and Cancel both only hide the dialog, and mSuccess tells them
 * apart; the texts and fonts stay in the widgets.
 */
#include "controls/printing/frmHdrFtr.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/modules/Utilities.h"
#include "controls/printing/UpDown.h"
#include "foundation/utilities/LibraryState.h"
#include "foundation/utilities/PictureLoader.h"
#include "foundation/utilities/ValueRoutines.h"
#include "platform/automation/FileNames.h"
#include "platform/forms/CaptionFit.h"
#include "platform/forms/Fonts.h"
#include "platform/forms/Modal.h"
#include "platform/forms/Twips.h"
#include "platform/imaging/ImageControl.h"
#include "platform/printing/Printing.h"
#include "platform/scripting/Dictionary.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QWhatsThis>

#include <algorithm>

#include <sys/stat.h>

#ifndef TESSALY_VERSION_MAJOR
// The version used only when the build does not define one; it appears in the sample text for the
// {Lumori} token.
#define TESSALY_VERSION_MAJOR 3
#endif
#ifndef TESSALY_VERSION_MINOR
#define TESSALY_VERSION_MINOR 0
#endif

namespace tessaly {

namespace {

// Takes a rectangle in design twips, sets it in pixels and returns the widget, so creation and
// placing fit in one expression.
template <typename W>
W* placed(W* w, double l, double t, double wd, double h)
{
    w->setGeometry(forms::twipsToPixels(l), forms::twipsToPixels(t), forms::twipsToPixels(wd),
                   forms::twipsToPixels(h));
    return w;
}

// The dialog's designed width, and the bands that head its parts.
constexpr double DesignWidth = 8370;
// The object names of the five heading bands; resizeEvent finds the bands by these names to
// stretch them.
constexpr const char* Bands[] = {"Shape4", "Shape3", "Shape2", "Shape5", "Shape1"};

// A grey heading strip with centred caption, 300 twips high, as wide as the design.
QLabel* band(QWidget* parent, const char* name, const QString& caption, double y)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignCenter);
    l->setAutoFillBackground(true);
    setPaletteColour(l, QPalette::Window, QColor(128, 128, 128));
    setPaletteColour(l, QPalette::WindowText, QApplication::palette().color(QPalette::HighlightedText));
    l->setFont(forms::designFont(QStringLiteral("MS Sans Serif"), 9.75));
    return placed(l, 0, y, DesignWidth, 300);
}

// A region's sample: its text in the region's font, drawn at the scale of the preview's
// box. The box has its designed size in twips (1440 to the inch) at every text size of
// this machine, so the text is drawn at that scale as well (a point is 20 twips): what
// the band holds on the page is what fits the preview, whatever the text size. The
// label's font stays the region's font in points (the print manager reads it back).
class SampleLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // boxDpi is the resolution at which the design's twips equal the box's pixels. The font is
        // scaled by boxDpi / dpi: at a logical dpi twice boxDpi a 10-point face is drawn at 5
        // points, so it takes the same pixels in the box.
        const double dpi = logicalDpiY();
        constexpr double boxDpi = 1440.0 / forms::TwipsPerPixel;
        // (A face sized in pixels is drawn at the same size at any resolution.)
        if (dpi <= 0 || dpi == boxDpi || font().pointSizeF() <= 0) {
            // No scaling is needed at boxDpi, and a face sized in pixels reports a point size of 0
            // or less.
            QLabel::paintEvent(e);
            return;
        }
        QFont scaled = font();
        scaled.setPointSizeF(scaled.pointSizeF() * boxDpi / dpi);
        QPainter p(this);
        p.setFont(scaled);
        // The label's own alignment, mirrored for right-to-left layouts, and its text and colour
        // role, drawn with the scaled face.
        style()->drawItemText(&p, contentsRect(), int(QStyle::visualAlignment(layoutDirection(), alignment())),
                              palette(), isEnabled(), text(), foregroundRole());
    }
};

// 7.5 gives "7.5000", chopped to "7.5"; 8 gives "8.0000", chopped to "8" once the dot goes, which
// stops the loop.
QString sizeText(double points)
{
    // At most four decimals, no trailing zeros.
    QString s = QString::number(points, 'f', 4);
    while (s.contains(u'.') && (s.endsWith(u'0') || s.endsWith(u'.')))
        s.chop(1);
    return s;
}

} // namespace

// Every widget is built before Form_Load runs, since Form_Load sets the active sample's font
// through the font list. The caption fit runs last, over the finished layout.
frmHdrFtr::frmHdrFtr(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmHdrFtr"));
    setWindowTitle(QStringLiteral("Page Header/Footer Setup"));
    forms::useFormFont(this);
    resize(forms::twipsToPixels(DesignWidth), forms::twipsToPixels(6075));

    btnHelp = placed(new QPushButton(QStringLiteral("?"), this), 3900, 0, 285, 285);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setToolTip(QStringLiteral("Help On Form      F3"));
    btnWhatsThis = placed(new QPushButton(QStringLiteral("?>"), this), 4200, 0, 285, 285);
    btnWhatsThis->setObjectName(QStringLiteral("btnWhatsThis"));
    btnWhatsThis->setToolTip(QStringLiteral("What's this help on fields      F1"));
    // Without focus these buttons leave the keyboard focus, and with it the region a field would
    // go into, where it was.
    for (QPushButton* b : {btnHelp, btnWhatsThis}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }

    band(this, "Shape4", QStringLiteral("Click to Insert Predefined Fields"), 288);
    const char* captions[5] = {"Page Number", "Picture Set Name", "Lumori Vn.nn", "Date", "Time"};
    for (int i = 0; i < 5; ++i) {
        // Index i is the one KvToggleButton1_Click uses to pick TitleFieldTokens[i], so captions
        // and tokens must keep the same order.
        KvToggleButton1[i] = new KvToggleButton(this, i);
        KvToggleButton1[i]->setObjectName(QStringLiteral("KvToggleButton1(%1)").arg(i));
        KvToggleButton1[i]->caption(QLatin1String(captions[i]));
        KvToggleButton1[i]->Enabled(true);
        KvToggleButton1[i]->setEvents(this);
    }
    // Runs after the captions are set, because it sizes the buttons by what their captions need.
    placeFieldButtons();

    band(this, "Shape3", QStringLiteral("Font Selection"), 1224);
    auto* l21 = placed(new QLabel(QStringLiteral("Region Font:"), this), 135, 1760, 1000, 240);
    l21->setObjectName(QStringLiteral("Label21"));
    cmbFonts = placed(new QComboBox(this), 1150, 1728, 2532, 300);
    cmbFonts->setObjectName(QStringLiteral("cmbFonts"));
    auto* l14 = placed(new QLabel(QStringLiteral("Size:"), this), 3800, 1760, 450, 240);
    l14->setObjectName(QStringLiteral("Label14"));
    // The size box starts at "8"; its arrows step it from 8 to 36, but typed sizes outside that
    // range are still taken by txtFontSize_Change.
    txtFontSize = placed(new QLineEdit(QStringLiteral("8"), this), 4300, 1728, 312 + 150, 300);
    txtFontSize->setObjectName(QStringLiteral("txtFontSize"));
    UpDownRows3 = placed(new UpDown(this, txtFontSize, 8, 36), 4770, 1728, 240, 300);
    UpDownRows3->setObjectName(QStringLiteral("UpDownRows(3)"));
    auto* l7 = placed(new QLabel(QStringLiteral("Style:"), this), 5200, 1760, 500, 240);
    l7->setObjectName(QStringLiteral("Label7"));
    cmbStyle = placed(new QComboBox(this), 5750, 1728, 1236, 300);
    cmbStyle->setObjectName(QStringLiteral("cmbStyle"));
    cmbStyle->addItems({QStringLiteral("Normal"), QStringLiteral("Bold"), QStringLiteral("Italic"),
                        QStringLiteral("Bold Italic")});
    // With no style selected, the first SelectActiveStyle changes the index and so raises the
    // change that applies the style.
    cmbStyle->setCurrentIndex(-1);

    band(this, "Shape2", QStringLiteral("Header/Footer Layout"), 2160);
    const double xs[3] = {144, 2880, 5616};
    const char* cols[3] = {"Left", "Center", "Right"};
    const Qt::Alignment align[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    for (int i = 0; i < 3; ++i) {
        auto* c = placed(new QLabel(QLatin1String(cols[i]), this), xs[i], 2664, 2532, 220);
        c->setAlignment(align[i]);
        // The dotted frame stands 72 twips outside its sample on the left; it is shown only around
        // the active region.
        shpFocusRect[i] = placed(new QFrame(this), xs[i] - 72, 3276, 2676, 516);
        shpFocusRect[i]->setObjectName(QStringLiteral("shpFocusRect(%1)").arg(i));
        shpFocusRect[i]->setFrameStyle(QFrame::Box | QFrame::Plain);
        shpFocusRect[i]->setStyleSheet(QStringLiteral("QFrame { border: 1px dotted black; }"));
        shpFocusRect[i]->setVisible(false);
        txtHdr[i] = placed(new QLineEdit(this), xs[i], 2880, 2532, 300);
        txtHdr[i]->setObjectName(QStringLiteral("txtHdr(%1)").arg(i));
        txtHdr[i]->setAlignment(align[i] | Qt::AlignVCenter);
        // The filter turns this box's focus-in into txtHdr_GotFocus.
        txtHdr[i]->installEventFilter(this);
        lblSample[i] = placed(new SampleLabel(QStringLiteral("Preview"), this), xs[i], 3312, 2532, 444);
        lblSample[i]->setObjectName(QStringLiteral("lblSample(%1)").arg(i));
        lblSample[i]->setAlignment(align[i] | Qt::AlignVCenter);
        lblSample[i]->setTextFormat(Qt::PlainText); // region texts are plain text
        lblSample[i]->setAutoFillBackground(true);
        setPaletteColour(lblSample[i], QPalette::Window, toQColor(forms::SysWindow));
        setPaletteColour(lblSample[i], QPalette::WindowText, toQColor(forms::SysWindowText));
        lblSample[i]->setFont(forms::designFont(QStringLiteral("Times New Roman"), 7.5));
        // The sample of the region in the region's own font, cut at the preview's edges
        // as the printed band is at the page's: no caption to make room for.
        lblSample[i]->setProperty(forms::ClippedContentProperty, true);
        // The filter turns a mouse release on the sample into lblSample_Click.
        lblSample[i]->installEventFilter(this);
        // Every edit of a region redraws its sample with the tokens given their sample values.
        connect(txtHdr[i], &QLineEdit::textChanged, this, [this, i] { txtHdr_Change(i); });
    }

    band(this, "Shape5", QStringLiteral("Header/Footer Image"), 3975);
    txtImage = placed(new QLineEdit(this), 144, 4425, 7140, 300);
    txtImage->setObjectName(QStringLiteral("txtImage"));
    btnBrowse = placed(new QPushButton(QStringLiteral("Browse"), this), 7350, 4410, 900, 330);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setAutoDefault(false);

    band(this, "Shape1", QStringLiteral("Instructions"), 4875);
    auto* help = placed(new QLabel(QStringLiteral("Type your fixed text into the required region. To insert predefined "
                                                  "fields position the cursor in the required place and click the "
                                                  "field option. To set the font for a region place the cursor "
                                                  "anywhere in the region and use the font selection tools."),
                                   this),
                        144, 5310, 6100, 700);
    help->setWordWrap(true);
    btnSet = placed(new QPushButton(QStringLiteral("Set"), this), 6300, 5450, 948, 516);
    btnSet->setObjectName(QStringLiteral("btnSet"));
    btnSet->setDefault(true);
    btnCancel = placed(new QPushButton(QStringLiteral("Cancel"), this), 7330, 5450, 948, 516);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);

    // What's This ids, each label sharing the id of the control it names.
    const QList<QPair<QWidget*, qint32>> ids = {{l21, 6}, {cmbFonts, 6}, {l14, 7}, {txtFontSize, 7},
        {UpDownRows3, 7}, {l7, 8}, {cmbStyle, 8}, {txtHdr[0], 9}, {txtHdr[1], 10}, {txtHdr[2], 11},
        {lblSample[0], 12}, {lblSample[1], 13}, {lblSample[2], 14}, {btnSet, 15}, {btnCancel, 16},
        {txtImage, 17}, {btnBrowse, 18}};
    for (const auto& [w, id] : ids)
        setDesignWhatsThis(w, id);

    // An index of -1 (no selection) applies nothing.
    connect(cmbFonts, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            cmbFonts_Click();
    });
    connect(cmbStyle, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            cmbStyle_Click();
    });
    connect(txtFontSize, &QLineEdit::textChanged, this, [this] { txtFontSize_Change(); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowse_Click(); });
    connect(btnSet, &QPushButton::clicked, this, [this] { btnSet_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelp_Click(); });
    connect(btnWhatsThis, &QPushButton::clicked, this, [this] { btnWhatsThis_Click(); });
    Form_Load();
    forms::keepCaptionsWhole(this);
}

frmHdrFtr::~frmHdrFtr() = default;

void frmHdrFtr::placeFieldButtons()
{
    // Each field button has its design size, or the size its caption needs in the face of
    // this machine (with a pixel clear of the raised edge all round, as in the design)
    // where that is more, the row one height. Wider buttons close the gaps between them
    // (down to a third of the design's gap, so that two buttons never read as one), so
    // that the row keeps its designed span where it can and the buttons' edges never run
    // over their letters or over each other.
    constexpr double Lefts[5] = {135, 1803, 3471, 5139, 6810};
    constexpr double Top = 820, Width = 1380, Height = 285;
    int widths[5];
    int height = forms::twipsToPixels(Height);
    int total = 0;
    bool grown = false;
    for (int i = 0; i < 5; ++i) {
        const QSize need = KvToggleButton1[i]->neededSize() + QSize(2, 2);
        widths[i] = std::max(forms::twipsToPixels(Width), need.width());
        height = std::max(height, need.height());
        grown = grown || widths[i] > forms::twipsToPixels(Width);
        total += widths[i];
    }
    const int left = forms::twipsToPixels(Lefts[0]);
    const int span = forms::twipsToPixels(Lefts[4] + Width) - left;
    const int designGap = forms::twipsToPixels(Lefts[1] - Lefts[0] - Width);
    // The four gaps share what the widths leave of the designed span, held between a third of the
    // design's gap and the full gap. The design's gap is 1803 - 135 - 1380 = 288 twips and the
    // span 8055 twips; at design widths (6900 in all) each gap is about 288, and buttons 400 twips
    // wider in all leave about 188 per gap.
    const int gap = std::clamp((span - total) / 4, designGap / 3, designGap);
    int x = left;
    for (int i = 0; i < 5; ++i) {
        // Buttons all at design width keep their designed lefts; once any has grown, they are
        // packed from the left edge with the computed gap.
        const int at = grown ? x : forms::twipsToPixels(Lefts[i]);
        KvToggleButton1[i]->setGeometry(at, forms::twipsToPixels(Top), widths[i], height);
        x = at + widths[i] + gap;
    }
    // A row wider than designed keeps the design's margin on the right: the dialog
    // grows for it (and its bands with it).
    const int need = KvToggleButton1[4]->geometry().right() + 1 + forms::twipsToPixels(DesignWidth - Lefts[4] - Width);
    if (need > width())
        resize(need, QWidget::height());
}

void frmHdrFtr::resizeEvent(QResizeEvent* e)
{
    // Growing the dialog for the field buttons reaches here too, so the bands follow that growth.
    QDialog::resizeEvent(e);
    // The bands that head the dialog's parts run across its whole width.
    for (const char* name : Bands)
        if (auto* b = findChild<QLabel*>(QLatin1String(name), Qt::FindDirectChildrenOnly))
            b->resize(width(), b->height());
}

// Outside the Windows scheme the bands take the contrast colour shaded by 0.6 and the samples by
// 0.9; Shape5, the image band, is not in that list and keeps its grey.
void frmHdrFtr::Form_Load()
{
    reporting("Tessaly/frmHdrFtr/Form_Load", [&](automation::Trap&) {
        grenlow::IAppServices* f = LibraryFoundation();
        if (f && !f->WindowsScheme()) {
            const grenlow::OleColor contrast = f->ContrastColor();
            for (const char* name : {"Shape4", "Shape3", "Shape2", "Shape1"})
                if (auto* b = findChild<QLabel*>(QLatin1String(name)))
                    setPaletteColour(b, QPalette::Window, toQColor(ShadeColor(contrast, 0.6f)));
            for (QLabel* l : lblSample)
                setPaletteColour(l, QPalette::Window, toQColor(ShadeColor(contrast, 0.9f)));
        }
        // Stays false unless Set is pressed.
        mSuccess = false;
        // The face goes to the sample at mFocusIndex.
        SelectActiveFont(QStringLiteral("Times New Roman"));
        for (QFrame* r : shpFocusRect)
            r->setVisible(false);
    });
}

// The id is handed to every descendant widget, since findChildren searches recursively.
void frmHdrFtr::WhatsThisHelpTopicID(qint32 id)
{
    for (QWidget* w : findChildren<QWidget*>())
        moveWhatsThisId(w, id);
}

void frmHdrFtr::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Form_Activate runs on the first show only; later shows keep the active region as it was.
    if (!activated_) {
        activated_ = true;
        Form_Activate();
    }
}

void frmHdrFtr::Form_Activate()
{
    reporting("Tessaly/frmHdrFtr/Form_Activate", [&](automation::Trap&) {
        txtHdr[1]->setFocus();
        // Called directly as well, so the centre region's frame and the font controls are set
        // whenever the focus event arrives; running it twice changes nothing.
        txtHdr_GotFocus(1); // the centre region is the active one when the dialog opens
    });
}

bool frmHdrFtr::eventFilter(QObject* o, QEvent* e)
{
    for (int i = 0; i < 3; ++i) {
        if (o == txtHdr[i] && e->type() == QEvent::FocusIn)
            txtHdr_GotFocus(i);
        else if (o == lblSample[i] && e->type() == QEvent::MouseButtonRelease)
            lblSample_Click(i);
    }
    // Both events still go on to the boxes and labels; nothing is consumed.
    return QDialog::eventFilter(o, e);
}

void frmHdrFtr::txtHdr_GotFocus(int Index)
{
    reporting("Tessaly/frmHdrFtr/txtHdr_GotFocus", [&](automation::Trap&) {
        for (int i = 0; i < 3; ++i)
            shpFocusRect[i]->setVisible(i == Index);
        // Set before the controls are loaded: each control's change handler writes to the sample
        // at mFocusIndex, so this order gives the new region its own size, face and style back
        // instead of giving it to the old region.
        mFocusIndex = Index;
        const QFont f = lblSample[Index]->font();
        txtFontSize->setText(sizeText(f.pointSizeF()));
        SelectActiveFont(f.family());
        // Bold and italic give "Bold Italic", neither gives "Normal", matching the style list's
        // items.
        QString style = f.bold() ? QStringLiteral("Bold") : QString();
        if (f.italic())
            style += (style.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("Italic");
        SelectActiveStyle(style.isEmpty() ? QStringLiteral("Normal") : style);
    });
}

void frmHdrFtr::SelectActiveFont(const QString& name)
{
    reporting("Tessaly/frmHdrFtr/SelectActiveFont", [&](automation::Trap&) {
        // Exact and case-sensitive; a name not in the list leaves the list and the sample
        // unchanged.
        const int i = cmbFonts->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i < 0)
            return;
        // Choosing the index that is already current raises no change, so the face is applied
        // directly.
        if (cmbFonts->currentIndex() == i)
            cmbFonts_Click();
        else
            cmbFonts->setCurrentIndex(i);
    });
}

void frmHdrFtr::SelectActiveStyle(const QString& name)
{
    reporting("Tessaly/frmHdrFtr/SelectActiveStyle", [&](automation::Trap&) {
        const int i = cmbStyle->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i < 0)
            return;
        if (cmbStyle->currentIndex() == i)
            cmbStyle_Click();
        else
            cmbStyle->setCurrentIndex(i);
    });
}

void frmHdrFtr::cmbFonts_Click()
{
    reporting("Tessaly/frmHdrFtr/cmbFonts_Click", [&](automation::Trap&) {
        QFont f = lblSample[mFocusIndex]->font();
        // The face is set on a copy of the active sample's font, which is then put back on the
        // sample.
        forms::setFace(f, cmbFonts->currentText());
        lblSample[mFocusIndex]->setFont(f);
    });
}

void frmHdrFtr::txtFontSize_Change()
{
    reporting("Tessaly/frmHdrFtr/txtFontSize_Change", [&](automation::Trap&) {
        bool ok = false;
        const double size = QLocale().toDouble(txtFontSize->text().trimmed(), &ok);
        // A size being typed that is not (yet) a number leaves the preview as it is.
        if (!ok || size <= 0)
            return;
        QFont f = lblSample[mFocusIndex]->font();
        f.setPointSizeF(size);
        lblSample[mFocusIndex]->setFont(f);
        lblSample[mFocusIndex]->update();
    });
}

void frmHdrFtr::cmbStyle_Click()
{
    reporting("Tessaly/frmHdrFtr/cmbStyle_Click", [&](automation::Trap&) {
        const QString s = cmbStyle->currentText();
        QFont f = lblSample[mFocusIndex]->font();
        // Tested case-insensitively, so "Bold Italic" sets both and "Normal" clears both.
        f.setBold(s.contains(QStringLiteral("bold"), Qt::CaseInsensitive));
        f.setItalic(s.contains(QStringLiteral("italic"), Qt::CaseInsensitive));
        lblSample[mFocusIndex]->setFont(f);
    });
}

void frmHdrFtr::txtHdr_Change(int Index)
{
    reporting("Tessaly/frmHdrFtr/txtHdr_Change", [&](automation::Trap&) {
        lblSample[Index]->setText(InsertSpecialText(txtHdr[Index]->text()));
    });
}

void frmHdrFtr::lblSample_Click(int Index)
{
    reporting("Tessaly/frmHdrFtr/lblSample_Click", [&](automation::Trap&) {
        txtHdr[Index]->setFocus();
        txtHdr_GotFocus(Index);
    });
}

void frmHdrFtr::KvToggleButton1_Click(int Index)
{
    reporting("Tessaly/frmHdrFtr/KvToggleButton1_Click", [&](automation::Trap&) {
        // The button is held in state true for the pause and then set back.
        KvToggleButton1[Index]->state(true);
        InsertSpecialField(QLatin1String(TitleFieldTokens[Index]));
        utilities::Pause(0.2f);
        KvToggleButton1[Index]->state(false);
    });
}

int frmHdrFtr::activeRegion() const
{
    // Goes by the focused widget, not by mFocusIndex: focus anywhere but a region box gives -1 and
    // a beep.
    QWidget* w = focusWidget();
    for (int i = 0; i < 3; ++i)
        if (w == txtHdr[i])
            return i;
    return -1;
}

void frmHdrFtr::InsertSpecialField(const QString& token)
{
    reporting("Tessaly/frmHdrFtr/InsertSpecialField", [&](automation::Trap&) {
        const int i = activeRegion();
        if (i < 0) {
            QApplication::beep();
            return;
        }
        QLineEdit* box = txtHdr[i];
        const QString text = box->text();
        // A selection is replaced, otherwise the token is inserted at the cursor: "Page " with the
        // cursor at 5 and a three-character token becomes "Page " plus the token, cursor at 8.
        const int p = box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
        const int s = box->hasSelectedText() ? int(box->selectedText().size()) : 0;
        // setText also raises textChanged, which redraws the sample through txtHdr_Change.
        box->setText(text.left(p) + token + text.mid(p + s));
        box->setCursorPosition(p + int(token.size()));
        box->deselect();
        lblSample[i]->setText(InsertSpecialText(box->text()));
    });
}

QString frmHdrFtr::InsertSpecialText(const QString& strTitle)
{
    QString s = strTitle;
    reporting("Tessaly/frmHdrFtr/InsertSpecialText", [&](automation::Trap&) {
        // The printer object reports page 1 outside a print run.
        s.replace(QStringLiteral("{#}"), QStringLiteral("1"));
        // Each token gets a sample value: page 1, a fixed set name, the title with "V" and
        // major.minor.
        s.replace(QStringLiteral("{PS}"), QStringLiteral("My Picture Set"));
        s.replace(QStringLiteral("{Lumori}"), libraryState().applicationTitle + QStringLiteral("V")
                                                  + QString::number(TESSALY_VERSION_MAJOR) + QStringLiteral(".")
                                                  + QString::number(TESSALY_VERSION_MINOR));
        const QDateTime now = QDateTime::currentDateTime();
        // The C locale gives English month names whatever the user's language.
        s.replace(QStringLiteral("{Date}"), QLocale::c().toString(now.date(), QStringLiteral("dd MMM, yyyy")));
        s.replace(QStringLiteral("{Time}"), QLocale::c().toString(now.time(), QStringLiteral("HH:mm:ss")));
    });
    return s;
}

void frmHdrFtr::btnBrowse_Click()
{
    reporting("Tessaly/frmHdrFtr/btnBrowse_Click", [&](automation::Trap&) {
        QFileDialog dlg(this, QStringLiteral("Select graphic for Header/Footer"));
        dlg.setOption(QFileDialog::DontUseNativeDialog, true);
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setNameFilter(QStringLiteral("Graphics files (*)"));
        forms::execModal(dlg);
        // Rejected, or accepted with no file: txtImage keeps its path.
        if (dlg.result() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return; // cancelled: nothing changes
        const QString path = dlg.selectedFiles().first();
        qint32 result = -1;
        // Only a regular file is test-loaded (a FIFO or a device would hold the reader).
        // The file is looked at by its bytes (fsname): a name that is not valid UTF-8 is found.
        struct stat st {};
        // A missing path or one that is not a regular file leaves result at -1, so the error
        // message shows.
        if (::stat(fsname::encode(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
            imaging::ImageControl lead(QStringLiteral("LEAD1"));
            const bool cancel = false;
            QString errText;
            // Used only when addIns is null.
            const scripting::Dictionary none; // a host without add-ins
            result = utilities::GetImageFromFile(LibraryFoundation(), lead, path, addIns ? addIns : &none, cancel,
                                                 errText, utilities::Reporting::Quiet);
        }
        // Any nonzero result from the test load shows the message and leaves txtImage unchanged.
        if (result != 0) {
            FoundationMsgbox(QStringLiteral("Could not open the selected image."), 0, QString(), QString(), 0);
            return;
        }
        // The path is stored absolute and with redundant separators and dot segments removed.
        txtImage->setText(QDir::cleanPath(fsname::absolute(path)));
    });
}

void frmHdrFtr::btnSet_Click()
{
    // Set before hiding, so whoever waits for the dialog sees it once it is hidden.
    mSuccess = true;
    hide();
}

void frmHdrFtr::btnCancel_Click() { hide(); }

void frmHdrFtr::btnHelp_Click()
{
    reporting("Tessaly/frmHdrFtr/btnHelp_Click", [&](automation::Trap&) {
        if (grenlow::IAppServices* f = LibraryFoundation()) {
            f->userInteraction(QStringLiteral("Help -"), QStringLiteral("Display Topic"));
            // Opens the topic held in helpTopic_ in the library's help.
            f->HTMLShowTopicID(this, 1, QStringLiteral("main"), helpTopic_);
        }
    });
}

void frmHdrFtr::btnWhatsThis_Click()
{
    reporting("Tessaly/frmHdrFtr/btnWhatsThis_Click", [&](automation::Trap&) {
        if (grenlow::IAppServices* f = LibraryFoundation())
            f->userInteraction(QStringLiteral("Help -"), QStringLiteral("What's This"));
        // The next click on a control shows its What's This text.
        QWhatsThis::enterWhatsThisMode();
    });
}

} // namespace tessaly
