// The page machinery's entry points as the form calls them: the page layout, the
// preview page, the spool check, the form lock and the print run, and the public
// members DisplayLayout, PrintDocument and PrintPage. They run the page machinery
// (PrintEngine.h) on the form's values: before each call the setting boxes and the
// shared state are handed to it, afterwards what it computed comes back (rows and
// columns, the picture area, the preview page, the text-line limit, the host's answers).
//
// Targets: the preview box picPreview (a label showing the picture the preview draws
// on) and the printer object's QPrinter; a null target is the preview for the page
// layout of the field handlers.

#include "controls/printing/KvPRManager.h"

#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/printing/PrintEngine.h"
#include "controls/printing/PrintProtocol.h"
#include "controls/printing/UpDown.h"
#include "controls/textsel/KvTextSel.h"
#include "platform/printing/PrinterSurface.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

namespace tessaly {

namespace {

// The preview's drawing: a picture kept with what was drawn, shown by the label after
// every refresh.
class LabelSurface : public forms::PictureSurface {
public:
    explicit LabelSurface(QLabel* label) : label_(label) {}
    void refresh() override
    {
        forms::PictureSurface::refresh();
        show();
    }
    void cls() override
    {
        forms::PictureSurface::cls();
        show();
    }
    void fitLabel()
    {
        if (label_ && image().size() != label_->size())
            resize(label_->size());
    }

private:
    void show()
    {
        if (!label_)
            return;
        label_->setPixmap(QPixmap::fromImage(image()));
        label_->repaint();
    }
    QPointer<QLabel> label_;
};

// The machinery's events raised as the control's, the host answering into the
// control's state (SetFileName, SetDescriptiveText, SetTitleText) or the arguments.
class EventBridge : public printmanager::PrintEvents {
public:
    EventBridge(KvPRManager& control, printmanager::PrintEngine& engine) : c_(control), e_(engine) {}

