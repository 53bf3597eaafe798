#include "platform/forms/Validation.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QPointer>
#include <QTabBar>
#include <QVariant>
#include <QWidget>

namespace forms {

namespace {

constexpr const char* CausesProperty = "CausesValidation";

struct Watch {
    QPointer<QWidget> control;
    ValidateHandler handler;
    // The check passed for a control that acts without taking the focus, and nothing has
    // been typed into the control since: the focus leaving it next asks nothing again.
    bool passed = false;
};

std::vector<Watch>& watches()
{
    static std::vector<Watch> list;
    return list;
}

bool busy = false;

// (A watched control already destroyed contains nothing.)
bool inside(const QWidget* control, const QWidget* w) { return control && w && (control == w || control->isAncestorOf(w)); }

// A check under way: no other check starts meanwhile (a message box it shows moves the
// focus too).
struct Busy {
    Busy() { busy = true; }
    ~Busy() { busy = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
};

// The control whose check the focus put off: it moved on to a control that causes no
// validation. The check runs when the focus next reaches a control of that window that
// causes validation, before an action of that window that acts without the focus, and
// before an action asks for it (checkBeforeAction).
QPointer<QWidget> putOff;

Watch* watchOf(const QWidget* control)
{
    if (!control)
        return nullptr;
    for (Watch& w : watches())
        if (w.control == control)
            return &w;
    return nullptr;
}

// The put-off check that an action in window, away from target, must run first; null when
// none is due.
Watch* putOffFor(const QWidget* window, const QWidget* target)
{
    if (!putOff || putOff->window() != window || inside(putOff.data(), target))
        return nullptr;
    return watchOf(putOff.data());
}

// Runs the handler of w. Refused: the focus goes back into the checked control (to the
// child that had it); passed: a put-off check is done.
bool runCheck(Watch& w)
{
    QPointer<QWidget> control = w.control;
    const ValidateHandler handler = w.handler;
    bool cancel = false;
    {
        const Busy checking;
        handler(cancel);
        if (cancel && control) {
            QWidget* back = control->focusWidget();
            if (!back || !(back == control || control->isAncestorOf(back)))
                back = control;
            if (!back->hasFocus())
                back->setFocus(Qt::OtherFocusReason);
        }
    }
    if (!cancel && putOff == control)
        putOff = nullptr;
    return !cancel;
}

// The watched control that holds the focus and does not contain target; null when none.
Watch* leftBy(QWidget* focus, const QWidget* target)
{
    auto& list = watches();
    std::erase_if(list, [](const Watch& w) { return w.control.isNull(); });
    for (Watch& w : list)
        if (inside(w.control.data(), focus) && !inside(w.control.data(), target))
            return &w;
    return nullptr;
}

// A scroll bar of a list or other scrolled view: it only moves the view.
bool scrollsAView(const QWidget* w)
{
    if (!qobject_cast<const QAbstractSlider*>(w))
        return false;
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p))
            return !area->viewport()->isAncestorOf(w);
    return false;
}

// A control that acts on a click or a wheel turn, whether or not it takes the focus:
// buttons (spin arrows among them), scroll bars and sliders, spin and combo boxes, tab
// bars. The scroll bars of a scrolled view, which only move the view, are none.
bool acts(const QWidget* w)
{
    if (scrollsAView(w))
        return false;
    for (; w && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSlider*>(w)
            || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w)
            || qobject_cast<const QTabBar*>(w))
            return true;
    }
    return false;
}

bool causesValidationUp(const QWidget* w)
{
    for (; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (!causesValidation(w))
            return false;
    return true;
}

// A press or wheel turn on a control that acts without the focus coming to it: the
// control the focus stays in is checked first, as if the focus were leaving it. True
// when the check refused, so that the event is taken away.
bool refusedBeforeAction(QWidget* target)
{
    if (busy || !target || !target->isEnabled())
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != target->window() || !acts(target) || !causesValidationUp(target))
        return false;
    Watch* w = leftBy(focus, target);
    if (!w) {
        // The focus rests on a control that causes no validation: the check it put off
        // comes first.
        Watch* p = putOffFor(target->window(), target);
        return p && !runCheck(*p);
    }
    if (w->passed)
        return false;
    QPointer<QWidget> back = focus;
    QPointer<QWidget> control = w->control;
    const ValidateHandler handler = w->handler;
    bool cancel = false;
    {
        const Busy checking;
        handler(cancel);
    }
    if (cancel) {
        if (back && !back->hasFocus())
            back->setFocus(Qt::OtherFocusReason);
        return true;
    }
    for (Watch& x : watches())
        if (x.control == control)
            x.passed = true;
    return false;
}

// Input that can change what a control holds: its check must run again.
void edited(const QObject* o)
{
    const auto* w = qobject_cast<const QWidget*>(o);
    if (!w)
        return;
    for (Watch& x : watches())
        if (x.passed && inside(x.control.data(), w))
            x.passed = false;
}

