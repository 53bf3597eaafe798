// The virtual list and its scroll bar.
#include "controls/fundamentals/Trapping.h"
#include "controls/thumbgrid/cell/KvTN.h"
#include "controls/thumbgrid/grid/GridGeometry.h"
#include "controls/thumbgrid/grid/GridInternals.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "platform/automation/Runtime.h"
#include "platform/forms/Twips.h"

#include <QFontMetricsF>
#include <QScrollBar>
#include <QTimer>

#include <cstdlib>
#include <limits>

namespace tessaly {


// Several calls made before the timer fires share one timeout, because a timer that is already
// running is left alone instead of being restarted.
void KvTNContainer::startNextFunction()
{
    // Enabling a running timer does not restart its countdown.
    if (!tmrNextFunction_->isActive())
        tmrNextFunction_->start();
}

// Resets the grid for a list of count pictures and leaves the work to the timer. NextFunction_ is
// set to fnSetScrollBar, with SetUpNeeded_ and PopulatePending_ raised, and startNextFunction arms
// the timer. Nothing is laid out or filled in this call.
void KvTNContainer::newList(qint32 count, bool newSelection)
{
    ImageCount_ = count;
    SelectionAnchor_ = -1;
    hideDetailsBox();
    // The new list is shown from its first picture, whatever position the old list had.
    RequestedFirstImage_ = 0;
    NextFunction_ = fnSetScrollBar;
    SetUpNeeded_ = true;
    // No cell of the previous list is taken over by the next fill.
    FilledFirstImage_ = -1;
    PopulatePending_ = true;
    startNextFunction();
    // The old selection is not cleared here. tmrNewFolder_Timer clears it when tmrNewFolder_
    // fires. With newSelection false or an empty list, the selection is kept.
    if (newSelection && count > 0)
        tmrNewFolder_->start();
}

void KvTNContainer::ImageCount(qint32 count)
{
    // The setter always replaces the list and asks for the selection to be cleared. Errors raised
    // inside are handled by reporting.
    reporting("Tessaly/KvTNContainer/ImageCount", [&](automation::Trap&) { newList(count, true); });
}

qint32 KvTNContainer::ImageCount() const
{
    qint32 result = 0;
    // ImageCount_ is optional, and an unset count reads as 0.
    reporting("Tessaly/KvTNContainer/ImageCount", [&](automation::Trap&) { result = ImageCount_.value_or(0); });
    return result;
}

void KvTNContainer::ModifyImageCount(qint32 count)
{
    // First tries to keep the current position and the filled cells by only adjusting the bar.
    // Only when ModifyScrollBar returns false does it rebuild with newList. That returns to the
    // top of the list but keeps the selection.
    reporting("Tessaly/KvTNContainer/ModifyImageCount", [&](automation::Trap& t) {
        t.at(10);
        if (ModifyScrollBar(count)) {
            // The count is stored only after the bar has accepted it.
            ImageCount_ = count;
            return;
        }
        t.at(20);
        newList(count, false);
    });
}

void KvTNContainer::SetScrollBar()
{
    // Asks gridgeometry::scrollBar for the bar's settings, using the count, the columns, the
    // visible cells and the current first picture. It applies them to vsc_ and then fills the
    // page.
    automation::Trap t(QStringLiteral("Tessaly/KvTNContainer/SetScrollBar"));
    try {
        t.at(10);
        // Raised before any setter that can move the bar's value, so the valueChanged signals
        // these setters send are ignored by vsc_Change.
        SettingScrollBar_ = true;
        FilledFirstImage_ = -1;
        // Without a cell size the page geometry is unknown. The set-up is then dropped, not kept
        // owed, because SetUpNeeded_ is cleared.
        if (!CellSizeKnown_) {
            SettingScrollBar_ = false;
            SetUpNeeded_ = false;
            return;
        }
        t.at(20);
        vsc_->setMinimum(0);
        t.at(30, QStringLiteral("scrollMultiplier"));
        const gridgeometry::ScrollBar s =
            gridgeometry::scrollBar(ImageCount_.value_or(0), page_.Columns, page_.VisibleCells, FirstVisibleImage_);
        // Bar units map to picture indices through ScrollMultiplier_. With a multiplier of 3, bar
        // value 10 asks for picture 30 (see vsc_Change).
        ScrollMultiplier_ = s.ScrollMultiplier;
        t.at(40, QStringLiteral("SmallChange"));
        vsc_->setSingleStep(s.SmallChange);
        t.at(50, QStringLiteral("LargeChange"));
        vsc_->setPageStep(s.LargeChange);
        t.at(60, QStringLiteral("max"));
        // The maximum is set before the value. Otherwise QScrollBar would clamp the new value to
        // the old range.
        vsc_->setMaximum(s.Max);
        t.at(70, QStringLiteral("FirstVisibleImage"));
        vsc_->setValue(s.Value);
        // The geometry may move the first visible picture, and the field takes its answer.
        FirstVisibleImage_ = s.FirstVisibleImage;
        t.at(80, QStringLiteral("Visible"));
        vsc_->setVisible(s.Visible);
        // Raised above its sibling cells so they do not cover it.
        if (s.Visible)
            vsc_->raise();
        // Cleared only once every setter has succeeded. On the catch path SetUpNeeded_ stays set.
        SetUpNeeded_ = false;
        SettingScrollBar_ = false;
        t.at(90);
        PopulateImages(false);
    } catch (...) {
        // The bar's changes count again; the set-up stays owed.
        SettingScrollBar_ = false;
        passTrapped(t);
    }
}

bool KvTNContainer::ModifyScrollBar(qint32 newCount)
{
    // Returns true only when the new maximum fits in an int and has been applied. The multiplier
    // and the bar's value are left as they were.
    automation::Trap t(QStringLiteral("Tessaly/KvTNContainer/ModifyScrollBar"));
    bool result = false;
    try {
        t.at(10);
        SettingScrollBar_ = true;
        const qint64 n = gridgeometry::scrollMax(newCount, page_.VisibleCells, ScrollMultiplier_);
        // A maximum beyond int range makes this return false, and the caller then rebuilds the
        // list.
        if (n <= std::numeric_limits<int>::max()) {
            vsc_->setMaximum(static_cast<int>(n));
            // A list that grew beyond the page (or shrank within it) shows (or hides)
            // the bar, so that every picture stays reachable.
            vsc_->setVisible(CellSizeKnown_ && page_.VisibleCells > 0 &&
                             qint64(newCount) > qint64(vsc_->pageStep()) * ScrollMultiplier_);
            result = true;
        }
        SettingScrollBar_ = false;
    } catch (...) {
        SettingScrollBar_ = false;
        passTrapped(t);
    }
    return result;
}

void KvTNContainer::vsc_Change(int value)
{
    // Ignores the changes that SetScrollBar and ModifyScrollBar make themselves.
    if (SettingScrollBar_)
        return;
    reporting("Tessaly/KvTNContainer/vsc_Change", [&](automation::Trap& t) {
        t.at(10);
        if (!picHover_->isHidden()) {
            picHover_->hide();
            if (KvTN* c = cell(HoverCell_))
                c->HoverReset();
            HoverCell_ = -1;
        }
        t.at(20);
        vsc_->setEnabled(false);
        vsc_->setEnabled(true);
        tmrScrollHint_->stop();
        PicPosition_->hide();
        t.at(30);
        // The multiplication is done in 64 bits, so it cannot overflow before the cast.
        RequestedFirstImage_ = static_cast<qint32>(qint64(value) * ScrollMultiplier_);
        NextFunction_ = fnPopulateImages;
        const qint64 d = qint64(RequestedFirstImage_) - FirstVisibleImage_;
        // The page step is compared here against a distance in pictures. With a page step of 12
        // and a first picture of 100, a request for 106 (d = 6) marks a pending fill. A request
        // for 95 (d = -5) or 112 (d = 12) cancels the fill instead.
        if (std::abs(d) >= vsc_->pageStep() || d < 0)
            CancelPopulate_ = true;
        else
            PopulatePending_ = true;
        t.at(40);
        startNextFunction();
    });
}

void KvTNContainer::vsc_Scroll(int position)
{
    // Runs while the thumb is dragged, since tracking is off. It shows the name of the picture at
    // the thumb beside the bar. Each move restarts tmrScrollHint_, whose handler hides the box.
    reporting("Tessaly/KvTNContainer/vsc_Scroll", [&](automation::Trap& t) {
        t.at(10);
        QString filename;
        // The position is converted in 64 bits before it becomes a picture index.
        host().getFileName(static_cast<qint32>(qint64(position) * ScrollMultiplier_), filename);
        t.at(20);
        const QFontMetricsF fm(PicPosition_->font(), PicPosition_);
        // The text width is converted to twips and rounded half to even.
        const double w = automation::roundHalfEven(fm.horizontalAdvance(filename) * forms::TwipsPerPixel);
        tmrScrollHint_->stop();
        t.at(30);
        // The box slides along the bar from 220 twips below its top to 220 twips above
        // its bottom.
        const double barHeight = forms::pixelsToTwips(vsc_->height());
        // A maximum of 0 would divide by zero, so the box is then placed at the top.
        const double fraction = vsc_->maximum() > 0 ? double(position) / vsc_->maximum() : 0.0;
        // For example, a bar 3000 twips high with the thumb halfway gives 0.5 × 2560 + 220 = 1500
        // twips.
        const double top = fraction * (barHeight - 440) + 220;
        // The box sits left of the bar, at its current width. It is then made as wide as the text
        // plus 220 twips.
        PicPosition_->setGeometry(vsc_->x() - PicPosition_->width(),
                                  vsc_->y() + forms::twipsToPixels(top),
                                  forms::twipsToPixels(w + 220), PicPosition_->height());
        t.at(40);
        PicPosition_->print(filename);
        PicPosition_->show();
        PicPosition_->raise();
        tmrScrollHint_->start();
    });
}

void KvTNContainer::tmrScrollHint_Timer()
{
    verboseLine(QStringLiteral("Tessaly/KvTNContainer/tmrScrollHint_Timer"));
    reporting("Tessaly/KvTNContainer/tmrScrollHint_Timer", [&](automation::Trap&) {
        tmrScrollHint_->stop();
        PicPosition_->hide();
    });
}

void KvTNContainer::tmrNewFolder_Timer()
{
    verboseLine(QStringLiteral("Tessaly/KvTNContainer/tmrNewFolder_Timer"));
    reporting("Tessaly/KvTNContainer/tmrNewFolder_Timer", [&](automation::Trap&) {
        // Stopping the timer here makes each start of tmrNewFolder_ clear the selection once.
        tmrNewFolder_->stop();
        SelectedImages_.clear();
    });
}

} // namespace tessaly
