#pragma once
// Pictures whose metadata is built to make a metadata reader work hard: the metadata
// tests and the metadata benchmark write them (header-only, byte by byte, no Exiv2).
// Each is a valid picture that Qt reads, so that every reading road gets to its
// metadata:
// - makerNoteTiff: a TIFF whose Make is "Canon" and whose maker note holds array
//   entries that all point at one data block filling the rest of the file;
// - iptcKeywordsJpeg: a JPEG whose IPTC holds keywords, spread over as many
//   Photoshop (APP13) segments as they need;
// - iptcCaptionJpeg: a JPEG whose IPTC caption is one extended dataset of the given
//   length, likewise spread over APP13 segments;
// - pngWithExif: a PNG carrying a TIFF (such as the maker-note TIFF) as its eXIf chunk;
// - sharedValueTiff / sharedValueJpeg: directories that repeat one numbered tag hundreds
//   of times, every repeat a list of doubles at one shared place.
// - commentsJpeg / commentsOnlyJpeg / fillJpeg: a JPEG with many comment segments (or
//   those alone between its start and end), or a long run of fill bytes, before its
//   frame; writeSparseCommentsJpeg: a sparse file of full-length comment segments whose
//   contents are holes (after a stray byte, if asked), then the picture.
// - pngChunk, zTxtChunk, iTxtChunk, pngWithChunks: a PNG carrying chunks of its own
//   (text compressed to a thousandth of what it inflates to) after its header;
//   zTxtPng: the small PNG with many long zTXt chunks; pngIcon: an icon holding a PNG;
//   pngMng: an MNG of one PNG picture; pngWithPieces / writePngWithPieces: a PNG whose
//   picture data chunks alternate many times with others; writeSparseChunksMng: an
//   MNG with long private chunks whose contents are holes.
// - writeLongTagTiff: a one-pixel TIFF with one long value (a private tag, a
//   description, a table of strip lengths), written out, left as a hole, or placed
//   beyond the end of the file.
// - chainTiff: a one-pixel TIFF followed by a long chain of one-entry directories,
//   ending or looping back into itself.
// - repeatedTagTiff: a small TIFF whose directory names one of its picture's tags twice,
//   the first time as a list longer than the file.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QList>

#include <algorithm>
#include <array>
#include <functional>

namespace lumorihost::crafted {

namespace detail {

inline void le16(QByteArray& b, quint32 v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
inline void le32(QByteArray& b, quint32 v)
{
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}
inline void be16(QByteArray& b, quint32 v)
{
    b.append(char((v >> 8) & 0xFF));
    b.append(char(v & 0xFF));
}
inline void be32(QByteArray& b, quint32 v)
{
    be16(b, v >> 16);
    be16(b, v & 0xFFFF);
}

struct Entry {
    quint16 tag;
    quint16 type;
    quint32 count;
    quint32 value; // the value itself (4 bytes or less) or its offset
};

// One little-endian IFD: the entries, then the next-IFD pointer 0.
inline QByteArray ifd(const QList<Entry>& entries)
{
    QByteArray b;
    le16(b, quint32(entries.size()));
    for (const Entry& e : entries) {
        le16(b, e.tag);
        le16(b, e.type);
        le32(b, e.count);
        le32(b, e.value);
    }
    le32(b, 0);
    return b;
}

// The CRC of a PNG chunk (its type and data) carried on over n more bytes (null: n
// zero bytes); start with 0xFFFFFFFF and give the result of the last step
// ^ 0xFFFFFFFF.
inline quint32 crcStep(quint32 c, const char* p, qint64 n)
{
    static const auto table = [] {
        std::array<quint32, 256> t {};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 v = i;
            for (int k = 0; k < 8; ++k)
                v = (v & 1) ? 0xEDB88320u ^ (v >> 1) : v >> 1;
            t[i] = v;
        }
        return t;
    }();
    for (qint64 i = 0; i < n; ++i)
        c = table[(c ^ (p ? uchar(p[i]) : 0u)) & 0xFF] ^ (c >> 8);
    return c;
}

inline quint32 pngCrc(const QByteArray& bytes) { return crcStep(0xFFFFFFFFu, bytes.constData(), bytes.size()) ^ 0xFFFFFFFFu; }

// A picture of one colour, w x h pixels, in `format` (quality -1: the writer's own).
inline QByteArray plainPicture(int w, int h, const QColor& colour, const char* format, int quality = -1)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format, quality);
    return out;
}

