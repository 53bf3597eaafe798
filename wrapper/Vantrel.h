#pragma once
// Vantrel: the small program that an exported disc starts. It checks that the shared
// libraries the slide-show player Pivash needs are present, offers to run the disc's
// installer when they are not, checks again, and starts the player with "/S AUTORUN".
// It shows nothing unless something fails, runs once at a time, ignores its own command
// line and links none of the component libraries (Qt Core and Widgets only, for the
// event loop and the message dialog).
//
// Flow. `WinMain` calls `InitInstance`, which takes the single-instance lock, asks
// `GetOsClass`, records the main thread and sets up the main thread's event loop; it
// then starts the worker thread at `WrapperThread` and runs the loop until the worker
// posts the quit (exit code 0) or the user's session ends. The worker runs
// `CheckRuntimeFiles`; when that fails, `RunInstaller` and `CheckRuntimeFiles` again;
// when either check passed, `StartPlayer`, otherwise it reports the failed installation.
// Then `DeleteWrapperKey`, and the quit is posted to the main thread's loop.
//
// How it maps onto Linux:
// - Threads. The main thread runs an event loop that stands for the hidden window and
//   its message loop; the worker checks, installs, starts or reports, then posts the
//   quit to that loop. SIGTERM and SIGHUP stand for the end of the user's session: the
//   loop enters and leaves the session-end lock, lets the session end and the program
//   exits cleanly with 0 (a worker still waiting for the installer is left to the
//   session's end). Nothing stands for WM_CLOSE, WM_CREATE or WM_DESTROY.
// - Single instance. An exclusive, non-blocking flock on "Vantrel.lock" in
//   $XDG_RUNTIME_DIR (when unset, "Vantrel-<uid>.lock" in the temporary folder), opened
//   without following links, mode 0600, close-on-exec so that neither the installer nor
//   the player holds it, and kept until the program exits. A second copy ends at once,
//   silently, with exit code 0. A lock file that cannot be used (not a regular file,
//   another owner) is reported on standard error and the program goes on unguarded,
//   as it did when the mutex could not be created.
// - Version gate. `GetOsClass` reports the Linux family, which counts as supported:
//   the gate never ends the program here.
// - Prerequisites. The seven files are the player's shared libraries, listed by soname
//   in RuntimeFiles.h (the first, the component run time, is Qt Core). Each is loaded
//   with dlopen and closed at once. The seventh's version is the one in its real file
//   name (libX.so.A.B.C), compared part by part against the minimum in that header.
// - Paths. "Install/setup" and "Pivash" are taken from the folder of the program itself
//   (the disc's root, /proc/self/exe), not from the current folder. Each must be a
//   regular executable file reached without symbolic links.
// - Installer. Administrator means effective user id 0. Before the installer runs the
//   user is asked, with its full path, whether to run it (Yes/No); without a display no
//   one can answer and the answer is No. It is started with posix_spawn and an argument
//   list (no shell) and waited for.
// - Player. posix_spawn with the arguments "/S" and "AUTORUN", in a session of its own,
//   not waited for. Both children start with the default signal dispositions and mask.
// - Messages. A small Qt dialog with the caption "Vantrel" when a display exists (the
//   widgets live on the main thread, which shows the worker's messages and hands back
//   the answer); standard error otherwise, and also when the display named cannot be
//   reached (Qt then falls back to offscreen instead of ending the program).
// - `DeleteWrapperKey`. Linux has no registry and nothing in this system writes that
//   key: the step stays in its place in every outcome, deletes nothing and says so in
//   its result.
// - Exception guards. The worker's evaluation, the dispatch of the loop's messages and
//   the rest of `WinMain` each catch every C++ exception and show their message.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The program's own texts.
inline constexpr const char* kCaption = "Vantrel";
inline constexpr const char* kRequiresNtText = "This program requires Windows NT";
inline constexpr const char* kAdministratorText = "You must be an administrator to install this software";
inline constexpr const char* kInstallationFailedText =
    "Installation of required components failed. Slide show cannot run\r\n";
