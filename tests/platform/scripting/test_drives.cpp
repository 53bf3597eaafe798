/*
 * Tests how mounts become drive letters for scripts. parseMountInfo reads lines in the Linux
 * mountinfo format. volumesFromMounts filters them and gives letters from C upward in table order,
 * asking a VolumeProbe for removability, labels, UUIDs, sizes and whether a mount point is a
 * folder. GetDrive, DriveExists, GetDriveName and Drives all read a process-wide table set through
 * setVolumeTable: either a fixed list under test, or the live system table once a null one is set.
 * The live table is checked against this machine and, inside a private mount namespace, against
 * mounts the test makes itself.
 */
#include "platform/scripting/Drives.h"
#include "platform/scripting/MountInfo.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace scripting;
using testsupport::raisedError;

namespace {

// A machine as a test describes it: labels, UUIDs, removable devices and readiness by
// mount point.
struct FakeProbe : VolumeProbe {
    // All maps and lists are keyed by mount point, and a mount point missing from a map gets an
    // empty label or UUID.
    QMap<QString, QString> labels, uuids;
    QStringList removableMounts, notReady, files;
    bool removable(const MountEntry& m) override { return removableMounts.contains(m.mountPoint); }
    QString label(const MountEntry& m) override { return labels.value(m.mountPoint); }
    QString uuid(const MountEntry& m) override { return uuids.value(m.mountPoint); }
    // Every ready volume gets the same sizes, so readiness is the only thing that differs between
    // volumes.
    void measure(const MountEntry& m, Volume& v) override
    {
        v.ready = !notReady.contains(m.mountPoint);
        if (v.ready) {
            v.totalSize = 1000;
            v.availableSpace = 400;
            v.freeSpace = 500;
        }
    }
    // Every mount gets one fixed number, so a test can tell when no UUID was used.
    quint32 fallbackSerial(const MountEntry&) override { return 0xF00D; }
    // Mount points listed in files are reported as single files, and volumesFromMounts drops
    // those.
    bool isFolder(const MountEntry& m) override { return !files.contains(m.mountPoint); }
};

// Each line holds a mount ID, parent ID, major:minor device, the root inside the file system, the
// mount point, options, optional tags and a lone '-'. Then come the file-system type, the source
// and the super options. Entry 30 has an octal-escaped space in its mount point, and the last line
// has none of this shape.
const char* const kMountInfo =
    "21 1 0:40 / / rw,relatime shared:1 - overlay overlay rw,lowerdir=/a,upperdir=/b\n"
    "22 21 0:5 / /proc rw,nosuid - proc proc rw\n"
    "23 21 0:21 / /sys rw - sysfs sysfs rw\n"
    "24 21 0:6 / /dev rw - devtmpfs udev rw\n"
    "25 21 8:1 / /boot rw - ext4 /dev/sda1 rw\n"
    "26 25 8:2 / /boot/efi rw - vfat /dev/sda2 rw\n"
    "27 21 8:3 / /home rw shared:5 - ext4 /dev/sda3 rw\n"
    "28 21 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
    "29 21 0:30 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "30 21 8:17 / /media/u/My\\040Card rw - vfat /dev/sdb1 rw\n"
    "31 21 0:50 / /mnt/share rw - cifs //server/Photos rw\n"
    "32 27 0:51 / /home/u/remote rw - fuse.sshfs u@host:/pics rw\n"
    "33 21 0:52 / /net/archive rw - nfs4 nas:/export/archive rw\n"
    "34 21 8:3 /u/x /srv/x rw - ext4 /dev/sda3 rw\n"
    "35 21 11:0 / /run/media/u/DISC ro - iso9660 /dev/sr0 ro\n"
    "36 21 254:1 /docker/hosts /etc/hosts rw - ext4 /dev/vda1 rw\n"
    "37 21 8:33 / /data rw - ext4 /dev/sdc1 rw\n"
    "38 21 8:49 / /data rw - xfs /dev/sdd1 rw\n"
    "39 21 0:60 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
    "40 21 8:65 / /mnt/file rw - ext4 /dev/sde1 rw\n"
    "garbage line\n";

} // namespace

