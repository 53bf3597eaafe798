#pragma once
// The imaging control: one picture (a QImage) and the operations the components call
// on it, with the result codes they expect.
//
// Result codes. 0 is success; 20010 means the file is unavailable (missing, not a
// regular file, or it cannot be opened); every other non-zero code means the picture
// could not be read or the operation failed (enum Code). With method errors on
// (setEnableMethodErrors(true)) a failing operation raises automation::Error with the
// code as its number instead of returning it; reading a fact of the picture (width,
// height, bits per pixel) while the control holds none raises only then.
//
// Which library reads what:
// - Qt's image readers come first: JPG, GIF, BMP, PNG, ICO, CUR, XPM, XBM, PBM/PGM/PPM,
//   TGA, TIF, WEBP, WBMP, MNG, ICNS (Qt itself plus the qt6-image-formats-plugins).
//   When a decode box is set (setDecodeBox), the JPEG reader decodes at 1/2, 1/4 or 1/8
//   of the size by DCT scaling, the largest reduction that still covers the box; the
//   caller resamples the rest of the way. Where that rest is a reduction by two or more
//   (thumbnails) the reader takes its fast inverse DCT and plain upsampling, whose
//   error the reduction hides; otherwise it decodes accurately. The reader's
//   allocation limit is raised to 1 GiB, enough for 100-megapixel pictures.
// - The built-in formats Qt lacks go through ImageMagick 6 (Magick++): PCX, DCX, PCD,
//   XWD, RAS (Sun raster), PCT/PICT, JBG/JBIG, CUT, WPG, WMF, PSD and DIC/DCM (DICOM).
//   So does a file of a format Qt reads that Qt's reader refuses or fails on (a TGA
//   without the "TRUEVISION-XFILE" footer, as most tools write it; a CMYK TIFF), with
//   ImageMagick's coder for that format.
//   The coder is always named explicitly (from the content's signature, from the
//   extension, or from the format Qt recognised), so neither a file's name nor its
//   content can select any other ImageMagick coder.
// - The content decides the reader; the extension only offers the file as a picture
//   and is the first guess: a PNG named ".jpg" or a JPEG named ".png" (screenshots and
//   downloads often are) is read by the reader its first bytes fit, Qt's or
//   ImageMagick's. Which format the first bytes show is one test (PictureFormat.h), the
//   one Qt's readers apply, asked alike by a load from a file or from memory, a
//   thumbnail's, the facts of a file and the metadata readers. ImageMagick runs only in the
//   decoder process lumori-decode beside this library, under limits on memory, time
//   and picture size; a crash, hang or memory exhaustion there answers ErrUnreadable.
// - Files: only a regular file is opened (without blocking, then checked with fstat),
//   so a FIFO, socket or device named like a picture answers ErrFileUnavailable at
//   once. Qt's readers read progressively; no file is read whole here.
// - Metadata blocks: a JPEG, a PNG (MNG, JNG, and the PNG an icon holds) or a WebP is
//   handed to its reader (Qt's, and ImageMagick's when Qt's refuses it) through its view
//   (ReaderView.h), which leaves out the blocks those readers would keep as text or in
//   memory (comments, EXIF, XMP, text chunks), whatever their number and length, and
//   reads none of them: a load costs what the picture's decoding needs. The pixels are
//   those of the whole file.
// - EPS stays unreadable (rendering it runs PostScript; Debian's policy turns that off
//   and this layer never asks for it), as do CMP, EXF, FPX, EMF, DXF, IFF, CLP, FLC,
//   ANI, DRW, CGM, PLT and DGN, which neither library reads: such loads return
//   ErrUnreadable, like any damaged file.
//
// The cache format (FormatCompact, file format code 5) is private to a running
// program: a 32-byte header and the picture's raw scan lines, so that reading it back
// is one allocation and no decoding (the bytes are used in place).
//
// Colours are 32-bit values 0x00BBGGRR, as the components write RGB(r, g, b).
//
// The control is not a widget. The visible variant (browser and slide show) is a
// widget that derives from this class as well, paints the picture through paint()
// with its destination and source rectangles and display gamma, and repaints from
// onPictureChanged().

