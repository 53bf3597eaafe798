#pragma once
// The events of the thumbnail grid (KvTNContainer) to whoever places it, in order.
// The party above derives from this class, overrides what it answers and attaches
// itself with KvTNContainer::setEvents. Events are raised synchronously: the grid goes
// on after the handler has returned and reads the by-reference arguments then; a
// handler that does not answer leaves them as the grid set them. A handler may call
// back into the grid (SetTN inside RequestID).
//
// Id arrays (IDs, Files) hold the picture ids from their first element on.

#include "platform/automation/Export.h"

#include <QList>
#include <QString>

namespace tessaly {

class LUMORI_EXPORT KvTNContainerEvents {
public:
    virtual ~KvTNContainerEvents() = default;

    // 1. The content of picture Id is wanted: answer with SetTN, now or later.
    virtual void RequestID(qint32 Id) {}
    // 2. The marker bits of picture Id (1 in the album, 2 excluded, 4 flagged).
    virtual void RequestMarkers(qint32 Id, qint32& markers) {}
    virtual void getFileName(qint32 Id, QString& filename) {}
    virtual void getImageRotation(qint32 Id, qint32& rotation) {}
    virtual void GetCurrentFolder(QString& folderName) {}
    virtual void getImageDetails(qint32 Id, QString& details) {}
    virtual void MenuTNHit(qint32 IDOver, QList<qint32>& IDs, QString& MenuItem, bool& Cancel) {}
    virtual void MenuEditHit(qint32 IDOver, const QString& MenuItem) {}
    virtual void MenuTNRequest(qint32 IDOver, QList<qint32>& IDs) {}
    // 10, 11. After and before the grid redraws its page at once (a layout, a shift of
    // the cell contents).
    virtual void MakeVisible() {}
    virtual void MakeInVisible() {}
    virtual void TNSizeChange(qint32 Width, qint32 height) {}
    virtual void FileSystemAction(const QString& item, const QString& Dest, const QString& action) {}
    virtual void PositionalDrag(qint32 Id, QList<qint32>& Files, bool& Before) {}
    virtual void SubTitleChanged(qint32 Id, QString& newValue) {}
    virtual void SetDragOrigin(qint32 Status) {}
    virtual void GetDragOrigin(qint32& Status) {}
    virtual void isFileAvailable(qint32 Id, bool& available, QString& fileLocation) {}
    virtual void MakeFileAvailable(qint32 Id, bool& available, QString& fileLocation) {}
    // 20. After a complete page fill: the first picture of the page and one past its
    // last picture. Never after a fill that stopped early.
    virtual void AdviseVisibleRange(qint32 startingImage, qint32 endingImage) {}
    virtual void GetPossibleDragDropEffects(qint32& Effects) {}
    virtual void RefreshFolder(const QString& path) {}
    virtual void IsAlbumOpen(bool& Status) {}
    virtual void SetDropTarget() {}
    virtual void GetDropTarget(qint32& Status) {}
    virtual void RefreshBrowserTree(const QString& path) {}
    // 27. The picture's 32-bit id, so that lists longer than 32,767 flag the right one.
    virtual void FlagImage(qint32 Index, bool& CurrentSetting, bool& Cancel) {}
    // 28. The user abandoned a layout after running out of memory.
    virtual void OutOfMemory() {}
};

} // namespace tessaly
