// KvTextSel: initial sizing, the layout pass, the row scroll bar, the preview refresh and
// the selector's own focus.
#include "controls/textsel/KvTextSel.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/textsel/frmTextSample.h"
#include "platform/automation/Error.h"
#include "platform/forms/CaptionFit.h"
#include "platform/forms/Passes.h"
#include "platform/forms/Twips.h"
#include "platform/forms/Validation.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tessaly {

namespace {
constexpr double px = forms::TwipsPerPixel;
constexpr double py = forms::TwipsPerPixel;
// The first row's design height: the creation's sizing counts rows of it. Once laid
// out, a row is as high as its own layout makes it (rowHeight()).
constexpr double DesignRowHeight = 288;
double rowHeight(const QWidget* selector) { return tessaly::KvTextLine::layoutHeight(selector->font()) * py; }
constexpr double ButtonGap = 150;
constexpr double SeparatorDesignWidth = 825; // lblSeparator's
constexpr double DesignRowAreaTop = 210;      // picContainer's
constexpr double Border = 2 * py; // picContainer's sunken border, each side
constexpr const char* TwipsProperty = "twipsRect";
} // namespace

QRectF KvTextSel::twips(const QWidget* child) { return child->property(TwipsProperty).toRectF(); }

void KvTextSel::place(QWidget* w, double l, double t, double wd, double h)
{
    w->setProperty(TwipsProperty, QRectF(l, t, wd, h));
    // Children of picContainer stand inside its border.
    const int inset = (w->parentWidget() == picContainer) ? int(Border / px) : 0;
    w->setGeometry(forms::twipsToPixels(l) + inset, forms::twipsToPixels(t) + inset,
                   std::max(0, forms::twipsToPixels(wd)), std::max(0, forms::twipsToPixels(h)));
}

double KvTextSel::innerHeight() const { return twips(picContainer).height() - 2 * Border; }

void KvTextSel::setSizeTwips(double width, double height)
{
    widthTw_ = givenWidthTw_ = width;
    heightTw_ = givenHeightTw_ = height;
    resizeGuard_ = true;
    resize(forms::twipsToPixels(width), forms::twipsToPixels(height));
    resizeGuard_ = false;
    layoutPass();
}

void KvTextSel::resizeEvent(QResizeEvent*)
{
    if (resizeGuard_)
        return;
    // A resize by the host: its pixels are the new size, unless they are the stored size's.
    if (width() != forms::twipsToPixels(widthTw_) || height() != forms::twipsToPixels(heightTw_))
        adoptPixels();
    layoutPass();
}

void KvTextSel::adoptPixels()
{
    // Back at the pixels of the size last given in twips, the selector takes that size
    // again (the same pixels lay the rows out the same way).
    widthTw_ = width() == forms::twipsToPixels(givenWidthTw_) ? givenWidthTw_ : width() * px;
    heightTw_ = height() == forms::twipsToPixels(givenHeightTw_) ? givenHeightTw_ : height() * py;
}

void KvTextSel::adoptHostSize()
{
    // A selector not yet shown hears of its host's sizing only when it is shown: the rows
    // are laid out for the size it is given, not the one it was created with.
    if (resizeGuard_ || (width() == forms::twipsToPixels(widthTw_) && height() == forms::twipsToPixels(heightTw_)))
        return;
    adoptPixels();
    layoutPass();
}

void KvTextSel::initialSizing()
{
    const QRectF P = twips(picContainer), V = twips(vscPosition);
    const double buttonH = buttonDesignHeight_;
    if (minWidth_ < 0)
        minWidth_ = V.left() + V.width() + px;
    if (minHeight_ < 0)
        minHeight_ = P.top() + 3 * DesignRowHeight + buttonH + px;
    resizeGuard_ = true;
    if (widthTw_ < minWidth_)
        widthTw_ = minWidth_;
    if (heightTw_ < minHeight_)
        heightTw_ = minHeight_;
    const double n = std::floor((heightTw_ - P.top() - buttonH - px) / DesignRowHeight);
    heightTw_ = buttonH + DesignRowHeight * n + P.top() + px;
    widthTw_ = std::nearbyint(widthTw_);
    givenWidthTw_ = widthTw_;
    givenHeightTw_ = heightTw_;
    resize(forms::twipsToPixels(widthTw_), forms::twipsToPixels(heightTw_));
    resizeGuard_ = false;
    layoutPass();
}

namespace {
// A caption's text as the caption fit measures it in its label (whole pixels, twips).
QSizeF captionSize(const QLabel* l)
{
    const QSize s = QFontMetrics(l->font())
                        .boundingRect(l->contentsRect(), int(l->alignment()) | Qt::TextExpandTabs, l->text())
                        .size();
    return QSizeF(s.width() * px, s.height() * py);
}
double advanceOf(const QLabel* l) { return QFontMetrics(l->font()).horizontalAdvance(l->text()) * px; }
double spaceOf(const QLabel* l) { return QFontMetrics(l->font()).horizontalAdvance(QLatin1Char(' ')) * px; }
} // namespace

