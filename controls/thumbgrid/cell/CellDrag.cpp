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
#include "controls/fundamentals/Trapping.h"
#include "controls/thumbgrid/Protocol.h"
#include "controls/thumbgrid/cell/KvTN.h"
#include "controls/thumbgrid/cell/KvTNEvents.h"
#include "platform/forms/DragDrop.h"

#include <QFileInfo>
#include <QPointer>

namespace tessaly {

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
        effect = forms::startFileDrag(this, forms::fileDropData(DraggedFiles_), quint32(allowed));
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
                    const QFileInfo info(f);
                    if (info.exists() || info.isSymLink())
                        continue;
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
