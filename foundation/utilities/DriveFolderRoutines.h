#pragma once
// Drives, folders and files: whether a folder can take files, the identity of the
// volume in a drive, a folder with all its missing parents, and a file's date.
//
// Volume identity: a drive's volume label is its volume name (a network drive's share
// name), cut to the library's volume-label limit (255 until set), trimmed of spaces
// and in lower case; " " for a volume without a label, "<disk not ready>" for a drive
// that is not ready. When a drive property cannot be read the label routines return
// an error text instead: "E", the last three characters of the error number and
// "DevUnavl" (E71DevUnavl). The serial number is the volume's 32-bit serial number,
// -1 for a network drive and -2 for a drive that is not ready.

#include "platform/scripting/Drives.h"
#include "platform/scripting/FileSystem.h"

#include <QDateTime>
#include <QString>

namespace utilities {

// The probe file of the write test: this name, a "." and a random hexadecimal part.
inline const QString WriteTestFileName = QStringLiteral("Kv$Folder$Permissions$check$.kvx(1)");

// Whether the folder (or the folder of the file) path names exists on a drive with
// space available to this user and, unless skipWriteTest, whether a file can be
// written and deleted in it. A path naming no existing folder tests its parent.
// Never raises. The probe file is created exclusively under a name of its own (nothing
// standing in the folder is replaced, removed or written through) and never stays
// behind, whichever step failed; only the file this call created is removed.
bool FolderIsWritable(const QString& path, bool skipWriteTest);

// The drive's volume label as described above, or the error text.
QString GetDriveVolumeLabel(const scripting::Drive& drive);
// The drive's share name (empty for a local drive), or the error text.
QString GetDriveShareName(const scripting::Drive& drive);
// The volume's serial number, -1 (network drive) or -2 (not ready). A property that
// cannot be read raises its error.
qint32 GetDriveSerialNumber(const scripting::Drive& drive);

// Creates the folder and every missing parent, outermost first; returns true or
// raises (58 when the folder exists already, 5 for a relative path whose ancestors
// all fail to exist, the system's refusal otherwise).
bool CreateFolderPath(const QString& path);

// The file's last-modified date; failing that its creation date, then its last-access
// date; failing all, the current date and time. Never raises.
QDateTime GetFileDate(const scripting::File& file);

// "E" + the last three characters of the number + "DevUnavl".
QString driveErrorText(qint32 number);

} // namespace utilities
