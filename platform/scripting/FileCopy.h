#pragma once
// The part both file copies of this layer share (CopyFile and CopyNewFile, FileSystem.h):
// each opens its source the one checked way (files::openRegularFile: without blocking,
// a regular file only, looked at through the open descriptor) and its destination its
// own way; the bytes, the dates, the clean-up and the refusals are the same. Also the
// one way this layer opens a file by its name for writing (a copy's destination, a text
// stream). Internal to the scripting layer.

#include "platform/files/SaveFile.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace scripting {

// Opens the source of a copy (flags added to the open: O_NOFOLLOW refuses a link at the
// name); src is its status. -1 when it cannot be opened or is no regular file: status
// says why, with a reason for anything but a regular file (a link that leads nowhere
// among them).
int openCopySource(const QString& from, struct stat& src, int flags, files::SaveStatus& status);

// Raises the failure of openCopySource: anything but a regular file 53, with the reason
// in the description ("File not found: /a/pipe: it is a FIFO, not a regular file"); any
// other failure as the system reports it.
[[noreturn]] void raiseSourceFailure(const QString& from, const files::SaveStatus& status);

// Opens the file at path for writing (flags: O_WRONLY and O_CREAT, O_TRUNC, O_EXCL,
// O_APPEND as the caller needs) without waiting, as files::openRegularFile does (a FIFO
// at the name would hold a plain open until some program read it), and looks at it
// through the open descriptor: a regular file (a link followed to one) or a new one, and
// with acceptNull the null device. The descriptor, blocking again. A folder is 70; any
// other kind is 75 with its reason ("Cannot write /a/pipe: it is a FIFO, not a regular
// file", "... it leads to a character device, ..."), and nothing is written to it; any
// other failure as the system reports it.
int openForWriting(const QString& path, int flags, bool acceptNull = false);

// Copies everything from in (opened by openCopySource) to out, gives out the source's
// (src) access and last-modified dates and closes both descriptors. On a failure the new
// file (its bytes for the kernel in toNative) is removed and the failure raised: a
// source that gives more than its size as raiseSourceFailure raises a refused kind, any
// other failure as the system reports it.
void copyOpenedFile(int in, const struct stat& src, const QString& from, int out, const QByteArray& toNative,
                    const QString& to);

} // namespace scripting