#include "platform/automation/Export.h"
#include "platform/files/SaveFile.h"
#include "platform/imaging/Metadata.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <sys/stat.h>

class QPainter;

namespace imaging {

struct MetadataState; // comment slots and the last file's metadata (Metadata.cpp)

enum Code : qint32 {
    Ok = 0,
    ErrNoMemory = 20001,
    ErrNoBitmap = 20002,          // the operation needs a picture and the control holds none
    ErrInvalidParameter = 20003,
    ErrUnreadable = 20007,        // format not recognised, unsupported, or damaged data
    ErrFileUnavailable = 20010,   // missing, not a regular file, or cannot be opened
    ErrUserAbort = 20019,         // stopped through the progress handler
    ErrWriteFailed = 20020,
    ErrFormatNotSupported = 20021 // saving in that format (or bit depth) is not offered
};

// A short English description of a code ("" for 0).
LUMORI_EXPORT QString codeDescription(qint32 code);

// File format codes (what fileInfo() reports and save() takes).
enum FileFormat : qint32 {
    FormatUnknown = 0,
    FormatBmp = 1,
    FormatGif = 2,
    FormatJpeg = 3,
    FormatPng = 4,
    FormatCompact = 5, // the private cache format
    FormatTiff = 6,
    FormatIcon = 7,
    FormatXpm = 8,
    FormatPnm = 9,
    FormatTga = 10,
    FormatWebp = 11,
    FormatPcx = 12,
    FormatDcx = 13,
    FormatPcd = 14,
    FormatXwd = 15,
    FormatSunRaster = 16,
    FormatPict = 17,
    FormatJbig = 18,
    FormatCut = 19,
    FormatWpg = 20,
    FormatWmf = 21,
    FormatPsd = 22,
    FormatDicom = 23,
    FormatOther = 99 // read by Qt in a format without a code of its own
};

struct FileInfo {
    qint32 format = FormatUnknown;
    qint32 width = 0;
    qint32 height = 0;
    qint32 bitsPerPixel = 0;
    qint32 pageCount = 0;
};

// Resize modes: 0 (and 1) fast, nearest pixel; ResizeLanczos at full quality (a
// Lanczos kernel of three lobes, Resample.h), for pictures written out for others to
// see; 2 and every other value resampled with Qt's smooth scaling (a quick filter for
// what is only shown).
enum ResizeMode : qint32 { ResizeFast = 0, ResizeResample = 2, ResizeBicubic = 4, ResizeLanczos = 8 };

// Rotation flags: 1 the picture grows to hold the whole turned picture, 2 resampled.
enum RotateFlags : qint32 { RotateResize = 1, RotateResample = 2 };

// Clipboard flags of paste(): 0x4000 only tells whether the clipboard holds a picture.
inline constexpr qint32 PasteQuery = 0x4000;

using Color = quint32; // 0x00BBGGRR
constexpr Color rgb(int r, int g, int b)
{
    return Color(r & 0xFF) | (Color(g & 0xFF) << 8) | (Color(b & 0xFF) << 16);
}
LUMORI_EXPORT QColor toQColor(Color c);

// Called with 0 before a load decodes and with 100 when it has finished; returning
// false stops the load, which then ends with ErrUserAbort and leaves no picture.
using ProgressHandler = std::function<bool(int percent)>;

// Text drawing settings (drawText, textWidth, textHeight).
struct TextSettings {
    QRect rect;                          // text rectangle in picture pixels
    QFont font;                          // family, point size, weight
    Color textColor = rgb(255, 255, 255);
    Color hiliteColor = rgb(100, 100, 100);
    Color shadowColor = rgb(0, 0, 0);
    qint32 shadowXDepth = 0;             // a shadow is drawn when either depth is not 0
    qint32 shadowYDepth = 0;
    bool wordWrap = true;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
};

enum ShapeKind : qint32 { ShapeRectangle = 0, ShapeRoundedRectangle = 2001, ShapeFrame = 5011 };
enum ShapeFill : qint32 { FillSolid = 0, FillTranslucent = 1, FillGradient = 5002 };

// Shape drawing settings (drawShape).
struct ShapeSettings {
    QRect rect;
    ShapeKind kind = ShapeRectangle;
    ShapeFill fill = FillSolid;
    Color color = rgb(0, 0, 0);          // fill colour, first gradient colour
    Color color2 = rgb(255, 255, 255);   // second gradient colour
    Color borderColor = rgb(0, 0, 0);
    qint32 borderWidth = 0;              // 0 draws no border
    qint32 frameWidth = 1;               // band width of a frame
};

class LUMORI_EXPORT ImageControl {
public:
    explicit ImageControl(QString name = {});
    virtual ~ImageControl();
    ImageControl(const ImageControl&) = delete;
    ImageControl& operator=(const ImageControl&) = delete;

