// The cell as a drag source: a left-button move on the picture drags the files of the
// grid's selection (at least the picture under the pointer) as a file list.
//
// Drags are Qt drags (XDND) of "text/uri-list" through the forms layer
// (forms::startFileDrag), which returns when the drag has ended with the effect the
// target reported. The grid announces the drag origin 1001 at the start and 0 at the
// end. After a plain move that no control of this program received, the dragged
// files that are gone from their place are reported as "File_DragMove" and the
// grid's folder is reread; files still in place (a target that copied after all, a
// read-only medium) are not reported.
//
// Pointer feedback: while the grid takes a positional drag (PositionalDrag on, the
// answer holds the positional bit, and the grid has handled a drag-over), the drag
// shows the positional pointer, and the cell keeps it until the pointer next moves
// over one of its labels. The forms layer calls the feedback with the effect word of
// every answer of a target of this process.
#include "controls/fundamentals/Trapping.h"
#include "controls/thumbgrid/Protocol.h"
#include "controls/thumbgrid/cell/KvTN.h"
#include "controls/thumbgrid/cell/KvTNEvents.h"
#include "platform/automation/FileNames.h"
#include "platform/forms/DragDrop.h"

#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <sys/stat.h>

namespace tessaly {

namespace {

// The positional pointer: an arrow beside a vertical insertion bar.
const QPixmap& positionalPointer()
{
    static const QPixmap pointer = [] {
        QPixmap p(32, 32);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        const QPointF arrow[] = {{1, 1}, {1, 17}, {5, 13}, {8, 20}, {10, 19}, {7, 12}, {12, 12}};
        g.setPen(QPen(Qt::white, 1));
        g.setBrush(Qt::black);
        g.drawPolygon(arrow, 7);
        g.fillRect(QRectF(18, 6, 4, 22), QColor(0x40, 0x00, 0x40));
        g.fillRect(QRectF(15, 6, 10, 2), QColor(0x40, 0x00, 0x40));
        g.fillRect(QRectF(15, 26, 10, 2), QColor(0x40, 0x00, 0x40));
        return p;
    }();
    return pointer;
}

} // namespace

void KvTN::imgTN_OLEGiveFeedback(qint32 Effect, bool& DefaultCursors)
{
    const QPointer<KvTN> alive(this);
    if (!events_)
        return;
    bool positional = false;
    events_->isPositionalDragOn(positional);
    if (!alive || !positional)
        return;
    if (!(Effect & protocol::EffectPositional))
        return;
    float stamp = 0;
    events_->getDragOverTimeStamp(stamp);
    if (!alive)
        return;
    if (stamp != 0) {
        DefaultCursors = false;
        setCursor(QCursor(positionalPointer(), 0, 0));
    }
}

void KvTN::startDrag()
{
    const QPointer<KvTN> alive(this);
    bool started = false;
    quint32 effect = 0;
    reporting("Tessaly/KvTN/imgTN_OLEStartDrag", [&](automation::Trap& t) {
        if (!events_)
            return;
        t.at(10);
        // Qt's default for a drag the program starts: copy and move.
        qint32 allowed = 3;
        events_->GetPossibleDragDropEffects(allowed);
        if (!alive)
            return;
        t.at(20);
        DraggedFiles_.clear();
        events_->GetDraggedFiles(DraggedFiles_, allowed);
        if (!alive)
            return;
        t.at(40);
        events_->SetDragOrigin(1001);
        started = true;
        if (!alive)
            return;
        t.at(50);
        effect = forms::startFileDrag(this, forms::fileDropData(DraggedFiles_), quint32(allowed),
                                      [this, alive](quint32 answer) {
                                          bool defaultCursors = true;
                                          if (alive)
                                              reporting("Tessaly/KvTN/imgTN_OLEGiveFeedback", [&](automation::Trap&) {
                                                  imgTN_OLEGiveFeedback(qint32(answer), defaultCursors);
                                              });
                                          return defaultCursors ? QPixmap() : positionalPointer();
                                      });
    });
    if (!alive || !started)
        return;
    reporting("Tessaly/KvTN/imgTN_OLECompleteDrag", [&](automation::Trap&) { OLECompleteDrag(effect); });
}

void KvTN::OLECompleteDrag(quint32 Effect)
{
    automation::Trap t(QStringLiteral("Tessaly/KvTN/OLECompleteDrag"));
    try {
        const QPointer<KvTN> alive(this);
        if (!events_)
            return;
        if (Effect == 2) {
            t.at(10);
            qint32 status = 0;
            events_->GetDropTarget(status);
            if (!alive)
                return;
            if (status == 0) {
                t.at(20);
                const QStringList files = DraggedFiles_;
                for (const QString& f : files) {
                    struct stat st {};
                    if (::lstat(fsname::encode(f).constData(), &st) == 0)
                        continue; // still there, under its own bytes
                    events_->FileSystemAction(f, QString(), protocol::ActionFileDragMove);
                    if (!alive)
                        return;
                }
                events_->RefreshFolders();
                if (!alive)
                    return;
            }
        }
        t.at(30);
        events_->SetDragOrigin(0);
    } catch (...) {
        passTrapped(t);
    }
}

} // namespace tessaly
