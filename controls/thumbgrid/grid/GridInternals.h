#pragma once
// Private helpers of the grid shared by its source files.

#include "controls/thumbgrid/cell/KvTNEvents.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"

#include <QString>
#include <QWidget>

namespace tessaly {

namespace thumbgrid {
// The scroll bar's width (17 pixels).
inline constexpr qint32 ScrollBarWidthTwips = 255;
} // namespace thumbgrid

// PicPosition: the position hint shown beside the scroll bar while its thumb is dragged.
class KvTNContainer::HintBox : public QWidget {
public:
    explicit HintBox(QWidget* parent);
    // Clears the box and prints the text 110 twips from its left edge.
    void print(const QString& text);
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString text_;
};

// picInfo: the details text, drawn again by the shared formatter at every paint.
class KvTNContainer::InfoBox : public QWidget {
public:
    InfoBox(KvTNContainer* grid, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    KvTNContainer* grid_;
};

// The listener the grid attaches to each cell: the cell's events reach the grid with
// the cell's index in front of their own parameters.
class KvTNContainer::CellRelay : public KvTNEvents {
public:
    CellRelay(KvTNContainer* grid, qint32 index) : grid_(grid), index_(index) {}
    qint32 index() const { return index_; }

    // Selection, keys, hover and the full-screen view (GridInput.cpp, GridKeys.cpp,
    // GridHover.cpp).
    void Click(qint16& Shift) override { grid_->TNi_Click(index_, Shift); }
    void DblClick() override { grid_->TNi_DblClick(index_); }
    void RightMouse() override { grid_->TNi_RightMouse(index_); }
    void Hover(float& x, float& Y) override { grid_->TNi_Hover(index_, x, Y); }
    void HoverExit() override { grid_->TNi_HoverExit(index_); }
    void KeyDown(qint16& KeyCode, qint16 Shift) override { grid_->TNi_KeyDown(index_, KeyCode, Shift); }
    // The pop-up menu, the editors and drag and drop answer RightMouse, GetMyFilename,
    // GetDraggedFiles, GetDragStartFilename, TNDragDrop, OLEDragOver,
    // getDragOverTimeStamp, isPositionalDragOn, SetDragOrigin and GetDragOrigin.

    // The relays (GridInput.cpp).
    void GetMyFilename(QString& File) override;
    void GetCurrentPath(QString& path) override;
    void FileRenamed(const QString& OldName, const QString& NewName) override;
    void MakeVisible() override;
    void MakeInVisible() override;
    void SubTitleChanged(const QString& newTitle) override;
    void FileSystemAction(const QString& item, const QString& Dest, const QString& action) override;
    void GetPossibleDragDropEffects(qint32& Effects) override;
    void RefreshFolders() override;
    void CanDragFromOutside(bool& allow) override;
    void GetDropTarget(qint32& Status) override;
    void FlagImage(bool& CurrentSetting, bool& Cancel) override;
    void GetMyImageID(qint32& Id) override { Id = grid_->GetImageID(index_); }

    // The drag source's questions (GridDrag.cpp).
    void GetDraggedFiles(QStringList& Files, qint32& AllowedEffects) override;
    void GetDragStartFilename(QString& File) override;
    void SetDragOrigin(qint32 Status) override;
    void GetDragOrigin(qint32& Status) override;
    void isPositionalDragOn(bool& positional) override;

    // Drops (GridDrop.cpp).
    void OLEDragOver(const QMimeData* data, qint32& Effect, qint16& Button, qint16& Shift, float& x, float& Y,
                     qint16& state) override;
    void TNDragDrop(const QMimeData* data, qint32& Effect, bool& Before) override;
    void getDragOverTimeStamp(float& stamp) override;

private:
    KvTNContainer* grid_;
    qint32 index_;
};

} // namespace tessaly
