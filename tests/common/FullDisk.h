#pragma once
// Full disks for the tests of failed writes.
//
// FileSizeLimit works without root: while it lives, no file of this process can grow
// beyond `bytes` (RLIMIT_FSIZE, with SIGXFSZ ignored so that the write fails with EFBIG
// instead of ending the process). The limit and the signal's handling are restored on
// destruction, so other cases of the same process are not affected. A child process
// started meanwhile inherits both.
//
// SmallVolume is a real full disk: a tmpfs of a few kilobytes mounted on a fresh folder
// below the test root, unmounted on destruction. Mounting needs root (CI runs as root);
// mounted() is false where it is not allowed, and such a case is skipped.

#include <QString>

#include <sys/resource.h>
#include <csignal>

namespace testsupport {

class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    struct sigaction oldAction_ {};
};

class SmallVolume {
public:
    // On a fresh folder of that name below the test root, or on the folder of that
    // absolute path (made when missing).
    explicit SmallVolume(const QString& name, qint64 bytes = 24 * 1024);
    ~SmallVolume();
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    bool mounted() const { return mounted_; }
    const QString& path() const { return path_; }
    // Takes every free byte of the volume with a filler file, so the next write fails.
    void fill() const;

private:
    QString path_;
    bool mounted_ = false;
};

} // namespace testsupport
