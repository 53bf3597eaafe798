#pragma once
// Failed saves of the files layer as the run time's errors, and whole saves for paths
// as the system keeps them (text that fsname encodes for the kernel).
//
// Numbers: 61 disk full (no space, quota, a file larger than allowed), 70 permission
// denied (refused, read-only volume), 58 file already exists, 57 device I/O error, 7 out
// of memory, 75 path/file access error for the rest (a missing folder among them). The
// description names the file and the system's reason: "Cannot write /a/b.png: No space
// left on device".

#include "platform/automation/Error.h"
#include "platform/files/SaveFile.h"

namespace automation {

qint32 fileErrorNumber(int error);
Error saveFailure(const files::SaveStatus& status, const QString& source = {});
[[noreturn]] void raiseSaveFailure(const files::SaveStatus& status, const QString& source = {});

// files::saveFile / saveNewFile for a path the system keeps; the status as it came.
files::SaveStatus saveWhole(const QString& path, const QByteArray& bytes, int mode = files::KeepMode);
files::SaveStatus saveWholeNew(const QString& path, const QByteArray& bytes, int mode = files::KeepMode);
// saveWhole, raising the run-time error of a failure.
void saveWholeOrRaise(const QString& path, const QByteArray& bytes, const QString& source = {},
                      int mode = files::KeepMode);

} // namespace automation
