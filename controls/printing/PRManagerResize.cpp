// KvPRManager: the form layout pass (portrait and landscape arrangements, the preview
// box fitted to the printer's page, the paging buttons, the selector's offsets) and the
// minimum size the arrangements need at the text size in use.

#include "controls/printing/KvPRManager.h"

#include "controls/fundamentals/Trapping.h"
#include "controls/textsel/KvTextSel.h"
#include "platform/automation/Error.h"
#include "platform/forms/CaptionFit.h"
#include "platform/forms/Passes.h"
#include "platform/forms/Twips.h"
#include "platform/printing/Printing.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <algorithm>
#include <cmath>

namespace tessaly {

namespace {

// Moves a child in twips; width or height below 0 keep the current one.
void place(QWidget* w, double l, double t, double wd = -1, double h = -1)
{
    QRectF r = KvPRManager::twips(w);
    r = QRectF(l, t, wd < 0 ? r.width() : wd, h < 0 ? r.height() : h);
    w->setProperty(forms::TwipsRectProperty, r);
    w->setGeometry(forms::twipsToPixels(r.left()), forms::twipsToPixels(r.top()), forms::twipsToPixels(r.width()),
                   forms::twipsToPixels(r.height()));
}
double L(const QWidget* w) { return KvPRManager::twips(w).left(); }
double T(const QWidget* w) { return KvPRManager::twips(w).top(); }
double W(const QWidget* w) { return KvPRManager::twips(w).width(); }
double H(const QWidget* w) { return KvPRManager::twips(w).height(); }

// The designed gap between the Image Layout and Text Orientation frames, which stand
// side by side in the portrait column.
constexpr double SideBySideGap = 180;
// The distance the arrangements keep between frames and buttons and from the edges.
constexpr double Spacing = 60;
// The Page Header and Footer frame's width in the design minimum.
constexpr double HeaderFrameWidth = 5670;

} // namespace

QSizeF KvPRManager::textFrameSize() const
{
    // The selector stands 90 twips in from the frame's right edge and 75 up from its
    // bottom edge, as designed.
    const QSizeF need = KvTextSel1->neededTwips();
    const QRectF sel = twips(KvTextSel1);
    const QSizeF frame = twips(frameIncludedText).size();
    return QSizeF(std::max(frame.width(), sel.left() + std::max(sel.width(), need.width()) + 90),
                  std::max(frame.height(), sel.top() + std::max(sel.height(), need.height()) + 75));
}

void KvPRManager::holdSelector()
{
    const QSizeF need = KvTextSel1->neededTwips();
    const QRectF sel = twips(KvTextSel1);
    if (need.width() > sel.width() || need.height() > sel.height())
        place(KvTextSel1, sel.left(), sel.top(), std::max(sel.width(), need.width()),
              std::max(sel.height(), need.height()));
    const QSizeF frame = textFrameSize();
    if (frame != twips(frameIncludedText).size())
        place(frameIncludedText, L(frameIncludedText), T(frameIncludedText), frame.width(), frame.height());
}

double KvPRManager::portraitColumnWidth() const
{
    const double buttonsW = std::max({W(btnPrint), W(btnPreview), W(btnClose)});
    return std::max({W(framePrinterSetup), W(FrameImageLayout) + SideBySideGap + W(frameTextOrientation),
                     W(frameIncludedText), W(frameMargins) + Spacing + buttonsW});
}

double KvPRManager::headerRowTop() const
{
    // The header row stands 10 twips below where the style starts the frame's contents,
    // under its title (at 280 in the design face); a larger face makes the title higher.
    QStyleOptionGroupBox opt;
    opt.initFrom(frameHdrFtr);
    opt.text = frameHdrFtr->title();
    opt.lineWidth = 1;
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect contents =
        frameHdrFtr->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxContents, frameHdrFtr);
    return std::max(280.0, contents.top() * double(forms::TwipsPerPixel) + 10);
}

double KvPRManager::footerRowTop() const
{
    // Below the header label by 160, and below the header's box and button by 100.
    return headerRowTop()
        + std::max(H(lblHeader) + 160, std::max(H(txtHFDisplay[0]), H(btnHeader[0])) + 100);
}

double KvPRManager::headerFrameHeight(bool portrait) const
{
    // Header and footer one above the other in portrait, side by side in landscape; the
    // frame ends 100 (140) below its last row (1050 and 705 in the design face).
    const auto rowH = [this](int i) {
        return std::max({H(i == 0 ? lblHeader : lblFooter), H(txtHFDisplay[i]), H(btnHeader[i])});
    };
    if (portrait)
        return footerRowTop() + rowH(1) + 100;
    return headerRowTop() + std::max(rowH(0), rowH(1)) + 140;
}

