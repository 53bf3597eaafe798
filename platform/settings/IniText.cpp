#include "platform/settings/IniText.h"

#include "platform/files/ReadFile.h"
#include "platform/files/ReadableText.h"

#include <QHashFunctions>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace settings::ini {

static_assert(files::SettingsFileBound < (qint64(1) << 31), "places in a file are kept in 31 bits");

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Plain text: the bytes read as they are, whatever the line's encoding (ASCII), and no
// escape in them.
bool isPlain(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\\'; });
}

// A line reads as UTF-8 when it is valid UTF-8, otherwise as Windows-1252 (the reading of
// a file edited by hand in another encoding).
bool readsAsUtf8(QByteArrayView line) { return line.isValidUtf8(); }

// Bytes of a line as it reads (utf8: as UTF-8, otherwise as Windows-1252, where the five
// bytes it leaves undefined read as U+FFFD); from the line's start, a byte-order mark in
// front is not read. The line itself is written back byte for byte while it is unchanged.
QString decode(QByteArrayView bytes, bool utf8, bool lineStart)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    if (utf8) {
        QStringDecoder decoder(QStringDecoder::Utf8, lineStart ? QStringConverter::Flag::Stateless
                                                               : QStringConverter::Flag::Stateless
                                                                     | QStringConverter::Flag::ConvertInitialBom);
        return decoder.decode(bytes);
    }
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text[i] = files::windows1252(static_cast<unsigned char>(bytes[i]));
    return text;
}

// A text folded for case as a comparison without regard to case folds it: each code point
// by its simple case folding, so that texts equal without regard to case fold alike.
using Folded = QVarLengthArray<char16_t, 128>;

void foldAscii(QByteArrayView plain, Folded& out)
{
    out.resize(plain.size());
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const char c = plain[i];
        out[i] = char16_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
}

void fold(QStringView text, Folded& out)
{
    out.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, text[++i].unicode()));
            out.append(QChar::highSurrogate(folded));
            out.append(QChar::lowSurrogate(folded));
        } else {
            out.append(char16_t(QChar::toCaseFolded(char32_t(c))));
        }
    }
}

// With this process's seed: no file can be made to give many names one hash (a look-up
// compares the names of its hash).
quint32 hashOf(const Folded& folded)
{
    const quint64 h = qHash(QStringView(folded.constData(), folded.size()), QHashSeed::globalSeed());
    return quint32(h ^ (h >> 32));
}

quint32 hashOf(const QString& text)
{
    Folded folded;
    fold(text, folded);
    return hashOf(folded);
}

// So many distinct byte strings of names that are not plain ASCII a pass keeps, at most.
constexpr size_t RecentNameSlots = 1024;

// A look-up walks so many bytes of a section, at most (and the rest of the line it stops
// in), before it keeps the section's keys.
constexpr quint32 WalkedSection = 4096;

} // namespace

// The first place of each name (of a section or of a key), by the hash of its text: the
// pairs (hash, place) sorted, 8 bytes a name. A place is kept marked: doubled, plus one
// where the name's line reads as UTF-8 (a key's text depends on it).
struct IniText::FirstPlaces {
    std::vector<quint64> entries;
    static quint32 marked(quint32 place, bool utf8) { return place << 1 | (utf8 ? 1 : 0); }
    void add(quint32 hash, quint32 marked) { entries.push_back(quint64(hash) << 32 | marked); }
    static quint32 hashAt(quint64 e) { return quint32(e >> 32); }
    static quint32 markedAt(quint64 e) { return quint32(e); }
};

// The names a pass over a file's headers or a section's keys met: the last one, and of
// those that are not plain ASCII, by a hash of their bytes, the last one of each hash.
struct IniText::RecentNames {
    struct Slot {
        Name name;
        bool used = false;
    };
    Slot last;
    std::vector<Slot> table; // made at the first name that is not plain
};

// A name of the same bytes, read alike, as one met before in the pass is the same text
// after it, never the first of its text. A run of one name, the commonest repeat, is told
// by the name before; a name that is not plain ASCII (whose hash takes decoding it) also
// by the last name met of its bytes' hash. A plain name's hash is cheap: its repeats are
// sorted out with the others (keepFirst).
std::optional<quint32> IniText::hashOfNew(const Name& n, RecentNames& recent) const
{
    if (recent.last.used && sameBytes(recent.last.name, n))
        return std::nullopt;
    recent.last = {n, true};
    const QByteArrayView raw = this->raw(n);
    if (isPlain(raw))
        return hashOf(n);
    if (recent.table.empty())
        recent.table.resize(RecentNameSlots);
    RecentNames::Slot& slot = recent.table[qHash(raw, QHashSeed::globalSeed()) % RecentNameSlots];
    if (slot.used && sameBytes(slot.name, n))
        return std::nullopt;
    slot = {n, true};
    return hashOf(n);
}

