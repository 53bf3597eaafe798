// Metadata reading, side by side with Exiv2 itself reading the same keys, and the files
// built to stall a reader.
//
//   bench_metadata [--metadata-pictures DIR] [--metadata-count N] [--rounds R]
//                  [--crafted-runs K] [--no-crafted] [--no-peers]
//                  (other arguments are ignored)
//   bench_metadata --read-one FILE   (the child that reads one file; see below)
//   bench_metadata --load-one FILE   (the child that loads one file whole)
//   bench_metadata --thumb-one FILE  (the child that loads one file for a thumbnail)
//   bench_metadata --profile lumori|bare [--metadata-pictures DIR] [--metadata-count N]
//                  (one side alone over the sample JPEGs, timed on its second
//                  pass, for a profiler)
//
// Ordinary files, generated once into DIR (kept between runs) and read into the page
// cache: N small JPEGs with the full EXIF, GPS and IPTC sample set, and N camera-like
// JPEGs that also carry a Canon maker note. Per file:
// - lumori: EXIFhandler.GetExifObject, every ExifValue and ExifTimestamp, then
//   IPTChandler.GetIPTCObject, every IPTCValue and IPTCTimestamp;
// - bare Exiv2: ImageFactory::open and readMetadata, then the value of each of the same
//   keys (the 70 EXIF and 46 IPTC ones the handlers serve) copied out;
// - exiv2 -pa: the command-line tool printing every value, 200 files per run.
// The sides run interleaved, the order rotating from round to round, for R rounds (at
// least 5); each figure is the median of the rounds with their range, and each ratio
// the median (and range) of the rounds' ratios. Goal: lumori within 1.35x of bare Exiv2.
// The first line names the machine and its load; each figure its rounds.
//
// Crafted files (DIR/crafted): a TIFF whose Canon maker note holds 19 array records
// sharing one block (1, 4 and 64 MiB), a JPEG with 16 MiB of IPTC keywords over APP13
// segments, one with a 64 MiB caption, a PNG carrying the 1 MiB TIFF as EXIF, a 137 KiB
// TIFF whose directories repeat one tag hundreds of times, each repeat 16,384 doubles
// at one shared place (about 96 MiB at their word), the JPEG form of that shape, a
// sparse 2 GiB JPEG with no scan (20 bytes of data, the rest a hole), JPEGs with 8,000
// and 50,000 empty comment segments before the frame, 50,000 of them alone between the
// start and the end, a JPEG with 200 MB of fill bytes before its first marker, sparse
// JPEGs of 64 KiB comment segments (their contents holes) followed by the picture:
// 4,095 of them before a 64 x 48 picture (256 MiB, 16 MB on disk), the same after one
// stray byte (which the decoder passes over), and 32,767 (2 GiB, 128 MB on disk), a PNG
// of 16 zTXt chunks that inflate to 7.9 MB each (126 KB), an MNG of 4 zTXt chunks that
// inflate to 64 MiB each (261 KB), PNGs of 256 x 192 pixels whose picture data chunks
// alternate 70,000 times with text chunks of a few bytes (2.2 MB) or with zTXt chunks
// that inflate to 8 MiB (570 MB), and an MNG with four private chunks of 64 MiB
// (holes).
// Each is read K times by a child process (this program with --read-one) doing the
// whole lumori read above plus ExifTimestampFromFile, and reports its read time and
// its own peak resident memory (the first line: an ordinary sample, for the child's own
// size); each is also loaded K times by a child as the thumbnail grid loads a picture
// (ImageControl::load, --thumb-one with the grid's box of 160 x 120 pixels) and as the
// full-screen view loads it (--load-one, whole), its time, peak memory and result
// beside. Goal: every file answers in under 1 s and 256 MB. The crafted TIFFs:
// one-pixel pictures with one long value, a
// private tag of 256 MiB and 1 GiB (holes) and of 32 MiB (written out; layered pictures
// keep their layers in such a tag), a 256 MiB description and a 256 MiB table of strip
// lengths (holes), and a private tag placed beyond the end of the file; a picture
// followed by a chain of 20,000 and of 65,535 one-entry directories (1.2 MB), and the
// longer one looping back to its first; and a directory that names ImageWidth twice,
// first as a list of 16,777,473 values. Then the host itself on each file (--host PATH,
// else lumori-host beside this program): `lumori-host --exif FILE`, `--info FILE` and
// `--offscreen --grid FOLDER --screenshot SHOT` of a folder holding the file alone (the
// thumbnail grid's first page), timed whole with their peak resident memory (GNU time);
// the same goal. Bare
// Exiv2 is not run on them (1 MiB of maker note took it 8 s and 1.4 GB).
// Nothing here passes or fails.

