// Picture metadata through Exiv2: the comment values of a file and the comment slots of
// the imaging control. See Metadata.h for the numbering, the kinds and the Linux mapping.
#include "platform/imaging/Metadata.h"

#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/imaging/ImageControl.h"
#include "platform/imaging/PictureFormat.h"

#include <QList>
#include <QStringConverter>
#include <QStringList>
#include <QVarLengthArray>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace imaging {

// A file's identity: its name, device, inode, size, modification and change times.
struct FileIdentity {
    bool kept = false;
    QByteArray path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool matches(const QByteArray& name, const struct stat& st) const
    {
        return kept && path == name && device == st.st_dev && inode == st.st_ino && size == st.st_size
               && modified.tv_sec == st.st_mtim.tv_sec && modified.tv_nsec == st.st_mtim.tv_nsec
               && changed.tv_sec == st.st_ctim.tv_sec && changed.tv_nsec == st.st_ctim.tv_nsec;
    }
    void take(const QByteArray& name, const struct stat& st)
    {
        kept = true;
        path = name;
        device = st.st_dev;
        inode = st.st_ino;
        size = st.st_size;
        modified = st.st_mtim;
        changed = st.st_ctim;
    }
};

// The control's comment slots, the values of the last file read, and the facts that
// fileInfo gave last, each with the identity of its file.
struct MetadataState {
    // The slots: shared with a file's values as readComments left them (no copy), made
    // this state's own on the first change; null when every slot is Empty.
    std::shared_ptr<const CommentValues> slotValues;
    std::shared_ptr<CommentValues> ownSlotValues; // the slots, when they are this state's own
    FileIdentity file;
    qint32 code = 0; // result of the last file's read
    qint32 kind = MetadataNone; // its kind by content
    std::shared_ptr<const CommentValues> values;
    QByteArray bytes; // its bytes, when it was read whole (fileInfo reads them in place)
    FileIdentity infoFile;
    qint32 infoCode = 0;
    FileInfo info;

    CommentValues& writableSlots()
    {
        if (!ownSlotValues) {
            ownSlotValues = slotValues ? std::make_shared<CommentValues>(*slotValues) : std::make_shared<CommentValues>();
            slotValues = ownSlotValues;
        }
        return *ownSlotValues;
    }
};

