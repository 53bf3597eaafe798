#include "tests/common/RenameIntruder.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

std::string armedTarget;
QByteArray armedBytes;
bool madeIt = false;
bool refuseFlags = false;
int refused = 0;

void intrude(const char* target)
{
    if (armedTarget.empty() || !target || armedTarget != target)
        return;
    armedTarget.clear();
    const int fd = ::open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    madeIt = ::write(fd, armedBytes.constData(), size_t(armedBytes.size())) == armedBytes.size();
    ::close(fd);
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

bool intruded() { return madeIt; }

void withoutRenameFlags(bool on)
{
    refuseFlags = on;
    refused = 0;
}

int renameFlagsRefused() { return refused; }

} // namespace testsupport

extern "C" {

__attribute__((visibility("default"))) int rename(const char* from, const char* to) noexcept
{
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    intrude(to);
    return real(from, to);
}

__attribute__((visibility("default"))) int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept
{
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    intrude(to);
    return real(fromDir, from, toDir, to);
}

__attribute__((visibility("default"))) int renameat2(int fromDir, const char* from, int toDir, const char* to,
                                                 unsigned int flags) noexcept
{
    static const auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    if (flags != 0 && refuseFlags) {
        ++refused;
        errno = EINVAL;
        return -1;
    }
    intrude(to);
    return real(fromDir, from, toDir, to, flags);
}

} // extern "C"
