// The one test of a picture's first bytes (see PictureFormat.h).
#include "platform/imaging/PictureFormat.h"

#include <cstring>

namespace imaging::detail {

namespace {

// True only when at least `length` bytes are at hand and they equal `id`, so memcmp never reads
// past `size`.
bool startsWith(const char* head, qint64 size, const char* id, qint64 length)
{
    return size >= length && std::memcmp(head, id, size_t(length)) == 0;
}

} // namespace

PictureFormat pictureFormat(const char* head, qint64 size)
{
    if (startsWith(head, size, "\xFF\xD8", 2))
        return PictureFormat::Jpeg;
    if (startsWith(head, size, "\x89PNG\r\n\x1A\n", 8))
        return PictureFormat::Png;
    if (startsWith(head, size, "\x8AMNG\r\n\x1A\n", 8))
        return PictureFormat::Mng;
    if (startsWith(head, size, "\x8BJNG\r\n\x1A\n", 8))
        return PictureFormat::Jng;
    // `size >= 12` must come first: the second memcmp reads bytes 8 to 11, beyond the four that
    // startsWith checked.
    if (size >= 12 && startsWith(head, size, "RIFF", 4) && std::memcmp(head + 8, "WEBP", 4) == 0)
        return PictureFormat::Webp;
    if (startsWith(head, size, "II*\0", 4) || startsWith(head, size, "MM\0*", 4) || startsWith(head, size, "II+\0", 4)
        || startsWith(head, size, "MM\0+", 4))
        return PictureFormat::Tiff;
    // Any head shorter than two bytes, an empty one included, falls through every test to here.
    return PictureFormat::Other;
}

QByteArray qtFormatName(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Jpeg: return QByteArrayLiteral("jpeg");
    case PictureFormat::Png: return QByteArrayLiteral("png");
    case PictureFormat::Mng: return QByteArrayLiteral("mng");
    case PictureFormat::Webp: return QByteArrayLiteral("webp");
    case PictureFormat::Tiff: return QByteArrayLiteral("tiff");
    // A JNG shares the empty name with Other, so the name alone cannot tell a caller which of the
    // two it had.
    case PictureFormat::Jng:
    case PictureFormat::Other: break;
    }
    return {};
}

} // namespace imaging::detail
