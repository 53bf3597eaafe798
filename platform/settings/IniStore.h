#pragma once
// A small ordered INI store: sections and keys keep the order and letter case in
// which they were first written and are found without regard to case. Each change
// rewrites the file whole through the save routine of the files layer, under a lock
// file, so concurrent processes never see half a file. A change whose file cannot be
// read or written whole throws files::SaveError and leaves the file exactly as it was:
// a failed write never replaces it by an empty or shorter one.
//
// The file is the user's own, and may have been written by hand: a link at its name is
// followed; each line is UTF-8, or Windows-1252 where it is not valid UTF-8; a header
// may stand between blanks ("[Section] ", or after a byte-order mark); a line whose first
// character other than a blank is ";" or "#" is a comment. A line ends at an LF, a CR LF
// (or CR CR LF) or a lone CR; a key or value holding one is written escaped. A rewrite
// keeps every line it read and did not change byte for byte, with its line end (a Latin-1
// password stays as it was, a CR LF stays CR LF), and every comment and blank line where
// it stood. A line end without an LF (the last line's, or a lone CR) gets one where a
// line other than the one that followed it in the file now follows it, unless the file's
// line ends are all CRs. A file with lines the reader could not place (text outside any
// section, a line with neither a header nor "=") is kept as "<file>_corrupt(n)" beside it
// before its first rewrite, with a line on standard error; one copy for each such
// content, so a rewrite that keeps failing keeps no more copies.

#include "platform/files/SaveFile.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace settings {

class IniStore {
public:
    struct Section {
        QString name;
        QList<QPair<QString, QString>> entries;
        // As read from the file: the header line and its line end, and each key and
        // value's line, which a rewrite writes again as they were while the section and
        // entry are unchanged.
        QByteArray header;
        QByteArray headerEnd;
        qsizetype headerLine = -1; // as Row::line
        QHash<QPair<QString, QString>, QByteArray> lines;
        // The section's lines in the file's order: a key's (entry, key and line end) or a
        // comment or blank line (text and line end), which a rewrite keeps where it stood.
        struct Row {
            bool entry = false;
            QString key;
            QByteArray text;
            QByteArray end;
            // The line's number in the file as read (from 0).
            qsizetype line = -1;
        };
        QList<Row> rows;
    };

    explicit IniStore(QString path);
    // A store loaded from path.
    static IniStore read(const QString& path);

    // Reads the file (files::readFile: a regular file within its bound); a missing file
    // is an empty store. Returns the failure of a file that exists but cannot be read or
    // is refused (the store is then empty).
    files::SaveStatus load();
    files::SaveStatus save() const;
    // Keeps the file as it was read, "<file>_corrupt(n)" beside the file a link at its
    // name leads to, when it was not read whole (done once per store, and not again
    // where such a copy of the same content stands already).
    files::SaveStatus keepUnreadCopy();

    QList<Section>& sections() { return sections_; }
    Section* find(const QString& section);
    Section& findOrAdd(const QString& section);
    bool removeSection(const QString& section);

    // The value of a key of a section; nullopt when either is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;
    // Replaces the key's value, or adds the key (and the section) at the end.
    void setValue(const QString& section, const QString& key, const QString& value);
    // False when there was no such key.
    bool removeValue(const QString& section, const QString& key);

    // Run fn(store) on the freshly loaded file while holding the lock; saves when fn
    // returns true. Throws files::SaveError when the file cannot be read or written.
    template <typename Fn>
    static auto update(const QString& path, Fn fn);

private:
    [[noreturn]] static void throwUnsaved(const files::SaveStatus& status);
    qsizetype indexOfSection(const QString& section) const;
    static int indexOfKey(const Section& s, const QString& key);

    QString path_;
    QList<Section::Row> preamble_; // comment and blank lines before the first section
    QByteArray lineEnd_;           // the file's line end, for new lines
    QList<Section> sections_;
    QByteArray unread_; // the file's bytes when it was not read whole
};

class IniLock {
public:
    explicit IniLock(const QString& path);
    ~IniLock();
    IniLock(const IniLock&) = delete;
    IniLock& operator=(const IniLock&) = delete;
private:
    int fd_ = -1;
};

template <typename Fn>
auto IniStore::update(const QString& path, Fn fn)
{
    IniLock lock(path);
    IniStore store(path);
    // A file that exists but cannot be read is never written over from an empty store.
    if (const files::SaveStatus read = store.load(); !read.ok())
        throwUnsaved(read);
    auto result = fn(store);
    if (result) {
        // A file not read whole is kept as it was before the rewrite loses what it held.
        if (const files::SaveStatus kept = store.keepUnreadCopy(); !kept.ok())
            throwUnsaved(kept);
        const files::SaveStatus saved = store.save();
        if (!saved.ok())
            throwUnsaved(saved);
    }
    return result;
}

} // namespace settings