    void GetFileDetails(qint32& Id, printmanager::PictureDetails& d) override
    {
        PictureDetails& s = c_.state().details;
        s = PictureDetails{};
        if (KvPRManagerEvents* ev = c_.events())
            ev->GetFileDetails(Id, s.filename, s.rotation, s.sn, s.volLab, s.srcTop, s.srcLeft, s.srcHeight,
                               s.srcWidth, s.PopUpNote, s.PopupPosition);
        d = s;
    }
    void RequireDescriptiveText(qint32 Id, printmanager::TextArrays& a) override
    {
        c_.state().descriptiveText.clear();
        if (KvPRManagerEvents* ev = c_.events())
            ev->RequireDescriptiveText(Id, a.required, a.descriptor, a.prefix, a.separator);
        e_.SetDescriptiveText(c_.state().descriptiveText);
    }
    void GetTitleInformation(const QString& TitleDetails) override
    {
        c_.state().titleText = TitleDetails; // an unanswered region prints what it sent
        if (KvPRManagerEvents* ev = c_.events())
            ev->GetTitleInformation(TitleDetails);
        e_.SetTitleText(c_.state().titleText);
    }
    void PrintStart(bool toPrinter) override
    {
        if (KvPRManagerEvents* ev = c_.events())
            ev->PrintStart(toPrinter);
    }

private:
    KvPRManager& c_;
    printmanager::PrintEngine& e_;
};

} // namespace

struct KvPRManager::Machinery {
    explicit Machinery(KvPRManager& c) : preview(c.picPreview), bridge(c, engine) {}
    printmanager::PrintEngine engine;
    LabelSurface preview;
    EventBridge bridge;
};

KvPRManager::Machinery& KvPRManager::machinery()
{
    if (!machinery_) {
        machinery_ = std::make_shared<Machinery>(*this);
        printmanager::PrintEngine& e = machinery_->engine;
        e.setPrinter(&printing::printerSurface());
        e.setPreview(&machinery_->preview);
        e.setEvents(&machinery_->bridge);
        printmanager::PrintForm& f = e.form();
        f.form = this;
        f.picPrintStatus = picPrintStatus;
        f.lblPrintTo = lblPrintTo;
        f.lblPageProgress = lblPageProgress;
        f.prgPrintProgress = prgPrintProgress;
        f.btnPrintCancel = btnPrintCancel;
        f.picPreview = picPreview;
        f.btnPreviewPrior = btnPreviewPrior;
        f.btnPreviewNext = btnPreviewNext;
        e.textArraysSource = [this](printmanager::TextArrays& a) {
            KvTextSel1->getRequiredTextArrays(a.required, a.descriptor, a.prefix, a.separator);
            st_.textArrays = {a.required, a.descriptor, a.prefix, a.separator};
        };
        e.selectorPreviewSize = [this](qint32 w, qint32 lines) {
            KvTextSel1->PreviewWidth(w);
            KvTextSel1->PreviewLines(lines);
        };
        e.printerChosen = [this] { return cmbUsePrinter->currentIndex() >= 0; };
        e.cancelPoll = [this] { return st_.CancelPrint; };
        e.linesRewritten = [this] {
            printmanager::PrintEngine& en = machinery_->engine;
            const bool held = st_.SuppressFieldEvents;
            st_.SuppressFieldEvents = true;
            txtLines->setText(en.settings.lines);
            st_.SuppressFieldEvents = held;
            st_.TextLineCount = en.textLines;
        };
    }
    return *machinery_;
}

void KvPRManager::syncMachinery()
{
    Machinery& m = machinery();
    printmanager::PrintEngine& e = m.engine;
    printmanager::PageSettings& s = e.settings;
    // A box whose value its check does not take (refused, or left without a check: "»"
    // checks nothing) is laid out with its last good value: the margins' and the internal
    // margin's kept twips, for the other boxes the value handed over last. So no refused
    // value reaches a page, a print or the time the layout takes.
    const auto taken = [](QString& slot, const QString& text, bool ok) {
        if (ok)
            slot = text;
    };
    s.units = cmbUnits->currentText();
    for (int i = 0; i < 4; ++i) {
        const QString text = txtMargins[i]->text();
        s.margins[i] = marginTaken(i, text, s.units) ? text : fromTwips(st_.PageMargins.side(i), s.units, i < 2);
    }
    s.internalMargin = internalMarginTaken(txtInternalMargin->text(), s.units)
        ? txtInternalMargin->text()
        : fromTwips(st_.InternalMarginTwips, s.units, false);
    taken(s.rows, txtRows[0]->text(), wholeWithin(txtRows[0]->text(), 1, 20));
    taken(s.columns, txtRows[1]->text(), wholeWithin(txtRows[1]->text(), 1, 20));
    s.portrait = optOrientation[0]->isChecked();
    s.rotateImages = chkRotatemages->isChecked();
    s.displayGrid = chkDisplyGrid->isChecked();
    s.fontName = cmbFonts->currentText();
    taken(s.fontSize, txtFontSize->text(), wholeWithin(txtFontSize->text(), 6, 2147483647));
    // Read only when it holds a number; out of range the count kept beside the box serves.
    s.lines = linesTaken(txtLines->text()) ? txtLines->text() : QString();
    taken(s.frameWidth, txtFrameWidth->text(), wholeWithin(txtFrameWidth->text(), 0, 72));
    s.dropShadow = optDropShadow->isChecked();
    s.dropShadowEnabled = optDropShadow->isEnabled();
    s.collate = chkCollate->isChecked();
    taken(s.copies, txtCopies->text(), printmanager::detail::isNumber(txtCopies->text()));
    for (int i = 0; i < 3; ++i) {
        s.hdrContent[i] = txtHdrContent[i]->text();
        s.hdrFont[i] = txtHdrFont[i]->text();
        taken(s.hdrFontSize[i], txtHdrFontSize[i]->text(), printmanager::detail::isNumber(txtHdrFontSize[i]->text()));
        s.hdrFontStyle[i] = txtHdrFontStyle[i]->text();
        s.ftrContent[i] = txtFtrContent[i]->text();
        s.ftrFont[i] = txtFtrFont[i]->text();
        taken(s.ftrFontSize[i], txtFtrFontSize[i]->text(), printmanager::detail::isNumber(txtFtrFontSize[i]->text()));
        s.ftrFontStyle[i] = txtFtrFontStyle[i]->text();
    }
    s.headerImage = txtHeaderImage->text();
    s.footerImage = txtFooterImage->text();

    e.pictureIds = st_.pictureIds;
    e.passCount = st_.PrintPasses;
    e.previewScale = st_.PreviewScale > 0 ? st_.PreviewScale : 0.25;
    e.previewPage = st_.CurrentPreviewPage;
    e.textPosition = st_.TextPosition;
    e.textLines = st_.TextLineCount;
    e.textWidthPercent = st_.TextWidthPercent;
    e.gamma = st_.gammaCorrection;
    e.setAddins(st_.imageFormatAddins);
    for (int i = 0; i < 4; ++i)
        e.marginTwips[i] = st_.PageMargins.side(i);
    e.internalMarginTwips = st_.InternalMarginTwips;
    // The printer's metrics as the printer information read them last.
    e.printerDpiX = st_.printer.dpiX;
    e.printerDpiY = st_.printer.dpiY;
    e.minMarginLeft = st_.printer.minMarginLeft;
    e.minMarginTop = st_.printer.minMarginTop;
    e.minMarginRight = st_.printer.minMarginRight;
    e.minMarginBottom = st_.printer.minMarginBottom;
    e.printableWidth = st_.printer.printableWidth;
    e.printableHeight = st_.printer.printableHeight;
    e.paperWidth = st_.printer.paperWidth;
    e.paperHeight = st_.printer.paperHeight;
    m.preview.fitLabel();
}

void KvPRManager::takeMachineryResults()
{
    printmanager::PrintEngine& e = machinery().engine;
    st_.LayoutRows = e.rowsPerPage;
    st_.LayoutColumns = e.columnsPerPage;
    const printmanager::LayoutRect& r = e.cellLayout.pictureRect;
    st_.pictureRect = QRectF(QPointF(r.Left, r.Top), QPointF(r.Right, r.Bottom));
    st_.CurrentPreviewPage = e.previewPage;
    st_.TextLineCount = e.textLines;
    st_.textArrays = {e.textArrays.required, e.textArrays.descriptor, e.textArrays.prefix, e.textArrays.separator};
    st_.CancelPrint = st_.CancelPrint || e.cancelRequested;
    if (e.textPosition == 0 || e.textPosition == 2)
        UpDownRowsText->setMax(e.upDownRowsTextMax);
}

void KvPRManager::PreviewPage(qint32 page)
{
    syncMachinery();
    machinery().engine.PreviewPage(page);
    takeMachineryResults();
}

void KvPRManager::newPreviewRun() { machinery().engine.newPreviewRun(); }

void KvPRManager::DetermineLayout(QPaintDevice* obj)
{
    syncMachinery();
    Machinery& m = machinery();
    if (obj && obj != picPreview && obj != printing::printerObject().qprinter())
        automation::raise(automation::ErrInvalidCall, QStringLiteral("Tessaly/KvPRManager/DetermineLayout"),
                          QStringLiteral("Unknown drawing target"));
    forms::DrawSurface& target = (obj && obj == printing::printerObject().qprinter())
        ? static_cast<forms::DrawSurface&>(printing::printerSurface())
        : m.preview;
    try {
        m.engine.DetermineLayout(target);
    } catch (...) {
        takeMachineryResults();
        throw;
    }
    takeMachineryResults();
}

bool KvPRManager::checkSpoolSpace()
{
    qint32 first = 0, last = 0;
    chosenPageRange(first, last);
    return machinery().engine.checkSpoolSpace(first, last);
}

void KvPRManager::LockForm() { machinery().engine.LockForm(); }

void KvPRManager::UnLockForm() { machinery().engine.UnLockForm(); }

void KvPRManager::runPrint()
{
    LockForm();
    DetermineLayout(printing::printerObject().qprinter());
    if (checkSpoolSpace()) {
        qint32 first = 0, last = 0;
        chosenPageRange(first, last);
        machinery().engine.PrintDocument(printing::printerSurface(), first, last);
        takeMachineryResults();
    }
}

namespace {

forms::DrawSurface* targetOf(KvPRManager& c, QPaintDevice* obj, forms::DrawSurface& preview)
{
    if (obj == c.picPreview)
        return &preview;
    if (obj && obj == printing::printerObject().qprinter())
        return &printing::printerSurface();
    automation::raise(automation::ErrInvalidCall, QStringLiteral("Tessaly/KvPRManager"),
                      QStringLiteral("The drawing target is neither the printer nor the preview"));
}

} // namespace

void KvPRManager::DisplayLayout(QPaintDevice* obj)
{
    Machinery& m = machinery();
    m.engine.DisplayLayout(*targetOf(*this, obj, m.preview));
}

void KvPRManager::PrintDocument(QPaintDevice* obj, qint32& StartPage, qint32& EndPage)
{
    syncMachinery();
    Machinery& m = machinery();
    st_.CancelPrint = false;
    try {
        m.engine.PrintDocument(*targetOf(*this, obj, m.preview), StartPage, EndPage);
    } catch (...) {
        takeMachineryResults();
        throw;
    }
    takeMachineryResults();
}

void KvPRManager::PrintPage(QPaintDevice* obj, qint32 page)
{
    syncMachinery();
    Machinery& m = machinery();
    try {
        m.engine.PrintPage(*targetOf(*this, obj, m.preview), page);
    } catch (...) {
        takeMachineryResults();
        throw;
    }
    takeMachineryResults();
}

} // namespace tessaly