#include "bench/common/BenchSupport.h"
#include "bench/common/PeakMemory.h"
#include "foundation/imageinfo/EXIFhandler.h"
#include "foundation/imageinfo/IPTChandler.h"
#include "host/CraftedMetadata.h"
#include "host/ExifSample.h"
#include "platform/imaging/ImageControl.h"
#include "platform/imaging/Metadata.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

extern char** environ;

namespace {

// ---- figures ----

struct Spread {
    double median = 0, low = 0, high = 0;
};

Spread spread(std::vector<double> v)
{
    Spread s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    s.low = v.front();
    s.high = v.back();
    return s;
}

QString shown(const Spread& s, int decimals)
{
    return QStringLiteral("%1 (%2-%3)").arg(s.median, 0, 'f', decimals).arg(s.low, 0, 'f', decimals).arg(s.high, 0, 'f', decimals);
}

// ---- ordinary files ----

// The camera-like maker note: Canon's camera settings, shot information and file
// information records, its colour data and a few texts (about 4 KiB, as a camera writes).
void fillCameraMetadata(Exiv2::ExifData& exif, Exiv2::IptcData& iptc, int seed)
{
    lumorihost::fillSampleMetadata(exif, iptc, seed);
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Image.Model"] = "Canon EOS 10D";
    char key[64];
    const struct {
        const char* group;
        int count;
    } records[] = {{"CanonCs", 48}, {"CanonSi", 34}, {"CanonFi", 20}, {"CanonPi", 12}};
    for (const auto& r : records)
        for (int t = 1; t <= r.count; ++t) {
            std::snprintf(key, sizeof key, "Exif.%s.0x%04x", r.group, t);
            lumorihost::exifSet(exif, key, Exiv2::unsignedShort, std::to_string((t * 7 + seed) % 300));
        }
    std::string colour;
    for (int i = 0; i < 700; ++i)
        colour += std::to_string((i * 13 + seed) % 4096) + ' ';
    lumorihost::exifSet(exif, "Exif.Canon.0x4001", Exiv2::unsignedShort, colour);
    exif["Exif.Canon.ImageType"] = "IMG:EOS 10D JPEG";
    exif["Exif.Canon.FirmwareVersion"] = "Firmware Version 2.0.0";
    exif["Exif.Canon.OwnerName"] = "Oren Quillby";
    lumorihost::exifSet(exif, "Exif.Canon.ModelID", Exiv2::unsignedLong, "2147484007");
}

QStringList ensureSamples(const QString& dir, const QString& prefix, int count, bool camera)
{
    QDir().mkpath(dir);
    QStringList files;
    int made = 0;
    for (int i = 0; i < count; ++i) {
        const QString path = dir + u'/' + prefix + QStringLiteral("%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        if (!QFile::exists(path)) {
            const bool ok =
                camera ? lumorihost::writeMetadataPicture(
                             path, "JPG", [i](Exiv2::ExifData& e, Exiv2::IptcData& p) { fillCameraMetadata(e, p, i); },
                             320, i)
                       : lumorihost::writeSamplePicture(path, "JPG", i, 320);
            if (!ok)
                std::fprintf(stderr, "bench_metadata: could not write %s\n", qPrintable(path));
            ++made;
        }
        files << path;
    }
    if (made)
        std::printf("made %d sample pictures in %s\n", made, qPrintable(dir));
    return files;
}

// The whole lumori read of one file; the number of values served.
struct Lumori {
    bench::QuietServices services;
    grenlow::EXIFhandler exif;
    grenlow::IPTChandler iptc;
    imaging::ImageControl control;
    QStringList exifKeys, iptcKeys;

    Lumori()
    {
        exif.SetApplicationContext(&services);
        iptc.SetApplicationContext(&services);
        exifKeys = exif.FieldNames();
        iptcKeys = iptc.FieldNames();
    }

