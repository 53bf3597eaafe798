#include "platform/files/CopyFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

SaveStatus failed(int error, const char* step)
{
    SaveStatus s;
    s.error = error ? error : EIO;
    s.step = QLatin1String(step);
    return s;
}

} // namespace

SaveStatus copyOpenFile(int in, const struct stat& st, int out)
{
    const off_t size = st.st_size;
    off_t done = 0;
    // The kernel's copy first; where it does not copy (another volume, a file system
    // without it) the buffer below takes over from where it stopped.
    while (done < size) {
        loff_t from = done;
        const ssize_t n = ::copy_file_range(in, &from, out, nullptr, size_t(size - done), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    char buffer[65536];
    while (done < size) {
        const ssize_t n = ::pread(in, buffer, size_t(std::min<off_t>(off_t(sizeof buffer), size - done)), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(errno, "read");
        if (n == 0)
            return {}; // it shrank: the copy ends where the file does
        if (const int err = writeAll(out, buffer, n))
            return failed(err, "write");
        done += n;
    }
    // At the size it had when opened: the end, unless it gives more.
    for (;;) {
        const ssize_t n = ::pread(in, buffer, 1, done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(errno, "read");
        if (n == 0)
            return {};
        break;
    }
    struct stat now {};
    if (::fstat(in, &now) != 0)
        return failed(errno, "read");
    if (now.st_size > size)
        return {}; // it grew while it was copied: the copy is the file as it was opened
    SaveStatus s = failed(EINVAL, "read");
    s.reason = QStringLiteral("it gives more than the %1 bytes its size says").arg(qint64(size));
    return s;
}

} // namespace files
