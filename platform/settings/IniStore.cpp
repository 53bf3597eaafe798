#include "platform/settings/IniStore.h"

#include "platform/files/ReadFile.h"
#include "platform/files/ReadableText.h"
#include "platform/files/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QStringDecoder>

#include <cerrno>
#include <cstdio>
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

// A line's text: UTF-8 when it is valid UTF-8, otherwise Windows-1252 (the reading of a
// file edited by hand in another encoding). The five bytes Windows-1252 leaves undefined
// read as U+FFFD; the line itself is written back byte for byte while it is unchanged.
QString decodeLine(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    text.resize(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text[i] = files::windows1252(static_cast<unsigned char>(bytes[i]));
    return text;
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

struct RawLine {
    QByteArray text;
    QByteArray end; // empty for a last line without a line end
};

// The file's lines, each with its line end as it stands: LF, CR LF (also with the CR
// written twice over, CR CR LF), or a lone CR (a file with CR line ends, or a CR LF file
// cut before its last LF). Every CR and LF of the file is part of a line end, so no
// line's text holds one.
QList<RawLine> splitLines(const QByteArray& bytes)
{
    QList<RawLine> lines;
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n;) {
        if (bytes[i] != '\n' && bytes[i] != '\r') {
            ++i;
            continue;
        }
        qsizetype next = i + 1;
        if (bytes[i] == '\r') {
            qsizetype j = i;
            while (j < n && bytes[j] == '\r')
                ++j;
            if (j < n && bytes[j] == '\n') {
                next = j + 1; // CR LF, or CR CR LF
            } else {
                // A run of lone CRs, looked at once: each ends a line, the first the
                // line before it, every other an empty line.
                lines.append({bytes.mid(start, i - start), QByteArrayLiteral("\r")});
                for (qsizetype k = i + 1; k < j; ++k)
                    lines.append({QByteArray(), QByteArrayLiteral("\r")});
                start = i = j;
                continue;
            }
        }
        lines.append({bytes.mid(start, i - start), bytes.mid(i, next - i)});
        start = i = next;
    }
    if (start < n)
        lines.append({bytes.mid(start), QByteArray()});
    return lines;
}

QStringView trimmedBlanks(QStringView s)
{
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

} // namespace

IniStore::IniStore(QString path) : path_(std::move(path)) {}

files::SaveStatus IniStore::load()
{
    sections_.clear();
    preamble_.clear();
    lineEnd_.clear();
    unread_.clear();
    QByteArray bytes;
    files::SaveStatus read = files::readFile(QFile::encodeName(path_), bytes, files::SettingsFileBound);
    if (read.error == ENOENT || read.error == ENOTDIR)
        return {};
    if (!read.ok())
        return read;
    Section* current = nullptr;
    bool whole = true;
    bool first = true;
    const QList<RawLine> lines = splitLines(bytes);
    // New lines take the file's line end: its first one with an LF (CR LF or LF), a CR
    // in a file that has CR line ends only.
    for (const RawLine& l : lines) {
        if (l.end.endsWith('\n')) {
            lineEnd_ = l.end.startsWith('\r') ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
            break;
        }
        if (lineEnd_.isEmpty() && !l.end.isEmpty())
            lineEnd_ = QByteArrayLiteral("\r");
    }
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QByteArray& raw = lines[n].text;
        const QByteArray& end = lines[n].end;
        const QString text = decodeLine(raw);
        QStringView line = text;
        if (first && line.startsWith(QChar(0xFEFF)))
            line = line.sliced(1); // a byte-order mark an editor put in front
        first = false;
        const QStringView bare = trimmedBlanks(line);
        if (bare.isEmpty() || bare.startsWith(u';') || bare.startsWith(u'#')) {
            // A blank or comment line stays where it stands.
            (current ? current->rows : preamble_).append({false, QString(), raw, end, n});
            continue;
        }
        // A header may carry a comment after its closing bracket ("[B] ; note").
        qsizetype close = -1;
        if (bare.startsWith(u'[')) {
            close = bare.lastIndexOf(u']');
            const QStringView after = trimmedBlanks(bare.sliced(close + 1));
            if (close < 0 || !(after.isEmpty() || after.startsWith(u';') || after.startsWith(u'#')))
                close = -1;
        }
        if (close > 0) {
            Section s;
            s.name = unescapeText(bare.mid(1, close - 1));
            s.header = raw;
            s.headerEnd = end;
            s.headerLine = n;
            sections_.append(std::move(s));
            current = &sections_.last();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!current || eq < 0) {
            whole = false; // text outside a section, or a line that is neither
            continue;
        }
        QPair<QString, QString> entry{unescapeText(line.left(eq)), unescapeText(line.mid(eq + 1))};
        current->lines.insert(entry, raw);
        current->rows.append({true, entry.first, QByteArray(), end, n});
        current->entries.append(std::move(entry));
    }
    if (!whole)
        unread_ = bytes;
    return {};
}

