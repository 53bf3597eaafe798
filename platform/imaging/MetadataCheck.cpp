// The structure check in front of Exiv2: what a JPEG or TIFF holds of the metadata the
// control numbers, gathered and bounded so that Exiv2's work follows the limits of
// Metadata.h whatever the file holds. See checkMetadataBlocks in Metadata.h.
#include "platform/imaging/ImageControl.h"
#include "platform/imaging/Metadata.h"

#include <QSet>
#include <QVarLengthArray>

#include <functional>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <memory_resource>

namespace imaging {

namespace {

// ---- the bytes read ----

// Where the check reads from: bytes in memory, or an open file read with pread (never
// mapped: a file shortened while it is read ends the read, it does not end the program).
class Source {
public:
    Source(const uchar* data, quint64 size) : data_(data), size_(size) {}
    Source(int fd, quint64 size) : fd_(fd), size_(size) {}

    quint64 size() const { return size_; }
    const uchar* data() const { return data_; }

    // n bytes at `at` into `to`; false unless all of them are there.
    bool read(quint64 at, quint64 n, void* to) const
    {
        if (at > size_ || n > size_ - at)
            return false;
        if (data_) {
            std::memcpy(to, data_ + at, size_t(n));
            return true;
        }
        auto* w = static_cast<char*>(to);
        while (n > 0) {
            const ssize_t got = ::pread(fd_, w, size_t(std::min<quint64>(n, 1 << 30)), off_t(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false; // an error, or the file ends early
            w += got;
            at += quint64(got);
            n -= quint64(got);
        }
        return true;
    }

    // The first place at or after `at` that may hold data: a file's holes read as zeros,
    // so a search for a marker passes over them unread.
    quint64 nextData(quint64 at) const
    {
        if (data_ || at >= size_)
            return at;
        const off_t next = ::lseek(fd_, off_t(at), SEEK_DATA);
        if (next < 0)
            return errno == ENXIO ? size_ : at;
        return std::min<quint64>(std::max<quint64>(quint64(next), at), size_);
    }

private:
    const uchar* data_ = nullptr;
    int fd_ = -1;
    quint64 size_ = 0;
};

// A forward view of a source for the marker walk: memory as it is, a file through a
// window of a few KiB read at a time.
class Cursor {
public:
    explicit Cursor(const Source& s) : s_(s) {}

    // The byte at `at`; -1 past the end or when it cannot be read.
    int byte(quint64 at)
    {
        if (s_.data())
            return at < s_.size() ? s_.data()[at] : -1;
        if (!fill(at))
            return -1;
        return window_[at - base_];
    }

    // The first place at or after `at` holding 0xFF; the size when there is none, or
    // when more than `budget` bytes (holes passed over not counted) come before it. The
    // bytes searched are taken off `budget`.
    quint64 findFF(quint64 at, quint64& budget)
    {
        if (s_.data()) {
            if (at >= s_.size())
                return s_.size();
            const quint64 n = std::min(s_.size() - at, budget);
            const void* q = std::memchr(s_.data() + at, 0xFF, size_t(n));
            const quint64 found = q ? quint64(static_cast<const uchar*>(q) - s_.data()) : s_.size();
            budget -= q ? found - at : n;
            return found;
        }
        while (at < s_.size() && budget > 0) {
            if (!fill(at))
                return s_.size();
            const uchar* from = window_ + (at - base_);
            const quint64 left = std::min(have_ - (at - base_), budget);
            if (const void* q = std::memchr(from, 0xFF, size_t(left))) {
                const quint64 skipped = quint64(static_cast<const uchar*>(q) - from);
                budget -= skipped;
                return at + skipped;
            }
            budget -= left;
            at = s_.nextData(at + left);
        }
        return s_.size();
    }

private:
    bool fill(quint64 at)
    {
        if (at >= base_ && at < base_ + have_)
            return true;
        if (at >= s_.size())
            return false;
        base_ = at;
        have_ = std::min<quint64>(sizeof window_, s_.size() - at);
        if (!s_.read(at, have_, window_)) {
            have_ = 0;
            return false;
        }
        return true;
    }

    const Source& s_;
    uchar window_[16 * 1024];
    quint64 base_ = 0;
    quint64 have_ = 0;
};

// Reads of a walk that goes from place to place through a source, mostly onward
// through nearby places (a chain of directories): served from a window of the source,
// read small where a read falls outside it and twice as large each time the reads go
// on past its end, up to MaxWindow. So a chain laid out in order costs the file a few
// reads in all, and a scattered one a small read per directory.
class ReadAhead {
public:
    explicit ReadAhead(const Source& s) : s_(s) {}

    // As Source::read.
    bool read(quint64 at, quint64 n, void* to)
    {
        if (s_.data() || n > MaxWindow)
            return s_.read(at, n, to);
        if (!(at >= base_ && at - base_ <= have_ && n <= have_ - (at - base_)) && !fill(at, n))
            return s_.read(at, n, to); // as much as the source holds, read alone
        std::memcpy(to, window_ + (at - base_), size_t(n));
        return true;
    }

private:
    static constexpr quint64 MinWindow = 512;
    static constexpr quint64 MaxWindow = 64 * 1024;

    bool fill(quint64 at, quint64 n)
    {
        const bool onward = have_ > 0 && at >= base_ && at - base_ <= have_ + length_;
        length_ = onward ? std::min(2 * length_, MaxWindow) : MinWindow;
        have_ = 0;
        if (at > s_.size())
            return false;
        const quint64 length = std::min(std::max(length_, n), s_.size() - at);
        if (length < n || !s_.read(at, length, window_))
            return false;
        base_ = at;
        have_ = length;
        return true;
    }

    const Source& s_;
    uchar window_[MaxWindow];
    quint64 base_ = 0;
    quint64 have_ = 0;
    quint64 length_ = MinWindow;
};

// ---- TIFF ----

// Bytes per element of the TIFF types 1 to 13 (0: a type Exiv2 gives no value).
constexpr quint64 typeSize(quint16 type)
{
    constexpr quint64 sizes[14] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < 14 ? sizes[type] : 0;
}

constexpr quint16 TagExifIfd = 0x8769;
constexpr quint16 TagGpsIfd = 0x8825;
constexpr quint16 TagMakerNote = 0x927c;
constexpr quint16 TagIptcNaa = 0x83bb;
constexpr quint16 TagPhotoshop = 0x8649;

bool numberedImageTag(quint16 tag)
{
    switch (tag) {
    case 0x013b: case 0x8298: case 0x0132: case 0x010e: case 0x013c:
    case 0x010f: case 0x0110: case 0x010d: case 0x011d: case 0x0131:
        return true;
    default:
        return false;
    }
}

bool numberedPhotoTag(quint16 tag)
{
    switch (tag) {
    case 0x9000: case 0x9003: case 0x9004: case 0x9201: case 0x9202: case 0x9203: case 0x9204:
    case 0x9205: case 0x9206: case 0x9207: case 0x9208: case 0x9209: case 0x920a: case 0x829a:
    case 0x829d: case 0x9286: case 0x9290: case 0x9291: case 0x9292: case 0xa000: case 0xa001:
    case 0x8822: case 0x8824: case 0x8827: case 0x8828: case 0xa004: case 0xa20b: case 0xa20c:
    case 0xa20e: case 0xa20f: case 0xa214: case 0xa215: case 0xa217: case 0xa300: case 0xa301:
    case 0xa302:
        return true;
    default:
        return false; // the maker note among them: it is taken as bytes, never parsed
    }
}

quint16 get16(const uchar* p, bool little)
{
    return little ? quint16(p[0] | (p[1] << 8)) : quint16((p[0] << 8) | p[1]);
}

quint32 get32(const uchar* p, bool little)
{
    return little ? quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24)
                  : (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// One directory entry whose value lies within the bytes present.
struct Entry {
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    quint64 valueAt = 0; // where the value's bytes are (the entry's own field when 4 or fewer)
    quint64 bytes = 0;
    uchar field[4] = {0, 0, 0, 0}; // the entry's value field
};

// The entries of the directory at `at`, as Exiv2 reads them: none when it holds more
// than MetadataMaxDirectoryEntries entries; entries stop where the table leaves the
// bytes; an entry of an unknown type, or whose value does not lie within the bytes, is
// left out. False when the source could not be read.
using Entries = QVarLengthArray<Entry, 64>;

bool directory(const Source& s, bool little, quint64 at, Entries& out)
{
    out.clear();
    uchar countBytes[2];
    if (at > s.size() || s.size() - at < 2)
        return true;
    if (!s.read(at, 2, countBytes))
        return false;
    const quint16 n = get16(countBytes, little);
    if (n > MetadataMaxDirectoryEntries)
        return true;
    const quint64 present = std::min<quint64>(n, (s.size() - at - 2) / 12);
    uchar table[12 * MetadataMaxDirectoryEntries];
    if (present > 0 && !s.read(at + 2, 12 * present, table))
        return false;
    for (quint64 i = 0; i < present; ++i) {
        const uchar* e = table + 12 * i;
        Entry x;
        x.tag = get16(e, little);
        x.type = get16(e + 2, little);
        x.count = get32(e + 4, little);
        const quint64 unit = typeSize(x.type);
        if (unit == 0)
            continue;
        x.bytes = unit * x.count;
        std::memcpy(x.field, e + 8, 4);
        x.valueAt = x.bytes <= 4 ? at + 2 + 12 * i + 8 : get32(e + 8, little);
        if (x.valueAt > s.size() || x.bytes > s.size() - x.valueAt)
            continue;
        out.append(x);
    }
    return true;
}

// The place of the sub-directory an IFD0 pointer names, or 0 when it names none.
quint64 subDirectory(const Source& s, bool little, const Entry& e)
{
    if ((e.type != 4 && e.type != 9 && e.type != 13) || e.count < 1)
        return 0;
    uchar value[4];
    if (e.bytes <= 4)
        std::memcpy(value, e.field, 4);
    else if (!s.read(e.valueAt, 4, value))
        return 0;
    const quint64 at = get32(value, little);
    return at <= s.size() && s.size() - at >= 2 ? at : 0;
}

// The rebuilt TIFF structure: the same byte order, IFD0 at 8, then the Exif and GPS
// directories, then the values (each at an even place).
class TiffOut {
public:
    struct Kept {
        Entry from;
        quint32 count; // the count written (cut to the limits)
        quint64 bytes() const { return typeSize(from.type) * count; }
    };
    using List = QVarLengthArray<Kept, 40>;

    TiffOut(const Source& in, bool little) : in_(in), little_(little) {}

    // A value holds at most MetadataMaxValueBytes, and a list of more than one byte each
    // at most MetadataMaxListElements elements.
    static quint32 keptCount(const Entry& e)
    {
        const quint64 unit = typeSize(e.type);
        quint64 cap = quint64(MetadataMaxValueBytes) / unit;
        if (unit > 1)
            cap = std::min<quint64>(cap, MetadataMaxListElements);
        return quint32(std::min<quint64>(e.count, cap));
    }

    // The block Exiv2 is given; null when a value could not be read from the source.
    QByteArray build(const List& ifd0, const List& exif, const List& gps) const
    {
        const auto dirBytes = [](qsizetype n) { return quint64(2 + 12 * n + 4); };
        const qsizetype n0 = ifd0.size() + (exif.isEmpty() ? 0 : 1) + (gps.isEmpty() ? 0 : 1);
        const quint64 exifAt = 8 + dirBytes(n0);
        const quint64 gpsAt = exifAt + (exif.isEmpty() ? 0 : dirBytes(exif.size()));
        quint64 dataAt = gpsAt + (gps.isEmpty() ? 0 : dirBytes(gps.size()));

        // A value whose bytes are those of a value written before it (the same place
        // and length in the source) is written once and named by each entry.
        struct Written {
            quint64 from, bytes, at;
        };
        QVarLengthArray<Written, 80> written;
        const auto writtenAt = [&written](const Kept& k) -> const Written* {
            for (const Written& x : written)
                if (x.from == k.from.valueAt && x.bytes == k.bytes())
                    return &x;
            return nullptr;
        };
        quint64 dataBytes = 0;
        for (const List* dir : {&ifd0, &exif, &gps})
            for (const Kept& k : *dir) {
                const quint64 bytes = k.bytes();
                if (bytes > 4 && !writtenAt(k)) {
                    written.append({k.from.valueAt, bytes, 0});
                    dataBytes += bytes + (bytes & 1);
                }
            }
        written.clear();
        // Written in place: the directories, then the values that do not fit an entry.
        QByteArray out(qsizetype(dataAt + dataBytes), Qt::Uninitialized);
        char* const base = out.data();
        char* w = base;
        char* d = base + dataAt;
        bool read = true;
        std::memcpy(w, little_ ? "II*\0" : "MM\0*", 4);
        w += 4;
        put32(w, 8);
        const auto writeDir = [&](const List& entries, const Entries& pointers) {
            put16(w, quint32(entries.size() + pointers.size()));
            for (const Entry& p : pointers) {
                put16(w, p.tag);
                put16(w, p.type);
                put32(w, p.count);
                put32(w, quint32(p.valueAt));
            }
            for (const Kept& k : entries) {
                const quint64 bytes = k.bytes();
                put16(w, k.from.tag);
                put16(w, k.from.type);
                put32(w, k.count);
                if (bytes <= 4) {
                    char field[4] = {0, 0, 0, 0};
                    std::memcpy(field, k.from.field, size_t(bytes));
                    std::memcpy(w, field, 4);
                    w += 4;
                } else if (const Written* same = writtenAt(k)) {
                    put32(w, quint32(same->at));
                } else {
                    written.append({k.from.valueAt, bytes, quint64(d - base)});
                    put32(w, quint32(d - base));
                    read = read && in_.read(k.from.valueAt, bytes, d);
                    d += bytes;
                    if ((d - base - dataAt) & 1)
                        *d++ = '\0';
                }
            }
            put32(w, 0); // no next directory
        };
        Entries pointers;
        if (!exif.isEmpty())
            pointers.append({TagExifIfd, 4, 1, exifAt, 4});
        if (!gps.isEmpty())
            pointers.append({TagGpsIfd, 4, 1, gpsAt, 4});
        writeDir(ifd0, pointers);
        if (!exif.isEmpty())
            writeDir(exif, Entries());
        if (!gps.isEmpty())
            writeDir(gps, Entries());
        Q_ASSERT(w == base + dataAt && d == base + out.size());
        return read ? out : QByteArray();
    }

private:
    void put16(char*& w, quint32 v) const
    {
        w[0] = char(little_ ? v & 0xFF : (v >> 8) & 0xFF);
        w[1] = char(little_ ? (v >> 8) & 0xFF : v & 0xFF);
        w += 2;
    }
    void put32(char*& w, quint32 v) const
    {
        if (little_) {
            put16(w, v & 0xFFFF);
            put16(w, v >> 16);
        } else {
            put16(w, v >> 16);
            put16(w, v & 0xFFFF);
        }
    }

    const Source& in_;
    bool little_;
};

// Where a TIFF keeps its IPTC (TIFF files only): the IPTC-NAA value, else the Photoshop
// resources (their places in the source, 0 bytes when there are none).
struct TiffIptc {
    quint64 naaAt = 0, naaSize = 0;
    quint64 photoshopAt = 0, photoshopSize = 0;
    bool naa = false, photoshop = false;
};

// Appends an entry to a directory's kept list unless the tag is there already: of a
// repeated tag the first counts.
void keepFirst(TiffOut::List& list, const Entry& e)
{
    for (const TiffOut::Kept& k : list)
        if (k.from.tag == e.tag)
            return;
    list.append({e, TiffOut::keptCount(e)});
}

// Leaves out the values whose bytes overlap those of another value without being the
// very same bytes, and those beyond MetadataMaxExifBytes of values in all: a value
// whose place and length are those of a value kept is kept too and costs nothing more
// (the block holds its bytes once, named by both entries), so each byte of the source
// is given to Exiv2 at most once and the block stays bounded whatever the directories
// say. The values are taken smallest first, so that one entry whose count was damaged
// (and whose value now runs over its neighbours') is the one left out, not the ordinary
// values it covers.
void leaveOutShared(TiffOut::List& ifd0, TiffOut::List& exif, TiffOut::List& gps)
{
    TiffOut::List* const dirs[3] = {&ifd0, &exif, &gps};
    struct Value {
        int dir;
        qsizetype at;
        quint64 from, to;
    };
    QVarLengthArray<Value, 80> values;
    for (int d = 0; d < 3; ++d)
        for (qsizetype i = 0; i < dirs[d]->size(); ++i) {
            const TiffOut::Kept& k = dirs[d]->at(i);
            if (k.bytes() > 4)
                values.append({d, i, k.from.valueAt, k.from.valueAt + k.bytes()});
        }
    std::stable_sort(values.begin(), values.end(),
                     [](const Value& a, const Value& b) { return a.to - a.from < b.to - b.from; });
    QVarLengthArray<std::pair<quint64, quint64>, 80> taken; // [from, to) of the values kept
    QVarLengthArray<std::pair<int, qsizetype>, 16> left;     // the values left out
    quint64 total = 0;
    for (const Value& v : values) {
        const quint64 bytes = v.to - v.from;
        if (std::any_of(taken.cbegin(), taken.cend(), [&](const auto& r) { return r.first == v.from && r.second == v.to; }))
            continue; // the very bytes of a value kept
        const bool shared = std::any_of(taken.cbegin(), taken.cend(),
                                        [&](const auto& r) { return v.from < r.second && r.first < v.to; });
        if (shared || total + bytes > quint64(MetadataMaxExifBytes)) {
            left.append({v.dir, v.at});
            continue;
        }
        taken.append({v.from, v.to});
        total += bytes + (bytes & 1);
    }
    if (left.isEmpty())
        return;
    for (int d = 0; d < 3; ++d) {
        TiffOut::List kept;
        for (qsizetype i = 0; i < dirs[d]->size(); ++i)
            if (std::find(left.cbegin(), left.cend(), std::pair<int, qsizetype>(d, i)) == left.cend())
                kept.append(dirs[d]->at(i));
        *dirs[d] = kept;
    }
}

// The numbered EXIF values of a TIFF structure (the source from its header on),
// rebuilt; the maker note's bytes; the places of its IPTC. False when the source could
// not be read (a file shortened while it is read).
bool checkTiff(const Source& s, MetadataBlocks& out, TiffIptc* iptc)
{
    uchar head[8];
    if (s.size() < 8)
        return true;
    if (!s.read(0, 8, head))
        return false;
    bool little = true;
    if (std::memcmp(head, "II*\0", 4) == 0)
        little = true;
    else if (std::memcmp(head, "MM\0*", 4) == 0)
        little = false;
    else
        return true;
    const quint64 ifd0At = get32(head + 4, little);
    TiffOut::List ifd0, exif, gps;
    quint64 exifAt = 0, gpsAt = 0;
    Entries entries;
    if (!directory(s, little, ifd0At, entries))
        return false;
    for (const Entry& e : entries) {
        if (numberedImageTag(e.tag))
            keepFirst(ifd0, e);
        else if (e.tag == TagExifIfd && exifAt == 0)
            exifAt = subDirectory(s, little, e);
        else if (e.tag == TagGpsIfd && gpsAt == 0)
            gpsAt = subDirectory(s, little, e);
        else if (iptc && e.tag == TagIptcNaa && !iptc->naa) {
            iptc->naa = true;
            iptc->naaAt = e.valueAt;
            iptc->naaSize = e.bytes;
        } else if (iptc && e.tag == TagPhotoshop && !iptc->photoshop) {
            iptc->photoshop = true;
            iptc->photoshopAt = e.valueAt;
            iptc->photoshopSize = e.bytes;
        }
    }
    // A directory is read once: a pointer back to one already read is left alone.
    if (exifAt == ifd0At)
        exifAt = 0;
    if (gpsAt == ifd0At || gpsAt == exifAt)
        gpsAt = 0;
    if (exifAt) {
        if (!directory(s, little, exifAt, entries))
            return false;
        for (const Entry& e : entries) {
            if (numberedPhotoTag(e.tag)) {
                keepFirst(exif, e);
            } else if (e.tag == TagMakerNote && out.makerNote.isNull()) {
                // The maker note's raw bytes, never parsed: outside the block.
                const quint64 n = std::min<quint64>(e.bytes, MetadataMaxValueBytes);
                QByteArray note(qsizetype(n), Qt::Uninitialized);
                if (n <= 4)
                    std::memcpy(note.data(), e.field, size_t(n));
                else if (!s.read(e.valueAt, n, note.data()))
                    return false;
                out.makerNote = note;
            }
        }
    }
    if (gpsAt) {
        if (!directory(s, little, gpsAt, entries))
            return false;
        for (const Entry& e : entries)
            if (e.tag <= 0x1A)
                keepFirst(gps, e);
    }
    leaveOutShared(ifd0, exif, gps);
    if (!ifd0.isEmpty() || !exif.isEmpty() || !gps.isEmpty()) {
        out.exif = TiffOut(s, little).build(ifd0, exif, gps);
        if (out.exif.isNull())
            return false;
    }
    return true;
}

// ---- the picture of a TIFF ----

quint64 get64(const uchar* p, bool little)
{
    const quint64 a = get32(p, little), b = get32(p + 4, little);
    return little ? a | (b << 32) : (a << 32) | b;
}

// A TIFF's header: its byte order, whether it is a BigTIFF (8-byte counts and places,
// 20-byte entries), and the place of its first directory.
struct TiffHeader {
    bool little = true;
    bool big = false;
    quint64 first = 0;
    quint64 countBytes() const { return big ? 8 : 2; }
    quint64 entryBytes() const { return big ? 20 : 12; }
    quint64 placeBytes() const { return big ? 8 : 4; }
};

// False when the source starts with no TIFF header or cannot be read.
bool tiffHeader(const Source& s, TiffHeader& h)
{
    uchar b[16];
    if (s.size() < 8 || !s.read(0, 8, b))
        return false;
    if (b[0] == 'I' && b[1] == 'I')
        h.little = true;
    else if (b[0] == 'M' && b[1] == 'M')
        h.little = false;
    else
        return false;
    const quint16 version = get16(b + 2, h.little);
    if (version == 42) {
        h.big = false;
        h.first = get32(b + 4, h.little);
        return true;
    }
    if (version != 43 || get16(b + 4, h.little) != 8 || get16(b + 6, h.little) != 0 || s.size() < 16
        || !s.read(8, 8, b + 8))
        return false;
    h.big = true;
    h.first = get64(b + 8, h.little);
    return true;
}

// A picture reader's directory holds at most this many entries (more: no directory).
constexpr quint64 MaxPictureEntries = 4096;
// Directories counted as pages, at most, and the bytes of their tables read in all:
// a chain beyond either ends there.
constexpr qint32 MaxPicturePages = 65535;
constexpr quint64 MaxPictureTableBytes = 16 << 20;
// The bytes of one value a picture reader is handed, but for the strip and tile tables
// (which the reader reads only as far as the picture's own strips and tiles go).
constexpr quint64 MaxPictureValueBytes = 4 << 20;

// The count of entries of the directory at `at`; false when it cannot be read or holds
// more entries than a picture reader takes.
bool pictureDirectoryCount(ReadAhead& s, const TiffHeader& h, quint64 at, quint64& count)
{
    uchar b[8];
    if (at < (h.big ? 16 : 8) || !s.read(at, h.countBytes(), b))
        return false;
    count = h.big ? get64(b, h.little) : get16(b, h.little);
    return count <= MaxPictureEntries;
}

// The table of the directory at `at` of `count` entries (pictureDirectoryCount), its
// entries' bytes as they stand, and the place of the next directory (0 when none, or
// when its place cannot be read). False when the table cannot be read whole.
bool pictureDirectory(ReadAhead& s, const TiffHeader& h, quint64 at, quint64 count, QByteArray& table,
                      quint64& next)
{
    next = 0;
    table.resize(qsizetype(count * h.entryBytes()));
    if (count > 0 && !s.read(at + h.countBytes(), quint64(table.size()), table.data()))
        return false;
    uchar b[8];
    if (s.read(at + h.countBytes() + quint64(table.size()), h.placeBytes(), b))
        next = h.big ? get64(b, h.little) : get32(b, h.little);
    return true;
}

quint64 pictureTypeSize(quint16 type)
{
    return type >= 16 && type <= 18 ? 8 : typeSize(type); // LONG8, SLONG8, IFD8
}

// One entry of a picture directory (`e` its bytes): tag, type, count, the bytes its
// value takes (saturated) and whether they lie in the entry itself.
struct PictureEntry {
    quint16 tag = 0, type = 0;
    quint64 count = 0, bytes = 0;
    bool inEntry = false;
    quint64 valueAt = 0; // the value's place in the source, when not in the entry
    const uchar* raw = nullptr; // the entry's bytes
    const uchar* field = nullptr;
};

PictureEntry pictureEntry(const TiffHeader& h, const uchar* e)
{
    PictureEntry x;
    x.tag = get16(e, h.little);
    x.type = get16(e + 2, h.little);
    x.count = h.big ? get64(e + 4, h.little) : get32(e + 4, h.little);
    x.raw = e;
    x.field = e + (h.big ? 12 : 8);
    const quint64 unit = pictureTypeSize(x.type);
    x.bytes = unit == 0 ? 0 : x.count > ~quint64(0) / unit ? ~quint64(0) : x.count * unit;
    x.inEntry = x.bytes <= h.placeBytes();
    x.valueAt = x.inEntry ? 0 : h.big ? get64(x.field, h.little) : get32(x.field, h.little);
    return x;
}

// The number an entry gives a picture reader, as it takes a whole number from an
// entry: of the types BYTE, SHORT, LONG and LONG8 or their signed forms (not below 0),
// one element when `single` (a size, the samples per pixel), else at least one (bits
// per sample: the first counts). False otherwise, or when the value cannot be read: the
// reader then refuses the directory.
bool pictureNumber(const Source& s, const TiffHeader& h, const PictureEntry& e, bool single, quint64& v)
{
    bool isSigned = false;
    switch (e.type) {
    case 1: case 3: case 4: case 16:
        break;
    case 6: case 8: case 9: case 17:
        isSigned = true;
        break;
    default:
        return false;
    }
    if (e.count < 1 || (single && e.count != 1))
        return false;
    const quint64 unit = pictureTypeSize(e.type);
    uchar b[8];
    if (e.inEntry)
        std::memcpy(b, e.field, size_t(unit));
    else if (!s.read(e.valueAt, unit, b))
        return false;
    v = unit == 1 ? b[0] : unit == 2 ? get16(b, h.little) : unit == 4 ? get32(b, h.little) : get64(b, h.little);
    return !isSigned || (v >> (8 * unit - 1)) == 0;
}

// The tags of a directory a picture reader needs for the picture: its size, its
// samples and their layout, compression and prediction, the strips or tiles, colours
// (palette, transfer, white point, colour profile) and resolution.
bool pictureTag(quint16 tag)
{
    switch (tag) {
    case 254: case 255: case 256: case 257: case 258: case 259: case 262: case 263: case 266:
    case 273: case 274: case 277: case 278: case 279: case 280: case 281: case 282: case 283:
    case 284: case 292: case 293: case 296: case 301: case 317: case 318: case 319: case 320:
    case 321: case 322: case 323: case 324: case 325: case 332: case 334: case 338: case 339:
    case 340: case 341: case 347: case 512: case 513: case 514: case 515: case 517: case 518:
    case 519: case 520: case 521: case 529: case 530: case 531: case 532: case 32995: case 32996:
    case 32997: case 32998: case 34675:
        return true;
    default:
        return false;
    }
}

bool stripTable(quint16 tag) { return tag == 273 || tag == 279 || tag == 324 || tag == 325; }

// The entries of a directory's table (`count` entries of `table`) that a picture reader
// is handed, in table order: of each tag in pictureTag its first entry, whatever its
// type and count, as a reader takes the first of a tag named twice; but a value other
// than the strip and tile tables longer than MaxPictureValueBytes is left out, and its
// tag with it (a later entry of the tag never stands in for the first). The view and so
// the facts take a directory's entries from here alone.
using PictureEntries = QVarLengthArray<PictureEntry, 64>;

void pictureEntries(const TiffHeader& h, const QByteArray& table, quint64 count, PictureEntries& out)
{
    out.clear();
    QVarLengthArray<quint16, 64> seen; // the picture tags met, few whatever the count
    for (quint64 i = 0; i < count; ++i) {
        const PictureEntry e = pictureEntry(h, reinterpret_cast<const uchar*>(table.constData()) + i * h.entryBytes());
        if (!pictureTag(e.tag) || std::find(seen.cbegin(), seen.cend(), e.tag) != seen.cend())
            continue;
        seen.append(e.tag);
        if (!stripTable(e.tag) && e.bytes > MaxPictureValueBytes)
            continue;
        out.append(e);
    }
}

// The directories of the chain from the first one on, each replaced by one that holds
// only its entries of pictureEntries, with the same link to the next. The chain ends
// (its last directory linking to none) at a directory already met or overlapping one
// taken, after MaxPicturePages directories, or where the tables read would pass
// MaxPictureTableBytes; a directory that cannot be read is left linked, as the file
// has it, for the reader to refuse. The directories taken are kept by place as they are
// met, so that a directory is checked against them in a time that grows with the
// logarithm of their number, not with their number. The number of directories taken
// (0: the first cannot be read).
qint32 pictureChain(const Source& s, const TiffHeader& h, TiffPictureView& view)
{
    view = {};
    const auto put = [&h](char* to, quint64 v, quint64 width) {
        for (quint64 i = 0; i < width; ++i)
            to[i] = char((v >> (8 * (h.little ? i : width - 1 - i))) & 0xFF);
    };
    // Ends the chain at the last directory taken.
    const auto end = [&] {
        if (!view.directories.isEmpty())
            put(view.bytes.data() + view.bytes.size() - qsizetype(h.placeBytes()), 0, h.placeBytes());
    };
    // The directories taken: their places and the ends of their spans, by place (they
    // never overlap).
    std::pmr::monotonic_buffer_resource pool;
    std::pmr::map<quint64, quint64> taken(&pool);
    const auto met = [&taken](quint64 at, quint64 span) {
        auto after = taken.lower_bound(at);
        if (after != taken.end() && after->first < at + span)
            return true;
        return after != taken.begin() && std::prev(after)->second > at;
    };
    quint64 tables = 0;
    QByteArray table;
    PictureEntries entries;
    const auto reads = std::make_unique<ReadAhead>(s);
    for (quint64 at = h.first; at != 0;) {
        quint64 count = 0, next = 0;
        const bool counted = view.directories.size() < MaxPicturePages && pictureDirectoryCount(*reads, h, at, count);
        if (view.directories.size() >= MaxPicturePages
            || (counted && tables + count * h.entryBytes() > MaxPictureTableBytes)) {
            end();
            break;
        }
        if (!counted || !pictureDirectory(*reads, h, at, count, table, next))
            break;
        tables += quint64(table.size());
        const quint64 span = h.countBytes() + quint64(table.size()) + h.placeBytes();
        if (met(at, span)) {
            end();
            break;
        }
        taken.emplace(at, at + span);
        pictureEntries(h, table, count, entries);
        QByteArray& out = view.bytes;
        const qsizetype from = out.size();
        out.resize(from + qsizetype(h.countBytes()));
        put(out.data() + from, quint64(entries.size()), h.countBytes());
        for (const PictureEntry& e : entries)
            out.append(reinterpret_cast<const char*>(e.raw), qsizetype(h.entryBytes()));
        out.resize(out.size() + qsizetype(h.placeBytes()));
        put(out.data() + out.size() - qsizetype(h.placeBytes()), next, h.placeBytes());
        view.directories.append({at, span, from, out.size() - from});
        at = next;
    }
    std::sort(view.directories.begin(), view.directories.end(),
              [](const auto& a, const auto& b) { return a.at < b.at; });
    return qint32(view.directories.size());
}

// The facts of a TIFF from its view: the entries of its first directory as the reader
// is handed them (pictureEntries), each number taken as the reader takes it
// (pictureNumber), and the directories of the view as pages.
qint32 pictureFacts(const Source& s, TiffPictureFacts& facts)
{
    facts = {};
    TiffHeader h;
    TiffPictureView view;
    if (!tiffHeader(s, h) || pictureChain(s, h, view) == 0)
        return ErrUnreadable;
    const auto first = std::lower_bound(view.directories.cbegin(), view.directories.cend(), h.first,
                                        [](const TiffPictureView::Directory& d, quint64 at) { return d.at < at; });
    if (first == view.directories.cend() || first->at != h.first)
        return ErrUnreadable;
    const auto* dir = reinterpret_cast<const uchar*>(view.bytes.constData()) + first->from;
    const quint64 count = quint64(first->length - qsizetype(h.countBytes() + h.placeBytes())) / h.entryBytes();
    quint64 width = 0, height = 0, bits = 1, samples = 1;
    bool haveWidth = false, haveHeight = false;
    for (quint64 i = 0; i < count; ++i) {
        const PictureEntry e = pictureEntry(h, dir + h.countBytes() + i * h.entryBytes());
        // A number the reader cannot take makes the directory one it refuses.
        bool taken = true;
        if (e.tag == 256)
            taken = haveWidth = pictureNumber(s, h, e, true, width);
        else if (e.tag == 257)
            taken = haveHeight = pictureNumber(s, h, e, true, height);
        else if (e.tag == 258)
            taken = pictureNumber(s, h, e, false, bits);
        else if (e.tag == 277)
            taken = pictureNumber(s, h, e, true, samples);
        if (!taken)
            return ErrUnreadable;
    }
    constexpr quint64 Largest = quint64(std::numeric_limits<qint32>::max());
    if (!haveWidth || !haveHeight || width < 1 || height < 1 || width > Largest || height > Largest || bits < 1
        || bits > 64 || samples < 1 || samples > 64)
        return ErrUnreadable;
    facts.width = qint32(width);
    facts.height = qint32(height);
    facts.bitsPerPixel = qint32(bits * samples);
    facts.pages = qint32(view.directories.size());
    return Ok;
}


qint32 pictureView(const Source& s, TiffPictureView& view)
{
    view = {};
    TiffHeader h;
    return tiffHeader(s, h) && pictureChain(s, h, view) > 0 ? qint32(Ok) : qint32(ErrUnreadable);
}

// ---- IPTC ----

bool numberedDataset(quint8 record, quint8 dataset)
{
    if (record == 1)
        return dataset == 90; // the character set
    if (record != 2)
        return false;
    static const quint8 datasets[46] = {0,  3,  4,  5,  7,  8,  10, 12, 15, 20, 22,  25,  26,  27,  30,  35,
                                        37, 38, 40, 42, 45, 47, 50, 55, 60, 62, 63,  65,  70,  75,  80,  85,
                                        90, 92, 95, 100, 101, 103, 105, 110, 115, 116, 118, 120, 122, 135};
    return std::find(std::begin(datasets), std::end(datasets), dataset) != std::end(datasets);
}

// Gathers the numbered datasets of one IPTC block into `out` within the limits: bytes
// before a marker are skipped (as Exiv2 does), a dataset cut off by the block's end or
// with a length of more than four bytes ends the block, and once the limits are reached
// nothing more is taken. False when the limits were reached.
bool gatherIptc(const uchar* p, quint64 size, QByteArray& out, qint32& datasets)
{
    quint64 at = 0;
    while (size - at >= 6) {
        if (p[at++] != 0x1C)
            continue;
        const quint8 record = p[at++];
        const quint8 dataset = p[at++];
        quint64 length = 0;
        if (p[at] & 0x80) {
            const quint32 sizeOfSize = ((quint32(p[at]) << 8) | p[at + 1]) & 0x7FFF;
            at += 2;
            if (sizeOfSize > 4 || sizeOfSize > size - at)
                return true;
            for (quint32 i = 0; i < sizeOfSize; ++i)
                length = (length << 8) | p[at++];
        } else {
            length = (quint64(p[at]) << 8) | p[at + 1];
            at += 2;
        }
        if (length > size - at)
            return true;
        if (numberedDataset(record, dataset)) {
            const quint64 kept = std::min<quint64>(length, MetadataMaxValueBytes);
            if (datasets >= MetadataMaxIptcDatasets || quint64(out.size()) + 9 + kept > quint64(MetadataMaxIptcBytes))
                return false;
            const char head[3] = {char(0x1C), char(record), char(dataset)};
            out.append(head, 3);
            if (kept <= 0x7FFF) {
                const char len[2] = {char(kept >> 8), char(kept & 0xFF)};
                out.append(len, 2);
            } else {
                const char len[6] = {char(0x80), char(0x04), char(kept >> 24), char((kept >> 16) & 0xFF),
                                     char((kept >> 8) & 0xFF), char(kept & 0xFF)};
                out.append(len, 6);
            }
            out.append(reinterpret_cast<const char*>(p + at), qsizetype(kept));
            ++datasets;
        }
        at += length;
    }
    return true;
}

// The IPTC blocks (resource 0x0404) among Photoshop image resources, gathered; a
// resource cut off by the end of the data gives what is present of it and ends the walk.
void gatherPhotoshopIptc(const uchar* p, quint64 size, QByteArray& out, qint32& datasets)
{
    const auto isResource = [p](quint64 at) {
        return std::memcmp(p + at, "8BIM", 4) == 0 || std::memcmp(p + at, "AgHg", 4) == 0
               || std::memcmp(p + at, "DCSR", 4) == 0 || std::memcmp(p + at, "PHUT", 4) == 0;
    };
    quint64 at = 0;
    while (size >= 12 && at <= size - 12 && isResource(at)) {
        const quint16 id = quint16((p[at + 4] << 8) | p[at + 5]);
        quint64 name = quint64(p[at + 6]) + 1;
        name += name & 1;
        quint64 dataAt = at + 6 + name;
        if (dataAt + 4 > size)
            return;
        const quint64 length = (quint64(p[dataAt]) << 24) | (quint64(p[dataAt + 1]) << 16) |
                               (quint64(p[dataAt + 2]) << 8) | quint64(p[dataAt + 3]);
        dataAt += 4;
        const quint64 present = std::min(length, size - dataAt);
        if (id == 0x0404 && !gatherIptc(p + dataAt, present, out, datasets))
            return;
        if (present < length)
            return;
        at = dataAt + length + (length & 1);
    }
}

// ---- JPEG ----

// Walks the segments before the scan (SOS) or the end (EOI), reading only their
// markers and lengths and the segments it keeps: the first APP1 with EXIF (its payload
// after the identifier, into `exif`), and the Photoshop data of the APP13 segments
// joined, at most MetadataMaxPhotoshopBytes (counted in photoshopSize; joined into
// `photoshop` when given, whose room the caller reserved from a first walk's count).
// Bytes between segments are skipped to the next marker, as Exiv2 does. Returns Ok, or
// ErrUnreadable when the file ends before the scan, a segment runs past its end, more
// than MetadataMaxJpegSegments markers or MetadataMaxJpegSkippedBytes bytes between
// segments come before the scan, or the source could not be read.
qint32 walkJpeg(const Source& s, QByteArray& exif, QByteArray* photoshop, quint64& photoshopSize)
{
    static const char exifId[6] = {'E', 'x', 'i', 'f', 0, 0};
    static const char photoshopId[14] = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
    const quint64 size = s.size();
    Cursor c(s);
    bool haveExif = !exif.isNull(); // a second walk takes the Photoshop data alone
    quint64 budget = MetadataMaxJpegSkippedBytes;
    quint64 at = 2;
    for (qint32 markers = 0;; ++markers) {
        if (markers >= MetadataMaxJpegSegments)
            return ErrUnreadable;
        at = c.findFF(at, budget);
        // Fill bytes: each is a byte between segments.
        while (at < size && c.byte(at) == 0xFF) {
            if (budget == 0)
                return ErrUnreadable;
            --budget;
            ++at;
        }
        const int marker = c.byte(at);
        if (marker < 0)
            return ErrUnreadable;
        ++at;
        if (marker == 0xD9 || marker == 0xDA)
            return Ok;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue; // markers without a length
        const int high = c.byte(at), low = c.byte(at + 1);
        if (high < 0 || low < 0)
            return ErrUnreadable;
        const quint64 length = (quint64(high) << 8) | quint64(low);
        if (length < 2 || length > size - at)
            return ErrUnreadable;
        const quint64 payloadAt = at + 2;
        const quint64 payloadSize = length - 2;
        if (marker == 0xE1 && !haveExif && payloadSize >= 6) {
            char id[6];
            if (!s.read(payloadAt, 6, id))
                return ErrUnreadable;
            if (std::memcmp(id, exifId, 6) == 0) {
                exif = QByteArray(qsizetype(payloadSize - 6), Qt::Uninitialized);
                if (!s.read(payloadAt + 6, payloadSize - 6, exif.data()))
                    return ErrUnreadable;
                haveExif = true;
            }
        } else if (marker == 0xED && payloadSize >= 14 && photoshopSize < quint64(MetadataMaxPhotoshopBytes)) {
            char id[14];
            if (!s.read(payloadAt, 14, id))
                return ErrUnreadable;
            if (std::memcmp(id, photoshopId, 14) == 0) {
                const quint64 taken = std::min(payloadSize - 14, quint64(MetadataMaxPhotoshopBytes) - photoshopSize);
                if (photoshop) {
                    const qsizetype was = photoshop->size();
                    photoshop->resize(was + qsizetype(taken));
                    if (!s.read(payloadAt + 14, taken, photoshop->data() + was))
                        return ErrUnreadable;
                }
                photoshopSize += taken;
            }
        }
        at += length;
    }
}

// The check of one source: a JPEG by its segments, a TIFF by its directories.
qint32 checkSource(const Source& s, MetadataBlocks& out)
{
    out = {};
    uchar head[4] = {0, 0, 0, 0};
    const quint64 headSize = std::min<quint64>(s.size(), 4);
    if (headSize == 0 || !s.read(0, headSize, head))
        return ErrUnreadable;
    qint32 datasets = 0;
    switch (metadataKindOfBytes(QByteArray(reinterpret_cast<const char*>(head), qsizetype(headSize)))) {
    case MetadataJpeg: {
        QByteArray exif, photoshop;
        quint64 photoshopSize = 0;
        if (walkJpeg(s, exif, nullptr, photoshopSize) != Ok)
            return ErrUnreadable;
        if (photoshopSize > 0) {
            // Joined in one buffer of its final size.
            photoshop.reserve(qsizetype(photoshopSize));
            quint64 again = 0;
            if (walkJpeg(s, exif, &photoshop, again) != Ok)
                return ErrUnreadable;
        }
        if (!exif.isNull())
            checkTiff(Source(reinterpret_cast<const uchar*>(exif.constData()), quint64(exif.size())), out, nullptr);
        if (!photoshop.isEmpty())
            gatherPhotoshopIptc(reinterpret_cast<const uchar*>(photoshop.constData()), quint64(photoshop.size()),
                                out.iptc, datasets);
        return Ok;
    }
    case MetadataTiff: {
        if (s.size() < 8)
            return ErrUnreadable;
        TiffIptc iptc;
        if (!checkTiff(s, out, &iptc))
            return ErrUnreadable;
        // The IPTC-NAA value first; the Photoshop resources when it gives nothing. Of
        // each, the first MetadataMaxPhotoshopBytes are read.
        const auto gathered = [&](quint64 at, quint64 size, bool photoshop) {
            QByteArray bytes(qsizetype(std::min<quint64>(size, MetadataMaxPhotoshopBytes)), Qt::Uninitialized);
            if (!s.read(at, quint64(bytes.size()), bytes.data()))
                return false;
            const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
            if (photoshop)
                gatherPhotoshopIptc(p, quint64(bytes.size()), out.iptc, datasets);
            else
                gatherIptc(p, quint64(bytes.size()), out.iptc, datasets);
            return true;
        };
        if (iptc.naa && !gathered(iptc.naaAt, iptc.naaSize, false))
            return ErrUnreadable;
        if (out.iptc.isEmpty() && iptc.photoshop && !gathered(iptc.photoshopAt, iptc.photoshopSize, true))
            return ErrUnreadable;
        return Ok;
    }
    default:
        return ErrUnreadable; // only JPEG and TIFF are read
    }
}

} // namespace

bool walkExifBlock(const QByteArray& block,
                   const std::function<void(ExifDirectory, quint16 tag, quint16 type, quint32 count,
                                            const uchar* value)>& each)
{
    const Source s(reinterpret_cast<const uchar*>(block.constData()), quint64(block.size()));
    uchar head[8];
    if (!s.read(0, 8, head))
        return false;
    const bool little = head[0] == 'I';
    const auto values = [&](ExifDirectory dir, quint64 at, quint64* exifAt, quint64* gpsAt) {
        Entries entries;
        directory(s, little, at, entries);
        for (const Entry& e : entries) {
            if (exifAt && e.tag == TagExifIfd)
                *exifAt = subDirectory(s, little, e);
            else if (gpsAt && e.tag == TagGpsIfd)
                *gpsAt = subDirectory(s, little, e);
            else
                each(dir, e.tag, e.type, e.count, s.data() + e.valueAt);
        }
    };
    quint64 exifAt = 0, gpsAt = 0;
    values(ExifImage, get32(head + 4, little), &exifAt, &gpsAt);
    if (exifAt)
        values(ExifPhoto, exifAt, nullptr, nullptr);
    if (gpsAt)
        values(ExifGps, gpsAt, nullptr, nullptr);
    return true;
}

qint32 checkMetadataBlocks(const uchar* data, qint64 size, MetadataBlocks& out)
{
    out = {};
    if (!data || size <= 0)
        return ErrUnreadable;
    return checkSource(Source(data, quint64(size)), out);
}

qint32 checkMetadataFile(int fd, qint64 size, MetadataBlocks& out)
{
    out = {};
    if (fd < 0 || size <= 0)
        return ErrUnreadable;
    return checkSource(Source(fd, quint64(size)), out);
}

qint32 checkTiffPictureFacts(int fd, qint64 size, TiffPictureFacts& facts)
{
    facts = {};
    if (fd < 0 || size <= 0)
        return ErrUnreadable;
    return pictureFacts(Source(fd, quint64(size)), facts);
}

qint32 checkTiffPictureFacts(const uchar* data, qint64 size, TiffPictureFacts& facts)
{
    facts = {};
    if (!data || size <= 0)
        return ErrUnreadable;
    return pictureFacts(Source(data, quint64(size)), facts);
}

qint32 checkTiffPictureView(int fd, qint64 size, TiffPictureView& view)
{
    view = {};
    if (fd < 0 || size <= 0)
        return ErrUnreadable;
    return pictureView(Source(fd, quint64(size)), view);
}

qint32 checkTiffPictureView(const uchar* data, qint64 size, TiffPictureView& view)
{
    view = {};
    if (!data || size <= 0)
        return ErrUnreadable;
    return pictureView(Source(data, quint64(size)), view);
}

} // namespace imaging
