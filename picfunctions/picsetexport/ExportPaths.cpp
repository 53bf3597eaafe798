/*
 * Holds the path and file-name rules of the picture-set export. It checks single folder
 * components, tests whether one path lies under another by whole components, and resolves a path
 * through its deepest existing level so links cannot lead out of the export root. It also builds
 * Windows-acceptable base names, shortening them to 55 characters, and detects Windows device
 * names. OutputNames lists a folder once, then hands out names, checking each candidate against
 * that listing, the names it already gave out, device names and a fresh lstat. UniqueOutputName
 * builds a new OutputNames for every call, so one call knows about another's names only through
 * what already exists on disk.
 */
#include "picfunctions/picsetexport/ExportPaths.h"

#include "platform/automation/FileNames.h"

#include <QDir>

#include <climits>
#include <cstdlib>
#include <memory>

#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace ombrell {

bool IsOneComponent(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        // Backslash and colon are refused as well as "/", so neither a Windows separator nor a
        // drive prefix can get in; code points below 0x20 and DEL (0x7F) are refused too.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20
            || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

bool IsAtOrUnder(const QString& path, const QString& folder, Qt::CaseSensitivity cs)
{
    // cleanPath drops "." and ".." levels and doubled or trailing slashes, so "/a/b/../c/" is
    // compared as "/a/c".
    const QString p = QDir::cleanPath(path), f = QDir::cleanPath(folder);
    // The prefix gets a "/" added, so "/data/Windows" becomes "/data/Windows/". "/data/Windows
    // Backup" then fails the test and "/data/Windows/x" passes it.
    if (p.isEmpty() || f.isEmpty())
        return false;
    // Only the root "/" still ends with "/" after cleaning.
    return p.compare(f, cs) == 0 || p.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'), cs);
}

namespace {

// The current folder, byte for byte.
QString currentFolder()
{
    // If getcwd fails, for example because the path is longer than PATH_MAX, "/" is used as the
    // current folder.
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) ? fsname::decode(QByteArray(cwd)) : QStringLiteral("/");
}

// Something stands at path, a link followed to what it names.
bool existsFollowed(const QString& path)
{
    // stat follows links, so a link whose target is gone counts as absent, and ResolvedPath keeps
    // climbing past it.
    struct stat st {};
    return ::stat(fsname::encode(path).constData(), &st) == 0;
}

} // namespace

QString ResolvedPath(const QString& path)
{
    // A relative path is joined to the current folder, so later steps always see an absolute form.
    const QString absolute = path.startsWith(QLatin1Char('/')) ? path : currentFolder() + QLatin1Char('/') + path;
    QString clean = QDir::cleanPath(absolute);
    QString head = clean;
    QString tail;
    // Each pass cuts the last level off head and puts it, with its leading "/", at the front of
    // tail. For "/a/b/c" where only "/a" exists, head becomes "/a/b" with tail "/c", then "/a"
    // with tail "/b/c".
    while (!head.isEmpty() && !existsFollowed(head)) {
        const qsizetype cut = head.lastIndexOf(QLatin1Char('/'));
        // With no "/" left to cut at, the cleaned text is returned without resolving anything.
        if (cut < 0)
            return clean;
        tail = head.mid(cut) + tail;
        head.truncate(cut);
    }
    // An empty head means every level was cut away, so the root "/" is resolved in its place.
    const QString canon = fsname::realPath(head.isEmpty() ? QStringLiteral("/") : head);
    // If realPath gives nothing back, the cleaned absolute form is returned unresolved.
    if (canon.isEmpty())
        return clean;
    // When the existing level resolves to "/", adding tail would give "//b/c", so tail alone
    // ("/b/c") is returned, or "/" when nothing was cut.
    return canon == QLatin1String("/") ? (tail.isEmpty() ? canon : tail) : canon + tail;
}

bool IsWithinRoot(const QString& root, const QString& path)
{
    // An empty root or path is never inside anything.
    if (root.isEmpty() || path.isEmpty())
        return false;
    const QString r = ResolvedPath(root), p = ResolvedPath(path);
    // p != r leaves out the root itself. The comparison is case-sensitive because both forms come
    // from the Linux file system.
    return p != r && IsAtOrUnder(p, r, Qt::CaseSensitive);
}

QString WindowsSafeName(const QString& text)
{
    // Holds the nine characters Windows refuses in names; code points below 0x20 are replaced as
    // well.
    static const QString refused = QStringLiteral("\\/:*?\"<>|");
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() < 0x20 || refused.contains(c))
            c = QLatin1Char('_');
    }
    return out;
}

namespace {

// Longer than limit: the first (length - limit) blanks go, from the left, then the cut.
QString limited(QString name, qsizetype limit)
{
    // Example: "a b c d" (7) with limit 5 gives toRemove 2. The first two blanks go, leaving "abc
    // d", and left(5) keeps all of it. If there are fewer blanks than the excess, the cut removes
    // the rest from the end.
    if (name.size() > limit) {
        qsizetype toRemove = name.size() - limit;
        QString shorter;
        shorter.reserve(name.size());
        for (const QChar c : name) {
            if (c == QLatin1Char(' ') && toRemove > 0) {
                --toRemove;
                continue;
            }
            shorter += c;
        }
        name = shorter.left(limit);
    }
    return name;
}

// The single length limit used by both ExportBaseName and DiscBaseName.
constexpr qsizetype kBaseNameLimit = 55;

} // namespace

