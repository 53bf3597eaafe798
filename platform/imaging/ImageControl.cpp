#include "platform/imaging/ImageControl.h"
#include "platform/automation/SaveFailure.h"
#include "platform/imaging/Resample.h"

#include "platform/imaging/MagickCodec.h"
#include "platform/imaging/PictureFormat.h"
#include "platform/imaging/ReaderView.h"

#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_map>

namespace imaging {

QString codeDescription(qint32 code)
{
    switch (code) {
    case Ok: return {};
    case ErrNoMemory: return QStringLiteral("Not enough memory");
    case ErrNoBitmap: return QStringLiteral("No picture is loaded");
    case ErrInvalidParameter: return QStringLiteral("Invalid parameter");
    case ErrUnreadable: return QStringLiteral("Invalid or unsupported picture format");
    case ErrFileUnavailable: return QStringLiteral("File not found or not available");
    case ErrUserAbort: return QStringLiteral("Operation cancelled");
    case ErrWriteFailed: return QStringLiteral("Error writing the file");
    case ErrFormatNotSupported: return QStringLiteral("Format not supported for saving");
    default: return QStringLiteral("Imaging error");
    }
}

QColor toQColor(Color c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

namespace {

// ---- handles ----
// Every picture a control holds gets a new handle; loose pictures (made by
// makeBitmapHandle) live in the table until a control takes them.
struct Handles {
    std::mutex mutex;
    qint32 next = 1;
    std::unordered_map<qint32, const ImageControl*> controls;
    std::unordered_map<qint32, QImage> loose;

    qint32 newHandle()
    {
        for (;;) {
            const qint32 h = next;
            next = next == std::numeric_limits<qint32>::max() ? 1 : next + 1;
            if (!controls.count(h) && !loose.count(h))
                return h;
        }
    }
};

Handles& handles()
{
    static Handles h;
    return h;
}

// ---- the private cache format ----
constexpr char CompactMagic[4] = {'L', 'm', 'T', 'n'};
constexpr qsizetype CompactHeader = 32;

bool compactFormatAllowed(quint32 f)
{
    switch (f) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB888:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
        return true;
    default:
        return false;
    }
}

void putU32(char* p, quint32 v) { memcpy(p, &v, 4); }
quint32 getU32(const char* p)
{
    quint32 v;
    memcpy(&v, p, 4);
    return v;
}

QByteArray encodeCompact(const QImage& in)
{
    QImage img = in;
    if (!compactFormatAllowed(quint32(img.format())))
        img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const qsizetype bpl = img.bytesPerLine();
    QByteArray out(CompactHeader + bpl * img.height(), Qt::Uninitialized);
    char* p = out.data();
    memset(p, 0, CompactHeader);
    memcpy(p, CompactMagic, 4);
    putU32(p + 4, 1);
    putU32(p + 8, quint32(img.format()));
    putU32(p + 12, quint32(img.width()));
    putU32(p + 16, quint32(img.height()));
    putU32(p + 20, quint32(bpl));
    putU32(p + 24, quint32(CompactHeader));
    memcpy(p + CompactHeader, img.constBits(), size_t(bpl * img.height()));
    return out;
}

void releaseBytes(void* info) { delete static_cast<QByteArray*>(info); }

// The picture uses the bytes in place (shared with the caller's array, no copy).
bool decodeCompact(const QByteArray& bytes, QImage& out)
{
    const qsizetype count = bytes.size();
    if (count < CompactHeader || memcmp(bytes.constData(), CompactMagic, 4) != 0)
        return false;
    const char* p = bytes.constData();
    // The format field is checked as a number before it becomes a format.
    const quint32 formatField = getU32(p + 8);
    const qint64 w = getU32(p + 12), h = getU32(p + 16), bpl = getU32(p + 20), offset = getU32(p + 24);
    if (getU32(p + 4) != 1 || !compactFormatAllowed(formatField) || w <= 0 || h <= 0 || w > 65535 || h > 65535
        || offset != CompactHeader)
        return false;
    const auto format = QImage::Format(formatField);
    const qint64 minBpl = (w * QImage::toPixelFormat(format).bitsPerPixel() + 7) / 8;
    if (bpl < minBpl || bpl % 4 != 0 || offset + bpl * h > count)
        return false;
    const uchar* data = reinterpret_cast<const uchar*>(p + offset);
    if (reinterpret_cast<quintptr>(data) % 4 != 0) {
        QImage copy(int(w), int(h), format);
        if (copy.isNull())
            return false;
        for (int y = 0; y < h; ++y)
            memcpy(copy.scanLine(y), data + y * bpl, size_t(minBpl));
        out = std::move(copy);
        return true;
    }
    auto* keep = new QByteArray(bytes);
    out = QImage(data, int(w), int(h), qsizetype(bpl), format, releaseBytes, keep);
    return !out.isNull();
}

// The bits per pixel a picture of that format counts as: RGB32 holds no alpha, so 24.
// Taken as a number: a damaged TIFF can make the reader report a format number Qt does
// not know (even uninitialised), which is checked before it is used as a format.
qint32 formatBitsPerPixel(int f)
{
    if (f <= QImage::Format_Invalid || f >= QImage::NImageFormats)
        return 0;
    return f == QImage::Format_RGB32 ? 24 : QImage::toPixelFormat(QImage::Format(f)).bitsPerPixel();
}

// ---- Qt readers ----
void initReaders()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(1024); });
}

