#pragma once
// Drag and drop of file lists between the system's controls and other programs.
//
// A file list travels as "text/uri-list" (file: URLs), as file managers exchange it.
// Effects use the platform's numbers: 0 none, 1 copy, 2 move (DropEffect* of
// Clipboard.h); key-state bits of a drag: 1 Shift, 2 Ctrl, 4 Alt.
//
// Lists from other programs are taken only as absolute local paths of existing
// items, made canonical (links in the folder part resolved, "." and ".." gone):
// trustedFileList() drops everything else.
//
// startFileDrag() runs a drag and returns when it has ended, with the effect that
// the target reported (0 when it was refused or cancelled). A test (or a headless
// demo) answers drags through queueDragOutcome(): an outcome receives the drag's
// data and its allowed effects and returns the effect the target reports; queued
// outcomes are taken in order, one per drag. With no queued outcome on the
// offscreen platform a drag ends at once with effect 0.

#include "platform/automation/Export.h"

#include <QString>
#include <QStringList>
#include <Qt>
#include <functional>
#include <optional>

class QMimeData;
class QWidget;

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

// Runs a drag of data (ownership taken) from source; blocks until it ends.
LUMORI_EXPORT quint32 startFileDrag(QWidget* source, QMimeData* data, quint32 allowedEffects);

} // namespace forms
