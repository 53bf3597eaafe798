/*
 * Window-free rules of the DVD slide export: free functions plus the SlideNumbers class, which
 * holds no state beyond its own construction, so callers may use them in any order. Locations are
 * compared by cleaned, slash-split components, and numbers parse under the user's locale with the
 * C locale as fallback. Slide geometry fits the picture in single precision before applying
 * borders and factors. The caption layout rounds its inputs half to even before placing text and
 * panel.
 */
#include "picfunctions/dvdexport/DvdRules.h"

#include "picfunctions/picsetexport/ExportPaths.h"
#include "platform/automation/FileNames.h"

#include <QDir>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace ombrell::dvd {

// ---- names and folders ----

QString SubfolderFromName(const QString& name)
{
    QString s;
    s.reserve(name.size());
    for (QChar c : name) {
        // Forbidden characters and control characters are dropped, and every "." becomes "-":
        // "a.b?" gives "a-b".
        if (QStringLiteral("\\/:*?<>|\"").contains(c) || c.category() == QChar::Other_Control)
            continue;
        s.append(c == u'.' ? u'-' : c);
    }
    return s;
}

bool IsUsableSubfolder(const QString& name) { return name.isEmpty() || IsOneComponent(name); }

namespace {
QStringList components(const QString& path)
{
    // cleanPath folds ".", ".." and doubled slashes, and empty parts are skipped, so "/a//b/../c/"
    // gives "a", "c".
    return QDir::cleanPath(QDir::fromNativeSeparators(path)).split(u'/', Qt::SkipEmptyParts);
}
} // namespace

