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
// content, so a rewrite that keeps failing keeps no more copies. A file the user marked
// read-only is not rewritten: the change is refused (the save routine's refusal). Nor is
// a change written that would make the file larger than a settings file may be (16 MiB),
// which no read would take again: it is refused (EFBIG) as on a full disk.
//
// A file is split once per change, not once per access: the lines read are kept, per
// file, while nothing about the file at the name (a link followed) can have changed: the
// same file with the same size, modification time and change time (device, inode, size,
// times to the nanosecond: one stat each access). The change time is the file system's
// own: a file another program rewrote in place and gave its size and modification time
// back (a copy that keeps times, a touch with a date, a synchronizer writing in place) has
// another one, and is read again. A file whose times are too recent to tell a later change
// from them (within 20 ms of the read, or 3 s where the file system keeps whole seconds)
// is read again at the next access, so that a change made by another writer in the same
// tick is never hidden; read again with the same bytes, it is not split again. A save
// keeps the lines it wrote, taken again at the next access where the file still holds
// those bytes. A change is made to the file as read under the lock, so it never writes
// back a value that another program changed meanwhile; a change that leaves every line as
// read (a value saved as the file holds it) writes nothing.
// The lines keep an index of their sections and keys (IniText.h): a look-up costs a step,
// not a walk through a section. The store itself holds the lines read (shared, never
// copied) and its changes beside them.

#include "platform/files/SaveFile.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace settings {

namespace ini {
class IniText;
struct Line;
struct KeptPiece;
}

class IniStore {
public:
    using Entries = QList<QPair<QString, QString>>;

    explicit IniStore(QString path);
    // A store loaded from path.
    static IniStore read(const QString& path);

    // Reads the file (files::readFile: a regular file within its bound), or takes the
    // lines kept from an earlier read of the same file; a missing file is an empty store.
    // Returns the failure of a file that exists but cannot be read or is refused (the
    // store is then empty).
    files::SaveStatus load();
    // Whether the store holds a change to the lines read: a value given back as it was
    // read, a key or section removed that was added in the same store, is none.
    bool changed() const;
    files::SaveStatus save() const;
    // Keeps the file as it was read, "<file>_corrupt(n)" beside the file a link at its
    // name leads to, when it was not read whole (done once per store, and not again
    // where such a copy of the same content stands already).
    files::SaveStatus keepUnreadCopy();

    // Sections, named without regard to case; the first of a name counts. Adds the
    // section at the end; false when it exists.
    bool addSection(const QString& section);
    bool removeSection(const QString& section);
    // Calls fn with each section's name in the file's order, new sections last, until it
    // answers true; true when it did.
    bool anySection(const std::function<bool(const QString&)>& fn) const;
    // Removes every section whose name fn answers true for; how many.
    qsizetype removeSections(const std::function<bool(const QString&)>& fn);
    // The keys and values of a section, in their order.
    Entries entries(const QString& section) const;

    // The value of a key of a section; nullopt when either is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;
    // Replaces the key's value, or adds the key (and the section) at the end.
    void setValue(const QString& section, const QString& key, const QString& value);
    // False when there was no such key.
    bool removeValue(const QString& section, const QString& key);

    // Run fn(store) on the freshly loaded file while holding the lock; saves when fn
    // returns true and the store holds a change (a file that would be written as it is
    // stands untouched). Throws files::SaveError when the file cannot be read or written.
    template <typename Fn>
    static auto update(const QString& path, Fn fn);

private:
    // A section: one of the file's (where its header begins) or one added.
    struct Place {
        qint64 read = -1;
        qsizetype added = -1;
        bool found() const { return read >= 0 || added >= 0; }
    };
    struct Added {
        QString name;
        Entries entries;
        bool removed = false;
    };

    [[noreturn]] static void throwUnsaved(const files::SaveStatus& status);
    Place find(const QString& section) const;
    Place findOrAdd(const QString& section);
    // The key lines of the file's section whose header begins at `header` that are still
    // there, each given to fn until it answers true; the first whose key is `key`.
    bool anyKeyLine(quint32 header, const std::function<bool(const ini::Line&)>& fn) const;
    std::optional<ini::Line> lineOfKey(quint32 header, const QString& key) const;
    static qsizetype indexOfKey(const Entries& entries, const QString& key);
    Entries& addedTo(const Place& p);
    void removePlace(const Place& p);
    // The file's new bytes, the pieces of the lines read they keep and the sections added.
    struct Rewrite {
        QByteArray bytes;
        std::vector<ini::KeptPiece> kept;
        std::vector<quint32> added; // where their headers begin
    };
    Rewrite rewrite() const;

    QString path_;
    std::shared_ptr<const ini::IniText> read_; // the lines as read (never null)
    // The changes made to them: key lines and headers (of sections) removed, and key lines
    // with a new value, by where they begin in the file; keys added at the end of a section
    // of the file, and sections added. The file's sections changed (where their headers
    // begin) are written line by line, the others as they were read.
    QSet<quint32> removed_;
    QHash<quint32, QString> changed_;
    QHash<quint32, Entries> appended_;
    QList<Added> added_;
    QSet<quint32> changedSections_;
    bool unreadKept_ = false;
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
    if (result && store.changed()) {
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
