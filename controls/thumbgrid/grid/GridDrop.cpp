// The grid as a drop target: the rules of its own surface, the cells' drops, the
// auto-scroll zones, the paste marker and the drop actions. See KvTNContainer.h.
#include "controls/fundamentals/Trapping.h"
#include "controls/thumbgrid/DropRules.h"
#include "controls/thumbgrid/Protocol.h"
#include "controls/thumbgrid/cell/KvTN.h"
#include "controls/thumbgrid/grid/GridInternals.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "platform/automation/FileNames.h"
#include "platform/forms/DragDrop.h"
#include "platform/forms/Twips.h"

#include <QDragEnterEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace tessaly {

namespace {

// The scroll bands are 250 twips deep at the top and the bottom of the grid. For a grid 3000 twips
// high, y in (0, 250) scrolls up and y in (2750, 3000) scrolls down.
constexpr double ScrollZoneTwips = 250;
constexpr double PasteMarkerTwips = 35;
// The state value that TNi_OLEDragOver treats as the pointer leaving a cell.
constexpr qint16 StateLeave = 1;

// Seconds since midnight, with a fraction: 12:00:00.500 gives 43200.5. The value falls back to 0
// at midnight.
float timeOfDay() { return static_cast<float>(QTime::currentTime().msecsSinceStartOfDay() / 1000.0); }

} // namespace

// ---- auto-scroll ----

bool KvTNContainer::dragScrollZone(double y, qint32& Effect)
{
    // The height is turned into twips because every caller passes y in twips: dragMoveEvent scales
    // the pointer position, and TNi_OLEDragOver adds the cell's top.
    const double h = height() * double(forms::TwipsPerPixel);
    // The bounds are strict, so y at exactly 0 or h ends the scroll. With h = 3000, y = 100 gives
    // -1, y = 2900 gives 1, and y = 1500 ends the scroll and returns false.
    if (y > 0 && y < ScrollZoneTwips)
        DragScrollDirection_ = -1;
    else if (y > h - ScrollZoneTwips && y < h)
        DragScrollDirection_ = 1;
    else {
        endDragScroll();
        return false;
    }
    // This flag keeps the timer stepping after each tick. Only endDragScroll clears it.
    dragScrollHeld_ = true;
    // A running countdown goes on, so that the steps keep their pace.
    if (!tmrDragScroll_->isActive()) {
        // The interval is at least 1 ms, even when the delay is zero or negative.
        tmrDragScroll_->setInterval(std::max(1, dragScrollDelay_));
        tmrDragScroll_->start();
    }
    // Effect is replaced only inside a band. Outside one, the caller's Effect is left as it was.
    Effect = protocol::EffectScroll;
    return true;
}

void KvTNContainer::endDragScroll()
{
    dragScrollHeld_ = false;
    tmrDragScroll_->stop();
}

// Each tick moves one singleStep, kept within 0 and the maximum. Any direction other than -1
// scrolls down.
void KvTNContainer::tmrDragScroll_Timer()
{
    verboseLine(QStringLiteral("Tessaly/KvTNContainer/tmrDragScroll_Timer"));
    reporting("Tessaly/KvTNContainer/tmrDragScroll_Timer", [&](automation::Trap&) {
        const QPointer<KvTNContainer> alive(this);
        if (DragScrollDirection_ == -1)
            vsc_->setValue(std::max(0, vsc_->value() - vsc_->singleStep()));
        else
            vsc_->setValue(std::min(vsc_->maximum(), vsc_->value() + vsc_->singleStep()));
        // setValue emits valueChanged, and its handlers may destroy the grid, so the timer is
        // touched only while the grid is alive.
        if (!alive)
            return;
        // The pointer rests in the zone: the platform sends no more moves, so the next
        // step comes from here.
        if (!dragScrollHeld_)
            tmrDragScroll_->stop();
    });
}

// ---- the paste marker ----

