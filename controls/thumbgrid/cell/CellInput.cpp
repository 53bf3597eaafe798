// The cell's mouse, keyboard, focus and hover input.
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/thumbgrid/cell/KvTN.h"
#include "controls/thumbgrid/cell/KvTNEvents.h"
#include "controls/thumbgrid/Protocol.h"
#include "platform/forms/Keys.h"
#include "platform/forms/Passes.h"
#include "platform/forms/Twips.h"
#include "platform/forms/Yield.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace tessaly {

namespace {
// Positions handed to the host are in twips; Tpp turns pixel positions into twips.
constexpr double Tpp = forms::TwipsPerPixel;
} // namespace

bool KvTN::hoverArmed() const { return tmrHover_->isActive(); }
bool KvTN::markerHelpArmed() const { return tmrMarkerHelp_->isActive(); }
bool KvTN::markerHelpShown() const { return !lblMarkerHelp_->isHidden(); }
bool KvTN::flagShown() const { return !lblFlagged_->isHidden(); }

// lastButton_ gates ControlClicked, secondClickRule and the editor openers, which act only on the
// left button (mask 1).
void KvTN::record(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    lastButton_ = static_cast<qint16>(forms::buttonMask(button));
    lastShift_ = static_cast<qint16>(forms::shiftMask(modifiers));
}

// The hover is marked as shown and its timer stopped, so no hover pops up with the menu.
// RightMouse is raised after the yield only if the cell still exists and still has its events
// object.
void KvTN::rightPressSequence()
{
    const QPointer<KvTN> alive(this);
    hoverShown_ = true;
    tmrHover_->stop();
    if (events_)
        events_->HoverExit();
    forms::yield();
    if (alive && events_)
        events_->RightMouse();
}

void KvTN::ControlClicked()
{
    automation::Trap t(QStringLiteral("Tessaly/KvTN/ControlClicked"));
    try {
        if (lastButton_ != 1)
            return;
        hoverShown_ = true;
        tmrHover_->stop();
        // Click takes its argument by reference, so it gets a local copy and lastShift_ stays
        // unchanged.
        qint16 shift = lastShift_;
        if (events_)
            events_->Click(shift);
    } catch (...) {
        passTrapped(t);
    }
}

// A left click on a label only remembers the label's name. A second left click on the same label,
// with no other label clicked between, opens its editor. Any other button clears the memory, as
// does the focus arriving (focusInEvent). Only the name "lblDescription" selects the rename
// editor; every other name opens the sub-title editor.
void KvTN::secondClickRule(const QString& name)
{
    if (lastButton_ != 1) {
        lastClickedLabel_.clear();
        return;
    }
    if (lastClickedLabel_ == name) {
        lastClickedLabel_.clear();
        openEditor(name == QLatin1String("lblDescription") ? Editor::Description : Editor::SubTitle);
    } else {
        lastClickedLabel_ = name;
    }
}

void KvTN::clicked(QObject* control)
{
    // The click handlers of the labels, the marker help and the surface have no trap
    // of their own: what ControlClicked passes on is reported as the picture's click
    // reports it, so that it never ends the program.
    const QPointer<KvTN> alive(this);
    reporting("Tessaly/KvTN/imgTN_Click", [&](automation::Trap&) {
        // The picture, the surface and the marker help only raise Click. The labels then also run
        // the second-click rule, but only if Click left the cell alive.
        if (control == pictureWidget() || control == this || control == lblMarkerHelp_) {
            ControlClicked();
        } else if (control == lblDescription_ || control == lblSubTitle_) {
            ControlClicked();
            if (alive)
                secondClickRule(control->objectName());
        }
    });
}