namespace {

constexpr qint64 MaxListElements = MetadataMaxListElements;
constexpr qint64 MaxByteList = MetadataMaxValueBytes;

void muteExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

// EXIF (directory, tag) -> comment index; -1 for tags the control does not number.
qint32 exifIndex(ExifDirectory directory, quint16 tag)
{
    if (directory == ExifGps)
        return tag <= 0x1A ? 41 + tag : -1;
    if (directory == ExifImage) {
        switch (tag) {
        case 0x013b: return 0;  // Artist
        case 0x8298: return 1;  // Copyright
        case 0x0132: return 2;  // DateTime
        case 0x010e: return 3;  // ImageDescription
        case 0x013c: return 4;  // HostComputer
        case 0x010f: return 5;  // Make
        case 0x0110: return 6;  // Model
        case 0x010d: return 7;  // DocumentName
        case 0x011d: return 8;  // PageName
        case 0x0131: return 9;  // Software
        default: return -1;
        }
    }
    if (directory == ExifPhoto) {
        switch (tag) {
        case 0x9000: return 21; // ExifVersion
        case 0x9003: return 22; // DateTimeOriginal
        case 0x9004: return 23; // DateTimeDigitized
        case 0x9201: return 24; // ShutterSpeedValue
        case 0x9202: return 25; // ApertureValue
        case 0x9203: return 26; // BrightnessValue
        case 0x9204: return 27; // ExposureBiasValue
        case 0x9205: return 28; // MaxApertureValue
        case 0x9206: return 29; // SubjectDistance
        case 0x9207: return 30; // MeteringMode
        case 0x9208: return 31; // LightSource
        case 0x9209: return 32; // Flash
        case 0x920a: return 33; // FocalLength
        case 0x829a: return 34; // ExposureTime
        case 0x829d: return 35; // FNumber
        case 0x927c: return 36; // MakerNote
        case 0x9286: return 37; // UserComment
        case 0x9290: return 38; // SubSecTime
        case 0x9291: return 39; // SubSecTimeOriginal
        case 0x9292: return 40; // SubSecTimeDigitized
        case 0xa000: return 158; // FlashpixVersion
        case 0xa001: return 159; // ColorSpace
        case 0x8822: return 160; // ExposureProgram
        case 0x8824: return 161; // SpectralSensitivity
        case 0x8827: return 162; // ISOSpeedRatings
        case 0x8828: return 163; // OECF
        case 0xa004: return 164; // RelatedSoundFile
        case 0xa20b: return 165; // FlashEnergy
        case 0xa20c: return 166; // SpatialFrequencyResponse
        case 0xa20e: return 167; // FocalPlaneXResolution
        case 0xa20f: return 168; // FocalPlaneYResolution
        case 0xa214: return 169; // SubjectLocation
        case 0xa215: return 170; // ExposureIndex
        case 0xa217: return 171; // SensingMethod
        case 0xa300: return 172; // FileSource
        case 0xa301: return 173; // SceneType
        case 0xa302: return 174; // CFAPattern
        default: return -1;
        }
    }
    return -1;
}

// IPTC record 2 dataset -> comment index (181 to 226); -1 for others.
qint32 iptcIndex(quint16 dataset)
{
    static const quint16 datasets[46] = {0,  3,  4,  5,  7,  8,  10, 12, 15, 20, 22,  25,  26,  27,  30,  35,
                                         37, 38, 40, 42, 45, 47, 50, 55, 60, 62, 63,  65,  70,  75,  80,  85,
                                         90, 92, 95, 100, 101, 103, 105, 110, 115, 116, 118, 120, 122, 135};
    for (int i = 0; i < 46; ++i)
        if (datasets[i] == dataset)
            return 181 + i;
    return -1;
}

QByteArray rawBytes(const Exiv2::Value& v, Exiv2::ByteOrder order, qint64 limit)
{
    const long size = v.size();
    if (size <= 0)
        return {};
    QByteArray out(int(size), '\0');
    v.copy(reinterpret_cast<Exiv2::byte*>(out.data()), order);
    if (out.size() > limit)
        out.truncate(int(limit));
    return out;
}

qint32 clampRational(quint64& n, quint64& d)
{
    while (n > quint64(std::numeric_limits<qint32>::max()) || d > quint64(std::numeric_limits<qint32>::max())) {
        n >>= 1;
        d >>= 1;
    }
    return 0;
}

QVariant integers(const QList<qint64>& values)
{
    bool fits16 = true;
    for (qint64 v : values)
        if (v < -32768 || v > 32767)
            fits16 = false;
    if (values.size() == 1)
        return fits16 ? QVariant::fromValue(qint16(values[0])) : QVariant::fromValue(qint32(values[0]));
    if (fits16) {
        QList<qint16> l;
        l.reserve(values.size());
        for (qint64 v : values)
            l.append(qint16(v));
        return QVariant::fromValue(l);
    }
    QList<qint32> l;
    l.reserve(values.size());
    for (qint64 v : values)
        l.append(qint32(quint32(v)));
    return QVariant::fromValue(l);
}

QVariant exifValue(const Exiv2::Value& v, Exiv2::ByteOrder order)
{
    const qint64 count = std::min<qint64>(v.count(), MaxListElements);
    switch (v.typeId()) {
    case Exiv2::asciiString: {
        QByteArray b = rawBytes(v, order, MaxByteList);
        const int nul = b.indexOf('\0');
        if (nul >= 0)
            b.truncate(nul);
        return decodeMetadataText(b);
    }
    case Exiv2::unsignedByte:
    case Exiv2::signedByte:
        if (v.count() == 1 && v.size() == 1)
            return QVariant::fromValue(uchar(rawBytes(v, order, 1).at(0)));
        return rawBytes(v, order, MaxByteList);
    case Exiv2::undefined:
    case Exiv2::comment:
        return rawBytes(v, order, MaxByteList);
    case Exiv2::unsignedShort:
    case Exiv2::signedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedLong:
    case Exiv2::tiffIfd: {
        if (count <= 0)
            return {};
        const bool wide = v.typeId() == Exiv2::unsignedLong || v.typeId() == Exiv2::signedLong
                          || v.typeId() == Exiv2::tiffIfd;
        QList<qint64> values;
        values.reserve(count);
        for (qint64 i = 0; i < count; ++i)
            values.append(qint64(v.toLong(long(i))));
        if (wide) {
            if (count == 1)
                return QVariant::fromValue(qint32(quint32(values[0])));
            QList<qint32> l;
            for (qint64 x : values)
                l.append(qint32(quint32(x)));
            return QVariant::fromValue(l);
        }
        return integers(values);
    }
    case Exiv2::unsignedRational: {
        if (count <= 0)
            return {};
        QList<qint32> l;
        l.reserve(count * 2);
        const auto* ur = dynamic_cast<const Exiv2::URationalValue*>(&v);
        for (qint64 i = 0; i < count; ++i) {
            quint64 n = 0, den = 0;
            if (ur && i < qint64(ur->value_.size())) {
                n = ur->value_[size_t(i)].first;
                den = ur->value_[size_t(i)].second;
            } else {
                const Exiv2::Rational r = v.toRational(long(i));
                n = quint32(r.first);
                den = quint32(r.second);
            }
            clampRational(n, den);
            l.append(qint32(n));
            l.append(qint32(den));
        }
        return QVariant::fromValue(l);
    }
    case Exiv2::signedRational: {
        if (count <= 0)
            return {};
        QList<qint32> l;
        l.reserve(count * 2);
        for (qint64 i = 0; i < count; ++i) {
            const Exiv2::Rational r = v.toRational(long(i));
            l.append(r.first);
            l.append(r.second);
        }
        return QVariant::fromValue(l);
    }
    default:
        return {};
    }
}

// The EXIF values of the checked block, as Exiv2's TIFF decoder gives them, without
// building its key and datum for each: every entry's value read by Exiv2's value of the
// entry's type, in the block's byte order; of a repeated tag the first counts.
void readExifValues(const QByteArray& block, CommentValues& out)
{
    if (block.size() < 8)
        return;
    const Exiv2::ByteOrder order = block.at(0) == 'I' ? Exiv2::littleEndian : Exiv2::bigEndian;
    walkExifBlock(block, [&](ExifDirectory dir, quint16 tag, quint16 type, quint32 count, const uchar* bytes) {
        const qint32 index = exifIndex(dir, tag);
        if (index < 0 || out[size_t(index)].isValid())
            return; // the first of a repeated tag counts
        try {
            // Exiv2's decoder reads the user comment given as UNDEFINED as a comment.
            Exiv2::TypeId typeId = Exiv2::TypeId(type);
            if (dir == ExifPhoto && tag == 0x9286 && typeId == Exiv2::undefined)
                typeId = Exiv2::comment;
            Exiv2::Value::AutoPtr value = Exiv2::Value::create(typeId);
            const long size = long(Exiv2::TypeInfo::typeSize(Exiv2::TypeId(type)) * count);
            if (value->read(bytes, size, order) != 0)
                return;
            out[size_t(index)] = exifValue(*value, order);
        } catch (...) {
            out[size_t(index)] = QVariant();
        }
    });
}

// How Exiv2 reads an IPTC dataset: the type of its value, and whether it may repeat (of
// one that may not, the first value read is kept).
struct IptcKind {
    Exiv2::TypeId type = Exiv2::string;
    bool repeatable = true;
};

const IptcKind& iptcKind(quint8 record, quint8 dataset)
{
    using Table = std::array<std::array<IptcKind, 256>, 3>;
    static const std::unique_ptr<const Table> kinds = [] {
        auto t = std::make_unique<Table>();
        for (quint16 r = 1; r <= 2; ++r)
            for (quint16 d = 0; d < 256; ++d) {
                try {
                    (*t)[r][d] = {Exiv2::IptcDataSets::dataSetType(d, r), Exiv2::IptcDataSets::dataSetRepeatable(d, r)};
                } catch (...) {
                }
            }
        return std::unique_ptr<const Table>(std::move(t));
    }();
    static const IptcKind other;
    return record >= 1 && record <= 2 ? (*kinds)[record][dataset] : other;
}

// The IPTC values of the gathered datasets (the structure check's block), as Exiv2's
// IPTC parser and its values give them, without building its key and datum for each:
// the same walk (a block it would refuse gives no values), texts as they are, the other
// types read and copied out by Exiv2's value of that type (else read as text), and of a
// dataset that may not repeat only its first value.
void readIptcValues(const QByteArray& block, CommentValues& out)
{
    struct Taken {
        quint8 record;
        quint8 dataset;
        QByteArray bytes;
    };
    QVarLengthArray<Taken, 64> taken;
    std::array<std::array<bool, 256>, 3> seen {};
    const auto* p = reinterpret_cast<const uchar*>(block.constData());
    const uchar* const end = p + block.size();
    while (end - p >= 6) {
        if (*p++ != 0x1C)
            continue;
        const quint8 record = *p++;
        const quint8 dataset = *p++;
        quint64 length = 0;
        if (*p & 0x80) {
            quint32 sizeOfSize = ((quint32(p[0]) << 8) | p[1]) & 0x7FFF;
            if (sizeOfSize > 4)
                return; // refused whole
            p += 2;
            if (sizeOfSize > quint64(end - p))
                return;
            for (; sizeOfSize > 0; --sizeOfSize)
                length = (length << 8) | *p++;
        } else {
            length = (quint64(p[0]) << 8) | p[1];
            p += 2;
        }
        if (length > quint64(end - p))
            break; // cut off: nothing further is read
        const uchar* const data = p;
        p += length;
        if (!((record == 1 && dataset == 90) || (record == 2 && iptcIndex(dataset) >= 0)))
            continue; // not a value of the control's
        const IptcKind& kind = iptcKind(record, dataset);
        if (!kind.repeatable && seen[record][dataset])
            continue;
        QByteArray bytes;
        if (kind.type == Exiv2::string) {
            seen[record][dataset] = true;
            if (length > 0)
                bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(std::min<quint64>(length, MaxByteList)));
        } else {
            Exiv2::Value::AutoPtr value = Exiv2::Value::create(kind.type);
            int rc = value->read(data, long(length), Exiv2::bigEndian);
            if (rc == 1) {
                value = Exiv2::Value::create(Exiv2::string);
                rc = value->read(data, long(length), Exiv2::bigEndian);
            }
            if (rc != 0)
                continue;
            seen[record][dataset] = true;
            try {
                bytes = rawBytes(*value, Exiv2::bigEndian, MaxByteList);
            } catch (...) {
                continue;
            }
        }
        taken.append({record, dataset, std::move(bytes)});
    }