bool IsUnderProgramFiles(const QString& location)
{
    // A component named "program files" in any letter case refuses the location, wherever it
    // stands.
    for (const QString& c : components(location))
        if (c.compare(QLatin1String("program files"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool IsWithinFolder(const QString& location, const QString& folder)
{
    // A blank folder contains nothing, and a blank location lies in nothing.
    if (folder.trimmed().isEmpty() || location.trimmed().isEmpty())
        return false;
    const QStringList l = components(location), f = components(folder);
    // This is a prefix test on components: "/data/Windows Backup" differs from "/data/Windows" at
    // its second component, so it is not inside.
    if (f.size() > l.size())
        return false;
    for (qsizetype i = 0; i < f.size(); ++i)
        if (l[i].compare(f[i], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

QString JoinFolder(const QString& a, const QString& b)
{
    if (a.endsWith(u'/'))
        return a + b;
    return a + u'/' + b;
}

QString StoredOrDefault(const QString& text, const QString& def)
{
    // Only the emptiness test trims; a text that is not blank comes back with its blanks.
    return text.trimmed().isEmpty() ? def : text;
}

// ---- numbers ----

bool ParseNumber(const QString& text, double& out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    // A text the user's locale refuses is tried under the C locale. Infinities and NaN are
    // refused, and out is written only on success.
    double v = QLocale().toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

bool IsNumeric(const QString& text)
{
    double v;
    return ParseNumber(text, v);
}

// nearbyint follows the current rounding mode, nearest-even by default: 2.5 gives 2, 3.5 gives 4.
double RoundEven(double v) { return std::nearbyint(v); }

RatioCheck CheckRatio(const QString& text)
{
    RatioCheck r;
    const QStringList parts = text.split(u':');
    // Exactly one ":" is needed; "43" and "4:3:1" leave every flag false.
    if (!text.contains(u':') || parts.size() != 2)
        return r;
    double a = 0, b = 0;
    r.widthNumeric = ParseNumber(parts[0], a);
    r.heightNumeric = ParseNumber(parts[1], b);
    // A part of 0 or below has no ratio: refused as a malformed one.
    r.formatOk = !(r.widthNumeric && a <= 0) && !(r.heightNumeric && b <= 0);
    // A non-numeric part leaves formatOk true but fails ok(). The ratio is set only when all three
    // flags hold, in float: "4:3" gives 1.3333334; otherwise it stays 0.
    if (r.ok())
        r.ratio = float(a) / float(b);
    return r;
}

QString HeightText(double width, float ratio)
{
    // Dividing in float matches the single-precision ratio, and group separators are removed:
    // width 720 at 1.3333334 gives "540".
    const float h = float(width) / ratio;
    return QLocale().toString(double(h), 'g', 7).remove(QLocale().groupSeparator());
}

bool FactorInRange(double f) { return f >= 0.5 && f <= 2.0; }

// ---- slide numbers and names ----

SlideNumbers::SlideNumbers(const QList<qint32>& showOrder, const QList<qint32>& pictureIds)
{
    // Position 0 is skipped. Every later position advances next, even a repeated id, so numbers
    // equal positions: [x,7,9,7] gives 7 -> 1, 9 -> 2, and 3 is left unused.
    qint64 next = 0;
    for (qsizetype i = 1; i < showOrder.size(); ++i) {
        ++next;
        if (!numbers_.contains(showOrder[i]))
            numbers_.insert(showOrder[i], next);
    }
    // Ids missing from the show order continue after its last position: pictures [x,9,5] with the
    // order above give 5 -> 4.
    for (qsizetype i = 1; i < pictureIds.size(); ++i)
        if (!numbers_.contains(pictureIds[i]))
            numbers_.insert(pictureIds[i], ++next);
    // The width is the digit count of the last number handed out, at least 4: 12345 gives width 5.
    width_ = std::max(4, int(QString::number(next).size()));
}

QString SlideNumbers::number(qint32 id) const
{
    // An id that was never numbered comes out as all zeros, for example "0000".
    return QStringLiteral("%1").arg(numbers_.value(id, 0), width_, 10, QLatin1Char('0'));
}

// The title sorts before every slide (all zeros is below 1), and the closing slide sorts after
// (all nines exceeds any number of that width).
QString SlideNumbers::titlePrefix() const { return QString(width_, u'0') + QStringLiteral("-0 "); }
QString SlideNumbers::closingPrefix() const { return QString(width_, u'9') + QStringLiteral("-E "); }

QString ShortenName(const QString& name, int limit)
{
    if (name.size() <= limit)
        return name;
    QString s = name;
    qsizetype extra = s.size() - limit;
    // Spaces are removed left to right, only as many as the excess; i stays put after a removal.
    // With limit 5, "a b c d" becomes "abc d".
    for (qsizetype i = 0; i < s.size() && extra > 0;) {
        if (s[i] == u' ') {
            s.remove(i, 1);
            --extra;
        } else {
            ++i;
        }
    }
    if (s.size() > limit)
        s.truncate(limit);
    return s;
}

QString FitSlideName(const QString& prefix, const QString& name, const QString& extension, qsizetype maxBytes)
{
    // The room is measured from prefix and extension encoded together; when it is zero or negative
    // the name comes back empty.
    const qsizetype fixed = fsname::encode(prefix + extension).size();
    const qsizetype room = maxBytes - fixed;
    if (fsname::encode(name).size() <= room)
        return name;
    qsizetype used = 0, keep = 0;
    while (keep < name.size()) {
        // A valid surrogate pair is measured and kept as one character; a lone surrogate counts as
        // one unit.
        const qsizetype units = name.at(keep).isHighSurrogate() && keep + 1 < name.size() &&
                                        name.at(keep + 1).isLowSurrogate()
                                    ? 2
                                    : 1;
        const qsizetype bytes = fsname::encode(name.mid(keep, units)).size();
        if (used + bytes > room)
            break;
        used += bytes;
        keep += units;
    }
    return name.left(keep);
}

// ---- slide geometry ----

namespace {
// The export's fit test and size: resized when larger in either direction or smaller in
// both; to the full width when the box is relatively taller, else to the full height.
void fit(float w, float h, float W0, float H0, SlideGeometry& g)
{
    g.fitW = w;
    g.fitH = h;
    // A picture is resized when larger in either direction or smaller in both. In a 720x540 box,
    // 800x400 resizes and 720x300 does not.
    g.resize = w > W0 || h > H0 || (w < W0 && h < H0);
    // Sizes of zero or below keep the picture's own size and skip the divisions.
    if (!g.resize || w <= 0 || h <= 0)
        return;
    // Aspects are compared: 800x400 has h/w 0.5, below 0.75, so it takes the full width, 720x360.
    if (H0 / W0 >= h / w) {
        g.fitW = W0;
        g.fitH = h / w * W0;
    } else {
        g.fitH = H0;
        g.fitW = w / h * H0;
    }
}
} // namespace

SlideGeometry ComputeSlideGeometry(double w, double h, const SlideOptions& o)
{
    SlideGeometry g;
    const float W0 = float(o.slideW), H0 = float(o.slideH);
    const float l = o.left / 100.0f, r = o.right / 100.0f, t = o.top / 100.0f, b = o.bottom / 100.0f;
    if (!o.fixed) {
        fit(float(w), float(h), W0, H0, g);
        g.picW = g.fitW;
        g.picH = g.fitH;
        // The canvas grows by the borders: a 720x360 fit with left and right 10 is 864 wide, with
        // the picture at x 86.4.
        g.canvasW = (l + r + 1.0f) * g.fitW;
        g.canvasH = (t + b + 1.0f) * g.fitH;
        g.x = g.canvasW * l;
        g.y = g.canvasH * t;
        g.finalW = g.canvasW;
        g.finalH = g.canvasH;
        // The whole canvas, borders included, is stretched only when a factor differs from exactly
        // 1.
        if (o.factorW != 1.0 || o.factorH != 1.0) {
            g.stretch = true;
            g.finalW = float(o.factorW * g.canvasW);
            g.finalH = float(o.factorH * g.canvasH);
        }
        return g;
    }
    // Fixed size: the borders lie inside the slide, the picture in the area they leave.
    const float aw = W0 / (1.0f + l + r), ah = H0 / (1.0f + t + b);
    const float ax = aw * l, ay = ah * t;
    fit(float(w), float(h), aw, ah, g);
    float pw = float(g.fitW * o.factorW), ph = float(g.fitH * o.factorH);
    // Factors may push past the area; both sides then shrink by the same k, keeping the factored
    // shape.
    if (pw > aw || ph > ah) {
        const float k = std::min(aw / pw, ah / ph);
        pw *= k;
        ph *= k;
    }
    g.picW = pw;
    g.picH = ph;
    g.canvasW = W0;
    g.canvasH = H0;
    g.x = ax + (aw - pw) / 2.0f;
    g.y = ay + (ah - ph) / 2.0f;
    g.finalW = W0;
    g.finalH = H0;
    return g;
}

// ---- captions and colours ----

CaptionLayout ComputeCaptionLayout(double W, double H, double B, double P, double L, double M, double twipsPerPixelY)
{
    CaptionLayout c;
    // Inputs are rounded half to even, and the line height is at least 1, so the divisions below
    // never divide by zero.
    const double m = RoundEven(M);
    double line = RoundEven(L);
    if (line < 1)
        line = 1;
    c.textWidth = qint32(m);
    c.textLeft = qint32(RoundEven((W - m) / 2));
    const double lines = RoundEven(P / line);
    const double bottom = RoundEven(B);
    double fitLines = std::floor((H - bottom - 20) / line);
    if (fitLines > lines)
        fitLines = lines;
    double top;
    if (fitLines <= 0)
        top = bottom - lines * line - 10;
    else if (fitLines == lines)
        top = H - lines * line - 10;
    else
        top = bottom - (lines - fitLines) * line - 1;
    const double T = RoundEven(top);
    c.textTop = qint32(T);
    c.lines = qint32(lines);
    c.fit = qint32(fitLines);
    // The panel appears only when lines overflow and the text starts above the picture's bottom.
    // Its pad is 4% of the width, at least 50; it reaches 567 twips below the bitmap (15 twips per
    // pixel when not positive), and its height is at least 0.6 of its width.
    if (lines > fitLines && T < bottom) {
        const double pad = std::max(m * 4 / 100, 50.0);
        const double panelTop = T - pad * 50 / 100;
        const double panelWidth = m + 2 * pad;
        double panelHeight = H - panelTop + 567.0 / (twipsPerPixelY > 0 ? twipsPerPixelY : 15.0);
        if (0.6 * panelWidth > panelHeight)
            panelHeight = 0.6 * panelWidth;
        c.panel = true;
        c.panelRect = QRectF(c.textLeft - pad, panelTop, panelWidth, panelHeight);
    }
    return c;
}

quint32 HalfColour(quint32 rgb)
{
    // Red is the low byte and blue the third: 0x00FF8040 gives 0x007F4020.
    const quint32 r = (rgb & 0xFF) / 2, g = ((rgb >> 8) & 0xFF) / 2, b = ((rgb >> 16) & 0xFF) / 2;
    return r | (g << 8) | (b << 16);
}

// ---- progress and statistics ----

double ElapsedSeconds(double start, double now)
{
    // A start after now lies before midnight: start 86390 and now 10 give 20 seconds.
    if (start > now)
        return 24.0 * 60 * 60 - start + now;
    return now - start;
}

QString StatusText(qint32 i, qint32 n, double elapsed, qint32 missingBad)
{
    // The average time per item scales the rest: 10 of 40 done in 30 s leaves 90 s, shown "1:30".
    // With nothing done, "0:00" is shown.
    const double remaining = i > 0 ? (n - i) * (elapsed / i) : 0;
    const qint64 minutes = qint64(std::floor(remaining / 60));
    const qint64 seconds = qint64(std::floor(remaining - double(minutes) * 60));
    QString s = QStringLiteral("Processed %1 of %2 time remaining: %3:%4")
                    .arg(i)
                    .arg(n)
                    .arg(minutes)
                    .arg(seconds, 2, 10, QLatin1Char('0'));
    if (missingBad >= 1)
        s += QStringLiteral("     MISSING/BAD: %1").arg(missingBad);
    return s;
}

QString StatisticsText(qint32 unavailable, qint32 invalid, qint32 total)
{
    const QString crlf = QStringLiteral("\r\n");
    // The exported count is the total less the other two, computed in 64 bits; lines end in CR LF.
    return QStringLiteral("EXPORT STATISTICS") + crlf + crlf + QStringLiteral("Unavailable images: \t%1").arg(unavailable) +
           crlf + QStringLiteral("Images with invalid format: \t%1").arg(invalid) + crlf +
           QStringLiteral("Images Exported: \t\t%1").arg(qint64(total) - unavailable - invalid) + crlf +
           QStringLiteral("Total Images: \t\t%1").arg(total);
}

} // namespace ombrell::dvd