inline QByteArray smallJpeg() { return plainPicture(16, 16, QColor(90, 120, 200), "JPG", 80); }

// The Photoshop data split over APP13 segments, inserted after the JPEG's SOI.
inline QByteArray jpegWithPhotoshopData(const QByteArray& photoshop)
{
    const QByteArray id("Photoshop 3.0\0", 14);
    const qsizetype chunk = 65535 - 2 - id.size();
    QByteArray segments;
    segments.reserve(photoshop.size() + (photoshop.size() / chunk + 1) * 20);
    for (qsizetype at = 0; at < photoshop.size(); at += chunk) {
        const qsizetype n = std::min(chunk, photoshop.size() - at);
        segments.append("\xFF\xED", 2);
        be16(segments, quint32(2 + id.size() + n));
        segments.append(id);
        segments.append(photoshop.constData() + at, n);
    }
    QByteArray jpeg = smallJpeg();
    jpeg.insert(2, segments);
    return jpeg;
}

// A Photoshop image resource block holding IPTC datasets (resource 0x0404).
inline QByteArray iptcResource(const QByteArray& datasets)
{
    QByteArray r("8BIM", 4);
    be16(r, 0x0404);
    r.append("\0\0", 2); // empty name, padded to an even length
    be32(r, quint32(datasets.size()));
    r.append(datasets);
    if (datasets.size() & 1)
        r.append('\0');
    return r;
}

} // namespace detail

// A TIFF of about `size` bytes (1x1 grey pixel) with Make "Canon", a DateTimeOriginal of
// 2003:04:13 16:45:12, and a maker note of `arrays` SHORT array entries (the tags of the
// maker's array records, over and over) that all cover one shared block of data.
inline QByteArray makerNoteTiff(qint64 size, int arrays = 19)
{
    using namespace detail;
    static const quint16 arrayTags[] = {0x0001, 0x0004, 0x0005, 0x000f, 0x0012, 0x0035, 0x0093, 0x00a0};
    QByteArray make("Canon\0", 6), model("Canon EOS 10D\0", 14), when("2003:04:13 16:45:12\0", 20);
    // Layout: header, IFD0, Exif IFD, the texts, the pixel, the maker note (its IFD, then
    // the shared block).
    const quint32 ifd0At = 8;
    const int ifd0Count = 13;
    const quint32 exifAt = ifd0At + 2 + 12 * ifd0Count + 4;
    const int exifCount = 2;
    const quint32 makeAt = exifAt + 2 + 12 * exifCount + 4;
    const quint32 modelAt = makeAt + quint32(make.size());
    const quint32 dateAt = modelAt + quint32(model.size());
    const quint32 originalAt = dateAt + quint32(when.size());
    const quint32 pixelAt = originalAt + quint32(when.size());
    const quint32 noteAt = pixelAt + 2;
    const quint32 blockAt = noteAt + 2 + 12 * quint32(arrays) + 4;
    const quint32 blockSize = quint32(std::max<qint64>(64, size - qint64(blockAt))) & ~1u;
    const quint32 noteSize = blockAt + blockSize - noteAt;

    QByteArray b("II*\0", 4);
    le32(b, ifd0At);
    b += ifd({{0x0100, 3, 1, 1},                   // ImageWidth
              {0x0101, 3, 1, 1},                   // ImageLength
              {0x0102, 3, 1, 8},                   // BitsPerSample
              {0x0103, 3, 1, 1},                   // Compression: none
              {0x0106, 3, 1, 1},                   // Photometric: black is zero
              {0x010f, 2, quint32(make.size()), makeAt},
              {0x0110, 2, quint32(model.size()), modelAt},
              {0x0111, 4, 1, pixelAt},             // StripOffsets
              {0x0115, 3, 1, 1},                   // SamplesPerPixel
              {0x0116, 3, 1, 1},                   // RowsPerStrip
              {0x0117, 4, 1, 1},                   // StripByteCounts
              {0x0132, 2, 20, dateAt},             // DateTime
              {0x8769, 4, 1, exifAt}});            // Exif IFD
    b += ifd({{0x9003, 2, 20, originalAt}, {0x927c, 7, noteSize, noteAt}});
    b += make;
    b += model;
    b += when;
    b += when;
    b.append("\x80\0", 2); // the pixel, and a pad byte
    QList<Entry> note;
    for (int i = 0; i < arrays; ++i)
        note.append({arrayTags[i % 8], 3, blockSize / 2, blockAt});
    b += ifd(note);
    b.append(QByteArray(qsizetype(blockSize), '\x01'));
    return b;
}