    const QString& name() const { return name_; }

    // ---- the picture ----
    // Handle of the picture held: a non-zero number while there is one, 0 when none.
    qint32 bitmap() const { return handle_; }
    bool hasPicture() const { return handle_ != 0; }
    // 0 discards the picture. The handle of another control's picture copies that
    // picture; a handle made by makeBitmapHandle() is taken over (and freed).
    qint32 setBitmap(qint32 handle);
    // The other control's picture, shared until either side changes it.
    void copyBitmapFrom(const ImageControl& other);
    // Hands the other control's picture over without copying; the other is left empty.
    void takeBitmapFrom(ImageControl& other);
    // Takes a picture object; a null image leaves the control empty.
    void setPicture(const QImage& picture);
    const QImage& picture() const { return image_; }

    bool enableMethodErrors() const { return methodErrors_; }
    void setEnableMethodErrors(bool on) { methodErrors_ = on; }

    // ---- loading ----
    // bitsPerPixel 0 keeps the depth as stored (else 1, 8, 24 or 32); page 0 or 1 is the
    // first page; pageCount is accepted as the components pass it (1 or -1): the
    // control holds one picture.
    qint32 load(const QString& path, qint32 bitsPerPixel = 0, qint32 page = 0, qint32 pageCount = 1);
    // byteCount < 0 or beyond the array: the whole array.
    qint32 loadMemory(const QByteArray& bytes, qint32 bitsPerPixel = 0, qint32 page = 0,
                      qint32 pageCount = 1, qint64 byteCount = -1);
    // A box the caller will shrink the picture into (empty: none). Loads may then
    // decode at a reduced size that still covers the box turned by any quarter turn.
    void setDecodeBox(const QSize& box) { decodeBox_ = box; }
    QSize decodeBox() const { return decodeBox_; }
    void setProgressHandler(ProgressHandler handler) { progress_ = std::move(handler); }

    // Facts of a file without loading it. Asked again of the same unchanged file (by its
    // identity, as the metadata values are kept), the facts kept are answered. Of a JPEG,
    // PNG (MNG, JNG) or WebP (by content) the readers are handed its view, as its load
    // hands them (ReaderView.h), never the file: every such picture that loads has its
    // facts, and no comment or text block is read for them.
    qint32 fileInfo(const QString& path, FileInfo& info);
    // Facts of the file the picture was last loaded from (its format, page count and
    // size as stored, whatever size it was decoded at).
    qint32 infoFormat() const { return info_.format; }
    qint32 infoTotalPages() const { return info_.pageCount; }
    qint32 infoWidth() const { return info_.width; }
    qint32 infoHeight() const { return info_.height; }

    // ---- facts of the picture ----
    qint32 bitmapWidth() const;
    qint32 bitmapHeight() const;
    // Bits per pixel: 24 for opaque colour pictures, 32 with an alpha channel, 8, 1...
    qint32 bitsPerPixel() const;