    bool utf8 = false;
    for (const Taken& t : taken)
        if (t.record == 1 && t.bytes == QByteArray("\x1b%G"))
            utf8 = true;
    std::array<QList<QByteArray>, CommentSlotCount> parts;
    for (const Taken& t : taken) {
        if (t.record != 2)
            continue;
        const qint32 index = iptcIndex(t.dataset);
        if (index == 181) { // record version: its bytes
            if (!out[181].isValid())
                out[181] = t.bytes;
            continue;
        }
        if (parts[size_t(index)].size() < MaxListElements)
            parts[size_t(index)].append(t.bytes);
    }
    for (int i = 182; i <= 226; ++i) {
        const auto& p = parts[size_t(i)];
        if (p.isEmpty())
            continue;
        if (p.size() == 1) { // one dataset: its text as it is
            out[size_t(i)] = decodeMetadataText(p.first(), utf8);
            continue;
        }
        QStringList texts;
        texts.reserve(p.size());
        for (const QByteArray& b : p)
            texts.append(decodeMetadataText(b, utf8));
        out[size_t(i)] = texts.join(QLatin1Char(';'));
    }
}

// Every comment value of what `check` gathers (the structure check of memory or of a
// file): Exiv2's values read only the checked blocks, never the file itself.
template <typename Check>
qint32 readBlocks(const Check& check, CommentValues& out)
{
    for (QVariant& v : out)
        v = QVariant();
    muteExiv2();
    try {
        MetadataBlocks blocks;
        const qint32 code = check(blocks);
        if (code != Ok)
            return code;
        readExifValues(blocks.exif, out);
        readIptcValues(blocks.iptc, out);
        if (!blocks.makerNote.isNull())
            out[36] = blocks.makerNote;
        return Ok;
    } catch (const std::bad_alloc&) {
        for (QVariant& v : out)
            v = QVariant();
        return ErrNoMemory;
    } catch (...) {
        // Exiv2 gives up on damaged data: what it had read is not trusted.
        for (QVariant& v : out)
            v = QVariant();
        return ErrUnreadable;
    }
}