// The click whose focus move a check refused: its press (and a double click) and the
// release that ends it never reach the control that was clicked.
class RefusedClick : public QObject {
public:
    // Why the focus moved last: the reason of the focus-out the control it left received
    // (sent before the application tells of the move).
    Qt::FocusReason lastReason = Qt::OtherFocusReason;
    bool swallowPress = false;
    bool swallowRelease = false;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::FocusOut:
            lastReason = static_cast<QFocusEvent*>(e)->reason();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (swallowPress) {
                swallowPress = false;
                swallowRelease = true;
                return true;
            }
            // A new click: a release left over from a refused one (taken by a message
            // box meanwhile) is forgotten.
            swallowRelease = false;
            edited(o);
            if (refusedBeforeAction(qobject_cast<QWidget*>(o))) {
                swallowRelease = true;
                return true;
            }
            break;
        case QEvent::Wheel:
            // A wheel turn that moved the focus (to a control taking the wheel focus) and
            // was refused does not turn that control either.
            if (swallowPress) {
                swallowPress = false;
                return true;
            }
            if (refusedBeforeAction(qobject_cast<QWidget*>(o)))
                return true;
            break;
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::Drop:
            swallowPress = false; // no press followed the refused move
            edited(o);
            break;
        case QEvent::MouseButtonRelease:
            if (swallowRelease) {
                swallowRelease = false;
                return true;
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(o, e);
    }
};

RefusedClick* refusedClick = nullptr;

void onFocusChanged(QWidget* old, QWidget* now)
{
    if (busy || !old || !now)
        return;
    // A move into another window (a message box, a dialog) checks nothing: the focus
    // comes back, and the check waits for the focus to move on within the window.
    if (old->window() != now->window())
        return;
    const bool byMouse = refusedClick && refusedClick->lastReason == Qt::MouseFocusReason;
    // The control whose focus goes: the innermost watched ancestor of old that does not
    // also contain the new focus.
    Watch* w = leftBy(old, now);
    if (!w) {
        // Leaving a control that causes no validation: the check put off before runs when
        // the focus reaches one that does, and is no longer due when it is back in its box.
        if (!putOff || putOff->window() != now->window())
            return;
        if (inside(putOff.data(), now)) {
            putOff = nullptr;
            return;
        }
        Watch* p = causesValidation(now) ? watchOf(putOff.data()) : nullptr;
        if (p && !runCheck(*p) && byMouse)
            refusedClick->swallowPress = true;
        return;
    }
    if (w->passed) {
        // Checked for the action that now moves the focus (a spin arrow giving the focus
        // to its box), unchanged since.
        w->passed = false;
        return;
    }
    if (!causesValidation(now)) {
        // Put off, not dropped: any later action that uses the box checks it first.
        putOff = w->control;
        return;
    }
    bool cancel = false;
    QPointer<QWidget> back = old;
    const ValidateHandler handler = w->handler;
    const Busy checking; // also while the focus goes back
    handler(cancel);
    if (cancel && back) {
        back->setFocus(Qt::OtherFocusReason);
        // The press that moved the focus is being delivered: it is taken away, so the
        // click that caused the check does not happen.
        if (byMouse)
            refusedClick->swallowPress = true;
    }
}

void connectOnce()
{
    static bool done = false;
    if (done || !qApp)
        return;
    done = true;
    refusedClick = new RefusedClick;
    refusedClick->setParent(qApp);
    qApp->installEventFilter(refusedClick);
    QObject::connect(qApp, &QApplication::focusChanged, qApp, &onFocusChanged);
}

} // namespace

void watchValidation(QWidget* control, ValidateHandler handler)
{
    connectOnce();
    auto& list = watches();
    for (Watch& w : list)
        if (w.control == control) {
            w.handler = std::move(handler);
            return;
        }
    list.push_back({control, std::move(handler)});
}

bool checkBeforeAction(QWidget* scope)
{
    if (busy || !scope)
        return true;
    if (Watch* p = putOffFor(scope->window(), nullptr); p && inside(scope, p->control.data()))
        return runCheck(*p);
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !inside(scope, focus))
        return true;
    Watch* w = leftBy(focus, nullptr);
    if (!w || w->passed)
        return true;
    const QPointer<QWidget> control = w->control;
    if (!runCheck(*w))
        return false;
    // Checked for this action: the focus leaving the box next asks nothing again unless
    // something is typed into it meanwhile.
    if (Watch* again = watchOf(control.data()))
        again->passed = true;
    return true;
}

bool checkUnderWay() { return busy; }

void setCausesValidation(QWidget* control, bool on) { control->setProperty(CausesProperty, on); }

bool causesValidation(const QWidget* control)
{
    const QVariant v = control->property(CausesProperty);
    return !v.isValid() || v.toBool();
}

void setFocusToControl(QWidget* control)
{
    if (!control || busy)
        return;
    QWidget* now = QApplication::focusWidget();
    if (now && (now == control || control->isAncestorOf(now)))
        return;
    QWidget* target = control->focusWidget(); // the child that had the focus last
    if (!target || !(target == control || control->isAncestorOf(target)) || !target->isEnabled()
        || !target->isVisible() || target->focusPolicy() == Qt::NoFocus) {
        target = nullptr;
        for (QWidget* w = control->nextInFocusChain(); w && w != control; w = w->nextInFocusChain()) {
            if (control->isAncestorOf(w) && w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) {
                target = w;
                break;
            }
        }
    }
    if (!target)
        target = control;
    QWidget* window = control->window();
    // Only within the application: another program in front keeps its place.
    if (QApplication::activeWindow() && QApplication::activeWindow() != window)
        window->activateWindow();
    target->setFocus(Qt::OtherFocusReason);
}

} // namespace forms
