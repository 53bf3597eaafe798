#pragma once
// Module MClipFileCopy: cut, copy and paste of files and folders through the
// clipboard, as file managers exchange them (the forms layer's clipboard file lists:
// the file list with its drop effect, 1 copy, 2 move).

#include "platform/automation/Export.h"

#include <QString>
#include <QStringList>

namespace tessaly {

// Replaces the clipboard's contents with the files (full paths) and the drop effect
// (callers: 1 copy, 2 cut). True when both were placed on the clipboard.
LUMORI_EXPORT bool CopyFilesToClipboard(const QStringList& paths, qint32 effect);

// Fills paths with the file list on the clipboard (its old contents dropped) and
// returns the stored drop effect: 0 when the list has none. With no file list on the
// clipboard it returns 0 and leaves paths as they were. Names arrive whole, however
// long they are.
LUMORI_EXPORT qint32 PasteFilesFromClipboard(QStringList& paths);

// The part of text before its first NUL; "" when it starts with one; when it holds
// none, the text without leading and trailing blanks.
LUMORI_EXPORT QString TrimAtNull(const QString& text);

} // namespace tessaly