// A JPEG whose IPTC holds `count` keywords "keyword<n>" (and a city, "Cairo", after them).
inline QByteArray iptcKeywordsJpeg(qint64 count)
{
    using namespace detail;
    QByteArray datasets;
    datasets.reserve(qsizetype(count * 18 + 16));
    for (qint64 i = 0; i < count; ++i) {
        const QByteArray word = "keyword" + QByteArray::number(i);
        datasets.append("\x1C\x02\x19", 3);
        be16(datasets, quint32(word.size()));
        datasets.append(word);
    }
    datasets.append("\x1C\x02\x5A\x00\x05" "Cairo", 10);
    return jpegWithPhotoshopData(iptcResource(datasets));
}

// A JPEG whose IPTC holds a city, "Cairo", and then a caption of `length` bytes as one
// extended dataset.
inline QByteArray iptcCaptionJpeg(qint64 length)
{
    using namespace detail;
    QByteArray datasets("\x1C\x02\x5A\x00\x05" "Cairo", 10);
    datasets.append("\x1C\x02\x78\x80\x04", 5);
    be32(datasets, quint32(length));
    datasets.append(QByteArray(qsizetype(length), 'c'));
    return jpegWithPhotoshopData(iptcResource(datasets));
}

// A small PNG carrying `tiff` as its eXIf chunk.
inline QByteArray pngWithExif(const QByteArray& tiff)
{
    using namespace detail;
    QByteArray png = plainPicture(16, 16, QColor(200, 120, 90), "PNG");
    QByteArray chunk;
    be32(chunk, quint32(tiff.size()));
    const QByteArray typeAndData = QByteArray("eXIf") + tiff;
    chunk += typeAndData;
    be32(chunk, pngCrc(typeAndData));
    png.insert(png.size() - 12, chunk); // before IEND
    return png;
}

namespace detail {

// The EXIF structure of the shared-value files: IFD0 (its own `ifd0` entries first),
// the Exif and the GPS directories, each filled to 256 entries with one numbered tag
// (Make, FNumber, GPSAltitude). The first entry of each tag is an ordinary value (Make
// "Kesto", FNumber 28/10, GPSAltitude 500/1); every later one is `doubles` DOUBLE
// values at one shared place, the block of doubles after the directories, which starts
// at `base` + the structure's size in the file. Returns the structure without the
// block; `blockAt` gets the block's place within the structure.
inline QByteArray sharedValueStructure(const QList<Entry>& ifd0Own, quint32 doubles, quint32& blockAt)
{
    const int dirEntries = 256;
    const quint32 ifd0At = 8;
    const quint32 exifAt = ifd0At + 2 + 12 * dirEntries + 4;
    const quint32 gpsAt = exifAt + 2 + 12 * dirEntries + 4;
    const quint32 makeAt = gpsAt + 2 + 12 * dirEntries + 4;
    const quint32 fnumberAt = makeAt + 6;
    const quint32 altitudeAt = fnumberAt + 8;
    blockAt = altitudeAt + 8;
    QList<Entry> ifd0 = ifd0Own;
    ifd0.append({0x8769, 4, 1, exifAt});
    ifd0.append({0x8825, 4, 1, gpsAt});
    ifd0.append({0x010f, 2, 6, makeAt});
    while (ifd0.size() < dirEntries)
        ifd0.append({0x010f, 12, doubles, blockAt});
    QList<Entry> exif = {{0x829d, 5, 1, fnumberAt}};
    while (exif.size() < dirEntries)
        exif.append({0x829d, 12, doubles, blockAt});
    QList<Entry> gps = {{0x0006, 5, 1, altitudeAt}};
    while (gps.size() < dirEntries)
        gps.append({0x0006, 12, doubles, blockAt});
    QByteArray b("II*\0", 4);
    le32(b, ifd0At);
    b += ifd(ifd0);
    b += ifd(exif);
    b += ifd(gps);
    b.append("Kesto\0", 6);
    le32(b, 28);
    le32(b, 10);
    le32(b, 500);
    le32(b, 1);
    return b;
}

} // namespace detail

