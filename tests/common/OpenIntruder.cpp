/*
 * Interposes open, open64 and openat so a test can run a one-shot swap just before a named path is
 * opened. swapBeforeOpen stores the path and the callback in file-level state. Each wrapper pulls
 * the optional mode from its varargs, calls intrude, then forwards to the next definition that
 * dlsym(RTLD_NEXT) finds. ran reports whether the swap fired.
 */
#include "tests/common/OpenIntruder.h"

#include <QFile>

#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>

namespace {

std::string armedPath;
std::function<void()> armedSwap;
bool ran = false;

void intrude(const char* path)
{
    if (armedPath.empty() || !path || armedPath != path)
        return;
    // The path is disarmed before swap() runs, so opens of the same path made by the swap itself
    // pass straight through.
    armedPath.clear();
    const std::function<void()> swap = std::move(armedSwap);
    armedSwap = nullptr;
    swap();
    ran = true;
}

template <typename F>
F next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list args)
{
    // The mode argument is read only when O_CREAT or O_TMPFILE is set. O_TMPFILE is compared whole
    // because its value includes the O_DIRECTORY bit.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

} // namespace

namespace testsupport {

void swapBeforeOpen(const QString& path, std::function<void()> swap)
{
    armedPath = QFile::encodeName(path).toStdString();
    armedSwap = std::move(swap);
    ran = false;
}

bool swappedBeforeOpen() { return ran; }

} // namespace testsupport

extern "C" {

__attribute__((visibility("default"))) int open(const char* path, int flags, ...)
{
    // Resolved once, on the first call.
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    intrude(path);
    return real(path, flags, mode);
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...)
{
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    intrude(path);
    return real(path, flags, mode);
}

__attribute__((visibility("default"))) int openat(int dir, const char* path, int flags, ...)
{
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    // Matching uses the path text alone and ignores dir, so a relative name matches whichever
    // folder it is relative to.
    intrude(path);
    return real(dir, path, flags, mode);
}

} // extern "C"
