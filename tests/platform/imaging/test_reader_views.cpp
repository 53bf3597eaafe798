// What Qt's readers are handed of a JPEG, PNG or WebP: the picture without its comment,
// text and other metadata blocks. The pictures decode to exactly what Qt's reader makes
// of the whole file, by every route (memory, file, thumbnail decode); the blocks left
// out never reach the reader; damaged and mislabelled files load or fail as Qt alone
// makes them. The time and memory of the crafted files at full size are in
// bench/metadata.

#include "host/CraftedMetadata.h"
#include "platform/imaging/ImageControl.h"
#include "platform/imaging/MagickCodec.h"
#include "platform/imaging/ReaderView.h"
#include "tests/common/TestSupport.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <jpeglib.h>
}

using namespace imaging;
namespace crafted = lumorihost::crafted;

namespace {

QString folder()
{
    static const QString f = testsupport::makeFolder(QStringLiteral("views"));
    return f;
}

// A picture of coloured bands with noise over it, so that its scan data holds many 0xFF
// bytes (stuffed) and every part of it differs.
QImage picture(int w, int h, quint32 seed = 1)
{
    QRandomGenerator random(seed);
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 255 / w + int(random.bounded(60))) % 256, (y * 255 / h) % 256,
                                    int(random.bounded(256))));
    return img;
}

QByteArray encoded(const QImage& img, const char* format, bool progressive = false)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    w.setQuality(90);
    w.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(w.write(img)) << format;
    return out;
}

// The colours a JPEG written by libjpeg holds: YCbCr (a JFIF segment names it), four
// components as YCCK or as CMYK, or RGB (an Adobe segment names each of those).
enum class Space { YCbCr, Ycck, Cmyk, Rgb };

// A JPEG written by libjpeg itself: with a restart marker after every `restart` MCU
// rows (0: none), progressive or not, in `space` (RGB with the component numbers 1, 2,
// 3 of YCbCr, so that only its Adobe segment tells it apart).
QByteArray libjpeg(const QImage& src, int restart, bool progressive, Space space = Space::YCbCr)
{
    const QImage img = src.convertToFormat(QImage::Format_RGB888);
    const bool four = space == Space::Ycck || space == Space::Cmyk;
    jpeg_compress_struct c {};
    jpeg_error_mgr err {};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(img.width());
    c.image_height = JDIMENSION(img.height());
    c.input_components = four ? 4 : 3;
    c.in_color_space = four ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    if (space == Space::Ycck)
        jpeg_set_colorspace(&c, JCS_YCCK);
    if (space == Space::Cmyk)
        jpeg_set_colorspace(&c, JCS_CMYK);
    if (space == Space::Rgb) {
        jpeg_set_colorspace(&c, JCS_RGB);
        for (int k = 0; k < 3; ++k)
            c.comp_info[k].component_id = k + 1;
    }
    jpeg_set_quality(&c, 90, TRUE);
    c.restart_in_rows = restart;
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    QByteArray row(img.width() * c.input_components, '\0');
    while (c.next_scanline < c.image_height) {
        const uchar* in = img.constScanLine(int(c.next_scanline));
        for (int x = 0; x < img.width(); ++x)
            for (int k = 0; k < c.input_components; ++k)
                row[x * c.input_components + k] = char(k < 3 ? in[3 * x + k] : 40);
        JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(row.data())};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    const QByteArray out(reinterpret_cast<const char*>(mem), qsizetype(size));
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

// A segment of `marker` with its payload.
QByteArray segment(int marker, const QByteArray& payload)
{
    QByteArray s("\xFF", 1);
    s.append(char(marker));
    crafted::detail::be16(s, quint32(2 + payload.size()));
    return s + payload;
}

// A RIFF chunk (padded to an even length), and a RIFF's size made that of its chunks.
QByteArray riffChunk(const char* type, const QByteArray& data)
{
    QByteArray c(type, 4);
    crafted::detail::le32(c, quint32(data.size()));
    c += data;
    if (data.size() % 2)
        c.append('\0');
    return c;
}

void setRiffSize(QByteArray& riff, qint64 size)
{
    for (int i = 0; i < 4; ++i)
        riff[4 + i] = char((quint32(size) >> (8 * i)) & 0xFF);
}

void setRiffSize(QByteArray& riff) { setRiffSize(riff, riff.size() - 8); }

// The place of the `n`th (0-based) start of scan, or of the end when n is past them.
qsizetype scanAt(const QByteArray& jpeg, int n)
{
    qsizetype at = 0;
    for (int i = 0; i <= n; ++i) {
        const qsizetype next = jpeg.indexOf("\xFF\xDA", at);
        if (next < 0)
            return jpeg.size() - 2;
        at = next + (i < n ? 2 : 0);
    }
    return at;
}

// The metadata blocks a camera or an editor puts into a JPEG, Qt's reader keeping each:
// comments, EXIF, XMP and Photoshop segments, after the start; comments between the
// scans and before the end, where the decoder meets them after the picture's data.
QByteArray withBlocks(const QByteArray& jpeg)
{
    QByteArray out = jpeg;
    const QByteArray between = segment(0xFE, "between the scans") + segment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x/>");
    out.insert(out.size() - 2, segment(0xFE, "before the end"));
    if (out.count("\xFF\xDA") > 1)
        out.insert(scanAt(out, 1), between);
    const QByteArray head = segment(0xFE, "a comment: with a colon") + segment(0xE1, QByteArray("Exif\0\0MM\0*", 10))
                            + segment(0xED, QByteArray("Photoshop 3.0\0", 14)) + segment(0xE5, "an application's own");
    out.insert(2, head);
    return out;
}

// What Qt's reader makes of the whole file by itself, set as the control sets it.
struct Decoded {
    bool ok = false;
    QImage image;
};

Decoded qtAlone(const QByteArray& bytes, QSize scaled = {}, bool fast = false)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader r(&buf);
    r.setAutoTransform(false);
    if (scaled.isValid())
        r.setScaledSize(scaled);
    if (fast)
        r.setQuality(25);
    Decoded d;
    d.ok = r.read(&d.image);
    return d;
}