    // ---- creating and transforming ----
    qint32 createBitmap(qint32 width, qint32 height, qint32 bitsPerPixel);
    qint32 fill(Color color);
    qint32 resize(qint32 width, qint32 height, qint32 mode);
    // Angle in hundredths of a degree, positive clockwise on the screen.
    qint32 rotate(qint32 angle, qint32 flags, Color fillColor);
    qint32 trim(qint32 left, qint32 top, qint32 width, qint32 height);
    // Gamma in hundredths: 100 and 0 change nothing, above 100 brightens, below darkens.
    qint32 gammaCorrect(qint32 gamma);
    // Converts the picture to 8-bit grey scale.
    qint32 grayScale();
    // True when the picture holds grey levels only (an 8- or 16-bit grey format, or an
    // indexed picture whose colour table is grey).
    bool isGrayscale() const;
    // Converts the picture to 24 bits per pixel (opaque RGB, alpha dropped).
    qint32 convertTo24Bit();

    // ---- drawing onto the picture ----
    TextSettings& text() { return text_; }
    const TextSettings& text() const { return text_; }
    qint32 drawText(const QString& s);
    // Size of a text in the current font, in pixels (on one line).
    double textWidth(const QString& s) const;
    double textHeight(const QString& s) const;
    Color drawColor() const { return drawColor_; }
    void setDrawColor(Color c) { drawColor_ = c; }
    // Outline rectangle in the drawing colour.
    qint32 drawRectangle(qint32 left, qint32 top, qint32 width, qint32 height);
    ShapeSettings& shape() { return shape_; }
    qint32 drawShape();

    // ---- display ----
    // Paints the picture (or its source rectangle; empty: all of it) into the
    // destination rectangle of the target, applying the display gamma.
    void paint(QPainter& target, const QRectF& destination, const QRectF& source = {}) const;
    qint32 displayGamma() const { return displayGamma_; }
    void setDisplayGamma(qint32 gamma) { displayGamma_ = gamma; }

    // ---- saving ----
    // quality: JPEG 1..100 (other values 75); ignored by the other formats.
    // bitsPerPixel 0 keeps the depth; 8 and 24 convert.
    // save() writes the file whole through the files layer's save routine (never through
    // a link of that name); a write that fails is ErrWriteFailed, the file of that name
    // stays as it was, and lastSave() tells the file error.
    qint32 save(const QString& path, qint32 format, qint32 bitsPerPixel = 0, qint32 quality = -1);
    const files::SaveStatus& lastSave() const { return lastSave_; }
    qint32 saveMemory(QByteArray& out, qint32 format, qint32 bitsPerPixel = 0, qint32 quality = -1);

    // ---- clipboard ----
    // flags PasteQuery: non-zero when the clipboard holds a picture; 0: pastes it.
    qint32 paste(qint32 flags);
    qint32 copyToClipboard();