double KvTextSel::separatorHeadingWidth() const
{
    // Its design width, or its caption's where that is wider: the same for every pass,
    // whatever a fit made of the label since.
    return std::max(SeparatorDesignWidth, captionSize(lblSeparator).width());
}

double KvTextSel::rowAreaTop() const
{
    // Below the headings' text (at 210 in the design face, under labels up to 195 high);
    // "Prefix" stands as high as the separator's heading.
    const double top = twips(lblSeparator).top();
    double bottom = twips(lblInfo).top() + captionSize(lblInfo).height();
    for (const QLabel* l : {lblPrefix, lblSeparator})
        bottom = std::max(bottom, top + captionSize(l).height());
    return std::max(DesignRowAreaTop, bottom + py);
}

QSizeF KvTextSel::neededTwips() const
{
    const QRectF P = twips(picContainer), V = twips(vscPosition);
    const double g = V.left() - (P.left() + P.width());
    // The column headings two spaces apart.
    const double space = spaceOf(lblInfo);
    double width = twips(lblInfo).left() + advanceOf(lblInfo) + 2 * space + advanceOf(lblPrefix) + 2 * space
        + separatorHeadingWidth();
    // The enabled formatting buttons under the rows with their design gaps, the position
    // bar beside the rows.
    int n = 0;
    double T = 0, buttonH = buttonDesignHeight_;
    for (int i = 0; i < 8; ++i) {
        const QSize need = buttons_[i]->neededSize();
        buttonH = std::max(buttonH, need.height() * py);
        if (i <= 5 && buttons_[i]->Enabled()) {
            ++n;
            T += std::max(buttonDesignWidth_[i], need.width() * px);
        }
    }
    if (n > 0)
        width = std::max(width, P.left() + T + (n - 1) * ButtonGap + g + V.width());
    // Three rows between the headings and the buttons.
    const double height = rowAreaTop() + 3 * rowHeight(this) + 2 * Border + buttonH + py;
    return QSizeF(std::ceil(width), std::ceil(height));
}

QSize KvTextSel::minimumSizeHint() const
{
    const QSizeF need = neededTwips();
    return QSize(int(std::ceil(need.width() / px)), int(std::ceil(need.height() / py)));
}

QSize KvTextSel::sizeHint() const
{
    return minimumSizeHint().expandedTo(
        QSize(forms::twipsToPixels(givenWidthTw_), forms::twipsToPixels(givenHeightTw_)));
}

void KvTextSel::noteRoom()
{
    const QSizeF need = neededTwips();
    if (need != notedRoom_) {
        notedRoom_ = need;
        updateGeometry();
    }
}

// The column headings: "Prefix" over the prefix column, the separator's heading by its
// design width from the rows' right edge (a caption in a larger face has made it wider).
// Where a larger face makes a heading reach the next one's place, the next one moves
// right, two spaces clear of it, so that two headings never read as one. Where the last
// one would then reach past the selector's right edge, it stands against that edge and
// the two gaps before it share the room that is left evenly, "Prefix" standing left of
// its column if need be, down to one space each (the room two spaces need is part of the
// selector's minimum size, neededTwips, which its host gives it).
void KvTextSel::placeHeadings()
{
    if (rows_.count() == 0)
        return;
    const QRectF P = twips(picContainer);
    const auto advance = [](const QLabel* l) { return advanceOf(l); };
    const double space = spaceOf(lblInfo);
    const QRectF pre = twips(lblPrefix);
    const QRectF sep = twips(lblSeparator);
    const double sepWidth = separatorHeadingWidth();
    const double infoEnd = twips(lblInfo).left() + advance(lblInfo);
    double preLeft = std::max(std::nearbyint(rows_[0]->PrefixFieldLeft()) + P.left(), std::ceil(infoEnd + 2 * space));
    double sepLeft = std::max(P.left() + P.width() - 1.15 * SeparatorDesignWidth,
                              std::ceil(preLeft + advance(lblPrefix) + 2 * space));
    const double sepMost = widthTw_ - sepWidth;
    if (sepLeft > sepMost) {
        const double gap = std::max(space, (sepMost - infoEnd - advance(lblPrefix)) / 2);
        preLeft = std::min(preLeft, std::ceil(infoEnd + gap));
        sepLeft = std::max(sepMost, std::ceil(preLeft + advance(lblPrefix) + space));
    }
    place(lblPrefix, preLeft, sep.top(), pre.width(), pre.height());
    place(lblSeparator, sepLeft, sep.top(), sepWidth, sep.height());
}