// The number of repeats of the shared-value files: every entry of the three directories
// but IFD0's own (its picture tags, the two directory pointers).
inline int sharedValueRepeats(int ifd0Own) { return 3 * 256 - 2 - ifd0Own; }

// A TIFF (a 1x1 grey picture) of about 137 KiB whose IFD0, Exif and GPS directories
// repeat Make, FNumber and GPSAltitude (sharedValueRepeats(9) entries in all), every
// repeat 16,384 doubles (128 KiB) at one shared place: taken at their word, the entries
// make a block of about 96 MiB.
inline QByteArray sharedValueTiff(quint32 doubles = 16384)
{
    using namespace detail;
    // The picture's own tags; its one pixel follows the block.
    const QList<Entry> own = {{0x0100, 3, 1, 1}, {0x0101, 3, 1, 1}, {0x0102, 3, 1, 8},
                              {0x0103, 3, 1, 1}, {0x0106, 3, 1, 1}, {0x0111, 4, 1, 0},
                              {0x0115, 3, 1, 1}, {0x0116, 3, 1, 1}, {0x0117, 4, 1, 1}};
    quint32 blockAt = 0;
    QByteArray b = sharedValueStructure(own, doubles, blockAt);
    const quint32 pixelAt = blockAt + 8 * doubles;
    // StripOffsets (the sixth entry of IFD0) names the pixel.
    const int stripEntry = 8 + 2 + 12 * 5 + 8;
    b[stripEntry] = char(pixelAt & 0xFF);
    b[stripEntry + 1] = char((pixelAt >> 8) & 0xFF);
    b[stripEntry + 2] = char((pixelAt >> 16) & 0xFF);
    b[stripEntry + 3] = char((pixelAt >> 24) & 0xFF);
    b.append(QByteArray(qsizetype(8 * doubles), '\x11'));
    b.append("\x80\0", 2);
    return b;
}

// The JPEG form: the same structure in its EXIF segment (sharedValueRepeats(0)
// entries), every repeat as many doubles as the segment holds, and `padding` bytes of
// comment segments after it (so that the file is larger than one read takes whole).
inline QByteArray sharedValueJpeg(qint64 padding = 0)
{
    using namespace detail;
    quint32 blockAt = 0;
    const quint32 structure = quint32(sharedValueStructure({}, 1, blockAt).size());
    const quint32 doubles = (65533 - 2 - 6 - structure) / 8;
    QByteArray tiff = sharedValueStructure({}, doubles, blockAt);
    tiff.append(QByteArray(qsizetype(8 * doubles), '\x22'));
    QByteArray segments("\xFF\xE1", 2);
    be16(segments, quint32(2 + 6 + tiff.size()));
    segments.append("Exif\0\0", 6);
    segments.append(tiff);
    for (qint64 left = padding; left > 0;) {
        const qint64 n = std::min<qint64>(left, 65533);
        segments.append("\xFF\xFE", 2);
        be16(segments, quint32(2 + n));
        segments.append(QByteArray(qsizetype(n), 'p'));
        left -= n;
    }
    QByteArray jpeg = smallJpeg();
    jpeg.insert(2, segments);
    return jpeg;
}

