#pragma once
// Copying the bytes of a regular file opened by openRegularFile (ReadFile.h) to a file
// its caller opened for writing: the copies of the scripting objects and of the shell's
// file operation.
//
// A copy holds the file as it was when it was opened: at most the size its descriptor
// reported then. A file that grows while it is copied (a log being written) is copied as
// far as that size; one that shrinks ends the copy where it ends. A file that gives more
// bytes than its size says without having grown (a file of the kernel's own, a file
// system that reports no sizes) is no regular file in effect and is refused: its content
// has no end that can be told, and copying it could fill the disk.
//
// The kernel copies the bytes itself where it can (on one volume it may share the blocks
// or copy them without passing them through this process); the rest goes through a
// buffer. The destination's file position moves past what was written; the source is
// read at its offsets, its file position left alone.

#include "platform/files/SaveFile.h"

struct stat;

namespace files {

// Copies the file open at in (st: its status from openRegularFile) to out. The status
// is ok, or: step "read" with the errno of a failed read, or EINVAL with the reason
// for a file that gives more than its size; step "write" with the errno of a failed
// write. path is left empty for the caller to fill.
SaveStatus copyOpenFile(int in, const struct stat& st, int out);

} // namespace files
