/*
 * Holds the slide show rules that need no view: reading the show settings from the context, the
 * transition code tables and random draws, whether a picture file can be reached, cropping,
 * scaling to the screen, paging a panorama, placing titles and pop-up notes, and timing. No state
 * is kept between calls except the transition tables, which are built once on first use and only
 * read after that. Random draws take the caller's Random.
 */
#include "controls/slideshow/ShowRules.h"

#include "foundation/context/ContextCls.h"
#include "foundation/utilities/DriveFolderRoutines.h"
#include "foundation/utilities/ValueRoutines.h"
#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/scripting/Drives.h"

#include <QLocale>
#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace tessaly::slideshow {

namespace {

// Rounds half to even, as every conversion of a stored number does.
double roundEven(double v) { return std::nearbyint(v); }

// A stored number, or nothing when the text is empty or no number.
bool storedNumber(const QString& text, double& out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    // Read in the C locale, so the decimal point is always a dot; infinities and NaN count as no
    // number.
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// Rounds half to even before narrowing and raises ErrOverflow outside the qint32 range: 2.5 gives
// 2, and 3e9 raises.
qint32 to32(double v)
{
    const double r = roundEven(v);
    if (r < std::numeric_limits<qint32>::min() || r > std::numeric_limits<qint32>::max())
        automation::raise(automation::ErrOverflow);
    return static_cast<qint32>(r);
}

// Raises ErrOverflow only when the magnitude exceeds the largest float; smaller values may lose
// precision.
float toSingle(double v)
{
    if (std::fabs(v) > std::numeric_limits<float>::max())
        automation::raise(automation::ErrOverflow);
    return static_cast<float>(v);
}

} // namespace

// Overwrites a numeric field only when its stored text is a number, so the others keep their
// values in s. Booleans, Transition and PanPanoramas are always overwritten. Several values are
// divided by 100, so a stored TextPerTime of 50 gives 0.5.
void readShowSettings(grenlow::ContextCls& ctx, ShowSettings& s)
{
    auto value = [&](const char* id) { return ctx.Value(SSTag, QString::fromLatin1(id)); };
    auto boolean = [&](const char* id) { return utilities::EnglishBooleanValue(value(id)); };
    double n = 0;
    s.ManualAdvance = boolean("ManualAdvance");
    if (storedNumber(value("PicTime"), n))
        s.PicTime = to32(double(to32(n)) * 1000.0);
    s.ShowText = boolean("ShowText");
    if (storedNumber(value("TextPerTime"), n))
        s.TextPerTime = toSingle(n / 100.0);
    s.Transition = value("Transition");
    if (storedNumber(value("AdjTrans"), n))
        s.AdjTrans = toSingle(n / 100.0);
    s.TranslucentBkg = boolean("TranslucentBkg");
    if (storedNumber(value("MaxMagnification"), n))
        s.MaxMagnification = toSingle(n / 100.0);
    if (storedNumber(value("Resample"), n))
        s.Resample = to32(n);
    s.PanPanoramas = value("PanPanoramas");
    if (storedNumber(value("PanAspectRatio"), n))
        s.PanAspectRatio = toSingle(n);
    if (storedNumber(value("PanGranularity"), n))
        s.PanGranularity = to32(n);
    if (storedNumber(value("PanDelay"), n))
        s.PanDelay = to32(n);
}

QStringList textStyleIds(const QString& style)
{
    // Each id is prefixed with the style name: "Slide" gives "SlideTextStyle", "SlideShadowXDepth"
    // and so on.
    static const char* ids[] = {"TextStyle", "ShadowXDepth", "ShadowYDepth", "ShadowColor",
                                "FontName", "FontSize", "TextColor", "TextHiliteColor"};
    QStringList out;
    for (const char* id : ids)
        out << style + QLatin1String(id);
    return out;
}

// ---- transitions ----

namespace {

struct Range {
    qint16 a, b;
};

struct GroupDef {
    const char* name;
    std::initializer_list<Range> codes;
};

// The order of the groups fixes their index in transitionGroups(), and drawGroupEffect matches
// names exactly, blanks included.
const GroupDef GroupDefs[] = {
    {"Wipes - Single", {{2000, 2007}}},
    {"Wipes - Interlaced", {{2008, 2029}}},
    {"Wipes - Dual", {{2030, 2039}}},
    {"Wipes - Quad",
     {{2040, 2042}, {2060, 2060}, {2069, 2069}, {2074, 2074}, {2078, 2078}, {2088, 2088}, {2090, 2090},
      {2111, 2111}, {2128, 2128}, {2188, 2188}, {2190, 2190}, {2200, 2200}, {2202, 2202}, {2204, 2204},
      {2206, 2206}, {2213, 2213}, {2216, 2216}, {2218, 2218}, {2241, 2241}, {2243, 2243}, {2293, 2293},
      {2298, 2299}, {2302, 2302}, {2304, 2304}, {2314, 2314}, {2319, 2319}, {2326, 2326}, {2333, 2333},
      {2338, 2338}, {2344, 2344}, {2350, 2350}, {2353, 2353}, {2364, 2364}, {2377, 2377}, {2398, 2398},
      {2401, 2401}, {2413, 2413}, {2418, 2419}, {2424, 2424}, {2429, 2429}, {2434, 2435}, {2440, 2440},
      {2452, 2452}, {2455, 2455}, {2464, 2464}, {2474, 2474}, {2489, 2489}, {2500, 2500}, {2509, 2509},
      {2514, 2515}, {2520, 2520}, {2527, 2527}, {2534, 2534}, {2537, 2537}, {2549, 2549}, {2554, 2554}}},
    {"Wipes - Circular Single", {{4000, 4015}}},
    {"Wipes - Circular Dual", {{4016, 4029}}},
    {"Push Effects", {{5000, 5003}, {5008, 5008}, {5076, 5076}, {5178, 5178}, {5258, 5258}, {5263, 5263}}},
    {"Slides - Single", {{6000, 6007}}},
    {"Slides - Dual", {{6008, 6013}}},
    {"Slides - Quad",
     {{6014, 6014}, {6031, 6031}, {6082, 6082}, {6088, 6088}, {6093, 6093}, {6099, 6099}, {6132, 6132},
      {6136, 6136}, {6141, 6141}, {6161, 6161}, {6184, 6184}, {6189, 6189}, {6212, 6212}, {6214, 6214},
      {6216, 6219}, {6258, 6258}, {6264, 6264}, {6269, 6270}, {6275, 6275}, {6287, 6287}, {6294, 6306},
      {6309, 6309}, {6334, 6334}, {6346, 6346}, {6348, 6350}, {6355, 6355}, {6384, 6384}, {6389, 6389},
      {6406, 6406}, {6411, 6411}, {6415, 6415}, {6422, 6424}, {6440, 6440}, {6445, 6447}, {6454, 6457},
      {6462, 6462}, {6470, 6470}, {6472, 6472}, {6474, 6474}, {6476, 6476}, {6478, 6479}, {6486, 6488},
      {6490, 6491}, {6493, 6493}, {6504, 6504}, {6510, 6511}, {6518, 6525}}},
    {"Rolls - Single & Dual", {{7000, 7007}}},
    {"Rolls - Quad",
     {{7008, 7008}, {7025, 7025}, {7039, 7039}, {7053, 7053}, {7076, 7076}, {7093, 7093}, {7155, 7155},
      {7169, 7169}, {7183, 7183}, {7258, 7258}, {7263, 7263}}},
    {"Wipes - Circular", {{15000, 15009}, {15032, 15035}}},
    {"Wipes - Circular Interlaced ", {{15010, 15031}}},
    {"Wipes - Elliptical", {{16000, 16009}}},
    {"Wipes - Elliptical Interlaced", {{16010, 16031}}},
    {"Wipes - Elliptical Dual", {{16032, 16035}}},
};

// Flattens every group's inclusive ranges into one list of codes and records where each group
// starts and how many codes it has. The first group covers 2000 to 2007 and gets first 0 and
// members 8; the second starts at 8 with 22 members.
struct Tables {
    QList<TransitionGroup> groups;
    QList<qint16> codes;
    Tables()
    {
        for (const GroupDef& g : GroupDefs) {
            const qint16 first = qint16(codes.size());
            for (const Range& r : g.codes)
                for (qint32 c = r.a; c <= r.b; ++c)
                    codes << qint16(c);
            groups << TransitionGroup{QString::fromLatin1(g.name), first, qint16(codes.size() - first)};
        }
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

struct RandomRow {
    qint16 base, count;
};
// Each row is a base code and a count; drawRandomEffect picks a row and then an offset below its
// count.
const RandomRow RandomRows[19] = {{2000, 8},    {2008, 22},   {2030, 10}, {2040, 259}, {2299, 256},
                                  {4000, 16},   {4016, 14},   {5000, 4},  {5004, 4},   {5008, 256},
                                  {6000, 270},  {6270, 256},  {7000, 4},  {7004, 4},   {7008, 256},
                                  {15000, 10},  {15010, 26},  {16000, 10}, {16010, 26}};

// Computes floor(n * rnd()); when rnd() lies in [0, 1), the result is 0 to n - 1.
qint32 below(const Random& rnd, qint32 n) { return qint32(std::floor(double(n) * rnd())); }

} // namespace

const QList<TransitionGroup>& transitionGroups() { return tables().groups; }
const QList<qint16>& symEffects() { return tables().codes; }

// Maps a code to an index by subtracting a fixed offset for its band, with bands checked from the
// highest down: 2000 gives 1, 4000 gives 556 and 16000 gives 1935.
qint16 effectIndex(qint32 code)
{
    if (code >= 16000) return qint16(code - 14065);
    if (code >= 15000) return qint16(code - 13100);
    if (code >= 8000) return qint16(code - 6360);
    if (code >= 7000) return qint16(code - 5624);
    if (code >= 6000) return qint16(code - 5150);
    if (code >= 5000) return qint16(code - 4414);
    if (code >= 4000) return qint16(code - 3444);
    return qint16(code - 1999);
}

qint16 drawRandomEffect(const Random& rnd, qint32 speedMhz)
{
    const qint32 k = 1 + below(rnd, 19);
    RandomRow row = RandomRows[k - 1];
    // When speedMhz is 400 or less, rows 13 and 14 are replaced by rows 11 and 8.
    if (speedMhz <= 400) {
        if (k == 13)
            row = RandomRows[10];
        else if (k == 14)
            row = RandomRows[7];
    }
    return qint16(row.base + below(rnd, row.count));
}

qint16 drawSymmetricalEffect(const Random& rnd)
{
    // Picks one of the 17 groups and then one code inside it, so each group is equally likely
    // whatever its size.
    const TransitionGroup& g = transitionGroups()[below(rnd, 17)];
    return symEffects()[g.first + below(rnd, g.members)];
}

// Returns a code from the first group whose name equals name, or -1 when none does.
qint16 drawGroupEffect(const Random& rnd, const QString& name)
{
    for (const TransitionGroup& g : transitionGroups())
        if (g.name == name)
            return symEffects()[g.first + below(rnd, g.members)];
    return -1;
}

// ---- the picture feed ----

Availability pictureAvailability(const QString& filename, qint32 sn, const QString& volLab)
{
    // The checks run from name to drive to volume to file, and the first one that fails gives the
    // result.
    if (filename.isEmpty() || filename.endsWith(u'/'))
        return Availability::NoName;
    const QString driveName = scripting::GetDriveName(filename);
    if (driveName.isEmpty() || !scripting::DriveExists(driveName))
        return Availability::NoDrive;
    const scripting::Drive drive = scripting::GetDrive(driveName);
    if (!drive.IsReady())
        return Availability::DriveNotReady;
    // A serial number of 0 skips the volume check; otherwise both the label and the serial number
    // must match the drive's.
    if (sn != 0) {
        if (utilities::GetDriveVolumeLabel(drive) != volLab || utilities::GetDriveSerialNumber(drive) != sn)
            return Availability::OtherVolume;
    }
    // The file is looked for by its bytes: a name that is not valid UTF-8 is found.
    struct stat st {};
    if (::stat(fsname::encode(filename).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return Availability::NoFile;
    return Availability::Available;
}

QRect cropRectangle(const FeedRecord& r, qint32 w, qint32 h)
{
    // Zero or negative crop sizes mean no crop. The crop is clipped to the bitmap: 800 by 600 at
    // 100, 50 on a 640 by 480 bitmap becomes 540 by 430 at 100, 50.
    if (r.srcHeight <= 0 || r.srcWidth <= 0)
        return {};
    const QRect crop = QRect(r.srcLeft, r.srcTop, r.srcWidth, r.srcHeight).intersected(QRect(0, 0, w, h));
    return crop.isEmpty() ? QRect() : crop;
}

// ---- scaling ----

ScaleTarget scaleForScreen(double w, double h, QSizeF display, QSizeF form, const ShowSettings& s)
{
    ScaleTarget t;
    if (w <= 0 || h <= 0 || display.isEmpty())
        return t;
    const double a = w / h;
    // A panorama is wider in aspect than PanAspectRatio and than the form, wider in pixels than
    // the form, and PanPanoramas contains "Pan". It is fitted to the display height, as ShowPic
    // expects for panning.
    if (a > s.PanAspectRatio && form.height() > 0 && form.width() / form.height() < a &&
        s.PanPanoramas.contains(QLatin1String("Pan")) && w > form.width()) {
        t.fit = Fit::Panorama;
        t.height = display.height();
        t.width = display.height() * w / h;
    } else if (display.height() / display.width() >= h / w) {
        t.fit = Fit::Landscape;
        t.width = display.width();
        t.height = display.width() * h / w;
    } else {
        t.fit = Fit::Portrait;
        t.height = display.height();
        t.width = display.height() * w / h;
    }
    // Magnification is capped at MaxMagnification: 400 by 300 aimed at 1440 by 1080 with a cap of
    // 2 becomes 800 by 600.
    if (t.width / w > s.MaxMagnification) {
        t.width = w * s.MaxMagnification;
        t.height = h * s.MaxMagnification;
    }
    t.resize = t.width != w || t.height != h;
    return t;
}

bool isPanorama(double W, double H, double formW, double formH, const ShowSettings& s)
{
    if (H <= 0 || formH <= 0)
        return false;
    // The ratio is taken in float precision before the same tests as the panorama branch of
    // scaleForScreen.
    const double a = float(W / H);
    return W > formW && s.PanPanoramas.contains(QLatin1String("Pan")) && a > s.PanAspectRatio && a > formW / formH;
}

QList<PanPage> panoramaPages(qint32 W, qint32 SW)
{
    QList<PanPage> pages;
    if (W <= 0 || SW <= 0)
        return pages;
    // The first page is shifted right by lead, so the last page ends flush with the screen's right
    // edge. W 5000 and SW 1920 give lead 760 and three pages: 1160 pixels drawn at 760, then 1920
    // from 1160 and 1920 from 3080.
    const qint32 r = W % SW;
    const qint32 lead = r >= 1 ? SW - r : 0;
    const qint32 count = qint32(roundEven(double(W + lead) / SW));
    qint32 offset = lead, srcLeft = 0, srcWidth = 0;
    for (qint32 i = 0; i < count; ++i) {
        srcLeft += srcWidth;
        srcWidth = SW - offset;
        // The last page is cut at the picture's right edge, and a page with no width ends the
        // list.
        if (srcLeft + srcWidth > W)
            srcWidth = W - srcLeft;
        if (srcWidth <= 0)
            break;
        pages << PanPage{offset, srcLeft, srcWidth};
        offset = 0;
    }
    return pages;
}

qint16 wordCountPlusOne(const QString& text)
{
    // Starts at one and adds one for each non-blank character that starts the text or follows a
    // blank: "hello world" gives 3. The result is capped at 32767.
    qint32 count = 1, last = 0;
    for (qsizetype i = 1; i <= text.size(); ++i) {
        if (text[i - 1] == u' ')
            last = qint32(i);
        else if (last == i - 1)
            ++count;
    }
    return qint16(std::min<qint32>(count, 32767));
}

TitleLayout titleLayout(QRectF pic, double SW, double SH, double height, double lineHeight, double maxWidth,
                        double twipsPerPixelY)
{
    TitleLayout l;
    const double textWidth = roundEven(maxWidth);
    const double left = (SW - textWidth) / 2;
    double line = roundEven(lineHeight);
    if (line < 1)
        line = 1;
    const double lines = roundEven(height / line);
    const double bottom = roundEven(pic.top() + pic.height());
    double free = std::floor((SH - bottom - 20) / line);
    if (free > lines)
        free = lines;
    double top;
    // With no room below, the whole text sits over the picture, ending 10 pixels above its bottom.
    if (free == 0)
        top = bottom - lines * line - 10;
    else if (free == lines)
        top = SH - lines * line - 10;
    else
        top = bottom - (lines - free) * line - 1;
    const double T = roundEven(top);
    l.lines = qint32(lines);
    l.freeLines = qint32(free);
    // The rectangle is a little wider than the rounded text width, so that the widest
    // line is not wrapped again when it is drawn.
    l.text = QRect(qRound(left), qint32(T), qint32(std::ceil(maxWidth)) + 2, qRound(SH * 0.9 - 50));
    if (lines - free > 0) {
        // The panel margin is 4 percent of the text width but at least 50 pixels, and half of it
        // lies above the text.
        const double margin = std::max(textWidth * 4 / 100, 50.0);
        const double panelTop = T - margin * 50 / 100;
        const double panelLeft = left - margin;
        const double panelWidth = textWidth + 2 * margin;
        // The panel runs to the screen's bottom plus 567 twips in pixels, at 15 twips per pixel
        // when none is given, and is at least 60 percent as high as it is wide.
        double panelHeight = SH - panelTop + 567.0 / (twipsPerPixelY > 0 ? twipsPerPixelY : 15.0);
        if (panelWidth * 60 / 100 > panelHeight)
            panelHeight = panelWidth * 60 / 100;
        if (T < bottom) {
            l.panel = true;
            l.panelRect = QRect(qRound(panelLeft), qRound(panelTop), qRound(panelWidth), qRound(panelHeight));
        }
    }
    return l;
}

QString slideTextToDraw(const QString& text, bool panorama, const ShowSettings& s)
{
    // Only panoramas get the pan notice, and not when PanPanoramas contains "(no info)"; plain
    // text is centred as DrawTitle would centre it.
    if (!panorama || s.PanPanoramas.contains(QLatin1String("(no info)")))
        return text;
    static const QString notice = QStringLiteral("«br»«center»(panorama is about to be panned)«/center»");
    if (text.contains(QLatin1String("«right»")) || text.contains(u'«') || text.contains(QLatin1String("\r\n")))
        return text + notice;
    return QStringLiteral("«center»") + text + QStringLiteral("«/center»") + notice;
}

qint32 extraTextTimeFor(qint32 n, const ShowSettings& s)
{
    // A count above 8 adds 450 ms per extra word, scaled by TextPerTime: 12 with 0.5 gives 900.
    return n > 8 ? qint32(roundEven(450.0 * (n - 8) * double(s.TextPerTime))) : 0;
}

// Breaks a note into lines no wider than a quarter of the picture and places it in one of nine
// cells, numbered 1 to 9 row by row from the top left; any other position becomes 5, the centre.
PopupLayout popupLayout(qint32 position, const QString& note, QRectF pic,
                        const std::function<double(const QString&)>& width, double lineHeight)
{
    PopupLayout l;
    if (position < 1 || position > 9)
        position = 5;
    l.position = position;
    const qint32 row = (position - 1) / 3, col = (position - 1) % 3;
    const double limit = roundEven(pic.width() / 4);
    const double line = roundEven(lineHeight);
    double textHeight = line;
    qint32 lines = 1, words = 1;
    qsizetype start = 0, lastBlank = -1;
    for (qsizetype i = 0; i < note.size(); ++i) {
        const QChar c = note[i];
        if (c == u' ')
            lastBlank = i;
        else if (i > 0 && note[i - 1] == u' ')
            ++words;
        const bool feed = c == u'\n';
        // A line ends at a newline, or as soon as the text since start is too wide; it is then
        // broken after the last blank in it, or before the current character when there is none.
        if (feed || width(note.mid(start, i - start + 1)) > limit) {
            qsizetype next;
            if (feed)
                next = i + 1;
            else
                next = lastBlank >= start ? lastBlank + 1 : i;
            l.brokenLines << note.mid(start, (feed ? i : next) - start).trimmed();
            ++lines;
            textHeight += line;
            start = next;
            if (start == i && !feed)
                continue;
        }
    }
    l.brokenLines << note.mid(start).trimmed();
    l.lines = lines;
    l.words = words;
    l.textHeight = qint32(textHeight);
    l.extraTextTime = 2000 + 500 * words;
    // A one-line box is 5 percent wider than the note; a broken note takes the full limit.
    const double boxWidth = lines == 1 ? roundEven(1.05 * width(note)) : limit;
    l.boxWidth = qint32(boxWidth);
    const qint32 left = qint32(roundEven((pic.width() / 3 - boxWidth) / 2 + pic.width() / 3 * col + pic.left()));
    const qint32 top = qint32(roundEven((pic.height() / 3 - textHeight) / 2 + pic.height() / 3 * row + pic.top()));
    // The box is centred in its cell and padded on every side by a tenth of its width.
    l.box = QRect(qRound(left - 0.1 * boxWidth), qRound(top - 0.1 * boxWidth), qRound(1.2 * boxWidth),
                  qRound(textHeight + 0.2 * boxWidth));
    l.text = QRect(left, top, l.boxWidth, l.textHeight);
    return l;
}

// ---- timing ----

TimerSetting timerForWait(qint64 wait)
{
    // A wait above 65535 gives 65535 and, as the second value, the whole wait capped at the qint32
    // maximum; exactly 65535 gives 65534, and a negative wait gives 0. For example, 100000 gives
    // 65535 and 100000.
    if (wait > 65535)
        return {65535, qint32(std::min<qint64>(wait, std::numeric_limits<qint32>::max()))};
    if (wait == 65535)
        return {65534, 0};
    return {qint32(std::max<qint64>(wait, 0)), 0};
}

// A later now gives the difference in milliseconds. An earlier now below 100 or above 86500 is
// treated as having wrapped by 86400, so 86399.5 to 0.5 gives 1000; any other earlier now gives
// 150.
double milliSecDiff(double start, double now)
{
    if (now >= start)
        return (now - start) * 1000;
    if (now < 100 || now > 86500)
        return (now + 86400 - start) * 1000;
    return 150;
}

namespace {

QString timeFeedback(qint32 ms)
{
    // Whole seconds print without decimals, others with one decimal in the user's locale: 2500
    // gives 2.5.
    if (ms % 1000 == 0)
        return QString::number(ms / 1000);
    return QLocale().toString(ms / 1000.0, 'f', 1);
}

} // namespace

TimeKey plusKey(qint32 picTime)
{
    // Steps up by 1000 from 1000 on and by 200 below that: 800 gives 1000.
    const qint32 t = picTime >= 1000 ? picTime + 1000 : picTime + 200;
    return {t, timeFeedback(t)};
}

TimeKey minusKey(qint32 picTime)
{
    qint32 t;
    // Steps down by 1000 above 1000, otherwise by 200 with a floor of 100: 1000 gives 800 and 300
    // gives 100.
    if (picTime > 1000) {
        t = picTime - 1000;
    } else {
        t = picTime - 200;
        if (t < 199)
            t = 100;
    }
    return {t, timeFeedback(t)};
}

} // namespace tessaly::slideshow