namespace detail {

// `count` comment segments of `payload` bytes each ('c').
inline QByteArray comments(qint64 count, qint64 payload)
{
    QByteArray segment("\xFF\xFE", 2);
    be16(segment, quint32(2 + payload));
    segment.append(QByteArray(qsizetype(payload), 'c'));
    return segment.repeated(qsizetype(count));
}

} // namespace detail

// The small JPEG with `count` comment segments of `payload` bytes after its start.
inline QByteArray commentsJpeg(qint64 count, qint64 payload = 0)
{
    QByteArray jpeg = detail::smallJpeg();
    jpeg.insert(2, detail::comments(count, payload));
    return jpeg;
}

// A JPEG's start, `count` empty comment segments and its end: no picture at all.
inline QByteArray commentsOnlyJpeg(qint64 count)
{
    return QByteArray("\xFF\xD8", 2) + detail::comments(count, 0) + QByteArray("\xFF\xD9", 2);
}

// The small JPEG with `count` fill bytes (0xFF) before its first segment's marker.
inline QByteArray fillJpeg(qint64 count)
{
    QByteArray jpeg = detail::smallJpeg();
    jpeg.insert(2, QByteArray(qsizetype(count), '\xFF'));
    return jpeg;
}

// Writes to path a JPEG's start, `lead` (bytes the decoder passes over, such as a stray
// byte), `count` comment segments of 65,537 bytes (the longest a segment can be) of
// which only the 4 bytes of marker and length are written, the rest left as holes,
// then the rest of the picture (a JPEG; the small one when none is given). False when
// it cannot be written.
inline bool writeSparseCommentsJpeg(const QString& path, qint64 count, const QByteArray& picture = {},
                                    const QByteArray& lead = {})
{
    QFile f(path);
    const QByteArray start = QByteArray("\xFF\xD8", 2) + lead;
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(start) != start.size())
        return false;
    constexpr qint64 Segment = 2 + 65535;
    const qint64 from = start.size();
    for (qint64 i = 0; i < count; ++i)
        if (!f.seek(from + i * Segment) || f.write("\xFF\xFE\xFF\xFF", 4) != 4)
            return false;
    const QByteArray rest = (picture.isEmpty() ? detail::smallJpeg() : picture).mid(2);
    return f.resize(from + count * Segment) && f.seek(from + count * Segment) && f.write(rest) == rest.size();
}

// A PNG chunk: its length, type, data and CRC.
inline QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    detail::be32(chunk, quint32(data.size()));
    const QByteArray typeAndData = QByteArray(type, 4) + data;
    chunk += typeAndData;
    detail::be32(chunk, detail::pngCrc(typeAndData));
    return chunk;
}

// A zTXt chunk: the keyword and the text, deflated.
inline QByteArray zTxtChunk(const QByteArray& keyword, const QByteArray& text)
{
    return pngChunk("zTXt", keyword + QByteArray("\0\0", 2) + qCompress(text, 9).mid(4));
}

// An iTXt chunk in UTF-8, its text deflated when `compressed`.
inline QByteArray iTxtChunk(const QByteArray& keyword, const QByteArray& text, bool compressed)
{
    QByteArray data = keyword + QByteArray("\0", 1) + char(compressed ? 1 : 0) + QByteArray("\0", 1)
                      + QByteArray("en\0", 3) + QByteArray("\0", 1);
    return pngChunk("iTXt", data + (compressed ? qCompress(text, 9).mid(4) : text));
}

// The PNG `png` with `chunks` after its header chunk (IHDR), before the picture's data.
inline QByteArray pngWithChunks(const QByteArray& png, const QByteArray& chunks)
{
    QByteArray out = png;
    out.insert(8 + 25, chunks); // the signature, then IHDR (its 13 bytes of data)
    return out;
}

