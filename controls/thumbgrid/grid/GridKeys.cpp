// Keyboard navigation and keyboard selection.
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/thumbgrid/cell/KvTN.h"
#include "controls/thumbgrid/grid/GridInternals.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "platform/forms/Keys.h"

#include <QApplication>
#include <QScrollBar>
#include <QWhatsThis>

namespace tessaly {

void KvTNContainer::TNi_KeyDown(qint32 index, qint16& KeyCode, qint16 Shift)
{
    reporting("Tessaly/KvTNContainer/TNi_KeyDown", [&](automation::Trap&) {
        // The relaying cell is passed as the active object, so the key starts from that cell's
        // picture. Afterwards LastHoverCell_ is set to -1 whatever the key did, unless the call
        // throws.
        UserControl_KeyDown(KeyCode, Shift, cell(index));
        LastHoverCell_ = -1;
    });
}

// KeyCode is both input and output: it is set to 0 when the grid consumes the key. It keeps its
// value for keys the grid ignores, for Ctrl+A and a plain A, and for Space while the focused cell
// is editing.
void KvTNContainer::UserControl_KeyDown(qint16& KeyCode, qint16 Shift, QObject* active)
{
    using namespace forms;
    if (KeyCode == KeyF1) {
        // F1 is always consumed, even when no help text is found or showing it throws; the error
        // is cleared and nothing more happens.
        KeyCode = 0;
        // The What's-this text of the child that has the key.
        try {
            QWidget* w = qobject_cast<QWidget*>(active);
            if (!w)
                w = QApplication::focusWidget();
            if (w && !w->whatsThis().isEmpty())
                QWhatsThis::showText(w->mapToGlobal(QPoint(0, 0)), w->whatsThis(), w);
        } catch (...) {
            automation::Err().clear();
        }
        return;
    }
    verboseLine(QStringLiteral("Keystroke : ") + QString::number(KeyCode) + QStringLiteral(" Shift: ") +
                QString::number(Shift));
    // The start picture: the cell that has the key, else the picture whose cell last
    // had the focus. A key of nothing of this grid is dropped.
    const qint32 activeCell = cellIndexOf(active);
    // Only a cell of this grid or its scroll bar starts navigation; a key from the scroll bar
    // gives activeCell -1.
    if (activeCell < 0 && active != vsc_)
        return;
    // An unset image count is treated as 0.
    const qint32 count = ImageCount_.value_or(0);
    automation::Trap t(QStringLiteral("Tessaly/KvTNContainer/UserControl_KeyDown"));
    try {
        t.at(10);
        // From the scroll bar the start is FocusedImage_; from a cell it is that cell's picture.
        qint64 focus = activeCell >= 0 ? GetImageID(activeCell) : FocusedImage_;
        const qint64 oldFocus = focus;
        const qint64 value = vsc_->value();
        qint64 newValue = value;
        bool handled = true;
        // Steps in pictures: a row is Columns pictures, a page VisibleCells, whatever
        // the scroll bar's units are, so the focus stays on the page that shows.
        const qint64 row = qint64(vsc_->singleStep()) * ScrollMultiplier_;
        const qint64 pageSize = qint64(vsc_->pageStep()) * ScrollMultiplier_;
        const bool movement = KeyCode == KeyPageUp || KeyCode == KeyPageDown || KeyCode == KeyHome ||
                              KeyCode == KeyEnd || (KeyCode >= KeyLeft && KeyCode <= KeyDown);
        // An empty list has no selection: movement, Space and Ctrl+A change nothing.
        if (count <= 0 && (movement || KeyCode == KeySpace || KeyCode == KeyA)) {
            // Ctrl+A and a plain A on an empty list return with KeyCode untouched.
            if (movement || KeyCode == KeySpace)
                KeyCode = 0;
            return;
        }
        switch (KeyCode) {
        case KeySpace: {
            // For Space and A, handled is false, so the focus move and the selection code below
            // are skipped; Space with any modifier is consumed without toggling.
            handled = false;
            KvTN* c = cell(cellOf(qint32(oldFocus)));
            // While the focused cell's editor is open, Space is left unconsumed for the editor.
            if (c && c->Editing())
                break;
            if (Shift == 0) {
                const qint32 id = qint32(focus);
                // A plain Space toggles the focused picture. If it was selected it is removed;
                // otherwise it is added and becomes the anchor for a later Shift range.
                if (SelectedImages_.remove(id)) {
                    paintSelected(id, false);
                } else {
                    SelectedImages_.add(id);
                    SelectionAnchor_ = id;
                    paintSelected(id, true);
                }
                // A picture without a cell has no editor open: it is toggled all the same.
                if (c)
                    c->setFocus(Qt::OtherFocusReason);
            }
            KeyCode = 0;
            break;
        }
        case KeyA:
            handled = false;
            // Only Ctrl exactly, without Shift, selects all. All count pictures are selected, only
            // the visible cells that hold a picture are repainted, and the anchor goes to the last
            // picture.
            if (Shift == CtrlBit) {
                clearSelection();
                SelectedImages_.selectAll(count);
                for (qint32 i = 0; i < cellCount(); ++i)
                    if (FirstVisibleImage_ + i < count)
                        cells_[size_t(i)]->BackColor(SelectedColor_);
                SelectionAnchor_ = count - 1;
            }
            break;
        case KeyPageUp:
            newValue = value - vsc_->pageStep();
            focus -= pageSize;
            break;
        case KeyPageDown:
            newValue = value + vsc_->pageStep();
            focus += pageSize;
            break;
        case KeyHome:
            focus = 0;
            newValue = vsc_->minimum();
            break;
        case KeyEnd:
            focus = count - 1;
            newValue = vsc_->maximum();
            break;
        case KeyUp:
            focus -= row;
            // Arrow keys scroll by one step only when the new focus leaves the shown page,
            // FirstVisibleImage_ to FirstVisibleImage_ + VisibleCells - 1.
            if (focus < FirstVisibleImage_)
                newValue = value - vsc_->singleStep();
            break;
        case KeyDown:
            focus += row;
            if (focus >= qint64(FirstVisibleImage_) + page_.VisibleCells)
                newValue = value + vsc_->singleStep();
            break;
        case KeyLeft:
            focus -= 1;
            if (focus < FirstVisibleImage_)
                newValue = value - vsc_->singleStep();
            break;
        case KeyRight:
            focus += 1;
            if (focus >= qint64(FirstVisibleImage_) + page_.VisibleCells)
                newValue = value + vsc_->singleStep();
            break;
        default:
            handled = false;
            break;
        }
        if (!handled)
            return;

        t.at(20);
        if (KvTN* c = cell(cellOf(qint32(oldFocus))))
            c->HasFocus(false);
        // Clamping example: with 10 pictures, focus 8 and a page of 12, PageDown gives 20, which
        // is clamped to 9. Up from the first row gives a negative value, which is raised to the
        // scroll bar's minimum.
        if (focus < vsc_->minimum())
            focus = vsc_->minimum();
        else if (focus > count - 1)
            focus = count - 1;
        const qint32 f = qint32(focus);

        t.at(30);
        // With no modifier, the selection becomes the focused picture alone, and that picture
        // becomes the anchor.
        if (Shift == 0) {
            ExtendKey_ = 0;
            clearSelection();
            SelectedImages_.add(f);
            SelectionAnchor_ = f;
            paintSelected(f, true);
        } else if (Shift & ShiftBit) {
            // This is Shift without Ctrl, with a key other than the one that last extended.
            // Reversing Left/Right drops the anchor picture and moves the anchor one step toward
            // the new key, so the range shrinks. Any other change of key clears the selection and
            // starts afresh from the anchor.
            if (!(Shift & CtrlBit) && KeyCode != ExtendKey_) {
                const bool reverses = (KeyCode == KeyLeft && ExtendKey_ == KeyRight) ||
                                      (KeyCode == KeyRight && ExtendKey_ == KeyLeft);
                if (reverses) {
                    if (Selected(SelectionAnchor_) && cellOf(SelectionAnchor_) >= 0)
                        paintSelected(SelectionAnchor_, false);
                    SelectedImages_.remove(SelectionAnchor_);
                    SelectionAnchor_ += KeyCode == KeyLeft ? -1 : 1;
                } else {
                    clearSelection();
                }
            }
            // The range from SelectionAnchor_ to f is filled inclusively, in either direction.
            // Anchor 3 and f 6 add 3, 4, 5 and 6; anchor 6 and f 3 add the same pictures in
            // reverse. Only newly added pictures are repainted.
            if (SelectionAnchor_ >= 0) {
                const qint32 step = SelectionAnchor_ <= f ? 1 : -1;
                for (qint64 id = SelectionAnchor_;; id += step) {
                    if (SelectedImages_.add(qint32(id)))
                        paintSelected(qint32(id), true);
                    if (id == f)
                        break;
                }
            } else if (SelectedImages_.add(f)) {
                paintSelected(f, true);
            }
            // The anchor then follows the focus, so each Shift step extends from the last focused
            // picture.
            SelectionAnchor_ = f;
            // Only Left or Right is remembered as the extending key, and only when the selection
            // holds one picture or no key was remembered; other keys record 0.
            if (SelectedImages_.size() == 1 || ExtendKey_ == 0)
                ExtendKey_ = KeyCode == KeyLeft || KeyCode == KeyRight ? KeyCode : 0;
        } else if (Shift & CtrlBit) {
            ExtendKey_ = 0;
            // Ctrl alone adds the focused picture without clearing or toggling; an already
            // selected picture leaves the anchor where it was.
            if (SelectedImages_.add(f)) {
                SelectionAnchor_ = f;
                paintSelected(f, true);
            }
        } else {
            // Other modifier combinations move the focus but leave the selection as it is.
            ExtendKey_ = 0;
        }

        t.at(40);
        // The view stays when the scroll value would not change, including a step past an end the
        // bar already sits on. In that case the cell showing f gets the focus at once. Otherwise f
        // is kept in KeyFocusImage_ and the bar is moved, clamped into its range, and no cell is
        // focused here.
        const bool stays = newValue == value || (newValue > vsc_->maximum() && value == vsc_->maximum()) ||
                           (newValue < vsc_->minimum() && value == vsc_->minimum());
        if (stays) {
            KeyFocusImage_.reset();
            qint32 k = 0;
            if (isVisible(f, k)) {
                t.section(QStringLiteral("Focus ") + QString::number(KeyCode) + QStringLiteral(", ") +
                          QString::number(Shift) + QStringLiteral(", ") + QString::number(f) + QStringLiteral(", ") +
                          QString::number(k) + QStringLiteral(", ") + QString::number(cellCount()));
                KvTN* c = cells_[size_t(k)];
                // setFocus is called only on a shown cell; the focus mark is set either way.
                if (c->isVisible())
                    c->setFocus(Qt::OtherFocusReason);
                c->HasFocus(true);
            }
        } else {
            KeyFocusImage_ = f;
            vsc_->setValue(int(std::clamp<qint64>(newValue, vsc_->minimum(), vsc_->maximum())));
        }
        KeyCode = 0;
    } catch (...) {
        // On an error KeyCode keeps its value, and the error is reported through the trap.
        reportTrapped(t);
    }
}

} // namespace tessaly
