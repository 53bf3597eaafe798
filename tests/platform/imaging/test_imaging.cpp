// The imaging control: loading by format and result code, scaled decoding, the cache
// format, transforms, drawing, handles and method errors.

#include "platform/imaging/ImageControl.h"
#include "platform/automation/Error.h"
#include "tests/common/TestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace imaging;

namespace {

// A picture with four coloured quarters, so orientation can be checked.
QImage quarters(int w, int h)
{
    // For 64 by 48, the point 8, 8 is in the red quarter and 56, 40 in the yellow one, the points
    // the load test probes.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, x < w / 2 ? (y < h / 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                         : (y < h / 2 ? qRgb(0, 0, 255) : qRgb(255, 255, 0)));
    return img;
}

// Big-endian writers: high byte first, and for 32 bits the high 16-bit half first, as the
// Photoshop header needs.
void putBE16(QByteArray& b, quint16 v) { b.append(char(v >> 8)).append(char(v & 0xFF)); }
void putBE32(QByteArray& b, quint32 v) { putBE16(b, quint16(v >> 16)); putBE16(b, quint16(v & 0xFFFF)); }

// A minimal uncompressed RGB Photoshop file.
QByteArray makePsd(const QImage& src)
{
    // Header: signature, version 1, six reserved zero bytes, 3 channels, height, width, 8 bits per
    // channel and colour mode 3 for RGB; three empty sections and compression 0 precede the raw
    // data.
    const QImage img = src.convertToFormat(QImage::Format_RGB32);
    QByteArray b("8BPS");
    putBE16(b, 1);
    b.append(6, '\0');
    putBE16(b, 3);
    putBE32(b, quint32(img.height()));
    putBE32(b, quint32(img.width()));
    putBE16(b, 8);
    putBE16(b, 3);
    putBE32(b, 0); // colour mode data
    putBE32(b, 0); // image resources
    putBE32(b, 0); // layers and masks
    putBE16(b, 0); // raw image data, planar
    // Planar order: every red byte of the picture, then every green, then every blue.
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                b.append(char(c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p)));
            }
    return b;
}

// A 24-bit, three-plane, run-length encoded PCX file.
QByteArray makePcx(const QImage& src)
{
    const QImage img = src.convertToFormat(QImage::Format_RGB32);
    // Bytes per plane line round up to even, as PCX requires: w = 65 gives 66, and the spare byte
    // stays zero.
    const int w = img.width(), h = img.height(), bpl = (w + 1) & ~1;
    QByteArray b(128, '\0');
    // Header: tag 0x0A, version 5, encoding 1 for run length, 8 bits per plane, then the last x
    // and y (w - 1, h - 1), 72 dpi, 3 planes at offset 65, line length at 66 and 1 at 68.
    b[0] = 0x0A; b[1] = 5; b[2] = 1; b[3] = 8;
    auto le16 = [&](int at, int v) { b[at] = char(v & 0xFF); b[at + 1] = char(v >> 8); };
    le16(8, w - 1); le16(10, h - 1); le16(12, 72); le16(14, 72);
    b[65] = 3; le16(66, bpl); le16(68, 1);
    // Each scanline is written as three planes in turn, red, green, blue, each run-length coded on
    // its own.
    for (int y = 0; y < h; ++y)
        for (int c = 0; c < 3; ++c) {
            QByteArray plane(bpl, '\0');
            for (int x = 0; x < w; ++x) {
                const QRgb p = img.pixel(x, y);
                plane[x] = char(c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p));
            }
            // A run byte is 0xC0 plus a count in the low six bits, so runs stop at 63; a lone byte
            // with both top bits set still needs a run byte (255 becomes C1 FF), or the reader
            // would take it for a count.
            for (int i = 0; i < bpl;) {
                int run = 1;
                while (i + run < bpl && run < 63 && plane[i + run] == plane[i])
                    ++run;
                if (run > 1 || (uchar(plane[i]) & 0xC0) == 0xC0)
                    b.append(char(0xC0 | run));
                b.append(plane[i]);
                i += run;
            }
        }
    return b;
}