// Opens a regular file without blocking; -1 (and errno) otherwise.
int openRegular(const QByteArray& path, struct stat& st)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

constexpr off_t MaxReadWhole = 256 * 1024; // smaller files are read whole, larger ones by their parts

qint32 kindOfHead(const uchar* p, qint64 size)
{
    if (detail::pictureFormat(reinterpret_cast<const char*>(p), size) == detail::PictureFormat::Jpeg)
        return MetadataJpeg;
    if (size >= 4 && (std::memcmp(p, "II*\0", 4) == 0 || std::memcmp(p, "MM\0*", 4) == 0))
        return MetadataTiff;
    return MetadataNone;
}

// Every comment value of the open file, its kind by content, and its bytes when it is
// small enough to be read whole (else they are left null, and only the parts the check
// needs are read).
qint32 readFile(int fd, const struct stat& st, CommentValues& values, qint32& kind, QByteArray& bytes)
{
    kind = MetadataNone;
    bytes = QByteArray();
    if (st.st_size <= 0) {
        for (QVariant& v : values)
            v = QVariant();
        return ErrUnreadable;
    }
    if (st.st_size <= MaxReadWhole) {
        QByteArray buffer(qsizetype(st.st_size), Qt::Uninitialized);
        qsizetype got = 0;
        while (got < buffer.size()) {
            const ssize_t n = ::pread(fd, buffer.data() + got, size_t(buffer.size() - got), off_t(got));
            if (n <= 0)
                break;
            got += n;
        }
        buffer.truncate(got);
        const auto* data = reinterpret_cast<const uchar*>(buffer.constData());
        kind = kindOfHead(data, got);
        const qint32 code =
            got > 0 ? readBlocks([&](MetadataBlocks& blocks) { return checkMetadataBlocks(data, got, blocks); },
                                 values)
                    : readCommentsFromMemory(data, got, values);
        if (got == qsizetype(st.st_size))
            bytes = std::move(buffer);
        return code;
    }
    // Only JPEG and TIFF are read: of other files nothing more than their head.
    uchar head[4];
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    kind = got > 0 ? kindOfHead(head, got) : MetadataNone;
    if (kind == MetadataNone) {
        for (QVariant& v : values)
            v = QVariant();
        return ErrUnreadable;
    }
    return readBlocks([&](MetadataBlocks& blocks) { return checkMetadataFile(fd, qint64(st.st_size), blocks); },
                      values);
}

} // namespace

