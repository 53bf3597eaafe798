#pragma once
// Drives: the mounted volumes of this machine in the shape of the scripting run
// time's Drive object.
//
// A drive is a mounted volume and its mount point is its root and its name: the
// drive name of a path is the mount point of the volume that holds it ("/" or
// "/media/u/CARD"). Drives that a person would browse are listed: the root file
// system, home when separate, removable media and network mounts; pseudo file
// systems are not drives. Each drive also has a letter ("C" for the root file
// system, then "D", "E", ... in mount order) where a component orders drives by
// letter.
//
// The volume table behind all of this reads /proc/self/mountinfo, the file-system
// UUID and label (/dev/disk/by-uuid, /dev/disk/by-label) and sysfs's removable
// flag; tests replace it with setVolumeTable(). The live table keeps what it read
// until the mount table changes (the kernel marks /proc/self/mountinfo for poll())
// or a link of /dev/disk/by-uuid or /dev/disk/by-label comes or goes: a check costs
// three system calls, not a reading of the mounts. Readiness and sizes are measured
// on every request (GetDrive measures only the drive it answers with).
//
// Reading a property of a drive that is not ready raises error 71.

#include "platform/automation/Export.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace scripting {

enum DriveType : qint32 { UnknownType = 0, Removable = 1, Fixed = 2, Remote = 3, CDRom = 4, RamDisk = 5 };

struct Volume {
    QString letter;        // "C" (no colon)
    QString mountPoint;    // "/" ; the drive's root
    DriveType type = Fixed;
    bool ready = true;
    QString volumeName;    // the file system's label ("" when none)
    QString shareName;     // network mounts: the share source ("//server/share", "host:/export")
    quint32 serialNumber = 0; // 32 bits of the file system's UUID
    QString fileSystem;    // "ext4", "vfat", ...
    quint64 totalSize = 0;
    quint64 availableSpace = 0;
    quint64 freeSpace = 0;
};

class LUMORI_EXPORT VolumeTable {
public:
    virtual ~VolumeTable() = default;
    // Every drive, in letter order.
    virtual QList<Volume> volumes() = 0;
    // Every drive, where readiness and sizes may not be measured yet: measure() does
    // that for the one asked about. A table whose entries are complete answers
    // volumes() and measures nothing.
    virtual QList<Volume> unmeasured() { return volumes(); }
    virtual void measure(Volume&) {}
};

// The live table (reads the system's mounts again only when they have changed).
LUMORI_EXPORT std::shared_ptr<VolumeTable> systemVolumeTable();
// How many times the live tables of this process read the mount table (tests and
// benchmarks count the work of a run of volume checks by it).
LUMORI_EXPORT quint64 mountTableReads();
// Replace the table (tests); nullptr restores the live one.
LUMORI_EXPORT void setVolumeTable(std::shared_ptr<VolumeTable> table);
LUMORI_EXPORT VolumeTable& volumeTable();

// A table of fixed entries for tests.
class LUMORI_EXPORT FixedVolumeTable : public VolumeTable {
public:
    explicit FixedVolumeTable(QList<Volume> v = {}) : volumes_(std::move(v)) {}
    QList<Volume> volumes() override { return volumes_; }
    QList<Volume>& entries() { return volumes_; }
private:
    QList<Volume> volumes_;
};

class LUMORI_EXPORT Drive {
public:
    explicit Drive(Volume v) : v_(std::move(v)) {}

    QString DriveLetter() const { return v_.letter; }
    DriveType DriveType_() const { return v_.type; }
    bool IsReady() const { return v_.ready; }
    QString Path() const { return v_.mountPoint; }
    QString RootFolder() const { return v_.mountPoint; }
    // The following raise 71 when the drive is not ready.
    quint32 SerialNumber() const;
    QString ShareName() const { return v_.type == Remote ? v_.shareName : QString(); }
    QString VolumeName() const;
    quint64 AvailableSpace() const;
    quint64 FreeSpace() const;
    quint64 TotalSize() const;
    QString FileSystem() const;

    const Volume& volume() const { return v_; }

private:
    const Volume& readyVolume() const; // raises 71 when not ready
    Volume v_;
};

// The drive named by a mount point or any path on it (the volume holding that path:
// the longest mount point that is the path or one of its parent folders, so
// "/media/a" does not hold "/media/ab"), or by its letter ("D", "d:", "D:/").
// Raises 68 (device unavailable) when there is no such drive, 5 for an empty name or
// a relative path.
LUMORI_EXPORT Drive GetDrive(const QString& nameOrPath);
LUMORI_EXPORT bool DriveExists(const QString& nameOrPath);
// The drive name of a path: the mount point of the volume holding an absolute path,
// the letter and ":" for a path that starts with a drive letter ("D:/x" gives "D:");
// empty for a relative path or when none holds it.
LUMORI_EXPORT QString GetDriveName(const QString& path);
// Every drive in letter order.
LUMORI_EXPORT QList<Drive> Drives();

} // namespace scripting