IniText::IniText() = default;
IniText::~IniText() = default;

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
    static const std::shared_ptr<const IniText> none = split({});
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

template <bool Keys, typename Fn>
bool IniText::eachText(quint32 from, quint32 to, bool inSection, Fn fn) const
{
    const char* const b = bytes_.constData();
    for (quint32 i = from; i < to;) {
        const char first = b[i];
        if (first == '\n' || first == '\r') {
            ++i;
            continue;
        }
        const quint32 begin = i;
        quint32 equals = to;
        for (; i < to && b[i] != '\n' && b[i] != '\r'; ++i)
            if (b[i] == '=' && equals == to)
                equals = i;
        const Line l{begin, i, i};
        Name name;
        Kind kind;
        quint32 e = i;
        while (first == '[' && e > begin && isBlank(b[e - 1]))
            --e;
        if (first == '[' && e - begin >= 2 && b[e - 1] == ']') {
            // "[name]", the most common header, as kindOf reads it.
            kind = Kind::Header;
            name = {begin + 1, e - 1, true};
            if (!isPlain(raw(name)))
                name.utf8 = readsAsUtf8(raw(begin, i));
        } else if (first == '[' || isBlank(first) || first == '\xef') {
            kind = kindOf(l, inSection, &name);
        } else if (first == ';' || first == '#') {
            kind = Kind::Kept;
        } else {
            kind = inSection && equals < i ? Kind::Key : Kind::Unplaced;
        }
        if (Keys && kind == Kind::Key)
            name = keyName(l, equals);
        inSection = inSection || kind == Kind::Header;
        if (fn(l, kind, name))
            return true;
    }
    return false;
}

// New lines take the file's line end: its first one with an LF (CR LF or LF), a CR in a
// file that has CR line ends only.
static QByteArray lineEndOf(const QByteArray& bytes)
{
    const char* const b = bytes.constData();
    if (const void* lf = std::memchr(b, '\n', size_t(bytes.size()))) {
        const qsizetype at = static_cast<const char*>(lf) - b;
        return at > 0 && b[at - 1] == '\r' ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    }
    return std::memchr(b, '\r', size_t(bytes.size())) ? QByteArrayLiteral("\r") : QByteArray();
}

std::shared_ptr<const IniText> IniText::split(QByteArray bytes)
{
    auto t = std::make_shared<IniText>();
    t->bytes_ = std::move(bytes);
    t->lineEnd_ = lineEndOf(t->bytes_);
    const char* const b = t->bytes_.constData();
    const quint32 n = t->size();

    // Each header's name is hashed once (a header whose name has the same bytes as one met
    // before is that name again).
    auto sections = std::make_unique<FirstPlaces>();
    sections->entries.reserve(size_t(std::count(b, b + n, '['))); // at most a header for each
    RecentNames recent;
    t->firstHeader_ = n;
    t->eachText<false>(0, n, false, [&](const Line& l, Kind kind, const Name& name) {
        if (kind == Kind::Unplaced)
            t->whole_ = false;
        if (kind != Kind::Header)
            return false;
        if (const std::optional<quint32> hash = t->hashOfNew(name, recent))
            sections->add(*hash, FirstPlaces::marked(l.begin, false));
        t->firstHeader_ = std::min(t->firstHeader_, l.begin);
        return false;
    });
    t->keepFirst(*sections, [&](quint32 marked) { return t->headerName(t->lineAt(marked >> 1)); });
    t->sections_ = std::move(sections);
    return t;
}

