#pragma once
// Small widget helpers of the library's controls (the grid, its cells, the folder tree,
// the browser): palette colours, the What's-this ids of child controls, the controls' named timers
// and the hourglass pointer of a long step.

#include "controls/fundamentals/OleColor.h"

#include <QApplication>
#include <QCursor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <initializer_list>

namespace tessaly {

// Sets one colour of the widget's palette.
inline void setPaletteColour(QWidget* w, QPalette::ColorRole role, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(role, colour);
    w->setPalette(p);
}

// The colours of a tip box: the system's tool-tip background and window text.
inline void setTipColours(QWidget* w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QApplication::palette().color(QPalette::ToolTipBase));
    p.setColor(QPalette::WindowText, toQColor(forms::SysWindowText));
    w->setPalette(p);
}

// The What's-this help id of a child control is kept as this property; a child
// without it has none (timers, menus).
inline constexpr const char* WhatsThisProperty = "WhatsThisHelpID";
// The relative id the design gives a child control (0: none).
inline constexpr const char* DesignWhatsThisProperty = "designWhatsThisHelpID";

// Gives a child control its relative id from the design, in force until the first
// context hand-over moves it.
inline void setDesignWhatsThis(QObject* child, qint32 id)
{
    child->setProperty(DesignWhatsThisProperty, id);
    child->setProperty(WhatsThisProperty, id);
}

// Moves the id of a child that has one from the design into the host's range: the
// design id plus startingId. The design id stays, so that a second hand-over does not
// move the id twice.
inline void moveWhatsThisId(QObject* child, qint32 startingId)
{
    const QVariant design = child->property(DesignWhatsThisProperty);
    if (design.isValid() && design.toInt() != 0)
        child->setProperty(WhatsThisProperty, design.toInt() + startingId);
}
inline void moveWhatsThisIds(std::initializer_list<QObject*> children, qint32 startingId)
{
    for (QObject* o : children)
        moveWhatsThisId(o, startingId);
}
template <typename List>
void moveWhatsThisIds(const List& children, qint32 startingId)
{
    for (QObject* o : children)
        moveWhatsThisId(o, startingId);
}

// A named timer of a control, stopped until the control starts it.
inline QTimer* makeTimer(QObject* owner, const char* name, int intervalMs)
{
    auto* t = new QTimer(owner);
    t->setObjectName(QLatin1String(name));
    t->setInterval(intervalMs);
    return t;
}

// Shows the hourglass over the widget until it ends, then gives the widget back the
// pointer it had (the widget may be gone by then).
class Hourglass {
public:
    explicit Hourglass(QWidget* w) : w_(w), had_(w->testAttribute(Qt::WA_SetCursor)), saved_(w->cursor())
    {
        w->setCursor(Qt::WaitCursor);
    }
    ~Hourglass()
    {
        if (!w_)
            return;
        if (had_)
            w_->setCursor(saved_);
        else
            w_->unsetCursor();
    }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

private:
    QPointer<QWidget> w_;
    bool had_;
    QCursor saved_;
};

} // namespace tessaly
