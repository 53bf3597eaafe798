#pragma once
// The slide show's rules that need no window: the "SS" settings and their reading,
// the transition tables and draws, the availability of a picture, the scaling for the
// screen, the panorama pages, the slide-text and pop-up geometry, the timer chunks,
// the millisecond clock and the slide-time keys. KvPicShow calls these; the tests
// check them in tables.

#include "platform/automation/Export.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

namespace grenlow {
class ContextCls;
}

namespace tessaly::slideshow {

// ---- the "SS" settings ----

// The show settings under the tag "SS", in the order they are read. The values here
// are the starting values, which stand for an id the reading did not reach and for a
// missing or non-numeric number.
struct ShowSettings {
    bool ManualAdvance = false;
    qint32 PicTime = 6000;          // milliseconds (stored as whole seconds)
    bool ShowText = true;
    float TextPerTime = 0.6f;       // stored as percent
    QString Transition = QStringLiteral("Random");
    float AdjTrans = 1.0f;          // stored as percent
    bool TranslucentBkg = true;
    float MaxMagnification = 10.0f; // stored as percent
    qint32 Resample = 4;
    QString PanPanoramas = QStringLiteral("Display then Pan");
    float PanAspectRatio = 2.0f;    // stored as it is
    qint32 PanGranularity = 1;
    qint32 PanDelay = 0;
};

inline const QString SSTag = QStringLiteral("SS");

// Reads the thirteen ids into s (which the caller has set to the starting values). A
// missing or non-numeric number keeps its value; a missing truth value reads False
// and a missing text "". Any other failure (an overflowing number: error 6) is
// raised, with the ids after it left as they were.
LUMORI_EXPORT void readShowSettings(grenlow::ContextCls& ctx, ShowSettings& s);

// The eight text-style ids of a style ("Title", "Subt", "Slide", "Popup"), in order.
LUMORI_EXPORT QStringList textStyleIds(const QString& style);

// ---- transitions ----

struct TransitionGroup {
    QString name;
    qint16 first;
    qint16 members;
};
// The 17 named groups and the 330 member codes.
LUMORI_EXPORT const QList<TransitionGroup>& transitionGroups();
LUMORI_EXPORT const QList<qint16>& symEffects();

inline constexpr qint16 PlainEffect = 1000;

// The effect index handed to the host for an effect code.
LUMORI_EXPORT qint16 effectIndex(qint32 code);

// A uniform random number in [0, 1).
using Random = std::function<double()>;

// "Random": a row of the 19 equally likely, then a code within it (rows 13 and 14
// become rows 11 and 8 when speedMhz is 400 or less).
LUMORI_EXPORT qint16 drawRandomEffect(const Random& rnd, qint32 speedMhz);
// "Random - Symmetrical": an equally likely group, then a member.
LUMORI_EXPORT qint16 drawSymmetricalEffect(const Random& rnd);
// A member of the named group (exact name); -1 when no group has that name.
LUMORI_EXPORT qint16 drawGroupEffect(const Random& rnd, const QString& name);

// ---- the picture feed ----

// One GetFileDetails answer.
struct FeedRecord {
    QString filename;
    qint32 rotation = 0;
    qint32 sn = 0;
    QString volLab;
    qint32 srcTop = 0;
    qint32 srcLeft = 0;
    qint32 srcHeight = 0;
    qint32 srcWidth = 0;
    QString PopUpNote;
    qint32 PopupPosition = 0;
};

enum class Availability { Available, NoName, NoDrive, DriveNotReady, OtherVolume, NoFile };
// The availability rule shared by every user of the feed: a name that does not end
// with "/", an existing and ready drive, the same volume when sn is not 0 (the label
// exactly as GetDriveVolumeLabel gives it, and the serial number), an existing file.
// A relative name has no drive: callers resolve it first (utilities::ResolvedPicturePath).
LUMORI_EXPORT Availability pictureAvailability(const QString& filename, qint32 sn, const QString& volLab);

// The crop of a turned picture of w x h: the host's rectangle intersected with the
// picture; empty means no crop (a height of 0 or less, or nothing in common).
LUMORI_EXPORT QRect cropRectangle(const FeedRecord& r, qint32 w, qint32 h);

// ---- scaling for the screen ----

enum class Fit { Panorama, Landscape, Portrait };
struct ScaleTarget {
    Fit fit = Fit::Landscape;
    double width = 0;
    double height = 0;
    bool resize = false;
};
// w x h the picture; display the screen control's area; form the host form's size in
// pixels.
LUMORI_EXPORT ScaleTarget scaleForScreen(double w, double h, QSizeF display, QSizeF form, const ShowSettings& s);

// ---- painting ----

// Whether a prepared picture of W x H is panned on a form of formW x formH pixels.
LUMORI_EXPORT bool isPanorama(double W, double H, double formW, double formH, const ShowSettings& s);

struct PanPage {
    qint32 destLeft;
    qint32 srcLeft;
    qint32 srcWidth;
};
// The pages of a panorama W pixels wide on a screen SW wide.
LUMORI_EXPORT QList<PanPage> panoramaPages(qint32 W, qint32 SW);

// The number of words plus one (only the space separates words).
LUMORI_EXPORT qint16 wordCountPlusOne(const QString& text);

// The slide-text placement: the text's measures (height of the laid-out text, one
// line's height, the widest line) and the picture's rectangle on a screen SW x SH.
struct TitleLayout {
    QRect text;         // left, top, width, height of the text rectangle to draw in
    bool panel = false; // a panel is drawn behind the text
    QRect panelRect;
    qint32 lines = 0;
    qint32 freeLines = 0;
};
LUMORI_EXPORT TitleLayout titleLayout(QRectF picture, double SW, double SH, double textHeight, double lineHeight,
                                      double maxWidth, double twipsPerPixelY);

// The slide text to draw for a slide (the panorama notice added where it applies).
LUMORI_EXPORT QString slideTextToDraw(const QString& text, bool panorama, const ShowSettings& s);

// The text time and extra time of a slide text of n (= words + 1).
LUMORI_EXPORT qint32 extraTextTimeFor(qint32 n, const ShowSettings& s);

// A pop-up note's layout over the picture rectangle; width(text) measures a text
// on one line in the note's font, lineHeight the height of one line.
struct PopupLayout {
    qint32 position = 5;
    qint32 lines = 1;
    qint32 words = 1;
    qint32 boxWidth = 0;
    qint32 textHeight = 0;
    QRect box;          // the background rectangle
    QRect text;         // the text rectangle
    qint32 extraTextTime = 0;
    QStringList brokenLines;
};
LUMORI_EXPORT PopupLayout popupLayout(qint32 position, const QString& note, QRectF picture,
                                      const std::function<double(const QString&)>& width, double lineHeight);

// ---- timing ----

// A timer interval for a wait (65535 and above run in chunks): the interval to set
// and the rest to keep (0 when no chunking).
struct TimerSetting {
    qint32 interval = 0;
    qint32 left = 0;
};
LUMORI_EXPORT TimerSetting timerForWait(qint64 wait);

// Milliseconds from start to now, both seconds since midnight, with the rule for a
// clock that passed midnight.
LUMORI_EXPORT double milliSecDiff(double start, double now);

// The "+" and "-" keys: the new slide time and the feedback text.
struct TimeKey {
    qint32 picTime;
    QString feedback;
};
LUMORI_EXPORT TimeKey plusKey(qint32 picTime);
LUMORI_EXPORT TimeKey minusKey(qint32 picTime);

} // namespace tessaly::slideshow
