/*
 * Opens documents and web addresses through the desktop while refusing anything that would run a
 * program. launchDocument passes http and https addresses that have a host to open() and sends all
 * other text to launchLocalDocument. That function first requires checkLocalDocument to accept the
 * path: it must be a readable, non-executable regular file that shows no sign of a program in its
 * extension, leading bytes or MIME type. open() then either records the URL in a process-wide list
 * (recording mode) or hands it to the desktop services.
 */
#include "platform/system/Desktop.h"
#include "platform/automation/FileNames.h"

#include <QDesktopServices>
#include <QFile>
#include <QDir>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

struct LaunchState {
    std::optional<bool> recording; // unset: decided from the environment
    QList<QUrl> requests;
};

LaunchState& state()
{
    static LaunchState s;
    return s;
}

// Types that run something when the desktop "opens" them.
bool isProgramType(const QMimeType& type)
{
    // Matched with inherits(), so a type that derives from any of these also counts as a program.
    static const QStringList programs = {
        QStringLiteral("application/x-executable"),       QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-pie-executable"),   QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-desktop"),          QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msdownload"),       QStringLiteral("application/x-msi"),
        QStringLiteral("application/x-ms-shortcut"),      QStringLiteral("application/x-java-archive"),
        QStringLiteral("application/x-java-jnlp-file"),   QStringLiteral("application/javascript"),
        QStringLiteral("application/ecmascript"),         QStringLiteral("application/x-perl"),
        QStringLiteral("application/x-ruby"),             QStringLiteral("text/x-python"),
        QStringLiteral("text/x-python3"),                 QStringLiteral("application/x-csh"),
        QStringLiteral("application/vnd.appimage"),       QStringLiteral("application/x-iso9660-appimage"),
        QStringLiteral("application/x-deb"),              QStringLiteral("application/x-rpm"),
        QStringLiteral("application/vnd.debian.binary-package"), QStringLiteral("application/x-bat"),
        QStringLiteral("application/x-msdos-program"),
    };
    if (!type.isValid())
        return false;
    for (const QString& p : programs)
        if (type.inherits(p))
            return true;
    return false;
}

// Extensions of programs, scripts, launchers and installers on any platform, for
// files whose type the MIME database does not know.
bool isProgramExtension(const QString& fileName)
{
    static const QSet<QString> extensions = {
        "exe", "com", "bat", "cmd", "msi", "msp", "scr", "pif", "cpl", "hta", "vbs", "vbe", "js", "jse",
        "wsf", "wsh", "ps1", "psm1", "lnk", "url", "reg", "sh", "bash", "zsh", "csh", "ksh", "fish", "py",
        "pyw", "pl", "rb", "php", "lua", "tcl", "desktop", "jar", "jnlp", "appimage", "run", "bin", "deb",
        "rpm", "so", "elf", "out", "command", "app", "action", "workflow",
    };
    // Only the text after the last dot is checked, case-folded: "report.TXT.EXE" gives "exe" and
    // is refused, and a name without a dot never matches.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    return extensions.contains(fileName.mid(dot + 1).toLower());
}

// The first bytes of a regular file (names kept byte for byte).
// The path made whole (a relative one taken from the current folder, byte for byte) and
// clean ("." and ".." gone as text).
QString wholePath(const QString& path) { return QDir::cleanPath(fsname::absolute(path)); }

using fsname::folderOf;
using fsname::nameOf;

