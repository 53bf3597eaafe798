/*
 * Writes and reads the EXIF byte form. appendRecord encodes one value as a record with a short or
 * long length header and appends it to the form. findRecord walks the records from the start to
 * the first one with a given id and decodes its data back into the kinds appendRecord takes.
 * describeRecords lists each record's header for display. Every reader goes through recordAt,
 * which checks a record's bounds before any of its bytes are used and gives the offset of the next
 * record, so each walk stops at the first damaged record.
 */
#include "foundation/imageinfo/ExifByteForm.h"

#include "platform/scripting/TextStream.h"

#include <QList>

#include <algorithm>
#include <QStringList>

namespace grenlow::exifbytes {

namespace {

// The longest data part is 32767 less the four header bytes counted in L, so 32763; the long
// form's two extra bytes lie outside L.
constexpr qint32 MaxData = MaxRecordLength - 4;

// Little-endian numbers written in place.
char* put16le(char* w, quint16 v)
{
    w[0] = char(v & 0xFF);
    w[1] = char(v >> 8);
    return w + 2;
}

char* put32le(char* w, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        w[i] = char((v >> (8 * i)) & 0xFF);
    return w + 4;
}

// get16le and get32le read low byte first; callers cast the result to qint16 or qint32, so the
// bytes FF FF read back as -1.
quint16 get16le(const uchar* p) { return quint16(p[0] | (p[1] << 8)); }
quint32 get32le(const uchar* p) { return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24); }

// The record's position: start of data, data length, type, id; false when the record
// at r is shorter than its header or runs past the end. next: where the next begins.
struct Record {
    qsizetype data = 0;
    qsizetype length = 0;
    qint32 type = 0;
    qint32 id = 0;
    qsizetype next = 0;
};

// The first three bytes are checked before any is read, which covers the long form's two length
// bytes; a nonzero first byte is itself the short form's length.
bool recordAt(const uchar* b, qsizetype size, qsizetype r, Record& rec)
{
    if (size - r < 3)
        return false;
    const quint32 first = b[r];
    if (first != 0) { // short form: L, id high, id low, type, data
        const quint32 L = first;
        // L counts its own four header bytes, so an L of 1 to 3 would give a negative data length;
        // L must also fit in what is left of the array.
        if (L < 4 || qsizetype(L) > size - r)
            return false;
        rec.id = qint32((quint32(b[r + 1]) << 8) | b[r + 2]);
        rec.type = b[r + 3];
        rec.data = r + 4;
        rec.length = qsizetype(L) - 4;
        rec.next = r + qsizetype(L);
        return true;
    }
    // long form: 0, L high, L low, id high, id low, type, data; occupies L + 2 bytes
    const quint32 L = (quint32(b[r + 1]) << 8) | b[r + 2];
    // The same lower bound applies; all six header bytes must be present, and the record spans L +
    // 2 bytes, e.g. L = 304 covers 306 bytes from r.
    if (L < 4 || size - r < 6 || qsizetype(L) + 2 > size - r)
        return false;
    rec.id = qint32((quint32(b[r + 3]) << 8) | b[r + 4]);
    rec.type = b[r + 5];
    rec.data = r + 6;
    rec.length = qsizetype(L) - 4;
    rec.next = r + qsizetype(L) + 2;
    return true;
}

} // namespace

// ASCII and U+00A0..U+00FF keep their value as the byte; any other unit is looked up in high,
// where index k gives the byte 0x80 + k, and one not found gives "?".
QByteArray encodeWindows1252(const QString& text)
{
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // One byte per character at most: written in place, cut to what was written.
    QByteArray out(text.size(), Qt::Uninitialized);
    char* w = out.data();
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = in[i];
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            *w++ = char(c);
            continue;
        }
        char b = '?';
        for (int k = 0; k < 32; ++k)
            if (high[k] == c) {
                b = char(0x80 + k);
                break;
            }
        // A high surrogate followed by a low one is one character outside the table, so both units
        // give a single "?"; a lone surrogate gives "?" too.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(in[i + 1]))
            ++i; // one character, one "?"
        *w++ = b;
    }
    out.truncate(w - out.constData());
    return out;
}

