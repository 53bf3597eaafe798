#pragma once
// The supporting files of an autorun disc (the player, its autorun file and its
// resources), which the application keeps in its "AutoPlayCD" folder, copied into the
// disc root of an export.

#include "platform/automation/Export.h"

#include <QString>

#include <functional>

namespace ombrell {

// Copies the files directly in `source` and then its sub-folders, each with everything
// in it, into `root` (a folder that exists). Nothing of the root is replaced: a name
// the root already holds as a file or folder (or another kind) is left as it is, and a
// folder that exists is neither entered nor merged; every new file is created
// exclusively. A link at a name is none of the disc's own: it is replaced by the copy
// (a file is copied beside it and renamed onto the name; a link at a folder's name is
// removed and the folder copied), never written through. Only
// regular files and folders are copied: a link in the source is neither followed nor
// copied, and neither are FIFOs, sockets or devices. `turn` (when given) gives the
// message loop a turn after every entry directly in `source` that is no folder, copied
// or not, and once at the end.
//
// Errors (a passing procedure): a missing source folder (76), a failed copy, or a root
// and a source that both lack "_ISource2.dll" (53) are logged and raised as 60001 with
// the caught number in decimal; what was copied before stays.
LUMORI_EXPORT void CopySupportingFiles(const QString& source, const QString& root,
                                       const std::function<void()>& turn = {});

} // namespace ombrell