    // ---- metadata (Metadata.h, Metadata.cpp) ----
    // The value of comment `index` of the file (EXIF and IPTC by the control's
    // numbering), or Empty; also left in the slot comment(index).
    QVariant readComment(const QString& path, qint32 page, qint32 index);
    // Every comment value of the file at once (values[index] is what readComment gives
    // for index), after a single comparison of the file's identity with the values kept;
    // all are also left in the slots. Returns 0, or the code readComment raises
    // (ErrFileUnavailable, ErrUnreadable), raised when method errors are on; values is
    // then empty.
    qint32 readComments(const QString& path, qint32 page, std::shared_ptr<const CommentValues>& values);
    // The 245 comment slots (0 to 244); an index outside them reads Empty and writes nothing.
    QVariant comment(qint32 index) const;
    void setComment(qint32 index, const QVariant& value);
    // Sets every comment slot to Empty.
    void clearComments();
    // The kind of the file by its content (MetadataFileKind, as metadataFileKind gives
    // it), from the file's values: a file not read before, or changed since, is read as
    // readComments reads it, so that the calls for its values that follow find them kept.
    qint32 metadataKind(const QString& path);
    // What the metadata readers ask of one file, after a single check of its identity:
    // its kind (as metadataKind), its comment values (as readComments) and its facts
    // with their code (as fileInfo; asked only when the values were read, else infoCode
    // is the code of the values, or ErrUnreadable for a file neither JPEG nor TIFF).
    // Raises nothing and leaves the comment slots as they are. Returns the code of the
    // values.
    qint32 readMetadata(const QString& path, qint32& kind, qint32& infoCode, FileInfo& info,
                        std::shared_ptr<const CommentValues>& values);

protected:
    // Called whenever the picture is replaced, changed or discarded.
    virtual void onPictureChanged() {}

private:
    qint32 result(qint32 code) const;          // returns or raises, by the method-error switch
    // fileInfo's reading; kept: the file's bytes, read a moment ago under the same
    // identity (Qt's reader takes them in place of the file), or null.
    qint32 readFileInfo(const QString& path, FileInfo& info, const QByteArray* kept = nullptr);
    // fileInfo's work for a file whose identity st was just taken (regular: a regular
    // file's); returns the code, never raising.
    qint32 fileInfoOf(const QString& path, const QByteArray& bytes, const struct stat* st, FileInfo& info);
    MetadataState& metadataState(); // made on first use
    qint32 needPicture() const;                // ErrNoBitmap (raised) or 0
    void assign(QImage image);                 // new picture, new handle
    // Decodes from bytes (when given) or the file at path; returns the result code.
    qint32 decode(QImage& out, FileInfo& info, const QByteArray* bytes, int fd, const QString& extension,
                  qint32 page);
    // decode(), then the depth asked for, the progress handler's last word and the
    // new picture; returns or raises the result.
    qint32 loadFrom(const QByteArray* bytes, int fd, const QString& extension, qint32 page, qint32 bitsPerPixel);
    // The picture in a file format; returns the result code (never raises).
    qint32 encode(QByteArray& out, qint32 format, qint32 bitsPerPixel, qint32 quality) const;

    QString name_;
    QImage image_;
    qint32 handle_ = 0;
    bool methodErrors_ = false;
    files::SaveStatus lastSave_;
    QSize decodeBox_;
    ProgressHandler progress_;
    FileInfo info_;
    TextSettings text_;
    ShapeSettings shape_;
    Color drawColor_ = rgb(0, 0, 0);
    qint32 displayGamma_ = 0;
    std::shared_ptr<MetadataState> metadata_;
};

// Opens a file for reading a picture from it: a regular file only. The open does not
// block (O_NONBLOCK, so a FIFO without a writer is never waited on), fstat checks the
// kind, and reads then block as usual. Returns the descriptor (close-on-exec; the
// caller closes it), or -1 for a missing file, anything but a regular file, or a file
// that cannot be opened.
LUMORI_EXPORT int openPictureFile(const QString& path);

// A picture kept outside any control, by handle (the add-ins' bitmap handles).
LUMORI_EXPORT qint32 makeBitmapHandle(const QImage& picture);
// Frees a handle not taken by a control; false when it is not one.
LUMORI_EXPORT bool releaseBitmapHandle(qint32 handle);

// The bits per pixel a picture of that format counts as (24 for RGB32, 32 with alpha).
LUMORI_EXPORT qint32 logicalBitsPerPixel(const QImage& image);

// Gamma in hundredths applied to a picture; 0 and 100 return it unchanged.
LUMORI_EXPORT QImage applyGamma(const QImage& image, qint32 gamma);

// Told of every text drawn into a picture (ImageControl::drawText, drawStyledText): the
// picture's size, the box its lines take in the picture (shadow included), and the
// text. For checks that the texts a form paints into its pictures lie whole inside
// them; nothing watches in the program. An empty function ends the watch.
using TextDrawnWatch = std::function<void(const QSize& picture, const QRect& lines, const QString& text)>;
LUMORI_EXPORT void watchTextDrawn(TextDrawnWatch watch);
// Tells the watch, if any, of a text drawn into `picture` with these settings.
LUMORI_EXPORT void reportTextDrawn(const QSize& picture, const TextSettings& settings, int flags, const QString& text);

// The size the JPEG reader decodes a picture of the full size at under the decode box
// (setDecodeBox): the full size when no reduction covers the box.
LUMORI_EXPORT QSize jpegDecodeSize(const QSize& full, const QSize& box);

} // namespace imaging