// An icon (ICO) whose one picture, of w x h pixels, is the PNG `png`.
inline QByteArray pngIcon(const QByteArray& png, int w, int h)
{
    QByteArray b("\0\0\1\0\1\0", 6); // reserved, an icon, one picture
    b.append(char(w)).append(char(h)).append('\0').append('\0');
    detail::le16(b, 1);  // planes
    detail::le16(b, 32); // bits per pixel
    detail::le32(b, quint32(png.size()));
    detail::le32(b, 22); // its place: after the directory
    return b + png;
}

// An MNG of one picture, the PNG `png` of w x h pixels, with `chunks` after its header.
inline QByteArray pngMng(const QByteArray& png, int w, int h, const QByteArray& chunks = {})
{
    QByteArray header; // size, ticks per second, layers, frames, play time, simplicity
    for (const quint32 v : {quint32(w), quint32(h), 1000u, 0u, 0u, 0u, 1u})
        detail::be32(header, v);
    return QByteArray("\x8AMNG\r\n\x1A\n", 8) + pngChunk("MHDR", header) + chunks + png.mid(8)
           + pngChunk("MEND", {});
}

namespace detail {

// The PNG `png` handed to `out` part by part: up to its end (IEND), then `count` times
// `between` and an empty picture data chunk (IDAT, which the reader passes over once
// the picture is whole), then its end. False when `out` fails.
inline bool pngWithPieces(const QByteArray& png, qint64 count, const QByteArray& between,
                          const std::function<bool(const QByteArray&)>& out)
{
    const QByteArray piece = between + pngChunk("IDAT", {});
    if (!out(png.left(png.size() - 12)))
        return false;
    for (qint64 i = 0; i < count; ++i)
        if (!out(piece))
            return false;
    return out(png.right(12));
}

} // namespace detail

// The PNG `png` whose picture data chunks (IDAT) alternate `count` times with `between`
// after the picture's own (detail::pngWithPieces).
inline QByteArray pngWithPieces(const QByteArray& png, qint64 count, const QByteArray& between)
{
    QByteArray bytes;
    detail::pngWithPieces(png, count, between, [&bytes](const QByteArray& part) {
        bytes += part;
        return true;
    });
    return bytes;
}

// The same, written to path as it is made. False when it cannot be written.
inline bool writePngWithPieces(const QString& path, const QByteArray& png, qint64 count, const QByteArray& between)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && detail::pngWithPieces(png, count, between,
                                    [&f](const QByteArray& part) { return f.write(part) == part.size(); });
}

// Writes to path an MNG of the small PNG with `count` private chunks ("prVt") of
// `length` bytes before it, whose contents are holes (zeros, the CRC theirs). False
// when it cannot be written.
inline bool writeSparseChunksMng(const QString& path, qint64 count, qint64 length)
{
    const QByteArray png = detail::plainPicture(16, 16, QColor(40, 160, 90), "PNG");
    const QByteArray mng = pngMng(png, 16, 16);
    const qsizetype pictureAt = 8 + 12 + 28; // the signature and MHDR
    QByteArray head;
    detail::be32(head, quint32(length));
    head.append("prVt", 4);
    QByteArray crc;
    detail::be32(crc, detail::crcStep(detail::crcStep(0xFFFFFFFFu, "prVt", 4), nullptr, length) ^ 0xFFFFFFFFu);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(mng.left(pictureAt)) != pictureAt)
        return false;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 at = pictureAt + i * (12 + length);
        if (!f.seek(at) || f.write(head) != 8 || !f.seek(at + 8 + length) || f.write(crc) != 4)
            return false;
    }
    const QByteArray rest = mng.mid(pictureAt);
    return f.write(rest) == rest.size();
}

// A 16x16 PNG with `count` zTXt chunks ("Comment"), each inflating to `inflated` bytes.
inline QByteArray zTxtPng(int count, qint64 inflated)
{
    const QByteArray chunk = zTxtChunk("Comment", QByteArray(qsizetype(inflated), 'z'));
    return pngWithChunks(detail::plainPicture(16, 16, QColor(40, 160, 90), "PNG"), chunk.repeated(count));
}

