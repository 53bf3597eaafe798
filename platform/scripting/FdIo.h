#pragma once
// Whole reads and writes on a file descriptor, retried when a signal interrupts them,
// for the components that keep a file open themselves. Each returns 0, or the errno of
// the failure.

#include <QByteArray>

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

namespace scripting {

// Writes size bytes at the file position, or (offset 0 or more) at that byte offset of
// the file, leaving the file position where it was.
inline int writeAll(int fd, const char* data, qsizetype size, off_t offset = -1)
{
    qsizetype done = 0;
    while (done < size) {
        const size_t rest = static_cast<size_t>(size - done);
        const ssize_t n = offset < 0 ? ::write(fd, data + done, rest) : ::pwrite(fd, data + done, rest, offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += n;
    }
    return 0;
}

// Appends everything up to the end of the file to out.
inline int readAll(int fd, QByteArray& out)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        out.append(buf, n);
    }
}

} // namespace scripting