QString decodeMetadataText(const QByteArray& bytes, bool forceUtf8)
{
    if (forceUtf8)
        return QString::fromUtf8(bytes);
    if (std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(bytes); // ASCII: the same in every reading
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError())
        return s;
    // Windows-1252: Latin-1 except 0x80-0x9F.
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    s.resize(bytes.size());
    for (int i = 0; i < bytes.size(); ++i) {
        const uchar c = uchar(bytes[i]);
        s[i] = (c >= 0x80 && c < 0xA0) ? QChar(high[c - 0x80]) : QChar(c);
    }
    return s;
}

qint32 metadataKindOfBytes(const QByteArray& head)
{
    return kindOfHead(reinterpret_cast<const uchar*>(head.constData()), head.size());
}

qint32 metadataFileKind(const QString& path)
{
    struct stat st {};
    const int fd = openRegular(fsname::encode(path), st);
    if (fd < 0)
        return MetadataNone;
    char head[4];
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    return n > 0 ? metadataKindOfBytes(QByteArray(head, int(n))) : MetadataNone;
}

qint32 readCommentsFromMemory(const uchar* data, qint64 size, CommentValues& out)
{
    if (!data || size <= 0 || size > std::numeric_limits<long>::max()) {
        for (QVariant& v : out)
            v = QVariant();
        return ErrUnreadable;
    }
    return readBlocks([&](MetadataBlocks& blocks) { return checkMetadataBlocks(data, size, blocks); }, out);
}