// Writes to path a 1x1 grey TIFF (Make "Kesto", DateTime 2003:04:13 16:45:12) with one
// more entry, `tag` of `type` and `count` elements, whose value follows the picture and
// starts with `lead`: the rest of it a hole when `sparse`, else written out (bytes
// counting up). When `pastEnd`, the value's place lies 1 GiB beyond the end of the file
// and nothing of it is written. The entry may be StripByteCounts (279): it then stands
// for the picture's own, its first element the pixel's 1 byte. With `secondPage` the
// entry is on a second page (the same pixel again). False when it cannot be written.
inline bool writeLongTagTiff(const QString& path, quint16 tag, quint16 type, quint64 count, const QByteArray& lead,
                             bool sparse, bool pastEnd = false, bool secondPage = false)
{
    using namespace detail;
    static const quint64 unit[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    const quint64 bytes = (type < 13 ? unit[type] : 1) * count;
    const QByteArray make("Kesto\0", 6), when("2003:04:13 16:45:12\0", 20);
    // The picture's own entries, Make and DateTime, and the long one (unless it is on the
    // second page, a picture of the same pixel whose directory follows it).
    const int entries = tag == 279 || secondPage ? 11 : 12;
    const int pageEntries = tag == 279 ? 9 : 10;
    const quint32 textsAt = 8 + 2 + 12 * quint32(entries) + 4;
    const quint32 makeAt = textsAt, whenAt = makeAt + quint32(make.size()), pixelAt = whenAt + quint32(when.size());
    const quint32 pageAt = pixelAt + 2;
    const quint64 end = pageAt + (secondPage ? 2 + 12 * quint32(pageEntries) + 4 : 0);
    const quint64 valueAt = pastEnd ? end + (quint64(1) << 30) : end;
    const Entry longOne{tag, type, quint32(count), bytes <= 4 ? quint32(0) : quint32(valueAt)};
    const auto byTag = [](const Entry& a, const Entry& x) { return a.tag < x.tag; };
    QList<Entry> list = {{0x0100, 3, 1, 1},      {0x0101, 3, 1, 1},  {0x0102, 3, 1, 8},
                         {0x0103, 3, 1, 1},      {0x0106, 3, 1, 1},  {0x010f, 2, quint32(make.size()), makeAt},
                         {0x0111, 4, 1, pixelAt}, {0x0115, 3, 1, 1}, {0x0116, 3, 1, 1},
                         {0x0117, 4, 1, 1},      {0x0132, 2, 20, whenAt}};
    QList<Entry> page = {{0x0100, 3, 1, 1}, {0x0101, 3, 1, 1}, {0x0102, 3, 1, 8},
                         {0x0103, 3, 1, 1}, {0x0106, 3, 1, 1}, {0x0111, 4, 1, pixelAt},
                         {0x0115, 3, 1, 1}, {0x0116, 3, 1, 1}, {0x0117, 4, 1, 1}};
    QList<Entry>& holder = secondPage ? page : list;
    if (tag == 279)
        holder.removeIf([](const Entry& e) { return e.tag == 0x0117; });
    holder.append(longOne);
    std::sort(holder.begin(), holder.end(), byTag);
    QByteArray b("II*\0", 4);
    le32(b, 8);
    b += ifd(list);
    b += make;
    b += when;
    b.append("\x80\0", 2);
    if (secondPage) {
        // IFD0 links to the page's directory.
        const qsizetype link = 8 + 2 + 12 * entries;
        b[link] = char(pageAt & 0xFF);
        b[link + 1] = char((pageAt >> 8) & 0xFF);
        b += ifd(page);
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(b) != b.size())
        return false;
    if (pastEnd)
        return true;
    if (sparse)
        return f.write(lead) == lead.size() && f.resize(qint64(end + bytes));
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (quint64 done = 0; done < bytes;) {
        const quint64 n = std::min<quint64>(quint64(chunk.size()), bytes - done);
        for (quint64 i = 0; i < n; ++i)
            chunk[qsizetype(i)] = char((done + i) & 0xFF);
        if (done == 0)
            std::copy(lead.cbegin(), lead.cbegin() + std::min<qsizetype>(lead.size(), qsizetype(n)), chunk.begin());
        if (f.write(chunk.constData(), qint64(n)) != qint64(n))
            return false;
        done += n;
    }
    return true;
}

// A 1x1 grey TIFF (Make "Kesto") whose first directory is followed by `directories` - 1
// directories of one entry each (NewSubfileType: a page), each linking to the next:
// `directories` in all, 18 bytes each. The last links to none or, when `loopTo` is 0 or
// more, back to the directory of that number (0 the first). With `pages`, every later
// directory is a page of the same pixel (the picture's entries, 126 bytes each).
inline QByteArray chainTiff(qint32 directories, qint32 loopTo = -1, bool pages = false)
{
    using namespace detail;
    const QByteArray make("Kesto\0", 6);
    const quint32 firstEntries = 10;
    const quint32 textsAt = 8 + 2 + 12 * firstEntries + 4;
    const quint32 pixelAt = textsAt + quint32(make.size());
    const quint32 chainAt = pixelAt + 2;
    const quint32 Link = 2 + 12 * (pages ? 9 : 1) + 4;
    const auto placeOf = [&](qint32 n) { return n == 0 ? 8u : chainAt + Link * quint32(n - 1); };
    QByteArray b("II*\0", 4);
    b.reserve(qsizetype(chainAt + Link * quint32(std::max(0, directories - 1))));
    le32(b, 8);
    QByteArray first = ifd({{0x0100, 3, 1, 1},
                            {0x0101, 3, 1, 1},
                            {0x0102, 3, 1, 8},
                            {0x0103, 3, 1, 1},
                            {0x0106, 3, 1, 1},
                            {0x010f, 2, quint32(make.size()), textsAt},
                            {0x0111, 4, 1, pixelAt},
                            {0x0115, 3, 1, 1},
                            {0x0116, 3, 1, 1},
                            {0x0117, 4, 1, 1}});
    const auto link = [&](QByteArray& dir, qint32 n) {
        // The directory of number n links to the next one, the end, or the loop's target.
        const qint32 to = n + 1 < directories ? n + 1 : loopTo;
        const quint32 at = to >= 0 ? placeOf(to) : 0;
        dir.chop(4);
        le32(dir, at);
    };
    link(first, 0);
    b += first;
    b += make;
    b.append("\x80\0", 2);
    const QList<Entry> page = {{0x0100, 3, 1, 1}, {0x0101, 3, 1, 1}, {0x0102, 3, 1, 8},
                               {0x0103, 3, 1, 1}, {0x0106, 3, 1, 1}, {0x0111, 4, 1, pixelAt},
                               {0x0115, 3, 1, 1}, {0x0116, 3, 1, 1}, {0x0117, 4, 1, 1}};
    for (qint32 n = 1; n < directories; ++n) {
        QByteArray dir = ifd(pages ? page : QList<Entry>{{0x00fe, 4, 1, 2}});
        link(dir, n);
        b += dir;
    }
    return b;
}

// A 1x4 grey TIFF whose directory names ImageWidth twice: first as a list of
// 16,777,473 LONG values (64 MiB, longer than the file, its first element 524,330),
// then as the picture's own width, 1.
inline QByteArray repeatedTagTiff()
{
    using namespace detail;
    const quint32 entries = 10;
    const quint32 listAt = 8 + 2 + 12 * entries + 4;
    const quint32 pixelsAt = listAt + 4;
    QByteArray b("II*\0", 4);
    le32(b, 8);
    b += ifd({{0x0100, 4, 16777473, listAt},
              {0x0100, 3, 1, 1},
              {0x0101, 3, 1, 4},
              {0x0102, 3, 1, 8},
              {0x0103, 3, 1, 1},
              {0x0106, 3, 1, 1},
              {0x0111, 4, 1, pixelsAt},
              {0x0115, 3, 1, 1},
              {0x0116, 3, 1, 4},
              {0x0117, 4, 1, 4}});
    le32(b, 524330);
    b.append("\x10\x50\x90\xd0", 4);
    return b;
}

} // namespace lumorihost::crafted
