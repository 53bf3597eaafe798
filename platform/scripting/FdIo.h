#pragma once
// Whole writes on a file descriptor, retried when a signal interrupts them, for the
// components that keep a file open themselves. Returns 0, or the errno of the failure.
// A file is read by its name through the files layer's checked reader
// (files::readFile: a regular file only, within a bound), never to its end from here.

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

} // namespace scripting