std::shared_ptr<const IniText> IniText::rewritten(QByteArray bytes, const std::vector<KeptPiece>& kept,
                                                  const std::vector<quint32>& added, bool headersKept) const
{
    if (!whole_ || !headersKept)
        return split(std::move(bytes));
    // Where a place of these lines stands in the bytes written; nullopt for a place no
    // piece kept.
    auto movedTo = [&](quint32 place) -> std::optional<quint32> {
        const auto piece = std::upper_bound(kept.begin(), kept.end(), place,
                                            [](quint32 p, const KeptPiece& k) { return p < k.from; });
        if (piece == kept.begin() || place >= std::prev(piece)->to)
            return std::nullopt;
        return std::prev(piece)->at + (place - std::prev(piece)->from);
    };
    auto t = std::make_shared<IniText>();
    t->bytes_ = std::move(bytes);
    t->lineEnd_ = lineEndOf(t->bytes_);
    auto sections = std::make_unique<FirstPlaces>();
    sections->entries.reserve(sections_->entries.size() + added.size());
    // The pieces keep their order: so do the places of one hash.
    for (const quint64 e : sections_->entries) {
        const std::optional<quint32> at = movedTo(FirstPlaces::markedAt(e) >> 1);
        if (!at)
            return split(std::move(t->bytes_));
        sections->add(FirstPlaces::hashAt(e), FirstPlaces::marked(*at, false));
    }
    const std::optional<quint32> first = firstHeader_ < size() ? movedTo(firstHeader_) : std::nullopt;
    t->firstHeader_ = first ? *first : added.empty() ? t->size() : added.front();
    // A section added comes after every section kept: the first of its name where no
    // section before it has that name.
    const auto nameAt = [&](quint32 marked) { return t->headerName(t->lineAt(marked >> 1)); };
    for (const quint32 header : added) {
        const Name name = nameAt(FirstPlaces::marked(header, false));
        if (t->find(*sections, t->text(name), nameAt))
            continue;
        const quint64 e = quint64(t->hashOf(name)) << 32 | FirstPlaces::marked(header, false);
        sections->entries.insert(std::upper_bound(sections->entries.begin(), sections->entries.end(), e), e);
    }
    t->sections_ = std::move(sections);
    return t;
}

bool IniText::anyHeader(const std::function<bool(quint32)>& fn) const
{
    return eachText<false>(firstHeader_, size(), true,
                    [&](const Line& l, Kind kind, const Name&) { return kind == Kind::Header && fn(l.begin); });
}

// A comment or blank line is kept, a header opens a section, a line with "=" in a section
// is a key line; anything else is a line the reader could not place.
Kind IniText::kindOf(const Line& l, bool inSection, Name* header) const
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
        quint32 close = e;
        while (close > s && b[close - 1] != ']')
            --close;
        if (close > s) {
            quint32 a = close;
            while (a < e && isBlank(b[a]))
                ++a;
            if (a == e || b[a] == ';' || b[a] == '#') {
                if (header) {
                    *header = {s + 1, close - 1, true};
                    if (!isPlain(raw(*header)))
                        header->utf8 = readsAsUtf8(raw(l.begin, l.textEnd));
                }
                return Kind::Header;
            }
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
    if (l.textEnd - l.begin < 3 || b[l.begin] != bom[0] || std::memcmp(b + l.begin, bom, 3) != 0
        || !readsAsUtf8(raw(l.begin, l.textEnd)))
        return 0;
    return l.begin == 0 && l.textEnd >= 6 && std::memcmp(b + 3, bom, 3) == 0 ? 6 : 3;
}

Line IniText::lineAt(quint32 begin) const
{
    const char* const b = bytes_.constData();
    Line l{begin, begin, begin};
    while (l.textEnd < size() && b[l.textEnd] != '\n' && b[l.textEnd] != '\r')
        ++l.textEnd;
    l.end = l.textEnd;
    return l;
}

QString IniText::text(const Line& l) const
{
    const QString text = decode(raw(l.begin, l.textEnd), readsAsUtf8(raw(l.begin, l.textEnd)), true);
    return l.begin == 0 && text.startsWith(QChar(0xFEFF)) ? text.sliced(1) : text;
}

IniText::Name IniText::headerName(const Line& l) const
{
    Name name;
    kindOf(l, true, &name);
    return name;
}

IniText::Name IniText::keyName(const Line& l) const
{
    const char* const b = bytes_.constData();
    return keyName(l, quint32(std::find(b + l.begin, b + l.textEnd, '=') - b));
}

IniText::Name IniText::keyName(const Line& l, quint32 equals) const
{
    Name n{l.begin, equals, true};
    if (!isPlain(raw(n)))
        n.utf8 = readsAsUtf8(raw(l.begin, l.textEnd));
    return n;
}

// A key begins its line, whose byte-order mark in front is not read; a section's name
// begins after its "[".
QString IniText::text(const Name& n) const
{
    const QByteArrayView raw = this->raw(n);
    if (isPlain(raw))
        return QString::fromLatin1(raw);
    const char* const b = bytes_.constData();
    const bool lineStart = n.begin == 0 || b[n.begin - 1] == '\n' || b[n.begin - 1] == '\r';
    return unescapeText(decode(raw, n.utf8, lineStart));
}

