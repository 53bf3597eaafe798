#pragma once
// Internal to the imaging layer: the one test of a picture's first bytes. Every road
// that decides how a picture is read asks it, and nothing else looks at those bytes
// for that: a load from a file or from memory (a thumbnail's included), the facts of a
// file (fileInfo), the kind the metadata readers see, and the ImageMagick coder a
// picture is offered to when Qt's reader is not asked or fails.
//
// A format is told as its Qt reader tells it (the test the reader itself applies
// before it reads): a file that reader would take is handed to it only through its
// view (ReaderView.h), and one whose view cannot be made never reaches it.
// - JPEG: FF D8, whatever follows (Qt's JPEG reader asks no more, and libjpeg passes
//   over stray and fill bytes between the start and the first segment, as between any
//   two segments);
// - PNG, MNG and JNG: their signatures (8 bytes; Qt's MNG reader takes an MNG only,
//   and no reader of Qt's a JNG);
// - WebP: "RIFF", a size, "WEBP" (12 bytes);
// - TIFF: "II" or "MM", then 42 (classic) or 43 (BigTIFF), in the byte order named.

#include <QByteArray>

namespace imaging::detail {

enum class PictureFormat { Other, Jpeg, Png, Mng, Jng, Webp, Tiff };

// The first bytes the test looks at, at most.
inline constexpr qsizetype PictureHeadBytes = 12;

PictureFormat pictureFormat(const char* head, qint64 size);
inline PictureFormat pictureFormat(const QByteArray& head) { return pictureFormat(head.constData(), head.size()); }

// Qt's name of the format ("jpeg", "png", "mng", "webp", "tiff"); empty for a JNG and
// any other picture.
QByteArray qtFormatName(PictureFormat format);

} // namespace imaging::detail
