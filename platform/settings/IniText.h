#pragma once
// The lines of a settings file as read, for the store (IniStore.h) and nothing else.
//
// The file's bytes are held once. A section is known by where its header begins; its
// lines are found again as they are walked (to the next header), each with its kind (a
// header, a key line, a comment or blank line kept as it stands, or a line the reader
// could not place: text outside any section, a line with neither a header nor "=",
// which makes the file one not read whole); a walk costs the length walked. A key line
// is known by where it begins. Texts are decoded only when asked for: a section's name
// or a key is compared with the bytes themselves where they are plain ASCII without an
// escape.
//
// A look-up of a section by its name, or of a key in a section, costs a step, not a walk
// through the file or the section: the split keeps the first section of each name, and
// the first look-up that walks a few KiB of a section without finding its key or its end
// keeps the first key line of each key of it, each as (hash of the name folded for case,
// place) pairs sorted by hash, 8 bytes a name. The split itself is one pass over the
// bytes that looks closer only at the lines that may be headers: a file of millions of
// keys, blank lines or lone CRs costs its bytes; a file of millions of headers (a section
// of millions of keys, at its first look-up) costs a hash for each name whose bytes differ
// from the name's before it, and a name that is not plain ASCII is decoded only where its
// bytes are not those of one of the last few hundred distinct such names met (so names
// that differ only in case, one after the other, cost their bytes). Kept, the places take
// the room of the names kept, not of the lines.
//
// Lines end at an LF, at a run of CRs followed by an LF (CR LF, CR CR LF), or at a lone
// CR; every CR and LF of the file is part of a line end, so no line's text holds one.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace settings::ini {

enum class Kind { Header, Key, Kept, Unplaced };

// One line: where it begins, where its text ends (its line end begins), where it ends.
struct Line {
    quint32 begin = 0;
    quint32 textEnd = 0;
    quint32 end = 0;
};

// The lines of bytes[from, limit) one after another; a walk costs the length walked.
class LineWalk {
public:
    LineWalk(QByteArrayView bytes, quint32 from, quint32 limit) : b_(bytes.data()), pos_(from), limit_(limit) {}
    bool atEnd() const { return pos_ >= limit_; }
    quint32 pos() const { return pos_; }
    // The next line. A run of empty lines after it (lone CRs), or at the place walked (LFs),
    // is given as one line of no text.
    Line next();

private:
    const char* b_;
    quint32 pos_;
    quint32 limit_;
    quint32 emptyLines_ = 0; // lone CRs after the line given last: empty lines up to here
};

// A piece of a file's bytes, [from, to), that a rewrite kept, and where it stands in the
// bytes written.
struct KeptPiece {
    quint32 from = 0;
    quint32 to = 0;
    quint32 at = 0;
};

class IniText {
public:
    IniText();
    ~IniText();

    // The file's bytes split into sections.
    static std::shared_ptr<const IniText> split(QByteArray bytes);
    // The lines of `bytes`, which a rewrite of these lines wrote: the pieces of these lines
    // it kept (in their order), new lines between them, and the headers of the sections it
    // added (where they begin in `bytes`). Where these lines were read whole and the
    // rewrite kept every header, each header kept is where its piece took it: the first
    // section of each name is found by moving the places kept, in one pass over them, and
    // the bytes are not split again. Otherwise they are split.
    std::shared_ptr<const IniText> rewritten(QByteArray bytes, const std::vector<KeptPiece>& kept,
                                             const std::vector<quint32>& added, bool headersKept) const;
    // No file.
    static std::shared_ptr<const IniText> empty();

    const QByteArray& bytes() const { return bytes_; }
    quint32 size() const { return quint32(bytes_.size()); }
    // The file's line end, for new lines (empty when the file has none).
    const QByteArray& lineEnd() const { return lineEnd_; }
    // False when the file has lines the reader could not place.
    bool whole() const { return whole_; }

    // The lines of [from, to) (from: the file's start or a header), each given to
    // fn(line, kind) until it answers true; true when it did.
    template <typename Fn>
    bool anyLine(quint32 from, quint32 to, Fn fn) const
    {
        bool inSection = false;
        for (LineWalk walk(bytes_, from, to); !walk.atEnd();) {
            const Line l = walk.next();
            const Kind kind = kindOf(l, inSection);
            inSection = inSection || kind == Kind::Header;
            if (fn(l, kind))
                return true;
        }
        return false;
    }
    // The lines of the section whose header begins at `header`, the header first, each
    // given to fn(line, kind) until it answers true; true when it did. *end, when given,
    // receives where the section ends (the next header, or the end of the file) when fn
    // never answered true.
    template <typename Fn>
    bool anySectionLine(quint32 header, Fn fn, quint32* end = nullptr) const
    {
        for (LineWalk walk(bytes_, header, size()); !walk.atEnd();) {
            const quint32 at = walk.pos();
            const Line l = walk.next();
            const Kind kind = kindOf(l, true);
            if (kind == Kind::Header && l.begin != header) {
                if (end)
                    *end = at;
                return false;
            }
            if (fn(l, kind))
                return true;
        }
        if (end)
            *end = size();
        return false;
    }
    // Where the first header begins (the end of the file where there is none), and where
    // each header begins, in the file's order, given to fn(place) until it answers true;
    // true when it did.
    quint32 firstHeader() const { return firstHeader_; }
    bool anyHeader(const std::function<bool(quint32)>& fn) const;