void KvTN::doubleClicked(QObject* control)
{
    const QPointer<KvTN> alive(this);
    // The hover flag and timer are set again after each call out. Whatever ran during the yield or
    // inside DblClick, the cell ends with the hover marked as shown and not armed.
    if (control == pictureWidget()) {
        reporting("Tessaly/KvTN/imgTN_DblClick", [&](automation::Trap&) {
            hoverShown_ = true;
            tmrHover_->stop();
            if (events_)
                events_->HoverExit();
            forms::yield();
            if (!alive)
                return;
            hoverShown_ = true;
            tmrHover_->stop();
            if (events_)
                events_->DblClick();
            if (!alive)
                return;
            hoverShown_ = true;
            tmrHover_->stop();
        });
    } else if (control == this) {
        reporting("Tessaly/KvTN/UserControl_DblClick", [&](automation::Trap&) {
            hoverShown_ = true;
            tmrHover_->stop();
            if (events_)
                events_->DblClick();
        });
    } else if (control == lblDescription_) {
        // A label's double-click goes straight to the editor. The opener still requires
        // lastButton_ to be 1, recorded by the press before it.
        openEditor(Editor::Description);
    } else if (control == lblSubTitle_) {
        openEditor(Editor::SubTitle);
    }
}

void KvTN::imgTN_MouseMove(qint32 button, double x, double y)
{
    reporting("Tessaly/KvTN/imgTN_MouseMove", [&](automation::Trap&) {
        if (Editing()) {
            tmrHover_->stop();
            return;
        }
        const double w = pictureWidget()->width() * Tpp;
        const double h = pictureWidget()->height() * Tpp;
        // The hover arms only inside a zone inset by 15% of the picture's size on each side.
        // Example: a 1500-twip wide picture arms between x = 225 and x = 1275.
        const double mx = 0.15 * w;
        const double my = 0.15 * h;
        if (!hoverShown_) {
            if (button != 0) {
                tmrHover_->stop();
            } else if (mx < x && x < w - mx && my < y && y < h - my) {
                // A running countdown is not restarted by further moves, but the stored position
                // follows the pointer, so Hover reports the last one.
                if (!tmrHover_->isActive())
                    tmrHover_->start();
                hoverX_ = x;
                hoverY_ = y;
            } else {
                tmrHover_->stop();
            }
        } else if (button == 0) {
            // Once a hover has been shown, leaving the inner zone with no button ends it and lets
            // the timer arm again. A position of exactly 0, which the Leave handler sends, counts
            // as leaving.
            if (x < mx || x > w - mx || y < my || y > h - my || x == 0 || y == 0) {
                const QPointer<KvTN> alive(this);
                hoverShown_ = false;
                if (events_)
                    events_->HoverExit();
                forms::yield();
                if (!alive)
                    return;
            }
        }
        // The drag start.
        if (button == 1) {
            // A left-button move more than 150 twips from the press point starts a drag. Any move
            // without the left button resets the press point to -1000.
            const double d = std::hypot(mouseDownX_ - x, mouseDownY_ - y);
            if (d > 150)
                startDrag();
        } else {
            mouseDownX_ = -1000;
            mouseDownY_ = -1000;
        }
    });
}

void KvTN::tmrHover_Timer()
{
    verboseLine(QStringLiteral("Tessaly/KvTN/tmrHover_Timer"));
    reporting("Tessaly/KvTN/tmrHover_Timer", [&](automation::Trap&) {
        // hoverX_ and hoverY_ are relative to the picture; adding its offset in twips makes the
        // reported point relative to the cell.
        float x = static_cast<float>(pictureWidget()->x() * Tpp + hoverX_);
        float y = static_cast<float>(pictureWidget()->y() * Tpp + hoverY_);
        const QPointer<KvTN> alive(this);
        if (events_)
            events_->Hover(x, y);
        if (!alive)
            return;
        // After firing, the timer is stopped and hoverShown_ is set, so the hover fires once until
        // the pointer leaves the zone.
        tmrHover_->stop();
        hoverShown_ = true;
    });
}