namespace {

// Makes the kept values those of the file at `bytes`: compares the file's identity with
// the values kept (one stat of the path, or for a file not kept its open and fstat) and
// reads the file again when it is another or changed. Returns the code of the values
// (ErrFileUnavailable when the file cannot be opened); `identity`, when given, gets
// the identity compared (the file's stat then).
qint32 refresh(MetadataState& m, const QByteArray& bytes, struct stat* identity = nullptr)
{
    struct stat current {};
    if (m.file.kept && m.file.path == bytes && ::stat(bytes.constData(), &current) == 0 && S_ISREG(current.st_mode)
        && m.file.matches(bytes, current)) {
        if (identity)
            *identity = current;
        return m.code;
    }
    struct stat st {};
    const int fd = openRegular(bytes, st);
    if (fd < 0) {
        m.file.kept = false;
        m.values.reset();
        m.bytes = QByteArray();
        return ErrFileUnavailable;
    }
    if (!m.file.matches(bytes, st)) {
        m.file.kept = false;
        auto values = std::make_shared<CommentValues>();
        m.code = readFile(fd, st, *values, m.kind, m.bytes);
        m.values = std::move(values);
        m.file.take(bytes, st);
    }
    ::close(fd);
    if (identity)
        *identity = st;
    return m.code;
}

} // namespace

MetadataState& ImageControl::metadataState()
{
    if (!metadata_)
        metadata_ = std::make_shared<MetadataState>();
    return *metadata_;
}

qint32 ImageControl::metadataKind(const QString& path)
{
    MetadataState& m = metadataState();
    return refresh(m, fsname::encode(path)) == ErrFileUnavailable ? qint32(MetadataNone) : m.kind;
}

QVariant ImageControl::readComment(const QString& path, qint32 page, qint32 index)
{
    (void)page; // the first page is read
    MetadataState& m = metadataState();
    // The calls for one file's indexes come in a burst: the file is parsed once, and each
    // later call only compares the file's identity (a stat, no open) with the values kept.
    const qint32 code = refresh(m, fsname::encode(path));
    if (code != Ok) {
        if (methodErrors_)
            automation::raise(code, QStringLiteral("ReadComment"), codeDescription(code));
        return {};
    }
    if (index < 0 || index >= CommentSlotCount)
        return {};
    const QVariant value = (*m.values)[size_t(index)];
    if (value.isValid() || (m.slotValues && (*m.slotValues)[size_t(index)].isValid()))
        m.writableSlots()[size_t(index)] = value;
    return value;
}

