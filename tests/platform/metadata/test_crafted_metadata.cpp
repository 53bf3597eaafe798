// Metadata built to stall a reader: a maker note whose array records share one block, IPTC
// spread over many Photoshop segments, a long caption, EXIF inside a PNG. Each read must
// stay within a small heap (measured through the address sanitizer's allocation hooks:
// a bound on memory, not on time) and give the bounded result the layer promises, while
// the values of ordinary files are read as before. bench/metadata shows the time and the
// peak memory of these files at full size.

#include "host/CraftedMetadata.h"
#include "host/ExifSample.h"
#include "platform/imaging/ImageControl.h"
#include "platform/imaging/Metadata.h"
#include "platform/imaging/ReaderView.h"
#include "tests/common/Allowance.h"
#include "tests/common/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <thread>

#include <unistd.h>

// The address sanitizer's allocation hooks (absent from builds without it).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*)) __attribute__((weak));
size_t __sanitizer_get_allocated_size(const volatile void* p) __attribute__((weak));
}

namespace crafted = lumorihost::crafted;

namespace {

std::atomic<bool> counting{false};
std::atomic<qint64> live{0};
std::atomic<qint64> peak{0};

void onMalloc(const volatile void*, size_t size)
{
    if (!counting.load(std::memory_order_relaxed))
        return;
    const qint64 now = live.fetch_add(qint64(size)) + qint64(size);
    qint64 seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

void onFree(const volatile void* p)
{
    if (counting.load(std::memory_order_relaxed) && p)
        live.fetch_sub(qint64(__sanitizer_get_allocated_size(p)));
}

// The most heap that f held at once beyond what was held before it (-1 when the build
// has no allocation hooks).
qint64 peakHeap(const std::function<void()>& f)
{
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_allocated_size
                               && __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    if (!hooked) {
        f();
        return -1;
    }
    live = 0;
    peak = 0;
    counting = true;
    f();
    counting = false;
    return peak.load();
}

constexpr qint64 MiB = 1 << 20;

struct Read {
    qint32 code = 0;
    imaging::CommentValues values;
    qint64 peak = 0;
};

Read readBytes(const QByteArray& bytes)
{
    Read r;
    r.peak = peakHeap([&] {
        r.code = imaging::readCommentsFromMemory(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), r.values);
    });
    return r;
}

// Marks the running test skipped with the reason, which it goes on running: its other
// checks still count, and a failure among them still fails it.
void heapBoundNotMeasured()
{
    GTEST_SKIP() << "the heap bound is not measured: this build has no allocation hooks (they come with the "
                    "address sanitizer)";
}

#define EXPECT_HEAP_BELOW(read, limit)                                                                                 \
    do {                                                                                                               \
        if ((read).peak >= 0) {                                                                                        \
            EXPECT_LT((read).peak, (limit)) << "peak heap " << (read).peak / 1024 << " KiB";                           \
        } else {                                                                                                       \
            heapBoundNotMeasured();                                                                                    \
        }                                                                                                              \
    } while (0)

QString folder()
{
    static const QString f = testsupport::makeFolder(QStringLiteral("crafted"));
    return f;
}

} // namespace

TEST(CraftedMetadata, MakerNoteArraysAreNeverParsed)
{
    // 19 array records over one shared 64 KiB block: parsed, they would be some 600,000
    // values.
    const QByteArray tiff = crafted::makerNoteTiff(64 * 1024);
    const Read r = readBytes(tiff);
    ASSERT_EQ(r.code, imaging::Ok);
    EXPECT_HEAP_BELOW(r, 2 * MiB);
    EXPECT_EQ(r.values[5].toString(), "Canon");
    EXPECT_EQ(r.values[6].toString(), "Canon EOS 10D");
    EXPECT_EQ(r.values[22].toString(), "2003:04:13 16:45:12");
    // The maker note is its bytes (cut to the value limit): its own directory first.
    const QByteArray note = r.values[36].toByteArray();
    EXPECT_GT(note.size(), 60000);
    EXPECT_LE(note.size(), imaging::MetadataMaxValueBytes);
    EXPECT_EQ(note.left(2), QByteArray("\x13\x00", 2));

    // What Exiv2 is given: the numbered values alone, without the maker note.
    imaging::MetadataBlocks blocks;
    ASSERT_EQ(imaging::checkMetadataBlocks(reinterpret_cast<const uchar*>(tiff.constData()), tiff.size(), blocks),
              imaging::Ok);
    EXPECT_LT(blocks.exif.size(), 512);
    EXPECT_FALSE(blocks.exif.contains(QByteArray("\x7c\x92", 2)));
    EXPECT_TRUE(blocks.iptc.isEmpty());

    // The same through the control, from a file.
    const QString path = testsupport::writeFile(folder() + "/makernote.tif", tiff);
    imaging::ImageControl c;
    EXPECT_EQ(c.readComment(path, 0, 5).toString(), "Canon");
}

TEST(CraftedMetadata, PhotoshopSegmentsAreJoinedUpToTheirLimit)
{
    // 400,000 keywords, some 6.5 MiB of IPTC over a hundred APP13 segments, the city last.
    const QByteArray jpeg = crafted::iptcKeywordsJpeg(400000);
    ASSERT_GT(jpeg.size(), 6 * MiB);
    const Read r = readBytes(jpeg);
    ASSERT_EQ(r.code, imaging::Ok);
    EXPECT_HEAP_BELOW(r, 16 * MiB);
    const QStringList keywords = r.values[192].toString().split(QLatin1Char(';'));
    ASSERT_FALSE(keywords.isEmpty());
    EXPECT_EQ(keywords.first(), "keyword0");
    EXPECT_EQ(keywords.size(), imaging::MetadataMaxIptcDatasets);
    EXPECT_EQ(keywords.last(), "keyword" + QString::number(imaging::MetadataMaxIptcDatasets - 1));
    EXPECT_FALSE(r.values[213].isValid()); // the city lies beyond the limits

    // A few keywords over the same segments: everything is read.
    const Read small = readBytes(crafted::iptcKeywordsJpeg(5000));
    ASSERT_EQ(small.code, imaging::Ok);
    EXPECT_EQ(small.values[192].toString().count(QLatin1Char(';')), 4999);
    EXPECT_EQ(small.values[213].toString(), "Cairo");
}

