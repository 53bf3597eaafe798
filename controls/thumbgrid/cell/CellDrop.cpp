// The cell as a drop target: the drop effect of every drag-over and drop on its
// picture, its labels and its surface, and the drop handed to the grid as TNDragDrop
// with Before (the left half of the cell).
//
// The rules, in order: a drag without a file list gets no effect; the positional bit
// stays only while the grid's PositionalDrag is on (and a drag offers it only when it
// is a positional drag of this process); copy and move go when the current folder is
// not writable; then the keys (DropRules.h). A picture dragged onto its own cell gets
// nothing; a drag from outside the grid keeps only the positional bit under
// AllowInternalDragDropOnly; without positional drag the grid takes no drop of its
// own pictures; a folder of the folder tree is refused. A positional drag of the
// grid's own pictures is relayed to the grid (OLEDragOver), which shows the paste
// marker or scrolls. The drop repeats every refusal of the drag-over, and a file drop
// whose list holds no usable path (absolute, existing) is refused.
//
// The excluded cross takes no drops: a drag over it shows the no-drop pointer.
// Positions handed to the grid are twips from the cell's top-left corner.
#include "controls/fundamentals/Trapping.h"
#include "controls/thumbgrid/DropRules.h"
#include "controls/thumbgrid/Protocol.h"
#include "controls/thumbgrid/cell/KvTN.h"
#include "controls/thumbgrid/cell/KvTNEvents.h"
#include "platform/forms/DragDrop.h"
#include "platform/forms/Keys.h"
#include "platform/forms/Twips.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QPointer>

