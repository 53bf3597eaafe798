// The page fill and the deferred work.
#include "controls/fundamentals/Global.h"
#include "controls/thumbgrid/Trapping.h"
#include "controls/thumbgrid/cell/KvTN.h"
#include "controls/thumbgrid/grid/GridInternals.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "platform/forms/Yield.h"
#include "platform/imaging/ImageControl.h"

#include <QScrollBar>
#include <QTimer>

#include <cstdlib>

namespace tessaly {

using thumbgrid::reporting;

namespace {
// The outcome of a fill.
enum class Fill { Complete, Stopped };
} // namespace

void KvTNContainer::tmrNextFunction_Timer()
{
    thumbgrid::verboseLine(QStringLiteral("Tessaly/KvTNContainer/tmrNextFunction_Timer"));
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
        const qint64 n64 = std::min<qint64>(VisibleCells_ - 1, qint64(ImageCount_.value_or(0)) - first - 1);
        const qint32 n = static_cast<qint32>(std::max<qint64>(-1, n64));
        const qint32 columns = Columns_;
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
        } else if (FilledFirstImage_ > first) {
            // Backward shift: the cells move down by d, the first d are asked for.
            t.at(60);
            const qint32 d = FilledFirstImage_ - first;
            if (LastHoverCell_ != -1)
                LastHoverCell_ += d;
            host().MakeInVisible();
            for (qint32 i = n; i >= 0; --i) {
                KvTN* c = cell(i);
                if (!c)
                    continue;
                if (i < d) {
                    clearCell(c, true);
                } else if (KvTN* from = cell(i - d)) {
                    c->SubTitle(from->SubTitle());
                    c->description(from->description());
                    c->Image(from->Image());
                    c->BackColor(from->BackColor());
                    c->marker(from->marker());
                    c->show();
                }
            }
            host().MakeVisible();
            t.at(70);
            for (qint32 i = 0; i <= n; ++i) {
                KvTN* c = cell(i);
                if (!c)
                    break;
                if (c->isHidden() || i < d) {
                    if (stopWanted(qint64(d) - i)) {
                        outcome = Fill::Stopped;
                        break;
                    }
                    host().RequestID(first + i);
                }
            }
        } else {
            // Forward shift (d may be 0): the cells move up by d, the last d are asked for.
            t.at(80);
            const qint32 d = first - FilledFirstImage_;
            if (LastHoverCell_ != -1)
                LastHoverCell_ -= d;
            host().MakeInVisible();
            for (qint32 i = 0; i <= n; ++i) {
                KvTN* c = cell(i);
                if (!c)
                    break;
                if (i > n - d) {
                    clearCell(c, true);
                } else if (KvTN* from = cell(i + d)) {
                    c->SubTitle(from->SubTitle());
                    c->description(from->description());
                    c->Image(from->Image());
                    c->BackColor(from->BackColor());
                    c->marker(from->marker());
                    c->show();
                }
            }
            host().MakeVisible();
            t.at(90);
            for (qint32 i = 0; i <= n; ++i) {
                KvTN* c = cell(i);
                if (!c)
                    break;
                if (c->isHidden() || i > n - d) {
                    if (stopWanted(qint64(n) - i)) {
                        outcome = Fill::Stopped;
                        break;
                    }
                    host().RequestID(first + i);
                }
            }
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
        host().AdviseVisibleRange(first, static_cast<qint32>(std::min<qint64>(qint64(first) + VisibleCells_,
                                                                               ImageCount_.value_or(0))));
        HoverCell_ = -1;
        Populating_ = false;
    } catch (...) {
        // The grid stays able to fill: not busy, no half-filled page to reuse, the
        // normal pointer.
        Populating_ = false;
        FilledFirstImage_ = -1;
        unsetCursor();
        thumbgrid::passTrapped(t);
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
        if (!isVisible(Id, k) || k >= VisibleCells_ || Id >= ImageCount_.value_or(0))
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