// The pixels, their format and what Qt reads with them (colour space, density, offset).
#define EXPECT_SAME_PICTURE(got, want)                                                                                 \
    do {                                                                                                               \
        EXPECT_EQ((got).format(), (want).format());                                                                    \
        EXPECT_EQ((got).size(), (want).size());                                                                        \
        EXPECT_TRUE((got) == (want)) << "the pixels differ";                                                           \
        EXPECT_EQ((got).colorSpace(), (want).colorSpace());                                                            \
        EXPECT_EQ((got).dotsPerMeterX(), (want).dotsPerMeterX());                                                      \
        EXPECT_EQ((got).offset(), (want).offset());                                                                    \
    } while (0)

// Every load route of the control: from memory and from the file, whole and for a
// thumbnail (a box of a sixteenth of the picture: the JPEG reader then decodes at an
// eighth by its fast DCT, as the control asks).
struct Route {
    const char* name;
    bool file;
    bool thumbnail;
};
const Route routes[] = {{"memory", false, false}, {"file", true, false}, {"memory, thumbnail", false, true},
                        {"file, thumbnail", true, true}};

QImage loaded(const QByteArray& bytes, const QString& path, const Route& route, qint32 expectCode = Ok)
{
    ImageControl control;
    if (route.thumbnail)
        control.setDecodeBox(QSize(32, 24));
    const qint32 code = route.file ? control.load(path) : control.loadMemory(bytes);
    EXPECT_EQ(code, expectCode) << route.name;
    return control.picture();
}

// What Qt's reader makes of the whole JPEG for the thumbnail routes: decoded at the
// reduction the control asks, by the fast DCT where the rest of the way is a reduction
// by two or more.
QImage thumbnailAlone(const QByteArray& bytes)
{
    const QSize full = qtAlone(bytes).image.size(), box(32, 24), reduced = jpegDecodeSize(full, box);
    const double need = std::max(std::min(double(box.width()) / full.width(), double(box.height()) / full.height()),
                                 std::min(double(box.width()) / full.height(), double(box.height()) / full.width()));
    return qtAlone(bytes, reduced, double(reduced.width()) / full.width() >= 2 * need).image;
}

// The decoder process's limits, changed while it lives.
struct DecoderLimitsChanged {
    const detail::DecoderLimits saved = detail::decoderLimits();
    explicit DecoderLimitsChanged(const std::function<void(detail::DecoderLimits&)>& change)
    {
        detail::DecoderLimits limits = saved;
        change(limits);
        detail::setDecoderLimits(limits);
    }
    ~DecoderLimitsChanged() { detail::setDecoderLimits(saved); }
};

// ImageMagick has no turn while it lives: what a load gives is Qt's reader's alone.
struct WithoutImageMagick : DecoderLimitsChanged {
    WithoutImageMagick() : DecoderLimitsChanged([](detail::DecoderLimits& limits) { limits.enabled = false; }) {}
};

