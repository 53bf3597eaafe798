// The grid's answers to a cell's drag: which files a drag carries (the whole
// selection, or the picture under the pointer when it is not selected), the allowed
// effects (no copy or move when a picture's file is unavailable), the drag origin
// and the positional setting passed between the cell and the host.
#include "controls/fundamentals/Trapping.h"
#include "controls/thumbgrid/cell/KvTN.h"
#include "controls/thumbgrid/grid/GridInternals.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"

#include <QPointer>

namespace tessaly {

void KvTNContainer::TNi_GetDraggedFiles(qint32 index, QStringList& Files, qint32& AllowedEffects)
{
    reporting("Tessaly/KvTNContainer/TNi_GetDraggedFiles", [&](automation::Trap& t) {
        const QPointer<KvTNContainer> alive(this);
        t.at(10);
        if (SelectionAnchor_ >= 0) {
            qint32 k = 0;
            if (isVisible(SelectionAnchor_, k) && k != index) {
                if (KvTN* c = cell(k))
                    c->HasFocus(false);
                if (KvTN* c = cell(index))
                    c->HasFocus(true);
            }
        }
        t.at(20);
        const qint32 dragged = GetImageID(index);
        if (!Selected(dragged)) {
            clearSelection();
            SelectionAnchor_ = dragged;
            SelectedImages_.add(dragged);
            if (KvTN* c = cell(index))
                c->BackColor(SelectedColor_);
        }
        t.at(30);
        Files.clear();
        QString folder;
        host().GetCurrentFolder(folder);
        if (!alive)
            return;
        const QList<qint32> ids = SelectedImages_.ids();
        Files.reserve(ids.size());
        for (qint32 id : ids) {
            QString name;
            host().getFileName(id, name);
            if (!alive)
                return;
            QString path = joinPath(folder, name);
            bool available = true;
            host().isFileAvailable(id, available, path);
            if (!alive)
                return;
            Files.append(path);
            if (!available)
                AllowedEffects &= 0x20;
        }
        t.at(40);
        QString name;
        host().getFileName(dragged, name);
        host().GetCurrentFolder(folder);
        if (!alive)
            return;
        // The separator is added even after a folder that ends with one; the drop side
        // builds the path under the pointer the same way.
        DragStartFilename_ = folder + u'/' + name;
    });
}

void KvTNContainer::CellRelay::GetDraggedFiles(QStringList& Files, qint32& AllowedEffects)
{
    grid_->TNi_GetDraggedFiles(index_, Files, AllowedEffects);
}

void KvTNContainer::CellRelay::GetDragStartFilename(QString& File)
{
    reporting("Tessaly/KvTNContainer/TNi_GetDragStartFilename",
              [&](automation::Trap&) { File = grid_->DragStartFilename_; });
}

void KvTNContainer::CellRelay::SetDragOrigin(qint32 Status)
{
    reporting("Tessaly/KvTNContainer/TNi_SetDragOrigin", [&](automation::Trap&) { grid_->host().SetDragOrigin(Status); });
}

void KvTNContainer::CellRelay::GetDragOrigin(qint32& Status)
{
    reporting("Tessaly/KvTNContainer/TNi_GetDragOrigin", [&](automation::Trap&) { grid_->host().GetDragOrigin(Status); });
}

void KvTNContainer::CellRelay::isPositionalDragOn(bool& positional)
{
    reporting("Tessaly/KvTNContainer/TNi_isPositionalDragOn",
              [&](automation::Trap&) { positional = grid_->positionalDrag_; });
}

} // namespace tessaly