// Opened without blocking, so a FIFO cannot stall the check. A single read may return fewer bytes
// than asked, and a failed open or read gives an empty array.
QByteArray fileHead(const QString& path, qsizetype size)
{
    const int fd = ::open(fsname::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    QByteArray head(size, '\0');
    const ssize_t n = ::read(fd, head.data(), size_t(size));
    ::close(fd);
    head.truncate(n < 0 ? 0 : n);
    return head;
}

bool startsLikeProgram(const QByteArray& head)
{
    return head.startsWith("#!") || head.startsWith("\x7f" "ELF") || head.startsWith("MZ");
}

// In recording mode the URL is only stored and reported as opened, so no real viewer starts;
// without a GUI application the desktop cannot be asked.
qint32 open(const QUrl& url)
{
    if (launchRecording()) {
        state().requests.append(url);
        return LaunchOpened;
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return LaunchNoAssociation;
    return QDesktopServices::openUrl(url) ? LaunchOpened : LaunchNoAssociation;
}

} // namespace

qint32 checkLocalDocument(const QString& path)
{
    if (path.isEmpty())
        return LaunchFileNotFound;
    // Every look at the file goes through its bytes (fsname), so that a name that is
    // not valid UTF-8 is found.
    const QString whole = wholePath(path);
    const QByteArray native = fsname::encode(whole);
    struct stat st {};
    // stat follows links. When it fails, lstat tells a broken link (the name exists) from a
    // missing name, and whether the parent folder exists separates a missing file from a missing
    // path.
    if (::stat(native.constData(), &st) != 0) {
        // A dangling link, or nothing at all.
        struct stat link {};
        if (::lstat(native.constData(), &link) == 0)
            return LaunchFileNotFound;
        struct stat folder {};
        return ::stat(fsname::encode(folderOf(whole)).constData(), &folder) == 0 && S_ISDIR(folder.st_mode)
                   ? LaunchFileNotFound
                   : LaunchPathNotFound;
    }
    // Through links: the file that would be opened.
    const QString target = fsname::realPath(whole);
    if (target.isEmpty())
        return LaunchFileNotFound;
    if (!S_ISREG(st.st_mode))
        return LaunchAccessDenied;
    // Any execute bit, for owner, group or others, refuses the file, even one this user could not
    // run.
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))
        return LaunchAccessDenied;
    if (::access(fsname::encode(target).constData(), R_OK) != 0)
        return LaunchAccessDenied;
    // Both the given name and the link target's name are checked, so a link named "notes.txt" that
    // points at "setup.sh" is refused.
    if (isProgramExtension(nameOf(whole)) || isProgramExtension(nameOf(target)))
        return LaunchAccessDenied;
    const QByteArray head = fileHead(target, 4096);
    if (startsLikeProgram(head))
        return LaunchAccessDenied;
    // The type is judged twice, from the target's name alone and from its first 4096 bytes; either
    // verdict is enough to refuse.
    const QMimeDatabase db;
    if (isProgramType(db.mimeTypeForFile(nameOf(target), QMimeDatabase::MatchExtension)) ||
        isProgramType(db.mimeTypeForData(head)))
        return LaunchAccessDenied;
    return LaunchOpened;
}

qint32 launchDocument(const QString& fileOrAddress)
{
    const QString text = fileOrAddress.trimmed();
    if (text.isEmpty())
        return LaunchFileNotFound;
    // A scheme: letters, digits, "+", "-" and "." before the first ":".
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    // Any scheme other than http or https is refused without opening anything, including a
    // one-letter one such as "c:".
    const QRegularExpressionMatch m = scheme.match(text);
    if (m.hasMatch()) {
        const QString s = m.captured(1).toLower();
        if (s != QLatin1String("http") && s != QLatin1String("https"))
            return LaunchNoAssociation;
        const QUrl url(text, QUrl::StrictMode);
        // StrictMode refuses malformed addresses instead of repairing them, and an address without
        // a host, such as "http:/x", is refused too.
        if (!url.isValid() || url.host().isEmpty())
            return LaunchNoAssociation;
        return open(url);
    }
    return launchLocalDocument(text);
}

qint32 launchLocalDocument(const QString& path, const QString& fragment)
{
    const qint32 check = checkLocalDocument(path);
    if (check != LaunchOpened)
        return check;
    // The URL is built from the same whole, cleaned path that was just checked.
    QUrl url = QUrl::fromEncoded(fsname::toFileUrl(wholePath(path)));
    if (!fragment.isEmpty())
        url.setFragment(fragment);
    return open(url);
}

void setLaunchRecording(bool on) { state().recording = on; }

// An explicit setLaunchRecording() wins. Otherwise recording is on when the test-root variable is
// non-empty or the Qt platform is offscreen, either as the running application reports it or as
// QT_QPA_PLATFORM names it.
bool launchRecording()
{
    if (state().recording)
        return *state().recording;
    if (!qEnvironmentVariableIsEmpty("LUMORI_TEST_ROOT"))
        return true;
    return QGuiApplication::platformName() == QLatin1String("offscreen") ||
           qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen");
}

QList<QUrl> launchRequests() { return state().requests; }
void clearLaunchRequests() { state().requests.clear(); }

} // namespace os