// A GIF of the four colours of quarters(), LZW codes kept at three bits by clearing
// the table every two pixels (Qt reads GIF but does not write it).
QByteArray makeGif(const QImage& src)
{
    // Pixels become indexes into these four colours, in this order, which is also the order of the
    // global colour table written below.
    const QList<QRgb> colours = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
    const int w = src.width(), h = src.height();
    QByteArray b("GIF89a");
    auto le16 = [&](int v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    le16(w); le16(h);
    // Packed field for the global colour table that follows, then background index 0 and aspect 0.
    b.append(char(0x91)).append('\0').append('\0');
    for (QRgb c : colours)
        b.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    // Image descriptor: separator, position 0, 0, full size and a zero packed byte, so no local
    // table.
    b.append(char(0x2C)); le16(0); le16(0); le16(w); le16(h); b.append('\0');
    // Minimum code size 2: codes 0 to 3 are the colours, 4 clears, 5 ends, and codes start three
    // bits wide.
    b.append(char(2));
    QByteArray data;
    quint32 acc = 0;
    int bits = 0;
    // Packs three-bit codes least significant bit first, emitting each byte as soon as it fills.
    auto put = [&](int code) {
        acc |= quint32(code) << bits;
        bits += 3;
        while (bits >= 8) { data.append(char(acc & 0xFF)); acc >>= 8; bits -= 8; }
    };
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // After a clear the decoder's table holds codes 0 to 5; the second pixel adds 6, and
            // clearing before the third keeps the next code below 8, so no code needs a fourth
            // bit.
            if (n++ % 2 == 0)
                put(4);
            // Forcing alpha to 0xFF makes the value match the opaque qRgb entries in colours.
            put(int(colours.indexOf(src.pixel(x, y) | 0xFF000000)));
        }
    // End-of-information code; the leftover bits are then flushed as a last partial byte.
    put(5);
    if (bits > 0)
        data.append(char(acc & 0xFF));
    // Image data goes out in sub-blocks of at most 255 bytes, each led by its length.
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const QByteArray block = data.mid(i, 255);
        b.append(char(block.size())).append(block);
    }
    // A zero-length block ends the data and 0x3B ends the file.
    b.append('\0').append(char(0x3B));
    return b;
}

QString folder() { return testsupport::makeFolder("imaging"); }

// Per-channel closeness, 40 by default, wide enough for JPEG loss and scaled decoding at the probe
// points.
bool near(QRgb a, QRgb b, int tolerance = 40)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