TEST(MountTable, ParsesFieldsAndEscapes)
{
    const QList<MountEntry> m = parseMountInfo(kMountInfo);
    // Entries keep table order, so m[6] is the entry with ID 27 (/home, device 8:3), m[9] is ID
    // 30, m[10] is ID 31 and m[13] is ID 34.
    ASSERT_EQ(m.size(), 20) << "the unreadable line is skipped";
    EXPECT_EQ(m[0].mountPoint, "/");
    EXPECT_EQ(m[0].fsType, "overlay");
    EXPECT_EQ(m[6].major, 8u);
    EXPECT_EQ(m[6].minor, 3u);
    EXPECT_EQ(m[9].mountPoint, "/media/u/My Card");
    EXPECT_EQ(m[10].source, "//server/Photos");
    EXPECT_EQ(m[13].root, "/u/x");
    // Hex escapes of the backslash-x-two-digits form are decoded as well as the octal ones.
    EXPECT_EQ(unescapeMountText("My\\x20Card\\x28\\x31\\x29"), "My Card(1)");
}

TEST(MountTable, KeepsTheVolumesAPersonBrowses)
{
    FakeProbe probe;
    probe.removableMounts = {"/media/u/My Card"};
    probe.labels = {{"/media/u/My Card", "MY CARD"}, {"/home", "home"}};
    probe.uuids = {{"/media/u/My Card", "1234-ABCD"}, {"/home", "550e8400-e29b-41d4-a716-446655440000"}};
    probe.notReady = {"/net/archive"};
    probe.files = {"/mnt/file"};

    const QList<Volume> v = volumesFromMounts(parseMountInfo(kMountInfo), probe);
    QStringList seen;
    for (const Volume& x : v)
        seen << x.letter + "=" + x.mountPoint;
    // Letters run from C in mount-table order over the volumes that are kept. Dropped are /proc,
    // /sys, /dev, /boot, /boot/efi, the squashfs snap, the tmpfs under /run/user and
    // /sys/fs/cgroup. Also dropped are /srv/x and /etc/hosts, whose roots are not /, and
    // /mnt/file, which the probe reports as a file.
    EXPECT_EQ(seen, (QStringList{"C=/", "D=/home", "E=/media/u/My Card", "F=/mnt/share", "G=/home/u/remote",
                                 "H=/net/archive", "I=/run/media/u/DISC", "J=/data"}))
        << "no pseudo file systems, /boot, snaps, bind mounts, system folders or single files;"
           " a later mount on /data hides the earlier one";

    // Looks a volume up by its mount point, giving a default Volume when none matches.
    auto byMount = [&](const QString& mp) {
        for (const Volume& x : v)
            if (x.mountPoint == mp)
                return x;
        return Volume{};
    };
    EXPECT_EQ(byMount("/").type, Fixed);
    EXPECT_EQ(byMount("/").serialNumber, 0xF00Du) << "no UUID: the fall-back number";
    EXPECT_EQ(byMount("/home").serialNumber, 0x550e8400u);
    const Volume card = byMount("/media/u/My Card");
    EXPECT_EQ(card.type, Removable);
    EXPECT_EQ(card.volumeName, "MY CARD");
    // The UUID 1234-ABCD loses its dash and is read as eight hex digits.
    EXPECT_EQ(card.serialNumber, 0x1234ABCDu);
    const Volume share = byMount("/mnt/share");
    // The cifs, fuse.sshfs and nfs4 mounts are all Remote, and each gives its mount source as
    // share name.
    EXPECT_EQ(share.type, Remote);
    EXPECT_EQ(share.shareName, "//server/Photos");
    EXPECT_EQ(byMount("/home/u/remote").type, Remote);
    EXPECT_EQ(byMount("/home/u/remote").shareName, "u@host:/pics");
    // The probe lists this volume as not ready, yet it still got a letter.
    EXPECT_FALSE(byMount("/net/archive").ready);
    EXPECT_EQ(byMount("/run/media/u/DISC").type, CDRom);
    // This is the xfs mount, the later of the two entries on /data.
    EXPECT_EQ(byMount("/data").fileSystem, "xfs");
}

