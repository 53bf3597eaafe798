// The system operations of Vantrel on Linux: library loading, process start and wait,
// the administrator test, the program's folder and the single-instance lock.

#include "wrapper/MainLoop.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The process environment, which spawn passes unchanged to every child it starts.
extern char** environ;

namespace vantrel {

namespace {

std::string baseName(const std::string& path)
{
    // Returns the text after the last slash, or the whole path when there is none:
    // "/usr/lib/libX.so.6.4.2" gives "libX.so.6.4.2".
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Starts path with args, without a shell and without a search, with the default
// signal dispositions and an empty signal mask (whatever this program inherited).
bool spawn(const std::string& path, const std::vector<std::string>& args, bool ownSession, pid_t* pid)
{
    // argv[0] is the path itself, followed by args; texts owns the strings, so the char pointers
    // taken from it below stay valid through posix_spawn.
    std::vector<std::string> texts;
    texts.reserve(args.size() + 1);
    texts.push_back(path);
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& t : texts)
        argv.push_back(t.data());
    // posix_spawn needs the argument vector to end with a null pointer.
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0)
        return false;
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // These five signals are reset to their default action in the child, so a disposition this
    // process set or ignored does not carry over.
    for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE})
        sigaddset(&defaults, s);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // A new session detaches the child from this program's session, which startDetached relies on.
    if (ownSession)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, flags);
    // posix_spawn, not posix_spawnp, so path is used exactly as given with no PATH search. With no
    // file actions the child keeps every open descriptor except close-on-exec ones such as the
    // lock file.
    const int rc = posix_spawn(pid, path.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc == 0;
}

} // namespace

bool SystemSeams::loadLibrary(const std::string& soname, std::string* realFile)
{
    // RTLD_NOW resolves every symbol at load, so a library whose own dependencies are missing
    // fails here instead of loading partly.
    void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false;
    if (realFile) {
        realFile->clear();
        struct link_map* map = nullptr;
        // l_name is the path the loader used, often the soname link. realpath follows the links to
        // the versioned file whose name carries the version.
        if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name) {
            if (char* resolved = ::realpath(map->l_name, nullptr)) {
                *realFile = baseName(resolved);
                std::free(resolved);
            }
        }
    }
    ::dlclose(handle);
    // True even when realFile stayed empty; CheckRuntimeFiles counts an empty name as a failed
    // check.
    return true;
}

bool SystemSeams::isAdministrator()
{
    return IsAdministrator();
}

std::string SystemSeams::programFolder()
{
    // readlink neither terminates nor reports truncation. A result that fills the buffer may be
    // cut off, so the buffer doubles (256, 512, ...) until the answer is shorter.
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            throw std::runtime_error(std::string("the program's own file cannot be read: ") + std::strerror(errno));
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            break;
        }
        buf.resize(buf.size() * 2);
    }
    const std::size_t slash = buf.rfind('/');
    if (buf.empty() || buf.front() != '/' || slash == std::string::npos)
        throw std::runtime_error("the program's own folder cannot be told");
    // "/Vantrel" has its slash at 0 and gives "/"; "/media/disc/Vantrel" gives "/media/disc".
    return slash == 0 ? std::string("/") : buf.substr(0, slash);
}

bool SystemSeams::isStartable(const std::string& path)
{
    // Reached without symbolic links (the program's folder is already resolved), a
    // regular file, and executable for this user.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return false;
    // Equality with realpath holds only for an absolute path with no symbolic link, ".", ".." or
    // doubled slash anywhere in it.
    const bool same = path == resolved;
    std::free(resolved);
    struct stat st {};
    return same && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool SystemSeams::runAndWait(const std::string& path, const std::vector<std::string>& args)
{
    pid_t pid = 0;
    if (!spawn(path, args, false, &pid))
        return false;
    int status = 0;
    // Waits again only when interrupted by a signal. The result is true once the child started,
    // whatever its exit status.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

bool SystemSeams::startDetached(const std::string& path, const std::vector<std::string>& args)
{
    pid_t pid = 0;
    // The pid is dropped and the child is never waited for.
    return spawn(path, args, true, &pid);
}

void SystemSeams::show(const std::string& text, Icon icon)
{
    // The third field false means no answer is wanted, so request's result is ignored here.
    m_loop.request({text, icon, false});
}

bool SystemSeams::ask(const std::string& text)
{
    return m_loop.request({text, Icon::Question, true});
}

void SystemSeams::postQuit(int exitCode)
{
    m_loop.postQuit(exitCode);
}

std::string lockFilePath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only absolute values are taken; an empty or relative XDG_RUNTIME_DIR falls through to
    // TMPDIR, then /tmp. The uid in the name keeps users who share a temporary folder apart.
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/Vantrel.lock";
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp && tmp[0] == '/' ? tmp : "/tmp";
    return folder + "/Vantrel-" + std::to_string(::geteuid()) + ".lock";
}

InstanceLock::InstanceLock(const std::string& path)
{
    // O_NOFOLLOW makes open fail when the last component is a symbolic link; mode 0600 applies
    // only when the file is created here.
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (m_fd < 0) {
        m_problem = std::strerror(errno);
        return;
    }
    struct stat st {};
    // An existing file that is not regular, or that belongs to another user, is refused: no lock
    // is taken and m_problem says why.
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        m_problem = "not a regular file of this user";
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_state = State::Held;
        return;
    }
    const int err = errno;
    ::close(m_fd);
    m_fd = -1;
    // EWOULDBLOCK means another open file description holds the lock, that is, another copy is
    // running. Any other error is kept as a problem.
    if (err == EWOULDBLOCK) {
        m_state = State::HeldElsewhere;
    } else {
        m_problem = std::strerror(err);
    }
}

InstanceLock::~InstanceLock()
{
    // Closing the descriptor releases the flock; m_fd is -1 whenever no file is open.
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace vantrel