void KvTN::UserControl_MouseMove(double x, double y)
{
    reporting("Tessaly/KvTN/UserControl_MouseMove", [&](automation::Trap&) {
        tmrHover_->stop();
        if (Editing()) {
            tmrMarkerHelp_->stop();
            lblMarkerHelp_->hide();
            return;
        }
        // x and y arrive in pixels, and Height() is divided by Tpp to match them. d is the
        // distance from the cell's bottom-left corner. Example: 10 right of and 10 above the
        // corner gives d ≈ 14.1, which arms the marker help.
        const double d = std::hypot(x, Height() / Tpp - y);
        if (6 < d && d < 30) {
            // Setting the interval restarts the countdown.
            tmrMarkerHelp_->start(500);
        } else {
            tmrMarkerHelp_->stop();
            lblMarkerHelp_->hide();
        }
    });
}

bool KvTN::UserControl_KeyDown(qint32 keyCode, qint32 shift)
{
    bool taken = false;
    bool raised = false;
    const QPointer<KvTN> alive(this);
    reporting("Tessaly/KvTN/UserControl_KeyDown", [&](automation::Trap&) {
        if (keyCode == forms::KeyF2) {
            lastButton_ = 1;
            // F2 opens the rename editor in file-name mode and the sub-title editor otherwise. The
            // key code is then zeroed, so neither later branch sees it.
            openEditor(fileNameMode_ ? Editor::Description : Editor::SubTitle);
            keyCode = 0;
            taken = true;
        }
        if (!alive)
            return;
        if (keyCode == forms::KeyF && !Editing()) {
            // The host gets the current flag state with cancel preset to true. Only when the host
            // clears cancel is its returned state applied to the flag label and the MarkerFlagged
            // bit. The F key is taken either way.
            bool current = !lblFlagged_->isHidden();
            bool cancel = true;
            if (events_)
                events_->FlagImage(current, cancel);
            if (!alive)
                return;
            if (!cancel) {
                lblFlagged_->setVisible(current);
                if (current) {
                    markerBits_ |= protocol::MarkerFlagged;
                    lblFlagged_->raise();
                } else {
                    markerBits_ &= ~protocol::MarkerFlagged;
                }
            }
            taken = true;
        } else if (keyCode != 0 && !Editing()) {
            qint16 code = static_cast<qint16>(keyCode);
            if (events_)
                events_->KeyDown(code, static_cast<qint16>(shift));
            raised = true;
        }
        if (!raised && alive && !Editing())
            setFocus(Qt::OtherFocusReason);
    });
    return taken;
}

// ---- Qt's input events ----