void KvTNContainer::tmrPicPaste_Timer()
{
    verboseLine(QStringLiteral("Tessaly/KvTNContainer/tmrPicPaste_Timer"));
    reporting("Tessaly/KvTNContainer/tmrPicPaste_Timer", [&](automation::Trap&) {
        // The marker stays hidden until the next cell drag-over shows it again and restarts the
        // timer.
        tmrPicPaste_->stop();
        picPastePosn_->hide();
    });
}

// x and Y are in twips, relative to the cell. The unnamed qint16 (the relay's Shift) is not used.
void KvTNContainer::TNi_OLEDragOver(qint32 index, const QMimeData* data, qint32& Effect, qint16, float x, float Y,
                                    qint16 state)
{
    reporting("Tessaly/KvTNContainer/TNi_OLEDragOver", [&](automation::Trap& t) {
        if (state == StateLeave) {
            // The positional drag left the cell: the next drag-over decides anew.
            endDragScroll();
            return;
        }
        // A drag that carries no files gets no marker and no scroll, and the time stamp is not
        // updated.
        if (!forms::droppedFiles(data))
            return;
        KvTN* c = cell(index);
        if (!c)
            return;
        t.at(10);
        const double left = c->x() * double(forms::TwipsPerPixel);
        const double top = c->y() * double(forms::TwipsPerPixel);
        // The cell-relative Y is turned into grid coordinates before the band test. Inside a band
        // no paste marker is drawn.
        if (!dragScrollZone(top + Y, Effect)) {
            t.at(20);
            // The marker sits in the column gap on the side of the pointer's half. Example: left
            // 1000, width 1200, gap 200. x = 500 (< 600) gives 900; x = 700 gives 2300.
            double edge = c->Width() / 2.0 > x ? left - page_.ColumnGap / 2.0 : left + c->Width() + page_.ColumnGap / 2.0;
            // The gap before the first column would be negative, so it is clamped to 0.
            if (edge < 0)
                edge = 0;
            picPastePosn_->setGeometry(forms::twipsToPixels(edge), forms::twipsToPixels(top),
                                       std::max(1, forms::twipsToPixels(PasteMarkerTwips)),
                                       forms::twipsToPixels(c->Height()));
            picPastePosn_->raise();
            picPastePosn_->show();
            if (!tmrPicPaste_->isActive())
                tmrPicPaste_->start();
        }
        // The stamp is refreshed in the bands too. Cells read it through getDragOverTimeStamp.
        DragOverTimeStamp_ = timeOfDay();
    });
}

// ---- drops ----

void KvTNContainer::TNi_TNDragDrop(qint32 index, const QMimeData* data, qint32& Effect, bool& Before)
{
    reporting("Tessaly/KvTNContainer/TNi_TNDragDrop", [&](automation::Trap& t) {
        endDragScroll();
        // Without positional drag, every cell drop is a file drop with the offered effect.
        if (!positionalDrag_) {
            DropFilesAndFolders(data, Effect);
            return;
        }
        t.at(10);
        // Only the grid's own pictures are reordered; files from elsewhere are files.
        qint32 origin = protocol::OriginNone;
        host().GetDragOrigin(origin);
        if (origin != protocol::OriginThumbGrid) {
            // Only the copy and move bits are passed on. If neither was offered, the drop does
            // nothing.
            const qint32 files = Effect & (protocol::EffectCopy | protocol::EffectMove);
            if (files != 0)
                DropFilesAndFolders(data, files);
            return;
        }
        if (SelectedImages_.isEmpty())
            return;
        t.at(20);
        // MenuIDs_ is overwritten with the selection. Before goes through a local so that the
        // host's answer is written back.
        MenuIDs_ = SelectedImages_.ids();
        bool before = Before;
        host().PositionalDrag(GetImageID(index), MenuIDs_, before);
        Before = before;
    });
}

