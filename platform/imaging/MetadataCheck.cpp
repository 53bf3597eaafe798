// The structure check in front of Exiv2: what a JPEG or TIFF holds of the metadata the
// control numbers, gathered and bounded so that Exiv2's work follows the limits of
// Metadata.h whatever the file holds. See checkMetadataBlocks in Metadata.h.
#include "platform/imaging/ImageControl.h"
#include "platform/imaging/Metadata.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

namespace imaging {

namespace {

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

struct TiffIn {
    const uchar* p = nullptr;
    quint64 size = 0;
    bool little = true;

    quint16 u16(quint64 at) const
    {
        return little ? quint16(p[at] | (p[at + 1] << 8)) : quint16((p[at] << 8) | p[at + 1]);
    }
    quint32 u32(quint64 at) const
    {
        return little ? quint32(p[at]) | (quint32(p[at + 1]) << 8) | (quint32(p[at + 2]) << 16) | (quint32(p[at + 3]) << 24)
                      : (quint32(p[at]) << 24) | (quint32(p[at + 1]) << 16) | (quint32(p[at + 2]) << 8) | quint32(p[at + 3]);
    }
};

// One directory entry whose value lies within the bytes present.
struct Entry {
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    quint64 valueAt = 0; // where the value's bytes are (the entry's own field when 4 or fewer)
    quint64 bytes = 0;
};

// The entries of the directory at `at`, as Exiv2 reads them: none when it holds more
// than MetadataMaxDirectoryEntries entries; entries stop where the table leaves the
// bytes; an entry of an unknown type, or whose value does not lie within the bytes, is
// left out.
using Entries = QVarLengthArray<Entry, 64>;

Entries directory(const TiffIn& t, quint64 at)
{
    Entries out;
    if (at + 2 > t.size)
        return out;
    const quint16 n = t.u16(at);
    if (n > MetadataMaxDirectoryEntries)
        return out;
    for (quint16 i = 0; i < n; ++i) {
        const quint64 e = at + 2 + 12 * quint64(i);
        if (e + 12 > t.size)
            break;
        Entry x;
        x.tag = t.u16(e);
        x.type = t.u16(e + 2);
        x.count = t.u32(e + 4);
        const quint64 unit = typeSize(x.type);
        if (unit == 0)
            continue;
        x.bytes = unit * x.count;
        x.valueAt = x.bytes <= 4 ? e + 8 : t.u32(e + 8);
        if (x.valueAt > t.size || x.bytes > t.size - x.valueAt)
            continue;
        out.append(x);
    }
    return out;
}

// The place of the sub-directory an IFD0 pointer names, or 0 when it names none.
quint64 subDirectory(const TiffIn& t, const Entry& e)
{
    if ((e.type != 4 && e.type != 9 && e.type != 13) || e.count < 1)
        return 0;
    const quint64 at = t.u32(e.valueAt);
    return at + 2 <= t.size ? at : 0;
}

// The rebuilt TIFF structure: the same byte order, IFD0 at 8, then the Exif and GPS
// directories, then the values (each at an even place).
class TiffOut {
public:
    struct Kept {
        Entry from;
        quint32 count; // the count written (cut to the limits)
    };
    using List = QVarLengthArray<Kept, 40>;

    explicit TiffOut(const TiffIn& in) : in_(in) {}

    static quint32 keptCount(const Entry& e)
    {
        const quint64 cap = typeSize(e.type) == 1 ? quint64(MetadataMaxValueBytes) : quint64(MetadataMaxListElements);
        return quint32(std::min<quint64>(e.count, cap));
    }

