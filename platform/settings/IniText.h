#pragma once
// The lines of a settings file as read, for the store (IniStore.h) and nothing else.
//
// The file's bytes are held once, with the place of each section's header in them: a
// file of millions of blank lines, lone CRs or keys costs its bytes and 4 bytes a
// section. The lines of a section are found again as they are walked, each with its kind
// (a header, a key line, a comment or blank line kept as it stands, or a line the reader
// could not place: text outside any section, a line with neither a header nor "=",
// which makes the file one not read whole); a walk costs the length walked. A key line
// is known by where it begins. Texts are decoded only when asked for: a section's name
// or a key is compared with the bytes themselves where they are plain ASCII without an
// escape.
//
// Lines end at an LF, at a run of CRs followed by an LF (CR LF, CR CR LF), or at a lone
// CR; every CR and LF of the file is part of a line end, so no line's text holds one.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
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

// The places of a file's headers, in pieces of a fixed size: growing never moves them.
class Places {
public:
    size_t size() const { return size_; }
    quint32 operator[](size_t i) const { return pieces_[i / PieceSize][i % PieceSize]; }
    void push_back(quint32 place)
    {
        if (size_ % PieceSize == 0)
            pieces_.push_back(std::make_unique_for_overwrite<quint32[]>(PieceSize));
        pieces_.back()[size_++ % PieceSize] = place;
    }

private:
    static constexpr size_t PieceSize = 4096;
    std::vector<std::unique_ptr<quint32[]>> pieces_;
    size_t size_ = 0;
};

class IniText {
public:
    // The file's bytes split into sections.
    static std::shared_ptr<const IniText> split(QByteArray bytes);
    // No file.
    static std::shared_ptr<const IniText> empty();

    const QByteArray& bytes() const { return bytes_; }
    // The file's line end, for new lines (empty when the file has none).
    const QByteArray& lineEnd() const { return lineEnd_; }
    // False when the file has lines the reader could not place.
    bool whole() const { return whole_; }

    size_t sectionCount() const { return headers_.size(); }
    // Where section s begins (its header line) and ends (where the next one begins, or the
    // end of the file); where the lines before the first section end.
    quint32 sectionBegin(size_t s) const { return headers_[s]; }
    quint32 sectionEnd(size_t s) const { return s + 1 < headers_.size() ? headers_[s + 1] : size(); }
    quint32 preambleEnd() const { return headers_.size() ? headers_[0] : size(); }

    // The lines of a section (from its header on) or of the lines before the first one,
    // [from, to), each given to fn(line, kind) until it answers true; true when it did.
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

    QByteArrayView raw(quint32 begin, quint32 end) const { return QByteArrayView(bytes_).sliced(begin, end - begin); }
    // Section s's name, and whether it is `name` (compared without regard to case).
    QString sectionName(size_t s) const;
    bool isSection(size_t s, const QString& name) const;
    // A key line's key and value, and whether its key is `key` (without regard to case).
    QString key(const Line& l) const;
    QString value(const Line& l) const;
    bool isKey(const Line& l, const QString& key) const;

private:
    quint32 size() const { return quint32(bytes_.size()); }
    Kind kindOf(const Line& l, bool inSection) const;
    quint32 bomAt(const Line& l) const;
    // Section s's header line (its text; its end is not looked for), and the bytes of its
    // text after a byte-order mark.
    Line headerLine(size_t s) const;
    QByteArrayView headerText(size_t s) const;
    // A line's decoded text.
    QString text(const Line& l) const;
    // A key line's bytes before its first "=".
    QByteArrayView rawKey(const Line& l) const;

    QByteArray bytes_;
    Places headers_;
    QByteArray lineEnd_;
    bool whole_ = true;
};

// Key and value texts as the file holds them: "\\", "\n", "\r", "\t", "=" ("\e"), "["
// ("\o") and "]" ("\c") escaped.
QString escapeText(const QString& s);
QString unescapeText(QStringView s);

} // namespace settings::ini
