/*
 * Builds the awkward file-system entries that by-name read tests meet: FIFOs, links to devices,
 * sparse oversized files, folders, sockets and raw device nodes. It also runs a risky read in a
 * forked child. For each Hostile shape, switches give a label, a way to create it, and the refusal
 * text expected back; hostileShapes lists the five used by default. inChild forks a child that
 * caps its own data segment and sets an alarm, then pipes fn's bytes back. The parent reads until
 * EOF before reaping the child, and turns a death by signal or a nonzero exit into a short text.
 */
#include "tests/common/HostileFiles.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Five of the seven shapes; LinkToNull and Socket reach a test only when it names them.
QList<Hostile> hostileShapes()
{
    return {Hostile::Fifo, Hostile::LinkToFifo, Hostile::LinkToZero, Hostile::Oversized, Hostile::Folder};
}

const char* hostileName(Hostile shape)
{
    switch (shape) {
    case Hostile::Fifo: return "a FIFO";
    case Hostile::LinkToFifo: return "a link to a FIFO";
    case Hostile::LinkToZero: return "a link to /dev/zero";
    case Hostile::Oversized: return "an oversized file";
    case Hostile::Folder: return "a folder";
    case Hostile::LinkToNull: return "a link to /dev/null";
    case Hostile::Socket: return "a socket";
    }
    // Reached only for a value outside the enum, since every enumerator returns above.
    return "?";
}

bool makeHostile(Hostile shape, const QString& path, qint64 oversize)
{
    const QByteArray p = QFile::encodeName(path);
    switch (shape) {
    case Hostile::Fifo: return ::mkfifo(p.constData(), 0600) == 0;
    case Hostile::LinkToFifo: {
        // Two entries are made: the FIFO at path + ".fifo" and the link at path pointing to it. A
        // failed mkfifo skips the symlink through &&, but a failed symlink leaves the FIFO behind.
        const QByteArray fifo = p + ".fifo";
        return ::mkfifo(fifo.constData(), 0600) == 0 && ::symlink(fifo.constData(), p.constData()) == 0;
    }
    case Hostile::LinkToZero: return ::symlink("/dev/zero", p.constData()) == 0;
    case Hostile::Oversized: {
        // O_EXCL makes this fail when anything already stands at path. After the 8 text bytes,
        // ftruncate stretches the file to oversize bytes as a hole, e.g. oversize 64 MiB gives
        // that st_size with only 8 bytes written.
        const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        // Text lines at the start, a hole after them.
        const bool ok = ::write(fd, "[A]\nB=c\n", 8) == 8 && ::ftruncate(fd, oversize) == 0;
        ::close(fd);
        return ok;
    }
    case Hostile::Folder: return ::mkdir(p.constData(), 0700) == 0;
    case Hostile::LinkToNull: return ::symlink("/dev/null", p.constData()) == 0;
    // No process listens on this socket node; mknod ignores the device argument for this type.
    case Hostile::Socket: return ::mknod(p.constData(), S_IFSOCK | 0600, 0) == 0;
    }
    return false;
}

// Only Oversized embeds the bound, e.g. bound "X" gives "it is larger than X"; both device links
// share one text.
QByteArray hostileReason(Hostile shape, const QByteArray& bound)
{
    switch (shape) {
    case Hostile::Fifo: return "it is a FIFO, not a regular file";
    case Hostile::LinkToFifo: return "it leads to a FIFO, not a regular file";
    case Hostile::LinkToZero: return "it leads to a character device, not a regular file";
    case Hostile::Oversized: return "it is larger than " + bound;
    case Hostile::Folder: return "it is a folder, not a regular file";
    case Hostile::LinkToNull: return "it leads to a character device, not a regular file";
    case Hostile::Socket: return "it is a socket, not a regular file";
    }
    return {};
}

// Each entry gives the name, file type, device number and the kind a refusal names. The FIFO and
// socket entries carry device 0.
QList<SpecialNode> specialNodes()
{
    return {
        {"null", S_IFCHR, makedev(1, 3), nullptr},
        {"zero", S_IFCHR, makedev(1, 5), "a character device"},
        {"fifo", S_IFIFO, 0, "a FIFO"},
        {"socket", S_IFSOCK, 0, "a socket"},
    };
}

bool makeSpecialNode(const SpecialNode& node, const QString& path)
{
    // The file type OR'd with 0600 gives the node owner read and write. Making character devices
    // needs privilege, so a refusal is printed and the caller skips.
    if (::mknod(QFile::encodeName(path).constData(), node.type | 0600, node.device) == 0)
        return true;
    std::printf("skipped %s: this process may not make such a node\n", node.name);
    return false;
}

namespace {

// The data segment of this process now (VmData of /proc/self/status), in bytes.
rlim_t dataSize()
{
    // The "e" in the mode is glibc's close-on-exec flag. When /proc cannot be read this returns 0,
    // and the child's bound is then 512 MiB absolute.
    FILE* f = std::fopen("/proc/self/status", "re");
    if (!f)
        return 0;
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmData: %llu kB", &kib) == 1)
            break;
    std::fclose(f);
    // VmData is counted in kB, e.g. "VmData: 20480 kB" gives 20971520 bytes; with no matching line
    // the result is 0.
    return rlim_t(kib) * 1024;
}

} // namespace

QByteArray inChild(const std::function<QByteArray()>& fn)
{
    int pipeFds[2];
    // O_CLOEXEC keeps programs that fn may exec from holding the write end open, which would delay
    // the parent's EOF.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child < 0)
        return "no child";
    if (child == 0) {
        ::close(pipeFds[0]);
        // The soft limit is the current data size plus 512 MiB, and the hard limit stays
        // unlimited; e.g. VmData of 100 MiB gives 612 MiB. Allocating past it fails, which reaches
        // the catch below as bad_alloc.
        const rlimit bound{dataSize() + rlim_t(512) * 1024 * 1024, RLIM_INFINITY};
        ::setrlimit(RLIMIT_DATA, &bound);
        ::alarm(300);
        QByteArray answer;
        try {
            answer = fn();
        } catch (const std::bad_alloc&) {
            answer = "out of memory";
        }
        const char* data = answer.constData();
        qsizetype left = answer.size();
        // Writes can be partial, so this loops. A failed write stops it and leaves the answer cut
        // short. _exit then ends the child without running the copied process's static destructors
        // or atexit handlers.
        while (left > 0) {
            const ssize_t n = ::write(pipeFds[1], data, size_t(left));
            if (n <= 0)
                break;
            data += n;
            left -= n;
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray answer;
    char buffer[4096];
    // The parent drains the pipe before waitpid, so an answer larger than the pipe buffer cannot
    // block the child forever. EINTR is retried; a read of 0 means the child's write end closed.
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, n);
    }
    ::close(pipeFds[0]);
    int status = 0;
    // Retrying on EINTR makes sure the child is reaped.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return "ended by signal " + QByteArray::number(WTERMSIG(status));
    // The child ends with _exit(0) on its own path, so a nonzero code means fn ended the process
    // itself.
    if (WEXITSTATUS(status) != 0)
        return "exit " + QByteArray::number(WEXITSTATUS(status));
    return answer;
}

} // namespace testsupport
