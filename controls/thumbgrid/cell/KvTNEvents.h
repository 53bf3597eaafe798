#pragma once
// The events of a thumbnail cell (KvTN), in declaration order. The grid attaches one
// listener per cell, which puts the cell's index in front of these parameters.
// Events are raised synchronously; by-reference arguments carry the answer back, and
// an argument the listener leaves alone keeps the value the cell gave it.

#include "platform/automation/Export.h"

#include <QString>
#include <QStringList>

class QMimeData;

namespace tessaly {

class LUMORI_EXPORT KvTNEvents {
public:
    virtual ~KvTNEvents() = default;

    virtual void Click(qint16& Shift) {}
    virtual void DblClick() {}
    virtual void RightMouse() {}
    virtual void Hover(float& x, float& Y) {}
    virtual void HoverExit() {}
    virtual void GetDraggedFiles(QStringList& Files, qint32& AllowedEffects) {}
    virtual void GetMyFilename(QString& File) {}
    virtual void GetCurrentPath(QString& path) {}
    virtual void GetDragStartFilename(QString& File) {}
    virtual void TNDragDrop(const QMimeData* data, qint32& Effect, bool& Before) {}
    virtual void FileRenamed(const QString& OldName, const QString& NewName) {}
    virtual void OLEDragOver(const QMimeData* data, qint32& Effect, qint16& Button, qint16& Shift, float& x,
                             float& Y, qint16& state) {}
    virtual void getDragOverTimeStamp(float& stamp) {}
    virtual void MakeVisible() {}   // declared; the cell never raises it
    virtual void MakeInVisible() {} // declared; the cell never raises it
    virtual void isPositionalDragOn(bool& positional) {}
    virtual void SubTitleChanged(const QString& newTitle) {}
    virtual void KeyDown(qint16& KeyCode, qint16 Shift) {}
    virtual void SetDragOrigin(qint32 Status) {}
    virtual void GetDragOrigin(qint32& Status) {}
    virtual void FileSystemAction(const QString& item, const QString& Dest, const QString& action) {}
    virtual void GetPossibleDragDropEffects(qint32& Effects) {}
    virtual void RefreshFolders() {}
    virtual void CanDragFromOutside(bool& allow) {}
    virtual void GetDropTarget(qint32& Status) {}
    virtual void FlagImage(bool& CurrentSetting, bool& Cancel) {}
    // Which picture of the list the cell shows: the grid answers with its id. An editor
    // keeps it, with the folder and the file name, as the picture it was opened for.
    virtual void GetMyImageID(qint32& Id) {}
};

} // namespace tessaly
