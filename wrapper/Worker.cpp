// The worker's flow: the prerequisite check, the installer, the player, the key step
// and the quit, over the seams of Vantrel.h.

#include "wrapper/RuntimeFiles.h"
#include "wrapper/Vantrel.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace vantrel {

namespace {

// One part of a version text: leading white space and a sign, then the digits up to the
// first other character; no digits give 0. Values beyond the range of long stay at its
// limit instead of wrapping.
long readPart(std::string_view part)
{
    std::size_t i = 0;
    while (i < part.size() && std::isspace(static_cast<unsigned char>(part[i])))
        ++i;
    bool negative = false;
    if (i < part.size() && (part[i] == '+' || part[i] == '-')) {
        negative = part[i] == '-';
        ++i;
    }
    long value = 0;
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
        const int digit = part[i] - '0';
        // The limit is checked before multiplying: with value 922337203685477580, digit 7 still
        // fits and makes LONG_MAX, while digit 8 returns the limit.
        if (value > (LONG_MAX - digit) / 10)
            return negative ? LONG_MIN : LONG_MAX;
        value = value * 10 + digit;
    }
    // "-3" gives -3, " 12abc" gives 12, "x" gives 0.
    return negative ? -value : value;
}

std::string joinPath(const std::string& folder, const char* name)
{
    // Avoids a doubled slash when the folder is the root: "/" gives "/Pivash".
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

} // namespace

FileVersion parseFileVersion(std::string_view text)
{
    FileVersion v{0, 0, 0, 0};
    std::size_t index = 0;
    // "6.4.2" fills {6,4,2,0}. In "6.4.2.1.9" the loop stops after the fourth part, so "9" is
    // never read.
    while (index < v.size()) {
        const std::size_t dot = text.find('.');
        v[index++] = readPart(text.substr(0, dot));
        if (dot == std::string_view::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    return v;
}

bool versionAtLeast(const FileVersion& version, const FileVersion& minimum)
{
    for (std::size_t i = 0; i < version.size(); ++i) {
        // The first differing part decides: {6,4,2,0} against {6,2,0,0} is decided by 4 > 2. Equal
        // versions count as enough.
        if (version[i] != minimum[i])
            return version[i] > minimum[i];
    }
    return true;
}

std::string versionTextOfFileName(std::string_view fileName)
{
    const std::size_t slash = fileName.rfind('/');
    if (slash != std::string_view::npos)
        fileName.remove_prefix(slash + 1);
    // The first ".so." is used: "libQt6Widgets.so.6.4.2" gives "6.4.2"; a name without it gives
    // "".
    const std::size_t so = fileName.find(".so.");
    if (so == std::string_view::npos)
        return {};
    return std::string(fileName.substr(so + 4));
}

std::string installerQuestion(const std::string& installerPath)
{
    return "Components that the slide show needs are missing or too old.\n\nRun the installer \"" + installerPath +
           "\" now?";
}

int GetOsClass()
{
    return kOsClassLinux;
}

bool CheckRuntimeFiles(Seams& seams)
{
    int passed = 0;
    // The first six libraries only need to load; the last is loaded below with its version check.
    for (std::size_t i = 0; i + 1 < kRuntimeLibraries.size(); ++i) {
        if (seams.loadLibrary(kRuntimeLibraries[i], nullptr))
            ++passed;
    }
    std::string realFile;
    // A real name of only "libQt6Widgets.so.6" gives {6,0,0,0}, below {6,2,0,0}, so the seventh
    // fails.
    if (seams.loadLibrary(kRuntimeLibraries.back(), &realFile) && !realFile.empty()) {
        const std::string text = versionTextOfFileName(realFile);
        if (!text.empty() && versionAtLeast(parseFileVersion(text), kMinimumVersion))
            ++passed;
    }
    // passed reaches seven only when every library passed.
    return passed == static_cast<int>(kRuntimeLibraries.size());
}

bool IsAdministrator()
{
    return geteuid() == 0;
}

bool RunInstaller(Seams& seams)
{
    // A non-administrator gets the message and is never asked about the installer.
    if (!seams.isAdministrator()) {
        seams.show(kAdministratorText, Icon::None);
        return false;
    }
    const std::string installer = joinPath(seams.programFolder(), kInstallerName);
    // A missing or unstartable installer returns false with no message.
    if (!seams.isStartable(installer))
        return false;
    // Nothing is installed without the user's Yes.
    if (!seams.ask(installerQuestion(installer)))
        return false;
    // True means the installer ran and ended, not that it installed anything.
    return seams.runAndWait(installer, {});
}

bool StartPlayer(Seams& seams)
{
    const std::string player = joinPath(seams.programFolder(), kPlayerName);
    if (!seams.isStartable(player))
        return false;
    // The player receives the two arguments "/S" and "AUTORUN", in that order.
    return seams.startDetached(player, {kPlayerArguments.begin(), kPlayerArguments.end()});
}

KeyResult DeleteWrapperKey()
{
    return {false, "no registry on this system and nothing here writes the wrapper key: nothing deleted"};
}

WorkerOutcome WrapperThread(Seams& seams)
{
    WorkerOutcome out;
    try {
        out.firstCheck = CheckRuntimeFiles(seams);
        if (!out.firstCheck) {
            out.installerStarted = RunInstaller(seams);
            // The second check runs whatever RunInstaller returned.
            out.secondCheck = CheckRuntimeFiles(seams);
        }
        if (out.firstCheck || out.secondCheck)
            out.playerStarted = StartPlayer(seams);
        else
            out.installationFailed = true;
    } catch (...) {
        out.exception = true;
        // Cleared so that after an exception only the exception text is shown.
        out.installationFailed = false;
        seams.show(kEvaluationExceptionText, Icon::None);
    }
    if (out.installationFailed)
        seams.show(kInstallationFailedText, Icon::Information);
    // The key step and the quit sit outside the try, so the main loop receives the quit in every
    // outcome.
    out.key = DeleteWrapperKey();
    out.keyStepDone = true;
    seams.postQuit(0);
    return out;
}

} // namespace vantrel