TEST(MountTable, SerialNumbersFromUuids)
{
    const struct {
        const char* uuid;
        std::optional<quint32> serial;
    } cases[] = {
        {"1234-ABCD", 0x1234ABCDu},                            // FAT / exFAT: the number Windows shows
        {"0123456789ABCDEF", 0x89ABCDEFu},                     // NTFS: its low 32 bits
        {"550e8400-e29b-41d4-a716-446655440000", 0x550e8400u}, // others: the first 8 digits
        {"2023-01-15-10-20-30-00", 0x20230115u},               // ISO 9660 date id
        {"12-34", std::nullopt},
        {"", std::nullopt},
        {"zz34-ABCD", std::nullopt},
    };
    // Worked numbers: 16 hex digits keep the last 8 (89ABCDEF), while a dashed UUID keeps its
    // first 8 digits. Fewer than 8 digits, or any non-hex character, gives no serial.
    for (const auto& c : cases)
        EXPECT_EQ(serialFromUuid(c.uuid), c.serial) << c.uuid;
}

namespace {

// Builds a volume whose name and serial come from its letter, so each test volume answers
// differently.
Volume vol(const char* letter, const char* mp, DriveType type = Fixed, bool ready = true)
{
    Volume v;
    v.letter = letter;
    v.mountPoint = mp;
    v.type = type;
    v.ready = ready;
    v.volumeName = QStringLiteral("Vol ") + letter;
    v.serialNumber = 0x11110000u + static_cast<quint32>(letter[0]);
    v.availableSpace = 100;
    return v;
}

// Installs a fixed volume table for the scope of one test. On destruction it sets a null table, so
// later tests see the live table again.
struct TableGuard {
    explicit TableGuard(QList<Volume> v) { setVolumeTable(std::make_shared<FixedVolumeTable>(std::move(v))); }
    ~TableGuard() { setVolumeTable(nullptr); }
};

} // namespace

TEST(Drives, LookupByPathAndLetter)
{
    Volume remote = vol("F", "/mnt/share", Remote);
    remote.shareName = "//server/share";
    // E is not ready. /media/a and /media/ab share a text prefix, so path matching has to respect
    // folder boundaries.
    TableGuard t({vol("C", "/"), vol("D", "/media/a"), vol("E", "/media/ab", Removable, false), remote});

    const struct {
        const char* name;
        const char* letter;
    } hits[] = {
        {"/", "C"},         {"/usr/lib", "C"},    {"/media/a", "D"},   {"/media/a/", "D"},
        {"/media/a/x/y", "D"}, {"/media/ab/z", "E"}, {"/media/abc", "C"}, {"/media/a/../ab", "E"},
        {"d", "D"},         {"D:", "D"},          {"e:/", "E"},        {"F:\\", "F"},
        {"D:/pictures/x.jpg", "D"},
    };
    // A path picks the longest mount point that is a whole-folder prefix of the normalized path.
    // So /media/abc lands on C, since /media/a is no folder prefix of it, and /media/a/../ab lands
    // on E. A letter may be given in either case, with or without a colon, slash or backslash, and
    // may carry a path after the colon.
    for (const auto& h : hits)
        EXPECT_EQ(GetDrive(h.name).DriveLetter(), h.letter) << h.name;

    // An unknown letter, an empty name and a relative path each raise; the unknown letter gets a
    // different number from the two malformed names.
    EXPECT_EQ(raisedError([] { GetDrive("Q:"); }), 68);
    EXPECT_EQ(raisedError([] { GetDrive(""); }), 5);
    EXPECT_EQ(raisedError([] { GetDrive("relative/path"); }), 5);
    EXPECT_TRUE(DriveExists("/media/a/x"));
    EXPECT_TRUE(DriveExists("e:"));
    EXPECT_FALSE(DriveExists("Q"));
    EXPECT_FALSE(DriveExists("relative"));
    // DriveExists answers false instead of raising, and must leave no error in Err() after its own
    // lookup.
    EXPECT_EQ(automation::Err().number, 0) << "DriveExists leaves no error behind";

    // GetDriveName gives the mount point for a path, the letter with a colon for a letter form,
    // and an empty string for a relative path.
    EXPECT_EQ(GetDriveName("/media/ab/x/y.jpg"), "/media/ab");
    EXPECT_EQ(GetDriveName("/media/abc"), "/");
    EXPECT_EQ(GetDriveName("D:/x"), "D:");
    EXPECT_EQ(GetDriveName("relative"), "");

    QStringList letters;
    for (const Drive& d : Drives())
        letters << d.DriveLetter();
    // Drives lists the volumes in the table's order, which is C to F here.
    EXPECT_EQ(letters, (QStringList{"C", "D", "E", "F"}));
}