// The descriptor of a file, closed when it goes.
struct Fd {
    int fd;
    explicit Fd(const QString& path) : fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

TEST(ReaderViews, PicturesDecodeToWhatTheReaderMakesOfTheWholeFile)
{
    const QImage img = picture(512, 384);
    QImage withProfile = img;
    withProfile.setColorSpace(QColorSpace::SRgb); // Qt writes it as an ICC profile (APP2, iCCP)
    withProfile.setDotsPerMeterX(5905);
    withProfile.setDotsPerMeterY(5905);
    QImage translucent = img.convertToFormat(QImage::Format_ARGB32);
    translucent.setPixel(3, 3, qRgba(10, 20, 30, 40));
    const QByteArray png = encoded(translucent, "png");
    const QByteArray text = crafted::zTxtChunk("Comment", QByteArray(100000, 'z'))
                            + crafted::iTxtChunk("Title", "a title", true)
                            + crafted::pngChunk("tEXt", QByteArray("Author\0me", 9));
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* extension;
    };
    const QList<Case> cases = {
        {"baseline", withBlocks(encoded(img, "jpeg")), "jpg"},
        {"progressive", withBlocks(encoded(img, "jpeg", true)), "jpg"},
        {"ICC profile and density", withBlocks(encoded(withProfile, "jpeg")), "jpg"},
        {"restart markers", withBlocks(libjpeg(img, 1, false)), "jpg"},
        {"progressive with restart markers", withBlocks(libjpeg(img, 2, true)), "jpg"},
        {"YCCK (Adobe segment)", withBlocks(libjpeg(img, 0, false, Space::Ycck)), "jpg"},
        {"PNG with text", crafted::pngWithChunks(png, text), "png"},
        {"PNG with a colour profile", crafted::pngWithChunks(encoded(withProfile, "png"),
                                                             crafted::pngChunk("tEXt", QByteArray("Note\0a", 6))),
         "png"},
        {"icon holding a PNG with text",
         crafted::pngIcon(crafted::pngWithChunks(encoded(translucent.copy(0, 0, 48, 32), "png"), text), 48, 32), "ico"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = testsupport::writeFile(folder() + "/whole." + c.extension, c.bytes);
        const bool jpeg = QLatin1String(c.extension) == "jpg";
        const Decoded whole = qtAlone(c.bytes);
        ASSERT_TRUE(whole.ok);
        ASSERT_FALSE(whole.image.textKeys().isEmpty()); // Qt's reader alone keeps the blocks
        const QImage small = thumbnailAlone(c.bytes);
        for (const Route& route : routes) {
            SCOPED_TRACE(route.name);
            const QImage got = loaded(c.bytes, path, route);
            if (route.thumbnail && jpeg)
                EXPECT_SAME_PICTURE(got, small);
            else
                EXPECT_SAME_PICTURE(got, whole.image);
            EXPECT_EQ(got.textKeys(), QStringList()) << "a comment or text block reached the reader";
        }
    }
}

TEST(ReaderViews, ColourSegmentsAreThoseTheDecoderTakes)
{
    // Segments that name a picture's colours, some of them such as the decoder passes
    // over (too short) or overrides (an earlier one), before those it takes: each
    // picture decodes through its view to the pixels, colour space and density Qt's
    // reader makes of the whole file, by every route.
    const QImage img = picture(64, 48, 8);
    const auto adobe = [](int transform, int padding = 0) {
        return segment(0xEE, QByteArray("Adobe\0\x64\0\0\0\0", 11) + char(transform) + QByteArray(padding, 'p'));
    };
    const QByteArray shortAdobe = segment(0xEE, QByteArray("Adobe\0\x64\0\0", 9));
    const QByteArray jfif = segment(0xE0, QByteArray("JFIF\0\1\2\1\1\x2C\1\x2C\0\0", 14)); // 300 dpi
    const QByteArray shortJfif = segment(0xE0, QByteArray("JFIF\0\1\2", 7));
    const auto icc = [](const QByteArray& data, int number, int count) {
        return segment(0xE2, QByteArray("ICC_PROFILE\0", 12) + char(number) + char(count) + data);
    };
    const QByteArray profile = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    const QByteArray other = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    const qsizetype half = profile.size() / 2;
    ASSERT_GT(half, 146);
    const QByteArray plain = encoded(img, "jpeg");
    struct Case {
        const char* name;
        QByteArray before; // after the start, before the picture's own segments
        QByteArray jpeg;
        bool unreadableProfile = false; // Qt's reader finds none it can read, and keeps the bytes
    };
    const QList<Case> cases = {
        {"YCCK after a short Adobe segment", shortAdobe, libjpeg(img, 0, false, Space::Ycck)},
        {"YCCK after an Adobe segment saying CMYK", adobe(0, 200), libjpeg(img, 0, false, Space::Ycck)},
        {"CMYK after an Adobe segment saying YCCK", adobe(2), libjpeg(img, 0, false, Space::Cmyk)},
        {"RGB after a short Adobe segment", shortAdobe, libjpeg(img, 0, false, Space::Rgb)},
        {"RGB after a short JFIF segment and a JFIF segment", shortJfif + jfif, libjpeg(img, 0, false, Space::Rgb)},
        {"a profile after 300 short ICC segments", icc(QByteArray(100, 'x'), 1, 1).repeated(300) + icc(profile, 1, 1),
         plain},
        {"a profile in two segments, another after it",
         icc(profile.left(half), 1, 2) + icc(profile.mid(half), 2, 2) + icc(other, 1, 1), plain},
        {"a profile after an ICC segment of other bytes", icc(QByteArray(200, 'x'), 1, 1) + icc(profile, 1, 1),
         plain, true},
        {"a profile in two segments in the wrong order",
         icc(profile.mid(half), 2, 2) + icc(profile.left(half), 1, 2), plain, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = QByteArray(c.jpeg).insert(2, segment(0xFE, "a comment") + c.before);
        const QString path = testsupport::writeFile(folder() + "/colours.jpg", bytes);
        const Decoded whole = qtAlone(bytes);
        ASSERT_TRUE(whole.ok);
        QImage want = whole.image, small = thumbnailAlone(bytes);
        if (c.unreadableProfile) {
            // Of a profile it cannot read Qt's reader keeps the bytes it joined (all of
            // the segments'), which tell nothing: compared is that there is none.
            ASSERT_FALSE(want.colorSpace().isValid());
            want.setColorSpace({});
            small.setColorSpace({});
        }
        for (const Route& route : routes) {
            SCOPED_TRACE(route.name);
            QImage got = loaded(bytes, path, route);
            if (c.unreadableProfile) {
                EXPECT_FALSE(got.colorSpace().isValid());
                got.setColorSpace({});
            }
            EXPECT_SAME_PICTURE(got, route.thumbnail ? small : want);
        }
    }
}

TEST(ReaderViews, BlocksLeftOutAreNeverPresentedNorRead)
{
    // Comments and application segments (not sparse: their bytes would show), a PNG's
    // text, EXIF and suggested-palette chunks, a WebP's EXIF and XMP chunks, an MNG's
    // text, private and unknown chunks: none of their bytes is in what the reader is
    // handed, and a picture without them is handed as it stands.
    const QImage img = picture(64, 48, 7);
    const QByteArray jpeg = encoded(img, "jpeg");
    const QByteArray mark(300, 'M');
    const QByteArray blockyJpeg = withBlocks(jpeg).insert(2, segment(0xFE, mark) + segment(0xE1, mark));
    const QByteArray png = encoded(img, "png");
    const QByteArray blockyPng =
        crafted::pngWithChunks(png, crafted::pngChunk("tEXt", "Comment\0" + mark) + crafted::pngChunk("eXIf", mark)
                                        + crafted::pngChunk("sPLT", "p\0" + mark) + crafted::pngChunk("zzZz", mark));
    QImage profiled = img;
    profiled.setColorSpace(QColorSpace::SRgb); // an extended WebP: VP8X, ICCP, VP8
    const QByteArray webp = encoded(profiled, "webp");
    ASSERT_EQ(webp.mid(12, 4), "VP8X");
    QByteArray blockyWebp = webp + riffChunk("EXIF", mark) + riffChunk("XMP ", mark);
    blockyWebp[20] = char(blockyWebp[20] | 0x0C); // the EXIF and XMP flags
    setRiffSize(blockyWebp);
    QByteArray webpFlagged = webp;
    webpFlagged[20] = blockyWebp[20];
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray presented;
    };
    const QList<Case> cases = {
        {"JPEG", blockyJpeg, jpeg},
        {"PNG", blockyPng, png},
        {"WebP", blockyWebp, webpFlagged},
        {"MNG",
         crafted::pngMng(png, 64, 48,
                         crafted::zTxtChunk("c", mark) + crafted::iTxtChunk("k", mark, false)
                             + crafted::pngChunk("prVt", mark) + crafted::pngChunk("zzZz", mark)),
         crafted::pngMng(png, 64, 48)},
        {"JPEG without blocks", jpeg, jpeg},
        {"PNG without blocks", png, png},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = testsupport::writeFile(folder() + "/blocks", c.bytes);
        const Fd file(path);
        qint64 read = 0;
        EXPECT_EQ(detail::readerViewBytes(&c.bytes, -1), c.presented);
        EXPECT_EQ(detail::readerViewBytes(nullptr, file.fd, &read), c.presented);
        EXPECT_FALSE(detail::readerViewBytes(nullptr, file.fd).contains(mark));
        EXPECT_LT(read, c.presented.size() + 4096);
        for (const Route& route : routes)
            EXPECT_SAME_PICTURE(loaded(c.bytes, path, route),
                                loaded(c.presented, {}, {route.name, false, route.thumbnail}));
    }
}

TEST(ReaderViews, SparseCommentSegmentsAreNeverRead)
{
    // Comment segments of 64 KiB whose contents are holes (4 MiB), before a 64 x 48
    // picture, right after the start or after bytes the decoder passes over there (a
    // stray byte, fill bytes; Qt's JPEG reader takes any file that begins FF D8): the
    // walk reads their headers only, and every route loads the picture.
    const QByteArray jpeg = encoded(picture(64, 48, 3), "jpeg");
    const QImage want = qtAlone(jpeg).image;
    const QImage small = thumbnailAlone(jpeg);
    for (const QByteArray& lead : {QByteArray(), QByteArray(1, '\0'), QByteArray("stray\xFF\xFF")}) {
        SCOPED_TRACE(lead.toHex().toStdString());
        const QString path = folder() + "/sparse-comments.jpg";
        ASSERT_TRUE(crafted::writeSparseCommentsJpeg(path, 64, jpeg, lead));
        const QByteArray bytes = testsupport::readFile(path);
        const Fd file(path);
        qint64 read = 0;
        EXPECT_EQ(detail::readerViewBytes(nullptr, file.fd, &read), jpeg);
        EXPECT_LT(read, 64 * 1024 + 2 * jpeg.size());
        for (const Route& route : routes) {
            SCOPED_TRACE(route.name);
            const QImage got = loaded(bytes, path, route);
            EXPECT_SAME_PICTURE(got, route.thumbnail ? small : want);
            EXPECT_EQ(got.textKeys(), QStringList());
        }
    }
}

TEST(ReaderViews, DamagedAndMislabelledFilesLoadOrFailAsTheReaderAloneMakesThem)
{
    // What is compared is Qt's reader on the whole file.
    const WithoutImageMagick qtAloneLoads;
    const QByteArray jpeg = encoded(picture(40, 30, 5), "jpeg");
    const QByteArray png = encoded(picture(40, 30, 5), "png");
    const qsizetype frame = jpeg.indexOf("\xFF\xC0");
    const qsizetype end = jpeg.size() - 2;
    const QByteArray pastEnd("\xFF\xFE\xFF\xFF" "abc", 7); // a comment of 65,533 bytes, 3 of them there
    // The PNG's picture data in two chunks (IDAT), `between` them: libpng ends the
    // picture's data at the first other chunk, and fails when the picture is not whole.
    const qsizetype idat = png.indexOf("IDAT") - 4;
    const QByteArray data = png.mid(idat + 8, png.size() - 12 - idat - 12);
    const auto splitPng = [&](const QByteArray& between) {
        return png.left(idat) + crafted::pngChunk("IDAT", data.left(data.size() / 2)) + between
               + crafted::pngChunk("IDAT", data.mid(data.size() / 2)) + png.right(12);
    };
    ASSERT_EQ(png.mid(idat, data.size() + 12), crafted::pngChunk("IDAT", data)) << "one picture data chunk";
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* extension;
    };
    const QList<Case> cases = {
        {"a segment header cut short", jpeg.left(frame) + QByteArray("\xFF\xFE\x00", 3), "jpg"},
        {"a comment running past the end before the frame", jpeg.left(frame) + pastEnd, "jpg"},
        {"a comment running past the end after the scan", jpeg.left(end) + pastEnd, "jpg"},
        {"a kept segment running past the end", jpeg.left(frame) + QByteArray("\xFF\xDB\x7F\xFF", 4), "jpg"},
        {"comment lengths below 2",
         QByteArray(jpeg).insert(frame, QByteArray("\xFF\xFE\x00\x00\xFF\xFE\x00\x01", 8)), "jpg"},
        {"stray, stuffed and fill bytes between segments",
         QByteArray(jpeg).insert(frame, QByteArray("xyz\x00\xFF\x00\xFF\xFF\xFF", 9)), "jpg"},
        {"a comment inside the scan data", QByteArray(jpeg).insert(end - 40, segment(0xFE, "inside")), "jpg"},
        {"no end", jpeg.left(end), "jpg"},
        {"a JPEG named .png", jpeg, "png"},
        {"a PNG named .jpg", crafted::pngWithChunks(png, crafted::pngChunk("tEXt", QByteArray("k\0v", 3))), "jpg"},
        {"a PNG chunk cut short", png.left(40), "png"},
        {"a text chunk running past the end", png.left(png.size() - 12) + crafted::pngChunk("tEXt", "k").left(10),
         "png"},
        {"a PNG without its end", png.left(png.size() - 12), "png"},
        {"the picture data in two chunks", splitPng({}), "png"},
        {"a text chunk between two picture data chunks",
         splitPng(crafted::pngChunk("tEXt", QByteArray("k\0v", 3))), "png"},
        {"text and private chunks between two picture data chunks",
         splitPng(crafted::pngChunk("tEXt", QByteArray("k\0v", 3)) + crafted::pngChunk("prVt", "p")), "png"},
        {"a chunk type of other than letters",
         crafted::pngWithChunks(png, crafted::pngChunk("t\0XT", QByteArray("k\0v", 3))), "png"},
        {"a chunk type of other than letters, its bit of an ancillary chunk set",
         crafted::pngWithChunks(png, crafted::pngChunk("{zzz", "z")), "png"},
        {"an MNG with a private critical chunk", crafted::pngMng(png, 40, 30, crafted::pngChunk("PrVt", "p")), "mng"},
        {"an MNG with a private ancillary chunk", crafted::pngMng(png, 40, 30, crafted::pngChunk("prVt", "p")), "mng"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = testsupport::writeFile(folder() + "/damaged." + c.extension, c.bytes);
        const Decoded whole = qtAlone(c.bytes);
        for (const Route& route : routes) {
            if (route.thumbnail)
                continue;
            SCOPED_TRACE(route.name);
            const QImage got = loaded(c.bytes, path, route, whole.ok ? Ok : ErrUnreadable);
            if (whole.ok)
                EXPECT_SAME_PICTURE(got, whole.image);
            else
                EXPECT_TRUE(got.isNull());
        }
    }

    // A text chunk of 2^31 bytes or more, a hole (2 GiB) after the header: libpng fails on
    // its length. The view presents its header, and nothing of what follows.
    const QString path = folder() + "/long-chunk.png";
    QByteArray longChunk;
    crafted::detail::be32(longChunk, 0x80000010u);
    longChunk.append("tEXt", 4);
    const qint64 longChunkAt = 8 + 25;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(png.left(longChunkAt) + longChunk), longChunkAt + 8);
        ASSERT_TRUE(f.seek(longChunkAt + 8 + 0x80000010 + 4)); // past its data and CRC
        ASSERT_EQ(f.write(png.mid(longChunkAt)), png.size() - longChunkAt);
    }
    const Fd file(path);
    qint64 read = 0;
    EXPECT_EQ(detail::readerViewBytes(nullptr, file.fd, &read), png.left(longChunkAt) + longChunk);
    EXPECT_LT(read, 4096);
    ImageControl control;
    EXPECT_EQ(control.load(path), ErrUnreadable);
    QFile::remove(path);
}

