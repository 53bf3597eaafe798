#pragma once
// The small vocabulary that the thumbnail grid, the folder tree and whoever places
// them exchange through events: where a drag started and where a drop landed, the
// drop effects, the file-system action reports, the prefixes of pop-up menu entry
// texts and the bits of a picture's markers.

#include "platform/automation/Export.h"

#include <QString>

namespace tessaly::protocol {

// ---- drag origin and drop target codes (SetDragOrigin, GetDragOrigin, GetDropTarget) ----
inline constexpr qint32 OriginNone = 0;       // none, or a place outside the application
inline constexpr qint32 OriginThumbGrid = 1001;
inline constexpr qint32 OriginFolderTree = 1002;

// ---- drop effects (combined by OR) ----
inline constexpr qint32 EffectNone = 0;
inline constexpr qint32 EffectCopy = 1;
inline constexpr qint32 EffectMove = 2;
inline constexpr qint32 EffectPositional = 0x20;                           // reorders pictures inside the grid
inline constexpr qint32 EffectScroll = static_cast<qint32>(0x80000000u);  // the grid's auto-scroll zones

// ---- file-system action reports (FileSystemAction(item, Dest, action)) ----
inline const QString ActionFileCopy = QStringLiteral("File_Copy");
inline const QString ActionFileMove = QStringLiteral("File_Move");
inline const QString ActionFolderCopy = QStringLiteral("Folder_Copy");
inline const QString ActionFolderMove = QStringLiteral("Folder_Move");
inline const QString ActionFileDelete = QStringLiteral("File_Delete");
inline const QString ActionFileDragMove = QStringLiteral("File_DragMove");
inline const QString ActionFileRename = QStringLiteral("File_Rename");
inline const QString ActionFolderDelete = QStringLiteral("Folder_Delete");
inline const QString ActionFolderDragMove = QStringLiteral("Folder_DragMove");
inline const QString ActionFolderRename = QStringLiteral("Folder_Rename");

// ---- marker bits of a picture (other bits are ignored) ----
inline constexpr qint32 MarkerInAlbum = 1;  // a wedge of lines in the cell's bottom-left corner
inline constexpr qint32 MarkerExcluded = 2; // a large cross over the picture
inline constexpr qint32 MarkerFlagged = 4;  // a small flag at the cell's bottom-right corner

// ---- pop-up menu entry texts ----
// One entry text as the party above gives it, taken whole and with case.
struct MenuEntry {
    QString caption;        // the text without its prefix
    bool enabled = true;    // a leading "_" shows the entry disabled
    bool inSubmenu = false; // a leading "+" puts it into the control's submenu
    bool separator = false; // "-" once the prefix is taken off
    // Grid only: exactly "Edit" shows the "Edit   . . ." submenu enabled, exactly
    // "_Edit" shows it disabled; such a text is no entry of its own.
    bool editSwitch = false;
};

// Reads an entry text: "_" disabled, "+" submenu, "+_" disabled in the submenu, "-"
// (after the prefix) a separator, "Edit" / "_Edit" the grid's Edit submenu switch.
// A "_" followed by "+" is a disabled plain entry whose caption begins with "+".
LUMORI_EXPORT MenuEntry parseMenuEntry(const QString& text);

} // namespace tessaly::protocol