QSizeF KvPRManager::minimumTwips() const
{
    // One minimum for either arrangement: a change of orientation finds its room.
    return arrangementNeed(true).expandedTo(arrangementNeed(false));
}

QSizeF KvPRManager::arrangementNeed(bool portrait) const
{
    // The design minimum: the frames of the portrait column stacked with five gaps of 75
    // twips, the header frame beside the column. Both arrangements hold every frame and
    // button clear of the others there, 60 twips apart, or as far as the design puts
    // them where that is less. At a larger text size the captions have made frames and
    // buttons larger (the caption fit gives them the room their text needs): an
    // arrangement then needs what keeps them that far apart.
    double w = minWidth_, h = minHeight_;
    const double buttonsW = std::max({W(btnPrint), W(btnPreview), W(btnClose)});
    // The button stack from the top of btnPreview down to the bottom of btnClose.
    const double buttonsH = H(btnPreview) + Spacing + H(btnPrint) + Spacing + H(btnClose);
    // (The text frame as large as the selector in it needs.)
    const QSizeF text = textFrameSize();
    if (portrait) {
        // The column beside the header frame, which keeps its design width plus what its
        // labels and buttons grew.
        const auto growth = [this](const QWidget* c) { return std::max(0.0, W(c) - designSize_.value(c).width()); };
        const double header = HeaderFrameWidth + std::max(growth(lblHeader), growth(lblFooter))
            + std::max(growth(btnHeader[0]), growth(btnHeader[1]));
        w = std::max(w, header + std::max(portraitColumnWidth(), text.width()) + 20.0 * forms::TwipsPerPixel);
        // Five gaps of 60 between the frames of the column and its ends; and the Text
        // Information frame 60 above the button stack, which stands 60 above the bottom
        // edge (a gap is a fifth of what the frames leave of the height; the text frame
        // ends three gaps and three frames down).
        const double sum = H(framePrinterSetup) + std::max(H(FrameImageLayout), H(frameTextOrientation))
            + text.height() + H(frameMargins);
        const double above = sum - H(frameMargins);
        h = std::max({h, sum + 5 * Spacing, (5 * (above + 2 * Spacing + buttonsH) - 3 * sum) / 2});
    } else {
        // The printer and text frames and the button column in one row, with the three
        // gaps of the design minimum between them and the left edge.
        const double designGaps = minWidth_ - 100
            - std::max({designSize_.value(btnPreview).width(), designSize_.value(btnPrint).width(),
                        designSize_.value(btnClose).width()})
            - designSize_.value(framePrinterSetup).width() - designSize_.value(frameIncludedText).width();
        w = std::max(w, 100 + buttonsW + W(framePrinterSetup) + text.width() + std::min(3 * Spacing, designGaps));
        // The right column (its gaps at 0) ends 60 above the text frame, which stands on
        // the header frame, and 60 above the button stack; once the control is high
        // enough for the column's gaps to open, its bottom comes down by 3/5 of each
        // further twip.
        const double column = H(FrameImageLayout) + H(frameTextOrientation) + H(frameMargins);
        const double low = std::max(text.height(), H(framePrinterSetup));
        const double band = headerFrameHeight(false);
        h = std::max(h, column + Spacing + low + Spacing + band + Spacing);
        const double overButtons = column + Spacing + buttonsH + Spacing;
        const double opens = band + Spacing + low + Spacing + Spacing + column + H(btnPrint);
        h = std::max({h, overButtons, (5 * overButtons - 3 * opens) / 2});
    }
    // (Whole twips, not a rounding error above them.)
    return QSizeF(std::ceil(w - 1e-6), std::ceil(h - 1e-6));
}

void KvPRManager::noteMinimum()
{
    const QSizeF m = minimumTwips();
    if (m != notedMinimum_) {
        notedMinimum_ = m;
        updateGeometry();
    }
}

