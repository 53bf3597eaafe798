#pragma once
// Picture metadata: the EXIF and IPTC values of a file, by the imaging control's own
// comment numbering, read through Exiv2 (private to this layer, like ImageMagick).
//
// ImageControl::readComment(file, page, index) gives the value of one comment of a
// file, or Empty (an invalid QVariant) when the file has none; the value is also left
// in the control's comment slot of that index, ImageControl::comment(index), until the
// caller clears it with setComment(index, {}). There are 245 slots (0 to 244).
//
// Comment indexes and their values (the kinds the image-information classes rely on):
//   0-9      Exif.Image: Artist, Copyright, DateTime, ImageDescription, HostComputer,
//            Make, Model, DocumentName, PageName, Software
//   21-40    Exif.Photo: ExifVersion 21, DateTimeOriginal 22, DateTimeDigitized 23,
//            ShutterSpeedValue 24, ApertureValue 25, BrightnessValue 26,
//            ExposureBiasValue 27, MaxApertureValue 28, SubjectDistance 29,
//            MeteringMode 30, LightSource 31, Flash 32, FocalLength 33, ExposureTime 34,
//            FNumber 35, MakerNote 36, UserComment 37, SubSecTime 38,
//            SubSecTimeOriginal 39, SubSecTimeDigitized 40
//   41-67    Exif.GPSInfo tags 0x00 to 0x1A in order (GPSVersionID 41 ... GPSDestDistance 67)
//   158-174  Exif.Photo: FlashpixVersion, ColorSpace, ExposureProgram,
//            SpectralSensitivity, ISOSpeedRatings, OECF, RelatedSoundFile, FlashEnergy,
//            SpatialFrequencyResponse, FocalPlaneXResolution, FocalPlaneYResolution,
//            SubjectLocation, ExposureIndex, SensingMethod, FileSource, SceneType,
//            CFAPattern
//   181-226  IPTC application record 2, datasets 2:00, 2:03, 2:04, 2:05, 2:07, 2:08,
//            2:10, 2:12, 2:15, 2:20, 2:22, 2:25, 2:26, 2:27, 2:30, 2:35, 2:37, 2:38, 2:40,
//            2:42, 2:45, 2:47, 2:50, 2:55, 2:60, 2:62, 2:63, 2:65, 2:70, 2:75, 2:80, 2:85,
//            2:90, 2:92, 2:95, 2:100, 2:101, 2:103, 2:105, 2:110, 2:115, 2:116, 2:118,
//            2:120, 2:122, 2:135
// Value kinds (QVariant types):
//   text                      QString (EXIF ASCII up to its first NUL; IPTC text datasets)
//   one byte                  uchar (a BYTE value of count 1, such as GPSAltitudeRef)
//   list of bytes             QByteArray (UNDEFINED values: versions, UserComment,
//                             FileSource, SceneType, MakerNote; BYTE values of count > 1)
//   16-bit integer / list     qint16 / QList<qint16> (SHORT values; an unsigned value above
//                             32767 makes it a 32-bit integer or list instead)
//   32-bit integer / list     qint32 / QList<qint32> (LONG values; unsigned values above
//                             2^31 - 1 wrap)
//   rationals                 QList<qint32>: numerator, denominator, numerator, ... (an
//                             unsigned rational beyond 2^31 - 1 is scaled down until both
//                             parts fit, keeping its ratio)
//   IPTC record version       QByteArray of its two bytes (high byte first)
// Texts and lists of bytes hold at most 64 KiB, other lists at most 16384 elements;
// longer values are cut.
//
// Linux mapping:
// - Exiv2 0.27 (Debian libexiv2) reads the values; every call into it is wrapped, no
//   exception leaves this layer, and Exiv2's own warnings are muted (never printed).
// - Only JPEG and TIFF files are read (by content, whatever the name); any other file
//   is unreadable.
// - A metadata read is bounded in time and memory whatever the file holds: Exiv2 never
//   parses the file itself, only what checkMetadataBlocks (below) gathers from it: the
//   numbered EXIF values in a TIFF structure of their own (the maker note, thumbnails,
//   further directories, XMP and the rest left out; values cut to the limits above),
//   and the numbered IPTC datasets. The maker note's value is its bytes, never parsed.
//   Each value of the checked blocks is read by Exiv2's value of its type (as Exiv2's
//   TIFF and IPTC decoders read them), without Exiv2's key and datum for every entry.
// - JPEG: the first APP1 segment with EXIF and the IPTC of the Photoshop segments
//   (APP13), joined in file order up to 4 MiB of Photoshop data; IPTC beyond that, or
//   beyond 16384 datasets or 1 MiB, is left out. A file that ends before its scan data,
//   whose segment runs past its end, or that holds more than 8192 markers or 1 MiB of
//   fill and other bytes between segments before its scan, is unreadable. (Those
//   bounds are the metadata's: the facts of a JPEG, as fileInfo gives them, are read by
//   Qt's reader through the JPEG's view, as it is loaded, never from the file.)
// - TIFF: IFD0, its Exif and GPS directories; IPTC from the IPTC-NAA value, else from
//   the Photoshop resources (of each the first 4 MiB). A directory of more than 256
//   entries is not read. fileInfo of a TIFF (and the facts readMetadata gives) come
//   from checkTiffPictureFacts, never from a reader handed the file; a TIFF is loaded
//   through checkTiffPictureView, so its reader reads the picture and not the private
//   tags beside it.
// - Texts: UTF-8 when the bytes are valid UTF-8, else Windows-1252. An IPTC text is
//   UTF-8 also when dataset 1:90 names UTF-8 (ESC % G).
// - A repeated IPTC dataset (2:25 keywords and the like) is one value: its entries
//   joined by ";" in file order.
// - The file is opened by its bytes (fsname::encode), non-blocking, regular files only
//   (a FIFO or device is unavailable). A file of up to 256 KiB is read whole with one
//   read (its bytes also serve fileInfo); a larger one is never mapped: the check reads
//   only the bytes it needs with pread (checkMetadataFile), so a file shortened while it
//   is read is unreadable, never a signal, and a sparse file's holes cost nothing.
// - The values of the last file read are kept with its identity (device, inode, size,
//   modification and change times), so the calls for one file's indexes parse it once;
//   each call compares the file's identity (one stat) before it serves the kept values,
//   and a file replaced or changed since is read again. readComments serves every index
//   of one file after a single such comparison.
// - page: the first page is read whatever page is asked for.
// - Failures: with method errors on (ImageControl::setEnableMethodErrors(true)) a file
//   that cannot be opened raises ErrFileUnavailable and one Exiv2 cannot read raises
//   ErrUnreadable; with them off the result is Empty. A missing value is always Empty.