    long read(const QString& f)
    {
        long values = 0;
        exif.GetExifObject(control, f);
        for (const QString& k : exifKeys)
            values += exif.ExifValue(k).isNull() ? 0 : 1;
        (void)exif.ExifTimestamp();
        iptc.GetIPTCObject(control, f);
        for (const QString& k : iptcKeys)
            values += iptc.IPTCValue(k).isNull() ? 0 : 1;
        (void)iptc.IPTCTimestamp();
        return values;
    }
};

// Bare Exiv2 reading the keys the handlers serve: the EXIF tags of their rows (by
// directory and tag) and the 46 IPTC datasets of record 2.
class Bare {
public:
    explicit Bare(const grenlow::EXIFhandler& exif)
    {
        const int image = Exiv2::ExifKey("Exif.Image.Make").ifdId();
        const int photo = Exiv2::ExifKey("Exif.Photo.FNumber").ifdId();
        const int gps = Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude").ifdId();
        for (const grenlow::ExifTagEntry& row : exif.ExifTable()) {
            const qint32 i = row.CommentIndex;
            if (i >= 0 && i <= 9) {
                static const quint16 tags[10] = {0x013b, 0x8298, 0x0132, 0x010e, 0x013c,
                                                 0x010f, 0x0110, 0x010d, 0x011d, 0x0131};
                wanted_.push_back({image, tags[i]});
            } else if (i >= 41 && i <= 67) {
                wanted_.push_back({gps, quint16(i - 41)});
            } else if (const quint16 tag = photoTag(i)) {
                wanted_.push_back({photo, tag});
            }
        }
        std::sort(wanted_.begin(), wanted_.end());
        static const quint16 datasets[46] = {0,  3,  4,  5,  7,  8,  10, 12, 15, 20, 22,  25,  26,  27,  30,  35,
                                             37, 38, 40, 42, 45, 47, 50, 55, 60, 62, 63,  65,  70,  75,  80,  85,
                                             90, 92, 95, 100, 101, 103, 105, 110, 115, 116, 118, 120, 122, 135};
        datasets_.assign(std::begin(datasets), std::end(datasets));
    }

    size_t exifKeys() const { return wanted_.size(); }

    long read(const QString& f)
    {
        long values = 0;
        try {
            Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(std::string(QFile::encodeName(f).constData()));
            image->readMetadata();
            const Exiv2::ByteOrder order =
                image->byteOrder() == Exiv2::invalidByteOrder ? Exiv2::littleEndian : image->byteOrder();
            for (const Exiv2::Exifdatum& d : image->exifData())
                if (std::binary_search(wanted_.begin(), wanted_.end(), std::pair<int, quint16>(d.ifdId(), d.tag())))
                    values += copyOut(d, order);
            for (const Exiv2::Iptcdatum& d : image->iptcData())
                if (d.record() == 2 && std::binary_search(datasets_.begin(), datasets_.end(), d.tag()))
                    values += copyOut(d, Exiv2::bigEndian);
        } catch (...) {
        }
        return values;
    }

private:
    static quint16 photoTag(qint32 index)
    {
        static const quint16 low[20] = {0x9000, 0x9003, 0x9004, 0x9201, 0x9202, 0x9203, 0x9204, 0x9205, 0x9206, 0x9207,
                                        0x9208, 0x9209, 0x920a, 0x829a, 0x829d, 0x927c, 0x9286, 0x9290, 0x9291, 0x9292};
        static const quint16 high[17] = {0xa000, 0xa001, 0x8822, 0x8824, 0x8827, 0x8828, 0xa004, 0xa20b, 0xa20c,
                                         0xa20e, 0xa20f, 0xa214, 0xa215, 0xa217, 0xa300, 0xa301, 0xa302};
        if (index >= 21 && index <= 40)
            return low[index - 21];
        if (index >= 158 && index <= 174)
            return high[index - 158];
        return 0;
    }

    template <typename Datum>
    long copyOut(const Datum& d, Exiv2::ByteOrder order)
    {
        const long size = d.size();
        if (size <= 0)
            return 0;
        buffer_.resize(size_t(size));
        d.copy(buffer_.data(), order);
        return 1;
    }

    std::vector<std::pair<int, quint16>> wanted_;
    std::vector<quint16> datasets_;
    std::vector<Exiv2::byte> buffer_;
};

double toolRound(const QString& tool, const QStringList& files)
{
    QElapsedTimer t;
    t.start();
    for (qsizetype at = 0; at < files.size(); at += 200) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(tool, QStringList{QStringLiteral("-pa")} + files.mid(at, 200));
        p.waitForFinished(-1);
    }
    return double(t.nsecsElapsed()) / 1e6;
}

