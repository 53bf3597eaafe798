#include "platform/forms/Validation.h"

#include <QApplication>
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
        if (cancel && back)
            back->setFocus(Qt::OtherFocusReason);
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

} // namespace forms