void KvTNContainer::DropFilesAndFolders(const QMimeData* data, qint32 Effect)
{
    reporting("Tessaly/KvTNContainer/DropFilesAndFolders", [&](automation::Trap& t) {
        const QPointer<KvTNContainer> alive(this);
        // Each host call may re-enter and destroy the grid, hence the alive checks after them.
        host().SetDropTarget();
        if (!alive)
            return;
        t.at(10);
        QString folder;
        host().GetCurrentFolder(folder);
        if (!alive)
            return;
        // Only absolute paths of existing items, their folders made canonical.
        QStringList paths = forms::trustedFileList(forms::droppedFiles(data).value_or(QStringList()));
        // Only an effect of exactly EffectMove moves. Copy and move together copies.
        const bool move = Effect == protocol::EffectMove;
        // The counts are reset before the empty check, so a drop with no usable path leaves both
        // at zero. CopyMoveFiles counts each folder and file.
        CopyMoveFolderCount_ = 0;
        CopyMoveFileCount_ = 0;
        if (paths.isEmpty())
            return;
        t.at(20);
        // A conflict, an abandoned operation or a failed shell step skips both refreshes.
        if (!CopyMoveFiles(paths, folder, move) || !alive)
            return;
        t.at(30);
        // Moved or copied folders refresh the tree and files refresh the folder. A mixed drop does
        // both.
        if (CopyMoveFolderCount_ > 0)
            host().RefreshBrowserTree(folder);
        if (alive && CopyMoveFileCount_ > 0)
            host().RefreshFolder(folder);
    });
}

// ---- the grid's surface ----

void KvTNContainer::surfaceRules(const QMimeData* data, qint32& Effect, qint16 Shift, bool atDrop, bool& endNow,
                                 automation::Trap& t)
{
    const QPointer<KvTNContainer> alive(this);
    endNow = false;
    // In positional mode the surface itself takes nothing; only the cells do.
    if (positionalDrag_) {
        Effect = 0;
        return;
    }
    const std::optional<QStringList> dropped = forms::droppedFiles(data);
    if (!dropped) {
        Effect = 0;
        return;
    }
    t.section(QStringLiteral("vbCFFiles"));
    qint32 origin = protocol::OriginNone;
    host().GetDragOrigin(origin);
    if (!alive)
        return;
    // Drags from the folder tree are always refused. Outside drags are refused when internal-only
    // is set. endNow makes the drag-over skip the scroll bands.
    if (origin == protocol::OriginFolderTree ||
        (origin != protocol::OriginThumbGrid && allowInternalDragDropOnly_)) {
        Effect = 0;
        endNow = true;
        return;
    }
    // Only absolute paths of existing items, their folders made canonical.
    const QStringList files = forms::trustedFileList(*dropped);
    QString folder;
    host().GetCurrentFolder(folder);
    if (!alive)
        return;
    t.section(QStringLiteral("WStat"));
    // Copy and move are cleared when the folder cannot take files. Other bits, such as scroll,
    // stay.
    if (!droprules::folderTakesFiles(folder))
        Effect &= ~(protocol::EffectCopy | protocol::EffectMove);
    t.section(QStringLiteral("C1"));
    Effect = droprules::surfaceKeyRule(Effect, Shift, files, folder);
    t.section(QStringLiteral("C2"));
    // Files from the current folder or below it are not taken (the folder with its links
    // resolved; as given when they cannot be).
    if (!files.isEmpty()) {
        const QString real = fsname::realPath(folder);
        if (droprules::below(files.first(), real.isEmpty() ? folder : real))
            Effect = 0;
    }
    // At the drop, a list with no qualifying path gives 0, so nothing is dropped. During drag-over
    // the effect stands.
    if (atDrop && files.isEmpty())
        Effect = 0;
}

