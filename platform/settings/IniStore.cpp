#include "platform/settings/IniStore.h"

#include "platform/files/ReadFile.h"
#include "platform/files/SaveFile.h"
#include "platform/settings/IniText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace settings {

using ini::IniText;
using ini::Kind;
using ini::Line;

namespace {

// ---- the lines kept of each file read ----

qint64 nanoseconds(const struct timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }

// What tells one state of a file from another: the file (device and inode), its size, its
// modification time and its change time. The modification time is the writer's to set
// (a copy that keeps times, a touch with a date, a synchronizer puts an older one back);
// the change time is the file system's own, moved by every write and by every change of
// the other times, so a file rewritten in place with its size and modification time as
// before still has another change time.
struct Seen {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const Seen&) const = default;
};

Seen seenOf(const struct stat& st)
{
    return {quint64(makedev(major(st.st_dev), minor(st.st_dev))), quint64(st.st_ino), qint64(st.st_size),
            nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

qint64 nowNs()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

// Whether any change made to a file after the moment `atNs` gives it another time than
// `timeNs`. File times come from a clock that moves in ticks (of up to 10 ms), and some
// file systems keep whole seconds (FAT two): a file changed within the last tick may be
// changed again and keep its time.
bool settledTime(qint64 timeNs, qint64 atNs)
{
    const qint64 margin = timeNs % 1000000000 == 0 ? qint64(3000000000) : qint64(20000000);
    return atNs - timeNs >= margin;
}

// Both times of the file: the modification time (which a file system without change
// times of its own gives as its change time too) and the change time.
bool settled(const Seen& file, qint64 atNs)
{
    return settledTime(file.modifiedNs, atNs) && settledTime(file.changedNs, atNs);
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

// Whether the regular file at `name` holds `bytes`, read through a small buffer and
// compared as it goes (a file read again to see that it did not change costs no copy of
// it); st receives the status of the file opened. False also where it cannot be read.
bool holds(const QByteArray& name, const QByteArray& bytes, struct stat& st)
{
    files::SaveStatus status;
    const int fd = files::openRegularFile(name, st, status);
    if (fd < 0)
        return false;
    bool same = S_ISREG(st.st_mode) && st.st_size == bytes.size();
    char buffer[65536];
    for (qsizetype got = 0; same;) {
        // One byte more than the file should hold tells that it grew.
        const ssize_t n = ::read(fd, buffer, size_t(std::min<qsizetype>(sizeof buffer, bytes.size() - got + 1)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            same = n == 0 && got == bytes.size();
            break;
        }
        same = got + n <= bytes.size() && std::memcmp(buffer, bytes.constData() + got, size_t(n)) == 0;
        got += n;
    }
    ::close(fd);
    return same;
}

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
    Writer(const QByteArray& bytes, QByteArray newEnd) : bytes_(bytes), newEnd_(std::move(newEnd)) {}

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
    void changed(const Line& l, QByteArray text)
    {
        flush();
        apart(l.begin);
        put(std::move(text), QByteArrayView(bytes_).sliced(l.textEnd, l.end - l.textEnd), l.end);
    }
    // A new line, with the file's line end; where it begins in the bytes written.
    quint32 added(QByteArray line)
    {
        flush();
        apart(-1);
        const quint32 at = quint32(size_);
        put(std::move(line), newEnd_, -1);
        return at;
    }

    // The pieces one after another, copied once.
    QByteArray take()
    {
        flush();
        QByteArray out(size_, Qt::Uninitialized);
        char* at = out.data();
        for (const QByteArrayView piece : pieces_) {
            std::memcpy(at, piece.data(), size_t(piece.size()));
            at += piece.size();
        }
        return out;
    }
    // The pieces of the lines read that the bytes written keep, and where they stand.
    const std::vector<ini::KeptPiece>& kept() const { return kept_; }

private:
    void flush()
    {
        if (!pending_)
            return;
        pending_ = false;
        kept_.push_back({pendingBegin_, pendingEnd_, quint32(size_)});
        push(QByteArrayView(bytes_).sliced(pendingBegin_, pendingEnd_ - pendingBegin_));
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
                push(newEnd_);
            else if (newEnd_.endsWith('\n'))
                push("\n");
        }
        open_ = false;
    }
    void put(QByteArray text, QByteArrayView end, qint64 fileEnd)
    {
        push(made_.emplace_back(std::move(text)));
        push(end);
        lastEnd_ = fileEnd;
        open_ = !end.endsWith('\n');
        bare_ = end.isEmpty();
    }
    void push(QByteArrayView piece)
    {
        pieces_.push_back(piece);
        size_ += piece.size();
    }

    const QByteArray& bytes_;
    const QByteArray newEnd_;
    std::vector<QByteArrayView> pieces_; // of bytes_, newEnd_ and made_
    std::deque<QByteArray> made_;        // the changed and new lines' texts
    qsizetype size_ = 0;                 // of the pieces
    std::vector<ini::KeptPiece> kept_;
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
    changedSections_.clear();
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
    // A file read again as it was (one whose times were too recent to tell, or written
    // again with the same content) has the same lines.
    if (kept && holds(name, kept->bytes(), st)) {
        read_ = std::move(kept);
        keepLines(path_, seenOf(st), settled(seenOf(st), before), read_);
        return {};
    }
    QByteArray bytes;
    const files::SaveStatus read = files::readFile(name, bytes, files::SettingsFileBound, 0, st);
    if (!read.ok()) {
        forgetLines(path_);
        return read.error == ENOENT || read.error == ENOTDIR ? files::SaveStatus() : read;
    }
    read_ = IniText::split(std::move(bytes));
    if (S_ISREG(st.st_mode))
        keepLines(path_, seenOf(st), settled(seenOf(st), before), read_);
    else
        forgetLines(path_);
    return {};
}

bool IniStore::changed() const
{
    return !removed_.isEmpty() || !changed_.isEmpty()
        || std::any_of(appended_.cbegin(), appended_.cend(), [](const Entries& e) { return !e.isEmpty(); })
        || std::any_of(added_.cbegin(), added_.cend(), [](const Added& a) { return !a.removed; });
}

IniStore::Rewrite IniStore::rewrite() const
{
    // Lines read and not changed are written as they were read, byte for byte, with their
    // line ends; comment and blank lines stay where they stood. A new line takes the line
    // end of the file (LF for a new file); a changed key's line stays where the key stood,
    // a new key goes after the section's last key.
    const IniText& t = *read_;
    Writer out(t.bytes(), t.lineEnd().isEmpty() ? QByteArrayLiteral("\n") : t.lineEnd());
    // The lines read from `from` (the file's start or a header) to `to`: in a file read
    // whole, one piece, whatever its lines; otherwise each line the reader could place.
    auto asRead = [&](quint32 from, quint32 to) {
        if (t.whole()) {
            if (from < to)
                out.read(from, to);
            return;
        }
        t.anyLine(from, to, [&](const Line& l, Kind kind) {
            if (kind != Kind::Unplaced)
                out.read(l.begin, l.end);
            return false;
        });
    };
    // The sections this store changed are written line by line, the lines between them
    // as they were read.
    QList<quint32> changed = changedSections_.values();
    std::sort(changed.begin(), changed.end());
    quint32 from = 0;
    for (const quint32 header : std::as_const(changed)) {
        asRead(from, header);
        // New keys go after the section's last key line that is still there, or after its
        // header.
        qint64 lastKey = -1;
        t.anySectionLine(
            header,
            [&](const Line& l, Kind kind) {
                if (kind == Kind::Header || (kind == Kind::Key && !removed_.contains(l.begin)))
                    lastKey = l.begin;
                return false;
            },
            &from);
        if (removed_.contains(header))
            continue;
        const auto appended = appended_.constFind(header);
        t.anySectionLine(header, [&](const Line& l, Kind kind) {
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
    asRead(from, t.size());
    Rewrite r;
    for (const Added& a : added_) {
        if (a.removed)
            continue;
        r.added.push_back(out.added((u'[' + ini::escapeText(a.name) + u']').toUtf8()));
        for (const auto& e : a.entries)
            out.added(lineOf(e.first, e.second));
    }
    r.bytes = out.take();
    r.kept = out.kept();
    return r;
}

files::SaveStatus IniStore::save() const
{
    QDir().mkpath(QFileInfo(path_).absolutePath());
    Rewrite r = rewrite();
    // A file larger than a settings file may be would never be read again: the change is
    // refused, as on a full disk, and the file stays as it is.
    if (r.bytes.size() > files::SettingsFileBound) {
        files::SaveStatus refused;
        refused.error = EFBIG;
        refused.path = QFile::encodeName(path_);
        refused.step = QStringLiteral("write");
        refused.reason = QStringLiteral("it would be larger than %1 MiB").arg(files::SettingsFileBound / files::MiB);
        return refused;
    }
    // The user's own file, which the user may keep elsewhere and link into place: a link
    // is followed. It may hold mail passwords: it is the user's alone.
    files::PendingFile file(QFile::encodeName(path_), files::AtLink::Follow, 0600);
    if (file.open() && file.write(r.bytes) && file.sync())
        file.commit();
    const files::SaveStatus& saved = file.status();
    // The lines written, to be taken again without a split where the file read at the next
    // access holds these very bytes: the rename that put the file in place gave it a change
    // time this process did not see, so it is read once more.
    if (saved.ok() && saved.written.known()) {
        const bool headersKept = std::none_of(changedSections_.cbegin(), changedSections_.cend(),
                                              [&](quint32 header) { return removed_.contains(header); });
        keepLines(path_, {}, false, read_->rewritten(std::move(r.bytes), r.kept, r.added, headersKept));
    } else {
        forgetLines(path_);
    }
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
    // The first of that name; where this store removed it, the next one.
    if (const std::optional<quint32> first = read_->firstSection(section)) {
        if (!removed_.contains(*first)) {
            p.read = *first;
            return p;
        }
        read_->anyHeader([&](quint32 header) {
            if (header > *first && !removed_.contains(header) && read_->isSection(header, section))
                p.read = header;
            return p.read >= 0;
        });
        if (p.read >= 0)
            return p;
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

bool IniStore::anyKeyLine(quint32 header, const std::function<bool(const Line&)>& fn) const
{
    return read_->anySectionLine(
        header, [&](const Line& l, Kind kind) { return kind == Kind::Key && !removed_.contains(l.begin) && fn(l); });
}

std::optional<Line> IniStore::lineOfKey(quint32 header, const QString& key) const
{
    std::optional<Line> found = read_->firstKey(header, key);
    if (!found || !removed_.contains(found->begin))
        return found;
    // This store removed the first of that key: the next one.
    found.reset();
    anyKeyLine(header, [&](const Line& l) {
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
    if (p.read < 0)
        return added_[p.added].entries;
    changedSections_.insert(quint32(p.read));
    return appended_[quint32(p.read)];
}

void IniStore::removePlace(const Place& p)
{
    if (p.read >= 0) {
        removed_.insert(quint32(p.read));
        appended_.remove(quint32(p.read));
        changedSections_.insert(quint32(p.read));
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
    if (read_->anyHeader([&](quint32 header) { return !removed_.contains(header) && fn(read_->sectionName(header)); }))
        return true;
    for (const Added& a : added_)
        if (!a.removed && fn(a.name))
            return true;
    return false;
}

qsizetype IniStore::removeSections(const std::function<bool(const QString&)>& fn)
{
    qsizetype n = 0;
    read_->anyHeader([&](quint32 header) {
        if (!removed_.contains(header) && fn(read_->sectionName(header))) {
            removePlace({header, -1});
            ++n;
        }
        return false;
    });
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
    anyKeyLine(quint32(p.read), [&](const Line& l) {
        const auto c = changed_.constFind(l.begin);
        out.append({read_->key(l), c != changed_.cend() ? *c : read_->value(l)});
        return false;
    });
    out.append(appended_.value(quint32(p.read)));
    return out;
}

std::optional<QString> IniStore::value(const QString& section, const QString& key) const
{
    const Place p = find(section);
    if (p.read >= 0) {
        if (const std::optional<Line> l = lineOfKey(quint32(p.read), key)) {
            const auto c = changed_.constFind(l->begin);
            return c != changed_.cend() ? *c : read_->value(*l);
        }
    }
    const Entries* entries = nullptr;
    if (p.added >= 0)
        entries = &added_[p.added].entries;
    else if (const auto a = appended_.constFind(quint32(p.read)); p.read >= 0 && a != appended_.cend())
        entries = &*a;
    const qsizetype i = entries ? indexOfKey(*entries, key) : -1;
    return i < 0 ? std::nullopt : std::optional<QString>((*entries)[i].second);
}

void IniStore::setValue(const QString& section, const QString& key, const QString& value)
{
    const Place p = findOrAdd(section);
    if (p.read >= 0) {
        if (const std::optional<Line> l = lineOfKey(quint32(p.read), key)) {
            // A value given back as it was read leaves its line as it stands.
            if (read_->value(*l) == value) {
                changed_.remove(l->begin);
            } else {
                changed_.insert(l->begin, value);
                changedSections_.insert(quint32(p.read));
            }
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
        if (const std::optional<Line> l = lineOfKey(quint32(p.read), key)) {
            removed_.insert(l->begin);
            changed_.remove(l->begin);
            changedSections_.insert(quint32(p.read));
            return true;
        }
        if (!appended_.contains(quint32(p.read)))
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