#include "platform/automation/Export.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <array>
#include <functional>

namespace imaging {

inline constexpr qint32 CommentSlotCount = 245;

// The kind of a file by its first bytes: JPEG (FF D8, as the picture's reader tells
// it), TIFF ("II*\0" or "MM\0*"), or none (also for a file that cannot be opened or is
// not a regular file).
enum MetadataFileKind : qint32 { MetadataNone = 0, MetadataJpeg = 1, MetadataTiff = 2 };
LUMORI_EXPORT qint32 metadataFileKind(const QString& path);
LUMORI_EXPORT qint32 metadataKindOfBytes(const QByteArray& head);

// Every comment value of a picture held in memory (index -> value; Empty where none).
// Returns ErrUnreadable when the bytes are no JPEG or TIFF, or cannot be read (the array
// is then all Empty).
using CommentValues = std::array<QVariant, CommentSlotCount>;
LUMORI_EXPORT qint32 readCommentsFromMemory(const uchar* data, qint64 size, CommentValues& out);

// The limits of a metadata read.
inline constexpr qint32 MetadataMaxDirectoryEntries = 256;    // per TIFF directory, as Exiv2 reads them
inline constexpr qint32 MetadataMaxValueBytes = 64 * 1024;    // a text, a list of bytes, one IPTC dataset
inline constexpr qint32 MetadataMaxListElements = 16384;      // any other list
inline constexpr qint32 MetadataMaxPhotoshopBytes = 4 << 20;  // Photoshop data of a JPEG's APP13 segments
inline constexpr qint32 MetadataMaxIptcBytes = 1 << 20;       // the IPTC datasets kept
inline constexpr qint32 MetadataMaxIptcDatasets = 16384;
inline constexpr qint32 MetadataMaxExifBytes = 1 << 20;       // the values of the EXIF block, in all
inline constexpr qint32 MetadataMaxJpegSegments = 8192;       // markers of a JPEG before its scan
inline constexpr qint32 MetadataMaxJpegSkippedBytes = 1 << 20; // fill and other bytes between them, in all

// What Exiv2 is given of a picture held in memory: the structure check in front of it.
// exif: a TIFF structure (the file's byte order) of IFD0, Exif and GPS directories that
// hold only the tags the control numbers, with values within the bytes present, cut to
// the limits above (a list of RATIONAL or DOUBLE values to 8192 of them, 64 KiB); of a
// tag repeated in a directory the first entry only; values over the very same bytes
// (the same place and length) are held once and named by each entry; a value whose
// bytes overlap those of a value taken before it without being the same, or that would
// take the values past MetadataMaxExifBytes, is left out (so the block is never larger
// than about 1 MiB whatever the file says);
// empty when there are none. iptc: the numbered datasets (1:90, the
// character set, and those of record 2) in file order, each cut to 64 KiB, within the
// IPTC limits. makerNote: the maker note's bytes (cut to 64 KiB), never parsed.
// Returns ErrUnreadable for bytes that are no JPEG or TIFF, or a JPEG whose segments end
// before its scan data, or that holds more than MetadataMaxJpegSegments markers or
// MetadataMaxJpegSkippedBytes bytes between its segments (fill bytes and others, holes
// of a file not counted) before its scan; Ok otherwise.
struct MetadataBlocks {
    QByteArray exif;
    QByteArray iptc;
    QByteArray makerNote;
};
LUMORI_EXPORT qint32 checkMetadataBlocks(const uchar* data, qint64 size, MetadataBlocks& out);
// The same check on an open file of `size` bytes, read with pread: only the markers and
// lengths of a JPEG's segments before its scan and the segments kept, or a TIFF's
// header, directories and the values kept, are read (a JPEG's holes are passed over
// unread). A file that ends before `size` (shortened while it is read) or cannot be
// read is ErrUnreadable.
LUMORI_EXPORT qint32 checkMetadataFile(int fd, qint64 size, MetadataBlocks& out);

// The facts of a TIFF's first picture (classic or BigTIFF, either byte order), read
// from what checkTiffPictureView hands the picture reader, so that they are the facts
// of the picture it loads: ImageWidth and ImageLength; BitsPerSample (its first
// element, 1 when absent) times SamplesPerPixel (1 when absent), each from the entry
// the view holds of its tag (of a tag named twice the first, or none when the first is
// left out); the view's directories as pages. A number is taken as the reader takes
// it: a whole number (BYTE, SHORT, LONG, LONG8 or a signed one of them, not below 0),
// one of it for the width, the height and the samples; an entry that gives none makes
// the picture one the reader refuses. Only those entries' values and the directories'
// tables are read, whatever else the directory holds. ErrUnreadable when the source is
// no TIFF, its first directory cannot be read whole or holds more than 4096 entries,
// or it gives no width and height of at least 1.
struct TiffPictureFacts {
    qint32 width = 0;
    qint32 height = 0;
    qint32 bitsPerPixel = 0;
    qint32 pages = 0;
};
LUMORI_EXPORT qint32 checkTiffPictureFacts(int fd, qint64 size, TiffPictureFacts& facts);
LUMORI_EXPORT qint32 checkTiffPictureFacts(const uchar* data, qint64 size, TiffPictureFacts& facts);

// What a picture reader is handed of a TIFF: the source as it is, but for its
// directories, which the view replaces (each at its own place) by ones that hold only
// the entries the reader needs for the picture (size, samples, compression, strips or
// tiles, colours, resolution), each as it stands, with the same link to the next
// directory. Of a tag named twice in a directory the view holds the first entry only
// (as a reader takes the first); a value other than the strip and tile tables longer
// than 4 MiB is left out, and its tag with it (a later entry never stands in). So the
// reader never reads a private tag (a layered picture's layers, a long description,
// XMP, a Photoshop or EXIF block) of any page, whatever its length. The chain ends at a
// directory met before or overlapping one taken (found in a time that grows with the
// chain's length, not its square), after 65535 directories, or where their tables
// would pass 16 MiB in all.
struct TiffPictureView {
    struct Directory {
        quint64 at = 0;     // its place in the source
        quint64 span = 0;   // the bytes it takes there (count, entries and link)
        qsizetype from = 0; // what the view holds from `at` on in its place: `length` bytes
        qsizetype length = 0; // (no more than span) of `bytes`, from `from` on
    };
    QList<Directory> directories; // by place
    QByteArray bytes;             // the directories' bytes, one after another
};
LUMORI_EXPORT qint32 checkTiffPictureView(int fd, qint64 size, TiffPictureView& view);
LUMORI_EXPORT qint32 checkTiffPictureView(const uchar* data, qint64 size, TiffPictureView& view);

// The entries of a block that checkMetadataBlocks built (its own layout, in the file's
// byte order), directory by directory in block order: each entry's tag, TIFF type,
// count and its value's bytes (typeSize(type) * count of them, within the block).
// False for a block too short to be one.
enum ExifDirectory { ExifImage, ExifPhoto, ExifGps };
bool walkExifBlock(const QByteArray& block,
                   const std::function<void(ExifDirectory, quint16 tag, quint16 type, quint32 count,
                                            const uchar* value)>& each);

// Decodes text bytes: UTF-8 when valid (or when forced), else Windows-1252.
LUMORI_EXPORT QString decodeMetadataText(const QByteArray& bytes, bool forceUtf8 = false);

} // namespace imaging