inline constexpr const char* kEvaluationExceptionText =
    "An exception has occured during evaluation.  Please contact Quorax support";
inline constexpr const char* kMsgLoopExceptionText = "An exception has occured in MsgLoop";
inline constexpr const char* kWrapperExceptionText = "An excption has occured in Wrapper.exe";

// The programs on the disc, relative to the program's own folder, and the player's
// arguments.
inline constexpr const char* kInstallerName = "Install/setup";
inline constexpr const char* kPlayerName = "Pivash";
inline constexpr std::array<const char*, 2> kPlayerArguments = {"/S", "AUTORUN"};

// The question asked before the installer runs; it names the program.
std::string installerQuestion(const std::string& installerPath);

enum class Icon { None, Information, Question, Error };

// Every system operation of the worker, so that its flow runs in-process in tests.
class Seams
{
public:
    virtual ~Seams() = default;

    // Library loading: loads the library by soname and closes it again at once. When it
    // loaded and realFile is given, realFile receives the base name of the file that was
    // loaded, links resolved ("" when that cannot be told).
    virtual bool loadLibrary(const std::string& soname, std::string* realFile) = 0;

    // The administrator test.
    virtual bool isAdministrator() = 0;

    // Process start and wait. The folder of the program itself; whether path is a regular
    // executable file that may be started; start and wait for the end; start without
    // waiting, in a session of its own. Both starts return whether the program started.
    virtual std::string programFolder() = 0;
    virtual bool isStartable(const std::string& path) = 0;
    virtual bool runAndWait(const std::string& path, const std::vector<std::string>& args) = 0;
    virtual bool startDetached(const std::string& path, const std::vector<std::string>& args) = 0;

    // Questions and messages, caption "Vantrel". ask returns true for Yes.
    virtual void show(const std::string& text, Icon icon) = 0;
    virtual bool ask(const std::string& text) = 0;

    // The quit posted to the main thread's loop.
    virtual void postQuit(int exitCode) = 0;
};

// A version of four parts: major, minor, build, revision.
using FileVersion = std::array<long, 4>;

// Splits a version text at "." into four parts, each read as a decimal number (leading
// white space and a sign allowed, digits up to the first other character, no digits
// giving 0). Missing parts count as 0; parts after the fourth are ignored.
FileVersion parseFileVersion(std::string_view text);
// Whether version is at least minimum, compared part by part from the major.
bool versionAtLeast(const FileVersion& version, const FileVersion& minimum);
// The version text in a library's real file name: "libX.so.6.4.2" -> "6.4.2"
// ("" when the name carries none).
std::string versionTextOfFileName(std::string_view fileName);

// What the system's version makes of the program. Only class 0 ended the program; on
// Linux the class is always the supported Linux family.
inline constexpr int kOsClassUnsupported = 0;
inline constexpr int kOsClassLinux = 64;
int GetOsClass();

// True when all seven libraries pass.
bool CheckRuntimeFiles(Seams& seams);
// True when the installer was started (and has ended).
bool RunInstaller(Seams& seams);
// True when the effective user id is 0.
bool IsAdministrator();
// True when the player was started.
bool StartPlayer(Seams& seams);

struct KeyResult
{
    bool deleted = false;
    std::string note;
};
// Linux has no registry: deletes nothing and says so.
KeyResult DeleteWrapperKey();

// What the worker did, for the record and the tests.
struct WorkerOutcome
{
    bool firstCheck = false;
    bool installerStarted = false;
    bool secondCheck = false;
    bool playerStarted = false;
    bool installationFailed = false;
    bool exception = false;
    bool keyStepDone = false;
    KeyResult key;
};
// The worker's flow; its thread returns 0.
WorkerOutcome WrapperThread(Seams& seams);

// The program: exit code.
int WinMain(int argc, char** argv);

} // namespace vantrel