qint32 formatForQt(const QByteArray& f)
{
    static const QHash<QByteArray, qint32> table = {
        {"jpeg", FormatJpeg}, {"jpg", FormatJpeg}, {"png", FormatPng}, {"bmp", FormatBmp},
        {"gif", FormatGif},   {"tiff", FormatTiff}, {"tif", FormatTiff}, {"ico", FormatIcon},
        {"cur", FormatIcon},  {"xpm", FormatXpm},  {"pbm", FormatPnm},  {"pgm", FormatPnm},
        {"ppm", FormatPnm},   {"tga", FormatTga},  {"webp", FormatWebp},
    };
    return table.value(f.toLower(), FormatOther);
}

// The scale of a full size that still covers the box, turned by any quarter turn.
double decodeNeed(const QSize& full, const QSize& box)
{
    const double w = full.width(), h = full.height(), W = box.width(), H = box.height();
    return std::max(std::min(W / w, H / h), std::min(W / h, H / w));
}

// The largest power-of-two reduction (1/2, 1/4, 1/8) of a full size that, turned by
// any quarter turn, still covers the box. Sizes are rounded down so that the JPEG
// reader's own choice of scale is exactly that reduction.
QSize reducedSize(const QSize& full, const QSize& box)
{
    if (box.isEmpty() || full.isEmpty())
        return full;
    const double need = decodeNeed(full, box);
    for (int n : {8, 4, 2}) {
        if (1.0 / n >= need) {
            const QSize s(full.width() / n, full.height() / n);
            if (s.width() >= 1 && s.height() >= 1)
                return s;
        }
    }
    return full;
}

QImage convertDepth(const QImage& img, qint32 bpp)
{
    switch (bpp) {
    case 1: return img.convertToFormat(QImage::Format_Mono);
    case 8: return img.convertToFormat(QImage::Format_Indexed8);
    case 24: return img.convertToFormat(QImage::Format_RGB888);
    case 32: return img.convertToFormat(QImage::Format_ARGB32);
    default: return {};
    }
}

bool paintable(QImage::Format f)
{
    switch (f) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB888:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return true;
    default:
        return false;
    }
}

// Text is measured and drawn at the screen's 96 dots per inch (15 twips per pixel),
// whatever resolution the picture's file gave.
constexpr int ScreenDotsPerMeter = 3780;

const QImage& measuringDevice()
{
    static const QImage img = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(ScreenDotsPerMeter);
        i.setDotsPerMeterY(ScreenDotsPerMeter);
        return i;
    }();
    return img;
}

} // namespace

qint32 logicalBitsPerPixel(const QImage& image) { return formatBitsPerPixel(image.format()); }

QImage applyGamma(const QImage& image, qint32 gamma)
{
    if (gamma == 0 || gamma == 100 || image.isNull())
        return image;
    const double exponent = 100.0 / double(gamma);
    uchar lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = uchar(std::lround(255.0 * std::pow(i / 255.0, exponent)));
    if (image.format() == QImage::Format_Grayscale8) {
        QImage out = image.copy();
        for (int y = 0; y < out.height(); ++y) {
            uchar* line = out.scanLine(y);
            for (int x = 0; x < out.width(); ++x)
                line[x] = lut[line[x]];
        }
        return out;
    }
    QImage out = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    out.detach();
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(lut[qRed(p)], lut[qGreen(p)], lut[qBlue(p)], qAlpha(p));
        }
    }
    return out;
}

qint32 makeBitmapHandle(const QImage& picture)
{
    Handles& h = handles();
    std::lock_guard lock(h.mutex);
    const qint32 id = h.newHandle();
    h.loose.emplace(id, picture);
    return id;
}

bool releaseBitmapHandle(qint32 handle)
{
    Handles& h = handles();
    std::lock_guard lock(h.mutex);
    return h.loose.erase(handle) > 0;
}

// ---------------------------------------------------------------------------

ImageControl::ImageControl(QString name) : name_(std::move(name))
{
    text_.font = QFont(QStringLiteral("DejaVu Sans"));
    text_.font.setPointSizeF(8.25);
}

ImageControl::~ImageControl()
{
    if (handle_) {
        Handles& h = handles();
        std::lock_guard lock(h.mutex);
        h.controls.erase(handle_);
    }
}

qint32 ImageControl::result(qint32 code) const
{
    if (code != Ok && methodErrors_)
        automation::raise(code, QStringLiteral("imaging"), codeDescription(code));
    return code;
}

qint32 ImageControl::needPicture() const
{
    return image_.isNull() ? result(ErrNoBitmap) : Ok;
}

void ImageControl::assign(QImage image)
{
    Handles& h = handles();
    {
        std::lock_guard lock(h.mutex);
        if (handle_)
            h.controls.erase(handle_);
        image_ = std::move(image);
        handle_ = 0;
        if (!image_.isNull()) {
            handle_ = h.newHandle();
            h.controls.emplace(handle_, this);
        }
    }
    onPictureChanged();
}

qint32 ImageControl::setBitmap(qint32 handle)
{
    if (handle == 0) {
        assign({});
        return Ok;
    }
    if (handle == handle_)
        return Ok;
    QImage picture;
    {
        Handles& h = handles();
        std::lock_guard lock(h.mutex);
        if (auto it = h.loose.find(handle); it != h.loose.end()) {
            picture = std::move(it->second);
            h.loose.erase(it);
        } else if (auto c = h.controls.find(handle); c != h.controls.end()) {
            picture = c->second->image_;
        } else {
            return result(ErrInvalidParameter);
        }
    }
    assign(std::move(picture));
    return Ok;
}

void ImageControl::copyBitmapFrom(const ImageControl& other)
{
    if (&other != this)
        assign(other.image_);
}