double timed(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// One set of ordinary files: the sides interleaved, rotating their order by round.
void compareOrdinary(const QString& name, const QStringList& files, int rounds, const QString& exiv2tool)
{
    Lumori lumori;
    Bare bare(lumori.exif);
    struct Side {
        QString label;
        std::function<double()> round;
        std::vector<double> msPerFile;
    };
    long lumoriValues = 0, bareValues = 0;
    const double n = double(files.size());
    std::vector<Side> sides;
    sides.push_back({QStringLiteral("lumori (GetExifObject + GetIPTCObject + every value)"), [&] {
                         return timed([&] {
                             lumoriValues = 0;
                             for (const QString& f : files)
                                 lumoriValues += lumori.read(f);
                         });
                     }, {}});
    sides.push_back({QStringLiteral("bare Exiv2 (readMetadata + the same keys' values)"), [&] {
                         return timed([&] {
                             bareValues = 0;
                             for (const QString& f : files)
                                 bareValues += bare.read(f);
                         });
                     }, {}});
    if (!exiv2tool.isEmpty())
        sides.push_back({QStringLiteral("exiv2 -pa"), [&] { return toolRound(exiv2tool, files); }, {}});
    for (int r = 0; r < rounds; ++r)
        for (size_t k = 0; k < sides.size(); ++k) {
            Side& s = sides[(k + size_t(r)) % sides.size()];
            s.msPerFile.push_back(s.round() / n);
        }

    std::printf("metadata, %s: %d files (values served per round: lumori %ld, bare Exiv2 %ld of %zu EXIF + 46 "
                "IPTC keys); %d rounds interleaved, median (range) in ms per file\n",
                qPrintable(name), int(files.size()), lumoriValues, bareValues, bare.exifKeys(), rounds);
    for (const Side& s : sides)
        std::printf("  %-54s %s\n", qPrintable(s.label), qPrintable(shown(spread(s.msPerFile), 3)));
    for (size_t k = 1; k < sides.size(); ++k) {
        std::vector<double> ratios;
        for (int r = 0; r < rounds; ++r)
            ratios.push_back(sides[0].msPerFile[size_t(r)] / sides[k].msPerFile[size_t(r)]);
        const Spread s = spread(ratios);
        if (k == 1)
            std::printf("  ratio lumori / bare Exiv2, %s: %s over %d rounds (goal: 1.35 or less: %s)\n",
                        qPrintable(name), qPrintable(shown(s, 2)), rounds, s.median <= 1.35 ? "met" : "not met");
        else
            std::printf("  ratio lumori / exiv2 -pa, %s: %s\n", qPrintable(name), qPrintable(shown(s, 2)));
    }
}

// Where the time of the lumori read goes, beside the bare peer: its parts over the same
// files, interleaved as above. The rest is the handlers' own work (tables, the byte
// form, the formatting of every value) and the second handler's checks of the kept file.
void breakdown(const QStringList& files, int rounds)
{
    Lumori lumori;
    Bare bare(lumori.exif);
    std::vector<QByteArray> bytes;
    for (qsizetype i = 0; i < files.size(); ++i) {
        QFile f(files[i]);
        f.open(QIODevice::ReadOnly);
        bytes.push_back(f.readAll());
    }
    const double n = double(files.size());
    struct Part {
        const char* label;
        std::function<void()> run;
        std::vector<double> ms;
    };
    std::vector<Part> parts = {
        {"whole lumori read", [&] { for (const QString& f : files) lumori.read(f); }, {}},
        {"bare Exiv2 with the same keys", [&] { for (const QString& f : files) bare.read(f); }, {}},
        {"content check (metadataFileKind), once", [&] {
             for (const QString& f : files)
                 (void)imaging::metadataFileKind(f);
         }, {}},
        {"GetFileInfo (Qt's reader on the header)", [&] {
             for (const QString& f : files) {
                 imaging::ImageControl c;
                 imaging::FileInfo info;
                 (void)c.fileInfo(f, info);
             }
         }, {}},
        {"comment read (file, check, Exiv2, values)", [&] {
             imaging::ImageControl c;
             std::shared_ptr<const imaging::CommentValues> v;
             for (const QString& f : files)
                 c.readComments(f, 0, v);
         }, {}},
        {"  of it: the structure check, in memory", [&] {
             for (const QByteArray& b : bytes) {
                 imaging::MetadataBlocks checked;
                 imaging::checkMetadataBlocks(reinterpret_cast<const uchar*>(b.constData()), b.size(), checked);
             }
         }, {}},
    };
    for (int r = 0; r < rounds; ++r)
        for (size_t k = 0; k < parts.size(); ++k) {
            Part& p = parts[(k + size_t(r)) % parts.size()];
            p.ms.push_back(timed(p.run) / n);
        }
    const double peer = spread(parts[1].ms).median;
    std::printf("  where the time goes (ms per file, median of %d rounds; share of the bare peer's time):\n", rounds);
    for (const Part& p : parts) {
        const Spread s = spread(p.ms);
        std::printf("    %-44s %s  %.2f\n", p.label, qPrintable(shown(s, 3)), s.median / peer);
    }
}

// ---- crafted files ----

// A PNG of 256 x 192 pixels of noise: about 150 KB of picture data, which no
// compression shortens.
QByteArray noisePng()
{
    QImage img(256, 192, QImage::Format_RGB32);
    quint32 x = 1;
    for (int y = 0; y < img.height(); ++y)
        for (int i = 0; i < img.width(); ++i) {
            x = x * 1664525u + 1013904223u;
            img.setPixel(i, y, x >> 8);
        }
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

struct Crafted {
    QString name;
    std::function<QByteArray()> make;
    std::function<bool(const QString&)> write = {}; // writes the file itself, in place of make
};

QStringList ensureCrafted(const QString& dir)
{
    namespace c = lumorihost::crafted;
    const qint64 MiB = 1 << 20;
    const QList<Crafted> list = {
        {"makernote-1MiB.tif", [=] { return c::makerNoteTiff(MiB); }},
        {"makernote-4MiB.tif", [=] { return c::makerNoteTiff(4 * MiB); }},
        {"makernote-64MiB.tif", [=] { return c::makerNoteTiff(64 * MiB); }},
        {"keywords-16MiB.jpg", [=] { return c::iptcKeywordsJpeg(16 * MiB / 17); }},
        {"caption-64MiB.jpg", [=] { return c::iptcCaptionJpeg(64 * MiB); }},
        {"makernote-1MiB-exif.png", [=] { return c::pngWithExif(c::makerNoteTiff(MiB)); }},
        {"shared-doubles.tif", [=] { return c::sharedValueTiff(); }},
        {"shared-doubles.jpg", [=] { return c::sharedValueJpeg(); }},
        {"sparse-2GiB-noscan.jpg", [=] {
             return QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
         }},
        {"comments-8000.jpg", [=] { return c::commentsJpeg(8000); }},
        {"comments-50000.jpg", [=] { return c::commentsJpeg(50000); }},
        {"comments-only-50000.jpg", [=] { return c::commentsOnlyJpeg(50000); }},
        {"fill-200MB.jpg", [=] { return c::fillJpeg(200 * 1000 * 1000); }},
        {"sparse-2GiB-comments.jpg", {}, [=](const QString& path) {
             return c::writeSparseCommentsJpeg(path, ((qint64(2) << 30) - 2) / 65537);
         }},
        {"sparse-256MiB-comments.jpg", {}, [=](const QString& path) {
             const QByteArray picture = c::detail::plainPicture(64, 48, QColor(200, 90, 40), "JPG", 90);
             return c::writeSparseCommentsJpeg(path, 4095, picture);
         }},
        {"sparse-256MiB-comments-stray.jpg", {}, [=](const QString& path) {
             const QByteArray picture = c::detail::plainPicture(64, 48, QColor(200, 90, 40), "JPG", 90);
             return c::writeSparseCommentsJpeg(path, 4095, picture, QByteArray(1, '\0'));
         }},
        {"ztxt-16x7.9MB.png", [=] { return c::zTxtPng(16, 7900000); }},
        {"ztxt-4x64MiB.mng", [=] {
             const QByteArray text = c::zTxtChunk("Comment", QByteArray(64 * MiB, 'z')).repeated(4);
             return c::pngMng(c::zTxtPng(0, 0), 16, 16, text);
         }},
        // Picture data chunks alternating 70,000 times with text chunks: a few bytes of
        // text, or text that inflates to 8 MiB; an MNG with four private chunks of 64 MiB.
        {"text-70000.png", [=] { return c::pngWithPieces(noisePng(), 70000, c::pngChunk("tEXt", "Comment\0a")); }},
        {"ztxt-70000x8MiB.png", {}, [=](const QString& path) {
             return c::writePngWithPieces(path, noisePng(), 70000, c::zTxtChunk("Comment", QByteArray(8 * MiB, 'z')));
         }},
        {"private-4x64MiB.mng", {}, [=](const QString& path) { return c::writeSparseChunksMng(path, 4, 64 * MiB); }},
        // One-pixel TIFFs with one long value: a private tag (as layered pictures keep
        // their layers), left as a hole or written out, a description, a table of strip
        // lengths, and a private tag placed beyond the end of the file.
        {"tag-256MiB-sparse.tif", {}, [=](const QString& path) {
             return c::writeLongTagTiff(path, 37724, 7, 256 * MiB, "layers", true);
         }},
        {"tag-1GiB-sparse.tif", {}, [=](const QString& path) {
             return c::writeLongTagTiff(path, 37724, 7, 1024 * MiB, "layers", true);
         }},
        {"tag-32MiB.tif", {}, [=](const QString& path) {
             return c::writeLongTagTiff(path, 37724, 7, 32 * MiB, "layers", false);
         }},
        {"description-256MiB-sparse.tif", {}, [=](const QString& path) {
             return c::writeLongTagTiff(path, 270, 2, 256 * MiB, QByteArray("A long description\0", 19), true);
         }},
        {"strip-lengths-256MiB-sparse.tif", {}, [=](const QString& path) {
             return c::writeLongTagTiff(path, 279, 4, 64 * MiB, QByteArray("\1\0\0\0", 4), true);
         }},
        {"tag-past-end.tif", {}, [=](const QString& path) {
             return c::writeLongTagTiff(path, 37724, 7, 1024 * MiB, {}, false, true);
         }},
        // Chains of directories after the picture, and a tag named twice.
        {"chain-20000.tif", [=] { return c::chainTiff(20000); }},
        {"chain-65535.tif", [=] { return c::chainTiff(65535); }},
        {"chain-65535-loop.tif", [=] { return c::chainTiff(65535, 0); }},
        {"width-twice.tif", [=] { return c::repeatedTagTiff(); }},
    };
    QDir().mkpath(dir);
    QStringList files;
    for (const Crafted& x : list) {
        const QString path = dir + u'/' + x.name;
        if (!QFile::exists(path) && x.write) {
            if (!x.write(path + ".part"))
                std::fprintf(stderr, "bench_metadata: could not write %s\n", qPrintable(path));
            QFile::rename(path + ".part", path);
        } else if (!QFile::exists(path)) {
            QFile f(path + ".part");
            if (!f.open(QIODevice::WriteOnly) || f.write(x.make()) < 0)
                std::fprintf(stderr, "bench_metadata: could not write %s\n", qPrintable(path));
            // The sparse file: its 20 bytes, then a hole to 2 GiB.
            if (x.name.startsWith(QLatin1String("sparse-")))
                f.resize(qint64(2) << 30);
            f.close();
            QFile::rename(path + ".part", path);
        }
        files << path;
    }
    return files;
}

// The child: the whole read of one file; prints its time in ms, the values served and
// its peak resident memory in kB. (The peak is the child's own: a spawned process's
// rusage would count the parent's memory it was spawned from.)
int readOne(const QString& file)
{
    Lumori lumori;
    long values = 0;
    const double ms = timed([&] {
        values = lumori.read(file);
        values += lumori.exif.ExifTimestampFromFile(lumori.control, file).isNull() ? 0 : 1;
    });
    std::printf("%.3f %ld %ld\n", ms, values, bench::peakResidentKb());
    return 0;
}

// The child that loads one file (ImageControl::load of the first page) whole, or for a
// thumbnail as the grid does (its box); prints its time in ms, the load's result code
// and its peak resident memory in kB.
int loadOne(const QString& file, bool thumbnail)
{
    imaging::ImageControl control;
    control.setEnableMethodErrors(false);
    if (thumbnail)
        control.setDecodeBox(QSize(160, 120));
    qint32 code = -1;
    const double ms = timed([&] { code = control.load(file, 0, 0, 1); });
    std::printf("%.3f %ld %ld\n", ms, long(code), bench::peakResidentKb());
    return 0;
}

struct ChildRun {
    double ms = -1;
    long values = 0;
    double peakMB = 0;
    bool ok = false;
};

ChildRun runChild(const QString& self, const QString& file, const char* mode = "--read-one")
{
    ChildRun run;
    int out[2];
    if (::pipe(out) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const QByteArray program = QFile::encodeName(self), path = QFile::encodeName(file);
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(mode),
                    const_cast<char*>(path.constData()), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return run;
    }
    QByteArray answer;
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        answer.append(buf, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const QList<QByteArray> parts = answer.trimmed().split(' ');
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && parts.size() == 3;
    if (run.ok) {
        run.ms = parts[0].toDouble();
        run.values = parts[1].toLong();
        run.peakMB = double(parts[2].toLong()) / 1024.0;
    }
    return run;
}

void measureCrafted(const QString& self, const QStringList& crafted, const QString& ordinary, int runs)
{
    std::printf("crafted files: the whole lumori read, the thumbnail's load and the whole load, each in a child "
                "process, %d runs each; time median (range) in ms, the child's peak resident memory (largest) in MB; "
                "the values served and the load's result\n",
                runs);
    double slowest = 0, largest = 0;
    bool failed = false;
    const auto measure = [&](const QString& file, bool counts) {
        QString line = QStringLiteral("  %1 %2 MiB").arg(QFileInfo(file).fileName(), -26).arg(
            double(QFileInfo(file).size()) / (1 << 20), 7, 'f', 1);
        for (const char* mode : {"--read-one", "--thumb-one", "--load-one"}) {
            std::vector<double> ms;
            double peak = 0;
            long answer = 0;
            for (int r = 0; r < runs; ++r) {
                const ChildRun run = runChild(self, file, mode);
                if (!run.ok) {
                    failed = true;
                    break;
                }
                ms.push_back(run.ms);
                peak = std::max(peak, run.peakMB);
                answer = run.values;
            }
            const bool reading = std::strcmp(mode, "--read-one") == 0;
            const QLatin1String label(reading                                   ? "read:"
                                      : std::strcmp(mode, "--thumb-one") == 0 ? "thumbnail:"
                                                                              : "load:");
            if (int(ms.size()) < runs) {
                line += QStringLiteral("  %1 the child failed").arg(label);
                continue;
            }
            const Spread s = spread(ms);
            line += QStringLiteral("  %1 %2 ms %3 MB %4")
                        .arg(label)
                        .arg(shown(s, 1), 20)
                        .arg(peak, 6, 'f', 1)
                        .arg(reading ? QStringLiteral("%1 values").arg(answer, 3)
                                     : QStringLiteral("result %1").arg(answer));
            if (counts) {
                slowest = std::max(slowest, s.high);
                largest = std::max(largest, peak);
            }
        }
        std::printf("%s\n", qPrintable(line));
    };
    measure(ordinary, false);
    for (const QString& f : crafted)
        measure(f, true);
    std::printf("  crafted files: slowest %.1f ms, largest %.1f MB (goal: under 1000 ms and 256 MB: %s)\n", slowest,
                largest, !failed && slowest < 1000 && largest < 256 ? "met" : "not met");
}

// The host's own runs on each file: `lumori-host --exif FILE`, `lumori-host --info
// FILE` (into an album of its own in `scratch`, made anew for every run) and
// `lumori-host --offscreen --grid FOLDER --screenshot SHOT` of a folder in `scratch`
// holding a link to the file alone, each timed whole and measured by GNU time (the
// host's own peak resident memory).
void measureHost(const QString& host, const QStringList& crafted, const QString& ordinary, const QString& scratch,
                 int runs)
{
    const QString time = QStringLiteral("/usr/bin/time");
    if (host.isEmpty() || !QFileInfo(host).isExecutable() || !QFileInfo(time).isExecutable()) {
        std::printf("(lumori-host --exif / --info: no host program or no /usr/bin/time)\n");
        return;
    }
    if (scratch.isEmpty())
        return;
    QDir().mkpath(scratch);
    const QString album = scratch + QStringLiteral("/album.mdb");
    const QString measured = scratch + QStringLiteral("/time.txt");
    const QString grid = scratch + QStringLiteral("/grid");
    const QString shot = scratch + QStringLiteral("/grid.png");
    QDir().mkpath(grid);
    std::printf("lumori-host runs (--exif FILE, --info FILE, --grid of a folder holding FILE), %d each: wall time "
                "median (range) in ms, peak resident memory (largest) in MB\n",
                runs);
    double slowest = 0, largest = 0;
    bool failed = false;
    const auto measure = [&](const QString& file, bool counts) {
        QString line = QStringLiteral("  %1").arg(QFileInfo(file).fileName(), -32);
        // The grid's folder holds the file alone (a hard link, else a symbolic one).
        for (const QString& old : QDir(grid).entryList(QDir::Files | QDir::System))
            QFile::remove(grid + u'/' + old);
        const QString linked = grid + u'/' + QFileInfo(file).fileName();
        if (::link(QFile::encodeName(file).constData(), QFile::encodeName(linked).constData()) != 0)
            QFile::link(file, linked);
        for (const char* mode : {"--exif", "--info", "--grid"}) {
            std::vector<double> ms;
            double peak = 0;
            for (int r = 0; r < runs; ++r) {
                QFile::remove(album);
                QFile::remove(measured);
                QProcess p;
                p.setStandardOutputFile(QProcess::nullDevice());
                p.setStandardErrorFile(QProcess::nullDevice());
                QStringList args{"-f", "%e %M", "-o", measured, host};
                if (std::strcmp(mode, "--grid") == 0)
                    args << QStringLiteral("--offscreen") << QStringLiteral("--grid") << grid
                         << QStringLiteral("--screenshot") << shot;
                else
                    args << QString::fromLatin1(mode) << file;
                if (std::strcmp(mode, "--info") == 0)
                    args << QStringLiteral("--album") << album;
                p.start(time, args);
                QFile out(measured);
                if (!p.waitForFinished(600000) || !out.open(QIODevice::ReadOnly)) {
                    failed = true;
                    continue;
                }
                const QList<QByteArray> parts = out.readAll().trimmed().split('\n').last().split(' ');
                if (parts.size() != 2) {
                    failed = true;
                    continue;
                }
                ms.push_back(parts[0].toDouble() * 1000);
                peak = std::max(peak, parts[1].toDouble() / 1024);
            }
            const Spread sp = spread(ms);
            line += QStringLiteral("  %1 %2 ms %3 MB").arg(QLatin1String(mode)).arg(shown(sp, 0), 18).arg(peak, 6, 'f', 1);
            if (counts) {
                slowest = std::max(slowest, sp.high);
                largest = std::max(largest, peak);
            }
        }
        std::printf("%s\n", qPrintable(line));
    };
    measure(ordinary, false);
    for (const QString& f : crafted)
        measure(f, true);
    QFile::remove(album);
    QFile::remove(measured);
    QFile::remove(shot);
    QDir(grid).removeRecursively();
    std::printf("  crafted files: slowest %.0f ms, largest %.1f MB (goal: under 1000 ms and 256 MB: %s)\n", slowest,
                largest, !failed && slowest < 1000 && largest < 256 ? "met" : "not met");
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--read-one"))
        return readOne(args[2]);
    if (args.size() == 3 && (args[1] == QLatin1String("--load-one") || args[1] == QLatin1String("--thumb-one")))
        return loadOne(args[2], args[1] == QLatin1String("--thumb-one"));
    bench::printMachine("bench_metadata");

    QString dir = QDir::tempPath() + QStringLiteral("/lumori-bench-metadata");
    int count = 1000, rounds = 7, craftedRuns = 5;
    bool peers = true, crafted = true;
    QString host = QCoreApplication::applicationDirPath() + QStringLiteral("/lumori-host");
    QString profile;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--profile") && i + 1 < args.size())
            profile = args[++i];
        else if (args[i] == QLatin1String("--metadata-pictures") && i + 1 < args.size())
            dir = args[++i];
        else if (args[i] == QLatin1String("--metadata-count") && i + 1 < args.size())
            count = qMax(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = qMax(5, args[++i].toInt());
        else if (args[i] == QLatin1String("--crafted-runs") && i + 1 < args.size())
            craftedRuns = qMax(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--no-crafted"))
            crafted = false;
        else if (args[i] == QLatin1String("--no-peers"))
            peers = false;
        else if (args[i] == QLatin1String("--host") && i + 1 < args.size())
            host = args[++i];
    }
    const QStringList samples = ensureSamples(dir, QStringLiteral("meta"), count, false);
    if (!profile.isEmpty()) {
        bench::readAll(samples);
        Lumori lumori;
        Bare bare(lumori.exif);
        long values = 0;
        const auto pass = [&] {
            values = 0;
            for (const QString& f : samples)
                values += profile == QLatin1String("bare") ? bare.read(f) : lumori.read(f);
        };
        pass(); // the first use's set-up (plugins, tables) stays out of the figure
        const double ms = timed(pass);
        std::printf("%s: %d files, %ld values, %.3f ms per file\n", qPrintable(profile), int(samples.size()), values,
                    ms / double(samples.size()));
        return 0;
    }
    const QStringList cameras = ensureSamples(dir, QStringLiteral("camera"), count, true);
    bench::readAll(samples);
    bench::readAll(cameras);
    const QString exiv2 = peers ? QStandardPaths::findExecutable(QStringLiteral("exiv2")) : QString();
    if (peers && exiv2.isEmpty())
        std::printf("(exiv2 -pa: not installed)\n");
    compareOrdinary(QStringLiteral("sample JPEGs"), samples, rounds, exiv2);
    breakdown(samples, rounds);
    compareOrdinary(QStringLiteral("camera JPEGs with a maker note"), cameras, rounds, exiv2);
    if (crafted) {
        const QStringList files = ensureCrafted(dir + QStringLiteral("/crafted"));
        QStringList dense; // the sparse file is not read into the cache: its hole is the point
        for (const QString& f : files)
            if (!QFileInfo(f).fileName().contains(QLatin1String("sparse")))
                dense << f;
        bench::readAll(dense);
        measureCrafted(QCoreApplication::applicationFilePath(), files, samples.first(), craftedRuns);
        measureHost(host, files, samples.first(), dir + QStringLiteral("/host-runs"), craftedRuns);
    }
    return 0;
}
