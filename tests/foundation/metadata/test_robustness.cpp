// Robustness: a seeded generator mutates valid byte forms and valid JPEG and TIFF files
// (record lengths, ids and types; IFD entry counts, offsets, chains and sizes; APP1 and
// IPTC blocks; truncation) and every input goes through the readers. Each must return
// in bounded time without an exception escaping, and every lookup must give a value,
// Null or Empty, never a crash. The fuzz target fuzz/exif serves longer runs.

#include "tests/foundation/metadata/MetadataFixture.h"

#include "platform/imaging/Metadata.h"
#include "tests/common/TestSupport.h"
#include "tests/common/Allowance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <random>

using namespace metadatatest;
using grenlow::EXIFhandler;
using grenlow::IPTChandler;
namespace eb = grenlow::exifbytes;

namespace {

constexpr qint64 MaxMillisPerInput = testsupport::ChildProgramAllowanceMs; // a hang guard, not a speed goal

QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Every lookup of both handlers; none may throw.
void lookEverywhere(EXIFhandler& exif)
{
    for (const QString& key : exif.FieldNames()) {
        const QVariant v = exif.ExifValue(key);
        (void)v;
    }
    (void)exif.ExifTimestamp();
}

quint32 get32(const QByteArray& b, qsizetype at, bool little)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return little ? (p[0] | (p[1] << 8) | (p[2] << 16) | (quint32(p[3]) << 24))
                  : ((quint32(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
}

void put16(QByteArray& b, qsizetype at, quint16 v, bool little)
{
    if (at < 0 || at + 2 > b.size())
        return;
    b[at] = char(little ? v & 0xFF : v >> 8);
    b[at + 1] = char(little ? v >> 8 : v & 0xFF);
}

void put32(QByteArray& b, qsizetype at, quint32 v, bool little)
{
    if (at < 0 || at + 4 > b.size())
        return;
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(little ? (v >> (8 * i)) & 0xFF : (v >> (8 * (3 - i))) & 0xFF);
}

// The TIFF structure inside a file: where its header starts (0 for TIFF, after "Exif\0\0"
// for JPEG), its byte order, and the first IFD's place.
struct Tiff {
    qsizetype base = -1;
    bool little = true;
    qsizetype ifd0 = -1;
};

Tiff findTiff(const QByteArray& file)
{
    Tiff t;
    qsizetype at = file.startsWith("II*") || file.startsWith("MM") ? 0 : file.indexOf(QByteArray("Exif\0\0", 6));
    if (at < 0)
        return t;
    if (at > 0)
        at += 6;
    t.base = at;
    t.little = file.mid(at, 2) == "II";
    t.ifd0 = at + qsizetype(get32(file, at + 4, t.little));
    return t;
}

// One structural mutation of a JPEG or TIFF file.
QByteArray mutateFile(const QByteArray& valid, std::mt19937& rng)
{
    QByteArray b = valid;
    const Tiff t = findTiff(b);
    const int kind = int(rng() % 10);
    auto entry = [&](int i) { return t.ifd0 + 2 + 12 * i; };
    switch (kind) {
    case 0: // IFD entry count far beyond the data
        put16(b, t.ifd0, quint16(0xFFFF - rng() % 16), t.little);
        break;
    case 1: // a value offset past the end
        put32(b, entry(int(rng() % 8)) + 8, quint32(b.size() + rng() % 100000), t.little);
        break;
    case 2: // a value offset into its own IFD
        put32(b, entry(int(rng() % 8)) + 8, quint32(t.ifd0 - t.base + 2), t.little);
        break;
    case 3: { // the IFD chain loops back to the first IFD
        const quint16 n = quint16(get32(b, t.ifd0, t.little) >> (t.little ? 0 : 16));
        put32(b, t.ifd0 + 2 + 12 * qsizetype(n), quint32(t.ifd0 - t.base), t.little);
        break;
    }
    case 4: // a count whose size overflows 32 bits (LONG x 0x40000001)
        put16(b, entry(int(rng() % 8)) + 2, 4, t.little);
        put32(b, entry(int(rng() % 8)) + 4, 0x40000001u + rng() % 4, t.little);
        break;
    case 5: { // a truncated or lying APP1 length
        const qsizetype app1 = b.indexOf("\xFF\xE1");
        if (app1 >= 0)
            put16(b, app1 + 2, quint16(rng() % 0x10000), false);
        break;
    }
    case 6: { // the IPTC block (Photoshop APP13) lies about its size or is cut
        const qsizetype app13 = b.indexOf("\xFF\xED");
        if (app13 >= 0) {
            if (rng() % 2)
                put16(b, app13 + 2, quint16(rng() % 0x10000), false);
            else
                b.truncate(app13 + 4 + qsizetype(rng() % 64));
        }
        const qsizetype dataset = b.indexOf("\x1C\x02\x78");
        if (dataset >= 0)
            put16(b, dataset + 3, quint16(0x8000 | (rng() % 0x8000)), false);
        break;
    }
    case 7: // truncation
        b.truncate(qsizetype(rng() % quint32(b.size())));
        break;
    case 8: // random bytes in the metadata
        for (int i = 0; i < 8; ++i)
            b[qsizetype(rng() % quint32(std::min<qsizetype>(b.size(), 4096)))] = char(rng());
        break;
    default: // a wrong type code on some entries
        for (int i = 0; i < 4; ++i)
            put16(b, entry(int(rng() % 12)) + 2, quint16(rng() % 20), t.little);
        break;
    }
    return b;
}

QByteArray mutateForm(const QByteArray& valid, std::mt19937& rng)
{
    QByteArray b = valid;
    if (b.isEmpty())
        return b;
    const qsizetype at = qsizetype(rng() % quint32(b.size()));
    switch (rng() % 7) {
    case 0: b[at] = char(rng() % 5); break;                    // lengths 0-4
    case 1: b[at] = char(0xFF); break;                          // 255 / past the end
    case 2: if (at + 2 < b.size()) { b[at] = 0; b[at + 1] = char(0xFF); b[at + 2] = char(0xFF); } break; // 0xFFFF
    case 3: b[at] = char(uchar(b[at]) | 0x80); break;           // sign bit set
    case 4: b[at] = char(7 + rng() % 249); break;               // unknown type codes and more
    case 5: b.truncate(at); break;
    default: b.insert(at, char(rng())); break;
    }
    return b;
}

} // namespace

TEST(Robustness, MutatedByteForms)
{
    testsupport::RecordingServices s;
    EXIFhandler h;
    h.SetApplicationContext(&s);
    imaging::ImageControl control;
    ASSERT_TRUE(lumorihost::writeSamplePicture(picturePath("valid.jpg")));
    ASSERT_TRUE(h.GetExifObject(control, picturePath("valid.jpg")));
    const QByteArray valid = h.ExifByteArray();
    ASSERT_GT(valid.size(), 500);
    // Truncation at every offset.
    for (qsizetype n = 0; n <= valid.size(); ++n) {
        h.ExifByteArray(valid.left(n));
        lookEverywhere(h);
    }
    std::mt19937 rng(20261212);
    for (int i = 0; i < 2000; ++i) {
        QElapsedTimer timer;
        timer.start();
        QByteArray m = valid;
        for (int k = 1 + int(rng() % 3); k > 0; --k)
            m = mutateForm(m, rng);
        h.ExifByteArray(m);
        lookEverywhere(h);
        ASSERT_LT(timer.elapsed(), MaxMillisPerInput) << "input " << i;
    }
}

TEST(Robustness, MutatedJpegAndTiffFiles)
{
    std::mt19937 rng(1212);
    const QString jpeg = picturePath("valid.jpg"), tiff = picturePath("valid.tif");
    ASSERT_TRUE(lumorihost::writeSamplePicture(jpeg));
    ASSERT_TRUE(lumorihost::writeSamplePicture(tiff, "TIFF"));
    const QByteArray files[2] = {readAll(jpeg), readAll(tiff)};
    ASSERT_GE(findTiff(files[0]).base, 0);
    ASSERT_EQ(findTiff(files[1]).base, 0);
    // In memory: thousands of inputs straight into the comment reader.
    imaging::CommentValues values;
    for (int i = 0; i < 3000; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray m = mutateFile(files[i % 2], rng);
        (void)imaging::readCommentsFromMemory(reinterpret_cast<const uchar*>(m.constData()), m.size(), values);
        ASSERT_LT(timer.elapsed(), MaxMillisPerInput) << "input " << i;
    }
    // Through the handlers and the control, as files.
    testsupport::RecordingServices s;
    EXIFhandler exif;
    IPTChandler iptc;
    exif.SetApplicationContext(&s);
    iptc.SetApplicationContext(&s);
    imaging::ImageControl control;
    control.setEnableMethodErrors(true);
    for (int i = 0; i < 300; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QString path = picturePath(QStringLiteral("m%1.%2").arg(i).arg(i % 2 ? "tif" : "jpg"));
        testsupport::writeFile(path, mutateFile(files[i % 2], rng));
        exif.GetExifObject(control, path);
        lookEverywhere(exif);
        iptc.GetIPTCObject(control, path);
        for (const QString& key : iptc.FieldNames())
            (void)iptc.IPTCValue(key);
        EXPECT_TRUE(control.enableMethodErrors());
        QFile::remove(path);
        ASSERT_LT(timer.elapsed(), MaxMillisPerInput) << "file " << i;
    }
}

// Inputs that once failed, kept as fixtures (tests/fixtures/metadata).
TEST(Robustness, KnownBadFiles)
{
    const QString fixtures = testsupport::fixturePath(QStringLiteral("metadata"));
    ASSERT_FALSE(fixtures.isEmpty());
    const QStringList names = QDir(fixtures).entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    testsupport::RecordingServices s;
    EXIFhandler exif;
    IPTChandler iptc;
    exif.SetApplicationContext(&s);
    iptc.SetApplicationContext(&s);
    imaging::ImageControl control;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = fixtures + QLatin1Char('/') + name;
        imaging::FileInfo info;
        (void)control.fileInfo(path, info);
        exif.GetExifObject(control, path);
        lookEverywhere(exif);
        iptc.GetIPTCObject(control, path);
        (void)iptc.IPTCTimestamp();
    }
}