namespace tessaly {

namespace {

constexpr qint16 StateEnter = 0;
constexpr qint16 StateLeave = 1;
constexpr qint16 StateOver = 2;

} // namespace

void KvTN::dropRules(const QMimeData* data, qint32& Effect, qint16 Button, qint16 Shift, float x, float y,
                     qint16 State, bool atDrop)
{
    const QPointer<KvTN> alive(this);
    if (!events_) {
        Effect = 0;
        return;
    }
    qint32 origin = protocol::OriginNone;
    events_->GetDragOrigin(origin);
    bool positional = false;
    events_->isPositionalDragOn(positional);
    if (!alive)
        return;
    if ((Effect & protocol::EffectPositional) && !positional)
        Effect &= ~protocol::EffectPositional;
    const std::optional<QStringList> dropped = forms::droppedFiles(data);
    if (!dropped) {
        Effect = 0;
        return;
    }
    // Only absolute paths of existing items, their folders made canonical.
    const QStringList files = forms::trustedFileList(*dropped);
    QString name;
    events_->GetMyFilename(name);
    QString folder;
    events_->GetCurrentPath(folder);
    if (!alive)
        return;
    if (!droprules::folderTakesFiles(folder))
        Effect &= ~(protocol::EffectCopy | protocol::EffectMove);
    Effect = droprules::cellKeyRule(Effect, Shift, files, folder);
    bool allow = true;
    events_->CanDragFromOutside(allow);
    if (!alive)
        return;
    if (origin == protocol::OriginThumbGrid) {
        QString start;
        events_->GetDragStartFilename(start);
        if (!alive)
            return;
        if (start == folder + u'/' + name) {
            Effect = 0;
            return;
        }
    } else if (!allow) {
        Effect &= protocol::EffectPositional;
    }
    if (positional) {
        if (!atDrop && (Effect & protocol::EffectPositional) && origin == protocol::OriginThumbGrid) {
            qint16 button = Button;
            qint16 shift = Shift;
            float gx = x;
            float gy = y;
            qint16 state = State;
            relayedDragOver_ = true;
            events_->OLEDragOver(data, Effect, button, shift, gx, gy, state);
        }
    } else if (origin == protocol::OriginThumbGrid) {
        Effect = 0;
    }
    if (origin == protocol::OriginFolderTree)
        Effect = 0;
    // A file drop needs a path to take; a reorder of the grid's own pictures does not.
    if (atDrop && files.isEmpty() && !(positional && origin == protocol::OriginThumbGrid))
        Effect = 0;
}

void KvTN::OLEDragOver(const QMimeData* data, qint32& Effect, qint16 Button, qint16 Shift, float x, float y,
                       qint16 State)
{
    automation::Trap t(QStringLiteral("Tessaly/KvTN/OLEDragOver"));
    try {
        dropRules(data, Effect, Button, Shift, x, y, State, false);
    } catch (...) {
        passTrapped(t);
    }
}

void KvTN::OLEDragDrop(const QMimeData* data, qint32& Effect, qint16 Button, qint16 Shift, float x, float y)
{
    automation::Trap t(QStringLiteral("Tessaly/KvTN/OLEDragDrop"));
    try {
        const QPointer<KvTN> alive(this);
        relayedDragOver_ = false;
        dropRules(data, Effect, Button, Shift, x, y, StateOver, true);
        if (!alive || Effect == 0 || !events_)
            return;
        // The middle itself counts as after.
        bool Before = Width() / 2.0 > x;
        events_->TNDragDrop(data, Effect, Before);
    } catch (...) {
        passTrapped(t);
    }
}

bool KvTN::dragEventOf(QWidget* part, QEvent* e)
{
    const char* source = nullptr;
    const bool drop = e->type() == QEvent::Drop;
    if (part == pictureWidget())
        source = drop ? "Tessaly/KvTN/imgTN_OLEDragDrop" : "Tessaly/KvTN/imgTN_OLEDragOver";
    else if (part == lblDescription_)
        source = drop ? "Tessaly/KvTN/lblDescription_OLEDragDrop" : "Tessaly/KvTN/lblDescription_OLEDragOver";
    else if (part == lblSubTitle_)
        source = drop ? "Tessaly/KvTN/lblSubTitle_OLEDragDrop" : "Tessaly/KvTN/lblSubTitle_OLEDragOver";
    else if (part == this)
        source = drop ? "Tessaly/KvTN/UserControl_OLEDragDrop" : "Tessaly/KvTN/UserControl_OLEDragOver";
    else if (part == lblExclude_) {
        if (e->type() != QEvent::DragLeave)
            forms::answerDrag(static_cast<QDropEvent*>(e), 0);
        return true;
    } else {
        return false;
    }

    if (e->type() == QEvent::DragLeave) {
        // The grid learns that a positional drag it followed has left this cell.
        if (relayedDragOver_ && events_) {
            relayedDragOver_ = false;
            reporting(source, [&](automation::Trap&) {
                qint32 effect = 0;
                qint16 button = 0;
                qint16 shift = 0;
                float x = -1;
                float y = -1;
                qint16 state = StateLeave;
                events_->OLEDragOver(nullptr, effect, button, shift, x, y, state);
            });
        }
        return true;
    }

    auto* d = static_cast<QDropEvent*>(e);
    const QPointF at = part == this ? d->position() : QPointF(part->mapTo(this, QPointF(0, 0))) + d->position();
    const float x = static_cast<float>(at.x() * forms::TwipsPerPixel);
    const float y = static_cast<float>(at.y() * forms::TwipsPerPixel);
    const qint16 button = static_cast<qint16>(forms::buttonMask(d->buttons()));
    const qint16 shift = static_cast<qint16>(forms::keyStateOf(d->modifiers()));
    qint32 effect = static_cast<qint32>(forms::offeredEffects(d));
    const QPointer<KvTN> alive(this);
    reporting(source, [&](automation::Trap&) {
        if (drop)
            OLEDragDrop(d->mimeData(), effect, button, shift, x, y);
        else
            OLEDragOver(d->mimeData(), effect, button, shift, x, y,
                        e->type() == QEvent::DragEnter ? StateEnter : StateOver);
    });
    forms::answerDrag(d, static_cast<quint32>(effect));
    return true;
}

void KvTN::dragEnterEvent(QDragEnterEvent* e) { dragEventOf(this, e); }
void KvTN::dragMoveEvent(QDragMoveEvent* e) { dragEventOf(this, e); }
void KvTN::dragLeaveEvent(QDragLeaveEvent* e) { dragEventOf(this, e); }
void KvTN::dropEvent(QDropEvent* e) { dragEventOf(this, e); }

} // namespace tessaly
