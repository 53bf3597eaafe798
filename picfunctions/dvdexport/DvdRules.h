#pragma once
// The DVD slide export's rules that need no window: sub-folder names, the number
// checks of the option fields, the aspect ratio, slide numbering and names, the slide
// geometry (fit, canvas, borders, aspect factors), the caption placement, the subtitle
// border colour, the time left and the closing statistics. ExportForDVD calls these;
// the tests check them in tables.
//
// Linux mapping of the output-location rules:
// - "\program files\" and the Windows folder are refused by whole path components: a
//   location is refused when one of its components is "program files" (any letter
//   case; a folder of that name, as on a shared Windows partition), or when it is the
//   Windows folder (GetWindowsFolderPath: the per-user data folder) or lies below it.
//   "/data/Windows Backup" is not "below" "/data/Windows".
// - Drives are the volume table's (scripting/Drives.h): the drive of a location is the
//   mounted volume holding it; CD-ROM, readiness and free space are that volume's.

#include "platform/automation/Export.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>

namespace ombrell::dvd {

// ---- names and folders ----

// The sub-folder text made from a picture set's name: \ / : * ? < > | and '"' removed,
// every "." changed to "-", control characters removed.
LUMORI_EXPORT QString SubfolderFromName(const QString& name);
// A sub-folder as typed: empty (the location itself) or one path component without
// "/", "\", ":" or control characters, not "." or "..".
LUMORI_EXPORT bool IsUsableSubfolder(const QString& name);
// The output location refused as a programs folder: a component "program files".
LUMORI_EXPORT bool IsUnderProgramFiles(const QString& location);
// The location is the folder or lies below it, by whole components, letter case ignored.
LUMORI_EXPORT bool IsWithinFolder(const QString& location, const QString& folder);
// a joined with b by one "/" (none added when a ends with one).
LUMORI_EXPORT QString JoinFolder(const QString& a, const QString& b);

// A stored text, or def when it is empty after trimming (a text that is not blank is
// used as stored, untrimmed).
LUMORI_EXPORT QString StoredOrDefault(const QString& text, const QString& def);

// ---- numbers ----

// A numeric text under the user's locale (sign, separators, surrounding blanks); an
// empty text is not numeric.
LUMORI_EXPORT bool IsNumeric(const QString& text);
LUMORI_EXPORT bool ParseNumber(const QString& text, double& out);
// Rounds to the nearest whole number, halves to even.
LUMORI_EXPORT double RoundEven(double v);

struct RatioCheck {
    bool formatOk = false;     // two parts around one ":", both above 0 when numeric
    bool widthNumeric = false;
    bool heightNumeric = false;
    float ratio = 0;           // first / second, single precision, when all is well
    bool ok() const { return formatOk && widthNumeric && heightNumeric; }
};
// "4:3" -> 1.3333334. A part of 0 or below is refused as a malformed ratio.
LUMORI_EXPORT RatioCheck CheckRatio(const QString& text);
// The height text for a width under a ratio: the single-precision quotient in its
// shortest general form (up to seven significant digits).
LUMORI_EXPORT QString HeightText(double width, float ratio);
// A correction factor within 0.5 .. 2.0 (both ends allowed).
LUMORI_EXPORT bool FactorInRange(double f);

// ---- slide numbers and names ----

// The slide numbers of a run. Numbers are the 1-based positions in the show order;
// a duplicate id keeps its first position; ids of the exported list that the show
// order lacks are numbered after it in the order they come. All numbers have the
// same width: four digits, more when the count needs more, so names sort in slide
// order and never collide.
class LUMORI_EXPORT SlideNumbers {
public:
    // Both lists from position 1 (position 0 is not used).
    SlideNumbers(const QList<qint32>& showOrder, const QList<qint32>& pictureIds);
    QString number(qint32 id) const;
    int width() const { return width_; }
    // "0000-0 " and "9999-E " in the run's width.
    QString titlePrefix() const;
    QString closingPrefix() const;

private:
    QHash<qint32, qint64> numbers_;
    int width_ = 4;
};

// A picture's name for direct CD output: longer than limit, its first (length - limit)
// blanks are removed counting from the left, then what is still longer is cut.
LUMORI_EXPORT QString ShortenName(const QString& name, int limit = 53);

// The picture-name part of a slide file name that fits the file system: prefix + name
// + extension as the file system's bytes (fsname::encode) at most maxBytes long. The
// name loses whole characters from its end (never half of a pair of surrogates); the
// prefix and the extension stay. A name that fits comes back unchanged.
LUMORI_EXPORT QString FitSlideName(const QString& prefix, const QString& name, const QString& extension,
                                   qsizetype maxBytes);

// ---- slide geometry ----

struct SlideGeometry {
    bool resize = false;        // the picture is resized to fitW x fitH first
    float fitW = 0, fitH = 0;   // the picture's size after fitting
    float canvasW = 0, canvasH = 0; // the composed canvas
    float x = 0, y = 0;         // the picture's place on it
    float picW = 0, picH = 0;   // the picture's size on the canvas (fixed size: after the factors)
    bool stretch = false;       // the canvas is then resized to finalW x finalH
    float finalW = 0, finalH = 0;
};
struct SlideOptions {
    qint32 slideW = 720, slideH = 540;
    bool fixed = false;
    float left = 0, right = 0, top = 0, bottom = 0; // border percentages
    double factorW = 1.0, factorH = 1.0;
};
// The geometry of one slide for a picture of w x h. Without fixed size: fit, the
// picture's own canvas enlarged by the borders (the offsets taken from the enlarged
// canvas), then the aspect factors stretch the whole slide. With fixed size the slide
// is exactly slideW x slideH: the borders are inside it, the picture is fitted into
// the area within them, the factors scale the picture there (held within the area),
// and it is centred in the area.
LUMORI_EXPORT SlideGeometry ComputeSlideGeometry(double w, double h, const SlideOptions& o);

// ---- captions and colours ----

struct CaptionLayout {
    qint32 textLeft = 0, textTop = 0, textWidth = 0;
    qint32 lines = 0, fit = 0;
    bool panel = false;
    QRectF panelRect;
};
// W x H the bitmap, pictureBottom the bottom of the picture on it (DT + DH), P the
// measured height, L the line height, M the widest line.
LUMORI_EXPORT CaptionLayout ComputeCaptionLayout(double W, double H, double pictureBottom, double P, double L,
                                                 double M, double twipsPerPixelY);

// A colour at half intensity: red, green and blue each halved, rounded down, the top
// byte dropped. The colour is a plain RGB value (system colours resolved first).
LUMORI_EXPORT quint32 HalfColour(quint32 rgb);

// ---- progress and statistics ----

// Elapsed seconds from start to now (seconds since midnight), across midnight.
LUMORI_EXPORT double ElapsedSeconds(double start, double now);
// "Processed i of n time remaining: m:ss" (and "     MISSING/BAD: k" when k >= 1).
LUMORI_EXPORT QString StatusText(qint32 i, qint32 n, double elapsed, qint32 missingBad);
LUMORI_EXPORT QString StatisticsText(qint32 unavailable, qint32 invalid, qint32 total);

} // namespace ombrell::dvd
