#include "platform/forms/Passes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
// The one way Qt offers to send an event on as the window system sent it (the class is
// header-only; nothing of the test library is linked).
#include <QtTest/qtestspontaneevent.h>

#include <cstdio>

namespace forms {

namespace {

thread_local int passDepth = 0;
// The event the watch is sending on itself: its own delivery passes the watch.
thread_local QEvent* sendingOn = nullptr;
thread_local bool sendingOnSpontaneous = false;

bool isPassEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::Show:
    case QEvent::ShowToParent:
    case QEvent::Hide:
    case QEvent::HideToParent:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Paint:
    case QEvent::Polish:
    case QEvent::PolishRequest:
    case QEvent::LayoutRequest:
    case QEvent::UpdateRequest:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        return true;
    default:
        return false;
    }
}

// The messages closed in a message box since the user last acted (a key, a click, a
// wheel turn, a touch anywhere in the application): raised again in a pass before then,
// each is the same report, not a new one.
QSet<QString>& closedSinceInput()
{
    static QSet<QString> keys;
    return keys;
}

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
}

// Called by the application for every event before any filter or handler sees it
// (data: receiver, event, the result). A pass event for a widget is delivered from
// here, inside a pass, through the application's ordinary sending: filters and handlers
// see it once, as they would have, its spontaneous mark kept.
bool watchPasses(void** data)
{
    auto* receiver = static_cast<QObject*>(data[0]);
    auto* event = static_cast<QEvent*>(data[1]);
    if (!receiver || !event)
        return false;
    if (isUserInput(event->type()))
        closedSinceInput().clear();
    if (event == sendingOn) {
        sendingOn = nullptr;
        if (sendingOnSpontaneous)
            QSpontaneKeyEvent::setSpontaneous(event);
        return false;
    }
    if (!isPassEvent(event->type()) || !receiver->isWidgetType())
        return false;
    PassScope pass;
    sendingOn = event;
    sendingOnSpontaneous = event->spontaneous();
    *static_cast<bool*>(data[2]) = QCoreApplication::sendEvent(receiver, event);
    sendingOn = nullptr;
    return true;
}

struct Watch {
    Watch() { QInternal::registerCallback(QInternal::EventNotifyCallback, watchPasses); }
    ~Watch() { QInternal::unregisterCallback(QInternal::EventNotifyCallback, watchPasses); }
} watch;

QSet<QString>& waiting()
{
    static QSet<QString> keys;
    return keys;
}

// The messages open in a message box now, each with how many boxes show it.
QHash<QString, int>& showing()
{
    static QHash<QString, int> keys;
    return keys;
}

void runLater(const QPointer<QObject>& context, std::function<void()> step)
{
    QTimer::singleShot(0, [context, step = std::move(step)]() mutable {
        if (context && inPass()) {
            // A turn of a loop that runs inside a pass (a yield): wait for the next one.
            runLater(context, std::move(step));
            return;
        }
        if (context)
            step();
    });
}

} // namespace

bool inPass() { return passDepth > 0; }

PassScope::PassScope() { ++passDepth; }
PassScope::~PassScope() { --passDepth; }

QString messageKey(const QString& title, qint32 style, const QString& text)
{
    return title + u'\n' + QString::number(style) + u'\n' + text;
}

ShowingMessage::ShowingMessage(const QString& key) : key_(key) { ++showing()[key_]; }
ShowingMessage::~ShowingMessage()
{
    if (--showing()[key_] <= 0)
        showing().remove(key_);
    closedSinceInput().insert(key_);
}

void whenPassesEnd(QObject* context, std::function<void()> step) { runLater(QPointer<QObject>(context), std::move(step)); }

void showWhenPassesEnd(QObject* context, const QString& key, std::function<void()> show, std::function<void()> gone)
{
    if (waiting().contains(key) || showing().contains(key))
        return;
    waiting().insert(key);
    // The key is let go whether or not the context is still there.
    QObject* keeper = QCoreApplication::instance();
    runLater(QPointer<QObject>(keeper),
             [context = QPointer<QObject>(context), key, show = std::move(show), gone = std::move(gone)] {
                 waiting().remove(key);
                 if (!context) {
                     if (gone) {
                         gone();
                     } else {
                         QString named = key;
                         named.replace(u'\n', QStringLiteral(" | "));
                         std::fprintf(stderr, "lumori: message not shown, the object that raised it is gone: %s\n",
                                      qPrintable(named));
                     }
                     return;
                 }
                 if (!showing().contains(key) && !closedSinceInput().contains(key))
                     show();
             });
}

} // namespace forms
