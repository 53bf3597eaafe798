// The grid's answers to its cells: click selection, focus, the double click with the
// full-screen view, the relays of the other cell events, the mouse wheel, and the
// life-cycle members ReadProperties and StopPendingWork.
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/thumbgrid/cell/KvTN.h"
#include "controls/thumbgrid/dialogs/FullScreenView.h"
#include "controls/thumbgrid/grid/GridInternals.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "platform/forms/Keys.h"
#include "platform/scripting/Paths.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <new>

namespace tessaly {

// ---- life cycle ----

void KvTNContainer::ReadProperties() { setRunningInDevelopment(InDevelopmentEnvironment()); }

// Cancels a running fill, drops any queued tick and any requested scroll position, and resets the
// deferred work to a plain populate.
void KvTNContainer::StopPendingWork()
{
    CancelPopulate_ = true;
    PopulatePending_ = false;
    tmrNextFunction_->stop();
    NextFunction_ = fnPopulateImages;
    SetUpNeeded_ = false;
    RequestedFirstImage_ = -1;
    // The old list is gone: until the next ImageCount nothing is asked for, and no
    // cell of it is taken over by a later fill.
    if (ImageCount_)
        ImageCount_ = 0;
    // With -1, the next PopulateImages takes the full-refill branch.
    FilledFirstImage_ = -1;
}

// ---- helpers ----

QString KvTNContainer::joinPath(const QString& folder, const QString& name) { return scripting::joinPath(folder, name); }

// Returns the page cell that shows picture Id, or -1 when that picture is not on the visible page.
qint32 KvTNContainer::cellOf(qint32 Id) const
{
    qint32 k = 0;
    return isVisible(Id, k) ? k : -1;
}

// Walks up the parent chain until it reaches the grid, so an object inside a cell, such as one of
// its line edits, maps to that cell. When nothing matches, the result is -1.
qint32 KvTNContainer::cellIndexOf(QObject* o) const
{
    for (; o && o != this; o = o->parent()) {
        for (qint32 i = 0; i < cellCount(); ++i)
            if (cells_[size_t(i)] == o)
                return i;
    }
    return -1;
}

// Only a picture shown on the page has a cell to recolour; the selection set itself is not touched
// here.
void KvTNContainer::paintSelected(qint32 Id, bool selected)
{
    if (KvTN* c = cell(cellOf(Id)))
        c->BackColor(selected ? SelectedColor_ : BackColor_);
}

void KvTNContainer::clearSelection()
{
    // Only the cells of the page can show a selection: they are coloured, not the
    // selected ids walked, so that ending a selection of millions costs a page.
    for (qint32 i = 0; i < cellCount(); ++i)
        if (Selected(FirstVisibleImage_ + i))
            cells_[size_t(i)]->BackColor(BackColor_);
    SelectedImages_.clear();
}

// Routes key, focus and wheel events of the cell and its current line edits through eventFilter.
// Line edits created after this call are not found by findChildren here.
void KvTNContainer::watchCell(KvTN* c)
{
    c->installEventFilter(this);
    for (QLineEdit* e : c->findChildren<QLineEdit*>())
        e->installEventFilter(this);
}

// ---- selection ----

void KvTNContainer::TNi_Click(qint32 index, qint16 Shift)
{
    reporting("Tessaly/KvTNContainer/TNi_Click", [&](automation::Trap& t) {
        t.at(10);
        const qint32 clicked = GetImageID(index);
        // A click resets the keyboard extend state and allows the hover box to reopen.
        ExtendKey_ = 0;
        LastHoverCell_ = -1;
        t.at(20);
        // When the anchor's picture is on the page, focus moves from its cell to the clicked cell.
        // With no anchor, the clicked cell simply takes focus.
        if (SelectionAnchor_ >= 0) {
            qint32 k = 0;
            if (isVisible(SelectionAnchor_, k) && k != index) {
                if (KvTN* c = cell(k))
                    c->HasFocus(false);
                if (KvTN* c = cell(index))
                    c->HasFocus(true);
            }
        } else if (KvTN* c = cell(index)) {
            c->HasFocus(true);
        }
        t.at(30);
        // Shift adds every id from the anchor to the clicked picture, in either direction, and
        // keeps earlier picks. add returns true only for a new id, so only new ones are repainted.
        // Example: anchor 5, clicked 2 gives step -1 and adds 5, 4, 3, 2. The anchor then moves to
        // the clicked picture.
        if (Shift & forms::ShiftBit) {
            if (SelectionAnchor_ >= 0) {
                const qint32 step = SelectionAnchor_ <= clicked ? 1 : -1;
                for (qint64 id = SelectionAnchor_;; id += step) {
                    if (SelectedImages_.add(qint32(id)))
                        paintSelected(qint32(id), true);
                    if (id == clicked)
                        break;
                }
            } else if (SelectedImages_.add(clicked)) {
                paintSelected(clicked, true);
            }
            SelectionAnchor_ = clicked;
        } else if (Shift & forms::CtrlBit) {
            // Ctrl toggles one picture, and the anchor moves only when it adds one.
            if (SelectedImages_.remove(clicked)) {
                paintSelected(clicked, false);
            } else {
                SelectedImages_.add(clicked);
                paintSelected(clicked, true);
                SelectionAnchor_ = clicked;
            }
        } else {
            // A plain click replaces the whole selection with the clicked picture.
            clearSelection();
            SelectedImages_.add(clicked);
            paintSelected(clicked, true);
            SelectionAnchor_ = clicked;
        }
    });
}

void KvTNContainer::SelectRange(qint32 start, qint32 finish)
{
    reporting("Tessaly/KvTNContainer/SelectRange", [&](automation::Trap&) {
        clearSelection();
        // A range covering the whole list is stored through selectAll rather than id by id.
        // Example: 1000 pictures with start 0 and finish 999 call selectAll(1000). When finish <
        // start, nothing is added.
        if (start == 0 && ImageCount_ && finish == *ImageCount_ - 1 && finish >= 0) {
            SelectedImages_.selectAll(finish + 1);
        } else {
            for (qint64 id = start; id <= finish; ++id)
                SelectedImages_.add(qint32(id));
        }
        SelectionAnchor_ = start;
        // Only the page's cells are recoloured; pictures off the page take their colour when they
        // are filled.
        for (qint32 i = 0; i < cellCount(); ++i)
            if (Selected(FirstVisibleImage_ + i))
                cells_[size_t(i)]->BackColor(SelectedColor_);
        if (KvTN* c = cell(cellOf(start)))
            c->HasFocus(true);
    });
}

void KvTNContainer::TNi_GotFocus(qint32 index)
{
    // Remembers the picture id, not the cell index, since cells are reused as the page scrolls.
    reporting("Tessaly/KvTNContainer/TNi_GotFocus", [&](automation::Trap&) { FocusedImage_ = GetImageID(index); });
}

void KvTNContainer::TNi_LostFocus(qint32 index)
{
    if (KvTN* c = cell(index))
        c->RemoveFocusIndicator();
}

// ---- the double click: the full-screen view ----

void KvTNContainer::TNi_DblClick(qint32 index)
{
    automation::Trap t(QStringLiteral("Tessaly/KvTNContainer/TNi_DblClick"));
    const QPointer<KvTNContainer> alive(this);
    try {
        t.at(10);
        // The wait pointer and the hover suppression hold while the host is asked for the file.
        // They are lifted at the end, after errors too, as long as the grid still exists.
        setCursor(Qt::WaitCursor);
        LastHoverCell_ = -1;
        HoverSuppressed_ = true;
        t.at(20);
        const qint32 Id = GetImageID(index);
        QString filename;
        qint32 rotation = 0;
        QString folderName;
        host().getFileName(Id, filename);
        if (!alive)
            return;
        host().getImageRotation(Id, rotation);
        if (!alive)
            return;
        host().GetCurrentFolder(folderName);
        if (!alive)
            return;
        t.at(30);
        // The view opens only when the host gives both a file name and a folder, and it leaves
        // available set to true.
        if (!filename.isEmpty() && !folderName.isEmpty()) {
            bool available = true;
            QString fileLocation = joinPath(folderName, filename);
            host().MakeFileAvailable(Id, available, fileLocation);
            if (!alive)
                return;
            if (available) {
                t.at(40);
                FullScreenView* view = FullScreenView::open(this);
                view->SetMaxMagnification(maxMagnification_);
                view->ImageFormatAddins(imageFormatAddins_);
                view->SetGammaCorrection(gammaCorrection_);
                view->LoadImage(fileLocation, rotation);
            }
        }
    } catch (const std::bad_alloc&) {
        automation::Err().clear();
        FoundationMsgbox(QStringLiteral("There is not enough free memory to to do this function.\n"
                                        "Close one or more programs and windows and then try again."),
                         16, QStringLiteral("Out of Memory"), QString(), 0);
    } catch (...) {
        const automation::Error e = t.capture();
        if (e.number == automation::ErrOutOfMemory) {
            automation::Err().clear();
            FoundationMsgbox(QStringLiteral("There is not enough free memory to to do this function.\n"
                                            "Close one or more programs and windows and then try again."),
                             16, QStringLiteral("Out of Memory"), QString(), 0);
        } else {
            reportTrapped(t);
        }
    }
    // The grid may have been destroyed during the host calls or the view, so nothing is touched
    // then.
    if (!alive)
        return;
    unsetCursor();
    HoverSuppressed_ = false;
}

// ---- the relays ----

void KvTNContainer::CellRelay::GetMyFilename(QString& File)
{
    reporting("Tessaly/KvTNContainer/TNi_GetMyFilename", [&](automation::Trap&) {
        // Each relay turns its cell index into the picture's id before asking the host.
        grid_->host().getFileName(grid_->GetImageID(index_), File);
    });
}

void KvTNContainer::CellRelay::GetCurrentPath(QString& path)
{
    reporting("Tessaly/KvTNContainer/TNi_GetCurrentPath", [&](automation::Trap&) {
        QString folderName;
        grid_->host().GetCurrentFolder(folderName);
        path = folderName;
    });
}

void KvTNContainer::CellRelay::FileRenamed(const QString& OldName, const QString& NewName)
{
    reporting("Tessaly/KvTNContainer/TNi_FileRenamed", [&](automation::Trap&) {
        grid_->host().FileSystemAction(OldName, NewName, QStringLiteral("File_Rename"));
        // Actions that change the picture reset LastHoverCell_, so the next hover fetches fresh
        // details.
        grid_->LastHoverCell_ = -1;
    });
}

void KvTNContainer::CellRelay::MakeVisible()
{
    reporting("Tessaly/KvTNContainer/TNi_MakeVisible", [&](automation::Trap&) {
        if (KvTN* c = grid_->cell(index_))
            c->show();
    });
}

void KvTNContainer::CellRelay::MakeInVisible()
{
    reporting("Tessaly/KvTNContainer/TNi_MakeInVisible", [&](automation::Trap&) {
        if (KvTN* c = grid_->cell(index_))
            c->hide();
    });
}

void KvTNContainer::CellRelay::SubTitleChanged(const QString& newTitle)
{
    reporting("Tessaly/KvTNContainer/TNi_SubTitleChanged", [&](automation::Trap&) {
        QString newValue = newTitle;
        grid_->host().SubTitleChanged(grid_->GetImageID(index_), newValue);
        grid_->LastHoverCell_ = -1;
    });
}

void KvTNContainer::CellRelay::FileSystemAction(const QString& item, const QString& Dest, const QString& action)
{
    reporting("Tessaly/KvTNContainer/TNi_FileSystemAction", [&](automation::Trap&) {
        grid_->host().FileSystemAction(item, Dest, action);
        grid_->LastHoverCell_ = -1;
    });
}

void KvTNContainer::CellRelay::GetPossibleDragDropEffects(qint32& Effects)
{
    grid_->host().GetPossibleDragDropEffects(Effects);
}

void KvTNContainer::CellRelay::RefreshFolders()
{
    QString folderName;
    grid_->host().GetCurrentFolder(folderName);
    grid_->host().RefreshFolder(folderName);
}

// Drops from outside are allowed unless the grid accepts internal drag and drop only.
void KvTNContainer::CellRelay::CanDragFromOutside(bool& allow) { allow = !grid_->allowInternalDragDropOnly_; }

void KvTNContainer::CellRelay::GetDropTarget(qint32& Status) { grid_->host().GetDropTarget(Status); }

void KvTNContainer::CellRelay::FlagImage(bool& CurrentSetting, bool& Cancel)
{
    // The picture's whole 32-bit id, so that long lists flag the right picture.
    grid_->host().FlagImage(grid_->GetImageID(index_), CurrentSetting, Cancel);
    grid_->LastHoverCell_ = -1;
}

// ---- Qt's events of the grid and its children ----

void KvTNContainer::wheelEvent(QWheelEvent* e)
{
    // The wheel scrolls by rows: one notch (120) is one row, as the scroll bar's
    // arrows step, in the direction the wheel turns. The finer steps of touch pads add
    // up to notches.
    if (vsc_->isHidden()) {
        // The event is ignored so that it passes on to the parent while there is nothing to
        // scroll.
        e->ignore();
        return;
    }
    e->accept();
    // Deltas are summed and only whole notches are applied, so the remainder keeps its sign.
    // Example: touch-pad steps of 40, 40, 40 reach 120 on the third and scroll one row; -250 gives
    // -2 notches and leaves -10. A positive delta (wheel turned away from the user) lowers the
    // value.
    wheelDelta_ += e->angleDelta().y();
    const int notches = wheelDelta_ / 120;
    wheelDelta_ -= notches * 120;
    if (notches != 0)
        vsc_->setValue(vsc_->value() - notches * vsc_->singleStep());
}

bool KvTNContainer::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        qint16 code = static_cast<qint16>(forms::virtualKeyCode(k->key()));
        // A key with no virtual code passes on untouched.
        if (code == 0 && k->key() != 0)
            return false;
        UserControl_KeyDown(code, static_cast<qint16>(forms::shiftMask(k->modifiers())), watched);
        // When the code is 0 after UserControl_KeyDown, the event is consumed; otherwise it goes
        // on to the watched widget.
        if (code == 0) {
            k->accept();
            return true;
        }
        return false;
    }
    case QEvent::FocusIn: {
        const qint32 i = cellIndexOf(watched);
        // Focus counts only when the watched object is the cell itself, not a line edit inside it.
        if (i >= 0 && cells_[size_t(i)] == watched)
            TNi_GotFocus(i);
        return false;
    }
    case QEvent::FocusOut: {
        const qint32 i = cellIndexOf(watched);
        if (i >= 0 && cells_[size_t(i)] == watched)
            TNi_LostFocus(i);
        return false;
    }
    case QEvent::Wheel:
        // A wheel turned over any watched child scrolls the grid by rows; on the scroll bar itself
        // the bar's own handling applies.
        if (watched != vsc_) {
            wheelEvent(static_cast<QWheelEvent*>(e));
            return true;
        }
        return false;
    default:
        return QFrame::eventFilter(watched, e);
    }
}

} // namespace tessaly