void KvTextSel::layoutPass()
{
    if (resizeGuard_)
        return;
    // The pass never fails: every length is kept at or above what a row needs.
    const forms::PassScope pass;
    automation::Trap t(QStringLiteral("Tessaly/KvTextSel/UserControl_Resize"));
    try {
        const double W = widthTw_, H = heightTw_;
        QRectF P = twips(picContainer);
        P.moveTop(rowAreaTop());
        QRectF V = twips(vscPosition);
        const double g = V.left() - (P.left() + P.width());
        P.setWidth(std::max(2 * Border + px, W - P.left() - V.width() - g));
        V.moveLeft(W - V.width());
        // The buttons have their design sizes, or what their captions need in the face
        // of this machine where that is more (one height for all).
        double buttonW[8];
        double buttonH = buttonDesignHeight_;
        for (int i = 0; i < 8; ++i) {
            const QSize need = buttons_[i]->neededSize();
            buttonW[i] = std::max(buttonDesignWidth_[i], need.width() * px);
            buttonH = std::max(buttonH, need.height() * py);
        }
        // At least one row fits the row area.
        P.setHeight(std::max(rowHeight(this) + 2 * Border, H - buttonH - P.top() - py));
        V.moveTop(P.top() + (P.height() - V.height()) / 2);
        place(picContainer, P.left(), P.top(), P.width(), P.height());
        place(vscPosition, V.left(), V.top(), V.width(), V.height());
        const double inner = innerHeight();
        const QRectF S = twips(vscScroll);
        place(vscScroll, P.width() - V.width() - 2 * px, 0, S.width(), inner - 2 * py);
        const QRectF scrollArea = twips(picScroll);
        place(picScroll, 0, 0, twips(vscScroll).left(), scrollArea.height());
        if (vscScroll->value() != 0) {
            const QSignalBlocker block(vscScroll);
            vscScroll->setValue(0);
        }
        const QRectF first = twips(rows_[0]);
        place(rows_[0], 0, first.top(), twips(picScroll).width(), first.height());

        // The button strip.
        const double y = P.top() + P.height() + py;
        int n = 0;
        double T = 0;
        for (int i = 0; i <= 5; ++i) {
            buttons_[i]->state(false);
            if (buttons_[i]->Enabled()) {
                ++n;
                T += buttonW[i];
            }
        }
        // Wider buttons (captions in a larger face) close the gaps down to two pixels; a
        // strip wider than the rows still starts at their left edge, and the selector
        // grows for what then sticks out.
        double gap = ButtonGap;
        if (n > 1 && T + (n - 1) * gap > P.width())
            gap = std::max(2 * px, (P.width() - T) / (n - 1));
        double x = n == 1 ? P.left() + P.width() - T : P.left() + (P.width() - T - (n - 1) * gap);
        x = std::nearbyint(std::max(x, P.left()));
        for (int i = 0; i <= 5; ++i) {
            const QRectF b = twips(buttons_[i]);
            if (buttons_[i]->Enabled()) {
                place(buttons_[i], x, y, buttonW[i], buttonH);
                x = std::nearbyint(x + buttonW[i] + gap);
            } else {
                place(buttons_[i], b.left(), y, buttonW[i], buttonH);
            }
        }
        place(buttons_[6], P.left(), y, buttonW[6], buttonH);
        place(buttons_[7], P.left() + buttonW[6] + ButtonGap, y, buttonW[7], buttonH);
        for (int i : {6, 7}) {
            buttons_[i]->state(false);
            buttons_[i]->hide();
        }

        placeHeadings();
        const double side = std::max(px, W - P.left() - P.width() - px);
        const double b = V.top() + V.height();
        place(imgRestoreDefaultPrefix, P.left() + P.width() + px, b + ((P.top() + P.height() - b) - side) / 2, side,
              side);

        place(rows_[0], 0, 0, twips(rows_[0]).width(), rowHeight(this));
        const double rowH = twips(rows_[0]).height();
        const qint64 r = std::max<qint64>(1, static_cast<qint64>(std::floor((inner - 0) / rowH)));
        lblRowCount->setText(QStringLiteral("Number of rows: ") + QString::number(r));
        pitch_ = std::max(rowH, (inner - 0) / double(r));
        // Rows loaded before this pass stand at this pass's pitch, as wide as the first,
        // so that their columns stay under the headings and a row added later does not
        // overlap them when the selector's size has changed.
        for (int i = 1; i < rows_.count(); ++i)
            place(rows_[i], twips(rows_[0]).left(), twips(rows_[0]).top() + pitch_ * i, twips(rows_[0]).width(), rowH);
        SetupScrollbar();
        tabIndex_ = 0;
        rows_[0]->SetTabOrder(tabIndex_);
        {
            const bool guard = positionGuard_;
            positionGuard_ = true;
            vscPosition->setRange(0, 2);
            vscPosition->setValue(1);
            vscPosition->setSingleStep(1);
            vscPosition->setPageStep(1);
            positionGuard_ = guard;
        }
        // The edit flags stay; the buttons show the focused row's codes again.
        if (currentRow_ >= 0 && currentRow_ < rows_.count())
            showRowFocus(currentRow_);
    } catch (...) {
        reportTrapped(t);
        return;
    }
    // A caption that needs more room than its design size gets it now, and the pass
    // runs once more with the grown sizes: every pass ends in the same arrangement.
    if (!refitting_ && isVisible() && !forms::fitCaptions(this).isEmpty()) {
        refitting_ = true;
        layoutPass();
        refitting_ = false;
    }
    noteRoom();
}

