/*
 * Runs file drags and answers drops, translating between the effect word and Qt's drop actions.
 * startFileDrag either uses a queued outcome or runs a QDrag. While it runs, runningDrag points at
 * its stack RunningDrag, so answerDrag, called by targets in this process, can fetch pointer
 * feedback and record the drop's answer, which then replaces Qt's result. DragPlay delivers enter,
 * move, drop and leave events itself and reads each answer from lastAnswer, which answerDrag sets,
 * or from the event's Qt action.
 */
#include "platform/forms/DragDrop.h"

#include "platform/forms/Clipboard.h"
#include "platform/forms/Keys.h"

#include "platform/automation/FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QPixmap>
#include <QGuiApplication>
#include <QMimeData>
#include <QQueue>
#include <QSet>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace forms {

namespace {

// One queue serves every drag of the process. Each startFileDrag takes at most one outcome, front
// first.
QQueue<DragOutcome>& outcomes()
{
    static QQueue<DragOutcome> q;
    return q;
}

const QString PositionalFormat = QStringLiteral("application/x-lumori-positional-drag");

// The process id as bytes, so a positional entry written by another process does not match.
QByteArray processMark() { return QByteArray::number(QCoreApplication::applicationPid()); }

// The drag this process runs, while it runs.
struct RunningDrag {
    const QMimeData* data = nullptr;
    QPointer<QDrag> drag;
    DragFeedback feedback;
    std::optional<quint32> dropAnswer; // a target of this process took the drop
};

// Null when no drag runs. startFileDrag sets it and restores the previous value on return, so
// nested drags each see their own.
RunningDrag*& runningDrag()
{
    static RunningDrag* d = nullptr;
    return d;
}

// The effect word of the last answer (for the test seam).
std::optional<quint32>& lastAnswer()
{
    static std::optional<quint32> a;
    return a;
}

// Qt's actions for a drag's allowed effects.
Qt::DropActions qtActionsFor(quint32 allowed)
{
    // Only the copy and move bits reach Qt, and the scroll bit is dropped. For example, 0x22 gives
    // MoveAction, and 0x20 alone gives LinkAction.
    Qt::DropActions a = actionsOf(allowed & 3);
    if (!a && (allowed & DropEffectPositional))
        a = Qt::LinkAction;
    return a;
}

} // namespace

QMimeData* fileDropData(const QStringList& paths)
{
    // The URLs carry the names' bytes, as the clipboard's do; QUrl would write a
    // replacement character for a byte that is not valid UTF-8.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(UriListFormat), uriListOf(paths));
    return data;
}

std::optional<QStringList> droppedFiles(const QMimeData* data)
{
    if (!data || !data->hasFormat(QString::fromLatin1(UriListFormat)))
        return std::nullopt;
    return pathsOfUriList(data->data(QString::fromLatin1(UriListFormat)));
}

QStringList trustedFileList(const QStringList& paths)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& p : paths) {
        // Empty paths, relative paths and paths containing a NUL character are rejected before any
        // file-system call.
        if (p.isEmpty() || !p.startsWith(u'/') || p.contains(QChar(0)))
            continue;
        struct stat st {};
        // lstat, so a link counts even when what it points at does not exist. A path that cannot
        // be statted is dropped.
        if (::lstat(fsname::encode(p).constData(), &st) != 0)
            continue;
        // The folder part is made canonical (read and written as bytes, so a folder
        // whose name is not valid UTF-8 is found); the item itself is kept as named,
        // so a link is the link and not what it points at.
        QString clean = QDir::cleanPath(p);
        if (clean != QLatin1String("/")) {
            const QString parent = fsname::realPath(fsname::folderOf(clean));
            if (parent.isEmpty())
                continue;
            // A root parent contributes no text, so "/etc" stays "/etc" and does not become
            // "//etc".
            clean = (parent == QLatin1String("/") ? QString() : parent) + u'/' + fsname::nameOf(clean);
        }
        // Duplicates are compared after cleaning, so "/a/./b" and "/a/b" are kept once, at the
        // first one's place.
        if (seen.contains(clean))
            continue;
        seen.insert(clean);
        out.append(clean);
    }
    return out;
}

quint32 effectsOf(Qt::DropActions actions)
{
    quint32 e = 0;
    if (actions & Qt::CopyAction)
        e |= 1;
    if (actions & Qt::MoveAction)
        e |= 2;
    if (actions & Qt::LinkAction)
        e |= 4;
    return e;
}