TEST(CraftedMetadata, AVeryLongCaptionIsLeftOut)
{
    // A caption of 8 MiB as one dataset over some 130 APP13 segments.
    const Read r = readBytes(crafted::iptcCaptionJpeg(8 * MiB));
    ASSERT_EQ(r.code, imaging::Ok);
    EXPECT_HEAP_BELOW(r, 8 * MiB);
    EXPECT_EQ(r.values[213].toString(), "Cairo");
    EXPECT_FALSE(r.values[224].isValid());
    // A long caption within the limits is cut to the value limit.
    const Read cut = readBytes(crafted::iptcCaptionJpeg(100000));
    ASSERT_EQ(cut.code, imaging::Ok);
    EXPECT_EQ(cut.values[224].toString(), QString(imaging::MetadataMaxValueBytes, QLatin1Char('c')));
}

TEST(CraftedMetadata, OnlyJpegAndTiffAreRead)
{
    const QByteArray png = crafted::pngWithExif(crafted::makerNoteTiff(4096, 2));
    ASSERT_TRUE(QImage::fromData(png).width() == 16);
    const Read r = readBytes(png);
    EXPECT_EQ(r.code, imaging::ErrUnreadable);
    EXPECT_FALSE(r.values[22].isValid());
    const QString path = testsupport::writeFile(folder() + "/exif.png", png);
    imaging::ImageControl c;
    EXPECT_FALSE(c.readComment(path, 0, 22).isValid());
    c.setEnableMethodErrors(true);
    EXPECT_EQ(testsupport::raisedError([&] { c.readComment(path, 0, 22); }), imaging::ErrUnreadable);
}

TEST(CraftedMetadata, OrdinaryValuesInEitherByteOrderAndTheirLimits)
{
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    lumorihost::fillSampleMetadata(exif, iptc);
    const auto structure = [](const Exiv2::ExifData& values, Exiv2::ByteOrder order) {
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, order, values);
        return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
    };
    for (const Exiv2::ByteOrder order : {Exiv2::bigEndian, Exiv2::littleEndian}) {
        SCOPED_TRACE(order == Exiv2::bigEndian ? "big-endian" : "little-endian");
        // The structure in a JPEG's APP1, and alone as a TIFF file.
        const QByteArray tiff = structure(exif, order);
        ASSERT_FALSE(tiff.isEmpty());
        QByteArray jpeg = crafted::detail::smallJpeg();
        QByteArray app1("\xFF\xE1", 2);
        crafted::detail::be16(app1, quint32(2 + 6 + tiff.size()));
        app1 += QByteArray("Exif\0\0", 6) + tiff;
        jpeg.insert(2, app1);
        for (const QByteArray& file : {jpeg, tiff}) {
            const Read r = readBytes(file);
            ASSERT_EQ(r.code, imaging::Ok);
            EXPECT_EQ(r.values[0].toString(), "Oren Quillby");
            EXPECT_EQ(r.values[5].toString(), "Kesto Corp.");
            EXPECT_EQ(r.values[21].toByteArray(), "0220");
            EXPECT_EQ(r.values[27].value<QList<qint32>>(), (QList<qint32>{-1, 3}));
            EXPECT_EQ(r.values[30].value<qint16>(), 5);
            EXPECT_EQ(r.values[34].value<QList<qint32>>(), (QList<qint32>{10, 2500}));
            EXPECT_EQ(r.values[43].value<QList<qint32>>(), (QList<qint32>{29, 1, 5885, 100, 0, 1}));
            EXPECT_EQ(r.values[46].value<uchar>(), uchar(0));
            EXPECT_EQ(r.values[169].value<QList<qint16>>(), (QList<qint16>{996, 455}));
        }
        // Texts longer than the value limit are cut (a TIFF's values may be that long): a
        // TIFF of one entry, Artist, of 100,000 characters.
        const bool big = order == Exiv2::bigEndian;
        const auto put = [big](QByteArray& b, quint32 v, int width) {
            for (int i = 0; i < width; ++i)
                b.append(char((v >> (8 * (big ? width - 1 - i : i))) & 0xFF));
        };
        QByteArray longText(big ? "MM\0*" : "II*\0", 4);
        put(longText, 8, 4);
        put(longText, 1, 2);
        put(longText, 0x013b, 2);
        put(longText, 2, 2);
        put(longText, 100001, 4);
        put(longText, 26, 4);
        put(longText, 0, 4);
        longText += QByteArray(100000, 'a') + QByteArray(1, '\0');
        const Read r = readBytes(longText);
        ASSERT_EQ(r.code, imaging::Ok);
        EXPECT_EQ(r.values[0].toString(), QString(imaging::MetadataMaxValueBytes, QLatin1Char('a')));
    }
}

namespace {

// The block Exiv2 is given for bytes, and for the same bytes written to a file and read
// by their parts.
struct Blocks {
    qint32 code = 0;
    imaging::MetadataBlocks blocks;
};

Blocks blocksOfFile(const QString& path)
{
    Blocks b;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return b;
    b.code = imaging::checkMetadataFile(f.handle(), f.size(), b.blocks);
    return b;
}

// What Qt's reader of `format` ("jpeg" or "tiff") tells of the whole file (the facts
// fileInfo gave when it handed Qt the file): its size, its bits from the pixel format
// Qt reads it into, its pages (asked first: asked after the size, Qt's TIFF reader
// counts one); `picture`, when given, gets the picture Qt reads from it.
imaging::FileInfo qtFacts(const QString& path, const char* format = "jpeg", QImage* picture = nullptr)
{
    QImageReader r(path, format);
    r.setAutoTransform(false);
    const qint32 pages = qMax(1, r.imageCount());
    const QSize size = r.size();
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    const QImage::Format f = r.imageFormat();
    const qint32 bits = f == QImage::Format_RGB32     ? 24
                        : f <= QImage::Format_Invalid || f >= QImage::NImageFormats ? 0
                                                      : qint32(QImage::toPixelFormat(f).bitsPerPixel());
    if (picture)
        *picture = r.read();
    return {qstrcmp(format, "tiff") == 0 ? imaging::FormatTiff : imaging::FormatJpeg, size.width(), size.height(),
            bits, pages};
}

// The code and facts of path as a fresh control's readMetadata gives them.
struct MetadataRead {
    qint32 code = -1, kind = -1, infoCode = -1;
    imaging::FileInfo info;
    qint64 peak = 0;
};

MetadataRead readMetadata(const QString& path)
{
    MetadataRead r;
    imaging::ImageControl control;
    std::shared_ptr<const imaging::CommentValues> values;
    r.peak = peakHeap([&] { r.code = control.readMetadata(path, r.kind, r.infoCode, r.info, values); });
    return r;
}

bool convert(const QStringList& args)
{
    QString program;
    for (const char* p : {"/usr/bin/convert-im6.q16", "/usr/bin/convert"})
        if (program.isEmpty() && QFileInfo(QString::fromLatin1(p)).isExecutable())
            program = QString::fromLatin1(p);
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(testsupport::ChildProgramAllowanceMs) && p.exitStatus() == QProcess::NormalExit
           && p.exitCode() == 0;
}

#define EXPECT_FACTS_EQ(got, want)                                                                                     \
    do {                                                                                                               \
        EXPECT_EQ((got).format, (want).format);                                                                        \
        EXPECT_EQ((got).width, (want).width);                                                                          \
        EXPECT_EQ((got).height, (want).height);                                                                        \
        EXPECT_EQ((got).bitsPerPixel, (want).bitsPerPixel);                                                            \
        EXPECT_EQ((got).pageCount, (want).pageCount);                                                                  \
    } while (0)

} // namespace