bool IniText::sameBytes(const Name& a, const Name& b) const
{
    return a.utf8 == b.utf8 && a.end - a.begin == b.end - b.begin
        && std::memcmp(bytes_.constData() + a.begin, bytes_.constData() + b.begin, a.end - a.begin) == 0;
}

bool IniText::same(const Name& a, const Name& b) const
{
    const QByteArrayView x = raw(a);
    const QByteArrayView y = raw(b);
    if (isPlain(x) && isPlain(y))
        return x.size() == y.size() && QLatin1StringView(x).compare(QLatin1StringView(y), Qt::CaseInsensitive) == 0;
    return text(a).compare(text(b), Qt::CaseInsensitive) == 0;
}

bool IniText::same(const Name& n, const QString& text) const
{
    const QByteArrayView raw = this->raw(n);
    // A text is never longer than its bytes.
    if (raw.size() < text.size())
        return false;
    if (isPlain(raw))
        return raw.size() == text.size() && QString::compare(text, QLatin1StringView(raw), Qt::CaseInsensitive) == 0;
    return this->text(n).compare(text, Qt::CaseInsensitive) == 0;
}

quint32 IniText::hashOf(const Name& n) const
{
    Folded folded;
    if (const QByteArrayView raw = this->raw(n); isPlain(raw))
        foldAscii(raw, folded);
    else
        fold(text(n), folded);
    return ini::hashOf(folded);
}

QString IniText::sectionName(quint32 header) const { return text(headerName(lineAt(header))); }

bool IniText::isSection(quint32 header, const QString& name) const { return same(headerName(lineAt(header)), name); }

QString IniText::key(const Line& l) const { return text(keyName(l)); }

QString IniText::value(const Line& l) const
{
    const char* const b = bytes_.constData();
    const QByteArrayView raw = this->raw(quint32(std::find(b + l.begin, b + l.textEnd, '=') - b) + 1, l.textEnd);
    if (isPlain(raw))
        return QString::fromLatin1(raw);
    const QString decoded = text(l);
    return unescapeText(QStringView(decoded).sliced(decoded.indexOf(u'=') + 1));
}

bool IniText::isKey(const Line& l, const QString& key) const { return same(keyName(l), key); }

// Sorted by hash and place, each run of one hash cut to the first place of each text: a
// name with the bytes of one met before in its run (one kept, or one of the last few met)
// is not the first of its text; a name of other bytes is read once and compared with the
// texts kept, each read once. A cost of the names, whatever lines they stand on. The
// places kept keep no room for those dropped.
template <typename NameAt>
void IniText::keepFirst(FirstPlaces& places, NameAt nameAt) const
{
    std::vector<quint64>& e = places.entries;
    std::sort(e.begin(), e.end()); // by hash, then by place
    size_t kept = 0;
    struct Kept {
        Name name;
        bool plain;
        QString text;
    };
    std::vector<Kept> names; // of the run's places kept
    std::array<Name, 8> met; // the last byte strings met in the run
    for (size_t i = 0; i < e.size();) {
        const quint32 hash = FirstPlaces::hashAt(e[i]);
        // A hash of one place: that place, whatever its name.
        if (i + 1 == e.size() || FirstPlaces::hashAt(e[i + 1]) != hash) {
            e[kept++] = e[i++];
            continue;
        }
        names.clear();
        size_t metCount = 0;
        for (; i < e.size() && FirstPlaces::hashAt(e[i]) == hash; ++i) {
            const Name name = nameAt(FirstPlaces::markedAt(e[i]));
            const auto sameAsName = [&](const Name& m) { return sameBytes(m, name); };
            if (std::any_of(met.begin(), met.begin() + std::min(metCount, met.size()), sameAsName)
                || std::any_of(names.begin(), names.end(), [&](const Kept& k) { return sameAsName(k.name); }))
                continue;
            met[metCount++ % met.size()] = name;
            const bool plain = isPlain(raw(name));
            QString nameText; // read where a text kept or this one is not plain
            const bool named = std::any_of(names.begin(), names.end(), [&](const Kept& k) {
                if (plain && k.plain)
                    return same(k.name, name);
                if (nameText.isNull())
                    nameText = text(name);
                return k.text.compare(nameText, Qt::CaseInsensitive) == 0;
            });
            if (!named) {
                names.push_back({name, plain, nameText.isNull() ? text(name) : nameText});
                e[kept++] = e[i];
            }
        }
    }
    e.resize(kept);
    e.shrink_to_fit();
}

