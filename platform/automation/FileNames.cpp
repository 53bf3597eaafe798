/*
 * Converts between the file system's byte names and QString without losing bytes. Valid UTF-8 is
 * decoded, and every byte that starts no valid sequence is kept as the single code unit EscapeBase
 * plus that byte, so encode() gives the original bytes back. display() replaces those escapes with
 * readable characters, for showing only. The file also converts paths to and from file URLs,
 * splits paths, walks folders through descriptors, trims names to a byte limit, and renames
 * without replacing through renameat2 with a link or rename fallback.
 */
#include "platform/automation/FileNames.h"
#include "platform/files/ReadableText.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fsname {

namespace {

// An undecodable byte b is stored as EscapeBase + b. For bytes 0x80..0xFF this gives
// 0xDC80..0xDCFF, for example 0xE9 becomes U+DCE9.
constexpr char16_t EscapeBase = 0xDC00;

// These are low-surrogate code units. A valid pair can also end in this range, so display() and
// hasEscapes() skip one that follows a high surrogate, and encode() matches pairs before escapes.
bool isEscape(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }


int sequenceLength(const unsigned char* p, qsizetype n) { return files::utf8SequenceLength(p, n); }

// Windows-1252 for 0x80..0x9F (0 where it defines nothing); Latin-1 above.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Standard UTF-8 by range. For example U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) =
// 0xA9. encode() never passes a lone surrogate here; it substitutes 0xFFFD instead.
void appendUtf8(QByteArray& out, char32_t cp)
{
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

bool plainAscii(const char* p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return false;
    return true;
}

} // namespace

QString decode(const char* bytes, qsizetype size)
{
    if (size <= 0)
        return {};
    // ASCII bytes equal their Latin-1 code points, so the per-sequence loop is skipped.
    if (plainAscii(bytes, size))
        return QString::fromLatin1(bytes, size);
    QString out;
    out.reserve(size);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    qsizetype i = 0;
    while (i < size) {
        // The files layer decides each sequence's length; 0 means the byte starts no valid
        // sequence and is kept as an escape.
        const int len = sequenceLength(p + i, size - i);
        char32_t cp = 0;
        switch (len) {
        case 0:
            out.append(QChar(char16_t(EscapeBase + p[i])));
            ++i;
            continue;
        case 1:
            cp = p[i];
            break;
        case 2:
            // The masks drop the marker bits. For C3 A9: (0x03<<6)|0x29 = 0xE9.
            cp = (char32_t(p[i] & 0x1F) << 6) | (p[i + 1] & 0x3F);
            break;
        case 3:
            cp = (char32_t(p[i] & 0x0F) << 12) | (char32_t(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            break;
        default:
            cp = (char32_t(p[i] & 0x07) << 18) | (char32_t(p[i + 1] & 0x3F) << 12) |
                 (char32_t(p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
            break;
        }
        // A code point above the BMP becomes a surrogate pair, for example U+1F600 becomes D83D
        // DE00.
        if (cp >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        i += len;
    }
    return out;
}

QString decode(const QByteArray& bytes) { return decode(bytes.constData(), bytes.size()); }

// Pure ASCII goes straight through toLatin1. Otherwise three bytes are reserved per code unit, the
// most a BMP unit needs; a pair needs four bytes for its two units.
QByteArray encode(const QString& name)
{
    const qsizetype n = name.size();
    const char16_t* s = reinterpret_cast<const char16_t*>(name.utf16());
    bool ascii = true;
    for (qsizetype i = 0; i < n && ascii; ++i)
        ascii = s[i] < 0x80;
    if (ascii)
        return name.toLatin1();
    QByteArray out;
    out.reserve(n * 3);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        // A complete pair is matched first, so its low half is never read as an escaped byte even
        // when it falls in 0xDC80..0xDCFF.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            appendUtf8(out, QChar::surrogateToUcs4(c, s[i + 1]));
            ++i;
        } else if (isEscape(c)) {
            // Writes the escaped byte back raw (U+DCE9 becomes 0xE9), so decode followed by encode
            // returns the original bytes.
            out.append(char(c - EscapeBase));
        } else if (QChar::isSurrogate(c)) {
            // Any other lone surrogate becomes U+FFFD (EF BF BD); such a name does not map back to
            // the bytes it came from.
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

// The result is for showing: encoding it gives bytes that differ from the name's bytes wherever it
// held escapes.
QString display(const QString& name)
{
    if (!hasEscapes(name))
        return name;
    QString out = name;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out.at(i).unicode();
        if (!isEscape(c))
            continue;
        // A low surrogate after a high one is half of a real character.
        if (i > 0 && QChar::isHighSurrogate(out.at(i - 1).unicode()))
            continue;
        const unsigned char b = static_cast<unsigned char>(c - EscapeBase);
        // Escapes are always at least 0x80, so b - 0x80 indexes the 32-entry table only for
        // 0x80..0x9F. Bytes from 0xA0 up show as the Latin-1 code point (0xE9 shows as U+00E9),
        // and a zero table entry shows as U+FFFD.
        char16_t shown = b >= 0xA0 ? char16_t(b) : Cp1252High[b - 0x80];
        out[i] = QChar(shown ? shown : char16_t(0xFFFD));
    }
    return out;
}

// This uses the same test as display(), so display() returns the name unchanged exactly when this
// is false.
bool hasEscapes(const QString& name)
{
    const char16_t* s = reinterpret_cast<const char16_t*>(name.utf16());
    for (qsizetype i = 0; i < name.size(); ++i)
        if (isEscape(s[i]) && !(i > 0 && QChar::isHighSurrogate(s[i - 1])))
            return true;
    return false;
}

QByteArray toFileUrl(const QString& path)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = encode(path);
    QByteArray out("file://");
    out.reserve(out.size() + bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out.append(char(c));
        } else {
            out.append('%');
            // High nibble then low nibble, in upper case: 0xE9 gives "%E9".
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
    return out;
}

QString fromFileUrl(const QByteArray& url)
{
    QByteArray rest;
    if (url.startsWith("file:///"))
        rest = url.mid(7);
    else if (url.startsWith("file://localhost/"))
        rest = url.mid(16);
    else if (url.startsWith("file:/") && !url.startsWith("file://"))
        rest = url.mid(5);
    else
        return {};
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    QByteArray bytes;
    bytes.reserve(rest.size());
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        // A query or fragment ends the path.
        if (c == '?' || c == '#')
            break;
        // A "%" is decoded only when two hex digits follow; otherwise it is kept literally, for
        // example a trailing "%4".
        if (c == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
            bytes.append(char(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2])));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    // The bytes go through decode(), so invalid UTF-8 in a URL yields the same escapes as a name
    // read from disk.
    return decode(bytes);
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // "a" gives ".", "/a" gives "/", "/x/a" gives "/x".
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// With no slash, lastIndexOf gives -1 and the whole path is the name.
QString nameOf(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

QString stemOf(const QString& path)
{
    QString name = nameOf(path);
    // Cuts at the last dot: "a.tar.gz" gives "a.tar", and ".profile" gives "".
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

QString absolute(const QString& path)
{
    // Nothing is normalised: "../x" stays "cwd/../x". If getcwd fails, for example when the folder
    // is longer than PATH_MAX, the path comes back unchanged.
    if (path.isEmpty() || path.startsWith(u'/'))
        return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
        return path;
    QString folder = decode(QByteArray(cwd));
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + path;
}

QString realPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    // With a null buffer realpath allocates the result, which is freed after decoding. A missing
    // path or any other failure gives an empty string.
    char* resolved = ::realpath(encode(path).constData(), nullptr);
    if (!resolved)
        return {};
    const QString out = decode(QByteArray(resolved));
    std::free(resolved);
    return out;
}

bool FolderEntry::status(struct ::stat& st, bool followLinks) const
{
    // The lookup is relative to the walked folder's descriptor, so it is valid only while that
    // folder is open. Without following, a link is described itself.
    return ::fstatat(folder, name, &st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

mode_t FolderEntry::kind(bool followLinks) const
{
    // The directory entry's type is used when it is known, except for a link when following is
    // wanted. Otherwise stat decides, and 0 means it failed.
    if (type != DT_UNKNOWN && !(followLinks && type == DT_LNK))
        return DTTOIF(type);
    struct ::stat st {};
    return status(st, followLinks) ? st.st_mode & S_IFMT : 0;
}

namespace {

// Reads the folder open at fd from its first entry (the walk owns fd and closes it, also
// when each throws), giving each entry with `at` as its folder. *openFailed is cleared
// once the folder can be read.
int walkOwned(int fd, int at, const std::function<bool(const FolderEntry&)>& each, bool* openFailed)
{
    // On success fdopendir owns fd; on failure it must be closed here.
    DIR* d = ::fdopendir(fd);
    if (!d) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(d, ::closedir);
    ::rewinddir(d);
    // This is cleared only once reading can start, so a failed fdopendir still leaves the caller's
    // flag true.
    if (openFailed)
        *openFailed = false;
    for (;;) {
        // errno is reset so that a null from readdir can tell the end of the folder (0) from a
        // read error.
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e)
            return errno;
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        // A false return from each stops the walk with 0.
        if (!each(FolderEntry{n, e->d_type, at}))
            return 0;
    }
}

} // namespace

int walkFolderAt(int fd, const std::function<bool(const FolderEntry&)>& each)
{
    // Read through a copy of the descriptor, so that the caller's stays open.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // Entries name the caller's fd as their folder, so it must stay open while they are used.
    return own < 0 ? errno : walkOwned(own, fd, each, nullptr);
}

int walkFolder(const QString& folder, const std::function<bool(const FolderEntry&)>& each, FolderLink link,
               bool* openFailed)
{
    // The flag stays true unless the folder opens and fdopendir succeeds. The walk's fd is closed
    // on return, so entries are valid only inside each. Refuse adds O_NOFOLLOW, so a link as the
    // last component fails.
    if (openFailed)
        *openFailed = true;
    const int fd = ::open(encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC |
                                                          (link == FolderLink::Refuse ? O_NOFOLLOW : 0));
    return fd < 0 ? errno : walkOwned(fd, fd, each, openFailed);
}

qsizetype nameLimit(const QString& folder)
{
    const long limit = ::pathconf(encode(folder.isEmpty() ? QStringLiteral(".") : folder).constData(), _PC_NAME_MAX);
    // The folder's own name limit; 255 when pathconf fails or has no limit.
    return limit > 0 ? qsizetype(limit) : 255;
}

QString fitName(const QString& name, qsizetype maxBytes)
{
    if (maxBytes <= 0)
        return {};
    if (encode(name).size() <= maxBytes)
        return name;
    QString out;
    qsizetype bytes = 0;
    // The name is cut only between whole characters, so a pair is never split. For "aé" with a
    // limit of 2: "a" is 1 byte, and "é" would make 3, so the result is "a".
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        // One character: a surrogate pair, or one code unit (an escaped byte among them).
        const qsizetype units = QChar::isHighSurrogate(c) && i + 1 < name.size() &&
                                        QChar::isLowSurrogate(name.at(i + 1).unicode())
                                    ? 2
                                    : 1;
        const qsizetype size = encode(name.mid(i, units)).size();
        if (bytes + size > maxBytes)
            break;
        out += name.mid(i, units);
        bytes += size;
        i += units - 1;
    }
    return out;
}

int renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray f = encode(from);
    const QByteArray t = encode(to);
    // Returns 0 or an errno. EINVAL or ENOSYS means renameat2 with RENAME_NOREPLACE is not
    // supported, and the fallback below is used.
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st {};
    if (::lstat(f.constData(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode)) {
        // link() fails with EEXIST when the target exists, so nothing is replaced. If the source
        // cannot be unlinked, the new link is removed and both names stay as before.
        if (::link(f.constData(), t.constData()) == 0) {
            if (::unlink(f.constData()) == 0)
                return 0;
            const int err = errno;
            ::unlink(t.constData());
            return err;
        }
        if (errno == EEXIST)
            return EEXIST;
    }
    // Folders, and links that failed other than with EEXIST, are checked by lstat and then moved
    // by a plain rename.
    if (::lstat(t.constData(), &st) == 0)
        return EEXIST;
    return ::rename(f.constData(), t.constData()) == 0 ? 0 : errno;
}

} // namespace fsname
