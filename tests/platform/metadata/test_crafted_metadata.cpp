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
#include "tests/common/TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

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

#define EXPECT_HEAP_BELOW(read, limit)                                                                                 \
    do {                                                                                                               \
        if ((read).peak >= 0)                                                                                          \
            EXPECT_LT((read).peak, (limit)) << "peak heap " << (read).peak / 1024 << " KiB";                           \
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