// Each case writes the quarters picture in one format, loads it and checks size, format code, page
// count, two quarter colours, and that fileInfo on the same path agrees.
TEST(ImageLoad, ReadsEachFormatWithItsLibrary)
{
    const QString dir = folder();
    const QImage src = quarters(64, 48);
    struct Case { QString name; qint32 format; std::function<void(const QString&)> make; };
    const QList<Case> cases = {
        {"a.jpg", FormatJpeg, [&](const QString& p) { src.save(p, "JPEG", 95); }},
        {"a.png", FormatPng, [&](const QString& p) { src.save(p, "PNG"); }},
        {"a.bmp", FormatBmp, [&](const QString& p) { src.save(p, "BMP"); }},
        {"a.gif", FormatGif, [&](const QString& p) { testsupport::writeFile(p, makeGif(src)); }},
        {"a.tif", FormatTiff, [&](const QString& p) { src.save(p, "TIFF"); }},
        {"a.pcx", FormatPcx, [&](const QString& p) { testsupport::writeFile(p, makePcx(src)); }},
        {"a.psd", FormatPsd, [&](const QString& p) { testsupport::writeFile(p, makePsd(src)); }},
        // Content decides where the name does not: a PCX named .jpg still loads.
        {"pcx-named.jpg", FormatPcx, [&](const QString& p) { testsupport::writeFile(p, makePcx(src)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = dir + "/" + c.name;
        c.make(path);
        ImageControl ctl;
        // load returns 0 on success and a result code otherwise.
        ASSERT_EQ(ctl.load(path), 0);
        EXPECT_TRUE(ctl.hasPicture());
        EXPECT_EQ(ctl.bitmapWidth(), 64);
        EXPECT_EQ(ctl.bitmapHeight(), 48);
        EXPECT_EQ(ctl.infoFormat(), c.format);
        EXPECT_EQ(ctl.infoTotalPages(), 1);
        EXPECT_TRUE(near(ctl.picture().pixel(8, 8), qRgb(255, 0, 0)));
        EXPECT_TRUE(near(ctl.picture().pixel(56, 40), qRgb(255, 255, 0)));
        FileInfo info;
        EXPECT_EQ(ctl.fileInfo(path, info), 0);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.width, 64);
    }
}

// Paths that are missing or not files give ErrFileUnavailable; files that exist but cannot be
// decoded, whether empty, truncated or unsupported, give ErrUnreadable.
TEST(ImageLoad, ResultCodesForMissingAndUnreadable)
{
    const QString dir = folder();
    QImage(20, 10, QImage::Format_RGB32).save(dir + "/good.png");
    QByteArray png = testsupport::readFile(dir + "/good.png");
    testsupport::writeFile(dir + "/garbage.jpg", QByteArray(500, 'x'));
    testsupport::writeFile(dir + "/truncated.png", png.left(png.size() / 2));
    testsupport::writeFile(dir + "/empty.bmp", {});
    testsupport::writeFile(dir + "/picture.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nshowpage\n");
    testsupport::writeFile(dir + "/picture.cmp", QByteArray(300, '\x01'));
    testsupport::writeFile(dir + "/garbage.pcx", QByteArray(300, '\x0A'));
    // A directory with a picture name: the path exists but is not a file to read.
    QDir().mkpath(dir + "/folder.jpg");
    struct Case { QString name; qint32 code; };
    const QList<Case> cases = {
        {"missing.jpg", ErrFileUnavailable}, {"folder.jpg", ErrFileUnavailable}, {"", ErrFileUnavailable},
        {"garbage.jpg", ErrUnreadable},      {"truncated.png", ErrUnreadable},   {"empty.bmp", ErrUnreadable},
        {"picture.eps", ErrUnreadable},      {"picture.cmp", ErrUnreadable},     {"garbage.pcx", ErrUnreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ImageControl ctl;
        // A good picture is loaded first so each failure can be shown to keep it.
        ctl.load(dir + "/good.png");
        EXPECT_EQ(ctl.load(c.name.isEmpty() ? QString() : dir + "/" + c.name), c.code);
        EXPECT_TRUE(ctl.hasPicture()) << "a failed load keeps the picture held";
        // With method errors on, the same load throws automation::Error whose number is the result
        // code; returning normally fails the case.
        ctl.setEnableMethodErrors(true);
        try {
            ctl.load(c.name.isEmpty() ? QString() : dir + "/" + c.name);
            ADD_FAILURE() << "no error raised";
        } catch (const automation::Error& e) {
            EXPECT_EQ(e.number, c.code);
        }
    }
}

TEST(ImageLoad, ProgressHandlerCancelsTheLoad)
{
    const QString path = folder() + "/p.png";
    quarters(40, 30).save(path);
    ImageControl ctl;
    QList<int> seen;
    // A handler that returns true lets the load go on; a successful load reports exactly 0 and
    // 100.
    ctl.setProgressHandler([&](int percent) { seen << percent; return true; });
    EXPECT_EQ(ctl.load(path), 0);
    EXPECT_EQ(seen, (QList<int>{0, 100}));

    // Dropping the picture first lets the check below show a cancelled load leaves nothing behind.
    ctl.setBitmap(0);
    // Returning false cancels the load, which then reports ErrUserAbort.
    ctl.setProgressHandler([](int) { return false; });
    EXPECT_EQ(ctl.load(path), ErrUserAbort);
    EXPECT_FALSE(ctl.hasPicture());
}

// Each loaded size is the full size divided by 1, 2, 4 or 8, rounded down: 1601 by 1203 at 1/8
// gives 200 by 150. For a 420 by 320 box, 1/4 gives 400 by 300, narrower than 420, so 1/2 is used,
// 800 by 600; an empty box or one larger than the picture keeps the full size.
TEST(ImageLoad, ScaledJpegDecodeCoversTheBox)
{
    const QString dir = folder();
    struct Case { QSize full; QSize box; QSize loaded; };
    const QList<Case> cases = {
        {{1600, 1200}, {}, {1600, 1200}},
        {{1600, 1200}, {160, 120}, {200, 150}},   // 1/8
        {{1600, 1200}, {400, 300}, {400, 300}},   // 1/4 exactly covers it
        {{1600, 1200}, {420, 320}, {800, 600}},   // 1/4 would not
        {{1600, 1200}, {2000, 2000}, {1600, 1200}},
        {{1200, 1600}, {160, 120}, {150, 200}},   // a portrait covering a landscape box turned
        {{1601, 1203}, {160, 120}, {200, 150}},   // sizes round down
        {{4000, 200}, {80, 60}, {500, 25}},       // a strip: 1/8 still covers it either way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1x%2 in %3x%4").arg(c.full.width()).arg(c.full.height()).arg(c.box.width()).arg(c.box.height()).toStdString());
        const QString path = dir + "/s.jpg";
        quarters(c.full.width(), c.full.height()).save(path, "JPEG", 90);
        ImageControl ctl;
        ctl.setDecodeBox(c.box);
        ASSERT_EQ(ctl.load(path), 0);
        EXPECT_EQ(ctl.picture().size(), c.loaded);
        // The info size stays the full stored size however far the decode was scaled.
        EXPECT_EQ(ctl.infoWidth(), c.full.width());
        EXPECT_EQ(ctl.infoHeight(), c.full.height());
        // A quarter of the way in from the top-left of the decoded picture is still red, so
        // scaling kept the orientation.
        EXPECT_TRUE(near(ctl.picture().pixel(ctl.picture().width() / 4, ctl.picture().height() / 4), qRgb(255, 0, 0)));
    }
}

TEST(ImageMemory, CompactFormatRoundTripsInPlace)
{
    ImageControl a;
    a.setPicture(quarters(33, 17));
    QByteArray bytes;
    // The compact format puts its pixel data 32 bytes in, as the address check below shows.
    ASSERT_EQ(a.saveMemory(bytes, FormatCompact, 0, -2), 0);
    ImageControl b;
    ASSERT_EQ(b.loadMemory(bytes, 0, 0, -1, bytes.size()), 0);
    EXPECT_EQ(b.picture(), a.picture());
    EXPECT_EQ(b.infoFormat(), FormatCompact);
    // No copy: the picture reads the array's own bytes.
    EXPECT_EQ(static_cast<const void*>(b.picture().constBits()), static_cast<const void*>(bytes.constData() + 32));

    // Cuts inside the 32-byte header (0, 10, 31), just past it (40) and one byte short of the
    // whole are each ErrUnreadable.
    for (int cut : {0, 10, 31, 40, int(bytes.size()) - 1}) {
        ImageControl c;
        EXPECT_EQ(c.loadMemory(bytes.left(cut)), ErrUnreadable) << cut;
    }
    QByteArray bad = bytes;
    // Bytes 12 to 15, read little-endian, become 0x7FFFFFFF, the largest signed 32-bit value.
    bad[12] = char(0xFF); bad[13] = char(0xFF); bad[14] = char(0xFF); bad[15] = char(0x7F); // absurd width
    ImageControl c;
    EXPECT_EQ(c.loadMemory(bad), ErrUnreadable);
    EXPECT_EQ(c.loadMemory(QByteArray("\0\0", 2)), ErrUnreadable);
}

TEST(ImageMemory, LoadsOtherFormatsFromMemory)
{
    const QImage src = quarters(30, 20);
    ImageControl ctl;
    // Memory loading has no file name to go by, so the Photoshop data is recognised by content.
    ASSERT_EQ(ctl.loadMemory(makePsd(src)), 0);
    EXPECT_EQ(ctl.infoFormat(), FormatPsd);
    EXPECT_EQ(ctl.picture().size(), QSize(30, 20));
    QByteArray png;
    // Saving as PNG and loading that back shows memory loading also recognises PNG.
    ASSERT_EQ(ctl.saveMemory(png, FormatPng), 0);
    ImageControl other;
    ASSERT_EQ(other.loadMemory(png), 0);
    EXPECT_EQ(other.infoFormat(), FormatPng);
    EXPECT_EQ(other.loadMemory(QByteArray(100, 'z')), ErrUnreadable);
}

// Angles are in hundredths of a degree: 9000, 27000 and -9000 turn 100 by 50 into 50 by 100. With
// flags 3 a 4500 turn grows the canvas to 100 × cos 45° + 50 × sin 45° ≈ 106.07, so 107 each way;
// flags 2 keep 100 by 50.
TEST(ImageTransform, RotateResizeTrimCases)
{
    struct Case { QSize size; qint32 angle; qint32 flags; QSize expected; };
    const QList<Case> cases = {
        {{100, 50}, 9000, 3, {50, 100}},
        {{100, 50}, 27000, 3, {50, 100}},
        {{100, 50}, 18000, 3, {100, 50}},
        {{100, 50}, 36000, 3, {100, 50}},
        {{100, 50}, -9000, 3, {50, 100}},
        {{100, 50}, 4500, 3, {107, 107}},
        {{100, 50}, 4500, 2, {100, 50}},
        {{100, 50}, 0, 3, {100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        ImageControl ctl;
        ctl.setPicture(quarters(c.size.width(), c.size.height()));
        ASSERT_EQ(ctl.rotate(c.angle, c.flags, rgb(0, 0, 0)), 0);
        EXPECT_EQ(ctl.picture().size(), c.expected);
    }
    // Clockwise: the red top-left quarter goes to the top right.
    ImageControl ctl;
    ctl.setPicture(quarters(100, 50));
    ctl.rotate(9000, 3, 0);
    // After the turn the picture is 50 by 100, and 40, 10 lies in its top-right quarter.
    EXPECT_TRUE(near(ctl.picture().pixel(40, 10), qRgb(255, 0, 0)));
    // Corners of an oblique turn are filled with the fill colour.
    ctl.setPicture(quarters(100, 50));
    // A 45° turn leaves the canvas corners uncovered, and they take the given fill colour.
    ctl.rotate(4500, 3, rgb(0, 0, 255));
    EXPECT_EQ(ctl.picture().pixel(0, 0), qRgb(0, 0, 255));

    ctl.setPicture(quarters(100, 50));
    EXPECT_EQ(ctl.resize(40, 20, ResizeResample), 0);
    EXPECT_EQ(ctl.picture().size(), QSize(40, 20));
    // ResizeFast shrinks the resampled 40 by 20 further to 10 by 5; a zero width is rejected.
    EXPECT_EQ(ctl.resize(10, 5, ResizeFast), 0);
    EXPECT_EQ(ctl.picture().size(), QSize(10, 5));
    EXPECT_EQ(ctl.resize(0, 5, ResizeFast), ErrInvalidParameter);
    // Trimming 5 by 5 from 5, 0 of the 10 by 5 picture keeps its right half; a region at 50, 50
    // lies outside and is rejected.
    EXPECT_EQ(ctl.trim(5, 0, 5, 5), 0);
    EXPECT_EQ(ctl.picture().size(), QSize(5, 5));
    EXPECT_EQ(ctl.trim(50, 50, 5, 5), ErrInvalidParameter);
}

TEST(ImageTransform, GammaZeroAndHundredChangeNothing)
{
    QImage grey(4, 4, QImage::Format_RGB32);
    grey.fill(qRgb(128, 128, 128));
    ImageControl ctl;
    ctl.setPicture(grey);
    // The handle is kept to show that gamma 0 and 100 leave the picture's handle alone, not just
    // its pixels.
    const qint32 handle = ctl.bitmap();
    EXPECT_EQ(ctl.gammaCorrect(0), 0);
    EXPECT_EQ(ctl.gammaCorrect(100), 0);
    EXPECT_EQ(ctl.bitmap(), handle);
    EXPECT_EQ(ctl.picture(), grey);
    // Gamma 200 brightens mid grey: 255 × (128 / 255)^(1/2) ≈ 180.7, rounded to 181.
    EXPECT_EQ(ctl.gammaCorrect(200), 0);
    EXPECT_EQ(qRed(ctl.picture().pixel(1, 1)), 181);
    EXPECT_EQ(ctl.gammaCorrect(-5), ErrInvalidParameter);
}

TEST(ImagePicture, HandlesCopyHandOverAndDiscard)
{
    ImageControl a, b;
    EXPECT_EQ(a.bitmap(), 0);
    a.setPicture(quarters(10, 10));
    EXPECT_NE(a.bitmap(), 0);
    // Setting another control's handle copies: b gets equal pixels under its own new handle and a
    // keeps its picture.
    EXPECT_EQ(b.setBitmap(a.bitmap()), 0);
    EXPECT_EQ(b.picture(), a.picture());
    EXPECT_NE(b.bitmap(), a.bitmap());
    EXPECT_TRUE(a.hasPicture());

    ImageControl c;
    // takeBitmapFrom moves instead, leaving a without a picture.
    c.takeBitmapFrom(a);
    EXPECT_FALSE(a.hasPicture());
    EXPECT_EQ(c.picture(), b.picture());

    // A handle made outside any control is taken over and freed by setBitmap, so a second control
    // cannot use it and it cannot be released again.
    const qint32 loose = makeBitmapHandle(quarters(3, 3));
    EXPECT_EQ(c.setBitmap(loose), 0);
    EXPECT_EQ(c.picture().size(), QSize(3, 3));
    EXPECT_EQ(b.setBitmap(loose), ErrInvalidParameter) << "a taken handle is freed";
    EXPECT_FALSE(releaseBitmapHandle(loose));

    // Handle 0 clears the picture; property reads then give 0, or throw once method errors are on.
    c.setBitmap(0);
    EXPECT_FALSE(c.hasPicture());
    EXPECT_EQ(c.bitsPerPixel(), 0);
    c.setEnableMethodErrors(true);
    EXPECT_THROW(c.bitsPerPixel(), automation::Error);
    EXPECT_THROW(c.bitmapWidth(), automation::Error);
}

TEST(ImageDraw, TextStaysInsideItsRectangle)
{
    ImageControl ctl;
    // A blank 160 by 120 picture at 24 bits per pixel to draw on.
    ASSERT_EQ(ctl.createBitmap(160, 120, 24), 0);
    EXPECT_EQ(ctl.bitsPerPixel(), 24);
    ctl.text().rect = QRect(16, 12, 128, 96);
    ctl.text().font.setPointSizeF(10.29);
    ctl.text().font.setBold(true);
    ctl.text().textColor = rgb(255, 255, 255);
    ASSERT_EQ(ctl.drawText("a.jpg no longer exists!"), 0);
    const QImage img = ctl.picture();
    // Bright red marks text pixels: every one must fall inside the text rectangle, and enough of
    // them inside shows the text was drawn.
    int inside = 0, outside = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qRed(img.pixel(x, y)) > 200)
                (ctl.text().rect.contains(x, y) ? inside : outside)++;
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
    // Measurement draws nothing: longer text is wider and a single letter has real height.
    EXPECT_GT(ctl.textWidth("wider text"), ctl.textWidth("text"));
    EXPECT_GT(ctl.textHeight("x"), 5);

    // The rectangle uses the draw colour; 0, 5 lies on its left edge.
    ctl.setDrawColor(rgb(255, 0, 0));
    EXPECT_EQ(ctl.drawRectangle(0, 0, 10, 10), 0);
    EXPECT_EQ(ctl.picture().pixel(0, 5), qRgb(255, 0, 0));
    // drawShape reads the shape settings; 110, 105 is the centre of the 20 by 10 rounded
    // rectangle, which must be filled.
    ctl.shape().rect = QRect(100, 100, 20, 10);
    ctl.shape().kind = ShapeRoundedRectangle;
    ctl.shape().color = rgb(0, 255, 0);
    EXPECT_EQ(ctl.drawShape(), 0);
    EXPECT_EQ(ctl.picture().pixel(110, 105), qRgb(0, 255, 0));
}

TEST(ImageSave, FilesReloadAndClipboardPastes)
{
    const QString dir = folder();
    ImageControl ctl;
    ctl.setPicture(quarters(40, 20));
    EXPECT_EQ(ctl.save(dir + "/out.jpg", FormatJpeg, 0, 90), 0);
    EXPECT_EQ(ctl.save(dir + "/out.png", FormatPng), 0);
    // 77 is not a known format code, so the save returns ErrFormatNotSupported.
    EXPECT_EQ(ctl.save(dir + "/out.x", 77), ErrFormatNotSupported);
    ImageControl back;
    EXPECT_EQ(back.load(dir + "/out.png"), 0);
    // PNG is lossless, so the reloaded picture equals the original once converted to the same
    // format.
    EXPECT_EQ(back.picture().convertToFormat(QImage::Format_RGB32), ctl.picture());
    EXPECT_EQ(back.load(dir + "/out.jpg"), 0);
    EXPECT_EQ(back.infoFormat(), FormatJpeg);

    // With method errors on, a failed save raises its code and the switch stays on.
    back.setEnableMethodErrors(true);
    // raisedError gives the code of the thrown error; a missing folder fails only at writing, with
    // ErrWriteFailed.
    EXPECT_EQ(testsupport::raisedError([&] { back.save(dir + "/out.x", 77); }), ErrFormatNotSupported);
    EXPECT_EQ(testsupport::raisedError([&] { back.save(dir + "/missing/out.png", FormatPng); }), ErrWriteFailed);
    EXPECT_TRUE(back.enableMethodErrors());
    // With no picture, file and memory saves both raise ErrNoBitmap and no file appears.
    ImageControl none;
    none.setEnableMethodErrors(true);
    EXPECT_EQ(testsupport::raisedError([&] { none.save(dir + "/none.png", FormatPng); }), ErrNoBitmap);
    EXPECT_EQ(testsupport::raisedError([&] { QByteArray b; none.saveMemory(b, FormatPng); }), ErrNoBitmap);
    EXPECT_FALSE(QFile::exists(dir + "/none.png"));
    // Back to returned codes so the paste results below can be compared.
    back.setEnableMethodErrors(false);

    // After clearing, PasteQuery returns 0 for nothing to paste and nonzero once a picture is
    // copied; paste(0) then loads that picture at its 40 by 20 size.
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(back.paste(PasteQuery), 0);
    EXPECT_EQ(ctl.copyToClipboard(), 0);
    EXPECT_NE(back.paste(PasteQuery), 0);
    back.setBitmap(0);
    EXPECT_EQ(back.paste(0), 0);
    EXPECT_EQ(back.picture().size(), QSize(40, 20));
}

TEST(ImagingColour, GreyScaleAndTwentyFourBits)
{
    imaging::ImageControl c;
    QImage img(6, 4, QImage::Format_ARGB32);
    img.fill(QColor(200, 30, 30, 255));
    c.setPicture(img);
    EXPECT_FALSE(c.isGrayscale());
    EXPECT_EQ(c.bitsPerPixel(), 32);
    // grayScale turns the 32-bit colour picture into 8-bit grey with equal channels.
    EXPECT_EQ(c.grayScale(), 0);
    EXPECT_TRUE(c.isGrayscale());
    EXPECT_EQ(c.bitsPerPixel(), 8);
    const QColor g = c.picture().pixelColor(2, 2);
    EXPECT_EQ(g.red(), g.green());
    // convertTo24Bit expands the grey picture to RGB888 without changing any pixel's colour.
    EXPECT_EQ(c.convertTo24Bit(), 0);
    EXPECT_EQ(c.bitsPerPixel(), 24);
    EXPECT_EQ(c.picture().format(), QImage::Format_RGB888);
    EXPECT_EQ(c.picture().pixelColor(2, 2), g);
    // An indexed picture with a grey table counts as grey scale, a coloured one does not.
    QImage indexed(2, 2, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(128, 128, 128)});
    indexed.fill(1);
    c.setPicture(indexed);
    EXPECT_TRUE(c.isGrayscale());
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(128, 0, 128)});
    c.setPicture(indexed);
    EXPECT_FALSE(c.isGrayscale());
    // Without a picture both conversions return ErrNoBitmap.
    imaging::ImageControl empty;
    EXPECT_EQ(empty.grayScale(), imaging::ErrNoBitmap);
    EXPECT_EQ(empty.convertTo24Bit(), imaging::ErrNoBitmap);
}