TEST(ReaderViews, PicturesOfMorePiecesThanAViewHoldsAreShownThroughIt)
{
    // Picture data chunks alternating 70,000 times with chunks left out (more pieces
    // than a view holds at once): a few bytes of text, or compressed text. Every route
    // shows what Qt's reader makes of the whole file, through the view, which presents
    // the file with an empty private chunk in place of each of those chunks.
    const WithoutImageMagick qtAloneLoads;
    constexpr int Pieces = 70000;
    const QByteArray png = encoded(picture(64, 48, 4), "png");
    const QByteArray presented = crafted::pngWithPieces(png, Pieces, crafted::pngChunk("lmVw", {}));
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const QList<Case> cases = {
        {"text", crafted::pngWithPieces(png, Pieces, crafted::pngChunk("tEXt", QByteArray("k\0v", 3)))},
        {"compressed text", crafted::pngWithPieces(png, Pieces, crafted::zTxtChunk("k", QByteArray(1000, 'z')))},
    };
    // libpng warns of each picture data chunk after another chunk, on the whole file and
    // through the view alike.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.info=false"));
    const auto logged = qScopeGuard([] { QLoggingCategory::setFilterRules({}); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded whole = qtAlone(c.bytes);
        ASSERT_TRUE(whole.ok);
        EXPECT_EQ(detail::readerViewBytes(&c.bytes, -1), presented);
        const QString path = testsupport::writeFile(folder() + "/pieces.png", c.bytes);
        for (const Route& route : routes) {
            SCOPED_TRACE(route.name);
            const QImage got = loaded(c.bytes, path, route);
            EXPECT_SAME_PICTURE(got, whole.image);
            EXPECT_EQ(got.textKeys(), QStringList());
        }
        ImageControl control;
        FileInfo info;
        EXPECT_EQ(control.fileInfo(path, info), Ok);
        EXPECT_EQ(QSize(info.width, info.height), QSize(64, 48));
    }
}

TEST(ReaderViews, AWebpsShortRunsOfChunksLeftOutArePresentedAsTheyStand)
{
    // Between two chunks kept, a run of chunks left out that is shorter than a piece is
    // worth stays as it stands (Qt's reader passes over it as over the whole file's); a
    // longer one is cut out, as is one at the end.
    QImage profiled = picture(64, 48, 12);
    profiled.setColorSpace(QColorSpace::SRgb); // an extended WebP: VP8X, ICCP, VP8
    const QByteArray webp = encoded(profiled, "webp");
    const qsizetype picture = webp.indexOf("VP8 ");
    ASSERT_GT(picture, 0);
    const auto with = [&](const QByteArray& between) {
        QByteArray bytes = QByteArray(webp).insert(picture, between);
        setRiffSize(bytes);
        return bytes;
    };
    const QByteArray shortRun = riffChunk("zzzz", QByteArray(100, 'z')) + riffChunk("XMP ", "<x/>");
    const QByteArray exif = riffChunk("EXIF", QByteArray(300, 'M'));
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray presented;
    };
    const QList<Case> cases = {
        {"a short run", with(shortRun), with(shortRun)},
        {"a short run, and a chunk at the end", with(shortRun) + exif, with(shortRun)},
        {"a long run", with(riffChunk("zzzz", QByteArray(5000, 'z'))), webp},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        setRiffSize(c.bytes);
        const Decoded whole = qtAlone(c.bytes);
        ASSERT_TRUE(whole.ok);
        EXPECT_EQ(detail::readerViewBytes(&c.bytes, -1), c.presented);
        for (const Route& route : routes)
            EXPECT_SAME_PICTURE(loaded(c.bytes, {}, {route.name, false, route.thumbnail}), whole.image);
    }
}