bool appendRecord(QByteArray& form, qint32 tagId, const QVariant& value)
{
    QByteArray data;
    char fixed[4];
    const char* bytes = fixed;
    qsizetype size = 0;
    qint32 type = -1;
    const QMetaType mt = value.metaType();
    if (mt == QMetaType::fromType<QString>()) {
        type = Text;
        data = encodeWindows1252(value.toString());
    } else if (mt == QMetaType::fromType<uchar>()) {
        type = Byte;
        fixed[0] = char(value.value<uchar>());
        size = 1;
    } else if (mt == QMetaType::fromType<QByteArray>()) {
        type = Bytes;
        data = value.toByteArray();
    } else if (mt == QMetaType::fromType<qint16>()) {
        type = Int16;
        put16le(fixed, quint16(value.value<qint16>()));
        size = 2;
    } else if (mt == QMetaType::fromType<QList<qint16>>()) {
        type = Int16s;
        const auto& l = *static_cast<const QList<qint16>*>(value.constData());
        // Lists are cut to whole elements: at most 16381 16-bit values, 32762 bytes.
        const qsizetype n = std::min<qsizetype>(l.size(), MaxData / 2);
        data.resize(n * 2);
        char* w = data.data();
        for (qsizetype i = 0; i < n; ++i)
            w = put16le(w, quint16(l[i]));
    } else if (mt == QMetaType::fromType<qint32>()) {
        type = Int32;
        put32le(fixed, quint32(value.value<qint32>()));
        size = 4;
    } else if (mt == QMetaType::fromType<QList<qint32>>()) {
        type = Int32s;
        const auto& l = *static_cast<const QList<qint32>*>(value.constData());
        // At most 8190 32-bit values, 32760 bytes.
        const qsizetype n = std::min<qsizetype>(l.size(), MaxData / 4);
        data.resize(n * 4);
        char* w = data.data();
        for (qsizetype i = 0; i < n; ++i)
            w = put32le(w, quint32(l[i]));
    } else {
        return false;
    }
    if (size == 0) { // the value's bytes are in data
        bytes = data.constData();
        // Text and byte arrays are cut at MaxData bytes, so L never exceeds MaxRecordLength.
        size = std::min<qsizetype>(data.size(), MaxData);
    }
    const quint32 L = quint32(size) + 4;
    char head[6];
    qsizetype headSize = 0;
    // Up to 251 data bytes take the one-byte header; longer data take the zero marker and a
    // two-byte length, e.g. 300 data bytes give 00 01 30.
    if (L < 256) {
        head[headSize++] = char(L);
    } else {
        head[headSize++] = '\0';
        head[headSize++] = char(L >> 8);
        head[headSize++] = char(L & 0xFF);
    }
    // Only the low 16 bits of tagId are stored, high byte first.
    head[headSize++] = char((tagId >> 8) & 0xFF);
    head[headSize++] = char(tagId & 0xFF);
    head[headSize++] = char(type);
    form.append(head, headSize);
    form.append(bytes, size);
    return true;
}

// Returns at the first record whose id matches, so a repeated id is served by its first record; a
// damaged record before the match ends the walk with No. A zero-length text record gives an empty
// string.
Found findRecord(const QByteArray& form, qint32 tagId, QVariant& out)
{
    const auto* b = reinterpret_cast<const uchar*>(form.constData());
    const qsizetype size = form.size();
    Record rec;
    for (qsizetype r = 0; recordAt(b, size, r, rec); r = rec.next) {
        if (rec.id != tagId)
            continue;
        const uchar* d = b + rec.data;
        const qsizetype n = rec.length;
        switch (rec.type) {
        case Text:
            out = scripting::decodeWindows1252(QByteArray(reinterpret_cast<const char*>(d), n));
            return Found::Yes;
        case Byte:
            if (n < 1)
                return Found::TooShort;
            out = QVariant::fromValue(uchar(d[0]));
            return Found::Yes;
        case Bytes:
            out = QByteArray(reinterpret_cast<const char*>(d), n);
            return Found::Yes;
        case Int16:
            if (n < 2)
                return Found::TooShort;
            out = QVariant::fromValue(qint16(get16le(d)));
            return Found::Yes;
        case Int16s: {
            QList<qint16> l;
            l.reserve(n / 2);
            // A trailing odd byte is ignored, and a zero-length list record gives an empty list,
            // not TooShort.
            for (qsizetype i = 0; i + 2 <= n; i += 2)
                l.append(qint16(get16le(d + i)));
            out = QVariant::fromValue(l);
            return Found::Yes;
        }
        case Int32:
            if (n < 4)
                return Found::TooShort;
            out = QVariant::fromValue(qint32(get32le(d)));
            return Found::Yes;
        case Int32s: {
            QList<qint32> l;
            l.reserve(n / 4);
            for (qsizetype i = 0; i + 4 <= n; i += 4)
                l.append(qint32(get32le(d + i)));
            out = QVariant::fromValue(l);
            return Found::Yes;
        }
        // An unknown type code still counts as a match: Yes with an Empty value.
        default:
            out = QVariant();
            return Found::Yes;
        }
    }
    return Found::No;
}

// Each entry is "id:type:length", e.g. "36867:0:19"; "stop at r" is added when the walk ends
// before the last byte, r being the offset of the first record that failed its checks.
QStringList describeRecords(const QByteArray& form)
{
    QStringList out;
    const auto* b = reinterpret_cast<const uchar*>(form.constData());
    Record rec;
    qsizetype r = 0;
    for (; recordAt(b, form.size(), r, rec); r = rec.next)
        out.append(QStringLiteral("%1:%2:%3").arg(rec.id).arg(rec.type).arg(rec.length));
    if (r < form.size())
        out.append(QStringLiteral("stop at %1").arg(r));
    return out;
}

} // namespace grenlow::exifbytes
