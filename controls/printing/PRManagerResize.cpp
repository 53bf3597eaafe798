// KvPRManager: the form layout pass (portrait and landscape arrangements, the preview
// box fitted to the printer's page, the paging buttons, the selector's offsets).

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

} // namespace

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

        QSize lack(0, 0); // what the arrangement lacks in this size, pixels
        const double cw = width() * double(forms::TwipsPerPixel);
        const double ch = height() * double(forms::TwipsPerPixel);
        float PW = 0, PH = 0;
        if (optOrientation[0]->isChecked()) {
            // Portrait: one column of frames at the right, as wide as the printer frame,
            // or as the Image Layout and Text Orientation frames side by side with their
            // designed gap, or as the Margins frame beside the buttons, whichever a larger
            // face made widest (in the design face it is the printer frame's width).
            const double buttonsW = std::max({W(btnPrint), W(btnPreview), W(btnClose)});
            const double colW = std::max({W(framePrinterSetup), W(FrameImageLayout) + SideBySideGap
                                              + W(frameTextOrientation),
                                          W(frameIncludedText), W(frameMargins) + 60 + buttonsW});
            const double X = cw - colW - 100;
            // The two frames side by side are as high as the higher of them.
            const double rowH = std::max(H(FrameImageLayout), H(frameTextOrientation));
            place(framePrinterSetup, X, T(framePrinterSetup));
            place(FrameImageLayout, X, T(FrameImageLayout));
            place(frameTextOrientation, X + colW - W(frameTextOrientation), T(frameTextOrientation));
            place(frameIncludedText, X, T(frameIncludedText));
            place(frameMargins, X, ch - H(frameMargins) - 60);
            const double fh = 2 * H(txtHFDisplay[0]) + 180 + 300;
            place(frameHdrFtr, 100, ch - fh - 60, X - 200, fh);
            const double fw = W(frameHdrFtr);
            place(lblHeader, 100, 280);
            double left = L(lblHeader) + W(lblHeader) + 100;
            place(txtHFDisplay[0], left, T(lblHeader), fw - left - 200 - W(btnHeader[0]));
            place(btnHeader[0], fw - 100 - W(btnHeader[0]), T(txtHFDisplay[0]));
            place(lblFooter, 100, T(lblHeader) + H(lblHeader) + 60 + 100);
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
            // The Text Information frame ends 60 twips above the button column; frames a
            // larger face made higher take the gaps first, then the control grows (each
            // twip of height gives the frame's bottom and the column's top 2/5 twip).
            const double short_ = T(frameIncludedText) + H(frameIncludedText) + 60 - T(btnPreview);
            if (short_ > 0.5)
                lack.setHeight(forms::twipsToPixels(short_ * 5 / 2) + 1);
            // The gaps between the frames of the column keep 60 twips (the Margins frame
            // stands two gaps below the Text Information frame): each twip of height
            // gives a gap a fifth of a twip.
            if (G < 60)
                lack.setHeight(std::max(lack.height(), forms::twipsToPixels((60 - G) * 5) + 1));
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
            const double printerTop = ch - (H(txtHFDisplay[0]) + 120 + 300) - 60 - lowH - 60;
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
            const double fh = H(txtHFDisplay[0]) + 120 + 300;
            place(frameHdrFtr, L(framePrinterSetup), ch - fh - 60,
                 L(frameIncludedText) + W(frameIncludedText) - L(framePrinterSetup), fh);
            const double F = W(frameHdrFtr);
            place(lblHeader, 100, 280);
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
            // The two frames at the left keep 60 twips from the button column, and the
            // Margins frame 60 twips above it; where a larger face made them larger than
            // the gaps, the control grows by what they lack (a third of each twip of
            // width goes to each gap beside the frames; the right column's gaps give
            // 2/5 of each twip of height).
            const double wide = L(frameIncludedText) + W(frameIncludedText) + 60 - column;
            if (wide > 0.5)
                lack.setWidth(forms::twipsToPixels(wide * 3) + 1);
            const double high = T(frameMargins) + H(frameMargins) + 60 - T(btnPreview);
            if (high > 0.5)
                lack.setHeight(forms::twipsToPixels(high * 5 / 2) + 1);
            // Where the text frame reaches under the right column, the Margins frame also
            // ends 60 twips above it (each twip of height gives the two 2/5 twip apart).
            const double under = T(frameMargins) + H(frameMargins) + 60 - T(frameIncludedText);
            if (L(frameIncludedText) + W(frameIncludedText) > X && under > 0.5)
                lack.setHeight(std::max(lack.height(), forms::twipsToPixels(under * 5 / 2) + 1));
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

        // Paging buttons at the box's bottom corners, outside it.
        place(btnPreviewPrior, L(picPreview) - W(btnPreviewPrior), 0);
        place(btnPreviewNext, L(picPreview) + W(picPreview), 0);
        for (QPushButton* b : {btnPreviewPrior, btnPreviewNext})
            place(b, L(b), T(picPreview) + H(picPreview) - H(b));
        btnPreviewPrior->raise();
        btnPreviewNext->raise();

        // The selector's place, measured from the control's outer corner.
        KvTextSel1->LeftOffset(qint32(std::nearbyint(L(KvTextSel1) + L(frameIncludedText))));
        KvTextSel1->TopOffset(qint32(std::nearbyint(T(KvTextSel1) + T(frameIncludedText))));
        // Too small for its frames: the control grows, and the pass runs again in the
        // new size (the frames' sizes do not depend on it, so it settles there).
        if (!lack.isNull()) {
            resize(size() + lack);
            // A hidden control has its resize event only when it is shown: the pass in
            // the new size runs now.
            if (!isVisible())
                UserControl_Resize();
            return;
        }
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
}

} // namespace tessaly