void ImageControl::takeBitmapFrom(ImageControl& other)
{
    if (&other == this)
        return;
    QImage picture = std::move(other.image_);
    other.assign({});
    assign(std::move(picture));
}

void ImageControl::setPicture(const QImage& picture) { assign(picture); }

// ---- loading ----

namespace {

// The extension of the file name at the end of path (after its last "."), as text: the
// path is never looked up by name.
QString suffixOf(const QString& path)
{
    const QString name = fsname::nameOf(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// The first bytes of the input, for the signatures of the formats ImageMagick reads.
QByteArray headOf(const QByteArray* bytes, int fd)
{
    constexpr qsizetype HeadSize = 4096;
    if (bytes)
        return bytes->left(HeadSize);
    QByteArray head(HeadSize, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < HeadSize) {
        const ssize_t n = ::pread(fd, head.data() + got, size_t(HeadSize - got), off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    head.truncate(got);
    return head;
}

// Whether the first bytes are a TIFF's (classic or BigTIFF, either byte order).
bool tiffHead(const QByteArray& head) { return detail::pictureFormat(head) == detail::PictureFormat::Tiff; }

// A TIFF as its picture reader is handed it (checkTiffPictureView): the bytes in memory,
// or the file's read with pread (never mapped: a file shortened meanwhile ends the read,
// not the program), with its first directory replaced by the view's.
class TiffViewDevice : public QIODevice {
public:
    TiffViewDevice(const QByteArray* bytes, int fd, qint64 size, TiffPictureView view)
        : bytes_(bytes), fd_(fd), size_(size), view_(std::move(view))
    {
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return size_; }

protected:
    qint64 readData(char* to, qint64 max) override
    {
        const qint64 at = pos();
        if (at < 0 || at >= size_ || max <= 0)
            return 0;
        qint64 n = std::min(max, size_ - at);
        if (bytes_) {
            std::memcpy(to, bytes_->constData() + at, size_t(n));
        } else {
            qint64 got = 0;
            while (got < n) {
                const ssize_t r = ::pread(fd_, to + got, size_t(n - got), off_t(at + got));
                if (r < 0 && errno == EINTR)
                    continue;
                if (r < 0)
                    return -1;
                if (r == 0)
                    break; // the file is shorter than it was
                got += r;
            }
            n = got;
        }
        // The directories of the view over what was read: from the last one that starts
        // at or before `at` on.
        const auto& dirs = view_.directories;
        auto d = std::upper_bound(dirs.cbegin(), dirs.cend(), quint64(at),
                                  [](quint64 x, const TiffPictureView::Directory& y) { return x < y.at; });
        if (d != dirs.cbegin())
            --d;
        for (; d != dirs.cend() && qint64(d->at) < at + n; ++d) {
            const qint64 dirAt = qint64(d->at), dirEnd = dirAt + d->length;
            const qint64 from = std::max(at, dirAt), until = std::min(at + n, dirEnd);
            if (from < until)
                std::memcpy(to + (from - at), view_.bytes.constData() + d->from + (from - dirAt), size_t(until - from));
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray* bytes_;
    int fd_;
    qint64 size_;
    TiffPictureView view_;
};

// The size of the bytes, or of the file open on fd (0 when it cannot be told).
qint64 sourceSize(const QByteArray* bytes, int fd)
{
    struct stat st {};
    return bytes ? bytes->size() : ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
}

// What a Qt reader is handed of the picture in bytes (when given) or in the file open on
// fd: the view of a JPEG, PNG (MNG, JNG) or WebP (ReaderView.h), so that no metadata
// block of theirs reaches the reader, else the bytes or the file as they are. head: the
// first bytes (headOf). device() is null when the file cannot be opened, or when the
// picture is one that goes to a reader through its view alone and gets none (refused();
// ImageMagick is then handed what the view presents to it, presentedFile()).
class ReaderInput {
public:
    ReaderInput(const QByteArray* bytes, int fd, const QByteArray& head)
    {
        if (detail::needsReaderView(head)) {
            const qint64 size = sourceSize(bytes, fd);
            view_ = detail::makeReaderView(bytes, fd, size, head);
            device_ = view_.get();
            refused_ = !view_;
            if (refused_)
                view_ = detail::makeReaderView(bytes, fd, size, head, 0, detail::ViewFor::Decoder);
        } else if (bytes) {
            buffer_.setData(*bytes);
            if (buffer_.open(QIODevice::ReadOnly))
                device_ = &buffer_;
        } else if (file_.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            device_ = &file_;
        }
    }
    QIODevice* device() const { return device_; }
    bool isView() const { return view_ != nullptr; }
    bool refused() const { return refused_; }

    // A memory file holding what the view presents (from its start): what an ImageMagick
    // coder is handed in place of the file, so that it too never reads a block the view
    // leaves out (of a picture a reader refused, the view presented to ImageMagick). -1
    // when there is no view or the file cannot be made.
    int presentedFile() const
    {
        if (!view_ || !view_->seek(0))
            return -1;
        const int fd = ::memfd_create("lumori-view", MFD_CLOEXEC);
        if (fd < 0)
            return -1;
        char chunk[64 * 1024];
        for (qint64 n; (n = view_->read(chunk, sizeof chunk)) > 0;) {
            for (const char* p = chunk; n > 0;) {
                const ssize_t w = ::write(fd, p, size_t(n));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0) {
                    ::close(fd);
                    return -1;
                }
                p += w;
                n -= w;
            }
        }
        return fd;
    }

private:
    QBuffer buffer_;
    QFile file_;
    std::unique_ptr<QIODevice> view_;
    QIODevice* device_ = nullptr;
    bool refused_ = false;
};

// A descriptor closed when it goes.
struct OpenFile {
    int fd = -1;
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The Qt reader for the picture on device, or none when no reader of Qt's fits it
// (ImageMagick then has its turn). The extension's reader comes first, as for a file
// opened by name; when the content does not fit it, the content decides (a PNG named
// ".jpg", a JPEG named ".png"): the reader whose format the first bytes show.
std::unique_ptr<QImageReader> readerFor(QIODevice* device, const QString& extension)
{
    auto fits = [device](QImageReader& r) {
        // Only the reader of the format named: what fits the content is asked below,
        // so that the format a reader tells is the one it reads.
        r.setAutoDetectImageFormat(false);
        r.setAutoTransform(false);
        if (!r.canRead())
            return false;
        // Icons carry no signature: Qt's reader takes any header whose first words fit
        // one (a TGA's, for one). An icon file holds at least one picture.
        const QByteArray format = r.format();
        if (format == "ico" || format == "cur") {
            const QByteArray head = device->peek(6);
            return head.size() == 6 && (head[4] != 0 || head[5] != 0);
        }
        return true;
    };
    auto reader = std::make_unique<QImageReader>(device, extension.toLatin1().toLower());
    if (fits(*reader))
        return reader;
    reader.reset();
    if (!device->seek(0))
        return {};
    const QByteArray byContent = QImageReader::imageFormat(device);
    if (!device->seek(0) || byContent.isEmpty())
        return {};
    reader = std::make_unique<QImageReader>(device, byContent);
    if (fits(*reader))
        return reader;
    reader.reset();
    device->seek(0);
    return {};
}

} // namespace

int openPictureFile(const QString& path)
{
    if (path.isEmpty())
        return -1;
    const QByteArray name = fsname::encode(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

qint32 ImageControl::decode(QImage& out, FileInfo& info, const QByteArray* bytes, int fd, const QString& extension,
                            qint32 page)
{
    initReaders();
    // The private cache format first: it is read in place.
    if (bytes && decodeCompact(*bytes, out)) {
        info = {FormatCompact, out.width(), out.height(), logicalBitsPerPixel(out), 1};
        return Ok;
    }

    std::unique_ptr<TiffViewDevice> tiff;
    std::unique_ptr<ReaderInput> input;
    QIODevice* device = nullptr;
    const QByteArray head = headOf(bytes, fd);
    const bool isTiff = tiffHead(head);
    if (isTiff) {
        // A TIFF: its reader is handed the picture's view, never the file, so that its
        // private tags (however long) are not read. Where there is no view, no reader of
        // Qt's is tried.
        const qint64 size = sourceSize(bytes, fd);
        TiffPictureView view;
        const qint32 viewed =
            bytes ? checkTiffPictureView(reinterpret_cast<const uchar*>(bytes->constData()), size, view)
                  : checkTiffPictureView(fd, size, view);
        if (viewed == Ok) {
            tiff = std::make_unique<TiffViewDevice>(bytes, fd, size, std::move(view));
            if (tiff->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
                device = tiff.get();
        }
    } else {
        // Any other picture: a JPEG, PNG (MNG, JNG) or WebP through its view, so that its
        // reader is handed only what its decoding needs, never a comment or text block.
        // Where there is no view, no reader of Qt's is tried.
        input = std::make_unique<ReaderInput>(bytes, fd, head);
        device = input->device();
        if (!device && !input->refused())
            return bytes ? ErrUnreadable : ErrFileUnavailable;
    }

    bool started = false;
    // The extension is the readers' first guess, as for a file opened by name; the
    // content decides where it does not fit.
    const std::unique_ptr<QImageReader> fitting = device ? readerFor(device, extension) : nullptr;
    QByteArray qtFormat = isTiff ? QByteArray("tiff") : QByteArray();
    if (fitting) {
        QImageReader& reader = *fitting;
        qtFormat = reader.format();
        info.format = formatForQt(qtFormat);
        info.pageCount = qMax(1, reader.imageCount());
        const QSize full = reader.size();
        info.width = full.width();
        info.height = full.height();
        // Pages: by jumping where the reader can, else by reading past the earlier ones.
        if (page > 1 && !reader.jumpToImage(page - 1)) {
            for (qint32 skip = 1; skip < page; ++skip) {
                QImage earlier;
                if (!reader.read(&earlier))
                    return ErrInvalidParameter;
            }
        }
        if (formatForQt(qtFormat) == FormatJpeg && !decodeBox_.isEmpty() && full.isValid()) {
            const QSize reduced = reducedSize(full, decodeBox_);
            if (reduced != full) {
                reader.setScaledSize(reduced);
                // The fast inverse DCT and plain upsampling only where the caller's
                // shrink then averages at least two decoded pixels each way into one
                // (thumbnails), which hides their error; a picture decoded near its
                // final size (an export) is decoded accurately, at about the same cost.
                if (double(reduced.width()) / full.width() >= 2 * decodeNeed(full, decodeBox_))
                    reader.setQuality(25);
            }
        }
        if (progress_ && !progress_(0))
            return ErrUserAbort;
        started = true;
        QImage img;
        // An icon's picture that is a PNG goes to the PNG reader through its view, which
        // Qt's icon reader would read whole and hand over, text chunks and all.
        qint64 pngAt = 0, pngLength = 0;
        const bool iconPng = (qtFormat == "ico" || qtFormat == "cur")
                             && detail::iconPngAt(bytes, fd, sourceSize(bytes, fd), page > 1 ? page - 1 : 0, pngAt,
                                                  pngLength);
        const std::unique_ptr<QIODevice> png =
            iconPng ? detail::makeReaderView(bytes, fd, pngLength, {}, pngAt) : nullptr;
        if (iconPng ? png && QImageReader(png.get(), "png").read(&img) && !img.isNull()
                    : reader.read(&img) && !img.isNull()) {
            info.bitsPerPixel = logicalBitsPerPixel(img);
            out = std::move(img);
            return Ok;
        }
        // Beyond the readers' allocation limit: ImageMagick would not hold it either.
        if (reader.error() == QImageReader::InvalidDataError && full.isValid()
            && qint64(full.width()) * full.height() > 0x10000000)
            return ErrNoMemory;
        // Otherwise ImageMagick has its turn with the coder of the format Qt saw.
    }

    // ImageMagick: the listed formats Qt lacks, and those Qt's reader refused or failed on.
    const QStringList coders = detail::magickCodersFor(extension, head, qtFormat);
    if (coders.isEmpty())
        return ErrUnreadable;
    if (!started && progress_ && !progress_(0))
        return ErrUserAbort;
    // A picture with a view is handed to ImageMagick as its view presents it to it (one
    // of a format no view serves, as it is: the decoder's limits bound it).
    const OpenFile presented {input && input->isView() ? input->presentedFile() : -1};
    if (input && input->isView() && presented.fd < 0)
        return ErrUnreadable;
    qint32 code = ErrUnreadable;
    for (const QString& coder : coders) {
        code = presented.fd >= 0 ? detail::magickDecode(presented.fd, nullptr, coder, qMax(0, page - 1), out)
                                 : detail::magickDecode(bytes ? -1 : fd, bytes, coder, qMax(0, page - 1), out);
        if (code == Ok) {
            info = {detail::formatForCoder(coder), out.width(), out.height(), logicalBitsPerPixel(out), 1};
            return Ok;
        }
    }
    return code;
}

namespace {

bool validDepth(qint32 bitsPerPixel)
{
    return bitsPerPixel == 0 || bitsPerPixel == 1 || bitsPerPixel == 8 || bitsPerPixel == 24 || bitsPerPixel == 32;
}

} // namespace

qint32 ImageControl::loadFrom(const QByteArray* bytes, int fd, const QString& extension, qint32 page,
                              qint32 bitsPerPixel)
{
    QImage image;
    FileInfo info;
    qint32 code = Ok;
    try {
        code = decode(image, info, bytes, fd, extension, page);
    } catch (const std::bad_alloc&) {
        code = ErrNoMemory;
    }
    if (code != Ok)
        return result(code);
    if (bitsPerPixel != 0) {
        image = convertDepth(image, bitsPerPixel);
        if (image.isNull())
            return result(ErrNoMemory);
    }
    if (progress_ && !progress_(100))
        return result(ErrUserAbort);
    info_ = info;
    assign(std::move(image));
    return Ok;
}

qint32 ImageControl::load(const QString& path, qint32 bitsPerPixel, qint32 page, qint32)
{
    if (!validDepth(bitsPerPixel))
        return result(ErrInvalidParameter);
    const OpenFile file {openPictureFile(path)};
    if (file.fd < 0)
        return result(ErrFileUnavailable);
    return loadFrom(nullptr, file.fd, suffixOf(path), page, bitsPerPixel);
}

qint32 ImageControl::loadMemory(const QByteArray& bytes, qint32 bitsPerPixel, qint32 page, qint32, qint64 byteCount)
{
    if (!validDepth(bitsPerPixel))
        return result(ErrInvalidParameter);
    QByteArray data = bytes;
    if (byteCount >= 0 && byteCount < data.size())
        data.truncate(byteCount);
    if (data.isEmpty())
        return result(ErrUnreadable);
    return loadFrom(&data, -1, {}, page, bitsPerPixel);
}

namespace {

// What Qt's reader tells of a picture on a device: true with the facts when it reads
// the picture's size; qtFormat: the format it named.
bool qtFileInfo(QIODevice& device, const QString& path, FileInfo& info, QByteArray& qtFormat)
{
    const std::unique_ptr<QImageReader> fitting = readerFor(&device, suffixOf(path));
    if (!fitting)
        return false;
    QImageReader& reader = *fitting;
    qtFormat = reader.format();
    // The size first: a reader whose header could not be read has no format to tell.
    const QSize size = reader.size();
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    info.format = formatForQt(qtFormat);
    info.pageCount = qMax(1, reader.imageCount());
    info.width = size.width();
    info.height = size.height();
    info.bitsPerPixel = formatBitsPerPixel(reader.imageFormat());
    return true;
}

} // namespace

qint32 ImageControl::readFileInfo(const QString& path, FileInfo& info, const QByteArray* kept)
{
    info = {};
    initReaders();
    QByteArray qtFormat;
    // A TIFF's facts come from the checked walk of its directories, never from a reader
    // handed the file (which would read every tag of its first directory whole).
    const auto tiffFacts = [&info](qint32 code, const TiffPictureFacts& facts) {
        if (code == Ok)
            info = {FormatTiff, facts.width, facts.height, facts.bitsPerPixel, facts.pages};
        return code == Ok;
    };
    if (kept && tiffHead(*kept)) {
        TiffPictureFacts facts;
        if (tiffFacts(checkTiffPictureFacts(reinterpret_cast<const uchar*>(kept->constData()), kept->size(), facts),
                      facts))
            return Ok;
        kept = nullptr; // the file itself then, as below
    }
    if (kept) {
        // Of a JPEG, PNG or WebP its view (ReaderView.h), as of the file below (and when
        // there is none, the file below).
        const ReaderInput input(kept, -1, kept->left(12));
        if (input.device() && qtFileInfo(*input.device(), path, info, qtFormat))
            return Ok;
        info = {}; // the file itself then, as below
    }
    const OpenFile open {openPictureFile(path)};
    if (open.fd < 0)
        return result(ErrFileUnavailable);
    const QByteArray start = headOf(nullptr, open.fd);
    // ImageMagick's size check of the file open on fd (the file, or what a view presents
    // of it), the coders chosen by the name and the file's first bytes; fills info.
    const auto magickFileInfo = [&](int fd) {
        for (const QString& coder : detail::magickCodersFor(suffixOf(path), start, qtFormat)) {
            QImage none;
            qint32 w = 0, h = 0;
            if (detail::magickDecode(fd, nullptr, coder, 0, none, true, &w, &h) == Ok) {
                info = {detail::formatForCoder(coder), w, h, 24, 1};
                return true;
            }
        }
        return false;
    };
    if (tiffHead(start)) {
        // Where the walk gives no facts, ImageMagick's size check (in its own process,
        // under limits) has its turn.
        struct stat st {};
        TiffPictureFacts facts;
        if (::fstat(open.fd, &st) == 0
            && tiffFacts(checkTiffPictureFacts(open.fd, qint64(st.st_size), facts), facts))
            return Ok;
        info = {};
        qtFormat = "tiff";
        return magickFileInfo(open.fd) ? Ok : result(ErrUnreadable);
    }
    // Any other picture: a JPEG, PNG (MNG, JNG) or WebP through its view (ReaderView.h),
    // as it is loaded, so that its reader reads no comment or text block (nor, of a WebP,
    // the whole file), and the picture's facts are those of the picture its load reads:
    // of a JPEG, Qt's reader reads the view up to the first scan.
    const ReaderInput input(nullptr, open.fd, start);
    if (!input.device() && !input.refused())
        return result(ErrFileUnavailable);
    qtFormat.clear();
    if (input.device() && qtFileInfo(*input.device(), path, info, qtFormat))
        return Ok;
    info = {};
    // A file whose size cannot be read is unreadable, unless ImageMagick reads it (what
    // the view presents, when it has one).
    if (input.isView()) {
        const OpenFile presented {input.presentedFile()};
        return presented.fd >= 0 && magickFileInfo(presented.fd) ? Ok : result(ErrUnreadable);
    }
    return magickFileInfo(open.fd) ? Ok : result(ErrUnreadable);
}

// ---- facts ----

qint32 ImageControl::bitmapWidth() const { return needPicture() ? 0 : image_.width(); }
qint32 ImageControl::bitmapHeight() const { return needPicture() ? 0 : image_.height(); }
qint32 ImageControl::bitsPerPixel() const { return needPicture() ? 0 : logicalBitsPerPixel(image_); }

// ---- creating and transforming ----

qint32 ImageControl::createBitmap(qint32 width, qint32 height, qint32 bitsPerPixel)
{
    if (width <= 0 || height <= 0)
        return result(ErrInvalidParameter);
    QImage::Format f;
    switch (bitsPerPixel) {
    case 1: f = QImage::Format_Mono; break;
    case 8: f = QImage::Format_Grayscale8; break;
    case 24: f = QImage::Format_RGB32; break;
    case 32: f = QImage::Format_ARGB32; break;
    default: return result(ErrInvalidParameter);
    }
    QImage img(width, height, f);
    if (img.isNull())
        return result(ErrNoMemory);
    img.fill(Qt::black);
    info_ = {};
    assign(std::move(img));
    return Ok;
}

qint32 ImageControl::fill(Color color)
{
    if (qint32 c = needPicture())
        return c;
    QImage img = image_;
    if (img.format() == QImage::Format_Indexed8 || img.format() == QImage::Format_Mono
        || img.format() == QImage::Format_MonoLSB)
        img = img.convertToFormat(QImage::Format_RGB32);
    img.fill(toQColor(color));
    assign(std::move(img));
    return Ok;
}

qint32 ImageControl::resize(qint32 width, qint32 height, qint32 mode)
{
    if (qint32 c = needPicture())
        return c;
    if (width <= 0 || height <= 0)
        return result(ErrInvalidParameter);
    if (width == image_.width() && height == image_.height())
        return Ok;
    const bool fast = mode == ResizeFast || mode == 1;
    QImage img = mode == ResizeLanczos ? resampleLanczos(image_, width, height)
                                       : image_.scaled(width, height, Qt::IgnoreAspectRatio,
                                                       fast ? Qt::FastTransformation : Qt::SmoothTransformation);
    if (img.isNull())
        return result(ErrNoMemory);
    assign(std::move(img));
    return Ok;
}

qint32 ImageControl::rotate(qint32 angle, qint32 flags, Color fillColor)
{
    if (qint32 c = needPicture())
        return c;
    qint32 a = angle % 36000;
    if (a < 0)
        a += 36000;
    if (a == 0)
        return Ok;
    QImage img;
    if (a % 9000 == 0 && ((flags & RotateResize) || a == 18000)) {
        // Quarter turns are exact (and grow-to-fit is the turned size itself).
        if (a == 18000)
            img = image_.mirrored(true, true);
        else
            img = image_.transformed(QTransform().rotate(a / 100));
    } else {
        const double deg = a / 100.0;
        QSize size = image_.size();
        if (flags & RotateResize) {
            const QRectF bounds = QTransform().rotate(deg).mapRect(QRectF(QPointF(0, 0), QSizeF(image_.size())));
            size = QSize(int(std::ceil(bounds.width() - 1e-6)), int(std::ceil(bounds.height() - 1e-6)));
        }
        const bool alpha = image_.hasAlphaChannel();
        img = QImage(size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        if (img.isNull())
            return result(ErrNoMemory);
        img.fill(toQColor(fillColor));
        QPainter p(&img);
        p.setRenderHint(QPainter::SmoothPixmapTransform, (flags & RotateResample) != 0);
        p.setRenderHint(QPainter::Antialiasing, (flags & RotateResample) != 0);
        p.translate(size.width() / 2.0, size.height() / 2.0);
        p.rotate(deg);
        p.drawImage(QPointF(-image_.width() / 2.0, -image_.height() / 2.0), image_);
        p.end();
        if (alpha)
            img = img.convertToFormat(QImage::Format_ARGB32);
    }
    if (img.isNull())
        return result(ErrNoMemory);
    assign(std::move(img));
    return Ok;
}

qint32 ImageControl::trim(qint32 left, qint32 top, qint32 width, qint32 height)
{
    if (qint32 c = needPicture())
        return c;
    const QRect r = QRect(left, top, width, height).intersected(image_.rect());
    if (width <= 0 || height <= 0 || r.isEmpty())
        return result(ErrInvalidParameter);
    assign(image_.copy(r));
    return Ok;
}

qint32 ImageControl::gammaCorrect(qint32 gamma)
{
    if (qint32 c = needPicture())
        return c;
    if (gamma < 0)
        return result(ErrInvalidParameter);
    if (gamma == 0 || gamma == 100)
        return Ok;
    assign(applyGamma(image_, gamma));
    return Ok;
}

qint32 ImageControl::grayScale()
{
    if (qint32 c = needPicture())
        return c;
    if (image_.format() != QImage::Format_Grayscale8)
        assign(image_.convertToFormat(QImage::Format_Grayscale8));
    return Ok;
}

bool ImageControl::isGrayscale() const
{
    if (image_.isNull())
        return false;
    if (image_.format() == QImage::Format_Grayscale8 || image_.format() == QImage::Format_Grayscale16)
        return true;
    if (image_.format() == QImage::Format_Indexed8 || image_.format() == QImage::Format_Mono
        || image_.format() == QImage::Format_MonoLSB) {
        const QList<QRgb> table = image_.colorTable();
        return std::all_of(table.begin(), table.end(),
                           [](QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); });
    }
    return false;
}

qint32 ImageControl::convertTo24Bit()
{
    if (qint32 c = needPicture())
        return c;
    if (image_.format() != QImage::Format_RGB888)
        assign(image_.convertToFormat(QImage::Format_RGB888));
    return Ok;
}

// ---- drawing ----

namespace {

// Runs draw on a painter over the picture at screen resolution; the picture's own
// resolution is kept.
template <typename Draw>
QImage drawOn(QImage img, Draw draw)
{
    if (!paintable(img.format()))
        img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int dx = img.dotsPerMeterX(), dy = img.dotsPerMeterY();
    img.setDotsPerMeterX(ScreenDotsPerMeter);
    img.setDotsPerMeterY(ScreenDotsPerMeter);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        draw(p);
    }
    img.setDotsPerMeterX(dx);
    img.setDotsPerMeterY(dy);
    return img;
}

} // namespace

namespace {
TextDrawnWatch& textWatch()
{
    static TextDrawnWatch watch;
    return watch;
}
} // namespace

void watchTextDrawn(TextDrawnWatch watch) { textWatch() = std::move(watch); }

void reportTextDrawn(const QSize& picture, const TextSettings& t, int flags, const QString& text)
{
    const TextDrawnWatch& watch = textWatch();
    if (!watch)
        return;
    const QFontMetricsF fm(t.font, &measuringDevice());
    QRectF lines = fm.boundingRect(QRectF(t.rect), flags, text);
    if (t.shadowXDepth != 0 || t.shadowYDepth != 0)
        lines = lines.united(lines.translated(t.shadowXDepth, t.shadowYDepth));
    watch(picture, lines.toAlignedRect(), text);
}

qint32 ImageControl::drawText(const QString& s)
{
    if (qint32 c = needPicture())
        return c;
    const TextSettings t = text_;
    const int flags = int(t.alignment) | (t.wordWrap ? Qt::TextWordWrap : 0);
    reportTextDrawn(image_.size(), t, flags, s);
    assign(drawOn(image_, [&](QPainter& p) {
        p.setFont(t.font);
        if (t.shadowXDepth != 0 || t.shadowYDepth != 0) {
            p.setPen(toQColor(t.shadowColor));
            p.drawText(t.rect.translated(t.shadowXDepth, t.shadowYDepth), flags, s);
        }
        p.setPen(toQColor(t.textColor));
        p.drawText(t.rect, flags, s);
    }));
    return Ok;
}

double ImageControl::textWidth(const QString& s) const
{
    return QFontMetricsF(text_.font, &measuringDevice()).horizontalAdvance(s);
}

double ImageControl::textHeight(const QString& s) const
{
    const QFontMetricsF fm(text_.font, &measuringDevice());
    return s.contains(u'\n') ? fm.boundingRect(QRectF(0, 0, 1e6, 1e6), 0, s).height() : fm.height();
}

qint32 ImageControl::drawRectangle(qint32 left, qint32 top, qint32 width, qint32 height)
{
    if (qint32 c = needPicture())
        return c;
    const QColor colour = toQColor(drawColor_);
    assign(drawOn(image_, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(colour);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(left, top, qMax(1, width) - 1, qMax(1, height) - 1));
    }));
    return Ok;
}

qint32 ImageControl::drawShape()
{
    if (qint32 c = needPicture())
        return c;
    const ShapeSettings s = shape_;
    if (s.rect.isEmpty())
        return result(ErrInvalidParameter);
    assign(drawOn(image_, [&](QPainter& p) {
        QBrush brush;
        if (s.fill == FillGradient) {
            QLinearGradient g(s.rect.topLeft(), s.rect.bottomLeft());
            g.setColorAt(0, toQColor(s.color));
            g.setColorAt(1, toQColor(s.color2));
            brush = QBrush(g);
        } else {
            QColor c = toQColor(s.color);
            if (s.fill == FillTranslucent)
                c.setAlpha(128);
            brush = QBrush(c);
        }
        QPen pen = s.borderWidth > 0 ? QPen(toQColor(s.borderColor), s.borderWidth) : QPen(Qt::NoPen);
        const QRectF r = QRectF(s.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        switch (s.kind) {
        case ShapeRoundedRectangle: {
            const double radius = std::min(r.width(), r.height()) / 8.0;
            path.addRoundedRect(r, radius, radius);
            break;
        }
        case ShapeFrame: {
            path.addRect(r);
            const int band = qMax(1, s.frameWidth);
            path.addRect(r.adjusted(band, band, -band, -band));
            path.setFillRule(Qt::OddEvenFill);
            break;
        }
        default:
            path.addRect(r);
        }
        p.setPen(pen);
        p.setBrush(brush);
        p.drawPath(path);
    }));
    return Ok;
}

// ---- display ----

void ImageControl::paint(QPainter& target, const QRectF& destination, const QRectF& source) const
{
    if (image_.isNull())
        return;
    const QRectF src = source.isEmpty() ? QRectF(image_.rect()) : source;
    const QImage shown = applyGamma(src == QRectF(image_.rect()) ? image_ : image_.copy(src.toAlignedRect()),
                                    displayGamma_);
    target.save();
    target.setRenderHint(QPainter::SmoothPixmapTransform);
    target.drawImage(destination, shown, QRectF(shown.rect()));
    target.restore();
}

// ---- saving ----

qint32 ImageControl::encode(QByteArray& out, qint32 format, qint32 bitsPerPixel, qint32 quality) const
{
    if (image_.isNull())
        return ErrNoBitmap;
    QImage img = image_;
    if (bitsPerPixel == 8)
        img = img.convertToFormat(QImage::Format_Grayscale8);
    else if (bitsPerPixel == 24)
        img = img.convertToFormat(QImage::Format_RGB888);
    else if (bitsPerPixel != 0)
        return ErrFormatNotSupported;
    try {
        if (format == FormatCompact) {
            out = encodeCompact(img);
            return Ok;
        }
        const char* fmt = nullptr;
        switch (format) {
        case FormatJpeg: fmt = "jpeg"; break;
        case FormatPng: fmt = "png"; break;
        case FormatBmp: fmt = "bmp"; break;
        case FormatTiff: fmt = "tiff"; break;
        default: return ErrFormatNotSupported;
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, fmt);
        if (format == FormatJpeg)
            writer.setQuality(quality >= 1 && quality <= 100 ? quality : 75);
        if (!writer.write(img))
            return ErrWriteFailed;
        out = std::move(bytes);
        return Ok;
    } catch (const std::bad_alloc&) {
        return ErrNoMemory;
    }
}

qint32 ImageControl::saveMemory(QByteArray& out, qint32 format, qint32 bitsPerPixel, qint32 quality)
{
    return result(encode(out, format, bitsPerPixel, quality));
}

qint32 ImageControl::save(const QString& path, qint32 format, qint32 bitsPerPixel, qint32 quality)
{
    lastSave_ = {};
    QByteArray bytes;
    if (const qint32 code = encode(bytes, format, bitsPerPixel, quality))
        return result(code);
    // An exported picture: a link at its name is replaced, never written through.
    lastSave_ = automation::saveWhole(path, bytes, files::AtLink::Replace);
    if (!lastSave_.ok()) {
        if (methodErrors_)
            automation::raise(ErrWriteFailed, QStringLiteral("imaging"),
                              codeDescription(ErrWriteFailed) + QStringLiteral(": ")
                                  + automation::saveFailure(lastSave_).description);
        return ErrWriteFailed;
    }
    return Ok;
}

// ---- clipboard ----

qint32 ImageControl::paste(qint32 flags)
{
    QClipboard* cb = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    const QMimeData* data = cb ? cb->mimeData() : nullptr;
    const bool has = data && data->hasImage();
    if (flags & PasteQuery)
        return has ? 1 : 0;
    if (!has)
        return result(ErrNoBitmap);
    QImage img = qvariant_cast<QImage>(data->imageData());
    if (img.isNull())
        return result(ErrNoBitmap);
    info_ = {};
    assign(std::move(img));
    return Ok;
}

qint32 ImageControl::copyToClipboard()
{
    if (qint32 c = needPicture())
        return c;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return result(ErrInvalidParameter);
    QGuiApplication::clipboard()->setImage(image_);
    return Ok;
}

QSize jpegDecodeSize(const QSize& full, const QSize& box) { return reducedSize(full, box); }

} // namespace imaging