template <typename NameAt>
std::optional<quint32> IniText::find(const FirstPlaces& places, const QString& text, NameAt nameAt) const
{
    const quint32 hash = ini::hashOf(text);
    const std::vector<quint64>& e = places.entries;
    for (auto at = std::lower_bound(e.begin(), e.end(), quint64(hash) << 32);
         at != e.end() && FirstPlaces::hashAt(*at) == hash; ++at)
        if (same(nameAt(FirstPlaces::markedAt(*at)), text))
            return FirstPlaces::markedAt(*at);
    return std::nullopt;
}

std::optional<quint32> IniText::firstSection(const QString& name) const
{
    const auto nameAt = [&](quint32 marked) { return headerName(lineAt(marked >> 1)); };
    const std::optional<quint32> marked = find(*sections_, name, nameAt);
    return marked ? std::optional<quint32>(*marked >> 1) : std::nullopt;
}

const IniText::FirstPlaces* IniText::keptKeys(quint32 header) const
{
    const std::lock_guard<std::mutex> guard(keysLock_);
    const auto kept = keys_.find(header);
    return kept != keys_.end() ? kept->second.get() : nullptr;
}

// One pass over the section: each key is hashed once (a key line whose key has the same
// bytes as one met before is that key again). The places take room for the section's key
// lines, counted to its end, kept to those of the first key of each name.
const IniText::FirstPlaces& IniText::keysOf(quint32 header) const
{
    const std::lock_guard<std::mutex> guard(keysLock_);
    std::unique_ptr<const FirstPlaces>& kept = keys_[header];
    if (kept)
        return *kept;
    auto keys = std::make_unique<FirstPlaces>();
    const char* const b = bytes_.constData();
    keys->entries.reserve(size_t(std::count(b + header, b + sectionEnd(header), '='))); // a key for each, at most
    RecentNames recent;
    eachText<true>(header, size(), false, [&](const Line& l, Kind kind, const Name& key) {
        if (kind == Kind::Header && l.begin != header)
            return true;
        if (kind != Kind::Key)
            return false;
        if (const std::optional<quint32> hash = hashOfNew(key, recent))
            keys->add(*hash, FirstPlaces::marked(key.begin, key.utf8));
        return false;
    });
    keepFirst(*keys, [&](quint32 marked) { return keyNameAt(marked); });
    kept = std::move(keys);
    return *kept;
}

// Only a line where a "[" follows nothing but blanks or a byte-order mark may be a header:
// the bytes are searched for "[", and each line found is looked at closer.
quint32 IniText::sectionEnd(quint32 header) const
{
    const char* const b = bytes_.constData();
    const auto maybeInFront = [](char c) { return isBlank(c) || c == '\xef' || c == '\xbb' || c == '\xbf'; };
    for (quint32 at = lineAt(header).textEnd; at < size();) {
        const auto* bracket = static_cast<const char*>(std::memchr(b + at, '[', size() - at));
        if (!bracket)
            break;
        quint32 begin = quint32(bracket - b);
        at = begin + 1;
        while (begin > 0 && maybeInFront(b[begin - 1]))
            --begin;
        if (begin > 0 && (b[begin - 1] == '\n' || b[begin - 1] == '\r') && kindOf(lineAt(begin), true) == Kind::Header)
            return begin;
    }
    return size();
}

IniText::Name IniText::keyNameAt(quint32 marked) const
{
    const quint32 begin = marked >> 1;
    const auto* equals = static_cast<const char*>(std::memchr(bytes_.constData() + begin, '=', size() - begin));
    return {begin, quint32(equals - bytes_.constData()), (marked & 1) != 0};
}

// A section is walked for the key until a few lines from its header; one whose key or end
// is further away is looked in through its keys, kept at that first look-up.
std::optional<Line> IniText::firstKey(quint32 header, const QString& key) const
{
    const FirstPlaces* keys = keptKeys(header);
    if (!keys) {
        // To the end of the line that holds the walk's last byte, so that no line is cut.
        quint32 to = std::min(size(), header + WalkedSection);
        const char* const b = bytes_.constData();
        while (to < size() && b[to] != '\n' && b[to] != '\r')
            ++to;
        std::optional<Line> found;
        bool ended = false;
        eachText<true>(header, to, false, [&](const Line& l, Kind kind, const Name& name) {
            ended = kind == Kind::Header && l.begin != header;
            if (!ended && kind == Kind::Key && same(name, key))
                found = l;
            return ended || found.has_value();
        });
        if (found || ended || to == size())
            return found;
        keys = &keysOf(header);
    }
    const std::optional<quint32> marked = find(*keys, key, [&](quint32 marked) { return keyNameAt(marked); });
    return marked ? std::optional<Line>(lineAt(*marked >> 1)) : std::nullopt;
}

} // namespace settings::ini