TEST(CraftedMetadata, SharedAndRepeatedValuesAreTakenOnce)
{
    // Hundreds of entries of one tag, each a list of doubles over one shared block: at
    // their word some 96 MiB (the TIFF) or 40 MiB (the JPEG, larger than one read takes
    // whole) for Exiv2. The first entry of each tag is its value.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"shared.tif", crafted::sharedValueTiff()},
        {"shared.jpg", crafted::sharedValueJpeg(400 * 1024)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = readBytes(c.bytes);
        ASSERT_EQ(r.code, imaging::Ok);
        EXPECT_HEAP_BELOW(r, 4 * MiB);
        EXPECT_EQ(r.values[5].toString(), "Kesto");
        EXPECT_EQ(r.values[35].value<QList<qint32>>(), QList<qint32>({28, 10}));
        EXPECT_EQ(r.values[47].value<QList<qint32>>(), QList<qint32>({500, 1}));

        imaging::MetadataBlocks blocks;
        ASSERT_EQ(imaging::checkMetadataBlocks(reinterpret_cast<const uchar*>(c.bytes.constData()), c.bytes.size(),
                                               blocks),
                  imaging::Ok);
        EXPECT_LT(blocks.exif.size(), 512);

        const QString path = testsupport::writeFile(folder() + "/" + c.name, c.bytes);
        const Blocks fromFile = blocksOfFile(path);
        ASSERT_EQ(fromFile.code, imaging::Ok);
        EXPECT_EQ(fromFile.blocks.exif, blocks.exif);
        imaging::ImageControl control;
        std::shared_ptr<const imaging::CommentValues> values;
        ASSERT_EQ(control.readComments(path, 0, values), imaging::Ok);
        EXPECT_EQ((*values)[5].toString(), "Kesto");
    }
}

TEST(CraftedMetadata, ValuesAreCutAndTheBlockIsBounded)
{
    using namespace crafted::detail;
    // Twenty numbered Exif tags, each 16,384 rationals (128 KiB) of its own, and
    // ExifVersion's 16 bytes inside the first of them.
    static const quint16 tags[20] = {0x9201, 0x9202, 0x9203, 0x9204, 0x9205, 0x9206, 0x920a,
                                     0x829a, 0x829d, 0xa20e, 0xa20f, 0xa215, 0x9207, 0x9208,
                                     0x9209, 0xa001, 0x8822, 0x8827, 0xa217, 0xa214};
    const quint32 each = 16384 * 8;
    const quint32 exifAt = 8 + 2 + 12 + 4;
    const quint32 dataAt = exifAt + 2 + 12 * 21 + 4;
    QByteArray tiff("II*\0", 4);
    le32(tiff, 8);
    tiff += ifd({{0x8769, 4, 1, exifAt}});
    QList<Entry> entries;
    for (int i = 0; i < 20; ++i)
        entries.append({tags[i], 5, 16384, dataAt + quint32(i) * each});
    entries.append({0x9000, 7, 16, dataAt + 8});
    tiff += ifd(entries);
    for (int i = 0; i < 20; ++i)
        for (quint32 k = 0; k < 16384; ++k) {
            le32(tiff, quint32(i + 1));
            le32(tiff, 3);
        }
    imaging::MetadataBlocks blocks;
    ASSERT_EQ(imaging::checkMetadataBlocks(reinterpret_cast<const uchar*>(tiff.constData()), tiff.size(), blocks),
              imaging::Ok);
    EXPECT_LE(blocks.exif.size(), imaging::MetadataMaxExifBytes + 1024);
    const Read r = readBytes(tiff);
    ASSERT_EQ(r.code, imaging::Ok);
    // Of two values over the same bytes the smaller is read, the one running over it not.
    EXPECT_EQ(r.values[21].toByteArray().size(), 16);
    EXPECT_FALSE(r.values[24].isValid());
    // A list of rationals holds 64 KiB: 8192 of them, 16384 numbers.
    const QList<qint32> second = r.values[25].value<QList<qint32>>();
    ASSERT_EQ(second.size(), imaging::MetadataMaxListElements);
    EXPECT_EQ(second.first(), 2);
    EXPECT_EQ(second.last(), 3);
    // The block's cap: fifteen more values of 64 KiB fit beside the 16 bytes, the later
    // ones are left out.
    EXPECT_TRUE(r.values[159].isValid());  // the 16th: ColorSpace
    EXPECT_FALSE(r.values[160].isValid()); // the 17th: ExposureProgram
    EXPECT_FALSE(r.values[169].isValid()); // the 20th: SubjectLocation
}

TEST(CraftedMetadata, AFileShortenedWhileReadIsUnreadableNotASignal)
{
    // 16 MiB of segments before the scan: a walk over them takes long enough for the
    // other thread to shorten the file under it.
    const QByteArray jpeg = crafted::sharedValueJpeg(16 * MiB);
    const QString path = testsupport::writeFile(folder() + "/shrinking.jpg", jpeg);

    // Shortened after it was opened: the read finds the file ends early.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const qint64 size = f.size();
        ASSERT_TRUE(QFile::resize(path, 70000));
        imaging::MetadataBlocks blocks;
        EXPECT_EQ(imaging::checkMetadataFile(f.handle(), size, blocks), imaging::ErrUnreadable);
    }

    // Shortened and grown again by another thread while the control reads it over and over.
    testsupport::writeFile(path, jpeg);
    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (int i = 0; !done; ++i)
            ::truncate(QFile::encodeName(path).constData(), i % 2 ? off_t(jpeg.size()) : 70000);
    });
    imaging::ImageControl control;
    std::shared_ptr<const imaging::CommentValues> values;
    int reads = 0;
    for (int i = 0; i < 2000; ++i, ++reads)
        (void)control.readComments(path, 0, values);
    done = true;
    changer.join();
    EXPECT_EQ(reads, 2000);
    testsupport::writeFile(path, jpeg);
    ASSERT_EQ(control.readComments(path, 0, values), imaging::Ok);
    EXPECT_EQ((*values)[5].toString(), "Kesto");
}

