#include "platform/imaging/MagickCodec.h"
#include "platform/imaging/ImageControl.h"

#include <Magick++.h>

#include <QHash>
#include <mutex>
#include <new>

namespace imaging::detail {

namespace {

void initMagick()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        // One thread per decode: the components run on the user-interface thread and
        // a thumbnail pass must not take every core. Pictures up to 400 megapixels.
        Magick::ResourceLimits::thread(1);
        Magick::ResourceLimits::area(400ull * 1000 * 1000);
    });
}

struct CoderEntry {
    const char* coder;
    qint32 format;
};

const QHash<QString, CoderEntry>& coderTable()
{
    static const QHash<QString, CoderEntry> table = {
        {QStringLiteral("pcx"), {"PCX", FormatPcx}},
        {QStringLiteral("dcx"), {"DCX", FormatDcx}},
        {QStringLiteral("pcd"), {"PCD", FormatPcd}},
        {QStringLiteral("xwd"), {"XWD", FormatXwd}},
        {QStringLiteral("ras"), {"SUN", FormatSunRaster}},
        {QStringLiteral("sun"), {"SUN", FormatSunRaster}},
        {QStringLiteral("pct"), {"PICT", FormatPict}},
        {QStringLiteral("pict"), {"PICT", FormatPict}},
        {QStringLiteral("jbg"), {"JBIG", FormatJbig}},
        {QStringLiteral("jbig"), {"JBIG", FormatJbig}},
        {QStringLiteral("cut"), {"CUT", FormatCut}},
        {QStringLiteral("wpg"), {"WPG", FormatWpg}},
        {QStringLiteral("wmf"), {"WMF", FormatWmf}},
        {QStringLiteral("psd"), {"PSD", FormatPsd}},
        {QStringLiteral("dic"), {"DCM", FormatDicom}},
        {QStringLiteral("dcm"), {"DCM", FormatDicom}},
    };
    return table;
}

bool startsWith(const QByteArray& b, qsizetype at, const char* sig, qsizetype n)
{
    return b.size() >= at + n && memcmp(b.constData() + at, sig, size_t(n)) == 0;
}

QString magickCoderForExtension(const QString& extension)
{
    const auto it = coderTable().constFind(extension.toLower());
    return it == coderTable().constEnd() ? QString() : QString::fromLatin1(it->coder);
}

// The coder whose signature the data starts with; "" when none.
QString magickCoderForContent(const QByteArray& b)
{
    if (startsWith(b, 0, "8BPS", 4))
        return QStringLiteral("PSD");
    if (startsWith(b, 0, "\xB1\x68\xDE\x3A", 4))
        return QStringLiteral("DCX");
    if (startsWith(b, 0, "\x59\xA6\x6A\x95", 4))
        return QStringLiteral("SUN");
    if (startsWith(b, 0, "\xFFWPC", 4))
        return QStringLiteral("WPG");
    if (startsWith(b, 0, "\xD7\xCD\xC6\x9A", 4))
        return QStringLiteral("WMF");
    if (startsWith(b, 128, "DICM", 4))
        return QStringLiteral("DCM");
    if (startsWith(b, 0, "PCD_OPA", 7) || startsWith(b, 2048, "PCD_IPI", 7))
        return QStringLiteral("PCD");
    if (startsWith(b, 522, "\x00\x11\x02\xFF", 4))
        return QStringLiteral("PICT");
    if (b.size() >= 8 && b[4] == 0 && b[5] == 0 && b[6] == 0 && b[7] == 7)
        return QStringLiteral("XWD");
    // PCX: manufacturer 10, a known version, run-length or no encoding, a sane depth.
    if (b.size() >= 128 && uchar(b[0]) == 0x0A && QByteArray("\x00\x02\x03\x04\x05", 5).contains(b[1])
        && (b[2] == 0 || b[2] == 1) && QByteArray("\x01\x02\x04\x08", 4).contains(b[3]))
        return QStringLiteral("PCX");
    return {};
}

} // namespace

QString magickCoderFor(const QString& extension, const QByteArray& bytes)
{
    const QString coder = magickCoderForExtension(extension);
    return coder.isEmpty() ? magickCoderForContent(bytes) : coder;
}

qint32 formatForCoder(const QString& coder)
{
    for (const CoderEntry& e : coderTable())
        if (coder == QLatin1String(e.coder))
            return e.format;
    return FormatOther;
}

qint32 magickDecode(const QByteArray& bytes, const QString& coder, qint32 pageIndex, QImage& out,
                    bool pingOnly, qint32* width, qint32* height)
{
    if (coder.isEmpty() || bytes.isEmpty())
        return ErrUnreadable;
    initMagick();
    try {
        Magick::Blob blob(bytes.constData(), size_t(bytes.size()));
        Magick::Image img;
        img.quiet(true);
        img.subImage(size_t(qMax(0, pageIndex)));
        img.subRange(1);
        // Naming the coder fixes it: ImageMagick does not pick another from the content.
        const std::string magick = coder.toStdString();
        try {
            if (pingOnly) {
                img.magick(magick);
                img.ping(blob);
            } else {
                img.read(blob, Magick::Geometry(), magick);
            }
        } catch (const Magick::Warning&) {
            // A warning with a picture read is a picture.
        }
        if (img.columns() == 0 || img.rows() == 0)
            return ErrUnreadable;
        if (width)
            *width = qint32(img.columns());
        if (height)
            *height = qint32(img.rows());
        if (pingOnly)
            return Ok;
        if (img.colorSpace() == MagickCore::CMYKColorspace)
            img.colorSpace(MagickCore::sRGBColorspace);
        const bool alpha = img.matte();
        QImage q(int(img.columns()), int(img.rows()), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (q.isNull())
            return ErrNoMemory;
        // Little-endian ARGB32 is B, G, R, A in memory; rows are exactly width * 4 bytes.
        img.write(0, 0, img.columns(), img.rows(), "BGRA", Magick::CharPixel, q.bits());
        out = std::move(q);
        return Ok;
    } catch (const std::bad_alloc&) {
        return ErrNoMemory;
    } catch (const Magick::ErrorResourceLimit&) {
        return ErrNoMemory;
    } catch (const std::exception&) {
        return ErrUnreadable;
    }
}

} // namespace imaging::detail
