#include "platform/forms/ToolWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace forms {

namespace {
bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }
} // namespace

void makeTopMostToolWindow(QWidget* window, QWidget* anchor)
{
    Qt::WindowFlags f = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
    // Only X11 window managers honour "no activation" for a tool window; elsewhere (Wayland,
    // offscreen) the tool-tip kind is the window that never takes the activation.
    f |= QGuiApplication::platformName() == QLatin1String("xcb") ? Qt::Tool : Qt::ToolTip;
    window->setWindowFlags(f);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    if (onWayland() && anchor && anchor->window()) {
        window->winId();
        if (QWindow* h = window->windowHandle())
            h->setTransientParent(anchor->window()->windowHandle());
    }
}

void showTopMostWithoutFocus(QWidget* window, const QRect& screenRect, QWidget* anchor)
{
    QRect r = screenRect;
    if (onWayland() && anchor && anchor->window()) {
        // Only the offset from the anchor's window means something here.
        const QPoint origin = anchor->window()->geometry().topLeft();
        r.moveTopLeft(origin + (screenRect.topLeft() - anchor->window()->mapToGlobal(QPoint(0, 0))));
    }
    window->setGeometry(r);
    if (!window->isVisible())
        window->show();
    window->raise();
}

QRect workAreaOf(const QWidget* widget)
{
    QScreen* s = nullptr;
    if (widget) {
        const QPoint centre = widget->mapToGlobal(widget->rect().center());
        s = QGuiApplication::screenAt(centre);
        if (!s && widget->screen())
            s = widget->screen();
    }
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace forms
