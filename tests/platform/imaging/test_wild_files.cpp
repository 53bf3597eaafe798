// Pictures as other programs write them (ImageMagick's variants of every listed format
// it can write), files that are not files (FIFO, socket, device), hostile files that
// crash, spin or exhaust a coder, damaged headers, and the cache format's fields.

#include "platform/automation/FileNames.h"
#include "platform/imaging/ImageControl.h"
#include "platform/imaging/MagickCodec.h"
#include "tests/common/TestSupport.h"
#include "tests/common/Allowance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace imaging;

namespace {

QString folder() { return testsupport::makeFolder("wild"); }

// ImageMagick's own convert (a stand-in of another name may come first on PATH).
QString convertProgram()
{
    for (const char* p : {"/usr/bin/convert-im6.q16", "/usr/bin/convert"})
        if (QFileInfo(QString::fromLatin1(p)).isExecutable())
            return QString::fromLatin1(p);
    return {};
}

bool convert(const QStringList& args)
{
    QProcess p;
    p.start(convertProgram(), args);
    return p.waitForFinished(testsupport::ChildProgramAllowanceMs) && p.exitStatus() == QProcess::NormalExit
           && p.exitCode() == 0;
}

// Width and height as ImageMagick sees the (first page of the) file.
QSize identify(const QString& path)
{
    QProcess p;
    p.start(convertProgram(), {path + "[0]", "-format", "%w %h", "info:"});
    p.waitForFinished(testsupport::ChildProgramAllowanceMs);
    const QList<QByteArray> wh = p.readAllStandardOutput().trimmed().split(' ');
    return wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
}

// Four coloured quarters (red, blue / green, yellow), and a black-and-white one.
QString sourcePicture(const QString& dir, bool mono)
{
    QImage img(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            img.setPixel(x, y, mono ? (x < 32 ? qRgb(0, 0, 0) : qRgb(255, 255, 255))
                                    : x < 32 ? (y < 24 ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                             : (y < 24 ? qRgb(0, 0, 255) : qRgb(255, 255, 0)));
    const QString path = dir + (mono ? "/mono-source.png" : "/source.png");
    img.save(path);
    return path;
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Decoder limits for the test, restored afterwards.
struct ShortLimits {
    detail::DecoderLimits saved = detail::decoderLimits();
    explicit ShortLimits(int seconds, qint64 memory = qint64(1) << 30)
    {
        detail::DecoderLimits l = saved;
        l.seconds = seconds;
        l.memoryBytes = memory;
        detail::setDecoderLimits(l);
    }
    ~ShortLimits() { detail::setDecoderLimits(saved); }
};

} // namespace

TEST(WildFiles, DecoderProgramSitsBesideTheLibrary)
{
    EXPECT_FALSE(detail::decoderProgram().isEmpty());
}

TEST(WildFiles, PicturesOnlyImageMagickReadsLoadFromLatin1Names)
{
    // Formats Qt refuses, under names that are not valid UTF-8, reach ImageMagick by their
    // content and load with their size.
    ASSERT_FALSE(convertProgram().isEmpty()) << "ImageMagick (package imagemagick) is needed";
    const QString dir = folder();
    const QString colour = sourcePicture(dir, false);
    for (const QByteArray& suffix : {QByteArray("pcx"), QByteArray("psd"), QByteArray("JPG")}) {
        SCOPED_TRACE(suffix.toStdString());
        const QString made = dir + "/made." + QString::fromLatin1(suffix);
        ASSERT_TRUE(convert({colour, suffix == "JPG" ? "PCX:" + made : made}));
        const QByteArray bytes = QFile::encodeName(dir) + "/caf\xe9." + suffix;
        ASSERT_EQ(::rename(QFile::encodeName(made).constData(), bytes.constData()), 0);
        const QString path = fsname::decode(bytes);
        ImageControl ctl;
        EXPECT_EQ(ctl.load(path), Ok);
        EXPECT_EQ(ctl.picture().size(), QSize(64, 48));
        FileInfo info;
        EXPECT_EQ(ctl.fileInfo(path, info), Ok);
        EXPECT_EQ(QSize(info.width, info.height), QSize(64, 48));
    }
}

namespace {

// ImageMagick's variants of every listed format it can write, by family: each family is
// a case of its own.
enum VariantCheck { Colour, Grey, Mono, SizeOnly };
struct Variant {
    const char* file;
    QStringList options; // an option ending in ':' names the coder that writes the file
    VariantCheck check;
};
struct VariantFamily {
    const char* name;
    QList<Variant> variants;
};

void PrintTo(const VariantFamily& f, std::ostream* os) { *os << f.name; }

const VariantFamily VariantFamilies[] = {
    {"Jpeg",
     {
         {"plain.jpg", {"-quality", "92"}, Colour},
         {"progressive.jpg", {"-interlace", "Plane"}, Colour},
         {"cmyk.jpg", {"-colorspace", "CMYK"}, Colour},
         {"grey.jpg", {"-colorspace", "Gray"}, Grey},
     }},
    {"Png",
     {
         {"plain.png", {}, Colour},
         {"palette.png", {"-type", "Palette", "PNG8:"}, Colour},
         {"deep.png", {"-depth", "16", "PNG48:"}, Colour},
         {"alpha.png", {"-alpha", "set", "PNG32:"}, Colour},
         {"interlaced.png", {"-interlace", "Line"}, Colour},
     }},
    {"GifAndBmp",
     {
         {"plain.gif", {}, Colour},
         {"interlaced.gif", {"-interlace", "Line"}, Colour},
         {"plain.bmp", {}, Colour},
         {"palette.bmp", {"-type", "Palette"}, Colour},
         {"rle.bmp", {"-type", "Palette", "-compress", "RLE"}, Colour},
         {"alpha.bmp", {"-alpha", "set", "-define", "bmp:format=bmp4"}, Colour},
         {"v3.bmp", {"BMP3:"}, Colour},
     }},
    {"Tiff",
     {
         {"plain.tif", {}, Colour},
         {"lzw.tif", {"-compress", "LZW"}, Colour},
         {"packbits.tif", {"-compress", "RLE"}, Colour},
         {"cmyk.tif", {"-colorspace", "CMYK"}, Colour},
         {"cmyk-lzw.tif", {"-colorspace", "CMYK", "-compress", "LZW"}, Colour},
         {"deep.tif", {"-depth", "16"}, Colour},
         {"palette.tif", {"-type", "Palette"}, Colour},
         {"alpha.tif", {"-alpha", "set"}, Colour},
         {"jpeg.tif", {"-compress", "JPEG"}, Colour},
     }},
    {"Targa",
     {
         {"plain.tga", {}, Colour},
         {"rle.tga", {"-compress", "RLE"}, Colour},
         {"alpha.tga", {"-alpha", "set"}, Colour},
         {"alpha-rle.tga", {"-alpha", "set", "-compress", "RLE"}, Colour},
         {"palette.tga", {"-type", "Palette"}, Colour},
         {"grey.tga", {"-colorspace", "Gray"}, Grey},
     }},
    {"IconsAndPixmaps",
     {
         {"plain.ico", {}, Colour},
         {"plain.cur", {}, Colour},
         {"plain.xpm", {}, Colour},
         {"plain.xbm", {}, Mono},
         {"raw.pbm", {}, Mono},
         {"plain.pbm", {"-compress", "none"}, Mono},
         {"raw.pgm", {}, Grey},
         {"raw.ppm", {}, Colour},
         {"plain.ppm", {"-compress", "none"}, Colour},
         {"deep.ppm", {"-depth", "16"}, Colour},
         {"plain.wbmp", {}, Mono},
     }},
    {"WebAndScreen",
     {
         {"lossy.webp", {}, Colour},
         {"lossless.webp", {"-define", "webp:lossless=true"}, Colour},
         {"plain.mng", {}, Colour},
         {"plain.pcx", {}, Colour},
         {"palette.pcx", {"-type", "Palette"}, Colour},
         {"plain.dcx", {}, Colour},
         {"plain.xwd", {}, Colour},
         {"plain.ras", {}, Colour},
         {"rle.ras", {"-compress", "RLE"}, Colour},
         {"palette.sun", {"-type", "Palette"}, Colour},
     }},
    {"PrintAndPhoto",
     {
         {"plain.pict", {}, Colour},
         {"plain.pct", {}, Colour},
         {"plain.jbg", {}, Mono},
         {"plain.psd", {}, Colour},
         {"rle.psd", {"-compress", "RLE"}, Colour},
         {"cmyk.psd", {"-colorspace", "CMYK"}, Colour},
         {"deep.psd", {"-depth", "16"}, Colour},
         {"alpha.psd", {"-alpha", "set"}, Colour},
         {"plain.pcd", {}, SizeOnly}, // Photo CD has sizes of its own and YCC colours
     }},
};

class ImageMagickVariants : public ::testing::TestWithParam<VariantFamily> {};

} // namespace

TEST_P(ImageMagickVariants, OfEveryWritableListedFormatLoad)
{
    ASSERT_FALSE(convertProgram().isEmpty()) << "ImageMagick (package imagemagick) is needed";
    const QString dir = folder();
    const QString colour = sourcePicture(dir, false);
    const QString mono = sourcePicture(dir, true);
    QStringList failures;
    for (const Variant& c : GetParam().variants) {
        SCOPED_TRACE(c.file);
        const QString path = dir + "/" + QLatin1String(c.file);
        QString target = path;
        QStringList args = {c.check == Mono ? mono : colour};
        for (const QString& o : c.options) {
            if (o.endsWith(':'))
                target = o + path; // an explicit output coder
            else
                args << o;
        }
        args << target;
        ASSERT_TRUE(convert(args)) << "convert could not write " << c.file;
        const QSize expected = identify(path);
        ASSERT_TRUE(expected.isValid());

        ImageControl ctl;
        const qint32 code = ctl.load(path);
        if (code != Ok) {
            failures << QLatin1String(c.file) + " load " + QString::number(code);
            continue;
        }
        EXPECT_EQ(ctl.picture().size(), expected);
        FileInfo info;
        EXPECT_EQ(ctl.fileInfo(path, info), Ok);
        EXPECT_EQ(QSize(info.width, info.height), expected);
        EXPECT_NE(info.format, FormatUnknown);

        const QImage img = ctl.picture().convertToFormat(QImage::Format_RGB32);
        const int w = img.width(), h = img.height();
        const QRgb topLeft = img.pixel(w / 4, h / 4), bottomRight = img.pixel(3 * w / 4, 3 * h / 4);
        switch (c.check) {
        case Colour:
            EXPECT_TRUE(near(topLeft, qRgb(255, 0, 0), 48)) << std::hex << topLeft;
            EXPECT_TRUE(near(bottomRight, qRgb(255, 255, 0), 48)) << std::hex << bottomRight;
            break;
        case Grey:
            EXPECT_NEAR(qGray(topLeft), qGray(qRgb(255, 0, 0)), 40);
            EXPECT_NEAR(qGray(bottomRight), qGray(qRgb(255, 255, 0)), 40);
            break;
        case Mono:
            EXPECT_LT(qGray(topLeft), 64);
            EXPECT_GT(qGray(bottomRight), 192);
            break;
        case SizeOnly:
            break;
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(WildFiles, ImageMagickVariants, ::testing::ValuesIn(VariantFamilies),
                         [](const ::testing::TestParamInfo<VariantFamily>& i) { return std::string(i.param.name); });

TEST(WildFiles, ContentDecidesWhateverListedExtensionTheFileHas)
{
    // Screenshots and downloads often carry another format's extension: each writable
    // listed format is named as other listed formats (those Qt reads, those only
    // ImageMagick reads, and those no library here reads), and loads by its content.
    ASSERT_FALSE(convertProgram().isEmpty()) << "ImageMagick (package imagemagick) is needed";
    const QString dir = folder();
    const QString colour = sourcePicture(dir, false);
    const QString mono = sourcePicture(dir, true);
    enum Check { Colour, Mono, SizeOnly };
    struct Case {
        const char* format; // written by convert under this extension
        Check check;
        QStringList names;  // the extensions it is then named with
    };
    const QList<Case> cases = {
        {"jpg", Colour, {"png", "pcx"}},  {"png", Colour, {"jpg", "psd"}},  {"gif", Colour, {"bmp", "dcx"}},
        {"bmp", Colour, {"gif", "xwd"}},  {"tif", Colour, {"jpg", "ras"}},  {"tga", Colour, {"png", "pct"}},
        {"ico", Colour, {"tif", "jbg"}},  {"cur", Colour, {"bmp", "wmf"}},  {"xpm", Colour, {"ico", "cut"}},
        {"pbm", Mono, {"xpm", "dic"}},    {"pcx", Colour, {"jpg", "psd"}},  {"dcx", Colour, {"png", "pcx"}},
        {"xwd", Colour, {"gif", "eps"}},  {"ras", Colour, {"tga", "dcx"}},  {"pct", Colour, {"bmp", "cmp"}},
        {"jbg", Mono, {"jpg", "pcx"}},    {"psd", Colour, {"png", "pcx"}},  {"pcd", SizeOnly, {"jpg", "tif"}},
    };
    QStringList failures;
    for (const Case& c : cases) {
        const QString original = dir + "/named-as-itself." + c.format;
        ASSERT_TRUE(convert({c.check == Mono ? mono : colour, original})) << "convert could not write " << c.format;
        const QSize expected = identify(original);
        ASSERT_TRUE(expected.isValid()) << c.format;
        for (const QString& ext : c.names) {
            const QString name = QString::fromLatin1(c.format) + "-named." + ext;
            SCOPED_TRACE(name.toStdString());
            const QString path = dir + "/" + name;
            ASSERT_TRUE(QFile::copy(original, path));
            ImageControl ctl;
            const qint32 code = ctl.load(path);
            if (code != Ok) {
                failures << name + " load " + QString::number(code);
                continue;
            }
            EXPECT_EQ(ctl.picture().size(), expected);
            FileInfo info;
            EXPECT_EQ(ctl.fileInfo(path, info), Ok);
            EXPECT_EQ(QSize(info.width, info.height), expected);
            const QImage img = ctl.picture().convertToFormat(QImage::Format_RGB32);
            const int w = img.width(), h = img.height();
            const QRgb topLeft = img.pixel(w / 4, h / 4), bottomRight = img.pixel(3 * w / 4, 3 * h / 4);
            if (c.check == Colour) {
                EXPECT_TRUE(near(topLeft, qRgb(255, 0, 0), 48)) << std::hex << topLeft;
                EXPECT_TRUE(near(bottomRight, qRgb(255, 255, 0), 48)) << std::hex << bottomRight;
            } else if (c.check == Mono) {
                EXPECT_LT(qGray(topLeft), 64);
                EXPECT_GT(qGray(bottomRight), 192);
            }
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(", ").toStdString();
}

TEST(WildFiles, PagesOfMultiPageFiles)
{
    ASSERT_FALSE(convertProgram().isEmpty());
    const QString dir = folder();
    for (const QString name : {"pages.tif", "pages.gif", "pages.dcx"}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir + "/" + name;
        ASSERT_TRUE(convert({"-size", "32x24", "xc:red", "xc:blue", "xc:lime", path}));
        for (int page = 1; page <= 3; ++page) {
            ImageControl ctl;
            ASSERT_EQ(ctl.load(path, 0, page), Ok) << page;
            const QRgb expected = page == 1 ? qRgb(255, 0, 0) : page == 2 ? qRgb(0, 0, 255) : qRgb(0, 255, 0);
            EXPECT_TRUE(near(ctl.picture().pixel(16, 12), expected, 16)) << page;
        }
    }
}

TEST(WildFiles, OnlyRegularFilesAreOpened)
{
    const QString dir = folder();
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/fifo.jpg").constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/fifo.tga").constData(), 0600), 0);
    // A socket bound in the folder, named through the folder's descriptor: a socket's
    // path is limited to 107 bytes, which the temporary folder's own path may pass.
    const int dirFd = ::open(QFile::encodeName(dir).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray sockPath = "/proc/self/fd/" + QByteArray::number(dirFd) + "/socket.png";
    ASSERT_LT(size_t(sockPath.size()), sizeof addr.sun_path);
    memcpy(addr.sun_path, sockPath.constData(), size_t(sockPath.size()));
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    ::close(dirFd);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(dir + "/socket.png").constData(), &st), 0);
    ASSERT_TRUE(S_ISSOCK(st.st_mode));
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(dir + "/zero.pcx").constData()), 0);
    ASSERT_EQ(::symlink("/dev/null", QFile::encodeName(dir + "/null.bmp").constData()), 0);

    // Opening a FIFO without a writer, or reading /dev/zero, never ends: the allowance
    // catches a hang, whatever the machine's load.
    QElapsedTimer timer;
    timer.start();
    for (const QString name : {"fifo.jpg", "fifo.tga", "socket.png", "zero.pcx", "null.bmp"}) {
        SCOPED_TRACE(name.toStdString());
        ImageControl ctl;
        EXPECT_EQ(ctl.load(dir + "/" + name), ErrFileUnavailable);
        FileInfo info;
        EXPECT_EQ(ctl.fileInfo(dir + "/" + name, info), ErrFileUnavailable);
        EXPECT_EQ(openPictureFile(dir + "/" + name), -1);
    }
    EXPECT_LT(timer.elapsed(), testsupport::ChildProgramAllowanceMs) << "nothing waits on a FIFO or device";
    ::close(sock);
}

TEST(WildFiles, HostileFilesEndOnlyTheDecoder)
{
    const ShortLimits limits(2, qint64(1) << 30);
    struct Case { QString fixture; QString name; };
    // A coder abort, a coder that spins, a header that asks for 1.6 gigapixels, a
    // metafile whose frame asks for 2.3 million pixels a side.
    const QList<Case> cases = {
        {"hostile/jbig-abort.jbg", "abort.jbg"},
        {"hostile/jbig-spin.jbg", "spin.jbg"},
        {"hostile/sun-huge.ras", "huge.ras"},
        {"hostile/wmf-huge.wmf", "huge.wmf"},
    };
    const QString dir = folder();
    QImage(8, 8, QImage::Format_RGB32).save(dir + "/good.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QByteArray bytes = testsupport::readFile(testsupport::fixturePath(c.fixture));
        ASSERT_FALSE(bytes.isEmpty());
        const QString path = testsupport::writeFile(dir + "/" + c.name, bytes);
        QElapsedTimer timer;
        timer.start();
        ImageControl ctl;
        EXPECT_EQ(ctl.load(path), ErrUnreadable);
        EXPECT_FALSE(ctl.hasPicture());
        FileInfo info;
        const qint32 infoCode = ctl.fileInfo(path, info);
        EXPECT_TRUE(infoCode == ErrUnreadable || (infoCode == Ok && info.width > 0 && info.height > 0));
        // The same bytes from memory, named by their content where they carry a signature.
        ctl.loadMemory(bytes);
        EXPECT_LT(timer.elapsed(), testsupport::ChildProgramAllowanceMs) << "each decode ends within its limits";
        // This process goes on: the next picture loads.
        EXPECT_EQ(ctl.load(dir + "/good.png"), Ok);
    }
}

// The memory limit, alone: the processor limit (8 s) is many times what either picture
// needs (the large one about half a second), and nothing counts the wall-clock time a
// busy machine stretches a decode to.
TEST(WildFiles, MemoryLimitEndsADecoderThatAsksForMore)
{
    ASSERT_FALSE(convertProgram().isEmpty());
    const QString dir = folder();
    const QString small = dir + "/small.pcx", big = dir + "/big.pcx";
    ASSERT_TRUE(convert({"-size", "1x1", "xc:red", small}));
    ASSERT_TRUE(convert({"-size", "1500x1500", "xc:red", big}));
    {
        // 64 MiB of address space hold the decoder and a small picture, not 2.25
        // megapixels in ImageMagick's pixel cache.
        const ShortLimits limits(8, qint64(64) << 20);
        ImageControl ctl;
        EXPECT_EQ(ctl.load(small), Ok);
        EXPECT_EQ(ctl.load(big), ErrUnreadable);
    }
    ImageControl ctl;
    EXPECT_EQ(ctl.load(big), Ok);
    EXPECT_EQ(ctl.bitmapWidth(), 1500);
}

namespace {

// The decoder processes this process started (children named lumori-decode).
QList<pid_t> decoderChildren()
{
    QList<pid_t> found;
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (entry.toInt() <= 0 || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.read(512);
        const qsizetype end = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(end + 2).split(' ');
        if (text.contains("(lumori-decode)") && fields.size() > 1 && fields[1] == self.toLatin1())
            found << pid_t(entry.toInt());
    }
    return found;
}

// How far the process has read the file on its standard input (-1 when not seen).
qint64 inputOffset(pid_t pid)
{
    QFile info(QStringLiteral("/proc/%1/fdinfo/0").arg(pid));
    if (!info.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : info.readAll().split('\n'))
        if (line.startsWith("pos:"))
            return line.mid(4).trimmed().toLongLong();
    return -1;
}

// The process's state as /proc shows it (0 when not seen).
char processState(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    const QByteArray text = stat.open(QIODevice::ReadOnly) ? stat.read(512) : QByteArray();
    const qsizetype end = text.lastIndexOf(')');
    return end >= 0 && end + 2 < text.size() ? text[end + 2] : 0;
}

} // namespace

// The busiest machine: the decoder gets no processor at all for 8 s (held stopped) in the
// middle of its pixels, eight times its processor limit of 1 s (the decode needs about a
// quarter of it). The limit this checks is the processor limit, the only one that ends a
// decoder that goes on: no wall-clock bound may end it, neither ImageMagick's time limit
// (whole seconds of the clock from the picture's first pixels, 1 s here) nor an alarm or
// a read deadline of three times the processor limit and a few seconds (5 s, 7 s here);
// each would turn this picture unreadable. (A decoder held stopped for a minute without
// progress is ended: ADecoderAsleepWithoutProgressIsStuck.)
TEST(WildFiles, AGoodPictureLoadsHoweverLongItsDecoderWaits)
{
    ASSERT_FALSE(convertProgram().isEmpty());
    // Noise: 3.7 MB of run-length lines, read as the pixels are decoded.
    const QString path = folder() + "/good.pcx";
    ASSERT_TRUE(convert({"-size", "1000x1000", "xc:", "+noise", "Random", path}));
    const qint64 size = QFileInfo(path).size();
    ASSERT_GT(size, qint64(2) << 20);
    const ShortLimits limits(1);
    // The decoder is stopped once it has read 1 MiB of the file, far past its header, and
    // held only where the stop found it short of the end. A load whose decoder was not
    // caught there is made again.
    std::atomic<bool> held {false};
    for (int attempt = 0; attempt < 20 && !held; ++attempt) {
        std::atomic<bool> loaded {false};
        std::thread holder([&] {
            while (!loaded) {
                for (const pid_t pid : decoderChildren()) {
                    qint64 at = inputOffset(pid);
                    for (; at >= 0 && at < (1 << 20) && !loaded; at = inputOffset(pid))
                        std::this_thread::sleep_for(std::chrono::microseconds(100));
                    if (at < (1 << 20) || ::kill(pid, SIGSTOP) != 0)
                        continue;
                    for (char state = processState(pid); state == 'R' || state == 'S' || state == 'D';)
                        state = processState(pid);
                    if (const qint64 stoppedAt = inputOffset(pid); stoppedAt >= (1 << 20) && stoppedAt < size) {
                        held = true;
                        std::this_thread::sleep_for(std::chrono::seconds(8));
                    }
                    ::kill(pid, SIGCONT);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        ImageControl ctl;
        const qint32 code = ctl.load(path);
        loaded = true;
        holder.join();
        EXPECT_EQ(code, Ok);
        EXPECT_EQ(ctl.picture().size(), QSize(1000, 1000));
    }
    EXPECT_TRUE(held) << "no decoder was seen in the middle of its pixels";
}

// No progress: a decoder asleep, gaining no processor time, is stuck after the allowance
// (300 ms here). One held stopped (as one waiting for the disk), or one of which neither
// the processor time nor the state can be seen (here: no such process), is stuck only
// after the patience, the wall-clock bound of a wait that never ends.
TEST(WildFiles, ADecoderAsleepWithoutProgressIsStuck)
{
    enum Held { Asleep, Stopped, Unseen };
    struct Case { const char* what; Held held; std::chrono::milliseconds patience; qint64 notBeforeMs; };
    using std::chrono::milliseconds;
    const Case cases[] = {
        {"asleep", Asleep, std::chrono::hours(1), 300},
        {"stopped", Stopped, milliseconds(1200), 1200},
        {"unseen", Unseen, milliseconds(1200), 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess sleeper;
        sleeper.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        ASSERT_TRUE(sleeper.waitForStarted(testsupport::ChildProgramAllowanceMs));
        const pid_t pid = pid_t(sleeper.processId());
        if (c.held == Stopped)
            ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        if (c.held == Unseen) {
            sleeper.kill();
            ASSERT_TRUE(sleeper.waitForFinished(testsupport::ChildProgramAllowanceMs));
        }
        // Stuck, and not before its bound (the clock starts before the watch's own).
        QElapsedTimer timer;
        timer.start();
        detail::DecoderWatch watch(pid, milliseconds(300), c.patience);
        bool stuck = false;
        while (!stuck && timer.elapsed() < testsupport::ChildProgramAllowanceMs) {
            stuck = watch.stalled();
            std::this_thread::sleep_for(milliseconds(20));
        }
        EXPECT_TRUE(stuck);
        EXPECT_GE(timer.elapsed(), c.notBeforeMs);
        if (c.held != Unseen) {
            ::kill(pid, SIGKILL);
            ::kill(pid, SIGCONT);
            sleeper.waitForFinished(testsupport::ChildProgramAllowanceMs);
        }
    }
}

TEST(WildFiles, HugeUnreadableFileIsNotReadWhole)
{
    const QString dir = folder();
    struct Case { QString name; QByteArray head; };
    const QList<Case> cases = {
        {"huge.tif", QByteArray("II*\0\xF0\xFF\xFF\x7F", 8)}, // its first directory lies beyond the end
        {"huge.tga", QByteArray(18, '\xFF')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = dir + "/" + c.name;
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.head);
            ASSERT_TRUE(f.resize(qint64(3) << 30)); // 3 GiB, sparse
        }
        rusage before {};
        getrusage(RUSAGE_SELF, &before);
        ImageControl ctl;
        EXPECT_EQ(ctl.load(path), ErrUnreadable);
        FileInfo info;
        EXPECT_EQ(ctl.fileInfo(path, info), ErrUnreadable);
        rusage after {};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 512 * 1024) << "kilobytes more at the peak";
        QFile::remove(path);
    }
}

TEST(WildFiles, FileInfoNeedsASizeAndAFormat)
{
    const QString dir = folder();
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    img.save(dir + "/good.png");
    img.save(dir + "/good.bmp");
    img.save(dir + "/good.jpg");
    const QByteArray png = testsupport::readFile(dir + "/good.png");
    const QByteArray bmp = testsupport::readFile(dir + "/good.bmp");
    const QByteArray jpg = testsupport::readFile(dir + "/good.jpg");
    struct Case { QString name; QByteArray bytes; };
    const QList<Case> cases = {
        {"start.jpg", QByteArray("\xFF\xD8", 2)},
        {"start-marker.jpg", QByteArray("\xFF\xD8\xFF", 3)},
        {"no-frame.jpg", jpg.left(20)},
        {"signature.png", png.left(8)},
        {"bad-header.png", png.left(8) + QByteArray(17, '\0')},
        {"header-only.bmp", bmp.left(14)},
        {"zero-size.bmp", bmp.left(18) + QByteArray(8, '\0') + bmp.mid(26, 28)},
        {"magic.pbm", "P4\n"},
        {"no-size.pbm", "P1\n# nothing more\n"},
        {"start.xpm", "/* XPM */\nstatic char *x[] = {\n"},
        {"bad-values.xpm", "/* XPM */\nstatic char *x[] = {\n\"a b\",\n};\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = testsupport::writeFile(dir + "/" + c.name, c.bytes);
        ImageControl ctl;
        FileInfo info;
        EXPECT_EQ(ctl.fileInfo(path, info), ErrUnreadable) << info.width << " x " << info.height;
        EXPECT_EQ(ctl.load(path), ErrUnreadable);
    }
    ImageControl ctl;
    FileInfo info;
    for (const QString name : {"good.png", "good.bmp", "good.jpg"}) {
        EXPECT_EQ(ctl.fileInfo(dir + "/" + name, info), Ok);
        EXPECT_EQ(info.width, 40);
        EXPECT_EQ(info.height, 30);
    }
}

TEST(WildFiles, CacheFormatFieldIsCheckedBeforeUse)
{
    QImage img(6, 4, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ImageControl ctl;
    ctl.setPicture(img);
    QByteArray good;
    ASSERT_EQ(ctl.saveMemory(good, FormatCompact), Ok);
    ImageControl reader;
    ASSERT_EQ(reader.loadMemory(good), Ok);
    EXPECT_EQ(reader.infoFormat(), FormatCompact);
    for (quint32 field : {0u, 1u, 3u, 9999u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(field);
        QByteArray bad = good;
        memcpy(bad.data() + 8, &field, 4);
        EXPECT_EQ(reader.loadMemory(bad), ErrUnreadable);
    }
}