TEST(ReaderViews, APictureNoViewHoldsIsReadAlikeByEveryRoute)
{
    // A WebP whose RIFF size is 6 bytes short, so that its last chunk (EXIF) runs past the
    // RIFF's end: Qt's reader refuses it and it gets no view. ImageMagick reads it alike
    // from memory and from a file of any name (with the coder of the format its first
    // bytes show), handed the chunks the view keeps up to the RIFF's end; without
    // ImageMagick, no route hands it to Qt's reader.
    QImage profiled = picture(64, 48, 11);
    profiled.setColorSpace(QColorSpace::SRgb); // an extended WebP: VP8X, ICCP, VP8
    QByteArray webp = encoded(profiled, "webp");
    webp[20] = char(webp[20] | 0x08); // the EXIF flag
    QByteArray bytes = webp + riffChunk("EXIF", QByteArray(300, 'M'));
    setRiffSize(bytes, bytes.size() - 8 - 6);
    ASSERT_FALSE(qtAlone(bytes).ok);
    EXPECT_TRUE(detail::readerViewBytes(&bytes, -1).isNull());
    EXPECT_EQ(detail::readerViewBytes(&bytes, -1, nullptr, detail::ViewFor::Decoder), webp);
    const QString webpPath = testsupport::writeFile(folder() + "/short-riff.webp", bytes);
    const QString jpg = testsupport::writeFile(folder() + "/short-riff.jpg", bytes);
    ImageControl fromFile;
    ASSERT_EQ(fromFile.load(webpPath), Ok);
    const QImage want = fromFile.picture();
    EXPECT_EQ(want.size(), QSize(64, 48));
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        EXPECT_TRUE(loaded(bytes, webpPath, route) == want);
        EXPECT_TRUE(loaded(bytes, jpg, route) == want);
    }
    for (const QString& path : {webpPath, jpg}) {
        ImageControl control;
        FileInfo info;
        EXPECT_EQ(control.fileInfo(path, info), Ok);
        EXPECT_EQ(QSize(info.width, info.height), QSize(64, 48));
    }

    // The same WebP cut 100 bytes into its EXIF chunk, its RIFF's size as it was: what
    // ImageMagick is handed is as short of its RIFF, and every route reads it alike.
    {
        QByteArray cut = webp + riffChunk("EXIF", QByteArray(300, 'M'));
        setRiffSize(cut);
        cut.truncate(webp.size() + 100);
        QByteArray presented = webp;
        setRiffSize(presented, webp.size() - 8 + 300 + 8 - 100);
        EXPECT_TRUE(detail::readerViewBytes(&cut, -1).isNull());
        EXPECT_EQ(detail::readerViewBytes(&cut, -1, nullptr, detail::ViewFor::Decoder), presented);
        const QString path = testsupport::writeFile(folder() + "/cut-riff.webp", cut);
        ImageControl control;
        const qint32 code = control.load(path);
        const QImage got = control.picture();
        for (const Route& route : routes) {
            SCOPED_TRACE(route.name);
            EXPECT_TRUE(loaded(cut, path, route, code) == got);
        }
    }

    // An EXIF chunk of 96 MiB (a hole) before the picture, and the RIFF's size 6 bytes
    // short of a chunk after it: in a decoder of 64 MiB every route loads the picture and
    // reads its facts, the EXIF chunk left unread.
    {
        constexpr qint64 Exif = 96 << 20;
        const qsizetype pictureAt = webp.indexOf("VP8 ");
        QByteArray exifHead("EXIF", 4);
        crafted::detail::le32(exifHead, quint32(Exif));
        const QByteArray rest = webp.mid(pictureAt) + riffChunk("zzzz", "0123456789");
        const QString path = folder() + "/short-riff-long-exif.webp";
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QByteArray head = webp.left(pictureAt) + exifHead;
            setRiffSize(head, head.size() + Exif + rest.size() - 8 - 6);
            ASSERT_EQ(f.write(head), head.size());
            ASSERT_TRUE(f.seek(head.size() + Exif));
            ASSERT_EQ(f.write(rest), rest.size());
        }
        const DecoderLimitsChanged small([](detail::DecoderLimits& limits) { limits.memoryBytes = 64 << 20; });
        const QByteArray longExif = testsupport::readFile(path);
        for (const Route& route : routes) {
            SCOPED_TRACE(route.name);
            EXPECT_TRUE(loaded(longExif, path, route) == want);
        }
        ImageControl control;
        FileInfo info;
        EXPECT_EQ(control.fileInfo(path, info), Ok);
        EXPECT_EQ(QSize(info.width, info.height), QSize(64, 48));
        QFile::remove(path);
    }

    const WithoutImageMagick qtAloneLoads;
    for (const Route& route : routes)
        EXPECT_TRUE(loaded(bytes, webpPath, route, ErrUnreadable).isNull()) << route.name;
}

