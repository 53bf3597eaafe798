// The desktop layer: special folders, the rules for opening documents and addresses,
// and display-mode requests.

#include "platform/automation/FileNames.h"
#include "platform/system/Desktop.h"
#include "platform/system/System.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Expected paths go through cleanPath, so a trailing slash in HOME or XDG_DATA_HOME does not
// matter; ids with no entry, 0x3F and -1 here, give an empty string.
TEST(SpecialFolders, XdgLocations)
{
    const QString home = QDir::cleanPath(qEnvironmentVariable("HOME"));
    const QString data = QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME"));
    struct Case {
        qint32 id;
        QString path;
    } cases[] = {
        {os::FolderDocuments, home + "/Documents"},
        {os::FolderDesktop, home + "/Desktop"},
        {os::FolderDesktopDirectory, home + "/Desktop"},
        {os::FolderPictures, home + "/Pictures"},
        {os::FolderAppData, data},
        {os::FolderLocalAppData, data},
        {os::FolderProfile, home},
        {os::FolderWindows, os::windowsFolder()},
        {0x3F, ""},
        {-1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(os::specialFolderPath(c.id), c.path) << c.id;
}

TEST(SpecialFolders, PrivateDataFoldersAreMadeOncePerProcess)
{
    const QString data = QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME"));
    const QString windows = os::windowsFolder();
    EXPECT_EQ(windows, data + "/lumori/windows");
    // 0x7077 drops the User bits, which Qt gives for the running user, leaving only the owner,
    // group and others bits of the mode.
    const auto mode = [](const QString& path) { return QFile::permissions(path) & 0x7077; }; // owner, group and others
    EXPECT_EQ(mode(windows), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Later calls answer the path without touching the folder again.
    QFile::setPermissions(windows, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                       QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    EXPECT_EQ(os::windowsFolder(), windows);
    EXPECT_EQ(os::privateDataFolder("lumori/windows"), windows);
    EXPECT_EQ(mode(windows), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                 QFileDevice::ReadGroup | QFileDevice::ExeGroup);

    // Another path is a folder of its own.
    const QString own = os::privateDataFolder("lumori/own");
    EXPECT_EQ(own, data + "/lumori/own");
    EXPECT_EQ(mode(own), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A user-dirs.dirs in XDG_CONFIG_HOME moves Documents, with $HOME expanded.
TEST(SpecialFolders, UserDirsAreHonoured)
{
    const QString home = qEnvironmentVariable("HOME");
    const QString dirs = testsupport::writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs",
                                                "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    const QString documents = os::specialFolderPath(os::FolderDocuments);
    // The path is read, then the file is removed, then compared, so even a failed comparison
    // leaves no file behind.
    QFile::remove(dirs); // the other cases of the process see the usual folders
    EXPECT_EQ(documents, QDir::cleanPath(home + "/Papers"));
}

namespace {

// Writes under testRoot/launch; `executable` adds the owner and user execute bits.
QString makeFile(const QString& name, const QByteArray& bytes, bool executable = false)
{
    const QString path = testsupport::testRoot() + "/launch/" + name;
    testsupport::writeFile(path, bytes);
    if (executable)
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return path;
}

} // namespace

// Only http and https addresses (any letter case, surrounding spaces trimmed) and existing plain
// documents open. Other schemes, file: URLs included, have no association. Anything runnable is
// denied: an execute bit, program or script content, a script or launcher name, a .txt link to a
// program, or a folder. A missing file in an existing folder is FileNotFound, a missing folder
// PathNotFound, and empty or blank targets FileNotFound.
TEST(Launch, OnlyWebAddressesAndDocuments)
{
    os::clearLaunchRequests();
    const QString doc = makeFile("notes.txt", "plain words");
    const QString pdf = makeFile("manual.pdf", "%PDF-1.4\n");
    const QString html = makeFile("page.htm", "<html></html>");
    const QString program = makeFile("tool", "\x7f" "ELF\x02\x01\x01", true);
    const QString elfNoBit = makeFile("picture.jpg", "\x7f" "ELF\x02\x01\x01");
    const QString scriptByContent = makeFile("readme.txt", "#!/bin/sh\nrm -rf ~\n");
    const QString scriptByName = makeFile("setup.sh", "echo hi\n");
    const QString launcher = makeFile("app.desktop", "[Desktop Entry]\nType=Application\nExec=sh\n");
    const QString windowsProgram = makeFile("setup.exe", "MZ\x90\x00");
    const QString docWithBit = makeFile("report.txt", "words", true);
    const QString pythonScript = makeFile("tool.py", "print('x')\n");
    QFile::link(program, testsupport::testRoot() + "/launch/innocent.txt");
    QDir().mkpath(testsupport::testRoot() + "/launch/folder");

    struct Case {
        QString target;
        qint32 result;
    } cases[] = {
        {"https://example.org/download?x=1", os::LaunchOpened},
        {"HTTP://example.org/", os::LaunchOpened},
        {"  http://example.org/page  ", os::LaunchOpened},
        {doc, os::LaunchOpened},
        {pdf, os::LaunchOpened},
        {html, os::LaunchOpened},
        {"http://", os::LaunchNoAssociation},
        {"ftp://example.org/file", os::LaunchNoAssociation},
        {"file://" + doc, os::LaunchNoAssociation},
        {"javascript:alert(1)", os::LaunchNoAssociation},
        {"mailto:someone@example.org", os::LaunchNoAssociation},
        {"smb://server/share", os::LaunchNoAssociation},
        {program, os::LaunchAccessDenied},
        {elfNoBit, os::LaunchAccessDenied},
        {scriptByContent, os::LaunchAccessDenied},
        {scriptByName, os::LaunchAccessDenied},
        {launcher, os::LaunchAccessDenied},
        {windowsProgram, os::LaunchAccessDenied},
        {docWithBit, os::LaunchAccessDenied},
        {pythonScript, os::LaunchAccessDenied},
        {testsupport::testRoot() + "/launch/innocent.txt", os::LaunchAccessDenied},
        {testsupport::testRoot() + "/launch/folder", os::LaunchAccessDenied},
        {testsupport::testRoot() + "/launch/missing.txt", os::LaunchFileNotFound},
        {testsupport::testRoot() + "/nowhere/missing.txt", os::LaunchPathNotFound},
        {"", os::LaunchFileNotFound},
        {"   ", os::LaunchFileNotFound},
    };
    // Counts the cases expected to open, 6 here, so the recorded requests can show that no refused
    // target reached the desktop.
    int opened = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(os::launchDocument(c.target), c.result) << c.target.toStdString();
        opened += c.result == os::LaunchOpened;
    }
    // Only what was accepted reached the desktop, in order.
    const QList<QUrl> requests = os::launchRequests();
    ASSERT_EQ(requests.size(), opened);
    EXPECT_EQ(requests[0], QUrl("https://example.org/download?x=1"));
    // Cases 0 to 3 (three addresses, then doc) all open, so the fourth request is doc, sent as a
    // file URL.
    EXPECT_EQ(requests[3], QUrl::fromLocalFile(doc));
}

TEST(Launch, LocalDocumentWithFragment)
{
    os::clearLaunchRequests();
    const QString html = makeFile("guide.htm", "<html></html>");
    // The fragment is added to the file URL, while the local path stays apart from it.
    EXPECT_EQ(os::launchLocalDocument(html, "part2"), os::LaunchOpened);
    ASSERT_EQ(os::launchRequests().size(), 1);
    EXPECT_EQ(os::launchRequests()[0].fragment(), "part2");
    EXPECT_EQ(os::launchRequests()[0].toLocalFile(), html);
}

TEST(Launch, NamesThatAreNotUtf8)
{
    // A document in a folder named in Latin-1, given whole, unclean and relative to the
    // current folder: the desktop gets the file's own bytes in every case.
    const QByteArray parent = QFile::encodeName(testsupport::testRoot()) + "/launch";
    const QByteArray folder = parent + "/caf\xe9";
    // A name that is not valid UTF-8; EEXIST is accepted so the test can run again on the same
    // root.
    ASSERT_TRUE(::mkdir(parent.constData(), 0755) == 0 || errno == EEXIST);
    ASSERT_TRUE(::mkdir(folder.constData(), 0755) == 0 || errno == EEXIST);
    const int fd = ::open((folder + "/doc.txt").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "words", 5), 5);
    ::close(fd);
    const QString doc = fsname::decode(folder + "/doc.txt");
    const QByteArray url = fsname::toFileUrl(doc);
    // The raw byte is percent-encoded in the URL, not re-encoded as UTF-8.
    ASSERT_TRUE(url.endsWith("/launch/caf%E9/doc.txt"));

    char was[4096];
    // The current folder is saved and restored at the end, because "doc.txt" and "./doc.txt"
    // resolve against it.
    ASSERT_NE(::getcwd(was, sizeof was), nullptr);
    ASSERT_EQ(::chdir(folder.constData()), 0);
    struct Case {
        QString target;
    } cases[] = {{doc}, {fsname::decode(folder + "/./sub/../doc.txt")}, {"doc.txt"}, {"./doc.txt"}};
    for (const Case& c : cases) {
        os::clearLaunchRequests();
        EXPECT_EQ(os::launchDocument(c.target), os::LaunchOpened) << fsname::encode(c.target).toStdString();
        ASSERT_EQ(os::launchRequests().size(), 1);
        EXPECT_EQ(os::launchRequests()[0].toEncoded(), url);
    }
    // A relative name with no file behind it in the current folder.
    EXPECT_EQ(os::launchDocument("missing.txt"), os::LaunchFileNotFound);
    ASSERT_EQ(::chdir(was), 0);
}

// A temporary folder named in Latin-1 (TMPDIR as the user set it) is the temporary
// folder, whole and with links resolved as Qt gives it, and a temporary file is made in it.
TEST(SpecialFolders, ATemporaryFolderNamedInLatin1)
{
    // Each TMPDIR spelling (trailing slash, a link, a relative path) must give the real folder
    // with a trailing slash, and createTempFile must put a "lum…" file in it.
    const QByteArray folder = QFile::encodeName(testsupport::testRoot()) + "/tmp caf\xe9";
    ASSERT_TRUE(::mkdir(folder.constData(), 0755) == 0 || errno == EEXIST);
    const QByteArray link = QFile::encodeName(testsupport::testRoot()) + "/tmp link";
    ::unlink(link.constData());
    // The link's target is relative and resolves against the link's own folder.
    ASSERT_EQ(::symlink("tmp caf\xe9", link.constData()), 0);
    const QByteArray was = qgetenv("TMPDIR");
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // Makes "./tmp link/" resolve from testRoot; TMPDIR and the current folder are restored after
    // the loop.
    ASSERT_EQ(::chdir(QFile::encodeName(testsupport::testRoot()).constData()), 0);
    // As written, through a link, and relative to the current folder: the folder itself.
    for (const QByteArray& tmpdir : {folder + "/", link, QByteArray("./tmp link/")}) {
        qputenv("TMPDIR", tmpdir);
        const QString temp = os::tempFolder();
        const QString file = os::createTempFile(QString(), QStringLiteral("lum"));
        EXPECT_EQ(fsname::encode(temp), folder + "/") << tmpdir.toStdString();
        ASSERT_FALSE(file.isEmpty());
        EXPECT_TRUE(fsname::encode(file).startsWith(folder + "/lum")) << fsname::encode(file).toStdString();
        struct stat st {};
        // Confirms the temporary file exists on disk under its encoded name.
        EXPECT_EQ(::stat(fsname::encode(file).constData(), &st), 0);
    }
    qputenv("TMPDIR", was);
    ASSERT_EQ(::chdir(cwd), 0);
}

TEST(Launch, RecordingIsOnInTests) { EXPECT_TRUE(os::launchRecording()); }

TEST(DisplayMode, OnlyTheCurrentModeSucceeds)
{
    os::clearDisplayModeRequests();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The current mode is in device pixels: a 1280×720 screen at ratio 1.5 gives 1920×1080.
    const QSize size = screen->geometry().size() * screen->devicePixelRatio();

    os::DisplayMode current{size.width(), size.height(), screen->depth(), 60, false};
    // Asking for the mode already in use succeeds and leaves no failure text.
    EXPECT_EQ(os::changeDisplayMode(current), os::DisplayChanged);
    EXPECT_EQ(os::displayModeFailure(), "");

    os::DisplayMode other{size.width() + 1, size.height(), screen->depth(), 60, false};
    // One pixel wider than the screen cannot be set, and the failure text says so.
    EXPECT_EQ(os::changeDisplayMode(other), os::DisplayChangeFailed);
    EXPECT_TRUE(os::displayModeFailure().contains("cannot change the display mode"));

    os::DisplayMode bad{0, 600, 16, 60, false};
    EXPECT_EQ(os::changeDisplayMode(bad), os::DisplayChangeBadMode);

    // Every request is recorded, failed and bad ones included; index 1 is the wider mode.
    ASSERT_EQ(os::displayModeRequests().size(), 3);
    EXPECT_EQ(os::displayModeRequests()[1].width, size.width() + 1);
}
