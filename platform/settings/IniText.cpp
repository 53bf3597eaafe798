#include "platform/settings/IniText.h"

#include "platform/files/ReadFile.h"
#include "platform/files/ReadableText.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace settings::ini {

static_assert(files::SettingsFileBound < (qint64(1) << 32), "places in a file are kept in 32 bits");

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Plain text: the bytes read as they are, whatever the line's encoding (ASCII), and no
// escape in them.
bool isPlain(QByteArrayView bytes) { return isAscii(bytes) && !bytes.contains('\\'); }

// A line's text: UTF-8 when it is valid UTF-8 (read without a byte-order mark in front),
// otherwise Windows-1252 (the reading of a file edited by hand in another encoding). The five bytes Windows-1252 leaves undefined
// read as U+FFFD; the line itself is written back byte for byte while it is unchanged.
QString decodeLine(QByteArrayView bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    text.resize(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text[i] = files::windows1252(static_cast<unsigned char>(bytes[i]));
    return text;
}

QStringView trimmedBlanks(QStringView s)
{
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

bool sameText(QByteArrayView plain, const QString& text)
{
    return plain.size() == text.size() && QString::compare(text, QLatin1StringView(plain), Qt::CaseInsensitive) == 0;
}

} // namespace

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

std::shared_ptr<const IniText> IniText::empty()
{
    static const std::shared_ptr<const IniText> none = std::make_shared<const IniText>();
    return none;
}

// A run of lone CRs is looked at once: its first CR ends the line before it, every other
// one an empty line.
Line LineWalk::next()
{
    Line l{pos_, pos_, pos_};
    if (emptyLines_ > pos_) {
        l.end = pos_ = emptyLines_;
        return l;
    }
    if (b_[pos_] == '\n') {
        while (l.end < limit_ && b_[l.end] == '\n')
            ++l.end;
        pos_ = l.end;
        return l;
    }
    while (l.end < limit_ && b_[l.end] != '\n' && b_[l.end] != '\r')
        ++l.end;
    l.textEnd = l.end;
    if (l.end < limit_ && b_[l.end] == '\n') {
        l.end += 1;
    } else if (l.end < limit_) {
        quint32 j = l.end + 1;
        while (j < limit_ && b_[j] == '\r')
            ++j;
        if (j < limit_ && b_[j] == '\n') {
            l.end = j + 1; // CR LF, or CR CR LF
        } else {
            l.end += 1;
            emptyLines_ = j;
        }
    }
    pos_ = l.end;
    return l;
}

std::shared_ptr<const IniText> IniText::split(QByteArray bytes)
{
    auto t = std::make_shared<IniText>();
    t->bytes_ = std::move(bytes);
    const char* const b = t->bytes_.constData();
    const quint32 n = t->size();

    // New lines take the file's line end: its first one with an LF (CR LF or LF), a CR in
    // a file that has CR line ends only.
    if (const void* lf = std::memchr(b, '\n', n)) {
        const quint32 at = quint32(static_cast<const char*>(lf) - b);
        t->lineEnd_ = at > 0 && b[at - 1] == '\r' ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    } else if (std::memchr(b, '\r', n)) {
        t->lineEnd_ = QByteArrayLiteral("\r");
    }

    bool inSection = false;
    for (LineWalk walk(t->bytes_, 0, n); !walk.atEnd();) {
        const Line l = walk.next();
        switch (t->kindOf(l, inSection)) {
        case Kind::Header:
            t->headers_.push_back(l.begin);
            inSection = true;
            break;
        case Kind::Unplaced: t->whole_ = false; break;
        default: break;
        }
    }
    return t;
}

// A comment or blank line is kept, a header opens a section, a line with "=" in a section
// is a key line; anything else is a line the reader could not place.
Kind IniText::kindOf(const Line& l, bool inSection) const
{
    const char* const b = bytes_.constData();
    quint32 s = l.begin + bomAt(l);
    const quint32 eol = l.textEnd;
    while (s < eol && isBlank(b[s]))
        ++s;
    if (s >= eol || b[s] == ';' || b[s] == '#')
        return Kind::Kept;
    if (b[s] == '[') {
        // A header may carry a comment after its closing bracket ("[B] ; note").
        quint32 e = eol;
        while (e > s && isBlank(b[e - 1]))
            --e;
        if (const void* close = ::memrchr(b + s, ']', e - s)) {
            quint32 a = quint32(static_cast<const char*>(close) - b) + 1;
            while (a < e && isBlank(b[a]))
                ++a;
            if (a == e || b[a] == ';' || b[a] == '#')
                return Kind::Header;
        }
    }
    return inSection && std::find(b + l.begin, b + eol, '=') != b + eol ? Kind::Key : Kind::Unplaced;
}

// A byte-order mark an editor put in front of a line that is UTF-8 (UTF-8 text is read
// without it), and a second one before the file's first line.
quint32 IniText::bomAt(const Line& l) const
{
    static constexpr char bom[] = "\xef\xbb\xbf";
    const char* const b = bytes_.constData();
    if (l.textEnd - l.begin < 3 || std::memcmp(b + l.begin, bom, 3) != 0)
        return 0;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = utf8.decode(raw(l.begin, l.textEnd)); // decoded when made a QString
    if (utf8.hasError())
        return 0;
    return l.begin == 0 && l.textEnd >= 6 && std::memcmp(b + 3, bom, 3) == 0 ? 6 : 3;
}

Line IniText::headerLine(size_t s) const
{
    const char* const b = bytes_.constData();
    Line l{headers_[s], headers_[s], headers_[s]};
    while (l.textEnd < size() && b[l.textEnd] != '\n' && b[l.textEnd] != '\r')
        ++l.textEnd;
    return l;
}

QByteArrayView IniText::headerText(size_t s) const
{
    const Line l = headerLine(s);
    return raw(l.begin + bomAt(l), l.textEnd);
}

QString IniText::text(const Line& l) const
{
    const QString text = decodeLine(raw(l.begin, l.textEnd));
    return l.begin == 0 && text.startsWith(QChar(0xFEFF)) ? text.sliced(1) : text;
}

QString IniText::sectionName(size_t s) const
{
    const QString line = text(headerLine(s));
    const QStringView bare = trimmedBlanks(line);
    return unescapeText(bare.mid(1, bare.lastIndexOf(u']') - 1));
}

bool IniText::isSection(size_t s, const QString& name) const
{
    const QByteArrayView line = headerText(s);
    qsizetype open = 0;
    while (isBlank(line[open]))
        ++open;
    const QByteArrayView raw = line.sliced(open + 1, line.lastIndexOf(']') - open - 1);
    if (raw.size() < name.size())
        return false;
    if (isPlain(raw))
        return sameText(raw, name);
    return sectionName(s).compare(name, Qt::CaseInsensitive) == 0;
}

QByteArrayView IniText::rawKey(const Line& l) const
{
    const char* const b = bytes_.constData();
    return raw(l.begin, quint32(std::find(b + l.begin, b + l.textEnd, '=') - b));
}

QString IniText::key(const Line& l) const
{
    const QByteArrayView raw = rawKey(l);
    if (isPlain(raw))
        return QString::fromLatin1(raw);
    const QString decoded = text(l);
    return unescapeText(QStringView(decoded).left(decoded.indexOf(u'=')));
}

QString IniText::value(const Line& l) const
{
    const QByteArrayView raw = this->raw(l.begin + quint32(rawKey(l).size()) + 1, l.textEnd);
    if (isPlain(raw))
        return QString::fromLatin1(raw);
    const QString decoded = text(l);
    return unescapeText(QStringView(decoded).sliced(decoded.indexOf(u'=') + 1));
}

bool IniText::isKey(const Line& l, const QString& key) const
{
    const QByteArrayView raw = rawKey(l);
    // A key's text is never longer than its bytes.
    if (raw.size() < key.size())
        return false;
    if (isPlain(raw))
        return sameText(raw, key);
    return this->key(l).compare(key, Qt::CaseInsensitive) == 0;
}

} // namespace settings::ini
