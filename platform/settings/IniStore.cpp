#include "platform/settings/IniStore.h"

#include "platform/files/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace settings {

namespace {

QString escapeText(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '=': out += QLatin1String("\\e"); break;
        case '[': out += QLatin1String("\\o"); break;
        case ']': out += QLatin1String("\\c"); break;
        default: out += c;
        }
    }
    return out;
}

QString unescapeText(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        QChar c = s[i];
        if (c == u'\\' && i + 1 < s.size()) {
            QChar n = s[++i];
            switch (n.unicode()) {
            case 'n': out += u'\n'; break;
            case 'r': out += u'\r'; break;
            case 't': out += u'\t'; break;
            case 'e': out += u'='; break;
            case 'o': out += u'['; break;
            case 'c': out += u']'; break;
            default: out += n;
            }
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

IniStore::IniStore(QString path) : path_(std::move(path)) {}

int IniStore::load()
{
    sections_.clear();
    const QByteArray native = QFile::encodeName(path_);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    QByteArray bytes;
    int failure = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failure = errno;
            break;
        }
        bytes.append(buffer, n);
    }
    ::close(fd);
    if (failure != 0)
        return failure;
    const QString text = QString::fromUtf8(bytes);
    Section* current = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            sections_.append(Section{unescapeText(line.mid(1, line.size() - 2)), {}});
            current = &sections_.last();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!current || eq < 0)
            continue;
        current->entries.append({unescapeText(line.left(eq)), unescapeText(line.mid(eq + 1))});
    }
    return 0;
}

files::SaveStatus IniStore::save() const
{
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QString text;
    for (const Section& s : sections_) {
        text += u'[' + escapeText(s.name) + QLatin1String("]\n");
        for (const auto& e : s.entries)
            text += escapeText(e.first) + u'=' + escapeText(e.second) + u'\n';
    }
    // The user's own file, which the user may keep elsewhere and link into place: a link
    // is followed. It may hold mail passwords: it is the user's alone.
    return files::saveFile(QFile::encodeName(path_), text.toUtf8(), files::AtLink::Follow, 0600);
}

void IniStore::throwUnreadable(const QString& path, int error)
{
    files::SaveStatus s;
    s.error = error;
    s.path = QFile::encodeName(path);
    s.step = QStringLiteral("read");
    throw files::SaveError(s);
}

void IniStore::throwUnsaved(const files::SaveStatus& status) { throw files::SaveError(status); }

IniStore IniStore::read(const QString& path)
{
    IniStore store(path);
    store.load();
    return store;
}

qsizetype IniStore::indexOfSection(const QString& section) const
{
    for (qsizetype i = 0; i < sections_.size(); ++i)
        if (sections_[i].name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

IniStore::Section* IniStore::find(const QString& section)
{
    const qsizetype i = indexOfSection(section);
    return i < 0 ? nullptr : &sections_[i];
}

IniStore::Section& IniStore::findOrAdd(const QString& section)
{
    if (Section* s = find(section))
        return *s;
    sections_.append(Section{section, {}});
    return sections_.last();
}

bool IniStore::removeSection(const QString& section)
{
    const qsizetype i = indexOfSection(section);
    if (i >= 0)
        sections_.removeAt(i);
    return i >= 0;
}

int IniStore::indexOfKey(const Section& s, const QString& key)
{
    for (int i = 0; i < s.entries.size(); ++i)
        if (s.entries[i].first.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

std::optional<QString> IniStore::value(const QString& section, const QString& key) const
{
    const qsizetype s = indexOfSection(section);
    const int i = s < 0 ? -1 : indexOfKey(sections_[s], key);
    return i < 0 ? std::nullopt : std::optional<QString>(sections_[s].entries[i].second);
}

void IniStore::setValue(const QString& section, const QString& key, const QString& value)
{
    Section& s = findOrAdd(section);
    const int i = indexOfKey(s, key);
    if (i < 0)
        s.entries.append({key, value});
    else
        s.entries[i].second = value;
}

bool IniStore::removeValue(const QString& section, const QString& key)
{
    Section* s = find(section);
    const int i = s ? indexOfKey(*s, key) : -1;
    if (i < 0)
        return false;
    s->entries.removeAt(i);
    return true;
}

IniLock::IniLock(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray lockPath = QFile::encodeName(path + QLatin1String(".lock"));
    fd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0)
        ::flock(fd_, LOCK_EX);
}

IniLock::~IniLock()
{
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

} // namespace settings
