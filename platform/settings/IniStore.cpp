#include "platform/settings/IniStore.h"

#include "platform/files/ReadFile.h"
#include "platform/files/SaveFile.h"
#include "platform/settings/IniText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace settings {

using ini::IniText;
using ini::Kind;
using ini::Line;

namespace {

// ---- the lines kept of each file read ----

// What tells one state of a file from another: the file (device and inode), its size and
// its modification time.
struct Seen {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    bool operator==(const Seen&) const = default;
};

Seen seenOf(const struct stat& st)
{
    return {quint64(makedev(major(st.st_dev), minor(st.st_dev))), quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

Seen seenOf(const files::FileIdentity& written) { return {written.device, written.inode, written.size, written.modifiedNs}; }

qint64 nowNs()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Whether any change made to a file after the moment `atNs` gives it another modification
// time than `modifiedNs`. File times come from a clock that moves in ticks (of up to
// 10 ms), and some file systems keep whole seconds (FAT two): a file changed within the
// last tick may be changed again and keep its time.
bool settled(qint64 modifiedNs, qint64 atNs)
{
    const qint64 margin = modifiedNs % 1000000000 == 0 ? qint64(3000000000) : qint64(20000000);
    return atNs - modifiedNs >= margin;
}

struct Kept {
    Seen file;
    bool settled = false;
    std::shared_ptr<const IniText> lines;
};

// The lines of the files read, by the path they were read at.
struct KeptFiles {
    std::mutex lock;
    QHash<QString, Kept> byPath;
};

KeptFiles& keptFiles()
{
    static KeptFiles kept;
    return kept;
}

// The lines kept of the file at path, if any; `same` tells whether they are the lines of
// the file as it is now, with no need to read it.
std::shared_ptr<const IniText> keptLines(const QString& path, const Seen& now, bool& same)
{
    KeptFiles& k = keptFiles();
    const std::lock_guard<std::mutex> guard(k.lock);
    const auto found = k.byPath.constFind(path);
    if (found == k.byPath.cend())
        return nullptr;
    same = found->settled && found->file == now;
    return found->lines;
}

void keepLines(const QString& path, const Seen& file, bool isSettled, std::shared_ptr<const IniText> lines)
{
    KeptFiles& k = keptFiles();
    const std::lock_guard<std::mutex> guard(k.lock);
    if (lines)
        k.byPath.insert(path, {file, isSettled, std::move(lines)});
    else
        k.byPath.remove(path);
}

void forgetLines(const QString& path) { keepLines(path, {}, false, nullptr); }

// ---- the rewrite ----

// A key's line as this store writes it: a key whose first character other than a blank
// is ";" or "#" would read as a comment, so that character is escaped.
QByteArray lineOf(const QString& k, const QString& value)
{
    QString key = ini::escapeText(k);
    qsizetype lead = 0;
    while (lead < key.size() && (key[lead] == u' ' || key[lead] == u'\t'))
        ++lead;
    if (lead < key.size() && (key[lead] == u';' || key[lead] == u'#'))
        key.insert(lead, u'\\');
    return (key + u'=' + ini::escapeText(value)).toUtf8();
}

// Writes the lines one after another: lines as read, changed key lines and new lines.
// Lines read that follow one another in the file are written as one piece. A line end
// without an LF (none after the file's last line, or a lone CR) is kept while the line
// that followed it in the file follows it still. Before any other line it gets an LF, so
// that line never runs on from it, for this reader or any other (a file with CR line
// ends only keeps its CR, which is its line end).
class Writer {
public:
    Writer(const QByteArray& bytes, QByteArray newEnd) : bytes_(bytes), newEnd_(std::move(newEnd))
    {
        out_.reserve(bytes.size());
    }

    // Lines as read, [begin, end).
    void read(quint32 begin, quint32 end)
    {
        if (pending_ && begin == pendingEnd_) {
            pendingEnd_ = end;
            return;
        }
        flush();
        apart(begin);
        pending_ = true;
        pendingBegin_ = begin;
        pendingEnd_ = end;
    }
    // A key line changed where it stands: its new text, its line end as read.
    void changed(const Line& l, QByteArrayView text)
    {
        flush();
        apart(l.begin);
        put(text, QByteArrayView(bytes_).sliced(l.textEnd, l.end - l.textEnd), l.end);
    }
    // A new line, with the file's line end.
    void added(const QByteArray& line)
    {
        flush();
        apart(-1);
        put(line, newEnd_, -1);
    }

    QByteArray take()
    {
        flush();
        return std::move(out_);
    }

private:
    void flush()
    {
        if (!pending_)
            return;
        pending_ = false;
        out_ += QByteArrayView(bytes_).sliced(pendingBegin_, pendingEnd_ - pendingBegin_);
        const char last = bytes_[pendingEnd_ - 1];
        lastEnd_ = pendingEnd_;
        open_ = last != '\n';
        bare_ = last != '\r' && last != '\n';
    }
    // Before a line that begins at `begin` in the file (-1: a new line).
    void apart(qint64 begin)
    {
        if (open_ && (begin < 0 || begin != lastEnd_)) {
            if (bare_)
                out_ += newEnd_;
            else if (newEnd_.endsWith('\n'))
                out_ += '\n';
        }
        open_ = false;
    }
    void put(QByteArrayView text, QByteArrayView end, qint64 fileEnd)
    {
        out_ += text;
        out_ += end;
        lastEnd_ = fileEnd;
        open_ = !end.endsWith('\n');
        bare_ = end.isEmpty();
    }

    const QByteArray& bytes_;
    QByteArray out_;
    QByteArray newEnd_;
    bool pending_ = false; // lines as read not yet written
    quint32 pendingBegin_ = 0;
    quint32 pendingEnd_ = 0;
    qint64 lastEnd_ = -1; // where the line written last ended in the file (-1: a new line)
    bool open_ = false;   // its line end holds no LF
    bool bare_ = false;   // it has none
};

} // namespace

IniStore::IniStore(QString path) : path_(std::move(path)), read_(IniText::empty()) {}

files::SaveStatus IniStore::load()
{
    read_ = IniText::empty();
    removed_.clear();
    changed_.clear();
    appended_.clear();
    added_.clear();
    unreadKept_ = false;
    const QByteArray name = QFile::encodeName(path_);
    // The lines kept of the same file, unchanged: one look at the file.
    struct stat st {};
    std::shared_ptr<const IniText> kept;
    if (::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        bool same = false;
        kept = keptLines(path_, seenOf(st), same);
        if (same) {
            read_ = std::move(kept);
            return {};
        }
    }
    const qint64 before = nowNs();
    QByteArray bytes;
    const files::SaveStatus read = files::readFile(name, bytes, files::SettingsFileBound, 0, st);
    if (!read.ok()) {
        forgetLines(path_);
        return read.error == ENOENT || read.error == ENOTDIR ? files::SaveStatus() : read;
    }
    // A file read again as it was (one whose time was too recent to tell, or written again
    // with the same content) has the same lines.
    read_ = kept && kept->bytes() == bytes ? std::move(kept) : IniText::split(std::move(bytes));
    if (S_ISREG(st.st_mode))
        keepLines(path_, seenOf(st), settled(seenOf(st).modifiedNs, before), read_);
    else
        forgetLines(path_);
    return {};
}

QByteArray IniStore::text() const
{
    // Lines read and not changed are written as they were read, byte for byte, with their
    // line ends; comment and blank lines stay where they stood. A new line takes the line
    // end of the file (LF for a new file); a changed key's line stays where the key stood,
    // a new key goes after the section's last key.
    const IniText& t = *read_;
    Writer out(t.bytes(), t.lineEnd().isEmpty() ? QByteArrayLiteral("\n") : t.lineEnd());
    t.anyLine(0, t.preambleEnd(), [&](const Line& l, Kind kind) {
        if (kind != Kind::Unplaced)
            out.read(l.begin, l.end);
        return false;
    });
    for (size_t s = 0; s < t.sectionCount(); ++s) {
        if (removed_.contains(t.sectionBegin(s)))
            continue;
        // New keys go after the section's last key line that is still there, or after its
        // header.
        qint64 lastKey = -1;
        t.anyLine(t.sectionBegin(s), t.sectionEnd(s), [&](const Line& l, Kind kind) {
            if (kind == Kind::Header || (kind == Kind::Key && !removed_.contains(l.begin)))
                lastKey = l.begin;
            return false;
        });
        const auto appended = appended_.constFind(qsizetype(s));
        t.anyLine(t.sectionBegin(s), t.sectionEnd(s), [&](const Line& l, Kind kind) {
            if (kind == Kind::Unplaced || removed_.contains(l.begin))
                return false;
            const auto c = kind == Kind::Key ? changed_.constFind(l.begin) : changed_.cend();
            if (c != changed_.cend())
                out.changed(l, lineOf(t.key(l), *c));
            else
                out.read(l.begin, l.end);
            if (l.begin == lastKey && appended != appended_.cend())
                for (const auto& e : *appended)
                    out.added(lineOf(e.first, e.second));
            return false;
        });
    }
    for (const Added& a : added_) {
        if (a.removed)
            continue;
        out.added((u'[' + ini::escapeText(a.name) + u']').toUtf8());
        for (const auto& e : a.entries)
            out.added(lineOf(e.first, e.second));
    }
    return out.take();
}

files::SaveStatus IniStore::save() const
{
    QDir().mkpath(QFileInfo(path_).absolutePath());
    const QByteArray bytes = text();
    // The user's own file, which the user may keep elsewhere and link into place: a link
    // is followed. It may hold mail passwords: it is the user's alone.
    files::PendingFile file(QFile::encodeName(path_), files::AtLink::Follow, 0600);
    qint64 written = 0;
    if (file.open() && file.write(bytes) && file.sync()) {
        written = nowNs(); // before the file is in place, where another writer could change it
        file.commit();
    }
    const files::SaveStatus& saved = file.status();
    // The lines written are the file's lines while it is the file written.
    if (saved.ok() && saved.written.known())
        keepLines(path_, seenOf(saved.written), settled(saved.written.modifiedNs, written), IniText::split(bytes));
    else
        forgetLines(path_);
    return saved;
}

files::SaveStatus IniStore::keepUnreadCopy()
{
    if (read_->whole() || unreadKept_)
        return {};
    const QByteArray& unread = read_->bytes();
    const files::LinkTarget file = files::followLinks(QFile::encodeName(path_));
    for (int n = 1; n <= 32767; ++n) {
        const QByteArray copy = file.path + "_corrupt(" + QByteArray::number(n) + ')';
        const files::SaveStatus kept = files::saveNewFile(copy, unread, 0600);
        if (kept.error == EEXIST) {
            // One copy for each damaged content: a rewrite that failed after the copy was
            // kept (a file mounted into place) keeps no second one at the next run.
            QByteArray earlier;
            if (files::readFile(copy, earlier, files::SettingsFileBound).ok() && earlier == unread) {
                unreadKept_ = true;
                return {};
            }
            continue;
        }
        if (kept.ok()) {
            std::fprintf(stderr, "lumori: the settings file %s held lines that could not be read; it is kept as %s\n",
                         file.path.constData(), copy.constData());
            unreadKept_ = true;
        }
        return kept;
    }
    files::SaveStatus full;
    full.error = EEXIST;
    full.path = file.path;
    full.step = QStringLiteral("create");
    return full;
}

void IniStore::throwUnsaved(const files::SaveStatus& status) { throw files::SaveError(status); }

IniStore IniStore::read(const QString& path)
{
    IniStore store(path);
    store.load();
    return store;
}

// ---- sections and keys ----

IniStore::Place IniStore::find(const QString& section) const
{
    Place p;
    for (size_t s = 0; s < read_->sectionCount(); ++s) {
        if (!removed_.contains(read_->sectionBegin(s)) && read_->isSection(s, section)) {
            p.read = qsizetype(s);
            return p;
        }
    }
    for (qsizetype i = 0; i < added_.size(); ++i) {
        if (!added_[i].removed && added_[i].name.compare(section, Qt::CaseInsensitive) == 0) {
            p.added = i;
            return p;
        }
    }
    return p;
}

IniStore::Place IniStore::findOrAdd(const QString& section)
{
    Place p = find(section);
    if (!p.found()) {
        added_.append({section, {}, false});
        p.added = added_.size() - 1;
    }
    return p;
}

bool IniStore::anyKeyLine(qsizetype s, const std::function<bool(const Line&)>& fn) const
{
    return read_->anyLine(read_->sectionBegin(size_t(s)), read_->sectionEnd(size_t(s)), [&](const Line& l, Kind kind) {
        return kind == Kind::Key && !removed_.contains(l.begin) && fn(l);
    });
}

std::optional<Line> IniStore::lineOfKey(qsizetype s, const QString& key) const
{
    std::optional<Line> found;
    anyKeyLine(s, [&](const Line& l) {
        if (read_->isKey(l, key))
            found = l;
        return found.has_value();
    });
    return found;
}

qsizetype IniStore::indexOfKey(const Entries& entries, const QString& key)
{
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i].first.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

IniStore::Entries& IniStore::addedTo(const Place& p)
{
    return p.read >= 0 ? appended_[p.read] : added_[p.added].entries;
}

void IniStore::removePlace(const Place& p)
{
    if (p.read >= 0) {
        removed_.insert(read_->sectionBegin(size_t(p.read)));
        appended_.remove(p.read);
    } else {
        added_[p.added].removed = true;
        added_[p.added].entries.clear();
    }
}

bool IniStore::addSection(const QString& section)
{
    if (find(section).found())
        return false;
    added_.append({section, {}, false});
    return true;
}

bool IniStore::removeSection(const QString& section)
{
    const Place p = find(section);
    if (p.found())
        removePlace(p);
    return p.found();
}

bool IniStore::anySection(const std::function<bool(const QString&)>& fn) const
{
    for (size_t s = 0; s < read_->sectionCount(); ++s)
        if (!removed_.contains(read_->sectionBegin(s)) && fn(read_->sectionName(s)))
            return true;
    for (const Added& a : added_)
        if (!a.removed && fn(a.name))
            return true;
    return false;
}

qsizetype IniStore::removeSections(const std::function<bool(const QString&)>& fn)
{
    qsizetype n = 0;
    for (size_t s = 0; s < read_->sectionCount(); ++s) {
        if (!removed_.contains(read_->sectionBegin(s)) && fn(read_->sectionName(s))) {
            removePlace({qsizetype(s), -1});
            ++n;
        }
    }
    for (qsizetype i = 0; i < added_.size(); ++i) {
        if (!added_[i].removed && fn(added_[i].name)) {
            removePlace({-1, i});
            ++n;
        }
    }
    return n;
}

IniStore::Entries IniStore::entries(const QString& section) const
{
    const Place p = find(section);
    if (p.added >= 0)
        return added_[p.added].entries;
    Entries out;
    if (p.read < 0)
        return out;
    anyKeyLine(p.read, [&](const Line& l) {
        const auto c = changed_.constFind(l.begin);
        out.append({read_->key(l), c != changed_.cend() ? *c : read_->value(l)});
        return false;
    });
    out.append(appended_.value(p.read));
    return out;
}

std::optional<QString> IniStore::value(const QString& section, const QString& key) const
{
    const Place p = find(section);
    if (p.read >= 0) {
        if (const std::optional<Line> l = lineOfKey(p.read, key)) {
            const auto c = changed_.constFind(l->begin);
            return c != changed_.cend() ? *c : read_->value(*l);
        }
    }
    const Entries* entries = nullptr;
    if (p.added >= 0)
        entries = &added_[p.added].entries;
    else if (const auto a = appended_.constFind(p.read); p.read >= 0 && a != appended_.cend())
        entries = &*a;
    const qsizetype i = entries ? indexOfKey(*entries, key) : -1;
    return i < 0 ? std::nullopt : std::optional<QString>((*entries)[i].second);
}

void IniStore::setValue(const QString& section, const QString& key, const QString& value)
{
    const Place p = findOrAdd(section);
    if (p.read >= 0) {
        if (const std::optional<Line> l = lineOfKey(p.read, key)) {
            // A value given back as it was read leaves its line as it stands.
            if (read_->value(*l) == value)
                changed_.remove(l->begin);
            else
                changed_.insert(l->begin, value);
            return;
        }
    }
    Entries& entries = addedTo(p);
    const qsizetype i = indexOfKey(entries, key);
    if (i < 0)
        entries.append({key, value});
    else
        entries[i].second = value;
}

bool IniStore::removeValue(const QString& section, const QString& key)
{
    const Place p = find(section);
    if (!p.found())
        return false;
    if (p.read >= 0) {
        if (const std::optional<Line> l = lineOfKey(p.read, key)) {
            removed_.insert(l->begin);
            changed_.remove(l->begin);
            return true;
        }
        if (!appended_.contains(p.read))
            return false;
    }
    Entries& entries = addedTo(p);
    const qsizetype i = indexOfKey(entries, key);
    if (i >= 0)
        entries.removeAt(i);
    return i >= 0;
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