TEST(Drives, NotReadyDrivesRefuseTheirProperties)
{
    Volume remote = vol("F", "/mnt/share", Remote);
    remote.shareName = "//server/share";
    TableGuard t({vol("C", "/"), vol("E", "/media/card", Removable, false), remote});

    // A drive that is not ready still answers its type, path and share name. Properties that need
    // the medium raise instead.
    const Drive card = GetDrive("/media/card");
    EXPECT_FALSE(card.IsReady());
    EXPECT_EQ(card.DriveType_(), Removable);
    EXPECT_EQ(card.Path(), "/media/card");
    EXPECT_EQ(raisedError([&] { card.SerialNumber(); }), 71);
    EXPECT_EQ(raisedError([&] { card.VolumeName(); }), 71);
    EXPECT_EQ(raisedError([&] { card.AvailableSpace(); }), 71);
    EXPECT_EQ(card.ShareName(), "");

    // GetDrive also accepts a bare letter without a colon.
    const Drive c = GetDrive("C");
    EXPECT_EQ(c.VolumeName(), "Vol C");
    EXPECT_EQ(c.ShareName(), "") << "a local drive has no share name";
    EXPECT_EQ(GetDrive("/mnt/share/a").ShareName(), "//server/share");
}

TEST(Drives, TheLiveTableListsTheRootAsC)
{
    // A null table selects the live system table. Only the root drive and the absence of /proc,
    // /sys and /boot are checked, since everything else depends on the host.
    setVolumeTable(nullptr);
    const QList<Drive> all = Drives();
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(all.first().DriveLetter(), "C");
    EXPECT_EQ(all.first().Path(), "/");
    EXPECT_TRUE(all.first().IsReady());
    EXPECT_GT(all.first().TotalSize(), 0u);
    EXPECT_NE(all.first().DriveType_(), Remote);
    EXPECT_EQ(GetDrive("C:").Path(), "/");
    // Any path under the temp folder must fall on some drive, at the least on the root.
    EXPECT_TRUE(DriveExists(QDir::tempPath()));
    for (const Drive& d : all) {
        EXPECT_FALSE(d.Path().startsWith("/proc") || d.Path().startsWith("/sys") || d.Path().startsWith("/boot"))
            << d.Path().toStdString();
    }
}

