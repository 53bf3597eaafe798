/*
 * Gives the tests a working root from LUMORI_TEST_ROOT or the system temporary folder, fresh
 * folders, file writes and reads, and fixture paths. When running as root it also takes away the
 * capabilities that pass file modes: dropFileOverride does so for the rest of the process, and
 * FilePermissionsCount only while it lives, by saving and then restoring the effective set.
 */
#include "tests/common/TestSupport.h"

#include "platform/automation/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdio>
#include <ftw.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

QString testRoot() { return qEnvironmentVariable("LUMORI_TEST_ROOT", QDir::tempPath()); }

void removeTree(const QString& path)
{
    if (path.isEmpty())
        return;
    ::nftw(
        fsname::encode(path).constData(),
        [](const char* item, const struct stat*, int, struct FTW*) {
            std::remove(item); // what cannot go stays; the caller's checks tell
            // Returning zero keeps the walk going past a failed removal; FTW_DEPTH hands over a
            // folder's contents before the folder itself, so the folder is already empty when its
            // own turn comes.
            return 0;
        },
        16,
        FTW_DEPTH | FTW_PHYS);
}

QString makeFolder(const QString& name)
{
    const QString p = testRoot() + QLatin1String("/work/") + name;
    removeTree(p);
    QDir().mkpath(p);
    return p;
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    // The path comes back even when the open failed; only a later read shows that.
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString fixturePath(const QString& relative)
{
    // ctest hands the folder over; a test program started by itself finds it in the
    // source tree it was built from.
    QString folder = qEnvironmentVariable("LUMORI_TEST_FIXTURES");
    if (folder.isEmpty())
        folder = QStringLiteral(LUMORI_SOURCE_FIXTURES);
    return folder + QLatin1Char('/') + relative;
}

} // namespace testsupport

namespace testsupport {

namespace {

// The capabilities that let root past a file's or folder's mode.
constexpr int FileOverrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

} // namespace

bool dropFileOverride()
{
    if (::geteuid() != 0)
        return true;
    // Version 3 uses two data words, one for capabilities 0 to 31 and one for 32 to 63; pid 0
    // names the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int cap : FileOverrides) {
        // cap / 32 picks the word and cap % 32 the bit; clearing the permitted set as well means
        // the process cannot raise the capability again.
        data[cap / 32].effective &= ~(1u << (cap % 32));
        data[cap / 32].permitted &= ~(1u << (cap % 32));
        data[cap / 32].inheritable &= ~(1u << (cap % 32));
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

FilePermissionsCount::FilePermissionsCount()
{
    if (::geteuid() != 0) {
        active_ = true;
        return;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    // Only the effective words are saved and cleared; the permitted set keeps the bits, which is
    // what lets the destructor raise them again.
    effective_[0] = data[0].effective;
    effective_[1] = data[1].effective;
    for (const int cap : FileOverrides)
        data[cap / 32].effective &= ~(1u << (cap % 32));
    // After a failed capget both flags stay false; restore_ is set only when capset succeeded.
    active_ = restore_ = ::syscall(SYS_capset, &header, data) == 0;
}

FilePermissionsCount::~FilePermissionsCount()
{
    if (!restore_)
        return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    data[0].effective = effective_[0];
    data[1].effective = effective_[1];
    (void)::syscall(SYS_capset, &header, data);
}

} // namespace testsupport
