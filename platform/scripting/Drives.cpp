// Placeholder: the live volume table is being written.
#include "platform/scripting/Drives.h"
#include "platform/automation/Error.h"

namespace scripting {

namespace {
std::shared_ptr<VolumeTable>& current()
{
    static std::shared_ptr<VolumeTable> t;
    return t;
}
} // namespace

std::shared_ptr<VolumeTable> systemVolumeTable()
{
    Volume root;
    root.letter = QStringLiteral("C");
    root.mountPoint = QStringLiteral("/");
    return std::make_shared<FixedVolumeTable>(QList<Volume>{root});
}

void setVolumeTable(std::shared_ptr<VolumeTable> table) { current() = std::move(table); }

VolumeTable& volumeTable()
{
    if (!current())
        current() = systemVolumeTable();
    return *current();
}

quint32 Drive::SerialNumber() const { if (!v_.ready) automation::raise(71); return v_.serialNumber; }
QString Drive::VolumeName() const { if (!v_.ready) automation::raise(71); return v_.volumeName; }
quint64 Drive::AvailableSpace() const { if (!v_.ready) automation::raise(71); return v_.availableSpace; }
quint64 Drive::FreeSpace() const { if (!v_.ready) automation::raise(71); return v_.freeSpace; }
quint64 Drive::TotalSize() const { if (!v_.ready) automation::raise(71); return v_.totalSize; }
QString Drive::FileSystem() const { if (!v_.ready) automation::raise(71); return v_.fileSystem; }

QList<Drive> Drives()
{
    QList<Drive> out;
    for (const Volume& v : volumeTable().volumes())
        out.append(Drive(v));
    return out;
}

Drive GetDrive(const QString& nameOrPath)
{
    if (nameOrPath.isEmpty())
        automation::raise(5);
    const Volume* best = nullptr;
    const auto vols = volumeTable().volumes();
    for (const Volume& v : vols)
        if (nameOrPath.startsWith(v.mountPoint) && (!best || v.mountPoint.size() > best->mountPoint.size()))
            best = &v;
    if (!best)
        automation::raise(68);
    return Drive(*best);
}

bool DriveExists(const QString& nameOrPath)
{
    try {
        GetDrive(nameOrPath);
        return true;
    } catch (...) {
        return false;
    }
}

QString GetDriveName(const QString& path)
{
    if (!path.startsWith(u'/'))
        return {};
    try {
        return GetDrive(path).Path();
    } catch (...) {
        return {};
    }
}

} // namespace scripting
