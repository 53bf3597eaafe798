// The system side: which files may be started, the libraries of this machine and the
// single-instance lock.

#include "tests/common/TestSupport.h"
#include "wrapper/MainLoop.h"
#include "wrapper/RuntimeFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A presenter that shows nothing and answers every request No, so a MainLoop and its seams can be
// built for these tests without a dialog.
struct NoPresenter : vantrel::Presenter
{
    bool present(const vantrel::Request&) override { return false; }
};

// Converts a Qt path to the local 8-bit file-name encoding, so the seams and the POSIX calls get
// the names as the system stores them.
std::string local(const QString& s) { return QFile::encodeName(s).toStdString(); }

} // namespace

// A file may start only when it is a regular, executable file whose path passes through no link
// and no "..": the same script is refused when named through a link to it, through the linked
// folder Install or through "folder/..".
TEST(VantrelSystem, OnlyRegularExecutableFilesReachedWithoutLinksMayStart)
{
    // The canonical path keeps links out of the folder part of every tested path, since the
    // Install/setup case shows that a link anywhere on the way is refused.
    const QString disc = QDir(testsupport::makeFolder("disc")).canonicalPath();
    const auto exec = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QFile::setPermissions(testsupport::writeFile(disc + "/Pivash", "#!/bin/sh\n"), exec);
    QFile::setPermissions(testsupport::writeFile(disc + "/plain", "data"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::setPermissions(testsupport::writeFile(disc + "/elsewhere/setup", "#!/bin/sh\n"), exec);
    QFile::link(disc + "/Pivash", disc + "/link");
    // Install/setup and elsewhere/setup name one and the same file, so only the way to it differs
    // between the two cases.
    QFile::link(disc + "/elsewhere", disc + "/Install");
    QDir(disc).mkpath("folder");
    // A FIFO is neither a regular file nor a folder; the assertion stops the test rather than
    // leave that case untested.
    ASSERT_EQ(::mkfifo(local(disc + "/fifo").c_str(), 0700), 0);

    NoPresenter presenter;
    vantrel::MainLoop loop(presenter);
    vantrel::SystemSeams seams(loop);
    struct Case
    {
        const char* name;
        bool startable;
    };
    const Case cases[] = {
        {"Pivash", true},        {"plain", false},        {"link", false},  {"Install/setup", false},
        {"elsewhere/setup", true}, {"folder", false},     {"fifo", false},  {"missing", false},
        {"folder/../Pivash", false},
    };
    // The case name is streamed into a failure, so a wrong answer names its file.
    for (const Case& c : cases)
        EXPECT_EQ(seams.isStartable(local(disc) + "/" + c.name), c.startable) << c.name;
}

TEST(VantrelSystem, TheProgramFolderIsTheFolderOfTheProgramItself)
{
    NoPresenter presenter;
    vantrel::MainLoop loop(presenter);
    vantrel::SystemSeams seams(loop);
    char self[4096] = {};
    // readlink writes no terminating zero; the zeroed buffer and the size less one keep the string
    // terminated.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string exe(self);
    // Everything before the last slash, e.g. "/a/b/test" gives "/a/b".
    EXPECT_EQ(seams.programFolder(), exe.substr(0, exe.rfind('/')));
}

TEST(VantrelSystem, TheLibrariesOfThisMachine)
{
    NoPresenter presenter;
    vantrel::MainLoop loop(presenter);
    vantrel::SystemSeams seams(loop);
    std::string realFile;
    // realFile receives the name of the file actually loaded; rfind with position 0 is a
    // starts-with test, so a versioned "libQt6Widgets.so.6.x" name is expected.
    ASSERT_TRUE(seams.loadLibrary(vantrel::kRuntimeLibraries.back(), &realFile));
    EXPECT_EQ(realFile.rfind("libQt6Widgets.so.6.", 0), 0u) << realFile;
    EXPECT_FALSE(seams.loadLibrary("libLumoriNoSuchLibrary.so.1", &realFile));
    EXPECT_TRUE(vantrel::CheckRuntimeFiles(seams)); // the build's own dependencies
}

TEST(VantrelSystem, TheLockFile)
{
    const std::string runtime = local(testsupport::makeFolder("runtime"));
    // A fresh runtime folder keeps the test away from the user's real lock file.
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    EXPECT_EQ(vantrel::lockFilePath(), runtime + "/Vantrel.lock");
    {
        vantrel::InstanceLock first(vantrel::lockFilePath());
        EXPECT_EQ(first.state(), vantrel::InstanceLock::State::Held);
        struct stat st {};
        ASSERT_EQ(::stat(vantrel::lockFilePath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        vantrel::InstanceLock second(vantrel::lockFilePath());
        // A second lock in the same process is refused as well, so holding does not depend on
        // separate processes.
        EXPECT_EQ(second.state(), vantrel::InstanceLock::State::HeldElsewhere);
    }
    vantrel::InstanceLock again(vantrel::lockFilePath());
    // Leaving the scope destroyed both locks, which frees the file for a new one.
    EXPECT_EQ(again.state(), vantrel::InstanceLock::State::Held);

    // A link in its place is not followed, and nothing is created where it points.
    const std::string target = local(testsupport::makeFolder("target")) + "/planted";
    ASSERT_EQ(::symlink(target.c_str(), (runtime + "/linked.lock").c_str()), 0);
    vantrel::InstanceLock linked(runtime + "/linked.lock");
    // The link's target does not exist; the lock reports Unusable rather than follow the link and
    // create it.
    EXPECT_EQ(linked.state(), vantrel::InstanceLock::State::Unusable);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(target)));

    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", "/var/tmp");
    // Without XDG_RUNTIME_DIR the path moves to TMPDIR, then to /tmp, and carries the effective
    // user id, so users do not share one lock.
    EXPECT_EQ(vantrel::lockFilePath(), "/var/tmp/Vantrel-" + std::to_string(::geteuid()) + ".lock");
    qunsetenv("TMPDIR");
    EXPECT_EQ(vantrel::lockFilePath(), "/tmp/Vantrel-" + std::to_string(::geteuid()) + ".lock");
}
