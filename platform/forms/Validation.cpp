#include "platform/forms/Validation.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace forms {

namespace {

constexpr const char* CausesProperty = "CausesValidation";

struct Watch {
    QPointer<QWidget> control;
    ValidateHandler handler;
};

std::vector<Watch>& watches()
{
    static std::vector<Watch> list;
    return list;
}

bool busy = false;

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
            break;
        case QEvent::KeyPress:
            swallowPress = false; // no press followed the refused move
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
    // The control whose focus goes: the innermost watched ancestor of old that does not
    // also contain the new focus.
    auto& list = watches();
    std::erase_if(list, [](const Watch& w) { return w.control.isNull(); });
    for (const Watch& w : list) {
        QWidget* c = w.control.data();
        if (!(c == old || c->isAncestorOf(old)))
            continue;
        if (c == now || c->isAncestorOf(now))
            continue;
        if (!causesValidation(now))
            return;
        const bool byMouse = refusedClick && refusedClick->lastReason == Qt::MouseFocusReason;
        bool cancel = false;
        QPointer<QWidget> back = old;
        const ValidateHandler handler = w.handler;
        busy = true;
        try {
            handler(cancel);
        } catch (...) {
            busy = false;
            throw;
        }
        if (cancel && back) {
            back->setFocus(Qt::OtherFocusReason);
            // The press that moved the focus is being delivered: it is taken away, so
            // the click that caused the check does not happen.
            if (byMouse)
                refusedClick->swallowPress = true;
        }
        busy = false;
        return;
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
