/*
 * Turns the kernel's mount table into lettered volumes and answers drive queries from them.
 * parseMountInfo reads /proc/self/mountinfo lines into MountEntry records, and volumesFromMounts
 * keeps the root and the browsable mounts, gives them letters from C and lets a VolumeProbe fill
 * in type, label, serial and sizes. SystemVolumeTable caches that list behind a mutex until the
 * mount table or the /dev/disk link folders change. Drives, GetDrive, DriveExists and GetDriveName
 * read the current table, measuring readiness and sizes fresh on each query.
 */
#include "platform/scripting/Drives.h"
#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/scripting/MountInfo.h"
#include "platform/scripting/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <mutex>

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace scripting {

// ---------------------------------------------------------------------------
// Reading the mount table

QString unescapeMountText(const QByteArray& text)
{
    // Undoes the mount table's escapes: a backslash and three octal digits ("\040" gives byte 32,
    // a space), or a backslash, x and two hex digits. A backslash that lacks three following
    // characters, or starts no valid escape, is copied as it is.
    auto isOct = [](char d) { return d >= '0' && d <= '7'; };
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 3 < text.size()) {
            bool ok = false;
            if (text[i + 1] == 'x') {
                const int v = text.mid(i + 2, 2).toInt(&ok, 16);
                if (ok)
                    out.append(static_cast<char>(v));
            } else if (isOct(text[i + 1]) && isOct(text[i + 2]) && isOct(text[i + 3])) {
                ok = true;
                out.append(static_cast<char>(text.mid(i + 1, 3).toInt(nullptr, 8)));
            }
            if (ok) {
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return fsname::decode(out);
}

QList<MountEntry> parseMountInfo(const QByteArray& text)
{
    QList<MountEntry> out;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        const qsizetype dash = f.indexOf("-");
        // Fields are split on single spaces, so an empty line gives one field and is dropped here.
        // The "-" separator must come at field 6 or later, after the fixed fields, with two fields
        // after it for type and source.
        if (f.size() < 7 || dash < 6 || dash + 2 >= f.size())
            continue;
        MountEntry m;
        bool ok1 = false, ok2 = false;
        m.id = f[0].toInt(&ok1);
        m.parent = f[1].toInt(&ok2);
        const QList<QByteArray> dev = f[2].split(':');
        if (!ok1 || !ok2 || dev.size() != 2)
            continue;
        // The device numbers are not checked; text that is not a number reads as 0.
        m.major = dev[0].toUInt();
        m.minor = dev[1].toUInt();
        m.root = unescapeMountText(f[3]);
        m.mountPoint = unescapeMountText(f[4]);
        m.fsType = QString::fromLatin1(f[dash + 1]);
        m.source = unescapeMountText(f[dash + 2]);
        out.append(m);
    }
    return out;
}

bool isNetworkFileSystem(const QString& fsType)
{
    // Matched exactly and with case, so a type absent from this list counts as local.
    static const QStringList net = {
        QStringLiteral("nfs"),        QStringLiteral("nfs4"),         QStringLiteral("cifs"),
        QStringLiteral("smb3"),       QStringLiteral("smbfs"),        QStringLiteral("ncpfs"),
        QStringLiteral("afs"),        QStringLiteral("ceph"),         QStringLiteral("glusterfs"),
        QStringLiteral("lustre"),     QStringLiteral("davfs"),        QStringLiteral("sshfs"),
        QStringLiteral("fuse.sshfs"), QStringLiteral("fuse.glusterfs"), QStringLiteral("fuse.rclone"),
        QStringLiteral("fuse.davfs2"), QStringLiteral("fuse.s3fs"),
    };
    return net.contains(fsType);
}

namespace {

bool under(const QString& path, const QString& folder)
{
    // "/mnt/usb" is under "/mnt", but "/mntx" is not. With folder "/" only "/" itself matches, so
    // callers test the root on its own.
    return path == folder || path.startsWith(folder + u'/');
}

bool underAny(const QString& path, const QStringList& folders)
{
    for (const QString& f : folders)
        if (under(path, f))
            return true;
    return false;
}

bool isKernelLocation(const QString& mp)
{
    static const QStringList kernel = {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev")};
    return underAny(mp, kernel);
}

// The system's own folders: mounts there are parts of the installation, not volumes
// a person browses.
bool isSystemLocation(const QString& mp)
{
    // Mounts under /run/media stay browsable even though /run is in the list below.
    if (under(mp, QStringLiteral("/run/media")))
        return false;
    static const QStringList system = {
        QStringLiteral("/boot"), QStringLiteral("/efi"),  QStringLiteral("/usr"),   QStringLiteral("/var"),
        QStringLiteral("/etc"),  QStringLiteral("/opt"),  QStringLiteral("/tmp"),   QStringLiteral("/snap"),
        QStringLiteral("/run"),  QStringLiteral("/bin"),  QStringLiteral("/sbin"),  QStringLiteral("/lib"),
        QStringLiteral("/lib32"), QStringLiteral("/lib64"), QStringLiteral("/libx32"),
    };
    return isKernelLocation(mp) || underAny(mp, system);
}

} // namespace

// Keeps the hex digits and skips dashes; any other character, or fewer than 8 digits, gives no
// serial. A 16-digit form without dashes gives its last 8 digits, any other its first 8:
// "1234-ABCD" gives 0x1234ABCD, "0123456789ABCDEF" gives 0x89ABCDEF.
std::optional<quint32> serialFromUuid(const QString& uuid)
{
    QString hex;
    for (const QChar c : uuid)
        if (c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'))
            hex += c;
        else if (c != u'-')
            return std::nullopt;
    if (hex.size() < 8)
        return std::nullopt;
    bool ok = false;
    const QString part = hex.size() == 16 && !uuid.contains(u'-') ? hex.right(8) : hex.left(8);
    const quint32 v = part.toUInt(&ok, 16);
    return ok ? std::optional<quint32>(v) : std::nullopt;
}

QList<Volume> volumesFromMounts(const QList<MountEntry>& mounts, VolumeProbe& probe)
{
    QList<MountEntry> kept;

    // The root file system: the mount visible at "/" is the last one made there.
    std::optional<MountEntry> root;
    // Of several mounts on "/", the loop ends on the last, the visible one; it is kept first, so
    // when it exists it gets letter C.
    for (const MountEntry& m : mounts)
        if (withoutSlash(m.mountPoint) == QLatin1String("/"))
            root = m;
    if (root)
        kept.append(*root);

    // A mount of an already kept device whose root lies inside the kept mount's root shows files
    // already reachable, as a bind mount does, and is skipped. The first view of a device wins.
    auto isSecondView = [&](const MountEntry& m) {
        for (const MountEntry& k : kept) {
            if (k.major != m.major || k.minor != m.minor)
                continue;
            if (k.root == QLatin1String("/") || under(m.root, k.root))
                return true;
        }
        return false;
    };

    for (const MountEntry& m0 : mounts) {
        MountEntry m = m0;
        m.mountPoint = withoutSlash(m.mountPoint);
        if (m.mountPoint == QLatin1String("/") || !m.mountPoint.startsWith(u'/'))
            continue;
        const bool net = isNetworkFileSystem(m.fsType);
        // Network file systems are listed anywhere but the kernel's folders; a local one must come
        // from a /dev/ device, sit outside the system folders and be neither squashfs nor swap.
        if (net) {
            if (isKernelLocation(m.mountPoint))
                continue;
        } else {
            if (isSystemLocation(m.mountPoint) || !m.source.startsWith(QLatin1String("/dev/")) ||
                m.fsType == QLatin1String("squashfs") || m.fsType == QLatin1String("swap"))
                continue;
        }
        // The probe answers true when the mount point cannot be stat'ed, so an inaccessible mount
        // is still listed and later reports not ready.
        if (isSecondView(m) || !probe.isFolder(m))
            continue;
        // A later mount on the same folder hides the earlier one.
        for (qsizetype i = kept.size() - 1; i >= 1; --i)
            if (kept[i].mountPoint == m.mountPoint)
                kept.removeAt(i);
        // A later mount on a folder replaces the earlier entry and moves to the end, so it gets a
        // later letter.
        kept.append(m);
    }

    QList<Volume> out;
    // Letters run from C; once Z has been given the rest get no drive, so at most 24 volumes are
    // listed.
    char letter = 'C';
    for (const MountEntry& m : kept) {
        if (letter > 'Z')
            break;
        Volume v;
        v.letter = QString(QLatin1Char(letter++));
        v.mountPoint = withoutSlash(m.mountPoint);
        v.fileSystem = m.fsType;
        // Network mounts are Remote with their source as share name, iso9660 and udf are CDRom,
        // and the rest are Removable or Fixed by the probe's flag.
        if (isNetworkFileSystem(m.fsType)) {
            v.type = Remote;
            v.shareName = m.source;
        } else if (m.fsType == QLatin1String("iso9660") || m.fsType == QLatin1String("udf")) {
            v.type = CDRom;
        } else {
            v.type = probe.removable(m) ? Removable : Fixed;
        }
        v.volumeName = probe.label(m);
        const std::optional<quint32> serial = serialFromUuid(probe.uuid(m));
        v.serialNumber = serial ? *serial : probe.fallbackSerial(m);
        probe.measure(m, v);
        out.append(v);
    }
    return out;
}

// ---------------------------------------------------------------------------
// The live probe

namespace {

class SystemProbe : public VolumeProbe {
public:
    bool removable(const MountEntry& m) override
    {
        if (m.major == 0)
            return false;
        // The /sys/dev/block link for the device numbers is resolved to its real folder; empty
        // when no such block device exists.
        const QString dev = QFileInfo(QStringLiteral("/sys/dev/block/%1:%2").arg(m.major).arg(m.minor)).canonicalFilePath();
        if (dev.isEmpty())
            return false;
        // A partition's folder lies inside its disk's, so the disk's flag is tried next; the first
        // file that opens decides, and "1" means removable.
        for (const QString& f : {dev + QStringLiteral("/removable"), dev + QStringLiteral("/../removable")}) {
            QFile file(f);
            if (file.open(QIODevice::ReadOnly))
                return file.readAll().trimmed() == "1";
        }
        return false;
    }

    QString label(const MountEntry& m) override
    {
        // A by-label link is preferred; otherwise the file system is asked through
        // FS_IOC_GETFSLABEL, and any failure gives an empty label.
        const QString byLabel = nameFor(QStringLiteral("/dev/disk/by-label"), m);
        if (!byLabel.isEmpty())
            return byLabel;
        // File systems that answer it give their label to anyone who may read the mount.
        const QByteArray mp = fsname::encode(m.mountPoint);
        const int fd = ::open(mp.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return {};
        char buf[FSLABEL_MAX + 1] = {};
        QString out;
        if (::ioctl(fd, FS_IOC_GETFSLABEL, buf) == 0)
            out = QString::fromUtf8(buf, static_cast<qsizetype>(strnlen(buf, FSLABEL_MAX)));
        ::close(fd);
        return out;
    }

    QString uuid(const MountEntry& m) override { return nameFor(QStringLiteral("/dev/disk/by-uuid"), m); }

    void measure(const MountEntry& m, Volume& v) override { measureMount(m.mountPoint, v); }

    // Readiness (the mount point can be entered and its file system answers) and the sizes.
    static void measureMount(const QString& mountPoint, Volume& v)
    {
        const QByteArray mp = fsname::encode(mountPoint);
        struct statvfs s {};
        // Ready needs read and search access to the mount point and a statvfs answer; sizes are
        // zeroed first, so a volume that is not ready reports 0 for each.
        v.ready = ::access(mp.constData(), R_OK | X_OK) == 0 && ::statvfs(mp.constData(), &s) == 0;
        v.totalSize = v.freeSpace = v.availableSpace = 0;
        if (!v.ready)
            return;
        // Block counts are in fragment-size units, with f_bsize used when f_frsize is 0: 1,000,000
        // available blocks of 4096 bytes give 4,096,000,000 bytes.
        const quint64 unit = s.f_frsize ? s.f_frsize : s.f_bsize;
        v.totalSize = static_cast<quint64>(s.f_blocks) * unit;
        v.freeSpace = static_cast<quint64>(s.f_bfree) * unit;
        v.availableSpace = static_cast<quint64>(s.f_bavail) * unit;
    }

    quint32 fallbackSerial(const MountEntry& m) override
    {
        struct statvfs s {};
        if (::statvfs(fsname::encode(m.mountPoint).constData(), &s) != 0)
            return 0;
        return static_cast<quint32>(s.f_fsid & 0xFFFFFFFFu);
    }

    bool isFolder(const MountEntry& m) override
    {
        struct stat st {};
        if (::stat(fsname::encode(m.mountPoint).constData(), &st) != 0)
            return true; // not accessible: listed, not ready
        return S_ISDIR(st.st_mode);
    }

private:
    // The name of the link in folder that leads to the mount's device.
    static QString nameFor(const QString& folder, const MountEntry& m)
    {
        QDir dir(folder);
        if (!dir.exists())
            return {};
        // A /dev/ source is resolved through its links for comparison with each link's target;
        // other sources can match only by device numbers.
        const QString source = m.source.startsWith(QLatin1String("/dev/")) ? QFileInfo(m.source).canonicalFilePath() : QString();
        const QStringList names = dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& n : names) {
            const QString link = dir.filePath(n);
            struct stat st {};
            bool match = false;
            // A link matches when it leads to a block device with the mount's numbers, or when
            // both resolve to the same path; the first match in listing order wins.
            if (::stat(fsname::encode(link).constData(), &st) == 0 && S_ISBLK(st.st_mode) && m.major != 0 &&
                ::major(st.st_rdev) == m.major && ::minor(st.st_rdev) == m.minor)
                match = true;
            if (!match && !source.isEmpty() && QFileInfo(link).canonicalFilePath() == source)
                match = true;
            if (match)
                return unescapeMountText(fsname::encode(n));
        }
        return {};
    }
};

// Counts readings of the mount table for mountTableReads; atomic, so it can be read without the
// table's mutex.
std::atomic<quint64> mountReads{0};

// The drives as read from the mount table, kept until the mounts change: the kernel
// marks an open /proc/self/mountinfo for poll() (POLLPRI) whenever a file system is
// mounted or unmounted in this process's namespace, and the links that give labels
// and UUIDs live in two folders whose change time moves when a link comes or goes.
// Readiness and sizes are measured whenever asked.
class SystemVolumeTable : public VolumeTable {
public:
    ~SystemVolumeTable() override
    {
        if (watch_ >= 0)
            ::close(watch_);
    }

    // The cached list is copied out under the lock and measured outside it.
    QList<Volume> volumes() override
    {
        QList<Volume> out = unmeasured();
        for (Volume& v : out)
            SystemProbe::measureMount(v.mountPoint, v);
        return out;
    }

    QList<Volume> unmeasured() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stillCurrent())
            read();
        return drives_;
    }

    void measure(Volume& v) override { SystemProbe::measureMount(v.mountPoint, v); }

private:
    // A folder's existence and status change time; stamps are equal only when both agree to the
    // nanosecond.
    struct Stamp {
        bool present = false;
        struct timespec changed {};
        bool operator==(const Stamp& o) const
        {
            return present == o.present && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
        }
    };
    static Stamp stampOf(const char* folder)
    {
        Stamp s;
        struct stat st {};
        if (::stat(folder, &st) == 0) {
            s.present = true;
            s.changed = st.st_ctim;
        }
        return s;
    }

    // Whether what was read still holds: read once, no mount since (poll() answers at
    // once), and the same link folders.
    bool stillCurrent()
    {
        // Before the first reading, or when mountinfo could not be opened for watching, every call
        // reads again.
        if (!readOnce_ || watch_ < 0)
            return false;
        pollfd p {watch_, POLLPRI, 0};
        // With a zero timeout poll returns at once: above 0 when a mount change is pending, -1 on
        // failure; either makes the cache stale.
        if (::poll(&p, 1, 0) != 0)
            return false; // changed, or the check failed
        return stampOf("/dev/disk/by-uuid") == byUuid_ && stampOf("/dev/disk/by-label") == byLabel_;
    }

    void read()
    {
        // The watch is opened before the first reading, so that a change during it is seen.
        if (watch_ < 0)
            watch_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (watch_ >= 0) {
            pollfd p {watch_, POLLPRI, 0};
            ::poll(&p, 1, 0); // takes in any change noted before this reading
        }
        // The folders are stamped before the table is read, so a link added during the reading
        // shows as a change next time.
        byUuid_ = stampOf("/dev/disk/by-uuid");
        byLabel_ = stampOf("/dev/disk/by-label");
        ++mountReads;
        QFile f(QStringLiteral("/proc/self/mountinfo"));
        QByteArray text;
        if (f.open(QIODevice::ReadOnly))
            text = f.readAll();
        QList<MountEntry> mounts = parseMountInfo(text);
        bool haveRoot = false;
        for (const MountEntry& m : mounts)
            haveRoot = haveRoot || m.mountPoint == QLatin1String("/");
        // Without a mount on "/", a root entry with device numbers 0 and no type or source is
        // made, so the root still gets C.
        if (!haveRoot) {
            MountEntry r;
            r.root = r.mountPoint = QStringLiteral("/");
            mounts.prepend(r);
        }
        SystemProbe probe;
        drives_ = volumesFromMounts(mounts, probe);
        readOnce_ = true;
    }

    std::mutex mutex_;
    int watch_ = -1;
    bool readOnce_ = false;
    Stamp byUuid_, byLabel_;
    QList<Volume> drives_;
};

std::shared_ptr<VolumeTable>& current()
{
    static std::shared_ptr<VolumeTable> t;
    return t;
}

} // namespace

std::shared_ptr<VolumeTable> systemVolumeTable() { return std::make_shared<SystemVolumeTable>(); }

quint64 mountTableReads() { return mountReads.load(); }

void setVolumeTable(std::shared_ptr<VolumeTable> table) { current() = std::move(table); }

VolumeTable& volumeTable()
{
    if (!current())
        current() = systemVolumeTable();
    return *current();
}

// ---------------------------------------------------------------------------
// Drive

const Volume& Drive::readyVolume() const
{
    // Each volume property below goes through this, so it raises ErrDiskNotReady on a drive whose
    // mount point could not be entered or measured.
    if (!v_.ready)
        automation::raise(automation::ErrDiskNotReady);
    return v_;
}

quint32 Drive::SerialNumber() const { return readyVolume().serialNumber; }
QString Drive::VolumeName() const { return readyVolume().volumeName; }
quint64 Drive::AvailableSpace() const { return readyVolume().availableSpace; }
quint64 Drive::FreeSpace() const { return readyVolume().freeSpace; }
quint64 Drive::TotalSize() const { return readyVolume().totalSize; }
QString Drive::FileSystem() const { return readyVolume().fileSystem; }

QList<Drive> Drives()
{
    QList<Drive> out;
    for (const Volume& v : volumeTable().volumes())
        out.append(Drive(v));
    return out;
}

namespace {

// "D", "d:", "D:/", "D:\" and "D:/any/path": the letter; otherwise a null char.
QChar driveLetterOf(const QString& name)
{
    // A letter alone, with a colon, or with a colon and a slash or backslash and anything after;
    // "D:foo" and "DD" do not match. The letter comes back upper case.
    static const QRegularExpression re(QStringLiteral("^([A-Za-z])(:([/\\\\].*)?)?$"));
    const auto m = re.match(name);
    return m.hasMatch() ? m.captured(1).at(0).toUpper() : QChar();
}

} // namespace

Drive GetDrive(const QString& nameOrPath)
{
    if (nameOrPath.isEmpty())
        automation::raise(automation::ErrInvalidCall);
    const QList<Volume> vols = volumeTable().unmeasured();
    const QChar letter = driveLetterOf(nameOrPath);
    if (!letter.isNull()) {
        for (const Volume& v : vols)
            if (v.letter.compare(QString(letter), Qt::CaseInsensitive) == 0) {
                Volume chosen = v;
                volumeTable().measure(chosen);
                return Drive(std::move(chosen));
            }
        // A letter that no volume has raises ErrDeviceUnavailable.
        automation::raise(automation::ErrDeviceUnavailable);
    }
    if (!nameOrPath.startsWith(u'/'))
        automation::raise(automation::ErrInvalidCall);
    // cleanPath folds ".." and repeated slashes, so "/mnt/usb/../x" is looked up as "/mnt/x".
    const QString path = QDir::cleanPath(nameOrPath);
    const Volume* best = nullptr;
    qsizetype bestLen = -1;
    for (const Volume& v : vols) {
        const QString mp = withoutSlash(v.mountPoint);
        // The longest mount point holding the path wins: with "/" and "/media/usb" listed,
        // "/media/usb/a" gives the second. The root is tested by itself because under() cannot
        // match it.
        const bool holds = mp == QLatin1String("/") || under(path, mp);
        if (holds && mp.size() > bestLen) {
            best = &v;
            bestLen = mp.size();
        }
    }
    if (!best)
        automation::raise(automation::ErrDeviceUnavailable);
    Volume chosen = *best;
    volumeTable().measure(chosen);
    return Drive(std::move(chosen));
}

bool DriveExists(const QString& nameOrPath)
{
    // Any automation::Error from GetDrive means false, and the error state is cleared so none is
    // left behind.
    try {
        GetDrive(nameOrPath);
        return true;
    } catch (const automation::Error&) {
        automation::Err().clear();
        return false;
    }
}

QString GetDriveName(const QString& path)
{
    const QChar letter = driveLetterOf(path);
    // The letter form gives "X:" without checking that such a drive exists.
    if (!letter.isNull())
        return QString(letter) + u':';
    if (!path.startsWith(u'/'))
        return {};
    try {
        // An absolute path gives the Path of the volume GetDrive picks, or empty, with the error
        // cleared, when none holds it.
        return GetDrive(path).Path();
    } catch (const automation::Error&) {
        automation::Err().clear();
        return {};
    }
}

} // namespace scripting