void KvTNContainer::UserControl_OLEDragOver(const QMimeData* data, qint32& Effect, qint16 Shift, float y)
{
    automation::Trap t(QStringLiteral("Tessaly/KvTNContainer/UserControl_OLEDragOver"));
    try {
        bool endNow = false;
        surfaceRules(data, Effect, Shift, false, endNow, t);
        if (endNow)
            return;
        t.section(QStringLiteral("Scroll"));
        dragScrollZone(y, Effect);
        DragOverTimeStamp_ = timeOfDay();
    } catch (...) {
        reportTrapped(t);
    }
}

void KvTNContainer::UserControl_OLEDragDrop(const QMimeData* data, qint32& Effect, qint16 Shift)
{
    reporting("Tessaly/KvTNContainer/UserControl_OLEDragDrop", [&](automation::Trap& t) {
        endDragScroll();
        bool endNow = false;
        // endNow is not needed here: every case that sets it has already set Effect to 0.
        surfaceRules(data, Effect, Shift, true, endNow, t);
        if (Effect != 0)
            DropFilesAndFolders(data, Effect);
    });
}

// Entering is answered as a move, so the drag gets an effect at once.
void KvTNContainer::dragEnterEvent(QDragEnterEvent* e) { dragMoveEvent(e); }

void KvTNContainer::dragMoveEvent(QDragMoveEvent* e)
{
    // The same variable carries the offered effects into the rules and the result back to
    // answerDrag.
    qint32 effect = static_cast<qint32>(forms::offeredEffects(e));
    UserControl_OLEDragOver(e->mimeData(), effect, static_cast<qint16>(forms::keyStateOf(e->modifiers())),
                            static_cast<float>(e->position().y() * forms::TwipsPerPixel));
    forms::answerDrag(e, static_cast<quint32>(effect));
}

void KvTNContainer::dragLeaveEvent(QDragLeaveEvent*) { endDragScroll(); }

void KvTNContainer::dropEvent(QDropEvent* e)
{
    qint32 effect = static_cast<qint32>(forms::offeredEffects(e));
    UserControl_OLEDragDrop(e->mimeData(), effect, static_cast<qint16>(forms::keyStateOf(e->modifiers())));
    forms::answerDrag(e, static_cast<quint32>(effect));
}

// ---- the mouse over the surface ----

void KvTNContainer::UserControl_MouseMove()
{
    reporting("Tessaly/KvTNContainer/UserControl_MouseMove", [&](automation::Trap&) {
        if (picHover_->isVisible())
            hideDetailsBox();
        // -1 means no cell is hovered, so the reset happens once per hover.
        if (HoverCell_ != -1) {
            if (KvTN* c = cell(HoverCell_))
                c->HoverReset();
            HoverCell_ = -1;
        }
    });
}

void KvTNContainer::mouseMoveEvent(QMouseEvent* e)
{
    UserControl_MouseMove();
    // The base class still receives the event after the hover state is cleared.
    QFrame::mouseMoveEvent(e);
}

// ---- the cells' questions and drops ----

void KvTNContainer::CellRelay::OLEDragOver(const QMimeData* data, qint32& Effect, qint16&, qint16& Shift, float& x,
                                           float& Y, qint16& state)
{
    // The cell's index is added. The relay's unnamed qint16 is dropped, and Shift fills the
    // parameter TNi_OLEDragOver ignores.
    grid_->TNi_OLEDragOver(index_, data, Effect, Shift, x, Y, state);
}

void KvTNContainer::CellRelay::TNDragDrop(const QMimeData* data, qint32& Effect, bool& Before)
{
    grid_->TNi_TNDragDrop(index_, data, Effect, Before);
}

void KvTNContainer::CellRelay::getDragOverTimeStamp(float& stamp)
{
    // The stamp is seconds since midnight from the last file drag-over, whether on a cell or on
    // the surface.
    reporting("Tessaly/KvTNContainer/TNi_getDragOverTimeStamp",
              [&](automation::Trap&) { stamp = grid_->DragOverTimeStamp_; });
}

} // namespace tessaly