Qt::DropActions actionsOf(quint32 effects)
{
    Qt::DropActions a;
    if (effects & 1)
        a |= Qt::CopyAction;
    if (effects & 2)
        a |= Qt::MoveAction;
    if (effects & 4)
        a |= Qt::LinkAction;
    return a;
}

Qt::DropAction actionOf(quint32 effect)
{
    // Move is preferred over copy, and copy over link, so an effect of 3 gives MoveAction.
    if (effect & 2)
        return Qt::MoveAction;
    if (effect & 1)
        return Qt::CopyAction;
    if (effect & 4)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

qint32 keyStateOf(Qt::KeyboardModifiers m)
{
    return shiftMask(m);
}

void queueDragOutcome(DragOutcome outcome) { outcomes().enqueue(std::move(outcome)); }
void clearDragOutcomes() { outcomes().clear(); }
int pendingDragOutcomes() { return static_cast<int>(outcomes().size()); }

quint32 startFileDrag(QWidget* source, QMimeData* data, quint32 allowedEffects, const DragFeedback& feedback)
{
    // The data is owned here until it is handed to QDrag, so every early return frees it.
    std::unique_ptr<QMimeData> owned(data);
    if (allowedEffects & DropEffectPositional)
        markPositional(owned.get());
    RunningDrag running;
    running.data = owned.get();
    running.feedback = feedback;
    RunningDrag* const outer = runningDrag();
    runningDrag() = &running;
    // Puts the outer drag back on every return from this function.
    struct Restore {
        RunningDrag* outer;
        ~Restore() { runningDrag() = outer; }
    } restore{outer};

    if (!outcomes().isEmpty()) {
        const DragOutcome outcome = outcomes().dequeue();
        // An empty outcome answers 0. If the outcome delivered a drop to a target of this process,
        // that target's recorded answer wins over the outcome's result. Either way the result is
        // masked to the allowed effects.
        const quint32 answered = outcome ? outcome(*owned, allowedEffects) : 0;
        if (running.dropAnswer)
            return *running.dropAnswer & allowedEffects;
        if (feedback)
            feedback(answered & allowedEffects);
        return answered & allowedEffects;
    }
    // Without a queued outcome, the offscreen platform or a missing source ends the drag at once.
    // The data is freed by the unique_ptr.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") || !source)
        return 0;
    auto* drag = new QDrag(source);
    running.drag = drag;
    // QDrag takes ownership of the data from here on, and exec blocks until the drag ends.
    drag->setMimeData(owned.release());
    const Qt::DropAction done = drag->exec(qtActionsFor(allowedEffects), Qt::CopyAction);
    if (running.dropAnswer)
        return *running.dropAnswer & allowedEffects;
    // Qt's result is limited to copy and move. For example, a positional-only drag that ends as a
    // link reads 4 & 0x20 & 3 = 0.
    return effectsOf(done) & allowedEffects & 3;
}

void markPositional(QMimeData* data)
{
    if (data)
        data->setData(PositionalFormat, processMark());
}

bool isOwnPositionalDrag(const QMimeData* data)
{
    return data && data->hasFormat(PositionalFormat) && data->data(PositionalFormat) == processMark();
}

quint32 offeredEffects(const QDropEvent* event)
{
    if (!event)
        return 0;
    // Only copy and move are taken from Qt. The positional bit is added only for this process's
    // own positional drag.
    quint32 e = effectsOf(event->possibleActions()) & 3;
    if (isOwnPositionalDrag(event->mimeData()))
        e |= DropEffectPositional;
    return e;
}

void answerDrag(QDropEvent* event, quint32 effect)
{
    if (!event)
        return;
    // Recorded for DragPlay, which prefers this word to Qt's action.
    lastAnswer() = effect;
    Qt::DropAction action = Qt::IgnoreAction;
    const Qt::DropActions possible = event->possibleActions();
    // With the positional bit alone, the first of move, copy or link that the drag offers is
    // chosen. For example, 0x20 with Copy|Link offered gives Copy. The scroll bit alone leaves
    // IgnoreAction.
    if (effect & 2)
        action = Qt::MoveAction;
    else if (effect & 1)
        action = Qt::CopyAction;
    else if (effect & DropEffectPositional) {
        for (Qt::DropAction a : {Qt::MoveAction, Qt::CopyAction, Qt::LinkAction})
            if (possible & a) {
                action = a;
                break;
            }
    }
    // An action the drag does not offer becomes a refusal.
    if (!(possible & action))
        action = Qt::IgnoreAction;
    // Only for an event carrying the data of this process's running drag. A drop records its
    // answer only when accepted; enter and move events ask for feedback and change the cursor only
    // for an accepted action.
    if (RunningDrag* d = runningDrag(); d && event->mimeData() == d->data) {
        if (event->type() == QEvent::Drop) {
            if (action != Qt::IgnoreAction)
                d->dropAnswer = effect;
        } else if (d->feedback) {
            const QPixmap pointer = d->feedback(effect);
            if (d->drag && action != Qt::IgnoreAction)
                d->drag->setDragCursor(pointer, action);
        }
    }
    if (action != Qt::IgnoreAction) {
        event->setDropAction(action);
        event->accept();
    } else if (event->type() == QEvent::DragEnter) {
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    } else {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

// ---- DragPlay ----

DragPlay::DragPlay(const QMimeData* data, quint32 allowedEffects, Qt::KeyboardModifiers modifiers,
                   Qt::MouseButtons buttons)
    : data_(data), actions_(qtActionsFor(allowedEffects)), modifiers_(modifiers), buttons_(buttons)
{
}

// Sends a drag-leave to the current target, if any.
DragPlay::~DragPlay() { leave(); }

QWidget* DragPlay::target() const { return target_.data(); }

namespace {

// The widget that takes drops at pos of window (as Qt's widget windows find it).
QWidget* dropTargetAt(QWidget* window, const QPoint& pos)
{
    // The deepest child at pos, climbing to the nearest parent that accepts drops and stopping at
    // the window. If the window itself refuses drops, there is no target.
    QWidget* w = window->childAt(pos);
    if (!w)
        w = window;
    while (w && !w->isWindow() && !w->acceptDrops())
        w = w->parentWidget();
    if (w && !w->acceptDrops())
        w = nullptr;
    return w;
}

quint32 answerOf(const QDropEvent& e)
{
    // The effect word from answerDrag wins. Otherwise an accepted event's Qt action is converted,
    // so CopyAction reads 1.
    if (lastAnswer())
        return *lastAnswer();
    return e.isAccepted() ? effectsOf(e.dropAction()) : 0;
}

} // namespace

quint32 DragPlay::moveTo(QWidget* window, const QPoint& pos)
{
    window_ = window;
    pos_ = pos;
    QWidget* w = window ? dropTargetAt(window, pos) : nullptr;
    // When the pointer reaches a different widget, the old target gets its drag-leave first.
    if (w != target_.data())
        leave();
    if (!w)
        return 0;
    const QPointF at = w->mapFrom(window, QPointF(pos));
    // The drag-enter goes only to a newly reached target. lastAnswer is reset before each event so
    // an earlier answer is not read again. If the target is destroyed while handling the enter,
    // the move ends with 0.
    if (!target_) {
        target_ = w;
        QDragEnterEvent enter(at.toPoint(), actions_, data_, buttons_, modifiers_);
        lastAnswer().reset();
        QCoreApplication::sendEvent(w, &enter);
        if (!target_)
            return 0;
    }
    QDragMoveEvent move(at.toPoint(), actions_, data_, buttons_, modifiers_);
    lastAnswer().reset();
    QCoreApplication::sendEvent(target_.data(), &move);
    // Kept so that the drop proposes the last accepted action.
    lastAction_ = move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    return answerOf(move);
}

quint32 DragPlay::drop()
{
    if (!target_ || !window_)
        return 0;
    QWidget* w = target_.data();
    // Cleared before sending, so a later leave() or the destructor sends no drag-leave to the
    // widget that got the drop.
    target_.clear();
    const QPointF at = w->mapFrom(window_, QPointF(pos_));
    QDropEvent e(at, actions_, data_, buttons_, modifiers_);
    // After only refused moves, the drop proposes copy.
    e.setDropAction(lastAction_ != Qt::IgnoreAction ? lastAction_ : Qt::CopyAction);
    lastAnswer().reset();
    QCoreApplication::sendEvent(w, &e);
    return answerOf(e);
}

void DragPlay::leave()
{
    // Without a target, there is no widget to notify.
    if (!target_)
        return;
    QWidget* w = target_.data();
    target_.clear();
    QDragLeaveEvent e;
    QCoreApplication::sendEvent(w, &e);
}

} // namespace forms