    QByteArrayView raw(quint32 begin, quint32 end) const { return QByteArrayView(bytes_).sliced(begin, end - begin); }
    // The name of the section whose header begins at `header`, and whether it is `name`
    // (compared without regard to case).
    QString sectionName(quint32 header) const;
    bool isSection(quint32 header, const QString& name) const;
    // A key line's key and value, and whether its key is `key` (without regard to case).
    QString key(const Line& l) const;
    QString value(const Line& l) const;
    bool isKey(const Line& l, const QString& key) const;

    // Where the first section named `name` begins, and the first key line of the section
    // whose header begins at `header` whose key is `key` (its end is not looked for: end
    // is its text's end).
    std::optional<quint32> firstSection(const QString& name) const;
    std::optional<Line> firstKey(quint32 header, const QString& key) const;

private:
    // A key's or a section name's bytes [begin, end), and whether its line reads as UTF-8.
    struct Name {
        quint32 begin = 0;
        quint32 end = 0;
        bool utf8 = true;
    };
    struct FirstPlaces;

    // A line's kind; for a header, its name too, where asked for.
    Kind kindOf(const Line& l, bool inSection, Name* header = nullptr) const;
    // The lines of [from, to) (from: a line's start) that hold text, each given to
    // fn(line, kind, name) until it answers true (line.end is its text's end; name: a
    // header's name, or with Keys a key line's key), in a pass as tight as the bytes allow:
    // a line is looked at closer only where its first byte may begin a header, or blanks
    // or a byte-order mark before one. A walk (anyLine) gives the same texts the same kinds.
    template <bool Keys, typename Fn>
    bool eachText(quint32 from, quint32 to, bool inSection, Fn fn) const;
    quint32 bomAt(const Line& l) const;
    // The line that begins at `begin` (its text; its end is not looked for: end is its
    // text's end).
    Line lineAt(quint32 begin) const;
    // A line's decoded text.
    QString text(const Line& l) const;
    // A key line's key (equals: where its first "=" is), and a header line's name (the
    // text between "[" and the last "]").
    Name keyName(const Line& l) const;
    Name keyName(const Line& l, quint32 equals) const;
    Name headerName(const Line& l) const;
    // The key of the key line at a place marked as FirstPlaces marks it.
    Name keyNameAt(quint32 marked) const;
    QByteArrayView raw(const Name& n) const { return raw(n.begin, n.end); }
    // A name's text, and whether it is another name's or `text` (without regard to case).
    QString text(const Name& n) const;
    bool same(const Name& a, const Name& b) const;
    bool same(const Name& n, const QString& text) const;
    // The same bytes, read alike: the same text.
    bool sameBytes(const Name& a, const Name& b) const;
    // The hash of a name folded for case.
    quint32 hashOf(const Name& n) const;
    // The hash of a name a pass meets, or nullopt where it met a name of the same bytes,
    // read alike, before (the name before, or one of the last distinct names that are not
    // plain ASCII it met, as many as `recent` holds): the name is then not the first of its
    // text. Keeps the name as met.
    struct RecentNames;
    std::optional<quint32> hashOfNew(const Name& n, RecentNames& recent) const;
    // The first place of each name in `places`, and the first place whose name is `text`
    // (nameAt(marked): the name at a place marked as FirstPlaces marks it).
    template <typename NameAt>
    void keepFirst(FirstPlaces& places, NameAt nameAt) const;
    template <typename NameAt>
    std::optional<quint32> find(const FirstPlaces& places, const QString& text, NameAt nameAt) const;
    // The keys of the section whose header begins at `header`, kept at the first look-up
    // that walked a few lines of it without finding its key or its end (or null: not yet).
    const FirstPlaces* keptKeys(quint32 header) const;
    const FirstPlaces& keysOf(quint32 header) const;
    // Where the section whose header begins at `header` ends: where the line of the next
    // header begins, or the end of the file.
    quint32 sectionEnd(quint32 header) const;

    QByteArray bytes_;
    QByteArray lineEnd_;
    bool whole_ = true;
    quint32 firstHeader_ = 0;
    std::unique_ptr<const FirstPlaces> sections_;
    mutable std::mutex keysLock_;
    mutable std::unordered_map<quint32, std::unique_ptr<const FirstPlaces>> keys_;
};

// Key and value texts as the file holds them: "\\", "\n", "\r", "\t", "=" ("\e"), "["
// ("\o") and "]" ("\c") escaped.
QString escapeText(const QString& s);
QString unescapeText(QStringView s);

} // namespace settings::ini