TEST(CraftedMetadata, ASparseJpegWithoutAScanIsPassedOver)
{
    // 20 bytes of JPEG (its start and a JFIF segment), then a 2 GiB hole.
    const QString path = testsupport::writeFile(folder() + "/sparse.jpg",
                                                QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20));
    ASSERT_TRUE(QFile::resize(path, qint64(2) << 30));
    imaging::ImageControl control;
    std::shared_ptr<const imaging::CommentValues> values;
    qint32 code = 0;
    const qint64 heap = peakHeap([&] { code = control.readComments(path, 0, values); });
    EXPECT_EQ(code, imaging::ErrUnreadable);
    if (heap >= 0) {
        EXPECT_LT(heap, MiB);
    } else {
        heapBoundNotMeasured();
    }
    QFile::remove(path);
}

TEST(CraftedMetadata, JpegFactsComeFromTheHeadAlone)
{
    // JPEGs of every kind Qt reads: their facts are Qt's facts of the whole file, while
    // Qt is handed only the JPEG's view, as it is loaded (no comment, no EXIF), of which
    // it reads the head.
    const QString dir = folder() + "/facts";
    QDir().mkpath(dir);
    struct Case {
        const char* name;
        QStringList args; // convert's, the file last; none: written here
    };
    const QList<Case> cases = {
        {"rgb.jpg", {"-size", "37x21", "gradient:red-blue"}},
        {"gray.jpg", {"-size", "40x7", "gradient:", "-colorspace", "Gray"}},
        {"cmyk.jpg", {"-size", "23x30", "xc:teal", "-colorspace", "CMYK"}},
        {"progressive.jpg", {"-size", "64x48", "gradient:yellow-navy", "-interlace", "Plane"}},
        {"full-chroma.jpg", {"-size", "33x17", "xc:orange", "-sampling-factor", "1x1", "-comment", "a comment"}},
        {"rotated.jpg", {"-size", "20x10", "xc:red", "-orient", "RightTop"}},
        {"sample.jpg", {}},
        {"long-comments.jpg", {}},
        {"jpeg-named.png", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QLatin1String(c.name);
        const QString path = dir + u'/' + name;
        if (!c.args.isEmpty())
            ASSERT_TRUE(convert(QStringList(c.args) << "-quality" << "85" << path));
        else if (name == "sample.jpg")
            ASSERT_TRUE(lumorihost::writeSamplePicture(path, "JPG", 3, 48));
        else if (name == "long-comments.jpg") // 400 KB: read by its parts, not whole
            testsupport::writeFile(path, crafted::commentsJpeg(40, 10000));
        else
            ASSERT_TRUE(QFile::copy(dir + "/rgb.jpg", path));
        const imaging::FileInfo want = qtFacts(path);
        ASSERT_GT(want.width, 0);
        imaging::ImageControl control;
        imaging::FileInfo info;
        EXPECT_EQ(control.fileInfo(path, info), imaging::Ok);
        EXPECT_FACTS_EQ(info, want);
        const MetadataRead r = readMetadata(path);
        EXPECT_EQ(r.code, imaging::Ok);
        EXPECT_EQ(r.infoCode, imaging::Ok);
        EXPECT_FACTS_EQ(r.info, want);

        const QByteArray bytes = testsupport::readFile(path);
        const QByteArray presented = imaging::detail::readerViewBytes(&bytes, -1);
        EXPECT_TRUE(presented.startsWith("\xFF\xD8") && presented.endsWith("\xFF\xD9"));
        for (const char* left : {"Exif", "comment", "cccccccccccccccc"})
            EXPECT_FALSE(presented.contains(left)) << left;
    }
}

TEST(CraftedMetadata, JpegSegmentsAndFillBytesAreBounded)
{
    // Segments and fill bytes before the frame: within the bounds the metadata is read;
    // beyond them it is unreadable. Bytes the decoder passes over between segments (a
    // stuffed byte, a length below 2) end the metadata's walk too. The picture's facts
    // are read by Qt's reader through the JPEG's view, as it is loaded: every file that
    // loads has them, within the bounds or beyond. Either way the read stays small.
    const qint64 fill = imaging::MetadataMaxJpegSkippedBytes;
    const qint64 segments = imaging::MetadataMaxJpegSegments;
    const QByteArray jpeg = crafted::detail::smallJpeg();
    struct Case {
        const char* name;
        QByteArray bytes;
        bool readable; // its metadata
        bool loads;    // and so has its facts
    };
    const QList<Case> cases = {
        {"comments-within.jpg", crafted::commentsJpeg(segments - 20), true, true},
        {"comments-beyond.jpg", crafted::commentsJpeg(50000), false, true},
        {"comments-only.jpg", crafted::commentsOnlyJpeg(50000), false, false},
        {"fill-within.jpg", crafted::fillJpeg(fill / 2), true, true},
        {"fill-beyond.jpg", crafted::fillJpeg(fill + 1), false, true},
        {"stray-beyond.jpg", QByteArray(jpeg).insert(2, QByteArray(2 * fill, 's')), false, true},
        {"stuffed-after-start.jpg", QByteArray(jpeg).insert(2, QByteArray("\xFF\x00\xFF\xFF\x00", 5)), false, true},
        {"length-1-after-start.jpg", QByteArray(jpeg).insert(2, QByteArray("\xFF\xE0\x00\x01", 4)), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = testsupport::writeFile(folder() + u'/' + QLatin1String(c.name), c.bytes);
        const MetadataRead r = readMetadata(path);
        const qint32 code = c.readable ? imaging::Ok : imaging::ErrUnreadable;
        EXPECT_EQ(r.kind, imaging::MetadataJpeg);
        EXPECT_EQ(r.code, code);
        EXPECT_EQ(r.infoCode, code); // the metadata readers stop at unreadable values
        if (c.readable) {
            EXPECT_EQ(r.info.width, 16);
            EXPECT_EQ(r.info.height, 16);
        }
        if (r.peak >= 0) {
            EXPECT_LT(r.peak, 4 * MiB) << "peak heap " << r.peak / 1024 << " KiB";
        } else {
            heapBoundNotMeasured();
        }
        imaging::ImageControl control;
        imaging::FileInfo info;
        qint32 infoCode = -1;
        const qint64 heap = peakHeap([&] { infoCode = control.fileInfo(path, info); });
        EXPECT_EQ(infoCode, c.loads ? imaging::Ok : imaging::ErrUnreadable);
        if (c.loads)
            EXPECT_EQ(QSize(info.width, info.height), QSize(16, 16));
        EXPECT_EQ(control.load(path), c.loads ? imaging::Ok : imaging::ErrUnreadable);
        if (heap >= 0) {
            EXPECT_LT(heap, 4 * MiB) << "peak heap " << heap / 1024 << " KiB";
        } else {
            heapBoundNotMeasured();
        }
    }
}

TEST(CraftedMetadata, ASparseJpegOfLongCommentsIsReadByItsHead)
{
    // 2,000 comment segments of 64 KiB whose contents are holes (128 MiB, 8 MB on disk),
    // then the picture: Qt's reader handed the file keeps every comment it passes. After
    // the start, bytes the decoder passes over may stand (a stray byte, fill bytes):
    // the file is a JPEG all the same.
    for (const QByteArray& lead : {QByteArray(), QByteArray(1, '\0'), QByteArray("stray\xFF\xFF")}) {
        SCOPED_TRACE(lead.toHex().toStdString());
        const QString path = folder() + "/sparse-comments.jpg";
        ASSERT_TRUE(crafted::writeSparseCommentsJpeg(path, 2000, {}, lead));
        const MetadataRead r = readMetadata(path);
        EXPECT_EQ(r.kind, imaging::MetadataJpeg);
        EXPECT_EQ(r.code, imaging::Ok);
        EXPECT_EQ(r.infoCode, imaging::Ok);
        EXPECT_FACTS_EQ(r.info, (imaging::FileInfo{imaging::FormatJpeg, 16, 16, 24, 1}));
        if (r.peak >= 0) {
            EXPECT_LT(r.peak, 4 * MiB) << "peak heap " << r.peak / 1024 << " KiB";
        } else {
            heapBoundNotMeasured();
        }
        QFile::remove(path);
    }
}

TEST(CraftedMetadata, CommentAndTextBlocksCostALoadNothing)
{
    // Pictures whose metadata blocks Qt's readers keep as text, two bytes a character and
    // more (a JPEG's comments, a PNG's text chunks, inflated first): 64 comment segments
    // of 64 KiB whose contents are holes (also after a stray byte, which the decoder
    // passes over), and PNGs (one of them an icon's picture) whose zTXt or compressed
    // iTXt chunks inflate to 4 MiB each. Each is loaded from the file and from memory,
    // whole and for a thumbnail, and its facts read, in a small heap.
    const QString sparse = folder() + "/sparse-comments-64.jpg";
    ASSERT_TRUE(crafted::writeSparseCommentsJpeg(sparse, 64));
    const QString stray = folder() + "/sparse-comments-64-stray.jpg";
    ASSERT_TRUE(crafted::writeSparseCommentsJpeg(stray, 64, {}, QByteArray(1, '\0')));
    const QByteArray plainPng = crafted::zTxtPng(0, 0);
    const QByteArray itxt = crafted::iTxtChunk("Description", QByteArray(4 * MiB, 'i'), true);
    const struct {
        const char* name;
        QByteArray bytes; // none: the file of that name written above
    } cases[] = {
        {"sparse-comments-64.jpg", {}},
        {"sparse-comments-64-stray.jpg", {}},
        {"ztxt.png", crafted::zTxtPng(4, 4 * MiB)},
        {"itxt.png", crafted::pngWithChunks(plainPng, itxt.repeated(4))},
        {"ztxt.ico", crafted::pngIcon(crafted::zTxtPng(4, 4 * MiB), 16, 16)},
    };
    {
        // The readers' first use (their plugins) stays out of the figures.
        imaging::ImageControl warm;
        ASSERT_EQ(warm.loadMemory(crafted::detail::smallJpeg()), imaging::Ok);
        ASSERT_EQ(warm.loadMemory(plainPng), imaging::Ok);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.bytes.isEmpty() ? folder() + u'/' + QLatin1String(c.name)
                                               : testsupport::writeFile(folder() + u'/' + QLatin1String(c.name), c.bytes);
        const QByteArray bytes = testsupport::readFile(path);
        for (const bool thumbnail : {false, true})
            for (const bool memory : {false, true}) {
                SCOPED_TRACE(QStringLiteral("thumbnail %1, memory %2").arg(thumbnail).arg(memory).toStdString());
                imaging::ImageControl control;
                if (thumbnail)
                    control.setDecodeBox(QSize(8, 8));
                Read load;
                load.peak = peakHeap([&] { load.code = memory ? control.loadMemory(bytes) : control.load(path); });
                EXPECT_EQ(load.code, imaging::Ok);
                EXPECT_EQ(control.infoWidth(), 16);
                EXPECT_EQ(control.picture().textKeys(), QStringList());
                EXPECT_HEAP_BELOW(load, 2 * MiB);
            }
        imaging::ImageControl probe;
        imaging::FileInfo info;
        Read facts;
        facts.peak = peakHeap([&] { facts.code = probe.fileInfo(path, info); });
        EXPECT_EQ(facts.code, imaging::Ok);
        EXPECT_EQ(info.width, 16);
        EXPECT_HEAP_BELOW(facts, 2 * MiB);
        QFile::remove(path);
    }
}

namespace {

// A 1x1 grey TIFF whose Exif directory holds `exif` (value places counted from the start
// of `data`, which follows the directories).
QByteArray exifTiff(const QList<crafted::detail::Entry>& exif, const QByteArray& data)
{
    using namespace crafted::detail;
    const quint32 exifAt = 8 + 2 + 12 * 10 + 4;
    const quint32 dataAt = exifAt + 2 + 12 * quint32(exif.size()) + 4;
    const quint32 pixelAt = dataAt + quint32(data.size());
    QByteArray b("II*\0", 4);
    le32(b, 8);
    b += ifd({{0x0100, 3, 1, 1}, {0x0101, 3, 1, 1}, {0x0102, 3, 1, 8}, {0x0103, 3, 1, 1}, {0x0106, 3, 1, 1},
              {0x0111, 4, 1, pixelAt}, {0x0115, 3, 1, 1}, {0x0116, 3, 1, 1}, {0x0117, 4, 1, 1},
              {0x8769, 4, 1, exifAt}});
    QList<Entry> placed = exif;
    for (Entry& e : placed)
        if (quint64(e.count) * (e.type == 5 ? 8 : 1) > 4)
            e.value += dataAt;
    b += ifd(placed);
    b += data;
    b.append("\x80\0", 2);
    return b;
}

// The same structure as a JPEG's EXIF.
QByteArray inJpeg(const QByteArray& tiff)
{
    QByteArray jpeg = crafted::detail::smallJpeg();
    QByteArray app1("\xFF\xE1", 2);
    crafted::detail::be16(app1, quint32(2 + 6 + tiff.size()));
    app1 += QByteArray("Exif\0\0", 6) + tiff;
    jpeg.insert(2, app1);
    return jpeg;
}

} // namespace

TEST(CraftedMetadata, ValuesOverTheSameBytesAreEachRead)
{
    // DateTimeOriginal and DateTimeDigitized naming one text, FocalPlaneXResolution and
    // FocalPlaneYResolution one rational: each entry gets the value. Where the second
    // only overlaps the first, it is left out.
    QByteArray data("2003:04:13 16:45:12\0\0\0", 22);
    crafted::detail::le32(data, 3000);
    crafted::detail::le32(data, 1);
    crafted::detail::le32(data, 7);
    const QList<qint32> rational{3000, 1};
    const struct {
        const char* name;
        quint32 digitizedAt, yAt;
        bool both;
    } cases[] = {
        {"the same bytes", 0, 22, true},
        {"overlapping bytes", 2, 26, false},
    };
    for (const auto& c : cases) {
        const QByteArray tiff = exifTiff({{0x9003, 2, 20, 0}, {0x9004, 2, 20, c.digitizedAt},
                                          {0xa20e, 5, 1, 22}, {0xa20f, 5, 1, c.yAt}},
                                         data);
        for (const QByteArray& file : {tiff, inJpeg(tiff)}) {
            SCOPED_TRACE(std::string(c.name) + (file.startsWith("II") ? " (TIFF)" : " (JPEG)"));
            const Read r = readBytes(file);
            ASSERT_EQ(r.code, imaging::Ok);
            EXPECT_EQ(r.values[22].toString(), "2003:04:13 16:45:12");
            EXPECT_EQ(r.values[167].value<QList<qint32>>(), rational);
            if (c.both) {
                EXPECT_EQ(r.values[23].toString(), "2003:04:13 16:45:12");
                EXPECT_EQ(r.values[168].value<QList<qint32>>(), rational);
            } else {
                EXPECT_FALSE(r.values[23].isValid());
                EXPECT_FALSE(r.values[168].isValid());
            }
        }
    }
}

TEST(CraftedMetadata, HundredsOfEntriesOverOneRangeHoldItOnce)
{
    // 256 entries, every numbered Exif tag over and over, each 8,192 rationals (64 KiB) at
    // one place: every tag gets the value, while the block holds its bytes once.
    static const quint16 tags[] = {0x9000, 0x9003, 0x9004, 0x9201, 0x9202, 0x9203, 0x9204, 0x9205, 0x9206,
                                   0x9207, 0x9208, 0x9209, 0x920a, 0x829a, 0x829d, 0x9286, 0x9290, 0x9291,
                                   0x9292, 0xa000, 0xa001, 0x8822, 0x8824, 0x8827, 0x8828, 0xa004, 0xa20b,
                                   0xa20c, 0xa20e, 0xa20f, 0xa214, 0xa215, 0xa217, 0xa300, 0xa301, 0xa302};
    const int numbered = int(std::size(tags));
    QList<crafted::detail::Entry> entries;
    for (int i = 0; i < 256; ++i)
        entries.append({tags[i % numbered], 5, 8192, 0});
    QByteArray data;
    for (int k = 0; k < 8192; ++k) {
        crafted::detail::le32(data, quint32(k + 1));
        crafted::detail::le32(data, 2);
    }
    const QByteArray tiff = exifTiff(entries, data);
    imaging::MetadataBlocks blocks;
    ASSERT_EQ(imaging::checkMetadataBlocks(reinterpret_cast<const uchar*>(tiff.constData()), tiff.size(), blocks),
              imaging::Ok);
    EXPECT_LT(blocks.exif.size(), 64 * 1024 + 4096);
    const Read r = readBytes(tiff);
    ASSERT_EQ(r.code, imaging::Ok);
    EXPECT_HEAP_BELOW(r, 16 * MiB);
    for (const qint32 index : {21, 22, 23, 24, 35, 37, 40, 158, 167, 168, 174}) {
        SCOPED_TRACE(index);
        const QList<qint32> value = r.values[size_t(index)].value<QList<qint32>>();
        ASSERT_EQ(value.size(), 2 * 8192);
        EXPECT_EQ(value.first(), 1);
        EXPECT_EQ(value.last(), 2);
    }
}

TEST(CraftedMetadata, TiffFactsComeFromItsDirectories)
{
    // TIFFs of the kinds Qt reads: their facts are Qt's facts of the whole file, and the
    // picture loaded through the reduced directory is the picture Qt reads from the file.
    const QString dir = folder() + "/tiff-facts";
    QDir().mkpath(dir);
    struct Case {
        const char* name;
        QStringList args; // convert's; the file last (with a coder prefix when given)
        const char* prefix;
    };
    const QList<Case> cases = {
        {"rgb.tif", {"-size", "37x21", "gradient:red-blue"}, ""},
        {"gray.tif", {"-size", "40x7", "gradient:", "-colorspace", "Gray"}, ""},
        {"palette.tif", {"-size", "23x30", "gradient:red-blue", "-type", "Palette"}, ""},
        {"rgba.tif", {"-size", "20x10", "xc:rgba(255,0,0,0.5)"}, ""},
        {"mono.tif", {"-size", "33x17", "pattern:checkerboard", "-monochrome"}, ""},
        {"lzw.tif", {"-size", "64x48", "gradient:yellow-navy", "-compress", "LZW"}, ""},
        {"tiled.tif", {"-size", "70x50", "gradient:", "-define", "tiff:tile-geometry=16x16"}, ""},
        {"pages.tif", {"-size", "12x9", "xc:red", "xc:blue", "xc:green"}, ""},
        {"described.tif", {"-size", "16x16", "xc:orange", "-set", "comment", "a description"}, ""},
        {"big.tif", {"-size", "31x19", "gradient:green-white"}, "TIFF64:"},
        {"motorola.tif", {"-size", "17x13", "gradient:", "-endian", "MSB"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + u'/' + QLatin1String(c.name);
        const QStringList depth = QLatin1String(c.name) == QLatin1String("mono.tif") ? QStringList()
                                                                                    : QStringList{"-depth", "8"};
        ASSERT_TRUE(convert(QStringList(c.args) << depth << QLatin1String(c.prefix) + path));
        QImage want;
        const imaging::FileInfo facts = qtFacts(path, "tiff", &want);
        ASSERT_GT(facts.width, 0);
        imaging::ImageControl control;
        imaging::FileInfo info;
        EXPECT_EQ(control.fileInfo(path, info), imaging::Ok);
        EXPECT_FACTS_EQ(info, facts);
        const MetadataRead r = readMetadata(path);
        if (r.kind == imaging::MetadataTiff && r.code == imaging::Ok) {
            EXPECT_EQ(r.infoCode, imaging::Ok);
            EXPECT_FACTS_EQ(r.info, facts);
        }
        ASSERT_EQ(control.load(path), imaging::Ok);
        EXPECT_EQ(control.picture(), want);
        EXPECT_EQ(control.infoTotalPages(), facts.pageCount);
    }
}

TEST(CraftedMetadata, ALongTagCostsATiffNothing)
{
    // One-pixel TIFFs with one long value: a private tag (layered pictures keep their
    // layers in one), a description, a table of strip lengths, left as holes or written
    // out, or placed beyond the end of the file. Their facts, values and picture are read
    // in a small heap, whatever the value's length (a reader handed the file reads it
    // whole).
    constexpr quint64 Big = quint64(256) << 20;
    QByteArray one;
    crafted::detail::le32(one, 1);
    const struct {
        const char* name;
        quint16 tag, type;
        quint64 count;
        QByteArray lead;
        bool sparse, pastEnd;
        const char* description;
        bool secondPage = false;
    } cases[] = {
        {"private-256MiB.tif", 37724, 7, Big, "layers", true, false, nullptr},
        {"private-32MiB-written.tif", 37724, 7, 32 << 20, "layers", false, false, nullptr},
        {"description-256MiB.tif", 270, 2, Big, QByteArray("A long description\0", 19), true, false,
         "A long description"},
        {"strip-lengths-256MiB.tif", 279, 4, Big / 4, one, true, false, nullptr},
        {"private-past-end.tif", 37724, 7, quint64(1) << 30, {}, false, true, nullptr},
        {"description-past-end.tif", 270, 2, quint64(1) << 30, {}, false, true, nullptr},
        {"page-two-private-256MiB.tif", 37724, 7, Big, "layers", true, false, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder() + u'/' + QLatin1String(c.name);
        ASSERT_TRUE(
            crafted::writeLongTagTiff(path, c.tag, c.type, c.count, c.lead, c.sparse, c.pastEnd, c.secondPage));
        const imaging::FileInfo want{imaging::FormatTiff, 1, 1, 8, c.secondPage ? 2 : 1};

        imaging::ImageControl reading;
        std::shared_ptr<const imaging::CommentValues> values;
        qint32 code = -1, kind = -1, infoCode = -1;
        imaging::FileInfo facts;
        const qint64 readHeap =
            peakHeap([&] { code = reading.readMetadata(path, kind, infoCode, facts, values); });
        EXPECT_EQ(code, imaging::Ok);
        EXPECT_EQ(infoCode, imaging::Ok);
        EXPECT_FACTS_EQ(facts, want);
        ASSERT_TRUE(values);
        EXPECT_EQ((*values)[5].toString(), "Kesto");
        EXPECT_EQ((*values)[3].toString(), c.description ? QString::fromLatin1(c.description) : QString());
        if (readHeap >= 0) {
            EXPECT_LT(readHeap, 4 * MiB) << "peak heap " << readHeap / 1024 << " KiB";
        }

        imaging::ImageControl probe;
        imaging::FileInfo info;
        qint32 infoOnly = -1;
        const qint64 infoHeap = peakHeap([&] { infoOnly = probe.fileInfo(path, info); });
        EXPECT_EQ(infoOnly, imaging::Ok);
        EXPECT_FACTS_EQ(info, want);
        if (infoHeap >= 0) {
            EXPECT_LT(infoHeap, MiB) << "peak heap " << infoHeap / 1024 << " KiB";
        }

        imaging::ImageControl shown;
        qint32 loaded = -1;
        const qint64 loadHeap = peakHeap([&] { loaded = shown.load(path); });
        EXPECT_EQ(loaded, imaging::Ok);
        EXPECT_EQ(shown.bitmapWidth(), 1);
        EXPECT_EQ(shown.infoTotalPages(), want.pageCount);
        EXPECT_EQ(shown.picture().pixelColor(0, 0), QColor(0x80, 0x80, 0x80));
        if (loadHeap >= 0) {
            EXPECT_LT(loadHeap, 16 * MiB) << "peak heap " << loadHeap / 1024 << " KiB";
        }
        QFile::remove(path);
    }
}

TEST(CraftedMetadata, ALongChainOfDirectoriesIsWalkedToItsEnd)
{
    // A picture followed by a chain of thousands of directories, ending, looping back
    // into itself or into the middle of a directory taken: every directory of the chain
    // is one page, each counted once, and the loop ends the chain where it closes. With
    // pages that are pictures (each a page of the same pixel) Qt's reader counts the
    // same pages in the picture it loads.
    constexpr qint32 Length = 3000;
    const auto overlapping = [] {
        // The last directory links into the entry of the thousandth.
        QByteArray b = crafted::chainTiff(Length);
        const quint32 into = quint32(8 + 2 + 12 * 10 + 4 + 6 + 2) + 18 * (1000 - 1) + 6;
        b.chop(4);
        crafted::detail::le32(b, into);
        return b;
    };
    const struct {
        const char* name;
        QByteArray bytes;
        bool pictures;
    } cases[] = {
        {"chain.tif", crafted::chainTiff(Length), false},
        {"chain-to-first.tif", crafted::chainTiff(Length, 0), false},
        {"chain-to-middle.tif", crafted::chainTiff(Length, Length / 2), false},
        {"chain-into-a-directory.tif", overlapping(), false},
        {"pages.tif", crafted::chainTiff(Length / 10, -1, true), true},
        {"pages-to-second.tif", crafted::chainTiff(Length / 10, 1, true), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint32 pages = c.pictures ? Length / 10 : Length;
        imaging::TiffPictureView view;
        ASSERT_EQ(imaging::checkTiffPictureView(reinterpret_cast<const uchar*>(c.bytes.constData()), c.bytes.size(),
                                                view),
                  imaging::Ok);
        ASSERT_EQ(view.directories.size(), pages);
        EXPECT_TRUE(std::is_sorted(view.directories.cbegin(), view.directories.cend(),
                                   [](const auto& a, const auto& b) { return a.at < b.at; }));

        const QString path = testsupport::writeFile(folder() + u'/' + QLatin1String(c.name), c.bytes);
        const imaging::FileInfo want{imaging::FormatTiff, 1, 1, 8, pages};
        imaging::ImageControl probe;
        imaging::FileInfo info;
        EXPECT_EQ(probe.fileInfo(path, info), imaging::Ok);
        EXPECT_FACTS_EQ(info, want);
        const MetadataRead r = readMetadata(path);
        EXPECT_EQ(r.code, imaging::Ok);
        EXPECT_EQ(r.infoCode, imaging::Ok);
        EXPECT_FACTS_EQ(r.info, want);
        imaging::ImageControl shown;
        ASSERT_EQ(shown.load(path), imaging::Ok);
        EXPECT_EQ(shown.picture().pixelColor(0, 0), QColor(0x80, 0x80, 0x80));
        if (c.pictures) {
            EXPECT_EQ(shown.infoTotalPages(), pages);
        }
        QFile::remove(path);
    }
}

namespace {

// A 1x4 grey TIFF (its pixels 10 50 90 D0) whose directory holds `before` ahead of the
// picture's own entries, those replaced by the entries of `instead` of the same tag. An
// entry's value 0xFFFFFFFF names 16 bytes after the directory: four SHORTs of 8, then
// the LONGs 7 and 7.
QByteArray pictureTiff(const QList<crafted::detail::Entry>& before, const QList<crafted::detail::Entry>& instead)
{
    using namespace crafted::detail;
    QList<Entry> list = {{0x0100, 3, 1, 1}, {0x0101, 3, 1, 4}, {0x0102, 3, 1, 8}, {0x0103, 3, 1, 1},
                         {0x0106, 3, 1, 1}, {0x0111, 4, 1, 0}, {0x0115, 3, 1, 1}, {0x0116, 3, 1, 4},
                         {0x0117, 4, 1, 4}};
    for (const Entry& r : instead)
        for (Entry& e : list)
            if (e.tag == r.tag)
                e = r;
    list = before + list;
    const quint32 extraAt = 8 + 2 + 12 * quint32(list.size()) + 4;
    const quint32 pixelsAt = extraAt + 16;
    for (Entry& e : list) {
        if (e.tag == 0x0111)
            e.value = pixelsAt;
        if (e.value == 0xFFFFFFFF)
            e.value = extraAt;
    }
    QByteArray b("II*\0", 4);
    le32(b, 8);
    b += ifd(list);
    for (int i = 0; i < 4; ++i)
        le16(b, 8);
    le32(b, 7);
    le32(b, 7);
    b.append("\x10\x50\x90\xd0", 4);
    return b;
}

} // namespace

TEST(CraftedMetadata, ATagNamedTwiceGivesTheFactsOfThePictureLoaded)
{
    // Directories that name a tag of the picture twice, or give it in a form the reader
    // does not take: the facts are those of the picture the control loads (and of the
    // file as Qt's reader reads it whole), or both are unreadable.
    const struct {
        const char* name;
        QByteArray bytes;
        bool readable;
        qint32 width, height;
    } cases[] = {
        // ImageWidth first as a list of 16,777,473 values, then as 1.
        {"width-list-then-one.tif", crafted::repeatedTagTiff(), false, 0, 0},
        {"width-text-then-one.tif", pictureTiff({{0x0100, 2, 2, '3'}}, {}), false, 0, 0},
        {"width-unknown-type-then-one.tif", pictureTiff({{0x0100, 99, 1, 3}}, {}), false, 0, 0},
        {"width-two-values.tif", pictureTiff({}, {{0x0100, 3, 2, 1 | (3 << 16)}}), false, 0, 0},
        {"samples-two-values.tif", pictureTiff({}, {{0x0115, 3, 2, 1 | (1 << 16)}}), false, 0, 0},
        {"bits-no-value.tif", pictureTiff({}, {{0x0102, 3, 0, 8}}), false, 0, 0},
        {"width-one-then-three.tif", pictureTiff({{0x0100, 3, 1, 1}}, {{0x0100, 3, 1, 3}}), true, 1, 4},
        {"length-two-then-four.tif", pictureTiff({{0x0101, 3, 1, 2}}, {}), true, 1, 2},
        {"width-signed.tif", pictureTiff({}, {{0x0100, 8, 1, 1}}), true, 1, 4},
        {"bits-signed.tif", pictureTiff({}, {{0x0102, 8, 1, 8}}), true, 1, 4},
        {"bits-per-sample-list.tif", pictureTiff({}, {{0x0102, 3, 3, 0xFFFFFFFF}}), true, 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = testsupport::writeFile(folder() + u'/' + QLatin1String(c.name), c.bytes);
        QImage whole;
        const imaging::FileInfo qt = qtFacts(path, "tiff", &whole);
        imaging::ImageControl shown;
        const qint32 loaded = shown.load(path);
        imaging::ImageControl probe;
        imaging::FileInfo info;
        const qint32 infoCode = probe.fileInfo(path, info);
        const MetadataRead r = readMetadata(path);
        if (!c.readable) {
            EXPECT_TRUE(whole.isNull());
            EXPECT_NE(loaded, imaging::Ok);
            EXPECT_NE(infoCode, imaging::Ok) << info.width << " x " << info.height;
            EXPECT_NE(r.infoCode, imaging::Ok) << r.info.width << " x " << r.info.height;
            continue;
        }
        const imaging::FileInfo want{imaging::FormatTiff, c.width, c.height, 8, 1};
        ASSERT_FALSE(whole.isNull());
        EXPECT_FACTS_EQ(qt, want);
        ASSERT_EQ(loaded, imaging::Ok);
        EXPECT_EQ(shown.picture().size(), QSize(c.width, c.height));
        EXPECT_EQ(shown.picture(), whole);
        EXPECT_EQ(infoCode, imaging::Ok);
        EXPECT_FACTS_EQ(info, want);
        EXPECT_EQ(r.infoCode, imaging::Ok);
        EXPECT_FACTS_EQ(r.info, want);
        QFile::remove(path);
    }
}