bool KvTN::eventFilter(QObject* watched, QEvent* e)
{
    // These are the cell's parts whose input is handled here; anything else goes to the base
    // filter.
    const bool child = watched == pictureWidget() || watched == lblDescription_ || watched == lblSubTitle_ ||
                       watched == lblExclude_ || watched == lblMarkerHelp_ || watched == lblFlagged_;
    if (watched == txtDescription_ && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Keys reach the cell before its edit box.
        const QPointer<KvTN> alive(this);
        const qint32 code = forms::virtualKeyCode(k->key());
        // A key the cell takes (F2, or F outside editing) is swallowed before the edit box sees
        // it. Otherwise Escape and Enter go to the editor's own key rule, if the cell survived.
        if (UserControl_KeyDown(code, forms::shiftMask(k->modifiers())))
            return true;
        return alive && txtDescription_KeyDown(code);
    }
    if (watched == txtDescription_ && e->type() == QEvent::FocusOut) {
        // The lost focus commits; a commit already running (a message box took the
        // focus) makes this one do nothing. Lost inside a pass (the cell hidden by the
        // grid's layout), the commit waits for the pass's end, where it can ask.
        if (forms::inPass())
            commitAfterPass();
        else
            commitEditor();
        // Returning false lets the edit box process the focus change normally.
        return false;
    }
    if (watched == txtDescription_ && e->type() == QEvent::FocusIn) {
        // Back in the editor: the edit goes on, and the next loss of focus commits it.
        pendingEdit_.reset();
        return false;
    }
    if (!child)
        return QFrame::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        // Presses on the flag label are swallowed without recording anything or setting
        // pressedOn_, so its release never makes a click.
        if (watched == lblFlagged_)
            return true;
        const QPointer<KvTN> alive(this);
        if (watched == pictureWidget()) {
            reporting("Tessaly/KvTN/imgTN_MouseDown", [&](automation::Trap&) {
                record(m->button(), m->modifiers());
                if (m->button() == Qt::LeftButton) {
                    tmrHover_->stop();
                    mouseDownX_ = m->position().x() * Tpp;
                    mouseDownY_ = m->position().y() * Tpp;
                } else if (m->button() == Qt::RightButton) {
                    rightPressSequence();
                }
            });
        } else if (watched == lblDescription_) {
            reporting("Tessaly/KvTN/lblDescription_MouseDown", [&](automation::Trap&) {
                record(m->button(), m->modifiers());
                if (m->button() == Qt::RightButton)
                    rightPressSequence();
            });
        } else {
            // The sub-title, the exclude cross and the marker help only record the button and the
            // keys.
            record(m->button(), m->modifiers());
        }
        // pressedOn_ is set after the handlers ran, and only if the cell survived them.
        if (alive)
            pressedOn_ = watched;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        QObject* pressed = pressedOn_;
        pressedOn_ = nullptr;
        auto* w = static_cast<QWidget*>(watched);
        // A click needs the press and the release on the same part, with the release inside that
        // part. The exclude cross never clicks.
        if (pressed == watched && w->rect().contains(m->position().toPoint()) && watched != lblExclude_)
            clicked(watched);
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // Clearing pressedOn_ keeps the release that follows a double-click from also counting as
        // a click.
        pressedOn_ = nullptr;
        doubleClicked(watched);
        return true;
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (watched == pictureWidget()) {
            imgTN_MouseMove(forms::buttonMask(m->buttons()), m->position().x() * Tpp, m->position().y() * Tpp);
        } else if (watched == lblDescription_ || watched == lblSubTitle_) {
            // Over a label the cursor goes back to the default and any armed hover is cancelled.
            unsetCursor();
            tmrHover_->stop();
        }
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        // Every drag event on a part is answered by dragEventOf with the part it hit, so positions
        // are taken from the right origin.
        return dragEventOf(static_cast<QWidget*>(watched), e);
    case QEvent::Leave:
        // Leaving the picture while a hover is shown replays a buttonless move at (0, 0), which
        // ends the hover. Otherwise the leave only disarms the timer.
        if (watched == pictureWidget() && hoverShown_)
            imgTN_MouseMove(0, 0, 0);
        else if (watched == pictureWidget())
            tmrHover_->stop();
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, e);
}

void KvTN::mousePressEvent(QMouseEvent* e)
{
    reporting("Tessaly/KvTN/UserControl_MouseDown", [&](automation::Trap&) {
        record(e->button(), e->modifiers());
        if (e->button() == Qt::RightButton)
            rightPressSequence();
    });
    // The surface marks itself as pressed even when the handler reported an error, so its release
    // can still click.
    pressedOn_ = this;
}

void KvTN::mouseReleaseEvent(QMouseEvent* e)
{
    QObject* pressed = pressedOn_;
    pressedOn_ = nullptr;
    if (pressed == this && rect().contains(e->position().toPoint()))
        clicked(this);
}

void KvTN::mouseDoubleClickEvent(QMouseEvent*)
{
    pressedOn_ = nullptr;
    doubleClicked(this);
}

// Unlike the picture's moves, surface moves are passed on in pixels, the units
// UserControl_MouseMove measures in.
void KvTN::mouseMoveEvent(QMouseEvent* e) { UserControl_MouseMove(e->position().x(), e->position().y()); }

void KvTN::keyPressEvent(QKeyEvent* e)
{
    const qint32 code = forms::virtualKeyCode(e->key());
    UserControl_KeyDown(code, forms::shiftMask(e->modifiers()));
    // The key is always accepted, so it never passes on to the parent widget.
    e->accept();
}

void KvTN::focusInEvent(QFocusEvent* e)
{
    QFrame::focusInEvent(e);
    // The second-click memory is cleared, so the click that brings the focus in counts as a first
    // click.
    lastClickedLabel_.clear();
}

} // namespace tessaly