TEST(ReaderViews, AReaderGoingBackIsHandedTheSameBytes)
{
    // Comments and empty tables in turn, or comments and Adobe segments longer than the
    // decoder reads (presented by their heads, partly bytes of the view's own): more
    // pieces than a view keeps, so that going back to the start walks the file again.
    const QByteArray jpeg = encoded(picture(16, 16, 9), "jpeg");
    const QByteArray adobe = segment(0xEE, QByteArray("Adobe\0\x64\0\0\0\0\1", 12) + "padding unread");
    const struct {
        QByteArray kept;   // after each comment
        qsizetype presented; // of it
    } cases[] = {{QByteArray("\xFF\xCC\x00\x02", 4), 4}, {adobe, 4 + 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.presented);
        const QByteArray bytes = QByteArray(jpeg).insert(2, (segment(0xFE, "c") + c.kept).repeated(40000));
        const std::unique_ptr<QIODevice> view = detail::makeReaderView(&bytes, -1, bytes.size(), bytes.left(12));
        ASSERT_TRUE(view);
        const QByteArray first = view->readAll();
        EXPECT_EQ(first.size(), jpeg.size() + 40000 * c.presented);
        EXPECT_FALSE(first.contains("\xFF\xFE"));
        EXPECT_FALSE(first.contains("padding"));
        ASSERT_TRUE(view->seek(3));
        EXPECT_EQ(view->read(10), first.mid(3, 10));
        ASSERT_TRUE(view->seek(first.size() - 100));
        EXPECT_EQ(view->readAll(), first.right(100));
        EXPECT_EQ(view->size(), first.size());
    }
}
