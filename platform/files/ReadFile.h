#pragma once
// Reading a file whole by its name: the one way this system reads a file it finds by
// name (the settings files and registry hives, the printer defaults file, settings
// contexts and print layouts, help maps and pages, reply files, desktop entries, text
// files of the scripting objects, the session log).
//
// The name is opened without blocking (a FIFO at the name, or a link to one, never
// waits for a writer) and looked at through the open descriptor: anything but a regular
// file is refused with a message naming what it is ("it is a FIFO, not a regular file"),
// and so is a file larger than the bound its caller gives for its kind; the read stops
// at that bound even where the file grows meanwhile. So no name costs more memory than
// its bound, nor waits for ever.
//
// /dev/null (a link the user made to keep no such file) reads as an empty file; the save
// routine discards what is saved there (SaveFile.h).
//
// Paths are the kernel's bytes.

#include "platform/files/SaveFile.h"

#include <QByteArray>

struct stat;

namespace files {

// The bounds of the kinds of file read by name.
inline constexpr qint64 KiB = 1024;
inline constexpr qint64 MiB = 1024 * KiB;
inline constexpr qint64 SettingsFileBound = 16 * MiB;  // a settings file, a registry hive
inline constexpr qint64 PrinterDefaultsBound = 1 * MiB; // ~/.cups/lpoptions
inline constexpr qint64 ContextFileBound = 64 * MiB;   // settings contexts, print layouts
inline constexpr qint64 HelpFileBound = 16 * MiB;      // help maps and pages
inline constexpr qint64 ReplyFileBound = 16 * MiB;     // replies a test or demo serves
inline constexpr qint64 SmallFileBound = 1 * MiB;      // desktop entries, certificates and keys
inline constexpr qint64 TextFileBound = 256 * MiB;     // text files of the scripting objects, the session log

// Opens the file at path as readFile does and looks at it through the open descriptor:
// the descriptor (close-on-exec, still non-blocking, which changes nothing for a regular
// file) of a regular file, or -1 with status.error and status.reason as readFile gives
// them (EISDIR a folder, EINVAL any other kind, ENXIO a socket); status.path is path,
// status.step left to the caller. flags are added to the open: the access mode (reading
// when none is given), O_CREAT, O_APPEND ..., and O_NOFOLLOW, with which a link at the
// name is refused as "it is a link, not a regular file" (ELOOP). With acceptNull the null
// device is opened as well (the name that keeps nothing: it reads as empty and takes
// every write). st is the status of what was opened, also when it is refused, or zero
// when nothing could be opened. The one way to open a file found by name: a copy, a
// stream or a reader of a kind of its own starts here.
int openRegularFile(const QByteArray& path, struct stat& st, SaveStatus& status, int flags = 0,
                    bool acceptNull = false);

// Replaces out by the whole content of the regular file at path. The status is ok, or
// step "read" with the errno of the failure: ENOENT or ENOTDIR for no file, EISDIR for a
// folder, EINVAL for any other kind of file (ENXIO for a socket, which cannot be opened),
// EOVERFLOW for a file larger than bound; a
// refused kind or size carries its reason, which message() gives. flags are added to
// the open (O_CREAT: a missing file is made empty, with mode 0666 less the umask).
SaveStatus readFile(const QByteArray& path, QByteArray& out, qint64 bound, int flags = 0);
// The same, also giving the status of what was opened and read (zero when nothing could
// be opened), for a reader that keeps what it made of a file while the file is the same.
SaveStatus readFile(const QByteArray& path, QByteArray& out, qint64 bound, int flags, struct stat& opened);

// True for /dev/null (the character device 1:3), the name that keeps nothing.
bool isNullDevice(const struct stat& st);

// "a FIFO", "a socket", "a character device", "a block device", "a folder", "a link",
// "a regular file".
QString kindOf(const struct stat& st);

} // namespace files