qint32 ImageControl::readComments(const QString& path, qint32 page, std::shared_ptr<const CommentValues>& values)
{
    (void)page; // the first page is read
    values.reset();
    MetadataState& m = metadataState();
    const qint32 code = refresh(m, fsname::encode(path));
    if (code != Ok) {
        if (methodErrors_)
            automation::raise(code, QStringLiteral("ReadComment"), codeDescription(code));
        return code;
    }
    // Every slot now shows the file's values: shared, copied only when a slot changes.
    m.slotValues = m.values;
    m.ownSlotValues.reset();
    values = m.values;
    return Ok;
}

qint32 ImageControl::readMetadata(const QString& path, qint32& kind, qint32& infoCode, FileInfo& info,
                                  std::shared_ptr<const CommentValues>& values)
{
    values.reset();
    info = FileInfo();
    MetadataState& m = metadataState();
    const QByteArray bytes = fsname::encode(path);
    struct stat st {};
    const qint32 code = refresh(m, bytes, &st);
    if (code == ErrFileUnavailable) {
        kind = MetadataNone;
        infoCode = ErrFileUnavailable;
        return code;
    }
    kind = m.kind;
    if (kind == MetadataNone || code != Ok) {
        // No values to serve: the readers stop here whatever the facts would be, so the
        // picture's reader is not asked (a JPEG without a scan would be read to its end).
        infoCode = kind == MetadataNone ? qint32(ErrUnreadable) : code;
        return code;
    }
    // The facts of the file under the identity just compared: no second look at the path.
    infoCode = fileInfoOf(path, bytes, &st, info);
    values = m.values;
    return code;
}

qint32 ImageControl::fileInfo(const QString& path, FileInfo& info)
{
    // Asked again of the same unchanged file (the metadata readers ask before each
    // read), the facts kept answer after one stat.
    const QByteArray bytes = fsname::encode(path);
    struct stat st {};
    const bool regular = !path.isEmpty() && ::stat(bytes.constData(), &st) == 0 && S_ISREG(st.st_mode);
    return result(fileInfoOf(path, bytes, regular ? &st : nullptr, info));
}

qint32 ImageControl::fileInfoOf(const QString& path, const QByteArray& bytes, const struct stat* st, FileInfo& info)
{
    MetadataState& m = metadataState();
    if (st && m.infoFile.matches(bytes, *st)) {
        info = m.info;
        return m.infoCode;
    }
    m.infoFile.kept = false;
    // The bytes of the file whose values were just read, while it is unchanged, are read
    // in place of the file.
    const bool same = st && m.file.matches(bytes, *st);
    const QByteArray* kept = same && !m.bytes.isNull() ? &m.bytes : nullptr;
    const bool errors = methodErrors_;
    methodErrors_ = false;
    qint32 code = Ok;
    try {
        code = readFileInfo(path, info, kept);
    } catch (...) {
        methodErrors_ = errors;
        throw;
    }
    methodErrors_ = errors;
    if (st && code != ErrFileUnavailable) {
        m.infoFile.take(bytes, *st);
        m.infoCode = code;
        m.info = info;
    }
    return code;
}

QVariant ImageControl::comment(qint32 index) const
{
    if (!metadata_ || !metadata_->slotValues || index < 0 || index >= CommentSlotCount)
        return {};
    return (*metadata_->slotValues)[size_t(index)];
}

void ImageControl::setComment(qint32 index, const QVariant& value)
{
    if (index < 0 || index >= CommentSlotCount)
        return;
    MetadataState& m = metadataState();
    if (!value.isValid() && (!m.slotValues || !(*m.slotValues)[size_t(index)].isValid()))
        return; // Empty already
    m.writableSlots()[size_t(index)] = value;
}

void ImageControl::clearComments()
{
    if (!metadata_)
        return;
    metadata_->slotValues.reset();
    metadata_->ownSlotValues.reset();
}

} // namespace imaging

#pragma GCC diagnostic pop
