#pragma once
// The building blocks of the live volume table: reading /proc/self/mountinfo,
// choosing the mounts that are drives, and the drive's identity. Kept apart so that
// the choice can be checked against a written mount table.
//
// A mount is a drive when it is
//   - the root file system "/" (whatever its type, an overlay included);
//   - a network mount (nfs, cifs/smb, sshfs, ...), outside the kernel's own folders;
//   - a block-device file system mounted outside the system's own folders (/boot,
//     /boot/efi, /efi, /usr, /var, /etc, /opt, /tmp, /snap, /run except /run/media,
//     ...), and not a squashfs image;
// and not a second view of a volume already listed (a bind mount: the same device
// whose mounted root lies inside the root of a mount kept earlier). Letters: "C" for
// "/", then "D", "E", ... in mount order, up to "Z".

#include "platform/automation/Export.h"
#include "platform/scripting/Drives.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace scripting {

struct MountEntry {
    qint32 id = 0;
    qint32 parent = 0;
    quint32 major = 0;
    quint32 minor = 0;
    QString root;        // the folder of the file system that is mounted ("/" for all of it)
    QString mountPoint;  // escapes (\040 ...) decoded
    QString fsType;      // "ext4", "nfs4", "fuse.sshfs", ...
    QString source;      // "/dev/sdb1", "//server/share", "host:/export"
};

// Lines that cannot be read are skipped.
LUMORI_EXPORT QList<MountEntry> parseMountInfo(const QByteArray& text);

LUMORI_EXPORT bool isNetworkFileSystem(const QString& fsType);

// What the table asks of the machine about a mount; the live probe reads sysfs,
// /dev/disk and statvfs.
class LUMORI_EXPORT VolumeProbe {
public:
    virtual ~VolumeProbe() = default;
    // sysfs's removable flag of the block device (or of the disk holding the partition).
    virtual bool removable(const MountEntry& m) = 0;
    // The file system's label and UUID ("" when unknown).
    virtual QString label(const MountEntry& m) = 0;
    virtual QString uuid(const MountEntry& m) = 0;
    // Readiness (the mount point can be entered and its file system answers) and the sizes.
    virtual void measure(const MountEntry& m, Volume& v) = 0;
    // A 32-bit number naming the file system when it has no UUID (0 when none).
    virtual quint32 fallbackSerial(const MountEntry& m) { return 0; }
    // Whether the mount point is a folder (bind mounts of single files are no drives).
    virtual bool isFolder(const MountEntry& m) { return true; }
};

// The drives among the mounts, lettered.
LUMORI_EXPORT QList<Volume> volumesFromMounts(const QList<MountEntry>& mounts, VolumeProbe& probe);

// 32 bits of a file-system UUID, as the volume's serial number: a FAT or exFAT id
// "1234-ABCD" gives 0x1234ABCD; an NTFS id of 16 hexadecimal digits gives its low 32
// bits (its last 8 digits), the number Windows shows; any other UUID its first 8
// hexadecimal digits. Nullopt when the text holds fewer than 8 hexadecimal digits.
LUMORI_EXPORT std::optional<quint32> serialFromUuid(const QString& uuid);

// Undo the escapes of /proc/self/mountinfo ("\040" space, "\011" tab, "\012"
// newline, "\134" backslash) and of /dev/disk names ("\x20").
LUMORI_EXPORT QString unescapeMountText(const QByteArray& text);

} // namespace scripting