void KvTextSel::SetupScrollbar()
{
    reporting("Tessaly/KvTextSel/SetupScrollbar", [&](automation::Trap&) {
        if (loadingRows_)
            return;
        // The rows' extent: one pitch below the last filled row.
        const double inner = innerHeight();
        const double content = twips(rows_[filled_ - 1]).top() + pitch_;
        const QRectF s = twips(picScroll);
        place(picScroll, s.left(), s.top(), s.width(), std::max(content, inner));
        if (content <= inner + 0.5) {
            vscScroll->hide();
            return;
        }
        const double max = std::nearbyint(content - inner);
        vscScroll->setRange(0, static_cast<int>(std::min(max, 2147483647.0)));
        vscScroll->setSingleStep(static_cast<int>(std::nearbyint(pitch_)));
        vscScroll->setPageStep(static_cast<int>(std::nearbyint(inner)));
        vscScroll->show();
    });
}

void KvTextSel::vscScroll_Change()
{
    reporting("Tessaly/KvTextSel/vscScroll_Change", [&](automation::Trap&) {
        const QRectF s = twips(picScroll);
        place(picScroll, s.left(), -double(vscScroll->value()), s.width(), s.height());
    });
}

void KvTextSel::UpdateSampleDisplay()
{
    if (loadingRows_ || !picContainer->isEnabled())
        return;
    Hourglass busy(this); // the pointer comes back on every path
    reporting("Tessaly/KvTextSel/UpdateSampleDisplay", [&](automation::Trap&) {
        // Without the shared formatter (its request failed and was reported) there is no preview.
        if (!LibraryTextFormatter())
            return;
        bool fresh = false;
        if (!preview_) {
            preview_ = std::make_unique<frmTextSample>();
            preview_->load();
            AttachPreview();
            fresh = true;
        } else if (!preview_->isLoaded()) {
            preview_->load();
            AttachPreview();
            fresh = true;
        }
        if (previewStale_ || fresh) {
            QList<bool> shown;
            QStringList desc, prefix, sep;
            getRequiredTextArrays(shown, desc, prefix, sep);
            preview_->RequiredTextArrays(shown, desc, prefix, sep);
            if (!fontName_.isEmpty())
                preview_->FontNameSetting(fontName_);
            if (fontSize_ != 0)
                preview_->FontSizeSetting(fontSize_);
            preview_->ShowSample();
            previewStale_ = false;
            // The keyboard focus comes back to the selector (its window in front again)
            // only while it is still inside it: a focus that went on to another control
            // meanwhile, or was never here, stays where it is.
            QWidget* f = window()->focusWidget();
            if (f && (f == this || isAncestorOf(f)))
                forms::setFocusToControl(this);
        }
    });
}

void KvTextSel::AttachPreview()
{
    reporting("Tessaly/KvTextSel/AttachPreview", [&](automation::Trap&) {
        QWidget* parentWindow = parentForm_ ? parentForm_.data() : window();
        preview_->textSelectorDetails(parentWindow, this, previewLines_);
        preview_->SetApplicationContext(LibraryFoundation());
    });
}

void KvTextSel::onFocusChanged(QWidget* old, QWidget* now)
{
    const bool wasIn = old && (old == this || isAncestorOf(old));
    const bool isIn = now && (now == this || isAncestorOf(now));
    if (!wasIn && isIn) {
        reporting("Tessaly/KvTextSel/UserControl_GotFocus", [&](automation::Trap&) { UpdateSampleDisplay(); });
    } else if (wasIn && !isIn && now) {
        reporting("Tessaly/KvTextSel/UserControl_LostFocus", [&](automation::Trap&) {
            if (preview_) {
                preview_->RemovePreview();
                preview_.reset();
            }
        });
    }
}

} // namespace tessaly