QString ExportBaseName(const QString& fileName)
{
    // The extension is removed first and the characters replaced next; replacement keeps the
    // length, so the 55 limit applies to the final text.
    return limited(WindowsSafeName(fsname::stemOf(fileName)), kBaseNameLimit);
}

QString PortableName(const QString& text)
{
    // Names that are not valid UTF-8 become their display characters before the Windows
    // replacement, so the whole name is one readable text.
    const QString safe = WindowsSafeName(fsname::display(text));
    QString out;
    out.reserve(safe.size());
    for (const QChar c : safe) {
        const char16_t u = c.unicode();
        // A blank is skipped at the start and after another blank. "  a   b " builds "a b ", which
        // is why only one trailing blank can remain.
        if (u == u' ' && (out.isEmpty() || out.endsWith(QLatin1Char(' '))))
            continue;
        // The slide-show file's escaping turns these two into markup, and XML carries
        // neither U+FFFE nor U+FFFF.
        out += (u == 0x00AB || u == 0x00BB || u == 0xFFFE || u == 0xFFFF) ? QChar(u'_') : c;
    }
    // Because runs of blanks are already collapsed, a single chop removes every trailing blank.
    if (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

QString DiscBaseName(const QString& fileName)
{
    // Shortening removes blanks from the left before it cuts, so no blank is left at
    // the end and no run of blanks appears.
    return limited(PortableName(fsname::stemOf(fileName)), kBaseNameLimit);
}

bool IsReservedDeviceName(const QString& fileName)
{
    // The stem is everything before the first "."; a name without a dot is its own stem.
    QString stem = fileName.left(fileName.indexOf(QLatin1Char('.')) < 0 ? fileName.size()
                                                                           : fileName.indexOf(QLatin1Char('.')));
    // Trailing blanks are dropped, so "CON .jpg" is tested as "CON".
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    const QString upper = stem.toUpper();
    if (upper == QLatin1String("CON") || upper == QLatin1String("PRN") || upper == QLatin1String("AUX")
        || upper == QLatin1String("NUL"))
        return true;
    // Only four-character stems can be COMx or LPTx.
    if (upper.size() != 4 || !(upper.startsWith(QLatin1String("COM")) || upper.startsWith(QLatin1String("LPT"))))
        return false;
    const char16_t d = upper.at(3).unicode();
    // Besides the digits 1 to 9, the superscript one, two and three (U+00B9, U+00B2, U+00B3) also
    // count.
    return (d >= u'1' && d <= u'9') || d == 0x00B9 || d == 0x00B2 || d == 0x00B3;
}

// folder_ gets a closing "/" so that folder_ + name is a path. An empty folder stays empty, so
// lstat then looks relative to the current folder, which is also the folder listed.
OutputNames::OutputNames(const QString& folder) : folder_(folder)
{
    if (!folder_.isEmpty() && !folder_.endsWith(QLatin1Char('/')))
        folder_ += QLatin1Char('/');
    // Every entry's decoded name is stored case-folded; the callback returns true for each entry.
    fsname::walkFolder(folder_.isEmpty() ? QStringLiteral(".") : folder_, [&](const fsname::FolderEntry& e) {
        names_.insert(fsname::decode(e.bytes()).toCaseFolded());
        return true;
    });
}

bool OutputNames::taken(const QString& name) const
{
    // Device names and case-insensitive matches against the listing and the names given out come
    // first; both need no file-system call.
    if (IsReservedDeviceName(name) || names_.contains(name.toCaseFolded()))
        return true;
    struct stat st {};
    // lstat does not follow links, so a dangling link still blocks its name. This also catches an
    // entry with exactly this name that appeared after the listing.
    return ::lstat(fsname::encode(folder_ + name).constData(), &st) == 0;
}

QString OutputNames::claim(const QString& base, const QString& extension)
{
    QString name = base + extension;
    if (taken(name)) {
        // Example: base "con.tar" with ".jpg" is taken as a device name. dot is 3, head is "con"
        // and tail is ".tar.jpg", so the first candidate is "con (1).tar.jpg". A base "a.b" that
        // is not a device keeps its whole text as head and gives "a.b (1).jpg".
        const qsizetype dot = base.indexOf(QLatin1Char('.'));
        const bool deviceStem = dot >= 0 && IsReservedDeviceName(base);
        const QString head = deviceStem ? base.left(dot) : base;
        const QString tail = (deviceStem ? base.mid(dot) : QString()) + extension;
        // The loop has no upper bound and stops at the first n whose name is free.
        for (qint64 n = 1;; ++n) {
            name = head + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + tail;
            if (!taken(name))
                break;
        }
    }
    // The name given out is recorded so a later claim on the same object sees it as taken, even
    // before the file is written.
    names_.insert(name.toCaseFolded());
    return name;
}

QString UniqueOutputName(const QString& root, const QString& relativeBase, const QString& extension)
{
    // "Images/pic" gives slash 6, sub "Images/" and leaf "pic". Without a "/", slash is -1, sub is
    // empty and mid(0) is the whole base.
    const qsizetype slash = relativeBase.lastIndexOf(QLatin1Char('/'));
    const QString sub = slash < 0 ? QString() : relativeBase.left(slash + 1);
    QString folder = root;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // A fresh listing of the target subfolder is taken on each call, so only names already on disk
    // count against it.
    OutputNames names(folder + sub);
    // The result stays relative to root: the subfolder prefix followed by the free leaf name.
    return sub + names.claim(relativeBase.mid(slash + 1), extension);
}

} // namespace ombrell