files::SaveStatus IniStore::save() const
{
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // Lines read and not changed are written as they were read, byte for byte, with their
    // line ends; comment and blank lines stay where they stood. A new line takes the line
    // end of the file (LF for a new file); a key's line the reader knows goes where the
    // key stood, a new key after the section's last key.
    const QByteArray newEnd = lineEnd_.isEmpty() ? QByteArrayLiteral("\n") : lineEnd_;
    struct OutLine {
        QByteArray text;
        QByteArray end;
        qsizetype line = -1; // its number as read; -1 for a new line
    };
    QList<OutLine> out;
    for (const Section::Row& r : preamble_)
        out.append({r.text, r.end, r.line});
    for (const Section& s : sections_) {
        if (!s.header.isEmpty())
            out.append({s.header, s.headerEnd, s.headerLine});
        else
            out.append({(u'[' + escapeText(s.name) + u']').toUtf8(), newEnd});
        auto lineOf = [&s](const QPair<QString, QString>& e) {
            const auto read = s.lines.constFind(e);
            if (read != s.lines.cend())
                return *read;
            QString key = escapeText(e.first);
            // A key whose first character other than a blank is ";" or "#" would read as
            // a comment: that character is escaped.
            qsizetype lead = 0;
            while (lead < key.size() && isBlank(key[lead]))
                ++lead;
            if (lead < key.size() && (key[lead] == u';' || key[lead] == u'#'))
                key.insert(lead, u'\\');
            return (key + u'=' + escapeText(e.second)).toUtf8();
        };
        QList<bool> written(s.entries.size(), false);
        qsizetype after = out.size(); // where a new key goes
        for (const Section::Row& r : s.rows) {
            if (!r.entry) {
                out.append({r.text, r.end, r.line});
                continue;
            }
            for (qsizetype i = 0; i < s.entries.size(); ++i) {
                if (!written[i] && s.entries[i].first.compare(r.key, Qt::CaseInsensitive) == 0) {
                    written[i] = true;
                    out.append({lineOf(s.entries[i]), r.end, r.line});
                    after = out.size();
                    break;
                }
            }
        }
        for (qsizetype i = 0; i < s.entries.size(); ++i)
            if (!written[i])
                out.insert(after++, {lineOf(s.entries[i]), newEnd});
    }
    QByteArray text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        text += out[i].text;
        text += out[i].end;
        // A line end without an LF (none after the file's last line, or a lone CR) is
        // kept while the line that followed it in the file follows it still. Before any
        // other line it gets an LF, so that line never runs on from it, for this reader or
        // any other (a file with CR line ends only keeps its CR, which is its line end).
        const bool last = i + 1 == out.size();
        if (!last && !out[i].end.endsWith('\n') && (out[i].line < 0 || out[i + 1].line != out[i].line + 1)) {
            if (out[i].end.isEmpty())
                text += newEnd;
            else if (newEnd.endsWith('\n'))
                text += '\n';
        }
    }
    // The user's own file, which the user may keep elsewhere and link into place: a link
    // is followed. It may hold mail passwords: it is the user's alone.
    return files::saveFile(QFile::encodeName(path_), text, files::AtLink::Follow, 0600);
}

files::SaveStatus IniStore::keepUnreadCopy()
{
    if (unread_.isEmpty())
        return {};
    const files::LinkTarget file = files::followLinks(QFile::encodeName(path_));
    for (int n = 1; n <= 32767; ++n) {
        const QByteArray copy = file.path + "_corrupt(" + QByteArray::number(n) + ')';
        const files::SaveStatus kept = files::saveNewFile(copy, unread_, 0600);
        if (kept.error == EEXIST) {
            // One copy for each damaged content: a rewrite that failed after the copy was
            // kept (a file mounted into place) keeps no second one at the next run.
            QByteArray earlier;
            if (files::readFile(copy, earlier, files::SettingsFileBound).ok() && earlier == unread_) {
                unread_.clear();
                return {};
            }
            continue;
        }
        if (kept.ok()) {
            std::fprintf(stderr, "lumori: the settings file %s held lines that could not be read; it is kept as %s\n",
                         file.path.constData(), copy.constData());
            unread_.clear();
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
    Section s;
    s.name = section;
    sections_.append(std::move(s));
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