void KvPRManager::UserControl_Resize()
{
    if (st_.SetupPending)
        return;
    const forms::PassScope pass; // also when an orientation or layout change runs it
    automation::Trap t(QStringLiteral("Tessaly/KvPRManager/UserControl_Resize"));
    try {
        st_.LayoutInProgress = true;
        // The flag clears on every path (a failed pass would otherwise keep the
        // orientation options dead).
        struct Clear {
            bool& f;
            ~Clear() { f = false; }
        } clear{st_.LayoutInProgress};
        picPreview->clear();
        picPreview->setPixmap(QPixmap());
        holdSelector();
        // Given less room than the arrangement needs, the frames stand over each other
        // (as they may): no caption fit takes that for captions to free, growing and
        // moving what this pass places, until the control has its room again.
        const QSizeF need = arrangementNeed(optOrientation[0]->isChecked());
        setProperty(forms::FitDeferredProperty,
                    width() * double(forms::TwipsPerPixel) < need.width() - 0.5
                        || height() * double(forms::TwipsPerPixel) < need.height() - 0.5);

        const double cw = width() * double(forms::TwipsPerPixel);
        const double ch = height() * double(forms::TwipsPerPixel);
        float PW = 0, PH = 0;
        if (optOrientation[0]->isChecked()) {
            // Portrait: one column of frames at the right, as wide as the printer frame,
            // or as the Image Layout and Text Orientation frames side by side with their
            // designed gap, or as the Margins frame beside the buttons, whichever a larger
            // face made widest (in the design face it is the printer frame's width).
            const double colW = portraitColumnWidth();
            const double X = cw - colW - 100;
            // The two frames side by side are as high as the higher of them.
            const double rowH = std::max(H(FrameImageLayout), H(frameTextOrientation));
            place(framePrinterSetup, X, T(framePrinterSetup));
            place(FrameImageLayout, X, T(FrameImageLayout));
            place(frameTextOrientation, X + colW - W(frameTextOrientation), T(frameTextOrientation));
            place(frameIncludedText, X, T(frameIncludedText));
            place(frameMargins, X, ch - H(frameMargins) - 60);
            const double fh = headerFrameHeight(true);
            place(frameHdrFtr, 100, ch - fh - 60, X - 200, fh);
            const double fw = W(frameHdrFtr);
            place(lblHeader, 100, headerRowTop());
            double left = L(lblHeader) + W(lblHeader) + 100;
            place(txtHFDisplay[0], left, T(lblHeader), fw - left - 200 - W(btnHeader[0]));
            place(btnHeader[0], fw - 100 - W(btnHeader[0]), T(txtHFDisplay[0]));
            place(lblFooter, 100, footerRowTop());
            left = L(lblFooter) + W(lblFooter) + 100;
            place(txtHFDisplay[1], left, T(lblFooter), fw - left - 200 - W(btnHeader[1]));
            place(btnHeader[1], fw - 100 - W(btnHeader[1]), T(txtHFDisplay[1]));
            for (QPushButton* b : {btnPrint, btnPreview, btnClose})
                place(b, cw - W(b) - 100, T(b));
            const float G = float(ch - H(framePrinterSetup) - rowH - H(frameIncludedText) - H(frameMargins)) / 5.0f;
            place(framePrinterSetup, L(framePrinterSetup), G);
            place(FrameImageLayout, L(FrameImageLayout), T(framePrinterSetup) + H(framePrinterSetup) + G);
            place(frameTextOrientation, L(frameTextOrientation), T(FrameImageLayout));
            place(frameIncludedText, L(frameIncludedText), T(FrameImageLayout) + rowH + G);
            place(btnClose, L(btnClose), ch - H(btnClose) - 60);
            place(btnPrint, L(btnPrint), T(btnClose) - 60 - H(btnPrint));
            place(btnPreview, L(btnPreview), T(btnPrint) - 60 - H(btnPreview));
            PH = float(T(frameHdrFtr) - 60);
            PW = float(X - 100);
        } else {
            // Landscape: three frames at the right above the buttons, the printer and
            // text frames side by side at the bottom left over a one-row header frame.
            // The right column is as wide as its widest frame (the Image Layout frame in
            // the design face); the frames keep its left edge.
            const double X = cw - std::max({W(FrameImageLayout), W(frameTextOrientation), W(frameMargins)}) - 100;
            // The printer and text frames stand on one line above the header frame, their
            // bottoms 60 twips above it: the higher of the two sets the line's top.
            const double lowH = std::max(H(frameIncludedText), H(framePrinterSetup));
            place(FrameImageLayout, X, T(FrameImageLayout));
            place(frameTextOrientation, X, T(frameTextOrientation));
            place(frameMargins, X, T(frameMargins));
            for (QPushButton* b : {btnPrint, btnPreview, btnClose})
                place(b, cw - W(b) - 100, T(b));
            // The gap is measured to the top the printer frame takes below (above the text
            // frame over the header frame), so that the arrangement depends on the size alone.
            const double printerTop = ch - headerFrameHeight(false) - 60 - lowH - 60;
            float G = float(printerTop - 60 - H(FrameImageLayout) - H(frameTextOrientation) - H(frameMargins)
                            - H(btnPrint)) / 5.0f;
            if (G < 0)
                G = 0;
            place(FrameImageLayout, X, G);
            place(frameTextOrientation, X, T(FrameImageLayout) + G + H(FrameImageLayout));
            place(frameMargins, X, T(frameTextOrientation) + G + H(frameTextOrientation));
            place(btnClose, L(btnClose), ch - H(btnClose) - 60);
            place(btnPrint, L(btnPrint), T(btnClose) - 60 - H(btnPrint));
            place(btnPreview, L(btnPreview), T(btnPrint) - 60 - H(btnPreview));
            // The frames keep clear of the button column: its left edge is btnPrint's
            // while the three buttons have their design width, the widest button's once a
            // caption has made one wider.
            const double column = std::min({L(btnPrint), L(btnPreview), L(btnClose)});
            float K = float(column - W(framePrinterSetup) - W(frameIncludedText)) / 3.0f;
            if (K < 0)
                K = 0;
            place(framePrinterSetup, K, T(framePrinterSetup));
            place(frameIncludedText, L(framePrinterSetup) + K + W(framePrinterSetup), T(frameIncludedText));
            const double fh = headerFrameHeight(false);
            place(frameHdrFtr, L(framePrinterSetup), ch - fh - 60,
                 L(frameIncludedText) + W(frameIncludedText) - L(framePrinterSetup), fh);
            const double F = W(frameHdrFtr);
            place(lblHeader, 100, headerRowTop());
            double left = L(lblHeader) + W(lblHeader) + 100;
            place(txtHFDisplay[0], left, T(lblHeader), F / 2 - left - 200 - W(btnHeader[0]));
            place(btnHeader[0], F / 2 - 100 - W(btnHeader[0]), T(txtHFDisplay[0]));
            place(lblFooter, F / 2 + 100, T(lblHeader));
            left = L(lblFooter) + W(lblFooter) + 100;
            place(txtHFDisplay[1], left, T(lblFooter), F - left - 200 - W(btnHeader[1]));
            place(btnHeader[1], F - 100 - W(btnHeader[1]), T(txtHFDisplay[1]));
            place(frameIncludedText, L(frameIncludedText), T(frameHdrFtr) - lowH - 60);
            place(framePrinterSetup, L(framePrinterSetup), T(frameIncludedText));
            PW = float(L(FrameImageLayout) - 60);
            PH = float(T(framePrinterSetup) - 60);
        }

        // The preview box takes the page's proportions (Letter when the printer cannot be read).
        const bool readable = IsPrinterAccessible();
        const float pw = readable ? float(printing::printerObject().width()) : 8.5f * 1440.0f;
        const float ph = readable ? float(printing::printerObject().height()) : 11.0f * 1440.0f;
        auto fit = [&](float across, float& w, float& h) {
            h = PH;
            w = pw * PH / ph;
            if (w > across) {
                w = across;
                h = ph * across / pw;
            }
        };
        float w = 0, h = 0;
        fit(PW, w, h);
        // The paging buttons stand beside the page, never on it (they would hide the
        // footer's outer texts): a box that leaves them no room at its sides is fitted
        // again into the width less the two buttons.
        const float buttons = float(W(btnPreviewPrior) + W(btnPreviewNext));
        if ((PW - w) / 2 <= float(W(btnPreviewPrior)) && PW > buttons)
            fit(PW - buttons, w, h);
        place(picPreview, (PW - w) / 2, (PH - h) / 2, w, h);
        st_.PreviewScale = w / pw;

        // Paging buttons at the box's bottom corners, outside it: beside its pixels (its
        // edge in twips, rounded to a pixel, may be a pixel inside the box).
        const QRect page = picPreview->geometry();
        place(btnPreviewPrior,
              (page.left() - forms::twipsToPixels(W(btnPreviewPrior))) * double(forms::TwipsPerPixel), 0);
        place(btnPreviewNext, (page.right() + 1) * double(forms::TwipsPerPixel), 0);
        for (QPushButton* b : {btnPreviewPrior, btnPreviewNext})
            place(b, L(b), T(picPreview) + H(picPreview) - H(b));
        btnPreviewPrior->raise();
        btnPreviewNext->raise();

        // The selector's place, measured from the control's outer corner.
        KvTextSel1->LeftOffset(qint32(std::nearbyint(L(KvTextSel1) + L(frameIncludedText))));
        KvTextSel1->TopOffset(qint32(std::nearbyint(T(KvTextSel1) + T(frameIncludedText))));
    } catch (...) {
        if (t.capture().number == printing::ErrPrinterInformation) {
            showPrinterMessage();
            return;
        }
        reportTrapped(t);
        return;
    }
    // A caption that needs more room than its design size gets it now rather than
    // before the next paint, and the pass runs once more with the grown sizes, so that
    // the frames keep their designed gaps around them and the window's edges.
    static bool refitting = false;
    if (!refitting && isVisible() && !forms::fitCaptions(this).isEmpty()) {
        refitting = true;
        UserControl_Resize();
        refitting = false;
    }
    // Captions grown for a larger face need another minimum size: the host hears of it
    // and gives the control its room.
    noteMinimum();
}

} // namespace tessaly