    QByteArray build(const List& ifd0, const List& exif, const List& gps) const
    {
        const auto dirBytes = [](qsizetype n) { return quint64(2 + 12 * n + 4); };
        const qsizetype n0 = ifd0.size() + (exif.isEmpty() ? 0 : 1) + (gps.isEmpty() ? 0 : 1);
        const quint64 exifAt = 8 + dirBytes(n0);
        const quint64 gpsAt = exifAt + (exif.isEmpty() ? 0 : dirBytes(exif.size()));
        quint64 dataAt = gpsAt + (gps.isEmpty() ? 0 : dirBytes(gps.size()));

        quint64 dataBytes = 0;
        for (const List* dir : {&ifd0, &exif, &gps})
            for (const Kept& k : *dir) {
                const quint64 bytes = typeSize(k.from.type) * k.count;
                if (bytes > 4)
                    dataBytes += bytes + (bytes & 1);
            }
        QByteArray out;
        out.reserve(qsizetype(dataAt + dataBytes));
        out.append(in_.little ? "II*\0" : "MM\0*", 4);
        put32(out, 8);
        QByteArray data;
        data.reserve(qsizetype(dataBytes));
        const auto writeDir = [&](const List& entries, const Entries& pointers) {
            put16(out, quint32(entries.size() + pointers.size()));
            for (const Entry& p : pointers) {
                put16(out, p.tag);
                put16(out, p.type);
                put32(out, p.count);
                put32(out, quint32(p.valueAt));
            }
            for (const Kept& k : entries) {
                const quint64 bytes = typeSize(k.from.type) * k.count;
                put16(out, k.from.tag);
                put16(out, k.from.type);
                put32(out, k.count);
                if (bytes <= 4) {
                    char field[4] = {0, 0, 0, 0};
                    std::memcpy(field, in_.p + k.from.valueAt, size_t(bytes));
                    out.append(field, 4);
                } else {
                    put32(out, quint32(dataAt + quint64(data.size())));
                    data.append(reinterpret_cast<const char*>(in_.p + k.from.valueAt), qsizetype(bytes));
                    if (data.size() & 1)
                        data.append('\0');
                }
            }
            put32(out, 0); // no next directory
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
        out.append(data);
        return out;
    }

private:
    void put16(QByteArray& b, quint32 v) const
    {
        const char x[2] = {char(in_.little ? v & 0xFF : (v >> 8) & 0xFF), char(in_.little ? (v >> 8) & 0xFF : v & 0xFF)};
        b.append(x, 2);
    }
    void put32(QByteArray& b, quint32 v) const
    {
        if (in_.little) {
            put16(b, v & 0xFFFF);
            put16(b, v >> 16);
        } else {
            put16(b, v >> 16);
            put16(b, v & 0xFFFF);
        }
    }

    const TiffIn& in_;
};

// Where a TIFF keeps its IPTC (TIFF files only): the IPTC-NAA value, else the Photoshop
// resources.
struct TiffIptc {
    const uchar* naa = nullptr;
    quint64 naaSize = 0;
    const uchar* photoshop = nullptr;
    quint64 photoshopSize = 0;
};

// The numbered EXIF values of a TIFF structure (p, size: from its header on), rebuilt;
// the maker note's bytes; the places of its IPTC.
void checkTiff(const uchar* p, quint64 size, MetadataBlocks& out, TiffIptc* iptc)
{
    if (size < 8)
        return;
    TiffIn t;
    t.p = p;
    t.size = size;
    if (p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0)
        t.little = true;
    else if (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42)
        t.little = false;
    else
        return;
    const quint64 ifd0At = t.u32(4);
    TiffOut::List ifd0, exif, gps;
    quint64 exifAt = 0, gpsAt = 0;
    for (const Entry& e : directory(t, ifd0At)) {
        if (numberedImageTag(e.tag))
            ifd0.append({e, TiffOut::keptCount(e)});
        else if (e.tag == TagExifIfd && exifAt == 0)
            exifAt = subDirectory(t, e);
        else if (e.tag == TagGpsIfd && gpsAt == 0)
            gpsAt = subDirectory(t, e);
        else if (iptc && e.tag == TagIptcNaa && !iptc->naa) {
            iptc->naa = p + e.valueAt;
            iptc->naaSize = e.bytes;
        } else if (iptc && e.tag == TagPhotoshop && !iptc->photoshop) {
            iptc->photoshop = p + e.valueAt;
            iptc->photoshopSize = e.bytes;
        }
    }
    // A directory is read once: a pointer back to one already read is left alone.
    if (exifAt == ifd0At)
        exifAt = 0;
    if (gpsAt == ifd0At || gpsAt == exifAt)
        gpsAt = 0;
    if (exifAt)
        for (const Entry& e : directory(t, exifAt)) {
            if (numberedPhotoTag(e.tag))
                exif.append({e, TiffOut::keptCount(e)});
            else if (e.tag == TagMakerNote && out.makerNote.isNull())
                out.makerNote = QByteArray(reinterpret_cast<const char*>(p + e.valueAt),
                                           qsizetype(std::min<quint64>(e.bytes, MetadataMaxValueBytes)));
        }
    if (gpsAt)
        for (const Entry& e : directory(t, gpsAt))
            if (e.tag <= 0x1A)
                gps.append({e, TiffOut::keptCount(e)});
    if (!ifd0.isEmpty() || !exif.isEmpty() || !gps.isEmpty())
        out.exif = TiffOut(t).build(ifd0, exif, gps);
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

// Walks the segments before the scan (SOS) or the end (EOI): the first APP1 with EXIF,
// and the Photoshop data of the APP13 segments joined, at most MetadataMaxPhotoshopBytes
// (counted by a first walk, so that the join is one buffer of its final size). Bytes
// between segments are skipped to the next marker, as Exiv2 does. False when the file
// ends before the scan or a segment runs past its end.
bool walkJpeg(const uchar* p, quint64 size, const uchar*& exif, quint64& exifSize, QByteArray* photoshop,
              quint64& photoshopSize)
{
    static const char exifId[6] = {'E', 'x', 'i', 'f', 0, 0};
    static const char photoshopId[14] = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
    quint64 at = 2;
    for (;;) {
        while (at < size && p[at] != 0xFF)
            ++at;
        while (at < size && p[at] == 0xFF)
            ++at;
        if (at >= size)
            return false;
        const uchar marker = p[at++];
        if (marker == 0xDA || marker == 0xD9)
            return true;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue; // markers without a length
        if (at + 2 > size)
            return false;
        const quint64 length = (quint64(p[at]) << 8) | p[at + 1];
        if (length < 2 || length > size - at)
            return false;
        const uchar* payload = p + at + 2;
        const quint64 payloadSize = length - 2;
        if (marker == 0xE1 && !exif && payloadSize >= 6 && std::memcmp(payload, exifId, 6) == 0) {
            exif = payload + 6;
            exifSize = payloadSize - 6;
        } else if (marker == 0xED && payloadSize >= 14 && std::memcmp(payload, photoshopId, 14) == 0) {
            const quint64 taken = std::min(payloadSize - 14, quint64(MetadataMaxPhotoshopBytes) - photoshopSize);
            if (photoshop)
                photoshop->append(reinterpret_cast<const char*>(payload + 14), qsizetype(taken));
            photoshopSize += taken;
        }
        at += length;
    }
}

} // namespace

qint32 checkMetadataBlocks(const uchar* data, qint64 size, MetadataBlocks& out)
{
    out = {};
    if (!data || size <= 0)
        return ErrUnreadable;
    const QByteArray head(reinterpret_cast<const char*>(data), qsizetype(std::min<qint64>(size, 4)));
    qint32 datasets = 0;
    switch (metadataKindOfBytes(head)) {
    case MetadataJpeg: {
        const uchar* exif = nullptr;
        quint64 exifSize = 0, photoshopSize = 0;
        if (!walkJpeg(data, quint64(size), exif, exifSize, nullptr, photoshopSize))
            return ErrUnreadable;
        QByteArray photoshop;
        if (photoshopSize > 0) {
            photoshop.reserve(qsizetype(photoshopSize));
            quint64 again = 0;
            walkJpeg(data, quint64(size), exif, exifSize, &photoshop, again);
        }
        if (exif)
            checkTiff(exif, exifSize, out, nullptr);
        if (!photoshop.isEmpty())
            gatherPhotoshopIptc(reinterpret_cast<const uchar*>(photoshop.constData()), quint64(photoshop.size()),
                                out.iptc, datasets);
        return Ok;
    }
    case MetadataTiff: {
        if (size < 8)
            return ErrUnreadable;
        TiffIptc iptc;
        checkTiff(data, quint64(size), out, &iptc);
        // The IPTC-NAA value first; the Photoshop resources when it gives nothing.
        if (iptc.naa)
            gatherIptc(iptc.naa, iptc.naaSize, out.iptc, datasets);
        if (out.iptc.isEmpty() && iptc.photoshop)
            gatherPhotoshopIptc(iptc.photoshop, iptc.photoshopSize, out.iptc, datasets);
        return Ok;
    }
    default:
        return ErrUnreadable; // only JPEG and TIFF are read
    }
}

} // namespace imaging