namespace {

// Runs body in a child process with a mount namespace of its own (as root, or
// through a user namespace), so that it can mount without touching the machine.
// The child's exit code: 0 passed, 77 no namespace here, else the failed check.
int inOwnMountNamespace(const std::function<int()>& body)
{
    // Forks so that the namespace change, the mounts and any global state the body sets all stay
    // in the child.
    const pid_t pid = ::fork();
    // In the child, _exit ends the process without running atexit handlers or flushing inherited
    // stdio buffers.
    if (pid == 0) {
        // Without root, unsharing only the mount namespace fails, so a new user namespace is tried
        // along with it. If both attempts fail, there is no namespace to be had here.
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            ::_exit(77);
        // Makes every mount under / private in this namespace, so mounts made by the body do not
        // propagate back to the host's shared mounts.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(77);
        ::_exit(body());
    }
    int status = 0;
    // A failed fork, a failed wait or a child ended by a signal gives -1, which then fails the
    // caller's check.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST(Drives, TheLiveTableReadsTheMountsAgainOnlyWhenTheyChange)
{
    // The folder is made before forking, so the child mounts on a path that both processes know.
    const QString folder = testsupport::makeFolder("mounted");
    const QByteArray point = QFile::encodeName(folder);
    const int code = inOwnMountNamespace([&] {
        // mountTableReads counts reads of the mount table across the process, so only the
        // differences from start matter.
        const auto table = systemVolumeTable();
        const quint64 start = mountTableReads();
        const QList<Volume> first = table->volumes();
        // Two hundred requests with no mount change between them must all reuse one read.
        for (int i = 0; i < 200; ++i) {
            table->unmeasured();
            if (table->volumes().size() != first.size())
                return 1;
        }
        if (mountTableReads() - start != 1)
            return 2; // a batch of requests reads the table once
        // A refused mount is taken to mean no namespace support, and the test is skipped.
        if (::mount("lumori-test", point.constData(), "tmpfs", 0, "size=1m") != 0)
            return 77;
        table->unmeasured();
        if (mountTableReads() - start != 2)
            return 3; // a mount is seen at the next request
        table->unmeasured();
        if (mountTableReads() - start != 2)
            return 4;
        if (::umount(point.constData()) != 0)
            return 5;
        // Two requests after the unmount cost exactly one more read.
        table->volumes();
        table->volumes();
        if (mountTableReads() - start != 3)
            return 6; // and so is its end

        // What is answered follows the change: a card mounted (in this namespace only)
        // is a drive, measured at the request, and is gone once it is unmounted.
        auto card = [&] {
            for (const Volume& v : table->volumes())
                if (v.mountPoint == QLatin1String("/media"))
                    return true;
            return false;
        };
        // Installs the live table in this child only, so the GetDrive calls below use it.
        setVolumeTable(table);
        // Before the mount, a file under /media resolves to the root drive.
        if (card() || GetDrive("/media/x.jpg").Path() != QLatin1String("/"))
            return 7;
        if (::mount("/dev/lumori-card", "/media", "tmpfs", 0, "size=1m") != 0)
            return 77;
        if (!card())
            return 8;
        const Drive mounted = GetDrive("/media/x.jpg");
        // 1024 * 1024 is the size=1m given to tmpfs, so TotalSize must have been measured at this
        // request.
        if (mounted.Path() != QLatin1String("/media") || !mounted.IsReady() || mounted.TotalSize() != 1024 * 1024)
            return 9;
        if (::umount("/media") != 0)
            return 10;
        if (card() || GetDrive("/media/x.jpg").Path() != QLatin1String("/"))
            return 11;
        return 0;
    });
    // 77 is the child's code for no namespace; -1 and any other code fail below.
    if (code == 77)
        GTEST_SKIP() << "no mount namespace can be made here";
    EXPECT_EQ(code, 0);
}

TEST(Drives, GetDriveMeasuresTheDriveItAnswersWith)
{
    // A table whose entries are complete answers as it is.
    TableGuard t({vol("C", "/"), vol("E", "/media/card", Removable, false)});
    // E is not ready in the fixed table, and GetDrive keeps that answer instead of measuring it.
    EXPECT_FALSE(GetDrive("/media/card/x.jpg").IsReady());
    // The live table: the root is measured at the request.
    setVolumeTable(nullptr);
    // The live table measures the root at the moment GetDrive answers with it.
    const Drive root = GetDrive("/");
    EXPECT_TRUE(root.IsReady());
    EXPECT_GT(root.TotalSize(), 0u);
    EXPECT_GE(root.TotalSize(), root.FreeSpace());
}
