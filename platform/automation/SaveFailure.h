#pragma once
// Failed saves of the files layer as the run time's errors, and whole saves for paths
// as the system keeps them (text that fsname encodes for the kernel).
//
// Numbers: 61 disk full (no space, quota, a file larger than allowed), 70 permission
// denied (refused, read-only volume), 58 file already exists, 57 device I/O error, 7 out
// of memory, 75 path/file access error for the rest (a missing folder among them). The
// description names the file and the system's reason: "Cannot write /a/b.png: No space
// left on device"; a save that could not make a file in its folder names the folder:
// "Cannot write in the folder /a: Permission denied".

#include "platform/automation/Error.h"
#include "platform/files/SaveFile.h"

namespace automation {

qint32 fileErrorNumber(int error);
Error saveFailure(const files::SaveStatus& status, const QString& source = {});
[[noreturn]] void raiseSaveFailure(const files::SaveStatus& status, const QString& source = {});

// files::saveFile / saveNewFile for a path the system keeps; the status as it came.
// Each save says what a link at its name means (files::AtLink): an output replaces it,
// the user's own file follows it.
files::SaveStatus saveWhole(const QString& path, const QByteArray& bytes, files::AtLink link,
                            int mode = files::KeepMode);
files::SaveStatus saveWholeNew(const QString& path, const QByteArray& bytes, int mode = files::KeepMode);
// saveWhole, raising the run-time error of a failure; the identity of the file written.
files::FileIdentity saveWholeOrRaise(const QString& path, const QByteArray& bytes, files::AtLink link,
                                     const QString& source = {}, int mode = files::KeepMode);

} // namespace automation
