// The page fill and the deferred work.
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/thumbgrid/cell/KvTN.h"
#include "controls/thumbgrid/grid/GridInternals.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "platform/forms/Yield.h"
#include "platform/imaging/ImageControl.h"

#include <QScrollBar>
#include <QTimer>

#include <cstdlib>

namespace tessaly {


namespace {
// The outcome of a fill.
enum class Fill { Complete, Stopped };
} // namespace

void KvTNContainer::tmrNextFunction_Timer()
{
    verboseLine(QStringLiteral("Tessaly/KvTNContainer/tmrNextFunction_Timer"));
    if (Populating_) {
        // A fill runs: it stops when more than a row is left; this tick comes back.
        tmrNextFunction_->setInterval(50);
        PopulatePending_ = true;
        return;
    }
    tmrNextFunction_->stop();
    if (RequestedFirstImage_ != -1)
        FirstVisibleImage_ = RequestedFirstImage_;
    // An error of the deferred work is reported here and leaves the grid idle, ready
    // for the next request.
    reporting("Tessaly/KvTNContainer/tmrNextFunction_Timer", [&](automation::Trap& t) {
        t.at(10);
        if (NextFunction_ == fnSetScrollBar || SetUpNeeded_)
            SetScrollBar();
        else
            PopulateImages(false);
    });
}

void KvTNContainer::PopulateImages(bool ForceRefill)
{
    automation::Trap t(QStringLiteral("Tessaly/KvTNContainer/PopulateImages"));
    try {
        t.at(10);
        Populating_ = true;
        PopulatePending_ = false;
        CancelPopulate_ = false;
        if (!tmrDragScroll_->isActive())
            setCursor(Qt::WaitCursor);

        t.at(20);
        const qint32 first = FirstVisibleImage_;
        const qint32 n = lastCellOfPage();
        const qint32 columns = page_.Columns;
        const qint64 pageSize = qint64(vsc_->pageStep()) * ScrollMultiplier_;
        auto stopWanted = [&](qint64 left) { return (PopulatePending_ && left > columns) || CancelPopulate_; };

        Fill outcome = Fill::Complete;
        t.at(30);
        if (ForceRefill || FilledFirstImage_ == -1 || std::abs(qint64(FilledFirstImage_) - first) >= pageSize) {
            // Full refill.
            t.at(40);
            hideDetailsBox();
            for (qint32 i = 0; i < cellCount(); ++i) {
                KvTN* c = cells_[size_t(i)];
                clearCell(c, true);
                c->HasFocus(false);
                c->BackColor(BackColor_);
            }
            LastHoverCell_ = -1;
            t.at(50);
            for (qint32 i = 0; i <= n; ++i) {
                host().RequestID(first + i);
                if (stopWanted(qint64(n) - i)) {
                    outcome = Fill::Stopped;
                    break;
                }
            }
        } else {
            // A shift by d places: the cells move down after a step back (d > 0), up
            // after a step forward (d < 0, or d = 0); only the cells that come into view
            // are asked for: the first d after a step back, the last ones after a step
            // forward.
            const bool back = FilledFirstImage_ > first;
            const qint32 d = FilledFirstImage_ - first;
            t.at(back ? 60 : 80);
            if (LastHoverCell_ != -1)
                LastHoverCell_ += d;
            host().MakeInVisible();
            shiftCells(n, d);
            host().MakeVisible();
            t.at(back ? 70 : 90);
            for (qint32 i = 0; i <= n; ++i) {
                KvTN* c = cell(i);
                if (!c)
                    break;
                const bool comesIntoView = i - d < 0 || i - d > n;
                if (c->isHidden() || comesIntoView) {
                    if (stopWanted(back ? qint64(d) - i : qint64(n) - i)) {
                        outcome = Fill::Stopped;
                        break;
                    }
                    host().RequestID(first + i);
                }
            }
            // The cells after the page's last picture show nothing.
            if (outcome == Fill::Complete) {
                t.at(100);
                for (qint32 i = n + 1; i < cellCount(); ++i)
                    cells_[size_t(i)]->hide();
            }
        }

        if (outcome == Fill::Stopped) {
            // The next fill refills every cell. The pointer is restored as well: a fill
            // stopped for good (Hibernate, ShutDown) must not leave the hourglass.
            Populating_ = false;
            FilledFirstImage_ = -1;
            unsetCursor();
            return;
        }

        // Complete fill.
        qint32 focusCell = 0;
        if (KeyFocusImage_ && isVisible(*KeyFocusImage_, focusCell) && !cells_[size_t(focusCell)]->isHidden()) {
            t.at(110, QStringLiteral("Focus ex keystroke ") + QString::number(*KeyFocusImage_) + QStringLiteral(", ") +
                          QString::number(focusCell) + QStringLiteral(", ") + QString::number(cellCount()));
            KvTN* c = cells_[size_t(focusCell)];
            c->setFocus();
            c->HasFocus(true);
        }
        t.at(120);
        unsetCursor();
        FilledFirstImage_ = first;
        host().AdviseVisibleRange(first, static_cast<qint32>(std::min<qint64>(qint64(first) + page_.VisibleCells,
                                                                               ImageCount_.value_or(0))));
        HoverCell_ = -1;
        Populating_ = false;
    } catch (...) {
        // The grid stays able to fill: not busy, no half-filled page to reuse, the
        // normal pointer.
        Populating_ = false;
        FilledFirstImage_ = -1;
        unsetCursor();
        passTrapped(t);
    }
}

void KvTNContainer::SetTN(qint32 Id, imaging::ImageControl* thumbnail, const QString& desc, qint32 markVal,
                          const QVariant& SubTitle)
{
    bool shown = false;
    reporting("Tessaly/KvTNContainer/SetTN", [&](automation::Trap& t) {
        t.at(10);
        qint32 k = 0;
        // Only a picture of the visible page has a cell: an answer for a picture that
        // has left the page, for a surplus cell of a larger page or beyond the end of
        // the list is ignored.
        if (!isVisible(Id, k) || k >= page_.VisibleCells || Id >= ImageCount_.value_or(0))
            return;
        KvTN* c = cells_[size_t(k)];
        t.at(20);
        if (!thumbnail)
            automation::raise(automation::ErrObjectNotSet);
        c->Image(thumbnail->picture());
        t.at(30);
        c->description(desc);
        const bool none = !SubTitle.isValid() || SubTitle.isNull();
        c->SubTitle(none ? QString() : SubTitle.toString());
        t.at(40);
        c->BackColor(Selected(Id) ? SelectedColor_ : BackColor_);
        c->marker(markVal);
        c->SetMarkerColor(cellMarkerColor());
        t.at(50);
        c->show();
        shown = true;
    });
    // Scrolls, resizes, clicks and ticks that arrive during a fill run here.
    if (shown)
        forms::yield();
}

void KvTNContainer::shiftCells(qint32 last, qint32 by)
{
    // Every cell is read before it is written: from the end when the contents move
    // down, from the start when they move up.
    auto fill = [&](qint32 i) {
        KvTN* c = cell(i);
        if (!c)
            return;
        const qint32 from = i - by;
        if (from < 0 || from > last) {
            clearCell(c, true);
        } else if (KvTN* source = cell(from)) {
            c->SubTitle(source->SubTitle());
            c->description(source->description());
            c->Image(source->Image());
            c->BackColor(source->BackColor());
            c->marker(source->marker());
            c->show();
        }
    };
    if (by > 0)
        for (qint32 i = last; i >= 0; --i)
            fill(i);
    else
        for (qint32 i = 0; i <= last; ++i)
            fill(i);
}

bool KvTNContainer::CancelImageLoad()
{
    CancelPopulate_ = true;
    return !Populating_;
}

void KvTNContainer::Hibernate()
{
    Hibernating_ = true;
    CancelPopulate_ = true;
    tmrNextFunction_->stop();
    NextFunction_ = fnPopulateImages;
}

void KvTNContainer::WakeUp()
{
    Hibernating_ = false;
    startNextFunction();
}

void KvTNContainer::ShutDown() { CancelPopulate_ = true; }

} // namespace tessaly
