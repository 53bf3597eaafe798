#pragma once
// Drag and drop of file lists between the system's controls and other programs.
//
// A file list travels as "text/uri-list" (file: URLs), as file managers exchange it,
// written and read as the clipboard's list is (Clipboard.h): every name's bytes
// percent-encoded, so a name that is not valid UTF-8 comes through as it stands.
// Effects use the platform's numbers: 0 none, 1 copy, 2 move (DropEffect* of
// Clipboard.h); key-state bits of a drag: 1 Shift, 2 Ctrl, 4 Alt.
//
// Lists from other programs are taken only as absolute local paths of existing
// items, made canonical (links in the folder part resolved, "." and ".." gone, the
// folder found by its bytes): trustedFileList() drops everything else.
//
// startFileDrag() runs a drag and returns when it has ended, with the effect that
// the target reported (0 when it was refused or cancelled). A test (or a headless
// demo) answers drags through queueDragOutcome(): an outcome receives the drag's
// data and its allowed effects and returns the effect the target reports; queued
// outcomes are taken in order, one per drag. With no queued outcome on the
// offscreen platform a drag ends at once with effect 0.
//
// The effect word. Drags are Qt drags (XDND); copy and move are Qt's actions. The
// positional bit (0x20: the drop reorders pictures instead of moving files) and the
// scroll bit (0x80000000: the target scrolls, no drop there) stay in this layer's
// effect word: a drag whose allowed effects hold the positional bit carries a private
// entry with this process's id (markPositional), and only such a drag offers the bit
// to the targets of this process (offeredEffects). A target answers every drag-enter,
// drag-move and drop with its effect word (answerDrag), which Qt gets as its action:
// move, else copy, else (the positional bit alone) an action the drag offers; no
// effect or the scroll bit alone refuse. When a target of this process received the
// drop, startFileDrag returns the effect word of its answer (0x22 for a positional
// move) instead of Qt's action. A positional drag that allows neither copy nor move
// is offered to Qt as a link, so other programs cannot copy or move its files.
//
// The drag source's pointer feedback: the feedback given to startFileDrag receives
// the effect word of every answer of a target of this process (of a queued outcome:
// its result) and returns the pointer image to show, or a null pixmap for the
// default pointers.
//
// The test seam: DragPlay delivers a drag to the widgets of a window as the platform
// does over Qt's widget windows.

#include "platform/automation/Export.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <Qt>
#include <functional>
#include <optional>

class QDropEvent;
class QMimeData;
class QPixmap;

namespace forms {

// A new data object holding the paths as a file list (ownership to the caller).
LUMORI_EXPORT QMimeData* fileDropData(const QStringList& paths);
// The file list of the data as it came (local paths, in order); nullopt when the data
// holds no file list. An empty list is a list all the same.
LUMORI_EXPORT std::optional<QStringList> droppedFiles(const QMimeData* data);
// The paths that are absolute, local and name an existing item, made canonical, in
// their order, duplicates dropped.
LUMORI_EXPORT QStringList trustedFileList(const QStringList& paths);

// Effects and Qt's drop actions.
LUMORI_EXPORT quint32 effectsOf(Qt::DropActions actions);
LUMORI_EXPORT Qt::DropActions actionsOf(quint32 effects);
LUMORI_EXPORT Qt::DropAction actionOf(quint32 effect);
// Key-state bits of the modifiers.
LUMORI_EXPORT qint32 keyStateOf(Qt::KeyboardModifiers modifiers);

using DragOutcome = std::function<quint32(const QMimeData& data, quint32 allowedEffects)>;
LUMORI_EXPORT void queueDragOutcome(DragOutcome outcome);
LUMORI_EXPORT void clearDragOutcomes();
LUMORI_EXPORT int pendingDragOutcomes();

// The bits of the effect word beyond Qt's actions.
inline constexpr quint32 DropEffectPositional = 0x20;
inline constexpr quint32 DropEffectScroll = 0x80000000u;

// Pointer feedback of the drag source: the effect word of a target's answer in, the
// pointer image out (null: the default pointers).
using DragFeedback = std::function<QPixmap(quint32 effect)>;

// Runs a drag of data (ownership taken) from source; blocks until it ends.
LUMORI_EXPORT quint32 startFileDrag(QWidget* source, QMimeData* data, quint32 allowedEffects,
                                    const DragFeedback& feedback = {});

// ---- the drop side ----
// Marks the data as a positional drag of this process.
LUMORI_EXPORT void markPositional(QMimeData* data);
// True when the data is a positional drag of this process.
LUMORI_EXPORT bool isOwnPositionalDrag(const QMimeData* data);
// The effect word a drag offers its target: copy and move from Qt's possible actions,
// the positional bit for a positional drag of this process.
LUMORI_EXPORT quint32 offeredEffects(const QDropEvent* event);
// The target's answer to a drag-enter, drag-move or drop, as an effect word. A
// drag-enter is always taken (so that the moves over the target arrive), with the
// action of the effect.
LUMORI_EXPORT void answerDrag(QDropEvent* event, quint32 effect);

// ---- the test seam ----
// A drag played over the widgets of a window: the widget under the pointer that
// accepts drops (or its nearest parent that does) gets a drag-enter when the pointer
// comes to it and a drag-leave when it goes, a drag-move at every position and the
// drop at the end, through Qt's own event delivery. The data is not taken. The
// answers are effect words (a widget that answers through Qt alone is read from its
// action). Unlike the platform, drop() delivers the drop even after a refused move,
// so that a test sees a target repeat its refusals.
class LUMORI_EXPORT DragPlay {
public:
    DragPlay(const QMimeData* data, quint32 allowedEffects, Qt::KeyboardModifiers modifiers = {},
             Qt::MouseButtons buttons = Qt::LeftButton);
    ~DragPlay();
    DragPlay(const DragPlay&) = delete;
    DragPlay& operator=(const DragPlay&) = delete;

    void setModifiers(Qt::KeyboardModifiers modifiers) { modifiers_ = modifiers; }
    // The pointer at pos (coordinates of window): the effect word of the answer of the
    // widget under it, 0 when none took the drag.
    quint32 moveTo(QWidget* window, const QPoint& pos);
    // The drop at the last position: the effect word of the drop's answer, 0 when no
    // widget took it.
    quint32 drop();
    // The pointer leaves the window.
    void leave();
    // The widget the drag is over (null: none).
    QWidget* target() const;

private:
    const QMimeData* data_;
    Qt::DropActions actions_;
    Qt::KeyboardModifiers modifiers_;
    Qt::MouseButtons buttons_;
    QWidget* window_ = nullptr;
    QPoint pos_;
    Qt::DropAction lastAction_ = Qt::IgnoreAction;
    QPointer<QWidget> target_;
};

} // namespace forms
