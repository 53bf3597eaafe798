/*
 * Interposes rename, renameat, renameat2 and linkat to stage races and refusals around replacing a
 * file by rename. intrudeBeforeRename arms a target; just before the next rename or link onto it,
 * a file with the given bytes is created there exclusively. actBeforeRenameOf arms a one-shot
 * callback keyed on the source name. withoutRenameFlags makes renameat2 with flags fail with
 * EINVAL and counts each refusal. withoutHardLinks and withoutHardLinksOf make linkat fail with
 * EPERM for every source or for one file. Each wrapper then forwards to the next definition that
 * dlsym(RTLD_NEXT) finds.
 */
#include "tests/common/RenameIntruder.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string armedTarget;
QByteArray armedBytes;
bool madeIt = false;
bool refuseFlags = false;
bool refuseLinks = false;
dev_t unlinkableDevice = 0;
ino_t unlinkableInode = 0; // 0: none
int refused = 0;
std::string armedSource;
std::function<void()> armedStep;

void intrude(int folder, const char* target)
{
    if (armedTarget.empty() || !target || armedTarget != target)
        return;
    armedTarget.clear();
    // The file is made relative to the destination folder so it lands where the rename goes. With
    // O_EXCL, if anything already stands there nothing is written and madeIt stays false.
    const int fd = ::openat(folder, target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // madeIt is true only when one write took every byte.
    madeIt = ::write(fd, armedBytes.constData(), size_t(armedBytes.size())) == armedBytes.size();
    ::close(fd);
}

void act(const char* source)
{
    if (armedSource.empty() || !source || armedSource != source)
        return;
    // Disarmed before the step runs, so a rename of the same source inside the step passes
    // through.
    armedSource.clear();
    const std::function<void()> step = std::move(armedStep);
    armedStep = nullptr;
    step();
}

template <typename F>
F next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

namespace testsupport {

void intrudeBeforeRename(const QString& target, const QByteArray& bytes)
{
    armedTarget = QFile::encodeName(target).toStdString();
    armedBytes = bytes;
    madeIt = false;
}

void actBeforeRenameOf(const QByteArray& source, std::function<void()> step)
{
    armedSource = source.toStdString();
    armedStep = std::move(step);
}

bool intruded() { return madeIt; }

void withoutRenameFlags(bool on)
{
    refuseFlags = on;
    refused = 0;
}

int renameFlagsRefused() { return refused; }

void withoutHardLinks(bool on) { refuseLinks = on; }

void withoutHardLinksOf(const QString& path)
{
    struct stat st {};
    // Cleared first, so an empty or missing path disarms. lstat identifies a link itself rather
    // than its target.
    unlinkableInode = 0;
    if (!path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        unlinkableDevice = st.st_dev;
        unlinkableInode = st.st_ino;
    }
}

} // namespace testsupport

extern "C" {

__attribute__((visibility("default"))) int rename(const char* from, const char* to) noexcept
{
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    // The source step runs before the target intrusion, and both run before the real rename.
    act(from);
    intrude(AT_FDCWD, to);
    return real(from, to);
}

__attribute__((visibility("default"))) int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept
{
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    act(from);
    intrude(toDir, to);
    return real(fromDir, from, toDir, to);
}

__attribute__((visibility("default"))) int renameat2(int fromDir, const char* from, int toDir, const char* to,
                                                 unsigned int flags) noexcept
{
    static const auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    act(from);
    // act has already run, but a refused call returns before intrude, so the target stays armed
    // for a later call. E.g. when a renameat2 with flags is refused, a following plain rename onto
    // the same target still triggers it.
    if (flags != 0 && refuseFlags) {
        ++refused;
        errno = EINVAL;
        return -1;
    }
    intrude(toDir, to);
    return real(fromDir, from, toDir, to, flags);
}

__attribute__((visibility("default"))) int linkat(int fromDir, const char* from, int toDir, const char* to,
                                              int flags) noexcept
{
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    struct stat st {};
    // Device and inode together refuse every name of the marked file, and AT_SYMLINK_NOFOLLOW
    // checks a link as itself. If fstatat fails the link goes ahead.
    if (refuseLinks
        || (unlinkableInode != 0 && ::fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) == 0
            && st.st_dev == unlinkableDevice && st.st_ino == unlinkableInode)) {
        errno = EPERM;
        return -1;
    }
    // A linkat onto the armed target finds the intruded file already there.
    intrude(toDir, to);
    return real(fromDir, from, toDir, to, flags);
}

} // extern "C"
