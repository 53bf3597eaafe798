#pragma once
// Whole reads and writes on a file descriptor, retried when a signal interrupts them.
// Each returns 0, or the errno of the failure.

#include <QByteArray>

#include <cerrno>
#include <unistd.h>

namespace scripting {

inline int writeAll(int fd, const char* data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, static_cast<size_t>(size - done));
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
